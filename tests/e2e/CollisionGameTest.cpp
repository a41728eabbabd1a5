// Collisions in a running game, with and without the collision tree: the per-step pass with its
// solid response, who takes part in it, and the collision and position built-ins.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

class CollisionGame : public E2ETest, public ::testing::WithParamInterface<bool> {
protected:
    bool TreeMode() const { return GetParam(); }

    // A 16 x 16 sprite sBox (0) and a 4 x 4 precise sprite sRing (1) whose mask has a 2 x 2 hole.
    std::string Game(const std::string& objects, const std::string& instances) const {
        std::string head = MiniPackage("Collide").Rooms("r0").Variables({"x", "hspeed"}).Text();
        if (TreeMode()) head.replace(head.find("OPTN\nend\n"), 9, "OPTN\n fast-collision on\nend\n");
        return head +
               "SPRT\n"
               " sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\n"
               " sprite sRing size 4 4 bbox 0 0 3 3 precise on frames 1 masks 1 maskrows 1111 1001 1001 1111\n"
               "end\nOBJT\n" +
               objects + "end\nROOM\n room r0\n" + instances + " end\nend\n";
    }

    std::vector<std::string> Run(const std::string& objects, const std::string& instances) {
        std::filesystem::remove(dir() / "out.txt");  // the runner appends to it
        const RunResult r = RunUntilQuit(WritePackage(Game(objects, instances)));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return GameLines(r.outputLines);
    }
};

std::string SelfX() { return "push.v self.x\n"; }
// A controller whose end step prints "step" and ends the game after the given number of steps.
std::string Controller(int steps, const std::string& create = "") {
    return " object oControl\n" + Event("create", SetGlobal("t", Int(0)) + create) +
           Event("step_end", Increment("t") + Show(Str("step")) + When("t", steps, "stop", Drop(Call("game_end")))) +
           " end\n";
}

TEST_P(CollisionGame, SolidInstancesMovingIntoEachOtherStayPut) {
    for (const char* bSolid : {"on", "off"}) {
        const std::string objects =
            std::string(" object oA sprite 0 solid on\n") + Event("create", Int(4) + "pop.v.v self.hspeed\n") +
            Event("collision oB", Show(Str("A")) + Show(SelfX())) + " end\n object oB sprite 0 solid " + bSolid +
            "\n" + Event("create", Int(-4) + "pop.v.v self.hspeed\n") +
            Event("collision oA", Show(Str("B")) + Show(SelfX())) + Event("step_end", Show(SelfX())) + " end\n" +
            Controller(2);
        // The tree way meets the pair from the side searched first: the most recently moved.
        const std::vector<std::string> step = TreeMode() ? std::vector<std::string>{"B", "20", "A", "0", "20", "step"}
                                                         : std::vector<std::string>{"A", "0", "B", "20", "20", "step"};
        std::vector<std::string> expected = step;
        expected.insert(expected.end(), step.begin(), step.end());
        EXPECT_EQ(Run(objects, "  instance 0 0 oA\n  instance 20 0 oB\n  instance 500 500 oControl\n"), expected)
            << "B solid " << bSolid;
    }
}

// Two overlapping instances of an object colliding with itself: in list mode the pair is met in
// both orders, in tree mode once, and again every step while they stay put. A deactivated instance
// with a handler of its own never takes part.
TEST_P(CollisionGame, SameObjectPairsAndDeactivatedInstances) {
    const std::string objects = " object oS sprite 0\n" + Event("collision oS", Show(Str("hit"))) + " end\n" +
                                " object oDead sprite 0\n" + Event("collision oS", Show(Str("dead"))) + " end\n" +
                                Controller(2, Drop(Call("instance_deactivate_object", {Int(1)})));
    const std::vector<std::string> hits(TreeMode() ? 2 : 4, "hit");
    std::vector<std::string> expected = hits;
    expected.push_back("step");
    expected.insert(expected.end(), hits.begin(), hits.end());
    expected.push_back("step");
    EXPECT_EQ(Run(objects, "  instance 0 0 oS\n  instance 8 0 oS\n  instance 4 4 oDead\n  instance 500 500 oControl\n"),
              expected);
}

// oP's first collision with oQ makes an oR on top of oQ. In list mode the oR takes part in the
// later pair (oR, oQ) of the same pass; in tree mode it is searched from the next step on.
TEST_P(CollisionGame, AnInstanceMadeInACollisionEvent) {
    const std::string objects =
        " object oP sprite 0\n" +
        Event("collision oQ", When("made", 0, "make",
                                   SetGlobal("made", Int(1)) +
                                       Drop(Call("instance_create_depth", {Int(40), Int(0), Int(0), Int(2)})))) +
        " end\n object oQ sprite 0\n end\n object oR sprite 0\n" + Event("collision oQ", Show(Str("R"))) + " end\n" +
        Controller(2, SetGlobal("made", Int(0)));
    const std::vector<std::string> expected =
        TreeMode() ? std::vector<std::string>{"step", "R", "step"} : std::vector<std::string>{"R", "step", "R", "step"};
    EXPECT_EQ(Run(objects, "  instance 30 0 oP\n  instance 40 0 oQ\n  instance 500 500 oControl\n"), expected);
}

