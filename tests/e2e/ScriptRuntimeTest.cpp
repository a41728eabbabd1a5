// Object-mode games (header flag 0x8000) running hand-assembled script-dialect code: exceptions
// across script calls, nested interpreter runs and with-statements; calls through function values;
// the helper built-ins compiled code calls.
#include <algorithm>

#include "Harness.h"
#include "ObjectGame.h"

namespace {

using ScriptRuntime = E2ETest;
using namespace object_game;

// A script that throws its argument.
const Function kThrower{"thrower", 1, R"(
        pushbltn.v argument0
        call.i @@throw@@ 1
        popz.v
        push.s "after the throw"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        exit.i
)"};

// A handler is entered only by a throw, with the thrown value on the stack; the code before it
// branches over it, so no path falls into it with another stack (the load-time check refuses one).
std::string CatchThrown(const std::string& label, const std::string& value) {
    return TryHook(label, "") + value + "call.i thrower 1\npopz.v\n" + Say("not reached") + "b " + label +
           "_end\n" + label + ":\n" + kUnhook + kShowTop + kFinishCatch + label + "_end:\n";
}

TEST_F(ScriptRuntime, ThrowInACalleeResumesAtTheCallersCatchWithThatValue) {
    const std::string body =
        CatchThrown("c1", game_text::Int(42)) + CatchThrown("c2", game_text::Str("boom")) +
        // An object: the handler gets that very object, so its typeof is object.
        TryHook("c3", "") + "call.i @@NewObject@@ 0\npop.v.v global.thrown\npushglb.v thrown\ncall.i thrower 1\npopz.v\n" +
        Say("not reached") + "b c3_end\nc3:\n" + kUnhook + "pushglb.v thrown\nset.v.v seq\nconv.b.v\n" + kShowTop +
        kFinishCatch + "c3_end:\n" + Say("done");
    const auto game = WritePackage(ObjectGame(Scripts({kThrower}), Library({kThrower}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"42", "boom", "1", "done"})) << r.Describe();
}

TEST_F(ScriptRuntime, FinallyRunsThenUnwindsToTheOuterHandlerAndFinishCatchEndsIt) {
    const std::string body = TryHook("outer", "") +
                             // The inner try has only a finally.
                             TryHook("", "fin") + game_text::Str("payload") + "call.i thrower 1\npopz.v\n" +
                             Say("not reached") + "b done\nfin:\n" + kUnhook + Say("finally ran") +
                             "popz.v\ncall.i @@finish_finally@@ 0\npopz.v\n" + Say("not reached either") +
                             "b done\nouter:\n" + kUnhook + kShowTop + kFinishCatch + "done:\n" +
                             // After a catch completed, a finish_finally does nothing.
                             "call.i @@finish_finally@@ 0\npopz.v\n" + Say("end");
    const auto game = WritePackage(ObjectGame(Scripts({kThrower}), Library({kThrower}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"finally ran", "payload", "end"})) << r.Describe();
}

// valueOf is a getter (a script function) that throws: the comparison's conversion runs it in a
// nested interpreter run, and the throw reaches the handler of the code that compared.
TEST_F(ScriptRuntime, ThrowInAGetterRunByAConversionReachesTheStartingScript) {
    const Function getter{"bad", 0, R"(
        push.i 5
        conv.i.v
        call.i @@throw@@ 1
        popz.v
        exit.i
)"};
    const std::string body = TryHook("caught", "") +
                             "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\ncall.i @@Null@@ 0\n"
                             "call.i @@NewProperty@@ 2\n" +
                             game_text::Str("valueOf") + "call.i @@NewObject@@ 2\n" + game_text::Int(1) +
                             "set.v.v jslt\nconv.b.v\n" + kShowTop + Say("not reached") + "caught:\n" + kUnhook +
                             kShowTop + kFinishCatch + Say("end");
    const auto game = WritePackage(ObjectGame(Scripts({getter}), Library({getter}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"5", "end"})) << r.Describe();
}

TEST_F(ScriptRuntime, ThrowInsideAWithBodyCaughtOutsideRestoresSelf) {
    const std::string body = "call.i @@This@@ 0\npop.v.v global.before\n" + TryHook("caught", "") +
                             "call.i @@NewObject@@ 0\npushenv object wend\nwbody:\n" + game_text::Int(3) +
                             "call.i @@throw@@ 1\npopz.v\npopenv wbody\nwend:\n" + Say("not reached") + "caught:\n" +
                             kUnhook + kShowTop + kFinishCatch +
                             "call.i @@This@@ 0\npushglb.v before\nset.v.v seq\nconv.b.v\n" + kShowTop;
    const auto game = WritePackage(ObjectGame("", "    entry zv_GlobalInit_init\n" + body + "        exit.i\n    end\n"));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"3", "1"})) << r.Describe();
}

