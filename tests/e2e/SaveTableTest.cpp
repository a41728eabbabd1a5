// What a saved game keeps, read back by a new process and again after game_restart, in legacy and
// object mode and in collision-tree mode: each row sets something a game keeps, and the reads
// that the saving process prints after the save must come back the same in a fresh process that
// loads the saved game, and once more after that process restarts and loads it again.
//
// One package per mode. Its controller (persistent) counts steps in t: in the saving process it
// leaves r0 at once, sets up the persistent room r1 (step 2), comes back to a fresh r0 and sets it
// up (step 3), saves at the end of that step, prints block A in r0 (step 4) and block B in r1
// (step 5). A second process of the same package finds the saved game at its first step and loads
// it: the load gives t back as 3, so it prints blocks A and B at the same steps after the save;
// then it restarts, loads again and prints them once more. Marker files of the save area tell the
// runs apart (a load and a restart put globals and the step count back).
//
// A real runner is needed: a new process and a restarted game are the point.
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "ObjectGame.h"

namespace {

using namespace game_text;

// Instances of the rooms (the controller keeps its id over every room change).
constexpr int kControllerId = 100001;
constexpr int kAId = 100002;  // hp, an alarm, on the package layer "Things"
constexpr int kBId = 100003;  // its depth changed
constexpr int kDId = 100004;  // deactivated
constexpr int kWId = 100005;  // on a path and a time line
constexpr int kMId = 100006;  // where r1's instance stands, with a collision event for it
constexpr int kPId = 100011;  // in the persistent room r1
// Objects by index, in the order of the OBJT block.
enum Object { oC, oA, oB, oD, oW, oP, oQ, oM };
constexpr char kSaved[] = "t.sav";

int s_labels = 0;
std::string Label(const std::string& stem) { return stem + std::to_string(++s_labels); }

// body with self the instance (or every instance of the object) of target.
std::string With(int target, const std::string& body) {
    const std::string l = Label("with");
    return "push.i " + std::to_string(target) + "\npushenv " + l + "_end\n" + l + ":\n" + body + l + "_end:\npopenv " +
           l + "\n";
}
std::string Self(const std::string& variable) { return "push.v self." + variable + "\n"; }
std::string SetSelf(const std::string& variable, const std::string& value) {
    return value + "pop.v.v self." + variable + "\n";
}
std::string IfElse(const std::string& test, const std::string& then, const std::string& otherwise) {
    const std::string l = Label("if");
    return test + "pushi.e 1\nset.i.v eq\nbf " + l + "_else\n" + then + "b " + l + "_end\n" + l + "_else:\n" +
           otherwise + l + "_end:\n";
}
std::string Exists(const std::string& file) { return Call("file_exists", {Str(file)}); }
std::string Touch(const std::string& file) {
    return Act("file_text_close", {Call("file_text_open_write", {Str(file)})});
}

// The object dialect: members, keyed elements, method calls, function values.
std::string Member(const std::string& object, const std::string& name) {
    return object + "push.v member." + name + "\n";
}
std::string SetMember(const std::string& object, const std::string& name, const std::string& value) {
    return value + object + "pop.v.v member." + name + "\n";
}
std::string Keyed(const std::string& object, const std::string& key) { return key + object + "push.v keyed.k\n"; }
std::string Same(const std::string& a, const std::string& b) { return a + b + "set.v.v seq\nconv.b.v\n"; }
std::string ScriptRef(int script) { return Int(100000 + script) + "call.i @@script_ref@@ 1\n"; }
const std::vector<object_game::Function> kFunctions = {
    {"twice", 1, "        pushbltn.v argument0\n        pushbltn.v argument0\n        add.v.v\n        ret.v\n"},
    {"getA", 0, "        call.i @@This@@ 0\n        push.v member.a\n        ret.v\n"},
};

enum class Only { kBoth, kLegacy, kObject };

struct Row {
    std::string name;
    int setupRoom;  // 1: in r1 at step 2; 0: in r0 at step 3, the step that saves
    std::string setup;
    int readRoom;  // 0: block A, in r0; 1: block B, in r1
    std::string read;
    std::vector<std::string> expected;  // what the saving process prints
    Only only = Only::kBoth;
    bool runTimeNames = false;
};

std::vector<Row> Rows() {
    const std::string things = Str("Things");
    std::vector<Row> rows = {
        {"globals", 0, SetGlobal("gd", Int(5)), 0, Show(Global("gd")), {"5"}},
        {"instance variables", 0, With(kAId, SetSelf("hp", Int(11))), 0, With(kAId, Show(Self("hp"))), {"11"}},
        {"depths", 0, With(kBId, SetSelf("depth", Int(-7))), 0, With(kBId, Show(Self("depth"))), {"-7"}},
        {"deactivated instances",
         0,
         Act("instance_deactivate_object", {Int(kDId)}),
         0,
         Show(Call("instance_exists", {Int(kDId)})) + Show(Call("instance_number", {Int(oD)})),
         {"0", "0"}},
        {"paths",
         0,
         With(kWId, Act("path_start", {Int(0), Int(2), Int(0), Int(0)})),
         0,
         With(kWId, Show(Self("path_index")) + Show(Self("path_position")) + Show(Self("x"))),
         {"0", "0.50", "2"}},
        {"time lines",
         0,
         With(kWId, SetSelf("timeline_index", Int(0)) + SetSelf("timeline_position", Int(5)) +
                        SetSelf("timeline_running", Int(1))),
         0,
         With(kWId, Show(Self("timeline_index")) + Show(Self("timeline_position")) + Show(Self("timeline_running"))),
         {"0", "6", "1"}},
        {"alarms",
         0,
         With(kAId, "pushi.e 0\npush.i 30\npop.i.i self.alarm[]\n"),
         0,
         With(kAId, Show("pushi.e 0\npush.v self.alarm[]\n")),
         {"29"}},
        {"views and cameras",
         0,
         Act("camera_set_view_pos", {Call("view_get_camera", {Int(0)}), Int(40), Int(30)}) +
             SetGlobal("cam", Call("camera_create_view", {Int(5), Int(6), Int(100), Int(80)})),
         0,
         Show(Call("camera_get_view_x", {Call("view_get_camera", {Int(0)})})) +
             Show(Call("camera_get_view_y", {Call("view_get_camera", {Int(0)})})) +
             Show(Call("camera_get_view_width", {Global("cam")})),
         {"40", "30", "100"}},
        {"a package layer of the current room", 0, "", 0, Show(Call("layer_has_instance", {things, Int(oA)})), {"1"}},
        {"layers made at run time in the current room",
         0,
         Act("layer_create", {Int(70), Str("Made0")}) +
             SetGlobal("q0", Call("instance_create_layer", {Int(300), Int(20), Str("Made0"), Int(oQ)})) +
             SetGlobal("s0", Call("layer_sprite_create", {Str("Made0"), Int(3), Int(4), Int(0)})),
         0,
         Show(Call("layer_exists", {Str("Made0")})) + Show(Call("layer_has_instance", {Str("Made0"), Int(oQ)})) +
             Show(Call("layer_sprite_get_x", {Global("s0")})) +
             Show(Call("array_length_1d", {Call("layer_get_all_elements", {Str("Made0")})})),
         {"1", "1", "3", "2"}},
        {"a persistent room",
         1,
         With(kPId, SetSelf("pv", Int(3)) + SetSelf("x", Int(230))),
         1,
         Show(Call("instance_number", {Int(oP)})) + With(kPId, Show(Self("pv")) + Show(Self("x"))),
         {"1", "3", "230"}},
        {"no instance of a waiting room joins the current one",
         0,
         SetGlobal("hits", Int(0)),
         0,
         Show(Call("instance_number", {Int(oP)})) + Show(Call("position_meeting", {Int(238), Int(208), Int(oP)})),
         {"0", "0"}},
        {"no collision event with a waiting room's instance", 0, "", 1, Show(Global("hits")), {"0"}},
        {"layers made at run time in a room left behind",
         1,
         SetGlobal("lay", Call("layer_create", {Int(50), Str("RT")})) +
             SetGlobal("q", Call("instance_create_layer", {Int(40), Int(40), Str("RT"), Int(oQ)})) +
             SetGlobal("spr", Call("layer_sprite_create", {Str("RT"), Int(8), Int(9), Int(0)})) +
             SetGlobal("tm", Call("layer_tilemap_create", {Str("RT"), Int(0), Int(0), Int(0), Int(4), Int(4)})) +
             Act("tilemap_set", {Global("tm"), Int(2), Int(1), Int(1)}),
         1,
         Show(Call("layer_exists", {Str("RT")})) +
             Show(Call("layer_get_id", {Str("RT")}) + Global("lay") + "set.v.v eq\nconv.b.v\n") +
             Show(Call("layer_has_instance", {Str("RT"), Int(oQ)})) +
             Show(Call("layer_sprite_get_x", {Global("spr")})) +
             Show(Call("tilemap_get", {Global("tm"), Int(1), Int(1)})) +
             Show(Call("array_length_1d", {Call("layer_get_all_elements", {Str("RT")})})),
         {"1", "1", "1", "8", "2", "3"}},
        // Object mode: the values an object-mode game holds are instances and script objects.
        {"instance values",
         0,
         SetGlobal("ref", Call("instance_find", {Int(oA), Int(0)})),
         0,
         Show(Member(Global("ref"), "hp")) + Show(Member(Global("ref"), "x")),
         {"11", "100"},
         Only::kObject},
        {"structures, shared and cyclic",
         0,
         SetGlobal("st", Call("@@NewObject@@", {Str("a"), Int(1), Str("b"), Str("x"), Str("inner"),
                                                Call("@@NewObject@@", {Str("c"), Int(2)})})) +
             SetGlobal("st2", Member(Global("st"), "inner")) + SetMember(Global("st"), "me", Global("st")) +
             SetMember(Global("st"), "who", Call("instance_find", {Int(oA), Int(0)})),
         0,
         Show(Member(Global("st"), "a")) + Show(Member(Global("st"), "b")) +
             Show(Member(Member(Global("st"), "inner"), "c")) +
             Show(Same(Global("st2"), Member(Global("st"), "inner"))) + Show(Member(Member(Global("st"), "me"), "a")) +
             Show(Member(Member(Global("st"), "who"), "hp")),
         {"1", "x", "2", "1", "1", "11"},
         Only::kObject},
        {"arrays",
         0,
         SetGlobal("arr", Call("@@NewArray@@", {Int(1), Int(2), Int(3)})),
         0,
         Show(Member(Global("arr"), "length")) + Show(Keyed(Global("arr"), Int(1))) +
             Drop(object_game::CallMethod(Global("arr"), "push", {Int(4)})) + Show(Member(Global("arr"), "length")),
         {"3", "2", "4"},
         Only::kObject},
        // Destroyed in r1 and let go of by the room before the save: its value reads as it did.
        {"values of a destroyed instance",
         1,
         SetGlobal("dv", Call("instance_create_depth", {Int(12), Int(34), Int(0), Int(oQ)})) +
             SetMember(Global("dv"), "hp", Int(5)) +
             SetGlobal("dvs", Call("@@NewObject@@", {Str("who"), Global("dv")})) +
             SetGlobal("dva", Call("@@NewArray@@", {Global("dv")})) + Act("instance_destroy", {Global("dv")}),
         0,
         Show(Call("@@typeof@@", {Global("dv")})) +
             Show(Str("[") + Call("string", {Global("dv")}) + "add.v.v\n" + Str("]") + "add.v.v\n") +
             Show(Call("instance_exists", {Global("dv")})) + Show(Member(Global("dv"), "hp")) +
             Show(Member(Global("dv"), "x")) + Show(Member(Member(Global("dvs"), "who"), "hp")) +
             Show(Member(Keyed(Global("dva"), Int(0)), "hp")) + Show(Same(Member(Global("dvs"), "who"), Global("dv"))) +
             SetGlobal("n", Int(0)) + Global("dv") + "pushenv object dvw_end\ndvw:\n" + Increment("n") +
             "dvw_end:\npopenv dvw\n" + Show(Global("n")),
         {"object", "[]", "0", "5", "12", "5", "5", "1", "0"},
         Only::kObject},
        {"methods",
         0,
         SetGlobal("ob", Call("@@NewObject@@", {Str("a"), Int(7)})) + SetMember(Global("ob"), "f", ScriptRef(0)) +
             SetMember(Global("ob"), "g", ScriptRef(1)),
         0,
         Show(object_game::CallMethod(Global("ob"), "f", {Int(21)})) + Show(object_game::CallMethod(Global("ob"), "g")),
         {"42", "7"},
         Only::kObject},
        // Names made at run time: the new process must give each value back to its name.
        {"globals made by name",
         0,
         Act("variable_global_set", {Str("gx"), Int(7)}),
         0,
         Show(Call("variable_global_get", {Str("gx")})),
         {"7"},
         Only::kBoth,
         true},
        {"instance variables made by name",
         0,
         Act("variable_instance_set", {Int(kAId), Str("gold"), Int(9)}),
         0,
         Show(Call("variable_instance_get", {Int(kAId), Str("gold")})),
         {"9"},
         Only::kBoth,
         true},
    };
    return rows;
}

struct Mode {
    const char* name;
    bool object;
    bool tree;
    bool runTimeNames;  // the rows of names made at run time, in a game of their own
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

bool Takes(const Row& row, const Mode& mode) {
    if (row.runTimeNames != mode.runTimeNames) return false;
    return row.only == Only::kBoth || (row.only == Only::kObject) == mode.object;
}

std::string Game(const Mode& mode, const std::vector<Row>& rows) {
    std::string setup[2], read[2];
    for (const Row& row : rows) {
        if (!Takes(row, mode)) continue;
        setup[row.setupRoom] += row.setup;
        read[row.readRoom] += Show(Str("#" + row.name)) + row.read;
    }
    const std::string once = Label("once");
    // Step 1: the saving process leaves for r1; a later one loads. Step 5: the saving process
    // ends; a loading one restarts once, then ends.
    const std::string step =
        When("t", 1, Label("t1"),
             IfElse(Exists(kSaved), Touch("loaded") + Act("game_load", {Str(kSaved)}), Act("room_goto", {Int(1)}))) +
        When("t", 2, Label("t2"), setup[1] + Act("room_goto", {Int(0)})) + When("t", 3, Label("t3"), setup[0]) +
        When("t", 4, Label("t4"), read[0] + Act("room_goto", {Int(1)})) +
        When("t", 5, Label("t5"),
             read[1] + IfElse(Exists("loaded"),
                              IfElse(Exists("restarted"), Act("game_end"), Touch("restarted") + Act("game_restart")),
                              Act("game_end")));
    MiniPackage package(mode.object ? "SaveTableObject" : "SaveTable");
    package.Header("major 2");
    if (mode.object) package.Header("flags 0x8000");
    const std::string text =
        package.Rooms("r0 r1")
            .Variables({"alarm", "depth", "x", "path_index", "path_position", "timeline_index", "timeline_position",
                        "timeline_running"})
            .Options(mode.tree ? " fast-collision on\n" : "")
            .Scripts(object_game::Scripts(kFunctions))
            .Code(object_game::Library(kFunctions))
            .Text() +
        "BGND v2\n background tsFour size 64 16 version 2 tileset 16 16 0 0 4 1 4 0 tiles 0 1 2 3\nend\n"
        "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\nend\n"
        "PATH\n path pLine\n  point 0 300\n  point 4 300\n end\nend\n"
        "TMLN\n timeline tlLong\n  moment 1000\n   exit.i\n  end\n end\nend\n"
        "OBJT\n object oC persistent on depth -100\n" +
        Event("create", SetGlobal("t", Int(0))) + Event("step_begin", Increment("t")) + Event("step", step) +
        Event("step_end", When("t", 3, once, IfElse(Exists("loaded"), "", Act("game_save", {Str(kSaved)})))) +
        " end\n object oA sprite 0\n  event alarm 0\n  exit.i\n  end\n end\n object oB sprite 0\n end\n"
        " object oD sprite 0\n end\n object oW\n end\n object oP sprite 0 solid on\n end\n object oQ sprite 0\n end\n"
        " object oM sprite 0\n" +
        Event("collision oP", Increment("hits")) +
        " end\nend\n"
        "ROOM\n room r0 record-version 2 views 1\n  view 0 visible 1 view 0 0 320 240 port 0 0 320 240\n"
        "  instance 0 0 oC id " +
        std::to_string(kControllerId) + "\n  instance 100 100 oA id " + std::to_string(kAId) +
        "\n  instance 150 100 oB id " + std::to_string(kBId) + "\n  instance 180 100 oD id " + std::to_string(kDId) +
        "\n  instance 0 300 oW id " + std::to_string(kWId) + "\n  instance 230 200 oM id " + std::to_string(kMId) +
        "\n  layer Things instances 100 ids " + std::to_string(kAId) +
        "\n end\n room r1 record-version 2 persistent 1\n  instance 200 200 oP id " + std::to_string(kPId) +
        "\n end\nend\n";
    return text;
}

// The lines after each "#row" line, by row, in the order printed.
std::map<std::string, std::vector<std::vector<std::string>>> ByRow(const std::vector<std::string>& lines) {
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '#') {
            rows[line.substr(1)].emplace_back();
            current = &rows[line.substr(1)].back();
        } else if (current != nullptr) {
            current->push_back(line);
        }
    }
    return rows;
}

