// Object-mode games (header flag 0x8000) running hand-assembled script-dialect code: exceptions
// across script calls, nested interpreter runs and with-statements; calls through function values;
// the helper built-ins compiled code calls.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"

namespace {

using ScriptRuntime = E2ETest;

// A package whose global initialisation entry is zv_GlobalInit_init, in object mode.
std::string ObjectGame(const std::string& scripts, const std::string& code) {
    std::string text = game_text::Package("JSTest", scripts, code, game_text::kGlobalInitEntry);
    const std::string header = "GEN8\n";
    return header + "    flags 0x8000\n" + text.substr(header.size());
}

// Script functions of the dialect are not top-level code (which object mode runs once at load):
// each is an entry sharing a library blob that starts with exit.i. functions holds "name args body"
// triples; the script lines come first, in order, so the first is script 0.
struct Function {
    std::string name;
    int args;
    std::string body;
};
std::string Scripts(const std::vector<Function>& functions) {
    std::string lines;
    for (const Function& f : functions) lines += "script " + f.name + " zv_Script_" + f.name + "\n";
    return lines;
}
std::string Library(const std::vector<Function>& functions) {
    std::string code = "    entry zv_lib\n        exit.i\n";
    for (const Function& f : functions) code += f.name + "_body:\n" + f.body;
    code += "    end\n";
    for (const Function& f : functions)
        code += "    entry zv_Script_" + f.name + " shares zv_lib at " + f.name + "_body args " + std::to_string(f.args) + "\n";
    return code;
}
std::string Init(const std::string& body) { return "    entry zv_GlobalInit_init\n" + body + "        exit.i\n    end\n"; }

// try_hook's arguments: the catch offset is argument 0, so it is pushed last.
std::string TryHook(const std::string& catchLabel, const std::string& finallyLabel) {
    auto offset = [](const std::string& label) { return label.empty() ? "push.i -1\nconv.i.v\n" : "push.i @" + label + "\nconv.i.v\n"; };
    return offset(finallyLabel) + offset(catchLabel) + "call.i @@try_hook@@ 2\npopz.v\n";
}
const std::string kUnhook = "call.i @@try_unhook@@ 0\npopz.v\n";
const std::string kFinishCatch = "call.i @@finish_catch@@ 0\npopz.v\n";
const std::string kShowTop = "call.i show_debug_message 1\npopz.v\n";
std::string Say(const std::string& text) { return game_text::Show(game_text::Str(text)); }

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

std::string CatchThrown(const std::string& label, const std::string& value) {
    return TryHook(label, "") + value + "call.i thrower 1\npopz.v\n" + Say("not reached") + "b " + label +
           "_end\n" + label + ":\n" + kUnhook + kShowTop + kFinishCatch + label + "_end:\n";
}

TEST_F(ScriptRuntime, ThrowInACalleeResumesAtTheCallersCatchWithThatValue) {
    const std::string body =
        CatchThrown("c1", game_text::Int(42)) + CatchThrown("c2", game_text::Str("boom")) +
        // An object: the handler gets that very object, so its typeof is object.
        TryHook("c3", "") + "call.i @@NewObject@@ 0\npop.v.v global.thrown\npushglb.v thrown\ncall.i thrower 1\npopz.v\n" +
        "c3:\n" + kUnhook + "pushglb.v thrown\nset.v.v seq\nconv.b.v\n" + kShowTop + kFinishCatch + Say("done");
    const auto game = WritePackage(ObjectGame(Scripts({kThrower}), Library({kThrower}) + Init(body)));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"42", "boom", "1", "done"})) << r.Describe();
}

TEST_F(ScriptRuntime, FinallyRunsThenUnwindsToTheOuterHandlerAndFinishCatchEndsIt) {
    const std::string body = TryHook("outer", "") +
                             // The inner try has only a finally.
                             TryHook("", "fin") + game_text::Str("payload") + "call.i thrower 1\npopz.v\n" +
                             Say("not reached") + "fin:\n" + kUnhook + Say("finally ran") +
                             "popz.v\ncall.i @@finish_finally@@ 0\npopz.v\n" + Say("not reached either") +
                             "outer:\n" + kUnhook + kShowTop + kFinishCatch +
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
