#include "Files/Object/Commands.h"

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/PendingInstances.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"

namespace {

constexpr int32_t kSelectAll = -3;
constexpr float kLargestFloat = 3.4028235e38f;

constexpr char kCreateMissing[] = "Creating instance for non-existing object: ";
constexpr char kChangeMissing[] = "Asking to change into non-existing object: ";
constexpr char kSpriteMissing[] = "Setting instance to non-existing sprite: ";
constexpr char kLayerIdMissing[] = "Specified layer does not exist\n";
constexpr char kLayerNameMissing[] = "instance_create_layer :: specified layer \"%s\" does not exist";

// A maximum of 0 or less moves up to this many unit steps.
constexpr int32_t kMoveStepsUnbounded = 1000;
// The advanced bounce probes 35 directions 10 degrees apart on each side.
constexpr int32_t kBounceProbes = 35;
constexpr float kBounceAngleStep = 10.0f;

void ReportWithNumber(const char* text, int32_t number) {
    ErrorReport((text + std::to_string(number)).c_str(), false);
}

bool ObjectMissing(int32_t objectIndex, const char* text) {
    if (Object_Exists(objectIndex)) return false;
    ReportWithNumber(text, objectIndex);
    return true;
}

// Instances are created in the current room, so its layers are the ones looked in.
CLayer* FindLayerById(int32_t id) { return Layer_FindById(Run_CurrentRoom, id); }
CLayer* FindLayerByName(const char* name) { return Layer_FindByName(Run_CurrentRoom, name); }

// Without a running room (tools, tests) instances live in the instance module's own list.
CInstance* MakeInstance(float x, float y, int32_t objectIndex, const float* depth) {
    if (Run_CurrentRoom != nullptr)
        return depth != nullptr ? Run_CurrentRoom->CreateInstanceAtDepth(x, y, *depth, objectIndex)
                                : Run_CurrentRoom->CreateInstance(x, y, objectIndex);
    CInstance* instance = Instance_Create(x, y, objectIndex);
    if (instance != nullptr && depth != nullptr && instance->i_list != nullptr) {
        CInstanceList* list = instance->i_list;
        InstanceList_Remove(list, instance);
        instance->i_depth = *depth;
        InstanceList_InsertByDepth(list, instance);
    }
    return instance;
}

// The create event runs before the caller sees the instance, so it reads what the event left.
CInstance* Created(CInstance* instance) {
    if (instance == nullptr) return nullptr;
    Event_Perform(instance, instance, kEventCreate, 0);
    instance->i_created = true;
    return instance;
}

// The first instance of the selector that accept takes, walking the room's active list (-3), the
// object's instances with its descendants', or the one instance of an id. The lists follow this
// step's object changes and activations only after the pass: the instances' own objects and flags
// decide at once, as they do for the tree searches.
template <typename Accept>
CInstance* FindFirst(int32_t target, Accept accept) {
    if (target >= kObjectIndexLimit) {
        CInstance* instance = Instance_FindById(target);
        return instance != nullptr && accept(instance) ? instance : nullptr;
    }
    if (target != kSelectAll) {
        const CObjectType* object = Object_Get(target);
        return object != nullptr ? Instance_FirstOfObject(object, accept) : nullptr;
    }
    for (CInstance* i = Instance_RoomList()->first; i != nullptr; i = i->i_depthnext)
        if (accept(i)) return i;
    return Instance_FirstPending(nullptr, accept);
}

// better(distance, best) keeps an instance only when it strictly beats the best so far, so the
// first of equals wins.
template <typename Better>
CInstance* FindByDistance(float x, float y, int32_t target, float start, Better better) {
    if (target >= kObjectIndexLimit) return nullptr;
    CInstance* found = nullptr;
    float best = start;
    FindFirst(target, [&](CInstance* i) {
        if (!i->IsLive()) return false;
        const float dx = i->i_x - x;
        const float dy = i->i_y - y;
        const float distance = dx * dx + dy * dy;
        if (better(distance, best)) {
            best = distance;
            found = i;
        }
        return false;
    });
    return found;
}

// Walks the room's active list for the point commands: each handled instance may run events that
// destroy or create others, so the successor is taken first, and instances made by those events
// (a pass value of the walk's own tells them) are left out, or one that makes another at the
// point would keep the walk going for ever.
template <typename Handle>
void ForEachAtPoint(float x, float y, Handle handle) {
    const uint64_t pass = EventPassCounter++;
    for (CInstance* i = Instance_RoomList()->first; i != nullptr;) {
        CInstance* const next = i->i_depthnext;
        if (i->i_createcounter <= pass && i->CollisionPoint(x, y, true)) handle(i);
        i = next;
    }
}

// The caller stands at (x, y) for the scan and returns to where it was, whatever was found.
template <typename Scan>
CInstance* ProbeAt(CInstance* instance, float x, float y, Scan scan) {
    const float oldX = instance->i_x;
    const float oldY = instance->i_y;
    instance->SetPosition(x, y);
    CInstance* found = scan();
    instance->SetPosition(oldX, oldY);
    return found;
}

// A query that may search the tree takes an instance only of an object whose collisions are on.
// The tree keeps a switched-off instance's entry where it stood and the scans see where it stands,
// so neither way may take it: one game answers alike in list and tree mode. The test comes last in
// each query, after the box and mask: a scan would otherwise follow every candidate's object.
bool Meetable(const CInstance* e) { return Collision_ObjectCollisionsOn(e); }

// The first meetable instance of the room (its active list, then those activated in this step)
// that meets the instance and that accept takes.
template <typename Accept>
CInstance* FirstMeeting(CInstance* instance, Accept accept) {
    return FindFirst(kSelectAll, [&](CInstance* e) {
        return e->IsLive() && accept(e) && Collision_Instance(e, instance, true) && Meetable(e);
    });
}

// The first live instance of the selector that meets a shape; with notMe the caller is skipped,
// and its own id finds nothing.
template <typename Meets>
CInstance* FirstInShape(CInstance* self, int32_t target, bool notMe, Meets meets) {
    if (notMe && self != nullptr && target >= kObjectIndexLimit && target == self->i_id) return nullptr;
    return FindFirst(target, [&](CInstance* i) { return (!notMe || i != self) && i->IsLive() && meets(i); });
}

// --- Tree searches ------------------------------------------------------------------------------

// Does a tree entry belong to the selector: all, the instance of an id, or an object and its
// descendants.
bool SelectedBy(const CInstance* e, int32_t target) {
    if (target == kSelectAll) return true;
    if (target >= kObjectIndexLimit) return e->i_id == target;
    return Instance_IsOf(e, target);
}

template <typename Accept>
struct TreeSearch {
    Accept* accept;
    CInstance* found = nullptr;
    static bool Visit(CInstance* e, void* user) {
        auto* search = static_cast<TreeSearch*>(user);
        if (!(*search->accept)(e)) return true;
        search->found = e;
        return false;
    }
};

// The first entry in tree order that accept takes, after the moved boxes are brought up to date.
// Before any instance has made the tree there is nothing to search: none, as over an empty tree.
template <typename Accept>
CInstance* TreeFirstInBox(const RTreeBox& box, Accept accept) {
    Collision_UpdateMovedBoxes();
    if (CollisionTree == nullptr) return nullptr;
    TreeSearch<Accept> search{&accept};
    int32_t visited = 0;
    CollisionTree->Search(box, visited, &TreeSearch<Accept>::Visit, &search);
    return search.found;
}

template <typename Accept>
CInstance* TreeFirstOnSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Accept accept) {
    Collision_UpdateMovedBoxes();
    if (CollisionTree == nullptr) return nullptr;
    TreeSearch<Accept> search{&accept};
    CollisionTree->SearchSegment(x1, y1, x2, y2, &TreeSearch<Accept>::Visit, &search);
    return search.found;
}

