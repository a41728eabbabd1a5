#include "Files/Variable/Instance.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <numbers>

#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/ChangeLists.h"
#include "Files/Runner/Options.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Variable/VariableList.h"
#include "Platform/Hash.h"

uint64_t EventPassCounter = 0;

namespace {

constexpr int32_t kIdBuckets = 512;
constexpr float kDegreesToRadiansPi = 3.1415927f;
constexpr double kSnapDistance = 0.0001;

Hash<CInstance>* s_idHash = nullptr;
CInstanceList s_roomList;  // the instances made while no room is current
int32_t s_lastId = kFirstInstanceId - 1;

Hash<CInstance>* IdHash() {
    if (s_idHash == nullptr) s_idHash = new Hash<CInstance>(kIdBuckets);
    return s_idHash;
}

// The collision tree and the collision pass's moved list arrive with rooms; until then a moved
// instance needs nothing beyond its dirty box.
void MarkMoved(CInstance* /*instance*/) {}

// --- Numbers ------------------------------------------------------------------------------------

// Angles: degrees to radians in single precision, the trigonometry in double, results single.
float Radians(float degrees) { return degrees * kDegreesToRadiansPi / 180.0f; }
float Cos(float degrees) { return static_cast<float>(std::cos(static_cast<double>(Radians(degrees)))); }
float Sin(float degrees) { return static_cast<float>(std::sin(static_cast<double>(Radians(degrees)))); }

// A value within 0.0001 of its nearest integer becomes that integer, so that cos 90 x speed is 0.
float Snap(float value) {
    const double nearest = std::nearbyint(static_cast<double>(value));
    return std::fabs(static_cast<double>(value) - nearest) < kSnapDistance ? static_cast<float>(nearest) : value;
}

// Toward zero; NaN and out-of-range values give the smallest int32.
int32_t Truncate(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
// Nearest, halves to even.
int32_t RoundEven(float value) { return Truncate(std::nearbyint(value)); }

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

}  // namespace

// --- Construction ---------------------------------------------------------------------------------

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList)
    : ZVObjectBase(Code_Variable_InstanceCount(), VALUE_UNSET) {
    i_movedlink.Reset();
    i_dirtyboxlink.Reset();
    i_withlink.Reset();
    i_createcounter = EventPassCounter;
    for (int32_t& alarm : i_timer) alarm = -1;
    SetObjectIndex(objectIndex, addToObjectList);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    gcIndex = GCObjectTable::Add(this);
    // Object-mode scripts reach the built-in variables as properties of the instance.
    if (g_GameHeader.objectMode) JS_AddBuiltinAccessors(this);
    objectKind = kObjectKindInstance;
}

CInstance::~CInstance() {
    // The accessor pairs of the built-in variables belong to the instance, not to the collector.
    if (namedVars != nullptr) JS_DropOwnedAccessors(this);
    // Skeleton state arrives with skeleton sprites.
    DestroyPhysicsObject();
    LeaveObjectLists();
    // Deleted by any path (the collector included), an instance never stays reachable by id, by
    // a room list or by a pending change.
    Instance_IdTableRemove(this);
    if (i_list != nullptr) InstanceList_Remove(i_list, this);
    ObjectChangeList.Remove(this);
    ActivationChangeList.Remove(this);
    DepthChangeList.Remove(this);
}

// During an object change the instance still sits in the old object's lists.
void CInstance::LeaveObjectLists() {
    if (i_objectbeforechange != nullptr) {
        CObjectType::RemoveInstance(i_objectbeforechange, this);
        i_objectbeforechange = nullptr;
        ObjectChangeList.Remove(this);
    }
    if (i_object != nullptr) CObjectType::RemoveInstance(i_object, this);
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToObjectList) {
    i_objindex = objectIndex == -1 ? 0 : objectIndex;
    LeaveObjectLists();
    i_object = Object_Get(objectIndex);
    if (i_object == nullptr) return;
    if (addToObjectList) CObjectType::AddInstance(i_object, this);
    i_maskindex = i_object->maskIndex;
    i_depth = i_object->depth;
    i_solid = (i_object->flags & kObjectFlagSolid) != 0;
    i_visible = (i_object->flags & kObjectFlagVisible) != 0;
    i_persistent = (i_object->flags & kObjectFlagPersistent) != 0;
    SetSpriteIndex(i_object->spriteIndex);
    i_bboxdirty = true;
    MarkMoved(this);
}

