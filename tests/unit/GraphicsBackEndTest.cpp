// The OpenGL back end drawing for real (offscreen window, software rasteriser): batches through
// the built-in shaders, clears, the state that shapes pixels, texture orientation and read-back,
// device reset, display modes, the test capture and how the vertex ring maps its buffers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "OpenGL/DisplayHost.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "SDL/Window.h"
#include "WindowFixture.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}
// A colour word (0xAABBGGRR) as the pixel it gives.
Pixel Of(uint32_t colour) {
    return {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), int(colour >> 24)};
}
bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

class GraphicsBackEndTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        OpenDevice(kWidth, kHeight);
        if (HasFatalFailure()) return;
        StateManager_ResetBlock();
        for (int slot = kMatrixView; slot <= kMatrixWorld; ++slot) GraphicsM_SetMatrix(slot, kIdentity);
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(kClearColourWord);
    }
    void TearDown() override {
        End_Frame(false);
        for (GPUTexture* t : m_textures) TexturesM_Free(t);
        StateManager_ResetBlock();
        OffscreenWindowTest::TearDown();
    }

    static constexpr uint32_t kClearColourWord = 0xFF804020;

    static Pixel At(int32_t x, int32_t y) {
        const std::vector<uint8_t> p = GraphicsM_ReadPixels(TexturesM_GetScreenTexture(), x, y, 1, 1);
        return p.size() == 4 ? Pixel{p[0], p[1], p[2], p[3]} : Pixel{-1, -1, -1, -1};
    }
    static void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0) {
        auto* v = static_cast<ColourVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, nullptr, sizeof(ColourVertex), 3));
        v[0] = {x0, y0, z, colour};
        v[1] = {x1, y1, z, colour};
        v[2] = {x2, y2, z, colour};
    }
    // Two clockwise triangles over the rectangle (clip space, y up), with texture coordinates
    // (0, 0) at its top-left corner.
    static void TexturedQuad(GPUTexture* texture, float left, float top, float right, float bottom,
                             int32_t kind = sizeof(TexturedVertex)) {
        auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, kind, 6));
        const uint32_t white = 0xFFFFFFFFu;
        v[0] = {0, 0, white, left, top, 0};
        v[1] = {1, 0, white, right, top, 0};
        v[2] = {0, 1, white, left, bottom, 0};
        v[3] = {1, 0, white, right, top, 0};
        v[4] = {1, 1, white, right, bottom, 0};
        v[5] = {0, 1, white, left, bottom, 0};
    }
    GPUTexture* Texture(const std::vector<uint32_t>& colours, int32_t width, int32_t height) {
        std::vector<uint8_t> rgba;
        for (uint32_t c : colours)
            for (int shift = 0; shift < 32; shift += 8) rgba.push_back(static_cast<uint8_t>(c >> shift));
        m_textures.push_back(TexturesM_CreateFromPixels(rgba.data(), width, height));
        return m_textures.back();
    }
    static uint32_t Float(float f) { return std::bit_cast<uint32_t>(f); }

private:
    std::vector<GPUTexture*> m_textures;
};

TEST_F(GraphicsBackEndTest, ARedTriangleFillsItsClockwiseCornerOfTheImage) {
    // Top-left, top-right, middle of the left edge: the top row of the image is clip-space y = 1.
    Triangle(-1, 1, 1, 1, -1, 0, 0xFF0000FF);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(0xFF0000FF));
    EXPECT_EQ(At(2, kHeight - 3), Of(kClearColourWord));
    EXPECT_EQ(At(kWidth - 3, kHeight - 3), Of(kClearColourWord));
    // Culling takes the back faces away: the same corner wound the other way is not drawn.
    Triangle(-1, 1, -1, 0, 1, 1, 0xFF00FF00);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(0xFF0000FF));
    GraphicsM_SetRenderState(kRsCullMode, 0);
    Triangle(-1, 1, -1, 0, 1, 1, 0xFF00FF00);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(0xFF00FF00)) << "without culling both windings draw";
}

