// Ogg Vorbis sounds: whole decoding into one AL buffer, the Ogg manager with its four streaming
// threads that feed the sources of Ogg voices, sync groups (several tracks mixed on one source by
// a thread of their own) and streams opened from files.
//
// Threads: each streaming thread and each sync group owns its channels, decoders, AL buffers and
// (for a group) its source; the main thread hands over commands, requested sounds, start
// positions, gains and request bytes, and reads busy flags and error texts, only under that
// worker's "OggMutex". Buffers played and a group's position snapshot are atomics the main thread
// reads for track positions.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Mutex.h"
#include "Vorbis/OggVorbis.h"

struct CAudioSound;

constexpr int32_t kOggBlockBytes = 16384;  // one AL buffer of a streaming channel or a group

// Channel commands, written by the main thread: bits, except the stop value.
enum : uint8_t { kOggPlay = 1, kOggLoop = 2, kOggStop = 8, kOggSeek = 16 };
// Channel states, the worker's own.
enum : int32_t { kOggIdle = 0, kOggPlayingOnce = 1, kOggPlayingLooped = 2, kOggEnded = 3 };

struct SOggChannel {
    // The worker's own.
    OggDecoder* decoder = nullptr;
    OggMemorySource memory;
    int32_t channels = 1;
    int32_t rate = 0;
    int32_t currentHalf = 0;
    uint32_t alBuffers[2] = {0, 0};
    uint32_t source = 0;      // streaming threads only
    int32_t sourceSlot = -1;  // -1 in a sync group
    CAudioSound* sound = nullptr;
    int32_t state = kOggIdle;
    bool buffersMade = false;
    bool busySnapshot = false;  // the busy flag as the worker last took it
    int32_t startPositionMs = 0;
    float mixGain = 1.0f;
    float soundGain = 1.0f;  // the sound's gain as the worker last took it
    int64_t length = 0;
    alignas(16) uint8_t decodeBuffer[2 * kOggBlockBytes];

    // Under the lock.
    bool busy = false;
    uint8_t command = 0;
    CAudioSound* requestedSound = nullptr;
    int32_t listenerMask = 1;
    float startPosition = 0.0f;
    float targetGain = 1.0f;  // the sound's gain, handed over by the main thread's tick
    // The voice is paused. Kept here rather than read off the source: a voice the worker has not
    // started yet has no playing source to pause, and the worker leaves it unplayed (held).
    bool paused = false;
    // The worker left the source unplayed, its buffers queued, because the voice was paused.
    bool held = false;

    // Written by the worker, read by the main thread.
    std::atomic<int32_t> buffersPlayed{0};
    std::atomic<int64_t> decodedFrom{-1};  // the stream position the last decoded block began at
};

// What a streaming thread and a sync group share: the lock, the error text, the stop request, the
// channels and the thread.
class COggWorker {
public:
    virtual ~COggWorker();

    // Appends one message (at most 255 bytes) to the error text (at most 2047 bytes).
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The error text so far, cleared.
    std::string TakeErrors();
    // Takes every channel's command into the snapshot, its requested sound, start position, gain
    // and busy flag; with the lock held.
    void TakeCommands();
    // Clears a channel's busy flag (under the lock) unless a new play command waits.
    void Finish(SOggChannel& channel);
    // Asks the thread to stop and waits for it.
    void StopThread();

    Mutex lock{"OggMutex"};
    std::vector<SOggChannel*> channels;
    std::vector<uint8_t> snapshot;
    Thread thread;
    bool made = false;           // main thread: the thread runs
    bool stopRequest = false;    // under the lock
    // Under the lock: the main thread asks the thread to hold still; the thread answers that it
    // does, and then takes no command and touches no channel until the request is withdrawn.
    bool suspendRequest = false;
    bool suspended = false;
    int32_t index = 0;

private:
    std::string m_errors;  // under the lock
};

// --- Channel work shared by the streaming threads and the sync groups (worker side) --------------
// Opens the channel's sound (its file when streamed, else its compressed data); false with the
// error in the worker's text.
bool OggChannel_Open(COggWorker& worker, SOggChannel& channel);
void OggChannel_CloseDecoder(SOggChannel& channel);
// Decodes up to one block into the current half; at the end of the data rewinds when looping.
// Returns the bytes decoded; a decode error gives 0 with its line.
int32_t OggChannel_Decode(COggWorker& worker, SOggChannel& channel, bool loop);

