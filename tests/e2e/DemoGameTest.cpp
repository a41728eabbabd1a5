// The demo game as `./build.sh run` plays it: corvane started without -game picks data.win beside
// itself, opens its window, greets, draws the room, the sprites and the text, goes on to its second
// room by itself (crates falling in a physics world, sparks where they land, an emblem drawn
// through a game shader and again after shader_reset), and ends like a closed window.
#include <algorithm>
#include <cmath>
#include <csignal>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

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

bool Printed(const RunResult& r, const std::string& line) {
    return std::find(r.outputLines.begin(), r.outputLines.end(), line) != r.outputLines.end();
}

class DemoGame : public E2ETest {
protected:
    // Runs the demo as `./build.sh run` does, windowed, until the given frame is captured into
    // dir()/frame.pam.
    RunResult RunDemo(int frameNumber) {
        const fs::path frame = dir() / "frame.pam";
        const fs::path package = fs::path(CORVANE_BINARY).parent_path() / "data.win";
        EXPECT_TRUE(fs::exists(package)) << package;
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2",
                       "CORVANE_TEST_CAPTURE=" + std::to_string(frameNumber) + ":" + frame.string()};
        // The demo never ends by itself: it is closed soon after the frame is captured (a PAM file
        // begins "P7"), however long a busy machine takes to get there.
        options.signalAfterMs = 500;
        options.signalNumber = SIGTERM;
        options.signalAfterFile = frame;
        options.signalAfterText = "P7";
        options.timeoutSeconds = 120;
        const RunResult r = RunRaw(
            {"-noaudio", "-output", (dir() / "out.txt").string(), "-debugoutput", (dir() / "debug.txt").string()},
            options);
        // It ends as a closed window does, however long a busy machine takes to tear it down.
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
};

TEST_F(DemoGame, RunsFromDataWinBesideTheRunnerAndShowsSpritesAndText) {
    const RunResult r = RunDemo(5);
    EXPECT_TRUE(Printed(r, "Hello from the Corvane demo")) << r.Describe();
    EXPECT_TRUE(Printed(r, "fib(20) = 6765")) << r.Describe();

    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok && image.width == 640 && image.height == 480) << "no 640 x 480 capture of frame 5";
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
    // The health bar above it (16, 420 to 216, 432), still full: green to its corner pixel, and its
    // black border along its edges, lit on the row above and the column left of it.
    for (const auto& [x, y] : {std::pair{116, 426}, {16, 420}}) {
        const uint32_t bar = image.At(x, y);
        EXPECT_TRUE(Green(bar) > 0xE0 && Red(bar) < 0x20 && Blue(bar) < 0x20) << std::hex << bar << ": the health bar";
    }
    EXPECT_EQ(image.At(116, 419) & 0xFFFFFFu, 0u) << "its border above it";
    EXPECT_EQ(image.At(15, 426) & 0xFFFFFFu, 0u) << "its border left of it";
}

// The second room, entered by itself three seconds in (frame 181): the three crates placed in it
// land about 40 frames later, each setting off its sparks, and the emblem is drawn through the game
// shader on the left and with the built-in shaders on the right.
TEST_F(DemoGame, TheSecondRoomDropsCratesWithSparksAndShadesTheEmblem) {
    const RunResult r = RunDemo(235);
    EXPECT_TRUE(Printed(r, "Runs so far: 1")) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "Demo" / "demo.ini"), "[demo]\r\nruns=\"1.000000\"\r\n")
        << "the run counter saved in the save area";
    EXPECT_TRUE(Printed(r, "Room 2: physics, particles and a shader")) << r.Describe();
    EXPECT_TRUE(Printed(r, "landed")) << r.Describe();

    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok && image.width == 640 && image.height == 480) << "no 640 x 480 capture of frame 235";
    // The crates (crate.png's wood) at rest on the ground, whose top is at y 420.
    const auto wood = [](uint32_t c) { return c == 0xFF4884C0u; };
    EXPECT_GT(CountPixels(image, {200, 380, 460, 420}, wood), 600) << "three crates on the ground";
    EXPECT_EQ(CountPixels(image, {0, 420, 640, 480}, wood), 0) << "none sunk into it";
    EXPECT_EQ(image.At(320, 450), 0xFF404040u) << "the ground";
    // Their sparks: bright yellow stars above them.
    const auto spark = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0xB0 && Blue(c) < 0x80; };
    EXPECT_GT(CountPixels(image, {150, 300, 500, 420}, spark), 40) << "the sparks";

    // The emblem as it is (after shader_reset), centred on (440, 150): red, green, blue and yellow
    // quarters.
    EXPECT_EQ(image.At(424, 134), 0xFF2828E6u) << std::hex << image.At(424, 134) << ": the plain red quarter";
    EXPECT_EQ(image.At(456, 166), 0xFF28D2F0u) << std::hex << image.At(456, 166) << ": the plain yellow quarter";
    // Through shTint, centred on (200, 150): each quarter's texels in grey (so they are read from
    // the sprite's own texture, bound where the shader's cv_BaseTexture is) times the gold tint
    // (1, 0.8, 0.45) the uniform gives.
    double brightness[4];
    const int quarters[4][2] = {{184, 134}, {216, 134}, {184, 166}, {216, 166}};  // red, green, blue, yellow
    for (int q = 0; q < 4; ++q) {
        const uint32_t c = image.At(quarters[q][0], quarters[q][1]);
        brightness[q] = Red(c);
        ASSERT_GT(Red(c), 0x10u) << std::hex << c;
        EXPECT_NEAR(double(Green(c)) / Red(c), 0.8, 0.06) << std::hex << c << ": quarter " << q;
        EXPECT_NEAR(double(Blue(c)) / Red(c), 0.45, 0.06) << std::hex << c << ": quarter " << q;
    }
    // Grey levels of the texels: yellow 0.78, green 0.53, red 0.38, blue 0.37.
    EXPECT_GT(brightness[3], brightness[1] + 20) << "yellow above green";
    EXPECT_GT(brightness[1], brightness[0] + 20) << "green above red";
    EXPECT_NEAR(brightness[0], brightness[2], 6) << "red and blue alike";
}

}  // namespace