TEST_F(ScriptRuntime, UncaughtThrowEndsTheGame) {
    const std::string body = game_text::Str("lost") + "call.i @@throw@@ 1\npopz.v\n" + Say("not reached");
    const auto game = WritePackage(ObjectGame("", "    entry zv_GlobalInit_init\n" + body + "        exit.i\n    end\n"));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_NE(r.stderrText.find("Unable to find a handler for exception lost"), std::string::npos) << r.Describe();
    EXPECT_EQ(std::count(r.outputLines.begin(), r.outputLines.end(), "not reached"), 0) << r.Describe();
}

// call.v: the callee on top, this under it, then the arguments. A script function sees this as
// self; a refused target raises, and the texts tell the three refusals apart.
TEST_F(ScriptRuntime, CallThroughFunctionValues) {
    const Function twice{"twice", 1, R"(
        pushbltn.v argument0
        pushbltn.v argument0
        add.v.v
        ret.v
)"};
    const std::string body = game_text::Int(21) + "call.i @@This@@ 0\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n" +
                             "call.v 1\n" + kShowTop +
                             "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\ncall.i @@typeof@@ 1\n" + kShowTop +
                             TryHook("u", "") + game_text::Int(1) + "call.i @@This@@ 0\ncall.i @@Null@@ 0\ncall.v 1\npopz.v\n" +
                             "u:\n" + kUnhook + "call.i @@typeof@@ 1\n" + kShowTop + kFinishCatch + Say("end");
    const auto game = WritePackage(ObjectGame(Scripts({twice}), Library({twice}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"42", "function", "object", "end"})) << r.Describe();
}

}  // namespace

