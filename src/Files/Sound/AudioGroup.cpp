/*
 * Loads and unloads groups of sounds, each kept in a file of its own, while the game runs. Loading
 * reads the file and points the group's sounds at their entries on the main thread, then a loader
 * thread prepares them one by one. Tick notices when that thread has ended, joins it, marks the
 * group loaded and raises event 72. Unloading stops the voices, and Tick frees the data once
 * nothing plays from it. Progress is shared with the loader under its mutex, and the list of
 * groups must be read and the sounds counted before a group can load.
 */
#include "Files/Sound/AudioGroup.h"

#include <cstdio>
#include <cstring>

#include "Files/Function/Function_DataStructures.h"
#include "Files/IO/LoadSave.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Sound/WaveEntries.h"
#include "Files/Support/DsMap.h"
#include "OpenAL/AudioDevice.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

CAudioGroupManager g_AudioGroups;

namespace {

// Indexed by the state number, so the order must follow the values of the group states.
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
constexpr int32_t kAudioGroupLoadEvent = 72;
// A group file: "FORM", its length, "AUDO", the AUDO body's length, then the body.
constexpr uint32_t kGroupFileHeader = 16;

bool IsAsset(int32_t soundId) { return soundId >= 0 && soundId < static_cast<int32_t>(g_AudioAssets.size()); }

// An active voice plays a sound asset of the group, or a sync group holds one as a track (its
// thread decodes from the group's file).
bool GroupIsHeard(const CAudioGroup* group) {
    for (const CAudioVoice* voice : g_AudioVoices) {
        if (!voice->active || !IsAsset(voice->sound)) continue;
        const CAudioSound* sound = g_AudioAssets[static_cast<size_t>(voice->sound)];
        if (sound != nullptr && sound->group == group->index) return true;
    }
    for (const CAudioSound* sound : group->sounds)
        if (sound != nullptr && g_OggAudio.SyncGroupsUse(sound)) return true;
    return false;
}

// Drops the device buffers and the file's bytes, leaving the sounds in the table without data.
// Nothing may still be playing or decoding from the file at this point, which Tick makes sure of
// through GroupIsHeard.
void ReleaseGroupData(CAudioGroup* group) {
    for (CAudioSound* sound : group->sounds) {
        if (sound == nullptr) continue;
        if (sound->alBuffer > 0 && AudioDevice_IsBuffer(static_cast<uint32_t>(sound->alBuffer)))
            AudioDevice_DeleteBuffer(static_cast<uint32_t>(sound->alBuffer));
        sound->alBuffer = -1;
        // The entries pointed into the file that goes now.
        sound->data = nullptr;
        sound->dataLength = 0;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
    MemoryManager::Free(group->fileData);
    group->fileData = nullptr;
    group->fileSize = 0;
}

}  // namespace

CAudioGroup::~CAudioGroup() {
    delete loader;  // a loader still running is joined first
    MemoryManager::Free(fileData);
}

// Reads a count and then one 4-byte offset for each group, so group 2's offset is at byte 12. Each
// offset leads to a record that begins with the offset of its name. Answers null on success,
// otherwise the fault in words. The previous groups are gone in either case.
const char* CAudioGroupManager::ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize) {
    Destroy();
    ChunkReader list(body, length);
    ChunkReader file(base, baseSize);
    const uint32_t count = list.U32(0);
    if (!list.ok || !list.Has(4, uint64_t(count) * 4)) return "its group count runs past the chunk";
    std::vector<CAudioGroup*> groups(count, nullptr);
    const char* fault = nullptr;
    for (uint32_t i = 0; i < count && fault == nullptr; ++i) {
        const uint32_t at = list.U32(4 + uint64_t(i) * 4);
        // An offset of 0 leaves a null entry, so the groups after it keep their index.
        if (at == 0) continue;
        auto* group = new CAudioGroup;
        groups[i] = group;
        group->index = static_cast<int32_t>(i);
        if (!file.Has(at, 4) || !Package_ReadString(base, baseSize, file.U32(at), group->name))
            fault = "a group record or its name lies outside the file";
    }
    if (fault != nullptr) {
        // The groups are built in a local list, so a fault leaves the manager empty and not half
        // filled.
        for (CAudioGroup* group : groups) delete group;
        return fault;
    }
    m_groups = std::move(groups);
    return nullptr;
}

CAudioGroup* CAudioGroupManager::Get(int32_t group) const {
    return group >= 0 && group < Count() ? m_groups[static_cast<size_t>(group)] : nullptr;
}

