// An instance taken through the sequences a game puts its instances through (deactivated and
// activated around a rebuilt collision tree or a room change, a persistent room left and taken
// back, destroyed on the way, a room assigned or duplicated and entered, a save and a load, a
// restart) answers every query as one that never went through them: found by its id, counted and
// walked once in its object's lists, found by the collision queries and the collision pass, stepped
// once, in its place in the depth order.
//
// Each row is a small game. Its controller (persistent, so it follows the room changes) acts at
// given steps and, at the query steps, prints a block of answers about the probe W; every block
// must equal the one printed at step 1, before any sequence began.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

constexpr int kProbeId = 100007;
// Objects: oW the probe, oM a mover sliding over it, oC the controller, oB the bullets whose mass
// destruction makes the collision tree be rebuilt, oS a bystander (with it, with(all) walks three
// instances or more in every block, and so in the same direction).
constexpr int kW = 0, kM = 1, kC = 2, kB = 3, kS = 4;
// Rooms: r0 holds the probe; r1 and r2 are empty.
constexpr int kR0 = 0, kR1 = 1, kR2 = 2;

std::string Deactivate() { return Act("instance_deactivate_object", {Int(kW)}); }
std::string Activate() { return Act("instance_activate_object", {Int(kW)}); }
std::string Goto(int room) { return Act("room_goto", {Int(room)}); }
// 260 bullets made and destroyed in one step: more than 250 destructions rebuild the tree.
std::string Bullets() {
    std::string code;
    for (int i = 0; i < 260; ++i) code += Act("instance_create_depth", {Int(400), Int(400), Int(0), Int(kB)});
    return code + Act("instance_destroy", {Int(kB)});
}
// Runs body once in the whole run, a marker file remembering it across loads and restarts (which
// put the step counter back).
std::string Once(const std::string& marker, const std::string& body) {
    return Call("file_exists", {Str(marker)}) + "pushi.e 0\nset.i.v eq\nbf once_" + marker + "\n" +
           Act("file_text_close", {Call("file_text_open_write", {Str(marker)})}) + body + "once_" + marker + ":\n";
}

// The answers about the probe, each on a line after a "q" line; n tells the labels apart.
std::string Query(int n, bool camera, bool physics) {
    const std::string all = "all" + std::to_string(n);
    std::string code = Show(Str("q"));
    code += Show(Call("instance_exists", {Int(kProbeId)}));
    code += Show(Call("instance_number", {Int(kW)}));
    code += Show(Call("position_meeting", {Int(104), Int(104), Int(kW)}));
    code += Show(Call("collision_rectangle", {Int(96), Int(96), Int(120), Int(120), Int(kW), Int(0), Int(0)}));
    code += Show(Global("ws")) + Show(Global("hits"));
    // In a physics room the mover's body overlaps the probe's (the mover asks in its end step).
    if (physics) code += Show(Global("overlap"));
    // In camera mode the probe stands on its layer, alone.
    if (camera) {
        const std::string layer = Call("layer_get_id", {Str("Probe")});
        code += Show(Call("layer_has_instance", {layer, Int(kW)}));
        code += Show(Call("array_length_1d", {Call("layer_get_all_elements", {layer})}));
    }
    // Every instance, in the order with(all) walks them.
    code += "push.i -3\npushenv " + all + "_end\n" + all + ":\n" + Show("push.v self.object_index\n") + all +
            "_end:\npopenv " + all + "\n";
    return code;
}

struct Action {
    int step;
    std::string code;
};
struct Row {
    const char* name;
    bool persistentRoom;  // r0 keeps its instances while another room runs
    std::vector<Action> actions;
    std::vector<int> querySteps;
    bool gone = false;   // the probe was destroyed on the way: every later block is the empty one
    bool saves = false;  // the game saves, which a physics room refuses
};

struct Mode {
    const char* name;
    bool tree;             // the collision-tree option
    bool camera;           // a newer-format game: instances on layers
    bool physics = false;  // r0 is a physics room and oW and oM have bodies (a game cannot save there)
};

