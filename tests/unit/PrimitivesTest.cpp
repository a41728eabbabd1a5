// The 2D primitives: what they cover on a real device and the vertices they hand the batcher.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "BatchRecorder.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "GraphicsWorldFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

using Draw = RecordedDraw;

// Each test runs inside an open frame of a 64 by 64 world. It either draws to the screen and reads
// pixels with At, or brackets the drawing with Record and StopRecording and inspects
// g_RecordedDraws.
class PrimitivesTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"));
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(0xFF000000u);
        // The draw state and the circle precision are global, so they are set here and again in
        // TearDown: an alpha of 0.5 left by one test would otherwise tint the next.
        g_DrawState = DrawState{};
        GR_Draw_SetCirclePrecision(24);
    }
    void TearDown() override {
        // Takes the recorder out even if a test ended without StopRecording, before End_Frame
        // runs.
        VertexBuilderM_SetDevice(nullptr);
        End_Frame(false);
        g_DrawState = DrawState{};
        GR_Draw_SetCirclePrecision(24);
        GraphicsWorldTest::TearDown();
    }
    // Records the draws of the shapes made in between.
    void Record() {
        // Flushing first sends vertices still waiting in the batcher to the device in use until
        // now, so they do not turn up in the recording.
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
    }
    void StopRecording() {
        // The last batch is still waiting here. It must be flushed while the recorder is
        // installed, or the recording would miss it.
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
    }
    // Packs the pixel with red on top and alpha in the low byte, so opaque black reads 0x000000FF.
    // Pixel (9, 15) of a 64 wide screen starts at byte (15 * 64 + 9) * 4 = 3876. Nothing checks
    // the range: x and y must lie on the screen.
    uint32_t At(int x, int y) {
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = ReadScreen(w, h);
        const uint8_t* p = pixels.data() + (size_t(y) * w + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

TEST_F(PrimitivesTest, AFilledRectangleCoversItsRightAndBottomPixels) {
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    struct Row {
        int x, y;
        bool covered;
    } rows[] = {{10, 10, true}, {20, 20, true}, {15, 20, true}, {9, 15, false}, {21, 15, false}, {15, 21, false}};
    for (const Row& row : rows)
        EXPECT_EQ(At(row.x, row.y), row.covered ? 0xFFFFFFFFu : 0x000000FFu) << row.x << ", " << row.y;

    Record();
    // The corners come in reverse, yet the outline starts at the smaller one, with 1 added to each
    // coordinate: 10 becomes 11 and 20 becomes 21.
    GR_Draw_Rectangle(20, 20, 10, 10, true);
    StopRecording();
    ASSERT_EQ(g_RecordedDraws.size(), 2u);
    EXPECT_EQ(g_RecordedDraws[0].kind, kPrimLineStrip);
    EXPECT_EQ(g_RecordedDraws[1].kind, kPrimPointList) << "the corners are lit as points";
    const TexturedVertex* strip = g_RecordedDraws[0].Textured();
    EXPECT_FLOAT_EQ(strip[0].x, 11);
    EXPECT_FLOAT_EQ(strip[0].y, 11);
    EXPECT_FLOAT_EQ(strip[2].x, 21);
    EXPECT_FLOAT_EQ(strip[2].y, 21);
}

TEST_F(PrimitivesTest, CirclePrecisionIsAMultipleOfFourFromFourTo64) {
    // 30 goes down to the multiple of four below it, 2 is raised to the minimum and 100 is cut to
    // the maximum.
    for (const auto& [asked, segments] : {std::pair{30, 28}, {2, 4}, {100, 64}, {24, 24}}) {
        GR_Draw_SetCirclePrecision(asked);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), segments) << "asked " << asked;
        Record();
        GR_Draw_Circle(30, 30, 10, false);
        StopRecording();
        ASSERT_EQ(g_RecordedDraws.size(), 1u);
        // A filled circle is one triangle per segment: 28 segments give 84 vertices.
        EXPECT_EQ(g_RecordedDraws[0].count, 3 * segments) << "asked " << asked;
        EXPECT_NEAR(GR_CircleTable()[segments * 2], 1.0f, 1e-6f) << "the table closes the circle";
    }
}

TEST_F(PrimitivesTest, AlphaAndColourWords) {
    struct Row {
        float alpha;
        uint32_t top;
    } rows[] = {{1.5f, 255}, {-1, 0}, {0.5f, 127}};
    // Alpha is clamped to 0..1, then scaled and cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    for (const Row& row : rows) {
        GR_Draw_SetAlpha(row.alpha);
        EXPECT_EQ(GR_Draw_GetColour() >> 24, row.top) << row.alpha;
    }
    // The top byte 0xAA is ignored: the alpha of the loop's last row, 127 or 0x7F, stays.
    GR_Draw_SetColour(0xAA123456);
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F123456u);
    // Each component keeps its low byte, so 0x112 counts as 0x12, and red is the lowest byte of
    // the result.
    EXPECT_EQ(GR_MakeColourRGB(0x112, 2, 3), 0x030212u);
}

