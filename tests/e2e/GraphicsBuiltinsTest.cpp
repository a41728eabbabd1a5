// The drawing, surface, screen-save, display and window built-ins through the real runner: what
// scripts read back, the PNG files they write into the save area, and the presented frame.
#include <algorithm>
#include <cstdlib>

#include "FileGameText.h"
#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"
#include "SaveAreaPaths.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

using GraphicsBuiltins = E2ETest;

std::string G(const std::string& name) { return "push.v global." + name + "\n"; }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

// A 320 x 240 game with one instance: its create code once, its step code every step and its draw
// code every frame; the game ends at step 4.
std::string WindowedGame(const std::string& name, const std::string& create, const std::string& step,
                         const std::string& draw = "") {
    return MiniPackage(name).Display(name).Header("size 320 240").Header("flags 16384").Rooms("r0").Text() +
           "OBJT\n object oDraw\n" + Event("create", SetGlobal("n", Int(0)) + create) +
           Event("step", Increment("n") + step + When("n", 4, "finish", Do("game_end"))) +
           (draw.empty() ? "" : Event("draw", draw)) +
           " end\nend\nROOM\n room r0 size 320 240\n  instance 0 0 oDraw\n end\nend\n";
}

// The surfaces drawn in every draw event: red, a blue filled square (8, 8)-(23, 23), a green line along
// row 40; a second surface cleared red at half alpha.
std::string DrawSurfaces() {
    return Do("surface_set_target", {G("s")}) + Do("draw_clear", {Int(0x0000FF)}) +
           Do("draw_set_colour", {Int(0xFF0000)}) + Do("draw_rectangle", {Int(8), Int(8), Int(23), Int(23), Int(0)}) +
           Do("draw_set_colour", {Int(0x00FF00)}) + Do("draw_line", {Int(0), Int(40), Int(63), Int(40)}) +
           Do("surface_reset_target") + Do("surface_set_target", {G("half")}) +
           Do("draw_clear_alpha", {Int(0x0000FF), Num(0.5)}) + Do("surface_reset_target") +
           Do("draw_surface", {G("s"), Int(100), Int(100)});
}

constexpr uint32_t kRedPixel = 0xFF0000FF, kBluePixel = 0xFFFF0000;  // 0xAABBGGRR

TEST_F(GraphicsBuiltins, ASurfaceDrawnIntoIsSavedDrawnAndReadBack) {
    const std::string create = SetGlobal("s", Call("surface_create", {Int(64), Int(64)})) +
                               SetGlobal("half", Call("surface_create", {Int(8), Int(8)}));
    const std::string saves = Do("surface_save", {G("s"), Str("shot.png")}) +
                              Do("surface_save", {G("half"), Str("half.png")}) +
                              Show(Call("surface_getpixel_ext", {G("s"), Int(10), Int(10)})) +
                              Show(Call("surface_getpixel", {G("s"), Int(0), Int(0)})) +
                              Do("screen_save_part", {Str("part.png"), Int(-10), Int(100), Int(20), Int(20)}) +
                              Do("screen_save_part", {Str("none.png"), Int(1000), Int(1000), Int(10), Int(10)}) +
                              Do("screen_save", {Str("whole.png")}) + Do("action_snapshot", {Str("snap.png")});
    const fs::path game =
        WritePackage(WindowedGame("Surfaces", create, "", DrawSurfaces() + When("n", 2, "save", saves)));
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(game, {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"4294901760", "255"})) << r.Describe();

    const fs::path save = saveRoot() / "Surfaces";
    const image_fixtures::RgbaImage shot = image_fixtures::ReadPngFile((save / "shot.png").string());
    ASSERT_TRUE(shot.ok) << r.Describe();
    EXPECT_EQ(shot.width, 64);
    EXPECT_EQ(shot.At(10, 10), kBluePixel);
    EXPECT_EQ(shot.At(0, 0), kRedPixel);
    EXPECT_TRUE(shot.At(30, 40) == 0xFF00FF00u || shot.At(30, 41) == 0xFF00FF00u) << "the green line";
    const image_fixtures::RgbaImage half = image_fixtures::ReadPngFile((save / "half.png").string());
    ASSERT_TRUE(half.ok);
    EXPECT_EQ(half.At(3, 3), 0x7F0000FFu) << "the surface's own alpha is stored";

    const image_fixtures::RgbaImage part = image_fixtures::ReadPngFile((save / "part.png").string());
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(part.width, 10) << "the 10 columns left of the screen are cut";
    EXPECT_EQ(part.height, 20);
    EXPECT_FALSE(fs::exists(save / "none.png")) << "wholly outside the screen";
    const image_fixtures::RgbaImage whole = image_fixtures::ReadPngFile((save / "whole.png").string());
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.width, 320);
    EXPECT_EQ(whole.At(110, 110), kBluePixel);
    EXPECT_EQ(whole.At(0, 0) >> 24, 0xFFu) << "the screen is saved opaque";
    // The snapshot action writes the pixels in the order the read-back gives them: red first.
    const image_fixtures::RgbaImage snap = image_fixtures::ReadPngFile((save / "snap.png").string());
    ASSERT_TRUE(snap.ok);
    EXPECT_EQ(snap.width, 320);
    EXPECT_EQ(snap.At(110, 110), kBluePixel);
    EXPECT_EQ(snap.At(100, 100), kRedPixel);

    const PamImage captured = Harness_ReadPam(frame);
    ASSERT_TRUE(captured.ok) << r.Describe();
    EXPECT_EQ(captured.At(110, 110), kBluePixel);
    EXPECT_EQ(captured.At(100, 100), kRedPixel);
    EXPECT_EQ(captured.At(163, 163), kRedPixel);
}

