// The drawing built-ins: shapes, primitive lists, pixel reads, sprite frames and backgrounds.
#include "Files/Function/Function_GraphicsDraw.h"

#include <climits>
#include <cstdio>
#include <cmath>

#include "Files/Background/Background.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Colour.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Turns script calls into calls on the graphics layer and on sprite, background and path objects.
// A built-in converts its arguments into locals, then makes the draw call; those that name a
// resource look it up first and, when it is missing, report that and draw nothing. Sprite
// built-ins mostly share CheckSpriteArgs, which also settles the frame, and the background ones
// share BackgroundArg, which picks the resource kind by game format. No state is kept here between
// calls: a primitive list spans several built-ins, so its begin, vertices and end must come from
// the script in that order.
constexpr uint32_t kNoTint = 0xFFFFFF;
// Both radii of the rounded rectangles whose built-ins take none; the Ext forms read theirs from
// the arguments.
constexpr float kRoundRectRadius = 10.0f;

// Callers read into named locals first because C++ leaves the order in which call arguments are
// evaluated open. With at most one read left inside the final call, the conversions run in a fixed
// order; keep that when adding a parameter.
float F(RValue* args, int32_t i) { return ZVGetFloat(args, i); }
// The cast keeps the bit pattern, so -1 becomes 0xFFFFFFFF. The top byte is not cleared here; a
// caller that needs a plain 24-bit colour masks it itself, as F_DrawRectangleColour does.
uint32_t C(RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }

// The outline flag is read two ways and scripts see the difference: most shapes take it as a
// boolean (above 0.5), draw_triangle and draw_roundrect_ext as any value above 0.
bool OutlineBool(RValue* args, int32_t i) { return ZVGetBool(args, i); }
// A flag of 0.3 gives an outline here but a filled shape through OutlineBool. Zero, negative
// numbers and NaN all mean filled, so swapping the two helpers changes what existing scripts draw.
bool OutlinePositive(RValue* args, int32_t i) { return ZVGetFloat(args, i) > 0.0f; }



// The sprite and frame of argument 0 and 1; a negative frame is the calling instance's current
// one. Null, reported, for a sprite that does not exist.
const CSprite* CheckSpriteArgs(CInstance* self, RValue* args, int32_t& frame) {
    // The frame is read before the sprite index, and it is stored even when the sprite turns out
    // not to exist; callers use it only after testing the returned pointer.
    frame = ZVGetInt32(args, 1);
    // Any negative number asks for the current frame, not just -1: with image_index 2.7, a frame
    // of -3 becomes 2. The replacement may itself be negative when image_index is, and it is
    // passed on as it stands.
    if (frame < 0) frame = Graphics_CurrentFrame(self);
    const int32_t index = ZVGetInt32(args, 0);
    // On this path nothing past argument 1 has been read, and the caller has to return at once on
    // the null it gets.
    if (!Sprite_Exists(index)) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    return Sprite_Get(index);
}

// Vector and skeleton sprites cannot be drawn in part or onto corners: reported, nothing drawn.
bool RefusesKind(const CSprite* sprite, const char* builtin) {
    // Bitmap sprites are the one kind let through. Of the rest, anything that is not a vector
    // sprite is reported as skeleton based, so a new sprite kind would get that wording too.
    if (sprite->kind == kSpriteKindBitmap) return false;
    const char* what = sprite->kind == kSpriteKindVector ? "vector sprites" : "skeleton based sprites";
    char text[128];
    // snprintf cuts the text at 127 characters plus the terminator. The longest message built from
    // the names passed in this file, for draw_sprite_part_ext and skeleton sprites, has 62.
    std::snprintf(text, sizeof text, "%s: not supported for %s", builtin, what);
    ErrorReport(text, false);
    // True means refused and already reported: the caller returns without drawing or reporting
    // again.
    return true;
}

