#include "Files/Javascript/JSArray.h"

#include <cmath>
#include <cstring>

#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char kResizeFailed[] = "Unable to resize array";

bool IsArray(const ZVObjectBase* object) { return object != nullptr && std::strcmp(JS_ClassOf(object), "Array") == 0; }

ZVObjectBase* StoreOf(ZVObjectBase* array) { return IsArray(array) ? JS_ElementStore(array) : nullptr; }

void SetUnset(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

// Resizes the store's slot array to exactly count slots; new slots are unset.
bool ResizeStore(ZVObjectBase* store, uint32_t count) {
    if (count > kJSMaxArrayLength) return false;
    const uint32_t old = static_cast<uint32_t>(store->slotCount);
    for (uint32_t i = count; i < old; ++i) {
        RValue_Release(&store->slots[i]);
        SetUnset(&store->slots[i]);
    }
    if (count > static_cast<uint32_t>(store->slotCapacity) || store->slots == nullptr) {
        const uint32_t bytes = (count > 0 ? count : 1) * static_cast<uint32_t>(sizeof(RValue));
        void* grown = store->slots != nullptr ? MemoryManager::ReAlloc(store->slots, bytes, __FILE__, __LINE__)
                                              : MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
        if (grown == nullptr) return false;
        store->slots = static_cast<RValue*>(grown);
        for (uint32_t i = static_cast<uint32_t>(store->slotCapacity); i < count; ++i) SetUnset(&store->slots[i]);
        store->slotCapacity = static_cast<int32_t>(count);
    }
    for (uint32_t i = old; i < count; ++i) SetUnset(&store->slots[i]);
    store->slotCount = static_cast<int32_t>(count);
    return true;
}

void LengthGetter(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) {
    ZVObjectBase* store = StoreOf(thisObject);
    RValue_SetReal(result, store != nullptr ? store->slotCount : 0);
}

// What a length write may do to a restricted Array: a frozen one (length not writable) keeps its
// length, one that is not extensible takes no new elements, and a shorter length stops above the
// last element that cannot be deleted (every one, once sealed).
uint32_t AllowedLength(ZVObjectBase* array, ZVObjectBase* store, uint32_t asked) {
    const uint32_t count = static_cast<uint32_t>(store->slotCount);
    const RValue* own = JS_OwnPropertySlot(array, "length");
    if (own != nullptr && (own->flags & kRValueWritable) == 0) return count;
    if (asked > count) return array->IsExtensible() ? asked : count;
    for (uint32_t i = count; i > asked; --i) {
        const RValue& element = store->slots[i - 1];
        if (!JS_IsVacant(&element) && (element.flags & kRValueConfigurable) == 0) return i;
    }
    return asked;
}

void LengthSetter(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args, ZVObjectBase* thisObject) {
    RValue_SetUndefined(result);
    ZVObjectBase* store = StoreOf(thisObject);
    if (argc < 1 || store == nullptr) return;
    // The length is read as an unsigned 32-bit count: 2.5 sets 2, -1 asks for 4294967295.
    const uint32_t length = AllowedLength(thisObject, store, ZVGetUint32(args, 0));
    if (length != static_cast<uint32_t>(store->slotCount) && !JS_Array_SetLength(thisObject, length))
        JS_ThrowRangeError(kResizeFailed);
}

constexpr const char kLengthAccessorEntry[] = "[[LengthAccessor]]";

}  // namespace

// One accessor holder serves the length of every Array: it reads the store of "this". The Array
// prototype keeps it, so it lives and goes with the prototype.
ZVObjectBase* JS_ArrayLengthAccessor() {
    ZVObjectBase* prototype = JS_ArrayPrototype();
    if (const RValue* held = JS_OwnPropertySlot(prototype, kLengthAccessorEntry); held != nullptr && held->Kind() == VALUE_OBJECT)
        return held->obj;
    ZVObjectBase* accessor = JS_NewCppAccessor(LengthGetter, LengthSetter);
    prototype->AddObject(kLengthAccessorEntry, accessor, 0);
    return accessor;
}

