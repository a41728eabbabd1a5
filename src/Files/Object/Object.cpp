#include "Files/Object/Object.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/ObjectListBatch.h"
#include "Files/Object/ObjectTable.h"
#include "Files/Object/PendingInstances.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Support/Common.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Platform/Hash.h"

namespace {

constexpr int32_t kObjectTableBuckets = 512;

Hash<CObjectType>* s_table = nullptr;
int32_t s_count = 0;
// The table's objects of index below kObjectIndexLimit, by index (null where none). Object_Get is
// asked for every event performed and every parent step, and indexing beats the bucket walk; the
// hash stays the table of record and its order the table order.
std::vector<CObjectType*> s_byIndex;

void MirrorIndex(int32_t index, CObjectType* object) {
    if (index < 0 || index >= kObjectIndexLimit) return;
    const auto at = static_cast<size_t>(index);
    if (at >= s_byIndex.size()) {
        if (object == nullptr) return;
        s_byIndex.resize(at + 1, nullptr);
    }
    s_byIndex[at] = object;
}

Hash<CObjectType>& Table() {
    if (s_table == nullptr) s_table = new Hash<CObjectType>(kObjectTableBuckets);
    return *s_table;
}

// Calls visit(object) for every object in table order.
template <class Visit>
void ForEachObject(Visit visit) {
    Hash<CObjectType>& table = Table();
    for (auto* node = table.First(); node != nullptr; node = table.Next(node)) visit(node->value);
}

bool ValidEventArguments(int32_t type, int32_t subtype) {
    if (type >= 0 && type < kEventTypeCount && subtype >= 0) return true;
    ErrorReport("Invalid event argument", true);
    return false;
}

// The object's own defined handler, arguments already checked.
CEvent* OwnHandler(const CObjectType* object, int32_t type, int32_t subtype) {
    const std::vector<CEvent*>& row = object->events[type];
    if (static_cast<size_t>(subtype) >= row.size()) return nullptr;
    CEvent* event = row[static_cast<size_t>(subtype)];
    return event != nullptr && event->defined != nullptr ? event : nullptr;
}

// The first defined handler from object up its parents (by parent index), and in *supplier the
// object that holds it. Parent links come from data, so the walk is bounded even though loading
// refuses cycles.
CEvent* ChainHandler(const CObjectType* object, int32_t type, int32_t subtype, int32_t* supplier = nullptr) {
    int32_t steps = ObjectTable_Size();
    for (const CObjectType* o = object; o != nullptr && steps-- >= 0; o = ObjectTable_ParentOf(o)) {
        if (CEvent* event = OwnHandler(o, type, subtype)) {
            if (supplier != nullptr) *supplier = o->index;
            return event;
        }
    }
    return nullptr;
}

// The chain's handler; failing that, for a collision, a handler written for an ancestor of the
// other object, nearest ancestor first (one for an ancestor serves all its descendants).
CEvent* FindHandler(const CObjectType* object, int32_t type, int32_t subtype, int32_t* supplier) {
    if (CEvent* event = ChainHandler(object, type, subtype, supplier)) return event;
    if (type != kEventCollision) return nullptr;
    const CObjectType* other = Object_Get(subtype);
    if (other == nullptr) return nullptr;
    int32_t steps = ObjectTable_Size();
    for (const CObjectType* a = ObjectTable_ParentOf(other); a != nullptr && steps-- >= 0; a = ObjectTable_ParentOf(a))
        if (CEvent* event = ChainHandler(object, type, a->index, supplier)) return event;
    return nullptr;
}

// Searches from the back: the newest instances are the ones most often removed, and a room freed
// last instance first then costs nothing to erase.
void Unlink(std::vector<CInstance*>& list, CInstance* instance) {
    auto it = std::find(list.rbegin(), list.rend(), instance);
    if (it != list.rend()) list.erase(std::next(it).base());
}

// Calls visit(o) for the object and every ancestor reached through the parent pointers.
template <class Visit>
void ForSelfAndAncestors(CObjectType* object, Visit visit) {
    int32_t steps = ObjectTable_Size();
    for (CObjectType* o = object; o != nullptr && steps-- >= 0; o = o->parent) visit(o);
}

// The object and its ancestors through the parent pointers, nearest first.
std::vector<CObjectType*> SelfAndAncestors(CObjectType* object) {
    std::vector<CObjectType*> chain;
    ForSelfAndAncestors(object, [&chain](CObjectType* o) { chain.push_back(o); });
    return chain;
}

bool Contains(const std::vector<CObjectType*>& chain, const CObjectType* object) {
    return std::find(chain.begin(), chain.end(), object) != chain.end();
}

// Interleaves joining into list as a game that made them under one ancestor would have listed
// them: by id, which is the order instances are made in. Each side keeps its own order.
void MergeByCreation(std::vector<CInstance*>& list, const std::vector<CInstance*>& joining) {
    std::vector<CInstance*> merged;
    merged.reserve(list.size() + joining.size());
    size_t next = 0;
    for (CInstance* listed : list) {
        while (next < joining.size() && joining[next]->i_id < listed->i_id) merged.push_back(joining[next++]);
        merged.push_back(listed);
    }
    merged.insert(merged.end(), joining.begin() + static_cast<std::ptrdiff_t>(next), joining.end());
    list.swap(merged);
}

// Points the object at a new parent and moves its subtree's instances from the with-descendants
// lists of the ancestors it leaves to those of the ancestors it gains; ancestors on both sides
// keep their lists as they are. A link that would close a loop moves no instances: no list can
// mirror it, and the built-in refuses to make one.
void Relink(CObjectType* object, CObjectType* newParent) {
    if (object->parent == newParent) return;
    const std::vector<CObjectType*> before = SelfAndAncestors(object->parent);
    const std::vector<CObjectType*> after = SelfAndAncestors(newParent);
    object->parent = newParent;
    if (object->instancesRecursive.empty() || Contains(after, object)) return;
    const std::vector<CInstance*> moving = object->instancesRecursive;
    const std::unordered_set<const CInstance*> leaving(moving.begin(), moving.end());
    for (CObjectType* o : before)
        if (!Contains(after, o))
            std::erase_if(o->instancesRecursive, [&leaving](const CInstance* i) { return leaving.count(i) != 0; });
    for (CObjectType* o : after)
        if (!Contains(before, o)) MergeByCreation(o->instancesRecursive, moving);
}

// Instances that left their lists together and are being deleted (ObjectListBatch.h).
std::unordered_set<const CInstance*> s_leftTogether;

void DeleteEvents(CObjectType* object) {
    // Descendants may have resolved to these handlers.
    Object_EventsChanged();
    for (std::vector<CEvent*>& row : object->events) {
        for (CEvent* event : row) delete event;
        row.clear();
        row.shrink_to_fit();
    }
}

// The deleted object's subtree leaves the lists of the objects above it, its own instances lose
// their object, its children their parent and its collision pairs go: nothing keeps a pointer to it.
void Detach(CObjectType* object) {
    Object_EventsChanged();
    ObjectTable_ForgetPairs(object);
    for (CInstance* instance : object->instancesRecursive) {
        ForSelfAndAncestors(object->parent, [instance](CObjectType* o) { Unlink(o->instancesRecursive, instance); });
    }
    for (CInstance* instance : object->instances) {
        if (instance->i_object == object) instance->i_object = nullptr;
        if (instance->i_objectbeforechange == object) instance->i_objectbeforechange = nullptr;
    }
    ForEachObject([object](CObjectType* o) {
        if (o->parent == object) o->parent = nullptr;
    });
}

}  // namespace