TEST_F(GraphicsBackEndTest, ClearsTakeTheColourWordAndKeepToTheViewport) {
    GraphicsM_Clear(0x80402010, 1.0f, 0, kClearColour);
    EXPECT_EQ(At(0, 0), (Pixel{0x10, 0x20, 0x40, 0x80}));
    EXPECT_EQ(At(kWidth - 1, kHeight - 1), (Pixel{0x10, 0x20, 0x40, 0x80}));

    DisplayM_SetViewport(10, 20, 8, 4);
    GraphicsM_Clear(0xFF0000FF, 0.5f, 0, kClearColour | kClearDepthStencil);
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(At(10, 20), Of(0xFF0000FF));
    EXPECT_EQ(At(17, 23), Of(0xFF0000FF));
    for (const auto& [x, y] : {std::pair{9, 20}, {18, 20}, {10, 19}, {10, 24}})
        EXPECT_EQ(At(x, y), (Pixel{0x10, 0x20, 0x40, 0x80})) << "outside the viewport at " << x << ", " << y;

    // Depth and stencil alone leave the colour alone, on both paths.
    GraphicsM_Clear(0xFFFFFFFF, 1.0f, 0, kClearDepthStencil);
    EXPECT_EQ(At(0, 0), (Pixel{0x10, 0x20, 0x40, 0x80}));
    DisplayM_SetViewport(10, 20, 8, 4);
    GraphicsM_Clear(0xFFFFFFFF, 1.0f, 0, kClearDepthStencil);
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(At(10, 20), Of(0xFF0000FF));
}

TEST_F(GraphicsBackEndTest, TheQuadClearWritesItsDepth) {
    // A partial depth clear at 0.25 lets only nearer drawing through.
    GraphicsM_SetRenderState(kRsDepthTest, 1);
    GraphicsM_SetRenderState(kRsDepthWrite, 1);
    GraphicsM_Clear(0, 1.0f, 0, kClearDepthStencil);
    DisplayM_SetViewport(0, 0, kWidth / 2, kHeight);
    GraphicsM_Clear(0, 0.25f, 0, kClearDepthStencil);
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    GraphicsM_SetRenderState(kRsCullMode, 0);
    Triangle(-1, 1, 3, 1, -1, -3, 0xFF00FF00, 0.5f);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(5, 5), Of(kClearColourWord)) << "behind the cleared depth";
    EXPECT_EQ(At(kWidth - 5, 5), Of(0xFF00FF00));
}

TEST_F(GraphicsBackEndTest, AlphaTestDiscardsAlphaAtOrBelowTheReference) {
    GraphicsM_SetRenderState(kRsAlphaBlend, 0);
    GraphicsM_SetRenderState(kRsAlphaTest, 1);
    GraphicsM_SetRenderState(kRsAlphaReference, 128);
    Triangle(-1, 1, 0, 1, -1, -1, 0x800000FF);  // alpha 128: discarded
    Triangle(0, 1, 1, 1, 0, -1, 0x810000FF);    // alpha 129: kept
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(kClearColourWord));
    EXPECT_EQ(At(kWidth / 2 + 2, 2), Of(0x810000FF));
}

TEST_F(GraphicsBackEndTest, LinearFogMixesTowardTheFogColour) {
    GraphicsM_SetRenderState(kRsFog, 1);
    GraphicsM_SetRenderState(kRsFogColour, 0x0000FF);  // red
    GraphicsM_SetRenderState(kRsFogStart, Float(0.0f));
    GraphicsM_SetRenderState(kRsFogEnd, Float(1.0f));
    Triangle(-1, 1, 0, 1, -1, -1, 0xFF000000, 0.0f);  // at the fog start: unchanged
    Triangle(0, 1, 1, 1, 0, -1, 0xFF000000, 0.5f);    // half way: half fog
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(0xFF000000));
    EXPECT_TRUE(Near(At(kWidth / 2 + 2, 2), Pixel{128, 0, 0, 255}, 1)) << At(kWidth / 2 + 2, 2);
}

