// Every kind of value a game holds, in every place it holds one, read every way a game reads it,
// across every crossing a game makes: room_goto, room_restart, room_goto_previous, a persistent room
// left and entered again, game_save with game_load in the same process and in a new one, a room
// change after a load, and game_restart. Object mode holds instances, the null of a search that
// found nothing, structures (one made before any instance was created and one made after), arrays,
// function values, methods and the runtime's own objects; legacy mode holds the same instances as
// ids. A value reads after a crossing as it read before it, and an instance value as the same game
// in legacy mode reads its id, but where the crossing changes the instance itself: its room's end
// or the game's restart ends it (and may place a new instance under its id, which a built-in given
// the value finds, while the value names the ended one), and a persistent room left keeps it
// waiting. A load gives the game the saved game's structures, arrays and functions while a data
// structure, which no saved game holds, keeps the process's own, and an instance value kept there
// names the loaded instance of its id; the restarted game's controller is a new instance, without
// the old one's variables; a new process has no data structures.
//
// The controller (persistent) drives the game from its step event, one crossing every step; at each
// checkpoint its script prints one line per value and holder: "CHECKPOINT | KIND HOLDER : READS".
// The readers are scripts, so that the package is written once however many checkpoints call them.
// A second process of the package finds the saved game at its first step and loads it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "ObjectGame.h"

