// A stand-in for the desktop's URL launcher: a script in a private folder that records its
// argument count and arguments, one per line. Installed as the launcher while the object lives.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Files/Run/ServiceBackends.h"

class FakeLauncher {
public:
    FakeLauncher() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-launcher-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        m_dir = pattern;
        const std::string partial = (m_dir / "args.tmp").string();
        // Written whole, then renamed: the waiter never sees half a record.
        std::ofstream(m_dir / "launcher") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \""
                                          << partial << "\"\nmv \"" << partial << "\" \"" << Record().string()
                                          << "\"\n";
        std::filesystem::permissions(m_dir / "launcher", std::filesystem::perms::owner_all);
        Platform_SetUrlLauncher((m_dir / "launcher").c_str());
    }
    ~FakeLauncher() {
        Platform_SetUrlLauncher(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    // The record of the one run, or "" when the launcher did not run within five seconds. Taking
    // it makes room for the next run.
    std::string TakeArguments() {
        for (int i = 0; i < 500 && !std::filesystem::exists(Record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Record());
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::filesystem::remove(Record());
        return text.str();
    }
    bool Ran() const { return std::filesystem::exists(Record()); }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path Record() const { return m_dir / "args.txt"; }
    std::filesystem::path m_dir;
};
