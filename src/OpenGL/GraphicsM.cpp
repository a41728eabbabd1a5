/*
 * Keeps the view, projection and world matrices with their two products, clears render targets,
 * moves pixel blocks in and out of textures and draws model batches. The matrices live in one
 * static set that changes through GraphicsM_SetMatrix; the clear inside a viewport and the model
 * draw use it too, saving the caller's matrices first and putting them back afterwards. Queued
 * vertices belong to the state they were queued under, so the batch is flushed before a matrix
 * changes or pixels are read or written. Pixel transfers share ClipTo, which cuts the requested
 * rectangle down to the texture.
 */
#include "OpenGL/GraphicsM.h"
#include "OpenGL/ShaderM.h"

#include <algorithm>
#include <cstring>

#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kTargetSlots = 4;

// All five slots start as identity, so the two products already agree with their factors before
// the first GraphicsM_SetMatrix.
struct Matrices {
    float slots[kMatrixSlots][16];
    Matrices() {
        for (auto& slot : slots) std::memcpy(slot, kIdentity, sizeof kIdentity);
    }
};
Matrices s_matrices;

// The part of a width x height rectangle at (x, y) that lies inside a texture: its corner in the
// texture, its size, and where it sits in the rectangle.
struct Clip {
    int32_t x, y, width, height;
    int32_t intoX, intoY;
    bool empty() const { return width < 1 || height < 1; }
};
// A negative corner moves its overhang into intoX or intoY before the size is cut at the far edge.
// With x -3, width 10 and a texture 5 wide: intoX 3, width 7, x 0, then width min(7, 5) = 5. A
// rectangle wholly outside ends with a width or height below 1, which empty() reports.
Clip ClipTo(const GPUTexture& t, int32_t x, int32_t y, int32_t width, int32_t height) {
    Clip c{x, y, width, height, 0, 0};
    if (c.x < 0) c.intoX = -c.x, c.width += c.x, c.x = 0;
    if (c.y < 0) c.intoY = -c.y, c.height += c.y, c.y = 0;
    c.width = std::min(c.width, t.width - c.x);
    c.height = std::min(c.height, t.height - c.y);
    return c;
}

struct SavedMatrices {
    float view[16], projection[16], world[16];
};
SavedMatrices SetIdentityMatrices() {
    SavedMatrices saved;
    GraphicsM_GetMatrix(kMatrixView, saved.view);
    GraphicsM_GetMatrix(kMatrixProjection, saved.projection);
    GraphicsM_GetMatrix(kMatrixWorld, saved.world);
    GraphicsM_SetMatrix(kMatrixView, kIdentity);
    GraphicsM_SetMatrix(kMatrixProjection, kIdentity);
    GraphicsM_SetMatrix(kMatrixWorld, kIdentity);
    return saved;
}
void RestoreMatrices(const SavedMatrices& saved) {
    GraphicsM_SetMatrix(kMatrixView, saved.view);
    GraphicsM_SetMatrix(kMatrixProjection, saved.projection);
    GraphicsM_SetMatrix(kMatrixWorld, saved.world);
}

// Every target at once; the window's framebuffer has no depth buffer of its own.
void ClearWholeTargets(uint32_t colour, uint32_t flags) {
    // Clearing a buffer obeys the write masks, so a mask left by an earlier draw would keep old
    // contents. The scissor rectangle applies too, which is why GraphicsM_Clear comes here when
    // the viewport covers the target.
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_GL.DepthMask(GL_TRUE);
    g_GL.StencilMask(0xFFu);
    if (flags & kClearColour) {
        const float rgba[4] = {static_cast<float>(colour & 0xFFu) / 255.0f, static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
                               static_cast<float>((colour >> 16) & 0xFFu) / 255.0f,
                               static_cast<float>(colour >> 24) / 255.0f};
        if (!TexturesM_TargetIsTexture()) {
            g_GL.ClearBufferfv(GL_COLOR, 0, rgba);
        } else {
            for (int slot = 0; slot < kTargetSlots; ++slot)
                if (TexturesM_GetRenderTarget(slot) != nullptr) g_GL.ClearBufferfv(GL_COLOR, slot, rgba);
        }
    }
    if ((flags & kClearDepthStencil) && TexturesM_TargetIsTexture()) g_GL.ClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    // The masks the draws need are sent again with their next apply.
    StateManager_MarkDirty(kDirtyBlend | kDirtyDepthStencil);
    DisplayM_CheckError("GR_D3D_Context->ClearRenderTargetView", __FILE__, __LINE__);
}

