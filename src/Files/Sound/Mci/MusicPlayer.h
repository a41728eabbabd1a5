// The music player behind the media aliases of the command layer: an MP3 file decoded whole with
// libmpg123 onto one audio source. Main thread only.
#pragma once
#include <cstdint>

class MusicPlayer {
public:
    ~MusicPlayer();
    // Decodes the file; false when it does not open or holds no samples (nothing kept).
    bool Open(const char* path);
    void Play(bool repeat);
    void Pause();
    void Resume();
    // Back to the start, stopped.
    void Rewind();
    void Stop();
    // 0..1000.
    void SetVolume(int32_t volume);
    // "playing", "paused" or "stopped".
    const char* Mode() const;

private:
    uint32_t m_source = 0;
    uint32_t m_buffer = 0;
};
