// The standard library of object-mode games, printed by hand-assembled script-dialect code: what
// set-up puts on the global object, the constructors' and prototypes' methods, the cv and
// resource objects.
#include <algorithm>

#include "Harness.h"
#include "ObjectGame.h"

namespace {

using namespace object_game;
using game_text::Int;
using game_text::Show;
using game_text::Str;

const std::string kGlobal = "call.i @@GlobalScope@@ 0\n";
const std::string kSame = "set.v.v seq\nconv.b.v\n";

// An object-mode game with an object and a room beside the scripts. assets come before the
// objects; room holds lines of the room (its creation code, instances).
std::string LibraryGame(const std::vector<Function>& functions, const std::string& body, const std::string& assets = "",
                        const std::string& room = "") {
    std::string text = ObjectGame(Scripts(functions), Library(functions) + Init(body));
    const std::string noRooms = "RAW ROOM\n    u32 0\nend\n";
    text.replace(text.find(noRooms), noRooms.size(),
                 assets + "OBJT\n    object oThing\n    end\nend\nROOM\n    room rMain size 64 64 speed 30\n" + room +
                     "    end\nend\n");
    return text;
}
// Room lines: creation code running code.
std::string RoomCode(const std::string& code) { return "        code\n" + code + "            exit.i\n        end\n"; }
// Runs code that should raise; prints what it raised as text ("TypeError: NoMessage").
std::string ShowRaisedError(const std::string& label, const std::string& code) {
    return TryHook(label, "") + code + "popz.v\n" + Say("not raised") + "b " + label + "_end\n" + label + ":\n" + kUnhook +
           "dup.v 0\npush.v member.toString\ncall.v 0\n" + kShowTop + kFinishCatch + label + "_end:\n";
}

class ScriptLibrary : public E2ETest {
protected:
    // The printed lines of a game that ends normally.
    std::vector<std::string> Run(const std::string& game) {
        RunResult r = RunUntilQuit(WritePackage(game));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r.outputLines;
    }
};

TEST_F(ScriptLibrary, SetUpPutsTheConstructorsOnTheGlobalObject) {
    std::string body;
    for (const char* name : {"Object", "Function", "Array", "RegExp", "Error", "EvalError", "RangeError",
                             "ReferenceError", "SyntaxError", "TypeError", "URIError", "parseInt", "String", "Boolean",
                             "Number", "Date", "Math", "JSON"})
        body += Show(TypeOf(G(name)));
    // Function.prototype's prototype is Object.prototype, whose own is null.
    body += Show(CallMethod(G("Object"), "getPrototypeOf", {Get(G("Function"), "prototype")}) +
                 Get(G("Object"), "prototype") + kSame);
    body += Show(CallMethod(G("Object"), "getPrototypeOf", {Get(G("Object"), "prototype")}) + "call.i @@Null@@ 0\n" + kSame);
    // The global object is an object of class Object that inherits from Object.prototype.
    body += Show(CallMethod(kGlobal, "toString")) + Show(CallMethod(kGlobal, "hasOwnProperty", {Str("Array")}));
    const auto lines = Run(LibraryGame({}, body));
    EXPECT_EQ(lines, (std::vector<std::string>{"function", "function", "function", "function", "function", "function",
                                                "function", "function", "function", "function", "function", "function",
                                                "function", "function", "function", "function", "object", "object",
                                                "1", "1", "[object Object]", "1"}));
}

TEST_F(ScriptLibrary, ErrorTypesAndTheFunctionPrototype) {
    const std::string e = "pushglb.v e\n";
    const std::string body =
        CallMethod(kGlobal, "TypeError", {Str("x")}) + "pop.v.v global.e\n" + Show(Get(e, "name")) +
        Show(Get(e, "message")) + Show(CallMethod(e, "toString")) +
        Show(CallMethod(Get(Get(G("Object"), "prototype"), "toString"), "call", {e})) +
        Show(e + G("TypeError") + "call.i @@instanceof@@ 2\n") + Show(e + G("Error") + "call.i @@instanceof@@ 2\n") +
        Show(e + G("RangeError") + "call.i @@instanceof@@ 2\n") +
        // An error with an empty message prints its name alone; constructed with new as called.
        Show(CallMethod(G("RangeError") + "call.i @@new@@ 1\n", "toString")) +
        Show(CallMethod(G("parseInt"), "toString")) +
        Show(CallMethod(G("parseInt"), "apply", {kGlobal, Str("42") + "call.i @@NewArray@@ 1\n"})) +
        Show(CallMethod(G("parseInt"), "call", {kGlobal, Str("ff"), Int(16)})) +
        ShowRaised("a1", CallMethod(G("parseInt"), "apply", {kGlobal, Str("s")})) +
        ShowRaised("b1", CallMethod(G("parseInt"), "bind", {kGlobal})) +
        ShowRaised("u1", CallMethod(kGlobal, "encodeURIComponent", {Str("a b")})) +
        ShowRaised("r1", G("RegExp") + "call.i @@new@@ 1\n");
    const auto lines = Run(LibraryGame({}, body));
    EXPECT_EQ(lines, (std::vector<std::string>{"TypeError", "x", "TypeError: x", "[object Error]", "1", "1", "0",
                                                "RangeError", "function () {}", "42", "255",
                                                "Second argument to Function.prototype.apply is not an object",
                                                "unimplemented function", "unimplemented function",
                                                "unimplemented function"}));
}

TEST_F(ScriptLibrary, ParseIntAndParseFloat) {
    struct Case {
        std::vector<std::string> args;
        const char* printed;
    };
    const Case parseInt[] = {
        {{Str("  -0x1A")}, "-26"}, {{Str("08")}, "8"},         {{Str("102"), Int(2)}, "2"},
        {{Str("4294967297")}, "1"}, {{Str("")}, "NaN"},        {{Str("7"), Int(37)}, "NaN"},
    };
    const Case parseFloat[] = {{{Str("3.5e2xyz")}, "350"}, {{Str("1e999")}, "NaN"}, {{Str("abc")}, "NaN"}, {{}, "NaN"}};
    std::string body;
    std::vector<std::string> expected;
    for (const Case& c : parseInt) {
        body += Show(CallMethod(kGlobal, "parseInt", c.args));
        expected.emplace_back(c.printed);
    }
    for (const Case& c : parseFloat) {
        body += Show(CallMethod(kGlobal, "parseFloat", c.args));
        expected.emplace_back(c.printed);
    }
    EXPECT_EQ(Run(LibraryGame({}, body)), expected);
}

// The cv object reaches the running game: a built-in function with the call's arguments and a
// built-in variable through its accessor; the resource object names the assets.
TEST_F(ScriptLibrary, CvAndResourceObjects) {
    const Function helper{"helper", 0, "        exit.i\n"};
    const std::string cv = G("cv");
    // score, as global init code runs before the first room (which room_speed reads).
    const std::string body = Show(CallMethod(cv, "max", {Int(3), Int(7)})) + Int(45) + cv +
                             "pop.v.v member.score\n" + Show("pushbltn.v score\n") + Show(Get(cv, "score")) + Show(Get(G("resource"), "oThing")) +
                             Show(Get(G("resource"), "rMain")) + Show(Get(G("resource"), "helper")) +
                             Show(TypeOf(Get(G("resource"), "nothing")));
    EXPECT_EQ(Run(LibraryGame({helper}, body)), (std::vector<std::string>{"7", "45", "45", "0", "0", "0", "undefined"}));
}

// In a room, where the game's speed is set: room_speed through cv reads and changes it. A built-in
// called through cv gets the call's arguments and, with call, the JavaScript this as self: an
// instance at (10, 20) measured from (13, 24), and a script run by script_execute that answers
// argument_count * 1000 + this.x.
TEST_F(ScriptLibrary, CvReachesTheRoomAndPassesThisAsSelf) {
    const Function probe{"probe", 1, "pushbltn.v argument_count\npushi.e 1000\nmul.i.v\ncall.i @@This@@ 0\npush.v member.x\nadd.v.v\nret.v\n"};
    const std::string cv = G("cv");
    const std::string inst = "pushglb.v inst\n";
    const std::string room =
        Show(Get(cv, "room_speed")) + Int(45) + cv + "pop.v.v member.room_speed\n" + Show("pushbltn.v room_speed\n") +
        Show(Get(cv, "room_speed")) + Show(CallMethod(Get(cv, "distance_to_point"), "call", {inst, Int(13), Int(24)})) +
        Show(CallMethod(Get(cv, "script_execute"), "call", {inst, Int(0), Int(7)})) +
        Show(Get(Get(cv, "distance_to_point"), "length"));
    const std::string instance = "        instance 10 20 oThing code\ncall.i @@This@@ 0\npop.v.v global.inst\nexit.i\n        end\n";
    EXPECT_EQ(Run(LibraryGame({probe}, "", "", RoomCode(room) + instance)),
              (std::vector<std::string>{"30", "45", "45", "5", "1010", "2"}));
}

// A global keeps a reference to an instance while the game ends: the room deletes the instance,
// then the last collection runs over the globals; the game ends cleanly.
TEST_F(ScriptLibrary, GameEndsWhileAGlobalRefersToAnInstance) {
    const std::string instance = "        instance 10 20 oThing code\ncall.i @@This@@ 0\npop.v.v global.inst\nexit.i\n        end\n";
    const std::string room = Show(Get("pushglb.v inst\n", "x")) + game_text::Drop(game_text::Call("game_end"));
    const RunResult r = RunWindowed(WritePackage(LibraryGame({}, "", "", RoomCode(room) + instance)));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_FALSE(r.outputLines.empty()) << r.Describe();
    EXPECT_EQ(r.outputLines.back(), "10") << r.Describe();
}

// Every asset kind names its entries; a later kind's name replaces an earlier one's, so a sprite
// and an object of one name give the sprite's index. Empty font and sprite slots name nothing; an
// empty shader record takes no index at all (shGlow, after one, is shader 0).
TEST_F(ScriptLibrary, ResourceObjectNamesEveryKind) {
    const std::string assets =
        "SPRT\n    none\n    sprite oThing size 4 4\nend\nFONT\n    none\n    font fntMain\nend\n"
        "SHDR\n    none\n    shader shGlow\n     vertex\n      text \"another target's source\"\n     end\n    end\nend\n";
    const std::string resource = G("resource");
    const std::string body = Show(Get(resource, "oThing")) + Show(Get(resource, "fntMain")) +
                             Show(Get(resource, "shGlow")) + Show(Get(resource, "rMain")) +
                             Show(TypeOf(Get(resource, "none")));
    EXPECT_EQ(Run(LibraryGame({}, body, assets)), (std::vector<std::string>{"1", "1", "0", "0", "undefined"}));
}

TEST_F(ScriptLibrary, ObjectConstructorMethods) {
    const std::string o = "pushglb.v o\n";
    const std::string Obj = G("Object");
    const std::string array = Int(20) + Int(10) + "call.i @@NewArray@@ 2\n";
    const std::string body =
        // keys and getOwnPropertyNames of a two-element Array.
        CallMethod(Obj, "keys", {array}) + "pop.v.v global.k\n" + Show(Get("pushglb.v k\n", "length")) +
        Show(Int(1) + "pushglb.v k\npush.v keyed.i\n") +
        Show(Get(CallMethod(Obj, "getOwnPropertyNames", {array}), "length")) +
        // create(null) has no prototype; create(5) is refused.
        Show(CallMethod(Obj, "getPrototypeOf", {CallMethod(Obj, "create", {"call.i @@Null@@ 0\n"})}) +
             "call.i @@Null@@ 0\n" + kSame) +
        ShowRaised("c1", CallMethod(Obj, "create", {Int(5)})) +
        // freeze, then isFrozen; a plain assignment is ignored.
        "call.i @@NewObject@@ 0\npop.v.v global.o\n" + Int(1) + o + "pop.v.v member.x\n" +
        Show(CallMethod(Obj, "isFrozen", {o})) + CallMethod(Obj, "freeze", {o}) + "popz.v\n" +
        Show(CallMethod(Obj, "isFrozen", {o})) + Int(2) + o + "pop.v.v member.x\n" + Show(Get(o, "x")) +
        // A definition, which throws where a plain assignment is ignored.
        ShowRaisedError("f1", CallMethod(Obj, "defineProperty", {o, Str("x"), Int(3) + Str("value") + "call.i @@NewObject@@ 2\n"})) +
        // defineProperty with a descriptor, then its descriptor read back.
        "call.i @@NewObject@@ 0\npop.v.v global.p\n" +
        CallMethod(Obj, "defineProperty", {"pushglb.v p\n", Str("y"), Int(9) + Str("value") + "call.i @@NewObject@@ 2\n"}) +
        "popz.v\n" + Show(Get("pushglb.v p\n", "y")) +
        Show(Get(CallMethod(Obj, "getOwnPropertyDescriptor", {"pushglb.v p\n", Str("y")}), "writable")) +
        Show(CallMethod("pushglb.v p\n", "propertyIsEnumerable", {Str("y")})) +
        Show(CallMethod(Get(Obj, "prototype"), "isPrototypeOf", {"pushglb.v p\n"})) +
        Show(CallMethod(Get(Obj, "prototype"), "isPrototypeOf", {Int(3)})) +
        Show(CallMethod(Get(Get(Obj, "prototype"), "toString"), "call", {array}));
    // seal and freeze turn accessor properties, fixed or configurable, into fixed data properties
    // holding the getter's value.
    const Function getter{"seven", 0, "push.i 7\nconv.i.v\nret.v\n"};
    const std::string seven = "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n";
    std::string accessors;
    std::vector<std::string> expected{"2", "1", "3", "1", "NoMessage",     "0", "1", "1", "TypeError: NoMessage", "9",
                                      "0", "0", "1", "0", "[object Array]"};
    for (const std::string method : {"seal", "freeze"}) {
        for (const int configurable : {0, 1}) {
            const std::string descriptor = Int(configurable) + Str("configurable") + Int(1) + Str("enumerable") +
                                           seven + Str("get") + "call.i @@NewObject@@ 6\n";
            accessors +=
                CallMethod(Obj, "defineProperty", {"call.i @@NewObject@@ 0\n", Str("g"), descriptor}) +
                "pop.v.v global.a\n" +
                ShowRaisedError(method + std::to_string(configurable), CallMethod(Obj, method, {"pushglb.v a\n"})) +
                Show(CallMethod(Obj, method == "seal" ? "isSealed" : "isFrozen", {"pushglb.v a\n"})) +
                Show(Get(CallMethod(Obj, "getOwnPropertyDescriptor", {"pushglb.v a\n", Str("g")}), "configurable"));
            expected.insert(expected.end(), {"not raised", "1", "0"});
        }
    }
    EXPECT_EQ(Run(LibraryGame({getter}, body + accessors)), expected);
}

// The properties argument of defineProperties and create is taken as an object without wrapping: a
// number or a string is refused with a TypeError the script can catch, but a bool is a kind the
// conversion reports, which ends the game.
TEST_F(ScriptLibrary, PropertiesFromABoolEndTheGame) {
    const std::string Obj = G("Object");
    const std::string truth = Int(1) + Int(1) + kSame;
    const std::string caught = ShowRaisedError("n1", CallMethod(Obj, "defineProperties", {"call.i @@NewObject@@ 0\n", Int(5)})) +
                               ShowRaisedError("n2", CallMethod(Obj, "create", {"call.i @@Null@@ 0\n", Str("x")}));
    EXPECT_EQ(Run(LibraryGame({}, caught)), (std::vector<std::string>{"TypeError: NoMessage", "TypeError: NoMessage"}));
    const struct {
        const char* label;
        std::string code;
    } cases[] = {
        {"defineProperties", CallMethod(Obj, "defineProperties", {"call.i @@NewObject@@ 0\n", truth})},
        {"create", CallMethod(Obj, "create", {"call.i @@Null@@ 0\n", truth})},
    };
    for (const auto& c : cases) {
        const RunResult r = RunUntilQuit(WritePackage(LibraryGame({}, ShowRaisedError("b", c.code) + Say("after"))));
        EXPECT_TRUE(r.ExitedWith(1)) << c.label << r.Describe();
        EXPECT_NE((r.stdoutText + r.stderrText).find("unhandled type for F_JS_ToObject"), std::string::npos) << c.label << r.Describe();
        EXPECT_EQ(std::count(r.outputLines.begin(), r.outputLines.end(), "after"), 0) << c.label << r.Describe();
    }
}

}  // namespace

