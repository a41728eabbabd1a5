// The back end's render-state block: the engine's values, the groups they mark, the enum
// translation and the uniform blocks built from them (no device needed).
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/StateManagerM.h"

namespace {

// The block and the hook table are global, so what one test sets would otherwise reach the next.
// SetUp keeps a copy of the hooks, and TearDown puts it back before resetting the block again.
class StateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_hooks = g_GraphicsHooks;
        StateManager_ResetBlock();
    }
    void TearDown() override {
        GraphicsM_SetHooks(m_hooks);
        StateManager_ResetBlock();
    }
    // Render-state values travel as 32-bit words, so a float goes in by its bit pattern: 4.0f is
    // passed as 0x40800000, not as the integer 4.
    static uint32_t Float(float f) { return std::bit_cast<uint32_t>(f); }

private:
    GraphicsHooks m_hooks;
};

TEST_F(StateManagerTest, EngineValuesBecomeOpenGLEnums) {
    struct Row {
        const char* label;
        uint32_t actual;
        uint32_t expected;
    };
    // The same engine number can differ between the two blend functions: 3 is source colour as a
    // colour factor but source alpha as an alpha factor. Numbers without a meaning fall back per
    // function: blend factors to zero, comparisons to always, stencil operations to keep.
    const std::vector<Row> rows = {
        {"colour factor 5 source alpha", StateManager_ColourBlendFactor(5), GL_SRC_ALPHA},
        {"colour factor 3 source colour", StateManager_ColourBlendFactor(3), GL_SRC_COLOR},
        {"colour factor 14 blend factor", StateManager_ColourBlendFactor(14), GL_CONSTANT_COLOR},
        {"colour factor 12 unknown: zero", StateManager_ColourBlendFactor(12), GL_ZERO},
        {"colour factor 0 unknown: zero", StateManager_ColourBlendFactor(0), GL_ZERO},
        {"alpha factor 3 becomes source alpha", StateManager_AlphaBlendFactor(3), GL_SRC_ALPHA},
        {"alpha factor 4 becomes inverse source alpha", StateManager_AlphaBlendFactor(4), GL_ONE_MINUS_SRC_ALPHA},
        {"alpha factor 9 becomes destination alpha", StateManager_AlphaBlendFactor(9), GL_DST_ALPHA},
        {"alpha factor 10 becomes inverse destination alpha", StateManager_AlphaBlendFactor(10),
         GL_ONE_MINUS_DST_ALPHA},
        {"alpha factor 11 stays saturated source alpha", StateManager_AlphaBlendFactor(11), GL_SRC_ALPHA_SATURATE},
        {"alpha factor 1 zero", StateManager_AlphaBlendFactor(1), GL_ZERO},
        {"alpha factor 16 unknown: zero", StateManager_AlphaBlendFactor(16), GL_ZERO},
        {"comparison 1 never", StateManager_Comparison(1), GL_NEVER},
        {"comparison 4 less or equal", StateManager_Comparison(4), GL_LEQUAL},
        {"comparison 7 greater or equal", StateManager_Comparison(7), GL_GEQUAL},
        {"comparison 0 unknown: always", StateManager_Comparison(0), GL_ALWAYS},
        {"comparison 9 unknown: always", StateManager_Comparison(9), GL_ALWAYS},
        {"stencil 4 increment saturated", StateManager_StencilOperation(4), GL_INCR},
        {"stencil 7 increment wrapping", StateManager_StencilOperation(7), GL_INCR_WRAP},
        {"stencil 9 unknown: keep", StateManager_StencilOperation(9), GL_KEEP},
    };
    for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected) << row.label;
}

TEST_F(StateManagerTest, SettersStoreValuesAndLightingKeepsItsMirror) {
    // Values are kept as the engine gives them: 2 and 1 come back from the block untranslated.
    GraphicsM_SetRenderState(6, 2);
    GraphicsM_SetRenderState(7, 1);
    GraphicsM_SetRenderState(21, 0);
    GraphicsM_SetRenderState(99, 1);  // unknown ids are ignored
    EXPECT_EQ(StateManager_GetBlock().colourSource, 2);
    EXPECT_EQ(StateManager_GetBlock().colourDestination, 1);
    EXPECT_FALSE(StateManager_LightingOn()) << "lighting keeps its mirror";
    // Lighting is saved while off and then switched on, so the mirror can only read off at the end
    // if the restore updates it along with the block.
    GraphicsM_SaveRenderStates();
    GraphicsM_SetRenderState(21, 1);
    GraphicsM_RestoreRenderStates();
    EXPECT_FALSE(StateManager_LightingOn()) << "restoring refreshes the mirror";
}

