#include "Files/IO/Input.h"

#include <cstring>

uint8_t g_CurrentInputState[kInputStateBytes];
uint8_t g_FrameInputState[kInputStateBytes];

void IO_Init() {
    std::memset(g_CurrentInputState, 0, sizeof g_CurrentInputState);
    std::memset(g_FrameInputState, 0, sizeof g_FrameInputState);
}
void IO_End() {}
// Virtual buttons come with touch input; options.ini carries nothing else for them yet.
void IO_LoadVirtualButtonsIni(CIniFile*) {}
