// Fonts and text on a real offscreen device: the FONT reader and its refusals, glyph lookup,
// sprite fonts, the built-in fonts, line splitting, placement, FreeType fonts and their cache, and
// the text and font built-ins' registration.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "BuiltinCall.h"
#include "DamagedFonts.h"
#include "DsTestSupport.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Font/Font.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Font/Text.h"
#include "Files/Function/Function_FontAsset.h"
#include "Files/Function/Function_GraphicsText.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"
#include "OpenGL/TexturesM.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWhite = 0xFFFFFFFF;  // RGBA as read back, red in the top byte
constexpr uint32_t kBlack = 0x000000FF;

// A 32 x 16 page: solid blocks of 8 x 10 at (0, 0) and (16, 0), transparent elsewhere.
std::string PageHex() {
    // The opaque blocks take the draw colour and the transparent rest leaves the cleared
    // background, so a single pixel tells whether a glyph covers it.
    return image_fixtures::RgbaPngHex(32, 16, [](int x, int y) {
        return y < 10 && (x < 8 || (x >= 16 && x < 24)) ? 0xFFFFFFFFu : 0x00000000u;
    });
}

// fntAB: A (shift 10, offset 1) and B (shift 12, offset 2). fntBox adds a U+25AF glyph.
// fntLayout: every lower-case letter 10 wide, the space 5, W 50. Sprite sprFive: five frames whose
// trimmed widths are 4, 6, 8, 8 and 8.
std::string Package(int major) {
    // A glyph line gives the character, x, y, width, height, shift and offset, so the space here
    // moves the pen by 5 and W by 50. The letters share one block, because the layout tests depend
    // only on their shifts.
    std::string layout = "    font fntLayout page glyphs\n    glyph 32 0 0 5 10 5 0\n    glyph W 0 0 8 10 50 0\n";
    for (char c = 'a'; c <= 'z'; ++c) layout += std::string("    glyph ") + c + " 0 0 8 10 10 0\n";
    // The major version selects the behaviour under test: 1 gives a legacy game, 2 a newer one,
    // which differ in the built-in font and in how # is read.
    return "GEN8\n version 15\n major " + std::to_string(major) +
           "\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page glyphs 0 0 32 16 0 0 32 16 32 16 0\n"
           "    page f4 0 0 4 8 0 0 4 8 8 8 0\n"
           "    page f6 0 0 6 8 0 0 6 8 8 8 0\n"
           "    page f8 0 0 8 8 0 0 8 8 8 8 0\n"
           "end\n"
           "SPRT\n"
           "    sprite sprFive size 8 8 pages f4 f6 f8 f8 f8\n"
           "end\n"
           "FONT\n"
           "    font fntAB face \"Test Face\" size 12 bold 1 first 65 last 66 page glyphs\n"
           "    glyph A 0 0 8 10 10 1\n"
           "    glyph B 16 0 8 10 12 2 kern A -1\n"
           "    font fntBox page glyphs\n"
           "    glyph A 0 0 8 10 10 0\n"
           "    glyph 9647 16 0 8 10 10 0\n"
           "    font fntZero page glyphs\n"
           "    glyph A 0 0 8 10 0 0\n" +
           layout +
           "    chars A B C D E\n"
           "end\n"
           "TXTR\n"
           "    texture 0\n"
           "    hex " +
           PageHex() +
           "\n"
           "end\n";
}

// Cuts each 16-bit code to one char, which is exact only for the ASCII texts used here. The line
// must end with a zero.
std::string Narrow(const uint16_t* line) {
    std::string out;
    for (; *line != 0; ++line) out.push_back(static_cast<char>(*line));
    return out;
}

// Draws on a 64 x 64 world inside a frame that Open starts and TearDown ends. The frame has to end
// before Text_Shutdown, and the base class takes the world down last.
class FontTextTest : public GraphicsWorldTest {
protected:
    // A separate step from SetUp, because each test picks its major version. A failed ASSERT here
    // leaves only this function, so the test body still runs on.
    void Open(int major = 1) {
        ASSERT_TRUE(OpenWorld(64, 64, Package(major)));
        ASSERT_TRUE(Start_Frame());
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1.0f);
        Clear();
    }
    void TearDown() override {
        End_Frame(false);
        Text_Shutdown();
        GraphicsWorldTest::TearDown();
    }
    void Clear() {
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
    }
    // Splitting uses the font in use, which is not a parameter: call GR_Text_SetFont first, or the
    // widths are those of another font.
    std::vector<std::string> Lines(const char* text, int32_t wrap) {
        Text_FontInUse();
        TextLineList list;
        Text_SplitLines(text, wrap, list);
        std::vector<std::string> lines;
        for (size_t i = 0; i < list.Count(); ++i) lines.push_back(Narrow(list.Line(i)));
        return lines;
    }
};

