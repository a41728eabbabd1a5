// The script value: every datum scripts handle is one 16-byte RValue.
//
// Strings and arrays are reference-counted records shared between values; their records are
// defined here because the inline copy and release below reach into them. Their operations live
// in RValueString.h and RValueArray.h.
#pragma once
#include <cstdint>

struct RValue;
class ZVObjectBase;
class CInstance;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0xFFFFFF,
};

// Every kind test masks the kind word with this; the bits above belong to the word's owner.
constexpr uint32_t kKindMask = 0xFFFFFF;

// Attribute flags of a value (property attributes of the object model, and pointer ownership).
enum : uint32_t {
    kRValueEnumerable = 1,
    kRValueConfigurable = 2,
    kRValueWritable = 4,
    kRValueOwnsPointer = 8,  // a kind-3 value that destroys its object when released
};

// The pointer of a kind-3 value that owns its object: any polymorphic class, destroyed through
// this base.
struct RValueOwned {
    virtual ~RValueOwned() = default;
};

// The shared text of string values. The text is never changed once the record exists.
struct RValueString {
    char* text;        // NUL-terminated UTF-8, may be null
    int32_t refCount;  // values (and other holders) that refer to the record
    int32_t length;    // bytes of text without the NUL; 0 for a null text

    // Drops one reference; the last one frees the text and the record.
    void Release();
};

struct RValueArrayRow {
    int32_t length;  // elements in items
    RValue* items;   // null while length is 0
};

// A two-dimensional, ragged array shared by the values that hold it. Only the owner (or a sole
// holder) writes in place; any other holder copies it first.
struct RValueArray {
    int32_t refCount;
    RValueArrayRow* rows;  // null while there are none
    union {
        RValue* owner;             // the value that may write in place; null when none
        RValueArray* nextDead;     // once dead: the next array waiting for its elements' release
    };
    uint32_t visitStamp;  // the text form's cycle guard; 0 when new
    int32_t rowCount;
};

struct RValue {
    union {
        double real;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RValueString* str;
        RValueArray* arr;
        ZVObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & kKindMask; }
};

// The record size is part of the value stack, the arrays and the saved games.
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");

// Makes the value unset (payload 0, flags 0, kind 0xFFFFFF) and returns it.
RValue* RValue_InitUnset(RValue* value);

// "number", "string", ... for the fifteen kinds; "unknown" for unset and any other kind word.
const char* RValue_KindName(const RValue* value);

// Frees what a string, array or owned pointer holds; the rare part of RValue_Release.
void RValue_ReleaseHeld(RValue* value);

// True for the kinds whose release may free something (1 string, 2 array, 3 pointer, 4 vec3):
// one subtraction and one mask, so the common kinds cost a single branch.
inline bool RValue_MayHold(uint32_t kindWord) { return ((kindWord - 1) & 0xFFFFFC) == 0; }

// Frees what the value holds. The kind word and the flags stay; the payload of a string or of
// an array is left null (a second release then does nothing).
inline void RValue_Release(RValue* value) {
    if (RValue_MayHold(value->kind)) RValue_ReleaseHeld(value);
}

// A copy of source with its own reference taken (strings and arrays counted, no owner given).
// Never carries the owns-pointer flag: only one value may destroy an owned object.
inline RValue RValue_Retained(const RValue* source) {
    RValue out;
    out.v64 = 0;
    out.flags = source->flags & ~kRValueOwnsPointer;
    out.kind = source->kind;
    switch (source->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT64:
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_ITERATOR:
            out.v64 = source->v64;
            break;
        case VALUE_INT32:
            out.v32 = source->v32;
            break;
        case VALUE_STRING:
            out.str = source->str;
            if (out.str != nullptr) ++out.str->refCount;
            break;
        case VALUE_ARRAY:
            out.arr = source->arr;
            if (out.arr != nullptr) ++out.arr->refCount;
            break;
        default:  // vec3, vec4, vec44, undefined, accessor, null, unknown: no payload
            break;
    }
    return out;
}

// Makes destination an equal value: strings and arrays are shared, an array without an owner
// gets the destination as owner. The source may live inside what the destination held: its
// reference is taken before the destination lets go.
inline void RValue_Copy(RValue* destination, const RValue* source) {
    if (destination == source) return;
    RValue taken = RValue_Retained(source);
    RValue_Release(destination);
    *destination = taken;
    if (taken.Kind() == VALUE_ARRAY && taken.arr != nullptr && taken.arr->owner == nullptr)
        taken.arr->owner = destination;
}

// Fresh values for code that builds them by hand (nothing is released: the result is new).
inline RValue RValue_MakeReal(double number) {
    RValue value;
    value.real = number;
    value.flags = 0;
    value.kind = VALUE_REAL;
    return value;
}
// Bools carry 1.0 or 0.0 in the real payload, so number readers take them as they are.
inline RValue RValue_MakeBool(bool truth) {
    RValue value;
    value.real = truth ? 1.0 : 0.0;
    value.flags = 0;
    value.kind = VALUE_BOOL;
    return value;
}
inline RValue RValue_MakeUnset() {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNSET;
    return value;
}
inline RValue RValue_MakeUndefined() {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    return value;
}
inline RValue RValue_MakeInt64(int64_t number) {
    RValue value;
    value.v64 = number;
    value.flags = 0;
    value.kind = VALUE_INT64;
    return value;
}
// A pointer value that does not own what it points to.
inline RValue RValue_MakePtr(void* pointer) {
    RValue value;
    value.v64 = 0;
    value.ptr = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    return value;
}

// Small constructors for code that builds values by hand.
inline void RValue_SetReal(RValue* value, double number) {
    RValue_Release(value);
    value->real = number;
    value->flags = 0;
    value->kind = VALUE_REAL;
}
inline void RValue_SetUndefined(RValue* value) {
    RValue_Release(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}
