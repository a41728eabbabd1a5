/*
 * Creates, fills, searches and disposes of script objects, together with the storage beneath them.
 * Alloc takes an emptied object from the reuse list or makes one, then enters it in the
 * collector's table; Free takes it out again and either deletes it or empties it onto that list. A
 * numbered variable sits in the object's slot array or in a hash map whose values come from a
 * shared pool, while FindOrAddByName tries the named list before the slots. The pool, the reuse
 * list and the table are process-wide and take no lock, so calls must not overlap between threads.
 */
#include "Files/Variable/ObjectBase.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

GCObjectTable g_GCObjectTable;

namespace {

// --- The value pool ------------------------------------------------------------------------------

constexpr int32_t kPoolValuesPerBlock = 65535;

// A pooled value while it is free: its first word links the next free value.
struct FreeValue {
    // The link sits in the value's own bytes, so a free value costs nothing extra, and whoever
    // takes one finds a stale pointer in it.
    FreeValue* next;
};

struct PoolBlock {
    PoolBlock* next;
    RValue* values;  // kPoolValuesPerBlock values
};

// free counts the values on freeList and inUse those handed out. Take and Give move one between
// them, so together they stay at blockCount * 65535.
struct RValuePoolState {
    PoolBlock* blocks = nullptr;
    FreeValue* freeList = nullptr;
    int32_t inUse = 0;
    int32_t free = 0;
    int32_t blockCount = 0;
};
RValuePoolState s_pool;

// Blocks come from the C heap: they live for the process and stay out of the memory manager's
// accounting of game data.
bool AddPoolBlock() {
    auto* block = static_cast<PoolBlock*>(std::malloc(sizeof(PoolBlock)));
    if (block == nullptr) return false;
    // 65535 values of 16 bytes come to 1,048,560 bytes, one value short of 1 MiB.
    block->values = static_cast<RValue*>(std::malloc(sizeof(RValue) * kPoolValuesPerBlock));
    // The block is not linked in yet, so giving up here leaves the pool as it was.
    if (block->values == nullptr) {
        std::free(block);
        return false;
    }
    block->next = s_pool.blocks;
    s_pool.blocks = block;
    ++s_pool.blockCount;
    // In address order, so the block's last value ends up at the head of the free list.
    for (int32_t i = 0; i < kPoolValuesPerBlock; ++i) {
        auto* link = reinterpret_cast<FreeValue*>(&block->values[i]);
        link->next = s_pool.freeList;
        s_pool.freeList = link;
        ++s_pool.free;
    }
    return true;
}

// Compares the address with each block in turn, so the cost grows with the number of blocks, not
// of values.
bool InPool(const RValue* value) {
    for (const PoolBlock* block = s_pool.blocks; block != nullptr; block = block->next)
        if (value >= block->values && value < block->values + kPoolValuesPerBlock) return true;
    return false;
}

// --- The recycled-object pool -------------------------------------------------------------------

ZVObjectBase* s_recycled = nullptr;
int32_t s_recycledCount = 0;

// Capacity * 0.8 in single precision, truncated: 6 for 8, 12 for 16.
int32_t GrowThreshold(int32_t capacity) { return static_cast<int32_t>(static_cast<float>(capacity) * 0.8f); }

// How far an entry sits from its home position, counted around the end of the table. With capacity
// 8, an entry whose home is 7 and which sits at 1 gives (8 + 1 - 7) & 7 = 2.
int32_t Distance(const CHashMap& map, int32_t position, int32_t hash) {
    return (map.capacity + position - (hash & map.mask)) & map.mask;
}

// Only overwrites the fields: whatever the value held must be released first, or its reference is
// lost.
void SetUndefined(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

}  // namespace

// --- RValuePool ------------------------------------------------------------------------------------

RValue* RValuePool_Take() {
    // A block is added only when the list is empty, and null means memory ran out. The caller must
    // set payload, flags and kind itself, as FindOrAddVar does.
    if (s_pool.freeList == nullptr && !AddPoolBlock()) return nullptr;
    FreeValue* link = s_pool.freeList;
    s_pool.freeList = link->next;
    ++s_pool.inUse;
    --s_pool.free;
    return reinterpret_cast<RValue*>(link);
}

// The value must already be released, because the link written over its first word destroys the
// payload.
void RValuePool_Give(RValue* value) {
    if (value == nullptr || !InPool(value)) return;
    auto* link = reinterpret_cast<FreeValue*>(value);
    link->next = s_pool.freeList;
    s_pool.freeList = link;
    ++s_pool.free;
    --s_pool.inUse;
}

int32_t RValuePool_InUse() { return s_pool.inUse; }
int32_t RValuePool_FreeCount() { return s_pool.free; }
int32_t RValuePool_BlockCount() { return s_pool.blockCount; }

// --- CHashMap --------------------------------------------------------------------------------------

CHashMap* CHashMap::Create(int32_t capacity) {
    auto* map = static_cast<CHashMap*>(MM_ALLOC(sizeof(CHashMap), true));
    if (map == nullptr) return nullptr;
    // Zeroed memory matters here: a hash of 0 is how a probe recognises an empty entry. The
    // entries come from the C heap and the record from the memory manager, so Destroy gives each
    // back to its own.
    map->entries = static_cast<CHashMapEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(CHashMapEntry)));
    if (map->entries == nullptr) {
        MemoryManager::Free(map);
        return nullptr;
    }
    map->capacity = capacity;
    map->count = 0;
    map->mask = capacity - 1;
    map->growThreshold = GrowThreshold(capacity);
    return map;
}

