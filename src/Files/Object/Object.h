// Object types: the object table keyed by object index, the event handlers of every object, the
// per-event object lists the frame step walks, the collision pairs the collision pass walks, the
// per-object instance lists and the instance iterator behind with-style loops of the built-ins.
//
// Parents are checked for cycles at load. Each object keeps a table of resolved handlers, filled on
// first lookup and dropped whenever Object_EventsChanged moves the generation (objects made,
// redefined or deleted, handlers replaced, parents set). Per-event object lists are in
// ObjectEventLists and collision pairs in ObjectLists; CInstanceIterator walks them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Object/Event.h"

class CCode;
class CInstance;

// Bits of CObjectType::flags.
constexpr uint32_t kObjectFlagSolid = 1u << 0;
constexpr uint32_t kObjectFlagVisible = 1u << 1;
constexpr uint32_t kObjectFlagPersistent = 1u << 2;
constexpr uint32_t kObjectFlagCollisionEvent = 1u << 3;  // set by Object_BuildCollisionPairs
constexpr uint32_t kObjectFlagCollisions = 1u << 4;
constexpr uint32_t kObjectFlagsNew = kObjectFlagVisible | kObjectFlagCollisions;

// Object indices run from 0 to 99999; larger selectors are instance ids.
constexpr int32_t kObjectIndexLimit = 100000;
// Subtypes per event type that the per-event object lists cover.
constexpr int32_t kEventSubtypeCount = 256;

// Handlers or parent links may have changed somewhere (objects made, deleted or redefined, events
// loaded or replaced, a parent set): every object's resolved handlers are looked up again on next
// use. Whatever writes an object's events or parentIndex, or deletes one of its CEvents, calls it;
// the object table's own operations already do.
void Object_EventsChanged();
// Moves on with every Object_EventsChanged; an object's resolved handlers hold only while theirs
// equals it. Starts above zero, the generation of an object that never resolved anything.
extern uint64_t g_ObjectEventGeneration;

// One event handler: the code of the first action of an event entry.
class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    CCode* code = nullptr;  // owned
    // Non-null (an empty text) once the event was loaded with code; an event without it is no handler.
    const char* defined = nullptr;

    // actionList points at an action list {count, action offsets} inside the loaded package whose
    // first byte is base. Only the first action is read (its code index at byte 32). The event
    // becomes defined only when the package carries bytecode. False, with the event unchanged and
    // a reason in *why, when the list is empty or it or its first action lies outside the package.
    bool Load(const uint8_t* actionList, const uint8_t* base, const char** why = nullptr);
    // Runs the code for self and other with argument_relative cleared, restoring it afterwards.
    bool Execute(CInstance* self, CInstance* other);
    // The running mark Execute gives its code for the run: code an event deleted while it runs is
    // freed only once nothing runs it. An event pass marks its handler's code once for its runs.
    static void MarkRunning(CCode* code);
    static void UnmarkRunning(CCode* code);
    // The code was compiled when the package was loaded.
    bool Compile() { return true; }
    // Leaves the handler in place: object_event_clear only rebuilds the lists.
    void Clear() {}
};

// What FindEvent gave for one (type, subtype): the handler (null for none) and the index of the
// object whose table holds it.
struct ResolvedEvent {
    CEvent* event = nullptr;
    int32_t supplier = -1;
    bool known = false;  // false: not looked up since the generation moved
};

struct CObjectType {
    explicit CObjectType(int32_t objectIndex = -1);
    ~CObjectType();
    CObjectType(const CObjectType&) = delete;
    CObjectType& operator=(const CObjectType&) = delete;

    uint32_t flags = kObjectFlagsNew;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;  // -1 at the top of the hierarchy
    int32_t maskIndex = -1;    // -1: the sprite is the mask
    std::string name;          // empty when the object has none
    int32_t index = -1;

    // Physics properties; the points are x, y pairs (a circle: the centre, then the radius).
    bool usesPhysics = false;
    bool physicsSensor = false;
    int32_t physicsShape = 0;
    int32_t physicsGroup = 0;
    float physicsDensity = 0.0f;
    float physicsRestitution = 0.0f;
    float physicsLinearDamping = 0.0f;
    float physicsAngularDamping = 0.0f;
    float physicsFriction = 0.2f;
    bool physicsAwake = true;
    bool physicsKinematic = false;
    int32_t physicsPointCount = 0;
    std::vector<float> physicsPoints;

