/*
 * Turns 2D drawing calls into vertices written straight into the shared vertex batch, and collects
 * user-built lists until they are ended. The public calls choose colours and corners, then hand
 * over to a few helpers that ask the batch for room and fill it, drawing nothing when no room is
 * given. Curved shapes read a shared table of cosines and sines, so GR_InitCircleTable or
 * GR_Draw_SetCirclePrecision has to run before them. A user list lives in one static buffer:
 * GR_Draw_PrimitiveBegin resets it, the vertex calls append to it, and GR_Draw_PrimitiveEnd copies
 * it into the batch.
 */
#include "Files/Graphics/Primitives.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Support/ErrorReport.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

constexpr int32_t kMaxPrecision = 64;
constexpr float kPi = 3.1415927f;
// Shapes are offset by a pixel so that their edges land on pixel centres as games expect.
constexpr float kOffset = 1.0f;
// Vertices past this count are dropped by AddVertex, not split into a second batch.
constexpr int32_t kListCapacity = 1001;

int32_t s_precision = 24;
// Cosine and sine pairs, one entry more than the segment count, so that index s_precision closes
// the circle without wrapping back to 0. Until the table is built it holds zeros, which would
// collapse a curve onto its centre.
float s_circle[(kMaxPrecision + 1) * 2];

// State of the one user-built list. It is shared by all callers, so lists cannot be nested: a
// second begin discards the vertices of the first.
struct PrimitiveList {
    int32_t kind = 0;
    int32_t texture = -1;
    // A copy of the page entry the list began with: the sprite or background that owns it can be
    // deleted before the list ends.
    TexturePageEntry entry{};
    bool hasEntry = false;
    // Divisors in AddVertex, so they must stay at least 1 even when the texture has no known size.
    int32_t pageWidth = 1, pageHeight = 1;
    int32_t count = 0;
    TexturedVertex vertices[kListCapacity];
};
PrimitiveList s_list;

GPUTexture* White() { return GR_Texture_GetGPUTexture(g_GraphicsSettings.whiteTexture); }
uint32_t AlphaByte() { return g_DrawState.colour >> 24; }
// Whatever sits in the top byte of the argument is thrown away: with a current alpha of 0x80, both
// 0x0000FF and 0xFF0000FF become 0x800000FF.
uint32_t WithAlpha(uint32_t colour) { return (colour & 0xFFFFFF) | (AlphaByte() << 24); }
uint32_t AlphaOf(float alpha) { return GR_AlphaToByte(alpha); }

// Reserves room for count vertices and returns where to write them. The result can be null, so
// each caller tests it before writing, and then has to fill all the vertices it asked for.
ColourVertex* Colour(int32_t kind, int32_t count) {
    return static_cast<ColourVertex*>(VertexBuilderM_Alloc(kind, White(), sizeof(ColourVertex), count));
}
TexturedVertex* Textured(int32_t kind, int32_t count) {
    return static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kind, White(), sizeof(TexturedVertex), count));
}
void Put(ColourVertex& v, float x, float y, uint32_t colour) { v = {x, y, g_DrawState.depth, colour}; }
// Texture coordinates can stay 0 because these vertices are drawn with the white texture, which
// has the same colour everywhere.
void Put(TexturedVertex& v, float x, float y, uint32_t colour) { v = {0, 0, colour, x, y, g_DrawState.depth}; }

bool IsWhole(float v) { return std::floor(v) == v; }

