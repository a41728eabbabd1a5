// Files the runner was given or asked for but cannot use: each gives one line on standard error
// naming the file and the reason, and the game goes on without it. These run the real binary:
// the lines come from the command line's files, the start-up order and the process's own
// standard error, which no unit test has.
#include <algorithm>
#include <fstream>
#include <random>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using FileReports = E2ETest;
using namespace game_text;
namespace fs = std::filesystem;

// A game whose first room's creation code runs body and then prints "went on".
std::string RoomGame(const std::string& name, const std::string& body) {
    return MiniPackage(name).Rooms("r0").Code(MiniPackage_Entry("start", body + Show(Str("went on")))).Text() +
           "ROOM\n room r0\n  code start\n end\nend\n";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FileReports, SavedGamesThatCannotBeWrittenOrReadAreNamedAndTheGameGoesOn) {
    // The save area is a plain file here, so nothing can be made in it (the tests run as root,
    // which a folder's permission bits do not stop).
    const fs::path package = WritePackage(
        RoomGame("Saver", Drop(Call("game_save", {Str("slot.sav")})) + Drop(Call("game_load", {Str("missing.sav")}))));
    fs::create_directories(saveRoot());
    std::ofstream(saveRoot() / "Saver") << "not a folder";
    const RunResult r = RunGame(package);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Has(r.stderrText, "/Saver/slot.sav: game_save cannot write the saved game: Not a directory")) << r.stderrText;
    EXPECT_TRUE(Has(r.stderrText,
                    "missing.sav: game_load cannot read the saved game: it is in neither the save area nor the game's folder"))
        << r.stderrText;
    // The game went on, and the load's own warning names the file as the game gave it.
    EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(), "went on"), r.outputLines.end()) << r.Describe();
    bool warned = false;
    for (const std::string& line : r.debugLines) warned |= line == "WARNING: Game load failed, missing.sav not found";
    EXPECT_TRUE(warned) << r.Describe();
}

// A damaged saved game changes nothing; the line naming it goes to standard error alone, none to
// the game's output or the runner's consoles.
TEST_F(FileReports, ADamagedSavedGameIsNamedOnStandardErrorOnly) {
    const std::string step =
        When("phase", 1, "p1", Show(Str("went on")) + Drop(Call("game_end"))) +
        When("phase", 0, "p0", Drop(Call("game_load", {Str("bad.sav")})) + SetGlobal("phase", Int(1)));
    const fs::path package = WritePackage(MiniPackage("Damaged")
                                              .Rooms("r0")
                                              .Code(MiniPackage_Entry("init", SetGlobal("phase", Int(0))))
                                              .GlobalInit("init")
                                              .Text() +
                                          "OBJT\n object o\n" + Event("step", step) +
                                          " end\nend\nROOM\n room r0\n  instance 0 0 o\n end\nend\n");
    fs::create_directories(saveRoot() / "Damaged");
    std::ofstream(saveRoot() / "Damaged" / "bad.sav", std::ios::binary).write("\x53\x03\0\0\x01", 5);  // 851, cut
    const RunResult r = RunWindowed(package);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Has(r.stderrText,
                    "/Damaged/bad.sav: game_load cannot read the saved game: it is damaged; nothing was loaded\n"))
        << r.stderrText;
    EXPECT_FALSE(Has(r.stdoutText, "damaged")) << r.stdoutText;
    for (const std::string& line : r.debugLines) EXPECT_FALSE(Has(line, "damaged")) << line;
    EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(), "went on"), r.outputLines.end()) << r.Describe();
}

TEST_F(FileReports, OutputAndInputRecordingFilesThatCannotBeOpenedAreNamed) {
    const fs::path package = WritePackage(RoomGame("Files", ""));
    const std::string missing = (dir() / "no-such-folder").string();
    const RunResult r = RunRaw({"-game", package.string(), "-headless", "-output", missing + "/out.txt", "-debugoutput",
                                missing + "/debug.txt", "-playback", missing + "/input.rec"});
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    for (const std::string& line : {missing + "/out.txt: cannot open the file of -output: No such file or directory",
                                    missing + "/debug.txt: cannot open the file of -debugoutput: No such file or directory",
                                    missing + "/input.rec: cannot open the input recording of -playback: No such file or directory"})
        EXPECT_TRUE(Has(r.stderrText, line + "\n")) << line << "\n" << r.stderrText;
    // Once for each file, not once for each lost line.
    EXPECT_EQ(r.stderrText.find(missing + "/out.txt:"), r.stderrText.rfind(missing + "/out.txt:"));

    const RunResult record = RunGame(package, {"-record", missing + "/made.rec"});
    EXPECT_TRUE(Has(record.stderrText, missing + "/made.rec: cannot open the input recording of -record: No such file or directory"))
        << record.stderrText;
}

TEST_F(FileReports, APlaybackFileTheRunnerDidNotRecordIsRefusedAndNotPlayed) {
    // A game that prints the key it sees held after one step: a played file would press keys.
    const std::string step = Show(Str("held")) + Show(Call("keyboard_check", {Int(65)})) + Drop(Call("game_end"));
    const fs::path package =
        WritePackage(MiniPackage("Replay").Rooms("r0").Text() + "OBJT\n object o\n" + Event("step", step) +
                     " end\nend\nROOM\n room r0\n  instance 0 0 o\n end\nend\n");
    std::vector<char> noise(3034 * 3);
    std::mt19937 random(56);
    for (char& c : noise) c = char(random());
    std::ofstream(dir() / "noise.rec", std::ios::binary).write(noise.data(), std::streamsize(noise.size()));
    const RunResult played = RunWindowed(package, {"-playback", (dir() / "noise.rec").string()});
    EXPECT_TRUE(played.ExitedWith(0)) << played.Describe();
    EXPECT_TRUE(Has(played.stderrText, (dir() / "noise.rec").string() +
                                           ": not an input recording made with -record: the game runs without -playback\n"))
        << played.stderrText;
    const auto held = std::find(played.outputLines.begin(), played.outputLines.end(), "held");
    ASSERT_NE(held, played.outputLines.end()) << played.Describe();
    EXPECT_EQ(held + 1 != played.outputLines.end() ? held[1] : "", "0") << played.Describe();

    // A recording the runner made plays back without a word.
    const RunResult recorded = RunWindowed(package, {"-record", (dir() / "made.rec").string()});
    ASSERT_TRUE(recorded.ExitedWith(0)) << recorded.Describe();
    const RunResult replayed = RunWindowed(package, {"-playback", (dir() / "made.rec").string()});
    EXPECT_TRUE(replayed.ExitedWith(0)) << replayed.Describe();
    EXPECT_FALSE(Has(replayed.stderrText, "made.rec")) << replayed.stderrText;
}

}  // namespace
