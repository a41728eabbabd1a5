// Drag-and-drop actions in a running game, where a unit test cannot follow them: a load queued by
// action_load_game applies only at the next step of the main loop, and the relative flag set inside
// a draw event moves a rectangle drawn to the screen the window presents.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;
using ActionGame = E2ETest;

// A 320 x 240 legacy game on a black room with one instance of oRun at (100, 50).
std::string Game(const std::string& events) {
    return MiniPackage("Actions").Display("Actions").Header("size 320 240").Header("flags 16384").Rooms("r0").Text() +
           "OBJT\n object oRun\n" + events + " end\nend\nROOM\n room r0 size 320 240 colour 0\n  instance 100 50 oRun\n end\nend\n";
}

TEST_F(ActionGame, SaveAndLoadRoundTripAVariableAtTheNextStep) {
    const std::string create = SetGlobal("n", Int(0)) + SetGlobal("v", Int(5)) + Drop(Call("action_save_game", {Str("slot.sav")})) +
                               SetGlobal("v", Int(9)) + Drop(Call("action_load_game", {Str("slot.sav")})) + Show(Global("v"));
    const std::string step = Increment("n") + When("n", 1, "first", Show(Global("v"))) +
                             When("n", 3, "finish", Drop(Call("game_end")));
    const RunResult r = RunWindowed(WritePackage(Game(Event("create", create) + Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(Harness_ReadOutputLines(dir() / "out.txt")), (std::vector<std::string>{"9", "5"}))
        << r.Describe();
}

TEST_F(ActionGame, RelativeRectangleInADrawEventIsDrawnAroundTheInstance) {
    const std::string draw = Drop(Call("draw_set_colour", {Int(0xFFFFFF)})) + Drop(Call("action_set_relative", {Int(1)})) +
                             Drop(Call("action_draw_rectangle", {Int(-10), Int(-5), Int(10), Int(5), Int(0)}));
    const std::string step = Increment("n") + When("n", 4, "finish", Drop(Call("game_end")));
    const std::filesystem::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(Game(Event("create", SetGlobal("n", Int(0))) + Event("step", step) +
                                                      Event("draw", draw))),
                                    {}, {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok);
    const auto lit = [&](int x, int y) { return (image.At(x, y) & 0xFFFFFFu) == 0xFFFFFFu; };
    EXPECT_TRUE(lit(100, 50));
    EXPECT_TRUE(lit(91, 46));
    EXPECT_TRUE(lit(109, 54));
    EXPECT_FALSE(lit(5, 5)) << "the corners as given, without the instance's position";
    EXPECT_FALSE(lit(112, 50));
    EXPECT_FALSE(lit(100, 58));
}

// The question actions answer 1 or 0 for the compiled code to branch on; the score, health, life
// and alarm actions add to the current value while the relative flag is set, and losing the last
// life performs its event once. Two rooms, so that only one of the room questions holds.
TEST_F(ActionGame, QuestionsAnswerAndRelativeActionsAddToTheCurrentValues) {
    const auto ask = [](const std::string& name, const std::vector<std::string>& args = {}) { return Show(Call(name, args)); };
    const auto act = [](const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); };
    const std::string create =
        ask("action_if_number", {Int(0), Int(1), Int(0)}) + ask("action_if_number", {Int(0), Int(1), Int(2)}) +
        ask("action_if_variable", {Str("a"), Str("b"), Int(1)}) +
        ask("action_if_variable", {Num(1.0), Num(1.000001), Int(5)}) + ask("action_if_dice", {Num(0.5)}) +
        ask("action_if_previous_room") + ask("action_if_next_room") + ask("action_if_aligned", {Int(32), Int(0)}) +
        ask("action_if_aligned", {Int(0), Int(32)}) + ask("action_if", {Str("text")}) +
        act("action_set_score", {Int(10)}) + act("action_set_relative", {Int(1)}) + act("action_set_score", {Int(5)}) +
        ask("action_if_score", {Int(15), Int(0)}) + act("action_set_health", {Int(50)}) +
        ask("action_if_health", {Int(150), Int(0)}) + act("action_set_alarm", {Int(10), Int(0)}) +
        act("action_set_alarm", {Int(5), Int(0)}) + ask("alarm_get", {Int(0)}) + act("action_set_relative", {Int(0)}) +
        act("action_set_life", {Int(1)}) + act("action_set_life", {Int(0)}) + act("action_set_life", {Int(0)}) +
        ask("action_if_life", {Int(1), Int(1)}) + act("action_move", {Str("0000000000"), Int(3)}) + Show(Str("done")) +
        act("game_end");
    const std::string game = MiniPackage("Actions").Rooms("r0 r1").Text() + "OBJT\n object oRun\n" +
                             Event("create", create) + Event("other 6", Show(Str("no more lives"))) +
                             " end\nend\nROOM\n room r0\n  instance 64 50 oRun\n end\n room r1\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(game), 3000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> answers = {"1", "0", "1", "1", "1", "0", "1", "1", "0", "text", "1", "1", "15",
                                              "no more lives", "1"};
    ASSERT_GT(r.outputLines.size(), answers.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(r.outputLines.begin(), r.outputLines.begin() + answers.size()), answers)
        << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t report = out.find("Wrong argument to action_move().");
    EXPECT_NE(report, std::string::npos) << out;
    EXPECT_LT(report, out.find("done\n")) << "the report does not stop the event";
}

}  // namespace
