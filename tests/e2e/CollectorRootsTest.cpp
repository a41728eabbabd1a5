// The collector of object mode keeps what the game can still reach outside the running room: what
// an instance of a persistent room left behind holds (the room is entered again as it was), and
// what a data structure holds while no room runs (a restart ends every room, and the game's
// structures and globals live on into the restarted game).
//
// A real runner is needed: the roots outside the room are the runner's (the rooms it keeps, the
// restart it runs), and the collection runs at the start of every frame.
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using CollectorRoots = E2ETest;

std::string Member(const std::string& object, const std::string& name) {
    return object + "push.v member." + name + "\n";
}
std::string NewObject(const std::string& name, int value) { return Call("@@NewObject@@", {Str(name), Int(value)}); }

// oC (persistent) counts steps in t across the restart: the global initialisation sets it once.
// Step 1: a map holds a structure, and the game goes to r1, where oK makes its own structure.
// Step 2: back to r0, where frames (and collections) pass with r1 waiting. Step 7: r1 again, whose
// instance reads its structure at step 8, and the game restarts; at step 10 the restarted game
// reads the map's structure.
TEST_F(CollectorRoots, ARoomLeftBehindAndADataStructureOverARestartKeepWhatTheyHold) {
    const std::string step =
        When("t", 1, "t1",
             SetGlobal("m", Call("ds_map_create")) +
                 Drop(Call("ds_map_add", {Global("m"), Str("s"), NewObject("v", 7)})) +
                 Drop(Call("room_goto", {Int(1)}))) +
        When("t", 2, "t2", Drop(Call("room_goto", {Int(0)}))) + When("t", 7, "t7", Drop(Call("room_goto", {Int(1)}))) +
        When("t", 8, "t8",
             "push.i 1\npushenv w_end\nw:\n" + Show(Member("push.v self.keep\n", "v")) + "w_end:\npopenv w\n" +
                 Drop(Call("game_restart"))) +
        When("t", 10, "t10",
             Show(Member(Call("ds_map_find_value", {Global("m"), Str("s")}), "v")) + Drop(Call("game_end")));
    const std::string text =
        MiniPackage("Roots")
            .Header("flags 0x8000")
            .Rooms("r0 r1")
            .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0))))
            .GlobalInit(kGlobalInitEntry)
            .Text() +
        "OBJT\n object oC persistent on\n" + Event("step_begin", Increment("t")) + Event("step", step) +
        " end\n object oK\n" + Event("create", NewObject("v", 5) + "pop.v.v self.keep\n") +
        " end\nend\nROOM\n room r0 speed 120\n  instance 0 0 oC\n end\n room r1 speed 120 persistent 1\n"
        "  instance 0 0 oK\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(text), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"5", "7"})) << r.Describe();
}

}  // namespace
