#include "Files/Runner/Timing.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/IO/Input.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/FrameTimer.h"
#include "Files/Runner/GameHeader.h"
#include "SDL/Window.h"

namespace {
int64_t s_lastFrameEnd = 0;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kLongestSleep = 3 * kMicrosPerSecond;
constexpr double kDefaultRate = 60.0;
constexpr float kLongestWait = static_cast<float>(kMicrosPerSecond);

// The rate this frame is paced at, or 0 when it is not paced: games of the newer format follow
// their frame timer and run free without a target; older games run at 60 until rooms carry
// their own speed.
double FrameRate() {
    if (!g_GameHeader.isVersion2) return kDefaultRate;
    g_GameFrameTimer.Tick();
    return g_GameFrameTimer.HasTarget() ? std::trunc(g_GameFrameTimer.GetFPS()) : 0.0;
}

// One period less the time already spent, in single precision, kept within 0 .. 1 s before it
// becomes an integer (a rate below 1 waits the full second).
int64_t FrameWait(double rate, int64_t elapsed) {
    if (rate <= 0.0) return 0;
    const float period = rate >= 1.0 ? static_cast<float>(kMicrosPerSecond) / static_cast<float>(rate) : kLongestWait;
    const float wait = period - static_cast<float>(elapsed);
    if (!(wait > 0.0f)) return 0;
    return static_cast<int64_t>(std::min(wait, kLongestWait));
}
}  // namespace

int64_t Timer_Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

void Timer_Init() { s_lastFrameEnd = Timer_Now(); }

void Timer_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return;
    microseconds = std::min(microseconds, kLongestSleep);
    const int64_t until = Timer_Now() + microseconds;
    const int64_t margin = static_cast<int64_t>(std::max(0, g_CommandLine.sleepMargin)) * 1000;
    if (microseconds > margin) {
        int64_t coarse = microseconds - margin;
        timespec ts{static_cast<time_t>(coarse / kMicrosPerSecond), static_cast<long>(coarse % kMicrosPerSecond) * 1000};
        nanosleep(&ts, nullptr);
    }
    while (Timer_Now() < until) Win32_ProcessMessages();
}

int Run_MainLoop() {
    const int64_t frameStart = Timer_Now();
    if (frameStart < s_lastFrameEnd) s_lastFrameEnd = frameStart;
    const double rate = FrameRate();
    const int64_t wait = FrameWait(rate, frameStart - s_lastFrameEnd);
    if (wait > 0) Timer_Sleep(wait);
    s_lastFrameEnd = Timer_Now();
    return 0;
}

void Input_CopyFrameState() { std::memcpy(g_FrameInputState, g_CurrentInputState, sizeof g_FrameInputState); }
