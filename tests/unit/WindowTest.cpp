// The main window: its size against the screen, its creation, and the events it turns into state.
#include <SDL.h>

#include "Files/IO/Input.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Graphics/WindowState.h"
#include "SDL/InputIntake.h"
#include "WindowFixture.h"

namespace {

TEST(MainWindowFit, CutsAWindowTooLargeForTheScreen) {
    constexpr uint32_t keep = kInfoKeepAspectRatio;
    const struct {
        int32_t w, h, screenW, screenH;
        uint32_t flags;
        int32_t fitW, fitH;
    } cases[] = {
        {1920, 1080, 1280, 1024, keep, 1280, 720},
        {1920, 1080, 1280, 1024, 0, 1280, 1024 - 31},             // the frame's height stays free
        {1920, 1080, 1280, 1024, kInfoBorderless, 1280, 1024},   // no frame
        {800, 1200, 1280, 1024, keep, 662, 993},                  // too tall only, kept in proportion
        {640, 480, 1280, 1024, keep, 640, 480},                   // fits: unchanged
    };
    for (const auto& c : cases) {
        const WindowSize s = MainWindow_FitToScreen(c.w, c.h, c.screenW, c.screenH, c.flags);
        EXPECT_EQ(s.width, c.fitW) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(s.height, c.fitH) << c.w << "x" << c.h << " flags " << c.flags;
    }
}

using MainWindowTest = OffscreenWindowTest;

TEST_F(MainWindowTest, OpensWithTheHeaderSizeAndTheDisplayNameAsCaption) {
    ASSERT_TRUE(CreateWindow(320, 240, kInfoSizeable, "Caption Test"));
    EXPECT_TRUE(MainWindow_Exists());
    EXPECT_EQ(MainWindow_Width(), 320);
    EXPECT_EQ(MainWindow_Height(), 240);
    int32_t w = 0, h = 0;
    MainWindow_GetDrawableSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(MainWindow_GetTitle(), "Caption Test");
    EXPECT_EQ(Window_GetCaption(), "Caption Test");
    EXPECT_EQ(Window_GetGameWidth(), 320);
    EXPECT_EQ(Window_GetGameHeight(), 240);

    Window_SetCaption("Level 2");
    EXPECT_EQ(MainWindow_GetTitle(), "Level 2");
}

TEST_F(MainWindowTest, CursorShowsOnlyWithTheHeaderBitAndTheOption) {
    const struct {
        uint32_t flags;
        bool option;
        int32_t cursor;
    } cases[] = {
        {kInfoShowCursor, true, kCursorDefault},
        {kInfoShowCursor, false, kCursorNone},
        {0, true, kCursorNone},
    };
    for (const auto& c : cases) {
        g_Options.showCursor = c.option;
        ASSERT_TRUE(CreateWindow(64, 64, c.flags));
        EXPECT_EQ(g_MainWindow.cursor, c.cursor) << c.flags << " " << c.option;
    }
}

TEST_F(MainWindowTest, HeadlessRunsKeepSizeAndCaptionWithoutAWindow) {
    g_CommandLine.headless = true;
    ASSERT_TRUE(CreateWindow(300, 200, 0, "Headless"));
    EXPECT_FALSE(MainWindow_Exists());
    EXPECT_EQ(MainWindow_Width(), 300);
    EXPECT_EQ(Window_GetCaption(), "Headless");
}

void PushWindowEvent(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = MainWindow_Id();
    e.window.event = kind;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}

// The debugger's call for the window shows a window still hidden (created before its first frame)
// and leaves it an ordinary window, not one kept above all others.
TEST_F(MainWindowTest, BringToFrontShowsTheWindowWithoutKeepingItOnTop) {
    MainWindow_BringToFront();  // no window: nothing happens
    ASSERT_TRUE(CreateWindow(64, 64));
    ASSERT_FALSE(MainWindow_IsVisible());
    MainWindow_BringToFront();
    EXPECT_TRUE(MainWindow_IsVisible());
    EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(MainWindow_Id())) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
}

TEST_F(MainWindowTest, CloseButtonEndsTheMainLoopAndKeepsTheWindow) {
    ASSERT_TRUE(CreateWindow(64, 64));
    Run_Running = true;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Win32_ProcessMessages();
    EXPECT_FALSE(Run_Running);
    EXPECT_TRUE(MainWindow_Exists());
}

// A quit from outside (SIGTERM arrives as one) while the game is still starting is not lost in a
// start-up drain: the runner remembers it, and Run_Start then leaves the game stopped.
TEST_F(MainWindowTest, AQuitDuringStartUpIsRememberedForTheRun) {
    ASSERT_TRUE(CreateWindow(64, 64));
    Run_Running = false;
    Run_QuitRequested = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Win32_ProcessMessages();
    EXPECT_TRUE(Run_QuitRequested);
    EXPECT_FALSE(Run_Running);
    Run_QuitRequested = false;
}

