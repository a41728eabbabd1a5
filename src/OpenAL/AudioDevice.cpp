/*
 * Passes playback calls to OpenAL and ALUT, translating the program's own enums to library
 * constants through index tables, and records mono 16-bit sound through ALC or a generated tone.
 * Playback calls act on the current context, so AudioDevice_Open has to succeed before sources,
 * buffers or the listener are used. Errors mostly stay in the library until AudioDevice_TakeError
 * or AudioDevice_TakeAlutError collects them. One process-wide switch picks real or test capture
 * when names are listed or a capture is opened; an open capture keeps its kind until it is closed.
 */
#include "OpenAL/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Indexed by the value of AudioSourceParam, so the list's order must follow that enum; the macro
// keeps just the OpenAL constant of each pair.
constexpr ALenum kSourceParams[] = {
#define AUDIO_PARAM_AL(name, al) al,
    AUDIO_SOURCE_PARAMS(AUDIO_PARAM_AL)
#undef AUDIO_PARAM_AL
};

ALenum Param(AudioSourceParam param) { return kSourceParams[static_cast<int32_t>(param)]; }

// The position is the model number AudioDevice_SetDistanceModel accepts: 0 turns attenuation off,
// 2 is the clamped inverse model, 6 the last. Reordering changes what callers' numbers mean.
constexpr ALenum kDistanceModels[] = {
    AL_NONE,          AL_INVERSE_DISTANCE,          AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED,
};

// Indexed by the value of AudioFormat in AudioDevice_BufferData, so both orders must stay the
// same.
constexpr ALenum kFormats[] = {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16};

}  // namespace

bool AudioDevice_Open() { return alutInit(nullptr, nullptr) == AL_TRUE; }
bool AudioDevice_Close() { return alutExit() == AL_TRUE; }
bool AudioDevice_HasContext() { return alcGetCurrentContext() != nullptr; }

// OpenAL keeps its error per context, so without one there is nothing to read and no error is
// reported. Reading clears the error, so a second call does not repeat it.
int32_t AudioDevice_TakeError() { return alcGetCurrentContext() != nullptr ? alGetError() : AL_NO_ERROR; }
const char* AudioDevice_ErrorText(int32_t error) {
    const ALchar* text = alGetString(error);
    return text != nullptr ? text : "";
}
int32_t AudioDevice_TakeAlutError() { return alutGetError(); }
const char* AudioDevice_AlutErrorText(int32_t error) {
    const char* text = alutGetErrorString(error);
    return text != nullptr ? text : "";
}

void AudioDevice_GenSources(int32_t count, uint32_t* names) {
    // Zeroed first because OpenAL writes no names when generation fails; the caller then finds
    // zeros instead of stale values.
    for (int32_t i = 0; i < count; ++i) names[i] = 0;
    if (count > 0) alGenSources(count, names);
}
void AudioDevice_DeleteSources(int32_t count, const uint32_t* names) {
    if (count > 0) alDeleteSources(count, names);
}
void AudioDevice_SourceSetFloat(uint32_t source, AudioSourceParam param, float value) {
    alSourcef(source, Param(param), value);
}
void AudioDevice_SourceSetInt(uint32_t source, AudioSourceParam param, int32_t value) {
    alSourcei(source, Param(param), value);
}
void AudioDevice_SourceSet3(uint32_t source, AudioSourceParam param, float x, float y, float z) {
    alSource3f(source, Param(param), x, y, z);
}
float AudioDevice_SourceGetFloat(uint32_t source, AudioSourceParam param) {
    // OpenAL leaves the variable alone when the query fails, so a bad source or parameter reads as
    // 0.
    ALfloat value = 0.0f;
    alGetSourcef(source, Param(param), &value);
    return value;
}
int32_t AudioDevice_SourceGetInt(uint32_t source, AudioSourceParam param) {
    ALint value = 0;
    alGetSourcei(source, Param(param), &value);
    return value;
}
AudioSourceState AudioDevice_SourceState(uint32_t source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state) {
    case AL_INITIAL: return AudioSourceState::Initial;
    case AL_PLAYING: return AudioSourceState::Playing;
    case AL_PAUSED: return AudioSourceState::Paused;
    case AL_STOPPED: return AudioSourceState::Stopped;
    default: return AudioSourceState::Unknown;
    }
}
void AudioDevice_SourcePlay(uint32_t source) { alSourcePlay(source); }
void AudioDevice_SourceStop(uint32_t source) { alSourceStop(source); }
void AudioDevice_SourcePause(uint32_t source) { alSourcePause(source); }
void AudioDevice_SourceRewind(uint32_t source) { alSourceRewind(source); }

