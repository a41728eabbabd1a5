// The graphics core as start-up and shutdown see it. The drawing device comes with the graphics
// back end; until then start-up has no device to create and every call here only keeps state.
#pragma once
#include <cstdint>

void BuiltinImages_Register();
// The unit circle in 24 segments, used by the 2D primitives.
void GR_InitCircleTable();
const float* GR_CircleTable();  // 25 (cos, sin) pairs
void InitCameraFunctions();
void CCameraManager_Clear();
void Camera_CreateDefault();
void DisplayM_SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
void GR_D3D_Shutdown();
void Start_Frame();
void GR_Texture_FreeAll();
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