// In newer-format games the background built-ins draw frame 0 of a sprite; in older games a
// background. Exactly one of the two comes back; both null (reported) when there is none.
struct BackgroundTarget {
    // Both start as null, so the one that BackgroundArg does not look up stays null and callers
    // can choose the draw by testing the pointers.
    const CSprite* sprite = nullptr;
    const CBackground* background = nullptr;
};
// The game format alone decides which table the index refers to, with no fallback to the other:
// index 5 is sprite 5 in a newer-format game and background 5 in an older one. The report for a
// missing resource is made here, so callers only test for both null and return.
BackgroundTarget BackgroundArg(RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    BackgroundTarget target;
    if (g_GameHeader.isVersion2)
        target.sprite = Sprite_Get(index);
    else
        target.background = Background_Get(index);
    if (target.sprite == nullptr && target.background == nullptr)
        ErrorReport("Trying to draw non-existing background.", false);
    return target;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shapes.

BUILTIN(F_DrawClear) { GR_Draw_Clear(C(args, 0) | 0xFF000000u); }

// Unlike F_DrawClear, which forces the top byte to 255, this passes the colour unchanged and hands
// the alpha over as a separate number.
BUILTIN(F_DrawClearAlpha) {
    const uint32_t colour = C(args, 0);
    GR_Draw_ClearAlpha(colour, F(args, 1));
}

BUILTIN(F_DrawPoint) {
    const float x = F(args, 0), y = F(args, 1);
    GR_Draw_Point(x, y);
}

// The colour comes from the script for this one point; F_DrawPoint passes none.
BUILTIN(F_DrawPointColour) {
    const float x = F(args, 0), y = F(args, 1);
    GR_Draw_PointColour(x, y, C(args, 2));
}

BUILTIN(F_DrawLine) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    GR_Draw_Line(x1, y1, x2, y2);
}

// One colour for each end, c1 with the first point and c2 with the second.
BUILTIN(F_DrawLineColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const uint32_t c1 = C(args, 4), c2 = C(args, 5);
    GR_Draw_LineColour(x1, y1, x2, y2, c1, c2);
}

BUILTIN(F_DrawLineWidth) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), width = F(args, 4);
    GR_Draw_LineWidth(x1, y1, x2, y2, width);
}

// The width sits before the colours, so they are arguments 5 and 6 here but 4 and 5 in
// F_DrawLineColour.
BUILTIN(F_DrawLineWidthColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), width = F(args, 4);
    const uint32_t c1 = C(args, 5), c2 = C(args, 6);
    GR_Draw_LineWidthColour(x1, y1, x2, y2, width, c1, c2);
}

BUILTIN(F_DrawRectangle) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    GR_Draw_Rectangle(x1, y1, x2, y2, OutlineBool(args, 4));
}

BUILTIN(F_DrawRectangleColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    // Only the low 24 bits are kept, so a script value with a top byte cannot carry it into the
    // corners: 0xFF0000FF becomes 0x0000FF, and -1 becomes 0xFFFFFF.
    const uint32_t c1 = C(args, 4) & 0xFFFFFFu, c2 = C(args, 5) & 0xFFFFFFu, c3 = C(args, 6) & 0xFFFFFFu,
                   c4 = C(args, 7) & 0xFFFFFFu;
    GR_Draw_RectangleColour(x1, y1, x2, y2, c1, c2, c3, c4, OutlineBool(args, 8));
}

// Shares GR_Draw_RoundRect with the Ext form but reads its outline flag as a boolean, so a flag of
// 0.3 is filled here and outlined there.
BUILTIN(F_DrawRoundRect) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    GR_Draw_RoundRect(x1, y1, x2, y2, kRoundRectRadius, kRoundRectRadius, OutlineBool(args, 4));
}

BUILTIN(F_DrawRoundRectExt) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), rx = F(args, 4), ry = F(args, 5);
    GR_Draw_RoundRect(x1, y1, x2, y2, rx, ry, OutlinePositive(args, 6));
}

BUILTIN(F_DrawRoundRectColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const uint32_t c1 = C(args, 4), c2 = C(args, 5);
    GR_Draw_RoundRectColour(x1, y1, x2, y2, kRoundRectRadius, kRoundRectRadius, c1, c2, OutlineBool(args, 6));
}