    // The object of parentIndex, set by Object_FixParents; null when the parent index names none.
    CObjectType* parent = nullptr;

    // One row per event type, indexed by subtype; a slot may be null.
    std::vector<CEvent*> events[kEventTypeCount];

    // The object's own instances in the order they joined.
    std::vector<CInstance*> instances;
    // Its own instances and those of every descendant, in the order they joined.
    std::vector<CInstance*> instancesRecursive;

    CObjectType* Parent() const { return parent; }

    // Back to a new object: no events, no name, no instances listed (the instances are not touched).
    void Reset();
    // Reads an object record at record (inside the loaded package whose first byte is base) for
    // the package's format version. False, with a reason in *why, when the record is damaged.
    bool Load(const uint8_t* record, const uint8_t* base, const char** why = nullptr);
    // A null or empty text gives no name.
    void SetName(const char* text);
    void SetNameOwned(std::string&& text) { name = std::move(text); }

    // Replaces the parent link (index and object), moves the instances of the object and its
    // descendants to the lists of its new ancestors and has every handler resolved again.
    void SetParent(int32_t index, CObjectType* object);

    // The own defined handler of (type, subtype) or null; a type outside 0..13 or a negative
    // subtype is reported as "Invalid event argument".
    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    // The first defined handler along the parent chain; a collision event also takes handlers
    // written for an ancestor of the other object. supplier (when not null) receives the index of
    // the object whose table holds it (untouched when there is none).
    CEvent* FindEvent(int32_t type, int32_t subtype, int32_t* supplier = nullptr) const {
        if (const ResolvedEvent* r = Resolved(type, subtype)) {
            if (supplier != nullptr && r->event != nullptr) *supplier = r->supplier;
            return r->event;
        }
        return ResolveEvent(type, subtype, supplier);
    }
    // FindEvent without the collision extension. The draw passes ask it of every instance each
    // frame, so the answer usually comes from the resolved table.
    bool HasEvent(int32_t type, int32_t subtype) const {
        if (type != kEventCollision)
            if (const ResolvedEvent* r = Resolved(type, subtype)) return r->event != nullptr;
        return HasEventUncached(type, subtype);
    }
    // Whether objectIndex is the parent, grandparent, ... of this object (not the object itself).
    bool IsDescendantOf(int32_t objectIndex) const;

    // Appends the instance to the own list and to the with-descendants lists of this object and
    // every ancestor; RemoveInstance takes it out of the same lists.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();
    // The forms that accept a null object (and then do nothing).
    static void AddInstance(CObjectType* object, CInstance* instance);
    static void RemoveInstance(CObjectType* object, CInstance* instance);

    // Compiles every handler, keeping CurrentEvent's type and number on the slot being compiled.
    bool CompileEvents();

private:
    // The remembered answer of FindEvent for (type, subtype), or null when there is none yet (or
    // the arguments lie outside the table: a bad type, a negative or large subtype).
    const ResolvedEvent* Resolved(int32_t type, int32_t subtype) const {
        if (m_resolvedGeneration != g_ObjectEventGeneration || static_cast<uint32_t>(type) >= kEventTypeCount)
            return nullptr;
        const std::vector<ResolvedEvent>& row = m_resolved[type];
        if (static_cast<uint32_t>(subtype) >= row.size()) return nullptr;
        const ResolvedEvent& r = row[static_cast<uint32_t>(subtype)];
        return r.known ? &r : nullptr;
    }
    // The walk behind FindEvent; remembers its answer when the subtype fits the table.
    CEvent* ResolveEvent(int32_t type, int32_t subtype, int32_t* supplier) const;
    bool HasEventUncached(int32_t type, int32_t subtype) const;

    // FindEvent's answers, one row per event type indexed by subtype (below kEventSubtypeCount),
    // filled on first use and valid while m_resolvedGeneration equals g_ObjectEventGeneration.
    mutable uint64_t m_resolvedGeneration = 0;
    mutable std::vector<ResolvedEvent> m_resolved[kEventTypeCount];
};