class SaveTable : public E2ETest, public ::testing::WithParamInterface<Mode> {};

TEST_P(SaveTable, WhatTheSavingProcessReadsComesBackInANewProcessAndAfterARestart) {
    const Mode& mode = GetParam();
    const std::vector<Row> rows = Rows();
    const auto package = WritePackage(Game(mode, rows));
    const auto [saving, loading] = RunSavingThenLoading(package, 20000);
    ASSERT_TRUE(saving.ExitedWith(0)) << saving.Describe();
    ASSERT_TRUE(loading.ExitedWith(0)) << loading.Describe();
    const auto saved = ByRow(GameLines(saving.outputLines));
    const auto loaded = ByRow(GameLines(loading.outputLines));
    for (const Row& row : rows) {
        if (!Takes(row, mode)) continue;
        SCOPED_TRACE(row.name);
        const auto before = saved.find(row.name);
        ASSERT_NE(before, saved.end()) << saving.Describe();
        ASSERT_EQ(before->second.size(), 1u);
        EXPECT_EQ(before->second.front(), row.expected);
        const auto after = loaded.find(row.name);
        ASSERT_NE(after, loaded.end()) << loading.Describe();
        // Loaded by the new process, then again after its restart.
        ASSERT_EQ(after->second.size(), 2u) << loading.Describe();
        EXPECT_EQ(after->second[0], row.expected) << "loaded by a new process";
        EXPECT_EQ(after->second[1], row.expected) << "loaded after game_restart";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveTable,
                         ::testing::Values(Mode{"Legacy", false, false, false}, Mode{"LegacyTree", false, true, false},
                                           Mode{"ObjectTree", true, true, false},
                                           Mode{"LegacyNamesMadeAtRunTime", false, false, true},
                                           Mode{"ObjectNamesMadeAtRunTime", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
