// Voices and the source pool: voice slot i always plays on source i; records are kept and
// reused, never freed while the system runs. A request that finds no free slot steals the voice
// of lowest priority below its own.
#include <algorithm>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioBufferSound.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "OpenAL/AudioDevice.h"

std::vector<CAudioVoice*> g_AudioVoices;
std::vector<uint32_t> g_AudioSources;

namespace {

int32_t s_voiceLimit = 0;
int32_t s_nextVoiceId = kAudioVoiceBase + 1;

// A soft stop lowers the priority below anything a script asks for, so the voice goes first.
constexpr float kStoppingPriority = -1.0e9f;
constexpr int32_t kOggThreads = 4;
// A bound on audio_channel_num, far above what a device mixes (OpenAL Soft makes 256 sources by
// default): a script's count is not allowed to overflow the rounding or size the tables beyond
// memory (a sync group takes one track per four sources).
constexpr int32_t kMostSources = 4096;

bool Finished(AudioSourceState state) { return state == AudioSourceState::Stopped || state == AudioSourceState::Initial; }

// Every voice that an id names: that voice for a voice id, else each voice of that sound.
template <typename Visit>
void ForVoicesOf(int32_t id, Visit visit) {
    if (Audio_IsVoiceId(id)) {
        if (CAudioVoice* voice = Audio_GetVoice(id)) visit(voice);
        return;
    }
    for (CAudioVoice* voice : g_AudioVoices)
        if (voice->sound == id) visit(voice);
}

// Pausing and resuming: the state a source must be in, what is done to it, the error line.
struct VoiceSwitch {
    AudioSourceState from;
    void (*apply)(uint32_t source);
    const char* error;
};
constexpr VoiceSwitch kPause{AudioSourceState::Playing, AudioDevice_SourcePause, "Error pausing sound %d error code %d\n"};
constexpr VoiceSwitch kResume{AudioSourceState::Paused, AudioDevice_SourcePlay, "Error resuming sound %d error code %d\n"};

void SwitchVoice(CAudioVoice* voice, const VoiceSwitch& change) {
    if (Audio_Silenced() || voice == nullptr || !voice->active || Audio_GetSound(voice->sound) == nullptr) return;
    if (voice->ogg) {
        if (change.from == AudioSourceState::Playing) g_OggAudio.PauseVoice(voice->sourceSlot);
        else g_OggAudio.ResumeVoice(voice->sourceSlot);
        return;
    }
    const uint32_t source = Audio_VoiceSource(voice);
    if (AudioDevice_SourceState(source) != change.from) return;
    change.apply(source);
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output(change.error, voice->sound, error);
}
void PauseVoice(CAudioVoice* voice) { SwitchVoice(voice, kPause); }
void ResumeVoice(CAudioVoice* voice) { SwitchVoice(voice, kResume); }

}  // namespace

void Audio_ResetVoiceIds() { s_nextVoiceId = kAudioVoiceBase + 1; }
int32_t Audio_TakeVoiceId() { return s_nextVoiceId++; }

void Audio_CreateSources(int32_t count) {
    g_AudioSources.assign(static_cast<size_t>(std::max(count, 0)), 0);
    AudioDevice_GenSources(count, g_AudioSources.data());
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output("Error creating audio sources %d\n", error);
    g_OggAudio.Init(kOggThreads, count);
    s_voiceLimit = count;
    Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count) {
    if (!Audio_IsActive()) return;
    count = std::clamp(count, 2, kMostSources);
    count += count % 4;  // 1 and 2 give 4, 5 gives 6, 7 gives 10, 8 stays 8
    if (count == Audio_SourceCount()) return;
    RunnerConsole->Output("Audio setting channel count to %d\n", count);
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_DestroyVoices();
    Audio_CreateSources(count);
}

int32_t Audio_SourceCount() { return static_cast<int32_t>(g_AudioSources.size()); }

uint32_t Audio_VoiceSource(const CAudioVoice* voice) {
    if (voice == nullptr || voice->sourceSlot < 0 || voice->sourceSlot >= Audio_SourceCount()) return 0;
    return g_AudioSources[static_cast<size_t>(voice->sourceSlot)];
}

