#include "Files/Function/Function_Instance.h"

#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Commands.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr double kNoone = -4;
constexpr double kNotCreated = -1;
constexpr int32_t kCollectionStart = 32;

// --- Results ----------------------------------------------------------------------------------

// Games in the object mode get the instance itself; others its id, or none's value.
void SetInstanceResult(RValue* result, CInstance* instance, double none) {
    if (g_GameHeader.objectMode) {
        RValue_Release(result);
        result->obj = instance;
        result->flags = 0;
        result->kind = VALUE_OBJECT;
        return;
    }
    RValue_SetReal(result, instance != nullptr ? instance->i_id : none);
}

// --- Walks --------------------------------------------------------------------------------------

// Instances are collected before anything is done to them, so a walk never sees the lists it
// reads change. The list is kept for every later walk.
std::vector<CInstance*>& Collection() {
    static std::vector<CInstance*> list = [] {
        std::vector<CInstance*> made;
        made.reserve(kCollectionStart);
        return made;
    }();
    list.clear();
    return list;
}

// The room's active list, then its deactivated list (none without a running room).
template <typename Take>
void CollectRoom(std::vector<CInstance*>& into, Take take) {
    const CInstanceList* lists[] = {Instance_RoomList(),
                                    Run_CurrentRoom != nullptr ? &Run_CurrentRoom->deactivated : nullptr};
    for (const CInstanceList* list : lists) {
        if (list == nullptr) continue;
        for (CInstance* i = list->first; i != nullptr; i = i->i_depthnext)
            if (take(i)) into.push_back(i);
    }
}

// Every live instance of the room.
template <typename Visit>
void WalkActive(Visit visit) {
    std::vector<CInstance*>& found = Collection();
    CollectRoom(found, [](const CInstance* i) { return i->IsLive(); });
    for (CInstance* i : found) visit(i);
}

// Every deactivated instance of the room that is not destroyed.
template <typename Visit>
void WalkDeactivated(Visit visit) {
    std::vector<CInstance*>& found = Collection();
    CollectRoom(found, [](const CInstance* i) { return !i->i_marked && i->i_deactivated; });
    for (CInstance* i : found) visit(i);
}

// The iterator's walk of a target, live instances only; visit returns false to stop. The walk
// takes a pass value of its own and visits only instances made before it: a destroy event that
// creates an instance of the walked object appends it to the list being walked, and a walk that
// went on to it would never end.
template <typename Visit>
void WalkTarget(int32_t target, CInstance* self, CInstance* other, Visit visit) {
    const uint64_t pass = EventPassCounter++;
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* i = it.Current(); i != nullptr; it.Next(), i = it.Current())
        if (Event_PassTakes(i, pass) && !visit(i)) return;
}

// The flag decides at once; the lists follow when the pass's activation changes are applied.
void SetActive(CInstance* instance, bool active) {
    ActivationChangeList.AddUnique(instance);
    instance->SetDeactivated(!active);
}

// --- Regions ------------------------------------------------------------------------------------

struct Region {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool inside = false;
};
Region s_region;

void SetRegion(const RValue* args) {
    s_region.left = ZVGetFloat(args, 0);
    s_region.top = ZVGetFloat(args, 1);
    s_region.right = s_region.left + ZVGetFloat(args, 2);
    s_region.bottom = s_region.top + ZVGetFloat(args, 3);
    s_region.inside = ZVGetBool(args, 4);
}

// Touching the region counts as inside. Instances without sprite and mask are points.
bool OutsideRegion(CInstance* instance) {
    const Region& r = s_region;
    if (Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex)) {
        if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
        const CBoundingBox& box = instance->i_bbox;
        return r.bottom < static_cast<float>(box.top) || r.top > static_cast<float>(box.bottom) ||
               r.right < static_cast<float>(box.left) || r.left > static_cast<float>(box.right);
    }
    return instance->i_x < r.left || instance->i_x > r.right || instance->i_y < r.top || instance->i_y > r.bottom;
}

bool RegionSelects(CInstance* instance) { return OutsideRegion(instance) != s_region.inside; }

// --- Built-ins ----------------------------------------------------------------------------------

void F_InstanceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    CInstance* made = Command_InstanceCreate(ZVGetInt32(args, 2), x, y);
    SetInstanceResult(result, made, kNotCreated);
}

void F_InstanceCreateDepth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    const float depth = static_cast<float>(ZVGetInt32(args, 2));
    CInstance* made = Command_InstanceCreateDepth(ZVGetInt32(args, 3), x, y, depth);
    SetInstanceResult(result, made, kNotCreated);
}