namespace {

bool IndexOf(const RValue* index, uint32_t& out) {
    double n;
    switch (index->Kind()) {
        case VALUE_REAL: n = index->real; break;
        case VALUE_INT32: n = index->v32; break;
        case VALUE_INT64: n = static_cast<double>(index->v64); break;
        default: return false;
    }
    if (!(n >= 0.0) || n != std::floor(n) || n >= 4294967295.0) return false;
    out = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

bool JS_NewArray(RValue* result, int32_t count) {
    if (count < 0 || static_cast<uint32_t>(count) > kJSMaxArrayLength) return false;
    ZVObjectBase* store = JS_NewElementStore(count, VALUE_UNSET);
    if (store == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) SetUnset(&store->slots[i]);
    ZVObjectBase* array = JS_NewObjectValue(result);
    array->AddObject(kJSPrototype, JS_ArrayPrototype(), 0);
    array->AddString(kJSClass, "Array", 0);
    array->AddReal(kJSExtensible, 1.0, 0);
    array->AddPtr(kJSDefineOwnPropertyHook, reinterpret_cast<void*>(&JS_Array_DefineOwnProperty), 0);
    array->AddObject("length", JS_ArrayLengthAccessor(), kJSAttributesMethod);

    JS_SetConstructorLink(array);
    if (RValue* slot = array->VariableRef(1)) {
        slot->obj = store;
        slot->flags = 0;
        slot->kind = VALUE_OBJECT;
    }
    return true;
}

bool JS_ElementStore_Set(ZVObjectBase* array, uint32_t index, const RValue* value) {
    ZVObjectBase* store = StoreOf(array);
    if (store == nullptr) return false;
    if (index >= static_cast<uint32_t>(store->slotCount)) {
        // Growth by half again keeps appending amortised; the slot count is the length.
        const uint32_t wanted = index + 1;
        const uint32_t count = static_cast<uint32_t>(store->slotCount);
        if (index >= kJSMaxArrayLength) {
            JS_ThrowRangeError(kResizeFailed);
            return false;
        }
        uint32_t capacity = static_cast<uint32_t>(store->slotCapacity);
        if (wanted > capacity) {
            uint64_t grown = uint64_t(capacity) + capacity / 2;
            if (grown < wanted) grown = wanted;
            if (grown > kJSMaxArrayLength) grown = kJSMaxArrayLength;
            if (!ResizeStore(store, static_cast<uint32_t>(grown))) {
                JS_ThrowRangeError(kResizeFailed);
                return false;
            }
            store->slotCount = static_cast<int32_t>(count);
        }
        // The gap before the new element reads undefined: present elements, not holes.
        for (uint32_t i = count; i < index; ++i) RValue_SetUndefined(&store->slots[i]);
        SetUnset(&store->slots[index]);
        store->slotCount = static_cast<int32_t>(wanted);
    }
    RValue_Copy(&store->slots[index], value);
    // Whatever flags the value brought (a pushed literal carries none): an element written by
    // assignment, push or the library's methods is an ordinary one, enumerable, writable and
    // configurable, so for-in, JSON.stringify and later writes see it as they see a literal's.
    store->slots[index].flags = kJSAttributesAssigned;
    return true;
}

bool JS_ElementStore_SetFlagged(ZVObjectBase* array, uint32_t index, const RValue* value, uint32_t flags) {
    if (!JS_ElementStore_Set(array, index, value)) return false;
    StoreOf(array)->slots[index].flags = flags;
    return true;
}

bool JS_Array_SetLength(ZVObjectBase* array, uint32_t length) {
    ZVObjectBase* store = StoreOf(array);
    if (store == nullptr || length > kJSMaxArrayLength) return false;
    const uint32_t old = static_cast<uint32_t>(store->slotCount);
    if (!ResizeStore(store, length)) return false;
    for (uint32_t i = old; i < length; ++i) RValue_SetUndefined(&store->slots[i]);
    return true;
}

bool JS_Array_GetElement(const RValue* array, const RValue* index, RValue* result) {
    ZVObjectBase* object = array->Kind() == VALUE_OBJECT ? array->obj : nullptr;
    if (object == nullptr) return false;
    if (ZVObjectBase* store = StoreOf(object)) {
        // Only an index addresses an element, as only an index stores one: any other number (a
        // fraction, a negative, NaN, 2^32 - 1 and beyond) is the property its text names, where
        // a keyed store of it went.
        uint32_t i;
        if (!IndexOf(index, i)) return false;
        if (i < static_cast<uint32_t>(store->slotCount) && store->slots[i].Kind() != VALUE_UNSET) {
            RValue_Copy(result, &store->slots[i]);
        } else {
            RValue_SetUndefined(result);
        }
        return true;
    }
    if (object->namedVars == nullptr) return false;
    VariableNode* node = object->namedVars->FindByKey(index);
    if (node == nullptr) return false;
    RValue_Copy(result, &node->value);
    return true;
}

void JS_Array_PutElement(const RValue* array, const RValue* index, const RValue* value) {
    ZVObjectBase* object = array->Kind() == VALUE_OBJECT ? array->obj : nullptr;
    if (object == nullptr) return;
    uint32_t i;
    if (IsArray(object) && IndexOf(index, i)) {
        // A store that cannot grow has raised its RangeError; the value is not kept elsewhere.
        JS_ElementStore_Set(object, i, value);
        return;
    }
    if (object->namedVars == nullptr) return;
    if (VariableNode* node = object->namedVars->FindByKey(index)) {
        RValue_Copy(&node->value, value);
        node->value.flags = value->flags;
        return;
    }
    if (VariableNode* node = VariableNode_NewFromPair(index, value)) object->namedVars->Insert(node);
}

int32_t JS_Array_DefineOwnProperty(ZVObjectBase* array, const char* name, const RValue* descriptor, int32_t throwFlag) {
    // Index names are runs of decimal digits (leading zeros allowed, the empty name is index 0)
    // below 2^32 - 1; longer runs are plain property names.
    bool digits = name != nullptr;
    uint64_t n = 0;
    for (const char* p = name; digits && *p != '\0'; ++p) {
        digits = *p >= '0' && *p <= '9';
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n >= 0xFFFFFFFFull) digits = false;
    }
    const uint32_t index = static_cast<uint32_t>(n);
    // An object that inherits the hook from an Array prototype has no store: its names are plain.
    ZVObjectBase* store = digits ? StoreOf(array) : nullptr;
    if (store != nullptr && descriptor->Kind() != VALUE_UNSET && JS_AccessorOf(descriptor) == nullptr) {
        const RValue* current = index < static_cast<uint32_t>(store->slotCount) ? &store->slots[index] : nullptr;
        // As for named properties: a present element that is not writable keeps its value, and
        // an object that stopped being extensible takes no new ones.
        const bool fixed = JS_IsVacant(current) ? !array->IsExtensible() : (current->flags & kRValueWritable) == 0;
        if (fixed) return throwFlag != 0 ? kJSDefineRefusedThrow : kJSDefineRefused;
        // A store that cannot grow has raised its RangeError: the caller adds no error of its own.
        JS_ElementStore_Set(array, index, descriptor);
        return kJSDefineStored;
    }
    return JS_DefaultDefineOwnProperty(array, name, descriptor, throwFlag);
}

BUILTIN(F_JS_Array) {
    if (argc == 1) {
        const uint32_t kind = args[0].Kind();
        if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
            const double n = kind == VALUE_REAL ? args[0].real : kind == VALUE_INT32 ? args[0].v32 : static_cast<double>(args[0].v64);
            // Lengths past the store's bound are refused before anything is allocated.
            if (!(n >= 0.0) || n != std::floor(n) || n > 4294967295.0 || n > kJSMaxArrayLength ||
                !JS_NewArray(result, static_cast<int32_t>(n)))
                JS_ThrowRangeError("NoMessage");
            return;
        }
        if (!JS_NewArray(result, 1)) return JS_ThrowRangeError("NoMessage");
        JS_ElementStore_Set(result->obj, 0, &args[0]);
        return;
    }
    if (!JS_NewArray(result, argc > 0 ? argc : 0)) return JS_ThrowRangeError("NoMessage");
    for (int32_t i = 0; i < argc; ++i) JS_ElementStore_Set(result->obj, static_cast<uint32_t>(i), &args[i]);
}

BUILTIN(F_JS_Array_IsArray) {
    const bool truth = argc > 0 && args[0].Kind() == VALUE_OBJECT && IsArray(args[0].obj);
    RValue_Release(result);
    *result = RValue_MakeBool(truth);
}
