// The graphics core as start-up, the main loop and shutdown see it.
#pragma once
#include <cstdint>

void BuiltinImages_Register();
// The unit circle in 24 segments, used by the 2D primitives.
void GR_InitCircleTable();
const float* GR_CircleTable();  // 25 (cos, sin) pairs
void InitCameraFunctions();
void CCameraManager_Clear();
void Camera_CreateDefault();

// Graphics start-up on the main window with the header's window size and info flags: installs
// the engine's hooks into the back end, starts the device and the debug overlay. Headless runs
// have no window and start no device; drawing then does nothing.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
// The engine services the graphics back end calls (GraphicsHooks.h).
void GR_InstallBackEndHooks();
void GR_D3D_Shutdown();
// The display reset after a size request or a fullscreen change: applies it, updates the window's
// client size and clears the pending request.
void GR_D3D_Reset();

// The frame bracket: begin scene (false when the display is not ready) and end scene, presenting
// when asked; each inside its profiler zone.
bool Start_Frame();
bool End_Frame(bool present);
// Draws the batch, then clears the current render target: colour to the colour word as given
// (0xAABBGGRR), depth to 1, stencil to 0.
void GR_Draw_Clear(uint32_t colour);

void GR_Texture_FreeAll();
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
