#include "Files/Object/Object.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_objects;
}

void Object_InitTable() {
    s_objects.Clear();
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
}
void Event_FreeAll() {}
int32_t Object_Count() {
    return s_objects.Count();
}
