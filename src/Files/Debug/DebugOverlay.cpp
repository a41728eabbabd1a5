#include "Files/Debug/DebugOverlay.h"

#include <algorithm>
#include <array>
#include <climits>

#include "Files/Context/Clock.h"
#include "Files/Context/CommandLine.h"
#include "Files/Graphics/Device.h"
#include "Files/Support/Common.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr uint32_t kTotalMarkColour = 0xFF000080;

// The marks of one frame: a pool used in order, and a stack of the open ones (pool indices).
struct MarkPool {
    std::array<OverlayMark, kOverlayMarkCapacity> marks;
    std::array<int32_t, kOverlayMarkCapacity> open;
    int32_t used = 0;
    int32_t depth = 0;
    int32_t dropped = 0;  // opened while the pool was full: their closes are not the open marks'
    bool frameBegun = false;
};
MarkPool s_marks;

struct Overlay {
    int64_t frameStart = -1;
    // Frame rates of the frames timed while shown.
    int64_t frames = 0;
    int64_t rateSum = 0;
    int32_t minRate = INT32_MAX;
    int32_t maxRate = 0;
};
Overlay s_overlay;

bool Shown() { return (g_CommandLine.debugOverlayFlags & kOverlayShown) != 0; }

void ClearMarks(bool frameBegun) {
    s_marks.used = s_marks.depth = s_marks.dropped = 0;
    s_marks.frameBegun = frameBegun;
}

}  // namespace

void DebugOverlay_Init() {
    s_overlay = Overlay{};
    ClearMarks(false);
}

void DebugOverlay_BeginFrame() {
    s_overlay.frameStart = Timer_Now();
    ClearMarks(true);
    DebugOverlay_BeginMark(kTotalMarkColour, "Total");
}

void DebugOverlay_BeginMark(uint32_t colour, const char* name) {
    if (!s_marks.frameBegun) DebugOverlay_BeginFrame();
    if (s_marks.used >= kOverlayMarkCapacity) {
        ++s_marks.dropped;
        return;
    }
    const int32_t index = s_marks.used++;
    s_marks.marks[static_cast<size_t>(index)] = OverlayMark{Timer_Now(), 0, colour, name};
    s_marks.open[static_cast<size_t>(s_marks.depth++)] = index;
}

// Marks nest, so the closes of marks dropped from a full pool come before any open mark's.
void DebugOverlay_EndMark() {
    if (s_marks.dropped > 0) {
        --s_marks.dropped;
        return;
    }
    if (s_marks.depth == 0) return;
    const int32_t index = s_marks.open[static_cast<size_t>(--s_marks.depth)];
    s_marks.marks[static_cast<size_t>(index)].end = Timer_Now();
}

std::span<const OverlayMark> DebugOverlay_GetMarks() {
    return std::span<const OverlayMark>(s_marks.marks.data(), static_cast<size_t>(s_marks.used));
}
int32_t DebugOverlay_OpenMarks() { return s_marks.depth; }

void DebugOverlay_EndFrame() {
    DebugOverlay_EndMark();
    s_marks.depth = s_marks.dropped = 0;
    s_marks.frameBegun = false;
    if (s_overlay.frameStart < 0 || !Shown()) return;
    const int64_t elapsed = std::max<int64_t>(Timer_Now() - s_overlay.frameStart, 1);
    const auto rate = static_cast<int32_t>(std::min<int64_t>(kMicrosPerSecond / elapsed, INT32_MAX));
    ++s_overlay.frames;
    s_overlay.rateSum += rate;
    s_overlay.minRate = std::min(s_overlay.minRate, rate);
    s_overlay.maxRate = std::max(s_overlay.maxRate, rate);
}

OverlayFrameStats DebugOverlay_GetFrameStats() {
    OverlayFrameStats stats;
    GR_D3D_GetFrameStats(stats.drawCalls, stats.textureBinds);
    return stats;
}

void DebugOverlay_LogFpsStats() {
    if (s_overlay.frames == 0) return;
    const char* const rule = "---------------------------------------------------------------\n";
    OutputConsole->Output("%s", rule);
    OutputConsole->Output("minFPS, maxFPS, avgFPS\n");
    OutputConsole->Output("%d, %d, %d\n", s_overlay.minRate, s_overlay.maxRate,
                          static_cast<int32_t>(s_overlay.rateSum / s_overlay.frames));
    OutputConsole->Output("%s", rule);
}

void DebugOverlay_Free() {
    s_overlay = Overlay{};
    ClearMarks(false);
}

bool DebugOverlay_BeginDraw() { return GR_D3D_BeginScreenDraw(); }

void DebugOverlay_EndDraw() { GR_D3D_EndScreenDraw(); }
