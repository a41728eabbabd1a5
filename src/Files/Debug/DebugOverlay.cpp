#include "Files/Debug/DebugOverlay.h"

#include <algorithm>
#include <climits>

#include "Files/Graphics/Matrix4.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/Timing.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/VertexBuilderM.h"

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

// The matrices the overlay's drawing replaced.
float s_savedMatrices[3][16];
constexpr int32_t kSavedSlots[3] = {kMatrixView, kMatrixProjection, kMatrixWorld};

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

bool DebugOverlay_BeginDraw() {
    if (!DisplayM_HasDevice()) return false;
    VertexBuilderM_Flush();
    for (int i = 0; i < 3; ++i) GraphicsM_GetMatrix(kSavedSlots[i], s_savedMatrices[i]);
    const auto w = static_cast<float>(DisplayM_GetBackBufferWidth());
    const auto h = static_cast<float>(DisplayM_GetBackBufferHeight());
    // Looking at the centre of the pixel rectangle from far in front, as 2D room views do.
    constexpr float kEyeDistance = 16000.0f, kNear = 1.0f, kFar = 32000.0f;
    const float eye[3] = {w * 0.5f, h * 0.5f, -kEyeDistance};
    const float target[3] = {w * 0.5f, h * 0.5f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    Matrix4 view, projection;
    Matrix4_BuildLookAt(view, eye, target, up);
    Matrix4_BuildOrtho(projection, w, -h, kNear, kFar);
    GraphicsM_SetMatrix(kMatrixView, view.m);
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
    GraphicsM_SetMatrix(kMatrixWorld, Matrix4::Identity().m);
    return true;
}

void DebugOverlay_EndDraw() {
    VertexBuilderM_Flush();
    for (int i = 0; i < 3; ++i) GraphicsM_SetMatrix(kSavedSlots[i], s_savedMatrices[i]);
}