std::string Game(const Row& row, const Mode& mode) {
    MiniPackage package("Sequences");
    if (mode.camera) package.Header("major 2");
    std::string head =
        package.Rooms("r0 r1 r2")
            .Variables({"object_index", "hspeed", "x", "y"})
            .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0)) + SetGlobal("ws", Int(0)) +
                                                          SetGlobal("hits", Int(0)) + SetGlobal("dup", Int(-1)) +
                                                          SetGlobal("overlap", Int(0))))
            .GlobalInit(kGlobalInitEntry)
            .Options(mode.tree ? " fast-collision on\n" : "")
            .Text();
    std::string step;
    for (size_t i = 0; i < row.actions.size(); ++i)
        step += When("t", row.actions[i].step, "act" + std::to_string(i), row.actions[i].code);
    std::string endStep;
    int last = 0;
    for (int q : row.querySteps) {
        endStep += When("t", q, "query" + std::to_string(q), Query(q, mode.camera, mode.physics));
        last = std::max(last, q);
    }
    endStep += When("t", last, "last", Act("game_end"));
    // Static bodies of the sprite's square: the mover stays where it is, and only the body test
    // sees the two meet (a physics room runs no collision pass).
    const std::string body =
        mode.physics ? " physics on shape 1 density 0 point 0 0 point 16 0 point 16 16 point 0 16" : "";
    const std::string overlap =
        mode.physics
            ? Event("step_end", SetGlobal("overlap", Call("physics_test_overlap",
                                                          {"push.v self.x\n", "push.v self.y\n", Int(0), Int(kW)})))
            : "";
    return head +
           "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\nend\nOBJT\n"
           " object oW sprite 0 depth 0" +
           body + "\n" + Event("step", Increment("ws")) + " end\n object oM sprite 0 depth 10" + body + "\n" +
           Event("create", Num(0.5) + "pop.v.v self.hspeed\n") + Event("collision oW", Increment("hits")) + overlap +
           " end\n object oC persistent on depth -10\n" +
           Event("step_begin", Increment("t") + SetGlobal("ws", Int(0)) + SetGlobal("hits", Int(0))) +
           Event("step", step) + Event("step_end", endStep) +
           " end\n object oB sprite 0\n end\n object oS sprite 0 depth 5\n end\nend\nROOM\n"
           " room r0 speed 120 record-version 2 persistent " +
           (row.persistentRoom ? "on" : "off") + (mode.physics ? " physics on pixels-to-metres 0.1 gravity 0 0" : "") +
           "\n" + (mode.camera ? "  layer Probe instances 0 ids " + std::to_string(kProbeId) + "\n" : "") +
           "  instance 0 0 oC\n  instance 100 100 oW id " + std::to_string(kProbeId) +
           "\n  instance 90 100 oM\n  instance 300 300 oS\n end\n room r1 speed 120\n end\n room r2 speed 120\n "
           "end\nend\n";
}

class InstanceSequences : public E2ETest, public ::testing::WithParamInterface<Mode> {};

