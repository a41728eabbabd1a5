// The object table as the object files share it (not for other callers: they use Object.h).
#pragma once
#include <cstdint>

struct CObjectType;

// Puts the object into the table under its index, replacing (and deleting) one already there,
// and raises the object count past its index.
void ObjectTable_Insert(CObjectType* object);
// Sets the object count (the OBJT chunk's entry count).
void ObjectTable_SetCount(int32_t count);
// How many objects the table holds; every walk along parents takes at most this many steps.
int32_t ObjectTable_Size();
// The object of a parent index as the walks along parents see it: null for a negative or absent index.
const CObjectType* ObjectTable_ParentOf(const CObjectType* object);
// Drops the collision pairs that name the object (it is being deleted).
void ObjectTable_ForgetPairs(const CObjectType* object);
