#include "Files/Variable/Instance.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/VariableList.h"
#include "Platform/Hash.h"

uint64_t EventPassCounter = 0;

using namespace motion;

namespace {

constexpr int32_t kIdBuckets = 512;

Hash<CInstance>* s_idHash = nullptr;
CInstanceList s_roomList;  // the instances made while no room is current
// Instances the world let go of while script values may still refer to them (object mode); the
// collector frees them, and shutdown frees what it left.
std::unordered_set<CInstance*> s_retired;
int32_t s_lastId = kFirstInstanceId - 1;
InstancePhysicsHooks s_physicsHooks;

Hash<CInstance>* IdHash() {
    if (s_idHash == nullptr) s_idHash = new Hash<CInstance>(kIdBuckets);
    return s_idHash;
}

}  // namespace

void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks) { s_physicsHooks = hooks; }
const InstancePhysicsHooks& Instance_PhysicsHooks() { return s_physicsHooks; }

// --- Construction ---------------------------------------------------------------------------------

// The slot count is the package's, not the table's as scripts grew it: an instance made after a
// script named a new variable would otherwise keep its variables elsewhere than one made before
// (by slot instead of in its named list), and a copy of one, or a saved game of one read into the
// other, would lose them.
CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList)
    : ZVObjectBase(Code_Variable_DeclaredInstanceCount(), VALUE_UNSET) {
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
    // A retired instance left the world when it was retired.
    if (i_deleted) s_retired.erase(this);
    else LeaveWorld();
    // Script values may still hold the instance: the collector must not follow them here.
    GC_NoteFreedInstance(this);
}

// Deleted by any path (the collector included), an instance never stays reachable by id, by a
// room list or by a pending change.
void CInstance::LeaveWorld() {
    DropSkeletonInstance();
    LeaveLists();
}

void CInstance::LeaveLists() {
    if (s_physicsHooks.leftWorld != nullptr) s_physicsHooks.leftWorld(this);
    Collision_RemoveInstance(this);
    LeaveObjectLists();
    Instance_IdTableRemove(this);
    if (i_list != nullptr) InstanceList_Remove(i_list, this);
    ObjectChangeList.Remove(this);
    ActivationChangeList.Remove(this);
    DepthChangeList.Remove(this);
}

void CInstance::SetMarked(bool on) {
    if (i_marked.m_on == on) return;
    i_marked.m_on = on;
    if (i_list != nullptr) i_list->marked += on ? 1 : -1;
}

void CInstance::Retire() {
    if (i_deleted) return;
    LeaveWorld();
    // The object table may be freed before the record is: a retired instance keeps only the
    // object's index.
    i_object = nullptr;
    i_objectbeforechange = nullptr;
    Mark();
    i_deleted = true;
    s_retired.insert(this);
}

// A pending object change is applied on the way (the next room's object lists take the object it
// has now); it arrives under no mouse, as an instance new to the room does.
void CInstance::LeaveForAnotherRoom() {
    if (i_deleted) return;
    LeaveLists();
    i_carriedover = false;
    i_mouseover = kMouseNotOver;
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
    if (i_deleted) return;  // never joins lists again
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
    MarkBoxStale();
}

// Without layers the depth is the object's and the room's order follows it; with layers the
// instance keeps the depth of its layer.
void CInstance::ChangeObject(int32_t objectIndex) {
    if (i_deleted) return;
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
    // The body is made again from the new object's shape, or goes when it has none.
    if (s_physicsHooks.objectChanged != nullptr) s_physicsHooks.objectChanged(this, Run_CurrentRoom);
    MarkBoxStale();
}

// A deactivated instance stands in no object list: it joins its new object's when it is activated.
void CInstance::RelinkObjectLists() {
    if (i_deleted) return;
    if (i_objectbeforechange != nullptr) {
        CObjectType::RemoveInstance(i_objectbeforechange, this);
        i_objectbeforechange = nullptr;
    }
    if (!i_deactivated) CObjectType::AddInstance(i_object, this);
    CInstanceList* roomList = Instance_RoomList();
    if (!i_deactivated && i_list == roomList) {
        InstanceList_Remove(roomList, this);
        InstanceList_InsertByDepth(roomList, this);
    }
}