// Frees the table alone. The pooled values it points to must go back first, which ReleaseVarMap
// does.
void CHashMap::Destroy(CHashMap* map) {
    if (map == nullptr) return;
    std::free(map->entries);
    MemoryManager::Free(map);
}

// Probes from the key's home position to the first empty entry, swapping on the way with entries
// that sit nearer their own home; Find relies on that order to stop early. At capacity 8, key 7
// has hash 8 and home 0, and key 15 has hash 16 and the same home, so it moves on to position 1.
void CHashMap::Insert(int32_t key, RValue* value) {
    // At capacity 8 the threshold is 6, so the eighth key finds count at 7 and doubles the table
    // to 16 first. Growing in time keeps an empty entry in the table, which the probe loops need
    // in order to end.
    if (count > growThreshold) Grow();
    ++count;
    CHashMapEntry carried{.key = key, .hash = HashMap_HashInt(key), .value = value};
    int32_t position = carried.hash & mask;
    int32_t distance = 0;
    while (entries[position].hash != 0) {
        CHashMapEntry& entry = entries[position];
        const int32_t own = Distance(*this, position, entry.hash);
        // The entry in place is nearer its home, so the carried one takes its position. The search
        // goes on for the displaced entry, from the distance it had already reached.
        if (own < distance) {
            CHashMapEntry displaced = entry;
            entry = carried;
            carried = displaced;
            distance = own;
        } else if (own == distance && entry.hash == carried.hash && entry.key == carried.key) {
            // Only the pointer is replaced; the value it pointed to is neither released nor
            // returned to the pool here.
            entry.value = carried.value;
            --count;  // an overwrite adds nothing
            return;
        }
        position = (position + 1) & mask;
        ++distance;
    }
    entries[position] = carried;
}

// Doubles the table and places each entry anew under the wider mask. Only entries move: the pooled
// values stay where they are, so a value pointer given out earlier remains valid.
void CHashMap::Grow() {
    const int32_t oldCapacity = capacity;
    CHashMapEntry* old = entries;
    auto* grown = static_cast<CHashMapEntry*>(std::calloc(static_cast<size_t>(oldCapacity) * 2, sizeof(CHashMapEntry)));
    if (grown == nullptr) return;  // stays at this size; the probe sequences only get longer
    entries = grown;
    capacity = oldCapacity * 2;
    mask = capacity - 1;
    growThreshold = GrowThreshold(capacity);
    count = 0;
    for (int32_t i = 0; i < oldCapacity; ++i)
        if (old[i].hash > 0) {
            ++count;
            // Re-inserted without the growth check: the new array has room for all of them.
            CHashMapEntry carried = old[i];
            int32_t position = carried.hash & mask;
            int32_t distance = 0;
            // Keys are not compared here, since those of one map are already distinct.
            while (entries[position].hash != 0) {
                const int32_t own = Distance(*this, position, entries[position].hash);
                if (own < distance) {
                    CHashMapEntry displaced = entries[position];
                    entries[position] = carried;
                    carried = displaced;
                    distance = own;
                }
                position = (position + 1) & mask;
                ++distance;
            }
            entries[position] = carried;
        }
    std::free(old);
}