// Every writer of this family on every name of the save-area table, and an empty name: each file
// lands at its place below the save area, or nowhere.
// A game nests seven surface targets wherever it sets them, the eighth refused with the full
// stack's report: in a step event, and in a draw event, where the room is drawn onto the
// application surface. A surface the device cannot make is no surface: -1.
TEST_F(GraphicsBuiltins, NestedTargetsAreRefusedAtTheSameDepthInAndOutOfDrawEvents) {
    std::string nest;
    for (int i = 0; i < 8; ++i) nest += Show(Call("surface_set_target", {G("s")}));
    for (int i = 0; i < 7; ++i) nest += Do("surface_reset_target");
    const std::string create = Show(Call("surface_create", {Int(100000), Int(100000)})) +
                               SetGlobal("s", Call("surface_create", {Int(8), Int(8)})) +
                               Show(Call("surface_get_width", {G("s")}));
    const RunResult r = RunWindowed(WritePackage(
        WindowedGame("Nested", create, When("n", 1, "nest", nest), When("n", 2, "nest", nest + Show(Str("drawn"))))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> printed;
    for (const std::string& line : GameLines(r.outputLines))
        if ((!line.empty() && line.find_first_not_of("-0123456789") == std::string::npos) || line == "drawn")
            printed.push_back(line);
    std::vector<std::string> nested(7, "1");
    nested.push_back("0");
    std::vector<std::string> expected = {"-1", "8"};
    expected.insert(expected.end(), nested.begin(), nested.end());
    expected.insert(expected.end(), nested.begin(), nested.end());
    expected.push_back("drawn");
    EXPECT_EQ(printed, expected) << r.Describe();
    const std::string output = Harness_ReadOutputFile(dir() / "out.txt");
    const std::string full =
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
    size_t reports = 0;
    for (size_t at = output.find(full); at != std::string::npos; at = output.find(full, at + 1)) ++reports;
    EXPECT_EQ(reports, 2u) << output;
}

TEST_F(GraphicsBuiltins, SavedImagesLandOnlyInTheSaveArea) {
    struct Writer {
        const char* what;
        std::string (*write)(const std::string& name);
    };
    const Writer writers[] = {
        {"surface_save", [](const std::string& n) { return Do("surface_save", {G("s"), Str(n)}); }},
        {"surface_save_part",
         [](const std::string& n) {
             return Do("surface_save_part", {G("s"), Str(n), Int(0), Int(0), Int(4), Int(4)});
         }},
        {"screen_save", [](const std::string& n) { return Do("screen_save", {Str(n)}); }},
        {"screen_save_part",
         [](const std::string& n) { return Do("screen_save_part", {Str(n), Int(0), Int(0), Int(8), Int(8)}); }},
    };
    const fs::path save = saveRoot() / "Paths", elsewhere = dir() / "elsewhere";
    for (const Writer& writer : writers) {
        fs::remove_all(save);
        fs::remove_all(elsewhere);
        SaveAreaPaths_Prepare(save, elsewhere);
        std::string writes = writer.write("");
        for (const SaveAreaPathCase& c : kSaveAreaPathCases) writes += writer.write(c.name);
        const std::string create = SetGlobal("s", Call("surface_create", {Int(16), Int(16)}));
        const RunResult r = RunWindowed(WritePackage(WindowedGame("Paths", create, When("n", 1, "write", writes))));
        ASSERT_TRUE(r.ExitedWith(0)) << writer.what << "\n" << r.Describe();
        EXPECT_EQ(file_text::SaveAreaProblems(save, dir(), elsewhere), std::vector<std::string>{}) << writer.what;
        // Nothing besides the table's landings, so the empty name wrote nothing either.
        EXPECT_EQ(SaveAreaPaths_Files(save), SaveAreaPaths_Landings()) << writer.what;
    }
}

// The shape built-ins on the presented frame, one pixel per row with the colour it must have, on a
// blue clear: the filled rectangle covers its right and bottom pixels; the health bar fills its
// back (40..80 by 10..20) in the back colour and its bar (half, growing from the left) in the mix
// of the minimum and maximum colours, and its black border runs along the back's own edges, so it
// lies around the back (this back end lights a line on an edge on the pixels above and left of
// it) and covers none of it; outline flags read as a yes/no (draw_rectangle) or as above 0
// (draw_triangle); a triangle list of draw_vertex_colour vertices.
TEST_F(GraphicsBuiltins, ShapesCoverThePixelsTheirBuiltinsName) {
    const auto vertex = [](int x, int y) { return Do("draw_vertex_colour", {Int(x), Int(y), Int(0x0000FF), Int(1)}); };
    const std::string draw =
        Do("draw_clear", {Int(0xFF0000)}) + Do("draw_set_colour", {Int(0xFFFFFF)}) +
        Do("draw_rectangle", {Int(10), Int(10), Int(20), Int(20), Num(0.3)}) +
        Do("draw_healthbar", {Int(40), Int(10), Int(80), Int(20), Int(50), Int(0x808080), Int(0x0000FF), Int(0x00FF00),
                              Int(0), Int(1), Int(1)}) +
        Do("draw_triangle", {Int(100), Int(10), Int(140), Int(10), Int(100), Int(50), Num(0.3)}) +
        Do("draw_circle", {Int(200), Int(30), Int(10), Int(0)}) + Do("draw_primitive_begin", {Int(4)}) +
        vertex(10, 100) + vertex(60, 100) + vertex(10, 150) + Do("draw_primitive_end");
    const fs::path frame = dir() / "frame.pam";
    const RunResult r =
        RunWindowed(WritePackage(WindowedGame("Shapes", "", "", draw)), {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage captured = Harness_ReadPam(frame);
    ASSERT_TRUE(captured.ok) << r.Describe();
    constexpr uint32_t kClear = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBorder = 0xFF000000;  // 0xAABBGGRR
    constexpr uint32_t kBack = 0xFF808080, kBar = 0xFF008080;
    const struct {
        const char* what;
        int x, y;
        uint32_t pixel;
    } rows[] = {
        {"rectangle, its top-left pixel", 10, 10, kWhite},
        {"rectangle, its bottom-right pixel", 20, 20, kWhite},
        {"rectangle, right of it", 21, 15, kClear},
        {"health bar, its bar's first column", 40, 15, kBar},
        {"health bar, its bar's last column", 60, 15, kBar},
        {"health bar, its back past the bar", 61, 15, kBack},
        {"health bar, its back's last column", 80, 15, kBack},
        {"health bar, its bar's top row", 50, 10, kBar},
        {"health bar, its bar's bottom row", 50, 20, kBar},
        {"health bar, the border left of it", 39, 15, kBorder},
        {"health bar, the border right of it", 81, 15, kBorder},
        {"health bar, the border above it", 50, 9, kBorder},
        {"health bar, the border below it", 50, 21, kBorder},
        {"triangle outline, inside it", 110, 20, kClear},
        {"triangle outline, its top edge", 120, 10, kWhite},
        {"circle, its centre", 201, 31, kWhite},
        {"primitive list, inside its triangle", 20, 110, 0xFF0000FF},
        {"primitive list, outside its triangle", 55, 145, kClear},
    };
    for (const auto& row : rows) EXPECT_EQ(captured.At(row.x, row.y), row.pixel) << row.what;
}

// What scripts read back from the colour and drawing-state built-ins, without a window.
TEST_F(GraphicsBuiltins, ColoursAndDrawingStateReadBackAsScriptsSeeThem) {
    const struct {
        std::string code;
        const char* printed;
    } cases[] = {
        {Call("make_colour", {Int(255), Int(0), Int(0)}), "255"},
        {Call("make_colour", {Int(0), Int(0), Int(255)}), "16711680"},
        {Call("make_colour", {Int(256), Int(0), Int(0)}), "256"},
        {Call("colour_get_green", {Int(-1)}), "0"},
        {Call("colour_get_red", {Int(-1)}), "-1"},
        {Call("colour_get_blue", {Int(0x123456)}), "18"},
        {Do("draw_set_alpha", {Int(2)}) + Call("draw_get_alpha"), "1"},
        {Do("draw_set_colour", {Int(33554431)}) + Call("draw_get_colour"), "16777215"},
        {Call("draw_get_swf_aa_level"), "1"},
        {Do("draw_set_swf_aa_level", {Int(-3)}) + Call("draw_get_swf_aa_level"), "0"},
        {Call("array_height_2d", {Call("window_get_visible_rects", {Int(0), Int(0), Int(9), Int(9)})}), "1"},
        {Call("array_length_2d", {Call("window_get_visible_rects", {Int(0), Int(0), Int(9), Int(9)}), Int(0)}), "0"},
        {Call("merge_colour", {Int(0), Int(0xFFFFFF), Num(0.5)}), "8421504"},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        body += Show(c.code);
        expected.push_back(c.printed);
    }
    const RunResult r = RunUntilQuit(WritePackage(GlobalInitGame("Colours", body)), 500);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
}

// display_aa holds the sample counts that render targets of the device take, 2 to 16 as bits 1 to
// 4, recorded when the device starts: llvmpipe multisamples with 4. A headless run has no device.
TEST_F(GraphicsBuiltins, DisplayAaHoldsTheSampleCountsOfTheDevice) {
    const std::string show = Event("create", Show("push.v self.display_aa\n") + Do("game_end"));
    const fs::path game =
        WritePackage(MiniPackage("Samples").Rooms("r0").Variables({"display_aa"}).Text() + "OBJT\n object oShow\n" +
                     show + " end\nend\nROOM\n room r0\n  instance 0 0 oShow\n end\nend\n");
    const RunResult headless = RunGame(game);
    ASSERT_TRUE(headless.ExitedWith(0)) << headless.Describe();
    EXPECT_EQ(headless.outputLines, std::vector<std::string>{"0"}) << headless.Describe();
    const RunResult windowed = RunWindowed(game);  // with an output file of its own
    ASSERT_TRUE(windowed.ExitedWith(0)) << windowed.Describe();
    const std::vector<std::string> lines = GameLines(windowed.outputLines);
    ASSERT_EQ(lines.size(), 1u) << windowed.Describe();
    const int levels = std::stoi(lines[0]);
    EXPECT_EQ(levels & ~0x1E, 0) << "only the bits of 2, 4, 8 and 16 samples";
    EXPECT_NE(levels & 4, 0) << "4 samples";
}

// The window built-ins on a real window: the caption and colour round-trip, a size request is
// applied by the display after its countdown, and sizes of 0 or less change nothing.
std::string WindowGameText() {
    const std::string create =
        Do("window_set_caption", {Str("Caption \xC3\xA9")}) + Show(Call("window_get_caption")) +
        Do("window_set_colour", {Int(0x123456)}) + Show(Call("window_get_colour")) +
        Show(Call("display_set_all", {Int(0), Int(0), Int(0), Int(0)})) + Show(Call("window_get_fullscreen")) +
        Do("window_set_size", {Int(0), Int(600)}) + Do("window_set_size", {Int(-5), Int(-5)}) +
        Do("window_set_size", {Int(800), Int(600)});
    const std::string report = Show(Call("window_get_width")) + Show(Call("window_get_height"));
    return MiniPackage("Window").Display("Window").Header("size 320 240").Header("flags 16384").Rooms("r0").Text() +
           "OBJT\n object oWin\n" + Event("create", SetGlobal("n", Int(0)) + create) +
           Event("step", Increment("n") + When("n", 1, "first", report) + When("n", 14, "late", report) +
                             When("n", 15, "finish", Do("game_end"))) +
           " end\nend\nROOM\n room r0 size 320 240\n  instance 0 0 oWin\n end\nend\n";
}

void ExpectWindowLines(const RunResult& r) {
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The display's own lines of its resets stand alone: the swap chain's, then the window's; the
    // game's lines follow whole.
    std::vector<std::string> lines;
    for (const std::string& line : GameLines(r.outputLines))
        if (line != "Resizing swap chain..." && line != "Resizing window...") lines.push_back(line);
    // display_set_all asks for nothing, which is no mode change outside full screen.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Caption \xC3\xA9", "1193046", "0", "0", "320", "240", "800", "600"}))
        << r.Describe();
}

TEST_F(GraphicsBuiltins, WindowCaptionColourAndSizeOnTheOffscreenDriver) {
    ExpectWindowLines(RunWindowed(WritePackage(WindowGameText())));
}

TEST_F(GraphicsBuiltins, WindowCaptionColourAndSizeOnAnX11Window) {
    if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path game = WritePackage(WindowGameText());
    RunOptions options;
    options.workDir = dir();
    options.env = {"SDL_VIDEODRIVER=x11", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2",
                   "XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string()};
    options.timeoutSeconds = 60;
    RunResult r = Harness_Run("/usr/bin/xvfb-run",
                              {"-a", CORVANE_BINARY, "-game", game.string(), "-noaudio", "-output",
                               (dir() / "out.txt").string(), "-debugoutput", (dir() / "debug.txt").string()},
                              options);
    r.outputLines = Harness_ReadOutputLines(dir() / "out.txt");
    ExpectWindowLines(r);
}

}  // namespace
