// Rooms drawn by the real runner, read back from the captured frame: a legacy room's colour and an
// instance's own sprite, pixels kept where nothing is drawn, view_current in the GUI pass, where
// each drawing pass lands in each drawing mode (and what draw_getpixel reads there), and the state
// one pass leaves for the next.
#include <gtest/gtest.h>

#include "GameShaders.h"
#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using RoomDrawGame = E2ETest;

constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFF0000FF, kBlue = 0xFFFF0000;  // 0xAABBGGRR as captured

// A 320 x 240 legacy game: one instance of oBox (a solid red 16 x 16 sprite with origin (8, 8))
// at (100, 50), ended by its alarm on step 4; extra events go to oBox, extra room keys to r0.
std::string Game(const std::string& events, const std::string& roomKeys, const std::string& roomLines = "",
                 const std::string& create = "") {
    return MiniPackage("Draw").Header("size 320 240").Rooms("r0").Variables({"alarm", "x", "background_showcolour"}).Text() +
           "TPAG\n page red 0 0 16 16 0 0 16 16 16 16 0\nend\n"
           "SPRT\n sprite sprBox size 16 16 origin 8 8 pages red\nend\n"
           "TXTR\n texture 0\n hex " +
           image_fixtures::RgbaPngHex(16, 16, [](int, int) { return 0xFF0000FFu; }) +
           "\nend\n"
           "OBJT\n object oBox sprite 0\n" +
           Event("create", "pushi.e 0\npush.i 4\npop.i.i self.alarm[]\n" + create) +
           Event("alarm 0", Drop(Call("game_end"))) + events + " end\nend\n" +
           "ROOM\n room r0 size 320 240 colour 0x00FF00 " + roomKeys + "\n  instance 100 50 oBox\n" + roomLines +
           " end\nend\n";
}

TEST_F(RoomDrawGame, TheRoomColourAndTheInstanceSpriteFillTheFrame) {
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(Game("", "")), {}, {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 320);
    for (int y = 0; y < 240; y += 1)
        for (int x = 0; x < 320; x += 1) {
            const bool sprite = x >= 92 && x <= 107 && y >= 42 && y <= 57;
            ASSERT_EQ(image.At(x, y), sprite ? kRed : kGreen) << x << ", " << y;
        }
}

// The first frame shows the colour and the sprite at x 100; on step 2 the colour goes off and the
// instance moves 40 to the right: later frames keep the earlier pixels wherever nothing is drawn.
TEST_F(RoomDrawGame, WithoutTheShowColourPixelsKeepThePreviousFrame) {
    const std::string later = Event("alarm 1", Int(0) + "pop.v.v self.background_showcolour\n" + Int(140) +
                                                   "pop.v.v self.x\n");
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(Game(later, "", "", "pushi.e 1\npush.i 2\npop.i.i self.alarm[]\n")), {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.At(10, 10), kGreen);
    EXPECT_EQ(image.At(95, 50), kRed) << "the first frame's sprite stays";
    EXPECT_EQ(image.At(140, 50), kRed) << "the sprite where it is now";
}

TEST_F(RoomDrawGame, TheGuiPassReadsViewCurrent) {
    const std::string gui = Event("draw 64", Show("pushbltn.v view_current\n"));
    for (const bool views : {false, true}) {
        const std::string keys = views ? "views on" : "";
        const std::string lines = "  view 0 visible 1 view 0 0 320 240 port 0 0 320 240\n";
        const RunResult r = RunWindowed(WritePackage(Game(gui, keys, lines)));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const std::vector<std::string> shown = GameLines(r.outputLines);
        ASSERT_FALSE(shown.empty()) << r.Describe();
        EXPECT_EQ(shown.front(), views ? "7" : "0") << r.Describe();
    }
}