// The layer is named when the argument is exactly a string, otherwise it is a layer id.
void F_InstanceCreateLayer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    CInstance* made = nullptr;
    if (args[2].kind == VALUE_STRING) {
        const char* layer = ZVGetString(args, 2);
        made = Command_InstanceCreateLayerByName(ZVGetInt32(args, 3), x, y, layer);
    } else {
        const int32_t layer = ZVGetInt32(args, 2);
        made = Command_InstanceCreateLayer(ZVGetInt32(args, 3), x, y, layer);
    }
    SetInstanceResult(result, made, kNoone);
}

// A new instance of self's object at self's position that takes all of self's state but keeps its
// own id (CopyFrom files it under self's id, so it is filed again under its own).
CInstance* MakeCopy(CInstance* self) {
    CInstance* copy = Instance_Create(self->i_x, self->i_y, self->i_objindex);
    if (copy == nullptr) return nullptr;
    const int32_t id = copy->i_id;
    copy->CopyFrom(self, true);
    Instance_IdTableRemove(copy);
    copy->i_id = id;
    Instance_IdTableInsert(copy);
    DepthChangeList.AddUnique(copy);
    // The copied box replaces the one the copy entered the collision tree with.
    Collision_AddInstance(copy);
    return copy;
}

// The copy keeps its own id; it is sorted into the room's depth order with the pass's changes.
void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool performCreate = ZVGetBool(args, 0);
    CInstance* copy = self != nullptr ? MakeCopy(self) : nullptr;
    if (copy == nullptr) {
        RValue_SetReal(result, kNoone);
        return;
    }
    if (performCreate) {
        Event_Perform(copy, copy, kEventCreate, 0);
        copy->i_created = true;
    }
    RValue_SetReal(result, copy->i_id);
}

void F_InstanceChange(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t object = ZVGetInt32(args, 0);
    Command_InstanceChange(self, object, ZVGetBool(args, 1));
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    const int32_t target = argc >= 1 ? Function_TargetArg(args, 0) : kTargetSelf;
    const bool performEvents = argc >= 2 ? ZVGetBool(args, 1) : true;
    Instance_DestroyTarget(self, other, target, performEvents);
}

void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    RValue_SetReal(result, Instance_TargetExists(Function_TargetArg(args, 0), self, other) ? 1 : 0);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t target = Function_TargetArg(args, 0);
    int32_t count = 0;
    if (target == kTargetSelf || target == kTargetOther) {
        const CInstance* one = target == kTargetSelf ? self : other;
        count = one != nullptr && one->IsLive() ? 1 : 0;
    } else {
        count = Command_InstanceNumber(target);
    }
    RValue_SetReal(result, count);
}

void F_InstanceFind(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t target = Function_TargetArg(args, 0);
    int32_t n = ZVGetInt32(args, 1);
    CInstance* found = nullptr;
    if (n >= 0) {
        WalkTarget(target, self, other, [&](CInstance* i) {
            if (n-- > 0) return true;
            found = i;
            return false;
        });
    }
    SetInstanceResult(result, found, kNoone);
}

// The searches from a point for a target: nearest, furthest, at the point.
template <CInstance* (*Search)(float, float, int32_t)>
void F_InstanceAtPoint(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    SetInstanceResult(result, Search(x, y, Function_TargetArg(args, 2)), kNoone);
}

void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    SetInstanceResult(result, Command_InstancePlace(self, x, y, Function_TargetArg(args, 2)), kNoone);
}

// Dead entries count: this is the list's n-th entry, not the n-th live instance.
void F_InstanceIdGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t n = ZVGetInt32(args, 0);
    const CInstanceList* list = Instance_RoomList();
    const CInstance* entry = nullptr;
    if (n >= 0 && n < list->count) {
        entry = list->first;
        for (int32_t k = 0; k < n && entry != nullptr; ++k) entry = entry->i_depthnext;
    }
    RValue_SetReal(result, entry != nullptr ? entry->i_id : kNoone);
}

void F_InstanceSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_SetSprite(self, ZVGetInt32(args, 0));
}

// With not-me the caller stays active, unless it is already destroyed.
void KeepCaller(CInstance* self, bool notMe) {
    if (!notMe || self == nullptr || self->i_marked || !self->i_deactivated) return;
    SetActive(self, true);
}

void F_InstanceDeactivateAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool notMe = ZVGetBool(args, 0);
    WalkActive([](CInstance* i) { SetActive(i, false); });
    KeepCaller(self, notMe);
}

void F_InstanceDeactivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    std::vector<CInstance*> deactivated;
    deactivated.reserve(kCollectionStart);
    WalkTarget(Function_TargetArg(args, 0), self, other, [&](CInstance* i) {
        deactivated.push_back(i);
        i->SetDeactivated(true);
        return true;
    });
    for (CInstance* i : deactivated) ActivationChangeList.AddUnique(i);
}

