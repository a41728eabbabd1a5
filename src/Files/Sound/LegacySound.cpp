/*
 * Keeps the sound records and their names in parallel tables, and the channel slots they play on
 * in a third. Records come from the package in two passes, LegacySound_ReadSounds and then
 * LegacySound_ReadWaves, or from a file through Sound_Add and Sound_Replace. CSound::Restore ties
 * a record to a slot and loads its hardware sound. The play, stop and query calls take a file name
 * and a slot number: the name picks out music, which has no hardware sound of its own, and
 * otherwise the slot is used. They do nothing while audio is silenced or there is no sound
 * hardware.
 */
#include "Files/Sound/LegacySound.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/AssetKinds.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Sound/WaveEntries.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kUndefined[] = "<undefined>";
constexpr int32_t kMusicKind = 1;
constexpr int32_t kMediaKind = 3;

std::vector<CSound*> s_sounds;  // slots may be empty
// Runs in step with s_sounds. A deleted or failed sound keeps its place with an empty name, so the
// indices of later sounds never shift.
std::vector<std::string> s_names;
std::vector<SoundChannel> s_channels;
// The file name last sent down the MP3 or MIDI path.
std::string s_music;

// Case counts: "song.MP3" does not end in ".mp3". The length test comes first because the
// subtraction would wrap for a text shorter than the tail.
bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The pointer goes into the vector, so it holds only until SoundChannel_Alloc grows the table or
// LegacySound_ClearChannels empties it. A channel of -1 gives null.
SoundChannel* Channel(int32_t channel) {
    return channel >= 0 && channel < static_cast<int32_t>(s_channels.size()) ? &s_channels[static_cast<size_t>(channel)]
                                                                                : nullptr;
}

void FreeTable() {
    for (CSound* sound : s_sounds) delete sound;
    std::vector<CSound*>().swap(s_sounds);
    std::vector<std::string>().swap(s_names);
}

// A record loaded from a file; null when the file does not exist.
CSound* FromFile(const char* file, int32_t kind, bool preload) {
    const std::string path = LoadSave_ResolveExistingFile(file);
    if (path.empty()) return nullptr;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr) return nullptr;
    auto* sound = new CSound;
    sound->data.assign(bytes, bytes + size);
    MemoryManager::Free(bytes);
    sound->fileName = path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "a.b/tune" has no extension, "a/tune.wav" has
    // ".wav". The dot is kept because Restore compares with ".mp3".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) sound->extension = path.substr(dot);
    sound->kind = kind;
    sound->preload = preload;
    if (preload) sound->Restore();
    return sound;
}