namespace {

using namespace game_text;

enum Object { oC, oP, oN, oD, oX, oE, oNone };
enum Room { r0, r1, r2 };
constexpr char kSaved[] = "t.sav";
// The hp the game gives each instance kind's instance through its value, and its id.
constexpr int kHp[] = {1, 2, 3, 4, 5};
constexpr int kId[] = {100002, 100003, 100004, 100006, 100005};

int s_labels = 0;
std::string Label(const std::string& stem) { return stem + std::to_string(++s_labels); }

std::string SetMember(const std::string& object, const std::string& name, const std::string& value) {
    return value + object + "pop.v.v member." + name + "\n";
}
std::string Keyed(const std::string& object, const std::string& key) { return key + object + "push.v keyed.k\n"; }
std::string SetKeyed(const std::string& object, const std::string& key, const std::string& value) {
    return value + key + object + "pop.v.v keyed.k\n";
}
std::string Self(const std::string& name) { return "push.v self." + name + "\n"; }
std::string SetSelf(const std::string& name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string Lib(const std::string& name) { return "push.v global." + name + "\n"; }
std::string NewObject(const std::vector<std::string>& namesAndValues) { return Call("@@NewObject@@", namesAndValues); }
std::string Null() { return "call.i @@Null@@ 0\n"; }
std::string This() { return "call.i @@This@@ 0\n"; }
std::string Exists(const std::string& file) { return Call("file_exists", {Str(file)}); }
std::string Touch(const std::string& file) {
    return Act("file_text_close", {Call("file_text_open_write", {Str(file)})});
}
// test ? then : otherwise, where test leaves a value.
std::string IfElse(const std::string& test, const std::string& then, const std::string& otherwise) {
    const std::string l = Label("if");
    return test + "conv.v.b\nbf " + l + "_else\n" + then + "b " + l + "_end\n" + l + "_else:\n" + otherwise + l +
           "_end:\n";
}
std::string Compare(const std::string& a, const std::string& b, const std::string& how) {
    return a + b + "set.v.v " + how + "\nconv.b.v\n";
}
// v == noone and v != noone as a compiler writes them: noone is an int32 constant.
std::string AgainstNoone(const std::string& v, const std::string& how) {
    return v + "pushi.e -4\nset.i.v " + how + "\nconv.b.v\n";
}

// The reading scripts' arguments.
const std::string kLabel = "pushbltn.v argument0\n";
const std::string kValue = "pushbltn.v argument1\n";
const std::string kObject = "pushbltn.v argument2\n";

// One line of reads: global line gathers "LABEL :" and each read's text after a space. In object
// mode a read that raises an exception shows "!" and the exception's message, so that one broken
// read does not end the game.
struct Line {
    bool object;
    std::string code = SetGlobal("line", kLabel + Str(" :") + "add.v.v\n");

    void Add(const std::string& value) {
        const std::string append = Global("line") + Str(" ") + "add.v.v\n" + Call("string", {Global("cell")}) +
                                   "add.v.v\npop.v.v global.line\n";
        if (!object) {
            code += SetGlobal("cell", value) + append;
            return;
        }
        const std::string l = Label("raised");
        code += object_game::TryHook(l, "") + SetGlobal("cell", value) + object_game::kUnhook + "b " + l + "_end\n" +
                l + ":\n" + object_game::kUnhook + "push.v member.message\npop.v.v global.cell\n" +
                SetGlobal("cell", Str("!") + Global("cell") + "add.v.v\n") + object_game::kFinishCatch + l + "_end:\n" +
                append;
    }
    std::string Shown() const { return code + Show(Global("line")) + Int(0) + "ret.v\n"; }
};

// How many instances (or structures) a with over the value visits, with self.hp read inside into
// global wh.
std::string WithVisits(bool object, const std::string& v) {
    const std::string l = Label("with");
    const std::string target = object ? v + "pushenv object " : v + "conv.v.i\npushenv ";
    return SetGlobal("n", Int(0)) + SetGlobal("wh", Str("-")) + target + l + "_end\n" + l + ":\n" + Increment("n") +
           SetGlobal("wh", Self("hp")) + l + "_end:\npopenv " + l + "\n" + Call("string", {Global("n")}) + Str("/") +
           "add.v.v\n" + Call("string", {Global("wh")}) + "add.v.v\n";
}
// A map of one entry "who" holding the value, written: json_encode's text, and what ds_map_write
// then ds_map_read give back for "who".
std::string JsonEncoded(const std::string& v) {
    return SetGlobal("tm", Call("ds_map_create")) + Act("ds_map_add", {Global("tm"), Str("who"), v}) +
           SetGlobal("tj", Call("json_encode", {Global("tm")})) + Act("ds_map_destroy", {Global("tm")}) + Global("tj");
}
std::string MapReadBack(const std::string& v) {
    return SetGlobal("tm", Call("ds_map_create")) + Act("ds_map_add", {Global("tm"), Str("who"), v}) +
           SetGlobal("tm2", Call("ds_map_create")) +
           Act("ds_map_read", {Global("tm2"), Call("ds_map_write", {Global("tm")})}) +
           SetGlobal("tr", Call("ds_map_find_value", {Global("tm2"), Str("who")})) +
           Act("ds_map_destroy", {Global("tm")}) + Act("ds_map_destroy", {Global("tm2")}) + Global("tr");
}
std::string Stringify(const std::string& v) { return object_game::CallMethod(Lib("JSON"), "stringify", {v}); }
std::string TypeOf(const std::string& v) { return Call("@@typeof@@", {v}); }

// The reads of an instance value (argument2: its object, for instance_find). Both modes: with's
// visits and self.hp, instance_exists, == noone, != noone, if, the same as instance_find of its
// object, its hp (through the value in object mode, through the id while the instance exists in
// legacy), json_encode and the ds_map_write round trip of a map holding it. Object mode also:
// keyed hp, seq and jseq against null, typeof, string and JSON.stringify of a structure holding it.
std::string InstanceReader(bool object) {
    Line line{object};
    line.Add(WithVisits(object, kValue));
    line.Add(Call("instance_exists", {kValue}));
    line.Add(AgainstNoone(kValue, "eq"));
    line.Add(AgainstNoone(kValue, "ne"));
    line.Add(kValue + "conv.v.b\nconv.b.v\n");
    line.Add(Compare(kValue, Call("instance_find", {kObject, Int(0)}), object ? "seq" : "eq"));
    if (object) {
        line.Add(IfElse(Compare(kValue, Null(), "seq"), Str("-"), object_game::Get(kValue, "hp")));
        line.Add(IfElse(Compare(kValue, Null(), "seq"), Str("-"), Keyed(kValue, Str("hp"))));
    } else {
        line.Add(IfElse(Call("instance_exists", {kValue}), kValue + "conv.v.i\npush.v stack.hp\n", Str("-")));
    }
    line.Add(JsonEncoded(kValue));
    line.Add(MapReadBack(kValue));
    if (object) {
        line.Add(Compare(kValue, Null(), "seq"));
        line.Add(Compare(kValue, Null(), "jseq"));
        line.Add(TypeOf(kValue));
        line.Add(Call("string", {kValue}));
        line.Add(Stringify(NewObject({Str("who"), kValue})));
    }
    return line.Shown();
}

// A structure {hp: 3, name: "crate"}: hp, keyed name, with's visits and self.hp, typeof, whether it
// is the structure the global holds, seq and jseq against null, string, JSON.stringify, json_encode
// and the ds_map_write round trip of a map holding it. A typed comparison or conversion takes no
// structure.
std::string StructReader() {
    Line line{true};
    line.Add(object_game::Get(kValue, "hp"));
    line.Add(Keyed(kValue, Str("name")));
    line.Add(WithVisits(true, kValue));
    line.Add(TypeOf(kValue));
    line.Add(Compare(kValue, kObject, "seq"));
    line.Add(Compare(kValue, Null(), "seq"));
    line.Add(Compare(kValue, Null(), "jseq"));
    line.Add(Call("string", {kValue}));
    line.Add(Stringify(kValue));
    line.Add(JsonEncoded(kValue));
    line.Add(MapReadBack(kValue));
    return line.Shown();
}

// An array [1, 2, 3]: length, element 1, typeof, whether it is the array the global holds,
// JSON.stringify, json_encode and the round trip.
std::string ArrayReader() {
    Line line{true};
    line.Add(object_game::Get(kValue, "length"));
    line.Add(Keyed(kValue, Int(1)));
    line.Add(TypeOf(kValue));
    line.Add(Compare(kValue, kObject, "seq"));
    line.Add(Stringify(kValue));
    line.Add(JsonEncoded(kValue));
    line.Add(MapReadBack(kValue));
    return line.Shown();
}

// A function value (twice) called with this, a method (a structure whose g is getA) called through
// the structure, and the runtime's own objects: what a call gives, typeof, whether it is the value
// the global holds, json_encode and the round trip.
std::string CallReader(const std::string& call) {
    Line line{true};
    line.Add(call);
    line.Add(TypeOf(kValue));
    line.Add(Compare(kValue, kObject, "seq"));
    line.Add(JsonEncoded(kValue));
    line.Add(MapReadBack(kValue));
    return line.Shown();
}

const std::vector<object_game::Function> Readers(bool object) {
    std::vector<object_game::Function> functions = {
        {"twice", 1, "pushbltn.v argument0\npushbltn.v argument0\nadd.v.v\nret.v\n"},
        {"getA", 0, This() + "push.v member.a\nret.v\n"},
        {"readInstance", 3, InstanceReader(object)},
    };
    if (!object) return functions;
    const std::vector<object_game::Function> more = {
        {"readStruct", 3, StructReader()},
        {"readArray", 3, ArrayReader()},
        {"readFunction", 3, CallReader(Int(21) + This() + kValue + "call.v 1\n")},
        {"readMethod", 3, CallReader(object_game::CallMethod(kValue, "g"))},
        {"readJSON", 3, CallReader(object_game::CallMethod(kValue, "stringify", {NewObject({Str("a"), Int(1)})}))},
        {"readMath", 3, CallReader(object_game::CallMethod(kValue, "max", {Int(2), Int(5)}))},
        {"readError", 3, CallReader(object_game::Get(Call("@@new@@", {kValue, Str("down")}), "message"))},
    };
    functions.insert(functions.end(), more.begin(), more.end());
    return functions;
}

// A kind of value: its name (a variable name too), its reader, and for instances the object whose
// instance_find the value is compared with (for the rest the global that holds it).
struct Kind {
    const char* name;
    const char* reader;
    int object = -1;
    bool legacy = false;
};
const std::vector<Kind> kKinds = {
    {"persistent", "readInstance", oP, true},
    {"plain", "readInstance", oN, true},
    {"deactivated", "readInstance", oD, true},
    {"destroyed", "readInstance", oX, true},
    {"waiting", "readInstance", oE, true},
    {"miss", "readInstance", oNone, true},
    {"struct", "readStruct"},
    {"recycled", "readStruct"},
    {"array", "readArray"},
    {"function", "readFunction"},
    {"method", "readMethod"},
    {"JSON", "readJSON"},
    {"Math", "readMath"},
    {"Error", "readError"},
};
const std::vector<std::string> kHolders = {"global", "instance", "member", "element", "map"};

bool Takes(const Kind& kind, bool object) { return object || kind.legacy; }
bool Holds(const std::string& holder, bool object) { return object || holder != "member"; }

// Stores a kind's value (on the stack as code) in every holder: global g_KIND, the controller's
// variable i_KIND, member KIND of the structure global hs, element k of the array global ha and key
// KIND of the ds_map global hm.
std::string Keep(bool object, const Kind& kind, int k, const std::string& value) {
    const std::string name = kind.name;
    std::string code = SetGlobal("g_" + name, value) + SetSelf("i_" + name, Global("g_" + name));
    if (object) {
        code +=
            SetMember(Global("hs"), name, Global("g_" + name)) + SetKeyed(Global("ha"), Int(k), Global("g_" + name));
    } else {
        code += Global("g_" + name) + "push.i " + std::to_string(k) + "\npop.v.v global.ha[]\n";
    }
    return code + Act("ds_map_add", {Global("hm"), Str(name), Global("g_" + name)});
}

// The value a holder holds.
std::string Held(bool object, const std::string& holder, const Kind& kind, int k) {
    const std::string name = kind.name;
    if (holder == "global") return Global("g_" + name);
    if (holder == "instance") return Self("i_" + name);
    if (holder == "member") return object_game::Get(Global("hs"), name);
    if (holder == "element")
        return object ? Keyed(Global("ha"), Int(k)) : "push.i " + std::to_string(k) + "\npush.v global.ha[]\n";
    return Call("ds_map_find_value", {Global("hm"), Str(name)});
}

// The checkpoint script: argument0 is the checkpoint's name. The controller's variables are gone
// after game_restart, and the ds_map after a load in a new process: their lines say so.
std::string CheckpointScript(bool object) {
    std::string code;
    for (size_t k = 0; k < kKinds.size(); ++k) {
        const Kind& kind = kKinds[k];
        if (!Takes(kind, object)) continue;
        for (const std::string& holder : kHolders) {
            if (!Holds(holder, object)) continue;
            const std::string label = kLabel + Str(std::string(" | ") + kind.name + " " + holder) + "add.v.v\n";
            const std::string second = kind.object >= 0 ? Int(kind.object) : Global(std::string("g_") + kind.name);
            const std::string read = Drop(Call(kind.reader, {label, Held(object, holder, kind, int(k)), second}));
            const std::string gone = Show(label + Str(" : gone") + "add.v.v\n");
            if (holder == "instance")
                code += IfElse(Call("variable_instance_exists", {Self("id"), Str(std::string("i_") + kind.name)}), read,
                               gone);
            else if (holder == "map")
                code += IfElse(Call("ds_exists", {Global("hm"), Int(1)}), read, gone);
            else
                code += read;
        }
    }
    return code + Int(0) + "ret.v\n";
}

// The values, made in r0 after a visit to the persistent room r2, whose instance (global w) waits
// there. Each instance gets its hp through its value (through with over its id in legacy mode).
std::string WriteHp(bool object, const std::string& v, int hp) {
    if (object) return SetMember(v, "hp", Int(hp));
    const std::string l = Label("hp");
    return v + "conv.v.i\npushenv " + l + "_end\n" + l + ":\n" + SetSelf("hp", Int(hp)) + l + "_end:\npopenv " + l +
           "\n";
}
std::string Setup(bool object) {
    std::string code = SetGlobal("hm", Call("ds_map_create"));
    if (object) code += SetGlobal("hs", NewObject({})) + SetGlobal("ha", Call("@@NewArray@@"));
    const auto find = [](Object o) { return Call("instance_find", {Int(o), Int(0)}); };
    const std::map<std::string, std::string> values = {
        {"persistent", find(oP)},
        {"plain", find(oN)},
        {"deactivated", find(oD)},
        {"destroyed", Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(oX)})},
        {"waiting", Global("w")},
        {"miss", Call("instance_nearest", {Int(0), Int(0), Int(oNone)})},
        {"struct", Global("fresh")},
        {"recycled", NewObject({Str("name"), Str("crate"), Str("hp"), Int(3)})},
        {"array", Call("@@NewArray@@", {Int(1), Int(2), Int(3)})},
        {"function", Int(100000) + "call.i @@script_ref@@ 1\n"},
        {"method", NewObject({Str("g"), Int(100001) + "call.i @@script_ref@@ 1\n", Str("a"), Int(7)})},
        {"JSON", Lib("JSON")},
        {"Math", Lib("Math")},
        {"Error", Lib("Error")},
    };
    for (size_t k = 0; k < kKinds.size(); ++k) {
        const Kind& kind = kKinds[k];
        if (!Takes(kind, object)) continue;
        code += Keep(object, kind, int(k), values.at(kind.name));
    }
    for (int i = 0; i < 4; ++i) code += WriteHp(object, Global(std::string("g_") + kKinds[i].name), kHp[i]);
    return code + Act("instance_deactivate_object", {Int(oD)}) + Act("instance_destroy", {Global("g_destroyed")});
}

