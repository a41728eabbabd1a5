// Emitters (positions that carry voices) and the one listener, the distance model and the
// listener masks.
#include <cmath>

#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Support/DsMap.h"
#include "OpenAL/AudioDevice.h"

// An emitter's index is its id. Entries may be null, and a freed emitter stays in its place with
// active cleared, so a non-null entry is not yet a live one.
std::vector<CAudioEmitter*> g_AudioEmitters;
// Null before Audio_MakeListener and after Audio_FreeEmitters, which is why the functions below
// test it.
CAudioListener* g_AudioListener = nullptr;
int32_t g_AudioDefaultListenerMask = 1;

namespace {

// The table grows by eight empty slots that are filled when needed. The first emitter grows it
// from 0 to 8 and takes index 0; the second finds slot 1 empty and is made there.
constexpr size_t kEmitterGrowth = 8;

// Checks the index but not the active flag: a freed emitter is still returned, and callers that
// care must test active themselves.
CAudioEmitter* Emitter(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_AudioEmitters.size())) return nullptr;
    return g_AudioEmitters[static_cast<size_t>(index)];
}

CAudioEmitter* NewEmitter() {
    auto* emitter = new CAudioEmitter;
    emitter->listenerMask = g_AudioDefaultListenerMask;
    return emitter;
}

void LogPending(const char* text) {
    if (AudioDevice_TakeError() != 0) RunnerConsole->Output("%s", text);
}

}  // namespace

// Ties the voice to this emitter and hands it the emitter's current listener mask. The voice goes
// into the first slot that is empty or holds an inactive voice, so the list grows only when every
// slot is in use.
void CAudioEmitter::AddVoice(CAudioVoice* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CAudioVoice*& slot : voices) {
        if (slot == voice) return;
        if (slot == nullptr || !slot->active) {
            // The inactive voice may have moved to another emitter since, and then its link must
            // be left alone.
            if (slot != nullptr && slot->emitter == this) slot->emitter = nullptr;
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
    // Slots are set to null and not erased, so code that walks the list has to expect null
    // entries.
    for (CAudioVoice*& slot : voices)
        if (slot == voice) slot = nullptr;
    voice->emitter = nullptr;
}

// The position, velocity and orientation setters only store their values; this sends them to the
// device together. The error is taken after each call, so the message names the value that failed.
void CAudioListener::Push() const {
    if (!AudioDevice_HasContext()) return;
    AudioDevice_ListenerPosition(x, y, z);
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output("Error setting listener position %d\n", error);
    AudioDevice_ListenerVelocity(vx, vy, vz);
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output("Error setting listener velocity %d\n", error);
    // OpenAL takes the orientation as six floats in a row: the look direction first, then the up
    // direction.
    const float orientation[6] = {lookAt[0], lookAt[1], lookAt[2], up[0], up[1], up[2]};
    AudioDevice_ListenerOrientation(orientation);
    if (const int32_t error = AudioDevice_TakeError())
        RunnerConsole->Output("Error setting listener orientation %d\n", error);
}

int32_t Audio_CreateEmitter() {
    if (!Audio_IsActive()) return -1;
    size_t index = 0;
    for (; index < g_AudioEmitters.size(); ++index) {
        CAudioEmitter*& slot = g_AudioEmitters[index];
        // An empty slot is filled on the way. A new emitter has to start inactive, or the test
        // below would pass over the one just made.
        if (slot == nullptr) slot = NewEmitter();
        // A freed emitter is taken as it was left: position, falloff, gain, pitch and mask.
        if (!slot->active) break;
    }
    // The loop ran to the end, so every emitter is in use. The old size is then the first of the
    // new slots.
    if (index == g_AudioEmitters.size()) {
        g_AudioEmitters.resize(g_AudioEmitters.size() + kEmitterGrowth, nullptr);
        g_AudioEmitters[index] = NewEmitter();
    }
    g_AudioEmitters[index]->active = true;
    return static_cast<int32_t>(index);
}

// Stops the voices that still sound and clears the active flag. The emitter object stays allocated
// for Audio_CreateEmitter to use again, and Audio_EmitterPass skips it until then.
void Audio_FreeEmitter(int32_t index) {
    CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    if (emitter == nullptr) return;
    for (CAudioVoice* voice : emitter->voices)
        if (voice != nullptr && voice->active && !voice->InSoftStop() && Audio_VoiceSource(voice) != 0)
            Audio_StopSound(voice->id);
    emitter->active = false;
}

bool Audio_EmitterExists(int32_t index) {
    if (Audio_Silenced()) return false;
    const CAudioEmitter* emitter = Emitter(index);
    return emitter != nullptr && emitter->active;
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
    // The value is only stored. Voices already playing get it at the next Audio_EmitterPass.
    if (CAudioEmitter* emitter = Emitter(index)) emitter->x = x, emitter->y = y, emitter->z = z;
}

void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z) {
    if (CAudioEmitter* emitter = Emitter(index)) emitter->vx = x, emitter->vy = y, emitter->vz = z;
}