TEST_F(FontTextTest, ReadsRecordsAndFindsFontsByName) {
    Open();
    const int32_t ab = Font_Find("fntAB");
    ASSERT_EQ(ab, 0);
    EXPECT_EQ(Font_Find("fntab"), -1);  // names compare case-sensitively
    const CFontCV* font = Font_Get(ab);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, "Test Face");
    EXPECT_EQ(font->size, 12);
    EXPECT_TRUE(font->bold);
    EXPECT_EQ(font->first, 65);
    EXPECT_EQ(font->glyphs.size(), 2u);
    // The package states no height for the font; 10 is the height of its glyphs.
    EXPECT_EQ(font->height, 10);
    // Kerning is a flat list of pairs: the other character, then the amount.
    EXPECT_EQ(font->glyphs[1].kerning, (std::vector<int16_t>{'A', -1}));
    EXPECT_STREQ(Font_GetName(ab), "fntAB");
    // The count is one past the last index, so this probes the upper bound, and -1 probes the
    // lower.
    EXPECT_STREQ(Font_GetName(Font_GetCount()), "<undefined>");
    EXPECT_STREQ(Font_GetName(-1), "<undefined>");
}

// Each glyph at the pen plus its offset, the pen moving by the shift.
TEST_F(FontTextTest, DrawsGlyphsAtTheirOffsetAndShift) {
    Open();
    GR_Text_SetFont(Font_Find("fntAB"));
    GR_Text_Draw(10, 10, "AB", -1, -1);
    EXPECT_EQ(At(10, 12), kBlack);
    EXPECT_EQ(At(11, 12), kWhite);  // A: 11 .. 18
    EXPECT_EQ(At(18, 12), kWhite);
    EXPECT_EQ(At(19, 12), kBlack);
    // B's kerning entry of -1 for A does not move it: the pen stands at 10 + 10 = 20 and the
    // offset 2 puts the first column at 22, not 21.
    EXPECT_EQ(At(21, 12), kBlack);
    EXPECT_EQ(At(22, 12), kWhite);  // B: pen 20 + offset 2
    EXPECT_EQ(At(29, 12), kWhite);
    EXPECT_EQ(At(30, 12), kBlack);
    EXPECT_EQ(At(12, 20), kBlack);  // 10 rows high
}

// A missing character draws the U+25AF glyph when the font has one, else nothing.
TEST_F(FontTextTest, MissingCharactersFallBackToTheBoxGlyph) {
    Open();
    GR_Text_SetFont(Font_Find("fntBox"));
    GR_Text_Draw(0, 0, "Z", -1, -1);
    EXPECT_EQ(At(2, 2), kWhite);
    Clear();
    GR_Text_SetFont(Font_Find("fntAB"));
    GR_Text_Draw(0, 0, "Z", -1, -1);
    EXPECT_EQ(At(2, 2), kBlack);
    // Z has no glyph and adds no width, so only the shift of A counts.
    EXPECT_EQ(GR_Text_Width("ZA", -1, -1), 10);
}

TEST_F(FontTextTest, MiddleAlignmentLiftsByHalfTheLinesTruncated) {
    Open();
    GR_Text_SetFont(Font_Find("fntAB"));
    GR_Text_SetVAlign(1);
    // Alignment counts a full separation for each line, 3 * 15, and not the measured height of 10
    // + 2 * 15 = 40, which would put the first line at 20.
    GR_Text_Draw(10, 40, "A\nA\nA", 15, -1);  // 45 / 2 = 22: the first line at 18
    EXPECT_EQ(At(12, 17), kBlack);
    EXPECT_EQ(At(12, 18), kWhite);
    GR_Text_SetHAlign(5);  // any other value is left
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
}

