/*
 * Serves the window built-ins from values kept here, from the shared g_MainWindow and
 * g_WindowResize records, and from calls into the window system. Mouse readings start as the
 * window position of a device and are mapped to room or port coordinates on request. Position,
 * limits and cursor shape go straight to the window, while a size is only recorded as a request,
 * with a countdown before the display follows. Width and height prefer the live window and fall
 * back to the recorded size.
 */
#include "Files/Graphics/WindowState.h"

#include <iterator>

#include "Files/IO/Input.h"
#include "Files/Room/Room.h"
#include "Files/Context/Options.h"
#include "SDL/Window.h"
#include "SDL/WindowServices.h"

namespace {
// The top byte is kept full and hidden from callers: setting 0x0000FF stores 0xFF0000FF, and
// Window_GetColour masks it back to 0x0000FF.
uint32_t s_colour = 0xFF000000;
constexpr uint32_t kColourOpaque = 0xFF000000;
constexpr uint32_t kColourMask = 0x00FFFFFF;
WindowSizeLimits s_limits;

// The cr_* values 0 down to -22, in that order.
constexpr CursorShape kCursorShapes[] = {
    CursorShape::Arrow,       // 0 cr_default
    CursorShape::None,        // -1 cr_none
    CursorShape::Arrow,       // -2 cr_arrow
    CursorShape::Cross,       // -3 cr_cross
    CursorShape::IBeam,       // -4 cr_beam
    CursorShape::None,        // -5
    CursorShape::SizeNESW,    // -6 cr_size_nesw
    CursorShape::SizeNS,      // -7 cr_size_ns
    CursorShape::SizeNWSE,    // -8 cr_size_nwse
    CursorShape::SizeWE,      // -9 cr_size_we
    CursorShape::UpArrow,     // -10 cr_uparrow
    CursorShape::Wait,        // -11 cr_hourglass
    CursorShape::Hand,        // -12 cr_drag
    CursorShape::No,          // -13 cr_nodrop
    CursorShape::No,          // -14 cr_hsplit
    CursorShape::No,          // -15 cr_vsplit
    CursorShape::No,          // -16 cr_multidrag
    CursorShape::No,          // -17 cr_sqlwait
    CursorShape::No,          // -18 cr_no
    CursorShape::AppStarting, // -19 cr_appstart
    CursorShape::Help,        // -20 cr_help
    CursorShape::Hand,        // -21 cr_handpoint
    CursorShape::SizeAll,     // -22 cr_size_all
};
// The table is indexed by the negated cursor value, so it needs 23 entries for 0 down to -22; a
// row added or dropped stops the build here instead of shifting shapes or allowing a read past the
// end.
static_assert(std::size(kCursorShapes) == 1 - kCursorLowest);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The mouse.

int32_t Window_MouseGetX() { return IO_GetDeviceX(0); }
int32_t Window_MouseGetY() { return IO_GetDeviceY(0); }

void Window_GetMouseRoomXY(int32_t& x, int32_t& y, int32_t device) {
    // Zeroed before the range check, so a device outside the range still leaves the caller with
    // defined values.
    x = y = 0;
    if (device < 0 || device >= kMouseDevices) return;
    const int32_t wx = IO_GetDeviceX(device), wy = IO_GetDeviceY(device);
    if (Run_CurrentRoom == nullptr) {
        x = wx;
        y = wy;
        return;
    }
    Window_ToRoomCoords(wx, wy, x, y);
}

int32_t Window_GetMouseX(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetMouseRoomXY(x, y, device);
    return x;
}
int32_t Window_GetMouseY(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetMouseRoomXY(x, y, device);
    return y;
}

// A port that cannot map answers 0.
int32_t Window_ViewMouseGetX(int32_t port) {
    int32_t x = 0, y = 0;
    Window_ToViewCoords(port, Window_MouseGetX(), Window_MouseGetY(), x, y);
    return x;
}

int32_t Window_ViewMouseGetY(int32_t port) {
    int32_t x = 0, y = 0;
    Window_ToViewCoords(port, Window_MouseGetX(), Window_MouseGetY(), x, y);
    return y;
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    if (g_MainWindow.hasFocus) MainWindow_WarpMouse(x, y);
}

// ---------------------------------------------------------------------------------------------
// Cursor.

bool Window_CursorShapeFor(int32_t cursor, CursorShape& shape) {
    // Checked before the negated value is used as an index: -21 reads entry 21, the hand, while 1
    // or -23 leaves shape unwritten.
    if (cursor > kCursorDefault || cursor < kCursorLowest) return false;
    shape = kCursorShapes[-cursor];
    return true;
}

void Window_SetCursor(int32_t cursor) {
    g_MainWindow.cursor = cursor;
    CursorShape shape;
    // shape is uninitialised until the lookup succeeds, so it may only be used behind this test.
    if (Window_CursorShapeFor(cursor, shape) && g_Options.showCursor) MainWindow_SetCursorShape(shape);
}

int32_t Window_GetCursor() { return g_MainWindow.cursor; }

// ---------------------------------------------------------------------------------------------
// Colour, limits, size and position.

void Window_SetColour(uint32_t colour) { s_colour = colour | kColourOpaque; }
uint32_t Window_GetColour() { return s_colour & kColourMask; }

void Window_SetMinWidth(int32_t width) {
    // The whole record is sent after one field changes, so the other three limits stay in force;
    // the three setters below work alike.
    s_limits.minWidth = width;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMinHeight(int32_t height) {
    s_limits.minHeight = height;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMaxWidth(int32_t width) {
    s_limits.maxWidth = width;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMaxHeight(int32_t height) {
    s_limits.maxHeight = height;
    MainWindow_ApplySizeLimits(s_limits);
}
const WindowSizeLimits& Window_GetSizeLimits() { return s_limits; }

int32_t Window_GetWidth() {
    int32_t w = 0, h = 0;
    return MainWindow_GetClientSize(w, h) ? w : g_MainWindow.clientWidth;
}
int32_t Window_GetHeight() {
    int32_t w = 0, h = 0;
    return MainWindow_GetClientSize(w, h) ? h : g_MainWindow.clientHeight;
}
int32_t Window_GetX() {
    int32_t x = 0, y = 0;
    MainWindow_GetClientPosition(x, y);
    return x;
}
int32_t Window_GetY() {
    int32_t x = 0, y = 0;
    MainWindow_GetClientPosition(x, y);
    return y;
}

void Window_SetPosition(int32_t x, int32_t y) { MainWindow_SetClientPosition(x, y); }

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // Recorded before the early return below, so a request made in fullscreen or for the current
    // size is still remembered.
    g_WindowResize.width = width;
    g_WindowResize.height = height;
    const bool same = width == g_MainWindow.clientWidth && height == g_MainWindow.clientHeight;
    if (same || Window_GetFullscreen()) return;
    // A fullscreen change due next frame goes first; a longer wait set elsewhere is kept.
    const int32_t countdown = Window_GetResetCountdown();
    // A running wait of the resize length or less starts again from the full length, so size calls
    // in quick succession share one wait.
    if (countdown != kFullscreenCountdownFrames && countdown <= kResizeCountdownFrames)
        Window_SetResetCountdown(kResizeCountdownFrames);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_WindowResize.pending = true;
}

void Window_Center() {
    int32_t screenWidth = 0, screenHeight = 0;
    if (!MainWindow_Exists() || !Window_GetScreenSize(screenWidth, screenHeight)) return;
    // Half the leftover space goes on each side: a 1920 wide screen and an 816 wide frame give
    // (1920 - 816) / 2 = 552. A window larger than the screen gets a negative position.
    MainWindow_SetOuterPosition((screenWidth - g_MainWindow.outerWidth) / 2,
                                (screenHeight - g_MainWindow.outerHeight) / 2);
}

int32_t Window_GetVisibleRects() { return 0; }

void Window_ResetState() {
    Window_ResetDisplayState();
    // Only the record returns to its defaults; the limits are not sent to the window from here.
    s_limits = WindowSizeLimits{};
}
