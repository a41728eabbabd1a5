// Sync groups: tracks of Ogg sounds decoded block by block by the group's own thread, mixed with
// per-track gain ramps into one 16-bit stream on the group's source. A silent track is not
// decoded; every decoded block starts at the group's position (modulo the track's length), so a
// track that becomes audible again is on the same sample as the others.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Files/Context/Clock.h"
#include "Files/Context/CommandLine.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "OpenAL/AudioDevice.h"

namespace {

constexpr int32_t kWakeMilliseconds = 16;
constexpr float kAudible = 0.01f;
constexpr int32_t kSyncOverlayFlag = 0x20;
constexpr int32_t kGroupGrowth = 8;
constexpr int32_t kBlockSamples = kOggBlockBytes / 2;

}  // namespace

// A group's four requests. Each is held as the number of the script's last request of its kind (0:
// none), so that the thread applies those made since its last look in the order they were made: a
// stop and a start (or a pause and a resume) made in one step end as they would a step apart.
enum SyncRequest : int32_t { kSyncStart, kSyncStop, kSyncPause, kSyncResume, kSyncRequestKinds };

class COggSyncGroup : public COggWorker {
public:
    // Under the lock.
    bool abort = false;
    uint32_t requests[kSyncRequestKinds] = {};
    uint32_t requestsMade = 0;
    // The main thread's.
    bool loop = false;
    bool playing = false;
    int32_t soundsAdded = 0;
    // The group thread's (made and deleted by the main thread while the thread is not running).
    uint32_t source = 0;
    uint32_t buffers[2] = {0, 0};
    alignas(128) int16_t mix[2][kBlockSamples];
    int32_t currentMix = 0;
    int64_t mixPosition = 0;
    std::atomic<int64_t> positionSnapshot{0};
    std::atomic<int32_t> underruns{0};  // the thread's count, read by the debug overlay
    std::vector<bool> open;  // the thread's: channels opened by the last start

    int32_t BlockFrames() const {
        const int32_t channels = !this->channels.empty() && this->channels[0]->channels > 0 ? this->channels[0]->channels : 1;
        return kOggBlockBytes / (channels * 2);
    }
};

void OggSync_MixInto(int16_t* mix, const int16_t* samples, int32_t count, float from, float to) {
    for (int32_t i = 0; i < count; ++i) {
        const float gain = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
        // A sound's gain set at once has no upper bound: the scaled sample is held before it is added.
        const int64_t sum = int64_t{mix[i]} + Audio_TruncSaturated(static_cast<float>(samples[i]) * gain);
        mix[i] = static_cast<int16_t>(std::clamp<int64_t>(sum, -32767, 32767));
    }
}

namespace {

// The track stops taking part until the next start, which opens it again.
void EndTrack(COggSyncGroup& group, size_t index) {
    SOggChannel& channel = *group.channels[index];
    OggChannel_CloseDecoder(channel);
    channel.state = kOggIdle;
    channel.buffersPlayed.store(0);
    group.open[index] = false;
}

// A track that yields nothing leaves the group for good.
void CloseTrack(COggSyncGroup& group, size_t index) {
    EndTrack(group, index);
    MutexGuard hold(group.lock);
    group.channels[index]->busy = false;
}

// Decodes the track's next block at the group's position and adds it to the current mix half.
void MixNext(COggSyncGroup& group, size_t index) {
    if (!group.open[index]) return;
    SOggChannel& channel = *group.channels[index];
    // Without looping a track plays once: past its end the group position no longer wraps it
    // back to its start, and the group goes on with silence in its place.
    if (!group.loop && channel.length > 0 && group.mixPosition >= channel.length) {
        EndTrack(group, index);
        return;
    }
    if (!channel.busySnapshot || (channel.mixGain < kAudible && channel.soundGain < kAudible)) return;
    const int64_t target = channel.length > 0 ? group.mixPosition % channel.length : group.mixPosition;
    channel.buffersPlayed.fetch_add(1);
    if (OggDecoder_PcmTell(channel.decoder) != target) OggDecoder_PcmSeek(channel.decoder, target);
    channel.decodedFrom.store(target);
    const int32_t half = channel.currentHalf;
    const int32_t bytes = OggChannel_Decode(group, channel, group.loop);
    if (bytes <= 0) {
        CloseTrack(group, index);
        return;
    }
    OggSync_MixInto(group.mix[group.currentMix], reinterpret_cast<const int16_t*>(channel.decodeBuffer + half * kOggBlockBytes),
                    bytes / 2, channel.mixGain, channel.soundGain);
    channel.mixGain = channel.soundGain;
}

// Clears the current half, mixes every open track into it and gives it to the buffer.
void MixBlockInto(COggSyncGroup& group, uint32_t buffer) {
    std::memset(group.mix[group.currentMix], 0, sizeof group.mix[group.currentMix]);
    for (size_t i = 0; i < group.channels.size(); ++i) MixNext(group, i);
    const SOggChannel& first = *group.channels[0];
    AudioDevice_BufferData(buffer, first.channels == 1 ? AudioFormat::Mono16 : AudioFormat::Stereo16,
                           group.mix[group.currentMix], kOggBlockBytes, first.rate > 0 ? first.rate : 44100);
}

void UnqueueAll(uint32_t source) {
    const int32_t queued = AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t buffer = 0;
        AudioDevice_UnqueueBuffers(source, 1, &buffer);
    }
}

