// One iteration of the main loop with its frame pacing, on the clock below (Context/Clock.h).
#pragma once
#include <cstdint>

#include "Files/Context/Clock.h"

// Restarts the clock near 0 and the pacing with it (once per pass of the restart loop).
void Timer_Init();

// The pacing bases of a new main loop: the last frame end and the counting second start now, and
// the frame rate counts from 0.
void Timer_StartPacing();


// Tests of the pacing put a step of their own here; null runs the game's frame step.
extern void (*Run_FrameStepHook)();

// One iteration of the main loop: waits until the frame is due, counts it, runs it (frame start,
// step, frame end with present) and ends the run on a game-end or stop request. Returns the rate.
int Run_MainLoop();

// Copies the current input-state block over the frame input-state block.
void Input_CopyFrameState();
