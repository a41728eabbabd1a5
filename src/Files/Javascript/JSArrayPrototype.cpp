// The Array constructor object and the Array prototype object with its methods. Generic methods
// work through property operations on "this" (anything with a length); direct ones (sort, unshift
// and the search and iteration methods) read the element store of an Array.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSOperators.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// --- Property access by index (generic methods) --------------------------------------------------

struct IndexName {
    char text[16];
    explicit IndexName(uint32_t i) { std::snprintf(text, sizeof text, "%u", i); }
};

// Read as a built-in's count argument: a missing or undefined length is the reader's error.
uint32_t LengthOf(ZVObjectBase* object) {
    RValue length;
    RValue_InitUnset(&length);
    JS_Get(object, &length, "length");
    const uint32_t n = ZVGetUint32(&length, 0);
    RValue_Release(&length);
    return n;
}

void PutLength(ZVObjectBase* object, double length) {
    const RValue value = RValue_MakeReal(length);
    JS_Put(object, &value, "length", 0);
}

// The element at i through [[Get]]; false (result unset) when the object has no such property.
bool GetIndex(ZVObjectBase* object, uint32_t i, RValue* result) {
    RValue_InitUnset(result);
    const IndexName name(i);
    RValue found;
    RValue_InitUnset(&found);
    JS_GetProperty(object, &found, name.text);
    const bool exists = found.Kind() != VALUE_UNSET;
    RValue_Release(&found);
    if (exists) JS_Get(object, result, name.text);
    return exists;
}

void PutIndex(ZVObjectBase* object, uint32_t i, const RValue* value) { JS_Put(object, value, IndexName(i).text, 0); }

void DeleteIndex(ZVObjectBase* object, uint32_t i) {
    RValue ignored;
    RValue_InitUnset(&ignored);
    JS_DefaultDelete(object, &ignored, IndexName(i).text, 1);
    RValue_Release(&ignored);
}

// Moves element from to element to (or deletes to when from is missing).
void MoveIndex(ZVObjectBase* object, uint32_t from, uint32_t to) {
    RValue value;
    if (GetIndex(object, from, &value)) PutIndex(object, to, &value);
    else DeleteIndex(object, to);
    RValue_Release(&value);
}

void DefineIndex(ZVObjectBase* array, uint32_t i, RValue* value) {
    value->flags = kJSAttributesAssigned;
    JS_DefineOwnProperty(array, IndexName(i).text, value, 0);
}

void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

void SetThis(RValue* result, ZVObjectBase* object) {
    RValue_Release(result);
    *result = RValue_MakeUndefined();
    result->obj = object;
    result->kind = VALUE_OBJECT;
}

// A new empty Array in a holder; false with RangeError raised when it cannot be made.
bool NewArray(RValue* holder) {
    RValue_InitUnset(holder);
    if (JS_NewArray(holder, 0)) return true;
    JS_ThrowRangeError("NoMessage");
    return false;
}

// The text of a value; false when ToString threw or (with the message raised) failed.
bool TextOf(const RValue* value, std::string* text, const char* failure) {
    RValue converted;
    RValue_InitUnset(&converted);
    const int32_t answer = JS_ToString(&converted, value);
    const char* chars = answer == kJSDone ? RValue_GetStringText(&converted) : nullptr;
    if (chars != nullptr) *text = chars;
    RValue_Release(&converted);
    if (answer == kJSDone && chars != nullptr) return true;
    if (answer != kJSThrown) JS_ThrowTypeError(failure);
    return false;
}

// An argument read as a start or end index: negative from the end, clamped to 0 … len.
uint32_t RelativeIndex(int32_t argc, RValue* args, int32_t at, uint32_t len, uint32_t absent) {
    if (at >= argc) return absent;
    const int64_t n = ZVGetInt32(args, at);
    if (n < 0) return static_cast<uint32_t>(std::max<int64_t>(0, len + n));
    return static_cast<uint32_t>(std::min<int64_t>(n, len));
}

// --- Generic methods -----------------------------------------------------------------------------

