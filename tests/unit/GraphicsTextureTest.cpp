// Texture pages from a package drawn on a real offscreen device: trimmed entries, parts, tiles,
// corner identities, the texture table's slots, image blobs and the frame's view.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "GraphicsWorldFixture.h"
#include "Image/ImageDecode.h"
#include "ImageFixtures.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"

namespace {

// Red first, as At() returns it. The word reads the same from either end, so it also means red in
// the 0xAABBGGRR order that GR_Draw_Clear takes.
constexpr uint32_t kRed = 0xFF0000FF;    // RGBA as read back, red first
// What a clear with 0xFF000000 reads back as: the alpha sits in the top byte there and in the low
// byte here.
constexpr uint32_t kBlack = 0x000000FF;

// A "RAW " blob of width x height pixels of one RGBA colour, as hex for the package text.
std::string RawHex(int width, int height, uint32_t rgba) {
    std::string hex = "52415720";  // "RAW "
    // Header words go low byte first, so 4 becomes "04000000". The buffer holds eight digits and
    // the terminating null.
    const auto word = [&](uint32_t v) {
        char text[9];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
        hex += text;
    };
    // With the four signature bytes, these three words make a header of 16 bytes; the pixels
    // follow at once.
    word(uint32_t(width)), word(uint32_t(height)), word(0);
    char pixel[9];
    // Unlike the header words, the colour is written high byte first: 0xFF0000FF becomes
    // "ff0000ff", which is red, green, blue, alpha in memory.
    std::snprintf(pixel, sizeof pixel, "%08x", rgba);
    for (int i = 0; i < width * height; ++i) hex += pixel;
    return hex;
}

// Page 0: a 4 x 4 image trimmed by 3 pixels on the left of an 8 x 8 frame. Page 1: the whole
// image untrimmed. Page 2: a target width of 0.
std::string Package() {
    // The three entries share texture 0 and differ only in offset, target size and frame size. The
    // tests find them through the names of the EMBI section, not the page labels: "whole" is
    // reached as pt_shape_disk.
    return "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page trimmed 0 0 4 4 3 0 4 4 8 8 0\n"
           "    page whole 0 0 4 4 0 0 4 4 4 4 0\n"
           "    page empty 0 0 4 4 0 0 0 4 4 4 0\n"
           "end\n"
           "TXTR v2\n"
           "    texture 0\n"
           "    hex " + RawHex(4, 4, 0xFF0000FF) + "\n"
           "end\n"
           "EMBI\n"
           "    image pt_shape_disk whole\n"
           "    image pt_shape_trimmed trimmed\n"
           "    image zero_width empty\n"
           "end\n";
}

// Each test draws into an open frame that starts as opaque black with default draw state, so a
// pixel that reads kBlack was not drawn on. Screen reads go through one cached copy: draw, then
// call At(), and call Redraw() before looking at anything drawn later.
class GraphicsTextureTest : public GraphicsWorldTest {
protected:
    // The world must be open before the frame starts, and the frame before the clear. A failed
    // assertion here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, Package()));
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(0xFF000000u);
        // The draw state is global, so it is put back to its defaults before the test body draws
        // anything.
        g_DrawState = DrawState{};
    }
    // Ends the frame that SetUp began before the base fixture takes its world down. Resetting the
    // draw state here lets a test such as the corner identities one leave its flag set.
    void TearDown() override {
        End_Frame(false);
        g_DrawState = DrawState{};
        GraphicsWorldTest::TearDown();
    }

    // Looks for the exact name; the result is nullptr when no embedded image has it.
    TexturePageEntry* Page(const char* name) { return EmbeddedImage_Find(name, false); }

