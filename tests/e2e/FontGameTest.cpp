// Text and the font built-ins through the real runner: lines printed with show_debug_message, and
// frames captured from a window on the offscreen driver.
#include <algorithm>
#include <string>
#include <vector>

#include "DamagedFonts.h"
#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using FontGame = E2ETest;
using namespace game_text;

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

TEST_F(FontGame, MeasuresWithTheDefaultFont) {
    const std::string body =
        Show(Call("string_height", {Str("")})) +
        Show(Call("string_height_ext", {Str("a\nb\nc"), Int(20), Int(-1)})) +
        Show(Call("string_height", {Str("a")})) +
        Show(Call("font_exists", {Int(0)})) +
        Show(Call("font_get_name", {Int(3)})) +
        Show(Call("font_get_first", {Int(3)})) +
        Show(Call("font_get_bold", {Int(3)}));
    const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body +
                             "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_EQ(r.outputLines.size(), 7u) << r.Describe();
    EXPECT_EQ(r.outputLines[0], "0");
    // The line height and two separations of 20.
    EXPECT_EQ(std::stoi(r.outputLines[1]), std::stoi(r.outputLines[2]) + 40) << r.Describe();
    EXPECT_EQ(r.outputLines[3], "0");
    EXPECT_EQ(r.outputLines[4], "<undefined>");
    EXPECT_EQ(r.outputLines[5], "-1");
    EXPECT_EQ(r.outputLines[6], "0");
}

// The measuring built-ins take strings only; a number stops the game with the reader's report.
TEST_F(FontGame, MeasuringANumberIsAWrongKind) {
    const std::string body = Show(Call("string_width", {Num(12)})) + Show(Str("not reached"));
    const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body +
                             "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("string_width argument 1 incorrect type (number) expecting a String (ZVGS)\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
}

// font_texture_page_size reads and writes the size that font_get_dynamic_texture_size reports.
TEST_F(FontGame, TheFontPageSizeIsABuiltInVariable) {
    const std::string body = Show("pushbltn.v font_texture_page_size\n") + Int(512) +
                             "pop.v.v self.font_texture_page_size\n" + Show(Call("font_get_dynamic_texture_size")) +
                             Do("font_set_dynamic_texture_size", {Int(256)}) +
                             Show("pushbltn.v font_texture_page_size\n");
    const std::string game = MiniPackage("Fonts").Rooms("r0").Variables({"font_texture_page_size"}).Text() +
                             "ROOM\n room r0\n  code\n" + body + "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"1024", "512", "256"})) << r.Describe();
}

// A font file a script names is read from the save area or the game folder only: a path to the
// same file elsewhere gives a font without glyphs.
TEST_F(FontGame, FontFilesAreReadFromTheGameFolderOnly) {
    const fs::path system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(fs::exists(system)) << "fonts-dejavu-core is installed by build.sh";
    fs::copy_file(system, dir() / "DejaVuSans.ttf");
    const auto widthWith = [](const std::string& file) {
        return Do("draw_set_font", {Call("font_add", {Str(file), Int(12), Int(0), Int(0), Int(32), Int(127)})}) +
               Show(Call("string_width", {Str("Hi")}));
    };
    const std::string body = widthWith("DejaVuSans.ttf") + widthWith(system.string());
    const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body +
                             "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_EQ(r.outputLines.size(), 2u) << r.Describe();
    EXPECT_GT(std::stoi(r.outputLines[0]), 0);
    EXPECT_EQ(r.outputLines[1], "0");
    EXPECT_NE(std::find(r.debugLines.begin(), r.debugLines.end(),
                        "FreeType :: unable to find font file " + system.string()),
              r.debugLines.end())
        << r.Describe();
}