JS_METHOD(Join) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    std::string separator = ",";
    if (argc >= 1 && !TextOf(&args[0], &separator, "Array.join : toString on seperator caused exception")) return;
    const uint32_t len = LengthOf(thisObject);
    std::string text;
    bool afterMissing = false;
    for (uint32_t i = 0; i < len; ++i) {
        RValue element;
        RValue_InitUnset(&element);
        JS_Get(thisObject, &element, IndexName(i).text);
        // The separator that would follow a missing element is dropped.
        if (i > 0 && !afterMissing) text += separator;
        afterMissing = element.Kind() == VALUE_UNSET;
        if (!afterMissing && element.Kind() != VALUE_UNDEFINED && element.Kind() != VALUE_NULL) {
            std::string part;
            const bool converted = TextOf(&element, &part, "Array.join : toString on element caused exception");
            RValue_Release(&element);
            if (!converted) return;
            text += part;
        }
        RValue_Release(&element);
    }
    RValue_SetString(result, text.c_str());
}

JS_METHOD(ToString) {
    RValue join;
    RValue_InitUnset(&join);
    if (thisObject != nullptr) JS_Get(thisObject, &join, "join");
    if (JS_IsCallable(&join)) JS_CallFunction(join.obj, thisObject, result, 0, nullptr);
    else RValue_SetString(result, (std::string("[object ") + JS_ClassOf(thisObject) + "]").c_str());
    RValue_Release(&join);
}

JS_METHOD(ToLocaleString) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    std::string text;
    bool afterMissing = false;
    for (uint32_t i = 0; i < len; ++i) {
        RValue element;
        RValue_InitUnset(&element);
        JS_Get(thisObject, &element, IndexName(i).text);
        if (i > 0 && !afterMissing) text += ",";
        afterMissing = element.Kind() == VALUE_UNSET;
        if (!afterMissing && element.Kind() != VALUE_UNDEFINED && element.Kind() != VALUE_NULL) {
            RValue object, method, part;
            RValue_InitUnset(&object);
            RValue_InitUnset(&method);
            RValue_InitUnset(&part);
            bool ok = F_JS_ToObject(&object, &element) == kJSDone && object.Kind() == VALUE_OBJECT;
            if (!ok) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            if (ok) JS_Get(object.obj, &method, "toLocaleString");
            if (ok && JS_IsCallable(&method)) {
                ok = JS_CallFunction(method.obj, object.obj, &part, 0, nullptr) == 0;
                // Read as a built-in's string argument: an object adds nothing, any other kind but
                // a string is the reader's error.
                const char* chars = ok ? ZVGetString(&part, 0) : nullptr;
                if (chars != nullptr) text += chars;
            }
            RValue_Release(&object);
            RValue_Release(&method);
            RValue_Release(&part);
            if (!ok) {
                RValue_Release(&element);
                return;
            }
        }
        RValue_Release(&element);
    }
    RValue_SetString(result, text.c_str());
}

// Appends an Array's present elements (holes close up) or, for any other value, its text.
bool ConcatOperand(ZVObjectBase* target, uint32_t& n, const RValue* value) {
    ZVObjectBase* source = value->Kind() == VALUE_OBJECT ? value->obj : nullptr;
    if (source != nullptr && std::strcmp(JS_ClassOf(source), "Array") == 0) {
        ZVObjectBase* store = JS_ElementStore(source);
        for (int32_t i = 0; store != nullptr && i < store->slotCount; ++i) {
            if (store->slots[i].Kind() == VALUE_UNSET) continue;
            const RValue element = store->slots[i];
            if (!JS_ElementStore_Set(target, n++, &element)) return false;
            store = JS_ElementStore(source);  // the target may be the source: its store can move
        }
        return true;
    }
    std::string text;
    if (!TextOf(value, &text, "Array.concat : toString on element caused exception")) return false;
    RValue element;
    RValue_InitUnset(&element);
    RValue_SetString(&element, text.c_str());
    const bool stored = JS_ElementStore_Set(target, n++, &element);
    RValue_Release(&element);
    return stored;
}