    // The pixel at (x, y) of the screen as RGBA, red in the top byte.
    uint32_t At(int x, int y) {
        // The whole screen is read once, on the first call after SetUp or Redraw(). ReadScreen
        // also sets the width and height that the index below needs.
        if (m_pixels.empty()) m_pixels = ReadScreen(m_width, m_height);
        const uint8_t* p = m_pixels.data() + (size_t(y) * m_width + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Draws nothing itself: it drops the cached copy, so the next At() reads the screen again.
    void Redraw() { m_pixels.clear(); }

private:
    // Empty means that the screen has not been read since the last Redraw().
    std::vector<uint8_t> m_pixels;
    int32_t m_width = 0, m_height = 0;
};

TEST_F(GraphicsTextureTest, PackageTexturesAndEmbeddedNamesLoad) {
    ASSERT_NE(Page("pt_shape_disk"), nullptr);
    // "pt_shape" begins two of the embedded names, so a prefix match would have found something.
    EXPECT_EQ(Page("pt_shape"), nullptr) << "an exact name";
    // With true, a part of the name is enough, even from its middle: "shape_trim" lies inside
    // "pt_shape_trimmed".
    EXPECT_EQ(EmbeddedImage_Find("shape_trim", true), Page("pt_shape_trimmed"));
    const int32_t id = Page("pt_shape_disk")->Get(kTpeTexture);
    ASSERT_TRUE(GR_Texture_Exists(id));
    EXPECT_EQ(GR_Texture_Get(id)->width, 4);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidthRatio(id), 1.0f);
}

TEST_F(GraphicsTextureTest, TrimmedEntriesDrawAtTheirOffset) {
    // The 4 x 4 image lies 3 pixels into its frame, so drawing at x 10 fills columns 13 to 16 and
    // rows 10 to 13. The checks sit on both sides of those edges.
    ASSERT_TRUE(GR_TPE_Draw(Page("pt_shape_trimmed"), 10, 10));
    EXPECT_EQ(At(12, 11), kBlack) << "the trimmed border stays empty";
    EXPECT_EQ(At(13, 10), kRed);
    EXPECT_EQ(At(16, 13), kRed);
    EXPECT_EQ(At(17, 13), kBlack);

    // A part from the frame's left edge starts 3 x xs (truncated) right of x.
    Redraw();
    // The copy was dropped just above and is filled again only by the next At(), so both this
    // clear and the draw after it are seen.
    GR_Draw_Clear(0xFF000000u);
    // At twice the size the 3 trimmed columns become 6: the image starts at 10 + 6 = 16 and is 8
    // wide, up to column 23. Its rows run from 30 to 37.
    ASSERT_TRUE(GR_TPE_DrawPart(Page("pt_shape_trimmed"), 0, 0, 8, 8, 10, 30, 2, 2, 0, 0xFFFFFF, 1));
    EXPECT_EQ(At(15, 31), kBlack);
    EXPECT_EQ(At(16, 31), kRed);
    EXPECT_EQ(At(23, 37), kRed);
    EXPECT_EQ(At(24, 31), kBlack);
    // A part wholly inside the trimmed-away border draws nothing and still succeeds.
    EXPECT_TRUE(GR_TPE_DrawPart(Page("pt_shape_trimmed"), 0, 0, 2, 8, 40, 40, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(At(40, 40), kBlack);
}

TEST_F(GraphicsTextureTest, AGeneralTextureDrawScalesThePartAndShadesItsCorners) {
    // Top corners white, bottom corners black: the red texture darkens downwards over 8 rows.
    const int32_t red = Page("pt_shape_disk")->Get(kTpeTexture);
    // The four colours go top-left, top-right, bottom-right, bottom-left. Over 8 rows the first
    // pixel centre is 1/16 of the way down, giving a red of about 239 (0xEF), and the last is
    // 15/16 down, giving about 16 (0x10). The limits below leave room for rounding.
    ASSERT_TRUE(GR_Texture_DrawGeneral(red, 0, 0, 4, 4, 10, 10, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 1.5f));
    EXPECT_GE(At(12, 10) >> 24, 0xE0u);
    EXPECT_LE(At(12, 17) >> 24, 0x30u);
    EXPECT_EQ(At(12, 10) & 0xFFFFFF, 0xFFu) << "green and blue stay 0, alpha 1.5 is opaque";
    EXPECT_EQ(At(9, 12), kBlack);
    EXPECT_EQ(At(18, 12), kBlack);
    EXPECT_EQ(At(12, 18), kBlack);
    // The count is the first id past the end of the texture table.
    EXPECT_FALSE(GR_Texture_DrawGeneral(GR_Texture_Count(), 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1))
        << "no such texture";
    // Turned half a circle about (40, 40): the quad lies up and left of its point.
    Redraw();
    // Unturned, the quad would cover 40 to 44 on both axes; after half a turn about its corner it
    // covers 36 to 40. So (37, 37) is inside, and (41, 41), where the unturned quad would be,
    // stays empty.
    ASSERT_TRUE(GR_Texture_DrawGeneral(red, 0, 0, 4, 4, 40, 40, 1, 1, 3.14159265f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                       0xFFFFFF, 1));
    EXPECT_EQ(At(37, 37), kRed);
    EXPECT_EQ(At(41, 41), kBlack);
}

TEST_F(GraphicsTextureTest, ATargetWidthOfZeroDrawsOnePixelAndKeepsIt) {
    TexturePageEntry* empty = Page("zero_width");
    // The rest of the test means something only if the package really loaded the width as 0.
    ASSERT_EQ(empty->Get(kTpeTargetWidth), 0);
    ASSERT_TRUE(GR_TPE_Draw(empty, 5, 5));
    // The draw writes the corrected width into the entry itself, so later draws of the same entry
    // find 1 there.
    EXPECT_EQ(empty->Get(kTpeTargetWidth), 1);
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(6, 5), kBlack);
}

TEST_F(GraphicsTextureTest, TiledDrawsCoverTheViewInRunsAndRefuseBadScales) {
    TexturePageEntry* whole = Page("pt_shape_disk");
    // The scales refused here are zero, negative, not a number, and one that is finite itself but
    // gives a tile of 4 x 1e38, above the largest float of about 3.4e38.
    EXPECT_FALSE(GR_TPE_DrawTiled(whole, 0, 0, 0, 0, 0, 1, true, true, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_TPE_DrawTiled(whole, 0, 0, 0, 0, 1, -1, true, true, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_TPE_DrawTiled(whole, 0, 0, 0, 0, std::nanf(""), 1, true, true, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_TPE_DrawTiled(whole, 0, 0, 0, 0, 1, 1e38f, true, true, 0xFFFFFF, 1)) << "tiles past any float size";
    // One-pixel tiles over a 64 x 64 view: 66 x 66 cells, more than one batch can hold.
    ASSERT_GT(66 * 66 * 6, VertexBuilderM_GetMaxVerts());
    // A quarter of the 4-pixel image is exactly one pixel, a tile size that is still accepted.
    ASSERT_TRUE(GR_TPE_DrawTiled(whole, 0, 0, 0, 0, 0.25f, 0.25f, true, true, 0xFFFFFF, 1));
    // The corners and one inner point lie far apart in the grid, so a run that was lost or
    // misplaced can show as black.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 40}})
        EXPECT_EQ(At(x, y), kRed) << x << ", " << y;
}

// Sprites and backgrounds added at run time keep raw pixels stored rounded up to powers of two: a
// tile shows the image, not the transparent margin beside it. The tiles cover the whole area, also
// where it lies left of the image's own position (a view left of the room).
TEST_F(GraphicsTextureTest, WholeTextureTilesShowOnlyTheImageAndCoverTheArea) {
    const std::vector<uint8_t> red = {0xFF, 0, 0, 0xFF};
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 5 * 2; ++i) pixels.insert(pixels.end(), red.begin(), red.end());
    // A 5 x 2 image is stored as 8 x 2, which leaves three transparent columns that must not
    // appear between the tiles.
    const int32_t id = GR_Texture_Create(5, 2, pixels.data(), uint32_t(pixels.size()));
    // The view starts at -32, so screen column x shows world column x - 32, and the left half of
    // the screen lies before the image's own position at 0.
    GR_D3D_SetView(-32, 0, 64, 64, 0);
    ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, false, -32, 0, 64, 64, 0xFFFFFF, 1));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(At(x, 0), kRed) << "screen column " << x;
    // Tiling is on across and off down, and the image is 2 pixels high, so row 2 is the first one
    // below it.
    EXPECT_EQ(At(0, 2), kBlack) << "one row";
    EXPECT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 1e30f, 0, 1e30f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1))
        << "a tile wider than any area, far away";
    EXPECT_FALSE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, std::nanf(""), 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    // An alpha that is no number is no alpha, on every path that turns it into a byte.
    EXPECT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, std::nanf("")));
    EXPECT_TRUE(GR_TPE_DrawGeneral(Page("pt_shape_disk"), 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                   0xFFFFFF, std::nanf("")));
    // This clear returns nothing to check; the point is that it gets through. In C++, converting a
    // NaN to an integer type is undefined, so the value has to be caught before it becomes a byte.
    GR_Draw_ClearAlpha(0xFFFFFF, std::nanf(""));
    // 5 pixels at a scale of 0.1 give a tile half a pixel wide.
    EXPECT_FALSE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, 0.1f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1))
        << "less than a pixel";
}