// --- ZVObjectBase ----------------------------------------------------------------------------------

ZVObjectBase::ZVObjectBase(int32_t count, uint32_t kind) {
    slotCount = count < 0 ? 0 : count;
    // No array is made here. The capacity only records the size that EnsureSlotArray will use when
    // Alloc asks for slots.
    slotCapacity = slotCount;
    defaultKind = kind;
    EnsureNamedVars();
    GC_NoteNewObject(this);
}

void (*ZVObjectBase_GoneHook)(const ZVObjectBase* object) = nullptr;

ZVObjectBase::~ZVObjectBase() {
    // Told while the object still holds its contents. Free has already reported an object that it
    // deletes, so a listener can hear of the same one twice.
    if (ZVObjectBase_GoneHook != nullptr) ZVObjectBase_GoneHook(this);
    ReleaseVarMap();
    ReleaseSlots();
    MemoryManager::Free(slots);
    slots = nullptr;
    slotCount = 0;
    slotCapacity = 0;
    delete namedVars;
    namedVars = nullptr;
    // Does nothing for an object that came through Free, which has already reset gcIndex to -1.
    GCObjectTable::Remove(this);
}

void ZVObjectBase::EnsureNamedVars() {
    if (namedVars == nullptr && g_GameHeader.objectMode) namedVars = new CVariableList();
}

void ZVObjectBase::StampSlotKinds() {
    if (slots == nullptr || defaultKind == VALUE_UNDEFINED) return;
    for (int32_t i = 0; i < slotCount; ++i) slots[i].kind = defaultKind;
}

bool ZVObjectBase::EnsureSlotArray() {
    if (slotCapacity < slotCount) slotCapacity = slotCount;
    const uint64_t bytes = static_cast<uint64_t>(slotCapacity) * sizeof(RValue);
    // Keeps the size within a signed 32-bit number: at 16 bytes each, up to 134,217,727 values
    // fit.
    if (bytes > 0x7FFFFFFF) return false;
    if (slots == nullptr) {
        // Zero slots still get room for one value. slots is then not null, and VariableRef answers
        // null instead of turning to the map.
        slots = static_cast<RValue*>(MM_ALLOC(static_cast<uint32_t>(bytes == 0 ? sizeof(RValue) : bytes), true));
        return slots != nullptr;
    }
    return true;
}

// Empties the values but keeps the array, which a recycled object can use again.
void ZVObjectBase::ReleaseSlots() {
    if (slots == nullptr) return;
    for (int32_t i = 0; i < slotCount; ++i) {
        RValue_Release(&slots[i]);
        // Marked undefined so that a second pass, as when FreePool deletes an object that Free has
        // emptied, finds nothing left to release.
        SetUndefined(&slots[i]);
    }
}

void ZVObjectBase::ReleaseVarMap() {
    if (varMap == nullptr) return;
    // Entries are scattered by hash, so the walk covers the whole capacity rather than count.
    for (int32_t i = 0; i < varMap->capacity; ++i) {
        CHashMapEntry& entry = varMap->entries[i];
        if (entry.hash == 0 || entry.value == nullptr) continue;
        RValue_Release(entry.value);
        SetUndefined(entry.value);
        RValuePool_Give(entry.value);
    }
    CHashMap::Destroy(varMap);
    varMap = nullptr;
}