JS_METHOD(Concat) {
    RValue made;
    if (!NewArray(&made)) return;
    uint32_t n = 0;
    RValue first = RValue_MakeUndefined();
    if (thisObject != nullptr) {
        first.obj = thisObject;
        first.kind = VALUE_OBJECT;
    }
    bool ok = ConcatOperand(made.obj, n, &first);
    for (int32_t i = 0; ok && i < argc; ++i) ok = ConcatOperand(made.obj, n, &args[i]);
    if (!ok) {
        if (!JS_IsThrowing()) JS_ThrowRangeError("NoMessage");
        return RValue_Release(&made);
    }
    RValue_Release(result);
    *result = made;
}

JS_METHOD(Pop) {
    RValue_SetUndefined(result);
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    if (len == 0) return;
    RValue_Release(result);
    RValue_InitUnset(result);
    JS_Get(thisObject, result, IndexName(len - 1).text);
    if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
    DeleteIndex(thisObject, len - 1);
    PutLength(thisObject, len - 1);
}

// The count is an unsigned 32-bit number that wraps: pushing past 4294967295 goes on at "0".
JS_METHOD(Push) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    uint32_t len = LengthOf(thisObject);
    for (int32_t i = 0; i < argc; ++i, ++len) PutIndex(thisObject, len, &args[i]);
    PutLength(thisObject, len);
    SetNumber(result, len);
}

JS_METHOD(Reverse) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    for (uint32_t lower = 0; lower < len / 2; ++lower) {
        const uint32_t upper = len - lower - 1;
        RValue upperValue, lowerValue;
        const bool upperExists = GetIndex(thisObject, upper, &upperValue);
        const bool lowerExists = GetIndex(thisObject, lower, &lowerValue);
        if (lowerExists) PutIndex(thisObject, upper, &lowerValue);
        else if (upperExists) DeleteIndex(thisObject, upper);
        if (upperExists) PutIndex(thisObject, lower, &upperValue);
        else if (lowerExists) DeleteIndex(thisObject, lower);
        RValue_Release(&upperValue);
        RValue_Release(&lowerValue);
    }
    SetThis(result, thisObject);
}

JS_METHOD(Shift) {
    RValue_SetUndefined(result);
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    if (len == 0) return PutLength(thisObject, 0);
    RValue_Release(result);
    RValue_InitUnset(result);
    JS_Get(thisObject, result, "0");
    if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
    for (uint32_t k = 1; k < len; ++k) MoveIndex(thisObject, k, k - 1);
    DeleteIndex(thisObject, len - 1);
    PutLength(thisObject, len - 1);
}

// The copy is as long as the range: a missing element is a hole in it, at its end too.
JS_METHOD(Slice) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    const uint32_t start = RelativeIndex(argc, args, 0, len, 0);
    const uint32_t end = RelativeIndex(argc, args, 1, len, len);
    RValue made;
    RValue_InitUnset(&made);
    if (!JS_NewArray(&made, end > start ? static_cast<int32_t>(end - start) : 0))
        return JS_ThrowRangeError("NoMessage");
    for (uint32_t k = start, n = 0; k < end; ++k, ++n) {
        RValue value;
        if (GetIndex(thisObject, k, &value)) DefineIndex(made.obj, n, &value);
        RValue_Release(&value);
    }
    RValue_Release(result);
    *result = made;
}

