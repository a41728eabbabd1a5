// A fresh world per test for the file-access tests: a private root folder holding the game
// folder (with its package), an XDG data folder for the save area, and a folder outside both.
// The current directory is the game folder; the runner's log goes to root/log.txt.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"

namespace fs = std::filesystem;

// SetUp saves the current directory, the command line and three environment variables before it
// changes anything, and TearDown puts them back. A derived fixture that overrides either one has
// to call it here as well: SetUp before its own steps, TearDown after them.
class FileAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Resolves links in the temporary path, because tests compare these paths as text with
        // what the system reports, such as the current directory.
        root = fs::canonical(pattern);
        game = root / "game";
        xdg = root / "xdg";
        save = xdg / "MyGame";
        outside = root / "outside";
        fs::create_directories(game);
        fs::create_directories(outside);

        m_oldCwd = fs::current_path();
        m_savedCommandLine = g_CommandLine;
        SaveEnv("XDG_DATA_HOME");
        SaveEnv("TMPDIR");
        SaveEnv("HOME");
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);

        g_CommandLine = RunnerCommandLine{};
        g_CommandLine.headless = true;
        g_CommandLine.debugOutput = true;
        g_CommandLine.debugOutputFile = (root / "log.txt").string();
        LoadSave_SetGameFile((game / "data.win").string().c_str());
        Write(game / "data.win", "FORM");

        LoadSave_ResetRunState();
        LoadSave_SetGameName("MyGame", false);
        LoadSave_SetWorkingDirectory((game.string() + "/").c_str());
        fs::current_path(game);
    }

    void TearDown() override {
        // Leaves the game folder before remove_all deletes it; otherwise the next SetUp would ask
        // for a current directory that no longer exists.
        fs::current_path(m_oldCwd);
        for (auto& [name, value] : m_env) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        g_CommandLine = m_savedCommandLine;
        LoadSave_SetGameFile(nullptr);
        LoadSave_ResetRunState();
        LoadSave_SetAllowListHooks(nullptr, nullptr);
        Console_ResetDebugConsole();
        fs::remove_all(root);
    }

    // Creates the parent folders too, so a test can write below save or xdg, which SetUp only
    // names.
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A missing file reads as "", the same as an empty one; use fs::exists where the difference
    // matters.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Log() const { return Read(root / "log.txt"); }

    fs::path root, game, xdg, save, outside;

private:
    // Keeps nullopt for an unset variable, so TearDown unsets it again instead of leaving it set
    // but empty.
    void SaveEnv(const char* name) {
        const char* value = getenv(name);
        m_env.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    fs::path m_oldCwd;
    RunnerCommandLine m_savedCommandLine;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_env;
};
