// Playing sounds (alone, at a position, on an emitter), the gain model with its fades, pitch and
// track positions.
#include <algorithm>
#include <cmath>

#include "Files/Context/FrameTimer.h"
#include "Files/Room/Room.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "OpenAL/AudioDevice.h"

namespace {

// Bounds that Audio_SetSoundPitch clamps to. The lower one is close to 1/256, so the range is
// about the same factor down as up, and zero or a negative pitch never gets past the clamp.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;
constexpr float kSimpleMaxDistance = 100000.0f;

// Logs a pending OpenAL error with a text that takes the error code (or none).
void LogPending(const char* format) {
    // Used before a step as well as after it: an error left by earlier work is logged under its
    // own text and not blamed on the step that follows.
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output(format, error);
}

// The common start of the three play operations: the sound, its group and a voice. Returns 1
// with sound and voice set, else the failure value to give back.
int32_t PlayStart(int32_t soundId, float priority, int32_t groupNotLoaded, CAudioSound*& sound, CAudioVoice*& voice) {
    // The checks run from the cheapest to the one with an effect. A voice is asked for last, so an
    // unknown sound or an unloaded group takes none from the pool. Callers compare the result with
    // 1 and hand anything else straight back to the script.
    if (!Audio_IsActive()) return -1;
    sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        RunnerConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!g_AudioGroups.IsLoaded(sound->group)) {
        RunnerConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        // The simple play passes -1 here, the positioned and emitter plays pass 0, so the same
        // refusal reaches scripts as different values.
        return groupNotLoaded;
    }
    voice = Audio_AllocVoice(soundId, priority);
    return voice != nullptr ? 1 : -1;
}

}  // namespace

// A fresh play on a voice record; its pitch field stays as it was. A voice taken over from a stop
// (the victim of a full pool, often one in a soft stop) starts without that stop's countdown: the
// tick would otherwise stop the new sound, and its id would find no voice.
void Audio_FillVoice(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority) {
    // The record may still hang on the emitter of its former sound. It must leave that list before
    // it is reused, and before Audio_PlaySound adds it to a new emitter.
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    voice->stopCountdown = 0;
    voice->id = Audio_TakeVoiceId();
    voice->sound = soundId;
    // Scripts pass a number: any positive value loops, zero and negative values play once.
    voice->loop = loop > 0;
    voice->priority = priority;
    // Gain and fade start afresh, or a fade left by the former sound would go on in the new one.
    // The play operations rely on the 1.0: they write the source's gain without the voice's
    // factor.
    voice->gain = 1.0f;
    voice->gainStep = 0.0f;
    voice->gainStepsLeft = 0;
}

// With Relative set, OpenAL takes position and velocity as offsets from the listener, so zeros
// keep the sound at the listener wherever it moves. Sources are pooled, so these values also
// replace what the previous voice left.
void Audio_PlaceAtListener(uint32_t source, const CAudioSound* sound) {
    AudioDevice_SourceSetFloat(source, AudioSourceParam::MaxDistance, kSimpleMaxDistance);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, sound->gain);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Pitch, sound->pitch);
    AudioDevice_SourceSetInt(source, AudioSourceParam::Relative, 1);
    AudioDevice_SourceSet3(source, AudioSourceParam::Position, 0, 0, 0);
    AudioDevice_SourceSet3(source, AudioSourceParam::Velocity, 0, 0, 0);
}

namespace {

// A voice that did not start gives -1, not the id it was about to carry.
int32_t Started(bool started, const CAudioVoice* voice) { return started ? voice->id : -1; }

// Frames per second for fades: the frame timer's for games that pace by it, else the room's speed.
int32_t FadeFrameRate() {
    // Any rate a script sets with game_set_speed: one past an int counts as the largest.
    if (g_GameHeader.isVersion2) return Audio_TruncSaturated(g_GameFrameTimer.GetFPS());
    if (Run_CurrentRoom != nullptr) return Run_CurrentRoom->speed;
    return 30;
}

}  // namespace

