#include "Files/Runner/MainWindow.h"

#include <vector>

#include "Files/Graphics/Display.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/Input.h"
#include "Files/Room/RoomRequests.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Support/Common.h"
#include "OpenGL/DisplayHost.h"
#include "SDL/InputIntake.h"
#include "SDL/Window.h"

namespace {

// The height of a caption bar and two frame borders: the window manager decorates the window
// only after it exists, so fitting to the screen reserves what a standard title bar takes.
constexpr int32_t kFrameHeight = 31;

// The intake numbers buttons as the input layer does.
static_assert(int32_t{kIntakeMouseLeft} == int32_t{kMouseLeft} && int32_t{kIntakeMouseRight} == int32_t{kMouseRight} &&
              int32_t{kIntakeMouseMiddle} == int32_t{kMouseMiddle});

void OnQuit() {
    Run_QuitRequested = true;
    Run_Running = false;
}

void OnFocus(bool gained) {
    // Keys and buttons held across a focus change would never see their release.
    IO_Clear();
    g_MainWindow.hasFocus = gained;
    if (!gained) Platform_RequestPauseEvent();
    // A fullscreen game gets out of the way while another window has the focus.
    if (Window_GetFullscreen()) MainWindow_SetMinimised(!gained);
}

void OnMinimise(bool minimised) { g_MainWindow.minimised = minimised; }

void OnResize(int32_t width, int32_t height) {
    if (!g_MainWindow.minimised) Window_OnClientResized(width, height);
}

void OnAltEnter() {
    if (g_Options.altEnterFullscreen) Window_SetFullscreen(!Window_GetFullscreen());
}

// Alt+F4 ends a game that returns to the game it was started from (the key still counts as
// pressed); any other game closes its window, which quits.
void OnAltF4() {
    if (Game_ReturnsToAnotherGame())
        Game_End();
    else
        Win32_PostQuit();
}

// The window door's display modes as the display door counts them: the same four numbers.
DisplayMode ToDisplayMode(const WindowDisplayMode& m) { return {m.width, m.height, m.bitsPerPixel, m.frequency}; }
bool GetDisplayMode(DisplayMode& mode) {
    WindowDisplayMode current;
    if (!Window_GetDisplayMode(current)) return false;
    mode = ToDisplayMode(current);
    return true;
}
void GetDisplayModes(std::vector<DisplayMode>& modes) {
    modes.clear();
    for (const WindowDisplayMode& m : Window_GetDisplayModes()) modes.push_back(ToDisplayMode(m));
}
bool SetDisplayMode(const DisplayMode& m) { return MainWindow_SetDisplayMode({m.width, m.height, m.bitsPerPixel, m.frequency}); }

constexpr DisplayHost kDisplayHost = {
    .createContext = MainWindow_CreateGLContext,
    .destroyContext = MainWindow_DestroyGLContext,
    .getProcAddress = Window_GLGetProcAddress,
    .swapBuffers = MainWindow_SwapBuffers,
    .setSwapInterval = MainWindow_SetSwapInterval,
    .getScreenSize = Window_GetScreenSize,
    .showWindow = MainWindow_Show,
    .applyFullscreen = MainWindow_ApplyFullscreen,
    .setClientSize = MainWindow_SetClientSize,
    .centreWindow = MainWindow_Centre,
    .isWindowActive = MainWindow_IsActive,
    .getDisplayMode = GetDisplayMode,
    .getDisplayModes = GetDisplayModes,
    .setDisplayMode = SetDisplayMode,
    .getGlobalMouse = Window_GetGlobalMouse,
    .warpGlobalMouse = Window_WarpMouseGlobal,
};

constexpr WindowEvents kWindowEvents = {OnQuit, Win32_PostQuit, OnFocus, OnMinimise, OnResize};
constexpr InputEvents kInputEvents = {IO_OnKeyDown,   IO_OnKeyUp,     IO_OnChar,      IO_OnMouseDown, IO_OnMouseUp,
                                      IO_OnMouseMove, IO_OnWheelUp,   IO_OnWheelDown, IO_KeyDown,     OnAltEnter,
                                      IO_OnTouchDown, IO_OnTouchMove, IO_OnTouchUp,   Gamepad_Rescan, OnAltF4};

}  // namespace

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

bool MainWindow_Create(int width, int height) {
    MainWindow_Destroy();
    Window_SetGameSize(width, height);
    Window_SetGameWindowedSize(width, height);
    g_MainWindow.clientWidth = width;
    g_MainWindow.clientHeight = height;
    // The pads come with the window: the eight joystick pads first, the table and its scan last.
    Gamepad_Quit();
    DInput_CreatePads();
    if (g_CommandLine.headless) {
        DInput_Init();
        Window_SetCaption(g_GameHeader.displayName);
        return true;
    }
    if (!Window_StartVideo()) {
        OutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    const uint32_t flags = g_GameHeader.infoFlags;
    int32_t screenWidth = width, screenHeight = height;
    Window_GetScreenSize(screenWidth, screenHeight);
    const WindowSize size = MainWindow_FitToScreen(width, height, screenWidth, screenHeight, flags);
    g_MainWindow.clientWidth = size.width;
    g_MainWindow.clientHeight = size.height;

    WindowStyle style;
    style.borderless = g_MainWindow.borderless = (flags & kInfoBorderless) != 0;
    style.resizable = g_MainWindow.resizable = !g_MainWindow.borderless && (flags & kInfoSizeable) != 0;
    style.fullscreen = (flags & kInfoFullscreen) != 0;
    if (style.fullscreen) {
        Window_SetWindowedSize(width, height);
        Window_NoteFullscreen(true);
    }

    WindowFrame frame;
    if (!MainWindow_Open(size.width, size.height, style, frame)) {
        OutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    g_MainWindow.exists = true;
    g_MainWindow.outerWidth = size.width + frame.left + frame.right;
    g_MainWindow.outerHeight = size.height + frame.top + frame.bottom;
    Window_SetCaption(g_GameHeader.displayName);

    const bool showCursor = (flags & kInfoShowCursor) != 0 && g_Options.showCursor;
    MainWindow_ShowCursor(showCursor);
    g_MainWindow.cursor = showCursor ? kCursorDefault : kCursorNone;
    DInput_Init();
    return true;
}

void MainWindow_Destroy() {
    MainWindow_Close();
    Window_ResetState();
}

int MainWindow_Width() { return g_MainWindow.clientWidth; }
int MainWindow_Height() { return g_MainWindow.clientHeight; }

void MainWindow_InstallEvents() {
    Window_SetEvents(kWindowEvents);
    InputIntake_SetEvents(kInputEvents);
    DisplayM_SetHost(kDisplayHost);
}
