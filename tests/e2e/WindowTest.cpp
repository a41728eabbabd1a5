// A run with a window (not headless) on the offscreen video driver: the window and the graphics
// device come up, frames are presented, and a quit request ends the run normally; the window's
// sizes through fullscreen and display resets.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using WindowRun = E2ETest;

std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    auto first = std::find(lines.begin(), lines.end(), from);
    auto last = std::find(first, lines.end(), to);
    if (first == lines.end() || last == lines.end()) return {};
    return {first + 1, last};
}

// Code that prints "seen W x H full F" of the window as the game reads it.
std::string ShowWindowSize() {
    using namespace game_text;
    const auto then = [](const std::string& value) { return Call("string", {value}) + "add.v.v\n"; };
    return Show(Str("seen ") + then(Call("window_get_width")) + then(Str(" x ")) + then(Call("window_get_height")) +
                then(Str(" full ")) + then(Call("window_get_fullscreen")));
}

// A one-room game of the given header lines whose one instance counts its steps in global.n and runs
// step at each.
std::string SteppingGame(const std::string& name, const std::vector<std::string>& header, const std::string& step) {
    using namespace game_text;
    MiniPackage package(name);
    package.Rooms("r0");
    for (const std::string& line : header) package.Header(line);
    return package.Text() + "OBJT\n object oMain\n" + Event("create", SetGlobal("n", Int(0))) +
           Event("step", Increment("n") + step) +
           " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

// The "seen" lines of a run (the display's own log lines have no line break of their own: the
// game's text ends the line).
std::vector<std::string> SeenLines(const RunResult& r) {
    std::vector<std::string> seen;
    for (const std::string& line : r.outputLines)
        if (const size_t at = line.find("seen "); at != std::string::npos) seen.push_back(line.substr(at));
    return seen;
}

TEST_F(WindowRun, OpensTheWindowAndTheDeviceAndEndsCleanlyOnQuit) {
    std::string text = game_text::Package("WindowGame", "", "", "");
    text.replace(text.find("    rooms 0\n"), 0, "    size 320 240\n    display \"Window Game\"\n");
    const fs::path game = WritePackage(text);
    RunOptions options;
    // SIGTERM arrives as the window system's quit, once the main loop presents frames: the third
    // frame's capture is written then. The first frame builds the device's shaders, which takes
    // seconds on a loaded machine; a quit sent into it would outlast the quit's grace period.
    const fs::path presented = dir() / "presented.pam";
    options.env = {"SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2",
                   "CORVANE_TEST_CAPTURE=3:" + presented.string()};
    options.signalAfterMs = 200;
    options.signalAfterFile = presented;
    options.signalAfterText = "ENDHDR";
    // Only a hung run waits this long: start-up under the sanitizers on a busy machine is slow.
    options.timeoutSeconds = 90;
    const RunResult r = RunRaw({"-game", game.string(), "-output", (dir() / "out.txt").string(), "-debugoutput",
                                (dir() / "debug.txt").string()},
                               options);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The pads' lines come with the window: their objects first, their table after it.
    std::vector<std::string> window = Between(r.debugLines, "Create Window", "Init Graphics");
    const auto padLine = [](const std::string& line) {
        return line.starts_with("GAMEPAD: ");
    };
    EXPECT_TRUE(std::all_of(window.begin(), window.begin() + std::min<size_t>(8, window.size()), padLine))
        << r.Describe();
    std::erase_if(window, padLine);
    EXPECT_EQ(window, (std::vector<std::string>{"AdjustWindowRectEx", "RegisterClassEx", "CreateWindowEx"}))
        << r.Describe();
    const bool device = std::count(r.outputLines.begin(), r.outputLines.end(), "DirectX11: Using warp device") +
                            std::count(r.outputLines.begin(), r.outputLines.end(), "DirectX11: Using hardware device") ==
                        1;
    EXPECT_TRUE(device) << r.Describe();
    for (const std::string& line : r.outputLines) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
}

// A game made fullscreen at 320 x 240 leaves fullscreen in its first step: the window takes the
// game's own size, not the screen's that a late size event of the fullscreen window reported. A
// size the game then sets stays through a display reset. Then, as an options menu does, it goes
// fullscreen and asks for a size in one step, in either order: leaving fullscreen later, the window
// comes back at the size asked for, not at the size it had before.
TEST_F(WindowRun, TheWindowKeepsTheGamesSizesThroughFullscreenAndDisplayResets) {
    using namespace game_text;
    const std::string size = ShowWindowSize();
    const auto full = [](int on) { return Drop(Call("window_set_fullscreen", {Int(on)})); };
    const auto sized = [](int w, int h) { return Drop(Call("window_set_size", {Int(w), Int(h)})); };
    const std::string step =
        When("n", 1, "leave", full(0)) +
        When("n", 20, "sized", size + Drop(Call("window_set_rectangle", {Int(10), Int(10), Int(400), Int(300)}))) +
        When("n", 35, "reset", size + Drop(Call("display_reset", {Int(0), Int(0)}))) +
        When("n", 40, "both", size + full(1) + sized(360, 240)) + When("n", 45, "back", full(0)) +
        When("n", 60, "other", size + sized(320, 200) + full(1)) + When("n", 65, "again", full(0)) +
        When("n", 80, "end", size + Drop(Call("game_end")));
    const RunResult r = RunWindowed(WritePackage(SteppingGame("Sizes", {"size 320 240", "flags 1"}, step)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(SeenLines(r),
              (std::vector<std::string>{"seen 320 x 240 full 0", "seen 400 x 300 full 0", "seen 400 x 300 full 0",
                                        "seen 360 x 240 full 0", "seen 320 x 200 full 0"}))
        << r.Describe();
}

}  // namespace