// An instance's own sprite at image_index -0.5 (set in the end step, after the frame step wrapped
// the index): a legacy room of instances alone truncates it to frame 0 (red); a room that also
// has a particle system to draw floors it to -1, the last frame (blue). The page image is given as
// 0xRRGGBBAA.
TEST_F(RoomDrawGame, ARoomOfInstancesAloneTruncatesANegativeImage) {
    const std::string package = MiniPackage("Frames").Header("size 64 64").Rooms("r0").Variables({"alarm", "image_index", "image_speed"}).Text() +
                                "TPAG\n page red 0 0 16 16 0 0 16 16 16 16 0\n page blue 16 0 16 16 0 0 16 16 16 16 0\nend\n"
                                "SPRT\n sprite sprTwo size 16 16 pages red blue\nend\n"
                                "TXTR\n texture 0\n hex " +
                                image_fixtures::RgbaPngHex(32, 16, [](int x, int) { return x < 16 ? 0xFF0000FFu : 0x0000FFFFu; }) +
                                "\nend\nOBJT\n object oTwo sprite 0\n";
    for (const bool particles : {false, true}) {
        const std::string create = "pushi.e 0\npush.i 3\npop.i.i self.alarm[]\n" + Int(0) + "pop.v.v self.image_speed\n" +
                                   (particles ? Drop(Call("part_system_create")) : std::string());
        const std::string events = Event("create", create) + Event("alarm 0", Drop(Call("game_end"))) +
                                   Event("step_end", Num(-0.5) + "pop.v.v self.image_index\n");
        const fs::path frame = dir() / "frame.pam";
        const RunResult r = RunWindowed(WritePackage(package + events + " end\nend\nROOM\n room r0 size 64 64\n  instance 8 8 oTwo\n end\nend\n"),
                                        {}, {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const PamImage image = Harness_ReadPam(frame);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.At(12, 12), particles ? kBlue : kRed) << (particles ? "with a particle system" : "instances alone");
    }
}

// A surface target left set by a draw event is the frame's error, shown as its bare text: no
// script position, which would name whatever event happened to run last.
TEST_F(RoomDrawGame, ASurfaceTargetLeftSetIsShownAsTheBareError) {
    const std::string draw = Event("draw", Drop(Call("surface_set_target", {Call("surface_create", {Int(8), Int(8)})})));
    const RunResult r = RunWindowed(WritePackage(Game(draw, "")));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::string line = "ERROR!!! :: Unbalanced surface stack. You MUST use surface_reset_target() for each set.";
    size_t shown = 0;
    for (const std::string& l : r.outputLines)
        if (l.rfind("ERROR!!! :: ", 0) == 0) {
            EXPECT_EQ(l, line) << r.Describe();
            ++shown;
        }
    EXPECT_GE(shown, 1u) << r.Describe();
}

// One shape in each drawing pass, in each drawing mode of a legacy game: where it lands in the
// captured frame, pixel for pixel, and what draw_getpixel_ext reads at the room position shown
// there, in the step after that frame; a sprite made from the screen there takes its corner from
// the room position scaled by the window's size over the room's. Every pass draws the same shapes in its own coordinates:
// pre-draw and post-draw in back-buffer pixels, the draw event in room units, the GUI passes in
// GUI units (the window's pixels here); the cursor sprite sits at the mouse, (0, 0) of the window.
struct Cell {
    uint32_t colour;     // as captured, 0xAABBGGRR
    int x1, y1, x2, y2;  // window pixels, inclusive
    int readX, readY;    // where draw_getpixel reads it (a window pixel inside the cell)
};

constexpr uint32_t kPreDraw = 0xFF0000FF, kDraw = 0xFF00FF00, kDrawFar = 0xFF008000, kPostDraw = 0xFFFF0000,
                   kGuiBegin = 0xFF00FFFF, kGui = 0xFFFF00FF, kGuiLast = 0xFF0080FF, kGuiEnd = 0xFFFFFF00,
                   kCursor = 0xFFFFFFFF, kRoomColour = 0xFF404040;

struct DrawingMode {
    const char* name;
    int windowWidth, windowHeight;  // the package's window size
    int roomWidth, roomHeight;
    std::string create;  // run first by the drawing instance
    std::string roomKeys, roomLines;
    int roomUnitsPer2Pixels;      // room units per two window pixels, where draw_getpixel reads
    bool backBufferShows;         // pre- and post-draw show: no application surface is copied over them
    uint32_t background;          // everything no cell covers
    std::vector<Cell> drawEvent;  // the draw event's near and far rectangles, where they land
    // A letter-boxed image: the game image starts this far right (the GUI follows it), the bars
    // show the back buffer, and a further header line keeps the aspect ratio.
    int imageLeft = 0;
    std::string header = "";
};

constexpr uint32_t kBar = 0xFFFFFFFF;  // the back buffer's clear beside a letter-boxed image

std::string Rectangle(uint32_t colour, int x1, int y1, int x2, int y2) {
    return Drop(Call("draw_set_colour", {Int(int(colour & 0xFFFFFF))})) +
           Drop(Call("draw_rectangle", {Int(x1), Int(y1), Int(x2), Int(y2), Int(0)}));
}

// Where the sprite made from the screen starts, in room units, and its file in the save area.
constexpr int kGrabX = 285, kGrabY = 205;
constexpr char kGrabFile[] = "grab.png";

// The game of one drawing mode: the instance reads the pixels in its alarm at step 5 (the frame
// of step 4 is the captured one), saves a 4 x 4 sprite made from the screen and ends the game.
std::string DrawingModeGame(const DrawingMode& mode, const std::vector<Cell>& cells) {
    std::string reads;
    for (const Cell& c : cells) {
        const double rx = (c.readX - mode.imageLeft) * mode.roomUnitsPer2Pixels / 2.0,
                     ry = c.readY * mode.roomUnitsPer2Pixels / 2.0;
        reads += Show(Call("draw_getpixel_ext", {Num(rx), Num(ry)}));
    }
    reads += Drop(Call("sprite_save", {Call("sprite_create_from_screen",
                                            {Int(kGrabX), Int(kGrabY), Int(4), Int(4), Int(0), Int(0), Int(0), Int(0)}),
                                       Int(0), Str(kGrabFile)}));
    const std::string create =
        "pushi.e 0\npush.i 5\npop.i.i self.alarm[]\n" + Int(0) + "pop.v.v builtin.cursor_sprite\n";
    return MiniPackage("Modes")
               .Header("size " + std::to_string(mode.windowWidth) + " " + std::to_string(mode.windowHeight))
               .Header(mode.header)
               .Rooms("r0")
               .Variables({"alarm", "cursor_sprite"})
               .Text() +
           "TPAG\n page cursor 0 0 8 8 0 0 8 8 8 8 0\nend\nSPRT\n sprite sprCursor size 8 8 pages cursor\nend\n"
           "TXTR\n texture 0\n hex " +
           image_fixtures::RgbaPngHex(8, 8, [](int, int) { return 0xFFFFFFFFu; }) + "\nend\nOBJT\n object oPass\n" +
           Event("create", create + mode.create) + Event("alarm 0", reads + Drop(Call("game_end"))) +
           Event("draw 76", Rectangle(kPreDraw, 40, 40, 59, 59)) +
           Event("draw", Rectangle(kDraw, 80, 40, 99, 59) + Rectangle(kDrawFar, 280, 200, 299, 219)) +
           Event("draw 77", Rectangle(kPostDraw, 120, 40, 139, 59)) +
           Event("draw 74", Rectangle(kGuiBegin, 160, 40, 179, 59)) +
           Event("draw 64", Rectangle(kGui, 200, 40, 219, 59) + Rectangle(kGuiLast, 205, 45, 214, 54)) +
           Event("draw 75", Rectangle(kGuiEnd, 0, 0, 19, 19)) + " end\nend\nROOM\n room r0 size " +
           std::to_string(mode.roomWidth) + " " + std::to_string(mode.roomHeight) + " colour 0x404040 " +
           mode.roomKeys + "\n" + mode.roomLines + "  instance 0 0 oPass\n end\nend\n";
}

TEST_F(RoomDrawGame, EachPassLandsWhereItsDrawingModePutsItAndReadsBack) {
    // The draw event's rectangles are room (80, 40)-(99, 59) and (280, 200)-(299, 219).
    // clang-format off
    const DrawingMode modes[] = {
        // A room twice the window, views off: the room is drawn into the 320 x 240 application
        // surface at half size.
        {"2D, a room twice the window", 320, 240, 640, 480, "", "", "", 4, false, kRoomColour,
         {{kDraw, 40, 20, 49, 29, 44, 24}, {kDrawFar, 140, 100, 149, 109, 144, 104}}},
        // 3D mode with perspective: the default view looks along z with y up, so the room shows
        // upside down; the GUI passes and the cursor are 2D, without the depth test.
        {"3D", 320, 240, 320, 240, Drop(Call("d3d_start")), "", "", 2, false, kRoomColour,
         {{kDraw, 80, 180, 99, 199, 90, 190}, {kDrawFar, 280, 20, 299, 39, 290, 30}}},
        // View (0, 0, 160, 120) through the port (0, 0, 320, 240): twice the size; the far
        // rectangle lies outside the view.
        {"views on", 320, 240, 320, 240, "", "views on", "  view 0 visible 1 view 0 0 160 120 port 0 0 320 240\n", 1,
         false, kRoomColour, {{kDraw, 160, 80, 199, 119, 180, 100}}},
        // Through a view the read goes room -> port -> window once: a room twice the port...
        {"views on, a room twice the port", 320, 240, 640, 480, "", "views on",
         "  view 0 visible 1 view 0 0 640 480 port 0 0 320 240\n", 4, false, kRoomColour,
         {{kDraw, 40, 20, 49, 29, 44, 24}, {kDrawFar, 140, 100, 149, 109, 144, 104}}},
        // ...a room larger than the window seen through a view and port of the window's size...
        {"views on, a room larger than the window", 640, 480, 2000, 2000, "", "views on",
         "  view 0 visible 1 view 0 0 640 480 port 0 0 640 480\n", 2, false, kRoomColour,
         {{kDraw, 80, 40, 99, 59, 90, 50}, {kDrawFar, 280, 200, 299, 219, 290, 210}}},
        // ...and ports smaller than the application surface, scaled up into it.
        {"views on, ports scaled into the surface", 640, 480, 640, 480, "", "views on",
         "  view 0 visible 1 view 0 0 320 240 port 0 0 320 240\n", 1, false, kRoomColour,
         {{kDraw, 160, 80, 199, 119, 180, 100}, {kDrawFar, 560, 400, 599, 439, 580, 420}}},
        // The room drawn straight into the back buffer, without its colour: the back buffer keeps
        // the start-up clear where nothing is drawn, and the pre-draw's rectangle stays.
        {"application surface off", 320, 240, 320, 240, Drop(Call("application_surface_enable", {Int(0)})),
         "show-colour off", "", 2, true, 0,
         {{kDraw, 80, 40, 99, 59, 90, 50}, {kDrawFar, 280, 200, 299, 219, 290, 210}}},
        // A 320 x 240 room in a 640 x 480 window: the application surface has the window's size,
        // and draw_getpixel reads the room's right and bottom too.
        {"a window twice the room", 640, 480, 320, 240, "", "", "", 1, false, kRoomColour,
         {{kDraw, 160, 80, 199, 119, 180, 100}, {kDrawFar, 560, 400, 599, 439, 580, 420}}},
        // A 640 x 480 application surface in an 840 x 480 window keeping its aspect ratio: the
        // image between bars 100 wide, where the pre-draw's rectangle shows.
        {"letter-boxed", 840, 480, 640, 480,
         Drop(Call("surface_resize", {"pushbltn.v application_surface\n", Int(640), Int(480)})), "", "", 2, false,
         kRoomColour, {{kDraw, 180, 40, 199, 59, 190, 50}, {kDrawFar, 380, 200, 399, 219, 390, 210}}, 100,
         "flags 16"},
    };
    // clang-format on
    for (const DrawingMode& mode : modes) {
        SCOPED_TRACE(mode.name);
        std::vector<Cell> cells;
        // The back buffer shows where no application surface is copied over it.
        const auto backBuffer = [&mode](const Cell& c) { return mode.backBufferShows || c.x2 < mode.imageLeft; };
        const Cell preDraw{kPreDraw, 40, 40, 59, 59, 50, 50}, postDraw{kPostDraw, 120, 40, 139, 59, 130, 50};
        if (backBuffer(preDraw)) cells.push_back(preDraw);
        cells.insert(cells.end(), mode.drawEvent.begin(), mode.drawEvent.end());
        if (backBuffer(postDraw)) cells.push_back(postDraw);
        // In drawing order: the GUI's last rectangle over its first, the cursor over the GUI end's.
        for (Cell c : {Cell{kGuiBegin, 160, 40, 179, 59, 170, 50}, Cell{kGui, 200, 40, 219, 59, 202, 42},
                       Cell{kGuiLast, 205, 45, 214, 54, 210, 50}, Cell{kGuiEnd, 0, 0, 19, 19, 14, 14}}) {
            c.x1 += mode.imageLeft, c.x2 += mode.imageLeft, c.readX += mode.imageLeft;
            cells.push_back(c);
        }
        cells.push_back({kCursor, 0, 0, 7, 7, 4, 4});
        const fs::path frame = dir() / "frame.pam", grab = saveRoot() / "Modes" / kGrabFile;
        fs::remove(frame);
        fs::remove(grab);
        const RunResult r =
            RunWindowed(WritePackage(DrawingModeGame(mode, cells)), {}, {"CORVANE_TEST_CAPTURE=4:" + frame.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const PamImage image = Harness_ReadPam(frame);
        ASSERT_TRUE(image.ok) << r.Describe();
        ASSERT_EQ(image.width, mode.windowWidth);
        ASSERT_EQ(image.height, mode.windowHeight);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const bool bar = x < mode.imageLeft || x >= mode.windowWidth - mode.imageLeft;
                uint32_t expected = bar ? kBar : mode.background;
                for (const Cell& c : cells)
                    if (x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2) expected = c.colour;
                ASSERT_EQ(image.At(x, y), expected) << x << ", " << y;
            }
        std::vector<std::string> read;
        for (const Cell& c : cells) read.push_back(std::to_string(c.colour));
        EXPECT_EQ(GameLines(r.outputLines), read) << r.Describe();
        const image_fixtures::RgbaImage grabbed = image_fixtures::ReadPngFile(grab.string());
        ASSERT_TRUE(grabbed.ok) << r.Describe();
        EXPECT_EQ(grabbed.At(0, 0),
                  image.At(kGrabX * mode.windowWidth / mode.roomWidth, kGrabY * mode.windowHeight / mode.roomHeight));
    }
}

// What one pass leaves set reaches the next: a state set at the end of a draw event shows in the
// Draw GUI event's rectangle of the same frame and in the draw event's own rectangle of the next
// frame, drawn before the state is put back. A 3D mode switched on in the Draw GUI event ends with
// the frame. Each row has two frames of its own; the Draw GUI end event reads both rectangles.
TEST_F(RoomDrawGame, TheStateAPassLeavesReachesTheNextPassAndFrame) {
    const auto tinted = [](int x, int colour) {
        return Drop(Call("draw_rectangle_colour", {Int(x), Int(40), Int(x + 19), Int(59), Int(colour), Int(colour),
                                                   Int(colour), Int(colour), Int(0)}));
    };
    const auto box = [&tinted](int x) { return tinted(x, 0xFFFFFF); };
    const auto plain = [](int x) {
        return Drop(Call("draw_rectangle", {Int(x), Int(40), Int(x + 19), Int(59), Int(0)}));
    };
    const auto call = [](const std::string& name, std::vector<std::string> args = {}) {
        return Drop(Call(name, args));
    };
    constexpr int kWhite = 0xFFFFFF, kBlue = 0xFF0000;
    // clang-format off
    const struct {
        const char* state;
        std::string set, reset;        // at the end of the draw event; after its rectangle next frame
        std::string gui, draw;         // the Draw GUI event's rectangle (x 200) and the draw event's (x 80)
        int guiX, drawX, drawY;        // where each is read (room units: the window's pixels)
        int shownGui, shownDraw;       // draw_getpixel's colour there
    } rows[] = {
        {"colour", call("draw_set_colour", {Int(kBlue)}), call("draw_set_colour", {Int(kWhite)}), plain(200),
         plain(80), 209, 89, 49, kBlue, kBlue},
        // Black at alpha 0.5 (the byte 127) over the room's 0x404040.
        {"alpha", call("draw_set_alpha", {Num(0.5)}), call("draw_set_alpha", {Int(1)}), tinted(200, 0), tinted(80, 0),
         209, 89, 49, 0x202020, 0x202020},
        // Additive: 0x80 red over the room's 0x40.
        {"blend mode", call("draw_set_blend_mode", {Int(1)}), call("draw_set_blend_mode", {Int(0)}),
         tinted(200, 0x80), tinted(80, 0x80), 209, 89, 49, 0x4040C0, 0x4040C0},
        {"shader", call("shader_set", {Int(0)}), call("shader_reset"), box(200), box(80), 209, 89, 49, kBlue, kBlue},
        // Everything moves 20 to the right, the application surface's copy too.
        {"world matrix", call("d3d_transform_set_translation", {Int(20), Int(0), Int(0)}),
         call("d3d_transform_set_identity"), box(200), box(80), 229, 109, 49, kWhite, kWhite},
        // Fog from 0 to 1: everything drawn is fully fogged, but the copy of the application surface.
        {"fog", call("d3d_set_fog", {Int(1), Int(kBlue), Int(0), Int(1)}), call("d3d_set_fog", {Int(0), Int(0), Int(0), Int(0)}),
         box(200), box(80), 209, 89, 49, kBlue, kBlue},
        // Rectangles go clockwise on a screen whose y grows downwards: front faces, kept.
        {"culling", call("d3d_set_culling", {Int(1)}), call("d3d_set_culling", {Int(0)}), box(200), box(80), 209, 89, 49,
         kWhite, kWhite},
        // The GUI is 2D; the next frame's room is drawn in 3D, upside down.
        {"3D mode", call("d3d_start"), call("d3d_end"), box(200), box(80), 209, 89, 190, kWhite, kWhite},
        {"3D mode from the Draw GUI event", "", "", call("d3d_start") + box(200), box(80), 209, 89, 49, kWhite, kWhite},
    };
    // clang-format on
    std::string draw, gui, guiEnd;
    int frame = 3;
    for (const auto& row : rows) {
        const std::string n = std::to_string(frame);
        draw += When("f", frame + 1, "next" + n, row.draw + row.reset) + When("f", frame, "set" + n, row.set);
        gui += When("f", frame, "gui" + n, row.gui);
        guiEnd += When("f", frame, "readGui" + n, Show(Call("draw_getpixel", {Int(row.guiX), Int(49)}))) +
                  When("f", frame + 1, "readDraw" + n, Show(Call("draw_getpixel", {Int(row.drawX), Int(row.drawY)})));
        frame += 2;
    }
    const std::string shaders = std::string("SHDR\n shader shBlue\n") + game_shaders::kMoveVertex +
                                "  pixel\n   dxbc\n    ps_4_0\n    isgn SV_Position 0 0 15 1\n    isgn COLOR 0 1 15\n"
                                "    osgn SV_Target 0 0 15\n    dcl_output o0.xyzw\n    mov o0.xyzw l(0,0,1.0,1.0)\n"
                                "    ret\n   end\n  end\n end\nend\n";
    const std::string text =
        MiniPackage("Passes").Header("size 320 240").Rooms("r0").Text() + shaders + "OBJT\n object oPass\n" +
        Event("create", SetGlobal("f", Int(0))) +
        Event("step_begin", Increment("f") + When("f", frame + 1, "finish", Drop(Call("game_end")))) +
        Event("draw", draw) + Event("draw 64", gui) + Event("draw 75", guiEnd) +
        " end\nend\nROOM\n room r0 size 320 240 colour 0x404040\n  instance 0 0 oPass\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 2 * std::size(rows)) << r.Describe();
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(lines[2 * i], std::to_string(rows[i].shownGui)) << rows[i].state << ": the Draw GUI event's";
        EXPECT_EQ(lines[2 * i + 1], std::to_string(rows[i].shownDraw)) << rows[i].state << ": the next frame's";
    }
}

}  // namespace

