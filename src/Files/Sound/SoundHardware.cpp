/*
 * Plays loaded sounds on pooled audio sources and one piece of music through media command
 * strings. Load makes a buffer with its record, Play borrows a source for it, and Stop and Tick
 * return stopped sources to m_freeSources for any sound to reuse. Music lives under a single
 * alias, with mediaAlias at 0 when there is none. SetVolume only plans a fade; Tick carries it out
 * step by step. Init comes first, and Quit releases everything while the device is still open.
 */
#include "Files/Sound/SoundHardware.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/Mci/Mci.h"
#include "OpenAL/AudioDevice.h"

// Made by SoundHardware_Init and deleted by SoundHardware_End; null before the first and after the
// second.
SoundHardware* g_SoundHardware = nullptr;

namespace {

constexpr int32_t kMciReply = 1024;

// Sends a media command; a failure logs the message with the error text as its last argument.
template <typename... Args>
bool Mci(const std::string& command, const char* failure, Args... args) {
    const int32_t error = Mci_SendString(command.c_str(), nullptr, 0);
    if (error != 0) RunnerConsole->Output(failure, args..., Mci_ErrorText(error));
    return error == 0;
}

// The number 1 gives MediaFile1. The command layer ignores case in it.
std::string Alias(int32_t n) { return "MediaFile" + std::to_string(n); }

}  // namespace

std::string SoundHardware_Mp3Name(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // A dot counts only after the last slash: "song.mid" becomes "song.mp3", while "v1.2/song" has
    // no extension and becomes "v1.2/song.mp3".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + ".mp3";
}

SoundHardware::~SoundHardware() {
    // Frees the records alone. Sources and buffers are released by Quit, which also empties this
    // list so that no record is deleted twice.
    for (HardwareSound* sound : m_sounds) delete sound;
}

void SoundHardware::Init() {
    // A silenced run leaves m_initialised false, which makes Quit do nothing.
    if (Audio_Silenced()) return;
    m_initialised = true;
    m_musicName.clear();
    AudioDevice_Open();
    CheckError();
    // Without a device the game plays on quietly: said once in the run, and no sound reports an
    // error of its own (AudioDevice_TakeError has none to give without a context).
    static bool s_saidOff = false;
    if (!AudioDevice_HasContext() && !s_saidOff) {
        s_saidOff = true;
        RunnerConsole->Output("No sound device: the game plays without sound\n");
    }
}

void SoundHardware::CheckError() {
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output("AL Error : %08x(%d)\n", error, error);
    if (const int32_t error = AudioDevice_TakeAlutError())
        RunnerConsole->Output("ALUT Error : %s\n", AudioDevice_AlutErrorText(error));
}

void SoundHardware::Tick() {
    if (Audio_Silenced() || Audio_IsSuspended()) return;
    Audio_CheckError("SoundHardware::Tick");
    for (HardwareSound* sound : m_sounds) {
        // Comes before the fade test so that sounds without a fade also return their finished
        // sources.
        GiveBackStopped(sound);
        if (sound->stepsLeft <= 0) continue;
        // A fade from 1 to 0 in four steps passes 0.75, 0.5 and 0.25. The clamp holds back a
        // target outside 0 to 1.
        sound->volume = std::clamp(sound->volume + sound->volumeStep, 0.0f, 1.0f);
        --sound->stepsLeft;
        // Only sources playing now are updated; one started later gets the current volume in Play.
        for (uint32_t source : sound->sources)
            if (source != 0 && AudioDevice_SourceState(source) == AudioSourceState::Playing)
                AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, masterVolume * sound->volume);
    }
    if (m_musicStepsLeft > 0) {
        --m_musicStepsLeft;
        m_musicVolume += m_musicStep;  // not clamped: the command layer refuses what lies outside
        // Without open music this sends nothing, but m_musicVolume still moves, and the next piece
        // starts at the level reached.
        MciVolume(m_musicVolume);
    }
}

void SoundHardware::Quit() {
    if (!m_initialised) return;
    Audio_Quit();
    // The music goes while the device is still open; one that played to its end is closed too.
    MciStop();
    MciClose();
    // Destroys whatever aliases remain, including those opened by other senders of media commands;
    // their players still need the device here.
    Mci_CloseAll();
    // Sources go before the buffers they play.
    for (HardwareSound* sound : m_sounds)
        for (uint32_t source : sound->sources)
            if (source != 0) AudioDevice_DeleteSources(1, &source);
    AudioDevice_DeleteSources(static_cast<int32_t>(m_freeSources.size()), m_freeSources.data());
    m_freeSources.clear();
    for (HardwareSound* sound : m_sounds) {
        if (sound->buffer != 0) AudioDevice_DeleteBuffer(sound->buffer);
        delete sound;
    }
    m_sounds.clear();
    AudioDevice_Close();
    // A second Quit returns at its first line.
    m_initialised = false;
}