// Each checkpoint, in the order the game reaches it, with the state of the instance each instance
// kind names there (persistent, plain, deactivated, destroyed, waiting): L stands in the current
// room; O is out of the world (deactivated, destroyed, waiting in its persistent room, or ended with
// its room or the game) and no instance has its id; R is out of the world while another instance
// holds its id (the room that placed it placed a new one). A value of an ended instance names that
// instance, not its id's new holder, and a built-in given it takes its id.
enum Crossed : int { kNone = 0, kLoadedHere = 1, kRestarted = 2, kNewProcess = 4 };
struct Checkpoint {
    const char* name;
    const char* states;
    int crossed = kNone;
};
const std::vector<Checkpoint> kCheckpoints = {
    {"start", "LLOOO"},
    {"after room_goto", "LOOOO"},
    {"after room_restart", "LOOOO"},
    {"after room_goto_previous", "LRROO"},
    {"in the persistent room again", "LOOOL"},
    {"after leaving it again", "LOOOO"},
    {"after game_load", "LOOOO", kLoadedHere},
    {"after game_load and room_goto", "LRROO", kLoadedHere},
    // The game's end ended every instance; its new start placed r0's under their ids.
    {"after game_restart", "RRROO", kLoadedHere | kRestarted},
    {"after game_load in a new process", "LOOOO", kNewProcess},
    {"after a new process's load and room_goto", "LRROO", kNewProcess},
};

