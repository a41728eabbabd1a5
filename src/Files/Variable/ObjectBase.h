// The one object record of the script world: plain script objects, the interpreter's locals and
// arguments objects, the global object, and (through CInstanceBase) game instances.
//
// An object keeps values in up to three places: a fixed slot array (slots, when it was asked for
// one), a map of numbered variables made on first use (varMap), and, in object mode, a list of
// named properties (namedVars). Values of the map come from one process-wide pool of 16-byte
// values and freed plain objects are kept for reuse with their slot arrays, so variable storage
// does not allocate once a game has warmed up.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

class CVariableList;

// The numbered-variable map: slot -> pooled value, open addressing with Robin Hood displacement.
// A hash of 0 marks an empty entry; keys are slots (never negative), so no key hashes to 0.
// 16 bytes (the two numbers first, then the pointer, with no padding): four entries to a cache line.
struct CHashMapEntry {
    int32_t key;
    int32_t hash;
    RValue* value;
};
static_assert(sizeof(CHashMapEntry) == 16);

struct CHashMap {
    int32_t capacity;       // a power of two
    int32_t count;          // entries in use
    int32_t mask;           // capacity - 1
    int32_t growThreshold;  // capacity * 0.8, truncated
    CHashMapEntry* entries;

    static CHashMap* Create(int32_t capacity);
    static void Destroy(CHashMap* map);
    // The position of key, or -1. Inline: every instance and global variable access comes here.
    int32_t Find(int32_t key) const;
    // Find, trying position hint first; hint takes the position found. Objects that made their
    // variables in the same order (instances of one object) hold each key at the same position,
    // so a position remembered from one serves the next with a single compare.
    int32_t FindHinted(int32_t key, int32_t& hint) const;
    // hint when key's entry is at position hint, else -1 (nothing probed).
    int32_t AtHint(int32_t key, int32_t hint) const;
    void Insert(int32_t key, RValue* value);
    void Grow();
};

// The hash of a numbered-variable key.
inline int32_t HashMap_HashInt(int32_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFF; }

inline int32_t CHashMap::Find(int32_t key) const {
    const int32_t hash = HashMap_HashInt(key);
    int32_t position = hash & mask;
    for (int32_t distance = 0; entries[position].hash != 0; ++distance) {
        // An entry of the same hash has the same home, so its distance is this probe's.
        if (entries[position].hash == hash) return position;
        // Robin Hood order: an entry closer to its home than this probe ends the search.
        if (((capacity + position - (entries[position].hash & mask)) & mask) < distance) return -1;
        position = (position + 1) & mask;
    }
    return -1;
}

inline int32_t CHashMap::AtHint(int32_t key, int32_t hint) const {
    // Keys and hashes correspond one to one, so an entry of the key's hash is the key's wherever
    // the hint came from; any hint inside the table is safe to try. (The one key hashing to 0, the
    // empty mark, is never in a map.)
    const int32_t hash = HashMap_HashInt(key);
    if (static_cast<uint32_t>(hint) < static_cast<uint32_t>(capacity) && entries[hint].hash == hash && hash != 0)
        return hint;
    return -1;
}

inline int32_t CHashMap::FindHinted(int32_t key, int32_t& hint) const {
    const int32_t at = AtHint(key, hint);
    if (__builtin_expect(at >= 0, 1)) return at;
    const int32_t found = Find(key);
    if (found >= 0) hint = found;
    return found;
}

// The pool of map values: blocks of 65535 pre-linked 16-byte values that are never given back.
RValue* RValuePool_Take();
// Returns a value taken from the pool; a value from anywhere else is left alone.
void RValuePool_Give(RValue* value);
int32_t RValuePool_InUse();
int32_t RValuePool_FreeCount();
int32_t RValuePool_BlockCount();

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The numbered variable of a slot, created on first use; never null.
    virtual RValue* GetVarRef(int32_t slot) = 0;
};

class ZVObjectBase : public CInstanceBase {
public:
    ZVObjectBase(int32_t slotCount, uint32_t defaultKind);
    ~ZVObjectBase() override;

    // A plain object, recycled or new; withSlots asks for a fixed slot array.
    static ZVObjectBase* Alloc(int32_t slotCount, uint32_t defaultKind, bool withSlots);
    // Disposes of an object: instances and accessor pairs are deleted, plain objects emptied and
    // kept for reuse.
    static void Free(ZVObjectBase* object);
    // Deletes every object kept for reuse.
    static void FreePool();
    // Objects waiting for reuse (tests and diagnostics).
    static int32_t PoolCount();

    RValue* GetVarRef(int32_t slot) override;
    RValue* FindOrAddVar(int32_t slot);