HardwareSound* SoundHardware::Load(const uint8_t* bytes, uint32_t size) {
    // Without a device nothing can hold the sound: its channel stays silent, quietly.
    if (Audio_Silenced() || bytes == nullptr || !AudioDevice_HasContext()) return nullptr;
    const uint32_t buffer = AudioDevice_BufferFromFileImage(bytes, size);
    if (const int32_t error = AudioDevice_TakeAlutError()) {
        RunnerConsole->Output("ALUT error on load %08x(%d) : %s\n", error, error, AudioDevice_AlutErrorText(error));
        return nullptr;
    }
    if (const int32_t error = AudioDevice_TakeError()) {
        RunnerConsole->Output("AL error on load %08x(%d)\n", error, error);
        return nullptr;
    }
    // Made only after both error checks, so a failed load adds no record. The record belongs to
    // m_sounds and lives until Quit; the caller must not delete it.
    auto* sound = new HardwareSound;
    sound->buffer = buffer;
    m_sounds.push_back(sound);
    return sound;
}

uint32_t SoundHardware::TakeSource(HardwareSound* sound, int32_t slot) {
    uint32_t source = 0;
    if (!m_freeSources.empty()) {
        // A reused source still has the gain and looping of its last sound, which is why Play sets
        // both every time.
        source = m_freeSources.back();
        m_freeSources.pop_back();
    } else {
        AudioDevice_GenSources(1, &source);
        if (source == 0) return 0;
    }
    // OpenAL refuses a new buffer on a playing or paused source. Only new or stopped sources get
    // here.
    AudioDevice_SourceSetInt(source, AudioSourceParam::Buffer, static_cast<int32_t>(sound->buffer));
    sound->sources[slot] = source;
    return source;
}

void SoundHardware::GiveBackStopped(HardwareSound* sound) {
    // Taken by reference so that the slot is cleared in place: a source is either in a slot or in
    // the free list, never in both. Paused sources keep their slot and can be resumed.
    for (uint32_t& source : sound->sources) {
        if (source == 0 || AudioDevice_SourceState(source) != AudioSourceState::Stopped) continue;
        m_freeSources.push_back(source);
        source = 0;
    }
}

void SoundHardware::Play(HardwareSound* sound, bool loop) {
    if (Audio_Silenced() || sound == nullptr) return;
    const int32_t slot = sound->nextSource;
    // Four slots let a sound overlap itself; after slot 3 comes slot 0.
    sound->nextSource = (sound->nextSource + 1) % 4;
    // A slot that still holds its source restarts it: the fifth quick play cuts off the first.
    uint32_t source = sound->sources[slot];
    // Still 0 when no source could be made: the play is dropped and the error logged.
    if (source == 0) source = TakeSource(sound, slot);
    if (source == 0) {
        CheckError();
        return;
    }
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, sound->volume * masterVolume);
    AudioDevice_SourceSetInt(source, AudioSourceParam::Looping, loop ? 1 : 0);
    AudioDevice_SourcePlay(source);
    CheckError();
}

// A paused sound does not count as playing.
bool SoundHardware::Playing(const HardwareSound* sound) {
    if (Audio_Silenced() || sound == nullptr) return false;
    for (uint32_t source : sound->sources)
        if (source != 0 && AudioDevice_SourceState(source) == AudioSourceState::Playing) return true;
    return false;
}

void SoundHardware::Stop(HardwareSound* sound) {
    if (Audio_Silenced() || sound == nullptr) return;
    for (uint32_t source : sound->sources)
        if (source != 0) AudioDevice_SourceStop(source);
    // Returned at once rather than at the next Tick, so the next Play of any sound can have them.
    GiveBackStopped(sound);
    CheckError();
}

namespace {

// Applies a change to every source of a sound that is in the given state.
void SwitchSources(HardwareSound* sound, AudioSourceState from, void (*apply)(uint32_t source)) {
    // The state test protects Resume: playing a source that already plays would restart it, and a
    // stopped one would start anew.
    if (Audio_Silenced() || sound == nullptr) return;
    for (uint32_t source : sound->sources)
        if (source != 0 && AudioDevice_SourceState(source) == from) apply(source);
}

}  // namespace

void SoundHardware::Pause(HardwareSound* sound) {
    SwitchSources(sound, AudioSourceState::Playing, AudioDevice_SourcePause);
    CheckError();
}

void SoundHardware::Resume(HardwareSound* sound) {
    SwitchSources(sound, AudioSourceState::Paused, AudioDevice_SourcePlay);
    CheckError();
}

void SoundHardware::SetVolume(HardwareSound* sound, float volume, int32_t milliseconds) {
    if (Audio_Silenced()) return;
    const int32_t steps = Audio_FadeSteps(milliseconds);
    // A null sound means the music.
    float& current = sound != nullptr ? sound->volume : m_musicVolume;
    // Starts from the level reached so far, so a new call during a fade replaces it without a
    // jump. From 1.0 to 0.2 in four steps, each step is -0.2. The step count divides here and must
    // not be 0.
    const float step = (volume - current) / static_cast<float>(steps);
    if (sound != nullptr) {
        sound->volumeStep = step;
        sound->stepsLeft = steps;
    } else {
        m_musicStep = step;
        m_musicStepsLeft = steps;
    }
}

