/*
 * Records what the window and scripts ask of the display, without touching the window itself. A
 * resize or a fullscreen change only stores the request and starts a countdown; GR_D3D_Reset later
 * hands the stored state to the back end, writes the resulting client size to g_MainWindow and
 * clears g_WindowResize.
 */
#include "Files/Graphics/Display.h"

#include "Files/Graphics/Device.h"
#include "OpenGL/DisplayHost.h"
#include "SDL/WindowServices.h"

MainWindowState g_MainWindow;
WindowResizeRequest g_WindowResize;

namespace {
DisplayState s_state;
}  // namespace

DisplayState& GR_GetDisplayState() { return s_state; }

int32_t Window_GetResetCountdown() { return s_state.resetCountdown; }
void Window_SetResetCountdown(int32_t frames) { s_state.resetCountdown = frames; }

void Window_SetGameSize(int32_t width, int32_t height) {
    s_state.gameWidth = width;
    s_state.gameHeight = height;
}
void Window_SetGameWindowedSize(int32_t width, int32_t height) {
    s_state.gameWindowedWidth = width;
    s_state.gameWindowedHeight = height;
}
int32_t Window_GetGameWidth() { return s_state.gameWidth; }
int32_t Window_GetGameHeight() { return s_state.gameHeight; }

bool Window_GetFullscreen() { return s_state.fullscreen; }

void Window_SetFullscreen(bool fullscreen) {
    // Without this, a second fullscreen request would overwrite the remembered windowed size with
    // the fullscreen one.
    if (fullscreen == s_state.fullscreen) return;
    // Taken now because the display reset overwrites the client size.
    if (fullscreen) Window_SetWindowedSize(g_MainWindow.clientWidth, g_MainWindow.clientHeight);
    s_state.fullscreen = fullscreen;
    s_state.resetCountdown = kFullscreenCountdownFrames;
}

// Leaves the countdown alone, so noting the applied mode asks for no further reset.
void Window_NoteFullscreen(bool fullscreen) { s_state.fullscreen = fullscreen; }

int32_t Window_GetWindowedWidth() { return s_state.windowedWidth; }
int32_t Window_GetWindowedHeight() { return s_state.windowedHeight; }
void Window_SetWindowedSize(int32_t width, int32_t height) {
    s_state.windowedWidth = width;
    s_state.windowedHeight = height;
}

void Window_OnClientResized(int32_t width, int32_t height) {
    if (s_state.changing || s_state.fullscreen) return;
    // The window system reports the size the window was created with as a change too; only a
    // different size is the user's request.
    if (width == g_MainWindow.clientWidth && height == g_MainWindow.clientHeight) return;
    g_WindowResize.pending = true;
    // One zero side makes both unknown: 0 by 600 is stored as -1, -1, and GR_D3D_Reset then passes
    // no size on.
    const bool known = width != 0 && height != 0;
    g_WindowResize.width = known ? width : -1;
    g_WindowResize.height = known ? height : -1;
    // Each further change restarts the wait, so a drag does not reset the display at every step.
    s_state.resetCountdown = kResizeCountdownFrames;
}

void Window_ResetDisplayState() {
    g_MainWindow = MainWindowState{};
    g_WindowResize = WindowResizeRequest{};
    // The game size is the header's, kept across passes.
    const int32_t gameWidth = s_state.gameWidth, gameHeight = s_state.gameHeight;
    // Also drops fullscreen, the countdown and the windowed size.
    s_state = DisplayState{};
    Window_SetGameSize(gameWidth, gameHeight);
    Window_SetGameWindowedSize(gameWidth, gameHeight);
}

namespace {
constexpr double kStandardDpi = 96.0;
}  // namespace

double Display_GetDeviceWidth() { return GR_Display_GetBackBufferWidth(); }
double Display_GetDeviceHeight() { return GR_Display_GetBackBufferHeight(); }
// A pixel scale of 2 gives 192.
double Display_GetDpiX() { return kStandardDpi * MainWindow_PixelScale(); }
double Display_GetDpiY() { return kStandardDpi * MainWindow_PixelScale(); }
