/*
 * Starts a program as a child process, collects what it prints and how it ended, and turns the
 * files it leaves behind into lines, pixels or samples a test can compare. The fixture gives each
 * test its own directory; packages are written there, and the run helpers differ mainly in the
 * arguments and environment they build before going through RunProgram to Harness_Run. The game's
 * output and debug logs pass through out.txt and debug.txt in that directory, so a run's arguments
 * must name those two files for outputLines and debugLines to be filled. The readers signal bad
 * input by a result whose ok was never set, not by an exception.
 */
#include "Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "packwriter/PackageText.h"

namespace fs = std::filesystem;

std::string RunResult::Describe() const {
    std::ostringstream out;
    out << "exit=" << exitCode << " signal=" << signal << " timedOut=" << timedOut << "\n--- stdout\n"
        << stdoutText << "\n--- stderr\n" << stderrText << "\n--- output file\n";
    for (const auto& l : outputLines) out << l << "\n";
    out << "--- debug file\n";
    for (const auto& l : debugLines) out << l << "\n";
    return out.str();
}

// Forks, execs and then serves both pipes from one loop that also keeps the signal and timeout
// clocks. Reading while the child runs matters: a child that filled a pipe nobody drained would
// block and never exit.
RunResult Harness_Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the four original descriptors out of the new program; the copies dup2
    // makes on stdout and stderr do not inherit the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        result.stderrText = "pipe failed";
        return result;
    }
    // A supervisor's words come first, so it becomes the program executed and receives the real
    // program and its arguments as its own. The forked pid, and so the signals below, are then the
    // supervisor's.
    std::vector<std::string> argvStore = options.supervisor;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into argvStore, which must not change from here until execv.
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        // The directory changes before execv, so a relative program path is resolved against
        // workDir. _exit leaves without running the exit handlers or flushing the stdio buffers
        // copied from the test process.
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
        // putenv keeps the pointer itself, hence the strdup. A later entry for the same name
        // replaces an earlier one, which the run helpers use to let one list override another.
        for (const auto& e : options.env) putenv(strdup(e.c_str()));
        // execv does not search PATH, so the first word has to be a path.
        execv(argvStore[0].c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its write ends, or read would never report end of file and the loop
    // below would run into the timeout.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto start = std::chrono::steady_clock::now();
    bool termSent = false;
    bool secondSent = false;
    // The SIGTERM clock: from the start, or from the moment the readiness text appears.
    const bool waitsForText = !options.signalAfterFile.empty() && !options.signalAfterText.empty();
    // The file may already hold text from an earlier run. Its size now marks where new text
    // begins, and the search starts there, so an old occurrence does not start the clock. A file
    // that does not exist yet counts as 0 bytes.
    const size_t knownBytes = waitsForText ? Harness_ReadFile(options.signalAfterFile).size() : 0;
    auto signalClock = start;
    bool signalClockRuns = !waitsForText;
    // The second signal's clock: from the first signal, or from its own text's appearance after it.
    const bool secondWaitsForText = !options.secondSignalAfterFile.empty() && !options.secondSignalAfterText.empty();
    size_t secondKnownBytes = 0;
    bool secondClockRuns = true;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // The loop ends when both pipes have reached end of file, not when the child's exit is
    // noticed; the exit status is collected afterwards.
    while (open > 0) {
        const auto now = std::chrono::steady_clock::now();
        double elapsed = std::chrono::duration<double>(now - start).count();
        if (options.signalAfterMs >= 0 && !signalClockRuns) {
            const std::string text = Harness_ReadFile(options.signalAfterFile);
            if (text.size() > knownBytes && text.find(options.signalAfterText, knownBytes) != std::string::npos) {
                signalClockRuns = true;
                signalClock = now;
            }
        }
        const double sinceReady = std::chrono::duration<double>(now - signalClock).count();
        if (options.signalAfterMs >= 0 && signalClockRuns && !termSent && sinceReady * 1000 >= options.signalAfterMs) {
            kill(pid, options.signalNumber);
            termSent = true;
            // From here the same clock measures the delay of the second signal. With
            // secondSignalAfterMs at 100 and no text to wait for, the second one goes out on the
            // first pass at least 100 ms after this moment.
            signalClock = now;
            if (secondWaitsForText) {
                secondKnownBytes = Harness_ReadFile(options.secondSignalAfterFile).size();
                secondClockRuns = false;
            }
        }
        if (termSent && !secondClockRuns) {
            const std::string text = Harness_ReadFile(options.secondSignalAfterFile);
            if (text.size() > secondKnownBytes &&
                text.find(options.secondSignalAfterText, secondKnownBytes) != std::string::npos) {
                secondClockRuns = true;
                signalClock = now;
            }
        }
        if (termSent && secondClockRuns && options.secondSignal != 0 && !secondSent &&
            std::chrono::duration<double>(now - signalClock).count() * 1000 >= options.secondSignalAfterMs) {
            kill(pid, options.secondSignal);
            secondSent = true;
        }
        // The limit counts from the start of the run, whatever the signal clocks do. Output
        // gathered so far stays in the result.
        if (elapsed > options.timeoutSeconds) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        // The 50 ms cap brings a silent child's clocks and text files back for a check about
        // twenty times a second. An interrupted poll returns -1 and simply goes round again.
        if (poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.stdoutText : result.stderrText).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Just one of the two fields is set: a normal exit leaves signal at its default, a death by
    // signal leaves exitCode at its default.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// A file that is missing or cannot be opened reads as an empty string, which the callers treat as
// no text yet or as a failed parse.
std::string Harness_ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses the header as key and value pairs, and sets ok only once the pixel data has exactly the
// size the header promises. A 320 x 240 image of depth 4 needs 307200 bytes after the header; one
// byte fewer or more is refused, as is an unknown header key.
PamImage Harness_ReadPam(const fs::path& file) {
    PamImage image;
    const std::string bytes = Harness_ReadFile(file);
    const size_t end = bytes.find("ENDHDR\n");
    if (bytes.rfind("P7\n", 0) != 0 || end == std::string::npos) return image;
    std::istringstream header(bytes.substr(3, end - 3));
    for (std::string key; header >> key;) {
        if (key == "WIDTH") header >> image.width;
        else if (key == "HEIGHT") header >> image.height;
        else if (key == "DEPTH") header >> image.depth;
        else if (key == "MAXVAL") header >> image.maxval;
        else if (key == "TUPLTYPE") header >> image.tupleType;
        else return image;
    }
    // Skips the seven characters of the end marker, its newline included.
    const size_t data = end + 7;
    const size_t size = size_t(image.width) * size_t(image.height) * size_t(image.depth);
    if (image.width <= 0 || image.height <= 0 || image.depth <= 0 || bytes.size() - data != size) return image;
    image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data), bytes.end());
    image.ok = true;
    return image;
}

