// Object-mode games hold instances and functions as values. Every built-in argument that names an
// instance, the built-in variable that names one and the with-statement answer for the values that
// name one (what instance_create, instance_find and instance_nearest give, self and other, the value
// of a destroyed or a deactivated instance, the null value of a search that found nothing) as they
// answer for the number that names the same one; every argument that names a script takes a
// function value of the script as it takes the script's index.
//
// Each table row is one call with the instance (or script) as a placeholder; the game makes every
// call twice from the same fresh state, once with the number and once with the value, and prints
// what the call answers and what it changed. The test compares the two prints of each row. The
// calls run through the real runner because what is checked is the values the interpreter itself
// makes (instances, self, other, function values) reaching the built-ins' argument readers.
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

// Placeholders in a row's code: the argument under test, and (for the with-statement rows) the
// pushenv that takes it and a label unique to the call.
const std::string kArg = "\x01";
const std::string kPushEnv = "\x02";
const std::string kLabel = "\x03";

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string This() { return "call.i @@This@@ 0\n"; }
std::string OtherValue() { return "call.i @@Other@@ 0\n"; }
std::string Member(const std::string& object, const std::string& name) {
    return object + "push.v member." + name + "\n";
}
// The value as the tables compare it: an instance as its id, a null value as "null".
std::string Norm(const std::string& value) { return value + "call.i norm 1\n"; }
std::string Above(const std::string& value, int floor) {
    return value + "push.d " + std::to_string(floor) + "\nset.d.v gt\nconv.b.v\n";
}
std::string SetSelf(const std::string& name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
// norm(v): an object value as its id, or "null" for a miss (which compares as noone); anything else
// as it is.
const std::string kLibrary = R"(
 entry zv_lib
  exit.i
 norm_body:
  pushbltn.v argument0
  call.i @@typeof@@ 1
  push.s "object"
  conv.s.v
  set.v.v eq
  bf norm_plain
  pushbltn.v argument0
  push.d -4
  set.d.v eq
  bf norm_instance
  push.s "null"
  conv.s.v
  ret.v
 norm_instance:
  pushbltn.v argument0
  push.v member.id
  ret.v
 norm_plain:
  pushbltn.v argument0
  ret.v
 add_body:
  pushbltn.v argument0
  pushbltn.v argument1
  add.v.v
  ret.v
 count_body:
  pushbltn.v argument_count
  ret.v
 say_body:
  push.s "moment ran"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.i 0
  conv.i.v
  ret.v
 end
 entry zv_norm shares zv_lib at norm_body args 1
 entry zv_add shares zv_lib at add_body args 2
 entry zv_count shares zv_lib at count_body args 0
 entry zv_say shares zv_lib at say_body args 0
)";
// norm is script 0, add 1, count 2, say 3.
const std::string kScripts = " script norm zv_norm\n script add zv_add\n script count zv_count\n script say zv_say\n";
constexpr int kScriptAdd = 1;
constexpr int kScriptCount = 2;
constexpr int kScriptSay = 3;

// An object-mode package: a 16 x 16 sprite, a path, objects 0 oZero, 1 oCaller, 2 oT and 3 oTimed,
// and room r0 holding one oCaller at (100, 100).
std::string Package(const std::string& callerEvents, const std::string& timedEvents = "") {
    return "GEN8\n name \"Args\"\n flags 0x8000\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nSCPT\n" + kScripts +
           "end\nVARI\n var x builtin\n var y builtin\n var id builtin\n var timeline_index builtin\n"
           " var timeline_running builtin\n var view_object builtin\nend\nFUNC\nend\nCODE\n" +
           kLibrary +
           "end\nGLOB\nend\n"
           "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\nend\n"
           "PATH\n path p0\n  point 0 0\n  point 10 0\n end\nend\n"
           "OBJT\n object oZero sprite 0\n end\n object oCaller sprite 0\n" +
           callerEvents + " end\n object oT sprite 0\n end\n object oTimed\n" + timedEvents +
           " end\nend\n"
           "ROOM\n room r0 speed 60\n  instance 100 100 oCaller\n end\nend\n";
}