    // Whether the object holds user variable slot as a slot: inside its slot array, or any slot of
    // its numbered-variable map, which takes every slot (names made at run time included). Never
    // for an object that keeps its variables by index in its named-variable list (SlotlessList),
    // nor slots 0 and 1 of the script-object runtime's plain objects (a function's prototype and
    // an element store).
    bool AnswersForSlot(int32_t slot) const;
    // The slot that is the home of a name's variable on this object, or -1: the name's slot in the
    // table that numbers the object's variables (Code_Variable_Find), when the object answers for
    // it. A name that has such a slot lives there, however code reaches it: by index, by name, as
    // a member or by key.
    int32_t SlotOfName(const char* name) const;
    // The variable of a name: the named property when the object holds one (lookups find it
    // first), else the name's slot (SlotOfName), else a new named property, the number 0. Null
    // when the name has no slot here and the object has no named properties (outside object mode).
    RValue* FindOrAddByName(const char* name);
    // The named property of name on the object or along its "[[Prototype]]" chain, or null.
    RValue* LookupProperty(const char* name);
    // False only when "[[Extensible]]" is set to 0 on the object or a prototype.
    bool IsExtensible();

    // Property definitions: the property of name becomes the value, its flags the attribute
    // flags. Nothing changes on an object that is not extensible.
    void AddRValue(const char* name, const RValue* value, uint32_t attributes);
    void AddString(const char* name, const char* text, uint32_t attributes);
    void AddInt(const char* name, int32_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddObject(const char* name, ZVObjectBase* object, uint32_t attributes);
    void AddPtr(const char* name, void* pointer, uint32_t attributes);
    void AddInt64(const char* name, int64_t value, uint32_t attributes);
    void AddBool(const char* name, bool value, uint32_t attributes);
    void AddNull(const char* name, uint32_t attributes);
    // A named property that the object is known not to have yet, under a name that no variable
    // slot takes: added without looking for an earlier one, so an object made with many such
    // properties is built in time linear in their number.
    void AppendNamed(const char* name, const RValue* value, uint32_t attributes);

    // Marks the object and everything it reaches in this collection (mark byte gcIndex, when
    // inside length). Uses a work list, so deep or cyclic graphs cost no native stack.
    void GCMark(uint8_t* marks, int32_t length);

    // The value of user variable slot: its entry of slots when the object has a slot array (null
    // when the slot lies outside it), else its numbered variable, made on first use (null for a
    // negative slot). Never reads outside what the object holds.
    RValue* VariableRef(int32_t slot) {
        if (slot < 0) return nullptr;
        if (slots != nullptr) return slot < slotCount ? &slots[slot] : nullptr;
        return FindOrAddVar(slot);
    }
    // The value of user variable slot as the object holds it, never made: null outside its slot
    // array, or for a numbered variable not made yet.
    RValue* PeekSlot(int32_t slot) const;
    // An object without slots keeps its variables in its named-variable list, by index (object
    // mode): that list, or null for an object with slots or without the list.
    CVariableList* SlotlessList() const { return slotCount == 0 ? namedVars : nullptr; }

    // Invariant: while slots is not null it holds slotCapacity values and slotCapacity >= slotCount.
    RValue* slots = nullptr;  // fixed value slots, indexed by variable slot (index - 100000)
    // Beside slots: a variable lookup reads both, and they share a cache line.
    CHashMap* varMap = nullptr;  // numbered variables created on first use
    ZVObjectBase* poolNext = nullptr;
    ZVObjectBase* outerScope = nullptr;
    int32_t slotCount = 0;
    int32_t slotCapacity = 0;
    CVariableList* namedVars = nullptr;  // object mode only
    uint32_t textStamp = 0;
    uint32_t gcStamp = 0;
    int32_t gcIndex = -1;
    int32_t objectKind = 0;  // 0 plain, 1 instance, 2 accessor pair
    // Function objects made while this object was a frame's locals: the frame leaves it to the
    // collector instead of freeing it.
    int32_t closureCount = 0;
    uint32_t defaultKind = VALUE_UNSET;

private:
    // The target of a property definition, emptied; null when the object refuses it.
    RValue* DefinitionTarget(const char* name, uint32_t attributes);
    // Makes namedVars in object mode (an object recycled from before object mode has none).
    void EnsureNamedVars();
    // Sets the kind word of the first slotCount slots (not for kind 5: those stay as they are).
    void StampSlotKinds();
    // Makes the slot array hold at least slotCount values; false when memory runs out.
    bool EnsureSlotArray();
    void ReleaseSlots();
    void ReleaseVarMap();
};

// Every script object and instance, for the garbage collector's mark and sweep.
struct GCObjectTable {
    ZVObjectBase** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t freeHint = 0;

    // The object's entry, or -1 when no entry is free.
    static int32_t Add(ZVObjectBase* object);
    // The object leaves its entry (nothing when it has none).
    static void Remove(ZVObjectBase* object);
};
extern GCObjectTable g_GCObjectTable;

// The number of the current collection; the mark pass raises it before marking.
extern uint32_t GC_CollectionCount;

// Marks the object a value holds (object and accessor values) and, for an array, the objects its
// elements hold; other values are ignored.
void GC_MarkValue(const RValue* value, uint8_t* marks, int32_t length);

// The object that holds the game's global variables (null before the package is loaded).
extern ZVObjectBase* g_GlobalObject;

// Told of every object that is freed or deleted, before it goes (the debugger forgets the ids it
// gave out for it); null: nobody listens.
extern void (*ZVObjectBase_GoneHook)(const ZVObjectBase* object);
