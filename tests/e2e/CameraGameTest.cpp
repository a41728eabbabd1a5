// Cameras as a game's first room sees them in a headless run: the ids the list hands out in an
// older-format game and in a camera-mode game (whose rooms' views already hold cameras), and the
// built-ins' answers and reports for missing cameras and bad matrices; and a view's camera across a
// surface target set and reset in its draw event, or set in another view's.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using Cameras = E2ETest;
using namespace game_text;

// One room whose creation code runs body; header lines as MiniPackage takes them.
std::string CameraGame(const std::string& headerLine, const std::string& body) {
    MiniPackage package("Cameras");
    package.Rooms("r0");
    if (!headerLine.empty()) package.Header(headerLine);
    return package.Text() + "ROOM\n room r0\n  code\n" + body + "exit.i\n  end\n end\nend\n";
}

TEST_F(Cameras, OlderGamesCountIdsFromZero) {
    std::string body;
    for (int i = 0; i < 3; ++i) body += Show(Call("camera_create"));
    body += Drop(Call("camera_destroy", {Int(1)}));
    body += Show(Call("camera_create"));
    body += Drop(Call("camera_set_view_pos", {Int(1), Int(50), Int(60)}));
    body += Show(Call("camera_get_view_x", {Int(1)}));
    body += Show(Call("camera_get_view_mat", {Int(0)}));
    body += Drop(Call("camera_set_view_mat", {Int(0), Call("array_create", {Int(15)})}));
    body += Drop(Call("camera_set_default", {Int(2)}));
    body += Drop(Call("camera_set_default", {Int(9)}));
    body += Show(Call("camera_get_default"));
    body += Drop(Call("camera_destroy", {Int(2)}));
    body += Show(Call("camera_get_default"));
    const RunResult r = RunGame(WritePackage(CameraGame("", body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The lines shown before the report of the 15-entry matrix, and after it.
    const std::vector<std::string> before = {"0", "1", "2", "3", "-1", "{ { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 },  }"};
    const std::vector<std::string> after = {"2", "-1"};
    const std::vector<std::string>& lines = r.outputLines;
    ASSERT_GE(lines.size(), before.size() + after.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + before.size()), before) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.end() - after.size(), lines.end()), after) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("camera_set_view_mat() - must be 16 entries in array"), std::string::npos) << out;
}

// The default camera takes id 0, the room record's eight views 1 to 8, and the running room's
// copies of them 9 to 16.
TEST_F(Cameras, CameraModeRoomsHoldTheirViewsCameras) {
    const RunResult r =
        RunGame(WritePackage(CameraGame("major 2", Show(Call("camera_create")) + Show(Call("camera_get_default")))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"17", "0"})) << r.Describe();
}

