#include "Files/Debug/DebugOverlay.h"

#include <algorithm>
#include <climits>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/Timing.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

struct Overlay {
    OverlayFrameStats frame;
    int64_t frameStart = -1;
    // Frame rates of the frames timed while shown.
    int64_t frames = 0;
    int64_t rateSum = 0;
    int32_t minRate = INT32_MAX;
    int32_t maxRate = 0;
};
Overlay s_overlay;

bool Shown() { return (g_CommandLine.debugOverlayFlags & kOverlayShown) != 0; }

}  // namespace

void DebugOverlay_Init() { s_overlay = Overlay{}; }

void DebugOverlay_BeginFrame() {
    s_overlay.frame = OverlayFrameStats{};
    s_overlay.frameStart = Timer_Now();
}

void DebugOverlay_EndFrame() {
    if (s_overlay.frameStart < 0 || !Shown()) return;
    const int64_t elapsed = std::max<int64_t>(Timer_Now() - s_overlay.frameStart, 1);
    const auto rate = static_cast<int32_t>(std::min<int64_t>(kMicrosPerSecond / elapsed, INT32_MAX));
    ++s_overlay.frames;
    s_overlay.rateSum += rate;
    s_overlay.minRate = std::min(s_overlay.minRate, rate);
    s_overlay.maxRate = std::max(s_overlay.maxRate, rate);
}

void DebugOverlay_CountDrawCall() { ++s_overlay.frame.drawCalls; }
void DebugOverlay_CountTextureBind() { ++s_overlay.frame.textureBinds; }
const OverlayFrameStats& DebugOverlay_GetFrameStats() { return s_overlay.frame; }

void DebugOverlay_LogFpsStats() {
    if (s_overlay.frames == 0) return;
    const char* const rule = "---------------------------------------------------------------\n";
    OutputConsole->Output("%s", rule);
    OutputConsole->Output("minFPS, maxFPS, avgFPS\n");
    OutputConsole->Output("%d, %d, %d\n", s_overlay.minRate, s_overlay.maxRate,
                          static_cast<int32_t>(s_overlay.rateSum / s_overlay.frames));
    OutputConsole->Output("%s", rule);
}

void DebugOverlay_Free() { s_overlay = Overlay{}; }
