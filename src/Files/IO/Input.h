// The input-state blocks: the window layer writes the current block, the frame reads the frame block.
#pragma once
#include <cstdint>

constexpr int kInputStateBytes = 2560;

extern uint8_t g_CurrentInputState[kInputStateBytes];
extern uint8_t g_FrameInputState[kInputStateBytes];

class CIniFile;

// Input start and end for a run, and the virtual-button settings of options.ini.
void IO_Init();
void IO_End();
void IO_LoadVirtualButtonsIni(CIniFile* ini);
