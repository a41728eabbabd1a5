#include "Files/Variable/GarbageCollector.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/VariableList.h"

uint32_t GC_CollectionCount = 0;

namespace {

// A growable array on the C heap that keeps its block between collections, so a collection in
// the steady state allocates nothing.
template <class T>
struct Scratch {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    bool Reserve(int32_t wanted) {
        if (wanted <= capacity) return true;
        int32_t grown = capacity < 64 ? 64 : capacity;
        while (grown < wanted) grown *= 2;
        void* block = std::realloc(items, sizeof(T) * static_cast<size_t>(grown));
        if (block == nullptr) return false;
        items = static_cast<T*>(block);
        capacity = grown;
        return true;
    }
    bool Push(const T& item) {
        if (!Reserve(count + 1)) return false;
        items[count++] = item;
        return true;
    }
};

// What is still to be visited: an object's values or an array's elements.
struct WorkItem {
    void* target;
    bool isArray;
};

// The arrays visited in this collection (arrays may be shared and nested in cycles): open
// addressing over pointers, at most half full, emptied at the start of each collection.
struct ArraySet {
    const RValueArray** slots = nullptr;
    int32_t capacity = 0;  // a power of two
    int32_t count = 0;

    static uint32_t Hash(const RValueArray* array) {
        const auto bits = reinterpret_cast<uintptr_t>(array);
        return static_cast<uint32_t>((bits >> 4) ^ (bits >> 20));
    }
    void Reset() {
        if (slots != nullptr) std::memset(static_cast<void*>(slots), 0, sizeof(*slots) * static_cast<size_t>(capacity));
        count = 0;
    }
    bool Grow() {
        const int32_t grown = capacity == 0 ? 256 : capacity * 2;
        auto* fresh = static_cast<const RValueArray**>(std::calloc(static_cast<size_t>(grown), sizeof(*slots)));
        if (fresh == nullptr) return false;
        for (int32_t i = 0; i < capacity; ++i)
            if (slots[i] != nullptr) Place(fresh, grown, slots[i]);
        std::free(slots);
        slots = fresh;
        capacity = grown;
        return true;
    }
    static bool Place(const RValueArray** table, int32_t size, const RValueArray* array) {
        const uint32_t mask = static_cast<uint32_t>(size - 1);
        for (uint32_t at = Hash(array) & mask;; at = (at + 1) & mask) {
            if (table[at] == array) return false;
            if (table[at] == nullptr) {
                table[at] = array;
                return true;
            }
        }
    }
    // True when the array was not in the set yet (it is now); false when seen or out of memory.
    bool Insert(const RValueArray* array, bool& failed) {
        if ((count + 1) * 2 > capacity && !Grow()) {
            failed = true;
            return false;
        }
        if (!Place(slots, capacity, array)) return false;
        ++count;
        return true;
    }
};

struct MarkState {
    uint8_t* marks = nullptr;
    int32_t length = 0;
    bool draining = false;
    bool failed = false;  // memory ran out: marking is incomplete, so nothing may be swept
    Scratch<WorkItem> work;
    ArraySet arrays;
};
MarkState s_mark;

struct PinnedValues {
    Scratch<const RValue*> values;
};
PinnedValues s_pinned;

Scratch<uint8_t> s_markArray;
GCRoomRootsFn s_roomRoots = nullptr;
// Addresses of instances deleted outside the collector, each with the last collection whose
// marking met a reference to it. Changes only when instances are deleted.
std::unordered_map<const void*, uint32_t> s_deadInstances;
bool s_collecting = false;
int32_t s_lastFreed = 0;

void PushObject(ZVObjectBase* object) {
    if (object == nullptr || object->gcStamp >= GC_CollectionCount) return;
    object->gcStamp = GC_CollectionCount;
    if (object->gcIndex >= 0 && object->gcIndex < s_mark.length && s_mark.marks != nullptr)
        s_mark.marks[object->gcIndex] = 1;
    if (!s_mark.work.Push(WorkItem{object, false})) s_mark.failed = true;
}

// A stale reference to a deleted instance: not followed, but remembered as still met.
bool IsDeadInstance(const void* object) {
    if (s_deadInstances.empty()) return false;
    const auto found = s_deadInstances.find(object);
    if (found == s_deadInstances.end()) return false;
    found->second = GC_CollectionCount;
    return true;
}

// After a complete marking: an address no reachable value refers to any more is forgotten (the
// objects that still might are unreachable and swept now).
void ForgetUnmetDeadInstances() {
    std::erase_if(s_deadInstances, [](const auto& entry) { return entry.second != GC_CollectionCount; });
}

void PushValue(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_OBJECT:
        case VALUE_ACCESSOR:
            if (!IsDeadInstance(value->obj)) PushObject(value->obj);
            break;
        case VALUE_ARRAY:
            // Outside a collection there is nothing to mark, and no set to keep arrays in.
            if (value->arr != nullptr && GC_CollectionCount != 0 && s_mark.arrays.Insert(value->arr, s_mark.failed))
                if (!s_mark.work.Push(WorkItem{value->arr, true})) s_mark.failed = true;
            break;
        default:
            break;
    }
}

