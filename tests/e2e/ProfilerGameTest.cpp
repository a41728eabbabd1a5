// "-profiledump" in the real runner: the report written where the command line says, with the
// interpreter's zones around built-in calls and script calls and the frame step's zone. End to end
// because the zones sit in the interpreter, the frame step and the main loop, and the report's
// place, timing and first line come from the start-up and shutdown of a whole run.
#include <algorithm>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// A game whose step event calls abs twice from one script and once from another, every frame,
// and which ends from an alarm after the given number of frames (or runs on for 0).
std::string ProfiledGame(int frames) {
    const std::string abs = Drop(Call("abs", {Int(-3)}));
    std::string events = Event("step", Drop(Call("scr_twice")) + Drop(Call("scr_once")));
    if (frames > 0)
        events += Event("create", Drop(Call("alarm_set", {Int(0), Int(frames)}))) + Event("alarm 0", Drop(Call("game_end")));
    return "GEN8\n name \"Profiled\"\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nVARI\nend\n"
           "SCPT\n script scr_twice\n script scr_once\nend\nFUNC\nend\n"
           "CODE\n entry scr_twice\n" + abs + abs + "  exit.i\n end\n entry scr_once\n" + abs + "  exit.i\n end\nend\n"
           "GLOB\nend\nOBJT\n object oMain\n" + events + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

class ProfilerGame : public E2ETest {
protected:
    // RunUntilQuit's run with more options.
    RunResult RunFor(const fs::path& game, int milliseconds, const std::vector<std::string>& extra) {
        RunOptions options;
        options.signalAfterMs = milliseconds;
        options.signalAfterFile = dir() / "debug.txt";
        options.signalAfterText = "Entering main loop.";
        options.timeoutSeconds = 90;
        std::vector<std::string> args{"-game", game.string(), "-headless", "-output", (dir() / "out.txt").string(),
                                      "-debugoutput", (dir() / "debug.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunRaw(args, options);
    }
};

TEST_F(ProfilerGame, ABareNameIsWrittenInTheSaveAreaAtExit) {
    const fs::path game = WritePackage(ProfiledGame(20));
    const RunResult r = RunGame(game, {"-profiledump", "prof.txt", "0"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const fs::path report = saveRoot() / "Profiled" / "prof.txt";
    EXPECT_EQ(CountStarting(r.outputLines, "Dumping profile data to " + report.string()), 1u) << r.Describe();
    ASSERT_TRUE(fs::exists(report)) << r.Describe();
    EXPECT_FALSE(fs::exists(dir() / "prof.txt"));

    const std::vector<std::string> lines = Harness_ReadLines(report);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], game.string() + " (Win32)");
    EXPECT_TRUE(lines[1].starts_with("Frame Count:")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("Frame total ms:")) << lines[2];
    EXPECT_TRUE(lines[6].starts_with("CALL ")) << lines[6];
    EXPECT_EQ(CountStarting(lines, "[DoAStep] "), 1u);
    EXPECT_EQ(CountStarting(lines, "scr_twice "), 1u);
    EXPECT_EQ(CountStarting(lines, "scr_once "), 1u);
    EXPECT_EQ(CountStarting(lines, "zv_Object_oMain_Step_0 "), 1u) << "the step event's code entry";
    // The built-in under both scripts: two nodes, one row, three calls in every counted frame (the
    // alarm's frame ends the game before the step event and is not counted).
    ASSERT_EQ(CountStarting(lines, "abs "), 1u);
    const std::string row = *std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("abs "); });
    EXPECT_TRUE(row.ends_with(" 3.000")) << row;
    EXPECT_EQ(row.size(), 50u + 1 + 12 + 1 + 12 + 1 + 5) << row;
}

TEST_F(ProfilerGame, ACountRepeatsTheReportEverySoManySeconds) {
    const RunResult r = RunFor(WritePackage(ProfiledGame(0)), 2700, {"-profiledump", "prof.txt", "1"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // After more than one second, more than two, and at exit.
    EXPECT_GE(CountStarting(r.outputLines, "Dumping profile data to "), 3u) << r.Describe();
}

TEST_F(ProfilerGame, AReportThatCannotBeWrittenIsReportedAndTheGameEndsNormally) {
    const std::string path = (dir() / "missing-folder" / "prof.txt").string();
    const RunResult r = RunGame(WritePackage(ProfiledGame(5)), {"-profiledump", path, "0"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {"Dumping profile data to " + path, "...FAILED to open file"};
    EXPECT_NE(std::search(r.outputLines.begin(), r.outputLines.end(), expected.begin(), expected.end()), r.outputLines.end())
        << r.Describe();
}

}  // namespace