TEST_F(GraphicsBackEndTest, TheLitShaderFollowsTheLightingFormula) {
    const float dy = 0.6f, dz = 0.8f;
    GraphicsM_SetLightDirectional(0, 0, dy, dz, 0x0080FF);
    GraphicsM_EnableLight(0, true);
    GraphicsM_SetAmbientColour(0x1E140A);
    const uint32_t colour = 0xFFC89664;
    auto* v = static_cast<NormalVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, nullptr, sizeof(NormalVertex), 3));
    v[0] = {-1, 1, 0, 0, 0, -1, colour, 0, 0};
    v[1] = {1, 1, 0, 0, 0, -1, colour, 0, 0};
    v[2] = {-1, -1, 0, 0, 0, -1, colour, 0, 0};
    VertexBuilderM_Flush();
    // light = max(0, -n . direction) x light colour; rgb = min(light x vertex rgb + ambient, 1).
    const float lit = dz;
    const auto channel = [&](float light, int vertex, int ambient) {
        return static_cast<int>(std::lround(std::min(lit * light * vertex / 255.0f + ambient / 255.0f, 1.0f) * 255));
    };
    const Pixel expected = {channel(1.0f, 0x64, 0x0A), channel(0x80 / 255.0f, 0x96, 0x14), channel(0, 0xC8, 0x1E), 255};
    EXPECT_TRUE(Near(At(2, 2), expected, 1)) << At(2, 2) << " expected " << expected;
    // Lighting off: the vertex colour passes through.
    GraphicsM_SetRenderState(kRsLighting, 0);
    auto* w = static_cast<NormalVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, nullptr, sizeof(NormalVertex), 3));
    w[0] = {-1, 1, 0, 0, 0, -1, colour, 0, 0};
    w[1] = {1, 1, 0, 0, 0, -1, colour, 0, 0};
    w[2] = {-1, -1, 0, 0, 0, -1, colour, 0, 0};
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(colour));
}

TEST_F(GraphicsBackEndTest, TexturesHoldTheirTopRowFirst) {
    GPUTexture* texture = Texture({0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}, 2, 2);  // red over blue
    GraphicsM_SetSamplerState(0, kSsMagFilter, 0);
    GraphicsM_SetSamplerState(0, kSsMinFilter, 0);
    TexturedQuad(texture, -1, 1, 1, -1);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(5, 0), Of(0xFF0000FF)) << "v = 0 samples the top row";
    EXPECT_EQ(At(5, kHeight - 1), Of(0xFFFF0000));

    // A user format of position, colour and texture coordinates draws with the textured shaders.
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_AddNamed(vertex_type_float2, vertex_usage_texcoord);
    VertexFormat_AddNamed(vertex_type_colour, vertex_usage_colour);
    VertexFormat_AddNamed(vertex_type_float3, vertex_usage_position);
    const int32_t format = VertexFormat_End();
    ASSERT_EQ(VertexFormat_Find(format)->usageMask, 0x16u);
    GraphicsM_Clear(kClearColourWord, 1, 0, kClearColour);
    TexturedQuad(texture, -1, 1, 1, -1, format);
    VertexBuilderM_Flush();
    VertexFormat_Delete(format);
    EXPECT_EQ(At(5, 0), Of(0xFF0000FF));
    EXPECT_EQ(At(5, kHeight - 1), Of(0xFFFF0000));
}

