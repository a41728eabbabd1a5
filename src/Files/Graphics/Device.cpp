/*
 * Forwards display, batch and texture calls from the engine to the back end, so that callers need
 * none of the back end's headers. Most functions pass their arguments straight on; the
 * mode-changing and mode-testing ones also add the shared display state. The exceptions do work of
 * their own: the texture copy brackets itself with render state changes, the quad call writes six
 * vertices into the batch, and the screen-draw pair swaps matrices and states through static
 * storage. That pair must be called in order, Begin and then End, with the overlay vertices added
 * in between.
 */
#include "Files/Graphics/Device.h"

#include <cstddef>

#include "Files/Graphics/Display.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/RenderStateCache.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

bool GR_Display_HasDevice() { return DisplayM_HasDevice(); }
int32_t GR_Display_GetBackBufferWidth() { return DisplayM_GetBackBufferWidth(); }
int32_t GR_Display_GetBackBufferHeight() { return DisplayM_GetBackBufferHeight(); }
int32_t GR_Display_GetMaxTextureSize() { return DisplayM_GetMaxTextureSize(); }
int32_t GR_Display_GetDisplayWidth() { return DisplayM_GetDisplayWidth(); }
int32_t GR_Display_GetDisplayHeight() { return DisplayM_GetDisplayHeight(); }
int32_t GR_Display_GetColourDepth() { return DisplayM_GetColourDepth(); }
int32_t GR_Display_GetFrequency() { return DisplayM_GetFrequency(); }
// All four arguments are plain integers and the refresh rate comes before the bit depth, so a
// swapped pair still compiles.
bool GR_Display_SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
    return DisplayM_SetDisplayMode(GR_GetDisplayState(), width, height, frequency, bitsPerPixel);
}
bool GR_Display_TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
    return DisplayM_TestDisplayMode(GR_GetDisplayState(), width, height, frequency, bitsPerPixel);
}
bool GR_Display_SetSize(int32_t width, int32_t height) { return DisplayM_SetSize(GR_GetDisplayState(), width, height); }
bool GR_Display_SetFrequency(int32_t frequency) { return DisplayM_SetFrequency(GR_GetDisplayState(), frequency); }
bool GR_Display_SetColourDepth(int32_t bitsPerPixel) {
    return DisplayM_SetColourDepth(GR_GetDisplayState(), bitsPerPixel);
}
int32_t GR_Display_GetMouseX() { return DisplayM_GetMouseX(); }
int32_t GR_Display_GetMouseY() { return DisplayM_GetMouseY(); }
void GR_Display_SetMousePosition(int32_t x, int32_t y) { DisplayM_SetMousePosition(x, y); }
void GR_Display_SetVsync(bool on) { DisplayM_SetVsync(on); }
void GR_Display_SetAntialiasing(int32_t samples) { DisplayM_SetAntialiasing(samples); }
void GR_Display_PrepareForDialog() { DisplayM_PrepareForDialog(); }

std::vector<uint8_t> GR_Display_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                                 int32_t maxHeight, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, int32_t* readWidth, int32_t* readHeight) {
    return DisplayM_ReadScreenPixels(roomWidth, roomHeight, maxWidth, maxHeight, x, y, width, height, readWidth,
                                     readHeight);
}

void GR_Display_CopyTexturePart(GPUTexture* destination, int32_t x, int32_t y, GPUTexture* source, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) {
    // The push must come before the two changes and the pop after the copy, so an early return
    // added in between would leave the state stack unbalanced.
    g_RenderStateCache.PushState();
    g_RenderStateCache.SetRenderState(kRsDepthTest, 0);
    g_RenderStateCache.SetRenderState(kRsAlphaBlend, 0);
    DisplayM_CopyTexturePart(destination, x, y, source, sx, sy, w, h);
    g_RenderStateCache.PopState();
}

void GR_Batch_Flush() { VertexBuilderM_Flush(); }

bool GR_Batch_TexturedQuad(GPUTexture* texture, const float (&x)[4], const float (&y)[4], float z, float u0, float v0,
                           float u1, float v1, const uint32_t (&colours)[4]) {
    auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(TexturedVertex), 6));
    // Nothing has been written at this point, so a failed allocation simply drops the quad.
    if (v == nullptr) return false;
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    // Texture coordinates by corner, in the same order as x, y and colours: corner 2 gets (u1, v1)
    // and corner 3 gets (u0, v1). Vertices 2 and 3 both read corner 2, and vertices 0 and 5 both
    // read corner 0, which gives the two triangles their common diagonal.
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = TexturedVertex{us[c], vs[c], colours[c], x[c], y[c], z};
    }
    return true;
}

std::vector<uint8_t> GR_Texture_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    return GraphicsM_ReadPixels(texture, x, y, width, height);
}
void GR_Texture_WritePixels(const uint8_t* rgba, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    GraphicsM_WritePixels(rgba, texture, x, y, width, height);
}
// The pitch lets the source be part of a wider image: a 16-pixel-wide piece of a 64-pixel-wide
// RGBA image is passed with pitch 64 * 4 = 256.
void GR_Texture_WriteRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* rgba, int32_t pitch) {
    TexturesM_WriteRect(texture, x, y, width, height, rgba, pitch);
}
void GR_Texture_Prefetch(GPUTexture* texture) { TexturesM_Prefetch(texture); }
void GR_Texture_FlushDevice(GPUTexture* texture) { TexturesM_Flush(texture); }

