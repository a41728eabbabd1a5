// The instances a step's changes have not yet brought into the lists that walks go through. An
// object change or an activation made during an event pass reaches the object lists and the
// room's active list only when the pass's change lists are applied (UpdateActiveLists); until then
// the instance's own object and flag decide, so every walk of a target visits its list first and
// then these.
#pragma once
#include <cstdint>

#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/Instance.h"

// Whether the instance counts as one of the object's now: its object is that object or descends
// from it, whatever lists it still stands in.
inline bool Instance_IsOf(const CInstance* instance, int32_t objectIndex) {
    return instance->i_objindex == objectIndex || Object_IsA(instance->i_object, objectIndex);
}

// Whether an entry of a pending list belongs to the walk of object (null: every instance of the
// room) without standing in the list that walk went through: for an object, changed into it or
// activated in this step; for every instance, activated (still in the room's deactivated list).
// An instance on both pending lists counts with the object changes only.
bool Instance_PendingFor(const CInstance* instance, const CObjectType* object, bool activations);

// Visits those instances, the object changes first, each once; visit returns true to stop, and
// the instance it stopped at is the result.
template <typename Visit>
CInstance* Instance_FirstPending(const CObjectType* object, Visit visit) {
    for (const bool activations : {false, true}) {
        const InstanceChangeList& list = activations ? ActivationChangeList : ObjectChangeList;
        // By index: a visit never adds to the lists, but the walk stays safe if one did.
        for (int32_t k = 0; k < list.Count(); ++k) {
            CInstance* instance = list.At(k);
            if (Instance_PendingFor(instance, object, activations) && visit(instance)) return instance;
        }
    }
    return nullptr;
}

// The object's instances now, as every walk of an object target takes them: those of its lists
// (with its descendants') that are still of it (one changed into another object in this step
// stands in its old object's lists until the pass ends, but is the new object's at once), then
// the pending ones (Instance_FirstPending). visit returns true to stop, and the instance it
// stopped at is the result.
template <typename Visit>
CInstance* Instance_FirstOfObject(const CObjectType* object, Visit visit) {
    // Without a pending object change every listed instance is of its list's object.
    if (ObjectChangeList.Count() == 0) {
        for (CInstance* instance : object->instancesRecursive)
            if (visit(instance)) return instance;
    } else {
        for (CInstance* instance : object->instancesRecursive)
            if (Instance_IsOf(instance, object->index) && visit(instance)) return instance;
    }
    return Instance_FirstPending(object, visit);
}
