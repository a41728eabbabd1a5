// The audio system as start-up and the package walk see it: the sound, audio-group and wave
// tables, and the sound hardware.
#pragma once
#include <cstdint>

void Sound_ClearTable();
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base);
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, int32_t group);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* base);
bool SoundHardware_Init();
bool Sound_PrepareAll();
void AudioGroup_PrepareAll();
void SoundHardware_End();
void Sound_FreeAll();
int32_t Sound_Count();
