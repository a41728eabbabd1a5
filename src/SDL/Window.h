// The window-system door of the runner (SDL2 stands in for the Win32 window, message queue and
// message boxes). Nothing outside src/SDL includes SDL headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts the event subsystem once per process; safe to call again.
bool Window_InitEvents();
void Window_ShutdownEvents();

// Drains the event queue without blocking: a quit event clears Run_Running and stops the drain;
// window, keyboard and mouse events go to the main window's handling.
void Win32_ProcessMessages();
// Queues a quit event, seen by the next Win32_ProcessMessages.
void Win32_PostQuit();

// The main window's caption ("" before one is set); setting it also titles the window.
const std::string& Window_GetCaption();
void Window_SetCaption(const std::string& caption);

// Shows a modal message box with an OK button; false when no display can show one.
bool Window_ShowMessageBox(const std::string& title, const std::string& text);

// ---------------------------------------------------------------------------------------------
// The main window.

// The game's window size fitted to a screen of screenWidth x screenHeight: a window too wide or
// too tall for it is cut to fit, in proportion when the header asks to keep the aspect ratio.
struct WindowSize {
    int32_t width;
    int32_t height;
};
WindowSize MainWindow_FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight,
                                  uint32_t infoFlags);

// Creates the main window hidden, with the header's size (fitted to the screen), style flags and
// display name, and sets the cursor. Headless runs keep only the size and caption. False, with the
// failure on OutputConsole, when no window could be made; start-up goes on without one.
bool MainWindow_Create(int width, int height);
void MainWindow_Destroy();
bool MainWindow_Exists();
// The window system's id of the main window, as its events carry it; 0 without one.
uint32_t MainWindow_Id();
// Shows the window and pumps messages once (the first presented frame).
void MainWindow_Show();
// The client size: as kept by the window state (0 x 0 before creation).
int MainWindow_Width();
int MainWindow_Height();
// The title the window system shows ("" without a window).
std::string MainWindow_GetTitle();
// Resizes the client area, keeping the window's top-left corner.
void MainWindow_SetClientSize(int32_t width, int32_t height);
// Switches between fullscreen on the desktop's mode and the windowed style.
void MainWindow_ApplyFullscreen(bool fullscreen);
// The desktop's size; false when the window system cannot tell.
bool Window_GetScreenSize(int32_t& width, int32_t& height);
// Puts the window in the middle of the screen; the window's top-left corner on the desktop.
void MainWindow_Centre();
void MainWindow_SetPosition(int32_t x, int32_t y);
bool MainWindow_GetPosition(int32_t& x, int32_t& y);
// True while the window has the keyboard focus.
bool MainWindow_IsActive();

// Display modes of the first display: the current one, every one it offers, and the mode the
// window takes when full screen (false when the window system refuses it).
struct WindowDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // of the pixel format, as the window system reports it
    int32_t frequency = 0;     // 0 when unknown
};
bool Window_GetDisplayMode(WindowDisplayMode& mode);
std::vector<WindowDisplayMode> Window_GetDisplayModes();
bool MainWindow_SetDisplayMode(const WindowDisplayMode& mode);
// The pointer on the desktop; moving it.
bool Window_GetGlobalMouse(int32_t& x, int32_t& y);
void Window_WarpMouseGlobal(int32_t x, int32_t y);

// ---------------------------------------------------------------------------------------------
// The OpenGL context on the main window (the graphics back end's only way to the window system).

// Creates and makes current a core-profile context of the given version; false without a window
// or when the driver offers none. software asks for Mesa's software rasteriser.
bool MainWindow_CreateGLContext(int major, int minor, bool software = false);
void MainWindow_DestroyGLContext();
// An entry point of the current context's driver, or null.
void* Window_GLGetProcAddress(const char* name);
// Presents the default framebuffer.
void MainWindow_SwapBuffers();
// 1: wait for one vertical blank per present; 0: do not wait. False when the driver refuses.
bool MainWindow_SetSwapInterval(int interval);
// The default framebuffer's size in pixels.
void MainWindow_GetDrawableSize(int32_t& width, int32_t& height);
