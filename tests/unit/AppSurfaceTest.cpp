// The application surface and the GUI layer: the surface's life across frames, its letter-boxed
// copy onto the back buffer (read back as pixels), and the GUI view's scales, offsets, inverse and
// visible rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "GraphicsWorldFixture.h"
#include "OpenGL/StateManagerM.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kBlack = 0x000000FF;  // RGBA as read back
constexpr uint32_t kClearBlack = 0xFF000000;  // a colour word

TEST(AppSurfacePlace, LetterBoxesOnlyWhenKeepingTheAspect) {
    const struct {
        const char* what;
        float sw, sh, w, h;
        bool keep;
        AppSurfacePlacement expected;
    } cases[] = {
        {"stretched", 640, 480, 1280, 600, false, {0, 0, 1280, 600}},
        {"bars left and right", 640, 480, 1280, 600, true, {240, 0, 1040, 600}},
        {"bars above and below", 320, 240, 320, 480, true, {0, 120, 320, 360}},
        {"same aspect", 320, 240, 640, 480, true, {0, 0, 640, 480}},
        {"a surface without size is stretched", 0, 240, 640, 480, true, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        const AppSurfacePlacement p = AppSurface_Place(c.sw, c.sh, c.w, c.h, c.keep);
        EXPECT_FLOAT_EQ(p.left, c.expected.left) << c.what;
        EXPECT_FLOAT_EQ(p.top, c.expected.top) << c.what;
        EXPECT_FLOAT_EQ(p.right, c.expected.right) << c.what;
        EXPECT_FLOAT_EQ(p.bottom, c.expected.bottom) << c.what;
    }
}

class GuiViewTest : public ::testing::Test {
protected:
    void TearDown() override { GUI_ResetView(); }
};

// A GUI point through the view, then the ortho projection's centring, lands on a back-buffer
// pixel; the inverse takes the pixel back.
TEST_F(GuiViewTest, ScalesOffsetsAndTheInverseAgree) {
    const struct {
        const char* what;
        int32_t guiWidth, guiHeight;  // -1: leave unset
        bool maximise;
        float maxScaleX, maxScaleY;
        int32_t width, height, imageWidth, imageHeight;
        float xScale, yScale, xOffset, yOffset;
    } cases[] = {
        {"no GUI size", -1, -1, false, 0, 0, 640, 480, 640, 480, 1, 1, -320, -240},
        {"640 x 360 on 1280 x 720", 640, 360, false, 0, 0, 1280, 720, 1280, 720, 2, 2, -640, -360},
        {"a GUI size of 0 is no size", 0, 0, false, 0, 0, 1280, 720, 1280, 720, 1, 1, -640, -360},
        {"only the width set", 640, -1, false, 0, 0, 1280, 720, 1280, 720, 2, 1, -640, -360},
        {"maximised, no arguments", -1, -1, true, 1, 1, 641, 481, 641, 481, 1, 1, -320, -240},
        {"maximised with scales of 0", -1, -1, true, 0, 0, 640, 480, 640, 480, 1, 1, -320, -240},
        {"maximised with scale 2", -1, -1, true, 2, 3, 640, 480, 320, 240, 2, 3, -320, -240},
    };
    for (const auto& c : cases) {
        GUI_ResetView();
        GUI_SetSize(c.guiWidth, c.guiHeight);
        if (c.maximise) GUI_SetMaximise(c.maxScaleX, c.maxScaleY, kGuiOffsetNotGiven, kGuiOffsetNotGiven);
        const GuiMatrices g = GUI_BuildMatrices(c.width, c.height, c.imageWidth, c.imageHeight);
        EXPECT_FLOAT_EQ(g.xScale, c.xScale) << c.what;
        EXPECT_FLOAT_EQ(g.yScale, c.yScale) << c.what;
        EXPECT_FLOAT_EQ(g.xOffset, c.xOffset) << c.what;
        EXPECT_FLOAT_EQ(g.yOffset, c.yOffset) << c.what;
        for (const float* m : {g.view.m, g.inverse.m})
            for (const float v : {m[0], m[5], m[12], m[13]}) EXPECT_TRUE(std::isfinite(v)) << c.what;
        // GUI (10, 20) to a pixel and back.
        const float px = 10 * g.view.m[0] + g.view.m[12] + c.width * 0.5f;
        const float py = 20 * g.view.m[5] + g.view.m[13] + c.height * 0.5f;
        GUI_SetInverseMatrix(g.inverse.m);
        float gx = 0, gy = 0;
        GUI_WindowToGUI(px, py, gx, gy);
        EXPECT_FLOAT_EQ(gx, 10) << c.what;
        EXPECT_FLOAT_EQ(gy, 20) << c.what;
    }
    // Maximised with no arguments puts the GUI origin at the back buffer's top-left corner.
    GUI_ResetView();
    GUI_SetMaximise(1, 1, kGuiOffsetNotGiven, kGuiOffsetNotGiven);
    const GuiMatrices g = GUI_BuildMatrices(1280, 720, 1280, 720);
    EXPECT_FLOAT_EQ(0 * g.xScale + g.xOffset + 640, 0);
    // display_set_gui_size ends the maximised GUI.
    GUI_SetSize(640, 360);
    EXPECT_FALSE(GUI_IsMaximised());
}

class AppSurfaceTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 1\nend\nSTRG\nend\n"));
        GR_Surface_Shutdown();
        AppSurface_Reset(32, 32, true);
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(kClearBlack);
    }
    void TearDown() override {
        End_Frame(false);
        AppSurface_Reset(0, 0, false);
        GR_Surface_Shutdown();
        GraphicsWorldTest::TearDown();
    }
};

