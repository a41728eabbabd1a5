// 3D state, world transforms, d3d primitives and shapes, and models: the vertices they hand the
// batcher (or a model's batches) on a real device.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Primitives3D.h"
#include "Files/Graphics/RenderStateCache.h"
#include "GraphicsWorldFixture.h"
#include "OpenGL/StateManagerM.h"

namespace {

class Graphics3DTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\nend\nSTRG\nend\n"));
        BeginClearedFrame(0xFF000000u);
        GR_3D_TransformSetIdentity();
        GR_3D_TransformStackClear();
    }
    void TearDown() override {
        VertexBuilderM_SetDevice(nullptr);
        GR_3D_SetEnabled(false);
        GR_3D_TransformSetIdentity();
        GR_3D_ModelFreeAll();
        EndDrawnFrame();
        GraphicsWorldTest::TearDown();
    }
    void Record() {
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
    }
    // The vertex counts of the draws recorded since Record.
    std::vector<int32_t> Counts() {
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
        std::vector<int32_t> counts;
        for (const RecordedDraw& d : g_RecordedDraws) counts.push_back(d.count);
        return counts;
    }
    // Each primitive as it is sent, before the batch merges or turns anything.
    struct Sent {
        int32_t kind;
        std::vector<NormalVertex> vertices;
    };
    static std::vector<Sent>& Sink() {
        static std::vector<Sent> sent;
        return sent;
    }
    static void CatchPrimitives() {
        Sink().clear();
        GR_3D_SetPrimitiveSink(
            [](void*, int32_t kind, int32_t n, const NormalVertex* v) { Sink().push_back({kind, {v, v + n}}); },
            nullptr);
    }
    static std::vector<int32_t> SentCounts() {
        GR_3D_SetPrimitiveSink(nullptr, nullptr);
        std::vector<int32_t> counts;
        for (const Sent& s : Sink()) counts.push_back(int32_t(s.vertices.size()));
        return counts;
    }
    static const NormalVertex* Vertices(const RecordedDraw& d) {
        return reinterpret_cast<const NormalVertex*>(d.bytes.data());
    }
    static ModelCommand Command(uint32_t kind, std::vector<float> floats, std::vector<std::pair<int, int32_t>> ints = {}) {
        ModelCommand c;
        c.kind = kind;
        for (size_t i = 0; i < floats.size(); ++i) c.slots[i] = std::bit_cast<uint32_t>(floats[i]);
        for (const auto& [slot, value] : ints) c.slots[slot] = static_cast<uint32_t>(value);
        return c;
    }
};

TEST_F(Graphics3DTest, ModeDepthAndWorldStack) {
    GR_3D_SetDepth(20000);
    EXPECT_EQ(g_DrawState.depth, 0.0f) << "outside 3D and camera mode the depth is 0";
    GR_3D_SetEnabled(true);
    GR_3D_SetDepth(20000);
    EXPECT_EQ(g_DrawState.depth, 16000.0f);
    GR_3D_SetDepth(-20000);
    EXPECT_EQ(g_DrawState.depth, -16000.0f);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(1), 1u) << "hidden-surface removal follows 3D mode";

    for (int i = 0; i < 51; ++i) EXPECT_TRUE(GR_3D_TransformStackPush()) << i;
    EXPECT_FALSE(GR_3D_TransformStackPush());
    GR_3D_TransformStackClear();
    EXPECT_FALSE(GR_3D_TransformStackPop());

    // A translation added after a z rotation moves the rotated point along room x.
    GR_3D_TransformSetRotationZ(90);
    GR_3D_TransformAddTranslation(10, 0, 0);
    float x = 1, y = 0, z = 0;
    GR_3D_TransformVertex(x, y, z);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(std::abs(y), 1, 1e-5);
    EXPECT_TRUE(GR_3D_TransformStackPush());
    GR_3D_TransformSetIdentity();
    EXPECT_TRUE(GR_3D_TransformStackPop());
    x = 0, y = 0, z = 0;
    GR_3D_TransformVertex(x, y, z);
    EXPECT_NEAR(x, 10, 1e-5) << "pop puts the saved world back";
}

