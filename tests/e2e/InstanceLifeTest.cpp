// The life of an instance in a running game (offscreen video driver, no audio): an instance that
// destroys itself in its step event runs its destroy event once, is gone for the end-step event of
// another instance in the same step, and gets no events afterwards.
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

using InstanceLife = E2ETest;



// oW (object 0, stepped first) counts the steps in global.t and, at the end of each step, prints
// how many oV instances there are and, once one destroyed itself, whether it still exists. The
// first oV to step in step 2 destroys itself. The game ends in step 4.
TEST_F(InstanceLife, AnInstanceDestroyedInItsStepIsGoneByTheEndStepAndGetsNoMoreEvents) {
    const std::string watcher =
        " object oW\n" +
        Event("step", "push.v global.t\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v global.t\n") +
        Event("step_end", Show(Call("instance_number", {Int(1)})) +
                              When("d", 1, "destroyed", Show(Call("instance_exists", {Global("vid")}))) +
                              When("t", 4, "last", Drop(Call("game_end")))) +
        " end\n";
    const std::string victim =
        " object oV\n" +
        Event("step", Show(Str("V step")) +
                          When("t", 2, "second",
                               When("d", 0, "first",
                                    SetGlobal("d", Int(1)) + SetGlobal("vid", "push.v self.id\n") +
                                        Drop(Call("instance_destroy"))))) +
        Event("destroy", Show(Str("V destroy"))) + Event("step_end", Show(Str("V end"))) + " end\n";
    const std::string text =
        MiniPackage("Life")
            .Rooms("r0")
            .Variables({"id"})
            .Code(MiniPackage_Entry(kGlobalInitEntry,
                                    SetGlobal("t", Int(0)) + SetGlobal("d", Int(0)) + SetGlobal("vid", Int(-4))))
            .GlobalInit(kGlobalInitEntry)
            .Text() +
        "OBJT\n" + watcher + victim +
        "end\nROOM\n room r0 speed 60\n  instance 0 0 oW\n  instance 0 0 oV\n  instance 0 0 oV\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                // step 1
                                "V step", "V step", "2", "V end", "V end",
                                // step 2: the first oV destroys itself; the end step no longer sees it
                                "V step", "V destroy", "V step", "1", "0", "V end",
                                // step 3
                                "V step", "1", "0", "V end",
                                // step 4: the end of the game stops the events after oW's end step
                                "V step", "1", "0",
                            }))
        << r.Describe();
}

// oV's destroy event deletes its own object while instance_destroy(oV) walks oV's instances: the
// walk ends with the object, the first destroy event having run, and the game goes on.
TEST_F(InstanceLife, AnObjectDeletedWhileItsInstancesAreDestroyed) {
    const std::string controller = " object oC\n" +
                                   Event("step", Drop(Call("instance_destroy", {Int(1)})) + Show(Str("walked")) +
                                                     Drop(Call("game_end"))) +
                                   " end\n";
    const std::string victim =
        " object oV\n" + Event("destroy", Show(Str("V destroy")) + Drop(Call("object_delete", {Int(1)}))) + " end\n";
    const std::string text = MiniPackage("Deleted").Rooms("r0").Text() + "OBJT\n" + controller + victim +
                             "end\nROOM\n room r0\n  instance 0 0 oC\n  instance 0 0 oV\n  instance 0 0 oV\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"V destroy", "walked"})) << r.Describe();
}

// Two instances on a path that ends in the first step's motion; the first destroys itself in its
// step event. Only the other gets the end-of-path event: the motion pass moves a destroyed
// instance to the end of its path but performs no event on it.
TEST_F(InstanceLife, AnInstanceDestroyedBeforeItsPathEndsGetsNoPathEndEvent) {
    const std::string step =
        When("d", 0, "first", SetGlobal("d", Int(1)) + Show(Str("destroy")) + Drop(Call("instance_destroy")));
    const std::string walker = " object oP\n" +
                               Event("create", Drop(Call("path_start", {Int(0), Int(100), Int(0), Int(1)}))) +
                               Event("step", step) + Event("other 8", Show(Str("path end"))) +
                               Event("step_end", Drop(Call("game_end"))) + " end\n";
    const std::string text = MiniPackage("Paths")
                                 .Rooms("r0")
                                 .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("d", Int(0))))
                                 .GlobalInit(kGlobalInitEntry)
                                 .Text() +
                             "PATH\n path pLine\n  point 0 0\n  point 4 0\n end\nend\nOBJT\n" + walker +
                             "end\nROOM\n room r0\n  instance 0 0 oP\n  instance 0 0 oP\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"destroy", "path end"})) << r.Describe();
}

}  // namespace