// Prefers an object from the reuse list. Free has already emptied it and cleared its scope and
// closure count, so size, kind, collector stamp and table entry are what remains to set. If the
// slot array cannot be allocated the object is still returned, with slots null.
ZVObjectBase* ZVObjectBase::Alloc(int32_t count, uint32_t kind, bool withSlots) {
    if (count < 0) count = 0;
    ZVObjectBase* object = s_recycled;
    if (object != nullptr) {
        s_recycled = object->poolNext;
        object->poolNext = nullptr;
        --s_recycledCount;
        // An object asked for without slots is the same object however it was made: a slot array
        // kept from its last use (a locals object's) goes, or the variables numbered 0 and 1,
        // which a plain object keeps in its named properties, would have a second home in it.
        if (!withSlots && object->slots != nullptr) {
            MemoryManager::Free(object->slots);
            object->slots = nullptr;
            object->slotCapacity = 0;
        }
        // A kept slot array grows with the count: it is never indexed past what it holds.
        if (object->slotCapacity < count) {
            if (object->slots != nullptr) {
                // Reached only when slots were asked for, since the step above drops the array
                // otherwise. slotCapacity must keep the old size until the new part is cleared:
                // growing from 4 to 10 zeroes 6 values.
                void* grown = MemoryManager::ReAlloc(object->slots, static_cast<uint32_t>(count * sizeof(RValue)),
                                                     __FILE__, __LINE__);
                if (grown == nullptr) {
                    // The old array is too small to keep. With slots null, EnsureSlotArray gets a
                    // second try below with a fresh allocation.
                    MemoryManager::Free(object->slots);
                    object->slots = nullptr;
                } else {
                    object->slots = static_cast<RValue*>(grown);
                    std::memset(static_cast<void*>(object->slots + object->slotCapacity), 0,
                                static_cast<size_t>(count - object->slotCapacity) * sizeof(RValue));
                }
            }
            object->slotCapacity = count;
        }
        object->slotCount = count;
        object->defaultKind = kind;
        object->gcStamp = 0;
        object->StampSlotKinds();
    } else {
        object = new ZVObjectBase(count, kind);
    }
    // New objects and recycled ones without an array get it here. Kinds are stamped now because
    // stamping does nothing while slots is null.
    if (withSlots && object->slots == nullptr && object->EnsureSlotArray()) object->StampSlotKinds();
    object->EnsureNamedVars();
    // This is -1 when the table could not grow, a value that Remove accepts.
    object->gcIndex = GCObjectTable::Add(object);
    return object;
}

void ZVObjectBase::Free(ZVObjectBase* object) {
    if (object == nullptr) return;
    // Done before the contents are released, which keeps the table from pointing at an object that
    // is half emptied or waiting for reuse.
    GCObjectTable::Remove(object);
    if (ZVObjectBase_GoneHook != nullptr) ZVObjectBase_GoneHook(object);
    if (object->objectKind != 0) {
        delete object;
        return;
    }
    object->ReleaseSlots();
    object->ReleaseVarMap();
    if (object->namedVars != nullptr && object->namedVars->count > 0) object->namedVars->Clear();
    object->poolNext = s_recycled;
    object->outerScope = nullptr;
    object->closureCount = 0;
    // The object becomes the head only once it is empty, so an Alloc made while its values are
    // being released cannot hand it out.
    s_recycled = object;
    ++s_recycledCount;
}

void ZVObjectBase::FreePool() {
    while (s_recycled != nullptr) {
        // Read before the delete, which takes the link with it.
        ZVObjectBase* next = s_recycled->poolNext;
        delete s_recycled;
        s_recycled = next;
    }
    s_recycledCount = 0;
}

int32_t ZVObjectBase::PoolCount() { return s_recycledCount; }

RValue* ZVObjectBase::GetVarRef(int32_t slot) { return FindOrAddVar(slot); }

RValue* ZVObjectBase::PeekSlot(int32_t slot) const {
    if (slot < 0) return nullptr;
    if (slots != nullptr) return slot < slotCount ? &slots[slot] : nullptr;
    if (varMap == nullptr) return nullptr;
    const int32_t at = varMap->Find(slot);
    return at >= 0 ? varMap->entries[at].value : nullptr;
}

// Works on the map whether or not the object has a slot array; VariableRef is what chooses between
// them. The returned value keeps its address until ReleaseVarMap, even when the map grows. A
// negative slot or a failed allocation gives null.
RValue* ZVObjectBase::FindOrAddVar(int32_t slot) {
    if (slot < 0) return nullptr;
    if (varMap == nullptr) {
        varMap = CHashMap::Create(8);
        if (varMap == nullptr) return nullptr;
    }
    const int32_t position = varMap->Find(slot);
    if (position >= 0) return varMap->entries[position].value;
    RValue* value = RValuePool_Take();
    if (value == nullptr) return nullptr;
    // Also wipes the free-list link that the pool left in the first word.
    value->v64 = 0;
    value->flags = 0;
    value->kind = defaultKind;
    varMap->Insert(slot, value);
    return value;
}

// --- Named properties ------------------------------------------------------------------------------