void DrawClearQuad(uint32_t colour, float depth) {
    // The corners are in clip space, so they span the viewport while the matrices are identity.
    // The flush draws the quad at once, before the caller changes the target or puts states back.
    auto* v = static_cast<ColourVertex*>(VertexBuilderM_Alloc(kPrimTriangleStrip, nullptr, sizeof(ColourVertex), 4));
    v[0] = {-1, -1, depth, colour};
    v[1] = {-1, 1, depth, colour};
    v[2] = {1, -1, depth, colour};
    v[3] = {1, 1, depth, colour};
    VertexBuilderM_Flush();
}

// Inside a smaller viewport the clear is a quad over it, one target at a time.
void ClearInsideViewport(uint32_t colour, float depth, uint32_t flags) {
    // The matrices are replaced before the render states, so queued vertices are still drawn with
    // the states they were queued under.
    const SavedMatrices saved = SetIdentityMatrices();
    GraphicsM_SaveRenderStates();
    GraphicsM_SetRenderState(kRsCullMode, 0);
    GraphicsM_SetRenderState(kRsAlphaTest, 0);
    GraphicsM_SetRenderState(kRsAlphaBlend, 0);
    // A clear of depth alone still draws the quad, with colour writes off so that the image stays
    // as it is.
    GraphicsM_SetRenderState(kRsColourWriteMask, (flags & kClearColour) ? 15 : 0);
    if (flags & kClearDepthStencil) {
        GraphicsM_SetRenderState(kRsDepthTest, 1);
        GraphicsM_SetRenderState(kRsDepthCompare, 8);
        GraphicsM_SetRenderState(kRsDepthWrite, 1);
    } else {
        GraphicsM_SetRenderState(kRsDepthTest, 0);
    }
    // The clear is the engine's own quad: never drawn through the game's shader.
    const int32_t shader = ShaderM_GetCurrent();
    ShaderM_SetCurrent(-1);
    GPUTexture* targets[kTargetSlots];
    int used = 0;
    for (int slot = 0; slot < kTargetSlots; ++slot) {
        targets[slot] = TexturesM_GetRenderTarget(slot);
        used += targets[slot] != nullptr ? 1 : 0;
    }
    // With several targets the quad is drawn once for each, with that target alone in slot 0; the
    // full set is bound again afterwards.
    if (used <= 1) {
        DrawClearQuad(colour, depth);
    } else {
        for (int slot = 1; slot < kTargetSlots; ++slot) TexturesM_SetRenderTarget(slot, nullptr);
        for (GPUTexture* target : targets)
            if (target != nullptr) {
                TexturesM_SetRenderTarget(0, target);
                DrawClearQuad(colour, depth);
            }
        for (int slot = 0; slot < kTargetSlots; ++slot) TexturesM_SetRenderTarget(slot, targets[slot]);
    }
    RestoreMatrices(saved);
    GraphicsM_RestoreRenderStates();
    ShaderM_SetCurrent(shader);
}

}  // namespace

// Element (r, c) is row r of a times column c of b. Writing into a or b would overwrite factors
// that later elements still read.
void GraphicsM_MultiplyMatrices(float out[16], const float a[16], const float b[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] =
                a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
}

void GraphicsM_SetMatrix(int32_t slot, const float matrix[16]) {
    if (!DisplayM_HasDevice() || slot < kMatrixView || slot > kMatrixWorld) return;
    VertexBuilderM_Flush();
    auto& m = s_matrices.slots;
    std::memcpy(m[slot], matrix, sizeof m[slot]);
    // World x view is stored first because the next product is built on it.
    GraphicsM_MultiplyMatrices(m[kMatrixWorldView], m[kMatrixWorld], m[kMatrixView]);
    GraphicsM_MultiplyMatrices(m[kMatrixWorldViewProjection], m[kMatrixWorldView], m[kMatrixProjection]);
    StateManager_MarkDirty(kDirtyMatrices);
    ShaderM_RefreshMatrices();
}

void GraphicsM_GetMatrix(int32_t slot, float out[16]) {
    if (slot < 0 || slot >= kMatrixSlots) return;
    std::memcpy(out, s_matrices.slots[slot], sizeof s_matrices.slots[slot]);
}

void GraphicsM_Clear(uint32_t colour, float depth, int32_t, uint32_t flags) {
    if (!DisplayM_HasDevice() || flags == 0) return;
    int32_t width = 0, height = 0;
    TexturesM_GetTargetSize(width, height);
    const DisplayViewport viewport = DisplayM_GetViewport();
    if (viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height)
        ClearWholeTargets(colour, flags);
    else
        ClearInsideViewport(colour, depth, flags);
}

