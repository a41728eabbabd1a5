// The window-system door of the runner (SDL2 stands in for the Win32 window, message queue and
// message boxes). Nothing outside src/SDL includes SDL headers. The door knows nothing of the
// engine: it reports what happens to the window through the callbacks the runner installs.
//
// The window-system door: the main window and its GL context, the event pump and quit reported
// through WindowEvents, the input intake reported through InputEvents (keys, mouse, fingers as
// touch devices 1..9, game-controller arrivals and departures) with the SDL-to-virtual-key table,
// joysticks and game controllers read in XInput's and DirectInput's terms (PadDevices), clipboard
// and window services, and the dialog back ends (SDL message boxes, zenity, a scripted back end for
// tests chosen by CORVANE_DIALOG_SCRIPT). In sanitized builds it keeps the GL driver's libraries
// loaded to the process's end so that the leak check can name them (DriverPin).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the main window reports. Every member may be null (nothing is done); the door's defaults
// are all null but close, which posts a quit.
struct WindowEvents {
    void (*quit)();                                // a quit event (the close button's, SIGINT, SIGTERM)
    void (*close)();                               // the close button
    void (*focus)(bool gained);
    void (*minimise)(bool minimised);              // minimised, or restored or maximised again
    void (*resize)(int32_t width, int32_t height); // the client area's new size
};
void Window_SetEvents(const WindowEvents& events);

// Starts the event subsystem once per process; safe to call again.
bool Window_InitEvents();
void Window_ShutdownEvents();

// Drains the event queue without blocking: a quit event is reported and stops the drain; window
// events are reported, keyboard and mouse events go to the input intake.
void Win32_ProcessMessages();
// Queues a quit event, seen by the next Win32_ProcessMessages. The runner's own quits (the close
// button, a fatal error, the end of a pass) are told apart from those from outside.
void Win32_PostQuit();
// A quit from outside (a signal's watcher), from any thread: only the queue, which has its own lock,
// is touched.
void Window_PostQuitFromAnyThread();
// Drops the runner's own quits still queued, leaving quits from outside and every other event.
void Window_DiscardOwnQuits();

// The main window's caption ("" before one is set); setting it also titles the window.
const std::string& Window_GetCaption();
void Window_SetCaption(const std::string& caption);
// Titles the main window without changing the caption that window_get_caption and the dialogs
// read; the next caption set titles the window again. The title it shows ("" without a window).
void Window_SetTitle(const std::string& title);
std::string Window_GetTitle();

// Shows a modal message box with an OK button; false when no display can show one.
bool Window_ShowMessageBox(const std::string& title, const std::string& text);

// ---------------------------------------------------------------------------------------------
// The main window.

// The window's style as it is created.
struct WindowStyle {
    bool borderless = false;
    bool resizable = false;
    bool fullscreen = false;  // fullscreen on the desktop's mode
};
// The frame the window manager put around the client area (0 where it reports none).
struct WindowFrame {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// Starts the video subsystem (once; safe to call again); false when there is no display.
bool Window_StartVideo();
// Creates the main window hidden with a client area of width x height, untitled; the GL driver it
// loads stays loaded. False when the window system makes none.
bool MainWindow_Open(int32_t width, int32_t height, const WindowStyle& style, WindowFrame& frame);
// Destroys the GL context and the window and stops the video subsystem.
void MainWindow_Close();
bool MainWindow_Exists();
// The window system's id of the main window, as its events carry it; 0 without one.
uint32_t MainWindow_Id();
// Shows the window and pumps messages once (the first presented frame).
void MainWindow_Show();
// True while the window is shown.
bool MainWindow_IsVisible();
// The title the window system shows ("" without a window).
std::string MainWindow_GetTitle();
// Resizes the client area, keeping the window's top-left corner; the size is fitted into the
// size limits (MainWindow_ApplySizeLimits).
void MainWindow_SetClientSize(int32_t width, int32_t height);
// Switches between fullscreen on the desktop's mode and the windowed style.
void MainWindow_ApplyFullscreen(bool fullscreen);
// Shows or hides the pointer over the window.
void MainWindow_ShowCursor(bool show);
// The desktop's size; false when the window system cannot tell.
bool Window_GetScreenSize(int32_t& width, int32_t& height);
// Puts the window in the middle of the screen; the window's top-left corner on the desktop.
void MainWindow_Centre();
void MainWindow_SetPosition(int32_t x, int32_t y);
bool MainWindow_GetPosition(int32_t& x, int32_t& y);
// True while the window has the keyboard focus.
bool MainWindow_IsActive();
// Shows the main window (restoring it when minimised), raises it and gives it the focus, then puts
// it on top of every window for a moment so that no other program's window stays over it
// (nothing without one).
void MainWindow_BringToFront();
// Gives the main window the keyboard focus (nothing without one); asked while the window is
// hidden, the focus comes when MainWindow_Show shows it.
void MainWindow_SetFocus();
// Minimises the main window, or restores it from being minimised (nothing without one).
void MainWindow_SetMinimised(bool minimised);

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
// The OpenGL context on the main window (the runner hands these, with the window and display
// calls above, to the graphics back end through its DisplayHost table).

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
