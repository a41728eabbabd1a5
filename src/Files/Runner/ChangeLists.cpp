/*
 * Holds three separate lists of instance pointers, in which an instance appears at most once when
 * added through AddUnique.
 */
#include "Files/Runner/ChangeLists.h"

#include <algorithm>

InstanceChangeList ObjectChangeList;
InstanceChangeList ActivationChangeList;
InstanceChangeList DepthChangeList;

void InstanceChangeList::AddUnique(CInstance* instance) {
    if (std::find(items.begin(), items.end(), instance) == items.end()) items.push_back(instance);
}

void InstanceChangeList::Remove(CInstance* instance) {
    items.erase(std::remove(items.begin(), items.end(), instance), items.end());
}

// Empties all three lists without acting on the instances in them.
void UpdateActiveLists() {
    ActivationChangeList.Clear();
    ObjectChangeList.Clear();
    DepthChangeList.Clear();
}
