// The records of the audio system: sounds, voices, emitters, the listener and audio groups, with
// the id ranges that every operation decides by, and the tables the audio files share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Mutex.h"

// Id classes. Sound assets are 0 .. count-1; every id at or above the voice base names a voice.
constexpr int32_t kAudioBufferSoundBase = 100000;
constexpr int32_t kAudioQueueBase = 200000;
constexpr int32_t kAudioStreamBase = 300000;
constexpr int32_t kAudioVoiceBase = 400000;

constexpr bool Audio_IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }
constexpr bool Audio_IsStreamId(int32_t id) { return id >= kAudioStreamBase && id < kAudioVoiceBase; }
constexpr bool Audio_IsVoiceId(int32_t id) { return id >= kAudioVoiceBase; }

struct CAudioVoice;
struct CAudioEmitter;

struct CAudioSound {
    std::string fileName;
    float gain = 1.0f;
    float pitch = 1.0f;
    // The AUDO entry's file image (checked to lie inside the file that holds it); null when none.
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    int32_t buffer = 0;  // buffer sounds: the binary buffer of the samples
    int32_t audoIndex = 0;
    int32_t alBuffer = -1;
    float gainStep = 0.0f;
    int32_t gainStepsLeft = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyPending = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    std::string resolvedPath;
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CAudioVoice* queueVoice = nullptr;
    bool isQueue = false;

    // Decoded by a streaming thread while it plays.
    bool IsOgg() const { return streamed || compressed; }
};

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopCountdown = 0;  // 1..3 while a soft stop runs
    bool ogg = false;
    bool stopped = false;  // a hard stop was asked; an Ogg voice waits for its channel
    int32_t sourceSlot = -1;
    int32_t id = 0;
    int32_t sound = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t gainStepsLeft = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;

    bool InSoftStop() const { return stopCountdown != 0; }
};

struct CAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // slots may be empty

    void AddVoice(CAudioVoice* voice);
    void RemoveVoice(CAudioVoice* voice);
};

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float lookAt[3] = {0, 0, -1};
    float up[3] = {0, 0, 1};
    float gain = 1.0f;

    void Push() const;
};

enum AudioGroupState : int32_t {
    kAudioGroupUnloaded = 0,
    kAudioGroupLoading = 1,
    kAudioGroupLoaded = 2,
    kAudioGroupUnloading = 3,
};

struct CAudioGroup {
    int32_t state = kAudioGroupUnloaded;  // written by the main thread only
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    int32_t loadedCount = 0;  // loadedCount and percent: under the loader's lock
    int32_t percent = 0;
    uint8_t* fileData = nullptr;
    uint32_t fileSize = 0;
    std::string name;
    Thread* loader = nullptr;
    std::vector<CAudioSound*> sounds;

    ~CAudioGroup();
};

// --- Shared tables (AudioSound.cpp, AudioVoice.cpp, AudioEmitter.cpp) ---------------------------
extern std::vector<CAudioSound*> g_AudioAssets;       // slots may be empty
extern std::vector<std::string> g_AudioAssetNames;    // one per asset slot
extern std::vector<CAudioSound*> g_AudioBufferSounds;
extern std::vector<CAudioSound*> g_AudioQueues;
extern std::vector<CAudioSound*> g_AudioStreams;
extern std::vector<CAudioVoice*> g_AudioVoices;       // voice slot i plays on source i
extern std::vector<uint32_t> g_AudioSources;          // the source pool
extern std::vector<CAudioEmitter*> g_AudioEmitters;   // slots may be empty
extern CAudioListener* g_AudioListener;
extern int32_t g_AudioDefaultListenerMask;