void AudioDevice_ListenerPosition(float x, float y, float z) { alListener3f(AL_POSITION, x, y, z); }
void AudioDevice_ListenerVelocity(float x, float y, float z) { alListener3f(AL_VELOCITY, x, y, z); }
// The first three floats are the direction faced, the last three the up vector, in the order
// OpenAL expects.
void AudioDevice_ListenerOrientation(const float (&lookAtThenUp)[6]) { alListenerfv(AL_ORIENTATION, lookAtThenUp); }
void AudioDevice_ListenerGain(float gain) { alListenerf(AL_GAIN, gain); }

bool AudioDevice_SetDistanceModel(int32_t model) {
    if (model < 0 || model >= static_cast<int32_t>(sizeof kDistanceModels / sizeof kDistanceModels[0])) return false;
    alDistanceModel(kDistanceModels[model]);
    return true;
}

uint32_t AudioDevice_BufferFromFileImage(const void* bytes, size_t size) {
    // ALsizei is a signed int, so a larger size could turn negative in the cast. This refusal
    // leaves no ALUT error behind, while a failure inside ALUT does.
    if (size > static_cast<size_t>(INT_MAX)) return 0;
    return alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(size));
}
bool AudioDevice_IsBuffer(uint32_t buffer) { return buffer != 0 && alIsBuffer(buffer) == AL_TRUE; }
void AudioDevice_DeleteBuffer(uint32_t buffer) { alDeleteBuffers(1, &buffer); }
bool AudioDevice_BufferInfo(uint32_t buffer, int32_t* size, int32_t* bits, int32_t* channels, int32_t* frequency) {
    ALint values[4] = {};
    alGetBufferi(buffer, AL_SIZE, &values[0]);
    alGetBufferi(buffer, AL_BITS, &values[1]);
    alGetBufferi(buffer, AL_CHANNELS, &values[2]);
    alGetBufferi(buffer, AL_FREQUENCY, &values[3]);
    // One check covers the four queries, since OpenAL holds the first error until it is read. That
    // read also clears it, so AudioDevice_TakeError will not report it again. The outputs are left
    // untouched on failure.
    if (alGetError() != AL_NO_ERROR) return false;
    *size = values[0];
    *bits = values[1];
    *channels = values[2];
    *frequency = values[3];
    return true;
}

void AudioDevice_GenBuffers(int32_t count, uint32_t* names) {
    for (int32_t i = 0; i < count; ++i) names[i] = 0;
    if (count > 0) alGenBuffers(count, names);
}
void AudioDevice_DeleteBuffers(int32_t count, const uint32_t* names) {
    if (count > 0) alDeleteBuffers(count, names);
}
// The size is in bytes. OpenAL copies the data, so the caller may reuse its memory on return.
void AudioDevice_BufferData(uint32_t buffer, AudioFormat format, const void* data, int32_t size, int32_t rate) {
    alBufferData(buffer, kFormats[static_cast<int32_t>(format)], data, size, rate);
}
void AudioDevice_QueueBuffers(uint32_t source, int32_t count, const uint32_t* names) {
    if (count > 0) alSourceQueueBuffers(source, count, names);
}
void AudioDevice_UnqueueBuffers(uint32_t source, int32_t count, uint32_t* names) {
    // Only buffers that have finished playing can be taken off, oldest first; asking for more than
    // that fails as a whole.
    if (count > 0) alSourceUnqueueBuffers(source, count, names);
}

// --- Capture ------------------------------------------------------------------------------------

namespace {

// -1 not decided yet, else off (0) or on (1).
std::atomic<int32_t> s_testCapture{-1};

// The environment is read at the first call that finds no decision, and the answer is kept, so
// later changes to the variable have no effect. AudioDevice_UseTestCapture overrides it at any
// time.
bool TestCaptureOn() {
    int32_t on = s_testCapture.load();
    if (on < 0) {
        const char* setting = std::getenv("CORVANE_TEST_RECORDING");
        // Any non-empty text switches the tone on, even "0"; an unset or empty variable leaves it
        // off.
        on = setting != nullptr && setting[0] != '\0' ? 1 : 0;
        s_testCapture.store(on);
    }
    return on == 1;
}

// The test tone: samples become available as real time passes, up to the capture buffer's room
// (older ones are dropped as a full device would).
struct TestTone {
    int32_t rate = 16000;
    int32_t room = 0;
    bool running = false;
    int64_t produced = 0;  // samples generated and handed out or dropped
    std::chrono::steady_clock::time_point started;

    // Total samples the tone should have made since the start, counted from the clock: 0.25 s at
    // 16000 a second gives 4000. When stopped it equals produced, so nothing is available.
    int64_t Due() const {
        if (!running) return produced;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return static_cast<int64_t>(seconds * rate);
    }
    int32_t Available() {
        const int64_t due = Due();
        // Moving produced forward discards the oldest samples. With room 4000 and nothing read for
        // 0.5 s at 16000, due is 8000, produced becomes 4000 and 4000 remain. The cap also keeps
        // the difference within 32 bits.
        if (due - produced > room) produced = due - room;
        return static_cast<int32_t>(due - produced);
    }
};

}  // namespace

