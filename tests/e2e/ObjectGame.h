// Hand-assembled object-mode games (header flag 0x8000): the package, script functions, the
// exception helpers and the member calls the script dialect compiles to.
#pragma once
#include <string>
#include <vector>

#include "GameText.h"

namespace object_game {

// A package whose global initialisation entry is zv_GlobalInit_init, in object mode.
inline std::string ObjectGame(const std::string& scripts, const std::string& code) {
    std::string text = game_text::Package("JSTest", scripts, code, game_text::kGlobalInitEntry);
    const std::string header = "GEN8\n";
    return header + "    flags 0x8000\n" + text.substr(header.size());
}

// Script functions of the dialect are not top-level code (which object mode runs once at load):
// each is an entry sharing a library blob that starts with exit.i. The script lines come first,
// in order, so the first is script 0.
struct Function {
    std::string name;
    int args;
    std::string body;
};
inline std::string Scripts(const std::vector<Function>& functions) {
    std::string lines;
    for (const Function& f : functions) lines += "script " + f.name + " zv_Script_" + f.name + "\n";
    return lines;
}
inline std::string Library(const std::vector<Function>& functions) {
    std::string code = "    entry zv_lib\n        exit.i\n";
    for (const Function& f : functions) code += f.name + "_body:\n" + f.body;
    code += "    end\n";
    for (const Function& f : functions)
        code += "    entry zv_Script_" + f.name + " shares zv_lib at " + f.name + "_body args " + std::to_string(f.args) + "\n";
    return code;
}
inline std::string Init(const std::string& body) { return "    entry zv_GlobalInit_init\n" + body + "        exit.i\n    end\n"; }

// try_hook's arguments: the catch offset is argument 0, so it is pushed last.
inline std::string TryHook(const std::string& catchLabel, const std::string& finallyLabel) {
    auto offset = [](const std::string& label) { return label.empty() ? "push.i -1\nconv.i.v\n" : "push.i @" + label + "\nconv.i.v\n"; };
    return offset(finallyLabel) + offset(catchLabel) + "call.i @@try_hook@@ 2\npopz.v\n";
}
inline const std::string kUnhook = "call.i @@try_unhook@@ 0\npopz.v\n";
inline const std::string kFinishCatch = "call.i @@finish_catch@@ 0\npopz.v\n";
inline const std::string kShowTop = "call.i show_debug_message 1\npopz.v\n";
inline std::string Say(const std::string& text) { return game_text::Show(game_text::Str(text)); }

// A global of the script (a property of the global object) and a member of a value.
inline std::string G(const std::string& name) { return "call.i @@GlobalScope@@ 0\npush.v member." + name + "\n"; }
inline std::string Get(const std::string& object, const std::string& member) { return object + "push.v member." + member + "\n"; }
// object.method(args...): the arguments (last first), then this, then the function read from it.
inline std::string CallMethod(const std::string& object, const std::string& method, const std::vector<std::string>& args = {}) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + object + "dup.v 0\npush.v member." + method + "\ncall.v " + std::to_string(args.size()) + "\n";
}
inline std::string TypeOf(const std::string& value) { return value + "call.i @@typeof@@ 1\n"; }
// Runs code that should raise; prints the message of what it raised.
inline std::string ShowRaised(const std::string& label, const std::string& code) {
    return TryHook(label, "") + code + "popz.v\n" + Say("not raised") + "b " + label + "_end\n" + label + ":\n" + kUnhook +
           "push.v member.message\n" + kShowTop + kFinishCatch + label + "_end:\n";
}

}  // namespace object_game