// The flag is a boolean here although F_DrawRoundRectExt takes any value above 0; the two Ext
// forms differ on purpose of compatibility only in values between 0 and 0.5.
BUILTIN(F_DrawRoundRectColourExt) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), rx = F(args, 4), ry = F(args, 5);
    const uint32_t c1 = C(args, 6), c2 = C(args, 7);
    GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, c1, c2, OutlineBool(args, 8));
}

BUILTIN(F_DrawTriangle) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), x3 = F(args, 4), y3 = F(args, 5);
    // Any flag above 0 outlines the triangle, while the coloured form below needs more than 0.5.
    GR_Draw_Triangle(x1, y1, x2, y2, x3, y3, OutlinePositive(args, 6));
}

BUILTIN(F_DrawTriangleColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), x3 = F(args, 4), y3 = F(args, 5);
    // One colour for each corner, in the order of the points.
    const uint32_t c1 = C(args, 6), c2 = C(args, 7), c3 = C(args, 8);
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c1, c2, c3, OutlineBool(args, 9));
}

BUILTIN(F_DrawCircle) {
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    GR_Draw_Circle(x, y, r, OutlineBool(args, 3));
}

BUILTIN(F_DrawCircleColour) {
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    // Two colours for the whole circle, not one for each point as with lines and triangles.
    const uint32_t c1 = C(args, 3), c2 = C(args, 4);
    GR_Draw_CircleColour(x, y, r, c1, c2, OutlineBool(args, 5));
}

// Takes two corner points, where F_DrawCircle takes one point and a radius.
BUILTIN(F_DrawEllipse) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    GR_Draw_Ellipse(x1, y1, x2, y2, OutlineBool(args, 4));
}

BUILTIN(F_DrawEllipseColour) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const uint32_t c1 = C(args, 4), c2 = C(args, 5);
    GR_Draw_EllipseColour(x1, y1, x2, y2, c1, c2, OutlineBool(args, 6));
}

BUILTIN(F_DrawArrow) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), size = F(args, 4);
    GR_Draw_Arrow(x1, y1, x2, y2, size);
}

BUILTIN(F_DrawButton) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    GR_Draw_Button(x1, y1, x2, y2, ZVGetBool(args, 4));
}

BUILTIN(F_DrawHealthbar) {
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), amount = F(args, 4);
    const uint32_t back = C(args, 5);
    // The end colours stay signed for Colour_Merge and are cast only for the draw call, which
    // keeps their bits.
    const int32_t minColour = ZVGetInt32(args, 6), maxColour = ZVGetInt32(args, 7), direction = ZVGetInt32(args, 8);
    const bool showBack = ZVGetBool(args, 9);
    // The script gives only the two end colours. The middle one is their even mix, so the bar is
    // drawn from three: minimum, halfway and maximum.
    const int32_t middle = Colour_Merge(minColour, maxColour, 0.5f);
    GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, static_cast<uint32_t>(minColour), static_cast<uint32_t>(middle),
                      static_cast<uint32_t>(maxColour), direction, showBack, ZVGetBool(args, 10));
}

BUILTIN(F_DrawPath) {
    const int32_t index = ZVGetInt32(args, 0);
    // Tested first because the result of Path_Get is dereferenced below without a null check.
    if (!Path_Exists(index)) {
        ErrorReport("Trying to drawn non-existing path.", false);
        return;
    }
    // The position is read even for an absolute path, which then ignores it: x 100, y 50 with the
    // flag set calls Draw with 0, 0.
    const float x = F(args, 1), y = F(args, 2);
    const bool absolute = ZVGetBool(args, 3);
    // An absolute path is drawn where it is.
    Path_Get(index)->Draw(absolute ? 0.0f : x, absolute ? 0.0f : y, absolute);
}

// The -1 stands where F_DrawPrimitiveBeginTexture passes its texture: this list has none.
BUILTIN(F_DrawPrimitiveBegin) { GR_Draw_PrimitiveBegin(ZVGetInt32(args, 0), -1); }

