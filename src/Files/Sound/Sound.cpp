#include "Files/Sound/Sound.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_sounds;       // SOND
ResourceChunk s_audioGroups;  // AGRP
ResourceChunk s_waves;        // AUDO
}  // namespace

void Sound_ClearTable() {
    s_sounds.Clear();
    s_audioGroups.Clear();
    s_waves.Clear();
}
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t*) { return s_sounds.Load(body, length); }
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t*) { return s_sounds.Load(body, length); }
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t*) { return s_audioGroups.Load(body, length); }
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t*, int32_t) { return s_waves.Load(body, length); }
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t*) { return s_waves.Load(body, length); }
bool SoundHardware_Init() { return true; }
bool Sound_PrepareAll() { return true; }
void AudioGroup_PrepareAll() {}
void SoundHardware_End() {}
void Sound_FreeAll() { Sound_ClearTable(); }
int32_t Sound_Count() { return s_sounds.Count(); }
