// The sound subsystem as start-up, the package walk and shutdown see it: the chunk loaders of
// both sound systems, the "Sound_Prepare() " step and the end of the run.
#pragma once
#include <cstdint>

void Sound_ClearTable();
// The audio system's chunks (the package's options chose it).
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, int32_t group);
// The legacy system's chunks: kept as entry lists until that system reads them.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* base);
// The hardware record and the device, then the audio system (Audio_Init).
bool SoundHardware_Init();
bool Sound_PrepareAll();
void AudioGroup_PrepareAll();
// Closes the audio system and the device.
void SoundHardware_End();
void Sound_FreeAll();
int32_t Sound_Count();
