#include "Files/Graphics/Graphics.h"

#include <cmath>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Runner/WindowState.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/VertexBuilderM.h"
#include "SDL/Window.h"

namespace {
constexpr int kCircleSegments = 24;
float s_circle[(kCircleSegments + 1) * 2];
ResourceChunk s_embeddedImages;
}  // namespace

void BuiltinImages_Register() {}

void GR_InitCircleTable() {
    for (int i = 0; i <= kCircleSegments; ++i) {
        double angle = i * 2.0 * M_PI / kCircleSegments;
        s_circle[i * 2] = static_cast<float>(std::cos(angle));
        s_circle[i * 2 + 1] = static_cast<float>(std::sin(angle));
    }
}
const float* GR_CircleTable() { return s_circle; }

void InitCameraFunctions() {}
void CCameraManager_Clear() {}
void Camera_CreateDefault() {}

// The render-state cache, its texture-repeat setting, the culling rectangle and the render size
// join these when the engine's frame code has them.
void GR_InstallBackEndHooks() {
    GraphicsHooks hooks;
    hooks.cameraMode = [] { return g_GameHeader.isVersion2; };
    hooks.findVertexFormat = VertexFormat_FindInfo;
    hooks.overlayBeginFrame = DebugOverlay_BeginFrame;
    hooks.overlayEndFrame = DebugOverlay_EndFrame;
    hooks.overlayInit = DebugOverlay_Init;
    hooks.logFrameStats = DebugOverlay_LogFpsStats;
    hooks.countDrawCall = DebugOverlay_CountDrawCall;
    hooks.countTextureBind = DebugOverlay_CountTextureBind;
    GraphicsM_SetHooks(hooks);
}

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
    if (g_CommandLine.headless && !MainWindow_Exists()) return true;
    GR_InstallBackEndHooks();
    if (!DisplayM_Init(width, height, flags)) return false;
    DisplayM_InitOverlay();
    return true;
}

void GR_D3D_Shutdown() { DisplayM_Shutdown(); }

void GR_D3D_Reset() {
    // A size asked for by a script is stored without the pending mark; take it whenever it is set.
    if (g_WindowResize.width > 0 && g_WindowResize.height > 0)
        DisplayM_SetPendingWindowSize(g_WindowResize.width, g_WindowResize.height);
    DisplayM_Reset(g_WindowResize.pending);
    g_MainWindow.clientWidth = DisplayM_GetWindowWidth();
    g_MainWindow.clientHeight = DisplayM_GetWindowHeight();
    g_WindowResize.pending = false;
    g_WindowResize.width = g_WindowResize.height = -1;  // a request is taken once
}

bool Start_Frame() {
    CProfiler_BeginZone(kZoneInternal, kZoneStartFrame);
    const bool began = DisplayM_BeginScene();
    CProfiler_EndZone();
    return began;
}

bool End_Frame(bool present) {
    if (!DisplayM_HasDevice()) return false;
    CProfiler_BeginZone(kZoneInternal, kZoneEndFrame);
    DisplayM_EndScene();
    if (present) DisplayM_Present();
    CProfiler_EndZone();
    return true;
}

void GR_Draw_Clear(uint32_t colour) {
    VertexBuilderM_Flush();
    GraphicsM_Clear(colour, 1.0f, 0, kClearColour | kClearDepthStencil);
}

void GR_Texture_FreeAll() { s_embeddedImages.Clear(); }
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    return s_embeddedImages.Load(body, length);
}