void CAudioGroupManager::CountSounds() {
    if (m_groups.empty()) return;
    // Two passes: the first counts, the second sizes each list by that count and fills it. The
    // counts are added to what is there, so this is to run once after ReadChunk.
    for (const CAudioSound* sound : g_AudioAssets)
        if (sound != nullptr)
            if (CAudioGroup* group = Get(sound->group)) ++group->soundCount;
    for (CAudioSound* sound : g_AudioAssets) {
        CAudioGroup* group = sound != nullptr ? Get(sound->group) : nullptr;
        if (group == nullptr) continue;
        if (group->sounds.empty()) group->sounds.assign(static_cast<size_t>(group->soundCount), nullptr);
        if (group->listed < group->soundCount) group->sounds[static_cast<size_t>(group->listed++)] = sound;
    }
}

void CAudioGroupManager::SetState(CAudioGroup* group, int32_t state) {
    group->state = state;
    RunnerConsole->Output("Audio group %d -> %s\n", group->index, kStateNames[state]);
}

bool CAudioGroupManager::Load(int32_t index) {
    // Group 0 is not loaded from a file of its own and counts as loaded from the start, so it is
    // refused here like an index that doesn't exist.
    CAudioGroup* group = index > 0 ? Get(index) : nullptr;
    if (group == nullptr || group->soundCount == 0 || group->state != kAudioGroupUnloaded || !Audio_IsActive())
        return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", index);
    int32_t size = 0;
    auto* data = static_cast<uint8_t*>(LoadSave_ReadBundleFile(name, &size));
    if (data == nullptr) {
        RunnerConsole->Output("Failed to load %s\n", name);
        return false;
    }
    // The file is checked before the group or a sound is changed, so a bad file leaves the group
    // unloaded and can be tried again.
    if (!AudioGroup_CheckFile(data, static_cast<uint32_t>(size))) {
        RunnerConsole->Output("Format error loading %s\n", name);
        MemoryManager::Free(data);
        return false;
    }
    group->fileData = data;
    group->fileSize = static_cast<uint32_t>(size);
    SetState(group, kAudioGroupLoading);
    AudioGroup_ReadFile(data, static_cast<uint32_t>(size), index);  // checked: cannot fail
    if (group->loader == nullptr) group->loader = new Thread;
    {
        // GetProgress reads the percentage under the same mutex. Both values are reset before the
        // thread starts, so a second load doesn't show the 100 of the first.
        MutexGuard lock(group->loader->TermMutex());
        group->loadedCount = 0;
        group->percent = 0;
    }
    if (!group->loader->Start(Audio_LoadGroupSounds, group)) {
        // The sounds already point into the file, so they are cleared along with it before the
        // group goes back to unloaded.
        ReleaseGroupData(group);
        SetState(group, kAudioGroupUnloaded);
        return false;
    }
    return true;
}

namespace {
// The AUDO body's length when the header holds and the body lies in the file, else 0.
uint32_t GroupBodyLength(const uint8_t* data, uint32_t size) {
    ChunkReader file(data, size);
    const uint32_t bodyLength = file.U32(12);
    // The read at byte 12 is tested first: when it succeeded, bytes 8 to 11 are there to compare
    // as well. An empty body gives 0 and is refused like a broken one.
    const bool whole = file.ok && std::memcmp(data + 8, "AUDO", 4) == 0 && file.Has(kGroupFileHeader, bodyLength);
    return whole ? bodyLength : 0;
}
}  // namespace

bool AudioGroup_CheckFile(const uint8_t* data, uint32_t size) {
    const uint32_t bodyLength = GroupBodyLength(data, size);
    return bodyLength != 0 && WaveEntries(data + kGroupFileHeader, bodyLength, data, size).Check() == nullptr;
}

// Audio_ReadWaves checks every entry before it changes any sound.
bool AudioGroup_ReadFile(const uint8_t* data, uint32_t size, int32_t group) {
    const uint32_t bodyLength = GroupBodyLength(data, size);
    return bodyLength != 0 && Audio_ReadWaves(data + kGroupFileHeader, bodyLength, data, size, group) == nullptr;
}

