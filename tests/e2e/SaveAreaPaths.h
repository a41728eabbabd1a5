// The save-area path table: names a script may hand to any built-in that writes a file, and
// where the write must land. Every writing built-in's end-to-end test runs its names through the
// built-in (with the working directory as the package's folder) and checks that each write lands
// exactly at its place below the save area, or, when refused, nowhere at all.
#pragma once
#include <filesystem>
#include <system_error>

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
