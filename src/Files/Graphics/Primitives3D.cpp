/*
 * Collects 3D vertices with normals, colours and texture coordinates in one static buffer and
 * sends them to the vertex batch, or to a sink when one is set. GR_3D_PrimitiveBegin resets the
 * buffer and resolves the texture, the vertex calls all pass through Put, and GR_3D_PrimitiveEnd
 * sends what is left. When the buffer fills up, Split sends it early and carries over the vertices
 * needed to continue the shape. Blocks, cylinders, cones, ellipsoids, walls and floors are built
 * on those same calls, so drawing one in the middle of a user list discards that list.
 */
#include "Files/Graphics/Primitives3D.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

struct PrimitiveBuffer {
    NormalVertex vertices[kPrimitive3DCapacity];
    int32_t count = 0;
    int32_t kind = 0;
    // Number of vertices at which Put splits the buffer. It depends on the kind and is set at each
    // begin.
    int32_t limit = kPrimitive3DCapacity;
    int32_t texture = -1;  // texture id
    bool hasEntry = false;
    TexturePageEntry entry{};
    // Read only while hasEntry is set. The begin that sets the flag also sets both sizes, so
    // values left by an earlier list do not matter.
    float textureWidth = 1.0f, textureHeight = 1.0f;
};
PrimitiveBuffer s_buffer;
Primitive3DSink s_sink = nullptr;
void* s_sinkContext = nullptr;

constexpr float kPi = 3.1415927f;

bool IsDrawnKind(int32_t kind) { return kind >= kPrimPointList && kind <= kPrimTriangleFan; }

// Clears bit 0, the mark that ExplicitColour sets, so the current colour is never taken for a
// vertex's own. A low byte of 0xFF becomes 0xFE.
uint32_t CurrentColour() { return g_DrawState.colour & ~1u; }

// Bit 0 set marks the colour as the vertex's own.
uint32_t ExplicitColour(int32_t colour, float alpha) {
    return GR_ColourWithAlphaF(static_cast<uint32_t>(colour) | 1u, std::clamp(alpha, 0.0f, 1.0f));
}

// Leaves the count and vertices in place, because Split still needs the last ones. A kind that is
// not drawn is dropped here.
void Send() {
    PrimitiveBuffer& b = s_buffer;
    if (!IsDrawnKind(b.kind) || b.count <= 0) return;
    if (s_sink != nullptr) {
        // The sink gets a pointer to the live buffer, which later vertices overwrite, so it must
        // use or copy the data before it returns.
        s_sink(s_sinkContext, b.kind, b.count, b.vertices);
        return;
    }
    auto* out = static_cast<NormalVertex*>(
        VertexBuilderM_Alloc(b.kind, GR_Texture_GetGPUTexture(b.texture), sizeof(NormalVertex), b.count));
    if (out != nullptr) std::copy(b.vertices, b.vertices + b.count, out);
}

// The buffer is full: send it and keep what the kind needs to go on.
void Split() {
    PrimitiveBuffer& b = s_buffer;
    const int32_t n = b.count;
    Send();
    NormalVertex* v = b.vertices;
    switch (b.kind) {
        case kPrimLineStrip:
            // The last point starts the next piece, so the line has no gap.
            v[0] = v[n - 1];
            b.count = 1;
            break;
        case kPrimTriangleStrip: {
            // Copied by value before the front of the buffer is overwritten. The next triangle of
            // a strip needs these two vertices.
            const NormalVertex a = v[n - 2], last = v[n - 1];
            // An odd count restarts as A, A, B so the following triangles keep their winding.
            if (n % 2 == 0) {
                v[0] = a, v[1] = last;
                b.count = 2;
            } else {
                // Triangles in a strip alternate in winding. After an odd count the next one falls
                // on an odd position, and the empty triangle A, A, B fills position 0 to keep it
                // there.
                v[0] = a, v[1] = a, v[2] = last;
                b.count = 3;
            }
            break;
        }
        case kPrimTriangleFan:
            // The hub is still in slot 0, so only the last rim vertex has to move.
            v[1] = v[n - 1];
            b.count = 2;
            break;
        default: b.count = 0; break;
    }
}

