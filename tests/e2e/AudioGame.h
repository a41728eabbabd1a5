// Audio games for end-to-end tests: a package with the audio option, a room and one object, the
// wave back end's set-up, and measures of the mix it writes.
#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace audio_game {

// A game with the audio option on (or off), its sound chunks, and one room (speed 30) with room
// creation code and an instance of oMain with the given events.
inline std::string AudioGame(const std::string& soundChunks, const std::string& roomCode, const std::string& events,
                             bool newAudio = true) {
    return std::string("GEN8\n name \"Heard\"\n rooms r0\nend\nOPTN\n new-audio ") + (newAudio ? "on" : "off") +
           "\nend\n" + soundChunks +
           "STRG\nend\nVARI\n var async_load builtin\nend\nFUNC\nend\nCODE\nend\nSCPT\nend\nGLOB\nend\n"
           "OBJT\n object oMain\n" +
           events + " end\nend\nROOM\n room r0 speed 30\n  code\n" + roomCode + "exit.i\n  end\n  instance 0 0 oMain\n end\nend\n";
}

// Ends the game from alarm 0, after the given number of frames.
inline std::string EndAfter(int frames) {
    using namespace game_text;
    return Event("create", Drop(Call("alarm_set", {Int(0), Int(frames)}))) + Event("alarm 0", Drop(Call("game_end")));
}

// OpenAL Soft's wave back end, writing the mix (mono 16-bit) to the file.
inline std::vector<std::string> WaveBackEnd(const std::filesystem::path& dir, const std::filesystem::path& wav) {
    const std::filesystem::path conf = dir / "alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n[wave]\nfile = "
                        << wav.string() << "\n";
    return {"ALSOFT_CONF=" + conf.string(), "ALSOFT_DRIVERS=wave"};
}

struct ToneMeasure {
    double seconds = 0;    // from the first to the last loud sample
    double frequency = 0;  // from the rising crossings of the mean
    double rms = 0;
};

inline ToneMeasure Measure(const WavData& wav) {
    ToneMeasure m;
    size_t first = wav.samples.size(), last = 0;
    for (size_t i = 0; i < wav.samples.size(); ++i)
        if (std::fabs(wav.samples[i]) > 0.05) first = std::min(first, i), last = i;
    if (first >= last) return m;
    double mean = 0, square = 0;
    for (size_t i = first; i <= last; ++i) mean += wav.samples[i];
    mean /= double(last - first + 1);
    // Whole periods between the first and the last rising crossing of the mean.
    size_t firstCrossing = 0, lastCrossing = 0;
    int crossings = 0;
    for (size_t i = first; i <= last; ++i) {
        square += (wav.samples[i] - mean) * (wav.samples[i] - mean);
        if (i > first && wav.samples[i - 1] < mean && wav.samples[i] >= mean) {
            if (crossings++ == 0) firstCrossing = i;
            lastCrossing = i;
        }
    }
    m.seconds = double(last - first) / wav.rate;
    if (crossings > 1) m.frequency = (crossings - 1) / (double(lastCrossing - firstCrossing) / wav.rate);
    m.rms = std::sqrt(square / double(last - first + 1));
    return m;
}

// The power of one frequency in the mix (Goertzel), per sample.
inline double PowerAt(const WavData& wav, double frequency) {
    if (wav.samples.empty() || wav.rate == 0) return 0;
    const double w = 2.0 * 3.14159265358979323846 * frequency / wav.rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : wav.samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(wav.samples.size());
}

}  // namespace audio_game