// A game restart puts the render states back to their defaults; the 3D mode and the lighting switch
// live on, and take hold of them again at once (depth-tested and lit from the first frame).
TEST_F(Graphics3DTest, KeptStateTakesHoldAgainAfterTheDefaults) {
    GR_3D_SetEnabled(true);
    const bool lighting = GR_3D_ScriptLights().lighting;
    GR_3D_ScriptLights().lighting = true;
    g_RenderStateCache.SetDefaults();
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsDepthTest), 0u) << "the defaults alone";
    GR_3D_ReapplyKeptState();
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsDepthTest), 1u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsLighting), 1u);
    GR_3D_ScriptLights().lighting = lighting;
    GR_3D_SetEnabled(false);
    g_RenderStateCache.SetDefaults();
    GR_3D_ReapplyKeptState();
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsDepthTest), 0u) << "outside 3D mode no depth test";
}

TEST_F(Graphics3DTest, StartingTwiceFlushesOnce) {
    GR_Draw_SetColour(0xFFFFFF);
    Record();
    GR_3D_PrimitiveBegin(kPrimTriangleList, -1);
    for (int i = 0; i < 3; ++i) GR_3D_Vertex(float(i), 0, 0);
    GR_3D_PrimitiveEnd();
    GR_3D_SetEnabled(true);
    EXPECT_EQ(g_RecordedDraws.size(), 1u);
    GR_3D_PrimitiveEnd();
    GR_3D_SetEnabled(true);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{3, 3}));
}

TEST_F(Graphics3DTest, LongPrimitivesGoInPieces) {
    struct Case {
        int32_t kind, vertices;
        std::vector<int32_t> sent;
    } cases[] = {
        {kPrimTriangleList, 1000, {999, 1}},
        {kPrimTriangleStrip, 1001, {1000, 3}},  // restarted with its last two (1000 is even)
        {kPrimTriangleFan, 1001, {1000, 3}},
        {kPrimLineStrip, 1001, {1000, 2}},
        {7, 1500, {}},  // no kind: nothing sent, nothing written past the buffer
    };
    for (const Case& c : cases) {
        CatchPrimitives();
        GR_3D_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_3D_Vertex(float(i), 0, 0);
        GR_3D_PrimitiveEnd();
        ASSERT_EQ(SentCounts(), c.sent) << c.kind;
        if (c.sent.size() < 2) continue;
        const std::vector<NormalVertex>& second = Sink()[1].vertices;
        const std::vector<float> expected = c.kind == kPrimTriangleStrip ? std::vector<float>{998, 999, 1000}
                                            : c.kind == kPrimTriangleFan ? std::vector<float>{0, 999, 1000}
                                            : c.kind == kPrimLineStrip   ? std::vector<float>{999, 1000}
                                                                         : std::vector<float>{999};
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(second[i].x, expected[i]) << c.kind << " " << i;
    }
    // Without a sink the pieces reach the batch.
    Record();
    GR_3D_PrimitiveBegin(kPrimTriangleStrip, -1);
    for (int i = 0; i < 1001; ++i) GR_3D_Vertex(float(i), 0, 0);
    GR_3D_PrimitiveEnd();
    EXPECT_EQ(Counts(), (std::vector<int32_t>{1000, 3}));
}