constexpr int kTarget = 2;  // oT

std::string Tid() { return Global("tid"); }
std::string Cid() { return Global("cid"); }

// A row: the call (kArg marks the argument), what is set up before it and undone after it, and the
// reads printed after it.
struct Row {
    std::string name;
    std::string call;
    std::vector<std::string> probes = {};
    std::string pre = "";
    std::string post = "";
};

// Every built-in argument that names an instance, family by family, and the with-statement.
std::vector<Row> InstanceRows() {
    const std::string a = kArg;
    const std::string fixture = Global("fx");
    const std::string hp = Drop(Call("variable_instance_set", {Tid(), Str("hp"), Int(5)}));
    const std::string bindTarget = Drop(Call("physics_fixture_bind", {fixture, Tid()}));
    std::vector<Row> rows = {
        {"instance_exists", Call("instance_exists", {a})},
        {"instance_number", Call("instance_number", {a})},
        {"instance_find", Call("instance_find", {a, Int(0)})},
        {"instance_nearest", Call("instance_nearest", {Int(0), Int(0), a})},
        {"instance_furthest", Call("instance_furthest", {Int(0), Int(0), a})},
        {"instance_place", Call("instance_place", {Int(200), Int(100), a})},
        {"instance_position", Call("instance_position", {Int(204), Int(104), a})},
        {"instance_destroy",
         Call("instance_destroy", {a}),
         {Call("instance_exists", {Tid()}), Call("instance_number", {Int(kTarget)})}},
        {"instance_destroy without events", Call("instance_destroy", {a, Int(0)}), {Call("instance_exists", {Tid()})}},
        {"instance_deactivate_object", Call("instance_deactivate_object", {a}), {Call("instance_exists", {Tid()})}},
        {"instance_activate_object",
         Call("instance_activate_object", {a}),
         {Call("instance_exists", {Tid()})},
         Drop(Call("instance_deactivate_object", {Tid()}))},
        {"place_meeting", Call("place_meeting", {Int(200), Int(100), a})},
        {"position_meeting", Call("position_meeting", {Int(204), Int(104), a})},
        {"collision_point", Call("collision_point", {Int(204), Int(104), a, Int(0), Int(0)})},
        {"collision_rectangle",
         Call("collision_rectangle", {Int(198), Int(98), Int(210), Int(110), a, Int(0), Int(0)})},
        {"collision_circle", Call("collision_circle", {Int(204), Int(104), Int(5), a, Int(0), Int(0)})},
        {"collision_ellipse", Call("collision_ellipse", {Int(198), Int(98), Int(210), Int(110), a, Int(0), Int(0)})},
        {"collision_line", Call("collision_line", {Int(150), Int(104), Int(250), Int(104), a, Int(0), Int(0)})},
        {"action_if_object", Call("action_if_object", {a, Int(200), Int(100)})},
        {"action_if_number", Call("action_if_number", {a, Int(1), Int(0)})},
        // The target stands in the caller's way to (200, 100).
        {"distance_to_object", Call("distance_to_object", {a})},
        {"mp_linear_step_object",
         Call("mp_linear_step_object", {Int(200), Int(100), Int(120), a}),
         {"push.v self.x\n"}},
        {"mp_potential_step_object",
         Call("mp_potential_step_object", {Int(200), Int(100), Int(120), a}),
         {"push.v self.x\n", "push.v self.y\n"}},
        {"mp_linear_path_object",
         Call("mp_linear_path_object", {Int(0), Int(300), Int(100), Int(8), a}),
         {Call("path_get_number", {Int(0)})}},
        {"mp_potential_path_object",
         Call("mp_potential_path_object", {Int(0), Int(200), Int(100), Int(8), Int(4), a}),
         {Call("path_get_number", {Int(0)})}},
        {"mp_grid_add_instances",
         Call("mp_grid_add_instances", {Global("grid"), a, Int(0)}),
         {Call("mp_grid_get_cell", {Global("grid"), Int(12), Int(6)})},
         SetGlobal("grid", Call("mp_grid_create", {Int(0), Int(0), Int(40), Int(30), Int(16), Int(16)})),
         Drop(Call("mp_grid_destroy", {Global("grid")}))},
        {"variable_instance_exists", Call("variable_instance_exists", {a, Str("hp")}), {}, hp},
        {"variable_instance_get", Call("variable_instance_get", {a, Str("hp")}), {}, hp},
        {"variable_instance_set",
         Call("variable_instance_set", {a, Str("hp"), Int(7)}),
         {Call("variable_instance_get", {Tid(), Str("hp")})}},
        {"variable_instance_get_names", Call("array_length_1d", {Call("variable_instance_get_names", {a})}), {}, hp},
        {"layer_add_instance",
         Call("layer_add_instance", {Global("layer"), a}),
         {Call("layer_has_instance", {Global("layer"), Tid()})}},
        {"layer_has_instance",
         Call("layer_has_instance", {Global("layer"), a}),
         {},
         Drop(Call("layer_add_instance", {Global("layer"), Tid()}))},
        {"camera_set_view_target",
         Call("camera_set_view_target", {Global("camera"), a}),
         {Call("camera_get_view_target", {Global("camera")})}},
        {"camera_create_view",
         Call("camera_get_view_target", {Call("camera_create_view", {Int(0), Int(0), Int(64), Int(64), Int(0), a})})},
        {"draw_skeleton_instance", Call("draw_skeleton_instance", {a, Str(""), Str(""), Int(0), Int(0), Int(0), Int(1),
                                                                   Int(1), Int(0), Int(0), Int(1)})},
        // The caller has a static body; the target gets a moving one where a row needs it.
        {"physics_fixture_bind", Above(Call("physics_fixture_bind", {fixture, a}), -1)},
        {"physics_fixture_bind_ext", Above(Call("physics_fixture_bind_ext", {fixture, a, Int(0), Int(0)}), -1)},
        {"physics_test_overlap", Call("physics_test_overlap", {Int(200), Int(100), Int(0), a}), {}, bindTarget},
        {"physics_remove_fixture",
         Call("physics_remove_fixture", {a, Global("bound")}),
         {},
         SetGlobal("bound", Call("physics_fixture_bind", {fixture, Tid()}))},
        // The built-in variable that names an instance or object, set and read back (view 0).
        {"view_object",
         a + "pushi.e 0\npop.v.v builtin.view_object[]\npushbltn.v view_object\n",
         {},
         "",
         Int(-1) + "pushi.e 0\npop.v.v builtin.view_object[]\n"},
        // with (instance) { visits += 1; print self }: the object form takes a value, the target
        // form a number.
        {"with",
         a + kPushEnv + " " + kLabel + "w_end\n" + kLabel + "w:\n" + Increment("visits") + Show(Norm(This())) +
             "popenv " + kLabel + "w\n" + kLabel + "w_end:\n" + Global("visits"),
         {},
         SetGlobal("visits", Int(0))},
    };
    // Each joint maker with the target as its first and as its second instance.
    const std::vector<std::pair<std::string, std::vector<std::string>>> joints = {
        {"physics_joint_distance_create", {Int(200), Int(100), Int(100), Int(100), Int(0)}},
        {"physics_joint_rope_create", {Int(200), Int(100), Int(100), Int(100), Int(150), Int(0)}},
        {"physics_joint_revolute_create", {Int(150), Int(100), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)}},
        {"physics_joint_prismatic_create",
         {Int(150), Int(100), Int(1), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)}},
        {"physics_joint_pulley_create",
         {Int(200), Int(50), Int(100), Int(50), Int(200), Int(100), Int(100), Int(100), Int(1), Int(0)}},
        {"physics_joint_wheel_create",
         {Int(150), Int(100), Int(0), Int(1), Int(0), Int(0), Int(0), Int(4), Int(0), Int(0)}},
        {"physics_joint_weld_create", {Int(150), Int(100), Int(0), Int(0), Int(0), Int(0)}},
        {"physics_joint_friction_create", {Int(150), Int(100), Int(1), Int(1), Int(0)}},
        // No joints to gear: the instances are looked for first, then the joints.
        {"physics_joint_gear_create", {Int(-1), Int(-1), Int(1)}},
    };
    for (const auto& [name, rest] : joints)
        for (int place : {1, 2}) {
            std::vector<std::string> args =
                place == 1 ? std::vector<std::string>{a, Cid()} : std::vector<std::string>{Cid(), a};
            args.insert(args.end(), rest.begin(), rest.end());
            rows.push_back({name + " " + std::to_string(place), Above(Call(name, args), -1), {}, bindTarget});
        }
    return rows;
}