void Audio_DestroyVoices() {
    for (uint32_t source : g_AudioSources) {
        AudioDevice_SourceStop(source);
        AudioDevice_SourceSetInt(source, AudioSourceParam::Buffer, 0);
    }
    AudioDevice_DeleteSources(Audio_SourceCount(), g_AudioSources.data());
    std::vector<uint32_t>().swap(g_AudioSources);
    // Emitter lists may still name voices that never started; none may outlive the records.
    Audio_ForgetEmitterVoices();
    for (CAudioVoice* voice : g_AudioVoices) delete voice;
    std::vector<CAudioVoice*>().swap(g_AudioVoices);
    s_voiceLimit = 0;
}

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    if (Audio_Silenced()) return nullptr;
    const CAudioSound* sound = Audio_GetSound(soundId);
    const bool newOgg = sound != nullptr && sound->IsOgg();
    if (Audio_IsQueueId(soundId))
        if (CAudioVoice* voice = Audio_GetQueueVoice(soundId)) return voice;

    const int32_t n = static_cast<int32_t>(g_AudioVoices.size());
    for (int32_t i = 0; i < n; ++i) {
        CAudioVoice* voice = g_AudioVoices[static_cast<size_t>(i)];
        const uint32_t source = i < Audio_SourceCount() ? g_AudioSources[static_cast<size_t>(i)] : 0;
        // A queue that still has pieces queued keeps its voice.
        if (Audio_IsQueueId(voice->sound) && AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued) > 0)
            continue;
        if (!voice->active) return voice;
        if (!voice->ogg) {
            if (!Finished(AudioDevice_SourceState(source))) continue;
            Audio_FreeVoice(voice);
            return voice;
        }
        if (voice->stopped && newOgg && !voice->InSoftStop()) {
            if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
            return voice;
        }
    }
    if (n < s_voiceLimit) {
        auto* voice = new CAudioVoice;
        voice->sourceSlot = n;
        voice->listenerMask = g_AudioDefaultListenerMask;
        g_AudioVoices.push_back(voice);
        return voice;
    }
    // The pool is full: the lowest priority below the request's, the first of equals. A voice
    // decoded by a streaming thread is only taken for another such sound.
    CAudioVoice* victim = nullptr;
    for (CAudioVoice* voice : g_AudioVoices) {
        if (!(voice->priority < priority) || (voice->ogg && !newOgg)) continue;
        if (victim == nullptr || voice->priority < victim->priority) victim = voice;
    }
    if (victim != nullptr) Audio_StopVoice(victim, true);
    return victim;
}

CAudioVoice* Audio_GetVoice(int32_t voiceId) {
    for (CAudioVoice* voice : g_AudioVoices)
        if (voice->active && !voice->InSoftStop() && voice->id == voiceId) return voice;
    return nullptr;
}

CAudioVoice* Audio_GetQueueVoice(int32_t queueId) {
    for (CAudioVoice* voice : g_AudioVoices)
        if (!voice->InSoftStop() && voice->sound == queueId) return voice;
    return nullptr;
}

void Audio_FreeVoice(CAudioVoice* voice) {
    voice->active = false;
    voice->stopCountdown = 0;
    voice->stopped = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    Audio_ReclaimQueueBuffers(voice, voice->sound, true);
    AudioDevice_SourceSetInt(Audio_VoiceSource(voice), AudioSourceParam::Buffer, 0);
}

void Audio_StopVoice(CAudioVoice* voice, bool immediate) {
    if (Audio_Silenced() || voice == nullptr) return;
    if (!voice->active && !Audio_IsQueueId(voice->sound)) return;
    if (immediate) {
        voice->stopped = true;
        if (voice->ogg) {  // the streaming channel stops it and the Ogg manager frees it
            g_OggAudio.StopVoice(voice->sourceSlot);
            return;
        }
        AudioDevice_SourceStop(Audio_VoiceSource(voice));
        if (const int32_t error = AudioDevice_TakeError())
            RunnerConsole->Output("Error stopping sound %d error code %d\n", voice->sound, error);
        Audio_FreeVoice(voice);
        return;
    }
    if (voice->InSoftStop()) return;
    voice->stopCountdown = 1;
    voice->gain = 0.0f;
    voice->priority = kStoppingPriority;
    AudioDevice_SourceSetFloat(Audio_VoiceSource(voice), AudioSourceParam::Gain, 0.0f);
}

void Audio_StopSound(int32_t id) {
    ForVoicesOf(id, [](CAudioVoice* voice) {
        if (!voice->stopped) Audio_StopVoice(voice, false);
    });
}

void Audio_StopAll(bool immediate) {
    for (CAudioVoice* voice : g_AudioVoices) Audio_StopVoice(voice, immediate);
}

void Audio_PauseSound(int32_t id) { ForVoicesOf(id, PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForVoicesOf(id, ResumeVoice); }
void Audio_PauseAll() {
    for (CAudioVoice* voice : g_AudioVoices) PauseVoice(voice);
}
void Audio_ResumeAll() {
    for (CAudioVoice* voice : g_AudioVoices) ResumeVoice(voice);
}

bool Audio_VoiceIsPlaying(const CAudioVoice* voice) {
    if (voice == nullptr || !voice->active || Audio_GetSound(voice->sound) == nullptr) return false;
    if (voice->ogg) return true;
    const AudioSourceState state = AudioDevice_SourceState(Audio_VoiceSource(voice));
    return state == AudioSourceState::Playing || state == AudioSourceState::Paused;
}

// A voice in a soft stop is no longer found by its id, but it still counts for its sound until the
// tick has stopped it: its source plays on, silent, for two more ticks.
bool Audio_IsPlaying(int32_t id) {
    if (!Audio_IsActive()) return false;
    bool playing = false;
    ForVoicesOf(id, [&](CAudioVoice* voice) { playing = playing || Audio_VoiceIsPlaying(voice); });
    return playing;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_IsActive()) return false;
    bool paused = false;
    ForVoicesOf(id, [&](CAudioVoice* voice) {
        if (!voice->active) return;
        paused = paused || (voice->ogg ? g_OggAudio.VoicePaused(voice->sourceSlot)
                                       : AudioDevice_SourceState(Audio_VoiceSource(voice)) == AudioSourceState::Paused);
    });
    return paused;
}

