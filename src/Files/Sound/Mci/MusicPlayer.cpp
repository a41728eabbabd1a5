/*
 * Decodes an MP3 into one audio buffer and plays it through one source that the object owns. Open
 * has to succeed before the other calls mean anything. No play state is stored: Mode, Pause and
 * Resume ask the source each time, so music that ran out reports "stopped" by itself.
 */
#include "Files/Sound/Mci/MusicPlayer.h"

#include <algorithm>

#include "Files/Sound/Mci/Mpg123/Mp3Decode.h"
#include "OpenAL/AudioDevice.h"

namespace {

// Longer music is cut here: about half an hour of 48 kHz stereo.
constexpr size_t kMostSamples = size_t(48000) * 2 * 60 * 30;

}  // namespace

MusicPlayer::~MusicPlayer() {
    if (m_source != 0) {
        // The source lets go of the buffer first, because OpenAL refuses to delete a buffer still
        // attached to a source.
        AudioDevice_SourceStop(m_source);
        AudioDevice_SourceSetInt(m_source, AudioSourceParam::Buffer, 0);
        AudioDevice_DeleteSources(1, &m_source);
    }
    if (m_buffer != 0) AudioDevice_DeleteBuffers(1, &m_buffer);
}

bool MusicPlayer::Open(const char* path) {
    Mp3Samples decoded;
    if (!Mp3Decode_File(path, kMostSamples, &decoded)) return false;
    const std::vector<int16_t>& samples = decoded.samples;
    AudioDevice_GenBuffers(1, &m_buffer);
    AudioDevice_GenSources(1, &m_source);
    // Whichever of the two was made is released by the destructor.
    if (m_buffer == 0 || m_source == 0) return false;
    AudioDevice_BufferData(m_buffer, decoded.channels == 1 ? AudioFormat::Mono16 : AudioFormat::Stereo16, samples.data(),
                           static_cast<int32_t>(samples.size() * 2), decoded.rate);
    // Keeps mono music at the listener wherever the listener moves.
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
    // Playing a source that is already playing would restart it, hence the test for the paused
    // state.
    if (AudioDevice_SourceState(m_source) == AudioSourceState::Paused) AudioDevice_SourcePlay(m_source);
}

// A stopped source starts from its beginning at the next play, so stopping is enough.
void MusicPlayer::Rewind() { AudioDevice_SourceStop(m_source); }
void MusicPlayer::Stop() { AudioDevice_SourceStop(m_source); }

void MusicPlayer::SetVolume(int32_t volume) {
    // 250 becomes a gain of 0.25.
    AudioDevice_SourceSetFloat(m_source, AudioSourceParam::Gain, static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0f);
}

const char* MusicPlayer::Mode() const {
    switch (AudioDevice_SourceState(m_source)) {
    case AudioSourceState::Playing: return "playing";
    case AudioSourceState::Paused: return "paused";
    default: return "stopped";
    }
}
