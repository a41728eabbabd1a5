/*
 * Checks where console text ends up: in a log file, on standard output or nowhere. The fixture's
 * ScratchRun provides the folder whose files are read back, and the tests change g_CommandLine or
 * g_GameHeader before calling Output to pick the route. The consoles and those settings are
 * global, so state changed in one test can reach the next unless it is put back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "ScratchRun.h"

namespace fs = std::filesystem;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // Undoes Console_EnableDebugConsole, so that a later test again starts with a silent
    // DebugConsole.
    void TearDown() override { Console_ResetDebugConsole(); }
    std::string Read(const char* name) { return m_scratch.Read(name); }
    ScratchRun m_scratch{"console"};
};

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFile) {
    OutputConsole->Output("game %d\n", 1);
    RunnerConsole->Output("runner %s\n", "warn");
    // The doubled percent sign comes out single, which shows that text without arguments is
    // formatted too.
    OutputConsole->Output("100%% sure\n");
    EXPECT_EQ(Read("out.txt"), "game 1\n100% sure\n");
    EXPECT_EQ(Read("debug.txt"), "runner warn\n");
}

TEST_F(ConsoleTest, DebugConsoleIsSilentUntilEnabled) {
    DebugConsole->Output("hidden\n");
    Console_EnableDebugConsole();
    DebugConsole->Output("shown\n");
    EXPECT_EQ(Read("debug.txt"), "shown\n");
}

TEST_F(ConsoleTest, LongLinesAreCutTo4095Bytes) {
    std::string big(5000, 'a');
    OutputConsole->Output("%s", big.c_str());
    EXPECT_EQ(Read("out.txt"), std::string(4095, 'a'));
}

TEST_F(ConsoleTest, NoFileWithoutTheOption) {
    g_CommandLine.output = false;
    OutputConsole->Output("nowhere\n");
    EXPECT_FALSE(fs::exists(m_scratch.Dir() / "out.txt"));
}

TEST_F(ConsoleTest, UnopenableLogFileSkipsTheLine) {
    g_CommandLine.outputFile = (m_scratch.Dir() / "missing-folder" / "out.txt").string();
    OutputConsole->Output("lost\n");  // must not crash or create the folder
    EXPECT_FALSE(fs::exists(m_scratch.Dir() / "missing-folder"));
}

TEST_F(ConsoleTest, Version2StandardOutputCollapsesLineEnds) {
    // Standard output gets text only when not headless, so this has to be off before the capture
    // starts.
    g_CommandLine.headless = false;
    g_CommandLine.output = false;
    g_GameHeader.isVersion2 = true;
    testing::internal::CaptureStdout();
    OutputConsole->Output("a\r\nb\n");
    OutputConsole->Output("c");
    std::string captured = testing::internal::GetCapturedStdout();
    // Restored ahead of the comparison, as the fixture's TearDown does not reset this global.
    g_GameHeader.isVersion2 = false;
    // The \r\n becomes a single \n, and "c", which came without a line end, is given one.
    EXPECT_EQ(captured, "a\nb\nc\n");
}

TEST_F(ConsoleTest, HeadlessPrintsNothingOnStandardOutput) {
    testing::internal::CaptureStdout();
    OutputConsole->Output("quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Read("out.txt"), "quiet\n");
}

}  // namespace