TEST_F(FontTextTest, MeasuresHeightsAndWidths) {
    Open();
    GR_Text_SetFont(Font_Find("fntLayout"));
    // The height is one line of 10 plus a separation for each later line: 10 + 2 * 20. With -1 the
    // separation is the line height, which gives 30 below.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 20, -1), 10 + 40);
    // A huge separation wraps around in 32 bits: 10 + 4000000000 - 2^32.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 2000000000, -1), -294967286);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 30);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    // The width is that of the widest line: four letters of 10.
    EXPECT_EQ(GR_Text_Width("ab\nabcd", -1, -1), 40);
    GR_Text_SetFont(-1);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_GT(GR_Text_Height("x", -1, -1), 0);
}

TEST_F(FontTextTest, SplitsLines) {
    Open();
    GR_Text_SetFont(Font_Find("fntLayout"));
    // A wrap of -1 splits only at explicit breaks; 0 or more also limits the width.
    struct Case {
        const char* label;
        const char* text;
        int32_t wrap;
        std::vector<std::string> lines;
    };
    // Letters count 10, a space 5 and W 50. "abc defgh ijk" at 90: the first two words take 30 + 5
    // + 50 = 85, and the next space with i would reach 100, so the line breaks at that space and
    // drops it.
    const Case cases[] = {
        {"a word of 150 pixels breaks at the last character that fits", "abcdefghijklmno", 100,
         {"abcdefghij", "klmno"}},
        {"wrap 0 fits nothing", "abc", 0, {}},
        {"carriage return and line feed are one break", "ab\r\ncd", -1, {"ab", "cd"}},
        {"two line feeds leave an empty line", "a\n\nb", -1, {"a", "", "b"}},
        {"two carriage returns leave an empty line", "a\r\rb", -1, {"a", "", "b"}},
        {"wrapping keeps the carriage return in the line", "ab\r\ncd", 100, {"ab\r", "cd"}},
        {"leading spaces are kept but not measured", "   abcdefghij", 100, {"   abcdefghij"}},
        {"trailing spaces add no line", "ab    ", 100, {"ab"}},
        {"words break at the last space that fits", "abc defgh ijk", 90, {"abc defgh", "ijk"}},
        {"a character wider than the wrap after spaces is a line of its own", "  W", 30, {"  W"}},
        {"and the splitter moves on past it, the next space leading", "  W abc", 30, {"  W", " abc"}},
        {"one leading space stays before a word wider than the wrap", " abcdefghijklmno", 100,
         {" abcdefghij", "klmno"}},
        {"two or more leading spaces keep at most one before such a word", "   abcdefghijklmno", 100,
         {"abcdefghij", "klmno"}},
        {"legacy games break at #", "a#b", -1, {"a", "b"}},
        {"an escaped # stays", "a\\#b", -1, {"a#b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.wrap), c.lines) << c.label;
}

TEST_F(FontTextTest, NewerGamesKeepTheHash) {
    Open(2);
    GR_Text_SetFont(Font_Find("fntLayout"));
    EXPECT_EQ(Lines("a#b", -1), (std::vector<std::string>{"a#b"}));
}

// The characters of the text are kept with their frames; a space joins with the widest shift.
TEST_F(FontTextTest, SpriteFonts) {
    Open();
    const int32_t sprite = Sprite_Find("sprFive");
    // The three characters take the first three frames, so their shifts are 4, 6 and 8. The text
    // has no space, so one is added with the widest shift, 8, and the glyphs are ordered by code,
    // which puts it first.
    const int32_t proportional = Font_AddSpriteExt(sprite, "ABC", true, 0);
    CFontCV* font = Font_Get(proportional);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyphs.size(), 4u);
    EXPECT_EQ(font->glyphs[0].character, ' ');
    EXPECT_EQ(font->glyphs[0].shift, 8);
    EXPECT_EQ(font->GetCharShift('A'), 4);
    EXPECT_EQ(font->GetCharShift('B'), 6);
    EXPECT_STREQ(Font_GetName(proportional), ("__newfont" + std::to_string(proportional)).c_str());

    // No characters at all: the appended space takes the -999 of no widest glyph, and a text of
    // it measures so.
    const int32_t empty = Font_AddSpriteExt(sprite, "", true, 0);
    GR_Text_SetFont(empty);
    EXPECT_EQ(GR_Text_Width(" ", -1, -1), -999);
    EXPECT_EQ(GR_Text_Width("", -1, -1), 0);

    // Without proportional spacing each glyph, the added space included, advances by the frame
    // width plus the separation: 8 + 2 = 10.
    CFontCV* fixed = Font_Get(Font_AddSpriteExt(sprite, "ABC", false, 2));
    ASSERT_NE(fixed, nullptr);
    for (const CFontGlyph& g : fixed->glyphs) {
        EXPECT_EQ(g.shift, 10) << g.character;
        EXPECT_EQ(g.offset, 0) << g.character;
    }

    // From the character table: entries past its 256 are missing, not read.
    CFontCV* table = Font_Get(Font_AddSprite(sprite, 0, true, 0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->glyphs.size(), 6u);  // A..E and the space
    // Starting at entry 254 leaves 254 and 255 for five frames: two glyphs and the added space
    // make three.
    CFontCV* edge = Font_Get(Font_AddSprite(sprite, 254, true, 0));
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->glyphs.size(), 3u);

    // The font keeps its index and gets new glyphs: five frames from 'a' on end at 'e'.
    EXPECT_TRUE(Font_ReplaceSprite(proportional, sprite, 'a', true, 0));
    EXPECT_NE(Font_Get(proportional)->FindGlyph('e'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(Font_GetCount(), sprite, 'a', true, 0));

    // A skeleton sprite's 2^31 - 1 frames from the last code on: every 16-bit code once.
    CSprite skeleton;
    skeleton.Clear();
    skeleton.kind = kSpriteKindSkeleton;
    skeleton.frameCount = kSkeletonFrameCount;
    // The count is the first index after the package's sprites, so defining the skeleton there
    // replaces none of them.
    const int32_t skeletonIndex = Sprite_GetCount();
    ASSERT_TRUE(Sprite_Define(skeletonIndex, skeleton, "sprSkeleton"));
    // INT32_MAX plus a frame number does not fit in a signed 32-bit value, and the frame count is
    // far above the 65536 codes; the result still holds each code once.
    EXPECT_TRUE(Font_ReplaceSprite(proportional, skeletonIndex, INT32_MAX, true, 0));
    EXPECT_EQ(Font_Get(proportional)->glyphs.size(), 0x10000u);
}

// The legacy built-in font grows each quad by half a pixel on every side, and its texture
// coordinates with it.
TEST_F(FontTextTest, LegacyBuiltinFontQuadsReachPastTheirGlyphs) {
    Open();
    BuiltinImages_Register();  // start-up's step, which the harness leaves out
    GR_Text_SetFont(-1);
    CFontCV* font = Text_FontInUse();
    ASSERT_EQ(font->name, "debug");
    ASSERT_GE(font->texture, 0);
    ASSERT_EQ(font->glyphs.size(), 105u);
    const CFontGlyph* glyph = font->FindGlyph('A');
    ASSERT_NE(glyph, nullptr);
    // Sends out what is already queued, so the recorder sees only the draw below. The second flush
    // must come before the recorder is taken off, or the queued quad would not reach it.
    VertexBuilderM_Flush();
    g_RecordedDraws.clear();
    VertexBuilderM_SetDevice(&kBatchRecorder);
    GR_Text_Draw(10, 20, "A", -1, -1);
    VertexBuilderM_Flush();
    VertexBuilderM_SetDevice(nullptr);
    ASSERT_EQ(g_RecordedDraws.size(), 1u);
    // One glyph is two triangles of three vertices. Vertex 0 is the top left corner and vertex 2
    // the bottom right.
    ASSERT_EQ(g_RecordedDraws[0].count, 6);
    const TexturedVertex* v = g_RecordedDraws[0].Textured();
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[0].y, 19.5f);
    EXPECT_FLOAT_EQ(v[2].x, 10.0f + glyph->width + 0.5f);
    EXPECT_FLOAT_EQ(v[2].y, 20.0f + glyph->height + 0.5f);
    // Texture coordinates are fractions of a 256 x 128 page and move out by the same half pixel: a
    // glyph at x = 20 would start at 19.5 / 256.
    EXPECT_FLOAT_EQ(v[0].u, (glyph->x - 0.5f) / 256.0f);
    EXPECT_FLOAT_EQ(v[2].v, (glyph->y + glyph->height + 0.5f) / 128.0f);
}

TEST_F(FontTextTest, NewerGamesGetTheNewerBuiltinFont) {
    Open(2);
    // An index without a font is stored as -1, which selects the built-in font.
    GR_Text_SetFont(12345);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    CFontCV* font = Text_FontInUse();
    EXPECT_EQ(font->name, "Roboto Mono");
    EXPECT_EQ(font->glyphs.size(), 96u);
    GR_Text_Draw(0, 0, "M", -1, -1);
    // Looks for one lit pixel in the glyph's area, so the test does not depend on the exact shape
    // or smoothing of the letter.
    bool drawn = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x) drawn = drawn || At(x, y) != kBlack;
    EXPECT_TRUE(drawn);
}

TEST_F(FontTextTest, DeletedFontsDrawWithTheDefault) {
    Open();
    const int32_t ab = Font_Find("fntAB");
    EXPECT_TRUE(Font_Delete(ab));
    // A deleted font cannot be deleted again, and its old index then behaves like an unknown one.
    EXPECT_FALSE(Font_Delete(ab));
    EXPECT_EQ(Font_Find("fntAB"), -1);
    GR_Text_SetFont(ab);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(Text_FontInUse()->name, "debug");
}

// A gradient over a line of zero-shift glyphs takes its left colours instead of dividing by 0.
TEST_F(FontTextTest, GradientsOverLinesWithoutWidth) {
    Open();
    GR_Text_SetFont(Font_Find("fntZero"));
    GR_Text_DrawColour(0, 0, "A", -1, -1, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 1.0f);
    GR_Text_DrawTransformedColour(0, 20, "A", -1, -1, 1, 1, 0, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 1.0f);
    // Draw colours keep red in the lowest byte and the read-back keeps it in the highest, so the
    // left corners' 0x0000FF reads as 0xFF0000FF, opaque red.
    EXPECT_EQ(At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(At(2, 22), 0xFF0000FFu);
}

// The plain and transformed draws are timed in the overlay's "Text" mark, closed on return; the
// colour forms and the measures are not.
TEST_F(FontTextTest, PlainAndTransformedDrawsAreTimedAsText) {
    Open();
    GR_Text_SetFont(Font_Find("fntAB"));
    DebugOverlay_BeginFrame();
    GR_Text_Draw(0, 0, "A", -1, -1);
    GR_Text_DrawTransformed(0, 20, "A", -1, -1, 2, 2, 30);
    GR_Text_DrawColour(0, 40, "A", -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f);
    GR_Text_DrawTransformedColour(0, 40, "A", -1, -1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1.0f);
    GR_Text_Width("AB", -1, -1);
    const std::span<const OverlayMark> marks = DebugOverlay_GetMarks();
    // The frame's "Total" plus the two timed draws; the other two draws and the measure add none.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_STREQ(marks[0].name, "Total");
    for (size_t i = 1; i < marks.size(); ++i) {
        EXPECT_STREQ(marks[i].name, "Text");
        EXPECT_EQ(marks[i].colour, 0x00FFFF00u);
        EXPECT_GE(marks[i].end, marks[i].start);
    }
    EXPECT_EQ(DebugOverlay_OpenMarks(), 1) << "only the frame's own mark stays open";
}

// Fonts from TrueType files, read through the save area.
class FreeTypeFontTest : public FontTextTest {
protected:
    // Points the save area at a private folder. It has to happen before Open, which writes the
    // font file there.
    void SetUp() override {
        FontTextTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "corvane-font-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        const char* old = getenv("XDG_DATA_HOME");
        m_oldXdg = old != nullptr ? old : "";
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    }
    // The package, then the font file in its save area.
    void Open() {
        FontTextTest::Open();
        LoadSave_ResetRunState();
        LoadSave_SetGameName("FontGame", false);
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        ASSERT_TRUE(in) << "fonts-dejavu-core is installed by build.sh";
        // The extra parentheses make this a variable; without them the line would declare a
        // function.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(LoadSave_WriteSaveFile("DejaVuSans.ttf", bytes.data(), bytes.size()));
    }
    void TearDown() override {
        // The texture size is a global setting that some tests shrink, so it goes back to 1024 for
        // the tests that follow.
        Font_SetDynamicTextureSize(1024);
        FontTextTest::TearDown();
        if (m_oldXdg.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        LoadSave_ResetRunState();
        fs::remove_all(m_root);
    }
    // The screen as RGBA words.
    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> out;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) out.push_back(At(x, y));
        return out;
    }

private:
    std::string m_root, m_oldXdg;
};

TEST(GlyphCacheTest, CellCount) {
    // 1794 is 46 columns by 39 rows, as a step of 22 x 26 gives: the 20 x 24 cell plus two pixels
    // each way. A texture smaller than one cell holds none.
    EXPECT_EQ(GlyphCache::CellCount(1024, 1024, 20, 24), 1794);
    EXPECT_EQ(GlyphCache::CellCount(16, 16, 20, 24), 0);
}

TEST_F(FreeTypeFontTest, RendersGlyphsOnFirstUse) {
    Open();
    const int32_t index = Font_Add("DejaVuSans.ttf", 16, false, false, 32, 127);
    CFontCV* font = Font_Get(index);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->IsFreeType());
    // The range 32 to 127 has only 96 codes, so the glyph table reaches beyond the range asked
    // for.
    EXPECT_GT(font->glyphs.size(), 100u);
    const CFontGlyph* h = font->FindGlyph('H');
    // The lookup itself renders the glyph into a cell; a negative x would mean that it has none.
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->x, 0);  // resident after the lookup
    GR_Text_SetFont(index);
    GR_Text_Draw(4, 4, "H", -1, -1);
    bool drawn = false;
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 24; ++x) drawn = drawn || At(x, y) != kBlack;
    EXPECT_TRUE(drawn);
}

