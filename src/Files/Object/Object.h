// Object types: the object table, its events and event lists.
#pragma once
#include <cstdint>

void Object_InitTable();
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Object_Prepare();
void Object_FreeEventLists();
void Object_FreeAll();
void Event_FreeAll();
int32_t Object_Count();
