// Window state: where the game image lies in the window, the mapping of window points to the
// room through the view ports and back, the cursor table and the size and fullscreen requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Options.h"
#include "Files/Graphics/WindowState.h"
#include "WindowFixture.h"

namespace {

// Checks the window-state functions by putting the globals they read into a known state, calling
// them and comparing the results. The fixture saves those globals, resets them for each test and
// puts them back afterwards, so tests can set sizes, ports and the room directly without a real
// window. The mapping tests first enter a room and then define ports, because entering a room
// resets its views and a port makes its view visible. The last two tests use a different fixture
// that makes real windows, since cursors and size limits depend on one.
class WindowStateTest : public ::testing::Test {
public:
    // Everything is saved before the first reset; a save placed later would store the reset
    // values, and TearDown would hand those to the next test.
    void SetUp() override {
        m_header = g_GameHeader;
        m_window = g_MainWindow;
        m_area = g_WindowDrawArea;
        m_resize = g_WindowResize;
        m_countdown = Window_GetResetCountdown();
        std::memcpy(m_ports, g_ViewPorts, sizeof m_ports);
        g_GameHeader.isVersion2 = false;
        g_WindowDrawArea = WindowDrawArea{};
        g_WindowResize = WindowResizeRequest{};
        Window_SetResetCountdown(0);
        Window_ClearViewPorts();
        Window_NoteFullscreen(false);
        // The client size matters even without ports: a point that no view takes is scaled from
        // the client area to the whole room.
        SetClient(640, 480);
    }
    void TearDown() override {
        // The pointer leads into this fixture's own m_room, which is destroyed with the fixture,
        // so it must not outlive the test.
        Run_CurrentRoom = nullptr;
        Window_SetCameraLookup(nullptr);
        // Clearing comes before the copy back, so that it cannot change the restored ports.
        Window_ClearViewPorts();
        Window_NoteFullscreen(false);
        std::memcpy(g_ViewPorts, m_ports, sizeof m_ports);
        g_GameHeader = m_header;
        g_MainWindow = m_window;
        g_WindowDrawArea = m_area;
        g_WindowResize = m_resize;
        Window_SetResetCountdown(m_countdown);
    }

protected:
    // Writes only the recorded client size; no window is made or resized.
    static void SetClient(int32_t w, int32_t h) {
        g_MainWindow.clientWidth = w;
        g_MainWindow.clientHeight = h;
    }

public:
    // A room whose views 0..7 draw to the screen while visible.
    void EnterRoom(int32_t width, int32_t height) {
        m_room.width = width;
        m_room.height = height;
        // Fresh views drop the visible flags and surface ids an earlier table case left behind.
        for (CRoomView& v : m_room.views) v = CRoomView{};
        Run_CurrentRoom = &m_room;
    }
    // Port p drawn at (px, py, pw, ph) of the image, showing room rectangle (vx, vy, vw, vh).
    void Port(int32_t p, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh,
              float angle = 0.0f) {
        // The last argument is the camera id; -1 means none here, and the camera test passes 7 by
        // calling Window_SetViewPort itself.
        Window_SetViewPort(p, px, py, pw, ph, vx, vy, vw, vh, angle, -1, -1);
        // There are more ports than room views: port 9 is a valid port, but views[9] would lie
        // past the end of the array.
        if (p < kRoomViews) m_room.views[p].visible = true;
    }