void SoundHardware::PlayMP3(const char* name, bool loop) {
    if (Audio_Silenced()) return;
    // The name stays set after a piece runs out; stopping it then sends only a status query, and
    // MciPlay closes the old alias.
    if (!m_musicName.empty()) StopMusic();
    m_musicName = name;
    MciPlay(m_musicName, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop) {
    if (Audio_Silenced()) return;
    if (!m_musicName.empty()) StopMusic();
    m_musicName = name;
    // Plays the MP3 of the same name in place of the MIDI file, while m_musicName keeps the name
    // as given.
    MciPlay(SoundHardware_Mp3Name(name), loop);
}

void SoundHardware::StopMusic() {
    if (Audio_Silenced()) return;
    m_musicName.clear();
    // A piece that already ended stays open here until the next MciPlay or Quit closes it.
    MciStop();
}

void SoundHardware::PauseMusic() {
    if (Audio_Silenced() || mediaAlias == 0) return;
    // The player ignores this unless it is playing, so pausing twice is no error.
    Mci("pause " + Alias(mediaAlias), "error pausing mp3 file - %s\n");
}

void SoundHardware::ResumeMusic() {
    if (Audio_Silenced() || mediaAlias == 0) return;
    Mci("resume " + Alias(mediaAlias), "error resuming mp3 file - %s\n");
}

bool SoundHardware::MusicPlaying() {
    if (Audio_Silenced() || mediaAlias == 0) return false;
    return strcasecmp(MciMode().c_str(), "playing") == 0;
}

void SoundHardware::MciPlay(const std::string& name, bool loop) {
    // Names from the root are used as they are; others are files of the game folder.
    const std::string path = name.empty() || name[0] == '/' || name[0] == '\\' ? name
                                                                                : LoadSave_ResolveBundlePath(name.c_str());
    // A file that played to its end is still open: it is closed before its alias is taken again.
    MciClose();
    // Set before the open, so after a failed open the alias names nothing until MciClose resets
    // it.
    mediaAlias = 1;
    const std::string alias = Alias(mediaAlias);
    // The quotes keep a path with blanks as one word.
    Mci("open \"" + path + "\" type mpegvideo alias " + alias, "error opening mp3 file %s - %s\n", path.c_str());
    Mci("set " + alias + " time format milliseconds", "error opening set file time format for %s - %s\n", path.c_str());
    Mci("set " + alias + " seek exactly on", "error opening set file seek exactly for %s - %s\n", path.c_str());
    Mci("play " + alias + (loop ? " repeat" : ""), "error playing file for %s - %s\n", path.c_str());
    // Sent for every piece, because each open makes a new source that knows nothing of the volume
    // set before.
    MciVolume(m_musicVolume);
}

void SoundHardware::MciVolume(float volume) {
    if (mediaAlias == 0) return;
    // 0.5 becomes 500. A volume of 1.2 becomes 1200, which the command layer refuses, and the
    // error is logged.
    const int32_t value = Audio_TruncSaturated(volume * 1000.0f);
    Mci("setaudio " + Alias(mediaAlias) + " volume to " + std::to_string(value), "error setting mp3 volume to %g(%d) - %s\n",
        static_cast<double>(volume), value);
}

std::string SoundHardware::MciMode() {
    char mode[kMciReply] = "";
    const int32_t error = Mci_SendString(("status " + Alias(mediaAlias) + " mode").c_str(), mode, sizeof mode);
    if (error != 0) RunnerConsole->Output("error getting mp3 status - %s\n", Mci_ErrorText(error));
    // After a failed status the text matches neither "playing" nor "paused", so callers take the
    // music as not running.
    return mode;
}

bool SoundHardware::MciBusy() {
    const std::string mode = MciMode();
    // Paused music counts as busy, unlike in MusicPlaying, so that MciStop also closes a paused
    // piece.
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

void SoundHardware::MciStop() {
    if (mediaAlias == 0 || !MciBusy()) return;
    const std::string alias = Alias(mediaAlias);
    Mci("seek " + alias + " to start", "error stopping mp3 file seeking - %s\n");
    Mci("stop " + alias, "error stopping mp3 - %s\n");
    // Has to come last: closing destroys the player, and the two commands before it would then
    // find no alias.
    Mci("close " + alias, "error closing mp3 - %s\n");
    mediaAlias = 0;
}

// The alias may name nothing (its file did not open): nothing is logged.
void SoundHardware::MciClose() {
    if (mediaAlias == 0) return;
    Mci_SendString(("close " + Alias(mediaAlias)).c_str(), nullptr, 0);
    mediaAlias = 0;
}
