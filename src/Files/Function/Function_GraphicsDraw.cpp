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

constexpr uint32_t kNoTint = 0xFFFFFF;
constexpr float kRoundRectRadius = 10.0f;

float F(RValue* args, int32_t i) { return ZVGetFloat(args, i); }
uint32_t C(RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }

// The outline flag is read two ways and scripts see the difference: most shapes take it as a
// boolean (above 0.5), draw_triangle and draw_roundrect_ext as any value above 0.
bool OutlineBool(RValue* args, int32_t i) { return ZVGetBool(args, i); }
bool OutlinePositive(RValue* args, int32_t i) { return ZVGetFloat(args, i) > 0.0f; }



// The sprite and frame of argument 0 and 1; a negative frame is the calling instance's current
// one. Null, reported, for a sprite that does not exist.
const CSprite* CheckSpriteArgs(CInstance* self, RValue* args, int32_t& frame) {
    frame = ZVGetInt32(args, 1);
    if (frame < 0) frame = Graphics_CurrentFrame(self);
    const int32_t index = ZVGetInt32(args, 0);
    if (!Sprite_Exists(index)) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    return Sprite_Get(index);
}

// Vector and skeleton sprites cannot be drawn in part or onto corners: reported, nothing drawn.
bool RefusesKind(const CSprite* sprite, const char* builtin) {
    if (sprite->kind == kSpriteKindBitmap) return false;
    const char* what = sprite->kind == kSpriteKindVector ? "vector sprites" : "skeleton based sprites";
    char text[128];
    std::snprintf(text, sizeof text, "%s: not supported for %s", builtin, what);
    ErrorReport(text, false);
    return true;
}

// In newer-format games the background built-ins draw frame 0 of a sprite; in older games a
// background. Exactly one of the two comes back; both null (reported) when there is none.
struct BackgroundTarget {
    const CSprite* sprite = nullptr;
    const CBackground* background = nullptr;
};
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
BUILTIN(F_DrawClearAlpha) { GR_Draw_ClearAlpha(C(args, 0), F(args, 1)); }
BUILTIN(F_DrawPoint) { GR_Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawPointColour) { GR_Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)); }
BUILTIN(F_DrawLine) { GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }

BUILTIN(F_DrawLineColour) {
    GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5));
}

BUILTIN(F_DrawLineWidth) { GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }

BUILTIN(F_DrawLineWidthColour) {
    GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}

BUILTIN(F_DrawRectangle) { GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), OutlineBool(args, 4)); }

BUILTIN(F_DrawRectangleColour) {
    GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4) & 0xFFFFFFu,
                            C(args, 5) & 0xFFFFFFu, C(args, 6) & 0xFFFFFFu, C(args, 7) & 0xFFFFFFu,
                            OutlineBool(args, 8));
}

BUILTIN(F_DrawRoundRect) {
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius,
                      OutlineBool(args, 4));
}

BUILTIN(F_DrawRoundRectExt) {
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), OutlinePositive(args, 6));
}

BUILTIN(F_DrawRoundRectColour) {
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius,
                            C(args, 4), C(args, 5), OutlineBool(args, 6));
}

BUILTIN(F_DrawRoundRectColourExt) {
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                            C(args, 7), OutlineBool(args, 8));
}

BUILTIN(F_DrawTriangle) {
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), OutlinePositive(args, 6));
}

BUILTIN(F_DrawTriangleColour) {
    GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                           C(args, 7), C(args, 8), OutlineBool(args, 9));
}

BUILTIN(F_DrawCircle) { GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), OutlineBool(args, 3)); }

BUILTIN(F_DrawCircleColour) {
    GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), OutlineBool(args, 5));
}

BUILTIN(F_DrawEllipse) { GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), OutlineBool(args, 4)); }

BUILTIN(F_DrawEllipseColour) {
    GR_Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), OutlineBool(args, 6));
}

BUILTIN(F_DrawArrow) { GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawButton) { GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), ZVGetBool(args, 4)); }

BUILTIN(F_DrawHealthbar) {
    const int32_t minColour = ZVGetInt32(args, 6), maxColour = ZVGetInt32(args, 7);
    const int32_t middle = Colour_Merge(minColour, maxColour, 0.5f);
    GR_Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5),
                      static_cast<uint32_t>(minColour), static_cast<uint32_t>(middle), static_cast<uint32_t>(maxColour),
                      ZVGetInt32(args, 8), ZVGetBool(args, 9), ZVGetBool(args, 10));
}

BUILTIN(F_DrawPath) {
    const int32_t index = ZVGetInt32(args, 0);
    if (!Path_Exists(index)) {
        ErrorReport("Trying to drawn non-existing path.", false);
        return;
    }
    const bool absolute = ZVGetBool(args, 3);
    const float x = absolute ? 0.0f : F(args, 1), y = absolute ? 0.0f : F(args, 2);
    Path_Get(index)->Draw(x, y, absolute);
}