// The fill runs from l to r + 1 and from t to b + 1, so that both end pixels are covered: 10 to 20
// spans 10 to 21. The outline moves its corners by kOffset instead.
void Rectangle(float l, float t, float r, float b, uint32_t colour, bool outline) {
    // Sorting comes first because the extra pixel of the fill must land on the larger edge.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (!outline) {
        TexturedVertex* v = Textured(kPrimTriangleList, 6);
        if (v == nullptr) return;
        Put(v[0], l, t, colour), Put(v[1], r + 1, t, colour), Put(v[2], r + 1, b + 1, colour);
        Put(v[3], r + 1, b + 1, colour), Put(v[4], l, b + 1, colour), Put(v[5], l, t, colour);
        return;
    }
    // The fifth point repeats the first to close the strip. The point list below uses just the
    // first four.
    const float xs[5] = {l, r, r, l, l}, ys[5] = {t, t, b, b, t};
    if (TexturedVertex* v = Textured(kPrimLineStrip, 5))
        for (int i = 0; i < 5; ++i) Put(v[i], xs[i] + kOffset, ys[i] + kOffset, colour);
    // The corner pixels, which a strip may leave out.
    if (TexturedVertex* v = Textured(kPrimPointList, 4))
        for (int i = 0; i < 4; ++i) Put(v[i], xs[i] + kOffset, ys[i] + kOffset, colour);
}

void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    ColourVertex* v = Colour(kPrimLineList, 2);
    if (v == nullptr) return;
    Put(v[0], x1 + kOffset, y1 + kOffset, c1);
    Put(v[1], x2 + kOffset, y2 + kOffset, c2);
}

// Builds a quad by moving both ends sideways by half the width along the line's perpendicular
// (-px, py). For (0,0) to (10,0) with width 4, h is 2, px is 0 and py is 2, so after the offset
// the quad covers x 1 to 11 and y -1 to 3.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line without length has no direction, and the next step would divide by zero.
    if (length == 0.0f) return;
    const float h = width / 2, px = (y2 - y1) * h / length, py = (x2 - x1) * h / length;
    ColourVertex* v = Colour(kPrimTriangleFan, 4);
    if (v == nullptr) return;
    Put(v[0], x1 - px + kOffset, y1 + py + kOffset, c1);
    Put(v[1], x2 - px + kOffset, y2 + py + kOffset, c2);
    Put(v[2], x2 + px + kOffset, y2 - py + kOffset, c2);
    Put(v[3], x1 + px + kOffset, y1 - py + kOffset, c1);
}

// The outline takes a fourth vertex, a copy of the first, because a line strip does not close
// itself.
void Triangle(const float (&x)[3], const float (&y)[3], const uint32_t (&c)[3], bool outline) {
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
    if (v == nullptr) return;
    for (int i = 0; i < 3; ++i) Put(v[i], x[i] + kOffset, y[i] + kOffset, c[i]);
    if (outline) Put(v[3], x[0] + kOffset, y[0] + kOffset, c[0]);
}

}  // namespace

void GR_InitCircleTable() { GR_Draw_SetCirclePrecision(24); }
const float* GR_CircleTable() { return s_circle; }

void GR_Draw_SetCirclePrecision(int32_t n) {
    // The multiple of 4 matters to GR_Draw_RoundRectEx, which cuts the table into quarters at n /
    // 4, n / 2 and 3 * n / 4. A request for 30 gives 28.
    s_precision = std::clamp(n, 4, kMaxPrecision) / 4 * 4;
    for (int32_t i = 0; i <= s_precision; ++i) {
        const float angle = 2.0f * kPi * float(i) / float(s_precision);
        s_circle[i * 2] = std::cos(angle);
        s_circle[i * 2 + 1] = std::sin(angle);
    }
}
int32_t GR_Draw_GetCirclePrecision() { return s_precision; }

void GR_Draw_SetColour(uint32_t colour) { g_DrawState.colour = WithAlpha(colour); }
// Alpha is kept twice, as a float and as the top byte of the colour word. Both must change
// together, since the shapes here read the byte.
void GR_Draw_SetAlpha(float alpha) {
    if (std::isnan(alpha)) alpha = 0.0f;  // a NaN byte would be undefined
    g_DrawState.alpha = std::clamp(alpha, 0.0f, 1.0f);
    g_DrawState.colour = (g_DrawState.colour & 0xFFFFFF) | AlphaOf(alpha) << 24;
}
uint32_t GR_Draw_GetColour() { return g_DrawState.colour; }
// Derived from the byte and not from the stored float, so the value set may come back slightly
// different: a byte of 128 reads as about 0.502.
float GR_Draw_GetAlpha() { return float(AlphaByte()) / 255.0f; }
// Red goes in the lowest byte, so 255, 128, 0 gives 0x0080FF. Components are masked, not clamped:
// 256 wraps to 0.
uint32_t GR_MakeColourRGB(int32_t r, int32_t g, int32_t b) {
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) { GR_Draw_Clear((colour & 0xFFFFFF) | AlphaOf(alpha) << 24); }

