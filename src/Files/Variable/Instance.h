// Game instances: the record of one instance of an object type in the running game, the
// instance-id table and counter, the room's depth-ordered lists, motion kept in step and the
// bounding box. Motion, path following, bounding boxes and collision tests are defined in
// Files/Motion; the physics body in Files/Physics/InstancePhysics.cpp.
//
// The current room owns the live instances; without one (tests, tools) instances made here go to
// a list of this file's own, so the id table and depth order work the same either way.
//
// CInstance sits on ZVObjectBase; ids start at 100000, with the id hash and depth order. In object
// mode an instance the room lets go of is retired: out of every list, but kept for the script
// values that refer to it until the collector frees it.
#pragma once
#include <cstdint>

#include "Files/Variable/ObjectBase.h"

struct CObjectType;
class CInstance;
class CRoom;
class CCode;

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

// A room instance list linked through i_depthnext (towards last) and i_depthprev: the active list
// in ascending depth, the deactivated list in order of deactivation.
// marked counts the listed instances marked for removal (CInstance::SetMarked and the list
// functions keep it), so that the removal walk passes over a list that holds none.
struct CInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    int32_t marked = 0;
};

// An instance's mark for removal: read as a bool anywhere, set only through CInstance::SetMarked,
// which counts it in the instance's list (an assignment does not compile).
class InstanceMark {
public:
    operator bool() const { return m_on; }  // NOLINT(google-explicit-constructor): read as the flag it was

private:
    friend class CInstance;
    bool m_on = false;
};