BUILTIN(F_DrawPrimitiveBeginTexture) {
    const int32_t kind = ZVGetInt32(args, 0);
    // Graphics_TextureArg accepts a number or a pointer and yields an id or page-entry handle, so
    // a bad script value names no texture instead of being followed as an address.
    GR_Draw_PrimitiveBegin(kind, Graphics_TextureArg(args, 1));
}

// Takes no arguments: the kind, the texture and the vertices were all handed to the graphics layer
// by the earlier calls.
BUILTIN(F_DrawPrimitiveEnd) { GR_Draw_PrimitiveEnd(); }

BUILTIN(F_DrawVertex) {
    const float x = F(args, 0), y = F(args, 1);
    GR_Draw_Vertex(x, y);
}

// Colour and alpha belong to this vertex alone, so they can differ from one vertex of a list to
// the next.
BUILTIN(F_DrawVertexColour) {
    const float x = F(args, 0), y = F(args, 1);
    const uint32_t colour = C(args, 2);
    GR_Draw_VertexColour(x, y, colour, F(args, 3));
}

BUILTIN(F_DrawVertexTexture) {
    const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
    GR_Draw_VertexTexture(x, y, u, v);
}

// The texture coordinates come before the colour, which moves colour and alpha to arguments 4 and
// 5, from 2 and 3 in F_DrawVertexColour.
BUILTIN(F_DrawVertexTextureColour) {
    const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
    const uint32_t colour = C(args, 4);
    GR_Draw_VertexTextureColour(x, y, u, v, colour, F(args, 5));
}

BUILTIN(F_DrawGetPixelExt) {
    const float roomX = F(args, 0), roomY = F(args, 1);
    int32_t x = 0, y = 0;
    // Through a view the position comes out in the ports' coordinates, without one still in the
    // room's: either is then placed where the room draw showed it in the window.
    if (Window_RoomToWindowCoords(g_RunScalars.viewCurrent, roomX, roomY, x, y))
        Window_PortToWindowPixel(x, y, x, y);
    else
        Window_RoomToImagePixel(x, y, x, y);
    // The whole pixel value is returned, top byte included; a double holds every 32-bit number
    // exactly, so no bit is lost.
    RValue_SetReal(result, GR_D3D_GetPixel(x, y));
}

BUILTIN(F_DrawGetPixel) {
    // Uses result as scratch space: the full pixel value is stored there first and replaced below.
    F_DrawGetPixelExt(result, self, other, argc, args);
    // Removes the top byte, so 0xFF112233 comes back as 0x112233, or 1122867. The conversion is to
    // an unsigned number because a pixel with a high top byte exceeds the signed 32-bit range.
    RValue_SetReal(result, Number_TruncU32(result->real) & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Sprites.

BUILTIN(F_DrawSelf) {
    // Without a calling instance there is nothing to draw, and this case is not reported, unlike a
    // missing sprite.
    if (self == nullptr) return;
    const CSprite* sprite = Sprite_Get(self->i_spriteindex);
    if (sprite == nullptr) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return;
    }
    // The earlier value is saved instead of assuming null, so a draw made while another instance
    // is being drawn leaves that one in place afterwards.
    CInstance* const previous = g_InstanceBeingDrawn;
    g_InstanceBeingDrawn = self;
    // Every drawing value comes from the instance's own fields, and the frame is image_index
    // rounded down; no script argument is read.
    SpriteDraw(sprite, Graphics_CurrentFrame(self), self->i_x, self->i_y,
               self->i_imagescalex, self->i_imagescaley, self->i_imageangle, self->i_imageblend, self->i_imagealpha);
    // Must run after the draw, or later code would still see this instance as the one being drawn.
    // The early returns above come before the assignment, so they need no restoring.
    g_InstanceBeingDrawn = previous;
}

BUILTIN(F_DrawSprite) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    const float x = F(args, 2), y = F(args, 3);
    // Passes no scale, angle, colour or alpha, unlike the Ext form.
    SpriteDrawSimple(sprite, frame, x, y);
}

BUILTIN(F_DrawSpriteExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    const float x = F(args, 2), y = F(args, 3), xscale = F(args, 4), yscale = F(args, 5), angle = F(args, 6);
    const uint32_t colour = C(args, 7);
    // The alpha is the script's own and is passed as given, not combined here with the drawing
    // alpha.
    SpriteDraw(sprite, frame, x, y, xscale, yscale, angle, colour, F(args, 8));
}

