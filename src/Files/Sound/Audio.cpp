// The audio system's life cycle: the on switch, start-up, the per-frame tick with its fixed order
// of passes, and the end of the run.
#include "Files/Sound/Audio.h"

#include "Files/Context/CommandLine.h"
#include "Files/Context/Options.h"
#include "Files/Services/Profiler.h"
#include "Files/Support/Common.h"
#include "Files/Sound/AudioBufferSound.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Sound/SoundHardware.h"
#include "OpenAL/AudioDevice.h"

namespace {

constexpr int32_t kStartSources = 128;
constexpr int32_t kInverseDistance = 1;
constexpr int32_t kAudioOverlayFlag = 0x10;

bool s_on = false;
// Nothing in a running game suspends the audio (Audio_Suspend has no caller in the runner).
bool s_suspended = false;

}  // namespace

bool Audio_Silenced() { return g_CommandLine.audioOff; }
bool Audio_IsActive() { return s_on; }
bool Audio_IsSuspended() { return s_suspended; }

void Audio_Suspend() {
    RunnerConsole->Output("Suspending Audio...\n");
    s_suspended = true;
    g_OggAudio.Suspend();
    RunnerConsole->Output("Audio Suspended\n");
}

void Audio_Resume() {
    s_suspended = false;
    g_OggAudio.Resume();
}

void Audio_Init() {
    s_on = false;
    if (Audio_Silenced() || !g_Options.newAudio) return;
    s_on = true;
    Audio_ResetVoiceIds();
    Audio_MakeListener();
    Audio_CreateSources(kStartSources);
    AudioDevice_SetDistanceModel(kInverseDistance);
    Audio_SetListenerPosition(0, 0, 0, 0);
    Audio_SetListenerOrientation(0, 0, 0, 1, 0, 1, 0);
    Audio_CheckError("Audio_Init");
}

void Audio_Quit() {
    // Sync groups are made with the audio option off too; their threads end here.
    if (!s_on) {
        g_OggAudio.Shutdown();
        return;
    }
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_CloseRecorders();
    g_AudioGroups.Destroy();
    Audio_ForgetEmitterVoices();
    Audio_DestroyVoices();
    Audio_FreeSoundTables();
    s_on = false;
}

void Audio_EndGame() {
    Audio_StopAll(true);
    for (int32_t group = 0; group < g_OggAudio.SyncGroupSlotsUsed(); ++group) Audio_StopSyncGroup(group);
}

void Audio_Tick() {
    if (!s_on || s_suspended) return;
    g_AudioGroups.Tick();
    if (g_AudioListener != nullptr) g_AudioListener->Push();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Tick();
    Audio_SoundFadePass();
    Audio_VoicePass();
    Audio_EmitterPass();
    Audio_RecordingPass();
    Audio_QueuePass();
    Audio_CheckError("Audio_Tick End");
}

void SoundTick() {
    if (Audio_Silenced()) return;
    const CProfilerZone zone(kZoneSoundTick);
    if (g_SoundHardware != nullptr) g_SoundHardware->Tick();
    Audio_Tick();
}

void Audio_SetDebug(bool on) { g_CommandLine.debugOverlayFlags = on ? kAudioOverlayFlag : 0; }