// Opens every track up to the last with a sound and queues the first two blocks; false when a
// track does not open (the group aborts).
bool StartGroup(COggSyncGroup& group) {
    // A paused or run-dry source still holds its blocks: they would stay queued ahead of the new
    // ones, and a queued buffer cannot take new data.
    AudioDevice_SourceStop(group.source);
    UnqueueAll(group.source);
    std::memset(group.mix, 0, sizeof group.mix);
    group.mixPosition = 0;
    size_t count = 0;
    for (size_t i = 0; i < group.channels.size(); ++i)
        if (group.channels[i]->sound != nullptr) count = i + 1;
    for (size_t i = 0; i < count; ++i) {
        SOggChannel& channel = *group.channels[i];
        if (channel.sound == nullptr || !OggChannel_Open(group, channel)) {
            group.AddError("failed to open stream file!");
            MutexGuard hold(group.lock);
            group.abort = true;
            return false;
        }
        group.open[i] = true;
        channel.state = kOggPlayingLooped;
        channel.mixGain = channel.soundGain;
        channel.length = OggDecoder_PcmTotal(channel.decoder);
        channel.buffersPlayed.store(0);
    }
    if (count == 0) return true;
    group.currentMix = 0;
    MixBlockInto(group, group.buffers[0]);
    group.currentMix = 1;
    group.mixPosition += group.BlockFrames();
    group.positionSnapshot.store(group.mixPosition);
    MixBlockInto(group, group.buffers[1]);
    group.mixPosition += group.BlockFrames();
    AudioDevice_QueueBuffers(group.source, 2, group.buffers);
    group.positionSnapshot.store(group.mixPosition);
    AudioDevice_SourcePlay(group.source);
    AudioDevice_SourceSetFloat(group.source, AudioSourceParam::Gain, 1.0f);
    group.currentMix = 0;
    return true;
}

// One request of the script's, applied to the group as it stands.
void ApplyRequest(COggSyncGroup& group, SyncRequest request) {
    const AudioSourceState state = AudioDevice_SourceState(group.source);
    switch (request) {
        case kSyncStart:
            // Refused while playing; the requests made with it still apply.
            if (state == AudioSourceState::Playing)
                group.AddError("OggSyncThread already playing, ignoring new play request\n");
            else
                StartGroup(group);
            break;
        case kSyncStop:
            AudioDevice_SourceStop(group.source);
            UnqueueAll(group.source);
            for (size_t i = 0; i < group.channels.size(); ++i)
                if (group.open[i]) EndTrack(group, i);
            break;
        case kSyncPause:
            if (state == AudioSourceState::Playing) AudioDevice_SourcePause(group.source);
            break;
        case kSyncResume:
            if (state == AudioSourceState::Paused) AudioDevice_SourcePlay(group.source);
            break;
        default: break;
    }
}

