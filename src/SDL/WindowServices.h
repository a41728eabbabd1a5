// Window-system services beyond creating the main window: its placement, size limits, cursor and
// pointer, focus, the native handles, and the clipboard. Every call does nothing (and answers
// false or empty) when there is no main window or no display.
#pragma once
#include <cstdint>
#include <string>

// The system cursors the cr_* values pick from.
enum class CursorShape {
    Arrow, None, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No, AppStarting, Help,
    SizeAll,
};

// Limits of a border drag in client pixels; 0 or less is no limit.
struct WindowSizeLimits {
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

bool MainWindow_GetClientSize(int32_t& width, int32_t& height);
bool MainWindow_GetClientPosition(int32_t& x, int32_t& y);
// Places the client area's top-left corner.
void MainWindow_SetClientPosition(int32_t x, int32_t y);
// Places the window's frame (the client area then lies inside it).
void MainWindow_SetOuterPosition(int32_t x, int32_t y);
// The limits bound later resizes, a border drag or a size asked for; the window keeps the size it
// has until then, inside them or not.
void MainWindow_ApplySizeLimits(const WindowSizeLimits& limits);
void MainWindow_SetCursorShape(CursorShape shape);
void MainWindow_WarpMouse(int32_t x, int32_t y);
// The window that has the keyboard focus is the main window.
bool MainWindow_HasKeyboardFocus();
// Drawable pixels per window unit (1 on ordinary displays, 2 on doubled ones).
float MainWindow_PixelScale();
// The window system's objects, for scripts that hand them to extensions; null without them.
void* MainWindow_NativeHandle();
void* MainWindow_GraphicsContext();

// The clipboard's text as UTF-8.
bool Clipboard_HasSystemText();
std::string Clipboard_GetSystemText();
// An empty text empties the clipboard. False when there is no clipboard to write.
bool Clipboard_SetSystemText(const char* text);