namespace {

// An Array literal of the element codes.
std::string Arr(const std::vector<std::string>& elements) {
    std::string code;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) code += *it;
    return code + "call.i @@NewArray@@ " + std::to_string(elements.size()) + "\n";
}
// new Array(n) with the elements given by index; the others stay holes.
std::string Holey(int n, const std::vector<std::pair<int, std::string>>& elements) {
    std::string code = G("Array") + "pop.v.v global.ctor\n" + Int(n) + "pushglb.v ctor\ncall.i @@new@@ 2\npop.v.v global.h\n";
    for (const auto& [i, value] : elements) code += value + Int(i) + "pushglb.v h\npop.v.v keyed.k\n";
    return code + "pushglb.v h\n";
}
std::string Join(const std::string& array, const std::vector<std::string>& separator = {}) {
    return CallMethod(array, "join", separator);
}

// A script function reached through the script_ref helper: script index + 100000.
std::string ScriptRef(int script) {
    return "push.i " + std::to_string(100000 + script) + "\nconv.i.v\ncall.i @@script_ref@@ 1\n";
}
// Array.prototype.method.call(args...): the first argument is the this value.
std::string ArrayPrototypeCall(const std::string& method, const std::vector<std::string>& args) {
    return CallMethod(Get(Get(G("Array"), "prototype"), method), "call", args);
}

