// The microsecond clock every layer above reads, and the wait that gives the processor back.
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
// The system clock: its pump is the one Timer_SetMessagePump installs (nothing until then).
const TimerClock& Timer_SystemClock();
void Timer_SetClock(const TimerClock& clock);
// What the system clock's fine wait pumps: the runner installs the window's message pump.
void Timer_SetMessagePump(void (*pump)());

// Microseconds since the clock was last restarted, 64-bit throughout.
int64_t Timer_Now();
// Restarts the clock near 0.
void Timer_RestartClock();
// The raw clock reading the last restart took as its start (the clock's own units, 64-bit).
int64_t Timer_StartCount();
// Waits the given number of microseconds (at most 3 s; nothing for 0 or less): a coarse sleep for
// all but the sleep margin (the command line's), then a spin that pumps messages.
void Timer_Sleep(int64_t microseconds);
// The support library's name for the same wait.
void Support_Sleep(int64_t microseconds);
