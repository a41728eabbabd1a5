// The per-event object lists the frame step walks and the collision pairs the collision pass walks,
// both rebuilt whenever handlers or parents change.
#include <algorithm>
#include <unordered_set>

#include "Files/Context/Options.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectTable.h"

ObjectEventList ObjectEventLists[kEventTypeCount][kEventSubtypeCount];
CollisionPairList CollisionPairs;

namespace {

// The subtypes 0..last that get a list for each type; last -1 lists none (collisions use the
// pairs). Types missing here (11 and 12) never get lists.
struct EventListRange {
    int32_t type;
    int32_t last;
};
constexpr EventListRange kEventListRanges[] = {
    {kEventCreate, 0},       {kEventDestroy, 0},   {kEventAlarm, 12},      {kEventStep, 16},
    {kEventCollision, -1},   {kEventKeyboard, 128}, {kEventMouse, 128},    {kEventOther, 128},
    {kEventDraw, kDrawPost}, {kEventKeyPress, 128}, {kEventKeyRelease, 128}, {kEventGesture, 128},
};

constexpr size_t kListGrowth = 5;

template <class T>
void GrowAndAppend(std::vector<T>& items, const T& item) {
    if (items.size() == items.capacity()) items.reserve(items.capacity() + kListGrowth);
    items.push_back(item);
}

void ClearType(int32_t type) {
    for (ObjectEventList& list : ObjectEventLists[type]) {
        list.count = 0;
        list.objects.clear();
    }
}

// The object and its ancestors (by parent index, as handlers are found), nearest first. Parent
// links come from data, so the walk is bounded even though loading refuses cycles.
template <class Visit>
void ForChain(const CObjectType* object, Visit visit) {
    int32_t steps = ObjectTable_Size();
    for (const CObjectType* o = object; o != nullptr && steps-- >= 0; o = ObjectTable_ParentOf(o)) visit(o);
}

// Whether a slot of the object's own table holds a handler that is defined.
bool Defines(const CObjectType* object, int32_t type, size_t subtype) {
    const std::vector<CEvent*>& row = object->events[type];
    return subtype < row.size() && row[subtype] != nullptr && row[subtype]->defined != nullptr;
}

// Adds the object to the list of every (type, subtype) it has a handler for, own or inherited.
// Only the slots its chain defines are looked at: a game's objects define a handful of the
// hundreds of slots, and the lists are rebuilt at every start. seen holds, per slot, the last
// object listed there plus one.
void ListObject(int32_t index, const CObjectType* object, std::vector<int32_t>& seen) {
    ForChain(object, [&](const CObjectType* o) {
        for (const EventListRange& range : kEventListRanges) {
            const size_t end = std::min(o->events[range.type].size(), static_cast<size_t>(range.last + 1));
            for (size_t subtype = 0; subtype < end; ++subtype) {
                if (!Defines(o, range.type, subtype)) continue;
                int32_t& last = seen[static_cast<size_t>(range.type) * kEventSubtypeCount + subtype];
                if (last == index + 1) continue;
                last = index + 1;
                ObjectEventList& list = ObjectEventLists[range.type][subtype];
                GrowAndAppend(list.objects, index);
                list.count = static_cast<int32_t>(list.objects.size());
            }
        }
    });
}

// Whether the object or an ancestor defines any collision handler (the others have none for any
// object, so the pairs pass skips them).
bool ChainHasCollisions(const CObjectType* object) {
    bool any = false;
    ForChain(object, [&](const CObjectType* o) {
        for (size_t subtype = 0; !any && subtype < o->events[kEventCollision].size(); ++subtype)
            any = Defines(o, kEventCollision, subtype);
    });
    return any;
}

bool EveryObjectUsesPhysics() {
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (const CObjectType* object = Object_Get(i); object != nullptr && !object->usesPhysics) return false;
    return true;
}

// Calls visit(a, b) for every ordered pair of existing objects where a has a collision handler
// (own or inherited) for b, a ascending, then b ascending.
template <class Visit>
void ForEachCollisionHandler(Visit visit) {
    const int32_t count = Object_Count();
    for (int32_t i = 0; i < count; ++i) {
        CObjectType* a = Object_Get(i);
        if (a == nullptr || !ChainHasCollisions(a)) continue;
        for (int32_t j = 0; j < count; ++j) {
            CObjectType* b = Object_Get(j);
            if (b != nullptr && a->FindEvent(kEventCollision, j) != nullptr) visit(a, b);
        }
    }
}

uint64_t PairKey(int32_t a, int32_t b) { return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b); }

}  // namespace

