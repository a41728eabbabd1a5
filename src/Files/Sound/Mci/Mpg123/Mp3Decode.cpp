#include "Files/Sound/Mci/Mpg123/Mp3Decode.h"

#include <mpg123.h>

#include <algorithm>

namespace {

bool DecoderReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// Reads until the end, an error or the limit; the format may change between frames, and the
// last one read is kept (a file whose frames change their rate is not one we play right anyway).
void ReadAll(mpg123_handle* decoder, size_t mostSamples, Mp3Samples* out) {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK) return;
    unsigned char block[16384];
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(decoder, block, sizeof block, &done);
        const auto* first = reinterpret_cast<const int16_t*>(block);
        out->samples.insert(out->samples.end(), first, first + done / 2);
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            continue;
        }
        if (result != MPG123_OK || out->samples.size() >= mostSamples) break;
    }
    out->rate = static_cast<int32_t>(rate);
    out->channels = channels;
}

}  // namespace

bool Mp3Decode_File(const char* path, size_t mostSamples, Mp3Samples* out) {
    *out = Mp3Samples{};
    if (path == nullptr || !DecoderReady()) return false;
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) return false;
    // The decoder's own messages stay off the console; the caller reports a file that fails.
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every rate, mono or stereo, always as signed 16-bit samples.
    mpg123_format_none(decoder);
    mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(decoder, path) == MPG123_OK) {
        ReadAll(decoder, mostSamples, out);
        mpg123_close(decoder);
    }
    mpg123_delete(decoder);
    if (out->samples.empty() || out->rate <= 0 || (out->channels != 1 && out->channels != 2)) {
        *out = Mp3Samples{};
        return false;
    }
    const size_t kept = std::min(out->samples.size(), mostSamples) / size_t(out->channels) * size_t(out->channels);
    out->samples.resize(kept);
    return kept > 0;
}