// Calls visit(value, key) for every value the object holds: its variables, its named properties
// (the key too, with key set: the list is hashed by it) and its slots.
template <class Visit>
void ForEachHeldValue(ZVObjectBase* object, Visit&& visit) {
    if (const CHashMap* map = object->varMap)
        for (int32_t i = 0; i < map->capacity; ++i)
            if (map->entries[i].hash != 0 && map->entries[i].value != nullptr) visit(map->entries[i].value, false);
    if (CVariableList* list = object->namedVars)
        list->ForEach([&visit](VariableNode* node) {
            visit(&node->key, true);
            visit(&node->value, false);
        });
    if (object->slots != nullptr) {
        const int32_t held = object->slotCount < object->slotCapacity ? object->slotCount : object->slotCapacity;
        for (int32_t i = 0; i < held; ++i) visit(&object->slots[i], false);
    }
}

template <class Visit>
void ForEachElement(const RValueArray* array, Visit&& visit) {
    for (int32_t row = 0; row < array->rowCount && array->rows != nullptr; ++row) {
        const RValueArrayRow& line = array->rows[row];
        for (int32_t column = 0; column < line.length && line.items != nullptr; ++column) visit(&line.items[column]);
    }
}

void VisitObject(ZVObjectBase* object) {
    // A call's locals read the enclosing function's locals through their scope link (lexical and
    // argument-scope variables), which no property holds: it keeps them alive as a value would.
    PushObject(object->outerScope);
    ForEachHeldValue(object, [](const RValue* value, bool) { PushValue(value); });
}

void VisitArray(const RValueArray* array) { ForEachElement(array, PushValue); }

// Visits until the work list is empty. A mark that arrives while draining (from a visit) only
// queues; the outermost call drains.
void Drain() {
    if (s_mark.draining) return;
    s_mark.draining = true;
    while (s_mark.work.count > 0) {
        const WorkItem item = s_mark.work.items[--s_mark.work.count];
        if (item.isArray)
            VisitArray(static_cast<const RValueArray*>(item.target));
        else
            VisitObject(static_cast<ZVObjectBase*>(item.target));
    }
    s_mark.draining = false;
}

void UseMarks(uint8_t* marks, int32_t length) {
    if (s_mark.draining) return;  // an inner call keeps the outer call's array
    s_mark.marks = marks;
    s_mark.length = length;
}

void MarkDsValue(RValue* value, bool, void*) { GC_MarkValue(value, s_mark.marks, s_mark.length); }

// The collection number must grow strictly; when it wraps, every stamp is reset so that no
// object looks already marked.
void NextCollection() {
    if (++GC_CollectionCount != 0) return;
    for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i)
        if (ZVObjectBase* object = g_GCObjectTable.items[i]) object->gcStamp = 0;
    GC_CollectionCount = 1;
}

void MarkInstances(const CInstanceList& list) {
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->i_depthnext)
        instance->GCMark(s_mark.marks, s_mark.length);
}

// The running room's instances, active and deactivated. Without a room the instances made outside
// one (the room-less list) are still reachable by id, so they are kept too.
void MarkRoomInstances() {
    if (Run_CurrentRoom != nullptr) {
        MarkInstances(Run_CurrentRoom->active);
        MarkInstances(Run_CurrentRoom->deactivated);
    } else if (const CInstanceList* list = Instance_RoomList()) {
        MarkInstances(*list);
    }
}

void MarkRoots() {
    if (g_GlobalObject != nullptr) g_GlobalObject->GCMark(s_mark.marks, s_mark.length);
    MarkRoomInstances();
    // The room's own walker adds what only it knows (the dummy instances of layer and camera
    // scripts); marking an instance twice costs nothing.
    if (s_roomRoots != nullptr) s_roomRoots();
    // Data structures are roots whether or not a room is current: an object they hold must not
    // be freed under them.
    Ds_MarkAll(MarkDsValue, nullptr);
    for (int32_t i = 0; i < s_pinned.values.count; ++i)
        GC_MarkValue(s_pinned.values.items[i], s_mark.marks, s_mark.length);
}

int32_t Sweep(int32_t length) {
    int32_t freed = 0;
    for (int32_t i = 0; i < length && i < g_GCObjectTable.capacity; ++i) {
        ZVObjectBase* object = g_GCObjectTable.items[i];
        if (object == nullptr || s_mark.marks[i] != 0) continue;
        ZVObjectBase::Free(object);
        ++freed;
    }
    return freed;
}

}  // namespace

void ZVObjectBase::GCMark(uint8_t* marks, int32_t length) {
    UseMarks(marks, length);
    PushObject(this);
    Drain();
}

