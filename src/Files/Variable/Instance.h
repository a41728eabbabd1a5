// Game instances: the record of one instance of an object type in the running game, the
// instance-id table, the room's depth-ordered list, motion kept in step and the bounding box.
//
// Rooms are not part of the runner yet, so this file also holds what the room will own: the
// next-id counter and the active instance list of the current room (Instance_RoomList).
#pragma once
#include <cstdint>

#include "Files/Variable/ObjectBase.h"

struct CObjectType;
class CInstance;

constexpr int32_t kAlarmCount = 12;
constexpr int32_t kFirstInstanceId = 100000;

// Bits of i_mouseover.
constexpr int32_t kMouseNotOver = 2;

// Counts event passes over instances; an instance made during pass n has a higher counter and
// so receives none of that pass's events.
extern uint64_t EventPassCounter;

// A membership link {next, previous, owning list}; unlinked it points at itself.
struct CInstanceLink {
    CInstanceLink* next;
    CInstanceLink* prev;
    void* list;
    void Reset() {
        next = this;
        prev = this;
        list = nullptr;
    }
};

struct CBoundingBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A depth-ordered list linked through i_depthnext (towards last) and i_depthprev.
struct CInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
};

class CInstance : public ZVObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList);
    ~CInstance() override;
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Neither destroyed nor deactivated: what passes and object targets see.
    bool IsLive() const { return !i_marked && !i_deactivated; }

    void SetObjectIndex(int32_t objectIndex, bool addToObjectList);

    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    void SetImageAngle(float angle);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    int32_t GetImageNumber() const;

    // Alarms 0..11; any other index reads -1 and is not written.
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);

    void SetDeactivated(bool deactivated) { i_deactivated = deactivated; }

    // Motion: speed/direction and hspeed/vspeed describe the same motion and are kept in step.
    void SetPosition(float x, float y);
    void SetSpeed(float speed);
    void SetDirection(float direction);
    void SetHSpeed(float hspeed);
    void SetVSpeed(float vspeed);
    void AddMotion(float direction, float speed);
    void ComputeDirectionSpeed();
    void ComputeHVSpeed();
    // One step of friction, then gravity.
    void ApplyFrictionGravity();

    // The mask sprite's bounding box test of a point; precise mask tests come with sprite masks.
    bool CollisionPoint(float x, float y, bool precise);

    bool i_bboxdirty = false;
    bool i_visible = false;
    bool i_solid = false;
    bool i_persistent = false;
    bool i_marked = false;
    bool i_deactivated = false;
    bool i_destroyed = false;
    bool i_carriedover = false;
    bool i_created = false;
    uint64_t i_createcounter = 0;
    int32_t i_id = 0;
    int32_t i_objindex = 0;
    CObjectType* i_object = nullptr;
    void* i_physicsobject = nullptr;  // the physics body, with the physics world
    void* i_skeleton = nullptr;       // skeletal-animation state, with skeleton sprites
    int32_t i_spriteindex = -1;
    float i_imageindex = 0.0f;
    float i_imagespeed = 1.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
    int32_t i_maskindex = -1;
    bool i_precise = false;
    float i_x = 0.0f;
    float i_y = 0.0f;
    float i_xstart = 0.0f;
    float i_ystart = 0.0f;
    float i_xprevious = 0.0f;
    float i_yprevious = 0.0f;
    float i_direction = 0.0f;
    float i_speed = 0.0f;
    float i_friction = 0.0f;
    float i_gravitydir = 270.0f;
    float i_gravity = 0.0f;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    CBoundingBox i_bbox;
    int32_t i_timer[kAlarmCount];
    int32_t i_pathindex = -1;
    float i_pathposition = 0.0f;
    float i_pathpositionprevious = 0.0f;
    float i_pathspeed = 0.0f;
    float i_pathscale = 1.0f;
    float i_pathorientation = 0.0f;
    int32_t i_pathend = 0;
    float i_pathxstart = 0.0f;
    float i_pathystart = 0.0f;
    int32_t i_timelineindex = -1;
    float i_timelinepositionprevious = 0.0f;
    float i_timelineposition = 0.0f;
    float i_timelinespeed = 1.0f;
    bool i_timelinerunning = false;
    bool i_timelineloop = false;
    bool i_outsideroom = false;
    void* i_creationcode = nullptr;
    CObjectType* i_objectbeforechange = nullptr;
    int32_t i_mouseover = kMouseNotOver;
    int32_t i_layerid = -1;
    bool i_onlayer = false;
    CInstance* i_depthnext = nullptr;
    CInstance* i_depthprev = nullptr;
    float i_depth = 0.0f;
    float i_depthsorted = 0.0f;
    int32_t i_collisionstamp = -1;
    // Memberships: the collision pass's moved list, the collision tree's dirty-box list and the
    // with-iteration's seen list.
    CInstanceLink i_movedlink;
    CInstanceLink i_dirtyboxlink;
    CInstanceLink i_withlink;
};

// Recomputes i_bbox and i_precise from the mask sprite, scale, angle and position; clears
// i_bboxdirty. updateTree moves the instance in the collision tree (which arrives with rooms).
void Compute_BoundingBox(CInstance* instance, bool updateTree);

void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance);
void InstanceList_Remove(CInstanceList* list, CInstance* instance);

// The current room's active instances in depth order.
CInstanceList* Instance_RoomList();

// Makes an instance as the room does: the next id, its object's lists, the room's depth-ordered
// list and the id table. Null when memory runs out.
CInstance* Instance_Create(float x, float y, int32_t objectIndex);
// Takes an instance out of the room list and the id table and deletes it.
void Instance_Destroy(CInstance* instance);
// The id the next instance gets (the package header gives the first one).
void Instance_SetNextId(int32_t id);
int32_t Instance_NextId();

// The instance of an id (marked ones too), or null for a negative or unknown id.
CInstance* Instance_FindById(int32_t id);
int32_t Instance_Count();
// Deletes every instance of the id table and empties the room list; ids start again at 100000.
void Instance_DeleteAll();
// Every instance of the id table forgets its object type (the object table is going away).
void Instance_ForgetObjectTypes();
