// The demo game as `./build.sh run` plays it: corvane started without -game picks data.win beside
// itself, opens its window, greets, draws the room, the sprites and the text, and ends like a
// closed window.
#include <algorithm>
#include <csignal>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using DemoGame = E2ETest;

struct Box {
    int x0, y0, x1, y1;  // x1, y1 excluded
};

// Pixels of the box whose colour (0xAABBGGRR) passes the test.
template <typename Test>
int CountPixels(const PamImage& image, Box box, Test test) {
    int count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) count += test(image.At(x, y)) ? 1 : 0;
    return count;
}

uint32_t Red(uint32_t c) { return c & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }

TEST_F(DemoGame, RunsFromDataWinBesideTheRunnerAndShowsSpritesAndText) {
    const fs::path package = fs::path(CORVANE_BINARY).parent_path() / "data.win";
    ASSERT_TRUE(fs::exists(package)) << package;
    const fs::path frame = dir() / "frame.pam";
    RunOptions options;
    options.env = {"SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2",
                   "CORVANE_TEST_CAPTURE=5:" + frame.string()};
    // The demo never ends by itself: it is closed soon after the frame is captured (a PAM file
    // begins "P7"), however long a busy machine takes to get there.
    options.signalAfterMs = 500;
    options.signalNumber = SIGTERM;
    options.signalAfterFile = frame;
    options.signalAfterText = "P7";
    options.timeoutSeconds = 90;
    const RunResult r = RunRaw({"-noaudio", "-output", (dir() / "out.txt").string(), "-debugoutput",
                                (dir() / "debug.txt").string()},
                               options);
    // It ends as a closed window does (0); under the sanitizers on a busy machine the tear-down
    // may outlast the signal's grace, which ends the process with the shell's code for it.
    ASSERT_TRUE(r.ExitedWith(0) || r.ExitedWith(128 + SIGTERM)) << r.Describe();
    EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(), "Hello from the Corvane demo"),
              r.outputLines.end())
        << r.Describe();
    EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(), "fib(20) = 6765"), r.outputLines.end())
        << r.Describe();

    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << "no capture of frame 5";
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    const uint32_t room = 0xFF603010u;
    EXPECT_EQ(image.At(40, 240), room) << "the room colour";
    // Five frames in, the ball (3 pixels a step from x 320) and the upper gem (2 pixels a step
    // down from y 120) still cover these points.
    EXPECT_NE(image.At(335, 240), room) << "the ball";
    // The block at (570, 240) turned 10 degrees: its face towards the viewer takes most of the
    // light, green above the other channels (the faces turned away are the dim ambient blue).
    const uint32_t block = image.At(570, 240);
    EXPECT_TRUE(Green(block) > Red(block) + 0x20 && Green(block) > Blue(block) + 0x20)
        << std::hex << block << ": the lit block";
    // The vector diamond's centre at (60, 60): the orange of its gradient's first colour.
    const uint32_t diamond = image.At(60, 60);
    EXPECT_TRUE(Red(diamond) >= 0xC0 && Green(diamond) >= 0x60 && Blue(diamond) < 0x60)
        << std::hex << diamond << ": the diamond";
    // The skeleton banner at (560, 80), four times its 16 x 8 page: red flag half on the left,
    // green on the right (its wave turns it only a few degrees by then).
    EXPECT_EQ(image.At(545, 80), 0xFF2020FFu) << std::hex << image.At(545, 80) << ": the banner's red half";
    EXPECT_EQ(image.At(575, 80), 0xFF40E020u) << std::hex << image.At(575, 80) << ": the banner's green half";
    const uint32_t gem = image.At(160, 128);
    EXPECT_TRUE(Red(gem) >= 0x90 && Blue(gem) < 0x80) << std::hex << gem << ": the gem's gold";
    // The yellow title at the top centre, and nowhere in the middle of the room.
    const auto yellow = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) < 0x40; };
    EXPECT_GT(CountPixels(image, {240, 8, 400, 40}, yellow), 20) << "the title";
    EXPECT_EQ(CountPixels(image, {0, 100, 640, 400}, yellow), 0);
    // The white counter line at the bottom left.
    const auto white = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; };
    EXPECT_GT(CountPixels(image, {8, 440, 320, 476}, white), 20) << "the counter line";
    // The health bar above it, still full: green inside its black border.
    const uint32_t bar = image.At(116, 426);
    EXPECT_TRUE(Green(bar) > 0xE0 && Red(bar) < 0x20 && Blue(bar) < 0x20) << std::hex << bar << ": the health bar";
    EXPECT_EQ(image.At(16, 420) & 0xFFFFFFu, 0u) << "its border";
}

}  // namespace