// Expects four bytes per pixel and a position inside the image. The first byte lands lowest: FF 00
// 00 FF, opaque red, gives 0xFF0000FF.
uint32_t PamImage::At(int x, int y) const {
    const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A last line without a newline is still returned, and a newline at the very end adds no empty
// line.
std::vector<std::string> Harness_ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(Harness_ReadFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The directory name joins suite, test and process id, so test processes running side by side do
// not share files. A slash, as in parameterised test names, would otherwise split it into nested
// directories. Leftovers under the same name are deleted first.
void E2ETest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    m_dir = fs::temp_directory_path() / ("corvane-e2e-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "xdg-data");
    fs::create_directories(m_dir / "tmp");
}

void E2ETest::TearDown() {
    // A failed test keeps its directory so that its logs and captures can be looked at.
    if (!HasFailure()) fs::remove_all(m_dir);
}

namespace {

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian number by starting at its highest byte: 40 01 becomes 0x01, then 0x0140,
// which is 320. The caller checks that the bytes exist.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

}  // namespace

// Walks the RIFF chunks, takes the format from "fmt " and returns at the first "data" that follows
// it. Samples come out as fractions of full scale, in file order, so the channels stay
// interleaved.
WavData Harness_ReadWav(const fs::path& file) {
    WavData wav;
    const std::string b = Harness_ReadFile(file);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return wav;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string tag = b.substr(at, 4);
        const uint32_t size = Le(b, at + 4, 4);
        const size_t body = at + 8;
        // A header whose sizes were never finished (the writer did not close) names 0 or more.
        const size_t available = std::min<size_t>(size, b.size() - body);
        if (tag == "fmt " && available >= 16) {
            uint32_t format = Le(b, body, 2);
            wav.channels = uint16_t(Le(b, body + 2, 2));
            wav.rate = Le(b, body + 4, 4);
            wav.bits = uint16_t(Le(b, body + 14, 2));
            // The extensible form: its subformat GUID starts with the format code.
            if (format == 0xFFFE && available >= 26) format = Le(b, body + 24, 2);
            // Only plain PCM of 8 or 16 bits is decoded; anything else returns with ok unset.
            if (format != 1 || (wav.bits != 8 && wav.bits != 16) || wav.channels == 0) return wav;
            haveFormat = true;
        } else if (tag == "data" && haveFormat) {
            const size_t step = wav.bits / 8;
            for (size_t i = 0; i + step <= available; i += step) {
                // 8-bit samples are unsigned around 128, so 0 becomes -1.0 and 128 becomes 0.0.
                // 16-bit ones are signed: 16384 becomes 0.5.
                if (wav.bits == 8) wav.samples.push_back((int(uint8_t(b[body + i])) - 128) / 128.0);
                else wav.samples.push_back(int16_t(Le(b, body + i, 2)) / 32768.0);
            }
            wav.ok = true;
            return wav;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body of 5
        // bytes moves on by 6.
        at = body + size + (size & 1);
    }
    return wav;
}

// The pad table's size, logged on the output console as every run starts and ends, is the
// runner's line, not the game's.
namespace {

// The runner's lines that depend on the machine, not the game: the pad-table line and the
// frame-rate block written at display shutdown (a rule, its heading, the figures, a rule).
// Lines keep whatever ending they came with.
std::vector<std::string> WithoutMachineLines(std::vector<std::string> lines) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(kPadTableLine)) continue;
        // The block is dropped only when four lines are there and the first two match, so a rule
        // the game printed itself stays. Adding 3 here and 1 in the loop header passes the whole
        // block.
        if (lines[i].starts_with(kFpsRuleLine) && i + 3 < lines.size() && lines[i + 1].starts_with(kFpsHeadingLine)) {
            i += 3;
            continue;
        }
        kept.push_back(std::move(lines[i]));
    }
    return kept;
}

}  // namespace