// A fade's length in frames, from whole milliseconds per frame. At rate 60 a frame counts as 16
// ms, so 1000 ms gives 62 steps; at 30 it counts as 33 ms and gives 30. A rate of zero or less, or
// one above 1000, counts as 1 ms per frame.
int32_t Audio_FadeSteps(int32_t milliseconds) {
    const int32_t rate = FadeFrameRate();
    const int32_t tick = rate > 0 ? 1000 / rate : 0;
    // At least one step, even for a time shorter than a frame or a negative one: ApplyGain divides
    // by the result.
    return std::max(1, milliseconds / (tick != 0 ? tick : 1));
}

namespace {

// Sets a fade, or the gain at once; true when the gain changed at once (sources need it).
bool ApplyGain(float& current, float& step, int32_t& stepsLeft, float gain, int32_t milliseconds) {
    // Any time but zero starts a fade from the gain as it stands now, so a new fade takes over
    // smoothly from one still running. From 1.0 to 0.0 in 62 steps, each step is about -0.016.
    if (milliseconds != 0) {
        const int32_t steps = Audio_FadeSteps(milliseconds);
        step = (gain - current) / static_cast<float>(steps);
        stepsLeft = steps;
        return false;
    }
    // An equal gain is skipped only when no fade runs. During a fade, setting the very gain it has
    // just reached must still end it there.
    if (gain == current && stepsLeft <= 0) return false;
    current = gain;
    step = 0.0f;
    stepsLeft = 0;
    return true;
}

// Writes the whole product again, not the changed factor alone, since the source holds a single
// gain. A source name of 0 means there is nothing to write to.
void UpdateSourceGain(CAudioVoice* voice) {
    if (const uint32_t source = Audio_VoiceSource(voice))
        AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, Audio_VoiceSourceGain(voice));
}

// Moves each fading sound of one table by one step. Only the records change here; no source is
// written.
void FadeTable(std::vector<CAudioSound*>& table) {
    for (CAudioSound* sound : table) {
        if (sound == nullptr || sound->gainStepsLeft <= 0) continue;
        // The clamp also keeps rounding in the added steps from carrying a fade to silence below
        // zero.
        sound->gain = std::clamp(sound->gain + sound->gainStep, 0.0f, 1.0f);
        --sound->gainStepsLeft;
    }
}

// Blocks played by the voice's channel and the offset into the playing one, from its start
// position; wrapped for a looping voice, held at the end for another.
double OggVoicePosition(const CAudioVoice* voice, CAudioSound* sound) {
    // A hard-stopped Ogg voice can keep its record until its channel lets go; its position already
    // reads as 0.
    if (voice->stopped) return 0.0;
    // The rate may still be unknown when nobody has read the Ogg headers. If it cannot be read now
    // either, the test below returns 0 before anything is divided by it.
    if (sound->sampleRate <= 0) Audio_ReadOggInfo(sound);
    const int32_t offset = AudioDevice_SourceGetInt(Audio_VoiceSource(voice), AudioSourceParam::SampleOffset);
    Audio_CheckError("Audio_GetTrackPos");
    int32_t played = 0;
    float start = 0.0f;
    if (!g_OggAudio.ChannelPosition(voice->sourceSlot, &played, &start) || sound->sampleRate <= 0) return 0.0;
    // Samples are 16 bits, so a stereo frame is 4 bytes and a block holds 16384 / 4 = 4096 frames.
    // Ten blocks played and an offset of 1000 make 41960 frames, at 44100 Hz about 0.95 s, to
    // which the start position is added.
    const int32_t frameBytes = std::max(sound->channels, 1) * 2;
    double position = (double(played) * (kOggBlockBytes / frameBytes) + offset) / sound->sampleRate + start;
    const double length = Audio_GetSoundLength(voice->sound);
    // The block count keeps growing across loops. With a length of 10 s, a raw 23.5 s reads as 3.5
    // for a looping voice and as 10 for one that plays once. An unknown length leaves the position
    // unwrapped.
    if (length > 0.0 && position > length) position = voice->loop ? std::fmod(position, length) : length;
    return position;
}

}  // namespace