// A name without folder or extension is a file beside the game before it is a system face; a face
// the system does not have draws with its substitute and says so.
TEST_F(FontGame, ABareNameIsTheGamesFileBeforeASystemFace) {
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir() / "Shipped");
    const auto widthWith = [](const std::string& name) {
        return Do("draw_set_font", {Call("font_add", {Str(name), Int(12), Int(0), Int(0), Int(32), Int(127)})}) +
               Show(Call("string_width", {Str("Hi")}));
    };
    const std::string body = widthWith("Shipped") + widthWith("NoSuchFaceAnywhere");
    const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body +
                             "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_EQ(r.outputLines.size(), 2u) << r.Describe();
    EXPECT_GT(std::stoi(r.outputLines[0]), 0) << r.Describe();
    const auto said = [&r](const std::string& start) {
        return std::any_of(r.debugLines.begin(), r.debugLines.end(),
                           [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_FALSE(said("FreeType :: no font face Shipped")) << r.Describe();
    EXPECT_TRUE(said("FreeType :: no font face NoSuchFaceAnywhere, drawing with ")) << r.Describe();
}

// A damaged FONT chunk stops the start with one report and exit code 1.
TEST_F(FontGame, DamagedFontRecordsAreRefused) {
    for (const DamagedFontCase& c : kDamagedFontCases) {
        const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "FONT\n" + std::string(c.font) +
                                 "end\nROOM\n room r0\n end\nend\n";
        const RunResult r = RunGame(WritePackage(game, "damaged.win"));
        EXPECT_TRUE(r.ExitedWith(1)) << c.label << "\n" << r.Describe();
        EXPECT_NE(r.stderrText.find("chunk FONT could not be loaded"), std::string::npos) << c.label << "\n"
                                                                                          << r.Describe();
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << c.label << "\n" << r.Describe();
    }
}

// A 32 x 16 page with solid 8 x 10 blocks at (0, 0) and (16, 0). fntAB (index 0) draws A from
// the first block (shift 10, offset 1), B from the second (shift 12, offset 2), and the digits 0
// and 1 from the first (shift 10, offset 0); fntWide (index 1) gives A and B a shift of 30.
std::string FontChunks() {
    const std::string page = image_fixtures::RgbaPngHex(32, 16, [](int x, int y) {
        return y < 10 && (x < 8 || (x >= 16 && x < 24)) ? 0xFFFFFFFFu : 0x00000000u;
    });
    return "TPAG\n page glyphs 0 0 32 16 0 0 32 16 32 16 0\nend\n"
           "FONT\n"
           " font fntAB page glyphs\n"
           "  glyph A 0 0 8 10 10 1\n  glyph B 16 0 8 10 12 2\n  glyph 48 0 0 8 10 10 0\n  glyph 49 0 0 8 10 10 0\n"
           " font fntWide page glyphs\n"
           "  glyph A 0 0 8 10 30 0\n  glyph B 16 0 8 10 30 0\n"
           "end\n"
           "TXTR\n texture 0\n hex " +
           page + "\nend\n";
}

// A 320 x 240 legacy game on a black room: its instance runs create once and draw every frame,
// drawing in white, and the game ends at its fourth step.
std::string CaptureGame(const std::string& create, const std::string& draw) {
    return MiniPackage("Text").Display("Text").Header("size 320 240").Header("flags 16384").Rooms("r0").Text() +
           FontChunks() + "OBJT\n object oText\n" + Event("create", SetGlobal("n", Int(0)) + create) +
           Event("step", Increment("n") + When("n", 4, "finish", Do("game_end"))) +
           Event("draw", Do("draw_set_colour", {Int(0xFFFFFF)}) + draw) +
           " end\nend\nROOM\n room r0 size 320 240 colour 0\n  instance 0 0 oText\n end\nend\n";
}

class FontCapture : public E2ETest {
protected:
    PamImage Capture(const std::string& create, const std::string& draw) {
        const fs::path frame = dir() / "frame.pam";
        const RunResult r = RunWindowed(WritePackage(CaptureGame(create, draw)), {},
                                        {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return Harness_ReadPam(frame);
    }
};

bool Lit(const PamImage& frame, int x, int y) { return (frame.At(x, y) & 0xFFFFFFu) == 0xFFFFFFu; }

struct Probe {
    const char* what;
    int x, y;
    bool lit;
};

void ExpectProbes(const PamImage& frame, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(Lit(frame, p.x, p.y), p.lit) << p.what << " at (" << p.x << ", " << p.y << ")";
}

TEST_F(FontCapture, GlyphsLinesAndHashBreaksOnScreen) {
    const std::string draw =
        Do("draw_set_font", {Int(0)}) + Do("draw_text", {Int(10), Int(10), Str("AB")}) +
        // Three lines 15 apart lifted by 45 / 2 = 22.
        Do("draw_set_valign", {Int(1)}) + Do("draw_text_ext", {Int(100), Int(100), Str("A\nA\nA"), Int(15), Int(-1)}) +
        Do("draw_set_valign", {Int(0)}) + Do("draw_text", {Int(10), Int(150), Str("A#B")}) +
        Do("draw_text", {Int(150), Int(150), Str("A\\#B")});
    const PamImage frame = Capture("", draw);
    ASSERT_TRUE(frame.ok);
    ExpectProbes(frame, {
                            {"A starts at its offset 1", 10, 12, false},
                            {"A", 11, 12, true},
                            {"A is 8 wide", 18, 12, true},
                            {"A ends", 19, 12, false},
                            {"B starts at the pen 20 plus offset 2", 21, 12, false},
                            {"B", 22, 12, true},
                            {"B ends", 30, 12, false},
                            {"glyphs are 10 high", 12, 19, true},
                            {"below the glyphs", 12, 20, false},
                            {"above the middle-aligned lines", 101, 77, false},
                            {"first line at 100 - 22", 101, 78, true},
                            {"between the first and second line", 101, 90, false},
                            {"second line", 101, 93, true},
                            {"third line", 101, 108, true},
                            {"below the third line", 101, 118, false},
                            {"A of A#B", 11, 152, true},
                            {"no B beside it", 23, 152, false},
                            {"B of A#B on a second line", 13, 165, true},
                            {"A\\#B on one line: its B", 163, 152, true},
                            {"A\\#B has no second line", 163, 165, false},
                        });
}

// The built-in font's descenders and '_' reach below the baseline whole: each glyph drawn apart,
// its lowest inked row against that of an 'x', which sits on the baseline. The generated sheet,
// its half-texel quads and the real frame meet only in the running binary's capture.
TEST_F(FontCapture, TheBuiltInFontDrawsDescendersWhole) {
    const std::string glyphs = "xgjpqy_";
    std::string draw = Do("draw_set_font", {Int(-1)});
    for (size_t k = 0; k < glyphs.size(); ++k)
        draw += Do("draw_text", {Int(10 + 20 * int(k)), Int(10), Str(std::string(1, glyphs[k]))});
    const PamImage frame = Capture("", draw);
    ASSERT_TRUE(frame.ok);
    auto lowestInk = [&](size_t k) {
        int lowest = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 10 + 20 * int(k); x < 26 + 20 * int(k); ++x)
                if ((frame.At(x, y) & 0xFFu) > 0x40) lowest = y;
        return lowest;
    };
    const int baseline = lowestInk(0);
    ASSERT_GT(baseline, 10) << "no 'x' drawn";
    for (size_t k = 1; k < glyphs.size(); ++k)
        EXPECT_GE(lowestInk(k), baseline + 2) << "'" << glyphs[k] << "' reaches " << lowestInk(k) << ", the baseline row "
                                              << baseline;
}

// Ten rows 20 apart: the names at x1, the scores ending at x2.
TEST_F(FontCapture, HighScoreRowsOnScreen) {
    const std::string create = Do("highscore_set_strings", {Str(""), Str("AB"), Str("")}) + Do("highscore_clear") +
                               Do("highscore_add", {Str("AB"), Int(10)});
    const PamImage frame =
        Capture(create, Do("draw_set_font", {Int(0)}) + Do("draw_highscore", {Int(20), Int(20), Int(300), Int(220)}));
    ASSERT_TRUE(frame.ok);
    for (int place = 1; place <= 10; ++place) {
        const int y = 20 + (place - 1) * 20 + 5;
        const std::string row = "row " + std::to_string(place);
        SCOPED_TRACE(row);
        ExpectProbes(frame, {
                                {"left of the name", 20, y, false},
                                {"the name's A", 21, y, true},
                                {"the name's B", 32, y, true},
                                {"the score's last digit", 297, y, true},
                                {"past x2", 298, y, false},
                                {"the score's first digit", place == 1 ? 280 : 290, y, true},
                                {"left of the score", place == 1 ? 279 : 289, y, false},
                            });
    }
    EXPECT_FALSE(Lit(frame, 21, 215)) << "no eleventh row";
}

// Each case draws its value at x 10 and what it must look like at x 170, in a band of its own;
// the two halves of the band must match pixel for pixel, and something must be drawn.
TEST_F(FontCapture, ValuesAndSettingsDrawAsTheirTexts) {
    struct Case {
        const char* label;
        std::string (*drawn)(int x, int y);
        std::string (*expected)(int x, int y);
    };
    const Case cases[] = {
        {"the number 12 draws 12", [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Int(12)}); },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("12")}); }},
        {"12.5 draws 12.50", [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Num(12.5)}); },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("12.50")}); }},
        {"an array draws its text form",
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Call("array_create", {Int(2), Int(7)})}); },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("{ { 7,7 },  }")}); }},
        {"horizontal alignment 5 is left",
         [](int x, int y) {
             return Do("draw_set_halign", {Int(2)}) + Do("draw_set_halign", {Int(5)}) +
                    Do("draw_text", {Int(x), Int(y), Str("AB")}) + Do("draw_set_halign", {Int(0)});
         },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("AB")}); }},
        {"a deleted font draws with the default font",
         [](int x, int y) {
             return Do("draw_set_font", {Int(1)}) + Do("draw_set_font", {Int(0)}) +
                    Do("draw_text", {Int(x), Int(y), Str("AB")}) + Do("draw_set_font", {Int(-1)});
         },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("AB")}); }},
        {"draw_text_ext with -1 and -1 is draw_text",
         [](int x, int y) { return Do("draw_text_ext", {Int(x), Int(y), Str("ab\ncd"), Int(-1), Int(-1)}); },
         [](int x, int y) { return Do("draw_text", {Int(x), Int(y), Str("ab\ncd")}); }},
    };
    constexpr int kBand = 38, kLeft = 10, kRight = 170, kWidth = 150;
    std::string draw;
    int band = 0;
    for (const Case& c : cases) {
        draw += c.drawn(kLeft, 2 + band * kBand) + c.expected(kRight, 2 + band * kBand);
        ++band;
    }
    const PamImage frame = Capture(Do("font_delete", {Int(0)}), draw);
    ASSERT_TRUE(frame.ok);
    band = 0;
    for (const Case& c : cases) {
        int lit = 0, differing = 0;
        for (int y = band * kBand; y < (band + 1) * kBand; ++y)
            for (int x = 0; x < kWidth; ++x) {
                lit += Lit(frame, kLeft + x, y) ? 1 : 0;
                differing += frame.At(kLeft + x, y) != frame.At(kRight + x, y) ? 1 : 0;
            }
        EXPECT_GT(lit, 0) << c.label << ": nothing drawn";
        EXPECT_EQ(differing, 0) << c.label;
        ++band;
    }
}