// A source of the instance: how the target is made (global.t holds it, global.tid names it by
// number), the code around the call, and the argument as a value and as a number. Every target
// stands at (200, 100).
struct Source {
    std::string name;
    std::string make;
    std::string value;
    std::string number;
    std::string enter = "";
    std::string leave = "";
};

std::vector<Source> Sources() {
    const std::string live = SetGlobal("t", Call("instance_create", {Int(200), Int(100), Int(kTarget)})) +
                             SetGlobal("tid", Member(Global("t"), "id"));
    const std::string t = Global("t");
    auto enter = [](const std::string& object, const std::string& label) {
        return object + "pushenv object " + kLabel + label + "_end\n" + kLabel + label + ":\n";
    };
    auto leave = [](const std::string& label) {
        return "popenv " + kLabel + label + "\n" + kLabel + label + "_end:\n";
    };
    return {
        {"instance_create", live, t, Tid()},
        {"instance_find", live + SetGlobal("found", Call("instance_find", {Int(kTarget), Int(0)})), Global("found"),
         Tid()},
        {"instance_nearest", live + SetGlobal("found", Call("instance_nearest", {Int(200), Int(100), Int(kTarget)})),
         Global("found"), Tid()},
        // with (t) f(self): the target runs the call.
        {"self", live, This(), "push.v self.id\n", enter(t, "s"), leave("s")},
        // with (t) with (other) f(other): the caller runs the call, the target is other.
        {"other", live, OtherValue(), Tid(), enter(t, "s") + enter(OtherValue(), "o"), leave("o") + leave("s")},
        {"destroyed this step", live + Drop(Call("instance_destroy", {Tid()})), t, Tid()},
        {"deactivated", live + Drop(Call("instance_deactivate_object", {Tid()})), t, Tid()},
        // Made and destroyed by the create event: the room has let go of it since.
        {"destroyed a step ago", SetGlobal("t", Global("gone")) + SetGlobal("tid", Global("goneid")), t, Tid()},
        // What a search gives on a miss names no instance, as noone does.
        {"null",
         SetGlobal("t", Call("instance_place", {Int(-1000), Int(-1000), Int(kTarget)})) + SetGlobal("tid", Int(-4)), t,
         Int(-4)},
    };
}

