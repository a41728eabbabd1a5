// Text-form snippets of the file and HTTP tests: a game of one room whose one instance runs code
// at its creation and in its events, strings with any bytes, and joined texts.
#pragma once
#include <string>
#include <vector>

#include "GameText.h"

namespace file_text {

using namespace game_text;

// A one-room game named name: object oMain's events (Event(...) texts) and one instance of it.
// The room has no creation code, so a headless run goes on stepping frames.
inline std::string OneRoomGame(const std::string& name, const std::string& events) {
    return "GEN8\n name \"" + name +
           "\"\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nVARI\n var async_load builtin\nend\nFUNC\nend\nCODE\nend\n"
           "SCPT\nend\nGLOB\nend\nOBJT\n object oMain\n" +
           events + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

// A game that runs body when its instance is created and ends at its first step.
inline std::string CreateThenEnd(const std::string& name, const std::string& body) {
    return OneRoomGame(name, Event("create", body) + Event("step", Drop(Call("game_end"))));
}

// A string literal holding any bytes (CR and tab too).
inline std::string Bytes(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            default: escaped += c;
        }
    }
    return "push.s \"" + escaped + "\"\nconv.s.v\n";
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

inline std::string AsyncValue(const char* key) {
    return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)});
}

}  // namespace file_text
