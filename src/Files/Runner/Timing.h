// The microsecond clock and one iteration of the main loop with its frame pacing.
#pragma once
#include <cstdint>

// Where time comes from: a monotonic microsecond clock, a coarse sleep that gives the processor
// back, and what the fine wait does while it spins (the message pump). Tests put in a clock of
// their own.
struct TimerClock {
    int64_t (*now)();
    void (*sleep)(int64_t microseconds);
    void (*pump)();
};
const TimerClock& Timer_SystemClock();
void Timer_SetClock(const TimerClock& clock);

// Microseconds since Timer_Init, 64-bit throughout.
int64_t Timer_Now();
// Restarts the clock near 0 and the pacing with it (once per pass of the restart loop).
void Timer_Init();
// Waits the given number of microseconds (at most 3 s; nothing for 0 or less): a coarse sleep for
// all but the sleep margin, then a spin that pumps messages.
void Timer_Sleep(int64_t microseconds);
// The support library's name for the same wait.
void Support_Sleep(int64_t microseconds);

// The pacing bases of a new main loop: the last frame end and the counting second start now, and
// the frame rate counts from 0.
void Timer_StartPacing();

// Frames counted in the previous whole second (`fps`), and the rate the last frame's own duration
// would allow (`fps_real`).
extern int32_t Run_Fps;
extern float Run_FpsReal;
// Off: frames are not paced at all (the debugger's switch).
extern bool Run_TimingEnabled;

// Tests of the pacing put a step of their own here; null runs the game's frame step.
extern void (*Run_FrameStepHook)();

// One iteration of the main loop: waits until the frame is due, counts it, runs it (frame start,
// step, frame end with present) and ends the run on a game-end or stop request. Returns the rate.
int Run_MainLoop();

// Copies the current input-state block over the frame input-state block.
void Input_CopyFrameState();