std::vector<std::string> Harness_ReadOutputLines(const fs::path& file) {
    return WithoutMachineLines(Harness_ReadLines(file));
}

// Unlike the line reader, this keeps each newline with its line, so the joined result equals the
// file byte for byte apart from the runner's own lines.
std::string Harness_ReadOutputFile(const fs::path& file) {
    const std::string text = Harness_ReadFile(file);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // Without a further newline, find gives npos and the minimum falls back to the last
        // character. For "ab\nc" the pieces are "ab\n" and "c". The loop does not run on empty
        // text, so size() - 1 cannot wrap.
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    std::string kept;
    for (const std::string& line : WithoutMachineLines(std::move(lines))) kept += line;
    return kept;
}

// A package text that fails to build marks the test as failed but does not stop it here. Files the
// build yields besides the package are written next to it.
fs::path E2ETest::WritePackage(const std::string& text, const std::string& name) {
    PackOutput out;
    PackError error;
    EXPECT_TRUE(Pack_Build(text, &out, &error)) << error.ToString();
    fs::path path = m_dir / name;
    WriteBytes(path, out.package);
    for (const auto& [file, bytes] : out.files) WriteBytes(m_dir / file, bytes);
    return path;
}

RunResult E2ETest::RunRaw(const std::vector<std::string>& args, RunOptions options) {
    return RunProgram(CORVANE_BINARY, args, std::move(options));
}

