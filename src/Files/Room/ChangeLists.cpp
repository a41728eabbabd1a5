#include "Files/Room/ChangeLists.h"

#include <algorithm>

#include "Files/Services/Profiler.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Instance.h"

InstanceChangeList ObjectChangeList;
InstanceChangeList ActivationChangeList;
InstanceChangeList DepthChangeList;

void InstanceChangeList::AddUnique(CInstance* instance) {
    if (std::find(items.begin(), items.end(), instance) == items.end()) items.push_back(instance);
}

void InstanceChangeList::Remove(CInstance* instance) {
    items.erase(std::remove(items.begin(), items.end(), instance), items.end());
}

namespace {

// Instances waiting in a change list may sit in a room that is not current (or in none); only
// those of the current room's active list are re-sorted.
bool InActiveList(const CInstance* instance, const CInstanceList* list) {
    return !instance->i_deactivated && instance->i_list == list;
}

void ApplyObjectChanges() {
    // Taken out first: relinking must not see the list it walks change under it.
    std::vector<CInstance*> changed;
    changed.swap(ObjectChangeList.items);
    for (CInstance* instance : changed) instance->RelinkObjectLists();
}

// Every listed instance leaves the list before any goes back in, so each insertion walks a list
// that holds only sorted instances.
void ApplyDepthChanges() {
    std::vector<CInstance*> changed;
    changed.swap(DepthChangeList.items);
    CInstanceList* list = Instance_RoomList();
    std::vector<CInstance*> moved;
    for (CInstance* instance : changed) {
        if (!InActiveList(instance, list)) continue;
        InstanceList_Remove(list, instance);
        moved.push_back(instance);
    }
    for (CInstance* instance : moved) InstanceList_InsertByDepth(list, instance);
}

}  // namespace

void UpdateActiveLists() {
    const CProfilerZone zone(kZoneUpdateActiveLists);
    if (ActivationChangeList.Count() > 0) {
        if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ApplyActivation();
        ActivationChangeList.Clear();
    }
    if (ObjectChangeList.Count() > 0) ApplyObjectChanges();
    if (DepthChangeList.Count() > 0) ApplyDepthChanges();
}