// More distinct characters than cells: evicted glyphs render again, and queued quads are drawn
// before a cell of this frame is overwritten, so the text looks as it does with a big cache.
TEST_F(FreeTypeFontTest, SmallCachesDrawAsBigOnes) {
    Open();
    const char* text = "abcdefgh\nijklmnop\nqrstuvwx";
    GR_Text_SetFont(Font_Add("DejaVuSans.ttf", 10, false, false, 32, 127));
    GR_Text_Draw(0, 0, text, -1, -1);
    const std::vector<uint32_t> big = Screen();
    Clear();
    // Set before the second font is added, because the first has already drawn its reference
    // picture with the large cache.
    Font_SetDynamicTextureSize(40);  // a few cells only
    const int32_t small = Font_Add("DejaVuSans.ttf", 10, false, false, 32, 127);
    ASSERT_TRUE(Font_Get(small)->IsFreeType());
    // The text has 24 different letters, so fewer than 24 cells force evictions during one draw.
    // At least one cell is needed too, or nothing would be drawn.
    ASSERT_LT(Font_Get(small)->cache->cells.size(), 24u);
    ASSERT_GT(Font_Get(small)->cache->cells.size(), 0u);
    GR_Text_SetFont(small);
    GR_Text_Draw(0, 0, text, -1, -1);
    EXPECT_EQ(Screen(), big);
}

