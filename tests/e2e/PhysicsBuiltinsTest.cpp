// Physics built-ins in a running game: bodies made from script fixtures and the targets they are
// bound to, fixture reads and the overlap test, joints, the messages of rooms without a world, a
// world made by a script, the fatal concave point, water poured as a particle group, particle
// deletion and particle data written to a buffer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "PhysicsGame.h"

namespace {

using namespace game_text;

// Leaves the variable's value on the stack, so it is meant to be handed to Show or another
// consumer. Used bare as a statement it would leave a value behind.
std::string Self(const std::string& variable) { return "push.v self." + variable + "\n"; }
// Drops the built-in's return value, which keeps the stack balanced when a call stands as a
// statement. Calls whose result is printed or stored go through Show or SetGlobal instead.
std::string Exec(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
// with (target) { body }: label names the block and must be unique in the event.
std::string With(int target, const std::string& label, const std::string& body) {
    // pushenv names the label after the block and popenv the one at its start, so the body runs
    // once per matching instance and not at all when there is none. The body has to leave the
    // stack as it found it.
    return "push.i " + std::to_string(target) + "\npushenv " + label + "_end\n" + label + ":\n" + body + "popenv " +
           label + "\n" + label + "_end:\n";
}

// A fixture in global.f with the points (room units) and the object test's settings.
std::string PolygonFixture(const std::vector<std::pair<int, int>>& points, double density) {
    // Each call overwrites global.f, so a fixture must be bound before the next one is built. The
    // falling box test depends on this order: box, bind to self, ground, bind to oGround.
    std::string code =
        SetGlobal("f", Call("physics_fixture_create")) + Exec("physics_fixture_set_polygon_shape", {Global("f")});
    // The points must form a convex outline and run clockwise on screen, where y grows downward,
    // as in (0, 0), (32, 0), (32, 32), (0, 32). Any other order or an inward corner is a fatal
    // error of the game.
    for (const auto& [x, y] : points) code += Exec("physics_fixture_add_point", {Global("f"), Int(x), Int(y)});
    // Density 0 makes the body static, which is how the grounds stay in place while the box and
    // the water fall.
    code += Exec("physics_fixture_set_density", {Global("f"), Num(density)});
    // These four values take part in the simulation. Changing one shifts the positions the falling
    // box test compares with kFallingBoxY.
    code += Exec("physics_fixture_set_restitution", {Global("f"), Num(0.1)});
    code += Exec("physics_fixture_set_friction", {Global("f"), Num(0.2)});
    code += Exec("physics_fixture_set_linear_damping", {Global("f"), Num(0.1)});
    code += Exec("physics_fixture_set_angular_damping", {Global("f"), Num(0.1)});
    return code;
}

// The printed numbers and the given texts, in order; the rest of a reported error's frame dropped.
std::vector<std::string> Printed(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
    // A line counts as a number when it holds nothing but digits, minus signs and dots, while a
    // text has to equal the whole line. Empty lines need their own check, since find_first_not_of
    // finds nothing in them and they would pass as numbers.
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if ((!line.empty() && line.find_first_not_of("-0123456789.") == std::string::npos) ||
            std::find(texts.begin(), texts.end(), line) != texts.end())
            kept.push_back(line);
    return kept;
}

// Printed compares whole lines, so this has to match the game's message to the letter or the line
// is silently dropped from the result.
constexpr char kNoBody[] = "The instance does not have an associated physics representation";

// Text builds a package's source, Lines writes and runs it and returns what the game printed, and
// AllOutput searches wider, for reports that may land elsewhere. The damping test takes Text alone
// and starts the runner itself, because it needs its own command line.
class PhysicsBuiltinsGame : public E2ETest {
protected:
    // Objects oBox (0), oGround (1) and the rest given; one room, with a world when physics is on.
    std::string Text(const std::string& objects, const std::string& instances, bool physics) {
        // The box sprite is index 0, the "sprite 0" of the objects. With physics on, a pixel is
        // 0.1 metres, so a 32 pixel box is 3.2 metres wide. The objects carry no physics keys of
        // their own, so bodies come solely from the fixtures the scripts bind.
        return MiniPackage("PhysicsBuiltins").Rooms("r0").Variables({"x", "y", "id", "phy_linear_damping"}).Text() +
               "SPRT\n sprite sBox size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\nend\nOBJT\n" + objects +
               "end\nROOM\n room r0 speed 60" + (physics ? " physics on pixels-to-metres 0.1 gravity 0 10" : "") +
               "\n" + instances + " end\nend\n";
    }
    // The exit code is not checked here. A caller that cares passes out and tests it, as the
    // printed lines alone would not show that the game ended with an error.
    std::vector<std::string> Lines(const std::string& objects, const std::string& instances, bool physics,
                                   RunResult* out = nullptr) {
        const RunResult r = RunWindowed(WritePackage(Text(objects, instances, physics)));
        if (out != nullptr) *out = r;
        return GameLines(r.outputLines);
    }
    std::string AllOutput(const RunResult& r) {
        return r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt");
    }
};

// The physics world issue's box, made by script: the same fall, step for step.
TEST_F(PhysicsBuiltinsGame, AScriptBoxFallsAsTheObjectBox) {
    // The script runs in oBox's create event, so -1 binds the first fixture to the box itself, and
    // 1, the object index of oGround, binds the second to the ground's instance.
    const std::string create = SetGlobal("t", Int(0)) + PolygonFixture({{0, 0}, {32, 0}, {32, 32}, {0, 32}}, 1) +
                               Exec("physics_fixture_bind", {Global("f"), Int(-1)}) +
                               PolygonFixture({{0, 0}, {320, 0}, {320, 32}, {0, 32}}, 0) +
                               Exec("physics_fixture_bind", {Global("f"), Int(1)});
    // The empty collision event is needed: without one for the pair, the box would pass through
    // the ground. step_end prints y before testing t, so t = 1 to 60 gives the 60 values of the
    // expected list.
    const std::string objects =
        " object oBox sprite 0\n" + Event("create", create) + Event("collision oGround", "") +
        Event("step_end", Increment("t") + Show(Self("y")) + When("t", 60, "stop", Exec("game_end"))) + " end\n" +
        " object oGround sprite 0\n end\n";
    RunResult r;
    const std::vector<std::string> lines =
        Lines(objects, "  instance 100 150 oBox\n  instance 0 200 oGround\n", true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The object-made box in PhysicsGameTest.cpp is compared with the same list, so the two ways
    // of making a body are held to identical numbers.
    EXPECT_EQ(lines, kFallingBoxY);
}

// Without a world each family reports once per call and gives its default; physics_world_create
// then makes one, and a second call keeps it.
TEST_F(PhysicsBuiltinsGame, ARoomWithoutAWorldReportsUntilAScriptMakesOne) {
    // The first three calls have no world to work on. The radius is then set at scale 0.1, 4 x 0.1
    // = 0.4 metres. The second create keeps the world and its radius but changes the scale, so the
    // radius reads 0.4 / 0.2 = 2.
    const std::string create =
        Show(Call("physics_particle_count")) + Show(Call("physics_particle_get_radius")) +
        Exec("physics_world_gravity", {Int(0), Int(1)}) + Exec("physics_world_create", {Num(0.1)}) +
        Exec("physics_particle_set_radius", {Int(4)}) + Exec("physics_world_create", {Num(0.2)}) +
        Show(Call("physics_particle_count")) + Show(Call("physics_particle_get_radius")) + Exec("game_end");
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + " end\n", "  instance 0 0 oRun\n", false, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> numbers;
    for (const std::string& line : lines)
        if (!line.empty() && line.find_first_not_of("-0123456789.") == std::string::npos) numbers.push_back(line);
    EXPECT_EQ(numbers, (std::vector<std::string>{"-1", "-1", "0", "2"}))
        << "the radius kept in metres, read at the new scale";
    // Whole lines are compared, so gravity's message, which has no function name in front, is not
    // mixed up with the two that have one. A count of 1 for each also shows that the calls after
    // physics_world_create report nothing.
    const auto count = [&lines](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("physics_particle_count() The current room does not have a physics world representation"), 1);
    // The name in the message is physics_particle_radius, although the script calls
    // physics_particle_get_radius.
    EXPECT_EQ(count("physics_particle_radius() The current room does not have a physics world representation"), 1);
    EXPECT_EQ(count("The current room does not have a physics world representation"), 1) << "gravity's";
}

// The room makes oBox 100001 and 100002, oChild (oBox's child) 100003, oGround 100004 and oRun
// 100005. oRun binds a circle to object oBox while 100002 is deactivated, then, inside a with on
// oGround, to the other instance (itself).
TEST_F(PhysicsBuiltinsGame, BindingReachesAnObjectsLiveInstancesAndTheOtherInstance) {
    // The two binds by instance id give 100001 fixtures 0 and 1. The bind to object 0 then adds
    // fixture 2 to 100001 and fixture 0 to the child 100003, skipping the deactivated 100002. The
    // result is that of the last instance bound, hence 0.
    const std::string create =
        SetGlobal("t", Int(0)) + Exec("instance_deactivate_object", {Int(100002)}) +
        SetGlobal("f", Call("physics_fixture_create")) + Exec("physics_fixture_set_circle_shape", {Global("f"), Int(8)}) +
        Exec("physics_fixture_set_density", {Global("f"), Int(2)}) +
        Exec("physics_fixture_bind", {Global("f"), Int(100001)}) +
        Exec("physics_fixture_bind", {Global("f"), Int(100001)}) + Show(Str("object")) +
        Show(Call("physics_fixture_bind", {Global("f"), Int(0)})) + Exec("instance_activate_object", {Int(100002)});
    // Runs at the first end step, when 100002 is active again and the with block reaches it: it
    // has no body, so its density read gives the message and -1. In the with on oGround, -2 means
    // oRun, so the density read after the block, made by oRun, finds the new fixture.
    const std::string report =
        With(0, "each", Show(Self("id")) + Show(Call("physics_get_density", {Int(0)}))) + Show(Str("other")) +
        With(100004, "ground", Show(Call("physics_fixture_bind", {Global("f"), Int(-2)}))) +
        Show(Call("physics_get_density", {Int(0)})) + Exec("game_end");
    const std::string objects = " object oBox sprite 0\n end\n object oGround sprite 0\n end\n"
                                " object oChild sprite 0 parent oBox\n end\n object oRun sprite 0\n" +
                                Event("create", create) +
                                Event("step_end", Increment("t") + When("t", 1, "report", report)) + " end\n";
    RunResult r;
    const std::vector<std::string> lines =
        Lines(objects,
              "  instance 100 100 oBox\n  instance 200 100 oBox\n  instance 300 100 oChild\n"
              "  instance 0 400 oGround\n  instance 0 0 oRun\n",
              true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The list also pins the order in which the with block visits the instances: the child 100003
    // first, then 100002, then 100001.
    EXPECT_EQ(Printed(lines, {"object", "other", kNoBody}),
              (std::vector<std::string>{"object", "0", "100003", "2", "100002", kNoBody, "-1", "100001", "2", "other",
                                        "0", "2"}))
        << "100001's third fixture would be 2: the child, bound last, gives its first";
}

// oBox 100001, 100002 and 100003 get circles; oLonely has no instance and oRun (100004) no body.
TEST_F(PhysicsBuiltinsGame, JointsReportMissingInstancesAndBodiesAndReadTheirSettings) {
    // The revolute call fails on object 1, oLonely, and the rope call on oRun's missing body. The
    // next three joints get ids 1, 2 and 3. A gear accepts the revolute and prismatic pair (id 4)
    // but refuses the distance joint and gives -1. The refused gear uses up no id, so zj is 5 and
    // the joint with crossed limits is 6.
    const std::string create =
        SetGlobal("f", Call("physics_fixture_create")) + Exec("physics_fixture_set_circle_shape", {Global("f"), Int(8)}) +
        Exec("physics_fixture_set_density", {Global("f"), Int(1)}) + Exec("physics_fixture_bind", {Global("f"), Int(0)}) +
        Show(Call("physics_joint_revolute_create", {Int(-1), Int(1), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0),
                                                    Int(0), Int(0), Int(0)})) +
        Show(Call("physics_joint_rope_create",
                  {Int(-1), Int(100001), Int(0), Int(0), Int(0), Int(0), Int(10), Int(0)})) +
        SetGlobal("rj", Call("physics_joint_revolute_create", {Int(100001), Int(100002), Int(150), Int(100), Int(-30),
                                                               Int(30), Int(1), Int(0), Int(0), Int(0), Int(0)})) +
        SetGlobal("pj", Call("physics_joint_prismatic_create",
                             {Int(100001), Int(100003), Int(250), Int(100), Int(1), Int(0), Int(0), Int(0), Int(0),
                              Int(0), Int(0), Int(0), Int(0)})) +
        SetGlobal("dj", Call("physics_joint_distance_create",
                             {Int(100001), Int(100002), Int(100), Int(100), Int(200), Int(100), Int(0)})) +
        Show(Global("rj")) + Show(Global("pj")) + Show(Global("dj")) +
        Show(Call("physics_joint_get_value", {Global("rj"), Int(20)})) +  // the upper angle limit
        Show(Call("physics_joint_gear_create", {Int(100001), Int(100002), Global("rj"), Global("pj"), Int(1)})) +
        Show(Call("physics_joint_gear_create", {Int(100001), Int(100002), Global("rj"), Global("dj"), Int(1)})) +
        // Limits 0 and 0 take a lower limit of 30; limits given crossed make the joint as given.
        SetGlobal("zj", Call("physics_joint_revolute_create", {Int(100002), Int(100003), Int(250), Int(100), Int(0),
                                                               Int(0), Int(1), Int(0), Int(0), Int(0), Int(0)})) +
        Exec("physics_joint_set_value", {Global("zj"), Int(19), Int(30)}) +
        Show(Call("physics_joint_get_value", {Global("zj"), Int(19)})) +
        Show(Call("physics_joint_revolute_create", {Int(100002), Int(100003), Int(250), Int(100), Int(30), Int(-30),
                                                    Int(1), Int(0), Int(0), Int(0), Int(0)})) +
        Exec("game_end");
    const std::string objects = " object oBox sprite 0\n end\n object oLonely sprite 0\n end\n object oRun sprite 0\n" +
                                Event("create", create) + " end\n";
    RunResult r;
    const std::vector<std::string> lines =
        Lines(objects, "  instance 100 100 oBox\n  instance 200 100 oBox\n  instance 300 100 oBox\n  instance 0 0 oRun\n",
              true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The rope message starts with physics_rope_distance_create, not with the name of the built-in
    // called, and says "An instance" where kNoBody says "The instance".
    const std::string rope = "physics_rope_distance_create: An instance does not have an associated physics representation";
    EXPECT_EQ(Printed(lines, {"Unable to find instance: 1", rope}),
              (std::vector<std::string>{"Unable to find instance: 1", "-1", rope, "-1", "1", "2", "3", "30", "4", "-1",
                                        "30", "6"}))
        << "joint ids count from 1; the gear joint gets the next";
}

// A joint's instance argument is self, other, an instance id or an object index, whose own first
// instance is taken: all (-3) and noone (-4) find nothing, nor does oParent, whose only instance is
// its child's. oBox makes 100001 and 100002, oChild 100003; all three get circles.
TEST_F(PhysicsBuiltinsGame, AJointTakesAnObjectsOwnFirstInstanceAndNothingForAllOrNoone) {
    // Object indexes are 0 for oBox, 1 for oParent and 2 for oChild. The case {0, 100002} joins
    // 100001, oBox's first instance, to 100002, and {100001, 2} joins 100001 to 100003. A null
    // message marks a case that must make a joint.
    const struct {
        int first, second;
        const char* printed;  // the message, when the instance is not found
    } cases[] = {{-3, 100001, "Unable to find instance: -3"},
                 {100001, -4, "Unable to find instance: -4"},
                 {100001, 1, "Unable to find instance: 1"},
                 {0, 100002, nullptr},
                 {100001, 2, nullptr}};
    // Both oBox instances and the child get a body before any joint is tried, so a failed case can
    // come from the instance lookup alone and not from a missing body.
    std::string create = SetGlobal("f", Call("physics_fixture_create")) +
                         Exec("physics_fixture_set_circle_shape", {Global("f"), Int(8)}) +
                         Exec("physics_fixture_set_density", {Global("f"), Int(1)}) +
                         Exec("physics_fixture_bind", {Global("f"), Int(0)}) +
                         Exec("physics_fixture_bind", {Global("f"), Int(2)});
    std::vector<std::string> texts, expected;
    int id = 0;
    // The calls and their expected output are built side by side. A failing case adds its message
    // and then -1, a working one the next id. As id moves on success alone, the two joints at the
    // end must be 1 and 2.
    for (const auto& c : cases) {
        create += Show(Call("physics_joint_distance_create",
                            {Int(c.first), Int(c.second), Int(0), Int(0), Int(10), Int(0), Int(0)}));
        if (c.printed != nullptr) texts.emplace_back(c.printed), expected.emplace_back(c.printed);
        expected.push_back(c.printed != nullptr ? "-1" : std::to_string(++id));
    }
    const std::string objects = " object oBox sprite 0\n end\n object oParent sprite 0\n end\n"
                                " object oChild sprite 0 parent oParent\n end\n object oRun sprite 0\n" +
                                Event("create", create + Exec("game_end")) + " end\n";
    RunResult r;
    const std::vector<std::string> lines = Lines(
        objects, "  instance 100 100 oBox\n  instance 200 100 oBox\n  instance 300 100 oChild\n  instance 0 0 oRun\n",
        true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Printed(lines, texts), expected);
}

// Fixture reads, removal and the overlap test on the caller's 16 x 16 box at (100, 100), made
// after the calls without a body.
TEST_F(PhysicsBuiltinsGame, BodiesReadTheirFixturesAndTestOverlaps) {
    // Removing a fixture from an instance without a body gives -1 without the message the density
    // read prints. The box has half sizes of 8, so at x 100 it covers 92 to 108. Tested at 110 it
    // covers 102 to 118 and overlaps, at 140 it covers 132 to 148 and does not.
    const std::string create =
        Show(Call("physics_get_density", {Int(0)})) + Show(Call("physics_remove_fixture", {Int(-1), Int(0)})) +
        SetGlobal("f", Call("physics_fixture_create")) +
        Exec("physics_fixture_set_box_shape", {Global("f"), Int(8), Int(8)}) +
        Exec("physics_fixture_set_density", {Global("f"), Int(2)}) + Exec("physics_fixture_bind", {Global("f"), Int(-1)}) +
        Show(Str("bound")) + Show(Call("physics_get_density", {Int(0)})) + Show(Call("physics_get_density", {Int(7)})) +
        Show(Call("physics_test_overlap", {Int(110), Int(100), Int(0), Int(-1)})) +
        Show(Call("physics_test_overlap", {Int(140), Int(100), Int(0), Int(-1)})) + Exec("game_end");
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + " end\n", "  instance 100 100 oRun\n", true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Printed(lines, {kNoBody, "bound"}),
              (std::vector<std::string>{kNoBody, "-1", "-1", "bound", "2", "0", "1", "0"}))
        << "density: no body, bound fixture 0, unknown 7; overlap: moved 10, moved 40";
}

// Ten still particles 30 apart down x = 0: the zombie (index 3, y 90) goes at the next step, then
// a box over y 55 .. 145 takes 60 and 120 at the step after it, and nothing is left inside.
TEST_F(PhysicsBuiltinsGame, ZombiesAndRegionsGoAtTheNextStep) {
    // Gravity is switched off so the particles stay at y 0, 30, up to 270 and the region's result
    // is exact. Setting the flag does not remove the particle at once: the count printed right
    // after it is still 10.
    std::string create = SetGlobal("t", Int(0)) + Exec("physics_world_gravity", {Int(0), Int(0)});
    for (int i = 0; i < 10; ++i)
        create += Exec("physics_particle_create", {Int(0), Int(0), Int(i * 30), Int(0), Int(0), Int(0), Int(1), Int(0)});
    create += Exec("physics_particle_set_flags", {Int(3), Int(2)}) + Show(Call("physics_particle_count"));
    // The arguments are the centre (0, 100) and the half sizes 50 and 45, which gives y 55 to 145.
    // Of the particles in it, y 90 is already gone when the box is first used.
    const std::string box = Exec("physics_particle_delete_region_box", {Int(0), Int(100), Int(50), Int(45)});
    const std::string count = Show(Call("physics_particle_count"));
    // Step 1 prints 9 before and after the box, as deletion waits for the next step. Step 2 prints
    // 7 and applies the box again, and step 3 still prints 7 because that box was empty.
    const std::string step = Increment("t") + When("t", 1, "first", count + box + count) +
                             When("t", 2, "second", count + box) + When("t", 3, "third", count + Exec("game_end"));
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + Event("step_end", step) + " end\n",
              "  instance 0 0 oRun\n", true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(lines, (std::vector<std::string>{"10", "9", "9", "7", "7"})) << r.Describe();
}

// One particle written with every field (flags 31) four bytes into a buffer, read back.
TEST_F(PhysicsBuiltinsGame, ParticleDataGoesToABufferInOrderWithoutMovingIt) {
    // Writing starts at the seek position 4 and does not advance it, so buffer_tell still prints 4
    // and the reads below can begin at once without seeking back.
    std::string create =
        Exec("physics_world_gravity", {Int(0), Int(0)}) +
        Exec("physics_particle_create", {Int(1), Int(10), Int(20), Int(3), Int(4), Int(0x332211), Num(0.5), Int(7)}) +
        SetGlobal("b", Call("buffer_create", {Int(64), Int(0), Int(1)})) +
        Exec("buffer_seek", {Global("b"), Int(0), Int(4)}) +
        Show(Call("physics_particle_get_data", {Global("b"), Int(31)})) + Show(Call("buffer_tell", {Global("b")}));
    // Seven reads of four bytes each, one per field in the order written, move the position from 4
    // to 32. A wrong type or order here would misread the fields that follow.
    for (int type : {5, 8, 8, 8, 8, 5, 6}) create += Show(Call("buffer_read", {Global("b"), Int(type)}));
    // The successful call above also prints -1, so the result does not tell success from failure.
    // The illegal index is recognised by its message.
    create += Show(Call("buffer_tell", {Global("b")})) +
              Show(Call("physics_particle_get_data", {Int(99), Int(31)})) + Exec("game_end");
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + " end\n", "  instance 0 0 oRun\n", true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The script gives the colour with red in the lowest byte: 0x332211 is red 0x11, green 0x22,
    // blue 0x33. The buffer holds red above green above blue, with alpha on top, where 0.5 x 255 =
    // 127.5 is cut to 127.
    const std::string colour = std::to_string(127u << 24 | 0x11 << 16 | 0x22 << 8 | 0x33);
    EXPECT_EQ(Printed(lines, {"Illegal Buffer Index"}),
              (std::vector<std::string>{"-1", "4", "1", "10", "20", "3", "4", colour, "7", "32",
                                        "Illegal Buffer Index", "-1"}))
        << "flags, x, y, x and y speed, A R G B, category: 28 bytes";
}

// The outline turns the other way at (16, 4), which makes it concave. No bind is made, so the
// error comes from building the fixture itself. The script calls no game_end either: the error has
// to stop the game before "survived" is printed.
TEST_F(PhysicsBuiltinsGame, AConcavePointEndsTheGame) {
    const std::string create = PolygonFixture({{0, 0}, {32, 0}, {16, 4}, {32, 32}}, 1) + Show(Str("survived"));
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + " end\n", "  instance 0 0 oRun\n", true, &r);
    EXPECT_NE(AllOutput(r).find("ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"),
              std::string::npos)
        << r.Describe();
    for (const std::string& line : lines) EXPECT_NE(line, "survived");
}

// Shapes the physics library cannot take, each bound in turn: every one is reported as a shape
// problem that is not fatal, binds nothing (-1), and the game goes on.
TEST_F(PhysicsBuiltinsGame, ShapesTheLibraryCannotTakeAreReportedAndTheGameGoesOn) {
    const auto points = [](const std::vector<std::pair<int, int>>& list) {
        std::string code;
        for (const auto& [x, y] : list) code += Exec("physics_fixture_add_point", {Global("f"), Int(x), Int(y)});
        return code;
    };
    // In order: three points on one line, which enclose no area, a box with no size, a chain of a
    // single point, and a chain that repeats a point. The points on a line do not turn the wrong
    // way, so they are not caught by the fatal concave check.
    const std::string shapes[] = {
        Exec("physics_fixture_set_polygon_shape", {Global("f")}) + points({{0, 0}, {10, 0}, {20, 0}}),
        Exec("physics_fixture_set_box_shape", {Global("f"), Int(0), Int(0)}),
        Exec("physics_fixture_set_chain_shape", {Global("f"), Int(0)}) + points({{0, 0}}),
        Exec("physics_fixture_set_chain_shape", {Global("f"), Int(0)}) + points({{0, 0}, {10, 10}, {10, 10}, {20, 0}}),
    };
    std::string create;
    // Every shape gets a fresh fixture, so no points carry over from the one before. Each bind
    // prints its own -1, and "survived" after the fourth shows the script ran to its end.
    for (const std::string& shape : shapes)
        create += SetGlobal("f", Call("physics_fixture_create")) + shape +
                  Exec("physics_fixture_set_density", {Global("f"), Int(1)}) +
                  Show(Call("physics_fixture_bind", {Global("f"), Int(-1)}));
    create += Show(Str("survived")) + Exec("game_end");
    RunResult r;
    const std::vector<std::string> lines =
        Lines(" object oRun sprite 0\n" + Event("create", create) + " end\n", "  instance 0 0 oRun\n", true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Printed(lines, {"survived"}), (std::vector<std::string>{"-1", "-1", "-1", "-1", "survived"}))
        << r.Describe();
    const std::string output = Harness_ReadOutputFile(dir() / "out.txt");
    size_t reports = 0;
    // Each search resumes one character past the last hit, so every occurrence is counted once.
    // Four shapes must give four reports.
    for (size_t at = output.find("Corrupt shape data for oRun"); at != std::string::npos;
         at = output.find("Corrupt shape data for oRun", at + 1))
        ++reports;
    EXPECT_EQ(reports, 4u) << output;
    EXPECT_EQ(output.find("FATAL"), std::string::npos) << output;
}

// A negative damping fails an assertion of the physics library that no check before the call
// catches. In debug mode ("-debug", or "Debug" in options.ini, whose 0 turns it off again) the game
// gets one non-fatal report naming the asserted expression; outside it nothing is said. Either way
// the body is made with the damping and the game goes on.
TEST_F(PhysicsBuiltinsGame, ALibraryAssertionIsReportedInDebugModeOnly) {
    const std::string create = SetGlobal("f", Call("physics_fixture_create")) +
                               Exec("physics_fixture_set_box_shape", {Global("f"), Int(8), Int(8)}) +
                               Exec("physics_fixture_set_density", {Global("f"), Int(1)}) +
                               Exec("physics_fixture_set_linear_damping", {Global("f"), Int(-1)}) +
                               Exec("physics_fixture_bind", {Global("f"), Int(-1)}) + Show(Self("phy_linear_damping")) +
                               Exec("game_end");
    const std::string objects = " object oRun sprite 0\n" + Event("create", create) + " end\n";
    // The package is written once and shared by all rows, so what differs between the runs is the
    // option and options.ini alone.
    const std::string package = WritePackage(Text(objects, "  instance 0 0 oRun\n", true)).string();
    const struct {
        const char* label;
        bool debugOption;
        const char* ini;  // options.ini beside the package, or none
        int reports;
    } rows[] = {
        {"-debug", true, nullptr, 1},
        {"Debug in options.ini", false, "[DEFAULT]\r\nDebug=1\r\n", 1},
        {"Debug=0 in options.ini after -debug", true, "[DEFAULT]\r\nDebug=0\r\n", 0},
        {"no debug mode", false, nullptr, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows share one directory. An options.ini left from the row before would decide this
        // row's debug mode, and for the last row there must be none.
        std::filesystem::remove(dir() / "options.ini");
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the runner starts.
        if (row.ini != nullptr) std::ofstream(dir() / "options.ini") << row.ini;
        // A report kept from an earlier run would be counted again and break the rows that expect
        // none.
        std::filesystem::remove(dir() / "out.txt");
        std::vector<std::string> args{"-game", package, "-headless", "-output", (dir() / "out.txt").string()};
        if (row.debugOption) args.insert(args.begin(), "-debug");
        const RunResult r = RunLoneRunner(args);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        const std::string output = AllOutput(r);
        // This is the library's own source text of the asserted condition, so it has to follow the
        // library if that condition is ever reworded.
        const std::string expression = "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f";
        size_t reports = 0;
        for (size_t at = output.find(expression); at != std::string::npos; at = output.find(expression, at + 1))
            ++reports;
        EXPECT_EQ(reports, static_cast<size_t>(row.reports)) << output;
        EXPECT_EQ(output.find("FATAL"), std::string::npos) << output;
        EXPECT_EQ(Printed(r.outputLines, {}), (std::vector<std::string>{"-1"})) << "the game went on, damping kept";
    }
}

// 400 water particles poured above a static ground settle the same way in every run.
TEST_F(PhysicsBuiltinsGame, WaterSettlesTheSameWayInEveryRun) {
    // The group is a box of half size 75 around (500, 400), so its lower edge is at y 475, 105
    // pixels above the ground's top at 580. The radius has to be set before the group is filled,
    // because the number of particles that fit depends on it.
    const std::string create =
        SetGlobal("t", Int(0)) + PolygonFixture({{0, 0}, {1000, 0}, {1000, 40}, {0, 40}}, 0) +
        Exec("physics_fixture_bind", {Global("f"), Int(1)}) + Exec("physics_particle_set_radius", {Int(5)}) +
        Exec("physics_particle_group_begin", {Int(0), Int(0), Int(500), Int(400), Int(0), Int(0), Int(0), Int(0),
                                              Int(0xFF0000), Int(1), Int(1), Int(0)}) +
        Exec("physics_particle_group_box", {Int(75), Int(75)}) + SetGlobal("g", Call("physics_particle_group_end"));
    // Prints four lines and runs twice, at creation and at step 120. Indexes 0 to 3 are therefore
    // the start and 4 to 7 the settled state, each as count, centre x, centre y, inertia.
    const std::string report = Show(Call("physics_particle_count")) +
                               Show(Call("physics_particle_group_get_centre_x", {Global("g")})) +
                               Show(Call("physics_particle_group_get_centre_y", {Global("g")})) +
                               Show(Call("physics_particle_group_get_inertia", {Global("g")}));
    const std::string objects = " object oRun sprite 0\n" + Event("create", create + report) +
                                Event("step_end", Increment("t") + When("t", 120, "stop", report + Exec("game_end"))) +
                                " end\n object oGround sprite 0\n end\n";
    const std::string instances = "  instance 0 0 oRun\n  instance 0 580 oGround\n";
    RunResult r;
    const std::vector<std::string> first = Lines(objects, instances, true, &r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Stops the test when lines are missing, since the checks below index up to 7. An extra
    // message from the game would fail here too.
    ASSERT_EQ(first.size(), 8u) << r.Describe();
    EXPECT_EQ(first[0], "400");
    EXPECT_EQ(first[4], "400");
    // Room y grows downward, so a larger centre y means the water is lower.
    EXPECT_GT(std::stod(first[6]), std::stod(first[2])) << "the centre has come down";
    EXPECT_LT(std::stod(first[6]), 580.0) << "above the ground";
    // The particle count is unchanged, so a larger inertia means the same water lies further from
    // its centre.
    EXPECT_GT(std::stod(first[7]), std::stod(first[3])) << "spread wider";
    // The second run is compared as printed text, all eight lines, with no tolerance. Its exit
    // code is not tested separately.
    EXPECT_EQ(Lines(objects, instances, true), first) << "two runs agree";
}

}  // namespace
