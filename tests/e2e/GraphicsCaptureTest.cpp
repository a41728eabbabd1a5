// The graphics device of a real run: the test capture of a presented frame, the runs that
// present fewer frames than asked for, the frame after a restart, and a game on the no-device path.
#include <algorithm>
#include <chrono>
#include <fstream>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// A 320 x 240 game whose one instance ends the game from its alarm, three steps in.
std::string AlarmGame() {
    return MiniPackage("Capture").Display("Capture").Header("size 320 240").Header("flags 16384").Rooms("r0")
               .Variables({"alarm"}).Text() +
           "OBJT\n object oEnd\n" +
           Event("create", "pushi.e 0\npush.i 3\npop.i.i self.alarm[]\n") +
           Event("alarm 0", Show(Str("alarm")) + Drop(Call("game_end"))) +
           " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oEnd\n end\nend\n";
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using GraphicsCapture = E2ETest;

TEST_F(GraphicsCapture, TheFirstPresentedFrameIsWrittenAsAPamImage) {
    const fs::path game = WritePackage(AlarmGame());
    const RunResult plain = RunWindowed(game);
    ASSERT_TRUE(plain.ExitedWith(0)) << plain.Describe();

    const fs::path first = dir() / "first.pam";
    const RunResult captured = RunWindowed(game, {}, {"CORVANE_TEST_CAPTURE=1:" + first.string()});
    ASSERT_TRUE(captured.ExitedWith(0)) << captured.Describe();
    const PamImage image = Harness_ReadPam(first);
    ASSERT_TRUE(image.ok) << "no readable capture";
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(image.depth, 4);
    EXPECT_EQ(image.maxval, 255);
    EXPECT_EQ(image.tupleType, "RGB_ALPHA");
    EXPECT_EQ(captured.outputLines, plain.outputLines) << "the capture changes no output line";
    EXPECT_TRUE(Contains(captured.outputLines, "alarm")) << captured.Describe();

    // The game presents a handful of frames: a later one is never reached and nothing is written.
    const fs::path late = dir() / "late.pam";
    const RunResult past = RunWindowed(game, {}, {"CORVANE_TEST_CAPTURE=1000:" + late.string()});
    ASSERT_TRUE(past.ExitedWith(0)) << past.Describe();
    EXPECT_FALSE(fs::exists(late));
}

TEST_F(GraphicsCapture, WithoutAGraphicsContextTheGamePlaysOnTheNoDevicePath) {
    const fs::path game = WritePackage(AlarmGame());
    const fs::path file = dir() / "none.pam";
    const RunResult r = RunWindowed(game, {}, {"SDL_VIDEODRIVER=dummy", "CORVANE_TEST_CAPTURE=1:" + file.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "alarm")) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "Failed to create mainwindow")) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Win32 function failed: HRESULT: 0x80004005")) << r.Describe();
    EXPECT_FALSE(fs::exists(file)) << "nothing is presented without a device";
}

TEST_F(GraphicsCapture, TheSplashFillsTheWindowKeepingItsAspect) {
    const fs::path game = WritePackage(AlarmGame());
    // 160 x 60: left half red, right half blue.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x) rgba.insert(rgba.end(), {uint8_t(x < 80 ? 255 : 0), 0, uint8_t(x < 80 ? 0 : 255), 255});
    const std::vector<uint8_t> png = image_fixtures::EncodeRgbaPng(160, 60, rgba);
    std::ofstream(dir() / "splash.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    const fs::path frame = dir() / "splash.pam";
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = RunWindowed(game, {}, {"CORVANE_TEST_CAPTURE=1:" + frame.string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_GE(seconds, 2.0) << "four pauses of half a second";
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok);
    // The image scaled to 320 x 120 between black bands of 60 rows (interiors, not the seams).
    struct Row {
        int x, y;
        uint32_t colour;  // 0xAABBGGRR
    } rows[] = {{10, 10, 0xFF000000}, {300, 59, 0xFF000000}, {10, 180, 0xFF000000}, {160, 230, 0xFF000000},
                {10, 61, 0xFF0000FF}, {150, 178, 0xFF0000FF}, {170, 61, 0xFFFF0000}, {310, 178, 0xFFFF0000}};
    for (const Row& row : rows) EXPECT_EQ(image.At(row.x, row.y), row.colour) << row.x << ", " << row.y;
}

TEST_F(GraphicsCapture, ASplashThatIsNoPngIsReportedAndStartUpGoesOn) {
    const fs::path game = WritePackage(AlarmGame());
    std::ofstream(dir() / "splash.png") << "not an image at all";
    const RunResult r = RunWindowed(game);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "Not a PNG")) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "ReadPNG :: a PNG error occured")) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "alarm")) << r.Describe();
}

// The frame after a game_restart is the restarted game's own. The first run turns on a red fog
// that covers everything (end 1) and asks for the restart in its second step, which draws nothing;
// the restarted game, which finds the file the first run left, has no fog. Both draw white over
// the room: the second presented frame, the first after the restart, is white, not the first
// run's last frame shown once more.
TEST_F(GraphicsCapture, TheFirstFrameAfterARestartIsTheRestartedGames) {
    const std::string start =
        SetGlobal("first", Int(0)) + Call("file_exists", {Str("again")}) + "conv.v.b\nbt restarted\n" +
        SetGlobal("first", Int(1)) + Drop(Call("d3d_set_fog", {Int(1), Int(0x0000FF), Int(0), Int(1)})) +
        Drop(Call("file_text_close", {Call("file_text_open_write", {Str("again")})})) + "restarted:\n";
    const std::string step = Increment("n") +
                             When("first", 1, "run1", When("n", 2, "restart", Drop(Call("game_restart")))) +
                             When("first", 0, "run2", When("n", 3, "finish", Drop(Call("game_end"))));
    const std::string draw = Drop(Call("draw_set_colour", {Int(0xFFFFFF)})) +
                             Drop(Call("draw_rectangle", {Int(0), Int(0), Int(320), Int(240), Int(0)}));
    const std::string game = MiniPackage("Restarted").Header("size 320 240").Rooms("r0").Text() +
                             "OBJT\n object oMain\n" + Event("create", SetGlobal("n", Int(0)) + start) +
                             Event("step", step) + Event("draw", draw) +
                             " end\nend\nROOM\n room r0 size 320 240 colour 0\n  instance 0 0 oMain\n end\nend\n";
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(game), {}, {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(160, 120), 0xFFFFFFFFu) << r.Describe();
}

}  // namespace
