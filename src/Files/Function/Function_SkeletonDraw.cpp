// The skeleton bounds and drawing built-ins. The bounds built-ins answer for the calling
// instance's skeleton (neutral results without one); the drawing built-ins take a skeleton sprite
// (anything else draws nothing, silently) and always answer -1.
#include "Files/Function/Function_SkeletonDraw.h"

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

int32_t I(RValue* args, int32_t i) { return ZVGetInt32(args, i); }
float F(RValue* args, int32_t i) { return ZVGetFloat(args, i); }
uint32_t C(RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }

CSkeletonInstance* SkeletonOfSelf(CInstance* self) {
    CSkeletonInstance* skeleton = self != nullptr ? self->GetSkeletonInstance() : nullptr;
    return skeleton != nullptr && skeleton->GetSkeleton() != nullptr ? skeleton : nullptr;
}

// The skeleton data of a sprite argument; null for anything that is not a readable skeleton sprite.
const CSkeletonSprite* SkeletonSpriteArg(RValue* args, int32_t index) {
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, index));
    if (sprite == nullptr || sprite->kind != kSpriteKindSkeleton || sprite->skeleton == nullptr ||
        !sprite->skeleton->IsValid())
        return nullptr;
    return sprite->skeleton.get();
}

// Arguments 1 to 10 of the drawing built-ins that take a pose, read in that order; the third is a
// frame or a time.
template <class Frame>
struct DrawPose {
    const char* animation;
    const char* skin;
    Frame frame;
    float x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};

template <class Frame>
DrawPose<Frame> PoseArg(RValue* args, Frame (*readFrame)(RValue*, int32_t)) {
    DrawPose<Frame> p;
    p.animation = ZVGetString(args, 1);
    p.skin = ZVGetString(args, 2);
    p.frame = readFrame(args, 3);
    p.x = F(args, 4);
    p.y = F(args, 5);
    p.xscale = F(args, 6);
    p.yscale = F(args, 7);
    p.angle = F(args, 8);
    p.colour = C(args, 9);
    p.alpha = F(args, 10);
    return p;
}

}  // namespace

BUILTIN(F_SkeletonGetMinMax) {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (CSkeletonInstance* skeleton = SkeletonOfSelf(self);
        skeleton == nullptr || !skeleton->GetMinMax(&minX, &minY, &maxX, &maxY))
        minX = minY = maxX = maxY = 0;
    ReturnRealArray(result, 4, double(minX), double(minY), double(maxX), double(maxY));
}

BUILTIN(F_SkeletonGetNumBounds) {
    CSkeletonInstance* skeleton = SkeletonOfSelf(self);
    RValue_SetReal(result, skeleton != nullptr ? skeleton->GetNumBounds() : 0);
}

// One row: the point count n, the box's name, then the n points' x and y alternately; 0 and the
// empty string for an index without a box.
BUILTIN(F_SkeletonGetBounds) {
    CSkeletonInstance* skeleton = SkeletonOfSelf(self);
    const char* name = nullptr;
    int32_t count = 0;
    const float* points = nullptr;
    if (skeleton == nullptr || !skeleton->GetBounds(ZVGetInt32(args, 0), &name, &count, &points)) {
        ReturnValueArray(result, 2, 0.0, static_cast<const char*>(nullptr), 0.0, "");
        return;
    }
    RValue* items = Graphics_ResultRow(result, 2 * count + 2);
    if (items == nullptr) return;
    RValue_SetReal(&items[0], count);
    RValue_SetString(&items[1], name);
    for (int32_t i = 0; i < 2 * count; ++i) RValue_SetReal(&items[2 + i], points[i]);
}

BUILTIN(F_DrawSkeleton) {
    RValue_SetReal(result, -1);
    const CSkeletonSprite* sprite = SkeletonSpriteArg(args, 0);
    if (sprite == nullptr) return;
    const DrawPose<int32_t> p = PoseArg(args, I);
    sprite->DrawDefault(p.animation, p.skin, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, p.colour, p.alpha, self);
}

BUILTIN(F_DrawSkeletonTime) {
    RValue_SetReal(result, -1);
    const CSkeletonSprite* sprite = SkeletonSpriteArg(args, 0);
    if (sprite == nullptr) return;
    const DrawPose<float> p = PoseArg(args, F);
    sprite->DrawTime(p.animation, p.skin, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, p.colour, p.alpha);
}

// Draws with a copy of the instance's skeleton, so that its own animation does not advance.
BUILTIN(F_DrawSkeletonInstance) {
    RValue_SetReal(result, -1);
    const int32_t id = Function_TargetArg(args, 0);
    CInstance* instance = Instance_FindById(id);
    // A destroyed instance waiting to be removed is as gone as one removed.
    if (instance == nullptr || instance->i_marked) {
        OutputConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* source = instance->GetSkeletonInstance();
    if (source == nullptr || source->GetSkeleton() == nullptr) {
        OutputConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr || sprite->kind != kSpriteKindSkeleton || sprite->skeleton == nullptr) return;
    SkeletonHold hold(source);
    const DrawPose<int32_t> p = PoseArg(args, I);
    sprite->skeleton->DrawInstance(*source, p.animation, p.skin, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle,
                                   p.colour, p.alpha);
}

// The shapes in the colour given; the drawing colour is left as it was.
BUILTIN(F_DrawSkeletonCollision) {
    RValue_SetReal(result, -1);
    const CSkeletonSprite* sprite = SkeletonSpriteArg(args, 0);
    if (sprite == nullptr) return;
    const char* animation = ZVGetString(args, 1);
    const int32_t frame = ZVGetInt32(args, 2);
    const float x = F(args, 3), y = F(args, 4), xscale = F(args, 5), yscale = F(args, 6), angle = F(args, 7);
    const uint32_t colour = C(args, 8);
    const uint32_t previous = GR_Draw_GetColour();
    GR_Draw_SetColour(colour);
    sprite->DrawCollision(animation, frame, x, y, xscale, yscale, angle);
    GR_Draw_SetColour(previous);
}
