// Sound records: the four tables and their ids, the SOND and AUDO readers, the preparation of a
// sound's playable data, and the queries on sounds.
#include <cstdio>
#include <cstring>

#include "Files/Code/AssetKinds.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioBufferSound.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Sound/WaveEntries.h"
#include "OpenAL/AudioDevice.h"

std::vector<CAudioSound*> g_AudioAssets;
std::vector<std::string> g_AudioAssetNames;
std::vector<CAudioSound*> g_AudioBufferSounds;
std::vector<CAudioSound*> g_AudioQueues;
std::vector<CAudioSound*> g_AudioStreams;

namespace {

constexpr char kUndefined[] = "<undefined>";

// SOND kinds from 100 on name the three flags; below 100 any positive kind is streamed and
// compressed.
void SetKindFlags(CAudioSound* sound, int32_t kind) {
    switch (kind) {
    case 100: sound->streamed = sound->compressed = true; break;
    case 101: sound->compressed = true; break;
    case 102: break;
    case 103: sound->decompressOnLoad = true; break;
    default:
        if (kind < 100 && kind > 0) sound->streamed = sound->compressed = true;
        break;
    }
}

void FreeTable(std::vector<CAudioSound*>& table) {
    for (CAudioSound* sound : table) Audio_FreeSoundRecord(sound);
    std::vector<CAudioSound*>().swap(table);
}

CAudioSound* Slot(const std::vector<CAudioSound*>& table, int64_t slot) {
    return slot >= 0 && slot < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(slot)] : nullptr;
}

// The sound an id names, or the sound a voice id plays.
CAudioSound* SoundOfIdOrVoice(int32_t id) {
    if (!Audio_IsVoiceId(id)) return Audio_GetSound(id);
    const CAudioVoice* voice = Audio_GetVoice(id);
    return voice != nullptr ? Audio_GetSound(voice->sound) : nullptr;
}

}  // namespace

void Audio_FreeSoundRecord(CAudioSound* sound) {
    if (sound == nullptr) return;
    if (sound->alBuffer > 0 && AudioDevice_IsBuffer(static_cast<uint32_t>(sound->alBuffer)))
        AudioDevice_DeleteBuffer(static_cast<uint32_t>(sound->alBuffer));
    delete sound;
}

const char* Audio_ReadSounds(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize) {
    const auto fill = [&](CAudioSound* sound, ChunkReader& file, uint32_t at) -> const char* {
        if (!Package_ReadString(base, baseSize, file.U32(at + 12), sound->fileName)) return "a sound's name lies outside the file";
        SetKindFlags(sound, file.S32(at + 4));
        sound->gain = file.F32(at + 20);
        sound->group = file.S32(at + 28);
        sound->audoIndex = file.S32(at + 32);
        // The AL buffer is made when the data is prepared; until then it is 0, not -1.
        sound->alBuffer = 0;
        return nullptr;
    };
    return SoundRecords_Read(body, length, base, baseSize, g_AudioAssets, g_AudioAssetNames, fill, Audio_FreeSoundRecord);
}

const char* Audio_ReadWaves(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                            int32_t group) {
    DebugConsole->Output("Audio_WAVs()\n");
    WaveEntries entries(body, length, base, baseSize);
    if (const char* fault = entries.Check()) return fault;
    const bool noGroups = g_AudioGroups.Count() == 0;
    for (size_t slot = 0; slot < g_AudioAssets.size(); ++slot) {
        CAudioSound* sound = g_AudioAssets[slot];
        if (sound == nullptr) continue;
        if (noGroups) sound->group = 0;
        if (sound->group != group) continue;
        entries.Entry(static_cast<int32_t>(slot), sound->audoIndex, &sound->data, &sound->dataLength);
    }
    return nullptr;
}

void Audio_PrepareSounds() {
    if (!Audio_IsActive()) return;
    g_AudioGroups.CountSounds();
    for (CAudioSound* sound : g_AudioAssets)
        if (sound != nullptr) Audio_PrepareSoundData(sound, 0);
}

