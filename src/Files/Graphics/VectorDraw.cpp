/*
 * Queues ready-placed triangles into the vertex batch and sets the clipping, write-mask and
 * address states around them through the shared render-state cache. A caller saves the states
 * first, brackets each mask shape with BeginMask and EndMask, passing the saved set to the latter,
 * and restores that set when the drawing is done. Triangles take their depth from g_DrawState and
 * their vertex layout from the texture argument and the current shader. FringeWidth stands apart:
 * it only reads the matrices and the target size.
 */
#include "Files/Graphics/VectorDraw.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Shader.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

// Stencil functions and operations in the back end's numbering.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;
// A run of whole triangles that always fits one batch.
constexpr int32_t kRun = kBatchMaxVertices / 3 * 3;

CRenderStateCache& Cache() { return g_RenderStateCache; }

// Builds the vertices directly in the batch's memory, with put converting one vertex at a time.
// Both count and kRun are multiples of 3, so no run ends inside a triangle.
template <class Vertex, class Put>
void Queue(GPUTexture* texture, const GR_VectorVertex* vertices, int32_t count, Put put) {
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kRun, count - done);
        auto* out = static_cast<Vertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(Vertex), n));
        // A refused allocation drops the rest of the list, while the runs already queued stay.
        if (out == nullptr) return;
        for (int32_t i = 0; i < n; ++i) put(out[i], vertices[done + i]);
        done += n;
    }
}

}  // namespace

void GR_Vector_Triangles(int32_t texture, const GR_VectorVertex* vertices, int32_t count) {
    // 8 vertices become 6. A negative count stays at or below 0 (-4 becomes -3) and is stopped by
    // the next test.
    count -= count % 3;
    if (vertices == nullptr || count <= 0) return;
    const float z = g_DrawState.depth;
    GPUTexture* white = GR_Texture_GetGPUTexture(g_GraphicsSettings.whiteTexture);
    if (texture >= 0) {
        GPUTexture* gpu = GR_Texture_GetGPUTexture(texture);
        if (gpu == nullptr) return;
        Queue<TexturedVertex>(gpu, vertices, count, [z](TexturedVertex& o, const GR_VectorVertex& v) {
            o = {v.u, v.v, v.colour, v.x, v.y, z};
        });
    } else if (Shader_UserShaderCurrent()) {
        // The textured layout is kept for a user shader, so its vertices carry texture coordinates
        // even when the shape has none.
        Queue<TexturedVertex>(white, vertices, count, [z](TexturedVertex& o, const GR_VectorVertex& v) {
            o = {0.0f, 0.0f, v.colour, v.x, v.y, z};
        });
    } else {
        Queue<ColourVertex>(white, vertices, count,
                            [z](ColourVertex& o, const GR_VectorVertex& v) { o = {v.x, v.y, z, v.colour}; });
    }
}

GR_VectorStates GR_Vector_SaveStates() {
    const CRenderStateCache& c = Cache();
    // The values are listed in the field order of GR_VectorStates. All the fields are uint32_t, so
    // a swapped pair would compile and restore the wrong states.
    return {c.GetSamplerState(0, kSamplerAddressU), c.GetSamplerState(0, kSamplerAddressV),
            c.GetRenderState(kRsStencilReference), c.GetRenderState(kRsStencil),
            c.GetRenderState(kRsStencilCompare), c.GetRenderState(kRsStencilPass),
            c.GetRenderState(kRsColourWriteMask), c.GetRenderState(kRsDepthWrite)};
}

void GR_Vector_RestoreStates(const GR_VectorStates& saved) {
    CRenderStateCache& c = Cache();
    c.SetSamplerState(0, kSamplerAddressU, saved.addressU);
    c.SetSamplerState(0, kSamplerAddressV, saved.addressV);
    c.SetRenderState(kRsStencilReference, saved.stencilReference);
    c.SetRenderState(kRsStencil, saved.stencil);
    c.SetRenderState(kRsStencilCompare, saved.stencilFunction);
    c.SetRenderState(kRsStencilPass, saved.stencilPass);
    c.SetRenderState(kRsColourWriteMask, saved.colourWrite);
    c.SetRenderState(kRsDepthWrite, saved.zWrite);
}

