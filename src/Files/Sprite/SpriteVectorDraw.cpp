// Vector sprite frames to the graphics core: each item's shape through its matrix and colour
// transform as triangle lists (with anti-aliasing fringes when asked), clipping masks nested in
// the stencil buffer, and the tiled form.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/VectorDraw.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"

namespace {

// 2D affine matrices {a, b, tx, c, d, ty}.
struct Affine {
    float m[6] = {1, 0, 0, 0, 1, 0};

    void Apply(float x, float y, float& ox, float& oy) const {
        ox = m[0] * x + m[1] * y + m[2];
        oy = m[3] * x + m[4] * y + m[5];
    }
    void Direction(float x, float y, float& ox, float& oy) const {
        ox = m[0] * x + m[1] * y;
        oy = m[3] * x + m[4] * y;
    }
    // This matrix, then next.
    Affine Then(const Affine& next) const {
        const float* n = next.m;
        return {{n[0] * m[0] + n[1] * m[3], n[0] * m[1] + n[1] * m[4], n[0] * m[2] + n[1] * m[5] + n[2],
                 n[3] * m[0] + n[4] * m[3], n[3] * m[1] + n[4] * m[4], n[3] * m[2] + n[4] * m[5] + n[5]}};
    }
    static Affine From(const VectorMatrix& v) { return {{v[0], v[1], v[2], v[3], v[4], v[5]}}; }
    static Affine Translate(float x, float y) { return {{1, 0, x, 0, 1, y}}; }
    static Affine Scale(float x, float y) { return {{x, 0, 0, 0, y, 0}}; }
    // About z by degrees, as the graphics core's rotations turn (counter-clockwise on a y-down screen).
    static Affine Rotate(float degrees) {
        Matrix4 r;
        Matrix4_BuildRotationZ(r, degrees);
        // Row vectors: x' = x m00 + y m10, y' = x m01 + y m11.
        return {{r.at(0, 0), r.at(1, 0), 0, r.at(0, 1), r.at(1, 1), 0}};
    }
};

// The colour bytes of a draw: red, green, blue, alpha.
struct Rgba {
    int32_t c[4];
};
Rgba Split(uint32_t word) {
    return {{int32_t(word & 0xFF), int32_t((word >> 8) & 0xFF), int32_t((word >> 16) & 0xFF), int32_t(word >> 24)}};
}
uint32_t Join(const int32_t c[4]) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= uint32_t(std::clamp(c[k], 0, 255)) << (8 * k);
    return word;
}

struct ItemColours {
    Rgba drawing;  // the drawing colour with the drawing alpha
    Rgba outer;    // the same with alpha 0: the fringe's outer edge
};

// A solid style's colour: the style times the drawing colour, then the item's transform.
uint32_t SolidColour(uint32_t style, const Rgba& d, const int32_t multiply[4], const int32_t add[4]) {
    const Rgba s = Split(style);
    int32_t out[4];
    for (int k = 0; k < 4; ++k) {
        const int32_t c = (s.c[k] * d.c[k]) >> 8;
        out[k] = add[k] + ((multiply[k] * c) >> 8);
    }
    return Join(out);
}
// A gradient's or bitmap's vertex colour: the item's transform of the drawing colour.
uint32_t TextureColour(const Rgba& d, const int32_t multiply[4], const int32_t add[4]) {
    int32_t out[4];
    for (int k = 0; k < 4; ++k) out[k] = add[k] + multiply[k] * d.c[k] / 256;
    return Join(out);
}

struct ListStyle {
    int32_t texture = -1;  // -1: untextured
    uint32_t inner = 0, outer = 0;
    Affine uv;  // data point to texture coordinates
};

class FrameDrawer {
public:
    FrameDrawer(const VectorData& data, const Affine& placement, const ItemColours& colours)
        : m_data(data), m_placement(placement), m_colours(colours) {
        // Gradient textures span -16384..16384 of their matrix's space.
        m_gradientUv = Affine::Scale(1.0f / 32768.0f, 1.0f / 32768.0f).Then(Affine::Translate(0.5f, 0.5f));
    }

