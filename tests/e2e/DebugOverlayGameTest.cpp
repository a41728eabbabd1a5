// The debug overlay and the audio overlays over a real run's presented frame (the test capture),
// and the frame-rate block at shutdown. End to end because the overlay draws at the scene's end of
// the real main loop, switched by the command line, the built-ins and the audio system's state.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using namespace audio_game;

// A 320 x 240 game that draws a filled rectangle low in the room and ends from its alarm after
// the given number of steps; create adds its own code.
std::string OverlayGame(const std::string& create, int frames = 4) {
    return MiniPackage("Overlay").Display("Overlay").Header("size 320 240").Rooms("r0").Text() +
           "OBJT\n object oMain\n" +
           Event("create", create + Drop(Call("alarm_set", {Int(0), Int(frames)}))) +
           Event("alarm 0", Drop(Call("game_end"))) +
           Event("draw", Drop(Call("draw_rectangle", {Int(40), Int(150), Int(120), Int(200), Int(0)}))) +
           " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

// Rows [from, to) in which the two images differ somewhere.
int DifferingRows(const PamImage& a, const PamImage& b, int from, int to) {
    int rows = 0;
    for (int y = from; y < to; ++y) {
        bool differs = false;
        for (int x = 0; x < a.width && !differs; ++x) differs = a.At(x, y) != b.At(x, y);
        rows += differs ? 1 : 0;
    }
    return rows;
}

// Rows [from, to) that hold a pixel other than the room's colour.
int DrawnRows(const PamImage& image, int from, int to) {
    const uint32_t background = image.At(image.width - 1, image.height - 1);
    int rows = 0;
    for (int y = from; y < to && y < image.height; ++y) {
        bool drawn = false;
        for (int x = 0; x < image.width && !drawn; ++x) drawn = image.At(x, y) != background;
        rows += drawn ? 1 : 0;
    }
    return rows;
}

class DebugOverlayGame : public E2ETest {
protected:
    // A windowed run without audio. "-debug" counts only while no game file is known, so the
    // runner is a copy with no data.win beside it and the option comes before "-game".
    RunResult Windowed(const fs::path& package, bool debug, const std::vector<std::string>& env = {}) {
        const fs::path runner = dir() / "bin" / "corvane";
        if (!fs::exists(runner)) {
            fs::create_directories(runner.parent_path());
            fs::copy_file(CORVANE_BINARY, runner);
        }
        std::vector<std::string> args{"-noaudio", "-game", package.string(), "-output", (dir() / "out.txt").string(),
                                      "-debugoutput", (dir() / "debug.txt").string()};
        if (debug) args.insert(args.begin(), "-debug");
        fs::remove(dir() / "out.txt");
        RunOptions options;
        options.workDir = dir();
        options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string(),
                       "SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        RunResult r = Harness_Run(runner.string(), args, options);
        r.outputLines = Harness_ReadOutputLines(dir() / "out.txt");
        return r;
    }
    // A presented frame of a windowed run.
    PamImage Frame(const std::string& game, bool debug, const std::string& name, bool audio = false, int frame = 2) {
        const fs::path file = dir() / (name + ".pam");
        const std::vector<std::string> env{"CORVANE_TEST_CAPTURE=" + std::to_string(frame) + ":" + file.string()};
        const fs::path package = WritePackage(game, name + ".win");
        m_last = audio ? RunWithAudio(package, {}, env) : Windowed(package, debug, env);
        EXPECT_TRUE(m_last.ExitedWith(0)) << m_last.Describe();
        const PamImage image = Harness_ReadPam(file);
        EXPECT_TRUE(image.ok) << name << "\n" << m_last.Describe();
        return image;
    }
    RunResult m_last;
};

TEST_F(DebugOverlayGame, DebugDrawsTheBarsAndRateLineOverTheTopRowsOnly) {
    const PamImage plain = Frame(OverlayGame(""), false, "plain");
    const PamImage debug = Frame(OverlayGame(""), true, "debug");
    const PamImage hidden = Frame(OverlayGame(Drop(Call("show_debug_overlay", {Int(0)}))), true, "hidden");
    ASSERT_TRUE(plain.ok && debug.ok && hidden.ok);
    EXPECT_GE(DifferingRows(plain, debug, 0, 21), 10) << "the rate line and the bars";
    EXPECT_EQ(DifferingRows(plain, debug, 21, plain.height), 0) << "the game's own picture below them";
    EXPECT_EQ(DifferingRows(plain, hidden, 0, plain.height), 0) << "show_debug_overlay(false) removes the bars";
}

// The block at shutdown holds the run's figures: untouched by a run of fewer than 101 frames, taken
// from the frames after the 101st by a longer one (the shutdown frees the overlay before the
// display closes and logs them).
TEST_F(DebugOverlayGame, ShutdownLogsTheFrameRatesOfTheRun) {
    const std::string rule(63, '-');
    const std::string untouched = "2147483647, -2147483648, 30";
    const struct {
        bool debug;
        int frames;
    } cases[] = {{false, 4}, {true, 4}, {false, 110}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.debug ? "-debug" : "no overlay") + ", frames " + std::to_string(c.frames));
        const RunResult r = Windowed(WritePackage(OverlayGame("", c.frames)), c.debug);
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const std::vector<std::string> lines = Harness_ReadLines(dir() / "out.txt");
        const auto heading = std::find(lines.begin(), lines.end(), "minFPS, maxFPS, avgFPS");
        ASSERT_TRUE(heading != lines.end() && heading != lines.begin() && lines.end() - heading >= 3) << r.Describe();
        EXPECT_EQ(heading[-1], rule);
        EXPECT_EQ(heading[2], rule);
        if (c.frames < 101) {
            EXPECT_EQ(heading[1], untouched);
        } else {
            int minimum = 0, maximum = 0, average = 0;
            ASSERT_EQ(std::sscanf(heading[1].c_str(), "%d, %d, %d", &minimum, &maximum, &average), 3) << heading[1];
            EXPECT_GT(minimum, 0) << heading[1];
            EXPECT_LE(minimum, maximum) << heading[1];
        }
        EXPECT_EQ(std::find(r.outputLines.begin(), r.outputLines.end(), rule), r.outputLines.end())
            << "the game's printed lines leave the block out";
    }
}

