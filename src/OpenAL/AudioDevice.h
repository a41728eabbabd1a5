// The audio-device door: the one place that calls OpenAL and freealut. Sources, buffers and the
// listener are named by the library's own unsigned names; parameters and states are our own
// enumerations, mapped to the library's in one table. Errors are not logged here: every call
// leaves the library's pending error for the caller to take (AudioDevice_TakeError), so the
// audio system reports them with its own texts and labels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// X(name, library enumerant): the source parameters the audio system reads and writes.
#define AUDIO_SOURCE_PARAMS(X)                     \
    X(Gain, AL_GAIN)                               \
    X(Pitch, AL_PITCH)                             \
    X(MaxDistance, AL_MAX_DISTANCE)                \
    X(ReferenceDistance, AL_REFERENCE_DISTANCE)    \
    X(RolloffFactor, AL_ROLLOFF_FACTOR)            \
    X(SecOffset, AL_SEC_OFFSET)                    \
    X(SampleOffset, AL_SAMPLE_OFFSET)              \
    X(Looping, AL_LOOPING)                         \
    X(Relative, AL_SOURCE_RELATIVE)                \
    X(Buffer, AL_BUFFER)                           \
    X(BuffersQueued, AL_BUFFERS_QUEUED)            \
    X(BuffersProcessed, AL_BUFFERS_PROCESSED)      \
    X(Position, AL_POSITION)                       \
    X(Velocity, AL_VELOCITY)

enum class AudioSourceParam : int32_t {
#define AUDIO_PARAM_ENUM(name, al) name,
    AUDIO_SOURCE_PARAMS(AUDIO_PARAM_ENUM)
#undef AUDIO_PARAM_ENUM
};

// AL_SOURCE_STATE; Unknown when the query failed (no context, no such source).
enum class AudioSourceState : int32_t { Initial, Playing, Paused, Stopped, Unknown };

// Opens the default device with a current context (alutInit); false when that failed (the
// failure is left as the pending freealut error). AudioDevice_Close undoes it (alutExit).
bool AudioDevice_Open();
bool AudioDevice_Close();
bool AudioDevice_HasContext();

// The pending OpenAL error (0 when none), cleared by the call, and its text. Without a current
// context (no device could be opened) it is always 0: the library answers every call then with the
// same error, which says nothing the missing device has not said.
int32_t AudioDevice_TakeError();
const char* AudioDevice_ErrorText(int32_t error);
// The same for freealut.
int32_t AudioDevice_TakeAlutError();
const char* AudioDevice_AlutErrorText(int32_t error);

// Sources. Names of sources that could not be made are 0.
void AudioDevice_GenSources(int32_t count, uint32_t* names);
void AudioDevice_DeleteSources(int32_t count, const uint32_t* names);
void AudioDevice_SourceSetFloat(uint32_t source, AudioSourceParam param, float value);
void AudioDevice_SourceSetInt(uint32_t source, AudioSourceParam param, int32_t value);
void AudioDevice_SourceSet3(uint32_t source, AudioSourceParam param, float x, float y, float z);
float AudioDevice_SourceGetFloat(uint32_t source, AudioSourceParam param);  // 0 on failure
int32_t AudioDevice_SourceGetInt(uint32_t source, AudioSourceParam param);  // 0 on failure
AudioSourceState AudioDevice_SourceState(uint32_t source);
void AudioDevice_SourcePlay(uint32_t source);
void AudioDevice_SourceStop(uint32_t source);
void AudioDevice_SourcePause(uint32_t source);
// Back to the initial state: queued buffers wait unplayed and none counts as processed.
void AudioDevice_SourceRewind(uint32_t source);

// The listener.
void AudioDevice_ListenerPosition(float x, float y, float z);
void AudioDevice_ListenerVelocity(float x, float y, float z);
// Look-at x, y, z then up x, y, z.
void AudioDevice_ListenerOrientation(const float (&lookAtThenUp)[6]);
void AudioDevice_ListenerGain(float gain);

// Distance models 0..6: none, inverse, inverse clamped, linear, linear clamped, exponent,
// exponent clamped. False (nothing set) for any other number.
bool AudioDevice_SetDistanceModel(int32_t model);

// A new buffer from a complete sound file image (alutCreateBufferFromFileImage); 0 on failure,
// with the freealut or OpenAL error pending.
uint32_t AudioDevice_BufferFromFileImage(const void* bytes, size_t size);
bool AudioDevice_IsBuffer(uint32_t buffer);
void AudioDevice_DeleteBuffer(uint32_t buffer);
// AL_SIZE, AL_BITS, AL_CHANNELS and AL_FREQUENCY of a buffer; false when OpenAL reported an error.
bool AudioDevice_BufferInfo(uint32_t buffer, int32_t* size, int32_t* bits, int32_t* channels, int32_t* frequency);

// Sample layouts of buffer data and of capture.
enum class AudioFormat : int32_t { Mono8, Mono16, Stereo8, Stereo16 };

// Buffers made and filled by the caller (play queues, streaming, decoded sounds). Names of
// buffers that could not be made are 0.
void AudioDevice_GenBuffers(int32_t count, uint32_t* names);
void AudioDevice_DeleteBuffers(int32_t count, const uint32_t* names);
void AudioDevice_BufferData(uint32_t buffer, AudioFormat format, const void* data, int32_t size, int32_t rate);
void AudioDevice_QueueBuffers(uint32_t source, int32_t count, const uint32_t* names);
void AudioDevice_UnqueueBuffers(uint32_t source, int32_t count, uint32_t* names);

// Capture devices. With the test tone switched on (AudioDevice_UseTestCapture, or the environment
// variable CORVANE_TEST_RECORDING set when the list is first read) the list holds one device,
// kTestCaptureName, which captures a 440 Hz sine at half scale in real time; the library's own
// devices are then not listed.
struct AudioCapture;
constexpr char kTestCaptureName[] = "Corvane test tone";
void AudioDevice_UseTestCapture(bool on);
// The names of the capture devices, in the library's order.
std::vector<std::string> AudioDevice_CaptureDeviceNames();
// Opens a capture device for 16-bit mono at the rate with room for bufferSamples; null on failure.
AudioCapture* AudioDevice_CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples);
void AudioDevice_CaptureStart(AudioCapture* capture);
void AudioDevice_CaptureStop(AudioCapture* capture);
void AudioDevice_CaptureClose(AudioCapture* capture);
// Samples captured and not yet taken.
int32_t AudioDevice_CaptureAvailable(AudioCapture* capture);
// Moves samples (at most those available) into out as 16-bit values.
void AudioDevice_CaptureSamples(AudioCapture* capture, void* out, int32_t samples);