    void Item(const VectorItem& item, bool antialias) {
        if (!item.drawn || item.shape < 0) return;
        const VectorShape& shape = m_data.shapes[size_t(item.shape)];
        if (shape.kind != kShapeDrawn) return;
        const Affine combined = Affine::From(item.matrix).Then(m_placement);
        const float width = antialias ? GR_Vector_FringeWidth(combined.m, g_DrawState.swfAntialiasLevel) : 0.0f;
        // The outer edge's add terms: red's is 0.
        const int32_t outerAdd[4] = {0, item.add[1], item.add[2], item.add[3]};
        for (const VectorSubShape& sub : shape.subShapes)
            for (const VectorGeometry& list : sub.lists) {
                ListStyle style;
                if (FillStyle(sub, list.fillStyle, item, outerAdd, style))
                    Draw(combined, style, list.fillVertices, list.fillTriangles, list.fillFringe,
                         list.fillFringeVectors, antialias, width);
                if (list.lineStyle >= 0 && size_t(list.lineStyle) < sub.lineColours.size()) {
                    const uint32_t colour = sub.lineColours[size_t(list.lineStyle)];
                    ListStyle line;
                    line.inner = SolidColour(colour, m_colours.drawing, item.multiply, item.add);
                    line.outer = SolidColour(colour, m_colours.outer, item.multiply, outerAdd);
                    Draw(combined, line, list.lineVertices, list.lineTriangles, list.lineFringe,
                         list.lineFringeVectors, antialias, width);
                }
            }
    }

private:
    // The fill's texture, colours and texture mapping, with its address mode set; false when the
    // list has no fill or the fill draws nothing.
    bool FillStyle(const VectorSubShape& sub, int32_t index, const VectorItem& item, const int32_t outerAdd[4],
                   ListStyle& style) {
        if (index < 0 || size_t(index) >= sub.fills.size()) return false;
        const VectorFill& fill = sub.fills[size_t(index)];
        switch (fill.kind) {
        case kFillSolid:
            style.inner = SolidColour(fill.colour, m_colours.drawing, item.multiply, item.add);
            style.outer = SolidColour(fill.colour, m_colours.outer, item.multiply, outerAdd);
            return true;
        case kFillGradient:
            if (fill.texture < 0) return false;
            style.texture = fill.texture;
            style.uv = Affine::From(fill.matrix).Then(m_gradientUv);
            GR_Vector_SetAddressClamp(true);
            break;
        case kFillBitmap: {
            if (fill.bitmapShape < 0) return false;
            const VectorShape& bitmap = m_data.shapes[size_t(fill.bitmapShape)];
            if (bitmap.texture < 0 || bitmap.width <= 0 || bitmap.height <= 0) return false;
            style.texture = bitmap.texture;
            style.uv = Affine::From(fill.matrix).Then(Affine::Scale(1.0f / float(bitmap.width), 1.0f / float(bitmap.height)));
            GR_Vector_SetAddressClamp(!(fill.flags == 0 || fill.flags == 2));
            break;
        }
        default: return false;
        }
        style.inner = TextureColour(m_colours.drawing, item.multiply, item.add);
        style.outer = TextureColour(m_colours.outer, item.multiply, outerAdd);
        return true;
    }

    GR_VectorVertex Vertex(const Affine& combined, const ListStyle& style, float x, float y, uint32_t colour) const {
        GR_VectorVertex v{};
        combined.Apply(x, y, v.x, v.y);
        if (style.texture >= 0) style.uv.Apply(x, y, v.u, v.v);
        v.colour = colour;
        return v;
    }

    // The list's triangles, then its fringe. Indices were checked against the list when it was read.
    void Draw(const Affine& combined, const ListStyle& style, const std::vector<float>& points,
              const std::vector<uint32_t>& triangles, const std::vector<VectorPair>& fringe,
              const std::vector<float>& vectors, bool antialias, float width) {
        const size_t count = points.size() / 2;
        m_inner.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_inner[i] = Vertex(combined, style, points[2 * i], points[2 * i + 1], style.inner);
        m_out.clear();
        for (uint32_t index : triangles) m_out.push_back(m_inner[index]);
        if (antialias && !fringe.empty()) {
            // The outer edge: each vertex moved along its fringe vector by the fringe width.
            const size_t outerCount = std::min(count, vectors.size() / 2);
            m_outer.resize(outerCount);
            for (size_t i = 0; i < outerCount; ++i)
                m_outer[i] = Vertex(combined, style, points[2 * i] + vectors[2 * i] * width,
                                    points[2 * i + 1] + vectors[2 * i + 1] * width, style.outer);
            for (const VectorPair& p : fringe) {
                m_out.insert(m_out.end(), {m_inner[p.a], m_inner[p.b], m_outer[p.a]});
                m_out.insert(m_out.end(), {m_outer[p.a], m_inner[p.b], m_outer[p.b]});
            }
        }
        GR_Vector_Triangles(style.texture, m_out.data(), int32_t(m_out.size()));
    }