TEST_F(GraphicsBackEndTest, ReadingPastTheTopLeftCornerGivesZeros) {
    std::vector<uint32_t> colours;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) colours.push_back(0xFF070000u | (y * 16) << 8 | x * 16);
    GPUTexture* texture = Texture(colours, 8, 8);
    const std::vector<uint8_t> block = GraphicsM_ReadPixels(texture, -5, -5, 10, 10);
    ASSERT_EQ(block.size(), 10u * 10u * 4u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint8_t* p = &block[(y * 10 + x) * 4];
            const Pixel expected = x < 5 || y < 5 ? Pixel{0, 0, 0, 0} : Of(colours[(y - 5) * 8 + (x - 5)]);
            ASSERT_EQ((Pixel{p[0], p[1], p[2], p[3]}), expected) << "at " << x << ", " << y;
        }
    EXPECT_TRUE(GraphicsM_ReadPixels(texture, 8, 0, 4, 4).empty()) << "nothing inside";

    // Writing clips the same way.
    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    GraphicsM_WritePixels(white.data(), texture, 6, -2, 4, 4);
    const std::vector<uint8_t> after = GraphicsM_ReadPixels(texture, 5, 0, 3, 3);
    const auto red = [&](int x, int y) { return after[(y * 3 + x) * 4]; };
    EXPECT_EQ(red(0, 0), 5 * 16) << "left of the write";
    EXPECT_EQ(red(1, 0), 0xFF);
    EXPECT_EQ(red(2, 1), 0xFF) << "second row, last column";
    EXPECT_EQ(red(2, 2), 7 * 16) << "below the write";
}

TEST_F(GraphicsBackEndTest, CopyTexturePartDrawsThePartUnscaledIntoTheTarget) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 16; ++i) colours.push_back(0xFF000000u | i * 16);
    GPUTexture* source = Texture(colours, 4, 4);
    GPUTexture* target = TexturesM_Create(8, 8, kTextureRenderTarget);
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, target));
    GraphicsM_Clear(0xFF00FF00, 1, 0, kClearColour);
    GraphicsM_SetSamplerState(0, kSsMagFilter, 0);
    GraphicsM_SetSamplerState(0, kSsMinFilter, 0);
    DisplayM_CopyTexturePart(target, 3, 2, source, 1, 1, 2, 3);
    const std::vector<uint8_t> pixels = GraphicsM_ReadPixels(target, 0, 0, 8, 8);
    TexturesM_SetRenderTarget(0, TexturesM_GetScreenTexture());
    TexturesM_Free(target);
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    const auto red = [&](int x, int y) { return int(pixels[(y * 8 + x) * 4]); };
    EXPECT_EQ(red(3, 2), 5 * 16) << "source (1, 1) at (3, 2)";
    EXPECT_EQ(red(4, 4), 14 * 16) << "source (2, 3) at (4, 4)";
    EXPECT_EQ(red(2, 2), 0) << "left of the copy";
    EXPECT_EQ(red(3, 5), 0) << "below the copy";
    EXPECT_EQ(DisplayM_GetViewport().width, kWidth) << "the viewport comes back";
}

TEST_F(GraphicsBackEndTest, ASamplerValueOnAnEmptyStageWaitsForItsTexture) {
    StateManager_Apply(true);
    ASSERT_EQ(StateManager_GetDirty(), 0u);
    GraphicsM_SetSamplerState(3, kSsAddressU, 0);
    EXPECT_EQ(StateManager_GetDirty(), 0u) << "no texture on stage 3";
    GraphicsM_SetSamplerState(8, kSsAddressU, 0);  // no such stage
    EXPECT_EQ(StateManager_GetDirty(), 0u);
    TexturesM_SetTexture(3, Texture({0xFFFFFFFF}, 1, 1));
    EXPECT_EQ(StateManager_GetDirty(), kDirtySampler0 << 3) << "binding a texture to the empty stage marks it";
    StateManager_Apply(true);
    GraphicsM_SetSamplerState(3, kSsAddressV, 0);
    EXPECT_EQ(StateManager_GetDirty(), kDirtySampler0 << 3) << "with a texture bound the change marks at once";
    TexturesM_SetTexture(3, nullptr);
}