TEST_F(GraphicsTextureTest, ATiledDrawUnderACameraThatIsNot2DDrawsOnce) {
    CameraServices services;
    // The draw asks this callback about the camera; answering false takes the path without tiles.
    services.activeIs2D = [] { return false; };
    GR_SetCameraServices(services);
    ASSERT_TRUE(GR_TPE_DrawTiled(Page("pt_shape_disk"), 0, 0, 10, 10, 1, 1, true, true, 0xFFFFFF, 1));
    // The default services go back before the pixels are checked, so the replaced callback serves
    // just the one draw.
    GR_SetCameraServices(CameraServices{});
    EXPECT_EQ(At(11, 11), kRed);
    EXPECT_EQ(At(9, 9), kBlack);
    // Tiles of 4 starting at 10 would cover column 20 with the one from 18 to 21, and (9, 9) with
    // the one from 6 to 9.
    EXPECT_EQ(At(20, 20), kBlack) << "one image, no tiles";
}

TEST_F(GraphicsTextureTest, CornerIdentitiesMarkOnlyTheLowBitsOfRedAndBlue) {
    struct Recorded {
        std::vector<TexturedVertex> vertices;
    };
    // The device functions below are lambdas without captures, so what they share with the test
    // has to be static. Being static, it outlives one run and is cleared first.
    static Recorded s_recorded;
    s_recorded.vertices.clear();
    // Plain memory in place of a GPU vertex buffer: 1 << 22 bytes, or 4 MiB.
    static std::vector<uint8_t> s_ring(1 << 22);
    // A device that draws nothing. Its lock function hands out memory inside s_ring, the builder
    // writes its vertices there, and the draw function copies them out for the checks.
    static const VertexBuilderDevice kDevice = {
        [](int) { return true; },
        [](int, int32_t) {},
        [](int, int32_t offset, int32_t, bool) -> void* { return s_ring.data() + offset; },
        [](int) {},
        [](GPUTexture*) {},
        [](int32_t, int32_t count, int32_t offset, int32_t, int) {
            // The offset counts bytes, so it is added to the byte pointer before the cast.
            const auto* v = reinterpret_cast<const TexturedVertex*>(s_ring.data() + offset);
            // assign replaces what was there, so the vertices of the last draw are the ones kept.
            s_recorded.vertices.assign(v, v + count);
        },
    };
    // Sends what is already queued to the real device, so that the recorder does not receive
    // vertices from before the switch.
    VertexBuilderM_Flush();
    VertexBuilderM_SetDevice(&kDevice);
    g_DrawState.cornerIds = true;
    GR_TPE_Draw(Page("pt_shape_disk"), 0, 0);
    // The quad is still only queued at this point. It must be flushed while the recorder is in
    // place, or it would go to the next device and nothing would be recorded.
    VertexBuilderM_Flush();
    VertexBuilderM_SetDevice(nullptr);
    ASSERT_EQ(s_recorded.vertices.size(), 6u);
    // Top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left.
    // Words are 0xAABBGGRR: top-left clears both bits, top-right sets red's, bottom-right blue's,
    // bottom-left both.
    const uint32_t expected[6] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s_recorded.vertices[i].colour, expected[i]) << "vertex " << i;
}