const std::string kCountCall = "pushglb.v calls\npushi.e 1\nadd.i.v\npop.v.v global.calls\n";
const Function kAdd{"add", 2, kCountCall + "pushbltn.v argument0\npushbltn.v argument1\nadd.v.v\nret.v\n"};
const Function kHalf{"half", 2, "push.d -0.5\nconv.d.v\nret.v\n"};
const Function kDouble{"twice", 1, "pushbltn.v argument0\npushi.e 2\nmul.i.v\nret.v\n"};
const Function kOdd{"odd", 1, "pushbltn.v argument0\npushi.e 2\nmod.i.v\npushi.e 1\nset.i.v eq\nconv.b.v\nret.v\n"};
const Function kPusher{"pusher", 3, kCountCall + CallMethod("pushbltn.v argument2\n", "push", {Int(0)}) + "popz.v\nexit.i\n"};

TEST_F(ScriptLibrary, ArrayPrototypeMethods) {
    const std::vector<Function> functions{kAdd, kHalf, kDouble, kOdd, kPusher};
    const std::string resetCalls = Int(0) + "pop.v.v global.calls\n";
    const std::string calls = Show("pushglb.v calls\n");
    const std::string body =
        Show(Join(CallMethod(Arr({Int(10), Int(9), Int(1)}), "sort"))) +
        Show(Join(CallMethod(Arr({Get(kGlobal, "undefined"), Int(3), Int(1)}), "sort"))) +
        Show(Join(CallMethod(Arr({Int(3), Int(1), Int(2)}), "sort", {ScriptRef(1)}))) +
        ShowRaised("s1", CallMethod(Arr({Int(1)}), "sort", {Get(kGlobal, "undefined")})) +
        ShowRaised("f1", CallMethod(Arr({Int(1)}), "forEach")) +
        // concat closes holes and stores other operands as text.
        CallMethod(Arr({Int(1), Int(2)}), "concat", {Int(3), Holey(3, {{0, Int(4)}, {2, Int(5)}})}) + "pop.v.v global.c\n" +
        Show(Join("pushglb.v c\n")) + Show(TypeOf(Int(2) + "pushglb.v c\npush.v keyed.k\n")) +
        // join with a missing element, without a separator and with undefined.
        Show(Join(Holey(3, {{0, Str("a")}, {2, Str("c")}}), {Str("-")})) +
        Show(Join(Arr({Str("a"), Str("b")}))) + Show(Join(Arr({Str("a"), Str("b")}), {Get(kGlobal, "undefined")})) +
        // splice(1, 2, "x") on a, b, c, d.
        Arr({Str("a"), Str("b"), Str("c"), Str("d")}) + "pop.v.v global.s\n" +
        Show(Join(CallMethod("pushglb.v s\n", "splice", {Int(1), Int(2), Str("x")}))) + Show(Join("pushglb.v s\n")) +
        Show(Join(CallMethod("pushglb.v s\n", "splice"))) + Show(TypeOf(CallMethod(Arr({}), "shift"))) +
        // map keeps holes, filter packs.
        CallMethod(Holey(3, {{0, Int(1)}, {2, Int(3)}}), "map", {ScriptRef(2)}) + "pop.v.v global.m\n" +
        Show(Get("pushglb.v m\n", "length")) + Show(TypeOf(Int(1) + "pushglb.v m\npush.v keyed.k\n")) +
        Show(Int(2) + "pushglb.v m\npush.v keyed.k\n") +
        Show(Join(CallMethod(Arr({Int(1), Int(2), Int(3)}), "filter", {ScriptRef(3)}))) +
        // reduce: without an initial value two calls, with one three, on an empty array none.
        resetCalls + Show(CallMethod(Arr({Int(1), Int(2), Int(3)}), "reduce", {ScriptRef(0)})) + calls + resetCalls +
        Show(CallMethod(Arr({Int(1), Int(2), Int(3)}), "reduce", {ScriptRef(0), Int(10)})) + calls + resetCalls +
        Show(CallMethod(Arr({}), "reduce", {ScriptRef(0), Int(1)})) + calls +
        ShowRaised("r1", CallMethod(Arr({}), "reduce", {ScriptRef(0)})) +
        // Elements pushed during forEach are not visited.
        resetCalls + Arr({Int(1), Int(2)}) + "pop.v.v global.p\n" + CallMethod("pushglb.v p\n", "forEach", {ScriptRef(4)}) +
        "popz.v\n" + calls + Show(Get("pushglb.v p\n", "length")) +
        Show(CallMethod(Arr({Int(1), Str("1")}), "indexOf", {Str("1")})) +
        Show(CallMethod(Arr({Int(1), Int(2), Int(1)}), "lastIndexOf", {Int(1), Int(100)}));
    EXPECT_EQ(Run(LibraryGame(functions, body)),
              (std::vector<std::string>{"1,10,9", "1,3,", "1,3,2",
                                        "Could not call comparison function from Array.prototype.sort",
                                        "Could not call comparison function from Array.prototype.forEach",
                                        "1,2,3,4,5", "string", "a-c", "a,b", "aundefinedb", "b,c", "a,x,d", "", "undefined",
                                        "3", "undefined", "6", "1,3", "6", "2", "16", "3", "1", "0", "NoMessage", "2",
                                        "4", "1", "2"}));
}

const Function kShrink{"shrink", 3, kCountCall + CallMethod("pushbltn.v argument2\n", "pop") + "popz.v\nexit.i\n"};
const Function kFive{"five", 2, kCountCall + Int(5) + "ret.v\n"};

// Inputs that used to read past what was there: this values that are no Array, a callback that
// shortens the array it walks, index names past 32 bits, a replace expansion past 32 KB, apply's
// length beyond the argument bound, and text methods given functions and non-texts.
TEST_F(ScriptLibrary, ArrayAndTextMethodsOnHostileInput) {
    const std::string resetCalls = Int(0) + "pop.v.v global.calls\n";
    const std::string calls = Show("pushglb.v calls\n");
    const std::string a = "pushglb.v a\n";
    const std::string body =
        ShowRaised("d1", ArrayPrototypeCall("sort", {"call.i @@NewObject@@ 0\n"})) +
        ShowRaised("d2", ArrayPrototypeCall("unshift", {"call.i @@NewObject@@ 0\n", Int(1)})) +
        // pop of an empty array-like writes no length (its empty text reads as 0); shift writes 0.
        "call.i @@NewObject@@ 0\npop.v.v global.o\n" + Str("") + "pushglb.v o\npop.v.v member.length\n" +
        ArrayPrototypeCall("pop", {"pushglb.v o\n"}) + "popz.v\n" +
        Show(TypeOf(Get("pushglb.v o\n", "length"))) + ArrayPrototypeCall("shift", {"pushglb.v o\n"}) + "popz.v\n" +
        Show(Get("pushglb.v o\n", "length")) +
        // A callback that pops the array: indices past the new end are holes, not visited.
        resetCalls + Arr({Int(1), Int(2), Int(3), Int(4)}) + "pop.v.v global.a\n" +
        CallMethod(a, "forEach", {ScriptRef(0)}) + "popz.v\n" + calls + Show(Get(a, "length")) + resetCalls +
        Arr({Int(1), Int(2), Int(3), Int(4)}) + "pop.v.v global.a\n" + Show(Get(CallMethod(a, "map", {ScriptRef(0)}), "length")) +
        calls + Show(CallMethod(Arr({Int(1), Int(2), Int(3)}), "indexOf", {Int(3)})) +
        // Index names above 4294967294 are ordinary properties: the length stays.
        Arr({}) + "pop.v.v global.a\n" + Int(7) + Str("4294967296") + a + "pop.v.v keyed.k\n" + Show(Get(a, "length")) +
        Show(Str("4294967296") + a + "push.v keyed.k\n") + Int(8) + Str("4294967295") + a + "pop.v.v keyed.k\n" +
        Show(Get(a, "length")) +
        // replace: a function's number result as text, a missing pattern without calling it, an
        // expansion of 40,000 characters.
        resetCalls + Show(CallMethod(Str("abc"), "replace", {Str("b"), ScriptRef(1)})) +
        Show(CallMethod(Str("abc"), "replace", {Str("q"), ScriptRef(1)})) + calls +
        Show(Get(CallMethod(Str("abc"), "replace", {Str("b"), Int(20000) + Str("$&$&") + "mul.v.v\n"}), "length")) +
        // apply: an argument list longer than 65536 is refused; Date.parse of an object, which
        // gives no text, is NaN.
        ShowRaisedError("p1", CallMethod(G("parseInt"), "apply",
                                         {kGlobal, Int(70000) + Str("length") + "call.i @@NewObject@@ 2\n"})) +
        Show(CallMethod(G("Date"), "parse", {"call.i @@NewObject@@ 0\n"}));
    EXPECT_EQ(Run(LibraryGame({kShrink, kFive}, body)),
              (std::vector<std::string>{"NoMessage", "NoMessage", "string", "0", "2", "2", "4", "2", "2", "0", "7",
                                        "0", "a5c", "abc", "1", "40002", "RangeError: NoMessage", "NaN"}));
}

const Function kCount{"count", 3, kCountCall + "exit.i\n"};