std::string CallCode(const Row& row, const Source& source, bool value, int n) {
    std::string code = SetSelf("x", Int(100)) + SetSelf("y", Int(100)) + source.make +
                       Show(Str("#" + row.name + "|" + source.name + (value ? "|value " : "|number ")) + Tid() +
                            "call.i string 1\nadd.v.v\n") +
                       row.pre + source.enter;
    code += Show(Norm(Replace(Replace(row.call, kArg, value ? source.value : source.number), kPushEnv,
                              value ? "pushenv object" : "conv.v.i\npushenv")));
    code += source.leave;
    for (const std::string& probe : row.probes) code += Show(Norm(probe));
    // Every target goes, active or not.
    code += row.post + Drop(Call("instance_activate_all")) + "pushi.e " + std::to_string(kTarget) + "\npushenv " +
            kLabel + "c_end\n" + kLabel + "c:\n" + Drop(Call("instance_destroy")) + "popenv " + kLabel + "c\n" +
            kLabel + "c_end:\n";
    return Replace(code, kLabel, "L" + std::to_string(n));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " / ") + line;
    return text;
}

// The printed blocks: "#row|source|form id" opens one; ids of the target and the caller inside it
// read "T" and "C", as they differ from call to call.
struct Blocks {
    std::map<std::string, std::vector<std::string>> byKey;  // "row|source|form"