// Without layers the depth is the object's and the room's order follows it; with layers the
// instance keeps the depth of its layer. Layers are not built yet, so every game is without.
void CInstance::ChangeObject(int32_t objectIndex) {
    ObjectChangeList.AddUnique(this);
    if (i_objectbeforechange == nullptr) i_objectbeforechange = i_object;
    i_objindex = objectIndex;
    i_object = Object_Get(objectIndex);
    if (i_object == nullptr) return;
    i_maskindex = i_object->maskIndex;
    if (!Room_HasLayers()) i_depth = i_object->depth;
    i_solid = (i_object->flags & kObjectFlagSolid) != 0;
    i_visible = (i_object->flags & kObjectFlagVisible) != 0;
    i_persistent = (i_object->flags & kObjectFlagPersistent) != 0;
    SetSpriteIndex(i_object->spriteIndex);
    if (!Room_HasLayers()) DepthChangeList.AddUnique(this);
    // The physics body is rebuilt for the new object with the physics world.
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::RelinkObjectLists() {
    if (i_objectbeforechange != nullptr) {
        CObjectType::RemoveInstance(i_objectbeforechange, this);
        i_objectbeforechange = nullptr;
    }
    CObjectType::AddInstance(i_object, this);
    CInstanceList* roomList = Instance_RoomList();
    if (!i_deactivated && i_list == roomList) {
        InstanceList_Remove(roomList, this);
        InstanceList_InsertByDepth(roomList, this);
    }
}

void CInstance::SetDepth(float depth) {
    // Layers learn of the new depth here once they are built.
    i_depth = depth;
    DepthChangeList.AddUnique(this);
}

void CInstance::CopyFrom(const CInstance* source, bool addToObjectList) {
    LeaveObjectLists();
    i_carriedover = false;
    // An instance listed in the id table stays findable under its new id.
    if (i_id != source->i_id) {
        const bool listed = Instance_IdTableRemove(this);
        i_id = source->i_id;
        if (listed) Instance_IdTableInsert(this);
    }
    i_spriteindex = source->i_spriteindex;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_precise = source->i_precise;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;

    i_bboxdirty = source->i_bboxdirty;
    if (i_bboxdirty) MarkMoved(this);
    i_bbox = source->i_bbox;
    i_visible = source->i_visible;
    i_solid = source->i_solid;
    i_persistent = source->i_persistent;
    i_objindex = source->i_objindex;
    i_object = source->i_object;
    if (addToObjectList) CObjectType::AddInstance(i_object, this);

    for (int32_t a = 0; a < kAlarmCount; ++a) i_timer[a] = source->i_timer[a];

    if (namedVars != nullptr && source->namedVars != nullptr) {
        // The copy would otherwise lose this instance's pairs and share the source's, which die
        // with the source.
        JS_DropOwnedAccessors(this);
        namedVars->CopyFrom(*source->namedVars);
        JS_AdoptAccessors(this);
    }
    if (const CHashMap* map = source->varMap) {
        for (int32_t e = 0; e < map->capacity; ++e) {
            const CHashMapEntry& entry = map->entries[e];
            if (entry.hash == 0 || entry.value == nullptr) continue;
            if (RValue* mine = FindOrAddVar(entry.key)) RValue_Copy(mine, entry.value);
        }
    }

    i_marked = source->i_marked;
    i_deactivated = source->i_deactivated;
    i_pathindex = source->i_pathindex;
    i_pathposition = source->i_pathposition;
    i_pathpositionprevious = source->i_pathpositionprevious;
    i_pathspeed = source->i_pathspeed;
    i_pathscale = source->i_pathscale;
    i_pathorientation = source->i_pathorientation;
    i_pathend = source->i_pathend;
    i_timelineindex = source->i_timelineindex;
    i_timelinepositionprevious = source->i_timelinepositionprevious;
    i_timelineposition = source->i_timelineposition;
    i_timelinespeed = source->i_timelinespeed;
    i_timelinerunning = source->i_timelinerunning;
    i_timelineloop = source->i_timelineloop;
    i_creationcode = source->i_creationcode;
    i_outsideroom = source->i_outsideroom;
    // Skeleton state is copied with skeleton sprites.
    i_layerid = source->i_layerid;
}

// --- Image and mask ---------------------------------------------------------------------------------

void CInstance::SetSpriteIndex(int32_t sprite) {
    i_spriteindex = sprite;
    const CSprite* data = Sprite_Get(sprite);
    const int32_t frames = data != nullptr ? data->frameCount : 0;
    if (Truncate(i_imageindex) >= frames) i_imageindex = 0.0f;
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (i_maskindex == mask) return;
    i_maskindex = mask;
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetImageAngle(float angle) {
    if (i_imageangle == angle) return;
    i_imageangle = angle;
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetImageXScale(float scale) {
    if (i_imagescalex == scale) return;
    i_imagescalex = scale;
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetImageYScale(float scale) {
    if (i_imagescaley == scale) return;
    i_imagescaley = scale;
    i_bboxdirty = true;
    MarkMoved(this);
}

int32_t CInstance::GetImageNumber() const {
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    return sprite != nullptr ? sprite->frameCount : 0;
}

int32_t CInstance::GetAlarm(int32_t index) const {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kAlarmCount) ? i_timer[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kAlarmCount)) i_timer[index] = value;
}

// --- Motion ---------------------------------------------------------------------------------------

void CInstance::SetPosition(float x, float y) {
    if (i_x == x && i_y == y) return;
    i_x = x;
    i_y = y;
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::ComputeHVSpeed() {
    i_hspeed = Snap(Cos(i_direction) * i_speed);
    i_vspeed = Snap(-(Sin(i_direction) * i_speed));
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::ComputeDirectionSpeed() {
    float direction;
    if (i_hspeed != 0.0f) {
        const double a = std::atan2(static_cast<double>(i_vspeed), static_cast<double>(i_hspeed)) * 180.0 / std::numbers::pi;
        direction = static_cast<float>(a <= 0.0 ? -a : 360.0 - a);
    } else {
        direction = i_vspeed > 0.0f ? 270.0f : (i_vspeed < 0.0f ? 90.0f : 0.0f);
    }
    i_direction = std::fmod(Snap(direction), 360.0f);
    i_speed = Snap(std::sqrt(i_vspeed * i_vspeed + i_hspeed * i_hspeed));
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetSpeed(float speed) {
    if (i_speed == speed) return;
    i_speed = speed;
    ComputeHVSpeed();
}

void CInstance::SetDirection(float direction) {
    // Bring huge values near the range first: stepping by 360 would never move them.
    if (std::fabs(direction) > 720.0f) direction = std::fmod(direction, 360.0f);
    while (direction < 0.0f) direction += 360.0f;
    while (direction > 360.0f) direction -= 360.0f;
    i_direction = std::fmod(direction, 360.0f);
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float hspeed) {
    if (i_hspeed == hspeed) return;
    i_hspeed = hspeed;
    ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float vspeed) {
    if (i_vspeed == vspeed) return;
    i_vspeed = vspeed;
    ComputeDirectionSpeed();
}

void CInstance::AddMotion(float direction, float speed) {
    i_hspeed += Cos(direction) * speed;
    i_vspeed -= Sin(direction) * speed;
    ComputeDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (i_friction != 0.0f) {
        const float slowed = i_speed > 0.0f ? i_speed - i_friction : i_speed + i_friction;
        if ((i_speed > 0.0f && slowed < 0.0f) || (i_speed < 0.0f && slowed > 0.0f)) {
            i_speed = 0.0f;
            ComputeHVSpeed();
        } else if (i_speed != 0.0f && slowed != i_speed) {
            i_speed = slowed;
            ComputeHVSpeed();
        }
    }
    if (i_gravity != 0.0f) {
        i_hspeed += Cos(i_gravitydir) * i_gravity;
        i_vspeed -= Sin(i_gravitydir) * i_gravity;
        ComputeDirectionSpeed();
    }
}

// --- Bounding box -----------------------------------------------------------------------------------

void Compute_BoundingBox(CInstance* instance, bool /*updateTree*/) {
    const CSprite* sprite = MaskSprite(instance);
    if (sprite == nullptr) {
        instance->i_precise = false;
        instance->i_bbox.left = instance->i_bbox.right = Truncate(instance->i_x);
        instance->i_bbox.top = instance->i_bbox.bottom = Truncate(instance->i_y);
    } else {
        if (instance->i_imageangle == 0.0f) UnrotatedBox(instance, *sprite);
        else RotatedBox(instance, *sprite);
        instance->i_precise = sprite->precise;
    }
    instance->i_bboxdirty = false;
}

namespace {

// A shape test's box must be current. Skeleton sprites would first refresh the box from their
// pose (and count as precise); they are not part of the runner yet, so every mask is a sprite's.
void PrepareForTest(CInstance* instance) {
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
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
    PrepareForTest(this);
    if (MissesBox(i_bbox, x, y, x, y) || i_marked) return false;
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    // The sprite's own flag decides here, not the instance's copy of it.
    if (!precise || !sprite->precise) return true;
    return sprite->CollisionPoint(i_imageindex, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                  i_imageangle, RoundEven(x), RoundEven(y));
}

// A box hit without a precise question answers true even when there is no mask sprite to test.
bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    PrepareForTest(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
    if (!precise || !i_precise) return true;
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    return sprite->CollisionRectangle(i_imageindex, i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex,
                                      i_imagescaley, i_imageangle, RoundedRect(x1, y1, x2, y2));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    PrepareForTest(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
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
    PrepareForTest(this);
    if (RectangleMissesBox(this, x1, y1, x2, y2) || i_marked) return false;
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
    const CSprite* sprite = TestableMask(this);
    if (sprite == nullptr) return false;
    return sprite->CollisionEllipse(i_imageindex, i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex,
                                    i_imagescaley, i_imageangle, e);
}

// Skeleton instances would be answered by their skeletons here (against the other's skeleton or
// sprite mask); skeleton sprites are not part of the runner yet.
bool Collision_Instance(CInstance* a, CInstance* b, bool precise) {
    if (a == nullptr || b == nullptr || a == b || a->i_marked || b->i_marked) return false;
    if (b->i_bboxdirty) Compute_BoundingBox(b, true);
    if (a->i_bboxdirty) Compute_BoundingBox(a, true);
    if (!BoxesOverlap(a->i_bbox, b->i_bbox)) return false;
    const CSprite* spriteA = TestableMask(a);
    const CSprite* spriteB = TestableMask(b);
    if (spriteA == nullptr || spriteB == nullptr) return false;
    if (!precise || (!spriteA->precise && !spriteB->precise)) return true;
    return PreciseCollision(PlacementOf(a, spriteA), PlacementOf(b, spriteB));
}

// --- Lists --------------------------------------------------------------------------------------------

void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance) {
    ++list->count;
    instance->i_list = list;
    const float depth = instance->i_depth;
    CInstance* after = list->last;
    while (after != nullptr && depth < after->i_depthsorted) after = after->i_depthprev;
    instance->i_depthprev = after;
    instance->i_depthnext = after != nullptr ? after->i_depthnext : list->first;
    if (instance->i_depthnext != nullptr) instance->i_depthnext->i_depthprev = instance;
    else list->last = instance;
    if (after != nullptr) after->i_depthnext = instance;
    else list->first = instance;
    instance->i_depthsorted = depth;
}

void InstanceList_Append(CInstanceList* list, CInstance* instance) {
    ++list->count;
    instance->i_list = list;
    instance->i_depthnext = nullptr;
    instance->i_depthprev = list->last;
    if (list->last != nullptr) list->last->i_depthnext = instance;
    else list->first = instance;
    list->last = instance;
}

void InstanceList_Remove(CInstanceList* list, CInstance* instance) {
    if (instance->i_depthprev != nullptr) instance->i_depthprev->i_depthnext = instance->i_depthnext;
    else list->first = instance->i_depthnext;
    if (instance->i_depthnext != nullptr) instance->i_depthnext->i_depthprev = instance->i_depthprev;
    else list->last = instance->i_depthprev;
    instance->i_depthnext = nullptr;
    instance->i_depthprev = nullptr;
    instance->i_list = nullptr;
    --list->count;
}

CInstanceList* Instance_RoomList() { return Run_CurrentRoom != nullptr ? &Run_CurrentRoom->active : &s_roomList; }

// --- The id table -------------------------------------------------------------------------------------

CInstance* Instance_Create(float x, float y, int32_t objectIndex) {
    if (Run_CurrentRoom != nullptr) return Run_CurrentRoom->CreateInstance(x, y, objectIndex);
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), objectIndex, true);
    if (!Instance_IdTableInsert(instance)) {
        delete instance;
        return nullptr;
    }
    InstanceList_InsertByDepth(&s_roomList, instance);
    return instance;
}

void Instance_Destroy(CInstance* instance) {
    if (instance != nullptr && Run_CurrentRoom != nullptr && instance->i_list != nullptr &&
        (instance->i_list == &Run_CurrentRoom->active || instance->i_list == &Run_CurrentRoom->deactivated)) {
        Run_CurrentRoom->DeleteInstance(instance);
        return;
    }
    delete instance;
}

// Ids below 100000 would read as object indices: a damaged header's counter is not taken.
void Instance_SetLastId(int32_t id) {
    if (id >= kFirstInstanceId - 1) s_lastId = id;
}
int32_t Instance_LastId() { return s_lastId; }
int32_t Instance_TakeNextId() { return ++s_lastId; }

bool Instance_IdTableInsert(CInstance* instance) { return IdHash()->Insert(instance->i_id, instance) != nullptr; }

bool Instance_IdTableRemove(CInstance* instance) {
    if (s_idHash == nullptr) return false;
    for (auto* node = s_idHash->BucketFirst(instance->i_id); node != nullptr; node = node->next) {
        if (node->value == instance) {
            s_idHash->Unlink(node);
            return true;
        }
    }
    return false;
}

CInstance* Instance_FindById(int32_t id) {
    if (id < 0 || s_idHash == nullptr) return nullptr;
    return s_idHash->Find(id);
}

int32_t Instance_Count() { return s_idHash != nullptr ? s_idHash->Count() : 0; }

void Instance_DeleteAll() {
    if (s_idHash != nullptr) {
        while (auto* node = s_idHash->First()) {
            CInstance* instance = node->value;
            s_idHash->Unlink(node);
            delete instance;
        }
        s_idHash->Clear(kHashDelete);
        delete s_idHash;
        s_idHash = nullptr;
    }
    while (CInstance* stray = s_roomList.first) delete stray;  // left the id table by another path
    s_lastId = kFirstInstanceId - 1;
}

namespace {
void ForgetObjectType(CInstance* instance) {
    instance->i_object = nullptr;
    instance->i_objectbeforechange = nullptr;
}
}  // namespace

// Copies of deactivated instances in a room are in no id table: the room's lists reach them.
void Instance_ForgetObjectTypes() {
    if (s_idHash != nullptr)
        for (auto* node = s_idHash->First(); node != nullptr; node = s_idHash->Next(node)) ForgetObjectType(node->value);
    if (Run_CurrentRoom != nullptr)
        for (const CInstanceList* list : {&Run_CurrentRoom->active, &Run_CurrentRoom->deactivated})
            for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_depthnext)
                ForgetObjectType(instance);
}
