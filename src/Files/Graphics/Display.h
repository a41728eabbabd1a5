// The main window and the display's window state, as the graphics core keeps them: the window as
// created and as the event pump keeps it, size requests waiting for the display reset, the game
// size, full screen and the windowed size to go back to. The display state is passed to the back
// end's display calls that read or change it (GR_GetDisplayState); nothing else reaches it.
#pragma once
#include <cstdint>

struct DisplayState;

// Cursor values of the cr_* constants that the window itself sets.
enum : int32_t {
    kCursorDefault = 0,
    kCursorNone = -1,
    kCursorLowest = -22,  // cr_size_all
};

// Frames a size request waits before the display follows it, and the wait of a fullscreen change.
constexpr int32_t kResizeCountdownFrames = 10;
constexpr int32_t kFullscreenCountdownFrames = 1;

// The main window as created and as the event pump keeps it.
struct MainWindowState {
    bool exists = false;
    bool resizable = false;   // the windowed style: sizeable border
    bool borderless = false;  // the windowed style: no border or caption
    int32_t clientWidth = 0;  // at creation, then as the graphics back end applied it
    int32_t clientHeight = 0;
    int32_t outerWidth = 0;   // with the window manager's frame, when it reports one
    int32_t outerHeight = 0;
    bool hasFocus = true;
    bool minimised = false;
    int32_t cursor = kCursorNone;   // the last cr_* value set
};
extern MainWindowState g_MainWindow;

// A size request that the main loop applies after its countdown (the display reset).
struct WindowResizeRequest {
    bool pending = false;
    int32_t width = -1;  // -1: unknown, take the window's
    int32_t height = -1;
};
extern WindowResizeRequest g_WindowResize;
// Frames until the display reset follows a request, 0 for none (the main loop counts it down).
int32_t Window_GetResetCountdown();
void Window_SetResetCountdown(int32_t frames);

// The game's own window size from the header.
void Window_SetGameSize(int32_t width, int32_t height);
// The windowed size a display reset gives the window when no size is pending: the game's own size
// as the window is made; each pending size a windowed reset applies then replaces it.
void Window_SetGameWindowedSize(int32_t width, int32_t height);
int32_t Window_GetGameWidth();
int32_t Window_GetGameHeight();

// The fullscreen request. Leaving windowed mode remembers the current drawing-area size as the
// size to return to; a change sets the display-reset countdown to one frame.
bool Window_GetFullscreen();
void Window_SetFullscreen(bool fullscreen);
// The windowed size to return to from fullscreen; -1, -1 when none.
int32_t Window_GetWindowedWidth();
int32_t Window_GetWindowedHeight();
void Window_SetWindowedSize(int32_t width, int32_t height);
// Sets the fullscreen flag as the display applied it, without a request.
void Window_NoteFullscreen(bool fullscreen);

// A resize of the client area seen by the window: nothing while the display changes, in
// fullscreen, or when the size is the current one; else a request with the full countdown.
void Window_OnClientResized(int32_t width, int32_t height);


// The record the back end's display calls take.
DisplayState& GR_GetDisplayState();
// Forgets the window, the request and the display state (start of a pass, and tests).
void Window_ResetDisplayState();

// The back buffer's size.
double Display_GetDeviceWidth();
double Display_GetDeviceHeight();
// Pixels per logical inch: 96 scaled by the display's pixel density.
double Display_GetDpiX();
double Display_GetDpiY();