// Adds count samples scaled by a gain ramp from `from` towards `to` (sample i of count takes
// from + (to - from) x i / count) into mix, each sum clamped to -32767..32767.
void OggSync_MixInto(int16_t* mix, const int16_t* samples, int32_t count, float from, float to);

class COggSyncGroup;

class COggAudio {
public:
    // Makes the streaming-thread records for a pool of poolSize sources (threads start on use).
    void Init(int32_t threadCount, int32_t poolSize);
    // A voice's sound on its source (group -1), or a track added to a sync group. The channel
    // index, 0 for a group that does not exist, -1 when refused.
    int32_t PlaySound(int32_t sourceSlot, CAudioSound* sound, bool loop, float startPosition, int32_t listenerMask,
                      int32_t group);
    // Pausing and resuming hold whether or not the worker has started the voice's sound yet.
    void PauseVoice(int32_t sourceSlot);
    void ResumeVoice(int32_t sourceSlot);
    bool VoicePaused(int32_t sourceSlot);
    void SeekVoice(int32_t sourceSlot, float seconds);
    void StopVoice(int32_t sourceSlot);
    // The streaming channel's 16 KB buffers played and start position; false without a channel.
    bool ChannelPosition(int32_t sourceSlot, int32_t* buffersPlayed, float* startPosition);
    // The main thread's pass: worker errors, finished voices, released streams, aborted groups.
    void Tick();
    // Stops and frees every streaming thread, then every sync group.
    void Shutdown();
    // Makes every streaming thread hold still and waits until each running one says it does
    // ("Ogg thread %d suspended\n"); Resume lets them run on.
    void Suspend();
    void Resume();

    // Sync groups, by id.
    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t group);
    COggSyncGroup* GetSyncGroup(int32_t group);
    int32_t SyncGroupSlotsUsed() const { return m_groupsUsed; }
    // A sync group has the sound as a track: its thread may decode it at any time, until the
    // group is destroyed.
    bool SyncGroupsUse(const CAudioSound* sound);

    // The lock of the streaming thread serving a source slot, the thread started; null when none
    // can be. Tests hold it (it is re-entrant, so the holder's own calls go through) to keep the
    // thread from taking commands, as a thread that has not yet come round to a voice.
    Mutex* StreamLock(int32_t sourceSlot);

    int32_t debugGroup = -1;

private:
    // The streaming thread that serves a source slot, made and started when needed; null when it
    // cannot be (logged).
    COggWorker* ThreadFor(int32_t sourceSlot);
    // The streaming thread of a source slot when it runs; never starts one.
    COggWorker* RunningThreadFor(int32_t sourceSlot);
    void SwitchPause(int32_t sourceSlot, bool pause);
    SOggChannel* ChannelFor(int32_t sourceSlot);
    bool StreamBusy(const CAudioSound* stream);
    int32_t AddToSyncGroup(int32_t group, CAudioSound* sound);
    // Hands each track its sound's gain, logs group errors, drops groups whose thread aborted.
    void TickSyncGroups();

    std::vector<COggWorker*> m_threads;
    int32_t m_threadCount = 0;
    int32_t m_servedSources = 0;
    int32_t m_poolSize = 0;
    std::vector<COggSyncGroup*> m_groups;
    int32_t m_groupsUsed = 0;
    bool m_suspended = false;  // threads made while suspended start suspended
};

extern COggAudio g_OggAudio;

// --- Services on Ogg data (main thread or a group loader) ---------------------------------------
// Decodes the sound's whole compressed data into a new AL buffer; its name, or 0.
uint32_t DecompressOgg(CAudioSound* sound);
// Length, rate, channels and total sample frames of the sound's Ogg data; false when it cannot be
// opened (a streamed sound whose file is missing logs where it looked).
bool Audio_ReadOggInfo(CAudioSound* sound);
// Finds a streamed sound's file in the game folder once; false when it is not there.
bool Audio_ResolveStreamPath(CAudioSound* sound);

// --- Streams and sync groups as the built-ins see them ------------------------------------------
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
double Audio_GetSyncGroupTrackPos(int32_t group);
void Audio_SetSyncGroupDebug(int32_t group);
// A track's channel of a group (tests and the overlay); null when there is none.
SOggChannel* Audio_SyncGroupChannel(int32_t group, int32_t track);