BUILTIN(F_DrawSpriteStretched) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    const float x = F(args, 2), y = F(args, 3), width = F(args, 4), height = F(args, 5);
    // Without colour arguments the sprite gets white, which leaves its own colours as they are,
    // and the alpha last set as drawing state. The Ext form takes both from the script.
    sprite->DrawStretched(frame, x, y, width, height, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    const float x = F(args, 2), y = F(args, 3), width = F(args, 4), height = F(args, 5);
    const uint32_t colour = C(args, 6);
    sprite->DrawStretched(frame, x, y, width, height, colour, F(args, 7));
}

BUILTIN(F_DrawSpritePart) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    // The null test has to come first, since RefusesKind reads the sprite's kind. A refused sprite
    // ends the call before the region and position are read.
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_part")) return;
    const float left = F(args, 2), top = F(args, 3), width = F(args, 4), height = F(args, 5), x = F(args, 6),
                y = F(args, 7);
    // The region comes first and the position after it; both scales are 1, so the part keeps its
    // size.
    sprite->DrawPart(frame, left, top, width, height, x, y, 1.0f, 1.0f, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpritePartExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_part_ext")) return;
    const float left = F(args, 2), top = F(args, 3), width = F(args, 4), height = F(args, 5), x = F(args, 6),
                y = F(args, 7), xscale = F(args, 8), yscale = F(args, 9);
    const uint32_t colour = C(args, 10);
    sprite->DrawPart(frame, left, top, width, height, x, y, xscale, yscale, colour, F(args, 11));
}

// The widest of the part draws: it adds an angle and four separate colours to what
// F_DrawSpritePartExt takes, with one alpha for all of them.
BUILTIN(F_DrawSpriteGeneral) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_general")) return;
    const float left = F(args, 2), top = F(args, 3), width = F(args, 4), height = F(args, 5), x = F(args, 6),
                y = F(args, 7), xscale = F(args, 8), yscale = F(args, 9), angle = F(args, 10);
    const uint32_t c1 = C(args, 11), c2 = C(args, 12), c3 = C(args, 13), c4 = C(args, 14);
    sprite->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, F(args, 15));
}

BUILTIN(F_DrawSpriteTiled) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    float width = 0, height = 0;
    // The tiles cover the room from (0, 0), not the view. Without a current room the size is 0 x
    // 0, and that empty area is what DrawTiled receives.
    Graphics_RoomSize(width, height);
    const float x = F(args, 2), y = F(args, 3);
    sprite->DrawTiled(frame, x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpriteTiledExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    const float x = F(args, 2), y = F(args, 3), xscale = F(args, 4), yscale = F(args, 5);
    const uint32_t colour = C(args, 6);
    // The script's scales and colour replace the 1, 1 and white of the plain form; the covered
    // area is still the whole room.
    sprite->DrawTiled(frame, x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, F(args, 7));
}

BUILTIN(F_DrawSpritePos) {
    // CheckSpriteArgs is not used because it would turn a negative frame into the instance's
    // current one before this built-in could pass it on.
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 0));
    if (sprite == nullptr) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return;
    }
    if (RefusesKind(sprite, "draw_sprite_pos")) return;
    // No current-frame rule here: -1 is the last frame.
    const int32_t frame = ZVGetInt32(args, 1);
    // Four points, one for each corner, given as x and y pairs. They are passed on in script
    // order, so the sprite can be drawn skewed or distorted.
    const float x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4), y2 = F(args, 5), x3 = F(args, 6), y3 = F(args, 7),
                x4 = F(args, 8), y4 = F(args, 9);
    sprite->DrawPos(frame, x1, y1, x2, y2, x3, y3, x4, y4, kNoTint, F(args, 10));
}

// ---------------------------------------------------------------------------------------------
// Backgrounds (sprites' frame 0 in newer-format games). Without either, nothing past the
// background index is read.