class CSkeletonInstance;
class CInstance : public ZVObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList);
    ~CInstance() override;
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Neither destroyed nor deactivated: what passes and object targets see.
    bool IsLive() const { return !i_marked && !i_deactivated; }
    // Marks the instance for removal (or takes the mark off), counted in the list it is in.
    void SetMarked(bool on);
    void Mark() { SetMarked(true); }

    // Takes the instance out of the world as deletion does (physics body, collision, object and
    // room lists, id table, pending changes), marks it destroyed and deleted, and keeps its record
    // for the script values that may still refer to it (object mode; see Instance_Delete).
    void Retire();
    // Takes the instance out of its room and the world as Retire does and keeps it whole, skeleton
    // state included: a persistent instance leaving its room is carried so, and the next room takes
    // the same record in, so that every value naming it names it there.
    void LeaveForAnotherRoom();

    void SetObjectIndex(int32_t objectIndex, bool addToObjectList);
    // instance_change: takes the new object's settings at once; the object lists (and, without
    // layers, the depth order) follow when the pass's change lists are applied.
    void ChangeObject(int32_t objectIndex);
    // Applies a pending object change to the object lists and re-sorts the instance by depth.
    void RelinkObjectLists();
    // Copies all state and variables of source (the id too), leaving this instance's object lists
    // first and joining the copied object's when asked.
    void CopyFrom(const CInstance* source, bool addToObjectList);
    // A new depth; the room's order follows when the pass's depth changes are applied.
    void SetDepth(float depth);

    void SetSpriteIndex(int32_t sprite);
    // A new frame. A skeleton's box follows its pose, which the frame sets; other sprites' boxes do
    // not depend on the frame.
    void SetImageIndex(float index);
    // The box no longer fits (the instance moved, turned, scaled, changed its mask, or its
    // skeleton's pose changed): it is worked out again before it is read, and the collision tree's
    // entry follows it before the next search.
    void MarkBoxStale();
    void SetMaskIndex(int32_t mask);
    void SetImageAngle(float angle);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    int32_t GetImageNumber() const;
    // The skeleton state of a skeleton sprite, made on first need; null for other sprites.
    CSkeletonInstance* GetSkeletonInstance();
    // Drops the skeleton state (it is made again from the sprite when next needed).
    void DropSkeletonInstance();

    // Alarms 0..11; any other index reads -1 and is not written.
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);

    // In camera mode the instance's element moves to the back of its layer when deactivated and
    // to the front when activated.
    void SetDeactivated(bool deactivated);

    // Motion: speed/direction and hspeed/vspeed describe the same motion and are kept in step.
    void SetPosition(float x, float y);
    void SetSpeed(float speed);
    void SetDirection(float direction);
    void SetHSpeed(float hspeed);
    void SetVSpeed(float vspeed);
    // Friction and gravity: either may set a still instance moving.
    void SetFriction(float friction);
    void SetGravity(float gravity);
    void AddMotion(float direction, float speed);
    void ComputeDirectionSpeed();
    void ComputeHVSpeed();
    // One step of friction, then gravity.
    void ApplyFrictionGravity();
    // No speed, friction or gravity, on no path, at a position that is a number: the movement
    // step would leave it as it is (x + 0 is x).
    bool IsStill() const {
        return i_hspeed == 0.0f && i_vspeed == 0.0f && i_friction == 0.0f && i_gravity == 0.0f && i_pathindex < 0 &&
               i_x == i_x && i_y == i_y;
    }
    // After a change that may have set it moving: the movement pass looks at the room again.
    void NoteMotion() const;

    // paths and physics
    // Starts following a path from its start (speed >= 0) or its end; a missing or empty path or
    // a negative scale leaves the instance on no path (i_pathindex -1).
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path: true when the end was reached with a non-zero path speed (the
    // caller then fires the end-of-path event).
    bool AdvancePath();
    void SetPathPosition(float position);          // clamped to 0..1
    void SetPathPositionPrevious(float position);  // clamped to 0..1
    void SetPathSpeed(float speed);
    // Makes the instance's body in the room's physics world when its object uses physics and has
    // a sprite; RecreatePhysicsObject first destroys the body the room's world holds for it.
    void CreatePhysicsObject(class CPhysicsWorld* world);
    void RecreatePhysicsObject(class CRoom* room);
    // Destroys the body (in its own world) and forgets it; nothing without one.
    void DestroyPhysicsObject();
    // end of paths and physics

    // Shape tests: the bounding box (as [left, right + 1) x [top, bottom + 1)) rejects first,
    // then, when precise is asked and the mask is precise, the mask sprite's per-pixel mask
    // decides. A marked instance never collides. Rectangle, line and ellipse take their two
    // corners or end points in any order; the ellipse is the one inscribed in its rectangle.
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    // This instance's skeleton against the other's skeleton or sprite mask; false when this
    // instance shows no skeleton.
    bool CollisionSkeleton(CInstance* other, bool precise);

    bool i_bboxdirty = false;
    bool i_visible = false;
    bool i_solid = false;
    bool i_persistent = false;
    InstanceMark i_marked;
    bool i_deactivated = false;
    bool i_destroyed = false;
    bool i_carriedover = false;
    bool i_created = false;
    // Deleted by the room but kept for references (Retire): out of every list, never linked again.
    bool i_deleted = false;
    // The last with-statement over an object that took this instance (VM_With.cpp), beside the
    // flags that statement reads, so taking it touches one cache line.
    uint32_t i_withstamp = 0;
    uint64_t i_createcounter = 0;
    int32_t i_id = 0;
    int32_t i_objindex = 0;
    CObjectType* i_object = nullptr;
    void* i_physicsobject = nullptr;  // the physics body, with the physics world
    CSkeletonInstance* i_skeleton = nullptr;  // skeletal-animation state, with skeleton sprites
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
    CCode* i_creationcode = nullptr;
    CObjectType* i_objectbeforechange = nullptr;
    int32_t i_mouseover = kMouseNotOver;
    int32_t i_layerid = -1;
    bool i_onlayer = false;
    CInstance* i_depthnext = nullptr;
    CInstance* i_depthprev = nullptr;
    float i_depth = 0.0f;
    float i_depthsorted = 0.0f;
    int32_t i_collisionstamp = -1;
    // The number of the collision tree the instance last entered (0: none). An entry may remain
    // while the number is the current tree's; one without is not searched for through the tree,
    // and an instance whose tree was dropped and rebuilt without it is entered again.
    uint32_t i_treenumber = 0;
    // Memberships: the collision pass's moved list, the collision tree's dirty-box list and the
    // with-iteration's seen list.
    CInstanceLink i_movedlink;
    CInstanceLink i_dirtyboxlink;
    CInstanceLink i_withlink;
    // The room list that holds the instance (set and cleared by the InstanceList functions), so
    // that an instance deleted by any path leaves it.
    CInstanceList* i_list = nullptr;

private:
    void LeaveObjectLists();
    void LeaveWorld();
    void LeaveLists();
};

