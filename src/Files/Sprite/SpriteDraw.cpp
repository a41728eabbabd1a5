// Sprite frames to the graphics core: pick the frame, decide whether it can be seen, and hand its
// page entry (package frames) or texture (frames made in code) to the textured-quad operations.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Services/Profiler.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"

CInstance* g_InstanceBeingDrawn = nullptr;

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Whether a circle of radius r around (x, y) touches the world culling rectangle. A newer-format
// game whose active camera is not a 2D camera draws anyway: its projection is not the rectangle.
bool CircleVisible(float x, float y, float r) {
    GR_D3D_UpdateWorldCullRect();
    const GraphicsSettings& s = g_GraphicsSettings;
    if (r >= float(s.cullMinY) - y && r >= y - float(s.cullMaxY) && r >= float(s.cullMinX) - x &&
        r >= x - float(s.cullMaxX))
        return true;
    return !GR_ActiveCameraIs2D();
}

// A projection the game set itself is not the culling rectangle's.
bool CustomProjection() { return g_GraphicsSettings.customProjection; }

void Report(const CSprite& sprite, bool drawn) {
    if (!drawn) RunnerConsole->Output("Error attempting to draw sprite %s\n", sprite.name != nullptr ? sprite.name : "");
}

bool Drawable(const CSprite* sprite) { return sprite != nullptr && sprite->frameCount > 0; }

// A skeleton sprite poses at the frame and draws its attachments; one whose data could not be read
// draws nothing.
void DrawSkeleton(const CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                  uint32_t colour, float alpha) {
    if (sprite.skeleton != nullptr && sprite.skeleton->IsValid())
        sprite.skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

}  // namespace

void SpriteDraw(const CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha) {
    if (!Drawable(sprite)) return;
    CProfilerZone zone(kZoneSpriteDraw);
    if (!g_GraphicsSettings.mode3D && !CustomProjection() && sprite->kind != kSpriteKindSkeleton) {
        // On the magnitudes: a mirrored frame covers the same circle as the unmirrored one.
        const float radius = float(sprite->cullRadius);
        const float r = std::max(std::fabs(radius * xscale), std::fabs(radius * yscale));
        if (!CircleVisible(x, y, r)) return;
    }
    if (sprite->kind == kSpriteKindVector) {
        sprite->DrawVector(frame, float(sprite->xOrigin), float(sprite->yOrigin), x, y, xscale, yscale, angle, colour,
                           alpha);
        return;
    }
    if (sprite->kind == kSpriteKindSkeleton) {
        DrawSkeleton(*sprite, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (sprite->kind != kSpriteKindBitmap) return;
    const float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin), a = Radians(angle);
    const bool drawn = sprite->HasPackageEntries()
                           ? GR_TPE_DrawExt(sprite->GetPageEntry(frame), ox, oy, x, y, xscale, yscale, a, colour, alpha)
                           : GR_Texture_DrawExt(sprite->GetTexture(frame), ox, oy, x, y, xscale, yscale, a, colour, alpha);
    Report(*sprite, drawn);
}

void SpriteDrawSimple(const CSprite* sprite, int32_t frame, float x, float y) {
    if (!Drawable(sprite)) return;
    CProfilerZone zone(kZoneSpriteDrawSimple);
    // Unlike SpriteDraw, 3D mode does not skip the test here.
    if (!CustomProjection() && sprite->kind != kSpriteKindSkeleton && !CircleVisible(x, y, float(sprite->cullRadius)))
        return;
    if (sprite->kind == kSpriteKindVector) {
        sprite->DrawVector(frame, float(sprite->xOrigin), float(sprite->yOrigin), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu,
                           1.0f);
        return;
    }
    if (sprite->kind == kSpriteKindSkeleton) {
        DrawSkeleton(*sprite, frame, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f);
        return;
    }
    if (sprite->kind != kSpriteKindBitmap) return;
    const float left = x - float(sprite->xOrigin), top = y - float(sprite->yOrigin);
    const bool drawn = sprite->HasPackageEntries() ? GR_TPE_Draw(sprite->GetPageEntry(frame), left, top)
                                                   : GR_Texture_Draw(sprite->GetTexture(frame), left, top);
    Report(*sprite, drawn);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
    if (frameCount <= 0 || kind != kSpriteKindBitmap) return;
    const bool drawn =
        HasPackageEntries()
            ? GR_TPE_DrawPart(GetPageEntry(frame), left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha)
            : GR_Texture_DrawPart(GetTexture(frame), left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
    Report(*this, drawn);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const {
    if (frameCount <= 0 || kind != kSpriteKindBitmap) return;
    const float a = Radians(angle);
    if (!CustomProjection()) {
        // The part's own circle: the larger signed scale, as games have always been culled.
        const float s = std::max(xscale, yscale);
        const float r = std::sqrt(w * w + h * h) * s * 0.5f;
        const float cx = x + (std::cos(a) * w * 0.5f + std::sin(a) * h * 0.5f) * s;
        const float cy = y - (std::sin(a) * w * 0.5f - std::cos(a) * h * 0.5f) * s;
        if (!CircleVisible(cx, cy, r)) return;
    }
    const bool drawn = HasPackageEntries() ? GR_TPE_DrawGeneral(GetPageEntry(frame), left, top, w, h, x, y, xscale,
                                                                yscale, a, c1, c2, c3, c4, alpha)
                                           : GR_Texture_DrawGeneral(GetTexture(frame), left, top, w, h, x, y, xscale,
                                                                    yscale, a, c1, c2, c3, c4, alpha);
    Report(*this, drawn);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const {
    if (frameCount <= 0 || !(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
    // The origin is not applied: (x, y) is the frame's top-left corner.
    const float xscale = w / float(width), yscale = h / float(height);
    if (kind == kSpriteKindVector) {
        DrawVector(frame, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
        return;
    }
    if (kind != kSpriteKindBitmap) return;
    const bool drawn =
        HasPackageEntries()
            ? GR_TPE_DrawExt(GetPageEntry(frame), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha)
            : GR_Texture_DrawExt(GetTexture(frame), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
    Report(*this, drawn);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) const {
    if (frameCount <= 0) return;
    if (kind == kSpriteKindVector) {
        Sprite_DrawVectorTiled(this, frame, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth,
                               areaHeight, colour, alpha);
        return;
    }
    if (kind != kSpriteKindBitmap) return;
    const float ox = float(xOrigin), oy = float(yOrigin);
    const bool drawn = HasPackageEntries()
                           ? GR_TPE_DrawTiled(GetPageEntry(frame), ox, oy, x, y, xscale, yscale, htiled, vtiled,
                                              colour, alpha)
                           : GR_Texture_DrawTiledInView(GetTexture(frame), ox, oy, x, y, xscale, yscale, htiled,
                                                        vtiled, colour, alpha);
    Report(*this, drawn);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
    // A sprite without page entries draws nothing and says nothing; a frame without one is
    // reported as every failed draw is.
    if (frameCount <= 0 || kind != kSpriteKindBitmap || (pageEntries.empty() && ownEntries.empty())) return;
    Report(*this, GR_TPE_DrawPos(GetPageEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha));
}
