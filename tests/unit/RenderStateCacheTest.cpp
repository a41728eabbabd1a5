// The engine's render-state cache: requests, dirty tracking, the GPU state stack, the setters'
// encodings and the culling rectangle (no device needed).
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>

#include "DsTestSupport.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "OpenGL/StateManagerM.h"

namespace {

// The cache and the graphics settings are process-wide, so each test must start from known
// defaults and leave nothing behind for the tests that run after it.
class RenderStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings = g_GraphicsSettings;
        // Setting the defaults only records requests. The flush turns them into the sent state, so
        // a test begins with nothing pending and any dirty bit it sees comes from its own calls.
        Cache().SetDefaults();
        Cache().Flush();
    }
    void TearDown() override {
        Cache().SetDefaults();
        g_GraphicsSettings = m_settings;
        StateManager_ResetBlock();
    }
    static CRenderStateCache& Cache() { return g_RenderStateCache; }

private:
    GraphicsSettings m_settings;
};

TEST_F(RenderStateCacheTest, OnlyRealChangesBecomeDirtyAndReachTheBackEnd) {
    GR_D3D_SetBlendMode(0);
    EXPECT_FALSE(Cache().Pending()) << "blend mode 0 equals the flushed defaults";

    // Dirtiness is a comparison with the last flushed value, not a record that a setter ran. Mode
    // 1 differs from the flushed destination factor, and going back to mode 0 clears the bit
    // without a flush.
    GR_D3D_SetBlendMode(1);
    EXPECT_TRUE(Cache().RenderDirty(kRsColourDestination));
    GR_D3D_SetBlendMode(0);
    EXPECT_FALSE(Cache().Pending()) << "changed and changed back: nothing to send";

    GR_D3D_SetTextureRepeatExt(3, false);
    EXPECT_TRUE(Cache().SamplerDirty(3, kSamplerAddressU));
    EXPECT_EQ(Cache().GetSamplerState(3, kSamplerAddressV), 1u) << "no repeat: clamp";
    Cache().Flush();
    EXPECT_FALSE(Cache().Pending());
    EXPECT_EQ(StateManager_GetBlock().samplers[3].addressU, 1) << "the flush sent the stage's addressing";

    // The one pair of factors serves colour and alpha alike: source 2 is read back from the colour
    // half and destination 1 from the alpha half.
    GR_D3D_SetBlendModeExt(2, 1);
    Cache().Flush();
    EXPECT_EQ(StateManager_GetBlock().colourSource, 2);
    EXPECT_EQ(StateManager_GetBlock().alphaDestination, 1);
}

TEST_F(RenderStateCacheTest, SettersEncodeTheirValues) {
    // The fog start is cut to 16 bits, 70000 - 65536 = 4464, and then stored as the bit pattern of
    // a float, which is why the expected values go through bit_cast.
    GR_D3D_SetFog(true, 0x123456, 70000, 100);
    // Each channel has its own bit, so red (1) plus blue (4) gives the mask 5.
    GR_D3D_SetColourWriteEnable(true, false, true, false);
    GR_D3D_SetCulling(true);
    GR_D3D_SetShading(false);
    GR_D3D_SetBlendMode(3);
    struct Row {
        const char* label;
        uint32_t actual, expected;
    } rows[] = {
        {"fog start 70000 is the 16-bit 4464", Cache().GetRenderState(kRsFogStart), std::bit_cast<uint32_t>(4464.0f)},
        {"fog end", Cache().GetRenderState(kRsFogEnd), std::bit_cast<uint32_t>(100.0f)},
        {"fog colour gains an opaque alpha", Cache().GetRenderState(kRsFogColour), 0xFF123456u},
        {"fog mode linear", Cache().GetRenderState(16), 3u},
        {"colour write red and blue", Cache().GetRenderState(kRsColourWriteMask), 5u},
        {"culling on is 2", Cache().GetRenderState(kRsCullMode), 2u},
        {"flat shading is 1", Cache().GetRenderState(3), 1u},
        {"subtract: source zero", Cache().GetRenderState(kRsColourSource), 1u},
        {"subtract: destination inverse source colour", Cache().GetRenderState(kRsAlphaDestination), 4u},
        {"an id beyond 35 reads 0", Cache().GetRenderState(36), 0u},
        {"a stage beyond 7 reads 0", Cache().GetSamplerState(8, kSamplerMagFilter), 0u},
    };
    for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected) << row.label;
    EXPECT_FLOAT_EQ(g_GraphicsSettings.fogStart, 4464.0f);

    GR_D3D_SetFog(false, 0, 0, 0);
    EXPECT_EQ(Cache().GetRenderState(kRsFog), 0u);
    EXPECT_EQ(Cache().GetRenderState(kRsFogColour), 0xFF123456u) << "turning fog off writes only the switch";

    // The fog and colour changes above are still unsent. Without this flush Pending() would be
    // true whatever the calls for stage 8 did.
    Cache().Flush();
    GR_D3D_SetTextureRepeatExt(8, true);
    GR_D3D_SetTextureInterpolationExt(8, false);
    EXPECT_FALSE(Cache().Pending()) << "stage 8 is ignored";
}