// A place test in the tree: the caller's box at the probed place (moving its own entry along when
// asked) against the entries that accept takes.
template <typename Accept>
CInstance* TreeMeeting(CInstance* instance, bool updateTree, Accept accept) {
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, updateTree);
    return TreeFirstInBox(RTree_BoxOf(instance->i_bbox), [&](CInstance* e) {
        return e->IsLive() && e->i_id != instance->i_id && accept(e) && Collision_Instance(e, instance, true) &&
               Meetable(e);
    });
}

enum class QueryWay { None, List, Tree };

QueryWay ChooseWay(int32_t target) {
    switch (Collision_QueryMode(target)) {
    case kQueryTree: return QueryWay::Tree;
    case kQueryList: return QueryWay::List;
    default: return QueryWay::None;
    }
}

// The rectangle of two corners, each truncated toward zero.
RTreeBox TruncatedBox(float x1, float y1, float x2, float y2) {
    return {motion::Truncate(std::min(x1, x2)), motion::Truncate(std::min(y1, y2)), motion::Truncate(std::max(x1, x2)),
            motion::Truncate(std::max(y1, y2))};
}

}  // namespace

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
    if (ObjectMissing(objectIndex, kCreateMissing)) return nullptr;
    return Created(MakeInstance(x, y, objectIndex, nullptr));
}