TEST_F(GraphicsTextureTest, SlotsAreReusedLowestFirstAndBadIdsDoNotDraw) {
    const uint32_t pixel = 0xFFFFFFFF;
    const int32_t a = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
    const int32_t b = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
    ASSERT_GE(a, 0);
    GR_Texture_Free(a);
    EXPECT_FALSE(GR_Texture_Exists(a));
    // The freed slot is the lowest free one, so its id comes back.
    EXPECT_EQ(GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4), a);
    // With that gap filled, the next texture goes right after b.
    EXPECT_EQ(GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4), b + 1);
    EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(GR_Texture_Draw(GR_Texture_Count(), 0, 0));
    EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0));
    // The package has three page entries, so a handle five past the base names none.
    EXPECT_EQ(GR_TPE_FromHandle(kTextureEntryHandleBase + 5), nullptr);
    const int32_t handle = GR_TPE_Handle(Page("pt_shape_disk"));
    EXPECT_EQ(GR_TPE_FromHandle(handle), Page("pt_shape_disk"));
    EXPECT_FALSE(GR_Texture_Exists(handle)) << "handles lie beyond every id";
}

// Under a global texture scale a PNG texture keeps the image's own size, the size its page entries
// are in, whenever it is measured; the halved decode is spread back over it, each texel over the
// block it stands for.
TEST_F(GraphicsTextureTest, AScaledPngTextureKeepsItsSizeAndSpreadsTheHalvedImage) {
    // 4 x 4: red on even columns, green on the top two rows.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {uint8_t(x % 2 == 0 ? 255 : 0), uint8_t(y < 2 ? 255 : 0), 0, 255});
    const std::vector<uint8_t> png = image_fixtures::EncodeRgbaPng(4, 4, rgba);
    ImageDecode_SetTextureScale(2);
    TextureInfo info;
    // The source image stays 4 x 4 although the scale is 2; the size reported in info must be the
    // image's own, not that of the halved decode.
    GPUTexture* texture = TexturesM_CreateFromImageData(png.data(), uint32_t(png.size()), info, true);
    // The pixels are read, with a guard against null, before any assertion can leave the test.
    // That way the global scale is set back to 1 on the next line whatever happened.
    const std::vector<uint8_t> read = texture != nullptr ? GraphicsM_ReadPixels(texture, 0, 0, 4, 4) : std::vector<uint8_t>{};
    ImageDecode_SetTextureScale(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 4);
    ASSERT_EQ(read.size(), 4u * 4u * 4u) << "made, not refused for its size";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The exact average is 127.5 and is truncated to 127. Green is uniform within each
            // block, so it stays 255 in the top half and 0 below.
            const uint8_t* p = &read[(y * 4 + x) * 4];
            // Each 2 x 2 block averages two red texels of four: (255 + 255) / 4.
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{127, y < 2 ? 255 : 0, 0, 255}))
                << x << ", " << y;
        }
    TexturesM_Free(texture);
}