// A voice whose source has played to its end (not yet reclaimed) is no playing voice: 1, as for
// an id that names none.
int32_t Audio_GetVoiceListenerMask(int32_t voiceId) {
    if (!Audio_IsActive() || !Audio_IsVoiceId(voiceId)) return 1;
    const CAudioVoice* voice = Audio_GetVoice(voiceId);
    return Audio_VoiceIsPlaying(voice) ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask) {
    if (!Audio_IsActive() || !Audio_IsVoiceId(voiceId)) return;
    if (CAudioVoice* voice = Audio_GetVoice(voiceId)) voice->listenerMask = mask;
}

// The soft-stop countdown (silent at 1, stopped at once when it reaches 3), else the voice's fade
// and its source gain.
void Audio_VoicePass() {
    for (CAudioVoice* voice : g_AudioVoices) {
        if (!voice->active) continue;
        if (voice->InSoftStop()) {
            if (++voice->stopCountdown >= 3) Audio_StopVoice(voice, true);
            continue;
        }
        if (voice->gainStepsLeft > 0) {
            voice->gain = std::clamp(voice->gain + voice->gainStep, 0.0f, 1.0f);
            --voice->gainStepsLeft;
        }
        if (const uint32_t source = Audio_VoiceSource(voice))
            AudioDevice_SourceSetFloat(source, AudioSourceParam::Gain, Audio_VoiceSourceGain(voice));
    }
}

// One row per playing source from y 100: its name, its buffer's, the processed and queued counts,
// the gain in 16.16 and the sample offset, then a bar per queued buffer with the play position
// marked on the first. A buffer whose size reads 0 (none bound, or a failed query) gets no marker.
void AudioDebugOverlay() {
    constexpr uint32_t kOutline = 0x0FF00000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF;
    const float narrow = DebugOverlay_TextWidth("MMM", 3), middle = DebugOverlay_TextWidth("MMMMM", 5),
                wide = DebugOverlay_TextWidth("MMMMMMMM", 8);
    float y = 100.0f;
    for (const uint32_t source : g_AudioSources) {
        if (AudioDevice_SourceState(source) != AudioSourceState::Playing) continue;
        const int32_t queued = AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued);
        const int32_t processed = AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersProcessed);
        const auto buffer = static_cast<uint32_t>(AudioDevice_SourceGetInt(source, AudioSourceParam::Buffer));
        const int32_t offset = AudioDevice_SourceGetInt(source, AudioSourceParam::SampleOffset);
        const int32_t gain = Audio_TruncSaturated(AudioDevice_SourceGetFloat(source, AudioSourceParam::Gain) * 65536.0f);
        int32_t size = 0, bits = 0, channels = 0, frequency = 0;
        if (!AudioDevice_BufferInfo(buffer, &size, &bits, &channels, &frequency)) size = 0;
        float x = 10.0f;
        DebugOverlay_PrintOutlined(x, y, kOutline, kWhite, "%d", static_cast<int32_t>(source));
        DebugOverlay_PrintOutlined(x += middle, y, kOutline, kWhite, "%d", static_cast<int32_t>(buffer));
        DebugOverlay_PrintOutlined(x += middle, y, kOutline, kWhite, "%d", processed);
        DebugOverlay_PrintOutlined(x += narrow, y, kOutline, kWhite, "%d", queued);
        DebugOverlay_PrintOutlined(x += narrow, y, kOutline, kWhite, "%d", gain);
        DebugOverlay_PrintOutlined(x += wide, y, kOutline, kWhite, "%08x", offset);
        x += wide + narrow;
        for (int32_t i = 0; i < queued; ++i) {
            const float barX = x + 105.0f * static_cast<float>(i);
            DebugOverlay_FillRect(barX, y, 100.0f, static_cast<float>(kOverlayLineHeight), kWhite);
            DebugOverlay_Print(barX + 40.0f, y, kRed, "%d", i);
        }
        if (queued > 0 && size > 0) {
            const int64_t at = int64_t{offset} * 100 * (bits / 8) * channels / size;
            DebugOverlay_FillRect(x + static_cast<float>(at), y, 1.0f, static_cast<float>(kOverlayLineHeight), kRed);
        }
        y += static_cast<float>(kOverlayLineHeight);
    }
}
