// A room filled by room_assign, and a duplicate of it, entered: each runs as its source would (the
// instances' create events and creation codes, the room's creation code, its tiles), with one
// instance per id, and nothing of them runs, is counted or is found before they are entered or
// after the game ends.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using RoomAssignGame = E2ETest;

std::string Game(bool cameraMode) {
    const std::string goTo = "call.i room_goto 1\npopz.v\n";
    // oC (persistent) assigns r1 to r2 and duplicates r2, then enters r2 and the duplicate.
    const std::string step =
        When("t", 1, "assign",
             Drop(Call("room_assign", {Int(2), Int(1)})) + SetGlobal("dup", Call("room_duplicate", {Int(2)})) +
                 Show(Call("instance_number", {Int(0)})) + Drop(Call("room_goto", {Int(2)}))) +
        When("t", 3, "dup", "push.v global.dup\n" + goTo) + When("t", 5, "stop", Drop(Call("game_end")));
    const std::string report = Show(Call("instance_number", {Int(0)})) +
                               (cameraMode ? "" : Show(Call("tile_get_count"))) +
                               Show(Call("instance_exists", {Int(100050)}));
    MiniPackage package("Assign");
    package.Rooms("r0 r1 r2")
        .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0)) + SetGlobal("dup", Int(-1))))
        .GlobalInit(kGlobalInitEntry);
    if (cameraMode) package.Header("major 2");
    return package.Text() + "OBJT\n object oX\n" + Event("create", Show(Str("create"))) +
           Event("step", Show(Str("step"))) + Event("cleanup", Show(Str("clean-up"))) +
           " end\n object oC persistent on\n" + Event("step_begin", Increment("t")) + Event("step", step) +
           Event("step_end", When("t", 2, "r2", report) + When("t", 4, "r3", report)) +
           " end\nend\nROOM\n room r0 speed 120\n  instance 0 0 oC\n end\n"
           " room r1 speed 120\n  instance 10 10 oX id 100050 code\n" +
           Show(Str("instance code")) + "exit.i\n  end\n  tile 0 0 -1 0 0 8 8 0\n  code\n" + Show(Str("room code")) +
           "exit.i\n  end\n end\n room r2 speed 120\n end\nend\n";
}

TEST_F(RoomAssignGame, AnAssignedRoomAndItsDuplicateRunAsTheirSource) {
    for (const bool cameraMode : {false, true}) {
        SCOPED_TRACE(cameraMode ? "camera mode" : "older format");
        const RunResult r = RunWindowed(WritePackage(Game(cameraMode)));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        // Before: no instance. Entering each room: the create event, then the instance's creation
        // code, then the room's; one instance stepped per step, the room's tile. Clean-up events
        // belong to camera mode: the instance gets one as each room ends, and nothing else does.
        std::vector<std::string> entered = {"create", "instance code", "room code", "step", "1"};
        if (!cameraMode) entered.push_back("1");
        entered.push_back("1");
        entered.push_back("step");  // the step that leaves the room
        if (cameraMode) entered.push_back("clean-up");
        std::vector<std::string> expected = {"0"};
        for (int room = 0; room < 2; ++room) expected.insert(expected.end(), entered.begin(), entered.end());
        EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    }
}

}  // namespace
