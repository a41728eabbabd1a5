// The sound hardware beneath both sound systems: it opens the audio device and its context when
// the game is prepared and closes them at the end of the run, after the audio system is emptied.
// For the legacy sound system it also holds the hardware sounds (one AL buffer played by up to four
// sources, so a sound overlaps itself up to four times, with a volume fade per tick) and the music
// that plays through the media command layer.
//
// A hardware sound holds a source only while that source plays or is paused: a play takes one
// (from those given back, else a new one) and a stopped one is given back at the next tick or
// stop. The device has a few hundred sources; holding four for every sound loaded would silence
// every sound past the first few dozen a game plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HardwareSound {
    uint32_t buffer = 0;
    // The source of each of the four play slots; 0 while the slot holds none.
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float volumeStep = 0.0f;
    int32_t stepsLeft = 0;
};

class SoundHardware {
public:
    ~SoundHardware();
    // Opens the default device with a current context, then reports what failed.
    void Init();
    // Logs a pending OpenAL and a pending freealut error.
    void CheckError();
    // First in every frame's sound tick: the legacy volume fades and the music fade.
    void Tick();
    // Empties the audio system, closes the device and the music.
    void Quit();

    // A hardware sound of a complete sound file image; null when it cannot be made (logged). The
    // hardware owns it until Quit.
    HardwareSound* Load(const uint8_t* bytes, uint32_t size);
    void Play(HardwareSound* sound, bool loop);
    bool Playing(const HardwareSound* sound);
    void Stop(HardwareSound* sound);
    // Pauses every playing source of the sound; Resume plays the paused ones again. The runner
    // itself calls neither, nor the music's two below.
    void Pause(HardwareSound* sound);
    void Resume(HardwareSound* sound);
    void SetMasterVolume(float volume) { masterVolume = volume; }
    // Fades over at least one tick; a null sound means the music.
    void SetVolume(HardwareSound* sound, float volume, int32_t milliseconds);

    void PlayMP3(const char* name, bool loop);
    // The MP3 of the same name plays in place of a MIDI file.
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    void PauseMusic();
    void ResumeMusic();
    // The media player reads "playing".
    bool MusicPlaying();

    float masterVolume = 1.0f;
    // The media alias number of the open music (0: none).
    int32_t mediaAlias = 0;

private:
    void MciPlay(const std::string& name, bool loop);
    void MciVolume(float volume);
    void MciStop();
    void MciClose();
    bool MciBusy();
    std::string MciMode();

    // A source for the sound's slot, set to play its buffer; 0 (the error left pending) when the
    // device has none to give.
    uint32_t TakeSource(HardwareSound* sound, int32_t slot);
    // Gives back the sound's sources that are stopped.
    void GiveBackStopped(HardwareSound* sound);

    bool m_initialised = false;
    std::vector<HardwareSound*> m_sounds;
    // Sources given back, stopped, for the next play of any sound.
    std::vector<uint32_t> m_freeSources;
    std::string m_musicName;
    float m_musicVolume = 1.0f;
    float m_musicStep = 0.0f;
    int32_t m_musicStepsLeft = 0;
};

// Made by the "Sound_Prepare() " step, gone after the run's end; null otherwise.
extern SoundHardware* g_SoundHardware;

// The name with its extension (after the last dot of the file part) replaced by ".mp3".
std::string SoundHardware_Mp3Name(const std::string& name);