namespace {

constexpr const char* kExtensibleProperty = "[[Extensible]]";
constexpr const char* kPrototypeProperty = "[[Prototype]]";
// A prototype chain longer than this is taken for a cycle and not followed further.
constexpr int32_t kMaxPrototypeDepth = 10000;

bool IsUnset(const RValue* value) { return value == nullptr || value->Kind() == VALUE_UNSET; }

}  // namespace

bool ZVObjectBase::AnswersForSlot(int32_t slot) const {
    if (slot < 0 || SlotlessList() != nullptr) return false;
    // A package variable that lands on slot 0 or 1 of a plain object of the script-object runtime
    // (which always has named properties) lives in its named properties.
    if (slot < 2 && objectKind == 0 && this != g_GlobalObject && namedVars != nullptr) return false;
    // Without an array the map takes whatever slot comes. With an array of 4, slot 3 is answered
    // for and slot 4 is not.
    return slots == nullptr || slot < slotCount;
}

int32_t ZVObjectBase::SlotOfName(const char* name) const {
    if (name == nullptr) return -1;
    const int32_t slot = Code_Variable_Find(this == g_GlobalObject, name);
    return AnswersForSlot(slot) ? slot : -1;
}

RValue* ZVObjectBase::FindOrAddByName(const char* name) {
    if (name == nullptr) return nullptr;
    // A named property made before its name had a slot (a name a script made later) stays the
    // property: every lookup finds the named one first.
    VariableNode* node = namedVars != nullptr ? namedVars->FindByName(name) : nullptr;
    if (node != nullptr) return &node->value;
    // The slot may have no value yet, in which case VariableRef makes one in the map.
    if (const int32_t slot = SlotOfName(name); slot >= 0) return VariableRef(slot);
    if (namedVars == nullptr) return nullptr;
    node = VariableNode_NewByName(name);
    if (node == nullptr) return nullptr;
    namedVars->Insert(node);
    return &node->value;
}

// Searches named lists only, so a variable held in a slot is not found. The walk ends at an object
// without a list or one whose prototype property is absent or holds no object.
RValue* ZVObjectBase::LookupProperty(const char* name) {
    ZVObjectBase* object = this;
    for (int32_t depth = 0; object != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (object->namedVars == nullptr) return nullptr;
        if (VariableNode* node = object->namedVars->FindByName(name)) return &node->value;
        VariableNode* prototype = object->namedVars->FindByName(kPrototypeProperty);
        if (prototype == nullptr || prototype->value.Kind() != VALUE_OBJECT) return nullptr;
        object = prototype->value.obj;
        // Catches a chain that returns to its start. A loop further along that never meets the
        // start is ended by the depth limit.
        if (object == this) return nullptr;
    }
    return nullptr;
}

bool ZVObjectBase::IsExtensible() {
    // The nearest flag along the chain decides, so an object's own flag hides that of its
    // prototype.
    RValue* flag = LookupProperty(kExtensibleProperty);
    if (IsUnset(flag)) return true;
    return RValue_ToReal(flag) != 0.0;
}

namespace {

// An array stored in a property without an owner yet is owned by that property's slot.
void AdoptArray(RValue* slot) {
    // An array that has an owner keeps it. The owner is the slot's address, so this must run on
    // the value's final place, not on a temporary copy.
    if (slot->Kind() == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == nullptr) slot->arr->owner = slot;
}

}  // namespace

RValue* ZVObjectBase::DefinitionTarget(const char* name, uint32_t attributes) {
    // Asked before the lookup, so a refused definition creates nothing. Redefining a property that
    // already exists is refused too.
    if (!IsExtensible()) return nullptr;
    RValue* target = FindOrAddByName(name);
    if (target == nullptr) return nullptr;
    RValue_Release(target);
    SetUndefined(target);
    // Callers such as AddReal write only payload and kind and rely on the flags set here. Those
    // that replace the whole value have to set the flags again.
    target->flags = attributes;
    return target;
}

void ZVObjectBase::AddRValue(const char* name, const RValue* value, uint32_t attributes) {
    // Taken before the target is emptied: the value may be the target itself or live in what it held.
    RValue taken = RValue_Retained(value);
    RValue* target = DefinitionTarget(name, attributes);
    if (target == nullptr) {
        // Nothing took the value over, so the reference taken above is given back.
        RValue_Release(&taken);
        return;
    }
    *target = taken;
    target->flags = attributes;
    AdoptArray(target);
}