TEST_F(FreeTypeFontTest, MissingFilesAndCachesWithoutCells) {
    Open();
    // Must exist before Font_Add, whose message it collects.
    ConsoleCapture capture(RunnerConsole);
    const int32_t missing = Font_Add("nowhere.ttf", 12, false, false, 32, 127);
    // A missing file still yields an existing font, one that measures 0 and draws nothing, so a
    // script can go on using its index.
    EXPECT_TRUE(Font_Exists(missing));
    EXPECT_NE(capture.console.text.find("FreeType :: unable to find font file nowhere.ttf\n"), std::string::npos);
    GR_Text_SetFont(missing);
    EXPECT_EQ(GR_Text_Width("abc", -1, -1), 0);
    GR_Text_Draw(0, 0, "abc", -1, -1);
    EXPECT_EQ(At(2, 2), kBlack);

    Font_SetDynamicTextureSize(8);  // not one cell fits
    const int32_t cramped = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    GR_Text_SetFont(cramped);
    GR_Text_Draw(0, 0, "ab", -1, -1);
    // The second draw meets the state that the first one left after finding no cell.
    GR_Text_Draw(0, 0, "ab", -1, -1);
    // Widths come from the metrics and need no cell, so the text measures normally although it
    // cannot be drawn.
    EXPECT_GT(GR_Text_Width("ab", -1, -1), 0);
    EXPECT_EQ(At(4, 8), kBlack);
}