void Audio_CheckError(const char* label) {
    const int32_t error = AudioDevice_TakeError();
    if (error == 0) return;
    if (label != nullptr) RunnerConsole->Output("OpenAL error: %d (%s)\n", error, label);
    else RunnerConsole->Output("OpenAL error: %d\n", error);
}

// The one product of voice, sound and emitter gain: 0.5 x 0.8 x 0.5 gives 0.2. A factor that is
// absent counts as 1, and so does the sound's gain while audio is silenced.
float Audio_VoiceSourceGain(const CAudioVoice* voice) {
    const CAudioSound* sound = Audio_GetSound(voice->sound);
    const float soundGain = sound != nullptr && !Audio_Silenced() ? sound->gain : 1.0f;
    const float emitterGain = voice->emitter != nullptr ? voice->emitter->gain : 1.0f;
    return voice->gain * soundGain * emitterGain;
}

int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop) {
    CAudioSound* sound = nullptr;
    CAudioVoice* voice = nullptr;
    if (const int32_t failure = PlayStart(soundId, priority, -1, sound, voice); failure != 1) return failure;
    const uint32_t source = Audio_VoiceSource(voice);
    // Tested before Audio_FillVoice, so a refused play leaves the running queue's voice with its
    // id, gain and fade.
    if (sound->isQueue && AudioDevice_SourceState(source) == AudioSourceState::Playing) return -1;
    LogPending("Error before playing sample %d\n");
    Audio_FillVoice(voice, soundId, loop, priority);
    voice->listenerMask = g_AudioDefaultListenerMask;
    Audio_PlaceAtListener(source, sound);
    const bool started = Audio_StartVoice(sound, voice);
    LogPending("Error playing simple sound %d\n");
    return Started(started, voice);
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority) {
    CAudioSound* sound = nullptr;
    CAudioVoice* voice = nullptr;
    if (const int32_t failure = PlayStart(soundId, priority, 0, sound, voice); failure != 1) return failure;
    const uint32_t source = Audio_VoiceSource(voice);
    Audio_FillVoice(voice, soundId, loop, priority);
    voice->listenerMask = g_AudioDefaultListenerMask;
    LogPending("Error prior to playing sample\n");
    // The source may come from a simple play that left it relative to the listener; without this
    // reset x, y and z would be taken as offsets from the listener.
    AudioDevice_SourceSetInt(source, AudioSourceParam::Relative, 0);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, sound->gain);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Pitch, sound->pitch);
    LogPending("Error setting sample buffer\n");
    AudioDevice_SourceSetFloat(source, AudioSourceParam::MaxDistance, falloffMaximum);
    LogPending("Error playing sample\n");
    AudioDevice_SourceSetFloat(source, AudioSourceParam::ReferenceDistance, falloffReference);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::RolloffFactor, falloffFactor);
    AudioDevice_SourceSet3(source, AudioSourceParam::Position, x, y, z);
    AudioDevice_SourceSet3(source, AudioSourceParam::Velocity, 0, 0, 0);
    LogPending("Error updating sample position\n");
    return Started(Audio_StartVoice(sound, voice), voice);
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, float priority) {
    if (!Audio_IsActive()) return -1;
    LogPending("Error prior to playing sample 2 %d\n");
    // The index comes from the caller and is checked before the cast to size_t, where a negative
    // value would turn into a huge one. The emitter is settled before PlayStart, so a bad one
    // costs no voice.
    if (emitterIndex < 0 || emitterIndex >= static_cast<int32_t>(g_AudioEmitters.size())) return -1;
    CAudioEmitter* emitter = g_AudioEmitters[static_cast<size_t>(emitterIndex)];
    if (emitter == nullptr || !emitter->active) {
        RunnerConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    CAudioSound* sound = nullptr;
    CAudioVoice* voice = nullptr;
    if (const int32_t failure = PlayStart(soundId, priority, 0, sound, voice); failure != 1) return failure;
    const uint32_t source = Audio_VoiceSource(voice);
    Audio_FillVoice(voice, soundId, loop, priority);
    // Must follow Audio_FillVoice, which takes the voice off whatever emitter it is on.
    emitter->AddVoice(voice);
    LogPending("Error prior to playing sample %d\n");
    AudioDevice_SourceSetInt(source, AudioSourceParam::Relative, 0);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::MaxDistance, emitter->falloffMaximum);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::ReferenceDistance, emitter->falloffReference);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::RolloffFactor, emitter->falloffFactor);
    // The same product as Audio_VoiceSourceGain, with the voice's own gain just reset to 1.
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, sound->gain * emitter->gain);
    AudioDevice_SourceSetFloat(source, AudioSourceParam::Pitch, emitter->pitch * sound->pitch);
    AudioDevice_SourceSet3(source, AudioSourceParam::Position, emitter->x, emitter->y, emitter->z);
    AudioDevice_SourceSet3(source, AudioSourceParam::Velocity, emitter->vx, emitter->vy, emitter->vz);
    const bool started = Audio_StartVoice(sound, voice);
    LogPending("Error playing sample %d\n");
    return Started(started, voice);
}

