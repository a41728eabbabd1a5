// Physics rooms in a running game: bodies falling and resting, collision categories and events,
// bodies of instances made and changed by scripts, and the saved game that stops a physics room.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "PhysicsGame.h"

namespace {

using namespace game_text;

std::string Self(const std::string& variable) { return "push.v self." + variable + "\n"; }

// A 32 x 32 box of the given density (0: static), with the object's other keys and events.
std::string BoxObject(const std::string& name, float density, const std::string& events,
                      const std::string& keys = "") {
    return " object " + name + " sprite 0 physics on shape 1 density " + std::to_string(density) + keys +
           " point 0 0 point 32 0 point 32 32 point 0 32\n" + events + " end\n";
}

// Ends the game after the given number of end steps, printing "step" at each.
std::string Controller(int steps, const std::string& create = "", const std::string& step = "") {
    return " object oControl\n" + Event("create", SetGlobal("t", Int(0)) + create) +
           Event("step_end", Increment("t") + step + Show(Str("step")) + When("t", steps, "stop", Drop(Call("game_end")))) +
           " end\n";
}

class PhysicsGame : public E2ETest {
protected:
    std::string Game(const std::string& objects, const std::string& instances, const std::string& room = "gravity 0 10") {
        return MiniPackage("Physics").Rooms("r0").Variables({"x", "y", "phy_collision_points", "phy_mass"}).Text() +
               "SPRT\n sprite sBox size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\nend\nOBJT\n" + objects +
               "end\nROOM\n room r0 speed 60 physics on pixels-to-metres 0.1 " + room + "\n" + instances + " end\nend\n";
    }
    RunResult Run(const std::string& objects, const std::string& instances, const std::string& room = "gravity 0 10") {
        return RunWindowed(WritePackage(Game(objects, instances, room)));
    }
    std::vector<std::string> Lines(const std::string& objects, const std::string& instances,
                                   const std::string& room = "gravity 0 10") {
        const RunResult r = Run(objects, instances, room);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return GameLines(r.outputLines);
    }
};

TEST_F(PhysicsGame, ABoxFallsAndComesToRestOnTheGround) {
    const std::string objects =
        BoxObject("oBox", 1,
                  Event("create", SetGlobal("t", Int(0))) + Event("collision oGround", "") +
                      Event("step_end", Increment("t") + Show(Self("y")) + When("t", 60, "stop", Drop(Call("game_end"))))) +
        " object oGround sprite 0 physics on shape 1 density 0 point 0 0 point 320 0 point 320 32 point 0 32\n end\n";
    const std::string instances = "  instance 100 150 oBox\n  instance 0 200 oGround\n";
    const std::vector<std::string> first = Lines(objects, instances);
    ASSERT_EQ(first.size(), 60u);
    EXPECT_EQ(Lines(objects, instances), first) << "two runs agree";
    std::string printed;
    for (const std::string& y : first) printed += "\"" + y + "\", ";
    EXPECT_EQ(first, kFallingBoxY) << printed;
    EXPECT_NEAR(std::stod(first.back()) + 32, 200.0, 1.0) << "its bottom on the ground's top";
}

// Without a collision event two bodies pass through each other; with one in one direction both
// collide, and the event runs once a step while they touch, with its contact points.
TEST_F(PhysicsGame, ObjectsCollideWithTheirPartnersOnly) {
    const std::string objects =
        BoxObject("oA", 1, Event("step_end", Show(Str("A")) + Show(Self("x")))) + BoxObject("oB", 1, "") +
        BoxObject("oC", 1,
                  Event("collision oD", Show(Str("C")) + Show(Self("phy_collision_points"))) +
                      Event("step_end", Show(Str("Cx")) + Show(Self("x")))) +
        BoxObject("oD", 1, "") + Controller(3);
    const std::vector<std::string> lines = Lines(objects,
                                                 "  instance 100 100 oA\n  instance 110 100 oB\n"
                                                 "  instance 300 100 oC\n  instance 310 100 oD\n  instance 0 0 oControl\n",
                                                 "gravity 0 0");
    int hitsThisStep = 0, hits = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "A") EXPECT_EQ(lines[i + 1], "100") << "A passes through B";
        if (lines[i] == "Cx") EXPECT_LT(std::stod(lines[i + 1]), 300.0) << "C is pushed away from D";
        if (lines[i] == "C") {
            ++hits;
            ++hitsThisStep;
            EXPECT_LE(hitsThisStep, 1) << "once a step per pair";
            EXPECT_GE(std::stod(lines[i + 1]), 1.0) << "phy_collision_points in the event";
        }
        if (lines[i] == "step") hitsThisStep = 0;
    }
    EXPECT_GE(hits, 1);
}

