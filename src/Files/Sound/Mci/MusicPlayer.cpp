#include "Files/Sound/Mci/MusicPlayer.h"

#include <mpg123.h>

#include <algorithm>
#include <vector>

#include "OpenAL/AudioDevice.h"

namespace {

// Longer music is cut here: about half an hour of 48 kHz stereo.
constexpr size_t kMostSamples = size_t(48000) * 2 * 60 * 30;

bool DecoderReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

}  // namespace

MusicPlayer::~MusicPlayer() {
    if (m_source != 0) {
        AudioDevice_SourceStop(m_source);
        AudioDevice_SourceSetInt(m_source, AudioSourceParam::Buffer, 0);
        AudioDevice_DeleteSources(1, &m_source);
    }
    if (m_buffer != 0) AudioDevice_DeleteBuffers(1, &m_buffer);
}

bool MusicPlayer::Open(const char* path) {
    if (!DecoderReady()) return false;
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) return false;
    // The decoder's own messages stay off the console; a file that does not open is reported by
    // the caller.
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every rate, mono or stereo, always as signed 16-bit samples.
    mpg123_format_none(decoder);
    mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<int16_t> samples;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(decoder, path) == MPG123_OK && mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK) {
        unsigned char block[16384];
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(decoder, block, sizeof block, &done);
            samples.insert(samples.end(), reinterpret_cast<int16_t*>(block), reinterpret_cast<int16_t*>(block) + done / 2);
            if (result == MPG123_NEW_FORMAT) {
                mpg123_getformat(decoder, &rate, &channels, &encoding);
                continue;
            }
            if (result != MPG123_OK || samples.size() >= kMostSamples) break;
        }
        mpg123_close(decoder);
    }
    mpg123_delete(decoder);
    if (samples.empty() || rate <= 0 || (channels != 1 && channels != 2)) return false;
    samples.resize(std::min(samples.size(), kMostSamples) / size_t(channels) * size_t(channels));

    AudioDevice_GenBuffers(1, &m_buffer);
    AudioDevice_GenSources(1, &m_source);
    if (m_buffer == 0 || m_source == 0) return false;
    AudioDevice_BufferData(m_buffer, channels == 1 ? AudioFormat::Mono16 : AudioFormat::Stereo16, samples.data(),
                           static_cast<int32_t>(samples.size() * 2), static_cast<int32_t>(rate));
    AudioDevice_SourceSetInt(m_source, AudioSourceParam::Relative, 1);
    AudioDevice_SourceSetInt(m_source, AudioSourceParam::Buffer, static_cast<int32_t>(m_buffer));
    return true;
}

void MusicPlayer::Play(bool repeat) {
    AudioDevice_SourceSetInt(m_source, AudioSourceParam::Looping, repeat ? 1 : 0);
    AudioDevice_SourcePlay(m_source);
}

void MusicPlayer::Pause() {
    if (AudioDevice_SourceState(m_source) == AudioSourceState::Playing) AudioDevice_SourcePause(m_source);
}

void MusicPlayer::Resume() {
    if (AudioDevice_SourceState(m_source) == AudioSourceState::Paused) AudioDevice_SourcePlay(m_source);
}

void MusicPlayer::Rewind() { AudioDevice_SourceStop(m_source); }
void MusicPlayer::Stop() { AudioDevice_SourceStop(m_source); }

void MusicPlayer::SetVolume(int32_t volume) {
    AudioDevice_SourceSetFloat(m_source, AudioSourceParam::Gain, static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0f);
}

const char* MusicPlayer::Mode() const {
    switch (AudioDevice_SourceState(m_source)) {
    case AudioSourceState::Playing: return "playing";
    case AudioSourceState::Paused: return "paused";
    default: return "stopped";
    }
}