// Starts the voice in one of three ways: a queue plays what its source already holds, an Ogg sound
// goes to a streaming thread, and a decoded sound plays from its single AL buffer. The caller sets
// gain, pitch and place first, so the sound is never heard with the previous voice's settings.
// False means nothing plays.
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice) {
    if (Audio_Silenced()) return false;
    const uint32_t source = Audio_VoiceSource(voice);
    bool started = false;
    if (sound->isQueue) {
        AudioDevice_SourcePlay(source);
        started = true;
    } else if (sound->IsOgg()) {
        if (sound->streamed) Audio_ResolveStreamPath(sound);
        // Channel indices start at 0, so only a negative result is a refusal. Group -1 asks for
        // the source's own streaming channel instead of a sync group's track.
        started = g_OggAudio.PlaySound(voice->sourceSlot, sound, voice->loop, sound->startPosition, voice->listenerMask,
                                       -1) >= 0;
        // A voice that no channel serves would stay active for ever.
        if (!started) Audio_FreeVoice(voice);
    } else if (sound->alBuffer > 0) {
        AudioDevice_SourceSetInt(source, AudioSourceParam::Buffer, sound->alBuffer);
        LogPending("Error setting sample buffer\n");
        AudioDevice_SourceSetInt(source, AudioSourceParam::Looping, voice->loop ? 1 : 0);
        if (sound->startPosition > 0.0f) {
            // Set between attaching the buffer and playing, so playback begins at this point
            // instead of starting at zero and jumping.
            AudioDevice_SourceSetFloat(source, AudioSourceParam::SecOffset, sound->startPosition);
            Audio_CheckError("set track position offset failed");
        }
        AudioDevice_SourcePlay(source);
        started = true;
    }
    // Only a started voice is marked active. The stopped flag is cleared because the record may
    // have belonged to a stopped voice, and the ogg flag later decides how Audio_SetTrackPos
    // seeks.
    if (started) {
        voice->stopped = false;
        voice->ogg = sound->IsOgg();
        voice->active = true;
    }
    return started;
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
    if (!Audio_IsActive()) return;
    // Negative gains become 0; there is no upper limit for a gain set at once.
    gain = std::max(gain, 0.0f);
    if (!Audio_IsVoiceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        if (sound == nullptr) return;
        if (!ApplyGain(sound->gain, sound->gainStep, sound->gainStepsLeft, gain, milliseconds)) return;
        // A sound's gain is a factor in each voice playing it, so all of their sources are
        // rewritten. Voices in a soft stop are passed over and keep the level that stop has given
        // them.
        for (CAudioVoice* voice : g_AudioVoices)
            if (voice->active && !voice->InSoftStop() && voice->sound == id) UpdateSourceGain(voice);
        return;
    }
    CAudioVoice* voice = Audio_GetVoice(id);
    if (voice != nullptr && ApplyGain(voice->gain, voice->gainStep, voice->gainStepsLeft, gain, milliseconds))
        UpdateSourceGain(voice);
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (!Audio_IsActive()) return;
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (!Audio_IsVoiceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        if (sound == nullptr) return;
        sound->pitch = pitch;
        for (CAudioVoice* voice : g_AudioVoices) {
            if (!voice->active || voice->InSoftStop() || voice->sound != id) continue;
            // The emitter's pitch multiplies the sound's: 1.5 on an emitter at 2 plays at 3. The
            // product is not clamped again.
            const float emitterPitch = voice->emitter != nullptr ? voice->emitter->pitch : 1.0f;
            AudioDevice_SourceSetFloat(Audio_VoiceSource(voice), AudioSourceParam::Pitch, pitch * emitterPitch);
        }
        return;
    }
    if (CAudioVoice* voice = Audio_GetVoice(id)) {
        voice->pitch = pitch;
        AudioDevice_SourceSetFloat(Audio_VoiceSource(voice), AudioSourceParam::Pitch, pitch);
    }
}