BUILTIN(F_DrawPrimitiveBegin) { GR_Draw_PrimitiveBegin(ZVGetInt32(args, 0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture) { GR_Draw_PrimitiveBegin(ZVGetInt32(args, 0), Graphics_TextureArg(args, 1)); }
BUILTIN(F_DrawPrimitiveEnd) { GR_Draw_PrimitiveEnd(); }
BUILTIN(F_DrawVertex) { GR_Draw_Vertex(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawVertexColour) { GR_Draw_VertexColour(F(args, 0), F(args, 1), C(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTexture) { GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }

BUILTIN(F_DrawVertexTextureColour) {
    GR_Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5));
}

BUILTIN(F_DrawGetPixelExt) {
    int32_t x = 0, y = 0;
    Window_RoomToWindowCoords(g_RunScalars.viewCurrent, F(args, 0), F(args, 1), x, y);
    RValue_SetReal(result, GR_D3D_GetPixel(x, y));
}

BUILTIN(F_DrawGetPixel) {
    F_DrawGetPixelExt(result, self, other, argc, args);
    RValue_SetReal(result, Number_TruncU32(result->real) & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Sprites.

BUILTIN(F_DrawSelf) {
    if (self == nullptr) return;
    const CSprite* sprite = Sprite_Get(self->i_spriteindex);
    if (sprite == nullptr) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return;
    }
    CInstance* const previous = g_InstanceBeingDrawn;
    g_InstanceBeingDrawn = self;
    SpriteDraw(sprite, Graphics_CurrentFrame(self), self->i_x, self->i_y,
               self->i_imagescalex, self->i_imagescaley, self->i_imageangle, self->i_imageblend, self->i_imagealpha);
    g_InstanceBeingDrawn = previous;
}

BUILTIN(F_DrawSprite) {
    int32_t frame = 0;
    if (const CSprite* sprite = CheckSpriteArgs(self, args, frame))
        SpriteDrawSimple(sprite, frame, F(args, 2), F(args, 3));
}

BUILTIN(F_DrawSpriteExt) {
    int32_t frame = 0;
    if (const CSprite* sprite = CheckSpriteArgs(self, args, frame))
        SpriteDraw(sprite, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
}

BUILTIN(F_DrawSpriteStretched) {
    int32_t frame = 0;
    if (const CSprite* sprite = CheckSpriteArgs(self, args, frame))
        sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt) {
    int32_t frame = 0;
    if (const CSprite* sprite = CheckSpriteArgs(self, args, frame))
        sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

BUILTIN(F_DrawSpritePart) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_part")) return;
    sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1.0f, 1.0f,
                     kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpritePartExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_part_ext")) return;
    sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                     F(args, 9), C(args, 10), F(args, 11));
}

BUILTIN(F_DrawSpriteGeneral) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr || RefusesKind(sprite, "draw_sprite_general")) return;
    sprite->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                        F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

BUILTIN(F_DrawSpriteTiled) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint,
                      GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSpriteTiledExt) {
    int32_t frame = 0;
    const CSprite* sprite = CheckSpriteArgs(self, args, frame);
    if (sprite == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0.0f, 0.0f, width, height,
                      C(args, 6), F(args, 7));
}

BUILTIN(F_DrawSpritePos) {
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 0));
    if (sprite == nullptr) {
        ErrorReport("Trying to draw non-existing sprite.", false);
        return;
    }
    if (RefusesKind(sprite, "draw_sprite_pos")) return;
    // No current-frame rule here: -1 is the last frame.
    sprite->DrawPos(ZVGetInt32(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                    F(args, 8), F(args, 9), kNoTint, F(args, 10));
}

// ---------------------------------------------------------------------------------------------
// Backgrounds (sprites' frame 0 in newer-format games).

BUILTIN(F_DrawBackground) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr) SpriteDrawSimple(t.sprite, 0, F(args, 1), F(args, 2));
    if (t.background != nullptr) t.background->Draw(F(args, 1), F(args, 2));
}

BUILTIN(F_DrawBackgroundExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        SpriteDraw(t.sprite, 0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
    if (t.background != nullptr)
        t.background->DrawExt(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

BUILTIN(F_DrawBackgroundStretched) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        t.sprite->DrawStretched(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), kNoTint, GR_Draw_GetAlpha());
    if (t.background != nullptr)
        t.background->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundStretchedExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        t.sprite->DrawStretched(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
    if (t.background != nullptr)
        t.background->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}

BUILTIN(F_DrawBackgroundPart) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        t.sprite->DrawPart(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f,
                           kNoTint, GR_Draw_GetAlpha());
    if (t.background != nullptr)
        t.background->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f,
                               kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundPartExt) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        t.sprite->DrawPart(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                           F(args, 8), C(args, 9), F(args, 10));
    if (t.background != nullptr)
        t.background->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                               F(args, 8), C(args, 9), F(args, 10));
}

BUILTIN(F_DrawBackgroundGeneral) {
    const BackgroundTarget t = BackgroundArg(args);
    if (t.sprite != nullptr)
        t.sprite->DrawGeneral(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                              F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
    if (t.background != nullptr)
        t.background->DrawGeneral(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                                  F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13),
                                  F(args, 14));
}

BUILTIN(F_DrawBackgroundTiled) {
    const BackgroundTarget t = BackgroundArg(args);
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    if (t.sprite != nullptr)
        t.sprite->DrawTiled(0, F(args, 1), F(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint,
                            GR_Draw_GetAlpha());
    if (t.background != nullptr)
        t.background->DrawTiled(F(args, 1), F(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint,
                                GR_Draw_GetAlpha());
}

BUILTIN(F_DrawBackgroundTiledExt) {
    const BackgroundTarget t = BackgroundArg(args);
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    if (t.sprite != nullptr)
        t.sprite->DrawTiled(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0.0f, 0.0f, width, height,
                            C(args, 5), F(args, 6));
    if (t.background != nullptr)
        t.background->DrawTiled(F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0.0f, 0.0f, width,
                                height, C(args, 5), F(args, 6));
}