TEST_F(GraphicsTextureTest, ImageBlobsAreCheckedAndPowerOfTwoCopiesRepeatTheirEdge) {
    ConsoleCapture output(OutputConsole);
    // A RAW header claiming more pixels than its blob holds makes no texture.
    std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 100, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    TextureInfo info;
    EXPECT_EQ(TexturesM_CreateFromImageData(raw.data(), uint32_t(raw.size()), info), nullptr);
    EXPECT_EQ(output.console.text, "an error occured\n");
    // Starting 4 bytes in skips the signature, so the blob matches no known format. An id still
    // comes back, with no GPU texture behind it and a width of 0.
    const int32_t unknown = GR_Texture_CreateFromBlob(raw.data() + 4, 8);
    EXPECT_EQ(GR_Texture_GetGPUTexture(unknown), nullptr) << "an unknown blob: a slot without texture";
    EXPECT_EQ(GR_Texture_Get(unknown)->width, 0);

    // 100 x 60 from pixels: 128 x 64, column 100 and row 60 repeat the last source column and row.
    std::vector<uint8_t> pixels(100 * 60 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Each pixel holds its own column in red and its row in green, so a texel in the margin
        // tells which source pixel it was copied from.
        const int x = int(i / 4) % 100, y = int(i / 4) / 100;
        pixels[i] = uint8_t(x), pixels[i + 1] = uint8_t(y), pixels[i + 3] = 255;
    }
    GPUTexture* t = TexturesM_CreateFromPixels(pixels.data(), 100, 60);
    ASSERT_EQ(t->width, 128);
    ASSERT_EQ(t->height, 64);
    // Rows are 128 texels apart, the stored width, not the 100 of the source.
    const auto texel = [&](int x, int y) { return t->pixels.data() + (size_t(y) * 128 + x) * 4; };
    EXPECT_EQ(texel(100, 7)[0], 99);
    EXPECT_EQ(texel(100, 7)[1], 7);
    EXPECT_EQ(texel(5, 60)[0], 5);
    EXPECT_EQ(texel(5, 60)[1], 59);
    EXPECT_EQ(texel(100, 60)[0], 99);
    // All source pixels have alpha 255, so a 0 here shows that the copy stopped after column 100.
    EXPECT_EQ(texel(101, 7)[3], 0) << "only one column repeats";
    TexturesM_Free(t);

    // A PNG blob is measured now and decoded when first drawn.
    const std::vector<uint8_t> png = image_fixtures::EncodeRgbaPng(3, 2, std::vector<uint8_t>(3 * 2 * 4, 255));
    const int32_t id = GR_Texture_CreateFromBlob(png.data(), uint32_t(png.size()));
    EXPECT_EQ(GR_Texture_Get(id)->width, 3);
    // Until now only the size was known; making the GPU texture forces the decode, which must
    // succeed.
    EXPECT_TRUE(TexturesM_MakeResources(GR_Texture_GetGPUTexture(id)));
}

// texture_get_texel_width and _height: 1 / the size of the GPU texture, which raw pixels round up
// to powers of two (a 100 x 60 image added at run time samples a 128 x 64 texture).
TEST_F(GraphicsTextureTest, TexelSizesAreThoseOfTheGpuTexture) {
    const std::vector<uint8_t> pixels(100 * 60 * 4, 0xFF);
    const int32_t added = GR_Texture_Create(100, 60, pixels.data(), uint32_t(pixels.size()));
    // The script function takes a page entry's handle as well as a plain texture id, and then
    // measures the page texture behind it.
    const int32_t page = GR_TPE_Handle(Page("pt_shape_disk"));
    const int32_t target = GR_Texture_CreateRenderTarget(10, 6, true, false, 0);
    // Width and height are the expected texel sizes. Where there is no texture to measure, both
    // functions answer 1, so a script dividing by the result does not divide by zero.
    const struct {
        const char* what;
        double texture, width, height;
    } cases[] = {
        {"raw pixels, stored rounded up", double(added), 1.0 / 128, 1.0 / 64},
        {"a page entry's page (a 4 x 4 package image)", double(page), 1.0 / 4, 1.0 / 4},
        {"a render target, exactly its size", double(target), 1.0 / 10, 1.0 / 6},
        {"no texture", -1, 1, 1},
        {"an id without a texture", double(GR_Texture_Count() + 3), 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Builtin_Number("texture_get_texel_width", {c.texture}), c.width) << c.what;
        EXPECT_DOUBLE_EQ(Builtin_Number("texture_get_texel_height", {c.texture}), c.height) << c.what;
    }
}