// Runs a copy of the binary from a bin directory of its own, where no neighbour of the built one
// is at hand. The copy is made once per test and reused.
RunResult E2ETest::RunLoneRunner(const std::vector<std::string>& args, RunOptions options) {
    const fs::path runner = m_dir / "bin" / "corvane";
    if (!fs::exists(runner)) {
        fs::create_directories(runner.parent_path());
        fs::copy_file(CORVANE_BINARY, runner);
    }
    return RunProgram(runner.string(), args, std::move(options));
}

RunResult E2ETest::RunProgram(const std::string& program, const std::vector<std::string>& args, RunOptions options) {
    if (options.workDir.empty()) options.workDir = m_dir;
    // Added after the caller's entries, so these two win and the run's data and temporary files
    // stay inside the test directory.
    options.env.push_back("XDG_DATA_HOME=" + (m_dir / "xdg-data").string());
    options.env.push_back("TMPDIR=" + (m_dir / "tmp").string());
    RunResult r = Harness_Run(program, args, options);
    r.outputLines = Harness_ReadOutputLines(m_dir / "out.txt");
    r.debugLines = Harness_ReadLines(m_dir / "debug.txt");
    return r;
}

RunResult E2ETest::RunUntilQuit(const fs::path& package, int quitAfterMs, const std::vector<std::string>& env) {
    RunOptions options;
    options.signalAfterMs = quitAfterMs;
    // The quit comes that long after the game entered its main loop, however long start-up took.
    options.signalAfterFile = m_dir / "debug.txt";
    options.signalAfterText = "Entering main loop.";
    // Start-up under the sanitizers on a busy machine may be slow; only a hung run waits this long.
    options.timeoutSeconds = 90;
    options.env = env;
    return RunRaw({"-game", package.string(), "-headless", "-output", (m_dir / "out.txt").string(), "-debugoutput",
                   (m_dir / "debug.txt").string()},
                  options);
}

// The save directory is emptied before the first run and left alone before the second, which
// therefore starts with whatever the first one saved.
E2ETest::SaveAndLoad E2ETest::RunSavingThenLoading(const fs::path& package, int quitAfterMs) {
    SaveAndLoad runs;
    fs::remove_all(saveRoot());
    fs::remove(m_dir / "out.txt");  // the runner adds to the output file
    runs.saving = RunUntilQuit(package, quitAfterMs);
    fs::remove(m_dir / "out.txt");
    runs.loading = RunUntilQuit(package, quitAfterMs);
    return runs;
}

RunResult E2ETest::RunWindowed(const fs::path& package, const std::vector<std::string>& extra,
                               const std::vector<std::string>& env) {
    std::vector<std::string> args{"-noaudio"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunWithAudio(package, args, env);
}

RunResult E2ETest::RunWithAudio(const fs::path& package, const std::vector<std::string>& extra,
                                const std::vector<std::string>& env) {
    // Both logs go first, so the result holds lines of this run alone even when a test runs
    // several games.
    fs::remove(m_dir / "out.txt");
    fs::remove(m_dir / "debug.txt");
    std::vector<std::string> args{"-game", package.string(), "-output", (m_dir / "out.txt").string(), "-debugoutput",
                                  (m_dir / "debug.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions options;
    options.env = {"SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2"};
    // The caller's entries follow the defaults and override them: passing SDL_VIDEODRIVER=dummy
    // replaces offscreen.
    options.env.insert(options.env.end(), env.begin(), env.end());
    return RunRaw(args, options);
}

// Sends no signal, so the game has to end by itself within the timeout. The logs are not cleared
// beforehand, in contrast to RunWithAudio.
RunResult E2ETest::RunGame(const fs::path& package, const std::vector<std::string>& extra, double timeoutSeconds) {
    std::vector<std::string> args{"-game", package.string(), "-headless", "-output", (m_dir / "out.txt").string(),
                                  "-debugoutput", (m_dir / "debug.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions options;
    options.timeoutSeconds = timeoutSeconds;
    return RunRaw(args, options);
}
