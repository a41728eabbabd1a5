// The sound family: thin readers of script arguments over the audio system. Every handler passes
// the "-noaudio" gate first (the result stays the number 0), and a call with fewer arguments than
// the handler reads (a damaged package) does nothing.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/Console.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

int32_t Int(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
float Float(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
// Arguments read as doubles and handed on in single precision.
float Real(const RValue* args, int32_t i) { return static_cast<float>(ZVGetReal(args, i)); }
void SetNumber(RValue* result, double value) { RValue_SetReal(result, value); }
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A handler of this family; most read only some of what every handler is given.
#define SOUND_BUILTIN(name)                                                                              \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                          \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

template <TRoutine Handler, int32_t Reads>
void Gated(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (Audio_Silenced() || argc < Reads) return;
    Handler(result, self, other, argc, args);
}

SOUND_BUILTIN(F_AudioSystem) { SetBool(result, Audio_IsActive()); }
SOUND_BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(Int(args, 0)); }
SOUND_BUILTIN(F_AudioFalloffSetModel) { Audio_SetFalloffModel(Int(args, 0)); }
SOUND_BUILTIN(F_AudioDebug) { Audio_SetDebug(Int(args, 0) > 0); }
SOUND_BUILTIN(F_AudioExists) { SetBool(result, Audio_Exists(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetType) { SetNumber(result, Audio_GetType(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetName) { RValue_SetString(result, Audio_GetName(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundLength) { SetNumber(result, Audio_GetSoundLength(Int(args, 0))); }
SOUND_BUILTIN(F_AudioPlaySound) {
    SetNumber(result, Audio_PlaySimpleSound(Int(args, 0), Real(args, 1), Int(args, 2)));
}
SOUND_BUILTIN(F_AudioPlaySoundOn) {
    SetNumber(result, Audio_PlaySound(Int(args, 0), Int(args, 1), Int(args, 2), Real(args, 3)));
}
SOUND_BUILTIN(F_AudioPlaySoundAt) {
    SetNumber(result, Audio_PlaySoundAt(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                        Real(args, 5), Real(args, 6), Int(args, 7), Real(args, 8)));
}
SOUND_BUILTIN(F_AudioStopSound) { Audio_StopSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPauseSound) { Audio_PauseSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
SOUND_BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
SOUND_BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
SOUND_BUILTIN(F_AudioIsPlaying) { SetBool(result, Audio_IsPlaying(Int(args, 0))); }
SOUND_BUILTIN(F_AudioIsPaused) { SetBool(result, Audio_IsPaused(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundGain) { Audio_SetSoundGain(Int(args, 0), Float(args, 1), Int(args, 2)); }
SOUND_BUILTIN(F_AudioSoundGetGain) { SetNumber(result, Audio_GetSoundGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundPitch) { Audio_SetSoundPitch(Int(args, 0), Float(args, 1)); }
SOUND_BUILTIN(F_AudioSoundGetPitch) { SetNumber(result, Audio_GetSoundPitch(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundSetTrackPosition) { Audio_SetTrackPos(Int(args, 0), Float(args, 1)); }
SOUND_BUILTIN(F_AudioSoundGetTrackPosition) { SetNumber(result, Audio_GetTrackPos(Int(args, 0))); }
SOUND_BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, Real(args, 0)); }
SOUND_BUILTIN(F_AudioSetMasterGain) { Audio_SetMasterGain(Int(args, 0), Real(args, 1)); }
SOUND_BUILTIN(F_AudioGetMasterGain) { SetNumber(result, Audio_GetMasterGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterCreate) { SetNumber(result, Audio_CreateEmitter()); }
SOUND_BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(Int(args, 0)); }
SOUND_BUILTIN(F_AudioEmitterExists) { SetBool(result, Audio_EmitterExists(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterPosition) { Audio_SetEmitterPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3)); }
SOUND_BUILTIN(F_AudioEmitterVelocity) { Audio_SetEmitterVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3)); }
SOUND_BUILTIN(F_AudioEmitterFalloff) { Audio_SetEmitterFalloff(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3)); }
SOUND_BUILTIN(F_AudioEmitterGain) { Audio_SetEmitterGain(Int(args, 0), Real(args, 1)); }
SOUND_BUILTIN(F_AudioEmitterPitch) { Audio_SetEmitterPitch(Int(args, 0), Real(args, 1)); }
SOUND_BUILTIN(F_AudioEmitterGetGain) { SetNumber(result, Audio_GetEmitterGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterGetPitch) { SetNumber(result, Audio_GetEmitterPitch(Int(args, 0))); }

// One of the six emitter coordinate getters: position or velocity, then x, y or z.
template <bool Velocity, int Axis>
SOUND_BUILTIN(F_AudioEmitterGetAxis) {
    float values[3];
    if (Velocity) Audio_GetEmitterVelocity(Int(args, 0), values);
    else Audio_GetEmitterPosition(Int(args, 0), values);
    SetNumber(result, values[Axis]);
}

SOUND_BUILTIN(F_AudioListenerPosition) { Audio_SetListenerPosition(0, Real(args, 0), Real(args, 1), Real(args, 2)); }
SOUND_BUILTIN(F_AudioListenerSetPosition) {
    Audio_SetListenerPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
SOUND_BUILTIN(F_AudioListenerVelocity) { Audio_SetListenerVelocity(0, Real(args, 0), Real(args, 1), Real(args, 2)); }
SOUND_BUILTIN(F_AudioListenerSetVelocity) {
    Audio_SetListenerVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
SOUND_BUILTIN(F_AudioListenerOrientation) {
    Audio_SetListenerOrientation(0, Real(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5));
}
SOUND_BUILTIN(F_AudioListenerSetOrientation) {
    Audio_SetListenerOrientation(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5), Real(args, 6));
}
SOUND_BUILTIN(F_AudioListenerGetData) { SetNumber(result, Audio_GetListenerData(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetListenerCount) { SetNumber(result, Audio_GetListenerCount()); }
SOUND_BUILTIN(F_AudioGetListenerInfo) { SetNumber(result, Audio_GetListenerInfo(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetListenerMask) { SetNumber(result, Audio_GetListenerMask()); }
SOUND_BUILTIN(F_AudioSetListenerMask) { Audio_SetListenerMask(Int(args, 0)); }
SOUND_BUILTIN(F_AudioSoundGetListenerMask) { SetNumber(result, Audio_GetVoiceListenerMask(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundSetListenerMask) { Audio_SetVoiceListenerMask(Int(args, 0), Int(args, 1)); }
SOUND_BUILTIN(F_AudioEmitterGetListenerMask) { SetNumber(result, Audio_GetEmitterListenerMask(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterSetListenerMask) { Audio_SetEmitterListenerMask(Int(args, 0), Int(args, 1)); }

// The deprecated music names print their line on every call.
template <const char* Line>
SOUND_BUILTIN(F_AudioDeprecated) {
    OutputConsole->Output("%s", Line);
}
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";

SOUND_BUILTIN(F_AudioGroupLoad) { SetBool(result, g_AudioGroups.Load(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupUnload) { SetBool(result, g_AudioGroups.Unload(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupIsLoaded) { SetBool(result, g_AudioGroups.IsLoaded(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupLoadProgress) { SetNumber(result, g_AudioGroups.GetProgress(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupName) { RValue_SetString(result, g_AudioGroups.GetName(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupStopAll) { Audio_StopGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioGroupSetGain) { Audio_SetGroupGain(Int(args, 0), Float(args, 1), Int(args, 2)); }

// name, handler, registered argument count, arguments the handler reads.
#define AUDIO_ROW(name, handler, argc, reads) {name, Gated<handler, reads>, argc}

// In registration order. The legacy sound, CD and MCI names register before these, and the
// buffer-sound, queue, recording, sync-group and stream names after the group names, each with
// its own system.
constexpr BuiltinRow kSoundBuiltins[] = {
    AUDIO_ROW("audio_system", F_AudioSystem, 0, 0),
    AUDIO_ROW("audio_channel_num", F_AudioChannelNum, 1, 1),
    AUDIO_ROW("audio_falloff_set_model", F_AudioFalloffSetModel, 1, 1),
    AUDIO_ROW("audio_debug", F_AudioDebug, 1, 1),
    AUDIO_ROW("audio_exists", F_AudioExists, 1, 1),
    AUDIO_ROW("audio_get_type", F_AudioGetType, 1, 1),
    AUDIO_ROW("audio_get_name", F_AudioGetName, 1, 1),
    AUDIO_ROW("audio_sound_length", F_AudioSoundLength, 1, 1),
    AUDIO_ROW("audio_play_sound", F_AudioPlaySound, 3, 3),
    AUDIO_ROW("audio_play_sound_on", F_AudioPlaySoundOn, 4, 4),
    AUDIO_ROW("audio_play_sound_at", F_AudioPlaySoundAt, 9, 9),
    AUDIO_ROW("audio_stop_sound", F_AudioStopSound, 1, 1),
    AUDIO_ROW("audio_pause_sound", F_AudioPauseSound, 1, 1),
    AUDIO_ROW("audio_resume_sound", F_AudioResumeSound, 1, 1),
    AUDIO_ROW("audio_pause_all", F_AudioPauseAll, 0, 0),
    AUDIO_ROW("audio_resume_all", F_AudioResumeAll, 0, 0),
    AUDIO_ROW("audio_stop_all", F_AudioStopAll, 0, 0),
    AUDIO_ROW("audio_is_playing", F_AudioIsPlaying, 1, 1),
    AUDIO_ROW("audio_is_paused", F_AudioIsPaused, 1, 1),
    AUDIO_ROW("audio_sound_gain", F_AudioSoundGain, 3, 3),
    AUDIO_ROW("audio_sound_get_gain", F_AudioSoundGetGain, 1, 1),
    AUDIO_ROW("audio_sound_pitch", F_AudioSoundPitch, 2, 2),
    AUDIO_ROW("audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 1),
    AUDIO_ROW("audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, 2),
    AUDIO_ROW("audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, 1),
    AUDIO_ROW("audio_master_gain", F_AudioMasterGain, 1, 1),
    AUDIO_ROW("audio_set_master_gain", F_AudioSetMasterGain, 2, 2),
    AUDIO_ROW("audio_get_master_gain", F_AudioGetMasterGain, 1, 1),
    AUDIO_ROW("audio_emitter_create", F_AudioEmitterCreate, 0, 0),
    AUDIO_ROW("audio_emitter_free", F_AudioEmitterFree, 1, 1),
    AUDIO_ROW("audio_emitter_exists", F_AudioEmitterExists, 1, 1),
    AUDIO_ROW("audio_emitter_position", F_AudioEmitterPosition, 4, 4),
    AUDIO_ROW("audio_emitter_velocity", F_AudioEmitterVelocity, 4, 4),
    AUDIO_ROW("audio_emitter_falloff", F_AudioEmitterFalloff, 4, 4),
    AUDIO_ROW("audio_emitter_gain", F_AudioEmitterGain, 2, 2),
    AUDIO_ROW("audio_emitter_pitch", F_AudioEmitterPitch, 2, 2),
    AUDIO_ROW("audio_emitter_get_gain", F_AudioEmitterGetGain, 1, 1),
    AUDIO_ROW("audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, 1),
    AUDIO_ROW("audio_emitter_get_x", (F_AudioEmitterGetAxis<false, 0>), 1, 1),
    AUDIO_ROW("audio_emitter_get_y", (F_AudioEmitterGetAxis<false, 1>), 1, 1),
    AUDIO_ROW("audio_emitter_get_z", (F_AudioEmitterGetAxis<false, 2>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vx", (F_AudioEmitterGetAxis<true, 0>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vy", (F_AudioEmitterGetAxis<true, 1>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vz", (F_AudioEmitterGetAxis<true, 2>), 1, 1),
    AUDIO_ROW("audio_listener_position", F_AudioListenerPosition, 3, 3),
    AUDIO_ROW("audio_listener_set_position", F_AudioListenerSetPosition, 4, 4),
    AUDIO_ROW("audio_listener_velocity", F_AudioListenerVelocity, 3, 3),
    AUDIO_ROW("audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, 4),
    AUDIO_ROW("audio_listener_orientation", F_AudioListenerOrientation, 6, 6),
    AUDIO_ROW("audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, 7),
    AUDIO_ROW("audio_listener_get_data", F_AudioListenerGetData, 1, 1),
    AUDIO_ROW("audio_get_listener_count", F_AudioGetListenerCount, 0, 0),
    // Registered with no argument, yet it reads one.
    AUDIO_ROW("audio_get_listener_info", F_AudioGetListenerInfo, 0, 1),
    AUDIO_ROW("audio_get_listener_mask", F_AudioGetListenerMask, 0, 0),
    AUDIO_ROW("audio_set_listener_mask", F_AudioSetListenerMask, 1, 1),
    AUDIO_ROW("audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, 1),
    AUDIO_ROW("audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, 2),
    AUDIO_ROW("audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, 1),
    AUDIO_ROW("audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, 2),
    AUDIO_ROW("audio_music_gain", F_AudioDeprecated<kMusicGain>, 2, 0),
    AUDIO_ROW("audio_music_is_playing", F_AudioDeprecated<kMusicIsPlaying>, 0, 0),
    AUDIO_ROW("audio_play_music", F_AudioDeprecated<kPlayMusic>, 2, 0),
    AUDIO_ROW("audio_pause_music", F_AudioDeprecated<kPauseMusic>, 0, 0),
    AUDIO_ROW("audio_resume_music", F_AudioDeprecated<kResumeMusic>, 0, 0),
    AUDIO_ROW("audio_stop_music", F_AudioDeprecated<kStopMusic>, 0, 0),
    AUDIO_ROW("audio_group_load", F_AudioGroupLoad, 1, 1),
    AUDIO_ROW("audio_group_unload", F_AudioGroupUnload, 1, 1),
    AUDIO_ROW("audio_group_is_loaded", F_AudioGroupIsLoaded, 1, 1),
    AUDIO_ROW("audio_group_load_progress", F_AudioGroupLoadProgress, 1, 1),
    AUDIO_ROW("audio_group_name", F_AudioGroupName, 1, 1),
    AUDIO_ROW("audio_group_stop_all", F_AudioGroupStopAll, 1, 1),
    AUDIO_ROW("audio_group_set_gain", F_AudioGroupSetGain, 3, 3),
};

#undef AUDIO_ROW
#undef SOUND_BUILTIN

}  // namespace

void InitSoundFunctions() { Code_AddFunctions(kSoundBuiltins); }
