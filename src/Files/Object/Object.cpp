#include "Files/Object/Object.h"

#include <algorithm>
#include <cstddef>

#include "Files/Runner/ResourceChunk.h"
#include "Files/Variable/Instance.h"

namespace {
ResourceChunk s_objects;
std::vector<CObjectType*> s_types;  // index -> type, null where none

// Parent links come from data: a chain longer than the table has a cycle, and walks stop there.
int32_t ChainLimit() { return static_cast<int32_t>(s_types.size()); }

void Unlink(std::vector<CInstance*>& list, CInstance* instance) {
    auto it = std::find(list.begin(), list.end(), instance);
    if (it != list.end()) list.erase(it);
}

void FreeTypes() {
    if (s_types.empty()) return;
    Instance_ForgetObjectTypes();
    for (CObjectType* type : s_types) delete type;
    s_types.clear();
}
}  // namespace

CObjectType* CObjectType::Parent() const { return parentIndex == index ? nullptr : Object_Get(parentIndex); }

void CObjectType::AddInstance(CObjectType* object, CInstance* instance) {
    if (object == nullptr || instance == nullptr) return;
    object->instances.push_back(instance);
    int32_t steps = 0;
    for (CObjectType* type = object; type != nullptr && steps <= ChainLimit(); type = type->Parent(), ++steps)
        type->instancesRecursive.push_back(instance);
}

void CObjectType::RemoveInstance(CObjectType* object, CInstance* instance) {
    if (object == nullptr || instance == nullptr) return;
    Unlink(object->instances, instance);
    int32_t steps = 0;
    for (CObjectType* type = object; type != nullptr && steps <= ChainLimit(); type = type->Parent(), ++steps)
        Unlink(type->instancesRecursive, instance);
}

void Object_InitTable() {
    s_objects.Clear();
    FreeTypes();
}
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_objects.Load(body, length);
}
bool Object_Prepare() {
    return true;
}
void Object_FreeEventLists() {}
void Object_FreeAll() {
    s_objects.Clear();
    FreeTypes();
}
void Event_FreeAll() {}
int32_t Object_Count() {
    return std::max(s_objects.Count(), static_cast<int32_t>(s_types.size()));
}

CObjectType* Object_Define(int32_t index, const ObjectDefinition& definition) {
    if (index < 0) return nullptr;
    const auto at = static_cast<size_t>(index);
    if (at >= s_types.size()) s_types.resize(at + 1, nullptr);
    CObjectType* type = s_types[at];
    if (type != nullptr && !type->instances.empty()) return nullptr;
    if (type == nullptr) type = s_types[at] = new CObjectType;
    type->index = index;
    type->name = definition.name != nullptr ? definition.name : "";
    type->parentIndex = definition.parentIndex;
    type->flags = definition.flags;
    type->spriteIndex = definition.spriteIndex;
    type->depth = definition.depth;
    type->maskIndex = definition.maskIndex;
    return type;
}

CObjectType* Object_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_types.size()) return nullptr;
    return s_types[static_cast<size_t>(index)];
}
bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int32_t index) {
    const CObjectType* type = Object_Get(index);
    return type != nullptr ? type->name.c_str() : "<undefined>";
}

int32_t Object_Find(const char* name) {
    if (name == nullptr) return -1;
    for (const CObjectType* type : s_types)
        if (type != nullptr && type->name == name) return type->index;
    return -1;
}

bool Object_IsA(const CObjectType* object, int32_t ancestorIndex) {
    int32_t steps = 0;
    for (const CObjectType* type = object; type != nullptr && steps <= ChainLimit(); type = type->Parent(), ++steps)
        if (type->index == ancestorIndex) return true;
    return false;
}