TEST_F(PrimitivesTest, HealthBarMixesTheColoursOfItsHalf) {
    EXPECT_EQ(GR_MergeColour(0x0000FF, 0x00FF00, 0.5f), 0x008080u) << "127.5 rounds to even 128";
    Record();
    GR_Draw_Healthbar(0, 0, 100, 10, 75, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
    StopRecording();
    ASSERT_EQ(g_RecordedDraws.size(), 1u);
    const TexturedVertex* bar = g_RecordedDraws[0].Textured();
    // 75 lies in the upper half, midway between 50 and 100, so the bar mixes the middle and the
    // full colour in equal parts.
    EXPECT_EQ(bar[0].colour & 0xFFFFFF, GR_MergeColour(0x00FFFF, 0x00FF00, 0.5f));
    EXPECT_FLOAT_EQ(bar[1].x, 76.01f) << "75% of 0..100, right edge + 1, off the whole pixel";
}

// Back, bar and border are rectangles of the four-colour operation: a fan of five vertices (the
// batcher hands it on as two triangles, leaving out the one that closes on the first corner) or a
// strip of five, whose left and top edges lie on the
// corner itself, the border's as well.
TEST_F(PrimitivesTest, HealthBarDrawsWithTheFourColourRectangle) {
    GR_Draw_SetAlpha(0.5f);
    Record();
    GR_Draw_Healthbar(10, 20, 50, 30, 50, 0x808080, 0x0000FF, 0x00FFFF, 0x00FF00, 2, true, true);
    StopRecording();
    struct Part {
        int32_t kind, count;
        float left, top, right, bottom;
        // The bar's bottom is 20 + 50% of 10 = 25, plus the 1.01 that the other right and bottom
        // edges get too. At exactly 50 its colour is the middle one, unmixed.
        uint32_t colour;
    } parts[] = {
        {kPrimTriangleList, 6, 10, 20, 51.01f, 31.01f, 0x7F808080},  // back, a fan
        {kPrimLineStrip, 5, 10, 20, 51.01f, 31.01f, 0x7F000000},     // border
        {kPrimTriangleList, 6, 10, 20, 51.01f, 26.01f, 0x7F00FFFF},  // bar: half, from the top
        {kPrimLineStrip, 5, 10, 20, 51.01f, 31.01f, 0x7F000000},     // border again, on top
    };
    ASSERT_EQ(g_RecordedDraws.size(), std::size(parts));
    for (size_t i = 0; i < std::size(parts); ++i) {
        const Part& part = parts[i];
        const Draw& draw = g_RecordedDraws[i];
        EXPECT_EQ(draw.kind, part.kind) << i;
        ASSERT_EQ(draw.count, part.count) << i;
        const TexturedVertex* v = draw.Textured();
        EXPECT_FLOAT_EQ(v[0].x, part.left) << i;
        EXPECT_FLOAT_EQ(v[0].y, part.top) << i;
        // Vertex 2 is the corner opposite vertex 0 in both the strip and the first triangle of the
        // fan, so one check serves both kinds.
        EXPECT_FLOAT_EQ(v[2].x, part.right) << i;
        EXPECT_FLOAT_EQ(v[2].y, part.bottom) << i;
        for (int k = 0; k < part.count; ++k) EXPECT_EQ(v[k].colour, part.colour) << i << " vertex " << k;
    }
}

TEST_F(PrimitivesTest, PrimitiveListsHoldAThousandAndOneVerticesAndDrawWholePrimitives) {
    Record();
    GR_Draw_PrimitiveBegin(kPrimPointList, -1);
    // One vertex more than fits: the last is dropped and the count stays at 1001. The remainder
    // keeps x within the 64 pixel screen.
    for (int i = 0; i < 1002; ++i) GR_Draw_Vertex(float(i % 64), 1);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 1001);
    GR_Draw_PrimitiveEnd();
    GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
    GR_Draw_Vertex(0, 0);
    GR_Draw_Vertex(10, 0);
    GR_Draw_PrimitiveEnd();
    StopRecording();
    ASSERT_EQ(g_RecordedDraws.size(), 1u) << "two vertices make no triangle";
    EXPECT_EQ(g_RecordedDraws[0].count, 1001);
}

TEST_F(PrimitivesTest, AMissingTextureIsAFatalError) {
    ScriptErrorCatcher catcher;
    GR_Draw_PrimitiveBegin(kPrimTriangleList, 5);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Illegal texture supplied.")) << ScriptErrorCatcher::Only();
}

TEST_F(PrimitivesTest, ZeroLengthWideLinesAndArrowsDrawNothing) {
    Record();
    // A line from a point to itself has no direction to lay a width or an arrow head across, so
    // both calls must leave without a vertex.
    GR_Draw_LineWidth(5, 5, 5, 5, 3);
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    StopRecording();
    EXPECT_TRUE(g_RecordedDraws.empty());
}

}  // namespace
