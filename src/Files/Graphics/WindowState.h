// Window state: what the main window and the window built-ins share about the main window (the
// display's part and the view ports live in the graphics core). Plain state only; the
// window-system calls live in src/SDL.
#pragma once
#include <cstdint>

#include "Files/Graphics/Display.h"
#include "Files/Graphics/ViewPorts.h"
#include "SDL/WindowServices.h"  // CursorShape, WindowSizeLimits

// The mouse. Window positions are those of mouse device 0.
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
// The room position of a mouse device 0..9 ((0, 0) for others): through the ports while a room
// runs, else the window position.
void Window_GetMouseRoomXY(int32_t& x, int32_t& y, int32_t device);
// One coordinate of the same.
int32_t Window_GetMouseX(int32_t device);
int32_t Window_GetMouseY(int32_t device);
// Device 0 through one port; 0 when the port cannot map.
int32_t Window_ViewMouseGetX(int32_t port);
int32_t Window_ViewMouseGetY(int32_t port);
// Moves the pointer to a client position, only while the window has the focus.
void Window_SetMousePosition(int32_t x, int32_t y);


// The shape of a cr_* value; false for values outside -22..0, which change nothing.
bool Window_CursorShapeFor(int32_t cursor, CursorShape& shape);
// Stores the value; a value with a shape becomes the window's cursor when the display-cursor
// option is on.
void Window_SetCursor(int32_t cursor);
int32_t Window_GetCursor();

// Caption colour and the border-drag limits (0 or less: no limit).
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetMinWidth(int32_t width);
void Window_SetMinHeight(int32_t height);
void Window_SetMaxWidth(int32_t width);
void Window_SetMaxHeight(int32_t height);
const WindowSizeLimits& Window_GetSizeLimits();

// The client area's size and screen position; without a window, the size kept for it and 0, 0.
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetX();
int32_t Window_GetY();
// Moves the client area's top-left corner, keeping the size.
void Window_SetPosition(int32_t x, int32_t y);
// A size request (both positive, else ignored): kept, and unless it is the current size or the
// window is fullscreen, the display follows after the resize countdown.
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the window with its frame on the desktop.
void Window_Center();
int32_t Window_GetVisibleRects();

// Forgets the window, the requests and the fullscreen state (start of a pass, and tests).
void Window_ResetState();
