// The on-screen debug overlay as the graphics core sees it: its frame bracket with the per-frame
// statistics the back end counts, its start-up, the frame-rate summary written at shutdown, and
// freeing. While the overlay is not shown nothing is drawn or written.
#pragma once
#include <cstdint>

// The debug-overlay flag that show_debug_overlay sets.
constexpr int32_t kOverlayShown = 0x2;

struct OverlayFrameStats {
    int32_t drawCalls = 0;
    int32_t textureBinds = 0;
};

void DebugOverlay_Init();
// Starts the frame's timing and zeroes its statistics; ends it.
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
void DebugOverlay_CountDrawCall();
void DebugOverlay_CountTextureBind();
// The statistics of the frame being drawn (or of the last one, after its end).
const OverlayFrameStats& DebugOverlay_GetFrameStats();
// The least, greatest and mean frame rate of the frames timed while the overlay was shown, as
// three lines between dashed lines on the output console; nothing when it never was.
void DebugOverlay_LogFpsStats();
void DebugOverlay_Free();

// Drawing in window pixels over everything: the view, projection and world matrices are set to
// the device's pixels (y down) until EndDraw puts the previous ones back. False without a device
// (then nothing is to be drawn, and EndDraw is not called).
bool DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
