// A package loaded in process (VMHarness) on a real offscreen window and graphics device: the
// device exists before the package's chunks are walked, as at start-up, so its textures are made
// on it.
//
//   class MyTest : public GraphicsWorldTest {};
//   TEST_F(MyTest, Draws) {
//       ASSERT_TRUE(OpenWorld(64, 64, kPackageText));
//       ... draw, then ReadScreen() ...
//   }
#pragma once
#include <vector>

#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "VMHarness.h"
#include "WindowFixture.h"

class GraphicsWorldTest : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        m_window.Begin();
    }
    // The package goes first, while its textures' device is alive; the harness's restored state
    // then outlives the window's own restoring.
    void TearDown() override {
        VMHarness::TearDown();
        const RunnerCommandLine restored = g_CommandLine;
        const GameHeader header = g_GameHeader;
        m_window.End();
        g_CommandLine = restored;
        g_GameHeader = header;
    }

    // The window and device of this size, then the package.
    bool OpenWorld(int width, int height, const std::string& packageText) {
        OffscreenWindowSetup::OpenDevice(width, height);
        if (::testing::Test::HasFatalFailure()) return false;
        return Load(packageText);
    }

    // A frame begun on the screen cleared to the colour word (0xAABBGGRR), the drawing state at
    // its defaults; EndDrawnFrame ends it unpresented and puts the defaults back.
    static void BeginClearedFrame(uint32_t clear) {
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(clear);
        g_DrawState = DrawState{};
    }
    static void EndDrawnFrame() {
        End_Frame(false);
        g_DrawState = DrawState{};
    }

    // Draws the batch and reads the render target drawing goes to now (RGBA, rows top first).
    static std::vector<uint8_t> ReadScreen(int32_t& width, int32_t& height) {
        VertexBuilderM_Flush();
        TexturesM_GetTargetSize(width, height);
        return GraphicsM_ReadPixels(TexturesM_GetRenderTarget(0), 0, 0, width, height);
    }

    // The pixel at (x, y) of the screen as RGBA, red in the top byte; the screen is read once until
    // ForgetScreen.
    uint32_t At(int x, int y) {
        if (m_screen.empty()) m_screen = ReadScreen(m_screenWidth, m_screenHeight);
        const uint8_t* p = m_screen.data() + (size_t(y) * m_screenWidth + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    void ForgetScreen() { m_screen.clear(); }

private:
    OffscreenWindowSetup m_window;
    std::vector<uint8_t> m_screen;
    int32_t m_screenWidth = 0, m_screenHeight = 0;
};