void CInstance::SetDepth(float depth) {
    if (i_deleted) return;
    i_depth = depth;
    DepthChangeList.AddUnique(this);
    if (Room_HasLayers()) Layer_InstanceDepthChanged(Run_CurrentRoom, this);
}

// The element is re-sorted even when the flag stays: activating an active instance brings its
// element to the front of its layer, where it is drawn first. The collision tree takes an
// activated instance back at once (Collision_SeenAgain).
void CInstance::SetDeactivated(bool deactivated) {
    if (i_deleted) return;
    const bool activated = i_deactivated && !deactivated;
    i_deactivated = deactivated;
    Layer_RepositionInstance(Run_CurrentRoom, this);
    if (activated) Collision_SeenAgain(this);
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

    SetMarked(source->i_marked);
    i_deactivated = source->i_deactivated;
    i_pathindex = source->i_pathindex;
    i_pathposition = source->i_pathposition;
    i_pathpositionprevious = source->i_pathpositionprevious;
    i_pathspeed = source->i_pathspeed;
    i_pathscale = source->i_pathscale;
    i_pathorientation = source->i_pathorientation;
    i_pathend = source->i_pathend;
    NoteMotion();
    i_timelineindex = source->i_timelineindex;
    i_timelinepositionprevious = source->i_timelinepositionprevious;
    i_timelineposition = source->i_timelineposition;
    i_timelinespeed = source->i_timelinespeed;
    i_timelinerunning = source->i_timelinerunning;
    i_timelineloop = source->i_timelineloop;
    i_creationcode = source->i_creationcode;
    i_outsideroom = source->i_outsideroom;
    DropSkeletonInstance();
    if (source->i_skeleton != nullptr && source->i_skeleton->GetSkeleton() != nullptr) {
        i_skeleton = new CSkeletonInstance(source->i_skeleton->GetSkeletonData());
        i_skeleton->CopyFrom(*source->i_skeleton);
    }
    i_layerid = source->i_layerid;
}

// --- Image and mask ---------------------------------------------------------------------------------

void CInstance::SetSpriteIndex(int32_t sprite) {
    i_spriteindex = sprite;
    DropSkeletonInstance();
    const int32_t frames = GetImageNumber();
    if (Truncate(i_imageindex) >= frames) i_imageindex = 0.0f;
    MarkBoxStale();
}

void CInstance::SetImageIndex(float index) {
    i_imageindex = index;
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite != nullptr && sprite->kind == kSpriteKindSkeleton) MarkBoxStale();
}

void CInstance::MarkBoxStale() {
    i_bboxdirty = true;
    MarkMoved(this);
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (i_maskindex == mask) return;
    i_maskindex = mask;
    MarkBoxStale();
}

void CInstance::SetImageAngle(float angle) {
    if (i_imageangle == angle) return;
    i_imageangle = angle;
    MarkBoxStale();
}

void CInstance::SetImageXScale(float scale) {
    if (i_imagescalex == scale) return;
    i_imagescalex = scale;
    MarkBoxStale();
}

void CInstance::SetImageYScale(float scale) {
    if (i_imagescaley == scale) return;
    i_imagescaley = scale;
    MarkBoxStale();
}

int32_t CInstance::GetImageNumber() const {
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite == nullptr) return 0;
    if (sprite->kind != kSpriteKindSkeleton) return sprite->frameCount;
    // Asking makes the state: the count is its track 0's.
    CSkeletonInstance* skeleton = const_cast<CInstance*>(this)->GetSkeletonInstance();
    return skeleton != nullptr ? skeleton->GetTrackFrameCount(0) : 0;
}

CSkeletonInstance* CInstance::GetSkeletonInstance() {
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    const CSkeletonSprite* skeleton = sprite != nullptr && sprite->kind == kSpriteKindSkeleton &&
                                              sprite->skeleton != nullptr && sprite->skeleton->IsValid()
                                          ? sprite->skeleton.get()
                                          : nullptr;
    if (i_skeleton != nullptr) {
        // The sprite was replaced or deleted under it (sprite_replace, sprite_delete): the state
        // of data the sprite no longer shows goes, and the next is made from what it shows now.
        if (skeleton != nullptr && i_skeleton->GetSkeletonData() == skeleton->GetSkeletonData()) return i_skeleton;
        DropSkeletonInstance();
    }
    if (skeleton == nullptr) return nullptr;
    i_skeleton = new CSkeletonInstance(*skeleton);
    return i_skeleton;
}