namespace {

// A legacy room's tiles are drawn by depth with its instances between them: the instance between
// the two tiles deletes the first, already drawn, in its draw event. The second tile is drawn in
// that same frame (the first captured one), not left out because the tiles after the deleted one
// moved down; the next frame has only the second.
TEST_F(RoomDrawGame, ATileDeletedInADrawEventLeavesTheNextOneDrawn) {
    const std::string cut = "push.v global.cut\npushi.e 0\nset.i.v eq\nbf done\n" +
                            Drop(Call("tile_delete", {Int(1001)})) + SetGlobal("cut", Int(1)) + "done:\n";
    const std::string game =
        MiniPackage("Tiles").Header("size 64 16").Rooms("r0").Variables({"alarm"}).Text() +
        "TPAG\n page tiles 0 0 32 16 0 0 32 16 32 16 0\nend\nBGND\n background bgTiles page tiles\nend\n"
        "TXTR\n texture 0\n hex " +
        // 0xRRGGBBAA here: blue, then yellow.
        image_fixtures::RgbaPngHex(32, 16, [](int x, int) { return x < 16 ? 0x0000FFFFu : 0xFFFF00FFu; }) +
        "\nend\nOBJT\n object oCut\n" +
        Event("create", SetGlobal("cut", Int(0)) + "pushi.e 0\npush.i 3\npop.i.i self.alarm[]\n") +
        Event("alarm 0", Drop(Call("game_end"))) + Event("draw", cut) +
        " end\nend\nROOM\n room r0 size 64 16 colour 0x00FF00\n"
        "  tile 0 0 0 0 0 16 16 100 id 1001\n  tile 32 0 0 16 0 16 16 -100 id 1002\n  instance 0 0 oCut\n end\nend\n";
    for (const int frameNumber : {1, 2}) {
        const fs::path frame = dir() / "frame.pam";
        fs::remove(frame);
        const RunResult r = RunWindowed(WritePackage(game), {}, {"CORVANE_TEST_CAPTURE=" + std::to_string(frameNumber) +
                                                                 ":" + frame.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const PamImage image = Harness_ReadPam(frame);
        ASSERT_TRUE(image.ok) << r.Describe();
        EXPECT_EQ(image.At(8, 8), frameNumber == 1 ? kBlue : kGreen) << "the deleted tile, frame " << frameNumber;
        EXPECT_EQ(image.At(40, 8), 0xFF00FFFFu) << "the tile after it, frame " << frameNumber;
    }
}

}  // namespace