// Writing past the end makes the gap undefined elements (present, not holes); the empty name is
// element 0; length takes an unsigned 32-bit count; growth past the element bound raises.
TEST_F(ScriptLibrary, ArrayElementWritesAndLength) {
    const std::string resetCalls = Int(0) + "pop.v.v global.calls\n";
    const std::string a = "pushglb.v a\n";
    const std::string body =
        Arr({}) + "pop.v.v global.a\n" + Int(1) + Int(3) + a + "pop.v.v keyed.k\n" + Show(Join(a, {Str("-")})) +
        resetCalls + CallMethod(a, "forEach", {ScriptRef(0)}) + "popz.v\n" + Show("pushglb.v calls\n") +
        Show(CallMethod(a, "hasOwnProperty", {Str("1")})) + Show(TypeOf(Int(1) + a + "push.v keyed.k\n")) +
        Str("z") + Str("") + a + "pop.v.v keyed.k\n" + Show(Int(0) + a + "push.v keyed.k\n") + Show(Get(a, "length")) +
        game_text::Num(2.5) + a + "pop.v.v member.length\n" + Show(Get(a, "length")) +
        ShowRaisedError("l1", Int(-1) + a + "pop.v.v member.length\n" + Int(0)) + Show(Get(a, "length")) +
        ShowRaisedError("i1", Int(1) + Int(100000000) + a + "pop.v.v keyed.k\n" + Int(0)) + Show(Get(a, "length")) +
        Show(CallMethod(Arr({Int(10), Int(20)}), "propertyIsEnumerable", {Str("0")})) +
        Show(CallMethod(Arr({Int(10), Int(20)}), "propertyIsEnumerable", {Str("2")})) +
        // An index past the end reads undefined by name too, whatever the prototype holds.
        Str("p") + Str("9") + Get(G("Array"), "prototype") + "pop.v.v keyed.k\n" +
        Show(TypeOf(Str("9") + a + "push.v keyed.k\n")) + Show(Str("9") + Get(G("Array"), "prototype") + "push.v keyed.k\n") +
        // An Array that stopped being extensible takes no new element through a definition.
        CallMethod(G("Object"), "preventExtensions", {a}) + "popz.v\n" +
        ShowRaisedError("d1", CallMethod(G("Object"), "defineProperty", {a, Str("5"), Int(3) + Str("value") + "call.i @@NewObject@@ 2\n"})) +
        Show(Get(a, "length"));
    EXPECT_EQ(Run(LibraryGame({kCount}, body)),
              (std::vector<std::string>{"---1", "4", "1", "undefined", "z", "4", "2", "RangeError: Unable to resize array", "2",
                                        "RangeError: Unable to resize array", "2", "1", "0", "undefined", "p", "TypeError: NoMessage", "2"}));
}

const Function kNewObject{"newobject", 0, "call.i @@NewObject@@ 0\nret.v\n"};
const Function kNumber{"number", 0, Int(5) + "ret.v\n"};

// push counts in 32 unsigned bits: on an array-like whose length is the largest count, the first
// item lands at "4294967295" and the next wraps to "0". toLocaleString takes each element's own
// toLocaleString result as text; an object result adds nothing.
TEST_F(ScriptLibrary, PushWrapsItsCountAndToLocaleStringTakesTextResults) {
    const std::string o = "pushglb.v o\n", e = "pushglb.v e\n";
    const std::string body =
        "call.i @@NewObject@@ 0\npop.v.v global.o\n" + game_text::Num(4294967295.0) + o + "pop.v.v member.length\n" +
        Show(ArrayPrototypeCall("push", {o, Int(1), Int(2)})) + Show(Get(o, "length")) +
        Show(Str("4294967295") + o + "push.v keyed.k\n") + Show(Str("0") + o + "push.v keyed.k\n") +
        "call.i @@NewObject@@ 0\npop.v.v global.e\n" + ScriptRef(0) + e + "pop.v.v member.toLocaleString\n" +
        Show(CallMethod(Arr({Int(12), e, Str("b"), Get(kGlobal, "undefined")}), "toLocaleString"));
    EXPECT_EQ(Run(LibraryGame({kNewObject}, body)), (std::vector<std::string>{"1", "1", "1", "2", "12,,b,"}));
}

// Every way of making an element makes an ordinary one, enumerable, writable and configurable as a
// literal's: Object.keys and JSON.stringify list it, and later writes take. An element unshift
// adds (from a literal, whose flags word is 0) takes a write and goes with shift.
TEST_F(ScriptLibrary, EveryNewElementIsAnOrdinaryOne) {
    const std::string a = "pushglb.v a\n", q = "pushglb.v q\n";
    auto keys = [](const std::string& array) { return Show(Get(CallMethod(G("Object"), "keys", {array}), "length")); };
    auto descriptor = [&](const char* field) {
        return Show(Get(CallMethod(G("Object"), "getOwnPropertyDescriptor", {a, Str("2")}), field));
    };
    auto json = [](const std::string& value) { return Show(CallMethod(G("JSON"), "stringify", {value})); };
    const std::string body =
        Arr({Int(1), Int(2)}) + "pop.v.v global.a\n" + keys(a) + Int(3) + Int(2) + a + "pop.v.v keyed.k\n" +
        CallMethod(a, "push", {Int(4)}) + "popz.v\n" + keys(a) + Show(Get(a, "length")) + descriptor("enumerable") +
        descriptor("writable") + descriptor("configurable") + keys(CallMethod(Arr({Int(1)}), "concat", {Int(2)})) +
        keys(CallMethod(a, "slice")) + keys(CallMethod(Str("x,y"), "split", {Str(",")})) +
        keys(Int(2) + Int(1) + G("Array") + "call.i @@new@@ 3\n") + keys(CallMethod(G("Object"), "keys", {a})) +
        json(CallMethod(Arr({Int(1), Int(2)}), "map", {ScriptRef(0)})) +
        json(CallMethod(Arr({Int(1), Int(2), Int(3)}), "filter", {ScriptRef(1)})) + Arr({}) + "pop.v.v global.q\n" +
        CallMethod(q, "push", {Int(7)}) + "popz.v\n" + json(q) +
        // unshift, then a write to the new element and shift.
        Arr({Int(1), Int(2)}) + "pop.v.v global.q\n" + CallMethod(q, "unshift", {Int(0)}) + "popz.v\n" + Int(100) +
        Int(0) + q + "pop.v.v keyed.k\n" + Show(Int(0) + q + "push.v keyed.k\n") + Show(CallMethod(q, "shift")) +
        Show(Join(q)) +
        // The constructor's one element, from a literal too.
        Str("x") + G("Array") + "call.i @@new@@ 2\n" + "pop.v.v global.q\n" + Str("y") + Int(0) + q +
        "pop.v.v keyed.k\n" + Show(Join(q));
    EXPECT_EQ(Run(LibraryGame({kDouble, kOdd}, body)),
              (std::vector<std::string>{"2", "4", "4", "1", "1", "1", "2", "4", "2", "2", "4",
                                        "{ \"0\": 2.000000, \"1\": 4.000000 }", "{ \"0\": 1.000000, \"1\": 3.000000 }",
                                        "{ \"0\": 7.000000 }", "100", "100", "1,2", "y"}));
}

// The generic methods read length, and toLocaleString each element's result, with the built-ins'
// argument readers: a missing length, or a number where text is read, is a fatal error.
// Code that ends the game with a script error whose text holds message: nothing after it runs.
struct EndingCase {
    const char* label;
    std::string code;
    const char* message;
};

class ScriptLibraryEnding : public ScriptLibrary {
protected:
    void ExpectEachEndsTheGame(const std::vector<EndingCase>& cases) {
        for (const EndingCase& c : cases) {
            const RunResult r = RunUntilQuit(WritePackage(LibraryGame({kNumber}, c.code + "popz.v\n" + Say("after"))));
            EXPECT_TRUE(r.ExitedWith(1)) << c.label << r.Describe();
            EXPECT_NE((r.stdoutText + r.stderrText).find(c.message), std::string::npos) << c.label << r.Describe();
            EXPECT_EQ(std::count(r.outputLines.begin(), r.outputLines.end(), "after"), 0) << c.label;
        }
    }
};

TEST_F(ScriptLibraryEnding, AMissingLengthOrAToLocaleStringNumberEndsTheGame) {
    const std::string e = "pushglb.v e\n";
    ExpectEachEndsTheGame({
        {"pop without a length", ArrayPrototypeCall("pop", {"call.i @@NewObject@@ 0\n"}),
         "argument 1 incorrect type (unknown) expecting a Number (ZVGU32)"},
        {"toLocaleString giving a number",
         "call.i @@NewObject@@ 0\npop.v.v global.e\n" + ScriptRef(0) + e + "pop.v.v member.toLocaleString\n" +
             CallMethod(Arr({Str("a"), e}), "toLocaleString"),
         "argument 1 incorrect type (number) expecting a String (ZVGS)"},
    });
}

// Date.parse reads its argument as text: anything but a string or an object (a missing argument
// too) is reported by the reader.
TEST_F(ScriptLibraryEnding, DateParseOfANonTextEndsTheGame) {
    const std::string parse = G("Date");
    ExpectEachEndsTheGame({
        {"a number", CallMethod(parse, "parse", {Int(5)}), "argument 1 incorrect type (number) expecting a String (ZVGS)"},
        {"a bool", CallMethod(parse, "parse", {Int(1) + Int(1) + kSame}),
         "argument 1 incorrect type (bool) expecting a String (ZVGS)"},
        {"undefined", CallMethod(parse, "parse", {Get(kGlobal, "undefined")}),
         "argument 1 incorrect type (undefined) expecting a String (ZVGS)"},
        {"no argument", CallMethod(parse, "parse"), "argument 1 incorrect type (undefined) expecting a String (ZVGS)"},
    });
}