uint64_t g_ObjectEventGeneration = 1;

void Object_EventsChanged() { ++g_ObjectEventGeneration; }

// --- The table as the object files share it ------------------------------------------------------

void ObjectTable_Insert(CObjectType* object) {
    // An object under a new index can be the parent a parent index named in vain so far.
    Object_EventsChanged();
    Hash<CObjectType>& table = Table();
    if (auto* node = table.FindNode(object->index); node != nullptr) {
        if (node->value == object) return;
        Detach(node->value);
        delete node->value;
        node->value = object;
        MirrorIndex(object->index, object);
    } else if (table.Insert(object->index, object) != nullptr) {
        MirrorIndex(object->index, object);
    }
    s_count = std::max(s_count, object->index + 1);
}

void ObjectTable_SetCount(int32_t count) { s_count = count; }
int32_t ObjectTable_Size() { return s_table != nullptr ? s_table->Count() : 0; }

const CObjectType* ObjectTable_ParentOf(const CObjectType* object) {
    return object->parentIndex >= 0 ? Object_Get(object->parentIndex) : nullptr;
}

// --- CEvent ----------------------------------------------------------------------------------------

namespace {

// Code of handlers now running, innermost last, and code of handlers deleted while it ran (an
// event that deletes its own object or time line): that code is freed when its run ends.
std::vector<CCode*> s_runningCode;
std::vector<CCode*> s_orphanedCode;

bool IsRunning(const CCode* code) {
    return std::find(s_runningCode.begin(), s_runningCode.end(), code) != s_runningCode.end();
}

void FreeIfOrphaned(CCode* code) {
    auto it = std::find(s_orphanedCode.begin(), s_orphanedCode.end(), code);
    if (it == s_orphanedCode.end() || IsRunning(code)) return;
    s_orphanedCode.erase(it);
    delete code;
}

}  // namespace

