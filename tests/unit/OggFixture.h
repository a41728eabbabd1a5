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

// Encodes a tone into path; false when the tool failed.
inline bool OggTone(const std::filesystem::path& path, double frequency, double seconds, int rate, int channels,
                    bool damaged = false) {
    std::vector<std::string> words = {CORVANE_OGGTONE_BINARY, path.string(), std::to_string(frequency),
                                      std::to_string(seconds), std::to_string(rate), std::to_string(channels)};
    if (damaged) words.push_back("damaged");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder of its own under the temp folder for one test's files.
inline std::filesystem::path OggScratch(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvane-ogg-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::create_directories(dir);
    return dir;
}