// Redefining an accessor property through defineProperty reports a script error, fixed or not,
// and so does turning data into an accessor.
TEST_F(ScriptLibraryEnding, RedefiningAnAccessorEndsTheGame) {
    const std::string define = G("Object");
    const std::string getter = ScriptRef(0) + Str("get") + "call.i @@NewObject@@ 2\n";
    const std::string value = Int(1) + Str("value") + "call.i @@NewObject@@ 2\n";
    const std::string o = "pushglb.v o\n";
    auto defineOn = [&](const std::string& descriptor) {
        return CallMethod(define, "defineProperty", {o, Str("g"), descriptor}) + "popz.v\n";
    };
    const std::string made = "call.i @@NewObject@@ 0\npop.v.v global.o\n";
    ExpectEachEndsTheGame({
        {"a fixed accessor given another getter", made + defineOn(getter) + Say("defined") + defineOn(getter) + Int(0),
         "these are both accessors i guess??"},
        {"data made an accessor", made + defineOn(value) + defineOn(getter) + Int(0), "one of these is an accessor i guess??"},
    });
}

}  // namespace

namespace {

std::string Num(double x) { return game_text::Num(x); }
std::string MathCall(const std::string& name, const std::vector<std::string>& args = {}) { return CallMethod(G("Math"), name, args); }
std::string NewOf(const std::string& constructor, const std::string& argument) {
    return argument + G(constructor) + "call.i @@new@@ 2\n";
}

TEST_F(ScriptLibrary, MathFunctions) {
    const std::string nan = Get(kGlobal, "NaN");
    const std::string infinity = Get(kGlobal, "Infinity");
    const std::string body =
        Show(MathCall("max")) + Show(MathCall("max", {Int(1), nan, Int(3)})) + Show(MathCall("min", {Int(2), Int(1)})) +
        Show(MathCall("round", {Num(0.5)})) + Show(MathCall("round", {Num(-0.5)})) + Show(MathCall("round", {Num(1e10)})) +
        Show(MathCall("round", {nan})) + Show(MathCall("pow", {Num(-0.0), Int(-1)})) +
        // Rounded to an integer, which has no negative zero: 1 / round(-0.4) is +Infinity.
        Show(Int(1) + MathCall("round", {Num(-0.4)}) + "div.v.v\n") +
        Show(Int(1) + MathCall("round", {Num(-0.0)}) + "div.v.v\n") +
        Show(MathCall("pow", {Int(1), infinity})) + Show(MathCall("pow", {nan, Int(0)})) + Show(MathCall("abs")) +
        Show(MathCall("abs", {Int(-3)})) + Show(Get(G("Math"), "PI") + Get(Get(G("Math"), "sqrt"), "length") + "add.v.v\n");
    EXPECT_EQ(Run(LibraryGame({}, body)), (std::vector<std::string>{"-inf", "NaN", "1", "1", "-1", "0", "0", "-inf",
                                                                    "inf", "inf", "NaN", "1", "NaN", "3", "3.14"}));
}

// Math.random divides the run-time generator's value by its maximum: from the game's seed, draw
// 72,403 is the first 32767, and gives exactly 1.
TEST_F(ScriptLibrary, MathRandomReachesOne) {
    const std::string body = Int(0) + "pop.v.v global.i\nloop:\n" + MathCall("random") + "popz.v\n" +
                             game_text::Increment("i") + "pushglb.v i\npush.i 72402\nconv.i.v\nset.v.v lt\nbt loop\n" +
                             Show(MathCall("random")) + Show(MathCall("random"));
    const auto lines = Run(LibraryGame({}, body));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_NE(lines[1], "1");
}

TEST_F(ScriptLibrary, NumberAndBooleanObjects) {
    auto text = [](double x, const std::string& method, const std::vector<std::string>& args) {
        return Show(CallMethod(NewOf("Number", Num(x)), method, args));
    };
    auto radixText = [](const std::string& number, int radix) {
        return CallMethod(NewOf("Number", number), "toString", {Int(radix)});
    };
    const std::string body =
        text(255, "toString", {Int(16)}) + text(-255.5, "toString", {Int(16)}) + text(35, "toString", {Int(36)}) +
        text(10, "toString", {Num(2.9)}) + text(10, "toString", {Int(16), Int(0)}) + text(1.005, "toFixed", {Int(2)}) +
        text(1e21, "toFixed", {Int(2)}) + text(12345, "toExponential", {Int(2)}) + text(123, "toPrecision", {Int(5)}) +
        text(0.5, "toPrecision", {Int(3)}) + text(0.1, "toString", {Int(2)}) +
        // A fraction runs to its end (2^-1074 takes 1074 binary digits); one that never ends, 0.1
        // in radix 3, stops at 1100 digits.
        Show(Get(radixText(Get(G("Number"), "MIN_VALUE"), 2), "length")) +
        Show(CallMethod(radixText(Get(G("Number"), "MIN_VALUE"), 2), "lastIndexOf", {Str("1")})) +
        Show(Get(radixText(Num(0.1), 3), "length")) +
        Show(CallMethod(radixText(Num(0.1), 3), "substring", {Int(0), Int(54)})) +
        ShowRaised("n1", CallMethod(NewOf("Number", Int(1)), "toString", {Int(1)})) +
        ShowRaised("n2", CallMethod(NewOf("Number", Int(1)), "toString", {Int(37)})) +
        ShowRaised("n3", CallMethod(NewOf("Number", Int(1)), "toFixed", {Int(21)})) +
        ShowRaised("n4", CallMethod(NewOf("Number", Int(1)), "toPrecision", {Int(0)})) +
        ShowRaised("n5", CallMethod(Get(Get(G("Number"), "prototype"), "toString"), "call",
                                    {NewOf("Boolean", Int(1))})) +
        ShowRaised("n6", CallMethod(Get(Get(G("Number"), "prototype"), "toFixed"), "call",
                                    {"call.i @@NewObject@@ 0\n", Int(1)})) +
        Show(CallMethod(Get(G("Boolean"), "prototype"), "toString")) + Show(CallMethod(NewOf("Boolean", Int(1)), "toString")) +
        Show(CallMethod(kGlobal, "Number")) + Show(CallMethod(NewOf("Number", Get(G("Number"), "MIN_VALUE")), "toString"));
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{"ff", "-ff.8", "z", "1010", "10", "1.00", "1e+21", "1.23e+04", "123.00", "0.5",
                                        "0.0001100110011001100110011001100110011001100110011001101", "1076", "1075",
                                        "1102", "0.0022002200220022002200220022002201000021002100001101",
                                        "Number.prototype.toString radix must be between 2 and 36 inclusive.",
                                        "Number.prototype.toString radix must be between 2 and 36 inclusive.",
                                        "Number.prototype.toFixed fraction digits should be >= 1 and <= 20",
                                        "Number.prototype.toPrecision fraction digits should be > 1 and <= 20",
                                        "Cannot use Number.prototype.toString on an object which is not of type Number.",
                                        "NoMessage", "false", "true", "0", "5e-324"}));
}

}  // namespace

namespace {

TEST_F(ScriptLibrary, StringObjectsAndTextMethods) {
    const std::string emoji = Str("\xF0\x9F\x98\x80");
    const std::string longText = Int(200000) + Str("a") + "mul.v.v\n";
    auto fromCodes = [](const std::vector<int>& codes) {
        std::vector<std::string> args;
        for (int code : codes) args.push_back(Int(code));
        return CallMethod(G("String"), "fromCharCode", args);
    };
    auto on = [](const std::string& text, const std::string& method, const std::vector<std::string>& args = {}) {
        return Show(CallMethod(Str(text), method, args));
    };
    const std::string body =
        Show(Get(emoji, "length")) + Show(CallMethod(emoji, "charCodeAt", {Int(0)})) +
        Show(CallMethod(emoji, "charCodeAt", {Int(1)})) + Show(CallMethod(emoji, "charCodeAt", {Int(2)})) +
        Show(Get(Str("\xD0\x96\xD0\x96"), "length")) + Show(fromCodes({0xD83D, 0xDE00})) + Show(fromCodes({0xD83D})) +
        Show(fromCodes({0xD83D, 65})) + Show(fromCodes({72, 0, 73})) + Show(Int(1) + Str("xyz") + "push.v keyed.k\n") +
        Show(Join(CallMethod(Str("a,b,,c"), "split", {Str(",")}), {Str("|")})) +
        Show(Join(CallMethod(Str("a,b,,c"), "split", {Str(","), Int(2)}), {Str("|")})) +
        Show(Get(CallMethod(Str(""), "split", {Str(",")}), "length")) +
        Show(Join(CallMethod(Str("abc"), "split", {Str("")}), {Str("|")})) + on("abcb", "replace", {Str("b"), Str("[$&]")}) +
        on("abcb", "replace", {Str("b"), Str("$$")}) + on("abcb", "replace", {Str("b"), Str("$x")}) +
        on("abcb", "replace", {Str("q"), Str("z")}) + on("\xC2\xA0 x y ", "trim") + on("\x0B x", "trim") +
        on("hello", "slice", {Int(-2)}) + on("hello", "substring", {Int(4), Int(1)}) +
        on("hello", "indexOf", {Str(""), Int(99)}) + on("hello", "lastIndexOf", {Str("h"), Int(-1)}) +
        on("a", "localeCompare", {Str("B")}) + on("Stra\xC3\x9F" "e", "toUpperCase") + on("ABC", "toLowerCase") +
        on("ab", "concat", {Int(1), Str("c")}) + on("abc", "charAt", {Int(3)}) + ShowRaised("m1", CallMethod(Str("a"), "match")) +
        // A long text's String object is made in linear time (it took minutes at 200,000 units).
        Show(Get(longText, "length")) + Show(CallMethod(longText, "charAt", {Int(199999)}));
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{"2", "55357", "56832", "0", "2", "\xF0\x9F\x98\x80", "\xED\xA0\xBD", "A", "H", "y",
                                        "a|b||c", "a|b", "1", "a|b|c", "a[b]cb", "a$cb", "a$xcb", "abcb", "x y",
                                        "\x0B x", "lo", "ell", "5", "-1", "1", "STRA\xC3\x9F" "E", "abc", "ab1c", "",
                                        "unimplemented function", "200000", "a"}));
}

}  // namespace

