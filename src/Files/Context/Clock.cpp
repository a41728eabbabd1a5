/*
 * Gives the engine a restartable microsecond clock and a wait built on it. Time, sleep and pump
 * calls go through the replaceable s_clock, and readings are relative to s_clockStart. Timer_Sleep
 * sleeps coarsely first, then spins on Timer_Now while pumping messages.
 */
#include "Files/Context/Clock.h"

#include <time.h>

#include <algorithm>

#include "Files/Context/CommandLine.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerMilli = 1000;
constexpr int64_t kLongestSleep = 3 * kMicrosPerSecond;

int64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

void SleepMicros(int64_t microseconds) {
    timespec ts{static_cast<time_t>(microseconds / kMicrosPerSecond),
                static_cast<long>(microseconds % kMicrosPerSecond) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }  // a signal cuts the sleep short; the rest is slept
}

void (*s_messagePump)() = nullptr;
void PumpMessages() {
    if (s_messagePump != nullptr) s_messagePump();
}

const TimerClock kSystemClock{MonotonicMicros, SleepMicros, PumpMessages};
TimerClock s_clock = kSystemClock;
int64_t s_clockStart = 0;

}  // namespace

const TimerClock& Timer_SystemClock() { return kSystemClock; }
// Leaves s_clockStart as it was, so readings mix two clocks until Timer_RestartClock is called.
void Timer_SetClock(const TimerClock& clock) { s_clock = clock; }
void Timer_SetMessagePump(void (*pump)()) { s_messagePump = pump; }

int64_t Timer_Now() { return s_clock.now() - s_clockStart; }

void Timer_RestartClock() { s_clockStart = s_clock.now(); }

int64_t Timer_StartCount() { return s_clockStart; }

void Timer_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return;
    microseconds = std::min(microseconds, kLongestSleep);
    const int64_t start = Timer_Now();
    const int64_t target = start + microseconds;
    const int64_t margin = static_cast<int64_t>(g_CommandLine.sleepMargin) * kMicrosPerMilli;
    // Rounds down to whole milliseconds: with a margin of 10, a wait of 16700 sleeps 6000 and
    // spins for the rest; one of 10000 or less only spins.
    const int64_t coarseMillis = std::max<int64_t>(0, (microseconds - margin) / kMicrosPerMilli);
    if (coarseMillis != 0) s_clock.sleep(coarseMillis * kMicrosPerMilli);
    for (;;) {
        s_clock.pump();
        const int64_t now = Timer_Now();
        // The pump may restart the clock, which puts now below start; without the second test the
        // spin would chase a target from the old time base.
        if (now >= target || now < start) break;
    }
}

void Support_Sleep(int64_t microseconds) { Timer_Sleep(microseconds); }
