// A private scratch folder for one test, and a headless command line whose game output (out.txt)
// and runner log (debug.txt) go to files in it. The command line as it was, and the folder, come
// back when it goes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Runner/CommandLine.h"

class ScratchRun {
public:
    explicit ScratchRun(const std::string& tag) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                ("corvane-" + tag + "-" + std::to_string(getpid()) + (test != nullptr ? std::string("-") + test->name() : ""));
        std::filesystem::create_directories(m_dir);
        m_saved = g_CommandLine;
        g_CommandLine = RunnerCommandLine{};
        g_CommandLine.headless = true;  // keeps the test's standard output clean
        g_CommandLine.output = true;
        g_CommandLine.outputFile = (m_dir / "out.txt").string();
        g_CommandLine.debugOutput = true;
        g_CommandLine.debugOutputFile = (m_dir / "debug.txt").string();
    }
    ~ScratchRun() {
        g_CommandLine = m_saved;
        std::filesystem::remove_all(m_dir);
    }
    ScratchRun(const ScratchRun&) = delete;
    ScratchRun& operator=(const ScratchRun&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }
    // The whole file of that name in the folder ("" when there is none).
    std::string Read(const char* name) const {
        std::ifstream in(m_dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Output() const { return Read("out.txt"); }
    std::string RunnerLog() const { return Read("debug.txt"); }

private:
    std::filesystem::path m_dir;
    RunnerCommandLine m_saved;
};