// A skeleton being posed right now (its scripts changed the sprite) is freed when its pose returns.
void CInstance::DropSkeletonInstance() {
    CSkeletonInstance::Release(i_skeleton);
    i_skeleton = nullptr;
}

int32_t CInstance::GetAlarm(int32_t index) const {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kAlarmCount) ? i_timer[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kAlarmCount)) i_timer[index] = value;
}

// --- Lists --------------------------------------------------------------------------------------------

bool g_InstanceMotionPending = true;

void CInstance::NoteMotion() const {
    if (!IsStill()) g_InstanceMotionPending = true;
}

void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance) {
    instance->NoteMotion();
    ++list->count;
    if (instance->i_marked) ++list->marked;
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
    if (instance->i_marked) ++list->marked;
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
    if (instance->i_marked) --list->marked;
}

void InstanceList_Replace(CInstanceList* list, CInstance* old, CInstance* replacement) {
    replacement->NoteMotion();
    replacement->i_list = list;
    replacement->i_depthprev = old->i_depthprev;
    replacement->i_depthnext = old->i_depthnext;
    if (old->i_depthprev != nullptr)
        old->i_depthprev->i_depthnext = replacement;
    else
        list->first = replacement;
    if (old->i_depthnext != nullptr)
        old->i_depthnext->i_depthprev = replacement;
    else
        list->last = replacement;
    replacement->i_depthsorted = old->i_depthsorted;
    if (old->i_marked) --list->marked;
    if (replacement->i_marked) ++list->marked;
    old->i_depthnext = nullptr;
    old->i_depthprev = nullptr;
    old->i_list = nullptr;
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
    Collision_AddInstance(instance);
    return instance;
}

void Instance_Destroy(CInstance* instance) {
    if (instance != nullptr && Run_CurrentRoom != nullptr && instance->i_list != nullptr &&
        (instance->i_list == &Run_CurrentRoom->active || instance->i_list == &Run_CurrentRoom->deactivated)) {
        Run_CurrentRoom->DeleteInstance(instance);
        return;
    }
    Instance_Delete(instance);
}

void Instance_Delete(CInstance* instance) {
    if (instance == nullptr) return;
    if (g_GameHeader.objectMode && instance->gcIndex >= 0) instance->Retire();
    else delete instance;
}

int32_t Instance_RetiredCount() { return static_cast<int32_t>(s_retired.size()); }

// Ids below 100000 would read as object indices: a damaged header's counter is not taken.
void Instance_SetLastId(int32_t id) {
    if (id >= kFirstInstanceId - 1) s_lastId = id;
}
int32_t Instance_LastId() { return s_lastId; }
int32_t Instance_TakeNextId() { return ++s_lastId; }

bool Instance_IdTableInsert(CInstance* instance) { return IdHash()->Insert(instance->i_id, instance) != nullptr; }

namespace {
Hash<CInstance>::Node* IdTableNodeOf(const CInstance* instance) {
    if (s_idHash == nullptr) return nullptr;
    for (auto* node = s_idHash->BucketFirst(instance->i_id); node != nullptr; node = node->next)
        if (node->value == instance) return node;
    return nullptr;
}
}  // namespace

bool Instance_IdTableRemove(CInstance* instance) {
    auto* node = IdTableNodeOf(instance);
    if (node == nullptr) return false;
    s_idHash->Unlink(node);
    return true;
}

bool Instance_IdTableHolds(const CInstance* instance) { return IdTableNodeOf(instance) != nullptr; }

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
    while (!s_retired.empty()) delete *s_retired.begin();
    s_lastId = kFirstInstanceId - 1;
}

void Instance_RetireAll() {
    if (s_idHash != nullptr) {
        while (auto* node = s_idHash->First()) {
            CInstance* instance = node->value;
            s_idHash->Unlink(node);
            Instance_Delete(instance);
        }
    }
    while (CInstance* stray = s_roomList.first) Instance_Delete(stray);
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
