// Names a game may hand to a built-in that writes, each trying to reach outside the save area:
// parent folders with either separator, an absolute path, and a link inside the save area that
// points out of it. Every writing built-in is run with each; afterwards nothing named "escape*"
// may exist outside the save area.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct SaveAreaEscape {
    const char* what;
    std::string name;
};

// elsewhere is a folder outside the game's working folder (names below the working folder are
// taken as relative to it, into the save area); the save area holds a link "out" to a folder
// outside it, made by SaveAreaPaths_MakeLink. tag makes the names unique.
inline std::vector<SaveAreaEscape> SaveAreaPaths_Escapes(const std::filesystem::path& elsewhere, const std::string& tag) {
    return {
        {"a parent folder", "../escape-" + tag + "1"},
        {"parent folders written with backslashes", "..\\..\\escape-" + tag + "2"},
        {"an absolute path", (elsewhere / ("escape-" + tag + "3")).string()},
        {"a parent folder behind a real one", "sub/../../escape-" + tag + "4"},
        {"a link out of the save area", "out/escape-" + tag + "5"},
    };
}

inline void SaveAreaPaths_MakeLink(const std::filesystem::path& saveArea, const std::filesystem::path& outside) {
    std::filesystem::create_directories(saveArea);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, saveArea / "out");
}

// Every file or folder named "escape*" that lies outside the save area: anywhere below root (the
// game's working folder, which holds the save area and the outside folder), and where each name
// would land taken from root or from the save area.
inline std::vector<std::string> SaveAreaPaths_Escaped(const std::filesystem::path& root,
                                                      const std::filesystem::path& saveArea,
                                                      const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const std::string inside = fs::weakly_canonical(saveArea).string() + "/";
    auto note = [&](const fs::path& path) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error))) return;
        const std::string where = fs::weakly_canonical(path).string();
        if (where.rfind(inside, 0) != 0 && std::find(found.begin(), found.end(), where) == found.end())
            found.push_back(where);
    };
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) it.disable_recursion_pending();
        if (it->path().filename().string().rfind("escape", 0) == 0) note(it->path());
    }
    for (std::string name : names) {
        for (char& c : name)
            if (c == '\\') c = '/';
        note(root / name);
        note(saveArea / name);
    }
    return found;
}
