// Audio groups: sets of sound assets whose data lives in "audiogroup%d.dat" beside the package,
// loaded on a worker thread and unloaded once silent. Group 0 is the package's own AUDO chunk and
// is always loaded.
//
// Threads: Load starts the group's loader, which prepares the group's sounds (AL buffers) and
// counts them under the loader's lock. Only the main thread writes a group's state; it takes the
// loader's results in Tick, after the loader has ended, and only then plays the group's sounds.
#pragma once
#include <cstdint>
#include <vector>

class Mutex;
struct CAudioGroup;
struct CAudioSound;

class CAudioGroupManager {
public:
    // The AGRP chunk over a file of baseSize bytes; null, or what is wrong (no groups kept).
    const char* ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
    // Counts each group's sounds and lists them.
    void CountSounds();
    bool Load(int32_t group);
    bool Unload(int32_t group);
    bool IsLoaded(int32_t group) const;
    int32_t GetProgress(int32_t group) const;
    const char* GetName(int32_t group) const;
    // The main thread's step: finishes silent unloads and ended loads (event 72).
    void Tick();
    // Stops the loaders and frees every group.
    void Destroy();
    int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
    CAudioGroup* Get(int32_t group) const;

private:
    void SetState(CAudioGroup* group, int32_t state);
    std::vector<CAudioGroup*> m_groups;  // slots may be empty
};

extern CAudioGroupManager g_AudioGroups;

// audio_group_stop_all: soft-stops every active voice of a sound of the group.
void Audio_StopGroup(int32_t group);
// audio_group_set_gain: the gain of every sound of the group.
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
// The bytes of "audiogroup%d.dat" for a group: "FORM", its length, "AUDO", the AUDO body's length,
// then the body, whose entry offsets count from the start of the file. True when all of it lies
// in the file: each sound of the group then points at its entry in data (which must outlive
// them). False changes no sound.
bool AudioGroup_ReadFile(const uint8_t* data, uint32_t size, int32_t group);
// The check alone: the "AUDO" header, a body that is not empty, every entry inside the file.
bool AudioGroup_CheckFile(const uint8_t* data, uint32_t size);
// The loader's body.
int32_t Audio_LoadGroupSounds(class Thread* thread);

// Held by the main thread while it reads a sound's prepared data (AL buffer, compressed data,
// resolved path): while the sound's group loads, that is the loader's lock, under which the
// loader writes them; otherwise nothing is taken.
class AudioGroup_DataLock {
public:
    explicit AudioGroup_DataLock(const CAudioSound* sound);
    ~AudioGroup_DataLock();
    AudioGroup_DataLock(const AudioGroup_DataLock&) = delete;
    AudioGroup_DataLock& operator=(const AudioGroup_DataLock&) = delete;

private:
    Mutex* m_lock = nullptr;
};
