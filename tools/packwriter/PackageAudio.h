#pragma once
// The audio chunks of a package (SOND, AUDO, AGRP) and the audio-group files beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packwriter/PackageWriter.h"

namespace packwriter {

// A 36-byte SOND record.
struct SoundRecord {
    bool present = true;
    std::string name;
    int32_t kind = 102;  // 102 uncompressed; 100 streamed Ogg, 101 compressed, 103 decompressed on load
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t effects = 0;
    int32_t group = 0;
    int32_t audoIndex = 0;
    std::string extension = ".wav";
    std::string fileName;  // empty: the name with the extension
};

// One AUDO entry: absent (offset 0), or the bytes of a sound file image.
struct WaveEntry {
    bool present = true;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> length;  // a length word other than the byte count (damaged entries)
};

// A PCM RIFF WAVE image of a sine tone at half of full scale; bits is 8 or 16.
std::vector<uint8_t> MakeToneWav(double frequency, double seconds, uint32_t rate, uint16_t channels, uint16_t bits);

void WriteSounds(PackageWriter& pw, const std::vector<SoundRecord>& sounds);
void WriteWaves(PackageWriter& pw, const std::vector<WaveEntry>& waves);
void WriteAudioGroups(PackageWriter& pw, const std::vector<std::string>& names);
// "FORM", length, "AUDO", body length (or the override), then the body with offsets from the
// file's start.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<WaveEntry>& waves, std::optional<uint32_t> audoLength);

}  // namespace packwriter
