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

    // Draws the batch and reads the render target drawing goes to now (RGBA, rows top first).
    static std::vector<uint8_t> ReadScreen(int32_t& width, int32_t& height) {
        VertexBuilderM_Flush();
        TexturesM_GetTargetSize(width, height);
        return GraphicsM_ReadPixels(TexturesM_GetRenderTarget(0), 0, 0, width, height);
    }

private:
    OffscreenWindowSetup m_window;
};
