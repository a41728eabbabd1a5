// Keyboard input in a running game: a key the game presses through keyboard_key_press reaches it
// as one pressed step, held steps and one released step; "-record" writes one frame per step and
// "-playback" gives a game that presses nothing the same steps and the same typed text.
#include <string>
#include <utility>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

using InputRun = E2ETest;

constexpr int kSteps = 8;
constexpr int kKeyH = 'H';


// Every step prints pressed, held and released of H; a presser presses H in step 2 and lets go
// in step 4 (the window delivers each in the next step); the game ends in step 8.
std::string Game(bool presses) {
    std::string step = Increment("n");
    if (presses) {
        step += When("n", 2, "press", Drop(Call("keyboard_key_press", {Int(kKeyH)})));
        step += When("n", 4, "release", Drop(Call("keyboard_key_release", {Int(kKeyH)})));
    }
    for (const char* check : {"keyboard_check_pressed", "keyboard_check", "keyboard_check_released"})
        step += Show(Call(check, {Int(kKeyH)}));
    step += When("n", kSteps, "end", Show("pushbltn.v keyboard_string\n") + Drop(Call("game_end")));
    return MiniPackage("Keys")
               .Rooms("r0")
               .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("n", Int(0))))
               .GlobalInit(kGlobalInitEntry)
               .Text() + "OBJT\n object oK\n  event step\n" + step +
           "exit.i\n  end\n end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oK\n end\nend\n";
}

// The printed digits, three per step.
std::vector<std::string> Steps(const RunResult& r) {
    std::vector<std::string> steps;
    std::string digits;
    for (const std::string& line : r.outputLines) {
        if (line != "0" && line != "1") continue;
        digits += line;
        if (digits.size() == 3) steps.push_back(std::exchange(digits, ""));
    }
    return steps;
}

TEST_F(InputRun, RecordedKeysPlayBackOnTheSameSteps) {
    const fs::path recording = dir() / "keys.rec";
    const RunResult recorded = RunWindowed(WritePackage(Game(true), "presser.win"), {"-record", recording.string()});
    ASSERT_TRUE(recorded.ExitedWith(0)) << recorded.Describe();
    const std::vector<std::string> expected = {"000", "000", "110", "010", "001", "000", "000", "000"};
    EXPECT_EQ(Steps(recorded), expected) << recorded.Describe();
    EXPECT_EQ(fs::file_size(recording), kSteps * 3034u);

    const RunResult replayed = RunWindowed(WritePackage(Game(false), "still.win"), {"-playback", recording.string()});
    ASSERT_TRUE(replayed.ExitedWith(0)) << replayed.Describe();
    EXPECT_EQ(Steps(replayed), expected) << replayed.Describe();
    // The typed text comes back with the keys.
    ASSERT_FALSE(recorded.outputLines.empty());
    EXPECT_EQ(recorded.outputLines.back(), "h") << recorded.Describe();  // no shift held
    ASSERT_FALSE(replayed.outputLines.empty());
    EXPECT_EQ(replayed.outputLines.back(), "h") << replayed.Describe();

    const RunResult live = RunWindowed(WritePackage(Game(false), "still.win"));
    ASSERT_TRUE(live.ExitedWith(0)) << live.Describe();
    EXPECT_EQ(Steps(live), std::vector<std::string>(kSteps, "000"));
}

}  // namespace