// Gives the sound's or the voice's own factor, not the product heard at the source; during a fade
// it is the value reached so far. An unknown id or an ended voice gives 0.
float Audio_GetSoundGain(int32_t id) {
    if (!Audio_IsActive()) return 0.0f;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_GetVoice(id);
        return voice != nullptr ? voice->gain : 0.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0f;
}

// Unknown ids and inactive audio give 1, the pitch that changes nothing.
float Audio_GetSoundPitch(int32_t id) {
    if (!Audio_IsActive()) return 1.0f;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_GetVoice(id);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

double Audio_GetTrackPos(int32_t id) {
    if (!Audio_IsActive()) return 0.0;
    const CAudioVoice* voice = nullptr;
    if (Audio_IsVoiceId(id)) {
        voice = Audio_GetVoice(id);
    } else if (Audio_IsQueueId(id)) {
        voice = Audio_GetQueueVoice(id);
    } else {
        const CAudioSound* sound = Audio_GetSound(id);
        // An id that names a sound rather than a voice has no playing position, so the answer is
        // where its next play will start.
        return sound != nullptr ? sound->startPosition : 0.0;
    }
    if (voice == nullptr) return 0.0;
    const CAudioSound* sound = Audio_GetSound(voice->sound);
    if (sound == nullptr) return 0.0;
    // The whole sound lies in one AL buffer, so OpenAL's own offset is the track position. An Ogg
    // source holds only short blocks and needs the count kept by its channel.
    if (!sound->IsOgg()) return AudioDevice_SourceGetFloat(Audio_VoiceSource(voice), AudioSourceParam::SecOffset);
    // The cast is needed because OggVoicePosition may have the sound's Ogg data read to learn its
    // rate.
    return OggVoicePosition(voice, const_cast<CAudioSound*>(sound));
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_IsActive()) return;
    seconds = std::max(seconds, 0.0f);
    if (Audio_IsVoiceId(id)) {
        CAudioVoice* voice = Audio_GetVoice(id);
        if (voice == nullptr) return;
        // The source of an Ogg voice has only a block or two queued, about 93 ms each for stereo
        // at 44100 Hz, so an offset on it could not reach the rest of the track. The streaming
        // thread moves its decoder instead.
        if (voice->ogg) {
            g_OggAudio.SeekVoice(voice->sourceSlot, seconds);
            return;
        }
        if (!Audio_VoiceIsPlaying(voice)) return;
        AudioDevice_SourceSetFloat(Audio_VoiceSource(voice), AudioSourceParam::SecOffset, seconds);
        Audio_CheckError("Set track position failed");
        return;
    }
    if (Audio_IsQueueId(id)) {
        RunnerConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    CAudioSound* sound = Audio_GetSound(id);
    // Changes later plays only; voices already playing stay where they are. A position at or past
    // the end is ignored and the former one kept: with a length of 10 s, 9.5 is stored and 10 is
    // not.
    if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->startPosition = seconds;
}

// One call is one step of every fade in these tables. Audio_FadeSteps counts steps in frames, so
// this has to run once per frame; two calls per frame would halve the fade times.
void Audio_SoundFadePass() {
    FadeTable(g_AudioAssets);
    FadeTable(g_AudioBufferSounds);
    FadeTable(g_AudioQueues);
}
