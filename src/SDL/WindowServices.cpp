/*
 * Each call looks up the main window afresh through Main() and forwards to SDL, so no window
 * pointer is held between calls. When the lookup gives null, the calls change nothing and answer
 * false, empty, null or a scale of 1. The cursor is the one piece of state kept here: s_cursor
 * holds the last one made so that its successor can free it.
 */
#include "SDL/WindowServices.h"

#include <SDL.h>

#include "SDL/Window.h"

namespace {

// An id of 0 means no main window. SDL also answers null for an id it no longer knows, so callers
// have just one case to test.
SDL_Window* Main() {
    const uint32_t id = MainWindow_Id();
    return id != 0 ? SDL_GetWindowFromID(id) : nullptr;
}

// The window system has no up-arrow or help cursor; the arrow stands in for both.
SDL_SystemCursor SystemCursorFor(CursorShape shape) {
    switch (shape) {
        case CursorShape::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorShape::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorShape::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorShape::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorShape::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorShape::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorShape::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        case CursorShape::Hand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorShape::No: return SDL_SYSTEM_CURSOR_NO;
        case CursorShape::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
        case CursorShape::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The cursor made last. Cursors go with the video session; freeing one that is gone is
// harmless (only the session's own cursors are freed), but its address may have been handed out
// again, to the cursor just made.
SDL_Cursor* s_cursor = nullptr;

}  // namespace

// On false the two outputs are left as the caller set them.
bool MainWindow_GetClientSize(int32_t& width, int32_t& height) {
    SDL_Window* window = Main();
    if (window == nullptr) return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

bool MainWindow_GetClientPosition(int32_t& x, int32_t& y) {
    SDL_Window* window = Main();
    if (window == nullptr) return false;
    SDL_GetWindowPosition(window, &x, &y);
    return true;
}

void MainWindow_SetClientPosition(int32_t x, int32_t y) {
    if (SDL_Window* window = Main()) SDL_SetWindowPosition(window, x, y);
}

void MainWindow_SetOuterPosition(int32_t x, int32_t y) {
    SDL_Window* window = Main();
    if (window == nullptr) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL positions the client area, so the frame's left and top borders are added: with borders
    // of 8 and 30, a frame at (100, 100) puts the client area at (108, 130). If SDL can't tell the
    // border sizes, the offsets are 0.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = 0;
    SDL_SetWindowPosition(window, x + left, y + top);
}

void MainWindow_SetCursorShape(CursorShape shape) {
    if (Main() == nullptr) return;
    if (shape == CursorShape::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* cursor = SDL_CreateSystemCursor(SystemCursorFor(shape));
    if (cursor == nullptr) return;
    // The new cursor is set before the old one is freed, so the cursor in use is never the one
    // being freed. A failed creation returned earlier and leaves the old one in place.
    SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
    if (s_cursor != nullptr && s_cursor != cursor) SDL_FreeCursor(s_cursor);
    s_cursor = cursor;
}

void MainWindow_WarpMouse(int32_t x, int32_t y) {
    if (SDL_Window* window = Main()) SDL_WarpMouseInWindow(window, x, y);
}

bool MainWindow_HasKeyboardFocus() {
    SDL_Window* window = Main();
    // SDL answers null when none of its windows has the focus; without the null test, a missing
    // main window would compare equal to that.
    return window != nullptr && SDL_GetKeyboardFocus() == window;
}

float MainWindow_PixelScale() {
    SDL_Window* window = Main();
    if (window == nullptr) return 1.0f;
    int w = 0, h = 0, pixels = 0;
    SDL_GetWindowSize(window, &w, &h);
    MainWindow_GetDrawableSize(pixels, h);
    // A window 800 units wide with 1600 drawable pixels gives 2. The width test also keeps a zero
    // width out of the division.
    return w > 0 && pixels > 0 ? static_cast<float>(pixels) / static_cast<float>(w) : 1.0f;
}

void* MainWindow_NativeHandle() { return Main(); }
void* MainWindow_GraphicsContext() { return Main() != nullptr ? SDL_GL_GetCurrentContext() : nullptr; }

// The clipboard belongs to the video subsystem, which only a window starts.
bool Clipboard_HasSystemText() { return Main() != nullptr && SDL_HasClipboardText() == SDL_TRUE; }

std::string Clipboard_GetSystemText() {
    if (Main() == nullptr) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    // SDL allocated the text, so it must go back through SDL_free, and only after the copy is
    // made.
    SDL_free(text);
    return copy;
}

bool Clipboard_SetSystemText(const char* text) {
    if (Main() == nullptr) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}