// A collision event that deletes the other object. In list mode the object's pairs end with it;
// in tree mode its instances are still met through oA's handler for its index. Either way the
// game runs on.
TEST_P(CollisionGame, AnObjectDeletedByACollisionEvent) {
    const std::string objects = " object oA sprite 0\n" +
                                Event("collision oB", Show(Str("A")) + Drop(Call("object_delete", {Int(1)}))) +
                                " end\n object oB sprite 0\n" + Event("collision oA", Show(Str("B"))) + " end\n" +
                                Controller(2);
    const std::vector<std::string> lines =
        Run(objects, "  instance 0 0 oA\n  instance 4 0 oB\n  instance 8 0 oB\n  instance 500 500 oControl\n");
    if (!TreeMode()) {
        EXPECT_EQ(lines, (std::vector<std::string>{"A", "step", "step"}));
    } else {
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "B");
        EXPECT_EQ(lines[1], "A");
        EXPECT_EQ(lines.back(), "step");
    }
}

TEST_P(CollisionGame, CollisionAndPositionBuiltins) {
    const auto at = [](int x) { return Int(x) + "pop.v.v self.x\n"; };
    const struct {
        const char* label;
        std::string value;
        const char* expected;
    } rows[] = {
        {"place_meeting noone", Call("place_meeting", {SelfX(), Int(48), Int(-4)}), "0"},
        {"place_meeting self", Call("place_meeting", {SelfX(), Int(48), Int(-1)}), "0"},
        {"place_meeting other object", Call("place_meeting", {Int(90), Int(90), Int(1)}), "1"},
        {"collision_point solid pixel", Call("collision_point", {Int(101), Int(100), Int(1), Int(1), Int(0)}), "ring"},
        {"collision_point hole", Call("collision_point", {Int(101), Int(101), Int(1), Int(1), Int(0)}), "-4"},
        {"collision_point hole, not precise", Call("collision_point", {Int(101), Int(101), Int(1), Int(0), Int(0)}),
         "ring"},
        {"collision_point self as object", Call("collision_point", {Int(40), Int(50), Int(-1), Int(1), Int(0)}), "-4"},
        {"place_snapped at 32", Call("place_snapped", {Int(16), Int(16)}), "1"},
        {"place_snapped at 33", at(33) + Call("place_snapped", {Int(16), Int(16)}) + at(32), "0"},
        {"place_snapped by 0", at(33) + Call("place_snapped", {Int(0), Int(0)}) + at(32), "1"},
        {"place_snapped by an infinite snap", Call("place_snapped", {Num(INFINITY), Int(16)}), "1"},
        {"position_meeting", Call("typeof", {Call("position_meeting", {Int(101), Int(100), Int(1)})}), "bool"},
        {"position_empty", Call("typeof", {Call("position_empty", {Int(101), Int(100)})}), "number"},
        {"point_in_rectangle x1 > x2", Call("point_in_rectangle", {Int(5), Int(5), Int(10), Int(0), Int(0), Int(10)}),
         "0"},
        {"rectangles touching along an edge",
         Call("rectangle_in_rectangle", {Int(0), Int(0), Int(10), Int(10), Int(10), Int(0), Int(20), Int(10)}), "2"},
        {"equal rectangles",
         Call("rectangle_in_rectangle", {Int(0), Int(0), Int(10), Int(10), Int(0), Int(0), Int(10), Int(10)}), "1"},
        {"rectangle around a triangle",
         Call("rectangle_in_triangle",
              {Int(-100), Int(-100), Int(100), Int(100), Int(0), Int(0), Int(10), Int(0), Int(0), Int(10)}),
         "0"},
        {"nearest point on the circle",
         Call("rectangle_in_circle", {Int(10), Int(0), Int(20), Int(10), Int(0), Int(5), Int(10)}), "2"},
    };
    std::string step = Show(Call("instance_find", {Int(1), Int(0)}));
    for (const auto& row : rows) step += Show(row.value);
    const std::string objects = " object oT sprite 0\n" + Event("step", step + Drop(Call("game_end"))) +
                                " end\n object oRing sprite 1\n end\n";
    const std::vector<std::string> lines = Run(objects, "  instance 32 48 oT\n  instance 100 100 oRing\n");
    ASSERT_EQ(lines.size(), std::size(rows) + 1);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string expected = std::string(rows[i].expected) == "ring" ? lines[0] : rows[i].expected;
        EXPECT_EQ(lines[i + 1], expected) << rows[i].label;
    }
}