BUILTIN(F_DrawBackground) {
    const BackgroundTarget t = BackgroundArg(args);
    // BackgroundArg has already reported the missing resource, so this only stops. Past this point
    // exactly one pointer is set, and exactly one of the two draws below runs.
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float x = F(args, 1), y = F(args, 2);
    if (t.sprite != nullptr) SpriteDrawSimple(t.sprite, 0, x, y);
    if (t.background != nullptr) t.background->Draw(x, y);
}

BUILTIN(F_DrawBackgroundExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
    const uint32_t colour = C(args, 6);
    // Read into a local, unlike in the sprite forms, because either of the two draws may need it.
    const float alpha = F(args, 7);
    if (t.sprite != nullptr) SpriteDraw(t.sprite, 0, x, y, xscale, yscale, angle, colour, alpha);
    if (t.background != nullptr) t.background->DrawExt(x, y, xscale, yscale, angle, colour, alpha);
}

BUILTIN(F_DrawBackgroundStretched) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), width = F(args, 3), height = F(args, 4);
    // As with sprites, the forms without colour arguments use white and the current drawing alpha.
    if (t.sprite != nullptr) t.sprite->DrawStretched(0, x, y, width, height, kNoTint, GR_Draw_GetAlpha());
    if (t.background != nullptr) t.background->DrawStretched(x, y, width, height, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundStretchedExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), width = F(args, 3), height = F(args, 4);
    const uint32_t colour = C(args, 5);
    const float alpha = F(args, 6);
    if (t.sprite != nullptr) t.sprite->DrawStretched(0, x, y, width, height, colour, alpha);
    if (t.background != nullptr) t.background->DrawStretched(x, y, width, height, colour, alpha);
}

BUILTIN(F_DrawBackgroundPart) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    // With no frame argument everything sits one place lower than in F_DrawSpritePart: left is
    // argument 1 here and 2 there.
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6);
    if (t.sprite != nullptr)
        t.sprite->DrawPart(0, left, top, width, height, x, y, 1.0f, 1.0f, kNoTint, GR_Draw_GetAlpha());
    if (t.background != nullptr)
        t.background->DrawPart(left, top, width, height, x, y, 1.0f, 1.0f, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundPartExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8);
    const uint32_t colour = C(args, 9);
    const float alpha = F(args, 10);
    // The sprite call differs from the background call only by the leading frame 0; a change to
    // one has to be made to the other.
    if (t.sprite != nullptr) t.sprite->DrawPart(0, left, top, width, height, x, y, xscale, yscale, colour, alpha);
    if (t.background != nullptr) t.background->DrawPart(left, top, width, height, x, y, xscale, yscale, colour, alpha);
}

BUILTIN(F_DrawBackgroundGeneral) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8), angle = F(args, 9);
    // The colours are arguments 10 to 13 and the alpha is 14, against 11 to 14 and 15 in
    // F_DrawSpriteGeneral.
    const uint32_t c1 = C(args, 10), c2 = C(args, 11), c3 = C(args, 12), c4 = C(args, 13);
    const float alpha = F(args, 14);
    if (t.sprite != nullptr)
        t.sprite->DrawGeneral(0, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    if (t.background != nullptr)
        t.background->DrawGeneral(left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

BUILTIN(F_DrawBackgroundTiled) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    float width = 0, height = 0;
    // Asked for only once a resource is known to exist. Sprite and background tile over the same
    // room area, so a game looks alike in either format.
    Graphics_RoomSize(width, height);
    const float x = F(args, 1), y = F(args, 2);
    if (t.sprite != nullptr)
        t.sprite->DrawTiled(0, x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint, GR_Draw_GetAlpha());
    if (t.background != nullptr)
        t.background->DrawTiled(x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundTiledExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite == nullptr && t.background == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4);
    const uint32_t colour = C(args, 5);
    const float alpha = F(args, 6);
    // The 0, 0 and the room size bound the covered area, while x and y only place the tiles within
    // it.
    if (t.sprite != nullptr)
        t.sprite->DrawTiled(0, x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, alpha);
    if (t.background != nullptr)
        t.background->DrawTiled(x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, alpha);
}