class AudioOverlayGame : public DebugOverlayGame {
protected:
    std::string Sounds() {
        EXPECT_TRUE(OggTone(dir() / "tone.ogg", 440, 3.0, 44100, 1));
        EXPECT_TRUE(OggTone(dir() / "other.ogg", 660, 3.0, 44100, 1));
        return "SOND\n sound tone kind compressed\n sound other kind compressed\nend\nAUDO\n file " +
               (dir() / "tone.ogg").string() + "\n file " + (dir() / "other.ogg").string() + "\nend\n";
    }
    PamImage Audio(const std::string& roomCode, const std::string& name) {
        return Frame(AudioGame(Sounds(), roomCode, EndAfter(12)), false, name, true, 6);
    }
};

TEST_F(AudioOverlayGame, TheSourceRowsShowWhileASoundPlays) {
    const std::string debugOn = Drop(Call("audio_debug", {Int(1)}));
    const PamImage silent = Audio(debugOn, "silent");
    const PamImage playing =
        Audio(debugOn + Drop(Call("audio_play_sound", {Int(0), Int(1), Int(1)})), "playing");
    ASSERT_TRUE(silent.ok && playing.ok);
    EXPECT_EQ(DrawnRows(silent, 0, silent.height), 0) << "no source plays: nothing is drawn";
    EXPECT_EQ(DrawnRows(playing, 0, 99), 0);
    EXPECT_GE(DrawnRows(playing, 99, 116), 12) << "one source's row from y 100";
    EXPECT_EQ(DrawnRows(playing, 117, playing.height), 0) << "and no other";
}

TEST_F(AudioOverlayGame, TheSyncGroupOverlayShowsTheChosenGroup) {
    const std::string made = SetGlobal("g", Call("audio_create_sync_group", {Int(1)}));
    const PamImage destroyed = Audio(made + Drop(Call("audio_destroy_sync_group", {Global("g")})) +
                                         Drop(Call("audio_sync_group_debug", {Global("g")})),
                                     "destroyed");
    // Chosen first, destroyed afterwards: the overlay still names it and shows the count line.
    const PamImage chosenThenDestroyed = Audio(made + Drop(Call("audio_sync_group_debug", {Global("g")})) +
                                                   Drop(Call("audio_destroy_sync_group", {Global("g")})),
                                               "chosen then destroyed");
    const PamImage playing = Audio(made + Drop(Call("audio_play_in_sync_group", {Global("g"), Int(0)})) +
                                       Drop(Call("audio_play_in_sync_group", {Global("g"), Int(1)})) +
                                       Drop(Call("audio_start_sync_group", {Global("g")})) +
                                       Drop(Call("audio_sync_group_debug", {Global("g")})),
                                   "group");
    ASSERT_TRUE(destroyed.ok && chosenThenDestroyed.ok && playing.ok);
    for (const PamImage* image : {&destroyed, &chosenThenDestroyed}) {
        EXPECT_GE(DrawnRows(*image, 99, 116), 10) << "the count line";
        EXPECT_EQ(DrawnRows(*image, 116, image->height), 0) << "only the count line";
    }

    EXPECT_GE(DrawnRows(playing, 99, 116), 10) << "the header";
    EXPECT_EQ(DrawnRows(playing, 117, 129), 0);
    bool secondBar = false;  // the first bar carries the queued-buffers line; the second is bare
    for (int x = 150; x < 210; ++x) secondBar = secondBar || playing.At(x, 137) == 0xFFFFFFFFu;
    EXPECT_TRUE(secondBar) << "the buffer bars, 105 apart from x 10";
    EXPECT_GE(DrawnRows(playing, 159, 191), 24) << "one line per track";
    EXPECT_EQ(DrawnRows(playing, 192, playing.height), 0);
}

}  // namespace
