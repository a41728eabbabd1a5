#include "Files/Variable/Instance.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <numbers>

#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object.h"
#include "Files/Runner/Options.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/Hash.h"

uint64_t EventPassCounter = 0;

namespace {

constexpr int32_t kObjectKindInstance = 1;
constexpr int32_t kIdBuckets = 512;
constexpr float kDegreesToRadiansPi = 3.1415927f;
constexpr double kSnapDistance = 0.0001;

Hash<CInstance>* s_idHash = nullptr;
CInstanceList s_roomList;
int32_t s_nextId = kFirstInstanceId;

Hash<CInstance>* IdHash() {
    if (s_idHash == nullptr) s_idHash = new Hash<CInstance>(kIdBuckets);
    return s_idHash;
}

// The collision tree and the collision pass's moved list arrive with rooms; until then a moved
// instance needs nothing beyond its dirty box.
void MarkMoved(CInstance* /*instance*/) {}

bool InRoomList(const CInstance* instance) {
    return instance->i_depthprev != nullptr || s_roomList.first == instance;
}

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
    // Named built-in accessors of object mode arrive with the script-object runtime.
    objectKind = kObjectKindInstance;
}

CInstance::~CInstance() {
    // The physics body and skeleton state arrive with their subsystems.
    if (i_objectbeforechange != nullptr) CObjectType::RemoveInstance(i_objectbeforechange, this);
    else CObjectType::RemoveInstance(i_object, this);
    // Deleted by any path (the collector included), an instance never stays reachable by id or list.
    if (s_idHash != nullptr)
        if (auto* node = s_idHash->FindNode(i_id); node != nullptr && node->value == this) s_idHash->Unlink(node);
    if (InRoomList(this)) InstanceList_Remove(&s_roomList, this);
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToObjectList) {
    i_objindex = objectIndex == -1 ? 0 : objectIndex;
    if (i_object != nullptr) {
        CObjectType::RemoveInstance(i_object, this);
        i_object = nullptr;
    }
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

bool CInstance::CollisionPoint(float x, float y, bool precise) {
    if (i_bboxdirty) Compute_BoundingBox(this, true);
    if (x >= static_cast<float>(i_bbox.right) + 1.0f || x < static_cast<float>(i_bbox.left) ||
        y >= static_cast<float>(i_bbox.bottom) + 1.0f || y < static_cast<float>(i_bbox.top) || i_marked)
        return false;
    const CSprite* sprite = MaskSprite(this);
    if (sprite == nullptr || sprite->frameCount <= 0) return false;
    // Per-pixel masks arrive with sprite images: a precise question is answered by the box.
    (void)precise;
    return true;
}

// --- Lists --------------------------------------------------------------------------------------------

void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance) {
    ++list->count;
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

void InstanceList_Remove(CInstanceList* list, CInstance* instance) {
    if (instance->i_depthprev != nullptr) instance->i_depthprev->i_depthnext = instance->i_depthnext;
    else list->first = instance->i_depthnext;
    if (instance->i_depthnext != nullptr) instance->i_depthnext->i_depthprev = instance->i_depthprev;
    else list->last = instance->i_depthprev;
    instance->i_depthnext = nullptr;
    instance->i_depthprev = nullptr;
    --list->count;
}

CInstanceList* Instance_RoomList() { return &s_roomList; }

// --- The id table -------------------------------------------------------------------------------------

CInstance* Instance_Create(float x, float y, int32_t objectIndex) {
    auto* instance = new CInstance(x, y, s_nextId, objectIndex, true);
    if (IdHash()->Insert(instance->i_id, instance) == nullptr) {
        delete instance;
        return nullptr;
    }
    ++s_nextId;
    InstanceList_InsertByDepth(&s_roomList, instance);
    return instance;
}

void Instance_Destroy(CInstance* instance) { delete instance; }

// Ids below 100000 would read as object indices: a damaged header's counter is not taken.
void Instance_SetNextId(int32_t id) {
    if (id >= kFirstInstanceId) s_nextId = id;
}
int32_t Instance_NextId() { return s_nextId; }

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
    s_roomList = CInstanceList{};
    s_nextId = kFirstInstanceId;
}

void Instance_ForgetObjectTypes() {
    if (s_idHash == nullptr) return;
    for (auto* node = s_idHash->First(); node != nullptr; node = s_idHash->Next(node)) {
        node->value->i_object = nullptr;
        node->value->i_objectbeforechange = nullptr;
    }
}
