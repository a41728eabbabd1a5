// A headless run of a game with objects and a room: the room's instances are created in
// definition order with their (possibly inherited) create events, the room's creation code runs,
// and the run ends there with exit code 0.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using GameWorld = E2ETest;
using namespace game_text;

// Prints the instance's id and event_object.
const std::string kShowCreate = Show("push.v self.id\n") + Show("pushbltn.v event_object\n");

std::string WorldGame() {
    return MiniPackage("World").Rooms("r0").Variables({"event_object", "id"}).Text() +
           "OBJT\n"
           " object oB\n  event create\n" + kShowCreate + "exit.i\n  end\n"
           "  event other 4\n" + Show(Str("room start")) + "exit.i\n  end\n end\n"
           " object oA parent oB\n end\n"
           "end\n"
           "ROOM\n room r0\n  code\n" + Show(Str("room code")) + "exit.i\n  end\n"
           "  instance 10 10 oB\n  instance 20 10 oA\n  instance 30 10 oB\n end\nend\n";
}

TEST_F(GameWorld, HeadlessRunEndsAfterTheFirstRoomsCreationCode) {
    const RunResult r = RunGame(WritePackage(WorldGame()));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // oA (object 1) has no create event of its own: the one it inherits from oB (object 0) runs and
    // event_object names oB. The room-start event would come after the creation code: it never runs.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"100001", "0", "100002", "0", "100003", "0", "room code"}))
        << r.Describe();
}

}  // namespace
