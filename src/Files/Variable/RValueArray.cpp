#include "Files/Variable/RValueArray.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Files/Support/ErrorReport.h"
#include "Platform/MemoryManager.h"

ArrayBoundsErrorRecord ArrayBoundsError;

namespace {

// The memory manager sizes blocks in 32 bits; larger requests are refused like a failed one.
constexpr uint64_t kLargestBlock = 0x7FFFFFFF;

// Growth is exact (no spare capacity); new rows are empty and new elements the number 0.
// Blocks are asked for in power-of-two sizes of elements, so filling an array element by element
// costs a copy only when the length passes a power of two: the memory manager hands back the same
// block while it is large enough. The visible length stays exactly what was written.
// RValueArray_RowHasRoom (the header) reads a row's room by this rule.
uint64_t RoundedBlockBytes(int32_t newLength, uint64_t elementBytes) {
    const uint64_t exact = static_cast<uint64_t>(newLength) * elementBytes;
    const uint64_t rounded = std::bit_ceil(static_cast<uint64_t>(newLength)) * elementBytes;
    return rounded > kLargestBlock ? exact : rounded;
}

bool GrowRows(RValueArray* array, int32_t rowCount) {
    if (rowCount <= array->rowCount) return true;
    const uint64_t bytes = RoundedBlockBytes(rowCount, sizeof(RValueArrayRow));
    if (bytes > kLargestBlock) return false;
    // Every row table was sized here, so it holds the rounded size of its count: only a larger one
    // takes a new block. Only the new rows are cleared, once, here.
    if (array->rows == nullptr || bytes > RoundedBlockBytes(array->rowCount, sizeof(RValueArrayRow))) {
        void* grown = MemoryManager::ReAllocUncleared(array->rows, static_cast<uint32_t>(bytes), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        array->rows = static_cast<RValueArrayRow*>(grown);
    }
    std::memset(static_cast<void*>(array->rows + array->rowCount), 0,
                static_cast<size_t>(rowCount - array->rowCount) * sizeof(RValueArrayRow));
    array->rowCount = rowCount;
    return true;
}

bool GrowRow(RValueArrayRow& row, int32_t length) {
    if (length <= row.length) return true;
    const uint64_t bytes = RoundedBlockBytes(length, sizeof(RValue));
    if (bytes > kLargestBlock) return false;
    // Every row was sized here, so its block holds the rounded size of its length: only a larger
    // one takes a new block. Only the new elements are cleared, once, here.
    if (row.items == nullptr || bytes > RoundedBlockBytes(row.length, sizeof(RValue))) {
        void* grown = MemoryManager::ReAllocUncleared(row.items, static_cast<uint32_t>(bytes), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        row.items = static_cast<RValue*>(grown);
    }
    std::memset(static_cast<void*>(row.items + row.length), 0, static_cast<size_t>(length - row.length) * sizeof(RValue));
    row.length = length;
    return true;
}

// Puts a retained value into an element slot that holds nothing; a shared array without an
// owner is owned by the slot.
void PlaceRetained(RValue* slot, const RValue& held) {
    *slot = held;
    if (held.Kind() == VALUE_ARRAY && held.arr != nullptr && held.arr->owner == nullptr) held.arr->owner = slot;
}

// Drops one reference of array as a value would (freeing it at 0).
void DropReference(RValueArray* array) {
    RValue holder;
    holder.arr = array;
    holder.flags = 0;
    holder.kind = VALUE_ARRAY;
    RValue_Release(&holder);
}

// Makes value's array writable through value: a holder that is neither the owner nor alone gets
// its own copy. False when memory runs out (the value keeps the shared array).
bool MakeWritable(RValue* value) {
    RValueArray* array = value->arr;
    if (array->owner == value || array->refCount == 1) {
        if (array->owner == nullptr) array->owner = value;
        return true;
    }
    RValueArray* copy = RValueArray_Copy(array, value);
    if (copy == nullptr) return false;
    value->arr = copy;
    return true;
}

void SetBoundsError(const RValueArray* array, int32_t row, int32_t column) {
    ArrayBoundsError.pending = true;
    ArrayBoundsError.row = row;
    ArrayBoundsError.column = column;
    ArrayBoundsError.rowCount = array != nullptr ? array->rowCount : 0;
    const bool rowExists = array != nullptr && row >= 0 && row < array->rowCount;
    ArrayBoundsError.rowLength = rowExists ? array->rows[row].length : -1;
}

RValue* ElementAt(const RValueArray* array, int32_t row, int32_t column) {
    if (array == nullptr || row < 0 || row >= array->rowCount || column < 0) return nullptr;
    const RValueArrayRow& r = array->rows[row];
    return column < r.length ? &r.items[column] : nullptr;
}

}  // namespace

bool RValueArray_GrowRows(RValueArray* array, int32_t rowCount) { return GrowRows(array, rowCount); }

bool RValueArray_GrowRow(RValueArray* array, int32_t row, int32_t length) {
    if (row < 0 || row >= array->rowCount) return false;
    return GrowRow(array->rows[row], length);
}

RValueArray* RValueArray_Create(RValue* owner) {
    RValueArray* array = static_cast<RValueArray*>(MM_ALLOC(sizeof(RValueArray), true));
    if (array == nullptr) return nullptr;
    array->refCount = 1;
    array->owner = owner;
    return array;
}

RValueArray* RValueArray_Copy(RValueArray* array, RValue* newOwner) {
    if (array == nullptr) return nullptr;
    RValueArray* copy = RValueArray_Create(newOwner);
    if (copy == nullptr) return nullptr;
    if (!GrowRows(copy, array->rowCount)) {
        MemoryManager::Free(copy);
        return nullptr;
    }
    for (int32_t r = 0; r < array->rowCount; ++r) {
        const RValueArrayRow& source = array->rows[r];
        RValueArrayRow& target = copy->rows[r];
        if (source.length <= 0 || !GrowRow(target, source.length)) continue;
        for (int32_t c = 0; c < source.length; ++c) PlaceRetained(&target.items[c], RValue_Retained(&source.items[c]));
    }
    DropReference(array);
    return copy;
}

RValue* RValue_ArrayElement(const RValue* value, int32_t index) {
    const uint32_t kind = value->Kind();
    if (kind == VALUE_UNSET) {
        ScriptError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != VALUE_ARRAY) return nullptr;
    return ElementAt(value->arr, ArrayIndex_Row(index), ArrayIndex_Column(index));
}

RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index) {
    const int32_t row = ArrayIndex_Row(index);
    const int32_t column = ArrayIndex_Column(index);
    if (value->Kind() != VALUE_ARRAY || value->arr == nullptr) {
        RValue_Release(value);
        value->flags = 0;
        value->kind = VALUE_ARRAY;
        value->arr = RValueArray_Create(value);
        if (value->arr == nullptr) return nullptr;
    } else if (!MakeWritable(value)) {
        return nullptr;
    }
    RValueArray* array = value->arr;
    if (row >= array->rowCount && !GrowRows(array, row + 1)) return nullptr;
    if (row < 0 || column < 0) return nullptr;
    RValueArrayRow& r = array->rows[row];
    if (column >= r.length && !GrowRow(r, column + 1)) return nullptr;
    return &r.items[column];
}

bool RValue_GetIndexed(RValue* result, RValue* source, int32_t index) {
    if (source->Kind() != VALUE_ARRAY) {
        if (index != kArrayNoIndex) ScriptError("trying to index a variable which is not an array");
        RValue_Copy(result, source);
        return true;
    }
    RValueArray* array = source->arr;
    if (array != nullptr && array->owner == nullptr) array->owner = source;
    if (index == kArrayNoIndex) {
        RValue_Copy(result, source);
        return true;
    }
    const int32_t row = ArrayIndex_Row(index);
    const int32_t column = ArrayIndex_Column(index);
    if (const RValue* element = ElementAt(array, row, column)) {
        RValue_Copy(result, element);
        return true;
    }
    SetBoundsError(array, row, column);
    RValue_SetReal(result, 0.0);
    return false;
}

void RValue_SetIndexed(RValue* target, const RValue* source, int32_t index) {
    if (index == kArrayNoIndex) {
        if (target->Kind() == VALUE_ARRAY && source->Kind() == VALUE_ARRAY && source->arr != nullptr &&
            source->arr->owner == nullptr)
            source->arr->owner = const_cast<RValue*>(source);
        RValue_Copy(target, source);
        return;
    }
    // Held aside: the source may be the target itself or live inside what the target holds.
    RValue held = RValue_Retained(source);
    if (target->Kind() != VALUE_ARRAY) {
        RValue_Release(target);
        target->kind = VALUE_ARRAY;
        target->arr = nullptr;
    }
    bool ready;
    if (target->arr == nullptr) {
        target->arr = RValueArray_Create(target);
        ready = target->arr != nullptr;
    } else {
        ready = MakeWritable(target);
    }
    if (ready) Array_SetValue(target, &held, index);
    RValue_Release(&held);
}

void Array_SetValue(RValue* target, const RValue* source, int32_t index) {
    RValueArray* array = target->Kind() == VALUE_ARRAY ? target->arr : nullptr;
    const int32_t row = ArrayIndex_Row(index);
    const int32_t column = ArrayIndex_Column(index);
    // Taken before growth: the source may be an element of this array, which growth moves.
    RValue held = RValue_Retained(source);
    if (array != nullptr && row >= array->rowCount) GrowRows(array, row + 1);
    if (array != nullptr && row >= 0 && row < array->rowCount && column >= array->rows[row].length)
        GrowRow(array->rows[row], column + 1);
    if (RValue* element = ElementAt(array, row, column)) {
        RValue_Release(element);
        PlaceRetained(element, held);
        return;
    }
    SetBoundsError(array, row, column);
    RValue_Release(&held);
}