std::vector<uint8_t> GraphicsM_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    VertexBuilderM_Flush();
    if (texture == nullptr) return {};
    const Clip c = ClipTo(*texture, x, y, width, height);
    if (c.empty()) return {};
    std::vector<uint8_t> inside(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
    if (!TexturesM_ReadRect(texture, c.x, c.y, c.width, c.height, inside.data())) return {};
    // The block keeps the size asked for and starts as zero, so what lies outside the texture
    // reads as transparent black. With width 4 and x -2, intoX is 2 and each row is copied 8 bytes
    // in.
    std::vector<uint8_t> block(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (int32_t row = 0; row < c.height; ++row)
        std::memcpy(block.data() + ((static_cast<size_t>(c.intoY) + row) * width + c.intoX) * 4,
                    inside.data() + static_cast<size_t>(row) * c.width * 4, static_cast<size_t>(c.width) * 4);
    return block;
}

std::vector<uint8_t> GraphicsM_ReadTexturePixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                                                 int32_t height) {
    return GraphicsM_ReadPixels(texture, x, y, width, height);
}

void GraphicsM_WritePixels(const uint8_t* rgba, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                           int32_t height) {
    VertexBuilderM_Flush();
    if (texture == nullptr || rgba == nullptr) return;
    const Clip c = ClipTo(*texture, x, y, width, height);
    if (c.empty()) return;
    // Skips the part of the block above and left of the texture, while the stride stays that of
    // the whole block: width 10 at x -3 starts 12 bytes in and steps 40 bytes a row.
    const uint8_t* first = rgba + (static_cast<size_t>(c.intoY) * width + c.intoX) * 4;
    TexturesM_WriteRect(texture, c.x, c.y, c.width, c.height, first, width * 4);
}

void GraphicsM_DrawModelBatch(ModelBatch* batch, float x, float y, float z) {
    if (batch == nullptr) return;
    float world[16], translated[16];
    GraphicsM_GetMatrix(kMatrixWorld, world);
    float translation[16];
    std::memcpy(translation, kIdentity, sizeof translation);
    translation[12] = x, translation[13] = y, translation[14] = z;
    // Translation x world moves the model in its own space first and lets the current world matrix
    // turn or scale that move as well.
    GraphicsM_MultiplyMatrices(translated, translation, world);
    GraphicsM_SetMatrix(kMatrixWorld, translated);
    if (g_GraphicsHooks.markCullRectStale != nullptr) g_GraphicsHooks.markCullRectStale();
    // The setting is remembered from wherever it is kept, the engine's cache or the sampler block,
    // where address mode 0 means repeat.
    const bool repeat = g_GraphicsHooks.getTextureRepeat != nullptr ? g_GraphicsHooks.getTextureRepeat()
                                                                    : StateManager_GetBlock().samplers[0].addressU == 0;
    const auto setRepeat = [](bool on) {
        if (g_GraphicsHooks.setTextureRepeat != nullptr) return g_GraphicsHooks.setTextureRepeat(on);
        GraphicsM_SetSamplerState(0, kSsAddressU, on ? 0 : 1);
        GraphicsM_SetSamplerState(0, kSsAddressV, on ? 0 : 1);
    };
    setRepeat(true);
    const struct {
        ModelBatchList* list;
        int32_t primitive;
    } lists[] = {{&batch->triangles, kPrimTriangleList}, {&batch->lines, kPrimLineList}, {&batch->points, kPrimPointList}};
    for (const auto& entry : lists) {
        ModelBatchList& list = *entry.list;
        if (list.count <= 0 || list.vertices == nullptr) continue;
        // The vertices are uploaded on the first draw alone. Later changes to the array or a
        // larger count do not reach the buffer until GraphicsM_ReleaseModelBatch has dropped it.
        if (list.buffer == nullptr) {
            list.buffer = new DeviceVertexBuffer;
            VertexBuilderM_CreateDeviceBuffer(list.buffer, sizeof(NormalVertex), list.count, 0);
            VertexBuilderM_UploadDeviceBuffer(list.buffer, list.vertices, list.count);
        }
        VertexBuilderM_DrawBuffer(entry.primitive, list.count, 0, sizeof(NormalVertex), batch->texture, list.buffer);
    }
    setRepeat(repeat);
    GraphicsM_SetMatrix(kMatrixWorld, world);
}

void GraphicsM_ReleaseModelBatch(ModelBatch* batch) {
    if (batch == nullptr) return;
    // Frees the device buffers and leaves the vertex arrays alone. The null pointer makes the next
    // draw build the buffer anew.
    for (ModelBatchList* list : {&batch->triangles, &batch->lines, &batch->points}) {
        VertexBuilderM_ReleaseDeviceBuffer(list->buffer);
        delete list->buffer;
        list->buffer = nullptr;
    }
}

bool GraphicsM_FogSupported() { return true; }
