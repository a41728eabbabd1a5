// What the script data structures share: the per-kind tables and their indices, the lock
// "DsMutex", how a container stores values, the nested-structure marks, the value comparison
// with its precision, and the walk that hands every held value to the garbage collector. The
// serial form of one value and the hex text of containers are in DsText.h.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "Files/Support/DsText.h"
#include "Files/Variable/RValue.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// The numbers scripts name the kinds by (ds_exists, the ds_type_ constants).
enum DsKind : int32_t {
    ds_type_map = 1,
    ds_type_list = 2,
    ds_type_stack = 3,
    ds_type_queue = 4,
    ds_type_grid = 5,
    ds_type_priority = 6,
};

// Marks in the top bits of a stored real's kind word: the real is the index of a nested map or
// list. They count only on a real (low 16 bits of the kind word zero).
constexpr uint32_t kDsMapMark = 0x80000000u;
constexpr uint32_t kDsListMark = 0x40000000u;
constexpr uint32_t kDsMarkBits = kDsMapMark | kDsListMark;

// The message of the by-index helpers (and of the built-ins) for an index that names nothing.
constexpr const char* kDsNoSuchIndex = "Data structure with index does not exist.";

// ---------------------------------------------------------------------------------------------
// Precision: the epsilon of every container search, sort, minimum and maximum. 1e-8 at start;
// nothing resets it, not even a game restart. It is not the interpreter's comparison epsilon.

extern double g_DsPrecision;
// Stores the magnitude of x (ds_set_precision).
void DsPrecision_Set(double x);

// -1, 0 or 1. Numbers of the same family compare within epsilon; other families have a fixed,
// asymmetric order: a real is below everything outside its family, anything else above.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon);

// ---------------------------------------------------------------------------------------------
// The lock of the maps, of the map table and of the pending asynchronous requests. Re-entrant;
// made on first use and never destroyed.

Mutex& DsMutex();

class CDsScopedLock {
public:
    CDsScopedLock() : m_mutex(DsMutex()) { m_mutex.Lock(); }
    ~CDsScopedLock() { m_mutex.Unlock(); }
    CDsScopedLock(const CDsScopedLock&) = delete;
    CDsScopedLock& operator=(const CDsScopedLock&) = delete;

private:
    Mutex& m_mutex;
};

// ---------------------------------------------------------------------------------------------
// Slots of values

// Stores a copy of source into slot: what the slot held is released, the whole kind word (marks
// included) and the flags are copied, strings and arrays are shared.
inline void DsValue_Store(RValue* slot, const RValue* source) { RValue_Copy(slot, source); }

// Releases the slot and leaves it undefined.
inline void DsValue_Empty(RValue* slot) { RValue_SetUndefined(slot); }

// Moves the 16 bytes of a value from one slot to another without touching reference counts.
// An array owned by the old slot is owned by the new one afterwards.
inline void DsValue_Move(RValue* to, const RValue* from) {
    *to = *from;
    if (to->Kind() == VALUE_ARRAY && to->arr != nullptr && to->arr->owner == from) to->arr->owner = to;
}

// Exchanges two slots' bytes (owners follow their values).
void DsValue_Swap(RValue* a, RValue* b);

// A new block of count zero-filled slots (each reads as the real 0); null when count is 0 or
// the block cannot be had or would not fit the memory manager's sizes.
RValue* DsValue_AllocSlots(int64_t count);
// Grows a block of slots to count (zero-filled behind the old contents, never shrunk). False,
// with the block unchanged, when it cannot grow.
bool DsValue_GrowSlots(RValue** slots, int64_t count);
// Releases count slots and frees the block.
void DsValue_FreeSlots(RValue* slots, int64_t count);

// ---------------------------------------------------------------------------------------------
// Tables: one per kind. A script holds an index; destroyed structures leave null slots that are
// handed out again, lowest first. Count never decreases; slots from count up are null.

template <class T>
struct DsTable {
    int32_t capacity = 0;
    T** items = nullptr;
    int32_t count = 0;
    int32_t firstFree = 0;  // no slot below it is free: the search for a free slot starts here

    // The lowest free index (count itself when none is free, after growing by 16 slots); the
    // caller stores the container there. -1 when the table cannot grow.
    int32_t NewIndex() {
        for (int32_t i = firstFree; i < count; ++i) {
            if (items[i] == nullptr) {
                firstFree = i;
                return i;
            }
        }
        firstFree = count;
        if (count >= capacity) {
            constexpr int32_t kMaxSlots = static_cast<int32_t>(0x7FFFFFFF / sizeof(T*)) - 16;
            if (count >= kMaxSlots) return -1;
            const int32_t grown = count + 16;
            void* block = MemoryManager::ReAlloc(items, static_cast<uint32_t>(grown * sizeof(T*)), __FILE__, __LINE__);
            if (block == nullptr) return -1;
            items = static_cast<T**>(block);
            capacity = grown;
        }
        return count++;
    }

    // Takes an index and stores item there; -1 (item not stored) when the table cannot grow.
    int32_t Add(T* item) {
        const int32_t index = NewIndex();
        if (index >= 0) items[index] = item;
        return index;
    }

    // The container of the index, or null for a negative, unused or free index.
    T* Get(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }

    // Destroys the container of a valid index. The slot is emptied first, so that nothing the
    // destruction reaches (nested structures) can find the container again.
    void Free(int32_t index) {
        T* item = Get(index);
        if (item == nullptr) return;
        items[index] = nullptr;
        if (index < firstFree) firstFree = index;
        MM_Delete(item);
    }
};

extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_Grid> g_DsGrids;
extern DsTable<CDS_Priority> g_DsPriorities;

// ds_exists: 1 when the table of that kind has a container at the index, else 0 (also for an
// unknown kind). Holds DsMutex.
int32_t Ds_Exists(int32_t index, int32_t kind);

// ---------------------------------------------------------------------------------------------
// Nested structures. A clear of a list or a map destroys the maps and lists that its marked
// reals name. Destruction is deferred to a work list drained by the outermost clear, so chains of
// nested structures do not deepen the C stack, and a structure that is being cleared is never
// destroyed by the structures it names (a cycle of marks ends at it).

class DsNestedClear {
public:
    // flag: the clearing container's "in clear" flag, set for the scope.
    explicit DsNestedClear(bool& flag);
    ~DsNestedClear();
    DsNestedClear(const DsNestedClear&) = delete;
    DsNestedClear& operator=(const DsNestedClear&) = delete;

    // Queues the structure a marked real names for destruction; anything else is ignored.
    void Destroy(const RValue* value);

private:
    CDsScopedLock m_lock;  // first: taken before anything below is looked at
    bool& m_flag;
    bool m_outermost;
};

// ---------------------------------------------------------------------------------------------
// Garbage collection: every container hands each value it holds to a callback. The collector
// (which comes with the script objects) passes its marking function, and the function that moves
// references from one object to another. A map's key comes with key set: the map is hashed by it,
// so it must stay as it is.

using DsMarkFn = void (*)(RValue* value, bool key, void* context);

// Holds DsMutex and walks the tables in the order maps, lists, stacks, queues, grids, priority
// queues, calling Mark of every container.
void Ds_MarkAll(DsMarkFn mark, void* context);

// ---------------------------------------------------------------------------------------------
// The shuffles' draws: the game's generator (Random_Int), 0 .. n - 1 for n > 0.

int32_t Ds_RandomInt(int32_t n);