    // The rows whose number and value prints differ, or that did not run, one line each.
    std::string Differences(const std::vector<std::string>& rows) const {
        std::string text;
        for (const std::string& row : rows) {
            const auto number = byKey.find(row + "|number");
            const auto value = byKey.find(row + "|value");
            if (number == byKey.end() || value == byKey.end())
                text += row + ": not run\n";
            else if (number->second != value->second)
                text += row + ": number " + Joined(number->second) + ", value " + Joined(value->second) + "\n";
        }
        return text;
    }
};

std::string WithIds(std::string line, const std::string& targetId, const std::string& callerId) {
    auto swap = [&line](const std::string& id, const std::string& name) {
        if (id.size() >= 6) line = Replace(line, id, name);  // instance ids start at 100000
    };
    swap(targetId, "T");
    swap(callerId, "C");
    return line;
}

Blocks ReadBlocks(const std::vector<std::string>& lines) {
    Blocks blocks;
    std::string callerId, targetId, key;
    for (const std::string& line : lines) {
        if (line.rfind("#C ", 0) == 0) {
            callerId = line.substr(3);
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            const size_t space = line.rfind(' ');
            key = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            targetId = space == std::string::npos ? "" : line.substr(space + 1);
            blocks.byKey[key];
            continue;
        }
        if (!key.empty()) blocks.byKey[key].push_back(WithIds(line, targetId, callerId));
    }
    return blocks;
}

using ArgumentTable = E2ETest;