// A circle of an instance mirrored both ways (image scales -1 and -1) keeps a positive radius: it
// falls onto the ground and collides with it (a negative radius would meet nothing and fall on).
TEST_F(PhysicsGame, ACircleMirroredBothWaysFallsOntoTheGround) {
    const std::string objects =
        " object oBall sprite 0 physics on shape 0 density 1 point 16 16 point 16 0\n" +
        Event("collision oGround", Show(Str("hit")) + Drop(Call("game_end"))) + " end\n" +
        " object oGround sprite 0 physics on shape 1 density 0 point 0 0 point 320 0 point 320 32 point 0 32\n end\n" +
        Controller(120);
    const std::vector<std::string> lines =
        Lines(objects, "  instance 100 170 oBall scale -1 -1\n  instance 0 200 oGround\n  instance 0 0 oControl\n");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "hit"), lines.end());
}

TEST_F(PhysicsGame, TheThirtyThirdObjectGetsNoCategory) {
    std::string objects, instances;
    for (int i = 0; i < 33; ++i) {
        const std::string name = "o" + std::to_string(i);
        objects += BoxObject(name, 1, Event("collision " + name, ""));
        instances += "  instance " + std::to_string(i * 40) + " 0 " + name + "\n";
    }
    const RunResult r = Run(objects + Controller(1), instances + "  instance 0 300 oControl\n", "gravity 0 0");
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::string all = r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt");
    const std::string report = "Unable to assign a collision category for object ";
    std::set<std::string> refused;
    for (size_t at = all.find(report); at != std::string::npos; at = all.find(report, at + 1)) {
        const size_t name = at + report.size();
        refused.insert(all.substr(name, all.find(".\n", name) - name));
        const std::string advice = ".\nConsider using parenting to reduce collision overheads where possible.";
        EXPECT_EQ(all.compare(all.find(".\n", name), advice.size(), advice), 0);
    }
    EXPECT_EQ(refused.size(), 1u) << "one object refused\n" << r.Describe();
}

// instance_create gives the new instance its body; instance_change builds it again from the new
// object (twice the density: twice the mass).
TEST_F(PhysicsGame, ScriptsInstancesGetBodiesAndChangedObjectsNewOnes) {
    const std::string create = Drop(Call("instance_create_depth", {Int(100), Int(0), Int(0), Int(0)}));
    const std::string objects =
        BoxObject("oBox", 1,
                  Event("step_end", Show(Self("phy_mass")) + Show(Self("y")) +
                                        When("t", 3, "change", Drop(Call("instance_change", {Int(1), Int(0)}))))) +
        BoxObject("oHeavy", 2, Event("step_end", Show(Self("phy_mass")) + Show(Self("y")))) +
        Controller(6, create);
    const std::vector<std::string> lines = Lines(objects, "  instance 0 300 oControl\n");
    std::vector<double> masses, ys;
    for (size_t i = 0; i + 1 < lines.size(); i += 1) {
        if (lines[i] == "step") continue;
        masses.push_back(std::stod(lines[i]));
        ys.push_back(std::stod(lines[i + 1]));
        ++i;
    }
    ASSERT_GE(masses.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_NEAR(masses.front(), 10.24, 1e-3);
    EXPECT_NEAR(masses.back(), 20.48, 1e-3);
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1]) << "falling, body rebuilt where it was";
}

