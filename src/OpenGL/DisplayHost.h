// What the display needs of the window it draws on, and the window state it reads and keeps. The
// display door reaches no window itself: the runner fills the host table (every member) before
// graphics start, and until it does the display has no window (no device, every operation does
// nothing). The window state is the engine's record, passed to each display call that needs it.
#pragma once
#include <cstdint>
#include <vector>

// A display mode of the first display.
struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // of the pixel format, as the window system reports it
    int32_t frequency = 0;     // 0 when unknown
};

struct DisplayHost {
    // The GL context on the main window, and the window.
    // Created and current; false without one. software asks for Mesa's software rasteriser.
    bool (*createContext)(int major, int minor, bool software);
    void (*destroyContext)();
    void* (*getProcAddress)(const char* name);     // an entry point of the current context
    void (*swapBuffers)();
    bool (*setSwapInterval)(int interval);
    bool (*getScreenSize)(int32_t& width, int32_t& height);  // the desktop; false when unknown
    void (*showWindow)();
    void (*applyFullscreen)(bool fullscreen);
    void (*setClientSize)(int32_t width, int32_t height);
    void (*centreWindow)();                        // in the middle of the screen
    bool (*isWindowActive)();                      // the window has the keyboard focus

    // Display modes: the current one (false when the window system cannot tell), every one the
    // display offers (the current one among them), and the mode the window takes in full screen
    // (false when the window system refuses it).
    bool (*getDisplayMode)(DisplayMode& mode);
    void (*getDisplayModes)(std::vector<DisplayMode>& modes);
    bool (*setDisplayMode)(const DisplayMode& mode);
    // The pointer on the desktop (false when unknown), and moving it there.
    bool (*getGlobalMouse)(int32_t& x, int32_t& y);
    void (*warpGlobalMouse)(int32_t x, int32_t y);
};

// The window state the display reads and keeps up to date; the graphics core owns it.
struct DisplayState {
    bool fullscreen = false;
    int32_t windowedWidth = -1;  // the size to go back to from full screen; -1, -1 none
    int32_t windowedHeight = -1;
    int32_t gameWidth = 0;  // the game's own window size
    int32_t gameHeight = 0;
    // The windowed size a reset without a pending size gives the window: the game's own size at
    // first, then each pending size a windowed reset applied in its place.
    int32_t gameWindowedWidth = 0;
    int32_t gameWindowedHeight = 0;
    // Frames until the display reset, 0 for none; at 1 the reset comes next frame and present
    // skips the swap (the back buffer is about to change size).
    int32_t resetCountdown = 0;
    bool changing = false;  // set while the display changes: the window ignores size changes
};

// Installs the table; it is copied.
void DisplayM_SetHost(const DisplayHost& host);
// The table in use (tests change one entry of it and install it again).
DisplayHost DisplayM_GetHost();
