// Runs the real corvane binary on packages built with the package writer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;        // 0..255 when the process exited
    int signal = 0;           // the signal that killed it, 0 when it exited
    bool timedOut = false;
    std::string stdoutText;
    std::string stderrText;
    std::vector<std::string> outputLines;  // the -output file, without the pad-table lines
    std::vector<std::string> debugLines;   // the -debugoutput file

    // Exited by itself (no signal, no timeout) with the given code.
    bool ExitedWith(int code) const { return signal == 0 && !timedOut && exitCode == code; }
    std::string Describe() const;
};

struct RunOptions {
    std::filesystem::path workDir;            // the child's working directory
    std::vector<std::string> env;             // extra NAME=value pairs
    double timeoutSeconds = 30;
    int signalAfterMs = -1;                   // send SIGTERM after this long (tests of the quit path)
    int signalNumber = 15;                    // the signal sent then (SIGTERM)
    int secondSignal = 0;                     // when not 0, sent secondSignalAfterMs after the first
    int secondSignalAfterMs = 0;
    // When set, the second signal's delay counts from the moment this file gains a line holding
    // secondSignalAfterText after the first signal was sent.
    std::filesystem::path secondSignalAfterFile;
    std::string secondSignalAfterText;
    // When set, the SIGTERM delay counts from the moment this file gains a line holding
    // signalAfterText (text it held before the run does not count), so a slow start-up on a busy
    // machine is not cut short. A run that never writes it is left to end by itself or time out.
    std::filesystem::path signalAfterFile;
    std::string signalAfterText;
    // When set, the program runs under this one (its path, then its arguments before the program's,
    // as `timeout -s TERM 60`), and the signals above go to it.
    std::vector<std::string> supervisor;
};

// How the pad table's line begins ("Attempting to set gamepadcount to %d"): the runner writes it on
// the output console at every start and end, and RunResult::outputLines leaves it out.
constexpr char kPadTableLine[] = "Attempting to set gamepadcount to ";
// The frame-rate block the runner writes at display shutdown begins with these two lines.
constexpr char kFpsRuleLine[] = "---------------------------------------------------------------";
constexpr char kFpsHeadingLine[] = "minFPS, maxFPS, avgFPS";

// Runs a program with arguments; never throws; kills it after the timeout.
RunResult Harness_Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

std::vector<std::string> Harness_ReadLines(const std::filesystem::path& file);
// The lines of an -output file without the pad-table lines and the frame-rate block: what the game
// printed.
std::vector<std::string> Harness_ReadOutputLines(const std::filesystem::path& file);
// The text of an -output file without the pad-table lines and the frame-rate block.
std::string Harness_ReadOutputFile(const std::filesystem::path& file);
std::string Harness_ReadFile(const std::filesystem::path& file);

// A PAM image as the test capture writes it (CORVANE_TEST_CAPTURE=<frame>:<file>).
struct PamImage {
    bool ok = false;  // the file exists and its header and size agree
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::string tupleType;
    std::vector<uint8_t> pixels;  // rows top first, depth bytes a pixel

    // The pixel at (x, y) as 0xAABBGGRR (red in the low byte), for RGB_ALPHA images.
    uint32_t At(int x, int y) const;
};
PamImage Harness_ReadPam(const std::filesystem::path& file);

// The samples of a PCM WAV file (plain or extensible header with the PCM subformat), 8 or 16
// bits, as numbers from -1 to 1 with the channels interleaved. ok is false when the file is not
// such a WAV file.
struct WavData {
    bool ok = false;
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    std::vector<double> samples;
};
WavData Harness_ReadWav(const std::filesystem::path& file);

// A fresh folder per test, with its own save area (XDG_DATA_HOME) and temp folder.
class E2ETest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a package from its text description into dir()/name, with the files that go beside
    // it (audio groups); fails the test on errors.
    std::filesystem::path WritePackage(const std::string& text, const std::string& name = "game.win");
    // Runs corvane -game <package> -headless -output out.txt -debugoutput debug.txt <extra>.
    RunResult RunGame(const std::filesystem::path& package, const std::vector<std::string>& extra = {},
                      double timeoutSeconds = 30);
    // For games that run on after their start-up code: runs as RunGame does, then quits the game
    // like a closed window after quitAfterMs.
    RunResult RunUntilQuit(const std::filesystem::path& package, int quitAfterMs = 1500,
                           const std::vector<std::string>& env = {});
    // A game that saves, run until it quits, then a new process of it that loads what it saved: the
    // save area starts empty, and out.txt holds each run's own lines.
    struct SaveAndLoad {
        RunResult saving;
        RunResult loading;
    };
    SaveAndLoad RunSavingThenLoading(const std::filesystem::path& package, int quitAfterMs);
    // Runs the game in a window on the offscreen video driver, without audio, writing out.txt and
    // debug.txt afresh; extra arguments and NAME=value environment entries are added.
    RunResult RunWindowed(const std::filesystem::path& package, const std::vector<std::string>& extra = {},
                          const std::vector<std::string>& env = {});
    // Runs the game as RunWindowed does, with audio on: the environment picks the audio back end
    // (the suite's default is OpenAL Soft's null back end).
    RunResult RunWithAudio(const std::filesystem::path& package, const std::vector<std::string>& extra = {},
                           const std::vector<std::string>& env = {});
    // Runs corvane with exactly these arguments, in dir(), with the test's environment.
    RunResult RunRaw(const std::vector<std::string>& args, RunOptions options = {});
    // Runs as RunRaw does a copy of corvane with no data.win beside it, so that the options that
    // count only while no game file is known ("-debug") take effect.
    RunResult RunLoneRunner(const std::vector<std::string>& args, RunOptions options = {});

    const std::filesystem::path& dir() const { return m_dir; }
    std::filesystem::path saveRoot() const { return m_dir / "xdg-data"; }

private:
    RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, RunOptions options);
    std::filesystem::path m_dir;
};