TEST_F(Graphics3DTest, ColourSourceBitAndPageMapping) {
    GR_Draw_SetColour(0x0000FF);
    Record();
    GR_3D_PrimitiveBegin(kPrimPointList, -1);
    GR_3D_VertexColour(0, 0, 0, 0x10, 0.5f);
    GR_3D_Vertex(1, 0, 0);
    GR_3D_PrimitiveEnd();
    ASSERT_EQ(Counts(), (std::vector<int32_t>{2}));
    EXPECT_EQ(Vertices(g_RecordedDraws[0])[0].colour, 0x7F000011u);
    EXPECT_EQ(Vertices(g_RecordedDraws[0])[1].colour, 0xFF0000FEu) << "the draw colour with bit 0 clear";

    // A page entry of a 64 x 32 texture: the region at (16, 8), 32 x 16.
    std::vector<uint8_t> pixels(64 * 32 * 4, 255);
    const int32_t texture = GR_Texture_Create(64, 32, pixels.data(), uint32_t(pixels.size()));
    TexturePageEntry entry{};
    entry.Set(kTpeSourceX, 16), entry.Set(kTpeSourceY, 8), entry.Set(kTpeTargetWidth, 32),
        entry.Set(kTpeTargetHeight, 16), entry.Set(kTpeTexture, int16_t(texture));
    Record();
    GR_3D_PrimitiveBegin(kPrimPointList, GR_TPE_Handle(&entry));
    GR_3D_VertexTexture(0, 0, 0, 0, 0);
    GR_3D_VertexTexture(0, 0, 0, 1, 1);
    GR_3D_PrimitiveEnd();
    ASSERT_EQ(Counts(), (std::vector<int32_t>{2}));
    const NormalVertex* v = Vertices(g_RecordedDraws[0]);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[1].u, 0.75f);
    EXPECT_FLOAT_EQ(v[1].v, 0.75f);
    GR_TPE_Forget(&entry, 1);
    GR_Texture_Free(texture);
}

TEST_F(Graphics3DTest, ShapesClampTheirStepsAndKeepTheRepeatSetting) {
    struct Case {
        const char* what;
        void (*draw)();
        std::vector<int32_t> sent;
    } cases[] = {
        {"cylinder of 2 steps", [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 2); }, {8}},
        {"cylinder of 500 steps", [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 500); }, {258}},
        {"closed cylinder of 24", [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 24); }, {26, 50, 26}},
        {"ellipsoid of 24 steps: 12 rings", [] { GR_3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 24); },
         std::vector<int32_t>(12, 50)},
        {"block", [] { GR_3D_DrawBlock(0, 0, 0, 10, 10, 10, -1, 1, 1); }, {36}},
        {"wall without length", [] { GR_3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1); }, {}},
    };
    GR_D3D_SetTextureRepeat(false);
    for (const Case& c : cases) {
        CatchPrimitives();
        c.draw();
        EXPECT_EQ(SentCounts(), c.sent) << c.what;
        EXPECT_FALSE(GR_D3D_GetTextureRepeat()) << c.what;
    }
}

// Texture repeat as it stands at each draw reaches the sampler, also when it was changed and
// changed back between draws (as a model draw turns it on and back off): a row drawn across twice
// the texture's width shows the left texel again in its fifth pixel when repeating.
TEST_F(Graphics3DTest, TextureRepeatReachesEachDrawAsItStandsThen) {
    constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu;
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    const int32_t texture = GR_Texture_Create(2, 1, pixels, sizeof pixels);
    GPUTexture* gpu = GR_Texture_GetGPUTexture(texture);
    ASSERT_NE(gpu, nullptr);
    GR_D3D_SetTextureInterpolation(false);
    static const auto changeAndBack = [](bool on) {
        GR_D3D_SetTextureRepeat(!on);
        VertexBuilderM_Flush();
        GR_D3D_SetTextureRepeat(on);
    };
    const struct {
        const char* what;
        void (*set)();
        uint32_t fifth;
    } rows[] = {
        {"on", [] { GR_D3D_SetTextureRepeat(true); }, kRed},
        {"off", [] { GR_D3D_SetTextureRepeat(false); }, kBlue},
        {"off, on and off again", [] { changeAndBack(false); }, kBlue},
        {"on", [] { GR_D3D_SetTextureRepeat(true); }, kRed},
        {"on, off and on again", [] { changeAndBack(true); }, kRed},
        {"off after a model-like toggle", [] { changeAndBack(false); }, kBlue},
    };
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int y = 0; y < int(std::size(rows)); ++y) {
        rows[y].set();
        const float xs[4] = {0, 8, 8, 0}, ys[4] = {float(y), float(y), float(y + 1), float(y + 1)};
        ASSERT_TRUE(GR_Batch_TexturedQuad(gpu, xs, ys, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, white));
        VertexBuilderM_Flush();
    }
    for (int y = 0; y < int(std::size(rows)); ++y) {
        EXPECT_EQ(At(3, y), kBlue) << rows[y].what;
        EXPECT_EQ(At(4, y), rows[y].fifth) << rows[y].what;
    }
    GR_D3D_SetTextureRepeat(false);
    GR_D3D_SetTextureInterpolation(true);
    GR_Texture_Free(texture);
}