void ZVObjectBase::AppendNamed(const char* name, const RValue* value, uint32_t attributes) {
    if (namedVars == nullptr) return;
    VariableNode* node = VariableNode_NewByName(name);
    if (node == nullptr) return;
    node->value = RValue_Retained(value);
    node->value.flags = attributes;
    // Runs on the value inside the node, since that node itself goes into the list and the address
    // recorded as owner must last.
    AdoptArray(&node->value);
    namedVars->Insert(node);
}

void ZVObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
    if (RValue* target = DefinitionTarget(name, attributes)) {
        RValue_CreateString(target, text);
        target->flags = attributes;
    }
}

namespace {

void StoreWord(RValue* target, uint32_t kind, int64_t payload, uint32_t attributes) {
    target->v64 = payload;
    target->kind = kind;
    target->flags = attributes;
}

}  // namespace

// A double holds each 32-bit integer exactly, so the conversion loses nothing.
void ZVObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes) { AddReal(name, value, attributes); }

void ZVObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
    if (RValue* target = DefinitionTarget(name, attributes)) {
        target->real = value;
        target->kind = VALUE_REAL;
    }
}

void ZVObjectBase::AddObject(const char* name, ZVObjectBase* object, uint32_t attributes) {
    if (RValue* target = DefinitionTarget(name, attributes)) {
        // The pointer is stored as given; no reference is taken here.
        target->obj = object;
        target->kind = VALUE_OBJECT;
    }
}

void ZVObjectBase::AddPtr(const char* name, void* pointer, uint32_t attributes) {
    if (RValue* target = DefinitionTarget(name, attributes)) {
        target->ptr = pointer;
        target->kind = VALUE_PTR;
    }
}

void ZVObjectBase::AddInt64(const char* name, int64_t value, uint32_t attributes) {
    // Kept as an integer because a double is exact only up to 2^53: 9007199254740993 would turn
    // into 9007199254740992.
    if (RValue* target = DefinitionTarget(name, attributes)) StoreWord(target, VALUE_INT64, value, attributes);
}

// A number, not a bool: scripts of object mode see booleans of the object model as 1 and 0.
void ZVObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
    AddReal(name, value ? 1.0 : 0.0, attributes);
}

void ZVObjectBase::AddNull(const char* name, uint32_t attributes) {
    if (RValue* target = DefinitionTarget(name, attributes)) StoreWord(target, VALUE_NULL, 0, attributes);
}

// --- GCObjectTable -----------------------------------------------------------------------------------

int32_t GCObjectTable::Add(ZVObjectBase* object) {
    GCObjectTable& table = g_GCObjectTable;
    if (table.items == nullptr || table.count >= table.capacity) {
        // Grows by half each time: 128, 192, 288, 432.
        const int32_t capacity = table.items == nullptr ? 128 : table.capacity * 3 / 2;
        auto* grown = static_cast<ZVObjectBase**>(std::realloc(table.items, sizeof(ZVObjectBase*) * capacity));
        // realloc leaves the old table intact when it fails, so the entries already there stay
        // valid and only this object goes without one.
        if (grown == nullptr) return -1;
        // The search below takes a null item as free, so the added part must be cleared. For the
        // first table the old capacity is 0 and all 128 items are.
        std::memset(static_cast<void*>(grown + table.capacity), 0, sizeof(ZVObjectBase*) * (capacity - table.capacity));
        table.items = grown;
        table.capacity = capacity;
    }
    // Starts at the hint and wraps round, visiting an entry at most once. After an Add the hint is
    // the entry just taken, so the next search moves on from there; after a Remove it is the freed
    // entry, which is taken at once.
    for (int32_t visited = 0, i = table.freeHint; visited < table.capacity; ++visited, i = (i + 1) % table.capacity) {
        if (table.items[i] != nullptr) continue;
        table.items[i] = object;
        ++table.count;
        table.freeHint = i;
        return i;
    }
    return -1;
}

void GCObjectTable::Remove(ZVObjectBase* object) {
    GCObjectTable& table = g_GCObjectTable;
    const int32_t index = object->gcIndex;
    // An index that no longer leads to this object must not clear another object's entry. The same
    // test makes a second call do nothing.
    if (index < 0 || index >= table.capacity || table.items[index] != object) {
        object->gcIndex = -1;
        return;
    }
    table.items[index] = nullptr;
    --table.count;
    table.freeHint = index;
    object->gcIndex = -1;
}