// A missing start or deleteCount is 0 and the item count is never negative.
JS_METHOD(Splice) {
    if (thisObject == nullptr) return JS_ThrowNoMessage();
    const uint32_t len = LengthOf(thisObject);
    const uint32_t start = RelativeIndex(argc, args, 0, len, 0);
    const int64_t asked = argc >= 2 ? ZVGetInt32(args, 1) : 0;
    const uint32_t deleteCount = static_cast<uint32_t>(std::clamp<int64_t>(asked, 0, len - start));
    const uint32_t itemCount = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
    // The removed elements keep their places, a missing one a hole, as slice copies them.
    RValue removed;
    RValue_InitUnset(&removed);
    if (!JS_NewArray(&removed, static_cast<int32_t>(deleteCount))) return JS_ThrowRangeError("NoMessage");
    for (uint32_t k = 0; k < deleteCount; ++k) {
        RValue value;
        if (GetIndex(thisObject, start + k, &value)) DefineIndex(removed.obj, k, &value);
        RValue_Release(&value);
    }
    if (itemCount < deleteCount) {
        for (uint32_t k = start; k < len - deleteCount; ++k) MoveIndex(thisObject, k + deleteCount, k + itemCount);
        for (uint32_t k = len; k > len - deleteCount + itemCount; --k) DeleteIndex(thisObject, k - 1);
    } else if (itemCount > deleteCount) {
        for (uint32_t k = len - deleteCount; k > start; --k) MoveIndex(thisObject, k + deleteCount - 1, k + itemCount - 1);
    }
    for (uint32_t i = 0; i < itemCount; ++i) PutIndex(thisObject, start + i, &args[2 + i]);
    PutLength(thisObject, static_cast<double>(len) - deleteCount + itemCount);
    RValue_Release(result);
    *result = removed;
}

// --- Direct methods ------------------------------------------------------------------------------

// The element store of an Array "this"; null with TypeError "NoMessage" raised for anything else.
ZVObjectBase* DirectStore(ZVObjectBase* thisObject) {
    ZVObjectBase* store = thisObject != nullptr && std::strcmp(JS_ClassOf(thisObject), "Array") == 0
                              ? JS_ElementStore(thisObject)
                              : nullptr;
    if (store == nullptr) JS_ThrowNoMessage();
    return store;
}

JS_METHOD(Unshift) {
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    const uint32_t n = static_cast<uint32_t>(store->slotCount);
    // From the top down, so every value moves before its slot is written.
    bool ok = true;
    for (uint32_t i = n; ok && i > 0 && argc > 0; --i) {
        store = JS_ElementStore(thisObject);
        const RValue value = store->slots[i - 1];
        ok = JS_ElementStore_SetFlagged(thisObject, i - 1 + static_cast<uint32_t>(argc), &value, value.flags);
    }
    // The new elements are ordinary ones: a pushed literal's flags word (0) would leave them
    // read-only and fixed.
    for (int32_t i = 0; ok && i < argc; ++i) ok = JS_ElementStore_Set(thisObject, static_cast<uint32_t>(i), &args[i]);
    if (!ok) {
        if (!JS_IsThrowing()) JS_ThrowRangeError("Unable to resize array");
        return;
    }
    SetNumber(result, static_cast<double>(n) + argc);
}

// Sort comparison results beside -1, 0 and 1: conversion failed, exception pending.
constexpr int32_t kSortFailed = -5;
constexpr int32_t kSortThrown = -4;

struct SortState {
    ZVObjectBase* array;
    const RValue* function;  // null: the default comparison
};

int32_t DefaultCompare(const RValue* a, const RValue* b) {
    if (a->Kind() == VALUE_UNDEFINED) return 1;
    if (b->Kind() == VALUE_UNDEFINED) return -1;
    RValue ta, tb;
    RValue_InitUnset(&ta);
    RValue_InitUnset(&tb);
    const int32_t answerA = JS_ToString(&ta, a);
    const int32_t answerB = answerA == kJSDone ? JS_ToString(&tb, b) : answerA;
    int32_t order = answerA == kJSThrown || answerB == kJSThrown ? kSortThrown : kSortFailed;
    if (answerA == kJSDone && answerB == kJSDone) {
        const char* x = RValue_GetStringText(&ta);
        const char* y = RValue_GetStringText(&tb);
        const int c = std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "");
        order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    RValue_Release(&ta);
    RValue_Release(&tb);
    return order;
}

int32_t FunctionCompare(const RValue* function, RValue* a, RValue* b) {
    if (function->Kind() != VALUE_OBJECT) return kSortFailed;
    RValue pair[2] = {*a, *b};
    RValue answer;
    RValue_InitUnset(&answer);
    const int32_t called = JS_CallFunction(function->obj, nullptr, &answer, 2, pair);
    double n = 0;
    if (answer.Kind() == VALUE_REAL || answer.Kind() == VALUE_BOOL) n = answer.real;
    else if (answer.Kind() == VALUE_INT32) n = answer.v32;
    else if (answer.Kind() == VALUE_INT64) n = static_cast<double>(answer.v64);
    RValue_Release(&answer);
    if (called == 2) return kSortThrown;
    const double t = std::trunc(n);  // 0.5 and -0.9 count as equal
    return t < 0 ? -1 : t > 0 ? 1 : 0;
}

