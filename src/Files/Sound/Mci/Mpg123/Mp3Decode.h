// The MP3 door: the one place that calls libmpg123. A file is decoded whole into signed 16-bit
// samples, channels interleaved. Any thread; decodes share nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Mp3Samples {
    std::vector<int16_t> samples;
    int32_t rate = 0;
    int32_t channels = 0;  // 1 or 2
};

// False when the file does not open or holds no samples. Longer files are cut at mostSamples
// (counted over all channels), on a whole frame of samples.
bool Mp3Decode_File(const char* path, size_t mostSamples, Mp3Samples* out);