namespace {

// Prints every name a for-in walk over the value gives, then "end".
std::string ForIn(const std::string& value) {
    static int loops = 0;
    const std::string n = std::to_string(++loops);
    return value + "call.i @@ForInIterator@@ 1\npop.v.v global.it\nforin" + n + ":\npushglb.v it\n" +
           "call.i @@ForInIteratorGetNext@@ 1\npop.v.v global.k\npushglb.v k\ncall.i @@typeof@@ 1\n" +
           game_text::Str("undefined") + "set.v.v eq\nbt forin" + n + "_done\npushglb.v k\n" + kShowTop + "b forin" +
           n + "\nforin" + n + "_done:\npushglb.v it\ncall.i @@ForInIteratorDelete@@ 1\npopz.v\n" + Say("end");
}
// value pushed, then the object global: stored as its member or under the key.
std::string SetMember(const std::string& object, const std::string& member, const std::string& value) {
    return value + "pushglb.v " + object + "\npop.v.v member." + member + "\n";
}
std::string Member(const std::string& object, const std::string& member) {
    return "pushglb.v " + object + "\npush.v member." + member + "\n";
}
std::string SetKeyed(const std::string& object, const std::string& key, const std::string& value) {
    return value + key + "pushglb.v " + object + "\npop.v.v keyed.k\n";
}
std::string Keyed(const std::string& object, const std::string& key) { return key + "pushglb.v " + object + "\npush.v keyed.k\n"; }

// Member and keyed accesses of compiled code go through the object model: own properties, Array
// elements and length, prototypes, missing names as undefined, and what for-in lists afterwards:
// the variable slots (a name the package declares, foo, lives in its slot), the elements (element
// 2, stored by assignment, as the literal's), then the map's names (kk); never length.
TEST_F(ScriptRuntime, MemberAccessUsesPropertiesAndForInListsThem) {
    const Function constructor{"F", 0, "        exit.i\n"};
    const std::string body =
        "call.i @@NewObject@@ 0\npop.v.v global.o\n" + SetMember("o", "x", game_text::Int(5)) +
        game_text::Show(Member("o", "x")) + game_text::Show(Member("o", "missing") + "call.i @@typeof@@ 1\n") +
        // An Array of 10, 20 with a map property: elements by number, length by name.
        game_text::Int(20) + game_text::Int(10) + "call.i @@NewArray@@ 2\npop.v.v global.a\n" +
        SetMember("a", "foo", game_text::Str("bar")) + game_text::Show(Keyed("a", game_text::Int(1))) +
        game_text::Show(Keyed("a", game_text::Str("length"))) + SetKeyed("a", game_text::Str("kk"), game_text::Int(7)) +
        game_text::Show(Keyed("a", game_text::Str("kk"))) + SetKeyed("a", game_text::Int(2), game_text::Int(30)) +
        game_text::Show(Member("a", "length")) + ForIn("pushglb.v a\n") +
        // A prototype's name that the object redefines as undefined is listed once.
        "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.F\n" +
        "pushglb.v F\npush.v member.prototype\npop.v.v global.p\n" + SetMember("p", "shared", game_text::Int(1)) +
        "pushglb.v F\ncall.i @@new@@ 1\npop.v.v global.made\n" + SetMember("made", "shared", Member("made", "nothing")) +
        game_text::Show(Member("made", "shared") + "call.i @@typeof@@ 1\n") + ForIn("pushglb.v made\n") +
        game_text::Show("call.i @@Null@@ 0\ncall.i @@ForInIterator@@ 1\ncall.i @@typeof@@ 1\n");
    const auto game = WritePackage(ObjectGame(Scripts({constructor}), Library({constructor}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"5", "undefined", "20", "2", "7", "3", "foo", "0", "1", "2",
                                                       "kk", "end", "undefined", "shared", "end", "undefined"}))
        << r.Describe();
}

// What a prototype holds, as compiled code reads it: an inherited accessor answers with its getter
// run on the prototype (an object made from [1, 2, 3] has length 3); for-in lists a prototype's
// name again when the object holds the very same number under it (the object's own names first,
// in the order of their variable slots, then the prototype's); a digit name beyond the
// elements, 4294967295 too, is not deleted; an inherited setter runs on the object.
TEST_F(ScriptRuntime, WhatAPrototypeHoldsThroughLookupsForInAndDelete) {
    using game_text::Int;
    const std::string create = "call.i @@GlobalScope@@ 0\npush.v member.Object\ndup.v 0\npush.v member.create\ncall.v 1\n";
    const std::string array = Int(3) + Int(2) + Int(1) + "call.i @@NewArray@@ 3\n";
    const std::string body =
        game_text::Show(array + create + "push.v member.length\n") +
        Int(3) + game_text::Str("z") + Int(2) + game_text::Str("y") + "call.i @@NewObject@@ 4\n" + create +
        "pop.v.v global.o\n" + SetMember("o", "x", Int(1)) + SetMember("o", "y", Int(2)) + ForIn("pushglb.v o\n") +
        array + "pop.v.v global.a\n" + game_text::Show(game_text::Str("4294967295") + "pushglb.v a\npop.v.8 keyed.k\n") +
        game_text::Show(game_text::Str("1") + "pushglb.v a\npop.v.8 keyed.k\n") + game_text::Show(Member("a", "length")) +
        // An assignment to a name a prototype holds as an accessor runs its setter on the object
        // itself and makes no own property.
        "call.i @@NewObject@@ 0\npop.v.v global.p\n" +
        "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n" + game_text::Str("set") + "call.i @@NewObject@@ 2\n" +
        game_text::Str("v") + "pushglb.v p\ncall.i @@GlobalScope@@ 0\npush.v member.Object\ndup.v 0\n"
        "push.v member.defineProperty\ncall.v 3\npopz.v\n" +
        "pushglb.v p\n" + create + "pop.v.v global.h\n" + SetMember("h", "v", Int(7)) + game_text::Show(Member("h", "seen")) +
        game_text::Show(game_text::Str("v") + "pushglb.v h\ndup.v 0\npush.v member.hasOwnProperty\ncall.v 1\n");
    const Function setter{"setter", 1, "        pushbltn.v argument0\n        call.i @@This@@ 0\n        pop.v.v member.seen\n        exit.i\n"};
    RunResult r = RunUntilQuit(WritePackage(ObjectGame(Scripts({setter}), Library({setter}) + Init(body))));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"3", "x", "y", "y", "z", "end", "0", "1", "3", "7", "0"}))
        << r.Describe();
}

}  // namespace