const Row kRows[] = {
    {"deactivate, activate", false, {{2, Deactivate()}, {3, Activate()}}, {1, 4}},
    {"deactivate, activate in the same step", false, {{2, Deactivate() + Activate()}}, {1, 3}},
    {"rebuild while active", false, {{2, Bullets()}}, {1, 3}},
    {"deactivate, rebuild, activate", false, {{2, Deactivate() + Bullets()}, {3, Activate()}}, {1, 4}},
    {"deactivate, leave the persistent room, back, activate",
     true,
     {{2, Deactivate() + Goto(kR1)}, {3, Goto(kR0)}, {4, Activate()}},
     {1, 5}},
    {"deactivate, rebuild in another room, back, activate",
     true,
     {{2, Deactivate() + Goto(kR1)}, {3, Bullets()}, {4, Goto(kR0)}, {5, Activate()}},
     {1, 6}},
    {"persistent room and back", true, {{2, Goto(kR1)}, {3, Goto(kR0)}}, {1, 4}},
    {"room left and entered again", false, {{2, Goto(kR1)}, {3, Goto(kR0)}}, {1, 4}},
    {"room_assign and room_duplicate, then enter each",
     false,
     {{2, Act("room_assign", {Int(kR2), Int(kR0)}) + SetGlobal("dup", Call("room_duplicate", {Int(kR2)}))},
      {4, Goto(kR2)},
      {6, "push.v global.dup\n" + std::string("call.i room_goto 1\npopz.v\n")}},
     {1, 3, 5, 7}},
    {"save, load",
     false,
     {{2, Act("game_save", {Str("seq.sav")})}, {3, Once("loaded", Act("game_load", {Str("seq.sav")}))}},
     {1, 5},
     false,
     true},
    {"deactivate, save, load, activate",
     false,
     {{2, Deactivate()},
      {3, Act("game_save", {Str("seq.sav")})},
      {4, Once("loaded", Act("game_load", {Str("seq.sav")}))},
      {5, Activate()}},
     {1, 6},
     false,
     true},
    {"restart", false, {{2, Once("restarted", Act("game_restart"))}}, {1, 3}},
    {"deactivate, restart", false, {{2, Deactivate() + Once("restarted", Act("game_restart"))}}, {1, 3}},
    {"destroyed and deactivated in one step, activated",
     false,
     {{2, Act("instance_destroy", {Int(kProbeId)}) + Deactivate()}, {3, Activate()}},
     {1, 4},
     true},
    {"destroyed alone", false, {{2, Act("instance_destroy", {Int(kProbeId)})}}, {1, 3}, true},
    {"destroyed among the bullets", false, {{2, Act("instance_destroy", {Int(kProbeId)}) + Bullets()}}, {1, 3}, true},
};

using Blocks = std::vector<std::vector<std::string>>;
Blocks Split(const std::vector<std::string>& lines) {
    Blocks blocks;
    for (const std::string& line : lines) {
        if (line == "q")
            blocks.emplace_back();
        else if (!blocks.empty())
            blocks.back().push_back(line);
    }
    return blocks;
}

TEST_P(InstanceSequences, EachQueryAnswersAsForAnInstanceThatNeverWentThroughIt) {
    const Mode& mode = GetParam();
    // exists, number, position_meeting, collision_rectangle, stepped and collided in the step,
    // then with(all) from the greatest depth: the mover (10), the bystander (5), the probe (0), the
    // controller (-10).
    const auto name = [](int object) { return std::to_string(object); };
    // In camera mode the probe's layer holds it and nothing else.
    // In a physics room no collision pass runs, and the bodies overlap.
    std::vector<std::string> baseline = {"1", "1", "1", std::to_string(kProbeId), "1", mode.physics ? "0" : "1"};
    std::vector<std::string> gone = {"0", "0", "0", "-4", "0", "0"};
    if (mode.physics) {
        baseline.push_back("1");
        gone.push_back("0");
    }
    if (mode.camera) {
        baseline.insert(baseline.end(), {"1", "1"});
        gone.insert(gone.end(), {"0", "0"});
    }
    baseline.insert(baseline.end(), {name(kM), name(kS), name(kW), name(kC)});
    gone.insert(gone.end(), {name(kM), name(kS), name(kC)});
    for (const Row& row : kRows) {
        if (mode.physics && row.saves) continue;
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(saveRoot());  // the markers of Once
        std::filesystem::create_directories(saveRoot());
        std::filesystem::remove(dir() / "out.txt");
        const RunResult r = RunUntilQuit(WritePackage(Game(row, mode)), 20000);
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const Blocks blocks = Split(GameLines(r.outputLines));
        ASSERT_GE(blocks.size(), row.querySteps.size()) << r.Describe();
        EXPECT_EQ(blocks.front(), baseline);
        for (size_t b = 1; b < blocks.size(); ++b) EXPECT_EQ(blocks[b], row.gone ? gone : baseline) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, InstanceSequences,
                         ::testing::Values(Mode{"List", false, false}, Mode{"Tree", true, false},
                                           Mode{"CameraTree", true, true}, Mode{"Physics", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