// The legacy built-in font grows every glyph quad half a pixel past its rectangle, so its top
// row shows the texel row above the rectangle on the font sheet: that row must be clear for every
// glyph, or descenders of the sheet's row above ('Q' over 'a', 'g' over 'w') show as dots above
// the text. Every printable character, in lines of 16 at whole pixels.
TEST_F(FontCapture, TheBuiltInFontLeavesTheRowAboveEachLineClear) {
    std::vector<std::string> lines(1);
    for (char c = '!'; c <= '~'; ++c) {
        if (c == '#' || c == '"' || c == '\\') continue;  // a line break, and the package text's quotes
        if (lines.back().size() == 16) lines.emplace_back();
        lines.back() += c;
    }
    constexpr int kLeft = 10, kTop = 10, kSpacing = 20;
    std::string draw;
    for (size_t i = 0; i < lines.size(); ++i)
        draw += Do("draw_text", {Int(kLeft), Int(kTop + kSpacing * int(i)), Str(lines[i])});
    const PamImage frame = Capture("", draw);
    ASSERT_TRUE(frame.ok);
    const auto dark = [&](int x, int y) { return (frame.At(x, y) & 0xFFFFFFu) == 0; };
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = kTop + kSpacing * int(i);
        int inked = 0;
        for (int x = kLeft; x < frame.width; ++x) inked += dark(x, y + 7) ? 0 : 1;
        EXPECT_GT(inked, 0) << "line " << lines[i] << " is drawn";
        for (int x = kLeft - 2; x < frame.width; ++x)
            EXPECT_TRUE(dark(x, y - 1)) << "a dot above line " << lines[i] << " at x " << x;
    }
}

// Game end and restart put the font, the alignments and the draw colour and alpha back.
TEST_F(FontGame, RestartResetsTheTextState) {
    const std::string report = Show(Call("draw_get_colour")) + Show(Call("draw_get_alpha")) +
                               Show(Call("string_width", {Str("AB")}));
    const std::string change = Do("draw_set_font", {Int(1)}) + Do("draw_set_colour", {Int(255)}) +
                               Do("draw_set_alpha", {Num(0.5)}) + SetGlobal("restarted", Int(1)) +
                               Do("game_restart");
    const std::string create =
        report + When("restarted", 1, "second", Do("game_end")) + When("restarted", 0, "first", change);
    const std::string game = MiniPackage("Reset").Rooms("r0").Code(MiniPackage_Entry("init", SetGlobal("restarted", Int(0))))
                                 .GlobalInit("init").Text() +
                             FontChunks() + "OBJT\n object oReset\n" + Event("create", create) +
                             " end\nend\nROOM\n room r0\n  instance 0 0 oReset\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 6u) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
              std::vector<std::string>(lines.begin(), lines.begin() + 3))
        << r.Describe();
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "1");
    EXPECT_NE(lines[2], "60") << "the default font, not fntWide";
}

}  // namespace
