// Bounding boxes of instances and the collision tests against points, rectangles, lines,
// ellipses and other instances.
#include <algorithm>
#include <cmath>

#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Context/Options.h"
#include "Files/Services/Profiler.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Variable/Instance.h"

using namespace motion;

namespace {

// Box coordinates are truncated only in fast collision mode without its bounding-box option.
int32_t BoxInt(float value) {
    const bool truncate = g_Options.fastCollision && !g_Options.fastCollisionBoundingBox;
    return truncate ? Truncate(value) : RoundEven(value);
}

const CSprite* MaskSprite(const CInstance* instance) {
    return Sprite_Get(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

void UnrotatedBox(CInstance* instance, const CSprite& sprite) {
    const float x = instance->i_x;
    const float y = instance->i_y;
    const float xscale = instance->i_imagescalex;
    const float yscale = instance->i_imagescaley;
    const auto width = static_cast<float>(sprite.bboxRight - sprite.bboxLeft + 1);
    const auto height = static_cast<float>(sprite.bboxBottom - sprite.bboxTop + 1);
    CBoundingBox& box = instance->i_bbox;
    box.left = BoxInt(static_cast<float>(sprite.bboxLeft - sprite.xOrigin) * xscale + x);
    box.right = BoxInt(width * xscale + static_cast<float>(box.left));
    if (box.left > box.right) std::swap(box.left, box.right);
    box.top = BoxInt(static_cast<float>(sprite.bboxTop - sprite.yOrigin) * yscale + y);
    box.bottom = BoxInt(height * yscale + static_cast<float>(box.top));
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    box.right -= 1;
    box.bottom -= 1;
}

void RotatedBox(CInstance* instance, const CSprite& sprite) {
    const float xscale = instance->i_imagescalex;
    const float yscale = instance->i_imagescaley;
    const auto ox = static_cast<float>(sprite.xOrigin);
    const auto oy = static_cast<float>(sprite.yOrigin);
    const float ux0 = (static_cast<float>(std::min(sprite.bboxLeft, sprite.bboxRight)) - ox) * xscale;
    const float ux1 = (static_cast<float>(std::max(sprite.bboxLeft, sprite.bboxRight)) - ox + 1.0f) * xscale;
    const float uy0 = (static_cast<float>(std::min(sprite.bboxTop, sprite.bboxBottom)) - oy) * yscale;
    const float uy1 = (static_cast<float>(std::max(sprite.bboxTop, sprite.bboxBottom)) - oy + 1.0f) * yscale;
    const float c = Cos(instance->i_imageangle);
    const float s = Sin(instance->i_imageangle);
    const float x = instance->i_x;
    const float y = instance->i_y;
    CBoundingBox& box = instance->i_bbox;
    box.left = BoxInt(x + std::min(c * ux0, c * ux1) + std::min(s * uy0, s * uy1));
    box.right = BoxInt(x + std::max(c * ux0, c * ux1) + std::max(s * uy0, s * uy1)) - 1;
    box.top = BoxInt(y + std::min(c * uy0, c * uy1) - std::max(s * ux0, s * ux1));
    box.bottom = BoxInt(y + std::max(c * uy0, c * uy1) - std::min(s * ux0, s * ux1)) - 1;
}

// The instance's skeleton state when its sprite is a skeleton sprite (made on first need).
CSkeletonInstance* SkeletonOf(CInstance* instance) {
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr || sprite->kind != kSpriteKindSkeleton) return nullptr;
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    return skeleton != nullptr && skeleton->GetSkeleton() != nullptr ? skeleton : nullptr;
}

// Skeleton questions are asked with the instance current, so that animation events reach it.
class CurrentForSkeleton {
public:
    explicit CurrentForSkeleton(CInstance* instance) : m_previous(Skeleton_CurrentInstance()) {
        Skeleton_SetCurrentInstance(instance);
    }
    ~CurrentForSkeleton() { Skeleton_SetCurrentInstance(m_previous); }
    CurrentForSkeleton(const CurrentForSkeleton&) = delete;
    CurrentForSkeleton& operator=(const CurrentForSkeleton&) = delete;

private:
    CInstance* m_previous;
};

int32_t FrameOf(const CInstance* instance) { return Truncate(instance->i_imageindex); }

// The box of the skeleton's bounding polygons as posed for the instance, which counts as precise;
// a skeleton without any has the position's point for a box and meets nothing.
void SkeletonBox(CInstance* instance) {
    CSkeletonInstance* skeleton = SkeletonOf(instance);
    SkeletonHold hold(skeleton);
    CurrentForSkeleton current(instance);
    int32_t box[4];
    CBoundingBox& b = instance->i_bbox;
    if (skeleton->GetBoundingBox(FrameOf(instance), instance->i_x, instance->i_y, instance->i_imagescalex,
                                 instance->i_imagescaley, instance->i_imageangle, box)) {
        b = {box[0], box[1], box[2], box[3]};
        instance->i_precise = true;
    } else {
        b.left = b.right = Truncate(instance->i_x);
        b.top = b.bottom = Truncate(instance->i_y);
        instance->i_precise = false;
    }
}

}  // namespace

// --- Bounding box -----------------------------------------------------------------------------------

void Compute_BoundingBox(CInstance* instance, bool updateTree) {
    const CProfilerZone zone(kZoneComputeBoundingBox);
    const CBoundingBox previous = instance->i_bbox;
    const CSprite* sprite = MaskSprite(instance);
    if (SkeletonOf(instance) != nullptr) {
        SkeletonBox(instance);
    } else if (sprite == nullptr) {
        instance->i_precise = false;
        instance->i_bbox.left = instance->i_bbox.right = Truncate(instance->i_x);
        instance->i_bbox.top = instance->i_bbox.bottom = Truncate(instance->i_y);
    } else {
        if (instance->i_imageangle == 0.0f) UnrotatedBox(instance, *sprite);
        else RotatedBox(instance, *sprite);
        instance->i_precise = sprite->precise;
    }
    instance->i_bboxdirty = false;
    if (updateTree) Collision_UpdateInstance(instance, previous);
}

namespace {

// A shape test's box must be current. A skeleton's box follows its pose, which its frame moves
// without marking anything: it is asked again for every test. Gives the skeleton, when there is
// one, and whether it can meet anything (it shows bounding boxes).
CSkeletonInstance* PrepareForTest(CInstance* instance, bool* meets) {
    CSkeletonInstance* skeleton = SkeletonOf(instance);
    if (skeleton != nullptr || instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    *meets = skeleton == nullptr || instance->i_precise;
    return skeleton;
}

// Runs a skeleton's own test with the instance's frame and placement, the instance current and the
// skeleton held against scripts that release it.
template <typename Test>
bool AskSkeleton(CInstance* instance, CSkeletonInstance* skeleton, Test test) {
    SkeletonHold hold(skeleton);
    CurrentForSkeleton current(instance);
    return test(*skeleton, FrameOf(instance), instance->i_x, instance->i_y, instance->i_imagescalex,
                instance->i_imagescaley, instance->i_imageangle);
}

float After(int32_t edge) { return static_cast<float>(edge) + 1.0f; }

// The rectangle [minX, maxX] x [minY, maxY] misses the box taken as [left, right + 1) x
// [top, bottom + 1).
bool MissesBox(const CBoundingBox& box, float minX, float minY, float maxX, float maxY) {
    return minX >= After(box.right) || maxX < static_cast<float>(box.left) || minY >= After(box.bottom) ||
           maxY < static_cast<float>(box.top);
}

bool RectangleMissesBox(const CInstance* instance, float x1, float y1, float x2, float y2) {
    return MissesBox(instance->i_bbox, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

// The mask sprite when it has frames to test against.
const CSprite* TestableMask(const CInstance* instance) {
    const CSprite* sprite = MaskSprite(instance);
    return sprite != nullptr && sprite->frameCount > 0 ? sprite : nullptr;
}

// The integer rectangle of two float corners, rounded, in order.
CBoundingBox RoundedRect(float x1, float y1, float x2, float y2) {
    const int32_t ax = RoundEven(x1);
    const int32_t bx = RoundEven(x2);
    const int32_t ay = RoundEven(y1);
    const int32_t by = RoundEven(y2);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Where the mask stands for a pixel test: rounded, or truncated from the exact position in fast
// collision mode.
MaskPlacement PlacementOf(const CInstance* instance, const CSprite* sprite) {
    const bool exact = g_Options.fastCollision;
    MaskPlacement p;
    p.sprite = sprite;
    p.frame = instance->i_imageindex;
    p.box = &instance->i_bbox;
    p.x = exact ? Truncate(instance->i_x) : RoundEven(instance->i_x);
    p.y = exact ? Truncate(instance->i_y) : RoundEven(instance->i_y);
    p.xscale = instance->i_imagescalex;
    p.yscale = instance->i_imagescaley;
    p.angle = instance->i_imageangle;
    return p;
}

bool BoxesOverlap(const CBoundingBox& a, const CBoundingBox& b) {
    const auto after = [](int32_t edge) { return static_cast<int64_t>(edge) + 1; };
    return b.left < after(a.right) && a.left < after(b.right) && b.top < after(a.bottom) && a.top < after(b.bottom);
}

}  // namespace

bool CInstance::CollisionPoint(float x, float y, bool precise) {
    bool meets = true;
    CSkeletonInstance* skeleton = PrepareForTest(this, &meets);
    if (!meets || MissesBox(i_bbox, x, y, x, y) || i_marked) return false;
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    // The sprite's own flag decides here, not the instance's copy of it (a skeleton's is always on).
    if (!precise || !sprite->precise) return true;
    if (skeleton != nullptr)
        return AskSkeleton(this, skeleton, [&](CSkeletonInstance& s, int32_t f, float ix, float iy, float sx, float sy,
                                               float a) { return s.CollisionPoint(f, ix, iy, sx, sy, a, x, y); });
    return sprite->CollisionPoint(i_imageindex, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                  i_imageangle, RoundEven(x), RoundEven(y));
}

// A box hit without a precise question answers true even when there is no mask sprite to test.
bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    bool meets = true;
    CSkeletonInstance* skeleton = PrepareForTest(this, &meets);
    if (!meets || RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
    if (!precise || !i_precise) return true;
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    if (skeleton != nullptr)
        return AskSkeleton(this, skeleton,
                           [&](CSkeletonInstance& s, int32_t f, float ix, float iy, float sx, float sy, float a) {
                               return s.CollisionRectangle(f, ix, iy, sx, sy, a, x1, y1, x2, y2);
                           });
    return sprite->CollisionRectangle(i_imageindex, i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex,
                                      i_imagescaley, i_imageangle, RoundedRect(x1, y1, x2, y2));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    bool meets = true;
    CSkeletonInstance* skeleton = PrepareForTest(this, &meets);
    if (!meets || RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip to the box's columns. The rejection above guarantees x1 < x2 wherever a clip divides.
    const auto left = static_cast<float>(i_bbox.left);
    const float right = After(i_bbox.right);
    if (left > x1) {
        y1 += (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (right < x2) {
        y2 += (right - x2) * (y2 - y1) / (x2 - x1);
        x2 = right;
    }
    const auto top = static_cast<float>(i_bbox.top);
    const float bottom = After(i_bbox.bottom);
    if ((y1 < top && y2 < top) || (y1 >= bottom && y2 >= bottom)) return false;
    if (!precise || !i_precise) return true;
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    if (skeleton != nullptr)
        return AskSkeleton(this, skeleton,
                           [&](CSkeletonInstance& s, int32_t f, float ix, float iy, float sx, float sy, float a) {
                               return s.CollisionLine(f, ix, iy, sx, sy, a, x1, y1, x2, y2);
                           });
    return sprite->CollisionLine(i_imageindex, i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                 i_imageangle, x1, y1, x2, y2);
}

bool Collision_EllipseCornerTest(const CBoundingBox& ellipse, int32_t px, int32_t py) {
    const auto l = static_cast<int64_t>(ellipse.left);
    const auto t = static_cast<int64_t>(ellipse.top);
    const auto r = static_cast<int64_t>(ellipse.right);
    const auto b = static_cast<int64_t>(ellipse.bottom);
    const int64_t rx = (r - l) / 2;
    const int64_t ry = (b - t) / 2;
    // Dividing by a zero radius gives infinity or NaN, neither of which passes the test.
    if (rx == 0 || ry == 0) return false;
    const double ex = static_cast<double>(px - (l + r) / 2) / static_cast<double>(rx);
    const double ey = static_cast<double>(py - (t + b) / 2) / static_cast<double>(ry);
    return ex * ex + ey * ey <= 1.0;
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    bool meets = true;
    CSkeletonInstance* skeleton = PrepareForTest(this, &meets);
    if (!meets || RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
    if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2))
        return CollisionRectangle(x1, y1, x2, y2, precise);
    const CBoundingBox e = RoundedRect(x1, y1, x2, y2);
    const CBoundingBox& box = i_bbox;
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    const bool centreInRange = (cx >= static_cast<float>(box.left) && cx <= static_cast<float>(box.right)) ||
                               (cy >= static_cast<float>(box.top) && cy <= static_cast<float>(box.bottom));
    // Off both ranges the box lies diagonally from the ellipse: only a box corner can reach in.
    if (!centreInRange && !Collision_EllipseCornerTest(e, box.left, box.top) &&
        !Collision_EllipseCornerTest(e, box.left, box.bottom) && !Collision_EllipseCornerTest(e, box.right, box.top) &&
        !Collision_EllipseCornerTest(e, box.right, box.bottom))
        return false;
    if (!precise || !i_precise) return true;
    if (skeleton != nullptr)
        return AskSkeleton(this, skeleton,
                           [&](CSkeletonInstance& s, int32_t f, float ix, float iy, float sx, float sy, float a) {
                               return s.CollisionEllipse(f, ix, iy, sx, sy, a, e);
                           });
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    return sprite->CollisionEllipse(i_imageindex, i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex,
                                    i_imagescaley, i_imageangle, e);
}

namespace {

// Two instances whose boxes overlap, showing no skeleton: their masks decide.
[[gnu::noinline]] bool MasksMeet(CInstance* a, CInstance* b, bool precise) {
    const CSprite* spriteA = TestableMask(a);
    const CSprite* spriteB = TestableMask(b);
    if (spriteA == nullptr || spriteB == nullptr) return false;
    if (!precise || (!spriteA->precise && !spriteB->precise)) return true;
    return PreciseCollision(PlacementOf(a, spriteA), PlacementOf(b, spriteB));
}

// Two instances showing no skeleton: their boxes, then their masks.
bool SpritesMeet(CInstance* a, CInstance* b, bool precise) {
    if (b->i_bboxdirty) Compute_BoundingBox(b, true);
    if (a->i_bboxdirty) Compute_BoundingBox(a, true);
    return BoxesOverlap(a->i_bbox, b->i_bbox) && MasksMeet(a, b, precise);
}

// Skeleton instances are answered by their skeletons, against the other's skeleton or sprite mask.
[[gnu::noinline]] bool SkeletonsOrSpritesMeet(CInstance* a, CInstance* b, bool precise) {
    if (SkeletonOf(a) != nullptr) return a->CollisionSkeleton(b, precise);
    if (SkeletonOf(b) != nullptr) return b->CollisionSkeleton(a, precise);
    return SpritesMeet(a, b, precise);
}

// The collision pass and place_meeting ask this of every pair in list mode: while no skeleton
// sprite exists, it reads the pair's marks and boxes alone until the boxes overlap, and calls
// nothing on the way.
bool InstancesMeet(CInstance* a, CInstance* b, bool precise) {
    if (a == nullptr || b == nullptr || a == b || a->i_marked || b->i_marked) return false;
    if (g_SkeletonSpriteMade) return SkeletonsOrSpritesMeet(a, b, precise);
    return SpritesMeet(a, b, precise);
}

// Out of line, so that the zone's frame is no part of the unprofiled path.
[[gnu::noinline]] bool InstancesMeetProfiled(CInstance* a, CInstance* b, bool precise) {
    const CProfilerZone zone(kZoneCollisionInstance);
    return InstancesMeet(a, b, precise);
}

}  // namespace

bool Collision_Instance(CInstance* a, CInstance* b, bool precise) {
    return g_ProfilerActive ? InstancesMeetProfiled(a, b, precise) : InstancesMeet(a, b, precise);
}

bool CInstance::CollisionSkeleton(CInstance* other, bool precise) {
    bool meets = true;
    bool otherMeets = true;
    CSkeletonInstance* skeleton = PrepareForTest(this, &meets);
    CSkeletonInstance* theirs = PrepareForTest(other, &otherMeets);
    if (skeleton == nullptr || !meets || !otherMeets || !BoxesOverlap(i_bbox, other->i_bbox)) return false;
    const CSprite* otherSprite = TestableMask(other);
    if (otherSprite == nullptr) return false;
    // As for two sprites: when neither side's sprite asks for precise collision, the boxes decide.
    const CSprite* mine = Sprite_Get(i_spriteindex);
    if (!precise || (!(mine != nullptr && mine->precise) && !otherSprite->precise)) return true;
    if (theirs != nullptr) {
        SkeletonHold holdTheirs(theirs);
        return AskSkeleton(
            this, skeleton, [&](CSkeletonInstance& s, int32_t f, float x, float y, float sx, float sy, float a) {
                return s.CollisionSkeleton(f, x, y, sx, sy, a, *theirs, FrameOf(other), other->i_x, other->i_y,
                                           other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
            });
    }
    // The other's frame pixels that are solid and lie inside this skeleton's polygons.
    const MaskPlacement placed = PlacementOf(other, otherSprite);
    return AskSkeleton(
        this, skeleton, [&](CSkeletonInstance& s, int32_t f, float x, float y, float sx, float sy, float a) {
            int32_t box[4];
            if (!s.GetBoundingBox(f, x, y, sx, sy, a, box)) return false;
            const skel::SkeletonBounds* bounds = s.GetBounds();
            return Mask_AnySolidPixel(
                placed, CBoundingBox{box[0], box[1], box[2], box[3]},
                [bounds](int64_t px, int64_t py) { return bounds->ContainsPoint(float(px), float(py)) != nullptr; });
        });
}
