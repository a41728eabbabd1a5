/*
 * Holds the state and helpers that the script containers share: one table per kind, the value
 * comparison, slot storage and the lock. A container is reached by its index in its kind's table,
 * and an empty table slot reads as a missing container. Clearing a map or list may name further
 * ones. Those go onto a shared work list, which the outermost clear empties before it ends, so the
 * list and its depth counter are touched only with the lock held.
 */
#include "Files/Support/DsTable.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/Random.h"
#include "Files/Variable/RValueConvert.h"

// Value_Compare does not read this; its callers pass the epsilon in.
double g_DsPrecision = 0.00000001;

// Indices are per table, so map 0 and list 0 can exist at once.
DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Grid> g_DsGrids;
DsTable<CDS_Priority> g_DsPriorities;

void DsPrecision_Set(double x) { g_DsPrecision = std::fabs(x); }

// ---------------------------------------------------------------------------------------------
// Value_Compare

namespace {

// Both kinds keep their number in the real field, so they can be subtracted directly.
bool IsRealOrBool(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

int32_t Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// 0 within epsilon, else the sign of d; a NaN difference counts as greater.
int32_t Within(double d, double epsilon) {
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// Doubles beyond the float range become infinities (the hardware conversion, spelled out).
float ToFloat(double d) {
    // Converting a double outside the float range is undefined in C++, hence the explicit tests:
    // 1e300 becomes infinity. NaN fails both tests and passes through the cast.
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

// The comparison happens in float precision, so large integers lose their low bits: 16777217
// rounds to 16777216 and compares equal to the real 16777216. realFirst keeps the sign in the
// caller's operand order.
int32_t RealAgainstInt32(double real, int32_t integer, double epsilon, bool realFirst) {
    const float r = ToFloat(real);
    const float i = static_cast<float>(integer);
    const float d = realFirst ? r - i : i - r;
    return Within(d, epsilon);
}

// Equal, else the sign of the wrapping 32-bit difference a - b.
int32_t WrappingInt32(int32_t a, int32_t b) {
    if (a == b) return 0;
    // The subtraction is unsigned because signed overflow is undefined. The sign matches the
    // numeric order while the operands lie less than 2^31 apart.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d < 0 ? -1 : 1;
}

int32_t CompareStrings(const RValue* a, const RValue* b) {
    // A missing string object equals nothing, not even another missing one.
    if (a->str == nullptr || b->str == nullptr) return 1;
    const char* ta = a->str->text;
    const char* tb = b->str->text;
    if (ta != nullptr && tb != nullptr) {
        const int r = std::strcmp(ta, tb);  // compares as unsigned bytes
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // At least one text is null here. Null equals null or an empty text; against a non-empty text
    // the result is 1 whichever side is null.
    const char* other = ta != nullptr ? ta : tb;
    return other == nullptr || other[0] == '\0' ? 0 : 1;
}

}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon) {
    const uint32_t ka = a->Kind();
    const uint32_t kb = b->Kind();

    if (IsRealOrBool(ka) && IsRealOrBool(kb)) return Within(a->real - b->real, epsilon);
    if (ka == VALUE_REAL && kb == VALUE_INT32) return RealAgainstInt32(a->real, b->v32, epsilon, true);
    if (ka == VALUE_INT32 && kb == VALUE_REAL) return RealAgainstInt32(b->real, a->v32, epsilon, false);
    // The real is converted to a 64-bit integer first, and epsilon plays no part.
    if (IsRealOrBool(ka) && kb == VALUE_INT64) return Sign(Number_Trunc64(a->real), b->v64);
    if (ka == VALUE_INT64 && IsRealOrBool(kb)) return Sign(a->v64, Number_Trunc64(b->real));
    if (ka == VALUE_INT32 && kb == VALUE_INT32) return WrappingInt32(a->v32, b->v32);
    if (ka == VALUE_INT32 && kb == VALUE_INT64) return Sign(a->v32, b->v64);
    if (ka == VALUE_INT64 && kb == VALUE_INT32) return Sign(a->v64, b->v32);
    if (ka == VALUE_INT64 && kb == VALUE_INT64) return Sign(a->v64, b->v64);
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return WrappingInt32(a->v32, Number_Trunc32(b->real));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return WrappingInt32(Number_Trunc32(a->real), b->v32);

    if (ka == kb) {
        switch (ka) {
            case VALUE_STRING:
                return CompareStrings(a, b);
            case VALUE_ARRAY:
                // Arrays are equal only when both values share one array object; contents are not
                // compared, and two null arrays are unequal.
                return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
            case VALUE_PTR: {
                const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
                const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
                // The lower address orders after: the comparison has always been written so.
                return pa == pb ? 0 : (pa < pb ? 1 : -1);
            }
            case VALUE_UNDEFINED:
                return 0;
            default:
                break;
        }
    }
    // Mixed kinds end here, as do equal kinds without a case above. A real against a string gives
    // -1 and the string against the real 1, but a string against undefined gives 1 in both orders.
    return ka == VALUE_REAL ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// The lock

Mutex& DsMutex() {
    // Never destroyed: a worker thread may still take it while the process exits.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = ::new (storage) Mutex("DsMutex");
    return *mutex;
}

// ---------------------------------------------------------------------------------------------
// Slots

namespace {
// The memory manager sizes blocks in 32 bits; slot blocks stay well below that.
constexpr int64_t kMaxSlots = (int64_t{1} << 31) / static_cast<int64_t>(sizeof(RValue)) - 1;
}  // namespace

void DsValue_Swap(RValue* a, RValue* b) {
    if (a == b) return;
    RValue held;
    // An array owned by a is owned by held for a moment, then by b, so no owner is left pointing
    // at the local.
    DsValue_Move(&held, a);
    DsValue_Move(a, b);
    DsValue_Move(b, &held);
}

RValue* DsValue_AllocSlots(int64_t count) {
    // With 16-byte values the limit is 134217727 slots, or 2147483632 bytes, which fits the 32-bit
    // size.
    if (count <= 0 || count > kMaxSlots) return nullptr;
    return static_cast<RValue*>(MM_ALLOC(static_cast<uint32_t>(count * sizeof(RValue)), true));
}

bool DsValue_GrowSlots(RValue** slots, int64_t count) {
    if (count <= 0 || count > kMaxSlots) return false;
    void* grown = MemoryManager::ReAlloc(*slots, static_cast<uint32_t>(count * sizeof(RValue)), __FILE__, __LINE__);
    // *slots is assigned only after this test, so a failed growth leaves the caller's block in
    // place.
    if (grown == nullptr) return false;
    *slots = static_cast<RValue*>(grown);
    return true;
}

// count must cover every slot that may still hold a reference, including popped ones, not just the
// live entries.
void DsValue_FreeSlots(RValue* slots, int64_t count) {
    if (slots == nullptr) return;
    for (int64_t i = 0; i < count; ++i) RValue_Release(&slots[i]);
    MemoryManager::Free(slots);
}

// ---------------------------------------------------------------------------------------------
// Tables

int32_t Ds_Exists(int32_t index, int32_t kind) {
    CDsScopedLock lock;
    switch (kind) {
        case ds_type_map: return g_DsMaps.Get(index) != nullptr ? 1 : 0;
        case ds_type_list: return g_DsLists.Get(index) != nullptr ? 1 : 0;
        case ds_type_stack: return g_DsStacks.Get(index) != nullptr ? 1 : 0;
        case ds_type_queue: return g_DsQueues.Get(index) != nullptr ? 1 : 0;
        case ds_type_grid: return g_DsGrids.Get(index) != nullptr ? 1 : 0;
        case ds_type_priority: return g_DsPriorities.Get(index) != nullptr ? 1 : 0;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Nested destruction. The work list and the depth are touched only under DsMutex.

namespace {

struct PendingDestroy {
    int32_t kind;  // ds_type_map or ds_type_list
    int32_t index;
};

// The block is kept after a drain and reused by later clears.
PendingDestroy* s_pending = nullptr;
int32_t s_pendingCount = 0;
int32_t s_pendingCapacity = 0;
// Number of DsNestedClear scopes now alive; 0 means the next one is the outermost.
int32_t s_clearDepth = 0;

bool PushPending(PendingDestroy item) {
    if (s_pendingCount == s_pendingCapacity) {
        // Capacity goes 0, 16, 32, 64 and so on.
        const int32_t grown = s_pendingCapacity < 16 ? 16 : s_pendingCapacity * 2;
        void* block = MemoryManager::ReAlloc(s_pending, static_cast<uint32_t>(grown * sizeof(PendingDestroy)),
                                             __FILE__, __LINE__);
        if (block == nullptr) return false;  // the nested structure then outlives the clear
        s_pending = static_cast<PendingDestroy*>(block);
        s_pendingCapacity = grown;
    }
    s_pending[s_pendingCount++] = item;
    return true;
}

template <class T>
void DestroyUnlessClearing(DsTable<T>& table, int32_t index) {
    T* item = table.Get(index);
    // An index queued twice is already empty the second time, and a container still in its own
    // clear is left to that clear.
    if (item != nullptr && !item->InClear()) table.Free(index);
}

void DrainPending() {
    while (s_pendingCount > 0) {
        // The item is copied out and removed before anything is destroyed, since destruction can
        // push more items and move the block. If map A names list B and B names A, freeing B
        // queues A again, and A is then skipped because it is still clearing.
        const PendingDestroy item = s_pending[--s_pendingCount];
        if (item.kind == ds_type_map)
            DestroyUnlessClearing(g_DsMaps, item.index);
        else
            DestroyUnlessClearing(g_DsLists, item.index);
    }
}

}  // namespace

// The depth is read before it is raised, and m_lock, declared first, is already held by then.
DsNestedClear::DsNestedClear(bool& flag) : m_flag(flag), m_outermost(s_clearDepth == 0) {
    ++s_clearDepth;
    m_flag = true;
}

DsNestedClear::~DsNestedClear() {
    // Draining comes before the flag and depth are reset: clears started by it then count as inner
    // ones and only add to the list, and this container cannot be destroyed by its own
    // descendants.
    if (m_outermost) DrainPending();
    m_flag = false;
    --s_clearDepth;
}

void DsNestedClear::Destroy(const RValue* value) {
    // The mark bits mean something only on a plain real, whose low 16 kind bits are zero.
    if ((value->kind & 0xFFFF) != 0 || (value->kind & kDsMarkBits) == 0) return;
    const int32_t kind = (value->kind & kDsMapMark) != 0 ? ds_type_map : ds_type_list;
    PushPending({kind, Number_Trunc32(value->real)});
}

// ---------------------------------------------------------------------------------------------
// Marking

namespace {
template <class T>
void MarkTable(const DsTable<T>& table, DsMarkFn mark, void* context) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.items[i] != nullptr) table.items[i]->Mark(mark, context);
}
}  // namespace

void Ds_MarkAll(DsMarkFn mark, void* context) {
    // The callback runs with the lock held for the whole walk.
    CDsScopedLock lock;
    MarkTable(g_DsMaps, mark, context);
    MarkTable(g_DsLists, mark, context);
    MarkTable(g_DsStacks, mark, context);
    MarkTable(g_DsQueues, mark, context);
    MarkTable(g_DsGrids, mark, context);
    MarkTable(g_DsPriorities, mark, context);
}

// ---------------------------------------------------------------------------------------------
// Random draws

int32_t Ds_RandomInt(int32_t n) { return n > 0 ? static_cast<int32_t>(Random_Int(n)) : 0; }