// Compares slots i and j as they stand now; a callback may change the array, so the values are
// held for the call and the store is looked up again afterwards.
int32_t CompareSlots(const SortState& s, int32_t i, int32_t j) {
    ZVObjectBase* store = JS_ElementStore(s.array);
    if (store == nullptr || i >= store->slotCount || j >= store->slotCount) return kSortFailed;
    RValue a = RValue_Retained(&store->slots[i]);
    RValue b = RValue_Retained(&store->slots[j]);
    const int32_t order = s.function != nullptr ? FunctionCompare(s.function, &a, &b) : DefaultCompare(&a, &b);
    RValue_Release(&a);
    RValue_Release(&b);
    return order;
}

bool SwapSlots(const SortState& s, int32_t i, int32_t j) {
    ZVObjectBase* store = JS_ElementStore(s.array);
    if (store == nullptr || i >= store->slotCount || j >= store->slotCount) return false;
    std::swap(store->slots[i], store->slots[j]);
    return true;
}

// Quicksort with the middle element as pivot, comparing in the order the recursive form does
// (left part fully before right part); the pending parts wait on a heap list instead of the native
// stack, so an adversarial comparator cannot exhaust it. A comparator that shortens the array
// ends the sort (answer kSortFailed only when it made a comparison impossible).
int32_t JS_ArrayQuickSort(const SortState& s, int32_t lo, int32_t hi) {
    std::vector<std::pair<int32_t, int32_t>> pending{{lo, hi}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from >= to) continue;
        if (!SwapSlots(s, from, from + (to - from) / 2)) return 0;
        int32_t last = from;
        for (int32_t j = from + 1; j <= to; ++j) {
            const int32_t order = CompareSlots(s, j, from);
            if (order == kSortFailed || order == kSortThrown) return order;
            if (order < 0 && !SwapSlots(s, ++last, j)) return 0;
        }
        if (!SwapSlots(s, from, last)) return 0;
        pending.emplace_back(last + 1, to);
        pending.emplace_back(from, last - 1);
    }
    return 0;
}

JS_METHOD(Sort) {
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    const RValue* function = nullptr;
    if (argc >= 1) {
        if (!JS_IsCallable(&args[0])) return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        function = &args[0];
    }
    const int32_t answer = JS_ArrayQuickSort({thisObject, function}, 0, store->slotCount - 1);
    if (answer == kSortFailed)
        return JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    if (answer == kSortThrown) return;
    SetThis(result, thisObject);
}

JS_METHOD(IndexOf) {
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    SetNumber(result, -1);
    const uint32_t len = static_cast<uint32_t>(store->slotCount);
    const RValue undefined = RValue_MakeUndefined();
    const RValue* search = argc >= 1 ? &args[0] : &undefined;
    const uint32_t from = argc >= 2 ? static_cast<uint32_t>(ZVGetInt32(args, 1)) : 0;
    for (uint32_t i = from; i < len; ++i)
        if (JS_StrictEquals(search, &store->slots[i])) return SetNumber(result, i);
}

JS_METHOD(LastIndexOf) {
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    SetNumber(result, -1);
    const int64_t len = store->slotCount;
    if (len == 0) return;
    const RValue undefined = RValue_MakeUndefined();
    const RValue* search = argc >= 1 ? &args[0] : &undefined;
    int64_t from = argc >= 2 ? ZVGetInt32(args, 1) : len - 1;
    if (from < 0) return;
    if (from >= len) from = len - 1;
    for (int64_t i = from; i >= 0; --i)
        if (JS_StrictEquals(search, &store->slots[i])) return SetNumber(result, static_cast<double>(i));
}