// Runs on the loader thread, with the group as its user data. It ends early when a stop is
// requested; the sounds not reached by then stay unprepared.
int32_t Audio_LoadGroupSounds(Thread* thread) {
    auto* group = static_cast<CAudioGroup*>(thread->UserData());
    for (CAudioSound* sound : g_AudioAssets) {
        if (sound == nullptr || sound->group != group->index) continue;
        if (thread->StopRequested()) break;  // shutdown
        Audio_PrepareSoundData(sound, group->index, &thread->TermMutex());
        MutexGuard lock(thread->TermMutex());
        ++group->loadedCount;
        // In whole percent, rounded down: 3 of 8 sounds give 37.
        group->percent = group->soundCount > 0 ? group->loadedCount * 100 / group->soundCount : 100;
    }
    return 0;
}

AudioGroup_DataLock::AudioGroup_DataLock(const CAudioSound* sound) {
    const CAudioGroup* group = g_AudioGroups.Get(sound->group);
    // The loader shares the sounds' data only while the group is loading. Otherwise no lock is
    // taken, m_lock keeps its initial value and the destructor has nothing to unlock.
    if (group == nullptr || group->state != kAudioGroupLoading || group->loader == nullptr) return;
    m_lock = &group->loader->TermMutex();
    m_lock->Lock();
}

AudioGroup_DataLock::~AudioGroup_DataLock() {
    if (m_lock != nullptr) m_lock->Unlock();
}

bool CAudioGroupManager::Unload(int32_t index) {
    CAudioGroup* group = index > 0 ? Get(index) : nullptr;
    if (group == nullptr || group->state != kAudioGroupLoaded) return false;
    SetState(group, kAudioGroupUnloading);
    // The data can't go yet, as voices may take a while to end. The group stays in the unloading
    // state until a Tick finds it silent.
    Audio_StopGroup(index);
    return true;
}

bool CAudioGroupManager::IsLoaded(int32_t index) const {
    if (index == 0) return true;
    const CAudioGroup* group = Get(index);
    return group != nullptr && group->state == kAudioGroupLoaded;
}

int32_t CAudioGroupManager::GetProgress(int32_t index) const {
    if (index == 0) return 100;
    const CAudioGroup* group = Get(index);
    if (group == nullptr) return 0;
    if (group->state == kAudioGroupLoaded) return 100;
    if (group->state == kAudioGroupLoading && group->loader != nullptr) {
        MutexGuard lock(group->loader->TermMutex());
        return group->percent;
    }
    return 0;
}

const char* CAudioGroupManager::GetName(int32_t index) const {
    const CAudioGroup* group = Get(index);
    return group != nullptr ? group->name.c_str() : "<undefined>";
}

void CAudioGroupManager::Tick() {
    // Starts at 1 because group 0 has no file to load or free.
    for (int32_t i = 1; i < Count(); ++i) {
        CAudioGroup* group = m_groups[static_cast<size_t>(i)];
        if (group == nullptr) continue;
        if (group->state == kAudioGroupUnloading && !GroupIsHeard(group)) {
            ReleaseGroupData(group);
            SetState(group, kAudioGroupUnloaded);
        } else if (group->state == kAudioGroupLoading && group->loader != nullptr && !group->loader->IsRunning()) {
            // The thread has ended by now, so the join doesn't hold up the tick. The state changes
            // before the event is posted, so a script that handles it finds the group loaded.
            group->loader->Join();
            SetState(group, kAudioGroupLoaded);
            const int32_t map = DsMap_CreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(i),
                                                      static_cast<const char*>(nullptr));
            Async_PostEvent(map, kAudioGroupLoadEvent);
        }
    }
}

void CAudioGroupManager::Destroy() {
    for (CAudioGroup* group : m_groups) delete group;
    std::vector<CAudioGroup*>().swap(m_groups);
}

void Audio_StopGroup(int32_t index) {
    if (!Audio_IsActive()) return;
    for (CAudioVoice* voice : g_AudioVoices) {
        // Buffer sounds and queues are not assets and belong to no group, so their voices are
        // passed over.
        if (!voice->active || !IsAsset(voice->sound)) continue;
        const CAudioSound* sound = g_AudioAssets[static_cast<size_t>(voice->sound)];
        if (sound != nullptr && sound->group == index) Audio_StopVoice(voice, false);
    }
}

void Audio_SetGroupGain(int32_t index, float gain, int32_t milliseconds) {
    // Goes through the assets and not the group's own list, because Audio_SetSoundGain wants the
    // sound's id, which is its place in this table.
    for (size_t i = 0; i < g_AudioAssets.size(); ++i)
        if (g_AudioAssets[i] != nullptr && g_AudioAssets[i]->group == index)
            Audio_SetSoundGain(static_cast<int32_t>(i), gain, milliseconds);
}