void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, g_DrawState.colour & 0xFFFFFF); }
void GR_Draw_PointColour(float x, float y, uint32_t colour) {
    if (ColourVertex* v = Colour(kPrimPointList, 1)) Put(v[0], x + kOffset, y + kOffset, WithAlpha(colour));
}
void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    Line(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour);
}
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    Line(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2));
}
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    WideLine(x1, y1, x2, y2, width, WithAlpha(c1), WithAlpha(c2));
}

// Draws the shaft, then a filled head whose tip is the end point. For (0,0) to (30,0) with size 9,
// dx is 9 and dy is 0, so the head's base corners are (21,3) and (21,-3), before Triangle adds its
// offset.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (length == 0.0f) return;
    // The head is never longer than the line itself.
    const float s = std::min(length, size), dx = (x2 - x1) * s / length, dy = (y2 - y1) * s / length;
    GR_Draw_Line(x1, y1, x2, y2);
    const uint32_t c = g_DrawState.colour;
    Triangle({x2 - dx - dy / 3, x2, x2 - dx + dy / 3}, {y2 - dy + dx / 3, y2, y2 - dy - dx / 3}, {c, c, c}, false);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    Rectangle(x1, y1, x2, y2, g_DrawState.colour, outline);
}

// The colours go clockwise from the top left on screen: c1 top left, c2 top right, c3 bottom
// right, c4 bottom left. They belong to the sorted corners, so swapping coordinates does not move
// a colour along with its point.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline) {
    float l = x1, t = y1, r = x2 + 1, b = y2 + 1;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Whole right and bottom edges are pushed slightly further: x2 = 20 becomes 21 and then 21.01,
    // while 20.5 stays at 21.5.
    if (IsWhole(r)) r += 0.01f;
    if (IsWhole(b)) b += 0.01f;
    // The same five vertices serve both kinds. The last repeats the first, which closes the strip
    // and adds only an empty triangle to the fan.
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
    if (v == nullptr) return;
    Put(v[0], l, t, WithAlpha(c1)), Put(v[1], r, t, WithAlpha(c2)), Put(v[2], r, b, WithAlpha(c3));
    Put(v[3], l, b, WithAlpha(c4)), Put(v[4], l, t, WithAlpha(c1));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = g_DrawState.colour;
    Triangle({x1, x2, x3}, {y1, y2, y3}, {c, c, c}, outline);
}
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline) {
    Triangle({x1, x2, x3}, {y1, y2, y3}, {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3)}, outline);
}

