#include "SDL/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "Files/Support/Common.h"
#include "SDL/DriverPin.h"
#include "SDL/InputIntake.h"
#include "SDL/InputIntakeEvent.h"
#include "SDL/WindowServices.h"

namespace {
bool s_eventsUp = false;
bool s_quitPosted = false;  // by a handler during the current drain
bool s_videoUp = false;
// The event type of the runner's own quits: SDL_QUIT comes from outside (signals, the window
// manager closing the last window). SDL_QUIT serves for both when no type could be registered.
Uint32 s_ownQuitEvent = SDL_QUIT;
std::string s_caption;
SDL_Window* s_window = nullptr;
SDL_GLContext s_glContext = nullptr;

void PostQuitOnClose() { Win32_PostQuit(); }
WindowEvents s_events = {nullptr, PostQuitOnClose, nullptr, nullptr, nullptr};

// The size limits a game set: they bound a resize, as the window procedure applies them to a
// border drag, but setting one leaves the window as it is. SDL fits the window into new limits at
// once, so it is given them widened to hold the sizes the window has or is about to take.
WindowSizeLimits s_sizeLimits;

// The window system refuses a limit of 0; these stand for "none".
constexpr int kNoMinimum = 1;
constexpr int kNoMaximum = 16384;

// A size within a minimum and a maximum (0 or less: none); the minimum wins where they cross.
int32_t FitToLimits(int32_t size, int32_t minimum, int32_t maximum) {
    if (maximum > 0 && size > maximum) size = maximum;
    if (minimum > 0 && size < minimum) size = minimum;
    return size;
}

// Hands SDL the limits widened to hold both sizes given.
void HandLimitsToSdl(int32_t width1, int32_t height1, int32_t width2, int32_t height2) {
    if (s_window == nullptr) return;
    const WindowSizeLimits& l = s_sizeLimits;
    const auto lower = [](int32_t limit, int32_t a, int32_t b) {
        return limit > 0 ? std::min({limit, a, b}) : kNoMinimum;
    };
    const auto upper = [](int32_t limit, int32_t a, int32_t b, int32_t least) {
        return limit > 0 ? std::max({limit, a, b, least}) : kNoMaximum;
    };
    const int minWidth = lower(l.minWidth, width1, width2), minHeight = lower(l.minHeight, height1, height2);
    const int maxWidth = upper(l.maxWidth, width1, width2, minWidth),
              maxHeight = upper(l.maxHeight, height1, height2, minHeight);
    int heldMinWidth = 0, heldMinHeight = 0, heldMaxWidth = 0, heldMaxHeight = 0;
    SDL_GetWindowMinimumSize(s_window, &heldMinWidth, &heldMinHeight);
    SDL_GetWindowMaximumSize(s_window, &heldMaxWidth, &heldMaxHeight);
    // Each call sizes the window again (to the size it has), which the window reports: only
    // limits that change are handed over.
    if (minWidth == heldMinWidth && minHeight == heldMinHeight && maxWidth == heldMaxWidth &&
        maxHeight == heldMaxHeight)
        return;
    // No maximum first: SDL refuses a minimum above the maximum it holds.
    SDL_SetWindowMaximumSize(s_window, kNoMaximum, kNoMaximum);
    SDL_SetWindowMinimumSize(s_window, minWidth, minHeight);
    SDL_SetWindowMaximumSize(s_window, maxWidth, maxHeight);
}

void HandLimitsForCurrentSize() {
    if (s_window == nullptr) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(s_window, &width, &height);
    HandLimitsToSdl(width, height, width, height);
}

// A size the window took of itself (a border drag) fitted into the game's limits; the window is
// sized to fit when it lies outside them. Not while minimised or covering the screen.
void FitResizeToLimits(int32_t& width, int32_t& height) {
    if (width <= 0 || height <= 0) return;
    if ((SDL_GetWindowFlags(s_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0) return;
    const int32_t fitWidth = FitToLimits(width, s_sizeLimits.minWidth, s_sizeLimits.maxWidth);
    const int32_t fitHeight = FitToLimits(height, s_sizeLimits.minHeight, s_sizeLimits.maxHeight);
    if (fitWidth != width || fitHeight != height) {
        HandLimitsToSdl(width, height, fitWidth, fitHeight);
        SDL_SetWindowSize(s_window, fitWidth, fitHeight);
        width = fitWidth, height = fitHeight;
    }
    HandLimitsToSdl(width, height, width, height);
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
            if (s_events.close != nullptr) s_events.close();  // the window itself stays until shutdown
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (s_events.focus != nullptr) s_events.focus(e.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (s_events.minimise != nullptr) s_events.minimise(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (s_events.minimise != nullptr) s_events.minimise(false);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The window is in full screen (its size the screen's), as a game that leaves full
            // screen before the window first showed finds it: no request of the player's.
            if ((SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0) break;
            int32_t width = e.data1, height = e.data2;
            FitResizeToLimits(width, height);
            if (s_events.resize != nullptr) s_events.resize(width, height);
            break;
        }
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

void Window_SetEvents(const WindowEvents& events) {
    s_events = events;
    if (s_events.close == nullptr) s_events.close = PostQuitOnClose;
}

bool Window_InitEvents() {
    if (s_eventsUp) return true;
    // SIGINT and SIGTERM arrive as quit events, like a closed window: SDL's own handlers post
    // them unless the program installed its own first.
    s_eventsUp = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (s_eventsUp && s_ownQuitEvent == SDL_QUIT) {
        const Uint32 registered = SDL_RegisterEvents(1);
        if (registered != static_cast<Uint32>(-1)) s_ownQuitEvent = registered;
    }
    return s_eventsUp;
}

void Window_ShutdownEvents() {
    if (!s_eventsUp) return;
    MainWindow_Close();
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
            if (event.type == SDL_QUIT || event.type == s_ownQuitEvent) {
                if (s_events.quit != nullptr) s_events.quit();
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
    event.type = s_ownQuitEvent;
    SDL_PushEvent(&event);
}

void Window_DiscardOwnQuits() {
    if (s_eventsUp && s_ownQuitEvent != SDL_QUIT) SDL_FlushEvent(s_ownQuitEvent);
}

void Window_PostQuitFromAnyThread() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);  // fails harmlessly before the event subsystem is up
}

const std::string& Window_GetCaption() { return s_caption; }
void Window_SetCaption(const std::string& caption) {
    s_caption = caption;
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, s_caption.c_str());
}

void Window_SetTitle(const std::string& title) {
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, title.c_str());
}

std::string Window_GetTitle() { return s_window != nullptr ? SDL_GetWindowTitle(s_window) : ""; }

// ---------------------------------------------------------------------------------------------
// The main window.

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

void MainWindow_BringToFront() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    if ((SDL_GetWindowFlags(s_window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(s_window);
    SDL_RaiseWindow(s_window);
    SDL_SetWindowAlwaysOnTop(s_window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(s_window, SDL_FALSE);
}

namespace {
// The focus was asked for while the window was still hidden: it is given as the window shows.
bool s_focusWhenShown = false;

void TakeFocus() {
    // Window systems that refuse to hand the focus over are asked to raise the window instead.
    if (SDL_SetWindowInputFocus(s_window) != 0) SDL_RaiseWindow(s_window);
}
}  // namespace

void MainWindow_SetFocus() {
    if (s_window == nullptr) return;
    s_focusWhenShown = (SDL_GetWindowFlags(s_window) & SDL_WINDOW_SHOWN) == 0;
    if (!s_focusWhenShown) TakeFocus();
}

void MainWindow_SetMinimised(bool minimised) {
    if (s_window == nullptr) return;
    if (minimised)
        SDL_MinimizeWindow(s_window);
    else
        SDL_RestoreWindow(s_window);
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

bool Window_StartVideo() {
    if (!s_videoUp) s_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return s_videoUp;
}

namespace {
void DestroyWindow() {
    MainWindow_DestroyGLContext();
    if (s_window != nullptr) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    s_sizeLimits = WindowSizeLimits{};
}
}  // namespace

bool MainWindow_Open(int32_t width, int32_t height, const WindowStyle& style, WindowFrame& frame) {
    DestroyWindow();
    if (!Window_StartVideo()) return false;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (style.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (style.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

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
    s_window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (s_window == nullptr) return false;
    Driver_PinLoadedLibraries();  // the window loaded the GL driver already
    frame = WindowFrame{};
    if (SDL_GetWindowBordersSize(s_window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = WindowFrame{};
    return true;
}

void MainWindow_Close() {
    s_focusWhenShown = false;
    DestroyWindow();
    InputIntake_ForgetCapture();
    StopVideo();
}

bool MainWindow_Exists() { return s_window != nullptr; }
uint32_t MainWindow_Id() { return s_window != nullptr ? SDL_GetWindowID(s_window) : 0; }

void MainWindow_Show() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    if (s_focusWhenShown) {
        s_focusWhenShown = false;
        TakeFocus();
    }
    Win32_ProcessMessages();
}

bool MainWindow_IsVisible() {
    return s_window != nullptr && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_SHOWN) != 0;
}

std::string MainWindow_GetTitle() { return s_window != nullptr ? SDL_GetWindowTitle(s_window) : ""; }

void MainWindow_SetClientSize(int32_t width, int32_t height) {
    if (s_window == nullptr || width <= 0 || height <= 0) return;
    width = FitToLimits(width, s_sizeLimits.minWidth, s_sizeLimits.maxWidth);
    height = FitToLimits(height, s_sizeLimits.minHeight, s_sizeLimits.maxHeight);
    int currentWidth = 0, currentHeight = 0;
    SDL_GetWindowSize(s_window, &currentWidth, &currentHeight);
    HandLimitsToSdl(currentWidth, currentHeight, width, height);
    SDL_SetWindowSize(s_window, width, height);
    HandLimitsToSdl(width, height, width, height);
}

void MainWindow_ApplySizeLimits(const WindowSizeLimits& limits) {
    s_sizeLimits = limits;
    HandLimitsForCurrentSize();
}

void MainWindow_ApplyFullscreen(bool fullscreen) {
    if (s_window == nullptr) return;
    SDL_SetWindowFullscreen(s_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void MainWindow_ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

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