// A wall whose object's collisions are off, moved from 200 to 220 meanwhile (the tree keeps its
// entry where it stood): the queries that may search the tree see it nowhere, the point, circle
// and position scans see it where it stands; once on again, every query finds it there. Each
// selector (the object, all, the instance's id) answers alike in both modes.
TEST_P(CollisionGame, AnObjectWhoseCollisionsAreOffIsSeenOnlyByTheQueriesThatAlwaysScan) {
    const int wall = 100010;
    struct Row {
        const char* label;
        std::string query;
        bool seenOff, seenOn;  // found while collisions are off, once they are on again
        std::string found = "wall";
        std::string missed = "-4";
    };
    const auto rows = [](int s) {
        const auto in = [s](const std::string& name, std::vector<std::string> args) {
            args.push_back(Int(s));
            return Call(name, args);
        };
        const std::vector<std::string> shape = {Int(0), Int(0)};  // precise off, not-me off
        const auto shaped = [&](const std::string& name, std::vector<std::string> args) {
            args.push_back(Int(s));
            args.insert(args.end(), shape.begin(), shape.end());
            return Call(name, args);
        };
        return std::vector<Row>{
            {"collision_rectangle", shaped("collision_rectangle", {Int(222), Int(102), Int(226), Int(106)}), false,
             true},
            {"collision_rectangle where it stood",
             shaped("collision_rectangle", {Int(202), Int(102), Int(206), Int(106)}), false, false},
            {"collision_line", shaped("collision_line", {Int(215), Int(105), Int(230), Int(105)}), false, true},
            {"collision_line where it stood", shaped("collision_line", {Int(195), Int(105), Int(210), Int(105)}), false,
             false},
            {"position_meeting", in("position_meeting", {Int(225), Int(105)}), false, true, "1", "0"},
            {"position_meeting where it stood", in("position_meeting", {Int(205), Int(105)}), false, false, "1", "0"},
            {"instance_place", in("instance_place", {Int(220), Int(100)}), false, true},
            {"instance_place where it stood", in("instance_place", {Int(200), Int(100)}), false, false},
            {"place_meeting", in("place_meeting", {Int(220), Int(100)}), false, true, "1", "0"},
            {"instance_position", in("instance_position", {Int(225), Int(105)}), true, true},
            {"collision_point", shaped("collision_point", {Int(225), Int(105)}), true, true},
            {"collision_circle", shaped("collision_circle", {Int(225), Int(105), Int(3)}), true, true},
        };
    };
    const std::vector<Row> places = {
        {"place_free", Call("place_free", {Int(220), Int(100)}), false, true, "0", "1"},
        {"place_empty", Call("place_empty", {Int(220), Int(100)}), false, true, "0", "1"},
        {"place_free where it stood", Call("place_free", {Int(200), Int(100)}), false, false, "0", "1"},
        {"position_empty", Call("position_empty", {Int(225), Int(105)}), true, true, "0", "1"},
    };
    std::string step;
    std::vector<std::string> labels, expected;
    const auto add = [&](const std::string& label, const Row& row, bool on) {
        step += Show(row.query);
        labels.push_back(label);
        const bool seen = on ? row.seenOn : row.seenOff;
        expected.push_back(seen ? (row.found == "wall" ? std::to_string(wall) : row.found) : row.missed);
    };
    for (const bool on : {false, true}) {
        const std::string state = on ? "on, " : "off, ";
        if (on) step += Drop(Call("object_set_collisions", {Int(0), Int(1)}));
        for (const auto& [selector, s] :
             std::vector<std::pair<std::string, int>>{{"object", 0}, {"all", -3}, {"id", wall}})
            for (const Row& row : rows(s)) add(state + selector + ", " + row.label, row, on);
        for (const Row& row : places) add(state + row.label, row, on);
    }
    const std::string objects =
        " object oWall sprite 0 solid on\n end\n object oT sprite 0\n" +
        Event("create", Drop(Call("object_set_collisions", {Int(0), Int(0)})) + Int(220) + "pop.v.v +10.x\n") +
        Event("step", step + Drop(Call("game_end"))) + " end\n";
    const std::vector<std::string> lines =
        Run(objects, "  instance 200 100 oWall id " + std::to_string(wall) + "\n  instance 500 500 oT\n");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << labels[i];
}

INSTANTIATE_TEST_SUITE_P(ListAndTree, CollisionGame, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tree" : "List"; });

}  // namespace