namespace {

// The add of script code (selector 1) takes objects through ToPrimitive: a Date's toString first
// (the stub), any other object's valueOf first, then toString.
TEST_F(ScriptLibrary, ScriptAddConvertsObjectsToPrimitives) {
    const std::string add = "add.v.v 0x100\n";
    const std::string body =
        ShowRaisedError("a1", NewOf("Date", Int(0)) + Str("x") + add) +
        ShowRaisedError("a2", Str("x") + NewOf("Date", Int(0)) + add) +
        Show(Str("a") + "call.i @@NewObject@@ 0\n" + add) + Show(Arr({Int(1), Int(2)}) + Int(1) + add) +
        Show(NewOf("Number", Int(5)) + Int(1) + add) + Show(NewOf("Boolean", Int(1)) + Str("!") + add);
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{"ReferenceError: unimplemented function", "ReferenceError: unimplemented function",
                                        "a[object Object]", "1,21", "6", "true!"}));
}

TEST_F(ScriptLibrary, DateJsonAndObjectText) {
    const std::string date = G("Date");
    auto iso = [&](const std::string& time) { return Show(CallMethod(NewOf("Date", time), "toISOString")); };
    const std::string body =
        Show(CallMethod(date, "UTC", {Int(2020), Int(1), Int(29)})) + iso(Num(1583020800000.0)) + iso(Int(-1)) +
        Show(CallMethod(date, "parse", {CallMethod(NewOf("Date", Num(1583020800123.0)), "toISOString")})) +
        Show(CallMethod(date, "parse", {Str("2020-01-01T00:00:00.000+02:00")})) +
        Show(CallMethod(date, "parse", {Str("hello")})) + Show(CallMethod(date, "parse", {Str("2020-05")})) +
        ShowRaised("d1", CallMethod(NewOf("Date", Get(kGlobal, "NaN")), "toISOString")) +
        // A time beyond the valid range prints its fields; one whose year no text field holds is
        // refused as NaN is.
        iso(Num(8.64e15 + 1)) + ShowRaised("d3", CallMethod(NewOf("Date", Num(1e300)), "toISOString")) +
        ShowRaised("d4", CallMethod(NewOf("Date", Num(-1e300)), "toISOString")) +
        ShowRaised("d2", CallMethod(NewOf("Date", Int(0)), "getTime")) +
        // JSON.parse: scalars convert, null members go, arrays stay Arrays.
        CallMethod(G("JSON"), "parse", {Str(R"({"a": 1, "b": "x", "c": true, "d": null, "e": [1, 2]})")}) +
        "pop.v.v global.j\n" + Show(Get("pushglb.v j\n", "a")) + Show(Get("pushglb.v j\n", "b")) +
        Show(Get("pushglb.v j\n", "c")) + Show(TypeOf(Get("pushglb.v j\n", "d"))) +
        Show(Get(Get("pushglb.v j\n", "e"), "length")) +
        Show(Get(CallMethod(G("JSON"), "parse", {Str("[1, 2, 3]")}), "length")) +
        Show(CallMethod(G("JSON"), "parse", {Str("7")})) +
        ShowRaised("j1", CallMethod(G("JSON"), "parse", {Str("{} x")})) +
        ShowRaised("j2", CallMethod(G("JSON"), "parse", {Str("{\"a\": 1")})) +
        // JSON.stringify: the spaced form, nested script objects as null, scalars as themselves.
        Show(CallMethod(G("JSON"), "stringify", {Int(1) + Str("a") + "call.i @@NewObject@@ 2\n"})) +
        Show(CallMethod(G("JSON"), "stringify", {"call.i @@NewObject@@ 0\n"})) +
        Show(CallMethod(G("JSON"), "stringify", {"call.i @@NewObject@@ 0\n" + Str("o") + "call.i @@NewObject@@ 2\n"})) +
        Show(CallMethod(G("JSON"), "stringify", {Str("s")})) +
        Show(TypeOf(CallMethod(G("JSON"), "stringify", {Get(kGlobal, "undefined")}))) +
        // Objects print through their toString.
        Show("call.i @@NewObject@@ 0\n") + Show(Arr({Int(1), Int(2)}));
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{"1582934400000", "2020-03-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z",
                                        "1583020800123", "1577829600000", "0", "1588291200000", "NoMessage",
                                        "+275760-09-13T00:00:00.001Z", "NoMessage", "NoMessage",
                                        "unimplemented function", "1", "x", "1",
                                        "undefined", "2", "3", "7",
                                        "JSON.parse - unexpected non-whitespace character at pos 3 of input",
                                        "JSON.parse - error parsing input data", "{ \"a\": 1.000000 }", "{ }",
                                        "{ \"o\": null }", "\"s\"", "undefined", "[object Object]", "1,2"}));
}

}  // namespace

namespace {

// The day of the month counts the leap day only from March on: February 29 and 1 of a leap year,
// and the days around them, read back through toISOString. A year below 100, fraction and all, is
// in the 1900s.
TEST_F(ScriptLibrary, DateFieldsAroundTheLeapDay) {
    struct Case {
        double year;
        int month, date;
        const char* iso;
    } cases[] = {
        {2020, 1, 1, "2020-02-01T00:00:00.000Z"},  {2020, 1, 29, "2020-02-29T00:00:00.000Z"},
        {2020, 2, 1, "2020-03-01T00:00:00.000Z"},  {2019, 1, 28, "2019-02-28T00:00:00.000Z"},
        {2000, 1, 29, "2000-02-29T00:00:00.000Z"}, {2020, 11, 31, "2020-12-31T00:00:00.000Z"},
        {99.5, 0, 1, "1999-01-01T00:00:00.000Z"},  {100, 0, 1, "0100-01-01T00:00:00.000Z"},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const std::string time = CallMethod(G("Date"), "UTC", {Num(c.year), Int(c.month), Int(c.date)});
        body += Show(CallMethod(NewOf("Date", time), "toISOString"));
        expected.emplace_back(c.iso);
    }
    EXPECT_EQ(Run(LibraryGame({}, body)), expected);
}

// fromCharCode keeps the last of several high surrogates in a row for the low one that follows;
// an empty search text is found where lastIndexOf starts, and a position of 2^31 or more (Infinity
// too) starts it at the end, as at 2^31 - 1; Math.round reaches -2^31; new
// Function() leaves the new helper's result (the number 0) as it was.
TEST_F(ScriptLibrary, TextRoundingAndWrapperEdges) {
    auto fromCodes = [](const std::vector<int>& codes) {
        std::vector<std::string> args;
        for (int code : codes) args.push_back(Int(code));
        return Show(CallMethod(G("String"), "fromCharCode", args));
    };
    const std::string body =
        fromCodes({0xD83D, 0xD83D, 0xDE00}) + fromCodes({0xD83D, 0xDE00, 0xD83D}) + fromCodes({0xDE00, 66}) +
        Show(CallMethod(Str("abc"), "lastIndexOf", {Str("")})) + Show(CallMethod(Str(""), "lastIndexOf", {Str("")})) +
        Show(CallMethod(Str("abc"), "lastIndexOf", {Str(""), Int(1)})) +
        Show(CallMethod(Str("abc"), "lastIndexOf", {Str("a"), Num(3e9)})) +
        Show(CallMethod(Str("abca"), "lastIndexOf", {Str("a"), Get(kGlobal, "Infinity")})) +
        Show(CallMethod(Str("abc"), "lastIndexOf", {Str("a"), Num(-3e9)})) +
        Show(MathCall("round", {Num(-2147483648.4)})) + Show(MathCall("round", {Num(2147483647.5)})) +
        Show(TypeOf(G("Function") + "call.i @@new@@ 1\n"));
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xED\xA0\xBD",
                                        "\xED\xB8\x80"
                                        "B",
                                        "3", "0", "1", "0", "3", "-1", "-2147483648", "0", "number"}));
}

}  // namespace