// Turns 0..1 coordinates into page coordinates. With a source x of 32, a target width of 64 and a
// texture width of 256, u = 1 becomes (64 + 32) / 256 = 0.375.
void MapTexture(float& u, float& v) {
    const PrimitiveBuffer& b = s_buffer;
    if (!b.hasEntry) return;
    u = (float(b.entry.Get(kTpeTargetWidth)) * u + float(b.entry.Get(kTpeSourceX))) / b.textureWidth;
    v = (float(b.entry.Get(kTpeTargetHeight)) * v + float(b.entry.Get(kTpeSourceY))) / b.textureHeight;
}

void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    PrimitiveBuffer& b = s_buffer;
    // Tested before writing, not after, so a list that exactly fills the buffer is sent once, by
    // the end call.
    if (b.count >= b.limit) Split();
    MapTexture(u, v);
    b.vertices[b.count++] = NormalVertex{x, y, z, nx, ny, nz, colour, u, v};
}

// A vertex of a shape: the current colour, mapped texture coordinates.
void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Put(x, y, z, nx, ny, nz, CurrentColour(), u, v);
}

// A shape draws on its own batch with texture repeat on, and leaves the setting as it found it.
class ShapeScope {
public:
    ShapeScope() : m_repeat(GR_D3D_GetTextureRepeat()) {
        // Vertices already waiting must be drawn under the old repeat setting, so they go out
        // before it changes.
        VertexBuilderM_Flush();
        GR_D3D_SetTextureRepeat(true);
    }
    ~ShapeScope() {
        // The shape's own vertices have to leave while repeat is still on. This also runs on the
        // early returns of the wall and the floor.
        VertexBuilderM_Flush();
        GR_D3D_SetTextureRepeat(m_repeat);
    }
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    bool m_repeat;
};

// The corners and the step angles of the curved shapes.
struct Round {
    // Centre and half extents of the box. The half extents keep their sign, so swapped corners
    // mirror the shape.
    float cx, cy, cz, rx, ry, rz;
    int32_t steps;
    float Cos(int32_t k) const { return std::cos(Angle(k)); }
    float Sin(int32_t k) const { return std::sin(Angle(k)); }
    // Step k of a full turn: with 24 steps, k = 6 is a quarter turn. At k = steps the angle is
    // back at the start, which closes the rim.
    float Angle(int32_t k) const { return float(k) * 2.0f * kPi / float(steps); }
    float RimX(int32_t k) const { return Cos(k) * rx + cx; }
    float RimY(int32_t k) const { return Sin(k) * ry + cy; }
};