TEST_F(Graphics3DTest, ModelsRecordOnceAndRecolourTheirDrawColour) {
    const int32_t model = GR_3D_ModelCreate();
    GR_3D_ModelAddCommand(model, Command(kModelPrimitiveBegin, {5}));
    for (int i = 0; i < 5; ++i) GR_3D_ModelAddCommand(model, Command(kModelVertex, {float(i), 0, 0}));
    GR_3D_ModelAddCommand(model, Command(3, {9, 0, 0, 0, 1}, {{3, 0xFF}}));
    GR_3D_ModelAddCommand(model, Command(kModelPrimitiveEnd, {}));
    GR_Draw_SetColour(0x00FF00);
    GR_3D_ModelDraw(model, 0, 0, 0, -1);
    GR_3D_ModelDraw(model, 0, 0, 0, -1);
    ASSERT_EQ(GR_3D_ModelBatchCount(model), 1);
    ModelBatchInfo batch{};
    ASSERT_TRUE(GR_3D_ModelBatch(model, 0, batch));
    ASSERT_EQ(batch.triangleCount, 12);
    const float order[] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 9, 4, 3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(batch.triangles[i].x, order[i]) << i;

    GR_Draw_SetColour(0x0000FF);
    GR_3D_ModelDraw(model, 0, 0, 0, -1);
    ASSERT_TRUE(GR_3D_ModelBatch(model, 0, batch));
    EXPECT_EQ(batch.colourStamp, 0xFF0000FEu);
    EXPECT_EQ(batch.triangles[0].colour, 0xFF0000FEu);
    EXPECT_EQ(batch.triangles[9].colour, 0xFF0000FFu) << "the explicit colour stays";

    // Commands added after a draw do not show with that texture until the model is cleared.
    GR_3D_ModelAddCommand(model, Command(kModelBlock, {0, 0, 0, 1, 1, 1, 1, 1}));
    GR_3D_ModelDraw(model, 0, 0, 0, -1);
    ASSERT_TRUE(GR_3D_ModelBatch(model, 0, batch));
    EXPECT_EQ(batch.triangleCount, 12);
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    const int32_t texture = GR_Texture_Create(4, 4, pixels.data(), uint32_t(pixels.size()));
    GR_3D_ModelDraw(model, 0, 0, 0, texture);
    EXPECT_EQ(GR_3D_ModelBatchCount(model), 2) << "two textures keep two batches";
    GR_Texture_Free(texture);

    const int32_t explicitOnly = GR_3D_ModelCreate();
    GR_3D_ModelAddCommand(explicitOnly, Command(kModelPrimitiveBegin, {1}));
    GR_3D_ModelAddCommand(explicitOnly, Command(3, {0, 0, 0, 0, 1}, {{3, 0x10}}));
    GR_3D_ModelAddCommand(explicitOnly, Command(kModelPrimitiveEnd, {}));
    GR_3D_ModelDraw(explicitOnly, 0, 0, 0, -1);
    GR_Draw_SetColour(0xFFFFFF);
    GR_3D_ModelDraw(explicitOnly, 0, 0, 0, -1);
    ASSERT_TRUE(GR_3D_ModelBatch(explicitOnly, 0, batch));
    EXPECT_EQ(batch.colourStamp, 0u);
    EXPECT_EQ(batch.points[0].colour, 0xFF000011u);

    GR_3D_ModelDestroy(model);
    EXPECT_EQ(GR_3D_ModelCreate(), model) << "a destroyed model's index is taken again";
}

