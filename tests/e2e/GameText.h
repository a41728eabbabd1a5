// Text-form packages for end-to-end tests: a game whose global initialisation code is given as
// assembler lines, and snippets that build that code (each leaves one value on the stack unless
// it says otherwise).
#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace game_text {

// A package named name with one room: the script lines (script NAME ENTRY) come before the
// function chunk, as in real packages, so calls by name resolve to them; code holds whole entries;
// globalInit names the entry the GLOB chunk runs, or none.
inline std::string Package(const std::string& name, const std::string& scripts, const std::string& code,
                           const std::string& globalInit) {
    return "GEN8\n    name \"" + name + "\"\n    rooms 0\nend\nOPTN\nend\nSTRG\nend\nSCPT\n" + scripts +
           "\nend\nCODE\n" + code + "\nend\nVARI\nend\nFUNC\nend\nGLOB\n" +
           (globalInit.empty() ? "" : "    init " + globalInit + "\n") + "end\nRAW ROOM\n    u32 0\nend\n";
}

constexpr char kGlobalInitEntry[] = "zv_GlobalInit_init";

// A package whose global initialisation entry runs body, then exits.
inline std::string GlobalInitGame(const std::string& name, const std::string& body) {
    return Package(name, "", std::string("    entry ") + kGlobalInitEntry + "\n" + body + "\n        exit.i\n    end\n",
                   kGlobalInitEntry);
}

inline std::string Int(int v) { return "push.i " + std::to_string(v) + "\nconv.i.v\n"; }
inline std::string Num(double x) {
    std::ostringstream out;
    out.precision(17);
    out << "push.d " << x << "\nconv.d.v\n";
    return out.str();
}
inline std::string Str(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "push.s \"" + escaped + "\"\nconv.s.v\n";
}
inline std::string Global(const std::string& name) { return "pushglb.v " + name + "\n"; }
// Calls name with the arguments, pushed last first; leaves the result.
inline std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + "call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// These consume the value: print it, drop it, store it in a global.
inline std::string Show(const std::string& value) { return value + "call.i show_debug_message 1\npopz.v\n"; }
inline std::string Drop(const std::string& value) { return value + "popz.v\n"; }
// Calls name for what it does, dropping its result.
inline std::string Act(const std::string& name, const std::vector<std::string>& args = {}) {
    return Drop(Call(name, args));
}
inline std::string SetGlobal(const std::string& name, const std::string& value) {
    return value + "pop.v.v global." + name + "\n";
}

// The values joined as texts with single blanks between them (numbers through string()).
inline std::string Join(const std::vector<std::string>& values) {
    std::string code;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) code += Str(" ") + "add.v.v\n";
        code += Call("string", {values[i]});
        if (i > 0) code += "add.v.v\n";
    }
    return code;
}

// global += 1 (consumes nothing).
inline std::string Increment(const std::string& global) {
    return "push.v global." + global + "\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v global." + global + "\n";
}
// Runs body when global == value; label names the jump target and must be unique in the entry.
inline std::string When(const std::string& global, int value, const std::string& label, const std::string& body) {
    return "push.v global." + global + "\npushi.e " + std::to_string(value) + "\nset.i.v eq\nbf " + label + "\n" +
           body + label + ":\n";
}
// An object's event with its inline code.
inline std::string Event(const std::string& type, const std::string& code) {
    return "  event " + type + "\n" + code + "exit.i\n  end\n";
}

// The lines a windowed game printed, without the graphics device's own line.
inline std::vector<std::string> GameLines(const std::vector<std::string>& outputLines) {
    std::vector<std::string> lines;
    for (const std::string& line : outputLines)
        if (line.rfind("DirectX11:", 0) != 0) lines.push_back(line);
    return lines;
}

}  // namespace game_text
