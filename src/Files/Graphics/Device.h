// The back end's device operations the rest of the engine asks for: the display and its modes,
// the batch, and reading and writing texture pixels. Only src/Files/Graphics reaches the back end
// (src/OpenGL); everything else draws and asks through these faces and the other GR_ calls.
#pragma once
#include <cstdint>
#include <vector>

struct GPUTexture;

// The display: whether there is a device, the back buffer's and the desktop's sizes, the largest
// texture side the device takes (0 without a device).
bool GR_Display_HasDevice();
int32_t GR_Display_GetBackBufferWidth();
int32_t GR_Display_GetBackBufferHeight();
int32_t GR_Display_GetMaxTextureSize();
int32_t GR_Display_GetDisplayWidth();
int32_t GR_Display_GetDisplayHeight();
// The display mode: bits per pixel and refresh rate (-1 when unknown); changes take only the
// arguments above 0 and succeed only in full screen on a mode the display offers; the test form
// changes nothing.
int32_t GR_Display_GetColourDepth();
int32_t GR_Display_GetFrequency();
bool GR_Display_SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
bool GR_Display_TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
bool GR_Display_SetSize(int32_t width, int32_t height);
bool GR_Display_SetFrequency(int32_t frequency);
bool GR_Display_SetColourDepth(int32_t bitsPerPixel);
// The pointer on the desktop; setting it only while the window is active.
int32_t GR_Display_GetMouseX();
int32_t GR_Display_GetMouseY();
void GR_Display_SetMousePosition(int32_t x, int32_t y);
void GR_Display_SetVsync(bool on);
// Multisample count for render targets made from now on.
void GR_Display_SetAntialiasing(int32_t samples);
// Before every message box or dialog.
void GR_Display_PrepareForDialog();
// A rectangle of the screen as RGBA bytes, rows from the top (DisplayM_ReadScreenPixels: x and y in
// units of the running room, a negative room size for none; the size read goes to readWidth and
// readHeight when given).
std::vector<uint8_t> GR_Display_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                                 int32_t maxHeight, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, int32_t* readWidth = nullptr,
                                                 int32_t* readHeight = nullptr);
// Draws a w x h part of source at (sx, sy) into destination at (x, y), unscaled, as a plain copy:
// depth test and blending are off for it and back as they were after it.
void GR_Display_CopyTexturePart(GPUTexture* destination, int32_t x, int32_t y, GPUTexture* source, int32_t sx,
                                int32_t sy, int32_t w, int32_t h);

// Draws the pending batch (before its textures or states change under it).
void GR_Batch_Flush();
// One textured quad from its four corners (top-left, top-right, bottom-right, bottom-left) as two
// triangles TL TR BR, BR BL TL at depth z, texture coordinates (u0, v0) at the top-left and (u1,
// v1) at the bottom-right. False when the batch gives no vertices.
bool GR_Batch_TexturedQuad(GPUTexture* texture, const float (&x)[4], const float (&y)[4], float z, float u0, float v0,
                           float u1, float v1, const uint32_t (&colours)[4]);

// A width x height rectangle of a texture's image at (x, y) as RGBA bytes, rows top first, zero
// outside the texture; empty when nothing of it lies inside. Writing leaves out what lies outside.
std::vector<uint8_t> GR_Texture_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void GR_Texture_WritePixels(const uint8_t* rgba, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Writes a rectangle inside the texture, rows of pitch bytes.
void GR_Texture_WriteRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* rgba, int32_t pitch);
// Makes the texture's device objects now, or drops them (made again on next use).
void GR_Texture_Prefetch(GPUTexture* texture);
void GR_Texture_FlushDevice(GPUTexture* texture);

// What the device did in the frame drawn last (or being drawn): draws sent and textures bound.
void GR_D3D_GetFrameStats(int32_t& drawCalls, int32_t& textureBinds);

// Screen-space drawing for the overlays: draws the batch, keeps view, projection and world and the
// depth test, culling, lighting and fog, sets a pixel view of the back buffer with those four off
// and alpha blending on; false (nothing changed) without a device. The end draws the batch, puts
// the three matrices and the four states back and leaves alpha blending on.
bool GR_D3D_BeginScreenDraw();
void GR_D3D_EndScreenDraw();

// Vertices written in place in the batch (the overlays' rectangles, lines and glyphs): the two 2D
// kinds of the back end, laid out as it reads them. Null when the batch gives none.
enum GRPrimitive : int32_t { kGRLineList = 2, kGRTriangleList = 4, kGRTriangleStrip = 5 };
struct GRColourVertex {
    float x, y, z;
    uint32_t colour;  // 0xAABBGGRR
};
struct GRTexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
GRColourVertex* GR_Batch_AllocColour(GRPrimitive primitive, int32_t count);
GRTexturedVertex* GR_Batch_AllocTextured(GRPrimitive primitive, GPUTexture* texture, int32_t count);
// Gives back the last count vertices taken.
void GR_Batch_Release(int32_t count);