TEST_F(Graphics3DTest, ModelTextRoundTripsAndSurvivesDamage) {
    const int32_t model = GR_3D_ModelCreate();
    GR_3D_ModelAddCommand(model, Command(kModelCylinder, {1.5f, 2, 3, 4, 5, 6.25f, 1, 2}, {{8, 1}, {9, 24}}));
    GR_3D_ModelAddCommand(model, Command(3, {0.123456f, 0, 0, 0, 0.5f}, {{3, 255}}));
    const int32_t index = Buffer_Create(1, buffer_grow, 1);
    ASSERT_TRUE(GR_3D_ModelSaveBuffer(model, index));
    const int32_t copy = GR_3D_ModelCreate();
    ASSERT_TRUE(GR_3D_ModelLoadBuffer(copy, index));
    Buffer_Delete(index);
    ASSERT_EQ(GR_3D_ModelCommandCount(copy), 2);
    const ModelCommand* cylinder = GR_3D_ModelCommand(copy, 0);
    EXPECT_EQ(cylinder->kind, 11u);
    EXPECT_EQ(cylinder->Int(8), 1);
    EXPECT_EQ(cylinder->Int(9), 24);
    EXPECT_FLOAT_EQ(cylinder->Float(5), 6.25f);
    EXPECT_FLOAT_EQ(GR_3D_ModelCommand(copy, 1)->Float(0), 0.1235f) << "four decimals";
    EXPECT_EQ(GR_3D_ModelCommand(copy, 1)->slots[3], 255u) << "a colour keeps its integer bits";

    struct Case {
        const char* text;
        bool loads;
        int32_t commands;
    } cases[] = {
        {"101\n1\n2 1 2 3\n", false, 0},
        {"100\r\n3\r\n2 1 2\r\n\r\n", true, 1},  // a short line and missing lines
        {"100\n99999999999\n2 1 2 3\n", false, 0},
        {"100\n-4\n2 1 2 3\n", true, 0},
        {"100\n1\n3 0 0 0 2.56e25 1\n", true, 1},  // a colour no int32 holds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_3D_ModelLoadText(copy, c.text, std::strlen(c.text)), c.loads) << c.text;
        EXPECT_EQ(GR_3D_ModelCommandCount(copy), c.commands) << c.text;
    }
    EXPECT_EQ(GR_3D_ModelCommand(copy, 0)->slots[3], 0x80000000u) << "read as the smallest int32";
    GR_3D_ModelLoadText(copy, cases[1].text, std::strlen(cases[1].text));
    EXPECT_EQ(GR_3D_ModelCommand(copy, 0)->Float(2), 0.0f) << "a missing slot is 0";

    // A negative kind goes back out as the signed number it was read as.
    const char negative[] = "100\n1\n-1 1 2\n";
    ASSERT_TRUE(GR_3D_ModelLoadText(copy, negative, std::strlen(negative)));
    const int32_t saved = Buffer_Create(1, buffer_grow, 1);
    ASSERT_TRUE(GR_3D_ModelSaveBuffer(copy, saved));
    const IBuffer* buffer = Buffer_Get(saved);
    const std::string text(reinterpret_cast<const char*>(buffer->data), size_t(buffer->usedSize));
    Buffer_Delete(saved);
    EXPECT_NE(text.find(std::string("\0-1 1.0000 2.0000 0.0000", 24)), std::string::npos) << text;
    EXPECT_EQ(text.find("4294967295"), std::string::npos) << text;
}

}  // namespace
