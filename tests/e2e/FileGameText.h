// Text-form snippets of the file and HTTP tests: a game of one room whose one instance runs code
// at its creation and in its events, and strings with any bytes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "GameText.h"
#include "MiniPackage.h"
#include "SaveAreaPaths.h"

namespace file_text {

using namespace game_text;

// A one-room game named name: object oMain's events (Event(...) texts) and one instance of it.
// The room has no creation code, so a headless run goes on stepping frames.
inline std::string OneRoomGame(const std::string& name, const std::string& events) {
    return MiniPackage(name).Rooms("r0").Variables({"async_load"}).Text() + "OBJT\n object oMain\n" + events +
           " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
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

inline std::string AsyncValue(const char* key) {
    return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)});
}

// What went wrong when a writing built-in was given every name of the save-area path table
// (the game ran in cwd, the save area prepared with SaveAreaPaths_Prepare towards elsewhere): a
// name that should have landed and did not (below it, entry when the name is a folder that
// receives a file), or a refused one found where it would have escaped to.
inline std::vector<std::string> SaveAreaProblems(const std::filesystem::path& save, const std::filesystem::path& cwd,
                                                 const std::filesystem::path& elsewhere, const std::string& entry = "") {
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    for (const SaveAreaPathCase& c : kSaveAreaPathCases) {
        std::string name = c.name;
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        if (c.landsAt != nullptr) {
            const fs::path wanted = entry.empty() ? save / c.landsAt : save / c.landsAt / entry;
            if (!fs::exists(wanted)) problems.push_back(std::string(c.name) + ": nothing at " + wanted.string());
            continue;
        }
        const fs::path escapes[] = {fs::weakly_canonical(cwd / name), fs::weakly_canonical(save / name),
                                    elsewhere / fs::path(name).filename()};
        for (const fs::path& place : escapes)
            if (fs::exists(place)) problems.push_back(std::string(c.name) + ": written to " + place.string());
    }
    return problems;
}

}  // namespace file_text