// A saved game of a physics room stops the game with the report, and is still written, to the file
// and to the buffer, without the world: the step that saved ends its event and is the last.
TEST_F(PhysicsGame, ASavedGameStopsTheGameAndIsStillWritten) {
    const std::string save = Drop(Call("game_save", {Str("physics.sav")})) +
                             SetGlobal("b", Call("buffer_create", {Int(16), Int(1), Int(1)})) +
                             Drop(Call("game_save_buffer", {Global("b")})) +
                             Show(Call("buffer_peek", {Global("b"), Int(0), Int(6)})) + Show(Str("saved"));
    const std::string objects = BoxObject("oBox", 1, "") + Controller(3, "", save);
    const RunResult r = Run(objects, "  instance 100 0 oBox\n  instance 0 300 oControl\n");
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    const std::string all = r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(all.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "step"), 1) << "the game ends with the step that saved\n" << all;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "851"), lines.end()) << "the buffer holds the saved game\n" << all;
    const std::string saved = Harness_ReadFile(saveRoot() / "Physics" / "physics.sav");
    ASSERT_GE(saved.size(), 4u) << r.Describe();
    EXPECT_EQ(saved.substr(0, 4), std::string("\x53\x03\0\0", 4)) << "the save version, 851";
}

// The phy_ variables read and write the instance's body in room units through the world's scale
// (0.5 here, so the numbers stay exact) and, for the per-step speeds, the room's speed.
TEST_F(PhysicsGame, PhysicsVariablesConvertThroughTheScaleAndTheStepRate) {
    const auto row = [](const std::string& name, const std::string& value) {
        return (value.empty() ? "" : value + "pop.v.v self." + name + "\n") + Show(Self(name));
    };
    const std::string box = row("phy_position_x", Int(20)) + row("phy_position_y", "") +
                            row("phy_com_x", "") + row("phy_linear_velocity_x", Int(6)) + row("phy_speed_x", "") +
                            row("phy_speed_x", Int(2)) + row("phy_linear_velocity_x", "") + row("phy_speed", "") +
                            row("phy_mass", "") + row("phy_dynamic", "") + row("phy_kinematic", "") +
                            row("phy_sleeping", "") + row("phy_bullet", Num(0.6)) +
                            row("phy_fixed_rotation", Num(0.4)) + row("phy_angular_damping", Num(0.5)) +
                            row("phy_linear_damping", Num(0.25));
    // A static body made asleep keeps no angular velocity, but setting one wakes it.
    const std::string wall =
        row("phy_sleeping", "") + row("phy_angular_velocity", Int(90)) + row("phy_sleeping", "") + row("phy_dynamic", "");
    const std::vector<std::string> variables = {
        "phy_position_x", "phy_position_y", "phy_com_x", "phy_linear_velocity_x", "phy_speed_x", "phy_speed",
        "phy_mass", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_bullet", "phy_fixed_rotation",
        "phy_angular_damping", "phy_linear_damping", "phy_angular_velocity"};
    const std::string game =
        MiniPackage("PhysicsVars").Rooms("r0").Variables(variables).Text() +
        "SPRT\n sprite sBox size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\nend\nOBJT\n" +
        BoxObject("oBox", 1, Event("create", box)) +
        BoxObject("oWall", 0, Event("create", wall + Drop(Call("game_end"))), " awake off") +
        "end\nROOM\n room r0 speed 60 physics on pixels-to-metres 0.5 gravity 0 0\n"
        "  instance 100 100 oBox\n  instance 200 200 oWall\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"20", "100", "36", "6", "0.10", "2", "120", "2",
                                                                    "256", "1", "0", "0", "1", "0", "0.50", "0.25",
                                                                    "1", "0", "0", "0"}))
        << r.Describe();
}

}  // namespace
