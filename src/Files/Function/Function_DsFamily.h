// What the files of the data-structure family share: the index lookups, creation and destruction
// in the tables, copies out of a container, and the declarations of every handler for the
// registration table. Not for other callers: they use Function_DataStructures.h.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace ds_family {

constexpr uint32_t kMarkFreeBits = 0x00FFFFFF;  // what a value copied out of a container keeps

// The counts of the grid accessors, whose handlers the release mode swaps after registration.
constexpr int32_t kGridGetArgs = 3;
constexpr int32_t kGridSetArgs = 4;
// A _read built-in takes a legacy flag as an optional third argument (LegacyFlagInt).
constexpr BuiltinArgCounts kReadTakesLegacyFlag = ArgCounts({2, 3});

// The container of a script index, or null after the index error.
template <class T>
T* Lookup(DsTable<T>& table, const RValue* args, int32_t at) {
    T* item = table.Get(ZVGetInt32(args, at));
    if (item == nullptr) ErrorReport(kDsNoSuchIndex, false);
    return item;
}

// The variable adders' lookup: the container of args[0] for a call of at least fewest arguments;
// a call of fewer (no index, or no value to add) gets the index error and null, as a bad index does.
template <class T>
T* LookupGiven(DsTable<T>& table, int32_t argc, const RValue* args, int32_t fewest) {
    if (argc >= fewest) return Lookup(table, args, 0);
    ErrorReport(kDsNoSuchIndex, false);
    return nullptr;
}

// Creates an empty container in the first free slot of its table.
template <class T>
int32_t CreateIn(DsTable<T>& table) {
    T* item = MM_New<T>(__FILE__, __LINE__);
    if (item == nullptr) return -1;
    const int32_t index = table.Add(item);
    if (index < 0) MM_Delete(item);
    return index;
}

// Lists and maps pass over an empty slot silently; only an index outside the table reports.
template <class T>
inline void DestroyQuietly(DsTable<T>& table, int32_t index) {
    if (index < 0 || index >= table.count) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    table.Free(index);
}

