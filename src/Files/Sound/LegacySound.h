// The legacy sound system, for games whose options leave the audio system off: one CSound per
// sound asset, played on a channel slot that holds one hardware sound (SoundHardware), made on
// first use; MP3 files, and MIDI files by way of the MP3 of the same name, play as music through
// the media command layer. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HardwareSound;

struct CSound {
    int32_t kind = 0;  // 0 normal, 1 background music, 2 3-D, 3 media player; -1 cleared
    std::string extension;
    std::string fileName;
    std::vector<uint8_t> data;  // the whole file, for sounds added from a file
    bool preload = false;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t channel = -1;
    const uint8_t* audoData = nullptr;  // the AUDO entry's bytes (checked to lie in the package)
    uint32_t audoLength = 0;
    int32_t audoIndex = -1;

    // Makes the sound's channel slot and applies its volume; the slot, or -1 when the sound has
    // nothing to play from.
    int32_t Restore();
    // The channel, restored first when there is none.
    int32_t GetChannel();
    // Forgets the channel; the slot itself stays.
    void Discard() { channel = -1; }
};

struct SoundChannel {
    bool used = false;
    bool paused = false;
    int32_t kind = 0;  // kind 3 is kept as 1
    HardwareSound* sound = nullptr;
};

// The SOND and AUDO readers: null, or what is wrong with the chunk (nothing kept).
const char* LegacySound_ReadSounds(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
const char* LegacySound_ReadWaves(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
// Restores the sounds marked for preloading.
void LegacySound_PrepareAll();
// Empties the channel table (the hardware sounds it named are gone with the device).
void LegacySound_ClearChannels();
// Frees every record, name and channel.
void LegacySound_FreeAll();

CSound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
const char* Sound_GetName(int32_t index);
int32_t Sound_GetCount();
// The first index whose name is the text (byte comparison), -1 when none.
int32_t Sound_Find(const char* name);
// A sound loaded from a file of the save area or the game folder: its index, or -1 (the slot
// stays empty) when the file does not exist.
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

int32_t SoundChannel_Alloc(int32_t kind);
const SoundChannel* SoundChannel_Get(int32_t channel);
void Sound_Play(const char* fileName, int32_t channel, bool loop);
void Sound_Stop(const char* fileName, int32_t channel);
void Sound_StopAll();
bool Sound_IsPlaying(const char* fileName, int32_t channel);
void Sound_SetVolume(int32_t channel, double volume, int32_t milliseconds);
void Sound_SetGlobalVolume(float volume);