void F_InstanceDeactivateRegion(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetRegion(args);
    const bool notMe = ZVGetBool(args, 5);
    WalkActive([](CInstance* i) {
        if (RegionSelects(i)) SetActive(i, false);
    });
    KeepCaller(self, notMe);
}

void F_InstanceActivateAll(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    WalkDeactivated([](CInstance* i) { SetActive(i, true); });
}

void F_InstanceActivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t target = Function_TargetArg(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* one = target == kTargetSelf ? self : other;
        if (one != nullptr && !one->i_marked) SetActive(one, true);
    } else if (target == kTargetAll) {
        WalkDeactivated([](CInstance* i) { SetActive(i, true); });
    } else if (target >= kObjectIndexLimit) {
        CInstance* one = Instance_FindById(target);
        if (one != nullptr && !one->i_marked && one->i_deactivated) SetActive(one, true);
    } else if (target >= 0) {
        WalkDeactivated([target](CInstance* i) {
            if (i->i_objindex == target || (i->i_object != nullptr && i->i_object->IsDescendantOf(target)))
                SetActive(i, true);
        });
    }
}

void F_InstanceActivateRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    SetRegion(args);
    WalkDeactivated([](CInstance* i) {
        if (RegionSelects(i)) SetActive(i, true);
    });
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0);
    Command_PositionDestroy(x, ZVGetFloat(args, 1));
}

void F_PositionChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    const int32_t object = ZVGetInt32(args, 2);
    Command_PositionChange(x, y, object, ZVGetBool(args, 3));
}

// In registration order.
const BuiltinRow kInstanceFunctions[] = {
    {"instance_create", "x F, y F, obj I -> id", F_InstanceCreate, 3},
    {"instance_create_depth", "x F, y F, depth I, obj I -> id", F_InstanceCreateDepth, 4},
    {"instance_create_layer", "x F, y F, layer V, obj I -> id", F_InstanceCreateLayer, 4},
    {"instance_copy", "perform create event B -> id", F_InstanceCopy, 1},
    {"instance_change", "obj I, perform events B", F_InstanceChange, 2},
    {"instance_destroy", "[instance I], [perform events B]", F_InstanceDestroy, -1, ArgCountRange(0, 2)},
    {"instance_exists", "obj I -> bool", F_InstanceExists, 1},
    {"instance_number", "obj I -> real", F_InstanceNumber, 1},
    {"instance_find", "obj I, n I -> id", F_InstanceFind, 2},
    {"instance_nearest", "x F, y F, obj I -> id", F_InstanceAtPoint<Command_InstanceNearest>, 3},
    {"instance_furthest", "x F, y F, obj I -> id", F_InstanceAtPoint<Command_InstanceFurthest>, 3},
    {"instance_place", "x F, y F, obj I -> id", F_InstancePlace, 3},
    {"instance_position", "x F, y F, obj I -> id", F_InstanceAtPoint<Command_InstancePosition>, 3},
    {"instance_id_get", "n I -> id", F_InstanceIdGet, 1},
    {"instance_sprite", "sprite I", F_InstanceSprite, 1},
    {"instance_deactivate_all", "not me B", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", "obj I", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", "left F, top F, width F, height F, inside B, not me B", F_InstanceDeactivateRegion,
     6},
    {"instance_activate_all", "", F_InstanceActivateAll, 0},
    {"instance_activate_object", "obj I", F_InstanceActivateObject, 1},
    {"instance_activate_region", "left F, top F, width F, height F, inside B", F_InstanceActivateRegion, 5},
    {"position_destroy", "x F, y F", F_PositionDestroy, 2},
    {"position_change", "x F, y F, obj I, perform events B", F_PositionChange, 4},
};

// Packages of the newer format create instances by depth or layer only.
constexpr int32_t kFirstMajorWithoutCreate = 2;

}  // namespace

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool performEvents) {
    WalkTarget(target, self, other, [performEvents](CInstance* i) {
        if (performEvents) {
            Command_InstanceDestroy(i);
        } else if (!i->i_destroyed) {
            // Marked as started too: a destroy asked for from the clean-up event does nothing more.
            i->i_destroyed = true;
            Event_Perform(i, i, kEventCleanUp, 0);
            i->Mark();
            ++Room_DestroyedThisStep;
        }
        return true;
    });
}

bool Instance_TargetExists(int32_t target, CInstance* self, CInstance* other) {
    bool found = false;
    WalkTarget(target, self, other, [&found](CInstance*) {
        found = true;
        return false;
    });
    return found;
}

void InitInstanceFunctions() {
    for (const BuiltinRow& f : kInstanceFunctions) {
        if (f.handler == F_InstanceCreate && g_GameHeader.majorVersion >= kFirstMajorWithoutCreate) continue;
        Code_AddFunction(f.name, f.handler, f.argc, f.takes, f.signature);
    }
}