TEST_F(AppSurfaceTest, TheSurfaceFollowsItsSettingsFrameByFrame) {
    AppSurface_Prepare();
    const int32_t id = AppSurface_Id();
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_TRUE(AppSurface_InUse());
    EXPECT_EQ(GR_Surface_GetWidth(id), 32);
    EXPECT_EQ(Window_GetGameWidth(), 32);

    // A resize waits for the next frame.
    AppSurface_RequestResize(48, 16);
    EXPECT_EQ(GR_Surface_GetWidth(id), 32);
    AppSurface_Prepare();
    EXPECT_EQ(AppSurface_Id(), id);
    EXPECT_EQ(GR_Surface_GetWidth(id), 48);
    EXPECT_EQ(GR_Surface_GetHeight(id), 16);

    // Switched off: still there until the next frame, then freed, its size the back buffer's.
    AppSurface_SetEnabled(false);
    EXPECT_TRUE(GR_Surface_Exists(id));
    AppSurface_Prepare();
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_EQ(AppSurface_Id(), kNoApplicationSurface);
    EXPECT_FALSE(AppSurface_InUse());
    EXPECT_EQ(g_ApplicationSurface.width, 64);

    // Switched on again: made anew with the size it had.
    AppSurface_SetEnabled(true);
    AppSurface_Prepare();
    EXPECT_TRUE(AppSurface_InUse());
    EXPECT_EQ(GR_Surface_GetWidth(AppSurface_Id()), 48);
    EXPECT_EQ(GR_Surface_GetHeight(AppSurface_Id()), 16);
}

TEST_F(AppSurfaceTest, TheCopyIsLetterBoxedUnblendedAndRestoresTheStates) {
    AppSurface_Prepare();
    const int32_t id = AppSurface_Id();
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    // Half-transparent red: drawn unblended it stays exactly red over the black.
    GR_Draw_Clear(0x800000FF);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_D3D_SetView(0, 0, 64, 64, 0);
    AppSurface_Draw(id, 0, 0, 64, 32, true, true);
    EXPECT_EQ(At(15, 10), kBlack);
    EXPECT_EQ(At(16, 0) >> 8, kRed >> 8);
    EXPECT_EQ(At(47, 31) >> 8, kRed >> 8);
    EXPECT_EQ(At(16, 0) & 0xFF, 0x80u);
    EXPECT_EQ(At(48, 10), kBlack);
    EXPECT_EQ(At(20, 40), kBlack);
    EXPECT_EQ(g_AppSurface.displayRect.x1, 16);
    EXPECT_EQ(g_AppSurface.displayRect.x2, 48);
    EXPECT_EQ(g_AppSurface.displayRect.y2, 64);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsAlphaBlend), 1u) << "the cache keeps its own value";
}

}  // namespace
