// Arrays of script values: the packed index, read and write access with growth, copy-on-write,
// and the record of the last out-of-range access.
//
// Packed index:  index = row * 32000 + column   (truncating signed division splits it again,
//                so -1 is row 0, column -1)
//                0x80000000 (INT32_MIN) = no index: the whole value is meant.
//
// Arrays have a packed index and are copied on write.
#pragma once
#include <climits>
#include <cstdint>

#include "Files/Variable/RValue.h"

constexpr int32_t kArrayRowStride = 32000;
constexpr int32_t kArrayNoIndex = INT32_MIN;

inline int32_t ArrayIndex_Row(int32_t index) { return index / kArrayRowStride; }
inline int32_t ArrayIndex_Column(int32_t index) { return index % kArrayRowStride; }
inline int32_t ArrayIndex_Pack(int32_t row, int32_t column) { return row * kArrayRowStride + column; }

// The last out-of-range access. Reads and writes set it; the code that reports it (the push and
// pop instructions, array_get) reads it after the access. Nothing here clears it.
struct ArrayBoundsErrorRecord {
    bool pending;
    int32_t row;
    int32_t column;
    int32_t rowCount;   // 0 when there was no array
    int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayBoundsErrorRecord ArrayBoundsError;

// A new record: count 1, no rows, owned by owner. Null when memory runs out.
RValueArray* RValueArray_Create(RValue* owner);

// A one-level copy owned by newOwner (strings and nested arrays shared, their counts raised);
// the source loses one reference but is not freed here. Null for a null array.
RValueArray* RValueArray_Copy(RValueArray* array, RValue* newOwner);

// Exact growth: the row table to rowCount rows (new rows empty), a row to length elements (new
// elements the number 0). Nothing shrinks; false when memory runs out.
bool RValueArray_GrowRows(RValueArray* array, int32_t rowCount);
bool RValueArray_GrowRow(RValueArray* array, int32_t row, int32_t length);
// Whether a row's block holds one more element as it is: growth sizes a row's block for a
// power-of-two count of elements (below 2^26 of them, which no packed index reaches), so a row of
// n elements, n > 0, has room for another while n is not a power of two. An array filled in order
// appends there without the memory manager.
inline bool RValueArray_RowHasRoom(const RValueArrayRow& row) {
    const auto n = static_cast<uint32_t>(row.length);
    return n > 0 && (n & (n - 1)) != 0 && n < (uint32_t{1} << 26);
}

// The element for reading, or null when the value is not an array or the index lies outside.
// An unset value reports "ARRAY argument is unset".
RValue* RValue_ArrayElement(const RValue* value, int32_t index);

// The element for writing: makes the value an array of its own and grows it to hold the index
// (new elements are the number 0). Null for a negative row or column, or when memory runs out.
RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index);

// Copies source, or its element index, into result. False (result the number 0, and
// ArrayBoundsError set) when the element does not exist.
bool RValue_GetIndexed(RValue* result, RValue* source, int32_t index);

// Assigns source to target, or to element index of target (which becomes an array of its own).
void RValue_SetIndexed(RValue* target, const RValue* source, int32_t index);

// Stores source into element index of target's array, which the caller has made writable
// through target. Grows the array; a negative row or column stores nothing and sets
// ArrayBoundsError.
void Array_SetValue(RValue* target, const RValue* source, int32_t index);
