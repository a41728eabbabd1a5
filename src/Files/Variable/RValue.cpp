#include "Files/Variable/RValue.h"

#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kKindNames[] = {
    "number", "string", "array", "ptr",   "vec3", "undefined", "object",   "int32",
    "vec4",   "vec44",  "int64", "accessor", "null", "bool",   "iterator",
};
constexpr uint32_t kNamedKinds = sizeof kKindNames / sizeof kKindNames[0];

// Arrays whose count reached 0 while another array was being freed. Freeing them from a loop
// instead of recursing keeps deeply nested arrays (a = [a] a million times) off the C stack.
RValueArray* s_deadArrays = nullptr;
bool s_freeingArrays = false;

void FreeArray(RValueArray* array) {
    for (int32_t r = 0; r < array->rowCount; ++r) {
        RValueArrayRow& row = array->rows[r];
        // Only an element that holds something is released and marked: a row of numbers is read
        // once and given back without being written over. Nothing reaches a dead array, so its
        // rows stay as they are while their elements go.
        RValue* const end = row.items + row.length;
        for (RValue* at = row.items; at != end; ++at) {
            RValue& element = *at;
            if (!RValue_MayHold(element.kind)) continue;
            RValue_ReleaseHeld(&element);
            element.v64 = 0;
            element.flags = 0;
            element.kind = VALUE_UNDEFINED;
        }
        MemoryManager::Free(row.items);
    }
    MemoryManager::Free(array->rows);
    MemoryManager::Free(array);
}

void ReleaseArray(RValue* value) {
    RValueArray* array = value->arr;
    value->arr = nullptr;
    if (array == nullptr) return;
    if (array->owner == value) array->owner = nullptr;
    if (--array->refCount > 0) return;

    array->nextDead = s_deadArrays;
    s_deadArrays = array;
    if (s_freeingArrays) return;  // the loop below, further up the stack, frees it
    s_freeingArrays = true;
    while (s_deadArrays != nullptr) {
        RValueArray* dead = s_deadArrays;
        s_deadArrays = dead->nextDead;
        FreeArray(dead);
    }
    s_freeingArrays = false;
}

}  // namespace

RValue* RValue_InitUnset(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
    return value;
}

const char* RValue_KindName(const RValue* value) {
    const uint32_t kind = value->Kind();
    return kind < kNamedKinds ? kKindNames[kind] : "unknown";
}

void RValue_ReleaseHeld(RValue* value) {
    switch (value->Kind()) {
        case VALUE_STRING:
            if (value->str != nullptr) value->str->Release();
            value->str = nullptr;
            break;
        case VALUE_ARRAY:
            ReleaseArray(value);
            break;
        case VALUE_PTR:
            if ((value->flags & kRValueOwnsPointer) != 0 && value->ptr != nullptr) {
                RValueOwned* owned = static_cast<RValueOwned*>(value->ptr);
                // Cleared first: the destructor may release values, and none may see it again.
                value->ptr = nullptr;
                MM_Delete(owned);
            }
            break;
        default:
            break;
    }
}
