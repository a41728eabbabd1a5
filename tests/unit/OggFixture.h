// Ogg Vorbis fixtures: tones encoded by the oggtone tool, run as a process of its own (it links
// the reference encoder, whose names the runner's decoder shares).
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// Runs a program (looked up on PATH) as a process of its own; true when it exited with 0.
inline bool RunTool(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Encodes a tone into path, as a stream of the given serial number; false when the tool failed.
inline bool OggTone(const std::filesystem::path& path, double frequency, double seconds, int rate, int channels,
                    bool damaged = false, int serial = 1) {
    std::vector<std::string> words = {CORVANE_OGGTONE_BINARY, path.string(), std::to_string(frequency),
                                      std::to_string(seconds), std::to_string(rate), std::to_string(channels)};
    if (damaged) words.push_back("damaged");
    words.push_back("serial=" + std::to_string(serial));
    return RunTool(words);
}

// A chained file: a 0.5 s tone and a 3 s tone of other serial numbers joined end to end (44100 Hz
// mono, 154350 sample frames in all); false when a part could not be made.
inline bool OggChain(const std::filesystem::path& path) {
    const std::filesystem::path first = path.string() + ".1", second = path.string() + ".2";
    if (!OggTone(first, 440, 0.5, 44100, 1, false, 1) || !OggTone(second, 660, 3.0, 44100, 1, false, 2)) return false;
    std::ofstream out(path, std::ios::binary);
    for (const std::filesystem::path& part : {first, second}) {
        std::ifstream in(part, std::ios::binary);
        out << in.rdbuf();
    }
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    return static_cast<bool>(out);
}

// An MP3 of a tone (44100 Hz mono), encoded by the system's lame from a WAV image.
inline bool Mp3Tone(const std::filesystem::path& path, const std::vector<uint8_t>& wav) {
    const std::filesystem::path source = path.string() + ".wav";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    const bool made = RunTool({"lame", "--quiet", source.string(), path.string()});
    std::filesystem::remove(source);
    return made;
}

// A folder of its own under the temp folder for one test's files.
inline std::filesystem::path OggScratch(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvane-ogg-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::create_directories(dir);
    return dir;
}
