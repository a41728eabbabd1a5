// A persistent instance carried through every kind of room change stays the instance that the
// game's values name: in object mode the value a global, a structure member or an array element
// holds is the instance the room holds after room_goto, room_restart, room_goto_previous, a
// persistent room left and entered again and a room that places an instance of the same id, and
// what is written through the value is what the instance's own events read. In legacy mode the
// same game holds ids, and reads the same. An instance of a persistent room the game has left is
// found by no with over its value, as by none over its id; game_restart ends the carried instances.
// A carried instance keeps its path's origin, and takes the place (and the layer) of the instance
// a room places under its id.
//
// The player (persistent, placed in r0 with its id) drives the game from its step event: each
// second step prints one row of reads, writes x and hp through the value, then changes room. A
// persistent walker on an absolute path crosses beside it.
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "PairTable.h"

namespace {

using namespace game_text;

enum Object { oP, oW, oE };
enum Room { r0, r1, r2 };

int s_labels = 0;
std::string Label() { return "l" + std::to_string(++s_labels); }

std::string Member(const std::string& object, const std::string& name) {
    return object + "push.v member." + name + "\n";
}
std::string SetMember(const std::string& object, const std::string& name, const std::string& value) {
    return value + object + "pop.v.v member." + name + "\n";
}
std::string Self(const std::string& name) { return "push.v self." + name + "\n"; }
std::string SetSelf(const std::string& name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string Compare(const std::string& a, const std::string& b, const std::string& how) {
    return a + b + "set.v.v " + how + "\nconv.b.v\n";
}
std::string This() { return "call.i @@This@@ 0\n"; }
std::string Find(Object object) { return Call("instance_find", {Int(object), Int(0)}); }

struct Mode {
    const char* name;
    bool object;
};

// Code of one mode: how a value is held, compared, written through and gone over with with.
struct Dialect {
    bool object;

    // with over the value (the object form in object mode, the id in legacy).
    std::string With(const std::string& value, const std::string& body) const {
        const std::string l = Label();
        const std::string target = object ? value + "pushenv object " : value + "conv.v.i\npushenv ";
        return target + l + "_end\n" + l + ":\n" + body + l + "_end:\npopenv " + l + "\n";
    }
    // with over the value's id: the id form in either mode.
    std::string WithId(const std::string& value, const std::string& body) const {
        const std::string l = Label();
        const std::string id = object ? Member(value, "id") : value;
        return id + "conv.v.i\npushenv " + l + "_end\n" + l + ":\n" + body + l + "_end:\npopenv " + l + "\n";
    }
    // How many instances a with visits, left in global n.
    std::string Visits(const std::string& value, bool byId = false) const {
        const std::string count = Increment("n");
        return SetGlobal("n", Int(0)) + (byId ? WithId(value, count) : With(value, count));
    }
    std::string Same(const std::string& a, const std::string& b) const { return Compare(a, b, object ? "seq" : "eq"); }
    std::string Me() const { return object ? This() : Self("id"); }
    // value.name = v: a member store in object mode, a with in legacy.
    std::string Write(const std::string& value, const std::string& name, const std::string& v) const {
        return object ? SetMember(value, name, v) : With(value, SetSelf(name, v));
    }
};

std::string Row(const std::string& label, const std::string& prelude, const std::vector<std::string>& values) {
    return prelude + pair_table::ShowRow(label + " :", values);
}

// One row of reads of the player through the global v (and, in object mode, the structure and the
// array made with it). The walker's x shows that it keeps its path's origin.
std::string PlayerRow(const Dialect& d, const std::string& label, const std::string& v) {
    const std::string prelude = d.Visits(Global(v)) + SetGlobal("visits", Global("n")) + d.Visits(Global(v), true) +
                                SetGlobal("visitsById", Global("n"));
    std::vector<std::string> values = {Global("visits"), Global("visitsById"), d.Same(Global(v), Find(oP))};
    if (d.object) {
        values.push_back(d.Same(Member(Global("s"), "who"), Find(oP)));
        values.push_back(d.Same("pushi.e 0\nconv.i.v\n" + Global("arr") + "push.v keyed.k\n", Find(oP)));
    }
    values.push_back(Call("instance_exists", {Global(v)}));
    values.push_back(Call("instance_number", {Int(oP)}));
    values.push_back(d.object ? Member(Find(oP), "x") : Self("x"));  // written through v
    values.push_back(Self("hp"));                                    // the instance's own read
    if (d.object) values.push_back(Member(Global(v), "hp"));
    values.push_back(d.object ? Member(Find(oW), "x") : Global("wx"));
    // r0 places the player on its layer Main, and the carried player takes that place; r1 and r2
    // put it on a layer of its depth of their own making.
    values.push_back(Call("layer_has_instance", {Str("Main"), Int(oP)}));
    return Row(label, prelude, values);
}

// The enemy of the persistent room r2, through its value.
std::string EnemyRow(const Dialect& d, const std::string& label) {
    const std::string prelude = d.Visits(Global("en")) + SetGlobal("visits", Global("n")) +
                                d.Visits(Global("en"), true) + SetGlobal("visitsById", Global("n"));
    return Row(label, prelude,
               {Global("visits"), Global("visitsById"), Call("instance_exists", {Global("en")}),
                Call("instance_number", {Int(oE)})});
}

std::string Game(const Mode& mode) {
    const Dialect d{mode.object};
    // The first create keeps the player in the globals (and a structure and an array); the one of
    // a restarted game keeps the ended player in global old.
    const std::string first = SetGlobal("t", Int(0)) + SetGlobal("player", d.Me()) +
                              (d.object ? SetGlobal("s", Call("@@NewObject@@", {Str("who"), This()})) +
                                              SetGlobal("arr", Call("@@NewArray@@", {This()}))
                                        : "");
    const std::string again = SetGlobal("old", Global("player")) + SetGlobal("player", d.Me());
    const std::string l = Label();
    const std::string create = SetSelf("hp", Int(0)) + Call("variable_global_exists", {Str("player")}) +
                               "conv.v.b\nbt " + l + "_again\n" + first + "b " + l + "_end\n" + l + "_again:\n" +
                               again + l + "_end:\n";
    // Every second step t: its row, then x = 10 t and hp = t through the value, then the crossing. A
    // step that asks for a room change moves nothing: the walker moves in the steps between.
    const std::vector<std::pair<std::string, std::string>> crossings = {
        {"start", Act("room_goto", {Int(r1)})},
        {"after room_goto", Act("room_restart")},
        {"after room_restart", Act("room_goto", {Int(r2)})},
        {"in a persistent room", Act("room_goto_previous")},
        {"after room_goto_previous", Act("room_goto", {Int(r2)})},
        {"in the persistent room again", Act("room_goto", {Int(r0)})},
        {"in a room that places it", Act("room_restart")},
        {"after that room's restart", Act("game_restart")},
    };
    pair_table::Timeline steps;
    int t = 0;
    for (const auto& [label, crossing] : crossings) {
        ++t;
        std::string code = PlayerRow(d, label, "player");
        if (t == 5) code += EnemyRow(d, "waiting enemy") + d.With(Global("en"), Act("instance_destroy"));
        if (t == 6) code += EnemyRow(d, "enemy back");
        code += d.Write(Global("player"), "x", Int(10 * t)) + d.Write(Global("player"), "hp", Int(t)) + crossing;
        steps.At(2 * t, code);
    }
    steps.At(2 * t + 2,
             PlayerRow(d, "after game_restart", "old") + EnemyRow(d, "enemy after game_restart") + Act("game_end"));
    // The walker reads its own x for legacy's row.
    const std::string walker = Event("create", Act("path_start", {Int(0), Int(1), Int(0), Int(1)})) +
                               Event("step_begin", SetGlobal("wx", Self("x")));
    const std::string enemy = Event("create", SetGlobal("en", d.Me()));
    MiniPackage package(mode.object ? "CarryObject" : "CarryLegacy");
    package.Header("major 2");  // rooms with layers
    if (mode.object) package.Header("flags 0x8000");
    return package.Rooms("r0 r1 r2").Variables({"x", "id"}).Text() +
           "PATH\n path pLine\n  point 200 100\n  point 300 100\n end\nend\n"
           "OBJT\n object oP persistent on\n" +
           Event("create", create) + Event("step", steps.StepCode()) + " end\n object oW persistent on\n" + walker +
           " end\n object oE\n" + enemy +
           " end\nend\n"
           "ROOM\n room r0 record-version 2\n  instance 50 60 oP id 100001\n  instance 200 100 oW id 100002\n"
           "  layer Main instances 0 ids 100001 100002\n end\n"
           " room r1 record-version 2\n  layer Main instances 0\n end\n"
           " room r2 record-version 2 persistent 1\n  instance 5 5 oE id 100003\n  layer Main instances 0 ids 100003\n"
           " end\nend\n";
}

class InstanceCarry : public E2ETest, public ::testing::WithParamInterface<Mode> {};

TEST_P(InstanceCarry, ThePlayerIsTheInstanceItsValuesNameThroughEveryRoomChange) {
    const Mode& mode = GetParam();
    const RunResult r = RunUntilQuit(WritePackage(Game(mode)), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Object mode: visits of with over the value and over its id, the value, the structure's member
    // and the array's element each the instance instance_find gives, instance_exists and
    // instance_number, x and hp written through the value at the row before (x read through
    // instance_find, hp by the player itself and through the value), the walker's x, whether r0's
    // layer Main holds the player. Legacy: the same without the structure, the array and the read
    // through the value.
    const std::map<std::string, std::string> object = {
        {"start", "1 1 1 1 1 1 1 50 0 0 201 1"},
        {"after room_goto", "1 1 1 1 1 1 1 10 1 1 202 0"},
        {"after room_restart", "1 1 1 1 1 1 1 20 2 2 203 0"},
        {"in a persistent room", "1 1 1 1 1 1 1 30 3 3 204 0"},
        {"after room_goto_previous", "1 1 1 1 1 1 1 40 4 4 205 0"},
        {"in the persistent room again", "1 1 1 1 1 1 1 50 5 5 206 0"},
        {"in a room that places it", "1 1 1 1 1 1 1 60 6 6 207 1"},
        {"after that room's restart", "1 1 1 1 1 1 1 70 7 7 208 1"},
        // The game ended the player; the restarted game placed a new one under its id, which the
        // built-ins given the value find.
        {"after game_restart", "0 1 0 0 0 1 1 50 0 8 201 1"},
        // Waiting in r2: no with over its value or its id, and the destroy inside did not reach it.
        {"waiting enemy", "0 0 0 0"},
        {"enemy back", "1 1 1 1"},
        {"enemy after game_restart", "0 0 0 0"},
    };
    const std::map<std::string, std::string> legacy = {
        {"start", "1 1 1 1 1 50 0 201 1"},
        {"after room_goto", "1 1 1 1 1 10 1 202 0"},
        {"after room_restart", "1 1 1 1 1 20 2 203 0"},
        {"in a persistent room", "1 1 1 1 1 30 3 204 0"},
        {"after room_goto_previous", "1 1 1 1 1 40 4 205 0"},
        {"in the persistent room again", "1 1 1 1 1 50 5 206 0"},
        {"in a room that places it", "1 1 1 1 1 60 6 207 1"},
        {"after that room's restart", "1 1 1 1 1 70 7 208 1"},
        // The id names the new player.
        {"after game_restart", "1 1 1 1 1 50 0 201 1"},
        {"waiting enemy", "0 0 0 0"},
        {"enemy back", "1 1 1 1"},
        {"enemy after game_restart", "0 0 0 0"},
    };
    const auto rows = pair_table::RowsOf(GameLines(r.outputLines), "");
    EXPECT_EQ(rows, mode.object ? object : legacy) << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Modes, InstanceCarry, ::testing::Values(Mode{"Object", true}, Mode{"Legacy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