TEST_F(GraphicsBackEndTest, ClearedTopRowsComeFirstInReadBackAndCapture) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "backend-capture.pam";
    std::filesystem::remove(file);
    setenv("CORVANE_TEST_CAPTURE", ("1:" + file.string()).c_str(), 1);
    DisplayM_RestartCapture();
    unsetenv("CORVANE_TEST_CAPTURE");
    DisplayM_SetViewport(0, 0, kWidth, 3);
    GR_Draw_Clear(0xFF00FF00);
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    const std::vector<uint8_t> top = DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, 0, 0, kWidth, 4);
    ASSERT_EQ(top.size(), size_t{kWidth} * 4 * 4);
    EXPECT_EQ((Pixel{top[0], top[1], top[2], top[3]}), Of(0xFF00FF00));
    const size_t row3 = size_t{kWidth} * 4 * 3;
    EXPECT_EQ((Pixel{top[row3], top[row3 + 1], top[row3 + 2], top[row3 + 3]}), Of(kClearColourWord));

    ASSERT_TRUE(End_Frame(true));
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no capture written";
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string pam = bytes.str();
    const std::string header = "P7\nWIDTH 64\nHEIGHT 48\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_EQ(pam.size(), header.size() + size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(pam.substr(0, header.size()), header);
    const auto pixel = [&](int x, int y) {
        const auto* p = reinterpret_cast<const uint8_t*>(pam.data() + header.size() + (size_t(y) * kWidth + x) * 4);
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), Of(0xFF00FF00));
    EXPECT_EQ(pixel(kWidth - 1, 2), Of(0xFF00FF00));
    EXPECT_EQ(pixel(0, 3), Of(kClearColourWord));
    std::filesystem::remove(file);
    ASSERT_TRUE(Start_Frame());
}

// The device counts its draws and texture binds from each begin scene; the overlay reads the record
// after the frame.
TEST_F(GraphicsBackEndTest, TheOverlayReadsTheFramesDrawsAndBindsFromTheDevice) {
    ASSERT_TRUE(End_Frame(false));
    ASSERT_TRUE(Start_Frame());
    GPUTexture* texture = Texture({0xFF0000FF}, 1, 1);
    Triangle(-1, 1, 1, 1, -1, 0, 0xFF0000FF);
    VertexBuilderM_Flush();
    TexturedQuad(texture, -1, 1, 1, -1);
    VertexBuilderM_Flush();
    ASSERT_TRUE(End_Frame(false));
    const OverlayFrameStats stats = DebugOverlay_GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.textureBinds, 1);
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(DebugOverlay_GetFrameStats().drawCalls, 0) << "a new frame counts from zero";
}

TEST_F(GraphicsBackEndTest, ADeviceResetMakesEverythingAgainAndTheNextFrameDrawsAsBefore) {
    GPUTexture* texture = Texture({0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}, 2, 2);
    GraphicsM_SetSamplerState(0, kSsMagFilter, 0);
    TexturedQuad(texture, -1, 1, 1, -1);
    ASSERT_TRUE(End_Frame(false));
    testing::internal::CaptureStdout();
    DisplayM_ResetDevice();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(DisplayM_HasDevice());
    ASSERT_NE(TexturesM_GetScreenTexture(), nullptr);
    EXPECT_EQ(texture->texture, 0u) << "textures are made again on their next use";

    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(kClearColourWord);
    Triangle(-1, 1, 1, 1, -1, 0, 0xFF0000FF);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), Of(0xFF0000FF));
    TexturedQuad(texture, -1, 1, 1, -1);
    VertexBuilderM_Flush();
    EXPECT_EQ(At(5, 0), Of(0xFF0000FF));
    EXPECT_EQ(At(5, kHeight - 1), Of(0xFFFF0000)) << "the sampler kept its point filter";
}

