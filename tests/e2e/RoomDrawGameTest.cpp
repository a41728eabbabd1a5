// Rooms drawn by the real runner, read back from the captured frame: a legacy room's colour and an
// instance's own sprite, pixels kept where nothing is drawn, and view_current in the GUI pass.
#include <gtest/gtest.h>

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

}  // namespace