// The ellipse is fitted to the box between the two corners. Radii use absolute values, so the
// corners may come in either order. An outline uses the edge colour alone.
void GR_Draw_EllipseEx(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    const float cx = (x1 + x2) / 2 + 1, cy = (y1 + y2) / 2 + 1, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int32_t n = s_precision;
    const auto point = [&](int32_t i, float& x, float& y) {
        x = cx + s_circle[i * 2] * rx;
        y = cy + s_circle[i * 2 + 1] * ry;
    };
    float x = 0, y = 0;
    if (outline) {
        TexturedVertex* v = Textured(kPrimLineStrip, n + 1);
        if (v == nullptr) return;
        for (int32_t i = 0; i <= n; ++i) point(i, x, y), Put(v[i], x, y, edge);
        return;
    }
    // One separate triangle per segment, each with its own copy of the centre: 24 segments take 72
    // vertices.
    TexturedVertex* v = Textured(kPrimTriangleList, 3 * n);
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i, v += 3) {
        Put(v[0], cx, cy, centre);
        point(i, x, y), Put(v[1], x, y, edge);
        point(i + 1, x, y), Put(v[2], x, y, edge);
    }
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
    GR_Draw_EllipseEx(x - r, y - r, x + r, y + r, g_DrawState.colour, g_DrawState.colour, outline);
}
void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
    GR_Draw_EllipseEx(x - r, y - r, x + r, y + r, WithAlpha(c1), WithAlpha(c2), outline);
}
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseEx(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
    GR_Draw_EllipseEx(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

// rx and ry are the full width and height of the corner ellipses, not their radii, as the halving
// below shows. With a width of 100 and rx of 20, bx is 50 - 10 = 40, and an arc reaching 10
// further ends at the half width of 50.
void GR_Draw_RoundRectEx(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                         bool outline) {
    const float cx = (x1 + x2) / 2 + 1, cy = (y1 + y2) / 2 + 1;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // Capping at the box size keeps bx and by from going negative. At the cap the straight edges
    // vanish and the shape becomes an ellipse.
    const float cw = std::min(w, rx), ch = std::min(h, ry);
    const float bx = w / 2 - cw / 2, by = h / 2 - ch / 2;
    const int32_t n = s_precision;
    // One centre, four arcs of n / 4 + 1 points and one closing point: for n = 24 that is 1 + 28 +
    // 1 = 30.
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, n + 6);
    if (v == nullptr) return;
    int32_t at = 1;
    // Neighbouring arcs share a table index but have different offsets, and joining those two
    // points draws the straight edge between the corners.
    const struct {
        int32_t from, to;
        float ox, oy;
    } arcs[4] = {{0, n / 4, bx, by}, {n / 4, n / 2, -bx, by}, {n / 2, 3 * n / 4, -bx, -by}, {3 * n / 4, n, bx, -by}};
    for (const auto& arc : arcs)
        for (int32_t i = arc.from; i <= arc.to; ++i)
            Put(v[at++], cx + arc.ox + s_circle[i * 2] * cw / 2, cy + arc.oy + s_circle[i * 2 + 1] * ch / 2, edge);
    v[at] = v[1];
    // A strip has no use for a centre, so slot 0 doubles the first rim point and adds a segment of
    // no length.
    if (outline)
        v[0] = v[1];
    else
        Put(v[0], cx, cy, centre);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
    GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, g_DrawState.colour, g_DrawState.colour, outline);
}
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             bool outline) {
    // Sorted so that the nudge below widens the box at its right and bottom edges.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    GR_Draw_RoundRectEx(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

// Two triangles split along the diagonal make the bevel, light at the top left and dark at the
// bottom right, swapped when the button is down. The face must come last, as it covers all but a
// border of about two pixels.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = WithAlpha(up ? 0xFFFFFF : 0x808080), dark = WithAlpha(up ? 0x808080 : 0xFFFFFF);
    Triangle({x1, x2, x1}, {y1, y1, y2}, {light, light, light}, false);
    Triangle({x1, x2, x2}, {y2, y1, y2}, {dark, dark, dark}, false);
    Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, g_DrawState.colour, false);
}

// The health bar draws its back, bar and border as one-colour rectangles of the four-colour
// operation, whose edges (left and top on the corner, right and bottom one past) games line their
// own drawing up with.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
    const auto box = [](float l, float t, float r, float b, uint32_t colour, bool outline) {
        GR_Draw_RectangleColour(l, t, r, b, colour, colour, colour, colour, outline);
    };
    constexpr uint32_t kBorder = 0;  // black
    if (showBack) {
        box(x1, y1, x2, y2, back, false);
        if (showBorder) box(x1, y1, x2, y2, kBorder, true);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    // An empty bar leaves only the back and its border, and nothing at all when showBack is false.
    if (amount == 0) return;
    const float f = amount / 100;
    float l = x1, t = y1, r = x2, b = y2;
    // Picks the edge that moves while the opposite one stays fixed: 1 grows leftwards from the
    // right, 2 downwards, 3 upwards, others rightwards. From x 0 to 200 an amount of 25 puts r at
    // 50.
    switch (direction) {
        case 1: l = x2 - f * (x2 - x1); break;
        case 2: b = y1 + f * (y2 - y1); break;
        case 3: t = y2 - f * (y2 - y1); break;
        default: r = x1 + f * (x2 - x1); break;
    }
    // Both halves meet at midColour. An amount of 25 weighs minColour and midColour by 0.5, and 75
    // does the same for midColour and maxColour.
    const uint32_t colour = amount <= 50 ? GR_MergeColour(minColour, midColour, amount / 50)
                                         : GR_MergeColour(midColour, maxColour, (amount - 50) / 50);
    box(l, t, r, b, colour, false);
    // Drawn again because the bar has just covered part of the first border.
    if (showBorder) box(x1, y1, x2, y2, kBorder, true);
}

