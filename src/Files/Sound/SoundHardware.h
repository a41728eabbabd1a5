// The sound hardware beneath both sound systems: it opens the audio device and its context when
// the game is prepared and closes them at the end of the run, after the audio system is emptied.
// The legacy system's sounds, fades and music join this record with that system.
#pragma once

class SoundHardware {
public:
    // Opens the default device with a current context, then reports what failed.
    void Init();
    // Logs a pending OpenAL and a pending freealut error.
    void CheckError();
    // First in every frame's sound tick.
    void Tick();
    // Empties the audio system, then closes the device.
    void Quit();

    float masterVolume = 1.0f;

private:
    bool m_initialised = false;
};

// Made by the "Sound_Prepare() " step, gone after the run's end; null otherwise.
extern SoundHardware* g_SoundHardware;