    const VectorData& m_data;
    Affine m_placement;
    Affine m_gradientUv;
    ItemColours m_colours;
    std::vector<GR_VectorVertex> m_inner, m_outer, m_out;
};

}  // namespace

void CSprite::DrawVector(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha) const {
    if (vectorData == nullptr || vectorData->shapes.empty() || vectorData->timeline.frames.empty()) return;
    const VectorTimeline& timeline = vectorData->timeline;
    const auto count = int32_t(timeline.frames.size());
    const int32_t f = ((frame % count) + count) % count;
    const GR_VectorStates saved = GR_Vector_SaveStates();

    ItemColours colours;
    colours.drawing = Split(GR_ColourWithAlphaF(colour, alpha));
    colours.outer = colours.drawing;
    colours.outer.c[3] = 0;
    const Affine placement = Affine::Translate(-xo / kVectorUnit, -yo / kVectorUnit)
                                 .Then(Affine::Scale(kVectorUnit * xscale, kVectorUnit * yscale))
                                 .Then(Affine::Rotate(angle))
                                 .Then(Affine::Translate(x, y));
    FrameDrawer drawer(*vectorData, placement, colours);
    const bool antialias = g_DrawState.swfAntialias;

    // Open clipping masks, innermost last, and the stencil level they make.
    std::vector<const VectorItem*> open;
    int32_t level = 0;
    const auto close = [&](size_t at) {
        GR_Vector_BeginMask(false);
        drawer.Item(*open[at], false);
        --level;
        GR_Vector_EndMask(level, saved);
        open.erase(open.begin() + std::ptrdiff_t(at));
        if (open.empty()) GR_Vector_DisableStencil();
    };
    for (const VectorItem& item : timeline.frames[size_t(f)].items) {
        for (size_t at = open.size(); at-- > 0;)
            if (open[at]->clipDepth < item.depth) close(at);
        if (item.clipDepth > 0) {
            open.push_back(&item);
            GR_Vector_BeginMask(true);
            ++level;
            drawer.Item(item, false);
            GR_Vector_EndMask(level, saved);
            continue;
        }
        drawer.Item(item, antialias);
    }
    while (!open.empty()) close(open.size() - 1);
    GR_Vector_RestoreStates(saved);
}

void Sprite_DrawVectorTiled(const CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha) {
    if (sprite == nullptr || xscale == 0.0f || yscale == 0.0f) return;
    const float tw = std::fabs(xscale) * float(sprite->width), th = std::fabs(yscale) * float(sprite->height);
    if (!(tw > 0.0f) || !(th > 0.0f)) return;
    // One direction: the first tile's offset (in -tile..0 from the area's edge when tiling) and
    // the count of tiles; not tiling, the one tile stays where it was asked for.
    const auto axis = [](bool tiled, float at, float origin, float scale, float tile, float areaStart, float areaSize,
                         float& start, float& offset, int64_t& count) {
        offset = origin * scale + (scale < 0.0f ? tile : 0.0f);
        start = tiled ? areaStart : 0.0f;
        float s = at - start - offset;
        count = 1;
        if (tiled) {
            s -= std::floor(s / tile) * tile;
            if (s > 0.0f) s -= tile;
            const float n = std::ceil(areaSize / tile) + 1.0f;
            count = n >= 1.0f && n < 1e9f ? int64_t(n) : 1;
        }
        return s;
    };
    float left = 0, top = 0, ox = 0, oy = 0;
    int64_t columns = 1, rows = 1;
    const float sx = axis(htiled, x, float(sprite->xOrigin), xscale, tw, areaLeft, areaWidth, left, ox, columns);
    const float sy = axis(vtiled, y, float(sprite->yOrigin), yscale, th, areaTop, areaHeight, top, oy, rows);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c)
            sprite->DrawVector(frame, float(sprite->xOrigin), float(sprite->yOrigin), float(c) * tw + ox + left + sx,
                               float(r) * th + oy + top + sy, xscale, yscale, 0.0f, colour, alpha);
}
