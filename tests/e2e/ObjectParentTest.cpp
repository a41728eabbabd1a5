// A parent changed while the game runs: the ancestors' with-descendants lists follow the new tree,
// so counting, finding and with-loops over an ancestor see exactly the instances a game loaded with
// that parent would list, in the order they were made.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using ObjectParent = E2ETest;

// Prints the id of every instance a with-loop over object visits (the newest first, of three or more).
std::string ShowWithIds(int object, const std::string& label) {
    return "push.i " + std::to_string(object) + "\npushenv " + label + "_end\n" + label + ":\n" + Show("push.v self.id\n") + label +
           "_end:\npopenv " + label + "\n";
}

std::string Reparent(int object, int parent) { return Drop(Call("object_set_parent", {Int(object), Int(parent)})); }

// oA (0) and oB (1) start without parents, oC (2) is oB's child. The room makes oB 100001,
// oA 100002 and oC 100003; its code moves the parents around and makes oC 100004 on the way.
TEST_F(ObjectParent, AncestorsListTheInstancesOfTheTreeAsItIsNow) {
    const std::string code =
        Reparent(1, 0) + Show(Call("instance_number", {Int(0)})) + ShowWithIds(0, "w1") +
        Show(Call("instance_find", {Int(0), Int(2)})) +
        Drop(Call("instance_create", {Int(0), Int(0), Int(2)})) +
        Show(Call("instance_number", {Int(0)})) +
        // Away again: oA keeps only its own instance, oB its subtree.
        Reparent(1, -1) + Show(Call("instance_number", {Int(0)})) + ShowWithIds(0, "w2") +
        Show(Call("instance_number", {Int(1)})) +
        // A grandchild moved across: it leaves oB's list and joins oA's in the order made.
        Reparent(2, 0) + Show(Call("instance_number", {Int(1)})) + ShowWithIds(0, "w3");
    const std::string text = MiniPackage("Parents").Rooms("r0").Variables({"id"}).Text() +
                             "OBJT\n object oA\n end\n object oB\n end\n object oC parent oB\n end\nend\n"
                             "ROOM\n room r0\n  code\n" + code + "exit.i\n  end\n"
                             "  instance 0 0 oB\n  instance 0 0 oA\n  instance 0 0 oC\n end\nend\n";
    const RunResult r = RunGame(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                            // oB under oA
                                            "3", "100003", "100002", "100001", "100003", "4",
                                            // oB back at the top
                                            "1", "100002", "3",
                                            // oC under oA
                                            "1", "100004", "100003", "100002",
                                        }))
        << r.Describe();
}

// Two live instances of oA (100001, 100002), one of them listed twice for the with-loop (it is
// also waiting in a list of the step's changes): the loop visits each once, in the order they
// are counted, as it visits any two.
TEST_F(ObjectParent, AWithOverTwoInstancesOneListedTwiceVisitsThemInCountingOrder) {
    const struct {
        const char* name;
        std::string code;
    } rows[] = {
        {"deactivated and activated again",
         Drop(Call("instance_deactivate_object", {Int(100001)})) + Drop(Call("instance_activate_object", {Int(100001)}))},
        {"changed to its own object",
         "push.i 100001\npushenv c_end\nc:\n" + Drop(Call("instance_change", {Int(0), Int(0)})) + "c_end:\npopenv c\n"},
    };
    std::vector<std::string> expected;  // the output file keeps the lines of the runs before
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expected.insert(expected.end(), {"100001", "100002"});
        const std::string text = MiniPackage("Twice").Rooms("r0").Variables({"id"}).Text() +
                                 "OBJT\n object oA\n end\nend\nROOM\n room r0\n  code\n" + row.code +
                                 ShowWithIds(0, "w") + "exit.i\n  end\n  instance 0 0 oA\n  instance 0 0 oA\n end\nend\n";
        const RunResult r = RunGame(WritePackage(text));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    }
}

}  // namespace
