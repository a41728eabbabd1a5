// The microsecond clock and one iteration of the main loop.
#pragma once
#include <cstdint>

// Microseconds of a monotonic clock, 64-bit throughout.
int64_t Timer_Now();
void Timer_Init();
// Sleeps, pumping messages, for the given number of microseconds.
void Timer_Sleep(int64_t microseconds);

// One iteration of the main loop: frame pacing, then the frame.
int Run_MainLoop();

// Copies the current input-state block over the frame input-state block.
void Input_CopyFrameState();
