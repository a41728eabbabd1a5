// Array objects: an object of class "Array" whose slot 1 holds the element store (an object whose
// slot i is element i and whose slot count is the length), with a "length" accessor, and the
// Array constructor.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValue.h"

class ZVObjectBase;

// Element stores hold at most this many slots (16 bytes each: 1 GiB); longer lengths raise a
// RangeError instead of asking for memory no game could use.
constexpr uint32_t kJSMaxArrayLength = 1u << 26;

// The accessor holder that serves the length of every Array, kept by the Array prototype under
// "[[LengthAccessor]]" (made on first use; the runtime's start makes it, so that a saved game finds
// it there by name).
ZVObjectBase* JS_ArrayLengthAccessor();

// result becomes a new Array of length count, every element a hole (unset). False, with result
// untouched, when the store cannot be had (longer than kJSMaxArrayLength or out of memory).
bool JS_NewArray(RValue* result, int32_t count);
// The element at an index of an Array (undefined beyond its end, without the prototype chain), or a
// value-keyed entry of another object's map. True when result was filled; false for an Array and a
// key that is no index (a fraction, a negative number, a string): the key's text names a property.
bool JS_Array_GetElement(const RValue* array, const RValue* index, RValue* result);
// Stores an element of an Array (growing it; an index past the bound raises RangeError and stores
// nothing), or a value-keyed map entry of any other object or of a key that is no index.
void JS_Array_PutElement(const RValue* array, const RValue* index, const RValue* value);
// Makes the store hold index and stores a copy of value there as an ordinary element (flags 7,
// whatever the value's own flags); a gap before index becomes undefined elements. False, with RangeError
// "Unable to resize array" raised, when that would pass the bound or memory runs out; false without
// a raise for a non-Array.
bool JS_ElementStore_Set(ZVObjectBase* array, uint32_t index, const RValue* value);
// The same, the element then taking the given flags: unshift keeps a moved element's own.
bool JS_ElementStore_SetFlagged(ZVObjectBase* array, uint32_t index, const RValue* value, uint32_t flags);
// Sets an Array's length: elements at and past it go, new ones up to it are undefined. False
// (nothing changed) past the bound or out of memory.
bool JS_Array_SetLength(ZVObjectBase* array, uint32_t length);
// The definition hook of Arrays: index names (runs of digits below 2^32 - 1, the empty name as 0)
// are elements, other names and accessors go to the default hook.
int32_t JS_Array_DefineOwnProperty(ZVObjectBase* array, const char* name, const RValue* descriptor, int32_t throwFlag);

// The Array constructor (called or constructed alike) and Array.isArray.
BUILTIN(F_JS_Array);
BUILTIN(F_JS_Array_IsArray);