TEST_F(RenderStateCacheTest, StateStackHoldsThirtyTwoSnapshots) {
    ConsoleCapture debug(DebugConsole);
    // Values 0 to 31 fill the 32 slots. The push with value 32 is refused with a message, and the
    // depth stays at 32.
    for (uint32_t i = 0; i < 33; ++i) {
        Cache().SetRenderState(kRsAlphaReference, i);
        Cache().PushState();
    }
    EXPECT_EQ(debug.console.text, "GPU state stack has run out of space\n");
    EXPECT_EQ(Cache().StackDepth(), 32);
    for (uint32_t i = 32; i-- > 0;) {
        // The 999 is overwritten by the pop, so the value read next can only have come from the
        // snapshot.
        Cache().SetRenderState(kRsAlphaReference, 999);
        Cache().PopState();
        EXPECT_EQ(Cache().GetRenderState(kRsAlphaReference), i) << "pop restores snapshot " << i;
    }
    debug.console.text.clear();
    ConsoleCapture output(OutputConsole);
    Cache().SetRenderState(kRsAlphaReference, 999);
    // Popping an empty stack reports the error and keeps the depth at 0, yet it still replaces the
    // 999 with the 0 saved by the first push.
    Cache().PopState();
    EXPECT_EQ(debug.console.text, "Attempting to drop below bottom of GPU state stack\n")
        << "on the debug console, as the overflow";
    EXPECT_EQ(output.console.text, "");
    EXPECT_EQ(Cache().StackDepth(), 0);
    EXPECT_EQ(Cache().GetRenderState(kRsAlphaReference), 0u) << "the bottom snapshot";
}

TEST_F(RenderStateCacheTest, CullRectangleOfTheView) {
    // Unturned, 10 gives left edge 9 and right edge 110, while an origin of exactly 0 keeps edge
    // 0. Turned by 45 degrees, the centre (50, 25) reaches (50 + 25) * 0.7071 = 53.03 each way, so
    // x runs from -3.03 to 103.03 and truncates to -3 and 103.
    struct Row {
        const char* label;
        float x, y, w, h, angle;
        int32_t left, top, right, bottom;
    } rows[] = {
        {"angle 0", 10, 20, 100, 50, 0, 9, 19, 110, 70},
        {"negative origin truncates towards zero", -10.5f, -0.5f, 20, 20, 0, -11, -1, 10, 20},
        {"turned 45 degrees: the bounding box of the turned view", 0, 0, 100, 50, 45, -3, -28, 103, 78},
        {"edges beyond the int range saturate", -3e9f, 0, 6e9f, 3e9f, 0, INT32_MIN, 0, INT32_MAX, INT32_MAX},
        {"and turned", 3e9f, 3e9f, 1e9f, 1e9f, 30, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {"a NaN edge is 0", NAN, 0, 10, 10, 0, 0, 0, 0, 10},
    };
    for (const Row& row : rows) {
        GR_D3D_SetCullRect(row.x, row.y, row.w, row.h, row.angle);
        const GraphicsSettings& s = g_GraphicsSettings;
        EXPECT_EQ(s.viewLeft, row.left) << row.label;
        EXPECT_EQ(s.viewTop, row.top) << row.label;
        EXPECT_EQ(s.viewRight, row.right) << row.label;
        EXPECT_EQ(s.viewBottom, row.bottom) << row.label;
    }
}

TEST(ColourWithAlpha, AlphaIsTruncatedAndClamped) {
    EXPECT_EQ(GR_ColourWithAlphaF(0x123456, 1.5f), 0xFF123456u);
    EXPECT_EQ(GR_ColourWithAlphaF(0x123456, -0.1f), 0x00123456u);
    // The alpha already in the colour is replaced, not blended: 0.5 * 255 = 127.5 truncates to
    // 127, which is 0x7F.
    EXPECT_EQ(GR_ColourWithAlphaF(0xAA123456, 0.5f), 0x7F123456u);
    EXPECT_EQ(GR_ColourWithAlphaF(0x123456, std::nanf("")), 0x00123456u) << "no number is no alpha";
}

}  // namespace