TEST_F(StateManagerTest, DepthTestTurnsDepthWritesOnOnlyInOlderGames) {
    for (const bool cameraMode : {false, true}) {
        // Both passes need a fresh block, or the depthWrite turned on by the first pass could
        // still be set in the second.
        StateManager_ResetBlock();
        GraphicsM_SetCameraMode(cameraMode);
        GraphicsM_SetRenderState(kRsDepthTest, 1);
        EXPECT_TRUE(StateManager_GetBlock().depthTest);
        EXPECT_EQ(StateManager_GetBlock().depthWrite, !cameraMode) << "camera mode " << cameraMode;
    }
    // Neither SetUp nor TearDown sets the camera mode, so the test puts it back itself for the
    // ones that follow.
    GraphicsM_SetCameraMode(false);
}

TEST_F(StateManagerTest, FogRangeAtOrBelowZeroGivesAReciprocalOfOne) {
    struct Row {
        float start, end, reciprocal;
    };
    // The reciprocal is 1 / (end - start), so 0 to 4 gives 0.25. A range of 0 would divide by zero
    // and 10 to 2 gives -8; both yield 1 instead.
    for (const Row& row : {Row{0, 4, 0.25f}, Row{5, 5, 1.0f}, Row{10, 2, 1.0f}}) {
        GraphicsM_SetRenderState(kRsFogStart, Float(row.start));
        GraphicsM_SetRenderState(kRsFogEnd, Float(row.end));
        EXPECT_EQ(StateManager_VertexMaterial().reciprocalFogRange, row.reciprocal) << row.start << ".." << row.end;
        EXPECT_EQ(StateManager_VertexMaterial().fogStart, row.start);
    }
    GraphicsM_SetRenderState(kRsFog, 1);
    GraphicsM_SetRenderState(kRsFogColour, 0x00336699);
    GraphicsM_SetRenderState(kRsAlphaTest, 1);
    // The reference is given as a byte and reaches the pixel block as a fraction: 51 / 255 = 0.2.
    GraphicsM_SetRenderState(kRsAlphaReference, 51);
    const PixelMaterialBlock pixel = StateManager_PixelMaterial();
    EXPECT_EQ(pixel.fogEnable, 1);
    EXPECT_FLOAT_EQ(pixel.fogColour[0], 0x99 / 255.0f) << "fog colour is 0x00BBGGRR";
    EXPECT_FLOAT_EQ(pixel.fogColour[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(pixel.alphaReference, 0.2f);
}

TEST_F(StateManagerTest, LightsFillTheRecordOfTheirKindAndNeutralRecordsElsewhere) {
    // Light colours keep red in the lowest byte, as fog does: 0x0000FF fills only red in the
    // record below, and 0xFF0000 only blue.
    GraphicsM_SetLightDirectional(0, 0, 0, 1, 0x0000FF);
    GraphicsM_SetLightPoint(1, 10, 20, 30, 50, 0xFF0000);
    GraphicsM_SetLightPoint(2, 1, 1, 1, 1, 0xFFFFFF);  // never enabled
    GraphicsM_SetLightPoint(9, 1, 1, 1, 1, 0xFFFFFF);  // no such light
    GraphicsM_EnableLight(0, true);
    GraphicsM_EnableLight(1, true);
    GraphicsM_SetAmbientColour(0x00FF00);
    EXPECT_NE(StateManager_GetDirty() & kDirtyLighting, 0u);
    const LightingBlock block = StateManager_Lighting();
    const auto same = [](const LightRecord& a, const LightRecord& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.range == b.range && a.red == b.red && a.green == b.green &&
               a.blue == b.blue && a.alpha == b.alpha;
    };
    // An entry with no light in it: direction (0, 1, 0), range 1, black, alpha 0. The enabled
    // lights below carry alpha 1 instead.
    const LightRecord neutral = {0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(same(block.directional[0], {0, 0, 1, 0, 1, 0, 0, 1}));
    // Both arrays are indexed by light number and are not packed to the front: light 1 is a point
    // light, so it fills point[1] and leaves directional[1] neutral.
    EXPECT_TRUE(same(block.point[0], neutral));
    EXPECT_TRUE(same(block.point[1], {10, 20, 30, 50, 0, 0, 1, 1}));
    EXPECT_TRUE(same(block.directional[1], neutral));
    EXPECT_TRUE(same(block.point[2], neutral)) << "a disabled light is neutral in both arrays";
    EXPECT_EQ(block.ambient[1], 1.0f);
    EXPECT_EQ(block.ambient[3], 1.0f);
}

}  // namespace