// What defines an object type made in code.
struct ObjectDefinition {
    const char* name = "";
    int32_t parentIndex = -1;
    uint32_t flags = kObjectFlagsNew;
    int32_t spriteIndex = -1;
    float depth = 0.0f;
    int32_t maskIndex = -1;
};

// The objects with a handler (own or inherited) for one (type, subtype), in ascending index.
// count equals objects.size(); the storage is kept between rebuilds.
struct ObjectEventList {
    int32_t count = 0;
    std::vector<int32_t> objects;
};
extern ObjectEventList ObjectEventLists[kEventTypeCount][kEventSubtypeCount];


struct CollisionPair {
    int32_t a = -1;
    int32_t b = -1;
    CObjectType* objectA = nullptr;
    CObjectType* objectB = nullptr;
    bool active = true;
};
// count equals pairs.size().
struct CollisionPairList {
    int32_t count = 0;
    std::vector<CollisionPair> pairs;
    // Set when the collision tree finds the pairs itself and the list was left empty.
    bool leftToTheTree = false;
};
extern CollisionPairList CollisionPairs;
// The objects the given one has a collision event with, in either direction, each once: read off
// the pair list, or off the handlers when the list was left to the collision tree.
std::vector<int32_t> Object_CollisionPartners(int32_t objectIndex);

// The object table. Table order (Object_Prepare, Object_Find) is ascending index for fewer than
// 512 objects.
void Object_InitTable();
// The OBJT loader; false, after a console message, when the chunk is damaged or the parents of
// an object form a cycle.
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Object_Prepare();
// A new object "__newobject<index>" at the end of the table; its index.
int32_t Object_Add();
// Removes the object; its instances lose their object and its children their parent. Always true.
bool Object_Delete(int32_t index);
bool Object_Exists(int32_t index);
// The index of the first object (table order) of that exact name, or -1.
int32_t Object_Find(const char* name);
// The object's name for messages; "<undefined>" when the index has no object.
const char* Object_GetName(int32_t index);
void Object_FixParents();
void Object_ClearAllInstanceLists();
// Frees every object type; instances still alive lose their object (i_object becomes null).
void Object_FreeAll();
// Rebuilds ObjectEventLists, then the collision pairs.
void Object_BuildEventLists();
void Object_BuildCollisionPairs();
void Object_FreeEventLists();
void Event_FreeAll();
// The number of entries of the OBJT chunk, or one more than the highest index made since.
int32_t Object_Count();

// Makes the object type of index (replacing one there, which must have no instances); null for
// a negative index or one that already has instances.
CObjectType* Object_Define(int32_t index, const ObjectDefinition& definition);
// The object type of an index, or null.
CObjectType* Object_Get(int32_t index);
// Whether object is ancestor or one of its descendants (ancestor itself counts).
bool Object_IsA(const CObjectType* object, int32_t ancestorIndex);

// Walks the instances a target names. Loop: Init, then while Current gives an instance, use it
// and call Next.
class CInstanceIterator {
public:
    // -1 self, -2 other, -3 every instance of the current room (then those activated in this
    // step), 100000 and above an instance id, anything else an object index (the object and its
    // descendants, skipping those changed into another object in this step, then the instances
    // changed into it or activated in this step: Instance_PendingFor).
    void Init(int32_t target, CInstance* self, CInstance* other);
    CInstance* Current();
    void Next();

    enum State : int32_t {
        kSingle = -1,
        kAll = -2,
        kObjectList = 0,
        kObjectChanges = 1,
        kActivations = 2,
        kFinished = 3,
    };
    int32_t state() const { return m_state; }

private:
    // The list may change while it is walked (instances destroyed by the loop's body): the walk
    // keeps the instance it stands on and finds it again. LocateNode is false when it left the list.
    bool LocateNode();
    // Stands on the list entry at position (null past the end).
    CInstance* NodeAt(size_t position);
    // True, and the walk finished, once the loop's body has deleted the object being walked.
    bool ObjectGone();

    size_t m_node = 0;                   // position in the object's with-descendants list
    CInstance* m_nodeInstance = nullptr;  // the instance seen at m_node
    CInstance* m_cursor = nullptr;        // all-instances cursor
    CObjectType* m_object = nullptr;
    uint64_t m_generation = 0;  // g_ObjectEventGeneration when m_object was last known to exist
    CInstance* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_state = kFinished;
    int32_t m_position = 0;
};