    // Public, like EnterRoom and Port, because the table's lambdas reach it through a
    // WindowStateTest reference, which protected access would not allow from the derived class
    // TEST_F creates.
    CRoom m_room;

private:
    GameHeader m_header;
    MainWindowState m_window;
    WindowDrawArea m_area;
    WindowResizeRequest m_resize;
    int32_t m_countdown = 0;
    ViewPort m_ports[kViewPortCount];
};

// With the aspect kept, the surface is scaled to fit and centred. 1280 x 720 in 1280 x 1024 leaves
// 304 rows, so 152 above and an end at 872. 640 x 480 in 1280 x 720 grows 1.5 times to 960 x 720,
// leaving 160 columns on each side.
TEST_F(WindowStateTest, GameImageIsLetterBoxedOnlyWithKeepAspectAndTheApplicationSurface) {
    const struct {
        int32_t areaW, areaH, surfaceW, surfaceH;
        bool keepAspect, appSurface;
        WindowRect rect;
    } cases[] = {
        {1280, 1024, 1280, 720, true, true, {0, 152, 1280, 872}},   // bars above and below
        {1280, 720, 640, 480, true, true, {160, 0, 1120, 720}},     // bars left and right
        {1280, 1024, 1280, 720, false, true, {0, 0, 1280, 1024}},   // stretched
        {1280, 1024, 1280, 720, true, false, {0, 0, 1280, 1024}},   // no surface to keep
        {801, 600, 800, 600, true, true, {0, 0, 800, 600}},         // half a pixel is cut
    };
    for (const auto& c : cases) {
        g_WindowDrawArea.width = c.areaW;
        g_WindowDrawArea.height = c.areaH;
        g_WindowDrawArea.surfaceWidth = c.surfaceW;
        g_WindowDrawArea.surfaceHeight = c.surfaceH;
        g_WindowDrawArea.keepAspect = c.keepAspect;
        g_WindowDrawArea.useAppSurface = c.appSurface;
        const WindowRect r = Window_GetAppSurfaceRect();
        // Comparing arrays checks the four edges at once and prints them all on a failure.
        EXPECT_EQ((std::array<int32_t, 4>{r.x1, r.y1, r.x2, r.y2}),
                  (std::array<int32_t, 4>{c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2}))
            << c.areaW << "x" << c.areaH << " surface " << c.surfaceW << "x" << c.surfaceH;
    }
}

// One table of window points and the room positions and ports they map to (older games).
TEST_F(WindowStateTest, WindowPointsMapToTheRoomThroughTheTopMostPortHoldingThem) {
    struct Case {
        const char* what;
        // A plain function pointer suffices since the lambdas capture nothing; they get the
        // fixture as their argument.
        void (*setUp)(WindowStateTest&);
        int32_t x, y;
        int32_t roomX, roomY, view;
    };
    // For the shifted view, each window pixel is half a room unit: 100 + 64 / 2 = 132 and 200 + 48
    // / 2 = 224. For the quarter turn, the point lies 25 right of the port's centre and comes out
    // 25 below the view's centre, at (50, 75).
    const Case cases[] = {
        {"one port, one to one",
         [](WindowStateTest& t) { t.Port(0, 0, 0, 640, 480, 0, 0, 640, 480); }, 100, 50, 100, 50, 0},
        {"a view of half the size shifted into the room",
         [](WindowStateTest& t) { t.Port(0, 0, 0, 640, 480, 100, 200, 320, 240); }, 64, 48, 132, 224, 0},
        {"split screen: the right half is view 1",
         [](WindowStateTest& t) {
             t.Port(0, 0, 0, 320, 480, 0, 0, 320, 480);
             t.Port(1, 320, 0, 320, 480, 1000, 0, 320, 480);
         },
         330, 10, 1010, 10, 1},
        {"overlapping ports: the higher number wins",
         [](WindowStateTest& t) {
             t.Port(0, 0, 0, 640, 480, 0, 0, 640, 480);
             t.Port(3, 0, 0, 320, 240, 500, 500, 320, 240);
         },
         10, 10, 510, 510, 3},
        {"rotated a quarter turn",
         [](WindowStateTest& t) { t.Port(0, 0, 0, 100, 100, 0, 0, 100, 100, 90.0f); }, 75, 50, 50, 75, 0},
        {"a view drawn to a surface takes no part: the room's scale",
         [](WindowStateTest& t) {
             // With no port taking part, the 640 x 480 client area spans the 1280 x 960 room, so
             // (10, 20) doubles to (20, 40).
             t.Port(0, 0, 0, 640, 480, 300, 300, 640, 480);
             t.m_room.views[0].surfaceId = 4;
         },
         10, 20, 20, 40, -1},
        {"a hidden view takes no part either",
         [](WindowStateTest& t) {
             t.Port(0, 0, 0, 640, 480, 300, 300, 640, 480);
             t.m_room.views[0].visible = false;
         },
         10, 20, 20, 40, -1},
        {"ports above 7 have no room view",
         [](WindowStateTest& t) { t.Port(9, 0, 0, 640, 480, 300, 300, 640, 480); }, 10, 20, 20, 40, -1},
        {"a point outside every view: the last port tried",
         [](WindowStateTest& t) {
             // Ports are tried from the highest number down, so port 0 is the last. Its conversion
             // gives (400, 300), where port 1 would have given 1400 for x.
             t.Port(0, 0, 0, 320, 240, 0, 0, 320, 240);
             t.Port(1, 0, 0, 320, 240, 1000, 0, 320, 240);
         },
         400, 300, 400, 300, -1},
    };
    for (const Case& c : cases) {
        // Ports from the previous case would otherwise still catch points, as port 3 would after
        // the overlap case.
        Window_ClearViewPorts();
        EnterRoom(1280, 960);
        c.setUp(*this);
        // No case expects -99, so an output left unwritten fails.
        int32_t rx = -99, ry = -99;
        Window_ToRoomCoords(c.x, c.y, rx, ry);
        EXPECT_EQ(rx, c.roomX) << c.what;
        EXPECT_EQ(ry, c.roomY) << c.what;
        EXPECT_EQ(Window_GetViewAt(c.x, c.y), c.view) << c.what;
    }
}

TEST_F(WindowStateTest, LetterBoxBarsLieInNoPort) {
    SetClient(1280, 1024);
    g_WindowDrawArea = WindowDrawArea{1280, 1024, true, true, 1280, 720, 1.0f, 1.0f};
    EnterRoom(640, 360);
    // The port covers the whole surface and shows half as many room units each way, so one image
    // pixel is half a room unit.
    Port(0, 0, 0, 1280, 720, 0, 0, 640, 360);

    int32_t rx = 0, ry = 0;
    Window_ToRoomCoords(640, 152 + 360, rx, ry);  // the image's centre
    EXPECT_EQ(rx, 320);
    EXPECT_EQ(ry, 180);
    EXPECT_EQ(Window_GetViewAt(640, 512), 0);

    Window_ToRoomCoords(640, 100, rx, ry);  // in the bar above the image
    EXPECT_EQ(Window_GetViewAt(640, 100), -1);
    EXPECT_EQ(rx, 320);
    EXPECT_EQ(ry, -26);  // still the port's conversion: 52 image pixels above, half a room unit each

    // The way back lands in the image, below the bar.
    int32_t wx = 0, wy = 0;
    // The result is relative to the image, here (640, 360); the next call adds the 152 rows of the
    // upper bar.
    ASSERT_TRUE(Window_RoomToWindowCoords(0, 320.0f, 180.0f, wx, wy));
    Window_PortToWindowPixel(wx, wy, wx, wy);
    EXPECT_EQ(wx, 640);
    EXPECT_EQ(wy, 152 + 360);
}

TEST_F(WindowStateTest, WithoutARoomWindowPointsAreRoomPoints) {
    int32_t rx = 0, ry = 0;
    Window_ToRoomCoords(123, 45, rx, ry);
    EXPECT_EQ(rx, 123);
    EXPECT_EQ(ry, 45);
    EXPECT_EQ(Window_GetViewAt(123, 45), -1);
}

TEST_F(WindowStateTest, PortsThatCannotMapLeaveTheOutputsAlone) {
    // This port counts as in use although no room position can be worked out from it.
    Window_SetViewPort(2, 0, 0, 0, 480, 0, 0, 640, 480, 0, -1, -1);  // no width
    Window_SetViewPort(40, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);  // no such port: ignored
    // A count of the ports in use, not the highest number: only port 2 was accepted.
    EXPECT_EQ(g_ViewPortsUsed, 1);
    // In turn: a port without width, one never set, and two numbers outside the table.
    for (int32_t port : {2, 5, 40, -1}) {
        int32_t rx = 7, ry = 8;
        Window_ToViewCoords(port, 10, 10, rx, ry);
        EXPECT_EQ(rx, 7) << port;
        EXPECT_EQ(ry, 8) << port;
    }
    int32_t wx = 0, wy = 0;
    // Halves round to the even neighbour: 10.5 gives 10 and 11.5 gives 12.
    Window_RoomToWindowCoords(5, 10.5f, 11.5f, wx, wy);  // not in use: the rounded room point
    EXPECT_EQ(wx, 10);
    EXPECT_EQ(wy, 12);

    Window_ClearViewPort(2);
    // The second clear must not count the port down again, which would take the count to -1.
    Window_ClearViewPort(2);
    EXPECT_EQ(g_ViewPortsUsed, 0);
    EXPECT_EQ(g_ViewPorts[2].viewWidth, 640.0f);  // a cleared port keeps its values
}

TEST_F(WindowStateTest, RoomToWindowUndoesWindowToView) {
    EnterRoom(2000, 2000);
    for (float angle : {0.0f, 30.0f, -90.0f}) {
        Window_ClearViewPorts();
        Port(0, 40, 20, 400, 300, 700, 900, 200, 150, angle);
        // At angle 0 the port shows two pixels per room unit, so (750, 950) lands at 40 + 50 * 2 =
        // 140 and 20 + 50 * 2 = 120. The last point lies near a corner of the view, and a quarter
        // turn carries it outside the port.
        for (const auto& [x, y] : {std::pair{750.0f, 950.0f}, {790.0f, 1000.0f}, {705.0f, 1040.0f}}) {
            int32_t wx = 0, wy = 0, rx = 0, ry = 0;
            Window_RoomToWindowCoords(0, x, y, wx, wy);
            // The port is named rather than searched for, so a point turned out of its rectangle
            // still converts back.
            Window_ToViewCoords(0, wx, wy, rx, ry);
            // Both directions end in whole numbers, so the trip cannot be exact; one room unit
            // covers the two roundings.
            EXPECT_NEAR(rx, x, 1.0) << "angle " << angle;
            EXPECT_NEAR(ry, y, 1.0) << "angle " << angle;
        }
    }
}

// Newer games map through the camera's matrices: here a camera showing room x 1000..1640,
// y 2000..2480 in a 640 x 480 port.
bool TestCamera(int32_t id, CameraMatrix which, float m[16]) {
    // Any other id reports that there is no such camera and leaves the matrix untouched.
    if (id != 7) return false;
    std::fill(m, m + 16, 0.0f);
    if (which == CameraMatrix::InverseViewProjection) {
        // Takes view coordinates from -1 to 1 to the room: half the view's size as scale and its
        // centre, (1320, 2240), as offset. Port x 160 of 640 is -0.5, which gives 1320 - 160 =
        // 1160.
        m[0] = 320.0f, m[5] = 240.0f, m[12] = 1320.0f, m[13] = 2240.0f, m[15] = 1.0f;
    } else {
        // The exact inverse of the matrix above: room x 1160 gives (1160 - 1320) / 320 = -0.5,
        // which is port x 160 again.
        m[0] = 1.0f / 320.0f, m[5] = 1.0f / 240.0f, m[12] = -1320.0f / 320.0f, m[13] = -2240.0f / 240.0f;
        m[15] = 1.0f;
    }
    return true;
}

TEST_F(WindowStateTest, NewerGamesMapThroughTheCamera) {
    g_GameHeader.isVersion2 = true;
    EnterRoom(4000, 4000);
    Window_SetViewPort(0, 0, 0, 640, 480, 1000, 2000, 640, 480, 0, -1, 7);
    m_room.views[0].visible = true;

    int32_t rx = 0, ry = 0;
    Window_ToViewCoords(0, 160, 120, rx, ry);
    EXPECT_EQ(rx, 160);  // without a camera lookup: the port position
    EXPECT_EQ(ry, 120);

    Window_SetCameraLookup(TestCamera);
    Window_ToRoomCoords(160, 120, rx, ry);
    EXPECT_EQ(rx, 1160);
    EXPECT_EQ(ry, 2120);
    EXPECT_EQ(Window_GetViewAt(160, 120), 0);
    EXPECT_EQ(Window_GetViewAt(700, 120), -1);  // containment is tested in the port

    int32_t wx = 0, wy = 0;
    Window_RoomToWindowCoords(0, 1160.0f, 2120.0f, wx, wy);
    EXPECT_EQ(wx, 160);
    EXPECT_EQ(wy, 120);
}

TEST_F(WindowStateTest, CursorValuesPickTheirShapes) {
    // 5 and -23 lie just outside the known values; their shape is a filler that is not compared.
    const struct {
        int32_t value;
        bool known;
        CursorShape shape;
    } cases[] = {
        {0, true, CursorShape::Arrow},   {-2, true, CursorShape::Arrow},    {-1, true, CursorShape::None},
        {-5, true, CursorShape::None},   {-12, true, CursorShape::Hand},    {-21, true, CursorShape::Hand},
        {-18, true, CursorShape::No},    {-19, true, CursorShape::AppStarting}, {-20, true, CursorShape::Help},
        {-22, true, CursorShape::SizeAll}, {5, false, CursorShape::Arrow},  {-23, false, CursorShape::Arrow},
    };
    for (const auto& c : cases) {
        CursorShape shape = CursorShape::Arrow;
        EXPECT_EQ(Window_CursorShapeFor(c.value, shape), c.known) << c.value;
        if (c.known) {
            EXPECT_EQ(shape, c.shape) << c.value;
        }
        Window_SetCursor(c.value);  // every value is kept, known or not
        EXPECT_EQ(Window_GetCursor(), c.value);
    }
}

TEST_F(WindowStateTest, SizeRequestsWaitForTheCountdownUnlessNothingChanges) {
    // A requestW of -1 stands for no request, the width a fresh WindowResizeRequest has.
    const struct {
        const char* what;
        int32_t w, h;
        bool fullscreen;
        int32_t countdownBefore;
        int32_t requestW, countdown;
    } cases[] = {
        {"a new size", 800, 600, false, 0, 800, kResizeCountdownFrames},
        {"the current size: kept only", 640, 480, false, 0, 640, 0},
        {"while fullscreen: kept only", 800, 600, true, 0, 800, 0},
        {"a fullscreen change due next frame goes first", 800, 600, false, 1, 800, 1},
        {"a longer wait is left alone", 800, 600, false, 25, 800, 25},
        {"a size of 0 is no request", 0, 600, false, 0, -1, 0},
    };
    for (const auto& c : cases) {
        g_WindowResize = WindowResizeRequest{};
        Window_SetResetCountdown(c.countdownBefore);
        // Records the state without asking for a change, so no fullscreen countdown is started.
        Window_NoteFullscreen(c.fullscreen);
        Window_SetSize(c.w, c.h);
        EXPECT_EQ(g_WindowResize.width, c.requestW) << c.what;
        EXPECT_EQ(Window_GetResetCountdown(), c.countdown) << c.what;
        // A size set by the game is not marked pending; that flag is raised by sizes the window
        // itself reports.
        EXPECT_FALSE(g_WindowResize.pending) << c.what;
    }
}

TEST_F(WindowStateTest, FullscreenTwiceRemembersTheWindowedSizeOnce) {
    // Forgets the stored size, so that the 800 x 600 read below must come from the first
    // fullscreen call.
    Window_SetWindowedSize(-1, -1);
    SetClient(800, 600);
    Window_SetFullscreen(true);
    SetClient(1920, 1080);  // the display took the screen's size
    // Ends the wait begun by the first call; otherwise the check for 0 could not tell whether the
    // second call asked for anything.
    Window_SetResetCountdown(0);
    // Were the size stored again here, the windowed size would become 1920 x 1080 and the game
    // could not return to its old one.
    Window_SetFullscreen(true);
    EXPECT_EQ(Window_GetWindowedWidth(), 800);
    EXPECT_EQ(Window_GetWindowedHeight(), 600);
    EXPECT_EQ(Window_GetResetCountdown(), 0);  // unchanged: no request
    Window_SetFullscreen(false);
    EXPECT_EQ(Window_GetResetCountdown(), kFullscreenCountdownFrames);
}

TEST_F(WindowStateTest, ColourKeepsTwentyFourBits) {
    // The top byte, 0xAB, is dropped, leaving 0x123456.
    Window_SetColour(0xAB123456);
    EXPECT_EQ(Window_GetColour(), 0x123456u);
}

using WindowStateOnScreenTest = OffscreenWindowTest;

// Cursors belong to the window system's video session, which ends with each window.
TEST_F(WindowStateOnScreenTest, CursorsSurviveTheWindowBeingMadeAgain) {
    g_Options.showCursor = true;
    // The second round matters: a cursor kept from the first window would belong to a session that
    // has ended.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(CreateWindow(320, 240, kInfoShowCursor));
        // The hidden cursor, -1, sits in the middle so that showing one again after it is covered
        // too.
        for (int32_t value : {-20, -4, -1, 0, -22}) {
            Window_SetCursor(value);
            EXPECT_EQ(Window_GetCursor(), value);
        }
        MainWindow_Destroy();
    }
}

