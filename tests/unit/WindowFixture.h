// A main window on SDL's offscreen video driver (no display needed), created the way start-up
// creates it, and torn down with the state it touched.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "Files/Graphics/Graphics.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "SDL/Window.h"

// The set-up both window fixtures share: the offscreen driver, the runner's state the window
// touches saved and restored, and the window with its graphics device.
class OffscreenWindowSetup {
public:
    void Begin() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("LP_NUM_THREADS", "2", 0);  // GL tests run side by side
        m_header = g_GameHeader;
        m_options = g_Options;
        m_commandLine = g_CommandLine;
        g_CommandLine.headless = false;
        ASSERT_TRUE(Window_InitEvents());
    }
    void End() {
        GR_D3D_Shutdown();
        MainWindow_Destroy();
        Window_ShutdownEvents();
        Run_Running = false;
        g_GameHeader = m_header;
        g_Options = m_options;
        g_CommandLine = m_commandLine;
    }

    // Creates the window for a header of this size, flags and display name.
    static bool CreateWindow(int width, int height, uint32_t infoFlags = 0, const char* name = "Window Test") {
        g_GameHeader.infoFlags = infoFlags;
        g_GameHeader.displayName = name;
        return MainWindow_Create(width, height);
    }
    // The window and the graphics device on it, as start-up makes them.
    static void OpenDevice(int width, int height, uint32_t infoFlags = 0) {
        ASSERT_TRUE(CreateWindow(width, height, infoFlags));
        ASSERT_TRUE(GR_D3D_Init(width, height, infoFlags));
        ASSERT_TRUE(DisplayM_HasDevice()) << "no OpenGL 3.3 core context on this machine";
    }

private:
    GameHeader m_header;
    GameOptions m_options;
    RunnerCommandLine m_commandLine;
};

class OffscreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { m_setup.Begin(); }
    void TearDown() override { m_setup.End(); }

    bool CreateWindow(int width, int height, uint32_t infoFlags = 0, const char* name = "Window Test") {
        return OffscreenWindowSetup::CreateWindow(width, height, infoFlags, name);
    }
    void OpenDevice(int width, int height, uint32_t infoFlags = 0) { OffscreenWindowSetup::OpenDevice(width, height, infoFlags); }

private:
    OffscreenWindowSetup m_setup;
};
