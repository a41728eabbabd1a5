// Instances whose object, activation or depth changed during an event pass. The room's lists are
// brought up to date from these after every pass, so a pass never sees its own list reshaped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

struct InstanceChangeList {
    std::vector<CInstance*> items;

    // Appends the instance unless it is already listed.
    void AddUnique(CInstance* instance);
    // Takes the instance out, keeping the order of the others.
    void Remove(CInstance* instance);
    void Clear() { items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    CInstance* At(int32_t index) const { return items[static_cast<size_t>(index)]; }
};

extern InstanceChangeList ObjectChangeList;
extern InstanceChangeList ActivationChangeList;
extern InstanceChangeList DepthChangeList;

// After every event pass: activation changes move instances between the current room's active and
// deactivated lists, object changes re-link instances into their new objects' lists, and depth
// changes re-sort them into the room's active list. Every list is empty afterwards.
void UpdateActiveLists();