int32_t SyncThreadMain(Thread* thread) {
    auto& group = *static_cast<COggSyncGroup*>(thread->UserData());
    for (;;) {
        const int64_t started = Timer_Now();
        bool stopThread, abort;
        uint32_t requests[kSyncRequestKinds];
        {
            MutexGuard hold(group.lock);
            stopThread = group.stopRequest;
            abort = group.abort;
            std::copy(std::begin(group.requests), std::end(group.requests), requests);
            std::fill(std::begin(group.requests), std::end(group.requests), 0u);
            group.TakeCommands();
        }
        if (stopThread || abort) break;
        // The requests since the last look, oldest first. A start whose track did not open aborts
        // the group: the next look ends the thread.
        bool aborted = false;
        while (!aborted) {
            int32_t next = -1;
            for (int32_t kind = 0; kind < kSyncRequestKinds; ++kind)
                if (requests[kind] != 0 && (next < 0 || requests[kind] < requests[next])) next = kind;
            if (next < 0) break;
            requests[next] = 0;
            ApplyRequest(group, static_cast<SyncRequest>(next));
            MutexGuard hold(group.lock);
            aborted = group.abort;
        }
        if (aborted) continue;
        const AudioSourceState state = AudioDevice_SourceState(group.source);
        const bool anyOpen = std::find(group.open.begin(), group.open.end(), true) != group.open.end();
        const bool underrun = anyOpen && state == AudioSourceState::Stopped;
        if (state == AudioSourceState::Playing || underrun) {
            const int32_t processed = AudioDevice_SourceGetInt(group.source, AudioSourceParam::BuffersProcessed);
            for (int32_t i = 0; i < processed; ++i) {
                uint32_t buffer = 0;
                AudioDevice_UnqueueBuffers(group.source, 1, &buffer);
                const int64_t next = group.mixPosition + group.BlockFrames();
                group.positionSnapshot.store(next);
                MixBlockInto(group, buffer);
                group.currentMix ^= 1;
                group.mixPosition = next;
                AudioDevice_QueueBuffers(group.source, 1, &buffer);
            }
            if (underrun) {
                AudioDevice_SourcePlay(group.source);
                ++group.underruns;
            }
        }
        Thread_Sleep(kWakeMilliseconds - static_cast<int32_t>((Timer_Now() - started) / 1000));
    }
    AudioDevice_SourceStop(group.source);
    UnqueueAll(group.source);
    for (size_t i = 0; i < group.channels.size(); ++i)
        if (group.channels[i]->state != kOggIdle || group.channels[i]->decoder != nullptr) CloseTrack(group, i);
    return 0;
}

// Frees what the main thread made for the group; its thread has ended.
void ReleaseGroup(COggSyncGroup* group) {
    for (SOggChannel* channel : group->channels) {
        OggChannel_CloseDecoder(*channel);
        if (channel->buffersMade) AudioDevice_DeleteBuffers(2, channel->alBuffers);
        delete channel;
    }
    group->channels.clear();
    if (group->source != 0) {
        AudioDevice_SourceSetInt(group->source, AudioSourceParam::Buffer, 0);
        AudioDevice_DeleteSources(1, &group->source);
    }
    AudioDevice_DeleteBuffers(2, group->buffers);
    group->source = 0;
    group->buffers[0] = group->buffers[1] = 0;
}

}  // namespace

int32_t COggAudio::CreateSyncGroup(bool loop) {
    size_t slot = 0;
    while (slot < static_cast<size_t>(m_groupsUsed) && slot < m_groups.size() && m_groups[slot] != nullptr) ++slot;
    if (slot >= m_groups.size()) m_groups.resize(m_groups.size() + kGroupGrowth, nullptr);
    m_groupsUsed = std::max(m_groupsUsed, static_cast<int32_t>(slot) + 1);
    auto* group = new COggSyncGroup;
    m_groups[slot] = group;
    group->index = static_cast<int32_t>(slot);
    group->loop = loop;
    const int32_t trackCount = std::max(m_poolSize / std::max(m_threadCount, 1), 1);
    for (int32_t i = 0; i < trackCount; ++i) {
        auto* channel = new SOggChannel;
        AudioDevice_GenBuffers(2, channel->alBuffers);
        channel->buffersMade = channel->alBuffers[0] != 0 && channel->alBuffers[1] != 0;
        group->channels.push_back(channel);
    }
    group->snapshot.assign(group->channels.size(), 0);
    group->open.assign(group->channels.size(), false);
    AudioDevice_GenSources(1, &group->source);
    AudioDevice_SourceSetFloat(group->source, AudioSourceParam::Gain, 0.0f);
    AudioDevice_GenBuffers(2, group->buffers);
    if (!group->thread.Start(SyncThreadMain, group)) {
        RunnerConsole->Output("Error %d creating ogg thread\n", static_cast<int32_t>(group->thread.LastError()));
        ReleaseGroup(group);
        return group->index;
    }
    group->made = true;
    return group->index;
}

COggSyncGroup* COggAudio::GetSyncGroup(int32_t group) {
    if (group < 0 || group >= static_cast<int32_t>(m_groups.size())) return nullptr;
    return m_groups[static_cast<size_t>(group)];
}

void COggAudio::DestroySyncGroup(int32_t index) {
    COggSyncGroup* group = GetSyncGroup(index);
    if (group == nullptr) return;
    group->StopThread();
    const std::string errors = group->TakeErrors();
    if (!errors.empty()) RunnerConsole->Output("(%d): %s", index, errors.c_str());
    ReleaseGroup(group);
    delete group;
    // A chosen debug group stays chosen: the overlay shows the count line in its place.
    m_groups[static_cast<size_t>(index)] = nullptr;
}

