// The sound family: thin readers of script arguments over both sound systems and the CD drive.
// Every audio handler passes the "-noaudio" gate first (the result stays the number 0); the legacy
// handlers also stand aside while the audio system is on. A call with fewer arguments than the
// handler reads (a damaged package) does nothing.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioBufferSound.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/LegacySound.h"
#include "Files/Sound/Mci/CDAudio.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

#include <string>
#include <type_traits>

namespace {

// These short readers do not check the argument count themselves. The index must be below argc,
// which the handlers leave to Gated, Ungated or a check of their own.
int32_t Int(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
// Asks the converter for a float directly, while Real fetches a double and narrows it here.
// Handlers pick one or the other on purpose of their own argument, so swapping them changes which
// conversion a script value goes through.
float Float(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
// Arguments read as doubles and handed on in single precision.
float Real(const RValue* args, int32_t i) { return static_cast<float>(ZVGetReal(args, i)); }
// Numeric answers go back as reals, so integer ids and counts widen to double on the way out.
void SetNumber(RValue* result, double value) { RValue_SetReal(result, value); }
// Truth values are handed to scripts as the reals 1.0 and 0.0, not as a separate boolean kind.
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A setter of one id and one value, read in that order.
template <auto Set, typename Value>
void IdThen(const RValue* args, Value (*read)(const RValue*, int32_t)) {
    // The id goes into a local first because C++ does not fix the order in which call arguments
    // are evaluated. With both reads inside the call, a compiler could convert the value before
    // the id, and reports about wrong kinds could swap places. The other handlers with several
    // arguments follow the same pattern.
    const int32_t id = Int(args, 0);
    // One read may stay inside the call, since everything that must precede it is already done.
    // The reader decides the conversion: Float, Real or Int, with Value deduced from it.
    Set(id, read(args, 1));
}

// A setter of an emitter or listener and three reals (a vector, or the falloff's reference,
// maximum and factor); listener 0 where the built-in names none.
template <void (*Set)(int32_t, float, float, float), bool TakesId>
void SetThree(const RValue* args) {
    // With TakesId the id is argument 0 and the reals are arguments 1 to 3. Without it the id is
    // fixed at 0 and the reals are arguments 0 to 2, so the row must demand four arguments in the
    // first case and three in the second.
    const int32_t id = TakesId ? Int(args, 0) : 0;
    const int32_t at = TakesId ? 1 : 0;
    // Declarators in one declaration are initialised from left to right, so x is read before y,
    // and the third real follows in the call below.
    const float x = Real(args, at), y = Real(args, at + 1);
    Set(id, x, y, Real(args, at + 2));
}

// A handler of this family; most read only some of what every handler is given.
#define SOUND_BUILTIN(name)                                                                              \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                          \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Wraps a handler so that the gate and the count check live in one place. Handler and Reads are
// template arguments, so each pairing becomes a plain function that fits the table's handler type
// without storing any extra data.
template <TRoutine Handler, int32_t Reads>
void Gated(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // This check is what lets the wrapped handlers index args freely. For example,
    // audio_play_sound has Reads 3, so a call with two arguments returns here before argument 2 is
    // touched. Extra arguments pass and are ignored. Reads must therefore be at least the highest
    // index the handler uses plus one.
    if (Audio_Silenced() || argc < Reads) return;
    Handler(result, self, other, argc, args);
}

// The one handler that the gate lets through.
template <TRoutine Handler, int32_t Reads>
void Ungated(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // The count check stays even without the gate, because the handler behind it still indexes
    // args directly.
    if (argc < Reads) return;
    Handler(result, self, other, argc, args);
}

SOUND_BUILTIN(F_AudioSystem) { SetBool(result, Audio_IsActive()); }
SOUND_BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(Int(args, 0)); }
SOUND_BUILTIN(F_AudioFalloffSetModel) { Audio_SetFalloffModel(Int(args, 0)); }
// The argument is compared as an integer, so 1 turns debugging on while 0 and negative values turn
// it off.
SOUND_BUILTIN(F_AudioDebug) { Audio_SetDebug(Int(args, 0) > 0); }
SOUND_BUILTIN(F_AudioExists) { SetBool(result, Audio_Exists(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetType) { SetNumber(result, Audio_GetType(Int(args, 0))); }
// When the gate or the count check stops the call, this line does not run and the script sees the
// default number rather than a string.
SOUND_BUILTIN(F_AudioGetName) { RValue_SetString(result, Audio_GetName(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundLength) { SetNumber(result, Audio_GetSoundLength(Int(args, 0))); }
SOUND_BUILTIN(F_AudioPlaySound) {
    // The script order here is sound, priority, loop, while audio_play_sound_on takes loop before
    // priority. Keep the indices in step with the signature text in the table when changing
    // either.
    const int32_t sound = Int(args, 0);
    const float priority = Real(args, 1);
    SetNumber(result, Audio_PlaySimpleSound(sound, priority, Int(args, 2)));
}
SOUND_BUILTIN(F_AudioPlaySoundOn) {
    // Emitter, sound and loop are converted in script order, and the priority is read last inside
    // the call. The result is whatever id the play call returns, widened to a real.
    const int32_t emitter = Int(args, 0), sound = Int(args, 1), loop = Int(args, 2);
    SetNumber(result, Audio_PlaySound(emitter, sound, loop, Real(args, 3)));
}
SOUND_BUILTIN(F_AudioPlaySoundAt) {
    const int32_t sound = Int(args, 0);
    // Arguments 1 to 6 are the position and then the three falloff values. They are read in this
    // order before the loop flag at 7 and the priority at 8, so that conversions happen from left
    // to right across all nine.
    const float x = Real(args, 1), y = Real(args, 2), z = Real(args, 3), falloffReference = Real(args, 4),
                falloffMaximum = Real(args, 5), falloffFactor = Real(args, 6);
    const int32_t loop = Int(args, 7);
    SetNumber(result,
              Audio_PlaySoundAt(sound, x, y, z, falloffReference, falloffMaximum, falloffFactor, loop, Real(args, 8)));
}
// The id may name a sound or a single voice, as the table's signature says. The handler does not
// tell them apart and passes the number on unchanged.
SOUND_BUILTIN(F_AudioStopSound) { Audio_StopSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPauseSound) { Audio_PauseSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
SOUND_BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
SOUND_BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
SOUND_BUILTIN(F_AudioIsPlaying) { SetBool(result, Audio_IsPlaying(Int(args, 0))); }
SOUND_BUILTIN(F_AudioIsPaused) { SetBool(result, Audio_IsPaused(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundGain) {
    const int32_t id = Int(args, 0);
    // The gain is read before the time so that both conversions keep script order. The time is an
    // integer number of milliseconds.
    const float gain = Float(args, 1);
    Audio_SetSoundGain(id, gain, Int(args, 2));
}
SOUND_BUILTIN(F_AudioSoundGetGain) { SetNumber(result, Audio_GetSoundGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundPitch) { IdThen<Audio_SetSoundPitch>(args, Float); }
SOUND_BUILTIN(F_AudioSoundGetPitch) { SetNumber(result, Audio_GetSoundPitch(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSoundSetTrackPosition) { IdThen<Audio_SetTrackPos>(args, Float); }
SOUND_BUILTIN(F_AudioSoundGetTrackPosition) { SetNumber(result, Audio_GetTrackPos(Int(args, 0))); }
// Shorthand for listener 0: audio_master_gain(0.5) makes the same call as audio_set_master_gain(0,
// 0.5).
SOUND_BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, Real(args, 0)); }
SOUND_BUILTIN(F_AudioSetMasterGain) { IdThen<Audio_SetMasterGain>(args, Real); }
SOUND_BUILTIN(F_AudioGetMasterGain) { SetNumber(result, Audio_GetMasterGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterCreate) { SetNumber(result, Audio_CreateEmitter()); }
SOUND_BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(Int(args, 0)); }
SOUND_BUILTIN(F_AudioEmitterExists) { SetBool(result, Audio_EmitterExists(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterPosition) { SetThree<Audio_SetEmitterPosition, true>(args); }
SOUND_BUILTIN(F_AudioEmitterVelocity) { SetThree<Audio_SetEmitterVelocity, true>(args); }
// The three reals here are the reference distance, maximum distance and factor, not a vector.
// SetThree fits because the setter has the same shape as the position and velocity setters.
SOUND_BUILTIN(F_AudioEmitterFalloff) { SetThree<Audio_SetEmitterFalloff, true>(args); }
SOUND_BUILTIN(F_AudioEmitterGain) { IdThen<Audio_SetEmitterGain>(args, Real); }
SOUND_BUILTIN(F_AudioEmitterPitch) { IdThen<Audio_SetEmitterPitch>(args, Real); }
SOUND_BUILTIN(F_AudioEmitterGetGain) { SetNumber(result, Audio_GetEmitterGain(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterGetPitch) { SetNumber(result, Audio_GetEmitterPitch(Int(args, 0))); }

// One of the six emitter coordinate getters: position or velocity, then x, y or z.
template <bool Velocity, int Axis>
SOUND_BUILTIN(F_AudioEmitterGetAxis) {
    // The getters fill all three coordinates at once, and Axis picks the one to return. For
    // example, audio_emitter_get_vy is the instance with Velocity true and Axis 1, so it fetches
    // the velocity and answers values[1]. Axis must stay between 0 and 2.
    float values[3];
    // Velocity is a template constant, so the choice is settled when the handler is instantiated
    // and a call makes just one of the two queries.
    if (Velocity) Audio_GetEmitterVelocity(Int(args, 0), values);
    else Audio_GetEmitterPosition(Int(args, 0), values);
    SetNumber(result, values[Axis]);
}

// Sets listener 0 from arguments 0 to 2, while the variant below takes the listener as argument 0
// and shifts the vector by one.
SOUND_BUILTIN(F_AudioListenerPosition) { SetThree<Audio_SetListenerPosition, false>(args); }
SOUND_BUILTIN(F_AudioListenerSetPosition) { SetThree<Audio_SetListenerPosition, true>(args); }
SOUND_BUILTIN(F_AudioListenerVelocity) { SetThree<Audio_SetListenerVelocity, false>(args); }
SOUND_BUILTIN(F_AudioListenerSetVelocity) { SetThree<Audio_SetListenerVelocity, true>(args); }

// The listener's orientation: the look vector, then the up vector.
template <bool TakesListener>
SOUND_BUILTIN(F_AudioListenerOrientation) {
    // With a listener argument, the look vector is arguments 1 to 3 and the up vector 4 to 6.
    // Without it, listener 0 is used and they are 0 to 2 and 3 to 5. The rows must therefore ask
    // for seven and six arguments.
    const int32_t listener = TakesListener ? Int(args, 0) : 0;
    const int32_t at = TakesListener ? 1 : 0;
    const float lookX = Real(args, at), lookY = Real(args, at + 1), lookZ = Real(args, at + 2),
                upX = Real(args, at + 3), upY = Real(args, at + 4);
    // The up vector's z is the last argument, so reading it inside the call still keeps script
    // order.
    Audio_SetListenerOrientation(listener, lookX, lookY, lookZ, upX, upY, Real(args, at + 5));
}
SOUND_BUILTIN(F_AudioListenerGetData) { SetNumber(result, Audio_GetListenerData(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetListenerCount) { SetNumber(result, Audio_GetListenerCount()); }
// Its row is registered with 0 arguments but reads 1. AUDIO_ROW sees that 1 is greater than 0 and
// adds ArgCounts({1}), and Gated returns early if the argument is absent.
SOUND_BUILTIN(F_AudioGetListenerInfo) { SetNumber(result, Audio_GetListenerInfo(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetListenerMask) { SetNumber(result, Audio_GetListenerMask()); }
SOUND_BUILTIN(F_AudioSetListenerMask) { Audio_SetListenerMask(Int(args, 0)); }
SOUND_BUILTIN(F_AudioSoundGetListenerMask) { SetNumber(result, Audio_GetVoiceListenerMask(Int(args, 0))); }
// Masks are read with Int rather than a float reader, so the bits are not put through single
// precision, which holds whole numbers exactly only up to 24 bits.
SOUND_BUILTIN(F_AudioSoundSetListenerMask) { IdThen<Audio_SetVoiceListenerMask>(args, Int); }
SOUND_BUILTIN(F_AudioEmitterGetListenerMask) { SetNumber(result, Audio_GetEmitterListenerMask(Int(args, 0))); }
SOUND_BUILTIN(F_AudioEmitterSetListenerMask) { IdThen<Audio_SetEmitterListenerMask>(args, Int); }

// The deprecated music names print their line on every call.
template <const char* Line>
SOUND_BUILTIN(F_AudioDeprecated) {
    // The line goes through "%s" so that its text is not taken as a format string. The result is
    // left alone, so audio_music_is_playing answers 0. The rows declare 0 reads, so arguments are
    // not examined. Under "-noaudio" the gate returns first and nothing is printed.
    OutputConsole->Output("%s", Line);
}
// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. Each text carries its own newline, since the "%s" format adds none.
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";

// Loading, unloading, status, progress and names go to the group table, whose answer is handed
// back to the script.
SOUND_BUILTIN(F_AudioGroupLoad) { SetBool(result, g_AudioGroups.Load(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupUnload) { SetBool(result, g_AudioGroups.Unload(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupIsLoaded) { SetBool(result, g_AudioGroups.IsLoaded(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupLoadProgress) { SetNumber(result, g_AudioGroups.GetProgress(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGroupName) { RValue_SetString(result, g_AudioGroups.GetName(Int(args, 0))); }
// Stopping a group and setting its gain go to the audio system instead of the group table used by
// the handlers above.
SOUND_BUILTIN(F_AudioGroupStopAll) { Audio_StopGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioGroupSetGain) {
    const int32_t group = Int(args, 0);
    // Group gain follows the same argument pattern as audio_sound_gain: id, gain, then time in
    // milliseconds.
    const float gain = Float(args, 1);
    Audio_SetGroupGain(group, gain, Int(args, 2));
}

SOUND_BUILTIN(F_AudioCreateBufferSound) {
    // Five integers are read in script order, and the channel count, argument 5, is read last in
    // the call. No range is checked here, so the callee receives offsets and lengths just as the
    // script gave them.
    const int32_t buffer = Int(args, 0), format = Int(args, 1), rate = Int(args, 2), offset = Int(args, 3),
                  length = Int(args, 4);
    SetNumber(result, Audio_CreateBufferSound(buffer, format, rate, offset, length, Int(args, 5)));
}
SOUND_BUILTIN(F_AudioFreeBufferSound) { SetNumber(result, Audio_FreeBufferSound(Int(args, 0))); }
SOUND_BUILTIN(F_AudioCreatePlayQueue) {
    const int32_t format = Int(args, 0), rate = Int(args, 1);
    // The answer is the number returned by the audio system. It is what a script later passes as
    // the first argument of audio_queue_sound.
    SetNumber(result, Audio_CreatePlayQueue(format, rate, Int(args, 2)));
}
SOUND_BUILTIN(F_AudioQueueSound) {
    // Queue, buffer and offset are converted before the length, which is argument 3.
    const int32_t queue = Int(args, 0), buffer = Int(args, 1), offset = Int(args, 2);
    SetNumber(result, Audio_QueueSound(queue, buffer, offset, Int(args, 3)));
}
// Like audio_get_listener_info, this is registered with 0 arguments but reads 1, so the row also
// carries ArgCounts({1}).
SOUND_BUILTIN(F_AudioFreePlayQueue) { SetNumber(result, Audio_FreePlayQueue(Int(args, 0))); }
SOUND_BUILTIN(F_AudioGetRecorderCount) { SetNumber(result, Audio_GetRecorderCount()); }
SOUND_BUILTIN(F_AudioGetRecorderInfo) { SetNumber(result, Audio_GetRecorderInfo(Int(args, 0))); }
SOUND_BUILTIN(F_AudioStartRecording) { SetNumber(result, Audio_StartRecording(Int(args, 0))); }
// The table wraps this one in Ungated instead of Gated. Under "-noaudio", audio_start_recording
// returns at the gate, while this call still reaches the recorder code.
SOUND_BUILTIN(F_AudioStopRecording) { SetNumber(result, Audio_StopRecording(Int(args, 0))); }
// The loop flag is true for integers above 0, the same test as in audio_debug, so -1 means no
// looping.
SOUND_BUILTIN(F_AudioCreateSyncGroup) { SetNumber(result, Audio_CreateSyncGroup(Int(args, 0) > 0)); }
SOUND_BUILTIN(F_AudioDestroySyncGroup) { Audio_DestroySyncGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPlayInSyncGroup) {
    const int32_t group = Int(args, 0);
    // The group is converted before the sound, and the number returned by the call goes back to
    // the script.
    SetNumber(result, Audio_PlayInSyncGroup(group, Int(args, 1)));
}
SOUND_BUILTIN(F_AudioStartSyncGroup) { Audio_StartSyncGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioPauseSyncGroup) { Audio_PauseSyncGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioResumeSyncGroup) { Audio_ResumeSyncGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioStopSyncGroup) { Audio_StopSyncGroup(Int(args, 0)); }
SOUND_BUILTIN(F_AudioSyncGroupIsPlaying) { SetBool(result, Audio_SyncGroupIsPlaying(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSyncGroupGetTrackPos) { SetNumber(result, Audio_GetSyncGroupTrackPos(Int(args, 0))); }
SOUND_BUILTIN(F_AudioSyncGroupDebug) { Audio_SetSyncGroupDebug(Int(args, 0)); }
SOUND_BUILTIN(F_AudioCreateStream) { SetNumber(result, Audio_CreateStream(ZVGetString(args, 0))); }
SOUND_BUILTIN(F_AudioDestroyStream) { SetNumber(result, Audio_DestroyStream(Int(args, 0))); }

// --- Legacy sounds, CD and the media command --------------------------------------------------------

// What a legacy row does once its sound is found and its channel taken.
using LegacyAction = void (*)(RValue* result, CSound* sound, int32_t channel, const RValue* args);

// Answers true when the caller must do nothing. Passing true blocks the row under "-noaudio" and
// also while the audio system is on; passing false leaves "-noaudio" as the sole reason to stop.
bool LegacyGated(bool audioSystemToo) { return Audio_Silenced() || (audioSystemToo && Audio_IsActive()); }

// Reads every argument after the sound by its kind ('i' int, 'r' real), so wrong kinds are
// reported even by the rows that do nothing.
void ReadArguments(const char* kinds, const RValue* args) {
    // Starts at 1 because the caller has already read the sound from argument 0. For "iri" it
    // reads argument 1 as a real and argument 2 as an integer; for "i" it ends at once. The caller
    // must have checked that args holds as many entries as the string has letters.
    for (int32_t i = 1; kinds[i] != '\0'; ++i) {
        // The values are thrown away, as the reads are made for their reports alone. Any letter
        // other than 'i' is treated as a real.
        if (kinds[i] == 'i') ZVGetInt32(args, i);
        else ZVGetReal(args, i);
    }
}

// A legacy row on a sound: the gate (all of it, or -noaudio only), the sound ("Sound does not
// exist." when the index names none), its arguments, its channel, then the action.
template <const char* Kinds, LegacyAction Action, bool AudioSystemGates = true>
void LegacyOnSound(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The length of Kinds doubles as the required argument count: "irrr" asks for four. A kinds
    // string longer than the row's registered count would make correct calls return here without
    // doing anything.
    if (LegacyGated(AudioSystemGates) || argc < static_cast<int32_t>(std::char_traits<char>::length(Kinds))) return;
    // The sound is looked up before the other arguments are read, so when it is missing the report
    // about the sound comes alone and wrong kinds further along are not looked at.
    CSound* sound = Sound_Get(Int(args, 0));
    if (sound == nullptr) {
        ErrorReport("Sound does not exist.", false);
        return;
    }
    ReadArguments(Kinds, args);
    // The action gets the raw arguments as well. SetStoredVolume and Fade read theirs again, since
    // ReadArguments kept nothing. Its sound pointer is known to be non-null here.
    Action(result, sound, sound->GetChannel(), args);
}

void PlayOnce(RValue*, CSound* sound, int32_t channel, const RValue*) {
    // Playback is started by file name on the sound's channel, and the last argument selects
    // looping. The volume call follows, so the channel takes on this sound's stored volume rather
    // than one left there earlier.
    Sound_Play(sound->fileName.c_str(), channel, false);
    // The last argument is a time in milliseconds, as Fade shows by passing its own there. A value
    // of 1 makes the change practically immediate.
    Sound_SetVolume(channel, sound->volume, 1);
}
void PlayLooped(RValue*, CSound* sound, int32_t channel, const RValue*) {
    // Same steps as PlayOnce, with the loop flag set.
    Sound_Play(sound->fileName.c_str(), channel, true);
    Sound_SetVolume(channel, sound->volume, 1);
}
void SetStoredVolume(RValue*, CSound* sound, int32_t channel, const RValue* args) {
    // The volume is stored in the sound before it is applied to the channel. After sound_volume(s,
    // 0.5), the next sound_play(s) sets 0.5 again, because the play actions read this field.
    sound->volume = ZVGetReal(args, 1);
    Sound_SetVolume(channel, sound->volume, 1);
}
void Fade(RValue*, CSound*, int32_t channel, const RValue* args) {
    // The target volume goes to the channel but is not written to the sound. With a stored volume
    // of 1, a fade to 0 over 1000 ms lasts until the next sound_play, which sets the volume back
    // to 1.
    const double volume = ZVGetReal(args, 1);
    Sound_SetVolume(channel, volume, ZVGetInt32(args, 2));
}
// Pan, effects, 3-D settings: accepted, without effect.
void NoEffect(RValue*, CSound*, int32_t, const RValue*) {}

// sound_stop reads its argument before the gate.
SOUND_BUILTIN(F_SoundStop) {
    // The count is checked first here because the argument is read ahead of the gate.
    // LegacyOnSound can test both together, as it reads nothing before them.
    if (argc < 1) return;
    const int32_t index = Int(args, 0);
    // By now the index has been converted, so a wrong kind is noticed even when the gate then ends
    // the call.
    if (LegacyGated(true)) return;
    CSound* sound = Sound_Get(index);
    if (sound == nullptr) {
        ErrorReport("Sound does not exist.", false);
        return;
    }
    // Both the file name and the channel are passed, the same pair that the play actions start a
    // sound with.
    Sound_Stop(sound->fileName.c_str(), sound->GetChannel());
}
// sound_isplaying answers 0 for a missing sound, without a report.
SOUND_BUILTIN(F_SoundIsPlaying) {
    // When the gate or the count stops the call, the result keeps its default, so the script gets
    // the same 0 as for a sound that is not playing.
    if (LegacyGated(true) || argc < 1) return;
    CSound* sound = Sound_Get(Int(args, 0));
    // The result is written only for an existing sound; otherwise the default 0 stands as the
    // answer.
    if (sound != nullptr) SetBool(result, Sound_IsPlaying(sound->fileName.c_str(), sound->GetChannel()));
}
SOUND_BUILTIN(F_SoundStopAll) {
    // Takes no arguments, so the gate is the one condition.
    if (!LegacyGated(true)) Sound_StopAll();
}
SOUND_BUILTIN(F_SoundGlobalVolume) {
    // The gate is tested before the read, so a blocked call does not convert its argument, unlike
    // sound_stop.
    if (!LegacyGated(true) && argc >= 1) Sound_SetGlobalVolume(Float(args, 0));
}
// sound_background_tempo and sound_set_search_directory: read, without effect.
SOUND_BUILTIN(F_SoundBackgroundTempo) {
    // The value is dropped; the read is kept so that an argument of the wrong kind is still
    // noticed.
    if (!LegacyGated(true) && argc >= 1) ZVGetReal(args, 0);
}
SOUND_BUILTIN(F_SoundSetSearchDirectory) {
    if (!LegacyGated(true) && argc >= 1) ZVGetString(args, 0);
}

// Each string has one letter per script argument, with the sound itself as the first 'i'. The
// letters must match the signature in the table in order and number, because the length is also
// the required count. They are named arrays so that they can be template arguments.
constexpr char kSound[] = "i";
constexpr char kSoundReal[] = "ir";
constexpr char kSoundRealInt[] = "iri";
constexpr char kSoundInt[] = "ii";
// Shared by the chorus and flanger rows, which take the same eight arguments: the sound, four
// reals, the wave, the delay and the phase.
constexpr char kChorus[] = "irrrriri";
constexpr char kCompressor[] = "irrrrrr";
constexpr char kEcho[] = "irrrri";
constexpr char kGargle[] = "iii";
constexpr char kEqualizer[] = "irrr";
constexpr char kReverb[] = "irrrr";
// Used for both the 3-D position and the 3-D velocity, each a sound followed by x, y and z.
constexpr char kPosition[] = "irrr";
constexpr char kDistance[] = "irr";
// Seven letters: the sound, three reals for the direction, two integer angles and the real outside
// volume.
constexpr char kCone[] = "irrriir";

template <int32_t (*Query)()>
SOUND_BUILTIN(F_CdNumber) {
    // The CD handlers do not consult LegacyGated, so they still query the drive under "-noaudio"
    // and while the audio system is on.
    SetNumber(result, Query());
}
template <bool (*Query)()>
SOUND_BUILTIN(F_CdBool) {
    SetBool(result, Query());
}
template <void (*Command)()>
SOUND_BUILTIN(F_CdCommand) {
    // Leaves the result untouched, since commands have nothing to answer.
    Command();
}
template <auto Operation>
SOUND_BUILTIN(F_CdWithInt) {
    if (argc < 1) return;
    // The return type is inspected at compile time, and Operation(0) inside decltype is not run.
    // An operation returning void is just called. One with a value, such as the track length
    // query, has it passed to the script. An ordinary if would not compile for void operations,
    // because the other branch would use a missing value.
    if constexpr (std::is_same_v<decltype(Operation(0)), void>) Operation(Int(args, 0));
    else SetNumber(result, Operation(Int(args, 0)));
}
SOUND_BUILTIN(F_CdPlay) {
    if (argc < 2) return;
    // The first track is read before the last, and the range is passed on unchecked, so a reversed
    // pair reaches CDAudio_Play as given.
    const int32_t first = Int(args, 0);
    CDAudio_Play(first, Int(args, 1));
}
// Answers as a system without a CD device: an empty reply, and nothing is passed on.
SOUND_BUILTIN(F_MciCommand) {
    // The command is converted and then dropped. The reply is set even when no argument came, so
    // the script receives a string in that case too.
    if (argc >= 1) ZVGetString(args, 0);
    RValue_SetString(result, "");
}

// The count in each row must equal the length of its kinds string. The velocity, distance and cone
// rows pass false as the third template argument, so they still look up the sound and can report a
// missing one while the audio system is on. The position row keeps the default and stays quiet
// then.
constexpr BuiltinRow kLegacyBuiltins[] = {
    {"sound_play", "sound I", LegacyOnSound<kSound, PlayOnce>, 1},
    {"sound_loop", "sound I", LegacyOnSound<kSound, PlayLooped>, 1},
    {"sound_stop", "sound I", F_SoundStop, 1},
    {"sound_stop_all", "", F_SoundStopAll, 0},
    {"sound_isplaying", "sound I -> bool", F_SoundIsPlaying, 1},
    {"sound_volume", "sound I, volume F", LegacyOnSound<kSoundReal, SetStoredVolume>, 2},
    {"sound_fade", "sound I, volume F, time in ms I", LegacyOnSound<kSoundRealInt, Fade>, 3},
    {"sound_pan", "sound I, pan F", LegacyOnSound<kSoundReal, NoEffect>, 2},
    {"sound_global_volume", "volume F", F_SoundGlobalVolume, 1},
    {"sound_background_tempo", "tempo F", F_SoundBackgroundTempo, 1},
    {"sound_set_search_directory", "directory S", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", "sound I, effect I", LegacyOnSound<kSoundInt, NoEffect>, 2},
    {"sound_effect_chorus", "sound I, wet dry mix F, depth F, feedback F, frequency F, wave I, delay F, phase I", LegacyOnSound<kChorus, NoEffect>, 8},
    {"sound_effect_compressor", "sound I, gain F, attack F, release F, threshold F, ratio F, delay F", LegacyOnSound<kCompressor, NoEffect>, 7},
    {"sound_effect_echo", "sound I, wet dry mix F, feedback F, left delay F, right delay F, pan delay I", LegacyOnSound<kEcho, NoEffect>, 6},
    {"sound_effect_flanger", "sound I, wet dry mix F, depth F, feedback F, frequency F, wave I, delay F, phase I", LegacyOnSound<kChorus, NoEffect>, 8},
    {"sound_effect_gargle", "sound I, rate I, wave I", LegacyOnSound<kGargle, NoEffect>, 3},
    {"sound_effect_equalizer", "sound I, centre F, bandwidth F, gain F", LegacyOnSound<kEqualizer, NoEffect>, 4},
    {"sound_effect_reverb", "sound I, gain F, mix F, time F, ratio F", LegacyOnSound<kReverb, NoEffect>, 5},
    {"sound_3d_set_sound_position", "sound I, x F, y F, z F", LegacyOnSound<kPosition, NoEffect>, 4},
    {"sound_3d_set_sound_velocity", "sound I, x F, y F, z F", LegacyOnSound<kPosition, NoEffect, false>, 4},
    {"sound_3d_set_sound_distance", "sound I, min distance F, max distance F", LegacyOnSound<kDistance, NoEffect, false>, 3},
    {"sound_3d_set_sound_cone", "sound I, x F, y F, z F, inside angle I, outside angle I, outside volume F", LegacyOnSound<kCone, NoEffect, false>, 7},
    {"cd_init", "", F_CdCommand<CDAudio_Init>, 0},
    {"cd_present", "-> bool", F_CdBool<CDAudio_IsPresent>, 0},
    {"cd_number", "-> real", F_CdNumber<CDAudio_GetTrackCount>, 0},
    {"cd_playing", "-> bool", F_CdBool<CDAudio_IsPlaying>, 0},
    {"cd_paused", "-> bool", F_CdBool<CDAudio_IsPaused>, 0},
    {"cd_track", "-> real", F_CdNumber<CDAudio_GetTrack>, 0},
    {"cd_length", "-> real", F_CdNumber<CDAudio_GetLength>, 0},
    {"cd_track_length", "track I -> real", F_CdWithInt<CDAudio_GetTrackLength>, 1},
    {"cd_position", "-> real", F_CdNumber<CDAudio_GetPosition>, 0},
    {"cd_track_position", "-> real", F_CdNumber<CDAudio_GetTrackPosition>, 0},
    {"cd_play", "first track I, last track I", F_CdPlay, 2},
    {"cd_stop", "", F_CdCommand<CDAudio_Stop>, 0},
    {"cd_pause", "", F_CdCommand<CDAudio_Pause>, 0},
    {"cd_resume", "", F_CdCommand<CDAudio_Resume>, 0},
    {"cd_set_position", "position in ms I", F_CdWithInt<CDAudio_SetPosition>, 1},
    {"cd_set_track_position", "position in ms I", F_CdWithInt<CDAudio_SetTrackPosition>, 1},
    {"cd_open_door", "", F_CdCommand<CDAudio_OpenDoor>, 0},
    {"cd_close_door", "", F_CdCommand<CDAudio_CloseDoor>, 0},
    {"MCI_command", "command S -> string", F_MciCommand, 1},
};

// name, signature, handler, registered argument count, arguments the handler reads. A handler
// that reads more than its registered count takes calls with the count it reads.
#define AUDIO_ROW(name, signature, handler, argc, reads)                                                          \
    {                                                                                                             \
        name, signature, Gated<handler, reads>, argc, (reads) > (argc) ? ArgCounts({reads}) : BuiltinArgCounts {} \
    }

// In registration order, after the legacy sound, CD and MCI names.
constexpr BuiltinRow kSoundBuiltins[] = {
    AUDIO_ROW("audio_system", "-> bool", F_AudioSystem, 0, 0),
    AUDIO_ROW("audio_channel_num", "count I", F_AudioChannelNum, 1, 1),
    AUDIO_ROW("audio_falloff_set_model", "model I", F_AudioFalloffSetModel, 1, 1),
    AUDIO_ROW("audio_debug", "enable B", F_AudioDebug, 1, 1),
    AUDIO_ROW("audio_exists", "sound or voice I -> bool", F_AudioExists, 1, 1),
    AUDIO_ROW("audio_get_type", "sound or voice I -> real", F_AudioGetType, 1, 1),
    AUDIO_ROW("audio_get_name", "sound or voice I -> string", F_AudioGetName, 1, 1),
    AUDIO_ROW("audio_sound_length", "sound or voice I -> real", F_AudioSoundLength, 1, 1),
    AUDIO_ROW("audio_play_sound", "sound I, priority F, loop I -> id", F_AudioPlaySound, 3, 3),
    AUDIO_ROW("audio_play_sound_on", "emitter I, sound I, loop I, priority F -> id", F_AudioPlaySoundOn, 4, 4),
    AUDIO_ROW("audio_play_sound_at", "sound I, x F, y F, z F, falloff reference F, falloff maximum F, falloff factor F, loop I, priority F -> id", F_AudioPlaySoundAt, 9, 9),
    AUDIO_ROW("audio_stop_sound", "sound or voice I", F_AudioStopSound, 1, 1),
    AUDIO_ROW("audio_pause_sound", "sound or voice I", F_AudioPauseSound, 1, 1),
    AUDIO_ROW("audio_resume_sound", "sound or voice I", F_AudioResumeSound, 1, 1),
    AUDIO_ROW("audio_pause_all", "", F_AudioPauseAll, 0, 0),
    AUDIO_ROW("audio_resume_all", "", F_AudioResumeAll, 0, 0),
    AUDIO_ROW("audio_stop_all", "", F_AudioStopAll, 0, 0),
    AUDIO_ROW("audio_is_playing", "sound or voice I -> bool", F_AudioIsPlaying, 1, 1),
    AUDIO_ROW("audio_is_paused", "sound or voice I -> bool", F_AudioIsPaused, 1, 1),
    AUDIO_ROW("audio_sound_gain", "sound or voice I, gain F, time in ms I", F_AudioSoundGain, 3, 3),
    AUDIO_ROW("audio_sound_get_gain", "sound or voice I -> real", F_AudioSoundGetGain, 1, 1),
    AUDIO_ROW("audio_sound_pitch", "sound or voice I, pitch F", F_AudioSoundPitch, 2, 2),
    AUDIO_ROW("audio_sound_get_pitch", "sound or voice I -> real", F_AudioSoundGetPitch, 1, 1),
    AUDIO_ROW("audio_sound_set_track_position", "sound or voice I, seconds F", F_AudioSoundSetTrackPosition, 2, 2),
    AUDIO_ROW("audio_sound_get_track_position", "sound or voice I -> real", F_AudioSoundGetTrackPosition, 1, 1),
    AUDIO_ROW("audio_master_gain", "gain F", F_AudioMasterGain, 1, 1),
    AUDIO_ROW("audio_set_master_gain", "listener I, gain F", F_AudioSetMasterGain, 2, 2),
    AUDIO_ROW("audio_get_master_gain", "listener I -> real", F_AudioGetMasterGain, 1, 1),
    AUDIO_ROW("audio_emitter_create", "-> id", F_AudioEmitterCreate, 0, 0),
    AUDIO_ROW("audio_emitter_free", "emitter I", F_AudioEmitterFree, 1, 1),
    AUDIO_ROW("audio_emitter_exists", "emitter I -> bool", F_AudioEmitterExists, 1, 1),
    AUDIO_ROW("audio_emitter_position", "emitter I, x F, y F, z F", F_AudioEmitterPosition, 4, 4),
    AUDIO_ROW("audio_emitter_velocity", "emitter I, vx F, vy F, vz F", F_AudioEmitterVelocity, 4, 4),
    AUDIO_ROW("audio_emitter_falloff", "emitter I, reference distance F, maximum distance F, factor F", F_AudioEmitterFalloff, 4, 4),
    AUDIO_ROW("audio_emitter_gain", "emitter I, gain F", F_AudioEmitterGain, 2, 2),
    AUDIO_ROW("audio_emitter_pitch", "emitter I, pitch F", F_AudioEmitterPitch, 2, 2),
    AUDIO_ROW("audio_emitter_get_gain", "emitter I -> real", F_AudioEmitterGetGain, 1, 1),
    AUDIO_ROW("audio_emitter_get_pitch", "emitter I -> real", F_AudioEmitterGetPitch, 1, 1),
    AUDIO_ROW("audio_emitter_get_x", "emitter I -> real", (F_AudioEmitterGetAxis<false, 0>), 1, 1),
    AUDIO_ROW("audio_emitter_get_y", "emitter I -> real", (F_AudioEmitterGetAxis<false, 1>), 1, 1),
    AUDIO_ROW("audio_emitter_get_z", "emitter I -> real", (F_AudioEmitterGetAxis<false, 2>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vx", "emitter I -> real", (F_AudioEmitterGetAxis<true, 0>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vy", "emitter I -> real", (F_AudioEmitterGetAxis<true, 1>), 1, 1),
    AUDIO_ROW("audio_emitter_get_vz", "emitter I -> real", (F_AudioEmitterGetAxis<true, 2>), 1, 1),
    AUDIO_ROW("audio_listener_position", "x F, y F, z F", F_AudioListenerPosition, 3, 3),
    AUDIO_ROW("audio_listener_set_position", "listener I, x F, y F, z F", F_AudioListenerSetPosition, 4, 4),
    AUDIO_ROW("audio_listener_velocity", "vx F, vy F, vz F", F_AudioListenerVelocity, 3, 3),
    AUDIO_ROW("audio_listener_set_velocity", "listener I, vx F, vy F, vz F", F_AudioListenerSetVelocity, 4, 4),
    AUDIO_ROW("audio_listener_orientation", "look x F, look y F, look z F, up x F, up y F, up z F", F_AudioListenerOrientation<false>, 6, 6),
    AUDIO_ROW("audio_listener_set_orientation", "listener I, look x F, look y F, look z F, up x F, up y F, up z F", F_AudioListenerOrientation<true>, 7, 7),
    AUDIO_ROW("audio_listener_get_data", "listener I -> id", F_AudioListenerGetData, 1, 1),
    AUDIO_ROW("audio_get_listener_count", "-> real", F_AudioGetListenerCount, 0, 0),
    // Registered with no argument, yet it reads one.
    AUDIO_ROW("audio_get_listener_info", "listener I -> id", F_AudioGetListenerInfo, 0, 1),
    AUDIO_ROW("audio_get_listener_mask", "-> real", F_AudioGetListenerMask, 0, 0),
    AUDIO_ROW("audio_set_listener_mask", "mask I", F_AudioSetListenerMask, 1, 1),
    AUDIO_ROW("audio_sound_get_listener_mask", "voice I -> real", F_AudioSoundGetListenerMask, 1, 1),
    AUDIO_ROW("audio_sound_set_listener_mask", "voice I, mask I", F_AudioSoundSetListenerMask, 2, 2),
    AUDIO_ROW("audio_emitter_get_listener_mask", "emitter I -> real", F_AudioEmitterGetListenerMask, 1, 1),
    AUDIO_ROW("audio_emitter_set_listener_mask", "emitter I, mask I", F_AudioEmitterSetListenerMask, 2, 2),
    AUDIO_ROW("audio_music_gain", "gain V, time V", F_AudioDeprecated<kMusicGain>, 2, 0),
    AUDIO_ROW("audio_music_is_playing", "-> bool", F_AudioDeprecated<kMusicIsPlaying>, 0, 0),
    AUDIO_ROW("audio_play_music", "sound V, loop V", F_AudioDeprecated<kPlayMusic>, 2, 0),
    AUDIO_ROW("audio_pause_music", "", F_AudioDeprecated<kPauseMusic>, 0, 0),
    AUDIO_ROW("audio_resume_music", "", F_AudioDeprecated<kResumeMusic>, 0, 0),
    AUDIO_ROW("audio_stop_music", "", F_AudioDeprecated<kStopMusic>, 0, 0),
    AUDIO_ROW("audio_group_load", "group I -> bool", F_AudioGroupLoad, 1, 1),
    AUDIO_ROW("audio_group_unload", "group I -> bool", F_AudioGroupUnload, 1, 1),
    AUDIO_ROW("audio_group_is_loaded", "group I -> bool", F_AudioGroupIsLoaded, 1, 1),
    AUDIO_ROW("audio_group_load_progress", "group I -> real", F_AudioGroupLoadProgress, 1, 1),
    AUDIO_ROW("audio_group_name", "group I -> string", F_AudioGroupName, 1, 1),
    AUDIO_ROW("audio_group_stop_all", "group I", F_AudioGroupStopAll, 1, 1),
    AUDIO_ROW("audio_group_set_gain", "group I, gain F, time in ms I", F_AudioGroupSetGain, 3, 3),
    AUDIO_ROW("audio_create_buffer_sound", "buffer I, format I, sample rate I, offset I, length I, channels I -> id", F_AudioCreateBufferSound, 6, 6),
    AUDIO_ROW("audio_free_buffer_sound", "buffer sound I -> bool", F_AudioFreeBufferSound, 1, 1),
    AUDIO_ROW("audio_create_play_queue", "format I, sample rate I, channels I -> id", F_AudioCreatePlayQueue, 3, 3),
    AUDIO_ROW("audio_queue_sound", "queue I, buffer I, offset I, length I -> id", F_AudioQueueSound, 4, 4),
    // Registered with no argument, yet it reads one.
    AUDIO_ROW("audio_free_play_queue", "queue I -> bool", F_AudioFreePlayQueue, 0, 1),
    AUDIO_ROW("audio_get_recorder_count", "-> real", F_AudioGetRecorderCount, 0, 0),
    AUDIO_ROW("audio_get_recorder_info", "device I -> id", F_AudioGetRecorderInfo, 1, 1),
    AUDIO_ROW("audio_start_recording", "device I -> id", F_AudioStartRecording, 1, 1),
    {"audio_stop_recording", "recorder I -> real", Ungated<F_AudioStopRecording, 1>, 1},
    AUDIO_ROW("audio_create_sync_group", "loop B -> id", F_AudioCreateSyncGroup, 1, 1),
    AUDIO_ROW("audio_destroy_sync_group", "group I", F_AudioDestroySyncGroup, 1, 1),
    AUDIO_ROW("audio_play_in_sync_group", "group I, sound I -> real", F_AudioPlayInSyncGroup, 2, 2),
    AUDIO_ROW("audio_start_sync_group", "group I", F_AudioStartSyncGroup, 1, 1),
    AUDIO_ROW("audio_pause_sync_group", "group I", F_AudioPauseSyncGroup, 1, 1),
    AUDIO_ROW("audio_resume_sync_group", "group I", F_AudioResumeSyncGroup, 1, 1),
    AUDIO_ROW("audio_stop_sync_group", "group I", F_AudioStopSyncGroup, 1, 1),
    AUDIO_ROW("audio_sync_group_is_playing", "group I -> bool", F_AudioSyncGroupIsPlaying, 1, 1),
    AUDIO_ROW("audio_sync_group_get_track_pos", "group I -> real", F_AudioSyncGroupGetTrackPos, 1, 1),
    AUDIO_ROW("audio_sync_group_debug", "group I", F_AudioSyncGroupDebug, 1, 1),
    AUDIO_ROW("audio_create_stream", "file name S -> id", F_AudioCreateStream, 1, 1),
    AUDIO_ROW("audio_destroy_stream", "stream I -> real", F_AudioDestroyStream, 1, 1),
};

#undef AUDIO_ROW
#undef SOUND_BUILTIN

}  // namespace

// Adds the rows of both tables to the built-in functions. The tables have static storage, so rows
// and their text stay valid for the whole run.
void InitSoundFunctions() {
    // The legacy table goes first, so its names precede the audio names in registration order.
    // Swapping the two calls would change that order.
    Code_AddFunctions(kLegacyBuiltins);
    Code_AddFunctions(kSoundBuiltins);
}
