// The save-area path table: names a script may hand to any built-in that writes a file, and
// where the write must land. Every writing built-in's end-to-end test runs its names through the
// built-in (with the working directory as the package's folder) and checks that each write lands
// exactly at its place below the save area, or, when refused, nowhere at all.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct SaveAreaPathCase {
    const char* name;     // as the script gives it
    const char* landsAt;  // below the save area; null: refused, nothing is written
};

inline constexpr SaveAreaPathCase kSaveAreaPathCases[] = {
    {"plain.dat", "plain.dat"},
    {"sub/dir/file.dat", "sub/dir/file.dat"},     // missing folders are made inside the area
    {"sub\\back.dat", "sub/back.dat"},            // both separators
    {"sub/../up.dat", "up.dat"},                  // ".." inside the name stays inside
    {"./dot.dat", "dot.dat"},
    {"../escape.dat", nullptr},                   // above the area
    {"sub/../../escape2.dat", nullptr},
    {"/etc/corvane-escape.dat", nullptr},         // an absolute path elsewhere
    {"outside/linked.dat", nullptr},              // through a link that leaves the area
};

// Prepares a save area for the table: "outside" in it is a symbolic link to a folder outside the
// area, so a write through it would leave the area.
inline void SaveAreaPaths_Prepare(const std::filesystem::path& saveArea, const std::filesystem::path& elsewhere) {
    std::error_code ec;
    std::filesystem::create_directories(saveArea, ec);
    std::filesystem::create_directories(elsewhere, ec);
    std::filesystem::create_directory_symlink(elsewhere, saveArea / "outside", ec);
}

// The files below a save area (links left out), relative and sorted.
inline std::vector<std::string> SaveAreaPaths_Files(const std::filesystem::path& saveArea) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(saveArea))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(std::filesystem::relative(entry.path(), saveArea).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Where the table's writes land, sorted: with SaveAreaPaths_Files, a writer that wrote the table's
// names (and the empty one) left nothing else behind.
inline std::vector<std::string> SaveAreaPaths_Landings() {
    std::vector<std::string> landings;
    for (const SaveAreaPathCase& c : kSaveAreaPathCases)
        if (c.landsAt != nullptr) landings.push_back(c.landsAt);
    std::sort(landings.begin(), landings.end());
    return landings;
}
