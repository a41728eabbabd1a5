// Window state and view ports: what the main window, the graphics back end and the window
// built-ins share about the main window. Plain state only; the window-system calls live in src/SDL.
#pragma once
#include <cstdint>

constexpr int kViewPortCount = 32;

struct ViewPort {
    bool used = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
extern ViewPort g_ViewPorts[kViewPortCount];

void Window_ClearViewPorts();

// Cursor values of the cr_* constants that the window itself sets.
enum : int32_t {
    kCursorDefault = 0,
    kCursorNone = -1,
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
    int32_t mouseCaptureCount = 0;  // mouse buttons held inside the window
    int32_t cursor = kCursorNone;   // the last cr_* value set
};
extern MainWindowState g_MainWindow;

// A size request that the main loop applies after its countdown (the display reset).
struct WindowResizeRequest {
    bool pending = false;
    int32_t width = -1;  // -1: unknown, take the window's
    int32_t height = -1;
    int32_t countdown = 0;  // frames until the display reset; 0 none
};
extern WindowResizeRequest g_WindowResize;

// Set while the graphics back end changes the display; the window ignores size changes meanwhile.
extern bool g_DisplayChanging;

// The game's own window size from the header.
void Window_SetGameSize(int32_t width, int32_t height);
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

// Forgets the window, the requests and the fullscreen state (start of a pass, and tests).
void Window_ResetState();