// Recomputes i_bbox and i_precise from the mask sprite, scale, angle and position; clears
// i_bboxdirty. updateTree moves the instance in the collision tree (in collision-tree mode).
void Compute_BoundingBox(CInstance* instance, bool updateTree);

// Do the two instances meet: never an instance with itself or a marked one; boxes first, then,
// when precise is asked and either mask sprite is precise, pixel by pixel.
bool Collision_Instance(CInstance* a, CInstance* b, bool precise);
// Is (px, py) inside the ellipse inscribed in the inclusive integer rectangle (integer centre
// and radii, truncated)? A zero radius holds no point.
bool Collision_EllipseCornerTest(const CBoundingBox& ellipse, int32_t px, int32_t py);

// Inserts after the last instance whose sorting depth is at or below the instance's depth (so
// equal depths keep their arrival order) and records that depth as its sorting depth.
void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance);
// Appends at the end whatever the depth (the deactivated list).
void InstanceList_Append(CInstanceList* list, CInstance* instance);
void InstanceList_Remove(CInstanceList* list, CInstance* instance);
// replacement takes old's place in the list, with old's sorting depth; old leaves it.
void InstanceList_Replace(CInstanceList* list, CInstance* old, CInstance* replacement);

// The current room's active instances in depth order (this file's own list without a room).
CInstanceList* Instance_RoomList();

// False only while every instance in a room list is still (CInstance::IsStill): the movement
// pass clears it when it leaves every instance still, and every change that can set one moving
// (its speed, friction, gravity, path or position, a copy, an insertion into a room list) sets
// it, so the pass skips the room without visiting an instance while it stays clear.
extern bool g_InstanceMotionPending;

// What the physics world does as instances and running rooms come and go. Physics sits above the
// world and installs these (Physics_InstallWorldHooks, from the runner's hooks); the world calls
// nothing of it otherwise. Unset ones are skipped (no physics: no bodies to make or free).
struct InstancePhysicsHooks {
    void (*enteredRoom)(CInstance* instance, CRoom* room) = nullptr;    // a body in the room's world
    void (*objectChanged)(CInstance* instance, CRoom* room) = nullptr;  // the body made again, or gone
    void (*leftWorld)(CInstance* instance) = nullptr;                   // the body destroyed
    void (*roomDeleted)(CRoom* room) = nullptr;                         // the room's world destroyed
};
void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks);
const InstancePhysicsHooks& Instance_PhysicsHooks();

// Makes an instance in the current room (CRoom::CreateInstance), or without one as the room
// would: the next id, its object's lists, the depth-ordered list and the id table. Null when
// memory runs out.
CInstance* Instance_Create(float x, float y, int32_t objectIndex);
// Takes an instance out of its room list and the id table and deletes it.
void Instance_Destroy(CInstance* instance);
// Deletes an instance the world lets go of. In object mode script values (globals, data
// structures, other objects) may still refer to it: it is retired instead, and the collector
// frees it once nothing reaches it. Outside object mode, or when the collector does not track
// it, it is deleted at once.
void Instance_Delete(CInstance* instance);
// Instances retired and not freed yet (tests and diagnostics).
int32_t Instance_RetiredCount();

// The instance-id counter holds the last id handed out; the package header sets it and every new
// instance (or room instance definition) takes the counter after incrementing it.
void Instance_SetLastId(int32_t id);
int32_t Instance_LastId();
int32_t Instance_TakeNextId();

// The id table: an instance enters under its id (false when memory runs out); leaving removes
// the instance's own entry, never another instance's entry under the same id (false when it had
// none).
bool Instance_IdTableInsert(CInstance* instance);
bool Instance_IdTableRemove(CInstance* instance);

// Does the id table hold this very instance? Not one the room let go of, nor one of a persistent
// room the game has left: the id form of a target does not find those.
bool Instance_IdTableHolds(const CInstance* instance);
// The instance of an id (marked ones too), or null for a negative or unknown id.
CInstance* Instance_FindById(int32_t id);
int32_t Instance_Count();
// Deletes every instance of the id table and of the list used without a room, and every retired
// instance (shutdown); ids start again at 100000.
void Instance_DeleteAll();
// The same while the game goes on (a saved game replacing the world): the instances go through
// Instance_Delete, so references elsewhere stay safe.
void Instance_RetireAll();
// Every instance of the id table forgets its object type (the object table is going away).
void Instance_ForgetObjectTypes();
