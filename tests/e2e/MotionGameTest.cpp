// Motion in a running game: the movement and distance built-ins on a room instance, an instance
// following a path of the package step by step, and the life of an instance made by a script.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using MotionGame = E2ETest;

std::string SetX(int x) { return Int(x) + "pop.v.v self.x\n"; }
std::string ShowX() { return Show("push.v self.x\n"); }

// One object whose create event runs body and whose first step ends the game, in a 640-wide room.
std::string OneObjectGame(const std::string& name, const std::string& body, const std::string& more = "") {
    return MiniPackage(name).Rooms("r0").Variables({"x", "y"}).Text() + more + "OBJT\n object oM\n" +
           Event("create", body) + Event("step", Drop(Call("game_end"))) +
           " end\nend\nROOM\n room r0 size 640 480\n  instance 100 100 oM\n end\nend\n";
}

TEST_F(MotionGame, MovementAndDistanceBuiltinsOnSelf) {
    const std::string body =
        SetX(-1) + Drop(Call("move_wrap", {Int(1), Int(0), Int(0)})) + ShowX() +  //
        SetX(641) + Drop(Call("move_wrap", {Int(1), Int(0), Int(0)})) + ShowX() +
        SetX(640) + Drop(Call("move_wrap", {Int(1), Int(0), Int(0)})) + ShowX() +
        SetX(16) + Drop(Call("move_snap", {Int(32), Int(0)})) + ShowX() +
        SetX(48) + Drop(Call("move_snap", {Int(32), Int(0)})) + ShowX() + Show("push.v self.y\n") +
        Show(Call("distance_to_point", {"push.v self.x\n", "push.v self.y\n"})) +
        Show(Call("distance_to_object", {Int(0)})) + Drop(Call("path_end")) + ShowX() +
        Show(Call("mp_linear_path", {Int(99), Int(10), Int(10), Int(1), Int(0)}));
    // Errors are written, not shown in a dialog.
    const RunResult r = RunWindowed(WritePackage(OneObjectGame("Moves", body)), {"-noerrors"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    const std::vector<std::string> expected = {"639", "1", "640", "0", "64", "100", "0", "1000000", "64"};
    ASSERT_GT(lines.size(), expected.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected) << r.Describe();
    // The missing path is reported (a framed, non-fatal error), and the call answers 0.
    EXPECT_EQ(lines.back(), "0") << r.Describe();
    EXPECT_NE(Harness_ReadOutputFile(dir() / "out.txt").find("Trying to assign to a non-existing path."), std::string::npos)
        << r.Describe();
}

// A straight open path from (0, 0) to (20, 10), length about 22.36, followed at speed 4 from its
// start: the end step sees each step's position once the path has moved the instance; the sixth
// step reaches the end point.
TEST_F(MotionGame, AnInstanceFollowsAPathOfThePackageStepByStep) {
    const std::string create =
        SetGlobal("t", Int(0)) + Drop(Call("path_start", {Int(0), Int(4), Int(0), Int(1)})) + ShowX();
    const std::string endStep = ShowX() + Show("push.v self.y\n") + Increment("t") +
                                When("t", 6, "done", Drop(Call("game_end")));
    const std::string text = MiniPackage("Walk").Rooms("r0").Variables({"x", "y"}).Text() +
                             "PATH\n path pWalk\n  point 0 0\n  point 20 10\n end\n none\n"
                             " path pLoop closed smooth precision 2\n  point 5 5 50\n end\nend\n"
                             "OBJT\n object oW\n" +
                             Event("create", create) + Event("step_end", endStep) +
                             " end\nend\nROOM\n room r0\n  instance 50 50 oW\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"0", "3.58", "1.79", "7.16", "3.58", "10.73", "5.37", "14.31", "7.16", "17.89",
                                        "8.94", "20", "10"}))
        << r.Describe();
}

TEST_F(MotionGame, AnInstanceMadeByAScriptIsReadyAtOnceAndDestroyedOnce) {
    const std::string maker = Event(
        "create", SetGlobal("made", Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)})) +
                      Show(Global("made")) + Show(Call("variable_instance_get", {Global("made"), Str("v")})));
    const std::string made = Event("create", Int(7) + "pop.v.v self.v\n") +
                             Event("step", Drop(Call("instance_destroy")) + Drop(Call("instance_destroy")) +
                                               Drop(Call("game_end"))) +
                             Event("destroy", Show(Str("destroy"))) + Event("cleanup", Show(Str("clean-up")));
    const std::string text = MiniPackage("Made").Rooms("r0").Text() + "OBJT\n object oMaker\n" + maker +
                             " end\n object oMade\n" + made + " end\nend\nROOM\n room r0\n  instance 0 0 oMaker\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 4u) << r.Describe();
    EXPECT_GE(std::stod(lines[0]), 100000.0);
    EXPECT_EQ(lines[1], "7");
    EXPECT_EQ(lines[2], "destroy");
    EXPECT_EQ(lines[3], "clean-up");
}

}  // namespace