std::string Game(bool object) {
    std::vector<object_game::Function> functions = Readers(object);
    functions.push_back({"checkpoint", 1, CheckpointScript(object)});
    const auto checkpoint = [](const std::string& name) { return Act("checkpoint", {name}); };
    const auto name = [](int i) { return Str(kCheckpoints[i].name); };
    const auto at = [](int t, const std::string& code) { return When("t", t, Label("t"), code); };
    const std::string loaded = Exists("p2");
    const std::string step =
        at(1, IfElse(Exists(kSaved), Touch("p2") + Act("game_load", {Str(kSaved)}), Act("room_goto", {Int(r2)}))) +
        at(2, SetGlobal("w", Call("instance_find", {Int(oE), Int(0)})) + WriteHp(object, Global("w"), kHp[4]) +
                  Act("room_goto", {Int(r0)})) +
        at(3, Setup(object)) + at(4, checkpoint(name(0)) + Act("room_goto", {Int(r1)})) +
        at(5, checkpoint(name(1)) + Act("room_restart")) + at(6, checkpoint(name(2)) + Act("room_goto_previous")) +
        at(7, checkpoint(name(3)) + Act("room_goto", {Int(r2)})) +
        at(8, checkpoint(name(4)) + Act("room_goto", {Int(r1)})) +
        at(9, checkpoint(name(5)) + Act("game_save", {Str(kSaved)}) + Act("game_load", {Str(kSaved)})) +
        at(10, checkpoint(IfElse(loaded, name(9), name(6))) + Act("room_goto", {Int(r0)})) +
        at(11, checkpoint(IfElse(loaded, name(10), name(7))) + IfElse(loaded, Act("game_end"), Act("game_restart"))) +
        at(12, checkpoint(name(8)) + Act("game_end"));
    const std::string create = IfElse(Call("variable_global_exists", {Str("t")}), "", SetGlobal("t", Int(0)));
    MiniPackage package(object ? "CrossingsObject" : "CrossingsLegacy");
    package.Header("major 2");
    if (object) {
        package.Header("flags 0x8000");
        // Made before any instance exists: a structure new from the pool.
        package.GlobalInit("zv_init");
    }
    const std::string init =
        object ? MiniPackage_Entry("zv_init",
                                   SetGlobal("fresh", NewObject({Str("name"), Str("crate"), Str("hp"), Int(3)})))
               : "";
    const std::string hp = Event("create", SetSelf("hp", Int(0)));
    std::string text = package.Rooms("r0 r1 r2")
                           .Variables({"id"})
                           .Scripts(object_game::Scripts(functions))
                           .Code(object_game::Library(functions) + init)
                           .Text();
    // hp and name are the game's instance variables 0 and 1, which a structure keeps by name.
    text.replace(text.find("VARI\n"), 5, "VARI\n var hp instance\n var name instance\n");
    return text + "OBJT\n object oC persistent on depth -100\n" + Event("create", create) +
           Event("step_begin", Increment("t")) + Event("step", step) + " end\n object oP persistent on\n" + hp +
           " end\n object oN\n" + hp + " end\n object oD\n" + hp + " end\n object oX\n" + hp + " end\n object oE\n" +
           hp +
           " end\n object oNone\n end\nend\n"
           "ROOM\n room r0 record-version 2\n  instance 0 0 oC id 100001\n  instance 50 60 oP id 100002\n"
           "  instance 70 60 oN id 100003\n  instance 90 60 oD id 100004\n end\n"
           " room r1 record-version 2\n end\n"
           " room r2 record-version 2 persistent 1\n  instance 5 5 oE id 100005\n end\nend\n";
}