namespace {

// A script function's length is its declared argument count; new yields the new object even when
// the function returns another, linked to the function's prototype; once that prototype is a
// number, new makes objects without a prototype and instanceof raises.
TEST_F(ScriptLibrary, ScriptFunctionsConstructAndTestInstances) {
    const Function maker{"maker", 2, "        call.i @@NewObject@@ 0\n        ret.v\n"};
    const std::string f = "pushglb.v F\n";
    auto made = [&](const std::string& global) { return f + "call.i @@new@@ 1\npop.v.v global." + global + "\n"; };
    const std::string body =
        "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.F\n" + Show(Get(f, "length")) +
        Show(TypeOf(Get(f, "prototype"))) + made("o") + Show("pushglb.v o\n" + f + "call.i @@instanceof@@ 2\n") +
        Int(3) + f + "pop.v.v member.prototype\n" + made("p") +
        Show(CallMethod(G("Object"), "getPrototypeOf", {"pushglb.v p\n"}) + "call.i @@Null@@ 0\n" + kSame) +
        ShowRaised("i1", "pushglb.v p\n" + f + "call.i @@instanceof@@ 2\n");
    EXPECT_EQ(Run(LibraryGame({maker}, body)),
              (std::vector<std::string>{"2", "object", "1", "1", "Left-hand side of instanceof is not an object"}));
}

}  // namespace

namespace {

// Text positions: indexOf counts UTF-16 units (an emoji is two), replace hands its callback the
// byte offset (the emoji is four) and split cuts bytes. apply wraps a number this in a Number
// object and takes the global object for an undefined one.
TEST_F(ScriptLibrary, UnitAndBytePositionsAndApplysThis) {
    const Function offset{"offset", 3, "        pushbltn.v argument1\n        ret.v\n"};
    const Function whoAmI{"whoami", 0,
                          CallMethod(Get(Get(G("Object"), "prototype"), "toString"), "call", {"call.i @@This@@ 0\n"}) +
                              "        ret.v\n"};
    const std::string text = Str("\xF0\x9F\x98\x80x");
    const std::string body = Show(CallMethod(text, "indexOf", {Str("x")})) +
                             Show(CallMethod(text, "replace", {Str("x"), ScriptRef(0)})) +
                             Show(Get(CallMethod(Str("\xC3\xA9"), "split", {Str("")}), "length")) +
                             Show(CallMethod(ScriptRef(1), "apply", {Int(5)})) +
                             Show(CallMethod(ScriptRef(1), "apply", {Get(kGlobal, "undefined")}));
    EXPECT_EQ(Run(LibraryGame({offset, whoAmI}, body)),
              (std::vector<std::string>{"2", "\xF0\x9F\x98\x80" "4", "2", "[object Number]", "[object Object]"}));
}

}  // namespace

namespace {

// A getter defined inside a running function and read there runs in a call of its own: the
// function's arguments stay its own (argument 1 and the arguments object's length), where the
// getter once ran on the function's locals and put its empty arguments object in their place.
TEST_F(ScriptLibrary, AGetterRunsInACallOfItsOwn) {
    const Function outer{"outer", 2,
                         ScriptRef(1) + "call.i @@Null@@ 0\ncall.i @@NewProperty@@ 2\n" + Str("v") +
                             "call.i @@NewObject@@ 2\npush.v member.v\n" + kShowTop + "push.v argscope.1\n" + kShowTop +
                             Get("push.v local.100000\n", "length") + kShowTop + "exit.i\n"};
    const Function seven{"seven", 0, Int(7) + "ret.v\n"};
    const std::string body =
        Str("b") + Str("a") + "call.i @@This@@ 0\n" + ScriptRef(0) + "call.v 2\npopz.v\n" + Say("end");
    EXPECT_EQ(Run(LibraryGame({outer, seven}, body)), (std::vector<std::string>{"7", "b", "2", "end"}));
}

// A try whose finally completes normally; label names its handler.
std::string PlainTryFinally(const std::string& label) {
    return TryHook("", label) + Say(label + " body") + kUnhook + Int(0) + "b " + label + "_body\n" + label + ":\n" +
           kUnhook + label + "_body:\npopz.v\n" + Say(label + " finally") + "call.i @@finish_finally@@ 0\npopz.v\n";
}

// Runs code that should raise; prints the raised value itself.
std::string ShowCaught(const std::string& label, const std::string& code) {
    return TryHook(label, "") + code + "popz.v\n" + Say("not raised") + "b " + label + "_end\n" + label + ":\n" +
           kUnhook + kShowTop + kFinishCatch + label + "_end:\n";
}

// Every way out of a handler ends the exception: a catch or a finally left by return leaves none
// behind for the next finally to raise again. A finally entered by an exception raises it at its
// end even when a call inside it ran a finally of its own.
TEST_F(ScriptLibrary, HandlersLeftByReturnEndTheirException) {
    const Function catcher{"catcher", 0,
                           TryHook("c", "") + Int(1) + "call.i @@throw@@ 1\npopz.v\n" + Int(0) + "c:\n" + kUnhook +
                               "popz.v\n" + Int(5) + "ret.v\n"};
    const Function finisher{"finisher", 0,
                            TryHook("", "f") + Int(2) + "call.i @@throw@@ 1\npopz.v\n" + Int(0) + "f:\n" + kUnhook +
                                "popz.v\n" + Int(6) + "ret.v\n"};
    const Function inner{"inner", 0, PlainTryFinally("nested") + "exit.i\n"};
    const Function holder{"holder", 0,
                          TryHook("", "h") + Int(3) + "call.i @@throw@@ 1\npopz.v\n" + Int(0) + "h:\n" + kUnhook +
                              "popz.v\ncall.i inner 0\npopz.v\ncall.i @@finish_finally@@ 0\npopz.v\n" +
                              Say("not reached") + "exit.i\n"};
    const std::string body = Show("call.i catcher 0\n") + PlainTryFinally("one") + Show("call.i finisher 0\n") +
                             PlainTryFinally("two") + ShowCaught("r", "call.i holder 0\n") + PlainTryFinally("three") +
                             Say("end");
    EXPECT_EQ(Run(LibraryGame({catcher, finisher, inner, holder}, body)),
              (std::vector<std::string>{"5", "one body", "one finally", "6", "two body", "two finally", "nested body",
                                        "nested finally", "3", "three body", "three finally", "end"}));
}

}  // namespace

