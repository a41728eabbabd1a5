#include "Files/Runner/Timing.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "Files/IO/Input.h"
#include "Files/Runner/CommandLine.h"
#include "SDL/Window.h"

namespace {
int64_t s_lastFrameEnd = 0;
constexpr int64_t kMicrosPerSecond = 1000000;
}  // namespace

int64_t Timer_Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

void Timer_Init() { s_lastFrameEnd = Timer_Now(); }

void Timer_Sleep(int64_t microseconds) {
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
    constexpr int64_t kFrame = kMicrosPerSecond / 60;
    int64_t wait = std::clamp<int64_t>(kFrame - (Timer_Now() - s_lastFrameEnd), 0, kMicrosPerSecond);
    if (wait > 0) Timer_Sleep(wait);
    s_lastFrameEnd = Timer_Now();
    return 0;
}

void Input_CopyFrameState() { std::memcpy(g_FrameInputState, g_CurrentInputState, sizeof g_FrameInputState); }