CEvent::~CEvent() {
    if (code != nullptr && IsRunning(code)) s_orphanedCode.push_back(code);
    else delete code;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
    // Nothing of this event is touched after the run: the code may delete the event.
    CCode* running = code;
    const bool relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    RValue result;
    RValue_InitUnset(&result);
    MarkRunning(running);
    const bool ran = Code_ExecuteChecked(self, other, running, &result);
    RValue_Release(&result);
    g_ArgumentRelative = relative;
    UnmarkRunning(running);
    return ran;
}

void CEvent::MarkRunning(CCode* code) { s_runningCode.push_back(code); }

void CEvent::UnmarkRunning(CCode* code) {
    // Marks go in the order they came: the last is this one.
    s_runningCode.pop_back();
    FreeIfOrphaned(code);
}

// --- CObjectType -----------------------------------------------------------------------------------

CObjectType::CObjectType(int32_t objectIndex) : index(objectIndex) {}

CObjectType::~CObjectType() { Reset(); }

void CObjectType::Reset() {
    spriteIndex = -1;
    flags = kObjectFlagsNew;
    depth = 0;
    parentIndex = -1;
    parent = nullptr;
    maskIndex = -1;
    name.clear();
    usesPhysics = false;
    physicsSensor = false;
    physicsShape = 0;
    physicsGroup = 0;
    physicsDensity = physicsRestitution = physicsLinearDamping = physicsAngularDamping = 0.0f;
    physicsFriction = 0.2f;
    physicsAwake = true;
    physicsKinematic = false;
    physicsPointCount = 0;
    physicsPoints.clear();
    DeleteEvents(this);
    ClearInstanceLists();
}

void CObjectType::SetName(const char* text) { name = text != nullptr ? text : ""; }

CEvent* CObjectType::GetEvent(int32_t type, int32_t subtype) const {
    return ValidEventArguments(type, subtype) ? OwnHandler(this, type, subtype) : nullptr;
}

void CObjectType::SetParent(int32_t index, CObjectType* object) {
    parentIndex = index;
    Relink(this, object);
    Object_EventsChanged();
}

CEvent* CObjectType::ResolveEvent(int32_t type, int32_t subtype, int32_t* supplier) const {
    if (!ValidEventArguments(type, subtype)) return nullptr;
    ResolvedEvent found;
    found.event = FindHandler(this, type, subtype, &found.supplier);
    found.known = true;
    if (found.event != nullptr && supplier != nullptr) *supplier = found.supplier;
    // Collisions with objects of high index are rare enough to walk each time; a table that
    // large per object would cost more than it saves.
    if (subtype >= kEventSubtypeCount) return found.event;
    if (m_resolvedGeneration != g_ObjectEventGeneration) {
        for (std::vector<ResolvedEvent>& row : m_resolved) row.clear();
        m_resolvedGeneration = g_ObjectEventGeneration;
    }
    std::vector<ResolvedEvent>& row = m_resolved[type];
    if (static_cast<size_t>(subtype) >= row.size()) row.resize(static_cast<size_t>(subtype) + 1);
    row[static_cast<size_t>(subtype)] = found;
    return found.event;
}