// Exactly one pointer is set in a capture that AudioDevice_CaptureOpen returns, and the other
// capture functions branch on it, not on the switch.
struct AudioCapture {
    ALCdevice* device = nullptr;
    TestTone* tone = nullptr;
};

void AudioDevice_UseTestCapture(bool on) { s_testCapture.store(on ? 1 : 0); }

std::vector<std::string> AudioDevice_CaptureDeviceNames() {
    if (TestCaptureOn()) return {kTestCaptureName};
    std::vector<std::string> names;
    // Names one after the other, each ended by a NUL, the list by an empty one.
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    while (list != nullptr && *list != '\0') {
        names.emplace_back(list);
        // Steps over the name and its NUL: for "Mic", "Line" and the closing empty name, the steps
        // are 4 and 5, landing on the NUL that ends the loop.
        list += names.back().size() + 1;
    }
    return names;
}

AudioCapture* AudioDevice_CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) {
    if (TestCaptureOn()) {
        // Only the name that AudioDevice_CaptureDeviceNames lists in test mode opens the tone.
        // Rate must be positive because it later divides the phase, and room because it limits
        // what is kept.
        if (std::string(name) != kTestCaptureName || rate <= 0 || bufferSamples <= 0) return nullptr;
        auto* capture = new (std::nothrow) AudioCapture;
        if (capture == nullptr) return nullptr;
        capture->tone = new (std::nothrow) TestTone;
        if (capture->tone == nullptr) {
            delete capture;
            return nullptr;
        }
        capture->tone->rate = rate;
        capture->tone->room = bufferSamples;
        return capture;
    }
    ALCdevice* device = alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), AL_FORMAT_MONO16, bufferSamples);
    if (device == nullptr) return nullptr;
    auto* capture = new (std::nothrow) AudioCapture;
    if (capture == nullptr) {
        // Nothing else holds the device yet, so it would stay open for good if it were not closed
        // here.
        alcCaptureCloseDevice(device);
        return nullptr;
    }
    capture->device = device;
    return capture;
}

void AudioDevice_CaptureStart(AudioCapture* capture) {
    if (capture->tone != nullptr) {
        capture->tone->running = true;
        capture->tone->started = std::chrono::steady_clock::now();
        // The clock starts again from zero, so the count must too; a leftover 32000 from an
        // earlier run would make the available count negative until the new run caught up.
        capture->tone->produced = 0;
        return;
    }
    alcCaptureStart(capture->device);
}

void AudioDevice_CaptureStop(AudioCapture* capture) {
    if (capture->tone != nullptr) {
        // Must come before running is cleared, since Due reads the clock only while running.
        // Samples not yet taken count as handed out and are dropped.
        capture->tone->produced = capture->tone->Due();
        capture->tone->running = false;
        return;
    }
    alcCaptureStop(capture->device);
}

void AudioDevice_CaptureClose(AudioCapture* capture) {
    if (capture == nullptr) return;
    if (capture->device != nullptr) alcCaptureCloseDevice(capture->device);
    // A real capture has no tone, and deleting null does nothing.
    delete capture->tone;
    delete capture;
}

int32_t AudioDevice_CaptureAvailable(AudioCapture* capture) {
    if (capture->tone != nullptr) return capture->tone->Available();
    ALCint samples = 0;
    alcGetIntegerv(capture->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
}

void AudioDevice_CaptureSamples(AudioCapture* capture, void* out, int32_t samples) {
    // ALC refuses a request for more samples than it holds, so the count is cut to what is there.
    // For the tone, this call may also drop old samples, which settles produced before the phase
    // is worked out from it. The buffer needs two bytes for each sample.
    samples = std::min(samples, AudioDevice_CaptureAvailable(capture));
    if (samples <= 0) return;
    if (TestTone* tone = capture->tone) {
        auto* values = static_cast<int16_t*>(out);
        constexpr double kTwoPi = 6.283185307179586;
        for (int32_t i = 0; i < samples; ++i) {
            // The phase of a 440 Hz sine is taken from the running sample count, not from i alone,
            // so consecutive reads join without a click. At 16000 a second, sample 10 lies 0.275
            // of the way through a cycle.
            const double phase = kTwoPi * 440.0 * static_cast<double>(tone->produced + i) / tone->rate;
            // Half of full scale: peaks round to 16384 at most, well within 16 bits.
            values[i] = static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(phase)));
        }
        // Advances only after the loop, which uses the old count as its base; the next read
        // carries on from here.
        tone->produced += samples;
        return;
    }
    alcCaptureSamples(capture->device, out, samples);
}