TEST_F(MainWindowTest, FocusMinimiseAndResizeBecomeWindowState) {
    ASSERT_TRUE(CreateWindow(320, 240, kInfoSizeable));
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240);  // the size it has: no request
    Win32_ProcessMessages();
    EXPECT_FALSE(g_MainWindow.hasFocus);
    EXPECT_FALSE(g_WindowResize.pending);

    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);  // minimised: no request
    Win32_ProcessMessages();
    EXPECT_TRUE(g_MainWindow.minimised);
    EXPECT_FALSE(g_WindowResize.pending);

    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    Win32_ProcessMessages();
    EXPECT_FALSE(g_MainWindow.minimised);
    EXPECT_TRUE(g_MainWindow.hasFocus);
    EXPECT_TRUE(g_WindowResize.pending);
    EXPECT_EQ(g_WindowResize.width, 400);
    EXPECT_EQ(g_WindowResize.height, 300);
    EXPECT_EQ(Window_GetResetCountdown(), kResizeCountdownFrames);

    // A border drag stops at the game's limits, which the window did not have to meet before.
    Window_SetMinWidth(500);
    EXPECT_EQ(Window_GetWidth(), 320);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 450, 300);
    Win32_ProcessMessages();
    EXPECT_EQ(g_WindowResize.width, 500);
    EXPECT_EQ(g_WindowResize.height, 300);
    EXPECT_EQ(Window_GetWidth(), 500);
}

// A game made fullscreen asks for windowed mode before the window leaves full screen: a size the
// fullscreen window reports then is the screen's, not a request.
TEST_F(MainWindowTest, SizesReportedInFullScreenAreNoRequests) {
    ASSERT_TRUE(CreateWindow(320, 240, kInfoFullscreen | kInfoSizeable));
    Window_SetFullscreen(false);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    Win32_ProcessMessages();
    EXPECT_FALSE(g_WindowResize.pending);
    EXPECT_EQ(Window_GetResetCountdown(), kFullscreenCountdownFrames) << "the change to windowed mode stays due";
}

void PushKey(uint32_t type, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = MainWindow_Id();
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

TEST_F(MainWindowTest, ModifierKeysReportThePlainAndTheSidedCode) {
    ASSERT_TRUE(CreateWindow(64, 64));
    constexpr int32_t kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1, kControl = 0x11, kRightControl = 0xA3;
    IO_Clear();
    IO_Update();  // the first merge only takes the visible state over
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RCTRL);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    Win32_ProcessMessages();
    IO_Update();
    for (int32_t key : {kShift, kRightShift, kControl, kRightControl, int32_t{'Q'}}) EXPECT_TRUE(IO_KeyDown(key)) << key;
    EXPECT_FALSE(IO_KeyDown(kLeftShift));

    PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT);
    Win32_ProcessMessages();
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kShift));
    EXPECT_FALSE(IO_KeyDown(kRightShift));
    IO_Clear();
}

TEST_F(MainWindowTest, AltEnterSwitchesFullscreenOnlyWhenTheOptionAllows) {
    for (bool allowed : {false, true}) {
        g_Options.altEnterFullscreen = allowed;
        ASSERT_TRUE(CreateWindow(64, 64));
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
        Win32_ProcessMessages();
        EXPECT_EQ(Window_GetFullscreen(), allowed);
        EXPECT_EQ(Window_GetResetCountdown(), allowed ? kFullscreenCountdownFrames : 0);
    }
    IO_Clear();
}

// Alt+F4 closes the window (a quit) unless the game goes back to the game that started it: then
// only the game ends. The key counts as pressed either way, and its repeats close nothing.
TEST_F(MainWindowTest, AltF4QuitsUnlessTheGameReturnsToAnotherGame) {
    constexpr int32_t kF4 = 0x73;
    for (bool returns : {false, true}) {
        ASSERT_TRUE(CreateWindow(64, 64));
        g_StartedByAnotherGame = returns;
        g_CommandLine.exitFile = returns ? "first.win" : "";
        Run_Running = true;
        Run_QuitRequested = false;
        Run_NewRoom = kRoomNone;
        IO_Clear();
        IO_Update();
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT);
        Win32_ProcessMessages();
        IO_Update();
        EXPECT_TRUE(IO_KeyDown(kF4)) << returns;
        EXPECT_EQ(Run_Running, returns);
        EXPECT_EQ(Run_QuitRequested, !returns);
        EXPECT_EQ(Run_NewRoom, returns ? kRoomEndGame : kRoomNone);

        Run_Running = true;
        Run_NewRoom = kRoomNone;
        SDL_Event repeat{};
        repeat.type = SDL_KEYDOWN;
        repeat.key.windowID = MainWindow_Id();
        repeat.key.keysym.scancode = SDL_SCANCODE_F4;
        repeat.key.keysym.mod = KMOD_LALT;
        repeat.key.repeat = 1;
        SDL_PushEvent(&repeat);
        Win32_ProcessMessages();
        EXPECT_TRUE(Run_Running) << returns;
        EXPECT_EQ(Run_NewRoom, kRoomNone) << returns;
    }
    g_StartedByAnotherGame = false;
    Run_QuitRequested = false;
    IO_Clear();
}

void PushButton(uint32_t type, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = MainWindow_Id();
    e.button.button = button;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
}

TEST_F(MainWindowTest, MouseStaysCapturedWhileAnyButtonIsHeld) {
    ASSERT_TRUE(CreateWindow(64, 64));
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    Win32_ProcessMessages();
    EXPECT_EQ(InputIntake_MouseCaptureCount(), 1);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);  // released without a press: never below 0
    Win32_ProcessMessages();
    EXPECT_EQ(InputIntake_MouseCaptureCount(), 0);
    IO_Clear();
}

}  // namespace