// Stacks, queues, priorities and grids report an empty slot too.
template <class T>
inline void DestroyChecked(DsTable<T>& table, const RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    if (table.Get(index) == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    table.Free(index);
}

// Copy of a stored value into a script result, without nested-structure marks.
inline void CopyOut(RValue* result, const RValue* stored) {
    RValue_Copy(result, stored);
    result->kind &= kMarkFreeBits;
}

inline void CopyOrUndefined(RValue* result, const RValue* stored) {
    if (stored != nullptr)
        RValue_Copy(result, stored);
    else
        RValue_SetUndefined(result);
}

// The hex text of a container as the string result. The script objects it could not keep (they
// read back as undefined) are said once, as game_save says what it cannot keep.
template <class T>
inline void WriteResult(RValue* result, const T* item, const char* builtin) {
    char* text = nullptr;
    const int32_t unkept = item->WriteToString(&text);
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
    if (unkept > 0)
        DebugConsole->Output(
            "WARNING: %s cannot keep %d script object(s) (structures, arrays, functions); they read back as "
            "undefined\n",
            builtin, unkept);
}

// The text of a _read built-in: a string, or null after the string reader's report.
inline const char* ReadText(const RValue* args) {
    if (args[1].Kind() == VALUE_STRING) return RValue_GetStringText(&args[1]);
    return ZVGetString(args, 1);
}

inline bool LegacyFlagInt(int32_t argc, const RValue* args) { return argc == 3 && ZVGetInt32(args, 2) > 0; }

// An int64 value from its two halves, as the C-side adders take it.
inline RValue Int64Of(uint32_t low, uint32_t high) {
    return RValue_MakeInt64(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
}

}  // namespace ds_family

// Every handler of the family, in registration order.
BUILTIN(F_DsSetPrecision);
BUILTIN(F_DsExists);
BUILTIN(F_DsStackCreate);
BUILTIN(F_DsStackDestroy);
BUILTIN(F_DsStackClear);
BUILTIN(F_DsStackCopy);
BUILTIN(F_DsStackSize);
BUILTIN(F_DsStackEmpty);
BUILTIN(F_DsStackPush);
BUILTIN(F_DsStackPop);
BUILTIN(F_DsStackTop);
BUILTIN(F_DsStackWrite);
BUILTIN(F_DsStackRead);
BUILTIN(F_DsQueueCreate);
BUILTIN(F_DsQueueDestroy);
BUILTIN(F_DsQueueClear);
BUILTIN(F_DsQueueCopy);
BUILTIN(F_DsQueueSize);
BUILTIN(F_DsQueueEmpty);
BUILTIN(F_DsQueueEnqueue);
BUILTIN(F_DsQueueDequeue);
BUILTIN(F_DsQueueHead);
BUILTIN(F_DsQueueTail);
BUILTIN(F_DsQueueWrite);
BUILTIN(F_DsQueueRead);
BUILTIN(F_DsListCreate);
BUILTIN(F_DsListDestroy);
BUILTIN(F_DsListClear);
BUILTIN(F_DsListCopy);
BUILTIN(F_DsListSize);
BUILTIN(F_DsListEmpty);
BUILTIN(F_DsListAdd);
BUILTIN(F_DsListInsert);
BUILTIN(F_DsListReplace);
BUILTIN(F_DsListDelete);
BUILTIN(F_DsListFindIndex);
BUILTIN(F_DsListFindValue);
BUILTIN(F_DsListMarkAsList);
BUILTIN(F_DsListMarkAsMap);
BUILTIN(F_DsListSort);
BUILTIN(F_DsListShuffle);
BUILTIN(F_DsListWrite);
BUILTIN(F_DsListRead);
BUILTIN(F_DsListSet);
BUILTIN(F_DsListSetPost);
BUILTIN(F_DsListSetPre);
BUILTIN(F_DsMapCreate);
BUILTIN(F_DsMapDestroy);
BUILTIN(F_DsMapClear);
BUILTIN(F_DsMapCopy);
BUILTIN(F_DsMapSize);
BUILTIN(F_DsMapEmpty);
BUILTIN(F_DsMapAdd);
BUILTIN(F_DsMapSet);
BUILTIN(F_DsMapSetPre);
BUILTIN(F_DsMapSetPost);
BUILTIN(F_DsMapAddList);
BUILTIN(F_DsMapAddMap);
BUILTIN(F_DsMapReplace);
BUILTIN(F_DsMapReplaceList);
BUILTIN(F_DsMapReplaceMap);
BUILTIN(F_DsMapDelete);
BUILTIN(F_DsMapExists);
BUILTIN(F_DsMapFindValue);
BUILTIN(F_DsMapFindFirst);
BUILTIN(F_DsMapFindLast);
BUILTIN(F_DsMapFindNext);
BUILTIN(F_DsMapFindPrevious);
BUILTIN(F_DsMapWrite);
BUILTIN(F_DsMapRead);
BUILTIN(F_DsMapSecureSave);
BUILTIN(F_DsMapSecureLoad);
BUILTIN(F_DsMapSecureSaveBuffer);
BUILTIN(F_DsMapSecureLoadBuffer);
BUILTIN(F_DsPriorityCreate);
BUILTIN(F_DsPriorityDestroy);
BUILTIN(F_DsPriorityClear);
BUILTIN(F_DsPriorityCopy);
BUILTIN(F_DsPrioritySize);
BUILTIN(F_DsPriorityEmpty);
BUILTIN(F_DsPriorityAdd);
BUILTIN(F_DsPriorityChangePriority);
BUILTIN(F_DsPriorityFindPriority);
BUILTIN(F_DsPriorityDeleteValue);
BUILTIN(F_DsPriorityDeleteMin);
BUILTIN(F_DsPriorityFindMin);
BUILTIN(F_DsPriorityDeleteMax);
BUILTIN(F_DsPriorityFindMax);
BUILTIN(F_DsPriorityWrite);
BUILTIN(F_DsPriorityRead);
BUILTIN(F_DsGridCreate);
BUILTIN(F_DsGridDestroy);
BUILTIN(F_DsGridCopy);
BUILTIN(F_DsGridResize);
BUILTIN(F_DsGridWidth);
BUILTIN(F_DsGridHeight);
BUILTIN(F_DsGridClear);
BUILTIN(F_DsGridSetChecked);
BUILTIN(F_DsGridSetPre);
BUILTIN(F_DsGridSetPost);
BUILTIN(F_DsGridAdd);
BUILTIN(F_DsGridMultiply);
BUILTIN(F_DsGridSetRegion);
BUILTIN(F_DsGridAddRegion);
BUILTIN(F_DsGridMultiplyRegion);
BUILTIN(F_DsGridSetDisk);
BUILTIN(F_DsGridAddDisk);
BUILTIN(F_DsGridMultiplyDisk);
BUILTIN(F_DsGridSetGridRegion);
BUILTIN(F_DsGridAddGridRegion);
BUILTIN(F_DsGridMultiplyGridRegion);
BUILTIN(F_DsGridGetChecked);
BUILTIN(F_DsGridGetSum);
BUILTIN(F_DsGridGetMax);
BUILTIN(F_DsGridGetMin);
BUILTIN(F_DsGridGetMean);
BUILTIN(F_DsGridGetDiskSum);
BUILTIN(F_DsGridGetDiskMax);
BUILTIN(F_DsGridGetDiskMin);
BUILTIN(F_DsGridGetDiskMean);
BUILTIN(F_DsGridValueExists);
BUILTIN(F_DsGridValueX);
BUILTIN(F_DsGridValueY);
BUILTIN(F_DsGridValueDiskExists);
BUILTIN(F_DsGridValueDiskX);
BUILTIN(F_DsGridValueDiskY);
BUILTIN(F_DsGridShuffle);
BUILTIN(F_DsGridSort);
BUILTIN(F_DsGridWrite);
BUILTIN(F_DsGridRead);