void Audio_GetEmitterPosition(int32_t index, float out[3]) {
    const CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    // All three values are written in either case, zeros when there is no such emitter, so the
    // caller's array is not left unset.
    out[0] = emitter != nullptr ? emitter->x : 0.0f;
    out[1] = emitter != nullptr ? emitter->y : 0.0f;
    out[2] = emitter != nullptr ? emitter->z : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t index, float out[3]) {
    const CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    out[0] = emitter != nullptr ? emitter->vx : 0.0f;
    out[1] = emitter != nullptr ? emitter->vy : 0.0f;
    out[2] = emitter != nullptr ? emitter->vz : 0.0f;
}

void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor) {
    CAudioEmitter* emitter = Emitter(index);
    if (emitter == nullptr) return;
    emitter->falloffReference = reference;
    emitter->falloffMaximum = maximum;
    emitter->falloffFactor = factor;
    // The pass sends only position and velocity, so a new falloff has to reach the playing voices
    // here.
    for (CAudioVoice* voice : emitter->voices) {
        if (!Audio_VoiceIsPlaying(voice)) continue;
        const uint32_t source = Audio_VoiceSource(voice);
        AudioDevice_SourceSetFloat(source, AudioSourceParam::MaxDistance, maximum);
        AudioDevice_SourceSetFloat(source, AudioSourceParam::ReferenceDistance, reference);
        AudioDevice_SourceSetFloat(source, AudioSourceParam::RolloffFactor, factor);
        LogPending("Error updating emitter\n");
    }
}

// Negative and not-a-number gains and pitches are ignored.
void Audio_SetEmitterGain(int32_t index, float gain) {
    // Written as a negated comparison because any comparison with not-a-number is false: gain < 0
    // would let it through.
    if (!(gain >= 0.0f) || !Audio_IsActive()) return;
    // Unlike the pitch, the gain is only stored; no source is touched here.
    if (CAudioEmitter* emitter = Emitter(index)) emitter->gain = gain;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    if (!(pitch >= 0.0f) || !Audio_IsActive()) return;
    CAudioEmitter* emitter = Emitter(index);
    if (emitter == nullptr) return;
    emitter->pitch = pitch;
    for (CAudioVoice* voice : emitter->voices) {
        if (voice == nullptr || !voice->active || voice->InSoftStop()) continue;
        const uint32_t source = Audio_VoiceSource(voice);
        const CAudioSound* sound = Audio_GetSound(voice->sound);
        // The source gets the sound's own pitch times the emitter's: 1.5 and 2 give 3. Starting
        // from the stored pitch and not the source's current one keeps repeated calls from
        // building up.
        if (source != 0 && sound != nullptr) AudioDevice_SourceSetFloat(source, AudioSourceParam::Pitch, sound->pitch * pitch);
    }
}

float Audio_GetEmitterGain(int32_t index) {
    const CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    return emitter != nullptr ? emitter->gain : 0.0f;
}

float Audio_GetEmitterPitch(int32_t index) {
    const CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    // With no emitter to ask, the pitch answers the neutral 1 while the gain above answers 0.
    return emitter != nullptr ? emitter->pitch : 1.0f;
}

int32_t Audio_GetEmitterListenerMask(int32_t index) {
    const CAudioEmitter* emitter = Audio_IsActive() ? Emitter(index) : nullptr;
    return emitter != nullptr ? emitter->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
    // Voices take the mask in AddVoice, so those already attached keep the one they were given.
    if (CAudioEmitter* emitter = Emitter(index)) emitter->listenerMask = mask;
}

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z) {
    if (listener != 0 || g_AudioListener == nullptr) return;
    g_AudioListener->x = x, g_AudioListener->y = y, g_AudioListener->z = z;
}

void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z) {
    if (listener != 0 || g_AudioListener == nullptr) return;
    g_AudioListener->vx = x, g_AudioListener->vy = y, g_AudioListener->vz = z;
}

void Audio_SetListenerOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
    if (listener != 0 || g_AudioListener == nullptr) return;
    g_AudioListener->lookAt[0] = lookX, g_AudioListener->lookAt[1] = lookY, g_AudioListener->lookAt[2] = lookZ;
    g_AudioListener->up[0] = upX, g_AudioListener->up[1] = upY, g_AudioListener->up[2] = upZ;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
    // Zero is the one listener number there is. The gain is sent at once, not through Push, and a
    // negative one becomes 0.
    if (!Audio_IsActive() || listener != 0 || g_AudioListener == nullptr) return;
    g_AudioListener->gain = std::max(gain, 0.0f);
    AudioDevice_ListenerGain(g_AudioListener->gain);
}