// The driver's map of the batcher's ring buffers, recorded while a MapRecorder lives.
struct MapCall {
    GLintptr offset;
    GLbitfield access;
};
std::vector<MapCall> s_maps;
PFNGLMAPBUFFERRANGEPROC s_driverMap = nullptr;

void* APIENTRY RecordingMap(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    s_maps.push_back({offset, access});
    return s_driverMap(target, offset, length, access);
}

struct MapRecorder {
    MapRecorder() { s_maps.clear(), s_driverMap = g_GL.MapBufferRange, g_GL.MapBufferRange = RecordingMap; }
    ~MapRecorder() { g_GL.MapBufferRange = s_driverMap; }
};

// A frame of full batches runs past the end of the largest ring buffer and starts buffers afresh:
// draws queued earlier may still read their old bytes, so such a map must let the driver
// synchronise (or hand out new storage) instead of writing over them.
TEST_F(GraphicsBackEndTest, ARingBufferStartedAfreshIsNeverMappedUnsynchronised) {
    const int32_t vertices = VertexBuilderM_GetMaxVerts() / 3 * 3;
    const int32_t batchBytes = vertices * int32_t(sizeof(ColourVertex));
    // Enough to pass the end of buffer 0 whatever offset earlier drawing left.
    const int batches = VertexBuilderM_RingCapacity(0) / batchBytes + 2;
    {
        MapRecorder recorder;
        for (int i = 0; i < batches; ++i) {
            void* v = VertexBuilderM_Alloc(kPrimTriangleList, nullptr, sizeof(ColourVertex), vertices);
            ASSERT_NE(v, nullptr);
            std::memset(v, 0, size_t(batchBytes));  // zero-area triangles
        }
        Triangle(-1, 1, 3, 1, -1, -3, 0xFF0000FF);  // then the whole image red
        VertexBuilderM_Flush();
    }
    ASSERT_GE(s_maps.size(), size_t(batches));
    int fresh = 0;
    for (const MapCall& m : s_maps) {
        if (m.offset != 0) continue;
        ++fresh;
        EXPECT_NE(m.access & GL_MAP_INVALIDATE_BUFFER_BIT, 0u) << "a buffer started afresh gives up its old bytes";
        EXPECT_EQ(m.access & GL_MAP_UNSYNCHRONIZED_BIT, 0u) << "a buffer started afresh is mapped unsynchronised";
    }
    EXPECT_GE(fresh, 1) << "the frame did not run through the ring";
    EXPECT_EQ(At(kWidth / 2, kHeight / 2), Of(0xFF0000FF)) << "the batch after the wrap draws";
}

using DisplayModeTest = OffscreenWindowTest;