namespace {

// Globals held by name, the cv object's accessors through the scope chain and built-in functions
// read as values. A member store into the global object finds its slot unset, so the global is a
// named property, which a global read, variable_global_exists and variable_global_get all find;
// the scope chain reaches score through the cv object's accessor, reading and writing the game's
// score; and a global read of string, which no code set, gives a callable object of the built-in.
TEST_F(ScriptRuntime, NamedGlobalsScopeAccessorsAndBuiltinFunctionValues) {
    const auto byName = [](const std::string& builtin) {
        return game_text::Show(game_text::Str("held") + "call.i " + builtin + " 1\n");
    };
    const std::string body =
        game_text::Int(7) + "call.i @@GlobalScope@@ 0\npop.v.v member.held\n" + game_text::Show("push.v global.held\n") +
        byName("variable_global_exists") + byName("variable_global_get") +
        game_text::Show("push.v scope.score\n") + game_text::Int(12) + "pop.v.v scope.score\n" +
        game_text::Show("push.v scope.score\n") + game_text::Show("pushbltn.v score\n") +
        game_text::Show(TypeOf("push.v global.string\n")) +
        game_text::Show(game_text::Int(5) + "call.i @@GlobalScope@@ 0\npush.v global.string\ncall.v 1\n");
    const auto game = WritePackage(ObjectGame("", Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"7", "1", "7", "0", "12", "12", "function", "5"})) << r.Describe();
}

// Globals reached by name in an object-mode game: the global object's names are looked up in the
// instance table, so each global has its slot there. Seven instance variables come first and the
// globals g0..g6 and gseven after them, which numbered apart would put gseven at slot 7 (the first
// free instance slot) and g3 at slot 3 (instance variable i3's).
TEST_F(ScriptRuntime, GlobalsByNameReachTheDeclaredGlobalsAndNewNamesTakeSlotsOfTheirOwn) {
    std::string refs = "    entry refs\n";
    for (int i = 0; i < 7; ++i) refs += "push.v self.i" + std::to_string(i) + "\npopz.v\n";
    for (int i = 0; i < 7; ++i) refs += "push.v global.g" + std::to_string(i) + "\npopz.v\n";
    refs += "        exit.i\n    end\n";
    const auto byName = [](const char* builtin, const char* name) {
        return game_text::Show(game_text::Call(builtin, {game_text::Str(name)}));
    };
    const std::string body =
        game_text::SetGlobal("gseven", game_text::Int(3)) + game_text::SetGlobal("g3", game_text::Int(1)) +
        byName("variable_global_get", "gseven") + byName("variable_global_exists", "gseven") +
        game_text::Drop(game_text::Call("variable_global_set", {game_text::Str("fresh"), game_text::Int(5)})) +
        game_text::Drop(game_text::Call("variable_global_set", {game_text::Str("g3"), game_text::Int(2)})) +
        game_text::Drop(game_text::Call("variable_global_set", {game_text::Str("i3"), game_text::Int(9)})) +
        game_text::Show("push.v global.gseven\n") + game_text::Show("push.v global.g3\n") +
        byName("variable_global_get", "fresh") + byName("variable_global_get", "i3");
    RunResult r = RunUntilQuit(WritePackage(ObjectGame("", refs + Init(body))));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"3", "1", "3", "2", "5", "9"})) << r.Describe();
}

