// Object types: the object table, its events and event lists.
//
// Package objects are not read into records yet (their chunk keeps its entry list); the table
// holds the object types defined in code, which is what instances are made of until then.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CInstance;

// Bits of CObjectType::flags.
constexpr uint32_t kObjectFlagSolid = 1u << 0;
constexpr uint32_t kObjectFlagVisible = 1u << 1;
constexpr uint32_t kObjectFlagPersistent = 1u << 2;
constexpr uint32_t kObjectFlagCollisions = 1u << 4;

struct CObjectType {
    int32_t index = -1;
    std::string name;
    int32_t parentIndex = -1;  // -1 at the top of the hierarchy
    uint32_t flags = 0;
    int32_t spriteIndex = -1;
    float depth = 0.0f;
    int32_t maskIndex = -1;
    // The object's own instances in the order they joined.
    std::vector<CInstance*> instances;
    // Its own instances and those of every descendant, in the order they joined.
    std::vector<CInstance*> instancesRecursive;

    // The parent type, or null at the top (or when the parent index names no object).
    CObjectType* Parent() const;

    // Links an instance into the object's own list and into the with-descendants lists of the
    // object and every ancestor; RemoveInstance undoes it. Neither does anything for a null object.
    static void AddInstance(CObjectType* object, CInstance* instance);
    static void RemoveInstance(CObjectType* object, CInstance* instance);
};

// What defines an object type made in code.
struct ObjectDefinition {
    const char* name = "";
    int32_t parentIndex = -1;
    uint32_t flags = kObjectFlagVisible;
    int32_t spriteIndex = -1;
    float depth = 0.0f;
    int32_t maskIndex = -1;
};

void Object_InitTable();
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Object_Prepare();
void Object_FreeEventLists();
// Frees every object type; instances still alive lose their object (i_object becomes null).
void Object_FreeAll();
void Event_FreeAll();
int32_t Object_Count();

// Makes the object type of index (replacing one there, which must have no instances); null for
// a negative index or one that already has instances.
CObjectType* Object_Define(int32_t index, const ObjectDefinition& definition);
// The object type of an index, or null.
CObjectType* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// The object's name for messages; "<undefined>" when the index has no object.
const char* Object_GetName(int32_t index);
// The index of the object of that exact name, or -1.
int32_t Object_Find(const char* name);
// Whether object is ancestor or one of its descendants (ancestor itself counts).
bool Object_IsA(const CObjectType* object, int32_t ancestorIndex);