TEST_F(WindowStateOnScreenTest, SizeComesFromTheWindowAndLimitsApplyToIt) {
    ASSERT_TRUE(CreateWindow(320, 240, kInfoSizeable));
    EXPECT_EQ(Window_GetWidth(), 320);
    EXPECT_EQ(Window_GetHeight(), 240);
    Window_SetMinWidth(400);
    Window_SetMaxHeight(200);
    const WindowSizeLimits& limits = Window_GetSizeLimits();
    EXPECT_EQ(limits.minWidth, 400);
    EXPECT_EQ(limits.maxHeight, 200);
    EXPECT_EQ(limits.maxWidth, 0);  // none
    // Limits bound the next resize; setting them leaves the window as it is.
    EXPECT_EQ(Window_GetWidth(), 320);
    EXPECT_EQ(Window_GetHeight(), 240);
    // Each limit acts on its own side: the width 300 is raised to the minimum 400 and the height
    // 300 cut to the maximum 200.
    MainWindow_SetClientSize(300, 300);
    EXPECT_EQ(Window_GetWidth(), 400);
    EXPECT_EQ(Window_GetHeight(), 200);
    MainWindow_Destroy();  // forgets the limits with the window
    EXPECT_EQ(Window_GetSizeLimits().minWidth, 0);
}

}  // namespace
