// The life of an instance in a running game (offscreen video driver, no audio): an instance that
// destroys itself in its step event runs its destroy event once, is gone for the end-step event of
// another instance in the same step, and gets no events afterwards.
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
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

// oV's destroy event makes a new oV at the same point. Each call that destroys or changes oV's
// instances, or every instance, from oC's step event walks only the instances there when it
// began: it ends, and the two new oV instances are counted beside what is left of the old ones
// (changed instances stay counted under oV until the step's changes are applied).
TEST_F(InstanceLife, DestroyEventsThatMakeTheirOwnObjectDoNotKeepTheWalkGoing) {
    struct Row {
        const char* name;
        std::string call;
        const char* count;
    };
    const Row rows[] = {
        {"instance_destroy(oV)", Drop(Call("instance_destroy", {Int(1)})), "2"},
        {"instance_destroy(all)", Drop(Call("instance_destroy", {Int(-3)})), "2"},
        {"position_destroy", Drop(Call("position_destroy", {Int(4), Int(4)})), "2"},
        // The two changed into oW count as oW at once: only the two their destroy events made are oV.
        {"position_change", Drop(Call("position_change", {Int(4), Int(4), Int(2), Int(1)})), "2"},
        {"with(oV) instance_destroy()",
         "push.i 1\npushenv w_end\nw:\n" + Drop(Call("instance_destroy")) + "w_end:\npopenv w\n", "2"},
    };
    const std::string texture = image_fixtures::RgbaPngHex(16, 16, [](int, int) { return 0xFFFFFFFFu; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string controller =
            " object oC\n" +
            Event("step", row.call + Show(Call("instance_number", {Int(1)})) + Drop(Call("game_end"))) + " end\n";
        const std::string victim = " object oV sprite 0\n" +
                                   Event("destroy", Drop(Call("instance_create", {Int(0), Int(0), Int(1)}))) +
                                   " end\n object oW sprite 0\n end\n";
        const std::string text =
            MiniPackage("Remade").Rooms("r0").Text() +
            "TPAG\n page box 0 0 16 16 0 0 16 16 16 16 0\nend\n"
            "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 pages box\nend\nOBJT\n" +
            controller + victim +
            "end\nROOM\n room r0\n  instance 100 100 oC\n  instance 0 0 oV\n  instance 0 0 oV\n end\nend\n"
            "TXTR\n texture 0\n hex " +
            texture + "\nend\n";
        const RunResult r = RunWindowed(WritePackage(text));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{row.count})) << r.Describe();
    }
}

}  // namespace
