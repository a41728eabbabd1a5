#include "Files/Runner/WindowState.h"

ViewPort g_ViewPorts[kViewPortCount];
MainWindowState g_MainWindow;
WindowResizeRequest g_WindowResize;
bool g_DisplayChanging = false;

namespace {
int32_t s_gameWidth = 0;
int32_t s_gameHeight = 0;
bool s_fullscreen = false;
int32_t s_windowedWidth = -1;
int32_t s_windowedHeight = -1;
}  // namespace

void Window_ClearViewPorts() {
    for (ViewPort& v : g_ViewPorts) v = ViewPort{};
}

void Window_SetGameSize(int32_t width, int32_t height) {
    s_gameWidth = width;
    s_gameHeight = height;
}
int32_t Window_GetGameWidth() { return s_gameWidth; }
int32_t Window_GetGameHeight() { return s_gameHeight; }

bool Window_GetFullscreen() { return s_fullscreen; }

void Window_SetFullscreen(bool fullscreen) {
    if (fullscreen == s_fullscreen) return;
    if (fullscreen) Window_SetWindowedSize(g_MainWindow.clientWidth, g_MainWindow.clientHeight);
    s_fullscreen = fullscreen;
    g_WindowResize.countdown = kFullscreenCountdownFrames;
}

void Window_NoteFullscreen(bool fullscreen) { s_fullscreen = fullscreen; }

int32_t Window_GetWindowedWidth() { return s_windowedWidth; }
int32_t Window_GetWindowedHeight() { return s_windowedHeight; }
void Window_SetWindowedSize(int32_t width, int32_t height) {
    s_windowedWidth = width;
    s_windowedHeight = height;
}

void Window_OnClientResized(int32_t width, int32_t height) {
    if (g_DisplayChanging || s_fullscreen) return;
    // The window system reports the size the window was created with as a change too; only a
    // different size is the user's request.
    if (width == g_MainWindow.clientWidth && height == g_MainWindow.clientHeight) return;
    g_WindowResize.pending = true;
    const bool known = width != 0 && height != 0;
    g_WindowResize.width = known ? width : -1;
    g_WindowResize.height = known ? height : -1;
    g_WindowResize.countdown = kResizeCountdownFrames;
}

void Window_ResetState() {
    g_MainWindow = MainWindowState{};
    g_WindowResize = WindowResizeRequest{};
    g_DisplayChanging = false;
    s_fullscreen = false;
    s_windowedWidth = s_windowedHeight = -1;
}