namespace {

// An object literal of (name, value) pairs.
std::string ObjectOf(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string code;
    for (auto it = members.rbegin(); it != members.rend(); ++it) code += it->second + Str(it->first);
    return code + "call.i @@NewObject@@ " + std::to_string(members.size() * 2) + "\n";
}

// defineProperty changes only the fields the descriptor names: one without value, get or set
// keeps the value (an accessor stays that accessor), the attributes it leaves out stay. A new
// property defined with a value alone is hidden, read-only and fixed. Each row prints the value,
// whether it is enumerable and configurable, and the value after an assignment of 2.
TEST_F(ScriptLibrary, DefinePropertyChangesOnlyTheFieldsItNames) {
    const std::string o = "pushglb.v o\n";
    const std::string undefined = Get(kGlobal, "undefined");
    const struct {
        const char* label;
        std::string descriptor;
        const char* name;
        std::vector<std::string> printed;
    } rows[] = {
        {"not enumerable", ObjectOf({{"enumerable", Int(0)}}), "a", {"1", "0", "1", "2"}},
        {"read-only", ObjectOf({{"writable", Int(0)}}), "a", {"1", "1", "1", "1"}},
        {"fixed", ObjectOf({{"configurable", Int(0)}}), "a", {"1", "1", "0", "2"}},
        {"empty", ObjectOf({}), "a", {"1", "1", "1", "2"}},
        {"an undefined value", ObjectOf({{"value", undefined}}), "a", {"undefined", "0", "1", "2"}},
        {"another value", ObjectOf({{"value", Int(9)}}), "a", {"9", "1", "1", "2"}},
        {"a new property's value", ObjectOf({{"value", Int(9)}}), "b", {"9", "0", "0", "9"}},
        // Its descriptor describes the getter's value, which carries no attributes.
        {"an accessor made hidden", ObjectOf({{"enumerable", Int(0)}}), "g", {"7", "0", "0", "7"}},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        const std::string name = row.name;
        const std::string accessor =
            ObjectOf({{"get", ScriptRef(0)}, {"enumerable", Int(1)}, {"configurable", Int(1)}});
        body += ObjectOf({{"a", Int(1)}}) + "pop.v.v global.o\n" +
                CallMethod(G("Object"), "defineProperty", {o, Str("g"), accessor}) + "popz.v\n" +
                CallMethod(G("Object"), "defineProperty", {o, Str(name), row.descriptor}) + "popz.v\n" +
                Show(Get(o, name)) + Show(CallMethod(o, "propertyIsEnumerable", {Str(name)})) +
                Show(Get(CallMethod(G("Object"), "getOwnPropertyDescriptor", {o, Str(name)}), "configurable")) +
                Int(2) + o + "pop.v.v member." + name + "\n" + Show(Get(o, name));
        expected.insert(expected.end(), row.printed.begin(), row.printed.end());
    }
    const Function seven{"seven", 0, Int(7) + "ret.v\n"};
    EXPECT_EQ(Run(LibraryGame({seven}, body)), expected);
}

// A sealed object's field that holds undefined takes a value; a frozen one's does not, and neither
// takes a new field.
TEST_F(ScriptLibrary, SealedFieldsHoldingUndefinedTakeValues) {
    const std::string o = "pushglb.v o\n", p = "pushglb.v p\n";
    const std::string undefined = Get(kGlobal, "undefined");
    const std::string body = ObjectOf({{"a", undefined}}) + "pop.v.v global.o\n" +
                             CallMethod(G("Object"), "seal", {o}) + "popz.v\n" + Int(5) + o + "pop.v.v member.a\n" +
                             Int(1) + o + "pop.v.v member.c\n" + Show(Get(o, "a")) + Show(TypeOf(Get(o, "c"))) +
                             ObjectOf({{"a", undefined}}) + "pop.v.v global.p\n" +
                             CallMethod(G("Object"), "freeze", {p}) + "popz.v\n" + Int(5) + p + "pop.v.v member.a\n" +
                             Show(TypeOf(Get(p, "a")));
    EXPECT_EQ(Run(LibraryGame({}, body)), (std::vector<std::string>{"5", "undefined", "undefined"}));
}

// Freezing or sealing an instance from its own code changes only its extensibility: its built-in
// variables read and take values as before.
TEST_F(ScriptLibrary, FreezingAnInstanceKeepsItsBuiltInVariables) {
    const std::string self = "call.i @@This@@ 0\n";
    std::string code;
    for (const std::string method : {"seal", "freeze"})
        code += CallMethod(G("Object"), method, {self}) + "popz.v\n" + Show(Get(self, "x")) + Int(33) + self +
                "pop.v.v member.x\n" + Show(Get(self, "x")) + Int(10) + self + "pop.v.v member.x\n";
    code += Show(CallMethod(G("Object"), "isExtensible", {self}));
    const std::string instance = "        instance 10 20 oThing code\n" + code + "exit.i\n        end\n";
    EXPECT_EQ(Run(LibraryGame({}, "", "", instance)), (std::vector<std::string>{"10", "33", "10", "33", "0"}));
}

}  // namespace

namespace {

// Frozen and sealed Arrays: an element that cannot be deleted stays (pop raises and keeps it), and
// length stays the live count of elements: a sealed or frozen array's length keeps its elements
// (and they it), push adds nothing, and an array that only stopped being extensible shortens but
// does not grow.
TEST_F(ScriptLibrary, RestrictedArraysKeepTheirElementsAndLength) {
    const std::string a = "pushglb.v a\n";
    auto setLength = [&](int n) { return Int(n) + a + "pop.v.v member.length\n"; };
    std::string body;
    for (const std::string method : {"freeze", "seal"})
        body += Arr({Int(1), Int(2)}) + "pop.v.v global.a\n" + CallMethod(G("Object"), method, {a}) + "popz.v\n" +
                ShowRaisedError(method, CallMethod(a, "pop")) + setLength(0) + CallMethod(a, "push", {Int(3)}) +
                "popz.v\n" + Show(Get(a, "length")) + Show(Join(a));
    body += Arr({Int(1), Int(2), Int(3)}) + "pop.v.v global.a\n" + CallMethod(G("Object"), "preventExtensions", {a}) +
            "popz.v\n" + Show(CallMethod(a, "pop")) + setLength(1) + Show(Join(a)) + setLength(5) +
            Show(Get(a, "length"));
    const std::string refused = "TypeError: Trying to delete a non-configurable variable in a strict mode script.";
    EXPECT_EQ(Run(LibraryGame({}, body)),
              (std::vector<std::string>{refused, "2", "1,2", refused, "2", "1,2", "3", "1", "1"}));
}

// A key that is no index (a fraction, a negative number) names a property: a read with it finds
// what a write with it stored, and the length stays; a fraction no longer reads the element below.
TEST_F(ScriptLibrary, KeysThatAreNoIndexMeetAsProperties) {
    const std::string a = "pushglb.v a\n";
    auto read = [&](const std::string& key) { return Show(key + a + "push.v keyed.k\n"); };
    const std::string body = Arr({Int(10), Int(20)}) + "pop.v.v global.a\n" + Str("f") + Num(1.5) + a +
                             "pop.v.v keyed.k\n" + Str("g") + Int(-1) + a + "pop.v.v keyed.k\n" + read(Num(1.5)) +
                             read(Str("1.5")) + read(Int(-1)) + read(Num(1.0)) +
                             Show(TypeOf(Num(0.5) + a + "push.v keyed.k\n")) + Show(Get(a, "length"));
    EXPECT_EQ(Run(LibraryGame({}, body)), (std::vector<std::string>{"f", "f", "g", "20", "undefined", "2"}));
}

// reduce and reduceRight without an initial value start from the first element present, holes
// skipped; with none present they raise. slice and splice keep holes in place, at the end too.
TEST_F(ScriptLibrary, ReduceAndSliceOverHoles) {
    const std::string resetCalls = Int(0) + "pop.v.v global.calls\n";
    const std::string calls = Show("pushglb.v calls\n");
    const std::string h = "pushglb.v h\n";
    auto has = [&](const std::string& array, const char* index) {
        return Show(CallMethod(array, "hasOwnProperty", {Str(index)}));
    };
    const std::string body =
        resetCalls + Show(CallMethod(Holey(3, {{1, Int(1)}, {2, Int(2)}}), "reduce", {ScriptRef(0)})) + calls +
        Show(CallMethod(Holey(3, {{0, Int(1)}, {1, Int(2)}}), "reduceRight", {ScriptRef(0)})) +
        ShowRaised("r", CallMethod(Holey(2, {}), "reduce", {ScriptRef(0)})) +
        ShowRaised("rr", CallMethod(Holey(2, {}), "reduceRight", {ScriptRef(0)})) +
        CallMethod(Holey(4, {{0, Int(1)}, {2, Int(3)}}), "slice") + "pop.v.v global.s\n" +
        Show(Get("pushglb.v s\n", "length")) + has("pushglb.v s\n", "1") + has("pushglb.v s\n", "2") +
        has("pushglb.v s\n", "3") + CallMethod(Holey(4, {{0, Int(1)}, {2, Int(3)}}), "splice", {Int(1), Int(3)}) +
        "pop.v.v global.s\n" + Show(Get("pushglb.v s\n", "length")) + has("pushglb.v s\n", "0") +
        has("pushglb.v s\n", "1") + has("pushglb.v s\n", "2") + Show(Get(h, "length"));
    EXPECT_EQ(Run(LibraryGame({kAdd}, body)), (std::vector<std::string>{"3", "1", "3", "NoMessage", "NoMessage", "4",
                                                                        "0", "1", "0", "3", "0", "1", "0", "1"}));
}

// toISOString writes a year outside 0000-9999 with its sign and six digits or more, and parse reads
// every text it writes back to the same time.
TEST_F(ScriptLibrary, DateTextsOfEveryYearParseBack) {
    const struct {
        double time;
        const char* iso;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-62167219200000.0, "0000-01-01T00:00:00.000Z"},
        {-62198755200000.0, "-000001-01-01T00:00:00.000Z"},
        {253402300800000.0, "+010000-01-01T00:00:00.000Z"},
        {8.64e15, "+275760-09-13T00:00:00.000Z"},
        {-8.64e15, "-271821-04-20T00:00:00.000Z"},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const std::string iso = CallMethod(Num(c.time) + G("Date") + "call.i @@new@@ 2\n", "toISOString");
        body += Show(iso) + Show(CallMethod(G("Date"), "parse", {iso}) + Num(c.time) + kSame);
        expected.insert(expected.end(), {c.iso, "1"});
    }
    EXPECT_EQ(Run(LibraryGame({}, body)), expected);
}

// parseInt applies the sign in 32-bit arithmetic: -2^31 reads as itself in every radix.
TEST_F(ScriptLibrary, ParseIntReadsMinusTwoToTheThirtyOne) {
    std::string body = Show(CallMethod(kGlobal, "parseInt", {Str("-2147483648")})) +
                       Show(CallMethod(kGlobal, "parseInt", {Str("-80000000"), Int(16)}));
    std::vector<std::string> expected{"-2147483648", "-2147483648"};
    for (int radix = 2; radix <= 36; ++radix) {
        std::string digits;
        for (uint64_t n = 2147483648u; n > 0; n /= static_cast<uint64_t>(radix))
            digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % static_cast<uint64_t>(radix)]);
        body += Show(CallMethod(kGlobal, "parseInt", {Str("-" + digits), Int(radix)}));
        expected.emplace_back("-2147483648");
    }
    EXPECT_EQ(Run(LibraryGame({}, body)), expected);
}

}  // namespace