bool CObjectType::HasEventUncached(int32_t type, int32_t subtype) const {
    if (type != kEventCollision) return ResolveEvent(type, subtype, nullptr) != nullptr;
    return ValidEventArguments(type, subtype) && ChainHandler(this, type, subtype) != nullptr;
}

bool CObjectType::IsDescendantOf(int32_t objectIndex) const {
    // Only an object that exists is an ancestor: a parent index naming none ends the walk.
    int32_t steps = ObjectTable_Size();
    for (const CObjectType* a = ObjectTable_ParentOf(this); a != nullptr && steps-- >= 0; a = ObjectTable_ParentOf(a))
        if (a->index == objectIndex) return true;
    return false;
}

void CObjectType::AddInstance(CInstance* instance) {
    if (instance == nullptr) return;
    instances.push_back(instance);
    ForSelfAndAncestors(this, [instance](CObjectType* o) { o->instancesRecursive.push_back(instance); });
}

void CObjectType::RemoveInstance(CInstance* instance) {
    if (instance == nullptr) return;
    if (!s_leftTogether.empty() && s_leftTogether.count(instance) != 0) return;
    Unlink(instances, instance);
    ForSelfAndAncestors(this, [instance](CObjectType* o) { Unlink(o->instancesRecursive, instance); });
}

void ObjectLists_LeaveTogether(const std::vector<CInstance*>& leaving) {
    s_leftTogether.clear();
    s_leftTogether.insert(leaving.begin(), leaving.end());
    std::unordered_set<CObjectType*> own;
    std::unordered_set<CObjectType*> recursive;
    for (const CInstance* instance : leaving) {
        for (CObjectType* object : {instance->i_objectbeforechange, instance->i_object}) {
            if (object == nullptr) continue;
            own.insert(object);
            ForSelfAndAncestors(object, [&recursive](CObjectType* o) { recursive.insert(o); });
        }
    }
    const auto left = [](const CInstance* i) { return s_leftTogether.count(i) != 0; };
    for (CObjectType* o : own) std::erase_if(o->instances, left);
    for (CObjectType* o : recursive) std::erase_if(o->instancesRecursive, left);
}

void ObjectLists_EndLeaveTogether() { s_leftTogether.clear(); }

void CObjectType::ClearInstanceLists() {
    instances.clear();
    instancesRecursive.clear();
}

void CObjectType::AddInstance(CObjectType* object, CInstance* instance) {
    if (object != nullptr) object->AddInstance(instance);
}

void CObjectType::RemoveInstance(CObjectType* object, CInstance* instance) {
    if (object != nullptr) object->RemoveInstance(instance);
}

bool CObjectType::CompileEvents() {
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
        const std::vector<CEvent*>& row = events[type];
        for (size_t subtype = 0; subtype < row.size(); ++subtype) {
            CurrentEvent.type = type;
            CurrentEvent.number = static_cast<int32_t>(subtype);
            if (row[subtype] != nullptr && !row[subtype]->Compile()) return false;
        }
    }
    return true;
}

// --- The object table ------------------------------------------------------------------------------

void Object_InitTable() {
    Object_FreeAll();
    Table();
}

bool Object_Prepare() {
    DebugConsole->Output("Preparing %d objects:\n", s_count);
    bool compiled = true;
    ForEachObject([&compiled](CObjectType* object) {
        if (!compiled) return;
        DebugConsole->Output("\tObjects %d: %s\n", object->index, object->name.c_str());
        CurrentEvent.object = object->index;
        compiled = object->CompileEvents();
    });
    Object_FixParents();
    return compiled;
}

int32_t Object_Add() {
    auto* object = new CObjectType(s_count);
    char text[32];
    std::snprintf(text, sizeof text, "__newobject%d", object->index);
    object->SetName(text);
    ObjectTable_Insert(object);
    // An object whose parent index named this index in vain so far gains it as its parent here,
    // in its instance lists as in handler lookup.
    Object_FixParents();
    return object->index;
}

bool Object_Delete(int32_t index) {
    Hash<CObjectType>& table = Table();
    if (auto* node = table.FindNode(index); node != nullptr) {
        CObjectType* object = node->value;
        table.Unlink(node);
        MirrorIndex(index, nullptr);
        Detach(object);
        delete object;
    }
    return true;
}

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

