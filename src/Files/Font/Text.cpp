#include "Files/Font/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_Splash.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Colour.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Graphics/Device.h"
#include "Platform/Utf8.h"

namespace {

constexpr int32_t kNoWrap = 10000000;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// The debug overlay's bar for the plain and transformed draws (the colour forms are not timed).
constexpr uint32_t kTextMarkColour = 0x00FFFF00;
constexpr char kTextMarkName[] = "Text";

struct TextState {
    int32_t font = -1;
    int32_t halign = 0;  // 0 left, 1 centre, 2 right
    int32_t valign = 0;  // 0 top, 1 middle, 2 bottom
    std::unique_ptr<CFontCV> defaultFont;
    CFontCV* inUse = nullptr;  // the font of the running operation; the splitter measures with it
};
TextState s_text;

// One list reused by every call: text is split on the per-frame path.
TextLineList s_lines;

bool IsSpace(uint16_t c) { return c == ' '; }

void EnsureDefaultFont() {
    if (s_text.defaultFont != nullptr) return;
    s_text.defaultFont = std::make_unique<CFontCV>();
    if (g_GameHeader.isVersion2) s_text.defaultFont->CreateBuiltin();
    else s_text.defaultFont->CreateDebug();
}

int32_t Shift(uint16_t c) { return s_text.inUse != nullptr ? s_text.inUse->GetCharShift(c) : 0; }

void SplitNoWrap(TextLineList& list, size_t n) {
    std::vector<uint16_t>& b = list.buffer;
    uint16_t previousBreak = 0;
    size_t start = 0;
    while (start < n) {
        size_t i = start;
        while (i < n && b[i] != 13 && b[i] != 10) ++i;
        // The second half of a carriage return and line feed pair (either order) is no line.
        if (i == start && i < n &&
            ((b[i] == 10 && previousBreak == 13) || (b[i] == 13 && previousBreak == 10))) {
            previousBreak = 0;
            start = i + 1;
            continue;
        }
        previousBreak = i < n ? b[i] : 0;
        b[i] = 0;
        list.starts.push_back(start);
        start = i + 1;
    }
}

void SplitWrap(TextLineList& list, size_t n, int32_t wrap) {
    std::vector<uint16_t>& b = list.buffer;
    size_t start = 0;
    while (start < n) {
        size_t p = start;
        while (p < n && IsSpace(b[p])) ++p;  // drawn, never measured
        int64_t sum = 0;
        size_t stop = p;
        while (stop < n && b[stop] != 10 && sum < wrap) sum += Shift(b[stop++]);
        if (sum > wrap) --stop;  // the last character does not fit
        if (stop < n && b[stop] == 10) {
            b[stop] = 0;
            list.starts.push_back(start);
            start = stop + 1;
            continue;
        }
        if (stop == start) break;  // not one character fits: the rest gives no lines
        if (stop == p && p < n) {
            // Leading spaces, then a character wider than the wrap: it becomes a line of its own,
            // ended by a zero inserted after it, so the splitter moves on.
            b.insert(b.begin() + std::ptrdiff_t(p + 1), uint16_t(0));
            ++n;
            list.starts.push_back(start);
            start = p + 2;
            continue;
        }
        if (stop < n && !IsSpace(b[stop])) {
            // Back to a space after the line's start, the leading ones included: before a word
            // wider than the wrap the line keeps at most one of them.
            size_t k = stop;
            while (k > start && !IsSpace(b[k])) --k;
            if (k > start) {
                stop = k;
            } else {
                // One word wider than the wrap: a space is inserted so it continues on the next line.
                b.insert(b.begin() + std::ptrdiff_t(stop), uint16_t(' '));
                ++n;
            }
        }
        size_t end = stop;
        while (end > start && IsSpace(b[end - 1])) --end;
        if (end > start) {
            b[end] = 0;
            list.starts.push_back(start);
            start = end + 1;
        } else {
            start = stop + 1;
        }
    }
}

// Colour word with the alpha byte: trunc(alpha x 255) clamped to 0..255.
uint32_t WithAlpha(uint32_t colour, float alpha) {
    float a = alpha * 255.0f;
    const uint32_t a8 = !(a >= 0.0f) ? 0u : a >= 256.0f ? 255u : std::min<uint32_t>(255u, static_cast<uint32_t>(a));
    return (colour & 0xFFFFFFu) | a8 << 24;
}

uint32_t Corner(uint32_t colour, int corner) {
    if (!g_DrawState.cornerIds) return colour;
    static constexpr uint32_t kBits[4] = {0x000000, 0x000001, 0x010000, 0x010001};
    return (colour & ~0x010001u) | kBits[corner];
}

// The quad of one glyph from its four corners (top-left, top-right, bottom-right, bottom-left),
// as two triangles TL TR BR, BR BL TL. False when the batch gives no vertices.
bool QueueGlyph(GPUTexture* texture, const float (&cx)[4], const float (&cy)[4], float u0, float v0, float u1,
                float v1, const uint32_t (&colours)[4]) {
    return GR_Batch_TexturedQuad(texture, cx, cy, g_DrawState.depth, u0, v0, u1, v1, colours);
}

// The texture coordinates of a glyph: through the page entry the margin reaches past the glyph
// rectangle as the quad does.
void GlyphUV(const CFontCV& font, const CFontGlyph& g, float uf, float vf, float ex, float ey, float& u0, float& v0,
             float& u1, float& v1) {
    const float m = font.pageEntry != nullptr ? font.quadMargin : 0.0f;
    u0 = (ex + g.x - m) * uf, u1 = (ex + g.x + g.width + m) * uf;
    v0 = (ey + g.y - m) * vf, v1 = (ey + g.y + g.height + m) * vf;
}

// A glyph a FreeType font could not cache has nothing to sample.
bool Drawable(const CFontCV& font, const CFontGlyph& g) { return !font.IsFreeType() || g.x >= 0; }

// Queues a line's glyphs; rotated by angle (degrees) when it is 0.001 or more.
void DrawGlyphs(CFontCV& font, float x, float y, const uint16_t* line, float sx, float sy, float angle,
                uint32_t colour, float alpha) {
    if (line == nullptr || *line == 0) return;
    const uint32_t word = WithAlpha(colour, alpha);
    const uint32_t colours[4] = {Corner(word, 0), Corner(word, 1), Corner(word, 2), Corner(word, 3)};
    const bool turned = std::fabs(angle) >= 0.001f;
    const float rad = angle * kDegreesToRadians, sn = turned ? std::sin(rad) : 0.0f, cs = turned ? std::cos(rad) : 1.0f;
    if (font.IsSpriteFont()) {
        const CSprite* sprite = Sprite_Get(font.sprite);
        for (; *line != 0; ++line) {
            const CFontGlyph* g = font.FindGlyph(*line);
            if (g == nullptr) continue;
            if (*line != ' ' && sprite != nullptr)
                SpriteDraw(sprite, g->width, x + g->offset * sx * cs, y - g->offset * sx * sn, sx, sy, turned ? angle : 0.0f,
                           colour & 0xFFFFFFu, alpha);
            x += g->shift * sx * cs, y -= g->shift * sx * sn;
        }
        return;
    }
    const float m = font.quadMargin;
    for (; *line != 0; ++line) {
        CFontGlyph* g = font.FindGlyph(*line);
        if (g == nullptr) continue;
        float uf = 0, vf = 0, ex = 0, ey = 0;
        // Looked up after FindGlyph: the lookup may have just made the glyph resident.
        GPUTexture* texture = font.DrawTexture(uf, vf, ex, ey);
        if (texture != nullptr && Drawable(font, *g)) {
            float u0, v0, u1, v1;
            GlyphUV(font, *g, uf, vf, ex, ey, u0, v0, u1, v1);
            float cx[4], cy[4];
            if (!turned) {
                const float left = x + g->offset * sx - m, right = x + g->offset * sx + g->width * sx + m;
                const float top = y - m, bottom = y + g->height * sy + m;
                cx[0] = left, cx[1] = right, cx[2] = right, cx[3] = left;
                cy[0] = top, cy[1] = top, cy[2] = bottom, cy[3] = bottom;
            } else {
                const float ox = x + g->offset * sx * cs, oy = y - g->offset * sx * sn;
                const float wx = g->width * sx * cs, wy = -g->width * sx * sn;
                const float hx = g->height * sy * sn, hy = g->height * sy * cs;
                cx[0] = ox - m, cy[0] = oy - m;
                cx[1] = ox + wx - m, cy[1] = oy + wy - m;
                cx[2] = ox + wx + hx + m, cy[2] = oy + wy + hy + m;
                cx[3] = ox + hx + m, cy[3] = oy + hy + m;
            }
            if (!QueueGlyph(texture, cx, cy, u0, v0, u1, v1, colours)) return;
        }
        x += g->shift * sx * cs, y -= g->shift * sx * sn;
    }
}

// A line in a four-corner gradient across its width; page glyphs through the general draws.
void DrawGlyphsColour(CFontCV& font, float x, float y, const uint16_t* line, float sx, float sy, float angle,
                      bool transformed, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (line == nullptr || *line == 0) return;
    const int32_t width = font.GetTextWidth(line);
    const float rad = angle * kDegreesToRadians, sn = std::sin(rad), cs = std::cos(rad);
    // A line of zero-shift glyphs has no width to spread the gradient over: it takes the left colours.
    const auto fraction = [width](int32_t s) { return width != 0 ? float(s) / float(width) : 0.0f; };
    const auto merge = [](uint32_t a, uint32_t b, float f) {
        return static_cast<uint32_t>(Colour_Merge(static_cast<int32_t>(a), static_cast<int32_t>(b), f));
    };
    const CSprite* sprite = font.IsSpriteFont() ? Sprite_Get(font.sprite) : nullptr;
    int32_t sum = 0;
    for (; *line != 0; ++line) {
        CFontGlyph* g = font.FindGlyph(*line);
        if (g == nullptr) continue;
        const float f0 = fraction(sum), f1 = fraction(sum + g->shift);
        const uint32_t tl = merge(c1, c2, f0), tr = merge(c1, c2, f1), br = merge(c4, c3, f1), bl = merge(c4, c3, f0);
        const float gx = transformed ? x + g->offset * sx * cs : x + (font.IsSpriteFont() ? g->offset * sx : g->offset);
        const float gy = transformed ? y - g->offset * sx * sn : y;
        if (font.IsSpriteFont()) {
            if (*line != ' ' && sprite != nullptr)
                sprite->DrawGeneral(g->width, 0, 0, float(sprite->width), float(sprite->height), gx, gy, sx, sy,
                                    transformed ? angle : 0.0f, tl, tr, br, bl, alpha);
        } else if (Drawable(font, *g)) {
            const float a = transformed ? rad : 0.0f;
            if (font.pageEntry != nullptr)
                GR_TPE_DrawGeneral(font.pageEntry, g->x, g->y, g->width, g->height, gx, gy, sx, sy, a, tl, tr, br, bl, alpha);
            else
                GR_Texture_DrawGeneral(font.texture, g->x, g->y, g->width, g->height, gx, gy, sx, sy, a, tl, tr, br, bl,
                                       alpha);
        }
        sum += g->shift;
        if (transformed) x += g->shift * sx * cs, y -= g->shift * sx * sn;
        else x += font.IsSpriteFont() ? g->shift * sx : g->shift;
    }
}

// The font, its lines and the separation of one operation.
struct Layout {
    CFontCV* font;
    int32_t separation;
};
Layout Prepare(const char* text, int32_t separation, int32_t wrap) {
    CFontCV* font = Text_FontInUse();
    Text_SplitLines(text, wrap, s_lines);
    return {font, separation < 0 ? (font != nullptr ? font->GetHeight() : 0) : separation};
}

// Separations times line counts in the 32 bits the layout works in: a script's huge separation
// wraps around, as it always has, instead of overflowing.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

int32_t HorizontalOffset(int32_t width) {
    return s_text.halign == 1 ? -(width / 2) : s_text.halign == 2 ? -width : 0;
}

void DrawPlain(float x, float y, const char* text, int32_t separation, int32_t wrap, bool gradient, uint32_t c1,
               uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const Layout l = Prepare(text, separation, wrap);
    if (l.font == nullptr) return;
    const auto count = static_cast<int32_t>(s_lines.Count());
    const int32_t height = Wrapped(int64_t{count} * l.separation);
    if (s_text.valign == 1)
        y -= static_cast<float>(height / 2);
    else if (s_text.valign == 2)
        y -= static_cast<float>(height);
    for (size_t i = 0; i < s_lines.Count(); ++i, y += l.separation) {
        const uint16_t* line = s_lines.Line(i);
        if (*line == 0) continue;
        const float lx = x + HorizontalOffset(l.font->GetTextWidth(line));
        if (gradient) DrawGlyphsColour(*l.font, lx, y, line, l.font->xScale, l.font->yScale, 0, false, c1, c2, c3, c4, alpha);
        else DrawGlyphs(*l.font, lx, y, line, l.font->xScale, l.font->yScale, 0, GR_Draw_GetColour(), GR_Draw_GetAlpha());
    }
}

void DrawTurned(float x, float y, const char* text, int32_t separation, int32_t wrap, float xs, float ys, float angle,
                bool gradient, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const Layout l = Prepare(text, separation, wrap);
    if (l.font == nullptr) return;
    const float rad = angle * kDegreesToRadians, sn = std::sin(rad), cs = std::cos(rad);
    const float dx = sn * ys * l.separation, dy = cs * ys * l.separation;
    const auto count = static_cast<float>(s_lines.Count());
    if (s_text.valign == 1) x -= count * dx * 0.5f, y -= count * dy * 0.5f;
    else if (s_text.valign == 2) x -= count * dx, y -= count * dy;
    for (size_t i = 0; i < s_lines.Count(); ++i, x += dx, y += dy) {
        const uint16_t* line = s_lines.Line(i);
        if (*line == 0) continue;
        const float w = static_cast<float>(l.font->GetTextWidth(line));
        const float o = s_text.halign == 1 ? -(w * xs * 0.5f) : s_text.halign == 2 ? -(w * xs) : 0.0f;
        const float lx = x + o * cs, ly = y - o * sn;
        if (gradient) DrawGlyphsColour(*l.font, lx, ly, line, xs, ys, angle, true, c1, c2, c3, c4, alpha);
        else DrawGlyphs(*l.font, lx, ly, line, xs, ys, angle, GR_Draw_GetColour(), GR_Draw_GetAlpha());
    }
}

// draw_highscore's rows: the current font, default separation, no wrapping.
const HighScoreTextDrawer kHighScoreDrawer = {
    [](float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); },
    [](const char* text) { return static_cast<float>(GR_Text_Width(text, -1, -1)); },
};

}  // namespace