// After an event ran on instances[at]: that instance's position in the list again, the event
// having perhaps taken instances out. When the instance itself left, the position before the
// place it had (unsigned wrap-around included), so the walk goes on with the one that slid in.
size_t Object_RelocateMovedInList(const std::vector<CInstance*>& instances, const CInstance* instance, size_t at);
inline size_t Object_RelocateInList(const std::vector<CInstance*>& instances, const CInstance* instance, size_t at) {
    if (at < instances.size() && instances[at] == instance) [[likely]]
        return at;
    return Object_RelocateMovedInList(instances, instance, at);
}

// Walks the instances of an event: object by object in the order of ObjectEventLists[type]
// [subtype] and each object's own instances in list order, visiting those takes(instance)
// accepts. The lists are walked in place, without a copy: instances made by the events are
// appended (callers leave them out by their pass counter), and an object deleted by an event
// ends the walk of its list.
// The same walk one step at a time: Next gives the next instance takes accepts once the event of
// the one it gave last has run (null at the end); Hold makes the next Next give that one again.
class ObjectListedWalk {
public:
    ObjectListedWalk(int32_t type, int32_t subtype)
        : m_listed(type >= 0 && type < kEventTypeCount && subtype >= 0 && subtype < kEventSubtypeCount
                       ? &ObjectEventLists[type][subtype]
                       : nullptr) {}

    template <typename Takes>
    CInstance* Next(Takes&& takes) {
        if (CInstance* const next = NextInList(takes)) return next;
        if (m_held) {
            m_held = false;
            return m_current;
        }
        if (m_listed == nullptr) return nullptr;
        if (m_current != nullptr) {
            if (g_ObjectEventGeneration != m_generation && Object_Get(m_index) != m_object) EndObject();
            else m_at = Object_RelocateInList(m_object->instances, m_current, m_at) + 1;
            m_current = nullptr;
        }
        for (;;) {
            if (m_object == nullptr) {
                if (m_list >= static_cast<size_t>(m_listed->count) || m_list >= m_listed->objects.size()) return nullptr;
                m_index = m_listed->objects[m_list];
                m_object = Object_Get(m_index);
                m_at = 0;
                if (m_object == nullptr) {
                    ++m_list;
                    continue;
                }
            }
            const std::vector<CInstance*>& instances = m_object->instances;
            for (; m_at < instances.size(); ++m_at) {
                if (takes(instances[m_at])) return m_current = instances[m_at];
            }
            EndObject();
        }
    }
    void Hold() { m_held = m_current != nullptr; }
    // Next's usual step alone: the instance after the one given last, in the same object's list,
    // where nothing moved it and no object was deleted (the generation the walk began at, so the
    // same object, whose events are as they were then); else null, the walk as it was.
    template <typename Takes>
    CInstance* NextInList(Takes&& takes) {
        if (m_current == nullptr || m_held || g_ObjectEventGeneration != m_generation) return nullptr;
        const std::vector<CInstance*>& instances = m_object->instances;
        const size_t after = m_at + 1;
        if (after < instances.size() && instances[m_at] == m_current && takes(instances[after])) {
            m_at = after;
            return m_current = instances[after];
        }
        return nullptr;
    }

private:
    void EndObject() {
        m_object = nullptr;
        ++m_list;
    }

    const ObjectEventList* const m_listed;
    // Deleting an object moves the generation on: until it moves, no table lookup is needed to
    // know the object is still there.
    const uint64_t m_generation = g_ObjectEventGeneration;
    size_t m_list = 0;  // the object's place in the event's list
    int32_t m_index = -1;
    CObjectType* m_object = nullptr;  // null between objects
    size_t m_at = 0;
    CInstance* m_current = nullptr;
    bool m_held = false;
};

template <typename Takes, typename Visit>
void Object_ForEachListedInstance(int32_t type, int32_t subtype, Takes&& takes, Visit&& visit) {
    ObjectListedWalk walk(type, subtype);
    while (CInstance* instance = walk.Next(takes)) visit(instance);
}