int32_t Object_Find(const char* name) {
    if (name == nullptr) return -1;
    int32_t found = -1;
    ForEachObject([&found, name](CObjectType* object) {
        if (found < 0 && object->name == name) found = object->index;
    });
    return found;
}

const char* Object_GetName(int32_t index) {
    const CObjectType* object = Object_Get(index);
    return object != nullptr ? object->name.c_str() : "<undefined>";
}

void Object_FixParents() {
    Object_EventsChanged();
    // A parent index that names no object (or the object itself) leaves no stale pointer behind:
    // instances are listed along these pointers.
    ForEachObject([](CObjectType* object) {
        const int32_t p = object->parentIndex;
        const bool linkable = p >= 0 && p < kObjectIndexLimit && p != object->index;
        Relink(object, linkable ? Object_Get(p) : nullptr);
    });
}

void Object_ClearAllInstanceLists() {
    ForEachObject([](CObjectType* object) { object->ClearInstanceLists(); });
}

void Object_FreeAll() {
    s_count = 0;
    // The pairs point at the objects; the event lists hold only indices.
    CollisionPairs.pairs.clear();
    CollisionPairs.count = 0;
    CollisionPairs.leftToTheTree = false;
    if (s_table == nullptr) return;
    if (s_table->Count() > 0) Instance_ForgetObjectTypes();
    ForEachObject([](CObjectType* object) { delete object; });
    delete s_table;
    s_table = nullptr;
    std::vector<CObjectType*>().swap(s_byIndex);
}

void Event_FreeAll() {}

int32_t Object_Count() { return s_count; }

CObjectType* Object_Define(int32_t index, const ObjectDefinition& definition) {
    if (index < 0) return nullptr;
    CObjectType* object = Object_Get(index);
    if (object != nullptr && !object->instances.empty()) return nullptr;
    if (object == nullptr) {
        object = new CObjectType(index);
        ObjectTable_Insert(object);
    }
    // The lists stay: descendants' instances are listed here too.
    DeleteEvents(object);
    object->SetName(definition.name);
    object->parentIndex = definition.parentIndex;
    object->flags = definition.flags;
    object->spriteIndex = definition.spriteIndex;
    object->depth = static_cast<int32_t>(definition.depth);
    object->maskIndex = definition.maskIndex;
    // Objects may be defined before their parents; every link is made again.
    Object_FixParents();
    return object;
}

CObjectType* Object_Get(int32_t index) {
    if (static_cast<uint32_t>(index) < s_byIndex.size()) return s_byIndex[static_cast<uint32_t>(index)];
    // Objects defined in code may sit at larger indices; below the limit, absent from the mirror
    // means absent from the table.
    return index >= kObjectIndexLimit && s_table != nullptr ? s_table->Find(index) : nullptr;
}

bool Object_IsA(const CObjectType* object, int32_t ancestorIndex) {
    return object != nullptr && (object->index == ancestorIndex || object->IsDescendantOf(ancestorIndex));
}

// An instance stands in the object lists while it stands in the room's active list: under the
// object it had before this step's change, if any, and that object's ancestors. (The lists are
// not searched: a room that deactivates everything and activates what is in view every step has
// most of its instances on the activation list.)
bool Instance_PendingFor(const CInstance* instance, const CObjectType* object, bool activations) {
    if (instance == nullptr) return false;
    const bool inActiveList = instance->i_list == Instance_RoomList();
    if (object == nullptr) return activations && !inActiveList;
    if (!Instance_IsOf(instance, object->index)) return false;
    if (activations) {
        const std::vector<CInstance*>& changed = ObjectChangeList.items;
        if (instance->i_objectbeforechange != nullptr ||
            std::find(changed.begin(), changed.end(), instance) != changed.end())
            return false;
    }
    const CObjectType* listedUnder =
        instance->i_objectbeforechange != nullptr ? instance->i_objectbeforechange : instance->i_object;
    return !inActiveList || !Object_IsA(listedUnder, object->index);
}

namespace {
// The object table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Object, Object_Count, Object_Exists, Object_GetName, Object_Find});
}  // namespace