// Glyphs larger than the cells (by their metrics) are cut at their cell's edge: the gaps between
// the cells stay transparent.
TEST_F(FreeTypeFontTest, GlyphsLargerThanTheirCellAreClippedToIt) {
    Open();
    CFontCV* font = Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
    ASSERT_TRUE(font != nullptr && font->IsFreeType());
    const GlyphCache& cache = *font->cache;
    std::vector<uint16_t> oversized;
    for (const CFontGlyph& g : font->glyphs)
        if (g.width > cache.cellWidth || g.height > cache.cellHeight) oversized.push_back(g.character);
    ASSERT_FALSE(oversized.empty()) << "the face has glyphs larger than its cells";
    // Looking up more glyphs than there are cells would evict earlier ones; with this limit they
    // can all be in the texture when it is read.
    if (oversized.size() > cache.cells.size()) oversized.resize(cache.cells.size());
    // The lookup is what renders each glyph, so nothing has to be drawn on the screen.
    for (uint16_t c : oversized) ASSERT_NE(font->FindGlyph(c), nullptr);

    // Marks each texture pixel that belongs to a cell, row by row, in the same order as the pixels
    // read back below.
    std::vector<bool> inCell(size_t(cache.textureWidth) * cache.textureHeight, false);
    for (const GlyphCache::Cell& cell : cache.cells)
        for (int y = cell.y; y < cell.y + cache.cellHeight; ++y)
            for (int x = cell.x; x < cell.x + cache.cellWidth; ++x) inCell[size_t(y) * cache.textureWidth + x] = true;
    std::vector<uint8_t> rgba(inCell.size() * 4);
    ASSERT_TRUE(TexturesM_ReadRect(GR_Texture_Get(cache.texture)->texture, 0, 0, cache.textureWidth,
                                   cache.textureHeight, rgba.data()));
    int inked = 0, strays = 0;
    for (size_t i = 0; i < inCell.size(); ++i) {
        if (rgba[i * 4 + 3] == 0) continue;
        // The conditional picks which counter to raise: a pixel with any alpha is ink inside a
        // cell and a stray outside.
        ++(inCell[i] ? inked : strays);
    }
    // Without ink an empty texture would pass the check for strays.
    EXPECT_GT(inked, 0);
    EXPECT_EQ(strays, 0) << oversized.size() << " oversized glyphs drawn";
}