// Runs on the main thread for group 0 and on a group's loader for the others. The loader makes
// each write under its lock (publish), so that the main thread may read a sound of a group that is
// still loading; the decoding itself runs outside it.
void Audio_PrepareSoundData(CAudioSound* sound, int32_t group, Mutex* publish) {
    if (Audio_Silenced() || sound->data == nullptr) return;
    if (g_AudioGroups.Count() == 0) sound->group = 0;
    else if (sound->group != group) return;
    const auto write = [publish](auto&& fields) {
        if (publish == nullptr) return fields();
        MutexGuard lock(*publish);
        fields();
    };
    if (sound->streamed) {
        write([sound] { sound->resolvedPath.clear(); });  // found again on first play
        return;
    }
    if (sound->decompressOnLoad || sound->compressed) {
        write([sound] {
            sound->compressedData = sound->data;
            sound->compressedLength = static_cast<int32_t>(sound->dataLength);
        });
        if (sound->decompressOnLoad) {
            const auto buffer = static_cast<int32_t>(DecompressOgg(sound));
            write([sound, buffer] { sound->alBuffer = buffer; });
        }
        return;
    }
    const uint32_t buffer = AudioDevice_BufferFromFileImage(sound->data, sound->dataLength);
    const int32_t alutError = AudioDevice_TakeAlutError();
    const int32_t alError = AudioDevice_TakeError();
    if (alutError == 0 && alError == 0) write([sound, buffer] { sound->alBuffer = static_cast<int32_t>(buffer); });
}

CAudioSound* Audio_GetSound(int32_t id) {
    if (id >= 0 && id < static_cast<int32_t>(g_AudioAssets.size())) return g_AudioAssets[static_cast<size_t>(id)];
    if (CAudioSound* sound = Slot(g_AudioBufferSounds, int64_t(id) - kAudioBufferSoundBase)) return sound;
    if (CAudioSound* sound = Slot(g_AudioQueues, int64_t(id) - kAudioQueueBase)) return sound;
    CAudioSound* stream = Slot(g_AudioStreams, int64_t(id) - kAudioStreamBase);
    return stream != nullptr && !stream->destroyPending ? stream : nullptr;
}

// Byte comparison; the last of several equal names wins.
int32_t Audio_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = g_AudioAssetNames.size(); i-- > 0;)
        if (g_AudioAssets[i] != nullptr && g_AudioAssetNames[i] == name) return static_cast<int32_t>(i);
    return -1;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_IsActive()) return kUndefined;
    if (Audio_IsVoiceId(id)) {
        // A voice that has played to its end names nothing, though nothing has reclaimed it yet.
        const CAudioVoice* voice = Audio_GetVoice(id);
        if (!Audio_VoiceIsPlaying(voice)) return kUndefined;
        id = voice->sound;
    }
    if (id >= 0 && id < static_cast<int32_t>(g_AudioAssets.size()) && g_AudioAssets[static_cast<size_t>(id)] != nullptr)
        return g_AudioAssetNames[static_cast<size_t>(id)].c_str();
    return kUndefined;
}

const char* Audio_GetNameOfIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_AudioAssetNames.size())) return nullptr;
    return g_AudioAssetNames[static_cast<size_t>(index)].c_str();
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_AudioAssets.size()); }

bool Audio_Exists(int32_t id) {
    if (Audio_Silenced()) return false;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_GetVoice(id);
        return voice != nullptr && Audio_VoiceIsPlaying(voice);
    }
    return id >= 0 && id < static_cast<int32_t>(g_AudioAssets.size()) && g_AudioAssets[static_cast<size_t>(id)] != nullptr;
}

int32_t Audio_GetType(int32_t id) {
    if (Audio_Silenced()) return -1;
    const CAudioSound* sound = SoundOfIdOrVoice(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

double Audio_GetSoundLength(int32_t id) {
    if (!Audio_IsActive()) return -1.0;
    CAudioSound* sound = SoundOfIdOrVoice(id);
    if (sound == nullptr) return -1.0;
    // Only the main thread writes the length: once known it stands whatever the group does. A
    // streamed sound reads its own file; the other kinds read the data their group prepared,
    // which an unloaded group does not have (-1).
    if (sound->length >= 0.0f) return sound->length;
    const AudioGroup_DataLock lock(sound);
    if (sound->IsOgg()) return Audio_ReadOggInfo(sound) ? sound->length : -1.0;
    if (sound->alBuffer <= 0) return -1.0;
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    if (!AudioDevice_BufferInfo(static_cast<uint32_t>(sound->alBuffer), &size, &bits, &channels, &frequency)) return -1.0;
    if (bits < 8 || channels <= 0 || frequency <= 0) return -1.0;
    const int32_t frames = size / channels / (bits / 8);
    sound->length = static_cast<float>(frames) / static_cast<float>(frequency);
    return sound->length;
}

void Audio_FreeSoundTables() {
    FreeTable(g_AudioAssets);
    std::vector<std::string>().swap(g_AudioAssetNames);
    Audio_ReleaseBufferSoundBuffers();
    FreeTable(g_AudioBufferSounds);
    FreeTable(g_AudioQueues);
    FreeTable(g_AudioStreams);
}

namespace {
bool AudioSoundExists(int32_t index) { return Audio_GetNameOfIndex(index) != nullptr; }
// The audio sound table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Audio, Audio_GetSoundCount, AudioSoundExists, Audio_GetNameOfIndex, Audio_Find});
}  // namespace
