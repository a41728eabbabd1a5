// The audio system's services: what the built-ins, the main loop and the run state call.
// Everything runs on the main thread except the audio-group loader (AudioGroup.h).
//
// Two switches gate it: silenced ("-noaudio": nothing happens, no device is opened) and on (the
// package's options chose this system and the run is not silenced; decided by Audio_Init).
#pragma once
#include <cstdint>

struct CAudioSound;
struct CAudioVoice;

// --- Life cycle and tick -----------------------------------------------------------------------
bool Audio_Silenced();
bool Audio_IsActive();
// Decides the on switch from the options and the command line; when on, makes the listener and
// the 128-source pool and sets the distance model.
void Audio_Init();
// Stops every voice, destroys the groups and empties every table; the device stays open.
void Audio_Quit();
// The per-frame passes (groups, listener, fades, voices, emitters).
void Audio_Tick();
// Once per main-loop iteration, paused or not.
void SoundTick();
// audio_debug: the overlay word becomes 16 when on, else 0.
void Audio_SetDebug(bool on);
// Takes the pending OpenAL error and logs it with the label ("OpenAL error: %d (%s)\n").
void Audio_CheckError(const char* label);

// --- Sounds -------------------------------------------------------------------------------------
// The SOND reader over a file of baseSize bytes at base; null, or what is wrong (nothing kept).
const char* Audio_ReadSounds(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
// The AUDO reader for the package (group 0) or an audio-group file: every entry is checked to lie
// in the file before any sound of the group is pointed at its entry. Null, or what is wrong.
const char* Audio_ReadWaves(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                            int32_t group);
void Audio_PrepareSounds();
void Audio_PrepareSoundData(CAudioSound* sound, int32_t group);
CAudioSound* Audio_GetSound(int32_t id);
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id);
const char* Audio_GetNameOfIndex(int32_t index);
int32_t Audio_GetSoundCount();
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
double Audio_GetSoundLength(int32_t id);
// Frees every sound record and name of the four tables.
void Audio_FreeSoundTables();

// --- Voices -------------------------------------------------------------------------------------
void Audio_CreateSources(int32_t count);
// Voice ids start again at 400001 (a new run).
void Audio_ResetVoiceIds();
// The next voice id (one per play request; never reused within a run).
int32_t Audio_TakeVoiceId();
void Audio_SetChannelCount(int32_t count);
int32_t Audio_SourceCount();
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
CAudioVoice* Audio_GetVoice(int32_t voiceId);
CAudioVoice* Audio_GetQueueVoice(int32_t queueId);
void Audio_FreeVoice(CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
// Active, and its sound is Ogg or its source is playing or paused.
bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
// The source of a voice, or 0 when it has none.
uint32_t Audio_VoiceSource(const CAudioVoice* voice);
// Stops every source, deletes the pool and frees the voice records.
void Audio_DestroyVoices();

// --- Playing, gains, pitch, track position -----------------------------------------------------
int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundGain(int32_t id);
float Audio_GetSoundPitch(int32_t id);
double Audio_GetTrackPos(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
// Voice gain x sound gain x emitter gain.
float Audio_VoiceSourceGain(const CAudioVoice* voice);
// The tick's fade pass over the sound records and its voice pass.
void Audio_SoundFadePass();
void Audio_VoicePass();

// --- Emitters and listener ----------------------------------------------------------------------
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t emitter, float x, float y, float z);
void Audio_GetEmitterPosition(int32_t emitter, float out[3]);
void Audio_GetEmitterVelocity(int32_t emitter, float out[3]);
void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t emitter, float gain);
void Audio_SetEmitterPitch(int32_t emitter, float pitch);
float Audio_GetEmitterGain(int32_t emitter);
float Audio_GetEmitterPitch(int32_t emitter);
int32_t Audio_GetEmitterListenerMask(int32_t emitter);
void Audio_SetEmitterListenerMask(int32_t emitter, int32_t mask);
void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_GetListenerData(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t listener);
int32_t Audio_GetListenerCount();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetListenerMask();
void Audio_SetFalloffModel(int32_t model);
// Makes the listener when there is none, with its reset values.
void Audio_MakeListener();
// The tick's emitter pass.
void Audio_EmitterPass();
// Empties every emitter's voice list (voice records are about to go).
void Audio_ForgetEmitterVoices();
// Frees the emitters and the listener.
void Audio_FreeEmitters();