int32_t COggAudio::AddToSyncGroup(int32_t index, CAudioSound* sound) {
    COggSyncGroup* group = GetSyncGroup(index);
    if (group == nullptr) return 0;
    const int32_t track = group->soundsAdded++;
    if (track >= static_cast<int32_t>(group->channels.size())) {
        RunnerConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    SOggChannel& channel = *group->channels[static_cast<size_t>(track)];
    MutexGuard hold(group->lock);
    channel.command = kOggPlay;
    channel.requestedSound = sound;
    channel.targetGain = sound->gain;
    channel.startPosition = 0.0f;
    channel.busy = true;
    channel.buffersPlayed.store(0);
    return track;
}

bool COggAudio::SyncGroupsUse(const CAudioSound* sound) {
    for (COggSyncGroup* group : m_groups) {
        if (group == nullptr) continue;
        MutexGuard hold(group->lock);
        for (const SOggChannel* channel : group->channels)
            if (channel->requestedSound == sound) return true;
    }
    return false;
}

void COggAudio::TickSyncGroups() {
    for (size_t i = 0; i < m_groups.size(); ++i) {
        COggSyncGroup* group = m_groups[i];
        if (group == nullptr || !group->made) continue;
        const std::string errors = group->TakeErrors();
        if (!errors.empty()) RunnerConsole->Output("(%d): %s", static_cast<int32_t>(i), errors.c_str());
        bool abort = false;
        {
            MutexGuard hold(group->lock);
            abort = group->abort;
            for (SOggChannel* channel : group->channels)
                if (channel->requestedSound != nullptr) channel->targetGain = channel->requestedSound->gain;
        }
        if (abort) DestroySyncGroup(static_cast<int32_t>(i));
    }
}

// --- The built-ins' services -------------------------------------------------------------------

namespace {

COggSyncGroup* ActiveGroup(int32_t group) { return Audio_IsActive() ? g_OggAudio.GetSyncGroup(group) : nullptr; }

void Request(COggSyncGroup& group, SyncRequest request) {
    MutexGuard hold(group.lock);
    group.requests[request] = ++group.requestsMade;
}

}  // namespace

// Made and destroyed with the audio option off too; nothing plays in them then.
int32_t Audio_CreateSyncGroup(bool loop) {
    const int32_t group = g_OggAudio.CreateSyncGroup(loop);
    Audio_CheckError("Audio_CreateSyncGroup");
    return group;
}

void Audio_DestroySyncGroup(int32_t group) { g_OggAudio.DestroySyncGroup(group); }

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!Audio_IsActive()) return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        RunnerConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        RunnerConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!g_AudioGroups.IsLoaded(sound->group)) {
        RunnerConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    if (sound->streamed) Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(-1, sound, false, 0.0f, 1, group);
}

void Audio_StartSyncGroup(int32_t index) {
    COggSyncGroup* group = ActiveGroup(index);
    if (group == nullptr || group->soundsAdded == 0) return;
    Request(*group, kSyncStart);
    group->playing = true;
}

void Audio_StopSyncGroup(int32_t index) {
    COggSyncGroup* group = ActiveGroup(index);
    if (group == nullptr) return;
    Request(*group, kSyncStop);
    group->playing = false;
}

void Audio_PauseSyncGroup(int32_t index) {
    if (COggSyncGroup* group = ActiveGroup(index)) Request(*group, kSyncPause);
}
void Audio_ResumeSyncGroup(int32_t index) {
    if (COggSyncGroup* group = ActiveGroup(index)) Request(*group, kSyncResume);
}

bool Audio_SyncGroupIsPlaying(int32_t index) {
    const COggSyncGroup* group = ActiveGroup(index);
    return group != nullptr && group->playing;
}

