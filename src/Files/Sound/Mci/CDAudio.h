// CD audio of the first drive, as short series of media command strings to the device alias
// "cdaudio" (Mci.h). Replies come back in one 20-byte buffer, as the drive's callers expect.
// Main thread only.
#pragma once
#include <cstdint>

void CDAudio_Init();
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();
bool CDAudio_IsPresent();
int32_t CDAudio_GetTrackCount();
int32_t CDAudio_GetLength();
int32_t CDAudio_GetTrackLength(int32_t track);
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_Stop();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();
int32_t CDAudio_GetPosition();
void CDAudio_SetPosition(int32_t milliseconds);
int32_t CDAudio_GetTrack();
int32_t CDAudio_GetTrackPosition();
void CDAudio_SetTrackPosition(int32_t milliseconds);