float Audio_GetMasterGain(int32_t listener) {
    return listener == 0 && g_AudioListener != nullptr ? g_AudioListener->gain : 0.0f;
}

int32_t Audio_GetListenerData(int32_t listener) {
    if (listener != 0 || g_AudioListener == nullptr) return -1;
    const CAudioListener& l = *g_AudioListener;
    const std::pair<const char*, float> fields[] = {
        {"x", l.x},           {"y", l.y},           {"z", l.z},           {"vx", l.vx},
        {"vy", l.vy},         {"vz", l.vz},         {"lookat_x", l.lookAt[0]}, {"lookat_y", l.lookAt[1]},
        {"lookat_z", l.lookAt[2]}, {"up_x", l.up[0]}, {"up_y", l.up[1]},    {"up_z", l.up[2]},
    };
    // Each call makes a new map with the values as stored at that moment, whether or not Push has
    // sent them yet.
    const int32_t map = DsMap_Create();
    for (const auto& [key, value] : fields) DsMap_AddReal(map, key, value);
    return map;
}

int32_t Audio_GetListenerInfo(int32_t listener) {
    if (listener != 0) return -1;
    return DsMap_CreateFromPairs(3, "name", 0.0, "default", "mask", 1.0, static_cast<const char*>(nullptr), "index", 0.0,
                                 static_cast<const char*>(nullptr));
}

int32_t Audio_GetListenerCount() { return 1; }
// Applies to emitters made and queue voices set up from now on; existing ones keep their mask.
void Audio_SetListenerMask(int32_t mask) { g_AudioDefaultListenerMask = mask; }
int32_t Audio_GetListenerMask() { return g_AudioDefaultListenerMask; }

void Audio_SetFalloffModel(int32_t model) {
    if (Audio_Silenced()) return;
    if (!AudioDevice_SetDistanceModel(model)) RunnerConsole->Output("Attempting to set audio falloff to unknown model\n");
}

void Audio_MakeListener() {
    if (g_AudioListener == nullptr) g_AudioListener = new CAudioListener;
}

// Voices still sounding follow their emitter; any other is released from it on the spot (its
// source is left as it is).
void Audio_EmitterPass() {
    for (CAudioEmitter* emitter : g_AudioEmitters) {
        if (emitter == nullptr || !emitter->active) continue;
        // Taken by reference, so that setting voice to null at the end clears the slot in the
        // emitter's list.
        for (CAudioVoice*& voice : emitter->voices) {
            if (voice == nullptr) continue;
            // An ogg voice counts as playing for as long as it is active; its source's state is
            // not asked.
            bool playing = voice->active && voice->ogg;
            if (voice->active && !voice->ogg) {
                const AudioSourceState state = AudioDevice_SourceState(Audio_VoiceSource(voice));
                // A paused source counts too, or a paused voice would be let go and lose its
                // emitter. Stopped and initial sources don't count.
                playing = state == AudioSourceState::Playing || state == AudioSourceState::Paused;
            }
            if (playing) {
                const uint32_t source = Audio_VoiceSource(voice);
                AudioDevice_SourceSet3(source, AudioSourceParam::Position, emitter->x, emitter->y, emitter->z);
                AudioDevice_SourceSet3(source, AudioSourceParam::Velocity, emitter->vx, emitter->vy, emitter->vz);
                LogPending("Error updating emitter\n");
                continue;
            }
            // The voice becomes inactive here, not just detached: its soft stop is cleared too,
            // and its slot is free for AddVoice.
            voice->active = false;
            voice->stopCountdown = 0;
            voice->stopped = false;
            voice->emitter = nullptr;
            voice = nullptr;
        }
    }
}

void Audio_ForgetEmitterVoices() {
    for (CAudioEmitter* emitter : g_AudioEmitters) {
        if (emitter == nullptr) continue;
        // A voice may have moved to another emitter while still listed here, so only links to this
        // emitter are cut.
        for (CAudioVoice* voice : emitter->voices)
            if (voice != nullptr && voice->emitter == emitter) voice->emitter = nullptr;
        emitter->voices.clear();
    }
}

void Audio_FreeEmitters() {
    // Goes first, as the voices would otherwise point at deleted emitters. It reads the listed
    // voices, so they must still exist when this is called.
    Audio_ForgetEmitterVoices();
    for (CAudioEmitter* emitter : g_AudioEmitters) delete emitter;
    std::vector<CAudioEmitter*>().swap(g_AudioEmitters);
    delete g_AudioListener;
    g_AudioListener = nullptr;
    g_AudioDefaultListenerMask = 1;
}
