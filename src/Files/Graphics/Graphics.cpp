#include "Files/Graphics/Graphics.h"

#include <cmath>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Runner/WindowState.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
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
void DisplayM_SetDisplayMode(int32_t, int32_t, int32_t, int32_t) {}

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
    if (g_CommandLine.headless && !MainWindow_Exists()) return true;
    return DisplayM_Init(width, height, flags);
}

void GR_D3D_Shutdown() { DisplayM_Shutdown(); }

void GR_D3D_Reset() {
    // A size asked for by a script is stored without the pending mark; take it whenever it is set.
    if (g_WindowResize.width > 0 && g_WindowResize.height > 0)
        DisplayM_SetPendingWindowSize(g_WindowResize.width, g_WindowResize.height);
    DisplayM_Reset();
    g_MainWindow.clientWidth = DisplayM_GetWindowWidth();
    g_MainWindow.clientHeight = DisplayM_GetWindowHeight();
    g_WindowResize.pending = false;
    g_WindowResize.width = g_WindowResize.height = -1;  // a request is taken once
}

bool Start_Frame() { return DisplayM_BeginScene(); }

bool End_Frame(bool present) {
    if (!DisplayM_HasDevice()) return false;
    DisplayM_EndScene();
    if (present) DisplayM_Present();
    return true;
}

void GR_Draw_Clear(uint32_t argb) { GraphicsM_Clear(argb, 1.0f, 0, kClearAll); }

void GR_Texture_FreeAll() { s_embeddedImages.Clear(); }
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    return s_embeddedImages.Load(body, length);
}
