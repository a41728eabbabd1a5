#include "SDL/Window.h"

#include <SDL.h>

#include <cstdlib>

#include "Files/Function/Function_Window.h"
#include "Files/IO/Input.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/WindowState.h"
#include "SDL/DriverPin.h"
#include "SDL/InputIntake.h"

namespace {
bool s_eventsUp = false;
bool s_quitPosted = false;  // by a handler during the current drain
bool s_videoUp = false;
std::string s_caption;
SDL_Window* s_window = nullptr;
SDL_GLContext s_glContext = nullptr;

// The height of a caption bar and two frame borders: the window manager decorates the window
// only after it exists, so fitting to the screen reserves what a standard title bar takes.
constexpr int32_t kFrameHeight = 31;

bool StartVideo() {
    if (!s_videoUp) s_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return s_videoUp;
}

void StopVideo() {
    if (!s_videoUp) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoUp = false;
}

// ---------------------------------------------------------------------------------------------
// Event handling: the window procedure's share that SDL delivers as events.

void OnWindowEvent(const SDL_WindowEvent& e) {
    if (s_window == nullptr || e.windowID != SDL_GetWindowID(s_window)) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Win32_PostQuit();  // the window itself stays until shutdown
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys and buttons held across a focus change would never see their release.
            IO_Clear();
            g_MainWindow.hasFocus = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (!g_MainWindow.hasFocus) Platform_RequestPauseEvent();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            g_MainWindow.minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            g_MainWindow.minimised = false;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!g_MainWindow.minimised) Window_OnClientResized(e.data1, e.data2);
            break;
        default:
            break;
    }
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
        default: InputIntake_HandleEvent(event); break;
    }
}

}  // namespace

bool Window_InitEvents() {
    if (s_eventsUp) return true;
    // SIGINT and SIGTERM arrive as quit events, like a closed window.
    s_eventsUp = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    return s_eventsUp;
}

void Window_ShutdownEvents() {
    if (!s_eventsUp) return;
    MainWindow_Destroy();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    SDL_Quit();
    s_eventsUp = false;
}

void Win32_ProcessMessages() {
    if (!s_eventsUp) return;
    // A drain ends at the events queued when it began; a quit that a handler posts (the close
    // button) is seen by a second drain, as the same pump would see it on Windows.
    for (int drain = 0; drain < 2; ++drain) {
        s_quitPosted = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                Run_Running = false;
                return;  // later events stay queued
            }
            HandleEvent(event);
        }
        if (!s_quitPosted) return;
    }
}

void Win32_PostQuit() {
    if (!s_eventsUp) return;
    s_quitPosted = true;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

const std::string& Window_GetCaption() { return s_caption; }
void Window_SetCaption(const std::string& caption) {
    s_caption = caption;
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, s_caption.c_str());
}

// ---------------------------------------------------------------------------------------------
// The main window.

WindowSize MainWindow_FitToScreen(int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight,
                                  uint32_t infoFlags) {
    const bool keepAspect = (infoFlags & kInfoKeepAspectRatio) != 0;
    if (w > screenWidth) {
        if (keepAspect)
            h = static_cast<int32_t>(static_cast<float>(h) * (static_cast<float>(screenWidth) / static_cast<float>(w)));
        w = screenWidth;
    }
    const int32_t available = screenHeight - ((infoFlags & kInfoBorderless) != 0 ? 0 : kFrameHeight);
    if (h > available) {
        if (keepAspect)
            w = static_cast<int32_t>(static_cast<float>(available) / static_cast<float>(h) * static_cast<float>(w));
        h = available;
    }
    return {w, h};
}