// Face names go to the font configuration; the file it finds is a system font.
TEST_F(FreeTypeFontTest, FaceNamesComeFromTheSystemFonts) {
    Open();
    const int32_t face = Font_AddFace("DejaVu Sans", 12, false, false, 32, 127);
    ASSERT_NE(Font_Get(face), nullptr);
    EXPECT_EQ(Font_Get(face)->systemFile.rfind("/usr/share/fonts/", 0), 0u) << Font_Get(face)->systemFile;
    EXPECT_TRUE(Font_Get(face)->IsFreeType());
}

// Damaged FONT chunks are refused whole.
class FontChunkTest : public VMHarness {};

TEST_F(FontChunkTest, RefusesDamagedRecords) {
    for (const DamagedFontCase& c : kDamagedFontCases) {
        // A new capture for each case, so an earlier case's message cannot satisfy this one.
        ConsoleCapture capture(RunnerConsole);
        const std::string text = "GEN8\nend\nSTRG\nend\nFONT\n" + std::string(c.font) + "end\n";
        PackOutput out;
        PackError error;
        ASSERT_TRUE(Pack_Build(text, &out, &error)) << error.ToString();
        // The package only points into out, so it is cleared at the end of the pass, before out is
        // destroyed.
        g_Package.data = out.package.data();
        g_Package.size = static_cast<uint32_t>(out.package.size());
        // The chunk body starts after the FORM header, the GEN8 and STRG chunks: find the tag.
        const std::string bytes(out.package.begin(), out.package.end());
        const size_t at = bytes.find("FONT");
        ASSERT_NE(at, std::string::npos);
        uint32_t length = 0;
        // The tag is followed by a four-byte length and then the body, hence the offsets 4 and 8.
        // memcpy is used because the position need not be aligned.
        std::memcpy(&length, out.package.data() + at + 4, 4);
        EXPECT_FALSE(Font_LoadChunk(out.package.data() + at + 8, length, out.package.data())) << c.label;
        EXPECT_NE(capture.console.text.find("Error on load"), std::string::npos) << c.label;
        // One bad record refuses the whole chunk: no font read before it stays registered.
        EXPECT_EQ(Font_GetCount(), 0) << c.label;
        g_Package = LoadedPackage{};
    }
}