double Audio_GetSyncGroupTrackPos(int32_t index) {
    COggSyncGroup* group = ActiveGroup(index);
    if (group == nullptr) return -1.0;
    CAudioSound* first = nullptr;
    {
        MutexGuard hold(group->lock);
        if (!group->channels.empty()) first = group->channels[0]->requestedSound;
    }
    int32_t rate = 44100;
    if (first != nullptr) {
        if (first->sampleRate <= 0) Audio_ReadOggInfo(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    const int64_t frames = group->positionSnapshot.load() +
                           AudioDevice_SourceGetInt(group->source, AudioSourceParam::SampleOffset);
    return static_cast<double>(frames) / rate;
}

void Audio_SetSyncGroupDebug(int32_t group) {
    g_CommandLine.debugOverlayFlags = group == -1 ? 0 : kSyncOverlayFlag;
    g_OggAudio.debugGroup = group;
}

SOggChannel* Audio_SyncGroupChannel(int32_t index, int32_t track) {
    COggSyncGroup* group = g_OggAudio.GetSyncGroup(index);
    if (group == nullptr || track < 0 || track >= static_cast<int32_t>(group->channels.size())) return nullptr;
    return group->channels[static_cast<size_t>(track)];
}

namespace {

// A track line's colour: green while the track's sound is audible, red when silent; the group
// source's state overrides both (initial cyan-yellow, paused blue, stopped magenta, as 0xAABBGGRR).
uint32_t TrackColour(AudioSourceState state, const CAudioSound* sound) {
    switch (state) {
        case AudioSourceState::Initial: return 0xFF00FFFF;
        case AudioSourceState::Paused: return 0xFFFF0000;
        case AudioSourceState::Stopped: return 0xFFFF00FF;
        default: return sound != nullptr && sound->gain > kAudible ? 0xFF00FF00 : 0xFF0000FF;
    }
}

}  // namespace

// The group chosen by audio_sync_group_debug: a header, a bar per buffer queued on its source with
// the play position marked on the first, and a line per track. The track figures are read from the
// sounds (main-thread data), never from the group thread's channels; a track of length 0 shows its
// position as 0.
void Audio_DrawSyncGroupDebug() {
    constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF;
    const int32_t index = g_OggAudio.debugGroup;
    if (index == -1) return;
    const auto line = static_cast<float>(kOverlayLineHeight);
    COggSyncGroup* group = g_OggAudio.GetSyncGroup(index);
    if (group == nullptr) {
        DebugOverlay_PrintOutlined(10.0f, 100.0f, kBlack, kWhite, "Audio Sync Count %d", g_OggAudio.SyncGroupSlotsUsed());
        return;
    }
    DebugOverlay_PrintOutlined(10.0f, 100.0f, kBlack, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                               g_OggAudio.SyncGroupSlotsUsed(), index, group->soundsAdded, group->underruns.load());
    std::vector<CAudioSound*> sounds;
    {
        MutexGuard hold(group->lock);
        for (const SOggChannel* channel : group->channels) sounds.push_back(channel->requestedSound);
    }
    float y = 100.0f + 2.0f * line;
    const int32_t queued = AudioDevice_SourceGetInt(group->source, AudioSourceParam::BuffersQueued);
    for (int32_t i = 0; i < queued; ++i) DebugOverlay_FillRect(10.0f + 105.0f * static_cast<float>(i), y, 100.0f, line, kWhite);
    if (queued > 0) {
        const int32_t channels = !sounds.empty() && sounds[0] != nullptr ? sounds[0]->channels : 1;
        const int64_t offset = AudioDevice_SourceGetInt(group->source, AudioSourceParam::SampleOffset);
        DebugOverlay_FillRect(10.0f + static_cast<float>(offset * 100 * 2 * channels / kOggBlockBytes), y, 1.0f, line, kRed);
    }
    DebugOverlay_PrintOutlined(10.0f, y, kBlack, kWhite, "%d buffers queued", queued);
    y += 2.0f * line;
    const AudioSourceState state = AudioDevice_SourceState(group->source);
    const bool sounding = state == AudioSourceState::Playing || state == AudioSourceState::Paused ||
                          state == AudioSourceState::Stopped;
    const int64_t position = group->positionSnapshot.load();
    const size_t tracks = std::min(static_cast<size_t>(std::max(group->soundsAdded, 0)), sounds.size());
    for (size_t t = 0; t < tracks; ++t) {
        CAudioSound* sound = sounds[t];
        if (sound != nullptr && sound->sampleRate <= 0) Audio_ReadOggInfo(sound);
        const int64_t length = sound != nullptr ? sound->totalSamples : 0;
        const int32_t rate = sound != nullptr && sound->sampleRate > 0 ? sound->sampleRate : 44100;
        DebugOverlay_PrintOutlined(10.0f, y, kBlack, TrackColour(state, sound),
                                   "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                                   static_cast<int32_t>(t), sound != nullptr ? sound->fileName.c_str() : "NULL",
                                   static_cast<long long>(sounding ? length : 0), sound != nullptr ? sound->channels : 1,
                                   rate, static_cast<long long>(length),
                                   static_cast<long long>(length > 0 ? position % length : 0));
        y += line;
    }
}