TEST_F(DisplayModeTest, FullScreenTakesTheDesktopAndWindowedModeComesBackCentred) {
    OpenDevice(320, 240, kInfoFullscreen);
    if (HasFatalFailure()) return;
    int32_t desktopWidth = 0, desktopHeight = 0;
    ASSERT_TRUE(Window_GetScreenSize(desktopWidth, desktopHeight));
    EXPECT_EQ(DisplayM_GetWindowWidth(), desktopWidth);
    EXPECT_EQ(DisplayM_GetBackBufferHeight(), desktopHeight);
    EXPECT_EQ(Window_GetWindowedWidth(), 320) << "the requested size is kept for later";
    EXPECT_EQ(DisplayM_GetColourDepth(), 32) << "a 24-bit desktop counts as 32 bits";
    EXPECT_GT(DisplayM_GetFrequency(), -1);
    EXPECT_TRUE(DisplayM_TestDisplayMode(GR_GetDisplayState(), desktopWidth, desktopHeight, 0, 32));
    EXPECT_FALSE(DisplayM_TestDisplayMode(GR_GetDisplayState(), desktopWidth + 1, desktopHeight, 0, 0)) << "no such mode";
    EXPECT_TRUE(DisplayM_SetDisplayMode(GR_GetDisplayState(), desktopWidth, desktopHeight, 0, 0));

    testing::internal::CaptureStdout();
    Window_SetFullscreen(false);
    GR_D3D_Reset();
    EXPECT_EQ(DisplayM_GetWindowWidth(), 320);
    EXPECT_EQ(DisplayM_GetBackBufferHeight(), 240);
    int32_t x = -1, y = -1;
    ASSERT_TRUE(MainWindow_GetPosition(x, y));
    EXPECT_EQ(x, (desktopWidth - 320) / 2);
    EXPECT_EQ(y, (desktopHeight - 240) / 2);
    EXPECT_FALSE(DisplayM_SetDisplayMode(GR_GetDisplayState(), desktopWidth, desktopHeight, 0, 0)) << "only in full screen";

    // A window the user sized stays where it is.
    MainWindow_SetPosition(7, 9);
    Window_SetFullscreen(true);
    GR_D3D_Reset();
    Window_SetFullscreen(false);
    g_WindowResize.pending = true;
    GR_D3D_Reset();
    ASSERT_TRUE(MainWindow_GetPosition(x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    const std::string out = testing::internal::GetCapturedStdout();
    // A line each: the swap chain's resize, then the window's place; the window the user sized is
    // not placed again.
    EXPECT_NE(out.find("Resizing swap chain...\nResizing window...\nResizing fullscreen window...\n"
                       "Resizing swap chain...\nResizing swap chain...\n"),
              std::string::npos)
        << out;
}

}  // namespace

// The display reads and keeps the window state it is handed, not a copy of its own.
TEST_F(DisplayModeTest, AResetWorksOnTheWindowStateItIsGiven) {
    OpenDevice(320, 240);
    if (HasFatalFailure()) return;
    DisplayState state;
    state.gameWidth = state.gameWindowedWidth = 200;
    state.gameHeight = state.gameWindowedHeight = 150;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DisplayM_Reset(state));
    EXPECT_EQ(DisplayM_GetWindowWidth(), 200) << "windowed without a pending size: the game size";
    EXPECT_EQ(DisplayM_GetWindowHeight(), 150);
    EXPECT_FALSE(state.changing) << "set only while the display changes";

    state.windowedWidth = 256;
    state.windowedHeight = 192;
    EXPECT_TRUE(DisplayM_Reset(state));
    EXPECT_EQ(DisplayM_GetWindowWidth(), 256) << "back from full screen: the windowed size";
    EXPECT_EQ(state.windowedWidth, -1) << "taken once";
    EXPECT_EQ(state.windowedHeight, -1);

    // That size, pending, replaced the game's windowed size: a reset without one keeps it.
    EXPECT_TRUE(DisplayM_Reset(state));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(DisplayM_GetWindowWidth(), 256);
    EXPECT_EQ(DisplayM_GetWindowHeight(), 192);
    EXPECT_EQ(state.gameWidth, 200) << "the game's own size stays the header's";
}

namespace {

// A four-colour rectangle is a fan whose last triangle closes on its first corner. Under a view
// turned by a quarter turn its edges must stay on the pixel grid, or the whole fan is lost.
TEST_F(GraphicsBackEndTest, AFourColourRectangleDrawsInAViewTurnedByAnyQuarter) {
    for (const float angle : {0.0f, 90.0f, 180.0f, 270.0f, -90.0f, 450.0f, 89.0f}) {
        GR_Draw_Clear(0xFF000000);
        GR_D3D_SetView(0, 0, kWidth, kHeight, angle);
        GR_Draw_RectangleColour(22, 14, 42, 34, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, false);
        VertexBuilderM_Flush();
        for (int y = 20; y <= 28; y += 4)
            for (int x = 28; x <= 36; x += 4) ASSERT_EQ(At(x, y), Of(0xFF00FF00)) << angle << " degrees, " << x << ", " << y;
    }
}

}  // namespace