// The stencil reference is left alone, because a compare of always ignores it. Drawing the same
// shape once opening and once closing brings its stencil values back to what they were.
void GR_Vector_BeginMask(bool opening) {
    CRenderStateCache& c = Cache();
    c.SetRenderState(kRsStencil, 1);
    c.SetRenderState(kRsStencilCompare, kCompareAlways);
    c.SetRenderState(kRsStencilPass, opening ? kStencilIncrement : kStencilDecrement);
    c.SetRenderState(kRsColourWriteMask, 0);
    c.SetRenderState(kRsDepthWrite, 0);
}

// With two nested masks opened over a stencil of 0, pixels inside both hold 2, so level 2 draws
// only there. The stencil stays enabled, and the keep operation stops the items drawn from
// changing the counts.
void GR_Vector_EndMask(int32_t level, const GR_VectorStates& saved) {
    CRenderStateCache& c = Cache();
    c.SetRenderState(kRsStencilReference, uint32_t(level));
    c.SetRenderState(kRsStencilCompare, kCompareEqual);
    c.SetRenderState(kRsStencilPass, kStencilKeep);
    c.SetRenderState(kRsColourWriteMask, saved.colourWrite);
    c.SetRenderState(kRsDepthWrite, saved.zWrite);
}

void GR_Vector_DisableStencil() { Cache().SetRenderState(kRsStencil, 0); }

void GR_Vector_SetAddressClamp(bool clamp) {
    Cache().SetSamplerState(0, kSamplerAddressU, clamp ? 1 : 0);
    Cache().SetSamplerState(0, kSamplerAddressV, clamp ? 1 : 0);
}

float GR_Vector_FringeWidth(const float matrix[6], float level) {
    float wvp[16];
    GraphicsM_GetMatrix(kMatrixWorldViewProjection, wvp);
    int32_t width = 0, height = 0;
    TexturesM_GetTargetSize(width, height);
    // A point of the data through the 2D matrix and then world x view x projection (row vectors),
    // divided into normalised device units.
    const auto project = [&](float x, float y, float& nx, float& ny) {
        const float px = matrix[0] * x + matrix[1] * y + matrix[2];
        const float py = matrix[3] * x + matrix[4] * y + matrix[5];
        // The point's z counts as 0, so the third row of the matrix drops out.
        const float cx = px * wvp[0] + py * wvp[4] + wvp[12];
        const float cy = px * wvp[1] + py * wvp[5] + wvp[13];
        const float cw = px * wvp[3] + py * wvp[7] + wvp[15];
        nx = cw != 0.0f ? cx / cw : cx;
        ny = cw != 0.0f ? cy / cw : cy;
    };
    float ox = 0, oy = 0, ux = 0, uy = 0, vx = 0, vy = 0;
    project(0.0f, 0.0f, ox, oy);
    project(1.0f, 0.0f, ux, uy);
    project(0.0f, 1.0f, vx, vy);
    const auto length = [&](float x, float y) {
        // Normalised device units span 2 across the target, so this length is twice the one in
        // pixels; the 0.5 below undoes that.
        const float dx = (x - ox) * float(width), dy = (y - oy) * float(height);
        return std::sqrt(dx * dx + dy * dy);
    };
    // For a transform that makes one data unit 4 pixels long on both axes, the lengths are 8 and
    // half is 4, so level 1 gives a fringe of 0.25 units. Under uneven scaling the more magnified
    // axis decides.
    const float half = std::max(length(ux, uy), length(vx, vy)) * 0.5f;
    return half > 0.0f ? level / half : level;
}