TEST_F(ArgumentTable, EveryInstanceArgumentTakesAnInstanceValueAsTheInstance) {
    const std::vector<Row> rows = InstanceRows();
    const std::vector<Source> sources = Sources();
    std::string calls;
    int n = 0;
    for (const Row& row : rows)
        for (const Source& source : sources)
            for (bool value : {false, true}) calls += CallCode(row, source, value, n++);
    // The caller: a static body in a world without gravity, a moving fixture for the targets, a
    // layer, a camera, and a target made and destroyed before the first step; an oZero far away, so
    // that an argument misread as object 0 finds something.
    const std::string create =
        SetGlobal("cid", "push.v self.id\n") + Drop(Call("physics_world_create", {Num(0.1)})) +
        Drop(Call("physics_world_gravity", {Int(0), Int(0)})) + SetGlobal("still", Call("physics_fixture_create")) +
        Drop(Call("physics_fixture_set_box_shape", {Global("still"), Int(8), Int(8)})) +
        Drop(Call("physics_fixture_set_density", {Global("still"), Int(0)})) +
        Drop(Call("physics_fixture_bind", {Global("still"), Cid()})) + SetGlobal("fx", Call("physics_fixture_create")) +
        Drop(Call("physics_fixture_set_box_shape", {Global("fx"), Int(8), Int(8)})) +
        Drop(Call("physics_fixture_set_density", {Global("fx"), Num(0.5)})) +
        SetGlobal("layer", Call("layer_create", {Int(-50)})) + SetGlobal("camera", Call("camera_create")) +
        SetGlobal("gone", Call("instance_create", {Int(300), Int(300), Int(kTarget)})) +
        SetGlobal("goneid", Member(Global("gone"), "id")) + Drop(Call("instance_destroy", {Global("goneid")})) +
        Drop(Call("instance_create", {Int(600), Int(400), Int(0)}));
    const std::string step = Show(Str("#C ") + Cid() + "call.i string 1\nadd.v.v\n") + calls + Drop(Call("game_end"));
    const RunResult r = RunWindowed(WritePackage(Package(Event("create", create) + Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const Blocks blocks = ReadBlocks(GameLines(r.outputLines));

    std::vector<std::string> keys;
    for (const Row& row : rows)
        for (const Source& source : sources) keys.push_back(row.name + "|" + source.name);
    const std::string differ = blocks.Differences(keys);
    EXPECT_TRUE(differ.empty()) << differ;

    // What the number answers is what the built-ins are specified to answer; a few of them, as a
    // check that the table compares answers that say something.
    const std::vector<std::pair<std::string, std::vector<std::string>>> answers = {
        {"instance_exists|instance_create|value", {"1"}},
        {"instance_exists|destroyed this step|value", {"0"}},
        {"instance_exists|destroyed a step ago|value", {"0"}},
        {"instance_exists|null|value", {"0"}},
        {"instance_destroy|instance_create|value", {"0", "0", "0"}},
        {"place_meeting|other|value", {"1"}},
        {"collision_point|instance_find|value", {"T"}},
        {"variable_instance_set|self|value", {"0", "7"}},
        {"physics_joint_distance_create 1|instance_nearest|value", {"1"}},
        {"with|other|value", {"T", "1"}},
        {"with|null|value", {"0"}},
        {"with|deactivated|value", {"0"}},
        {"view_object|instance_find|value", {"T"}},
        {"view_object|null|value", {"-4"}},
    };
    for (const auto& [key, lines] : answers) {
        const auto found = blocks.byKey.find(key);
        ASSERT_NE(found, blocks.byKey.end()) << key;
        EXPECT_EQ(found->second, lines) << key;
    }
}

// --- Scripts -----------------------------------------------------------------------------------

// A function value of a script, as the dialect makes one.
std::string FunctionOf(int script) {
    return "push.i " + std::to_string(100000 + script) + "\nconv.i.v\ncall.i @@script_ref@@ 1\n";
}
// global.script_execute(args...): the built-in read as a value and called through it.
std::string ValueCall(const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + This() + "push.v global." + name + "\ncall.v " + std::to_string(args.size()) + "\n";
}

// Every built-in argument that names a script, with the script add (or, for the time line, say).
std::vector<Row> ScriptRows() {
    const std::string s = kArg;
    const std::string layer = Global("layer"), camera = Global("camera");
    return {
        {"script_exists", Call("script_exists", {s})},
        {"script_get_name", Call("script_get_name", {s})},
        {"script_name", Call("script_name", {s})},
        {"script_get_text", Call("script_get_text", {s})},
        {"script_execute", Call("script_execute", {s, Int(2), Int(3)})},
        {"script_execute as a value", ValueCall("script_execute", {s, Int(2), Int(3)})},
        {"action_execute_script", Call("action_execute_script", {s, Int(2), Int(3), Int(0), Int(0), Int(0)})},
        // A stored script never runs here: the layer is cleared after, the camera never shown.
        {"layer_script_begin",
         Call("layer_script_begin", {layer, s}),
         {Call("layer_get_script_begin", {layer})},
         "",
         Drop(Call("layer_script_begin", {layer, Int(-1)}))},
        {"layer_script_end",
         Call("layer_script_end", {layer, s}),
         {Call("layer_get_script_end", {layer})},
         "",
         Drop(Call("layer_script_end", {layer, Int(-1)}))},
        {"camera_set_begin_script",
         Call("camera_set_begin_script", {camera, s}),
         {Call("camera_get_begin_script", {camera})}},
        {"camera_set_end_script",
         Call("camera_set_end_script", {camera, s}),
         {Call("camera_get_end_script", {camera})}},
        {"camera_set_update_script",
         Call("camera_set_update_script", {camera, s}),
         {Call("camera_get_update_script", {camera})}},
    };
}

TEST_F(ArgumentTable, EveryScriptArgumentTakesAFunctionValueAsTheScript) {
    std::string calls;
    for (const Row& row : ScriptRows())
        for (bool value : {false, true}) {
            const std::string script = value ? FunctionOf(kScriptAdd) : Int(kScriptAdd);
            calls += Show(Str("#" + row.name + (value ? "|value 0" : "|number 0"))) + row.pre +
                     Show(Norm(Replace(row.call, kArg, script)));
            for (const std::string& probe : row.probes) calls += Show(Norm(probe));
            calls += row.post;
        }
    // A time line of each form, each run by an oTimed from the next step: its moment 0 runs say.
    for (bool value : {false, true})
        calls += SetGlobal("line", Call("timeline_add")) +
                 Drop(Call("timeline_moment_add_script",
                           {Global("line"), Int(0), value ? FunctionOf(kScriptSay) : Int(kScriptSay)})) +
                 Drop(Call("instance_create", {Int(0), Int(0), Int(3)}));
    const std::string create = SetGlobal("cid", "push.v self.id\n") +
                               SetGlobal("layer", Call("layer_create", {Int(-50)})) +
                               SetGlobal("camera", Call("camera_create")) + SetGlobal("steps", Int(0));
    const std::string step = Increment("steps") + When("steps", 1, "calls", calls + Show(Str("#end"))) +
                             When("steps", 3, "stop", Drop(Call("game_end")));
    const std::string timed =
        Event("create", Global("line") + "pop.v.v self.timeline_index\n" + Int(1) + "pop.v.v self.timeline_running\n");
    const RunResult r = RunWindowed(WritePackage(Package(Event("create", create) + Event("step", step), timed)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const Blocks blocks = ReadBlocks(GameLines(r.outputLines));
    std::vector<std::string> keys;
    for (const Row& row : ScriptRows()) keys.push_back(row.name);
    const std::string differ = blocks.Differences(keys);
    EXPECT_TRUE(differ.empty()) << differ;
    EXPECT_EQ(blocks.byKey.at("script_execute|value"), std::vector<std::string>{"5"});
    EXPECT_EQ(blocks.byKey.at("layer_script_begin|value"),
              (std::vector<std::string>{"-1", std::to_string(kScriptAdd)}));
    EXPECT_EQ(blocks.byKey.at("end"), (std::vector<std::string>{"moment ran", "moment ran"}))
        << "both time lines ran their moment";
}

// script_execute compiled as a call hands every argument to the script, and an index that names
// no script stops the game as any call of a missing script does. The built-in itself, reached
// through its value, runs the script with at most fifteen arguments and only reports a bad index.
// A function value in its first place is called with every argument either way.
TEST_F(ArgumentTable, ScriptExecuteAsACallAndAsTheBuiltIn) {
    std::vector<std::string> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(Int(i));
    auto with = [&](const std::string& first) {
        std::vector<std::string> args = {first};
        args.insert(args.end(), twenty.begin(), twenty.end());
        return args;
    };
    const std::string create = Show(Call("script_execute", with(Int(kScriptCount)))) +
                               Show(ValueCall("script_execute", with(Int(kScriptCount)))) +
                               Show(Call("script_execute", with(FunctionOf(kScriptCount)))) +
                               Show(ValueCall("script_execute", with(FunctionOf(kScriptCount)))) +
                               Show(ValueCall("script_execute", {Int(99)})) + Show(Str("after the built-in")) +
                               Show(Call("script_execute", {Int(99)})) + Show(Str("not reached"));
    const RunResult r = RunWindowed(WritePackage(Package(Event("create", create))));
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_GE(lines.size(), 5u) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"20", "15", "20", "20"}));
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t message = out.find("Trying to execute non-existing script.");
    const size_t after = out.find("after the built-in");
    const size_t fatal = out.find("call to non-existent script");
    EXPECT_NE(message, std::string::npos) << out;
    EXPECT_LT(message, after) << out;
    EXPECT_NE(fatal, std::string::npos) << out;
    EXPECT_LT(after, fatal) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
}

}  // namespace