void Object_BuildEventLists() {
    // Called after handlers or parents changed: the lists below resolve everything again.
    Object_EventsChanged();
    for (const EventListRange& range : kEventListRanges) ClearType(range.type);
    // Objects in ascending index, so each list comes out in ascending index.
    std::vector<int32_t> seen(static_cast<size_t>(kEventTypeCount) * kEventSubtypeCount, 0);
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (const CObjectType* object = Object_Get(i)) ListObject(i, object, seen);
    Object_BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
    CollisionPairs.pairs.clear();
    CollisionPairs.count = 0;
    CollisionPairs.leftToTheTree = false;
    const auto markBoth = [](CObjectType* a, CObjectType* b) {
        a->flags |= kObjectFlagCollisionEvent;
        b->flags |= kObjectFlagCollisionEvent;
    };
    // The collision tree finds the pairs itself; only the objects' flags are wanted.
    if (g_Options.fastCollision && !EveryObjectUsesPhysics()) {
        ForEachCollisionHandler(markBoth);
        CollisionPairs.leftToTheTree = true;
        return;
    }
    std::unordered_set<uint64_t> listed;
    ForEachCollisionHandler([&](CObjectType* a, CObjectType* b) {
        if (listed.count(PairKey(a->index, b->index)) != 0 || listed.count(PairKey(b->index, a->index)) != 0) return;
        listed.insert(PairKey(a->index, b->index));
        markBoth(a, b);
        GrowAndAppend(CollisionPairs.pairs, CollisionPair{a->index, b->index, a, b, true});
        CollisionPairs.count = static_cast<int32_t>(CollisionPairs.pairs.size());
    });
}

std::vector<int32_t> Object_CollisionPartners(int32_t objectIndex) {
    std::vector<int32_t> partners;
    if (CollisionPairs.leftToTheTree) {
        // Physics bodies still need their partners in a game the tree serves.
        const CObjectType* self = Object_Get(objectIndex);
        if (self == nullptr) return partners;
        for (int32_t j = 0; j < Object_Count(); ++j) {
            const CObjectType* other = Object_Get(j);
            if (other != nullptr && (self->FindEvent(kEventCollision, j) != nullptr ||
                                     other->FindEvent(kEventCollision, objectIndex) != nullptr))
                partners.push_back(j);
        }
        return partners;
    }
    for (const CollisionPair& pair : CollisionPairs.pairs) {
        if (pair.a == objectIndex && pair.b != -1) partners.push_back(pair.b);
        else if (pair.b == objectIndex && pair.a != -1) partners.push_back(pair.a);
    }
    return partners;
}

void Object_FreeEventLists() {
    for (auto& row : ObjectEventLists) {
        for (ObjectEventList& list : row) {
            list.count = 0;
            std::vector<int32_t>().swap(list.objects);
        }
    }
    CollisionPairs.count = 0;
    CollisionPairs.leftToTheTree = false;
    std::vector<CollisionPair>().swap(CollisionPairs.pairs);
}

void ObjectTable_ForgetPairs(const CObjectType* object) {
    std::erase_if(CollisionPairs.pairs,
                  [object](const CollisionPair& p) { return p.objectA == object || p.objectB == object; });
    CollisionPairs.count = static_cast<int32_t>(CollisionPairs.pairs.size());
}

size_t Object_RelocateMovedInList(const std::vector<CInstance*>& instances, const CInstance* instance, size_t at) {
    for (size_t j = std::min(at, instances.size()); j-- > 0;)
        if (instances[j] == instance) return j;
    return at - 1;
}