CInstance* Command_InstanceCreateMoving(int32_t objectIndex, float x, float y, float speed, float direction) {
    if (ObjectMissing(objectIndex, kCreateMissing)) return nullptr;
    CInstance* instance = MakeInstance(x, y, objectIndex, nullptr);
    if (instance != nullptr) {
        instance->SetSpeed(speed);
        instance->SetDirection(direction);
    }
    return Created(instance);
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, float depth) {
    if (ObjectMissing(objectIndex, kCreateMissing)) return nullptr;
    return Created(MakeInstance(x, y, objectIndex, &depth));
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId) {
    if (ObjectMissing(objectIndex, kCreateMissing)) return nullptr;
    CLayer* layer = FindLayerById(layerId);
    if (layer == nullptr || Run_CurrentRoom == nullptr) {
        OutputConsole->Output(kLayerIdMissing);
        return nullptr;
    }
    return Created(Run_CurrentRoom->CreateInstanceOnLayer(x, y, layer, objectIndex));
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName) {
    if (ObjectMissing(objectIndex, kCreateMissing)) return nullptr;
    CLayer* layer = FindLayerByName(layerName);
    if (layer == nullptr || Run_CurrentRoom == nullptr) {
        ScriptError(kLayerNameMissing, layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return Created(Run_CurrentRoom->CreateInstanceOnLayer(x, y, layer, objectIndex));
}

// The create event of the new object runs even when the old object's destroy events were skipped
// because the instance was already being destroyed.
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents) {
    if (ObjectMissing(objectIndex, kChangeMissing)) return;
    if (instance == nullptr || instance->i_objindex == objectIndex) return;
    if (performEvents && !instance->i_destroyed) {
        Event_Perform(instance, instance, kEventDestroy, 0);
        Event_Perform(instance, instance, kEventCleanUp, 0);
    }
    instance->ChangeObject(objectIndex);
    if (performEvents) Event_Perform(instance, instance, kEventCreate, 0);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    if (ObjectMissing(objectIndex, kChangeMissing)) return;
    ForEachAtPoint(x, y, [&](CInstance* i) { Command_InstanceChange(i, objectIndex, performEvents); });
}

// The flag is set before the events run, so a destroy called from inside them does nothing.
void Command_InstanceDestroy(CInstance* instance) {
    if (instance == nullptr || instance->i_destroyed) return;
    instance->i_destroyed = true;
    Event_Perform(instance, instance, kEventDestroy, 0);
    Event_Perform(instance, instance, kEventCleanUp, 0);
    instance->Mark();
    ++Room_DestroyedThisStep;
}

void Command_PositionDestroy(float x, float y) {
    ForEachAtPoint(x, y, [](CInstance* i) {
        if (!i->i_destroyed) Command_InstanceDestroy(i);
    });
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
    return FindByDistance(x, y, target, kLargestFloat, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
    return FindByDistance(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

// Each instance once, under the object it has now.
int32_t Command_InstanceNumber(int32_t target) {
    int32_t count = 0;
    FindFirst(target, [&](CInstance* i) {
        if (i->IsLive()) ++count;
        return false;
    });
    return count;
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
    if (!Sprite_Exists(spriteIndex)) {
        ReportWithNumber(kSpriteMissing, spriteIndex);
        return;
    }
    if (instance != nullptr) instance->SetSpriteIndex(spriteIndex);
}

// The current room's instances, active or not; a waiting room's get new boxes when it is taken
// back.
void Command_SpriteChanged(int32_t spriteIndex) {
    if (spriteIndex < 0) return;  // no sprite was made: -1 is every instance without one
    const auto refresh = [spriteIndex](const CInstanceList& list) {
        for (CInstance* i = list.first; i != nullptr; i = i->i_depthnext) {
            if (i->i_spriteindex != spriteIndex && i->i_maskindex != spriteIndex) continue;
            i->i_bboxdirty = true;
            Collision_MarkMoved(i);
        }
    };
    refresh(*Instance_RoomList());
    if (Run_CurrentRoom != nullptr) refresh(Run_CurrentRoom->deactivated);
}

int32_t Collision_QueryMode(int32_t target) {
    if (target >= kObjectIndexLimit || !Collision_TreeMode()) return kQueryList;
    if (target == kSelectAll) return kQueryTree;
    const CObjectType* object = Object_Get(target);
    if (object == nullptr) return kQueryNoObject;
    // A handful of instances is scanned faster than the tree is descended.
    const int32_t height = CollisionTree != nullptr ? CollisionTree->Height() : 0;
    return static_cast<int64_t>(object->instancesRecursive.size()) < height ? kQueryList : kQueryTree;
}

bool Command_PlaceFree(CInstance* instance, float x, float y) {
    if (instance == nullptr) return true;
    const auto solid = [](CInstance* e) { return e->i_solid; };
    return ProbeAt(instance, x, y, [&] {
               return Collision_TreeMode() ? TreeMeeting(instance, true, solid) : FirstMeeting(instance, solid);
           }) == nullptr;
}

bool Command_PlaceEmpty(CInstance* instance, float x, float y) {
    if (instance == nullptr) return true;
    const auto any = [](CInstance*) { return true; };
    return ProbeAt(instance, x, y, [&] {
               return Collision_TreeMode() ? TreeMeeting(instance, true, any) : FirstMeeting(instance, any);
           }) == nullptr;
}

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target) {
    if (instance == nullptr) return nullptr;
    const QueryWay way = ChooseWay(target);
    if (way == QueryWay::None) return nullptr;
    return ProbeAt(instance, x, y, [&] {
        if (way == QueryWay::Tree)
            return TreeMeeting(instance, false, [&](CInstance* e) { return SelectedBy(e, target); });
        return FindFirst(
            target, [&](CInstance* e) { return e->IsLive() && Collision_Instance(e, instance, true) && Meetable(e); });
    });
}

bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y) {
    return Command_InstancePlace(instance, x, y, target) != nullptr;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
    return FindFirst(target, [&](CInstance* i) { return i->IsLive() && i->CollisionPoint(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
    return Command_InstancePosition(x, y, target) != nullptr;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
    return FirstInShape(self, target, notMe, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
    const auto meets = [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise) && Meetable(i); };
    const QueryWay way = ChooseWay(target);
    if (way == QueryWay::None) return nullptr;
    if (way == QueryWay::List) return FirstInShape(self, target, notMe, meets);
    return TreeFirstInBox(TruncatedBox(x1, y1, x2, y2), [&](CInstance* e) {
        return e->IsLive() && SelectedBy(e, target) && (!notMe || e != self) && meets(e);
    });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
    return FirstInShape(self, target, notMe,
                        [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe) {
    const auto meets = [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise) && Meetable(i); };
    const QueryWay way = ChooseWay(target);
    if (way == QueryWay::None) return nullptr;
    if (way == QueryWay::List) return FirstInShape(self, target, notMe, meets);
    using motion::Truncate;
    return TreeFirstOnSegment(Truncate(x1), Truncate(y1), Truncate(x2), Truncate(y2), [&](CInstance* e) {
        return e->IsLive() && SelectedBy(e, target) && (!notMe || e != self) && meets(e);
    });
}

// Every tree entry is an instance, so no entry needs its kind checked.
bool Collision_TreePositionMeeting(int32_t x, int32_t y, int32_t target) {
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    return TreeFirstInBox({x, y, x, y}, [&](CInstance* e) {
               return e->IsLive() && SelectedBy(e, target) && e->CollisionPoint(px, py, true) && Meetable(e);
           }) != nullptr;
}

// The tree way reads the point as whole numbers, the scan as floats.
bool Collision_PositionMeeting(float x, float y, int32_t target) {
    switch (ChooseWay(target)) {
        case QueryWay::Tree: return Collision_TreePositionMeeting(motion::Truncate(x), motion::Truncate(y), target);
        case QueryWay::List:
            return FindFirst(target, [&](CInstance* i) {
                       return i->IsLive() && i->CollisionPoint(x, y, true) && Meetable(i);
                   }) != nullptr;
        default: return false;  // a missing object
    }
}

// --- Movement by probing ------------------------------------------------------------------------

namespace {

bool ProbeFree(CInstance* instance, float x, float y, int32_t againstAll) {
    return againstAll == 1 ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

int32_t MoveStepCount(float maximum) {
    if (!(maximum > 0.0f)) return kMoveStepsUnbounded;
    const int32_t steps = motion::RoundEven(maximum);
    return steps < 0 ? 0 : steps;  // beyond int32: no steps rather than a wrapped count
}

// The first free angle of up to 35 probes 10 degrees apart in one turning sense, or the last
// angle probed; every blocked probe notes a collision.
float BounceSearch(CInstance* instance, float base, float sense, int32_t againstAll, bool* collided, bool* found) {
    float angle = base;
    *found = false;
    for (int32_t k = 1; k <= kBounceProbes; ++k) {
        angle = base + sense * kBounceAngleStep * static_cast<float>(k);
        const float x = instance->i_x + motion::Cos(angle) * instance->i_speed;
        const float y = instance->i_y - motion::Sin(angle) * instance->i_speed;
        if (ProbeFree(instance, x, y, againstAll)) {
            *found = true;
            return angle;
        }
        *collided = true;
    }
    return angle;
}

}  // namespace

void Command_MoveContact(CInstance* instance, float direction, float maximum, int32_t againstAll) {
    if (instance == nullptr) return;
    const int32_t steps = MoveStepCount(maximum);
    if (!ProbeFree(instance, instance->i_x, instance->i_y, againstAll)) return;
    const float dx = motion::Cos(direction);
    const float dy = -motion::Sin(direction);
    for (int32_t i = 0; i < steps; ++i) {
        const float x = instance->i_x + dx;
        const float y = instance->i_y + dy;
        if (!ProbeFree(instance, x, y, againstAll)) return;
        instance->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* instance, float direction, float maximum, int32_t againstAll) {
    if (instance == nullptr) return;
    const int32_t steps = MoveStepCount(maximum);
    if (ProbeFree(instance, instance->i_x, instance->i_y, againstAll)) return;
    const float dx = motion::Cos(direction);
    const float dy = -motion::Sin(direction);
    for (int32_t i = 0; i < steps; ++i) {
        instance->SetPosition(instance->i_x + dx, instance->i_y + dy);
        if (ProbeFree(instance, instance->i_x, instance->i_y, againstAll)) return;
    }
}

void Command_MoveBounce(CInstance* instance, int32_t advanced, int32_t againstAll) {
    if (instance == nullptr) return;
    bool collided = false;
    if (!ProbeFree(instance, instance->i_x, instance->i_y, againstAll)) {
        instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
        collided = true;
    }
    if (advanced == 1) {
        const float base = static_cast<float>(motion::RoundEven(instance->i_direction / kBounceAngleStep)) * kBounceAngleStep;
        bool clockwiseFree = false, counterFree = false;
        const float a1 = BounceSearch(instance, base, -1.0f, againstAll, &collided, &clockwiseFree);
        const float a2 = BounceSearch(instance, base, 1.0f, againstAll, &collided, &counterFree);
        if (counterFree && !collided) return;
        instance->SetDirection(a1 + a2 + 180.0f - base);
        return;
    }
    const float x = instance->i_x, y = instance->i_y;
    const float hs = instance->i_hspeed, vs = instance->i_vspeed;
    const bool hFree = ProbeFree(instance, x + hs, y, againstAll);
    const bool vFree = ProbeFree(instance, x, y + vs, againstAll);
    if (!hFree) {
        instance->SetHSpeed(-hs);
        if (!vFree) instance->SetVSpeed(-vs);
    } else if (!vFree) {
        instance->SetVSpeed(-vs);
    } else if (!ProbeFree(instance, x + hs, y + vs, againstAll)) {
        instance->SetHSpeed(-hs);
        instance->SetVSpeed(-vs);
    }
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    if (instance == nullptr) return;
    instance->SetHSpeed(x - instance->i_x);
    instance->SetVSpeed(y - instance->i_y);
    instance->SetSpeed(speed);
}

namespace {
float SnapTo(float value, float snap) {
    if (!(snap > 0.0f)) return value;
    return static_cast<float>(std::nearbyint(value / snap)) * snap;
}
}  // namespace

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
    if (instance == nullptr) return;
    instance->SetPosition(SnapTo(instance->i_x, hsnap), SnapTo(instance->i_y, vsnap));
}

void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
    if (instance == nullptr || Run_CurrentRoom == nullptr) return;
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    const float w = sprite != nullptr ? static_cast<float>(sprite->width) * instance->i_imagescalex : 0.0f;
    const float h = sprite != nullptr ? static_cast<float>(sprite->height) * instance->i_imagescaley : 0.0f;
    const auto roomWidth = static_cast<float>(Run_CurrentRoom->width);
    const auto roomHeight = static_cast<float>(Run_CurrentRoom->height);
    float x = instance->i_x, y = instance->i_y;
    if (horizontal) {
        if (instance->i_hspeed < 0.0f && x < 0.0f) x = roomWidth + x + w;
        if (instance->i_hspeed > 0.0f && x >= roomWidth) x = x - roomWidth - w;
    }
    if (vertical) {
        if (instance->i_vspeed < 0.0f && y < 0.0f) y = roomHeight + y + h;
        if (instance->i_vspeed > 0.0f && y >= roomHeight) y = y - roomHeight - h;
    }
    instance->SetPosition(x, y);
}