// The last path part without its last extension: "fx/laser.big.wav" gives "laser.big".
std::string NameOf(const char* file) {
    const std::string path = file;
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// --- Records -----------------------------------------------------------------------------------

int32_t CSound::Restore() {
    // Kept so that a record with nothing to play from gets its old channel back in the last
    // branch.
    const int32_t before = channel;
    channel = -1;
    // Such a sound gets a slot without a hardware sound, since Sound_Play starts an MP3 by its
    // file name. An MP3 of kind 0 goes on to the next branch and is loaded like other sounds.
    if (kind != 0 && extension.rfind(".mp3", 0) == 0) {
        channel = SoundChannel_Alloc(kind);
    } else if (kind >= 0 && kind != kMediaKind && (audoData != nullptr || !data.empty())) {
        channel = SoundChannel_Alloc(kind);
        HardwareSound* hardware = nullptr;
        if (g_SoundHardware != nullptr) {
            // Package bytes win over file bytes except for kind 1, which loads from data alone;
            // with only package bytes its slot holds a null sound.
            if (audoData != nullptr && kind != kMusicKind) hardware = g_SoundHardware->Load(audoData, audoLength);
            else if (!data.empty()) hardware = g_SoundHardware->Load(data.data(), static_cast<uint32_t>(data.size()));
        }
        s_channels[static_cast<size_t>(channel)].sound = hardware;
    } else if (kind == kMediaKind) {
        channel = SoundChannel_Alloc(kind);
    } else {
        channel = before;
        return -1;
    }
    // A hardware sound made here starts at the stored volume: faded in over a tick like a later
    // sound_volume, the first play of a quiet sound (the one that made its channel) would sound at
    // full volume until that tick.
    SoundChannel& made = s_channels[static_cast<size_t>(channel)];
    // SoundChannel_Alloc stores kind 3 as 1, so both take the music path below. The reference is
    // taken after the allocation, which may move the table.
    if (made.kind != kMusicKind && made.sound != nullptr)
        made.sound->volume = std::clamp(static_cast<float>(volume), 0.0f, 1.0f);
    else
        Sound_SetVolume(channel, volume, 0);
    return channel;
}

int32_t CSound::GetChannel() {
    // A sound that could not be restored stays at -1, so the next call tries again.
    if (channel < 0) Restore();
    return channel;
}

const char* LegacySound_ReadSounds(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize) {
    // Reads one record's fields at fixed distances from its start; a returned text reports a
    // fault, null means the record is good. The two strings are looked up from the package's base,
    // not from the chunk.
    const auto fill = [&](CSound* sound, ChunkReader& file, uint32_t at) -> const char* {
        if (!Package_ReadString(base, baseSize, file.U32(at + 8), sound->extension) ||
            !Package_ReadString(base, baseSize, file.U32(at + 12), sound->fileName))
            return "a sound's name lies outside the file";
        // Any kind is kept: one that is not 1 or 3 plays as a normal sound, a negative one never.
        sound->kind = file.S32(at + 4);
        sound->effects = file.S32(at + 16);
        sound->volume = file.F32(at + 20);
        sound->pan = file.F32(at + 24);
        sound->preload = file.U32(at + 28) != 0;
        sound->audoIndex = file.S32(at + 32);
        return nullptr;
    };
    return SoundRecords_Read(body, length, base, baseSize, s_sounds, s_names, fill, [](CSound* sound) { delete sound; });
}

const char* LegacySound_ReadWaves(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize) {
    WaveEntries entries(body, length, base, baseSize);
    if (const char* fault = entries.Check()) return fault;
    // Needs the records of LegacySound_ReadSounds, whose audoIndex picks the entry. A record does
    // not own its audoData, so those bytes must stay in memory for as long as Restore may load
    // them.
    for (size_t slot = 0; slot < s_sounds.size(); ++slot) {
        CSound* sound = s_sounds[slot];
        if (sound != nullptr) entries.Entry(static_cast<int32_t>(slot), sound->audoIndex, &sound->audoData, &sound->audoLength);
    }
    return nullptr;
}

void LegacySound_PrepareAll() {
    // Must follow LegacySound_ReadWaves, because Restore needs audoData. Other sounds wait for
    // their first GetChannel.
    for (CSound* sound : s_sounds)
        if (sound != nullptr && sound->preload) sound->Restore();
}

void LegacySound_ClearChannels() {
    std::vector<SoundChannel>().swap(s_channels);
    // A number left over would point into the emptied table; -1 makes GetChannel build a new slot.
    for (CSound* sound : s_sounds)
        if (sound != nullptr) sound->channel = -1;
    s_music.clear();
}

void LegacySound_FreeAll() {
    LegacySound_ClearChannels();
    FreeTable();
}

CSound* Sound_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(s_sounds.size()) ? s_sounds[static_cast<size_t>(index)] : nullptr;
}
bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }
// The text belongs to s_names and may go stale when a sound is added or deleted.
const char* Sound_GetName(int32_t index) { return Sound_Exists(index) ? s_names[static_cast<size_t>(index)].c_str() : kUndefined; }
int32_t Sound_GetCount() { return static_cast<int32_t>(s_sounds.size()); }