void GC_MarkValue(const RValue* value, uint8_t* marks, int32_t length) {
    if (value == nullptr) return;
    UseMarks(marks, length);
    PushValue(value);
    Drain();
}

void GC_MarkRoot(ZVObjectBase* object) {
    if (!s_collecting || object == nullptr) return;
    object->GCMark(s_mark.marks, s_mark.length);
}

void GC_SetRoomRoots(GCRoomRootsFn walker) { s_roomRoots = walker; }

bool GC_Collect() {
    if (!g_GameHeader.objectMode || s_collecting) return false;
    const int32_t length = g_GCObjectTable.capacity;
    if (!s_markArray.Reserve(length > 0 ? length : 1)) return false;
    std::memset(s_markArray.items, 0, static_cast<size_t>(length));
    s_collecting = true;
    NextCollection();
    s_mark.marks = s_markArray.items;
    s_mark.length = length;
    s_mark.failed = false;
    s_mark.work.count = 0;
    s_mark.arrays.Reset();
    MarkRoots();
    // Incomplete marks would free live objects: this collection frees nothing instead.
    if (!s_mark.failed) ForgetUnmetDeadInstances();
    s_lastFreed = s_mark.failed ? 0 : Sweep(length);
    s_mark.marks = nullptr;
    s_mark.length = 0;
    s_collecting = false;
    return true;
}

void GC_PinValue(const RValue* value) {
    if (value != nullptr) s_pinned.values.Push(value);
}

void GC_UnpinValue(const RValue* value) {
    Scratch<const RValue*>& pins = s_pinned.values;
    for (int32_t i = pins.count - 1; i >= 0; --i) {
        if (pins.items[i] != value) continue;
        pins.items[i] = pins.items[--pins.count];
        return;
    }
}

void GC_NoteFreedInstance(const void* address) {
    if (g_GameHeader.objectMode && address != nullptr) s_deadInstances[address] = 0;
}

void GC_NoteNewObject(const void* address) {
    if (!s_deadInstances.empty()) s_deadInstances.erase(address);
}

bool GC_IsFreedInstance(const void* address) { return s_deadInstances.count(address) != 0; }

void GC_FreeAll() {
    if (s_collecting) return;
    // A frame's locals that a function closed over left the table when they were made and live on
    // for the function (their closure count): each reference from a freed object gives one back,
    // and the last frees them.
    // They are all found before anything is freed: an object may hold one that comes earlier in
    // the table (an Array and the length accessor every Array shares), freed by then.
    std::vector<ZVObjectBase*> closedOver;
    for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i) {
        const ZVObjectBase* object = g_GCObjectTable.items[i];
        if (object == nullptr || object->objectKind == 1 || object->namedVars == nullptr) continue;
        object->namedVars->ForEach([&closedOver](const VariableNode* node) {
            ZVObjectBase* held = node->value.Kind() == VALUE_OBJECT ? node->value.obj : nullptr;
            // A structure may still hold an instance that the end of the game deleted already.
            if (held != nullptr && GC_IsFreedInstance(held)) return;
            if (held != nullptr && held->gcIndex < 0 && held->objectKind == 0 && held->closureCount > 0)
                closedOver.push_back(held);
        });
    }
    for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i) {
        ZVObjectBase* object = g_GCObjectTable.items[i];
        if (object != nullptr && object->objectKind != 1) ZVObjectBase::Free(object);
    }
    for (ZVObjectBase* locals : closedOver)
        if (--locals->closureCount == 0) ZVObjectBase::Free(locals);
}

int32_t GC_PinnedCount() { return s_pinned.values.count; }

void GC_MoveReferences(const std::unordered_map<const ZVObjectBase*, ZVObjectBase*>& moves) {
    if (moves.empty()) return;
    std::unordered_set<const RValueArray*> seen;
    std::vector<const RValueArray*> arrays;
    auto move = [&](RValue* value, bool key) {
        if (key) return;
        if (value->Kind() == VALUE_OBJECT) {
            const auto found = moves.find(value->obj);
            if (found != moves.end()) value->obj = found->second;
        } else if (value->Kind() == VALUE_ARRAY && value->arr != nullptr && seen.insert(value->arr).second) {
            arrays.push_back(value->arr);
        }
    };
    for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i)
        if (ZVObjectBase* object = g_GCObjectTable.items[i]) ForEachHeldValue(object, move);
    Ds_MarkAll([](RValue* value, bool key, void* visit) { (*static_cast<decltype(move)*>(visit))(value, key); }, &move);
    // Arrays held in arrays are met as their holders are walked: a list, not recursion.
    while (!arrays.empty()) {
        const RValueArray* array = arrays.back();
        arrays.pop_back();
        ForEachElement(array, [&move](RValue* value) { move(value, false); });
    }
}

int32_t GC_LastFreedCount() { return s_lastFreed; }