TEST_F(GraphicsTextureTest, TheRenderTargetStackHoldsEightLevels) {
    GPUTexture* surface = TexturesM_Create(8, 8, kTextureRenderTarget);
    // The push count below assumes that the stack starts at level 0.
    const int32_t base = TexturesM_RenderTargetDepth();
    ASSERT_EQ(base, 0);
    // Levels 0 to 7 make eight. The base takes one, so seven pushes fit and the eighth is refused
    // without changing the depth.
    for (int level = 1; level <= 7; ++level) EXPECT_TRUE(TexturesM_PushRenderTarget()) << "push to level " << level;
    EXPECT_FALSE(TexturesM_PushRenderTarget()) << "the top is level 7";
    EXPECT_EQ(TexturesM_RenderTargetDepth(), 7);
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, surface));
    // In OpenGL, sampling a texture while it is being drawn into gives undefined results, so the
    // stage is left empty instead.
    TexturesM_SetTexture(1, surface);
    EXPECT_FALSE(TexturesM_StageHasTexture(1)) << "a target of the top level is not sampled";
    // Undoes the seven pushes one by one; the extra pop after the loop succeeds as well but has no
    // level left to leave.
    for (int level = 7; level > 0; --level) EXPECT_TRUE(TexturesM_PopRenderTarget());
    EXPECT_TRUE(TexturesM_PopRenderTarget()) << "a pop at the base stays there";
    EXPECT_EQ(TexturesM_RenderTargetDepth(), 0);
    EXPECT_EQ(TexturesM_GetRenderTarget(0), TexturesM_GetScreenTexture()) << "the base level's target is back";
    // The same call as before now takes effect, because the pops removed the surface as a target.
    TexturesM_SetTexture(1, surface);
    EXPECT_TRUE(TexturesM_StageHasTexture(1));
    TexturesM_Free(surface);
}

TEST_F(GraphicsTextureTest, ASurfaceStillATargetAtAnyLevelIsNotFreed) {
    GPUTexture* surface = TexturesM_Create(8, 8, kTextureRenderTarget);
    ASSERT_TRUE(TexturesM_PushRenderTarget());
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, surface));
    ASSERT_TRUE(TexturesM_PushRenderTarget());  // the surface is now a target of the level below
    // The surface is not the current target at this moment; it is refused because a lower level
    // would draw into it again after a pop.
    TexturesM_Free(surface);
    ASSERT_EQ(s_errors, (std::vector<std::string>{
                            "Cannot free this surface - call surface_reset_target before calling surface_free\n"}));
    TexturesM_PopRenderTarget();
    EXPECT_EQ(TexturesM_GetRenderTarget(0), surface) << "the level below kept its target";
    TexturesM_PopRenderTarget();
    TexturesM_Free(surface);
    EXPECT_EQ(s_errors.size(), 1u) << "no longer a target: freed without a report";
}

TEST_F(GraphicsTextureTest, AMultisampledSurfaceIsResolvedOnceAfterEachTimeItWasDrawnInto) {
    if ((DisplayM_GetSupportedSamples() & 4) == 0) GTEST_SKIP() << "no 4-sample targets on this device";
    // The sample count is read when the surface's GPU resources are made, so it is needed only up
    // to MakeResources. Setting it back to 0 afterwards leaves this surface multisampled.
    DisplayM_SetAntialiasing(4);
    GPUTexture* surface = TexturesM_Create(8, 8, kTextureRenderTarget);
    ASSERT_TRUE(TexturesM_MakeResources(surface));
    DisplayM_SetAntialiasing(0);
    ASSERT_NE(surface->resolveFramebuffer, 0u);
    struct Row {
        uint32_t clear;  // 0xAABBGGRR, or 0: not drawn into this time
        std::vector<uint8_t> expected;
        // The resolve counts are running totals, so the rows depend on their order: drawn once
        // gives 1, bound again without drawing stays at 1, and drawn again gives 2.
        int32_t resolves;
    } rows[] = {
        {0xFF0000FF, {255, 0, 0, 255}, 1},
        {0, {255, 0, 0, 255}, 1},
        {0xFF00FF00, {0, 255, 0, 255}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resolves);
        if (row.clear != 0) {
            ASSERT_TRUE(TexturesM_PushRenderTarget());
            ASSERT_TRUE(TexturesM_SetRenderTarget(0, surface));
            GR_Draw_Clear(row.clear);
            // The surface has to stop being the current target before it can be bound for sampling
            // below.
            TexturesM_PopRenderTarget();
        }
        // Emptying the stage first makes the next call a fresh bind, which is where a surface
        // drawn into since its last resolve gets resolved.
        TexturesM_SetTexture(1, nullptr);
        TexturesM_SetTexture(1, surface);
        EXPECT_EQ(surface->resolves, row.resolves);
        std::vector<uint8_t> pixel(4);
        ASSERT_TRUE(TexturesM_ReadRect(surface, 3, 3, 1, 1, pixel.data()));
        EXPECT_EQ(pixel, row.expected);
        EXPECT_EQ(surface->resolves, row.resolves) << "a read after the resolve copies nothing again";
    }
    TexturesM_SetTexture(1, nullptr);
    TexturesM_Free(surface);
}