// The line each state of an instance kind's instance reads, with the hp the game gave it (and
// the id): with's visits and self.hp, instance_exists, == noone, != noone, if, the same as
// instance_find, hp (through the value, keyed too, in object mode), json_encode, the round trip,
// and in object mode seq and jseq against null, typeof, string and JSON.stringify. In legacy mode
// the id of an R instance names the new holder (hp 0).
std::string InstanceLine(bool object, char state, int hp, int id) {
    const std::string json = "{ \"who\": " + std::to_string(id) + ".000000 }";
    const std::string h = std::to_string(hp);
    const std::string tail = json + " " + std::to_string(id);
    if (state == 'M')
        return object ? "0/- 0 1 0 0 1 - - " + tail + " 1 1 object null " + json : "0/- 0 1 0 0 1 - " + tail;
    if (!object) {
        if (state == 'L') return "1/" + h + " 1 0 1 1 1 " + h + " " + tail;
        return state == 'R' ? "1/0 1 0 1 1 1 0 " + tail : "0/- 0 0 1 1 0 - " + tail;
    }
    const std::string reads = h + " " + h + " " + tail + " 0 0 object  " + json;
    if (state == 'L') return "1/" + h + " 1 0 1 1 1 " + reads;
    return std::string("0/- ") + (state == 'R' ? "1" : "0") + " 0 1 1 0 " + reads;
}

