// The back end's frame-level operations beside state and batching: clearing the current render
// targets, the view, projection and world matrices, reading and writing a texture's pixels and
// drawing the device buffers of 3D model batches.
//
// Matrices are 16 floats in the engine's layout: row-major, row vectors multiplied on the left,
// translation in elements 12, 13, 14, depth 0..1. The shaders receive them as stored.
#pragma once
#include <cstdint>
#include <vector>

#include "OpenGL/VertexBuilderM.h"

struct GPUTexture;

// Matrix slots: three set by the engine and two kept up to date from them.
enum MatrixSlot : int32_t {
    kMatrixView = 0,
    kMatrixProjection = 1,
    kMatrixWorld = 2,
    kMatrixWorldView = 3,            // world x view
    kMatrixWorldViewProjection = 4,  // world x view x projection
    kMatrixSlots = 5,
};

// Sets view, projection or world (slots 0..2; nothing without a device): the batch is drawn first,
// the products are recomputed and the shaders' matrices are marked for the next draw.
void GraphicsM_SetMatrix(int32_t slot, const float matrix[16]);
// Copies slot 0..4 (others: nothing).
void GraphicsM_GetMatrix(int32_t slot, float out[16]);
// out = a x b (out must be neither).
void GraphicsM_MultiplyMatrices(float out[16], const float a[16], const float b[16]);

// What a clear touches.
enum : uint32_t {
    kClearColour = 0x1,
    kClearDepthStencil = 0x2,
};
// Clears the current render targets: colour to the colour word (byte 0 red, byte 3 alpha) with
// kClearColour, depth to 1 and stencil to 0 with kClearDepthStencil. A viewport smaller than the
// target clears only inside it, drawn as a quad at the given depth (the stencil is then kept).
// Nothing without a device or with flags 0.
void GraphicsM_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);

// A width x height rectangle of a texture's image at (x, y) as RGBA bytes, rows top first; the
// parts outside the texture are zero. Empty when nothing of the rectangle lies inside.
std::vector<uint8_t> GraphicsM_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
std::vector<uint8_t> GraphicsM_ReadTexturePixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                                                 int32_t height);
// Writes a width x height block of RGBA pixels at (x, y); the parts outside the texture are left out.
void GraphicsM_WritePixels(const uint8_t* rgba, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                           int32_t height);

// A 3D model's recorded vertices (NormalVertex) by list, each with its device buffer made on first draw.
struct ModelBatchList {
    const NormalVertex* vertices = nullptr;
    int32_t count = 0;
    DeviceVertexBuffer* buffer = nullptr;
};
struct ModelBatch {
    GPUTexture* texture = nullptr;
    ModelBatchList triangles, lines, points;
};
// Draws the batch's lists translated by (x, y, z), texture repeat on.
void GraphicsM_DrawModelBatch(ModelBatch* batch, float x, float y, float z);
void GraphicsM_ReleaseModelBatch(ModelBatch* batch);

bool GraphicsM_FogSupported();