// A surface target set and reset in a view's draw event: the view goes on through its own camera,
// perspective and all, and that camera's end script runs with it active. Run windowed: a target
// needs the device, and the views' drawing is the runner's frame.
TEST_F(Cameras, ASurfaceTargetInAViewsDrawKeepsTheViewsCamera) {
    const std::string camera = Call("view_get_camera", {Int(0)});
    const std::string create =
        SetGlobal("surf", Call("surface_create", {Int(8), Int(8)})) + SetGlobal("n", Int(0)) +
        Drop(Call("camera_set_proj_mat",
                  {camera, Call("matrix_build_projection_perspective_fov", {Int(60), Num(4.0 / 3.0), Int(1), Int(32000)})})) +
        Drop(Call("camera_set_end_script", {camera, Int(0)}));
    const std::string shown = Show(Call("camera_get_active")) + Show(Call("matrix_get", {Int(1)}));
    const std::string draw = shown + Drop(Call("surface_set_target", {Global("surf")})) +
                             Drop(Call("draw_clear", {Int(0)})) + Drop(Call("surface_reset_target")) + shown;
    const std::string game =
        MiniPackage("Target")
            .Header("major 2")
            .Header("size 320 240")
            .Rooms("r0")
            .Scripts(" script scrEnd zv_Script_scrEnd\n")
            .Code(MiniPackage_Entry("zv_Script_scrEnd", Show(Str("end")) + Show(Call("camera_get_active"))))
            .Text() +
        "OBJT\n object oDraw\n" + Event("create", create) + Event("draw", draw) +
        Event("step", Increment("n") + When("n", 2, "finish", Drop(Call("game_end")))) +
        " end\nend\nROOM\n room r0 size 320 240 record-version 2 views on\n"
        "  view 0 visible 1 view 0 0 320 240 port 0 0 320 240\n  instance 0 0 oDraw\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 6u) << r.Describe();
    EXPECT_NE(lines[0], "-1") << r.Describe();
    EXPECT_NE(lines[0], "0") << "the view's camera, not the default one\n" << r.Describe();
    EXPECT_EQ(lines[2], lines[0]) << "the active camera after the reset\n" << r.Describe();
    EXPECT_EQ(lines[3], lines[1]) << "the projection after the reset\n" << r.Describe();
    EXPECT_EQ(lines[4], "end") << r.Describe();
    EXPECT_EQ(lines[5], lines[0]) << "the end script's active camera\n" << r.Describe();
}

// A target set in view 0's draw event and reset in view 1's: the rest of view 1 goes on in its own
// port through its own camera. Both views show the room's left half, view 0 in the window's left
// half and view 1 in its right; after the reset view 1 fills its room area with red, which must
// land in the right half, and reads its own camera as the active one.
TEST_F(Cameras, ATargetSetInOneViewAndResetInAnotherGivesBackTheSecondView) {
    const auto inView = [](int view, const std::string& label, const std::string& body) {
        return "pushbltn.v view_current\npushi.e " + std::to_string(view) + "\nset.i.v eq\nbf " + label + "\n" + body +
               label + ":\n";
    };
    const std::string draw = inView(0, "first", Drop(Call("surface_set_target", {Global("surf")}))) +
                             inView(1, "second",
                                    Drop(Call("surface_reset_target")) +
                                        When("n", 1, "shown",
                                             Show(Call("camera_get_active")) + Show(Call("view_get_camera", {Int(1)})) +
                                                 Show(Call("view_get_camera", {Int(0)}))) +
                                        Drop(Call("draw_set_colour", {Int(0x0000FF)})) +
                                        Drop(Call("draw_rectangle", {Int(0), Int(0), Int(160), Int(240), Int(0)})));
    const std::string game =
        MiniPackage("Views").Header("major 2").Header("size 320 240").Rooms("r0").Variables({"view_current"}).Text() +
        "OBJT\n object oDraw\n" +
        Event("create", SetGlobal("surf", Call("surface_create", {Int(8), Int(8)})) + SetGlobal("n", Int(0))) +
        Event("draw", draw) + Event("step", Increment("n") + When("n", 3, "finish", Drop(Call("game_end")))) +
        " end\nend\nROOM\n room r0 size 320 240 record-version 2 views on\n"
        "  view 0 visible 1 view 0 0 160 240 port 0 0 160 240\n"
        "  view 1 visible 1 view 0 0 160 240 port 160 0 160 240\n  instance 0 0 oDraw\n end\nend\n";
    const std::filesystem::path frame = dir() / "views.pam";
    const RunResult r = RunWindowed(WritePackage(game), {}, {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 3u) << r.Describe();
    EXPECT_EQ(lines[0], lines[1]) << "view 1's camera is the active one\n" << r.Describe();
    EXPECT_NE(lines[1], lines[2]) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << "no readable capture";
    constexpr uint32_t kRed = 0xFF0000FFu;
    EXPECT_EQ(image.At(240, 120), kRed) << "view 1's port";
    EXPECT_NE(image.At(80, 120), kRed) << "view 0's port";
}

}  // namespace