// What the other kinds read, before and after the read of whether the value is the one global
// g_KIND holds.
struct ObjectLine {
    std::string before, after;
};
const std::map<std::string, ObjectLine> kObjectLines = {
    {"struct",
     {"3 crate 1/3 object",
      "0 0 [object Object] { \"hp\": 3.000000, \"name\": \"crate\" } { \"who\": null } undefined"}},
    {"array", {"3 2 object", "{ \"0\": 1.000000, \"1\": 2.000000, \"2\": 3.000000 } { \"who\": null } undefined"}},
    {"function", {"42 function", "{ \"who\": null } undefined"}},
    {"method", {"7 object", "{ \"who\": null } undefined"}},
    {"JSON", {"{ \"a\": 1.000000 } object", "{ \"who\": null } undefined"}},
    {"Math", {"5 object", "{ \"who\": null } undefined"}},
    {"Error", {"down function", "{ \"who\": null } undefined"}},
};

std::map<std::string, std::string> Expected(bool object) {
    std::map<std::string, std::string> rows;
    for (const Checkpoint& checkpoint : kCheckpoints) {
        for (size_t k = 0; k < kKinds.size(); ++k) {
            const Kind& kind = kKinds[k];
            if (!Takes(kind, object)) continue;
            const std::string name = kind.name;
            // A load gives the globals the saved game's structures, arrays and functions; the map,
            // which no saved game holds, keeps the process's own. The runtime's objects are one.
            const bool library = name == "JSON" || name == "Math" || name == "Error";
            for (const std::string& holder : kHolders) {
                if (!Holds(holder, object)) continue;
                std::string read;
                if (k < 5) {
                    read = InstanceLine(object, checkpoint.states[k], kHp[k], kId[k]);
                } else if (name == "miss") {
                    read = InstanceLine(object, 'M', 0, -4);
                } else {
                    const ObjectLine& line = kObjectLines.at(name == "recycled" ? "struct" : name);
                    const bool own = holder == "map" && !library && (checkpoint.crossed & kLoadedHere);
                    read = line.before + (own ? " 0 " : " 1 ") + line.after;
                }
                // The restarted game's controller is a new instance, without the old one's variables.
                if (holder == "instance" && (checkpoint.crossed & kRestarted)) read = "gone";
                // A saved game holds no data structure: the new process has no map.
                if (holder == "map" && (checkpoint.crossed & kNewProcess)) read = "gone";
                rows[std::string(checkpoint.name) + " | " + name + " " + holder] = read;
            }
        }
    }
    return rows;
}