void Text_SplitLines(const char* text, int32_t wrap, TextLineList& list) {
    list.buffer.clear();
    list.starts.clear();
    if (text == nullptr) return;
    // The hash line breaks of older games are rewritten in a copy: the caller's text stays as given.
    std::string copy(text);
    const int32_t count = Support_ConvertHashNewlines(copy.data(), g_GameHeader.isVersion2);
    const char* p = copy.c_str();
    const char* end = p + std::strlen(p);
    for (int32_t i = 0; i < count && p < end; ++i) list.buffer.push_back(Utf8Next(p, end));
    const size_t n = list.buffer.size();
    list.buffer.push_back(0);
    if (wrap < 0) wrap = kNoWrap;
    if (wrap == kNoWrap) SplitNoWrap(list, n);
    else SplitWrap(list, n, wrap);
}

CFontCV* Text_FontInUse() {
    CFontCV* font = Font_Get(s_text.font);
    if (font == nullptr) {
        EnsureDefaultFont();
        font = s_text.defaultFont.get();
    }
    s_text.inUse = font;
    return font;
}

void GR_Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        s_text.font = font;
        return;
    }
    EnsureDefaultFont();
    s_text.font = -1;
}
int32_t GR_Text_GetFont() { return s_text.font; }
void GR_Text_SetHAlign(int32_t align) { s_text.halign = align >= 0 && align <= 2 ? align : 0; }
void GR_Text_SetVAlign(int32_t align) { s_text.valign = align >= 0 && align <= 2 ? align : 0; }
int32_t GR_Text_GetHAlign() { return s_text.halign; }
int32_t GR_Text_GetVAlign() { return s_text.valign; }

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrap) {
    const DebugOverlayMark mark(kTextMarkColour, kTextMarkName);
    DrawPlain(x, y, text, separation, wrap, false, 0, 0, 0, 0, 0);
}
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrap, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawPlain(x, y, text, separation, wrap, true, c1, c2, c3, c4, alpha);
}
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrap, float xscale,
                             float yscale, float angle) {
    const DebugOverlayMark mark(kTextMarkColour, kTextMarkName);
    DrawTurned(x, y, text, separation, wrap, xscale, yscale, angle, false, 0, 0, 0, 0, 0);
}
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrap,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
    DrawTurned(x, y, text, separation, wrap, xscale, yscale, angle, true, c1, c2, c3, c4, alpha);
}

int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrap) {
    const Layout l = Prepare(text, separation, wrap);
    if (l.font == nullptr || s_lines.Count() == 0) return 0;
    // The widest line as it measures, below 0 too: a sprite font made with no characters gives
    // its space a shift of -999.
    int32_t widest = l.font->GetTextWidth(s_lines.Line(0));
    for (size_t i = 1; i < s_lines.Count(); ++i) widest = std::max(widest, l.font->GetTextWidth(s_lines.Line(i)));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrap) {
    const Layout l = Prepare(text, separation, wrap);
    if (l.font == nullptr || s_lines.Count() == 0) return 0;
    return Wrapped(l.font->GetHeight() + int64_t{l.separation} * (static_cast<int64_t>(s_lines.Count()) - 1));
}

void Text_ResetState() {
    s_text.font = -1;
    s_text.halign = s_text.valign = 0;
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(1.0f);
}

void Text_Shutdown() {
    s_text.defaultFont.reset();
    s_text.inUse = nullptr;
    Text_ResetState();
}

void GR_Text_Free() { Text_Shutdown(); }

const HighScoreTextDrawer* Text_HighScoreDrawer() { return &kHighScoreDrawer; }
