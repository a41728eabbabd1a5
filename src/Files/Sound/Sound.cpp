#include "Files/Sound/Sound.h"

#include "Files/Support/Common.h"
#include "Files/Runner/Package.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/LegacySound.h"
#include "Files/Sound/SoundHardware.h"

namespace {

// One line names the chunk and what is wrong with it; the package is refused.
bool Damaged(const char* tag, const char* why) {
    if (why == nullptr) return true;
    return Chunk_Damaged(tag, "%s", why);
}

}  // namespace

void Sound_ClearTable() { LegacySound_FreeAll(); }

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("Audio_Load()\n");
    return Damaged("SOND", Audio_ReadSounds(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("AudioGroup_Load()\n");
    return Damaged("AGRP", g_AudioGroups.ReadChunk(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, int32_t group) {
    return Damaged("AUDO", Audio_ReadWaves(body, length, base, base == g_Package.data ? g_Package.size : 0, group));
}

bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("Sound_Init()\n");
    return Damaged("SOND", LegacySound_ReadSounds(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* base) {
    DebugConsole->Output("Wave_Init()\n");
    return Damaged("AUDO", LegacySound_ReadWaves(body, length, base, base == g_Package.data ? g_Package.size : 0));
}

bool SoundHardware_Init() {
    delete g_SoundHardware;
    g_SoundHardware = new SoundHardware;
    g_SoundHardware->Init();
    LegacySound_ClearChannels();
    Audio_Init();
    return true;
}

bool Sound_PrepareAll() {
    LegacySound_PrepareAll();
    return true;
}
void AudioGroup_PrepareAll() {}

void SoundHardware_End() {
    if (g_SoundHardware == nullptr) return;
    g_SoundHardware->Quit();
    delete g_SoundHardware;
    g_SoundHardware = nullptr;
    // Their hardware sounds went with the device.
    LegacySound_ClearChannels();
}

// Whatever the run left: tables read but never prepared (a package that failed to prepare, a
// silenced run). The emitters and the listener outlive the run (Runner_EndProcess).
void Sound_FreeAll() {
    LegacySound_FreeAll();
    g_AudioGroups.Destroy();
    Audio_FreeSoundTables();
}