// The callback methods, one frame with a per-method step.
enum class Walk { Every, Some, ForEach, Map, Filter };
const char* const kWalkNames[] = {"every", "some", "forEach", "map", "filter"};

// Calls the callback for element i; false when the method must stop (exception or refusal).
bool CallBack(const RValue* callback, ZVObjectBase* thisValue, ZVObjectBase* array, RValue* answer, int32_t count,
              RValue* leading, uint32_t i, const char* method) {
    RValue arguments[4];
    int32_t n = 0;
    for (; n < count; ++n) arguments[n] = leading[n];
    arguments[n++] = RValue_MakeReal(i);
    arguments[n] = RValue_MakeUndefined();
    arguments[n].obj = array;
    arguments[n++].kind = VALUE_OBJECT;
    RValue_InitUnset(answer);
    if (callback->Kind() != VALUE_OBJECT || !JS_HasCallEntry(callback->obj)) {
        JS_ThrowTypeError((std::string("Type error occurred in function called by Array.prototype.") + method).c_str());
        return false;
    }
    return JS_CallFunction(callback->obj, thisValue, answer, n, arguments) == 0;
}

// The element at i when it is still inside the store and not a hole (a callback may have shortened
// the array).
bool Element(ZVObjectBase* array, uint32_t i, RValue* copy) {
    ZVObjectBase* store = JS_ElementStore(array);
    if (store == nullptr || i >= static_cast<uint32_t>(store->slotCount) || store->slots[i].Kind() == VALUE_UNSET) return false;
    *copy = RValue_Retained(&store->slots[i]);
    return true;
}

void WalkArray(RValue* result, int32_t argc, RValue* args, ZVObjectBase* thisObject, Walk walk) {
    const char* method = kWalkNames[static_cast<int>(walk)];
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    if (argc < 1 || !JS_IsCallable(&args[0]))
        return JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + method).c_str());
    ZVObjectBase* thisValue = argc >= 2 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
    const uint32_t len = static_cast<uint32_t>(store->slotCount);
    RValue made;
    RValue_InitUnset(&made);
    if ((walk == Walk::Map || walk == Walk::Filter) && !NewArray(&made)) return;
    uint32_t kept = 0;
    bool decided = false;
    for (uint32_t i = 0; i < len && !decided; ++i) {
        RValue element;
        if (!Element(thisObject, i, &element)) {
            // map copies a hole as a hole (and so reaches the array's length).
            const RValue hole = RValue_MakeUnset();
            if (walk == Walk::Map) JS_ElementStore_Set(made.obj, i, &hole);
            continue;
        }
        RValue answer;
        const bool called = CallBack(&args[0], thisValue, thisObject, &answer, 1, &element, i, method);
        if (!called) {
            RValue_Release(&element);
            RValue_Release(&answer);
            RValue_Release(&made);
            return;
        }
        const bool truth = JS_ToBoolean(&answer);
        switch (walk) {
            case Walk::Every: decided = !truth; break;
            case Walk::Some: decided = truth; break;
            case Walk::ForEach: break;
            case Walk::Map:
            case Walk::Filter: break;
        }
        if (walk == Walk::Map) {
            const RValue index = RValue_MakeReal(i);
            answer.flags = kJSAttributesAssigned;
            JS_Array_PutElement(&made, &index, &answer);
        } else if (walk == Walk::Filter && truth) {
            RValue again;
            if (Element(thisObject, i, &again)) {
                const RValue index = RValue_MakeReal(kept++);
                again.flags = kJSAttributesAssigned;
                JS_Array_PutElement(&made, &index, &again);
                RValue_Release(&again);
            }
        }
        RValue_Release(&element);
        RValue_Release(&answer);
    }
    RValue_Release(result);
    switch (walk) {
        case Walk::Every: *result = RValue_MakeBool(!decided); break;
        case Walk::Some: *result = RValue_MakeBool(decided); break;
        case Walk::ForEach: *result = RValue_MakeUndefined(); break;
        case Walk::Map:
        case Walk::Filter: *result = made; break;
    }
}

