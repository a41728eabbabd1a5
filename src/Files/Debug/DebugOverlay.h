// The on-screen debug overlay as the graphics core sees it: its frame bracket with the per-frame
// statistics the back end counts, its start-up, the frame-rate summary written at shutdown, and
// freeing. While the overlay is not shown nothing is drawn or written.
//
// The overlay's frame statistics, timing marks (kept, not yet drawn as bars) and frame-rate
// summary, and the profiler's zones, in their least form: inactive, they show and write nothing.
#pragma once
#include <cstdint>
#include <span>

// The debug-overlay flag that show_debug_overlay sets.
constexpr int32_t kOverlayShown = 0x2;

struct OverlayFrameStats {
    int32_t drawCalls = 0;
    int32_t textureBinds = 0;
};

void DebugOverlay_Init();
// Starts the frame's timing, zeroes its statistics and opens its "Total" mark; ends it, closing
// the innermost mark still open (the "Total" mark, as openers close their own).
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();

// Timing marks: coloured spans of a frame (colour 0xAABBGGRR, times in microseconds), opened
// and closed in nesting order. A mark opened outside a frame begins one. A frame keeps at most
// kOverlayMarkCapacity marks: later ones, and closes without an open mark, are ignored. The name
// is not copied: callers pass texts that live for the whole run.
constexpr int32_t kOverlayMarkCapacity = 1024;
struct OverlayMark {
    int64_t start = 0, end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;
};
void DebugOverlay_BeginMark(uint32_t colour, const char* name);
void DebugOverlay_EndMark();
// The current frame's marks in the order they were opened, and how many are open.
std::span<const OverlayMark> DebugOverlay_GetMarks();
int32_t DebugOverlay_OpenMarks();

// Keeps a mark open for a scope, closing it on every way out.
class DebugOverlayMark {
public:
    DebugOverlayMark(uint32_t colour, const char* name) { DebugOverlay_BeginMark(colour, name); }
    ~DebugOverlayMark() { DebugOverlay_EndMark(); }
    DebugOverlayMark(const DebugOverlayMark&) = delete;
    DebugOverlayMark& operator=(const DebugOverlayMark&) = delete;
};
// The statistics of the frame being drawn (or of the last one, after its end), as the device
// counted them.
OverlayFrameStats DebugOverlay_GetFrameStats();
// The least, greatest and mean frame rate of the frames timed while the overlay was shown, as
// three lines between dashed lines on the output console; nothing when it never was.
void DebugOverlay_LogFpsStats();
void DebugOverlay_Free();

// Drawing in window pixels over everything: the view, projection and world matrices are set to
// the device's pixels (y down) until EndDraw puts the previous ones back. False without a device
// (then nothing is to be drawn, and EndDraw is not called).
bool DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