void GR_D3D_GetFrameStats(int32_t& drawCalls, int32_t& textureBinds) {
    drawCalls = g_DeviceFrameStats.drawCalls;
    textureBinds = g_DeviceFrameStats.textureBinds;
}

namespace {
// There is one set of saved values, not a stack: a second Begin before the End would overwrite the
// caller's matrices with the pixel view.
float s_savedMatrices[3][16];
// Entry i here belongs to s_savedMatrices[i], and the loops in Begin and End count to 3 by hand,
// so a new slot means changing all of them.
constexpr int32_t kSavedSlots[3] = {kMatrixView, kMatrixProjection, kMatrixWorld};
// The states 3D drawing may leave on that would hide or shade the overlays.
constexpr int32_t kSavedStates[4] = {kRsDepthTest, kRsCullMode, kRsLighting, kRsFog};
uint32_t s_savedStates[4];
}  // namespace

// Primitive values go to the back end unconverted, so the two enumerations must agree number for
// number.
static_assert(int32_t{kGRLineList} == int32_t{kPrimLineList} && int32_t{kGRTriangleList} == int32_t{kPrimTriangleList} &&
              int32_t{kGRTriangleStrip} == int32_t{kPrimTriangleStrip});
// The batch is sized with the back end's vertex type but filled through the GR type, so a
// difference in size or offsets would scramble the vertices.
static_assert(sizeof(GRColourVertex) == sizeof(ColourVertex) && offsetof(GRColourVertex, colour) == offsetof(ColourVertex, colour));
static_assert(sizeof(GRTexturedVertex) == sizeof(TexturedVertex) &&
              offsetof(GRTexturedVertex, colour) == offsetof(TexturedVertex, colour) &&
              offsetof(GRTexturedVertex, x) == offsetof(TexturedVertex, x));

// Colour vertices carry no texture coordinates, hence the null texture.
GRColourVertex* GR_Batch_AllocColour(GRPrimitive primitive, int32_t count) {
    return static_cast<GRColourVertex*>(VertexBuilderM_Alloc(primitive, nullptr, sizeof(ColourVertex), count));
}
GRTexturedVertex* GR_Batch_AllocTextured(GRPrimitive primitive, GPUTexture* texture, int32_t count) {
    return static_cast<GRTexturedVertex*>(VertexBuilderM_Alloc(primitive, texture, sizeof(TexturedVertex), count));
}
void GR_Batch_Release(int32_t count) { VertexBuilderM_Release(count); }

// Call the End only after this returns true; after a false it would install old or zeroed matrices
// and states.
bool GR_D3D_BeginScreenDraw() {
    if (!DisplayM_HasDevice()) return false;
    // Vertices already waiting belong to the caller's view, so they are drawn before the matrices
    // change.
    VertexBuilderM_Flush();
    for (int i = 0; i < 3; ++i) GraphicsM_GetMatrix(kSavedSlots[i], s_savedMatrices[i]);
    const auto w = static_cast<float>(DisplayM_GetBackBufferWidth());
    const auto h = static_cast<float>(DisplayM_GetBackBufferHeight());
    // Looking at the centre of the pixel rectangle from far in front, as 2D room views do.
    constexpr float kEyeDistance = 16000.0f, kNear = 1.0f, kFar = 32000.0f;
    // The eye sits at z = -16000, so a vertex at z = 0 is 16000 away, midway in the depth range; z
    // from about -15999 to 16000 stays visible.
    const float eye[3] = {w * 0.5f, h * 0.5f, -kEyeDistance};
    const float target[3] = {w * 0.5f, h * 0.5f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    Matrix4 view, projection;
    Matrix4_BuildLookAt(view, eye, target, up);
    // The negative height flips the vertical axis so that y grows downwards: with h = 720, y = 0
    // lies 360 before the centre, and -360 * 2 / -720 = 1 is the top edge.
    Matrix4_BuildOrtho(projection, w, -h, kNear, kFar);
    GraphicsM_SetMatrix(kMatrixView, view.m);
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
    // A world transform left by the caller would otherwise move or scale the overlays' pixel
    // coordinates.
    GraphicsM_SetMatrix(kMatrixWorld, Matrix4::Identity().m);
    for (int i = 0; i < 4; ++i) {
        // Each state has to be read before it is zeroed, or the End would restore 0.
        s_savedStates[i] = g_RenderStateCache.GetRenderState(kSavedStates[i]);
        g_RenderStateCache.SetRenderState(kSavedStates[i], 0);
    }
    g_RenderStateCache.SetRenderState(kRsAlphaBlend, 1);
    return true;
}

void GR_D3D_EndScreenDraw() {
    // The overlay vertices must be drawn while the pixel view and its states are still set.
    VertexBuilderM_Flush();
    for (int i = 0; i < 4; ++i) g_RenderStateCache.SetRenderState(kSavedStates[i], s_savedStates[i]);
    // Blending was not saved by the Begin, so a caller that had it off must turn it off again.
    g_RenderStateCache.SetRenderState(kRsAlphaBlend, 1);
    for (int i = 0; i < 3; ++i) GraphicsM_SetMatrix(kSavedSlots[i], s_savedMatrices[i]);
}
