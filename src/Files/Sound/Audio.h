// The audio system's services: what the built-ins, the main loop and the run state call.
// Everything runs on the main thread except the audio-group loader (AudioGroup.h).
//
// Two switches gate it: silenced ("-noaudio": nothing happens, no device is opened) and on (the
// package's options chose this system and the run is not silenced; decided by Audio_Init).
//
// The package's options choose this system (OPTN flag 4) or the legacy sound system; the chunk walk
// hands SOND, AUDO and AGRP to the chosen one. The "Sound_Prepare() " step opens the device
// (SoundHardware), starts the system (Audio_Init: the listener and 128 sources) and makes an AL
// buffer for each group-0 sound. Voice slot i always plays on source i; voice ids count up from
// 400001, and every id at or above 400000 names a voice, below it a sound (assets from 0, buffer
// sounds from 100000, queues from 200000, streams from 300000).
//
// Each frame Audio_Tick finishes group loads and unloads, pushes the listener, runs the fades, the
// soft-stop countdowns and the emitter positions. Audio groups load on a worker thread of their
// own, which only prepares the group's sounds and counts them under its lock; the main thread takes
// the result in the tick and raises event 72. "-noaudio" opens no device and every audio_ built-in
// gives 0. Game end stops every voice at once; the end of the run empties the system and closes the
// device.
//
// Ogg sounds are decoded whole into one AL buffer (decompress-on-load) or while they play: four
// streaming threads, made on first use, serve the pool (thread t the sources t, t + 4, ...), each
// feeding two 16 KB buffers per source; a sync group has a thread and a source of its own and mixes
// its tracks' blocks at the group's position. The main thread hands commands to a worker, and takes
// its busy flags and error lines, only under that worker's "OggMutex"; the tick frees the voices
// whose channel finished and the streams no channel uses. Buffer sounds, play queues (event 74 per
// played piece) and recorders (event 73 per captured buffer) run on the main thread.
//
// Files: AudioSound (sound records, the SOND/AUDO readers), AudioVoice (voices on the pool of
// sources, priorities and stealing), AudioPlay (playing, gains, fades, pitch, track positions),
// AudioEmitter (emitters and the listener), AudioGroup ("audiogroup%d.dat" on a loader thread),
// AudioOgg (Ogg decoding whole or streamed, streams from files), AudioSyncGroup, AudioBufferSound
// (buffer sounds, play queues, recorders), Audio (life cycle and tick), SoundHardware (the device's
// opening and closing; also the legacy hardware sounds, one buffer on four sources with their
// per-tick fades, and the music through the media command layer), Sound (the chunk loaders and
// start-up entry points of both systems), WaveEntries.h (the AUDO entry list both systems check),
// LegacySound (CSound records, channel slots, music by file name). Tests run OpenAL Soft with its
// null back end (ALSOFT_DRIVERS=null), or its wave back end when a test listens to the mix.
#pragma once
#include <cstdint>
#include <limits>

class Mutex;
struct CAudioSound;
struct CAudioVoice;

// Toward zero, held within the int32 range; NaN gives 0. Scripts may hand the audio system any
// gain, volume or position, and a plain conversion of one that does not fit is undefined.
inline int32_t Audio_TruncSaturated(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// --- Life cycle and tick -----------------------------------------------------------------------
bool Audio_Silenced();
bool Audio_IsActive();
// Decides the on switch from the options and the command line; when on, makes the listener and
// the 128-source pool and sets the distance model.
void Audio_Init();
// Stops every voice, destroys the groups and empties every table; the device stays open.
void Audio_Quit();
// The game ends (or restarts): every sound it started stops at once, its voices and its sync
// groups. A group stays, stopped with its tracks, as what a game makes stays over a restart: a
// restarted game that kept its id may start it again.
void Audio_EndGame();
// The per-frame passes (groups, listener, fades, voices, emitters).
void Audio_Tick();
// Suspended, the audio tick and the legacy hardware tick do nothing and every streaming thread
// holds still (it takes no command); Audio_Suspend returns once each running thread has said so.
// Nothing in the runner calls these.
void Audio_Suspend();
void Audio_Resume();
bool Audio_IsSuspended();
// Once per main-loop iteration, paused or not.
void SoundTick();
// audio_debug: the overlay word becomes 16 when on, else 0.
void Audio_SetDebug(bool on);
// The debug overlay's audio rows, drawn from its draw: every playing source of the pool with its
// buffers, gain and play position (switch bit 0x10); the sync group audio_sync_group_debug chose,
// with its queued buffers and one line per track (bit 0x20).
void AudioDebugOverlay();
void Audio_DrawSyncGroupDebug();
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
// Prepares one sound's playable data (for group 0 at start-up, else on the group's loader, which
// passes its lock as publish: each field the main thread may read is written under it).
void Audio_PrepareSoundData(CAudioSound* sound, int32_t group, Mutex* publish = nullptr);
CAudioSound* Audio_GetSound(int32_t id);
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id);
const char* Audio_GetNameOfIndex(int32_t index);
int32_t Audio_GetSoundCount();
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
double Audio_GetSoundLength(int32_t id);
// Frees one sound record and its AL buffer.
void Audio_FreeSoundRecord(CAudioSound* sound);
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
// A fresh play on a voice record: the next voice id, the sound, loop, priority, full gain.
void Audio_FillVoice(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority);
// The source plays at the listener: no distance falloff to speak of, the sound's gain and pitch.
void Audio_PlaceAtListener(uint32_t source, const CAudioSound* sound);
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundGain(int32_t id);
float Audio_GetSoundPitch(int32_t id);
double Audio_GetTrackPos(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
// The ticks a fade of the given length takes: time / (1000 / frame rate), at least 1.
int32_t Audio_FadeSteps(int32_t milliseconds);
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