JS_METHOD(Every) { WalkArray(result, argc, args, thisObject, Walk::Every); }
JS_METHOD(Some) { WalkArray(result, argc, args, thisObject, Walk::Some); }
JS_METHOD(ForEach) { WalkArray(result, argc, args, thisObject, Walk::ForEach); }
JS_METHOD(Map) { WalkArray(result, argc, args, thisObject, Walk::Map); }
JS_METHOD(Filter) { WalkArray(result, argc, args, thisObject, Walk::Filter); }

// reduce and reduceRight. Without an initial value the first element present (the last, from the
// right) starts the accumulator, holes before it skipped as every walk skips them; with none
// present a TypeError.
void Reduce(RValue* result, int32_t argc, RValue* args, ZVObjectBase* thisObject, bool right) {
    const char* method = right ? "reduceRight" : "reduce";
    ZVObjectBase* store = DirectStore(thisObject);
    if (store == nullptr) return;
    if (argc < 1 || !JS_IsCallable(&args[0]))
        return JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + method).c_str());
    const int64_t len = store->slotCount;
    RValue accumulator;
    int64_t i;
    if (argc >= 2) {
        accumulator = RValue_Retained(&args[1]);
        i = right ? len - 1 : 0;
    } else {
        int64_t first = right ? len - 1 : 0;
        while (first >= 0 && first < len && store->slots[first].Kind() == VALUE_UNSET) first += right ? -1 : 1;
        if (first < 0 || first >= len) return JS_ThrowNoMessage();
        accumulator = RValue_Retained(&store->slots[first]);
        i = right ? first - 1 : first + 1;
    }
    for (; right ? i >= 0 : i < len; i += right ? -1 : 1) {
        RValue pair[2];
        if (!Element(thisObject, static_cast<uint32_t>(i), &pair[1])) continue;
        pair[0] = accumulator;
        RValue answer;
        const bool called = CallBack(&args[0], nullptr, thisObject, &answer, 2, pair, static_cast<uint32_t>(i), method);
        RValue_Release(&pair[1]);
        RValue_Release(&accumulator);
        if (!called) {
            RValue_Release(&answer);
            return;
        }
        accumulator = answer;
    }
    if (accumulator.Kind() == VALUE_UNSET) RValue_SetUndefined(&accumulator);
    RValue_Release(result);
    *result = accumulator;
}

JS_METHOD(ReduceLeft) { Reduce(result, argc, args, thisObject, false); }
JS_METHOD(ReduceRight) { Reduce(result, argc, args, thisObject, true); }

JS_METHOD(IsArray) { F_JS_Array_IsArray(result, self, other, argc, args); }

const JSMethodRow kPrototypeMethods[] = {
    {"toString", ToString, 0},   {"toLocaleString", ToLocaleString, 0},
    {"concat", Concat, 1},       {"join", Join, 0},
    {"pop", Pop, 0},             {"push", Push, 1},
    {"reverse", Reverse, 0},     {"shift", Shift, 0},
    {"slice", Slice, 2},         {"sort", Sort, 1},
    {"splice", Splice, 2},       {"unshift", Unshift, 1},
    {"indexOf", IndexOf, 1},     {"lastIndexOf", LastIndexOf, 1},
    {"every", Every, 1},         {"some", Some, 1},
    {"forEach", ForEach, 1},     {"map", Map, 1},
    {"filter", Filter, 1},       {"reduce", ReduceLeft, 1},
    {"reduceRight", ReduceRight, 1},
};

}  // namespace

void JS_InitArray() {
    ZVObjectBase* prototype = JS_ArrayPrototype();
    prototype->AddString(kJSClass, "[[Array]]", 0);
    prototype->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    JS_DefineMethods(prototype, kPrototypeMethods);
    JS_ArrayLengthAccessor();
    ZVObjectBase* constructor = JS_NewRoutineFunction(F_JS_Array, 0, true);
    constructor->AddObject("isArray", JS_NewMethod(IsArray, 0), 0);
    JS_LinkConstructor(constructor, prototype, 0);
    JS_DefineGlobalObject("Array", constructor, 0);
}