TEST_F(GraphicsTextureTest, EngineFormatsMakeTheirTexturesOrFailWithTheDeviceMessage) {
    // Compressed formats depend on the driver. Format 1 is asked once, and the rows for 1, 4 and 5
    // then expect either all three or none.
    const bool s3tc = TexturesM_InternalFormat(1) != 0;
    struct Row {
        int32_t format;
        uint32_t flags;
        GLenum internalFormat;  // 0: no texture
    } rows[] = {
        {6, kTextureRenderTarget, GL_RGBA8},
        {9, kTextureRenderTarget, GL_R16F},
        {10, kTextureRenderTarget, GL_R32F},
        {12, kTextureRenderTarget, GL_RGBA16F},
        {13, kTextureRenderTarget, GL_RGBA32F},
        {7, kTextureRenderTarget, 0},
        {8, 0, 0},
        {1, 0, s3tc ? GLenum(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) : 0},
        {4, 0, s3tc ? GLenum(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) : 0},
        {5, 0, s3tc ? GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) : 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(TexturesM_InternalFormat(row.format), row.internalFormat);
        // Creating the texture accepts even a format that cannot be made; the failure comes from
        // MakeResources, so the capture below surrounds that call alone.
        GPUTexture* texture = TexturesM_Create(8, 8, row.flags, row.format);
        testing::internal::CaptureStdout();
        const bool made = TexturesM_MakeResources(texture);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(made, row.internalFormat != 0);
        if (!made)
            EXPECT_NE(out.find("HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateTexture2D"), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
        TexturesM_Free(texture);
    }
}

TEST_F(GraphicsTextureTest, AStagesMipModeMakesTheTextureAgainWithOrWithoutItsChain) {
    // The first channel shows the truncation: 0 + 4 + 8 + 13 = 25, and 25 / 4 gives 6. The other
    // three divide evenly.
    const std::vector<uint8_t> level = TexturesM_HalveLevel(
        std::vector<uint8_t>{0, 0, 0, 0, 4, 8, 12, 16, 8, 16, 24, 32, 13, 24, 36, 48}.data(), 2, 2);
    EXPECT_EQ(level, (std::vector<uint8_t>{6, 12, 18, 24})) << "the 2 x 2 average, truncated";
    EXPECT_EQ(TexturesM_HalveLevel(std::vector<uint8_t>{0, 0, 0, 0, 9, 9, 9, 9}.data(), 2, 1),
              (std::vector<uint8_t>{4, 4, 4, 4}))
        << "a level one texel high averages two";

    std::vector<uint8_t> pixels(8 * 4 * 4, 200);
    GPUTexture* plain = TexturesM_CreateFromPixels(pixels.data(), 8, 4);
    GPUTexture* marked = TexturesM_Create(8, 4, kTextureBuildMips);
    GPUTexture* limited = TexturesM_Create(8, 4, kTextureBuildMips, kTextureFormatRGBA, 2);
    // The rows run in order and reuse the textures, so each starts from the chain the previous one
    // left. 8x4, 4x2, 2x1 and 1x1 make 4 levels; a limit of 2 keeps the first and two more.
    struct Row {
        const char* label;
        GPUTexture* texture;
        uint32_t mode;
        int32_t levels;
    } rows[] = {
        {"mode 1: the full chain 8x4 .. 1x1", plain, 1, 4},
        {"mode 0: one level again", plain, 0, 1},
        {"mode 2 passes over an unmarked texture", plain, 2, 1},
        {"mode 2 builds a marked texture's chain", marked, 2, 4},
        {"back to 0", marked, 0, 1},
        {"a mip limit of 2: two levels past the first", limited, 1, 3},
    };
    for (const Row& row : rows) {
        g_RenderStateCache.SetSamplerState(2, kSamplerMipEnable, row.mode);
        g_RenderStateCache.Flush();  // as the batch does before the vertices that follow
        // The chain is reconsidered when a texture is bound, so the stage is emptied to make the
        // next call a real bind under the new mode.
        TexturesM_SetTexture(2, nullptr);
        TexturesM_SetTexture(2, row.texture);
        EXPECT_EQ(row.texture->mipLevels, row.levels) << row.label;
    }
    // A mode requested after vertices were queued is not theirs: the texture their batch binds
    // keeps the mode they were queued under until the state is applied.
    g_RenderStateCache.SetSamplerState(2, kSamplerMipEnable, 0);
    TexturesM_SetTexture(2, nullptr);
    TexturesM_SetTexture(2, limited);
    EXPECT_EQ(limited->mipLevels, 3) << "still the applied mode 1";
    // Applies the pending mode 0; the bind that follows is the first to see it.
    g_RenderStateCache.Flush();
    TexturesM_SetTexture(2, nullptr);
    TexturesM_SetTexture(2, limited);
    EXPECT_EQ(limited->mipLevels, 1) << "mode 0 once applied";
    TexturesM_Free(plain);
    TexturesM_Free(marked);
    TexturesM_Free(limited);
}

TEST_F(GraphicsTextureTest, UpdateRectSendsOnlyItsRectangleOfTheCpuCopy) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    GPUTexture* texture = TexturesM_CreateFromPixels(pixels.data(), 4, 4);
    // Points into the CPU copy. Writing through it changes nothing on the GPU until the rectangle
    // is sent or the texture is made.
    const auto texel = [&](int x, int y) { return texture->pixels.data() + (y * 4 + x) * 4; };
    // Reads the red byte of one texel back from the GPU texture.
    const auto read = [&](int x, int y) { return GraphicsM_ReadPixels(texture, x, y, 1, 1)[0]; };
    // Drops the GPU texture, as the zero name below shows, and keeps the CPU copy from which it
    // can be made again.
    TexturesM_Flush(texture);
    texel(1, 1)[0] = 50;
    EXPECT_TRUE(TexturesM_UpdateRect(texture, 0, 0, 4, 4)) << "nothing made yet: nothing to send";
    EXPECT_EQ(texture->texture, 0u);
    // Makes the texture from the whole CPU copy, so the earlier write of 50 arrives although no
    // rectangle was sent.
    TexturesM_Prefetch(texture);
    EXPECT_NE(texture->texture, 0u) << "made now";
    EXPECT_EQ(read(1, 1), 50) << "made from the copy";

    texel(1, 1)[0] = 90;
    texel(3, 3)[0] = 90;
    // From -3 with a size of 5 the rectangle ends before 2, so (1, 1) is sent while (3, 3) keeps
    // its old 0 on the GPU, though its CPU copy says 90.
    EXPECT_TRUE(TexturesM_UpdateRect(texture, -3, -3, 5, 5));  // clipped to (0, 0) .. (2, 2)
    EXPECT_EQ(read(1, 1), 90);
    EXPECT_EQ(read(3, 3), 0) << "outside the rectangle";
    EXPECT_TRUE(TexturesM_UpdateRect(texture, 9, 9, 2, 2)) << "outside the texture: nothing";

    GPUTexture* target = TexturesM_Create(4, 4, kTextureRenderTarget);
    EXPECT_FALSE(TexturesM_UpdateRect(target, 0, 0, 4, 4)) << "no CPU copy";
    TexturesM_Free(target);
    TexturesM_Free(texture);
    // Id 0 is the package's own texture. An id outside the table gives nullptr.
    EXPECT_EQ(GR_Texture_Preload(0), GR_Texture_Get(0));
    EXPECT_EQ(GR_Texture_Preload(9999), nullptr);
}