int32_t Sound_Find(const char* name) {
    if (name == nullptr) return -1;
    // Empty slots are skipped, so an empty name cannot match a deleted sound.
    for (size_t i = 0; i < s_sounds.size(); ++i)
        if (s_sounds[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
    CSound* sound = file != nullptr ? FromFile(file, kind, preload) : nullptr;
    // A failed load still uses up an index: with five sounds in the table, a failed add returns -1
    // and the next good one returns 6.
    s_sounds.push_back(sound);
    s_names.push_back(sound != nullptr ? NameOf(file) : std::string());
    return sound != nullptr ? static_cast<int32_t>(s_sounds.size() - 1) : -1;
}

bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
    if (index < 0 || index >= static_cast<int32_t>(s_sounds.size()) || file == nullptr) return false;
    // Loaded before the old record is deleted, so a failure leaves the old sound in place. The
    // name is not changed, and Sound_Find still finds the sound by it.
    CSound* sound = FromFile(file, kind, preload);
    if (sound == nullptr) return false;
    delete s_sounds[static_cast<size_t>(index)];
    s_sounds[static_cast<size_t>(index)] = sound;
    return true;
}

bool Sound_Delete(int32_t index) {
    CSound* sound = Sound_Get(index);
    if (sound == nullptr) return false;
    delete sound;
    s_sounds[static_cast<size_t>(index)] = nullptr;
    s_names[static_cast<size_t>(index)].clear();
    return true;
}

// --- Channels and playing ------------------------------------------------------------------------

int32_t SoundChannel_Alloc(int32_t kind) {
    // Takes the first unused slot, else appends one, which may move the table and leave earlier
    // slot pointers stale.
    size_t slot = 0;
    while (slot < s_channels.size() && s_channels[slot].used) ++slot;
    if (slot == s_channels.size()) s_channels.emplace_back();
    s_channels[slot] = SoundChannel{true, false, kind == kMediaKind ? kMusicKind : kind, nullptr};
    return static_cast<int32_t>(slot);
}

const SoundChannel* SoundChannel_Get(int32_t channel) { return Channel(channel); }

void Sound_Play(const char* fileName, int32_t channel, bool loop) {
    if (Audio_Silenced() || g_SoundHardware == nullptr || fileName == nullptr) return;
    const std::string name = fileName;
    // The name is tested before the channel, so the channel number is ignored for music.
    // Remembering the name lets Sound_Stop and Sound_IsPlaying recognise the music later.
    if (EndsWith(name, ".mp3")) {
        s_music = name;
        g_SoundHardware->PlayMP3(fileName, loop);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
        s_music = name;
        g_SoundHardware->PlayMIDI(fileName, loop);
    } else if (const SoundChannel* slot = Channel(channel)) {
        g_SoundHardware->Play(slot->sound, loop);
    }
}

void Sound_Stop(const char* fileName, int32_t channel) {
    if (Audio_Silenced() || g_SoundHardware == nullptr) return;
    // Only the latest music name matches: after "a.mp3" and then "b.mid", stopping "a.mp3" leaves
    // the music alone and stops the channel's sound instead.
    if (fileName != nullptr && !s_music.empty() && s_music == fileName) {
        g_SoundHardware->StopMusic();
        s_music.clear();
    } else if (const SoundChannel* slot = Channel(channel)) {
        g_SoundHardware->Stop(slot->sound);
    }
}

void Sound_StopAll() {
    if (Audio_Silenced() || g_SoundHardware == nullptr) return;
    for (const SoundChannel& slot : s_channels) g_SoundHardware->Stop(slot.sound);
    // s_music keeps its name here, so Sound_IsPlaying still asks the hardware about that file.
    g_SoundHardware->StopMusic();
}

bool Sound_IsPlaying(const char* fileName, int32_t channel) {
    if (Audio_Silenced() || g_SoundHardware == nullptr) return false;
    if (fileName != nullptr && !s_music.empty() && s_music == fileName) return g_SoundHardware->MusicPlaying();
    const SoundChannel* slot = Channel(channel);
    return slot != nullptr && g_SoundHardware->Playing(slot->sound);
}

void Sound_SetVolume(int32_t channel, double volume, int32_t milliseconds) {
    if (Audio_Silenced() || g_SoundHardware == nullptr) return;
    // Only the hardware is told; the record's stored volume stays as it was, and a later Restore
    // starts from that.
    SoundChannel* slot = Channel(channel);
    if (slot == nullptr) return;
    // Music channels fade the music; a sound that could not be loaded has nothing to fade.
    if (slot->kind == kMusicKind) g_SoundHardware->SetVolume(nullptr, static_cast<float>(volume), milliseconds);
    else if (slot->sound != nullptr) g_SoundHardware->SetVolume(slot->sound, static_cast<float>(volume), milliseconds);
}

void Sound_SetGlobalVolume(float volume) {
    if (!Audio_Silenced() && g_SoundHardware != nullptr) g_SoundHardware->SetMasterVolume(volume);
}

namespace {
// The legacy sound table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Sound, Sound_GetCount, Sound_Exists, Sound_GetName, Sound_Find});
}  // namespace