// Outside object mode as well, a scope-chain read of a name that nothing holds and that names a
// built-in function gives the function as a value, which the game can call.
TEST_F(ScriptRuntime, ScopeReadsOfBuiltinFunctionNamesGiveCallablesOutsideObjectMode) {
    const auto callScope = [](const std::string& arg, const std::string& name) {
        return game_text::Show(arg + "call.i @@GlobalScope@@ 0\npush.v scope." + name + "\ncall.v 1\n");
    };
    const std::string body = callScope(game_text::Int(5), "string") + callScope(game_text::Str("abc"), "string_length");
    RunResult r = RunUntilQuit(WritePackage(game_text::GlobalInitGame("ScopeTest", body)));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"5", "3"})) << r.Describe();
}

}  // namespace

namespace {

// A built-in read as a value can be called with any number of arguments: one called with fewer
// than its handler reads gets the missing ones as undefined, instead of its handler reading past
// what the call pushed (draw_rectangle_colour called so read beyond the interpreter's stack).
TEST_F(ScriptRuntime, BuiltinValuesCalledWithFewerArgumentsReadTheRestAsUndefined) {
    const auto callBare = [](const char* name) {
        return std::string("call.i @@GlobalScope@@ 0\npush.v global.") + name + "\ncall.v 0\n";
    };
    // Handlers that check their count do nothing with fewer: is_undefined leaves its result undefined.
    std::string quiet;
    for (const char* name : {"ds_map_add", "file_copy", "ini_write_string"}) quiet += callBare(name) + "popz.v\n";
    RunResult r = RunUntilQuit(WritePackage(ObjectGame("", Init(quiet + game_text::Show(callBare("is_undefined"))))));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"undefined"})) << r.Describe();
    // A handler that reads its arguments unchecked gets undefined ones, which its number reader
    // reports as a script error.
    r = RunUntilQuit(WritePackage(ObjectGame("", Init(callBare("draw_rectangle_colour") + "popz.v\n"))));
    EXPECT_TRUE(r.ExitedWith(1) && r.signal == 0) << r.Describe();
    EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(),
                        " argument 1 incorrect type (undefined) expecting a Number (ZVGF)"),
              r.outputLines.end())
        << r.Describe();
}

}  // namespace

namespace {

// The helpers compiled code calls, as a table: typeof's answer for each kind of value, delete
// answering undefined, This and Other naming the running instance; and the three test-harness
// names, each of which ends the game with its text as the message itself (never as a format).
TEST_F(ScriptRuntime, HelperBuiltinsAnswerTheirTable) {
    const struct {
        const char* label;
        std::string value;
        const char* typeOf;
    } kinds[] = {
        {"int32", game_text::Int(3), "number"},
        {"number", game_text::Num(2.5), "number"},
        {"string", game_text::Str("s"), "string"},
        {"bool", game_text::Int(1) + game_text::Int(1) + "set.v.v seq\nconv.b.v\n", "boolean"},
        {"null", "call.i @@Null@@ 0\n", "object"},
        {"object", "call.i @@NewObject@@ 0\n", "object"},
        {"function", "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n", "function"},
        {"engine array", game_text::Int(1) + "call.i @@NewCVRArray@@ 1\n", "[[unknown]]"},
        {"delete's answer", game_text::Int(4) + "call.i @@delete@@ 1\n", "undefined"},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const auto& k : kinds) {
        body += game_text::Show(TypeOf(k.value));
        expected.push_back(k.typeOf);
    }
    body += game_text::Show("call.i @@Other@@ 0\ncall.i @@This@@ 0\nset.v.v seq\nconv.b.v\n");
    expected.push_back("1");
    const Function empty{"empty", 0, "        exit.i\n"};
    RunResult r = RunUntilQuit(WritePackage(ObjectGame(Scripts({empty}), Library({empty}) + Init(body))));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, expected) << r.Describe();

    for (const char* name : {"$ERROR", "ERROR", "testFailed"}) {
        const std::string report = std::string(name) + " says 100% %d %s";
        r = RunUntilQuit(WritePackage(ObjectGame("", Init(game_text::Str(report) + "call.i " + name + " 1\npopz.v\n" + Say("after")))));
        EXPECT_TRUE(r.ExitedWith(1)) << name << r.Describe();
        EXPECT_NE((r.stdoutText + r.stderrText).find(report), std::string::npos) << name << r.Describe();
        EXPECT_EQ(std::count(r.outputLines.begin(), r.outputLines.end(), "after"), 0) << name << r.Describe();
    }
}

}  // namespace
