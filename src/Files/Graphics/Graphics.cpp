#include "Files/Graphics/Graphics.h"

#include <cmath>

#include "Files/Runner/ResourceChunk.h"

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
bool GR_D3D_Init(int32_t, int32_t, uint32_t) { return true; }
void GR_D3D_Shutdown() {}
void Start_Frame() {}
void GR_Texture_FreeAll() { s_embeddedImages.Clear(); }
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    return s_embeddedImages.Load(body, length);
}
