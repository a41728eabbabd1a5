// What the display needs of the window it draws on and of the runner's window state. The display
// door reaches neither itself: the runner fills this table (every member) before graphics start,
// and until it does the display has no window (no device, every operation does nothing).
#pragma once
#include <cstdint>

struct DisplayHost {
    // The GL context on the main window, and the window.
    bool (*createContext)(int major, int minor);  // created and current; false without one
    void (*destroyContext)();
    void* (*getProcAddress)(const char* name);     // an entry point of the current context
    void (*swapBuffers)();
    bool (*setSwapInterval)(int interval);
    bool (*getScreenSize)(int32_t& width, int32_t& height);  // the desktop; false when unknown
    void (*showWindow)();
    void (*applyFullscreen)(bool fullscreen);
    void (*setClientSize)(int32_t width, int32_t height);

    // The window state the display reads and keeps up to date.
    bool (*isFullscreen)();
    void (*noteFullscreen)(bool fullscreen);
    void (*setWindowedSize)(int32_t width, int32_t height);  // the size to go back to; -1, -1 none
    void (*getWindowedSize)(int32_t& width, int32_t& height);
    void (*getGameSize)(int32_t& width, int32_t& height);
    bool (*resetDueNextFrame)();            // a display reset comes next frame: present skips the swap
    void (*setDisplayChanging)(bool changing);
};

// Installs the table; it is copied.
void DisplayM_SetHost(const DisplayHost& host);
