// The process life: the "@" file mover, the restart and main loops, exit codes.
#include <sys/stat.h>

#include <fstream>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

using EntryPoint = E2ETest;

TEST_F(EntryPoint, MovesAtNamedFilesIntoFoldersOnce) {
    Touch(dir() / "levels@one@map", "map data");
    Touch(dir() / "plain.txt");
    Touch(dir() / "locked@file");
    chmod((dir() / "locked@file").c_str(), 0444);
    Touch(dir() / ".hidden@file");

    RunResult r = RunRaw({"-headless", "-game", "missing.win"});
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();

    EXPECT_EQ(Harness_ReadFile(dir() / "levels" / "one" / "map"), "map data");
    EXPECT_FALSE(fs::exists(dir() / "levels@one@map"));
    EXPECT_TRUE(fs::exists(dir() / "plain.txt"));
    EXPECT_TRUE(fs::exists(dir() / "locked@file"));   // read-only files stay
    EXPECT_TRUE(fs::exists(dir() / ".hidden@file"));  // hidden files stay
}

TEST_F(EntryPoint, MissingGameExitsWithOne) {
    RunResult r = RunRaw({"-headless", "-game", "nothing-here.win", "-output", (dir() / "out.txt").string()});
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    ASSERT_FALSE(r.outputLines.empty()) << r.Describe();
    EXPECT_EQ(r.outputLines[0].rfind("FAILED to load File ", 0), 0u) << r.Describe();
    EXPECT_EQ(r.stdoutText, "");  // headless: silent standard output
}

TEST_F(EntryPoint, NoGameAndHeadlessExitsWithOne) {
    // A copy of the runner with no data.win beside it.
    fs::create_directories(dir() / "bin");
    fs::copy_file(CORVANE_BINARY, dir() / "bin" / "corvane");
    RunOptions options;
    options.workDir = dir();
    options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string()};
    RunResult r = Harness_Run((dir() / "bin" / "corvane").string(), {"-headless"}, options);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
}

TEST_F(EntryPoint, DataWinBesideTheExecutableIsTheDefaultGame) {
    fs::create_directories(dir() / "bin");
    fs::copy_file(CORVANE_BINARY, dir() / "bin" / "corvane");
    std::ofstream(dir() / "bin" / "data.win") << "not a package";
    RunOptions options;
    options.workDir = dir();
    options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string()};
    RunResult r = Harness_Run((dir() / "bin" / "corvane").string(),
                              {"-headless", "-debugoutput", (dir() / "debug.txt").string()}, options);
    r.debugLines = Harness_ReadLines(dir() / "debug.txt");
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    ASSERT_GE(r.debugLines.size(), 5u) << r.Describe();
    EXPECT_EQ(r.debugLines[4], "RunnerLoadGame: " + (dir() / "bin" / "data.win").string());
}

}  // namespace
