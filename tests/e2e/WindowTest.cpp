// A run with a window (not headless) on the offscreen video driver: the window and the graphics
// device come up, frames are presented, and a quit request ends the run normally.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using WindowRun = E2ETest;

std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    auto first = std::find(lines.begin(), lines.end(), from);
    auto last = std::find(first, lines.end(), to);
    if (first == lines.end() || last == lines.end()) return {};
    return {first + 1, last};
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

}  // namespace
