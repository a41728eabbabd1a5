// The chunks a text-form package starts with, for tests that write small games: the header (name,
// display name, room order), then options, strings, variables, functions, code, scripts and the
// global-initialisation chunk, each empty unless given. Object and room chunks follow in the
// caller's text:
//     MiniPackage("Loop").Rooms("r0").Variables({"alarm"}).Text() + "OBJT\n..."
#pragma once
#include <string>
#include <utility>
#include <vector>

class MiniPackage {
public:
    explicit MiniPackage(std::string name) : m_name(std::move(name)) {}

    MiniPackage& Rooms(std::string order) { return Set(m_rooms, std::move(order)); }  // "r0"; "0" for none
    MiniPackage& Display(std::string name) { return Set(m_display, std::move(name)); }
    // Further header lines, put before the room order: "size 320 240", "steam-app-id 480".
    MiniPackage& Header(std::string line) {
        m_header += " " + line + "\n";
        return *this;
    }
    // VARI: one "var NAME builtin" each.
    MiniPackage& Variables(std::vector<std::string> builtins) {
        m_variables = std::move(builtins);
        return *this;
    }
    // OPTN lines: "window-colour 0x00FFFF", "constant @@DrawColour 0xFF0000".
    MiniPackage& Options(std::string lines) { return Set(m_options, std::move(lines)); }
    MiniPackage& Code(std::string entries) { return Set(m_code, std::move(entries)); }  // whole entries
    MiniPackage& GlobalInit(std::string entry) { return Set(m_globalInit, std::move(entry)); }  // run at load
    // SCPT lines: "script NAME ENTRY" each.
    MiniPackage& Scripts(std::string lines) { return Set(m_scripts, std::move(lines)); }

    std::string Text() const {
        std::string text = "GEN8\n name \"" + m_name + "\"\n";
        if (!m_display.empty()) text += " display \"" + m_display + "\"\n";
        text += m_header + " rooms " + m_rooms + "\nend\nOPTN\n" + m_options + "end\nSTRG\nend\nVARI\n";
        for (const std::string& variable : m_variables) text += " var " + variable + " builtin\n";
        text += "end\nFUNC\nend\nCODE\n" + m_code + "end\nSCPT\n" + m_scripts + "end\nGLOB\n";
        if (!m_globalInit.empty()) text += " init " + m_globalInit + "\n";
        return text + "end\n";
    }

private:
    MiniPackage& Set(std::string& field, std::string value) {
        field = std::move(value);
        return *this;
    }

    std::string m_name;
    std::string m_rooms = "0";
    std::string m_display;
    std::string m_header;
    std::string m_options;
    std::vector<std::string> m_variables;
    std::string m_code;
    std::string m_scripts;
    std::string m_globalInit;
};

// A code entry named name that runs body, then exits.
inline std::string MiniPackage_Entry(const std::string& name, const std::string& body) {
    return " entry " + name + "\n" + body + "exit.i\n end\n";
}