TEST_F(GraphicsTextureTest, TheViewIsAnOrthographicProjectionWithYDown) {
    GR_D3D_SetView(0, 0, 64, 32, 0);
    Matrix4 projection, expected;
    GraphicsM_GetMatrix(kMatrixProjection, projection.m);
    // The negative height is what turns y downwards.
    Matrix4_BuildOrtho(expected, 64, -32, 1, 32000);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]) << "element " << i;
    EXPECT_TRUE(g_GraphicsSettings.orthographic);

    // A world matrix that cannot be inverted culls nothing.
    Matrix4 flat = Matrix4::Identity();
    // A zero x scale flattens the world, so the view cannot be mapped back into it. The cull
    // rectangle then spans the full int range, and nothing is dropped by mistake.
    flat.at(0, 0) = 0;
    GraphicsM_SetMatrix(kMatrixWorld, flat.m);
    // The matrix was set directly, so the rectangle is marked stale by hand before the update that
    // is to use it.
    GR_D3D_MarkCullRectDirty();
    GR_D3D_UpdateWorldCullRect();
    EXPECT_EQ(g_GraphicsSettings.cullMinX, INT32_MIN);
    EXPECT_EQ(g_GraphicsSettings.cullMaxY, INT32_MAX);
    Matrix4 shifted = Matrix4::Identity();
    // Row 3, column 0 holds the x translation. The view spans 0 to 64 on screen, which is -10 to
    // 54 in the shifted world.
    shifted.at(3, 0) = 10;
    GraphicsM_SetMatrix(kMatrixWorld, shifted.m);
    GR_D3D_MarkCullRectDirty();
    GR_D3D_UpdateWorldCullRect();
    EXPECT_EQ(g_GraphicsSettings.cullMinX, -10) << "the view's left moved back by the world's 10";
    EXPECT_EQ(g_GraphicsSettings.cullMaxX, 54);
    // A world scaled to almost nothing: the view reaches past the int range and stops at its ends.
    Matrix4 tiny = Matrix4::Identity();
    // 64 / 1e-10 is 6.4e11, far above the int limit of about 2.1e9. An unchecked conversion would
    // be undefined, so the edges are clamped.
    tiny.at(0, 0) = tiny.at(1, 1) = 1e-10f;
    GraphicsM_SetMatrix(kMatrixWorld, tiny.m);
    GR_D3D_MarkCullRectDirty();
    GR_D3D_UpdateWorldCullRect();
    EXPECT_LE(g_GraphicsSettings.cullMinX, 0);
    EXPECT_EQ(g_GraphicsSettings.cullMaxX, INT32_MAX);
    EXPECT_EQ(g_GraphicsSettings.cullMaxY, INT32_MAX);
}

}  // namespace