void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture) {
    TexturePageEntry* entry = nullptr;
    int32_t id = -1;
    if (texture >= 0) {
        entry = GR_TPE_FromHandle(texture);
        if (entry != nullptr) {
            id = entry->Get(kTpeTexture);
        } else if (GR_Texture_Exists(texture)) {
            id = texture;
        } else {
            // Neither a live id nor a handed-out page entry: never a pointer to follow.
            ErrorReport("Illegal texture supplied.", true);
            // Leaves before s_list is touched, so the previous list and its count stay as they
            // were.
            return;
        }
    }
    s_list.kind = kind;
    s_list.count = 0;
    s_list.texture = id;
    s_list.hasEntry = entry != nullptr;
    if (entry != nullptr) s_list.entry = *entry;
    const GPUTexture* gpu = GR_Texture_GetGPUTexture(id);
    s_list.pageWidth = gpu != nullptr && gpu->width > 0 ? gpu->width : 1;
    s_list.pageHeight = gpu != nullptr && gpu->height > 0 ? gpu->height : 1;
}

namespace {
// Maps 0..1 coordinates into the entry's area of its page. With a source x of 32, a source width
// of 64 and a page width of 256, u = 0.5 becomes (32 + 32) / 256 = 0.25. Without an entry the
// coordinates pass unchanged. Depth is taken now, so it can differ between vertices of one list.
void AddVertex(float x, float y, float u, float v, uint32_t colour, bool textured) {
    if (s_list.count >= kListCapacity) return;
    if (textured && s_list.hasEntry) {
        u = (s_list.entry.Get(kTpeSourceX) + u * s_list.entry.Get(kTpeSourceWidth)) / float(s_list.pageWidth);
        v = (s_list.entry.Get(kTpeSourceY) + v * s_list.entry.Get(kTpeSourceHeight)) / float(s_list.pageHeight);
    }
    s_list.vertices[s_list.count++] = {u, v, colour, x, y, g_DrawState.depth};
}
}  // namespace

void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, 0, 0, g_DrawState.colour, false); }
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
    AddVertex(x, y, 0, 0, (colour & 0xFFFFFF) | AlphaOf(alpha) << 24, false);
}
void GR_Draw_VertexTexture(float x, float y, float u, float v) { AddVertex(x, y, u, v, g_DrawState.colour, true); }
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    AddVertex(x, y, u, v, (colour & 0xFFFFFF) | AlphaOf(alpha) << 24, true);
}

// The primitive count only decides whether there is enough to draw: a strip of two vertices gives
// 0 triangles and is skipped. The list is not cleared, so GR_Draw_PrimitiveCount keeps its value
// until the next list begins.
void GR_Draw_PrimitiveEnd() {
    const int32_t n = s_list.count;
    int32_t primitives = 0;
    switch (s_list.kind) {
        case kPrimPointList: primitives = n; break;
        case kPrimLineList: primitives = n / 2; break;
        case kPrimLineStrip: primitives = n - 1; break;
        case kPrimTriangleList: primitives = n / 3; break;
        case kPrimTriangleStrip:
        case kPrimTriangleFan: primitives = n - 2; break;
        default: return;
    }
    if (primitives < 1) return;
    auto* v = static_cast<TexturedVertex*>(
        VertexBuilderM_Alloc(s_list.kind, GR_Texture_GetGPUTexture(s_list.texture), sizeof(TexturedVertex), n));
    if (v != nullptr) std::copy(s_list.vertices, s_list.vertices + n, v);
}

int32_t GR_Draw_PrimitiveCount() { return s_list.count; }