Round MakeRound(float x1, float y1, float z1, float x2, float y2, float z2, int32_t steps) {
    return {(x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2, (x2 - x1) / 2, (y2 - y1) / 2, (z2 - z1) / 2,
            std::clamp(steps, 3, 128)};
}

// The bottom cap at z1 of the cylinder and the cone, wound to face down.
void BottomCap(const Round& r, float z1, int32_t texture) {
    GR_3D_PrimitiveBegin(kPrimTriangleFan, texture);
    ShapeVertex(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
    // Counting down reverses the rim order of the cylinder's top cap, which gives the opposite
    // winding. Both k = steps and k = 0 are sent, so the fan closes.
    for (int32_t k = r.steps; k >= 0; --k) ShapeVertex(r.RimX(k), r.RimY(k), z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

// One face of the block: the corner selectors pick x2 (bit 0), y2 (bit 1), z2 (bit 2).
struct BlockFace {
    float nx, ny, nz;
    // Listed in order around the face. Selector 6 is binary 110 and so means x1, y2, z2.
    uint8_t corner[4];
    bool topFace;  // z = z2 lays its texture the other way
};
constexpr BlockFace kBlockFaces[6] = {
    {0, 0, -1, {0, 2, 3, 1}, false},  // z = z1
    {0, 0, 1, {4, 5, 7, 6}, true},    // z = z2
    {0, 1, 0, {2, 6, 7, 3}, false},   // y = y2
    {1, 0, 0, {3, 7, 5, 1}, false},   // x = x2
    {0, -1, 0, {1, 5, 4, 0}, false},  // y = y1
    {-1, 0, 0, {0, 4, 6, 2}, false},  // x = x1
};

}  // namespace

// Passing null returns output to the vertex batch. The choice is read at each send, so a change
// affects a list that is already under way.
void GR_3D_SetPrimitiveSink(Primitive3DSink sink, void* context) {
    s_sink = sink;
    s_sinkContext = context;
}

// Vertices that were not yet sent are discarded. A loaded texture id is tried before a page-entry
// handle, and an unknown value raises no error but leaves the list without a texture.
void GR_3D_PrimitiveBegin(int32_t kind, int32_t texture) {
    PrimitiveBuffer& b = s_buffer;
    b.count = 0;
    b.kind = kind;
    b.texture = -1;
    b.hasEntry = false;
    if (GR_Texture_Exists(texture)) {
        b.texture = texture;
    } else if (texture != -1) {
        // Anything else names a page entry, or nothing when no such handle was handed out.
        if (const TexturePageEntry* entry = GR_TPE_FromHandle(texture)) {
            b.hasEntry = true;
            b.entry = *entry;
            b.texture = entry->Get(kTpeTexture);
            const GPUTexture* gpu = GR_Texture_GetGPUTexture(b.texture);
            b.textureWidth = gpu != nullptr && gpu->width > 0 ? float(gpu->width) : 1.0f;
            b.textureHeight = gpu != nullptr && gpu->height > 0 ? float(gpu->height) : 1.0f;
        }
    }
    // A triangle list breaks on whole triangles. Other kinds, drawn or not, hold at most the
    // buffer: an unknown kind must not write past it either.
    b.limit = kind == kPrimTriangleList ? kPrimitive3DCapacity - 1 : kPrimitive3DCapacity;
}

// The buffer stays filled until the next begin empties it.
void GR_3D_PrimitiveEnd() { Send(); }

// Parts a call does not supply are sent as 0. With a page entry, the zero coordinates are still
// mapped and land on the corner of its source area.
void GR_3D_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, CurrentColour(), 0, 0); }
void GR_3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    Put(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_VertexTexture(float x, float y, float z, float u, float v) { Put(x, y, z, 0, 0, 0, CurrentColour(), u, v); }
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    Put(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v);
}
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Put(x, y, z, nx, ny, nz, CurrentColour(), 0, 0);
}
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    Put(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Put(x, y, z, nx, ny, nz, CurrentColour(), u, v);
}
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     int32_t colour, float alpha) {
    Put(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v);
}

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    const ShapeScope scope;
    GR_3D_PrimitiveBegin(kPrimTriangleList, texture);
    const float xs[2] = {x1, x2}, ys[2] = {y1, y2}, zs[2] = {z1, z2};
    for (const BlockFace& f : kBlockFaces) {
        // The two tables differ because the z2 face lists its corners the other way round. On both
        // the z1 and z2 faces u follows x and v follows y; on the four sides v runs from z1 up to
        // z2.
        const float uvSide[4][2] = {{0, 0}, {0, vr}, {hr, vr}, {hr, 0}};
        const float uvTop[4][2] = {{0, 0}, {hr, 0}, {hr, vr}, {0, vr}};
        const auto& uv = f.topFace ? uvTop : uvSide;
        // Splits the four corners into triangles 0, 1, 2 and 2, 3, 0, which makes 36 vertices for
        // the block.
        for (const int p : {0, 1, 2, 2, 3, 0}) {
            const uint8_t c = f.corner[p];
            ShapeVertex(xs[c & 1], ys[(c >> 1) & 1], zs[(c >> 2) & 1], f.nx, f.ny, f.nz, uv[p][0], uv[p][1]);
        }
    }
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr,
                        float vr, bool closed, int32_t steps) {
    const ShapeScope scope;
    const Round r = MakeRound(x1, y1, z1, x2, y2, z2, steps);
    if (closed) {
        GR_3D_PrimitiveBegin(kPrimTriangleFan, texture);
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, 0, vr);
        for (int32_t k = 0; k <= r.steps; ++k) ShapeVertex(r.RimX(k), r.RimY(k), z2, 0, 0, 1, 0, vr);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(kPrimTriangleStrip, texture);
    // The seam is sent twice, at k = 0 with u = 0 and at k = steps with u = hr, so the texture
    // does not run backwards across the last side.
    for (int32_t k = 0; k <= r.steps; ++k) {
        const float u = float(k) * hr / float(r.steps);
        ShapeVertex(r.RimX(k), r.RimY(k), z2, r.Cos(k), r.Sin(k), 0, u, vr);
        ShapeVertex(r.RimX(k), r.RimY(k), z1, r.Cos(k), r.Sin(k), 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, z1, texture);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr,
                    bool closed, int32_t steps) {
    const ShapeScope scope;
    const Round r = MakeRound(x1, y1, z1, x2, y2, z2, steps);
    GR_3D_PrimitiveBegin(kPrimTriangleStrip, texture);
    for (int32_t k = 0; k <= r.steps; ++k) {
        const float u = float(k) * hr / float(r.steps);
        // The tip is repeated at every step, so that each side has its own u there.
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, u, vr);
        ShapeVertex(r.RimX(k), r.RimY(k), z1, r.Cos(k), r.Sin(k), 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, z1, texture);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr,
                         float vr, int32_t steps) {
    const ShapeScope scope;
    const Round r = MakeRound(x1, y1, z1, x2, y2, z2, steps);
    // Rings cover half a turn, so they need about half the steps: 24 give 12 and 7 give 4.
    const int32_t rings = (r.steps + 1) / 2;
    for (int32_t j = 0; j < rings; ++j) {
        // Angles measured from the z2 pole, where the cosine is 1, to the z1 pole. Each ring is a
        // strip of its own between its upper angle a[0] and lower angle a[1], and the next ring
        // starts at the same lower angle, so they meet.
        const float a[2] = {float(j) * kPi / float(rings), float(j + 1) * kPi / float(rings)};
        const float v[2] = {float(j) * vr / float(rings), float(j + 1) * vr / float(rings)};
        GR_3D_PrimitiveBegin(kPrimTriangleStrip, texture);
        for (int32_t k = 0; k <= r.steps; ++k) {
            const float u = float(k) * hr / float(r.steps), c = r.Cos(k), s = r.Sin(k);
            for (int i = 0; i < 2; ++i) {
                const float sa = std::sin(a[i]), ca = std::cos(a[i]);
                // The sine shrinks the rim towards the poles, down to a point at angle 0, while
                // the cosine gives the height.
                ShapeVertex(r.rx * sa * c + r.cx, r.ry * sa * s + r.cy, r.rz * ca + r.cz, c * sa, s * sa, ca, u, v[i]);
            }
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    const ShapeScope scope;
    const float d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Without horizontal length there is no direction to take a normal from, and the division
    // would fail.
    if (d == 0.0f) return;
    // Horizontal and at right angles to the wall: from (0,0) to (10,0) it is (0,-1). Swapping the
    // ends turns it round.
    const float nx = (y2 - y1) / d, ny = -(x2 - x1) / d;
    GR_3D_PrimitiveBegin(kPrimTriangleFan, texture);
    ShapeVertex(x1, y1, z1, nx, ny, 0, 0, 0);
    ShapeVertex(x2, y2, z1, nx, ny, 0, hr, 0);
    ShapeVertex(x2, y2, z2, nx, ny, 0, hr, vr);
    ShapeVertex(x1, y1, z2, nx, ny, 0, 0, vr);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    const ShapeScope scope;
    const float d = std::sqrt((z2 - z1) * (z2 - z1) + (x2 - x1) * (x2 - x1));
    if (d == 0.0f) return;
    // The floor may slope along x, with z1 at x1 and z2 at x2. A flat one with x2 above x1 has its
    // normal straight up; rising 10 over a run of 10 gives about (-0.707, 0, 0.707).
    const float nx = -(z2 - z1) / d, nz = (x2 - x1) / d;
    GR_3D_PrimitiveBegin(kPrimTriangleFan, texture);
    ShapeVertex(x1, y1, z1, nx, 0, nz, 0, 0);
    ShapeVertex(x1, y2, z1, nx, 0, nz, 0, vr);
    ShapeVertex(x2, y2, z2, nx, 0, nz, hr, vr);
    ShapeVertex(x2, y1, z2, nx, 0, nz, hr, 0);
    GR_3D_PrimitiveEnd();
}
