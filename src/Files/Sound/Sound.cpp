#include "Files/Sound/Sound.h"

#include "Files/Runner/Console.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/SoundHardware.h"

namespace {

ResourceChunk s_legacySounds;  // SOND
ResourceChunk s_legacyWaves;   // AUDO

// One line names the chunk and what is wrong with it; the package is refused.
bool Damaged(const char* tag, const char* why) {
    if (why == nullptr) return true;
    RunnerConsole->Output("Error on load\nThe %s chunk is damaged: %s\n", tag, why);
    return false;
}

}  // namespace

void Sound_ClearTable() {
    s_legacySounds.Clear();
    s_legacyWaves.Clear();
}

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("Audio_Load()\n");
    return Damaged("SOND", Audio_ReadSounds(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("AudioGroup_Load()\n");
    return Damaged("AGRP", g_AudioGroups.ReadChunk(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, int32_t group) {
    DebugConsole->Output("Audio_WAVs()\n");
    return Damaged("AUDO", Audio_ReadWaves(body, length, base, base == g_Package.data ? g_Package.size : 0, group));
}

bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t*) { return s_legacySounds.Load(body, length); }
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t*) { return s_legacyWaves.Load(body, length); }

bool SoundHardware_Init() {
    delete g_SoundHardware;
    g_SoundHardware = new SoundHardware;
    g_SoundHardware->Init();
    // The legacy channel table is emptied here, with the legacy sounds.
    Audio_Init();
    return true;
}

bool Sound_PrepareAll() { return true; }
void AudioGroup_PrepareAll() {}

void SoundHardware_End() {
    if (g_SoundHardware == nullptr) return;
    g_SoundHardware->Quit();
    delete g_SoundHardware;
    g_SoundHardware = nullptr;
}

// Whatever the run left: tables read but never prepared (a package that failed to prepare, a
// silenced run) and the emitters.
void Sound_FreeAll() {
    Sound_ClearTable();
    g_AudioGroups.Destroy();
    Audio_FreeSoundTables();
    Audio_FreeEmitters();
}

int32_t Sound_Count() { return s_legacySounds.Count(); }