// The segments against the names, aliases and argument counts of the text and font built-ins.
TEST(TextBuiltinRowsTest, MatchTheTables) {
    struct Row {
        const char* name;
        int32_t argc;
    };
    const Row text[] = {
        {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"draw_text", 3}, {"draw_text_ext", 5},
        {"draw_text_colour", 8}, {"draw_text_color", 8}, {"draw_text_ext_colour", 10}, {"draw_text_ext_color", 10},
        {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8}, {"draw_text_transformed_colour", 11},
        {"draw_text_transformed_color", 11}, {"draw_text_ext_transformed_colour", 13},
        {"draw_text_ext_transformed_color", 13}, {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3},
        {"string_height_ext", 3},
    };
    const Row font[] = {
        {"font_name", 1}, {"font_get_name", 1}, {"font_exists", 1}, {"font_get_fontname", 1}, {"font_get_size", 1},
        {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1}, {"font_get_last", 1}, {"font_add", 6},
        {"font_add_sprite", 4}, {"font_add_sprite_ext", 4}, {"font_replace_sprite", 5},
        {"font_replace_sprite_ext", 5}, {"font_delete", 1}, {"font_set_dynamic_texture_size", 1},
        {"font_get_dynamic_texture_size", 0},
    };
    // The sizes must match before the loop, which uses one index for both tables. Order counts as
    // well, so a new built-in belongs at the same place in both.
    ASSERT_EQ(kTextBuiltinRows.size(), std::size(text));
    for (size_t i = 0; i < std::size(text); ++i) {
        EXPECT_STREQ(kTextBuiltinRows[i].name, text[i].name);
        EXPECT_EQ(kTextBuiltinRows[i].argc, text[i].argc) << text[i].name;
    }
    ASSERT_EQ(kFontAssetBuiltinRows.size(), std::size(font));
    for (size_t i = 0; i < std::size(font); ++i) {
        EXPECT_STREQ(kFontAssetBuiltinRows[i].name, font[i].name);
        EXPECT_EQ(kFontAssetBuiltinRows[i].argc, font[i].argc) << font[i].name;
    }
    // Aliases share their handler.
    EXPECT_EQ(kTextBuiltinRows[5].handler, kTextBuiltinRows[6].handler);
    EXPECT_EQ(kFontAssetBuiltinRows[0].handler, kFontAssetBuiltinRows[1].handler);
}

// The built-ins' neutral answers and texts for bad indices.
TEST_F(FontTextTest, FontBuiltinsAnswerBadIndices) {
    Open();
    // For an index without a font, the first character answers -1, the bold flag 0 and the name a
    // fixed text.
    EXPECT_EQ(Builtin_Number("font_get_first", {99}), -1);
    EXPECT_EQ(Builtin_Number("font_get_bold", {99}), 0);
    EXPECT_EQ(Builtin_Call("font_get_name", {OwnedValue(99.0)}).Text(), "<undefined>");
    EXPECT_EQ(Builtin_Number("font_get_bold", {0}), 1);
    const double sprite = Sprite_Find("sprFive");
    // A bad sprite makes the replacement fail with 0, while the same call with a real sprite
    // succeeds below.
    EXPECT_EQ(Builtin_Number("font_replace_sprite", {0, 99, 32, 1, 0}), 0);
    EXPECT_EQ(Builtin_Number("font_add_sprite", {99, 32, 1, 0}), -1);
    EXPECT_EQ(Builtin_Number("font_replace_sprite", {0, sprite, 32, 1, 0}), 1);
    EXPECT_EQ(Builtin_Number("font_delete", {99}), 0);
}

}  // namespace
