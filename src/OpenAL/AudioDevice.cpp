#include "OpenAL/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <climits>

namespace {

constexpr ALenum kSourceParams[] = {
#define AUDIO_PARAM_AL(name, al) al,
    AUDIO_SOURCE_PARAMS(AUDIO_PARAM_AL)
#undef AUDIO_PARAM_AL
};

ALenum Param(AudioSourceParam param) { return kSourceParams[static_cast<int32_t>(param)]; }

constexpr ALenum kDistanceModels[] = {
    AL_NONE,          AL_INVERSE_DISTANCE,          AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED,
};

}  // namespace

bool AudioDevice_Open() { return alutInit(nullptr, nullptr) == AL_TRUE; }
bool AudioDevice_Close() { return alutExit() == AL_TRUE; }
bool AudioDevice_HasContext() { return alcGetCurrentContext() != nullptr; }

int32_t AudioDevice_TakeError() { return alGetError(); }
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

void AudioDevice_ListenerPosition(float x, float y, float z) { alListener3f(AL_POSITION, x, y, z); }
void AudioDevice_ListenerVelocity(float x, float y, float z) { alListener3f(AL_VELOCITY, x, y, z); }
void AudioDevice_ListenerOrientation(const float (&lookAtThenUp)[6]) { alListenerfv(AL_ORIENTATION, lookAtThenUp); }
void AudioDevice_ListenerGain(float gain) { alListenerf(AL_GAIN, gain); }

bool AudioDevice_SetDistanceModel(int32_t model) {
    if (model < 0 || model >= static_cast<int32_t>(sizeof kDistanceModels / sizeof kDistanceModels[0])) return false;
    alDistanceModel(kDistanceModels[model]);
    return true;
}

uint32_t AudioDevice_BufferFromFileImage(const void* bytes, size_t size) {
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
    if (alGetError() != AL_NO_ERROR) return false;
    *size = values[0];
    *bits = values[1];
    *channels = values[2];
    *frequency = values[3];
    return true;
}