bool Window_GetScreenSize(int32_t& width, int32_t& height) {
    SDL_DisplayMode mode;
    if (!s_videoUp || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

void MainWindow_Centre() {
    if (s_window != nullptr) SDL_SetWindowPosition(s_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void MainWindow_SetPosition(int32_t x, int32_t y) {
    if (s_window != nullptr) SDL_SetWindowPosition(s_window, x, y);
}

bool MainWindow_GetPosition(int32_t& x, int32_t& y) {
    if (s_window == nullptr) return false;
    SDL_GetWindowPosition(s_window, &x, &y);
    return true;
}

bool MainWindow_IsActive() {
    return s_window != nullptr && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

namespace {
WindowDisplayMode ModeOf(const SDL_DisplayMode& m) {
    return {m.w, m.h, static_cast<int32_t>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}
}  // namespace

bool Window_GetDisplayMode(WindowDisplayMode& mode) {
    SDL_DisplayMode current;
    if (!s_videoUp || SDL_GetCurrentDisplayMode(0, &current) != 0) return false;
    mode = ModeOf(current);
    return true;
}

// Some drivers list no usable mode (the offscreen one lists a 0 x 0 mode): the current mode is
// always among those offered.
std::vector<WindowDisplayMode> Window_GetDisplayModes() {
    std::vector<WindowDisplayMode> modes;
    WindowDisplayMode current;
    if (!Window_GetDisplayMode(current)) return modes;
    bool listsCurrent = false;
    for (int i = 0, count = SDL_GetNumDisplayModes(0); i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        modes.push_back(ModeOf(m));
        const WindowDisplayMode& added = modes.back();
        listsCurrent = listsCurrent || (added.width == current.width && added.height == current.height &&
                                        added.bitsPerPixel == current.bitsPerPixel);
    }
    if (!listsCurrent) modes.push_back(current);
    return modes;
}

bool MainWindow_SetDisplayMode(const WindowDisplayMode& mode) {
    SDL_DisplayMode m;
    if (s_window == nullptr || SDL_GetCurrentDisplayMode(0, &m) != 0) return false;
    m.w = mode.width;
    m.h = mode.height;
    m.refresh_rate = mode.frequency;
    return SDL_SetWindowDisplayMode(s_window, &m) == 0;
}

bool Window_GetGlobalMouse(int32_t& x, int32_t& y) {
    if (!s_videoUp) return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void Window_WarpMouseGlobal(int32_t x, int32_t y) {
    if (s_videoUp) SDL_WarpMouseGlobal(x, y);
}

bool MainWindow_Create(int width, int height) {
    MainWindow_Destroy();
    Window_SetGameSize(width, height);
    g_MainWindow.clientWidth = width;
    g_MainWindow.clientHeight = height;
    if (g_CommandLine.headless) {
        Window_SetCaption(g_GameHeader.displayName);
        return true;
    }
    if (!StartVideo()) {
        OutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    const uint32_t flags = g_GameHeader.infoFlags;
    int32_t screenWidth = width, screenHeight = height;
    Window_GetScreenSize(screenWidth, screenHeight);
    const WindowSize size = MainWindow_FitToScreen(width, height, screenWidth, screenHeight, flags);
    g_MainWindow.clientWidth = size.width;
    g_MainWindow.clientHeight = size.height;

    g_MainWindow.borderless = (flags & kInfoBorderless) != 0;
    g_MainWindow.resizable = !g_MainWindow.borderless && (flags & kInfoSizeable) != 0;
    Uint32 style = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (g_MainWindow.borderless) style |= SDL_WINDOW_BORDERLESS;
    if (g_MainWindow.resizable) style |= SDL_WINDOW_RESIZABLE;
    if ((flags & kInfoFullscreen) != 0) {
        Window_SetWindowedSize(width, height);
        Window_NoteFullscreen(true);
        style |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    // The context's pixel format is fixed with the window; frames are drawn into a render target
    // of their own, so the window needs colour only.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    DebugConsole->Output("AdjustWindowRectEx\n");
    DebugConsole->Output("RegisterClassEx\n");
    DebugConsole->Output("CreateWindowEx\n");
    s_window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, style);
    if (s_window == nullptr) {
        OutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    g_MainWindow.exists = true;
    Driver_PinLoadedLibraries();  // the window loaded the GL driver already
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(s_window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    g_MainWindow.outerWidth = size.width + left + right;
    g_MainWindow.outerHeight = size.height + top + bottom;
    Window_SetCaption(g_GameHeader.displayName);

    const bool showCursor = (flags & kInfoShowCursor) != 0 && g_Options.showCursor;
    SDL_ShowCursor(showCursor ? SDL_ENABLE : SDL_DISABLE);
    g_MainWindow.cursor = showCursor ? kCursorDefault : kCursorNone;
    return true;
}

void MainWindow_Destroy() {
    MainWindow_DestroyGLContext();
    if (s_window != nullptr) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    StopVideo();
    Window_ResetState();
}

bool MainWindow_Exists() { return s_window != nullptr; }
uint32_t MainWindow_Id() { return s_window != nullptr ? SDL_GetWindowID(s_window) : 0; }

void MainWindow_Show() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    Win32_ProcessMessages();
}

int MainWindow_Width() { return g_MainWindow.clientWidth; }
int MainWindow_Height() { return g_MainWindow.clientHeight; }

std::string MainWindow_GetTitle() { return s_window != nullptr ? SDL_GetWindowTitle(s_window) : ""; }

void MainWindow_SetClientSize(int32_t width, int32_t height) {
    if (s_window == nullptr || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(s_window, width, height);
}

void MainWindow_ApplyFullscreen(bool fullscreen) {
    if (s_window == nullptr) return;
    SDL_SetWindowFullscreen(s_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// ---------------------------------------------------------------------------------------------
// The OpenGL context.

bool MainWindow_CreateGLContext(int major, int minor, bool software) {
    if (s_window == nullptr) return false;
    MainWindow_DestroyGLContext();
    // Mesa reads the variable when the driver opens a screen for the context.
    if (software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, software ? 0 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    s_glContext = SDL_GL_CreateContext(s_window);
    if (s_glContext == nullptr) return false;
    if (SDL_GL_MakeCurrent(s_window, s_glContext) != 0) {
        MainWindow_DestroyGLContext();
        return false;
    }
    Driver_PinLoadedLibraries();
    return true;
}

void MainWindow_DestroyGLContext() {
    if (s_glContext == nullptr) return;
    SDL_GL_MakeCurrent(s_window, nullptr);
    SDL_GL_DeleteContext(s_glContext);
    s_glContext = nullptr;
}

void* Window_GLGetProcAddress(const char* name) {
    return s_glContext != nullptr ? SDL_GL_GetProcAddress(name) : nullptr;
}

void MainWindow_SwapBuffers() {
    if (s_glContext != nullptr) SDL_GL_SwapWindow(s_window);
}

bool MainWindow_SetSwapInterval(int interval) {
    return s_glContext != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
}

void MainWindow_GetDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (s_window != nullptr) SDL_GL_GetDrawableSize(s_window, &width, &height);
}