// The lines printed, by "CHECKPOINT | KIND HOLDER".
std::map<std::string, std::string> Rows(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> rows;
    for (const std::string& line : GameLines(lines)) {
        const size_t colon = line.find(" : ");
        if (line.find(" | ") != std::string::npos && colon != std::string::npos)
            rows[line.substr(0, colon)] = line.substr(colon + 3);
    }
    return rows;
}

struct Mode {
    const char* name;
    bool object;
};

class ValueCrossings : public E2ETest, public ::testing::WithParamInterface<Mode> {};

TEST_P(ValueCrossings, EachValueReadsAfterEveryCrossingAsBefore) {
    const Mode& mode = GetParam();
    const auto package = WritePackage(Game(mode.object));
    const auto [saving, loading] = RunSavingThenLoading(package, 20000);
    ASSERT_TRUE(saving.ExitedWith(0)) << saving.Describe();
    ASSERT_TRUE(loading.ExitedWith(0)) << loading.Describe();
    std::map<std::string, std::string> rows = Rows(saving.outputLines);
    rows.merge(Rows(loading.outputLines));
    const std::map<std::string, std::string> expected = Expected(mode.object);
    for (const auto& [row, read] : expected) {
        const auto printed = rows.find(row);
        if (printed == rows.end())
            ADD_FAILURE() << row << ": not printed";
        else
            EXPECT_EQ(printed->second, read) << row;
    }
    EXPECT_EQ(rows.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, ValueCrossings, ::testing::Values(Mode{"Object", true}, Mode{"Legacy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
