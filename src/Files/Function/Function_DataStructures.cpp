// The data-structure family: ds_set_precision, ds_exists, the tables other subsystems share and
// the registration of every ds_* built-in in its order. Each structure's built-ins live in a file
// of their own (Function_DsStack, _DsQueue, _DsList, _DsMap, _DsPriority, _DsGrid).
#include "Files/Function/Function_DataStructures.h"

#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_DsFamily.h"
#include "Files/Function/Function_Families.h"
#include "Files/Support/DsQueue.h"

using namespace ds_family;

// ---------------------------------------------------------------------------------------------
// Tables shared with other subsystems

int32_t DsList_NewIndex() { return g_DsLists.NewIndex(); }
int32_t DsStack_Create() { return CreateIn(g_DsStacks); }

CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsStacks.count;
    return g_DsStacks.items;
}
CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsQueues.count;
    return g_DsQueues.items;
}
CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsPriorities.count;
    return g_DsPriorities.items;
}

// ---------------------------------------------------------------------------------------------
// General

BUILTIN(F_DsSetPrecision) {
    (void)result, (void)argc;
    DsPrecision_Set(ZVGetReal(args, 0));
}

BUILTIN(F_DsExists) {
    (void)argc;
    const int32_t index = ZVGetInt32(args, 0), kind = ZVGetInt32(args, 1);
    RValue_SetReal(result, Ds_Exists(index, kind));
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {
// The interpreter passes whatever count the code gives, and the arguments sit on its value stack:
// a handler reading past them reads the caller's values or past the stack's end. So each handler
// of a fixed count runs only with that many arguments at least (fewer do nothing), and the three
// variable adders check their own counts.
constexpr BuiltinRow kDsBuiltins[] = {
    CheckedRow<F_DsSetPrecision, 1>("ds_set_precision"),
    CheckedRow<F_DsExists, 2>("ds_exists"),
    {"ds_stack_create", F_DsStackCreate, 0},
    CheckedRow<F_DsStackDestroy, 1>("ds_stack_destroy"),
    CheckedRow<F_DsStackClear, 1>("ds_stack_clear"),
    CheckedRow<F_DsStackCopy, 2>("ds_stack_copy"),
    CheckedRow<F_DsStackSize, 1>("ds_stack_size"),
    CheckedRow<F_DsStackEmpty, 1>("ds_stack_empty"),
    {"ds_stack_push", F_DsStackPush, -1, ArgCountRange(2)},
    CheckedRow<F_DsStackPop, 1>("ds_stack_pop"),
    CheckedRow<F_DsStackTop, 1>("ds_stack_top"),
    CheckedRow<F_DsStackWrite, 1>("ds_stack_write"),
    CheckedRow<F_DsStackRead, 2>("ds_stack_read", kReadTakesLegacyFlag),
    {"ds_queue_create", F_DsQueueCreate, 0},
    CheckedRow<F_DsQueueDestroy, 1>("ds_queue_destroy"),
    CheckedRow<F_DsQueueClear, 1>("ds_queue_clear"),
    CheckedRow<F_DsQueueCopy, 2>("ds_queue_copy"),
    CheckedRow<F_DsQueueSize, 1>("ds_queue_size"),
    CheckedRow<F_DsQueueEmpty, 1>("ds_queue_empty"),
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1, ArgCountRange(1)},  // the queue alone: enqueues nothing
    CheckedRow<F_DsQueueDequeue, 1>("ds_queue_dequeue"),
    CheckedRow<F_DsQueueHead, 1>("ds_queue_head"),
    CheckedRow<F_DsQueueTail, 1>("ds_queue_tail"),
    CheckedRow<F_DsQueueWrite, 1>("ds_queue_write"),
    CheckedRow<F_DsQueueRead, 2>("ds_queue_read", kReadTakesLegacyFlag),
    {"ds_list_create", F_DsListCreate, 0},
    CheckedRow<F_DsListDestroy, 1>("ds_list_destroy"),
    CheckedRow<F_DsListClear, 1>("ds_list_clear"),
    CheckedRow<F_DsListCopy, 2>("ds_list_copy"),
    CheckedRow<F_DsListSize, 1>("ds_list_size"),
    CheckedRow<F_DsListEmpty, 1>("ds_list_empty"),
    {"ds_list_add", F_DsListAdd, -1, ArgCountRange(2)},
    CheckedRow<F_DsListInsert, 3>("ds_list_insert"),
    CheckedRow<F_DsListReplace, 3>("ds_list_replace"),
    CheckedRow<F_DsListDelete, 2>("ds_list_delete"),
    CheckedRow<F_DsListFindIndex, 2>("ds_list_find_index"),
    CheckedRow<F_DsListFindValue, 2>("ds_list_find_value"),
    CheckedRow<F_DsListMarkAsList, 2>("ds_list_mark_as_list"),
    CheckedRow<F_DsListMarkAsMap, 2>("ds_list_mark_as_map"),
    CheckedRow<F_DsListSort, 2>("ds_list_sort"),
    CheckedRow<F_DsListShuffle, 1>("ds_list_shuffle"),
    CheckedRow<F_DsListWrite, 1>("ds_list_write"),
    CheckedRow<F_DsListRead, 2>("ds_list_read", kReadTakesLegacyFlag),
    CheckedRow<F_DsListSet, 3>("ds_list_set"),
    CheckedRow<F_DsListSetPost, 3>("ds_list_set_post"),
    CheckedRow<F_DsListSetPre, 3>("ds_list_set_pre"),
    {"ds_map_create", F_DsMapCreate, 0, ArgCounts({0, 1})},
    CheckedRow<F_DsMapDestroy, 1>("ds_map_destroy"),
    CheckedRow<F_DsMapClear, 1>("ds_map_clear"),
    CheckedRow<F_DsMapCopy, 2>("ds_map_copy"),
    CheckedRow<F_DsMapSize, 1>("ds_map_size"),
    CheckedRow<F_DsMapEmpty, 1>("ds_map_empty"),
    CheckedRow<F_DsMapAdd, 3>("ds_map_add"),
    CheckedRow<F_DsMapSet, 3>("ds_map_set"),
    CheckedRow<F_DsMapSetPre, 3>("ds_map_set_pre"),
    CheckedRow<F_DsMapSetPost, 3>("ds_map_set_post"),
    CheckedRow<F_DsMapAddList, 3>("ds_map_add_list"),
    CheckedRow<F_DsMapAddMap, 3>("ds_map_add_map"),
    CheckedRow<F_DsMapReplace, 3>("ds_map_replace"),
    CheckedRow<F_DsMapReplaceList, 3>("ds_map_replace_list"),
    CheckedRow<F_DsMapReplaceMap, 3>("ds_map_replace_map"),
    CheckedRow<F_DsMapDelete, 2>("ds_map_delete"),
    CheckedRow<F_DsMapExists, 2>("ds_map_exists"),
    CheckedRow<F_DsMapFindValue, 2>("ds_map_find_value"),
    CheckedRow<F_DsMapFindFirst, 1>("ds_map_find_first"),
    CheckedRow<F_DsMapFindLast, 1>("ds_map_find_last"),
    CheckedRow<F_DsMapFindNext, 2>("ds_map_find_next"),
    CheckedRow<F_DsMapFindPrevious, 2>("ds_map_find_previous"),
    CheckedRow<F_DsMapWrite, 1>("ds_map_write"),
    CheckedRow<F_DsMapRead, 2>("ds_map_read", kReadTakesLegacyFlag),
    CheckedRow<F_DsMapSecureSave, 2>("ds_map_secure_save"),
    CheckedRow<F_DsMapSecureLoad, 1>("ds_map_secure_load"),
    CheckedRow<F_DsMapSecureSaveBuffer, 2>("ds_map_secure_save_buffer"),
    CheckedRow<F_DsMapSecureLoadBuffer, 1>("ds_map_secure_load_buffer"),
    {"ds_priority_create", F_DsPriorityCreate, 0},
    CheckedRow<F_DsPriorityDestroy, 1>("ds_priority_destroy"),
    CheckedRow<F_DsPriorityClear, 1>("ds_priority_clear"),
    CheckedRow<F_DsPriorityCopy, 2>("ds_priority_copy"),
    CheckedRow<F_DsPrioritySize, 1>("ds_priority_size"),
    CheckedRow<F_DsPriorityEmpty, 1>("ds_priority_empty"),
    CheckedRow<F_DsPriorityAdd, 3>("ds_priority_add"),
    CheckedRow<F_DsPriorityChangePriority, 3>("ds_priority_change_priority"),
    CheckedRow<F_DsPriorityFindPriority, 2>("ds_priority_find_priority"),
    CheckedRow<F_DsPriorityDeleteValue, 2>("ds_priority_delete_value"),
    CheckedRow<F_DsPriorityDeleteMin, 1>("ds_priority_delete_min"),
    CheckedRow<F_DsPriorityFindMin, 1>("ds_priority_find_min"),
    CheckedRow<F_DsPriorityDeleteMax, 1>("ds_priority_delete_max"),
    CheckedRow<F_DsPriorityFindMax, 1>("ds_priority_find_max"),
    CheckedRow<F_DsPriorityWrite, 1>("ds_priority_write"),
    CheckedRow<F_DsPriorityRead, 2>("ds_priority_read", kReadTakesLegacyFlag),
    CheckedRow<F_DsGridCreate, 2>("ds_grid_create"),
    CheckedRow<F_DsGridDestroy, 1>("ds_grid_destroy"),
    CheckedRow<F_DsGridCopy, 2>("ds_grid_copy"),
    CheckedRow<F_DsGridResize, 3>("ds_grid_resize"),
    CheckedRow<F_DsGridWidth, 1>("ds_grid_width"),
    CheckedRow<F_DsGridHeight, 1>("ds_grid_height"),
    CheckedRow<F_DsGridClear, 2>("ds_grid_clear"),
    CheckedRow<F_DsGridSetChecked, kGridSetArgs>("ds_grid_set"),
    CheckedRow<F_DsGridSetPre, 4>("ds_grid_set_pre"),
    CheckedRow<F_DsGridSetPost, 4>("ds_grid_set_post"),
    CheckedRow<F_DsGridAdd, 4>("ds_grid_add"),
    CheckedRow<F_DsGridMultiply, 4>("ds_grid_multiply"),
    CheckedRow<F_DsGridSetRegion, 6>("ds_grid_set_region"),
    CheckedRow<F_DsGridAddRegion, 6>("ds_grid_add_region"),
    CheckedRow<F_DsGridMultiplyRegion, 6>("ds_grid_multiply_region"),
    CheckedRow<F_DsGridSetDisk, 5>("ds_grid_set_disk"),
    CheckedRow<F_DsGridAddDisk, 5>("ds_grid_add_disk"),
    CheckedRow<F_DsGridMultiplyDisk, 5>("ds_grid_multiply_disk"),
    CheckedRow<F_DsGridSetGridRegion, 8>("ds_grid_set_grid_region"),
    CheckedRow<F_DsGridAddGridRegion, 8>("ds_grid_add_grid_region"),
    CheckedRow<F_DsGridMultiplyGridRegion, 8>("ds_grid_multiply_grid_region"),
    CheckedRow<F_DsGridGetChecked, kGridGetArgs>("ds_grid_get"),
    CheckedRow<F_DsGridGetSum, 5>("ds_grid_get_sum"),
    CheckedRow<F_DsGridGetMax, 5>("ds_grid_get_max"),
    CheckedRow<F_DsGridGetMin, 5>("ds_grid_get_min"),
    CheckedRow<F_DsGridGetMean, 5>("ds_grid_get_mean"),
    CheckedRow<F_DsGridGetDiskSum, 4>("ds_grid_get_disk_sum"),
    CheckedRow<F_DsGridGetDiskMax, 4>("ds_grid_get_disk_max"),
    CheckedRow<F_DsGridGetDiskMin, 4>("ds_grid_get_disk_min"),
    CheckedRow<F_DsGridGetDiskMean, 4>("ds_grid_get_disk_mean"),
    CheckedRow<F_DsGridValueExists, 6>("ds_grid_value_exists"),
    CheckedRow<F_DsGridValueX, 6>("ds_grid_value_x"),
    CheckedRow<F_DsGridValueY, 6>("ds_grid_value_y"),
    CheckedRow<F_DsGridValueDiskExists, 5>("ds_grid_value_disk_exists"),
    CheckedRow<F_DsGridValueDiskX, 5>("ds_grid_value_disk_x"),
    CheckedRow<F_DsGridValueDiskY, 5>("ds_grid_value_disk_y"),
    CheckedRow<F_DsGridShuffle, 1>("ds_grid_shuffle"),
    CheckedRow<F_DsGridSort, 3>("ds_grid_sort"),
    CheckedRow<F_DsGridWrite, 1>("ds_grid_write"),
    CheckedRow<F_DsGridRead, 2>("ds_grid_read", kReadTakesLegacyFlag),
};
}  // namespace

void InitDsFunctions() { Code_AddFunctions(kDsBuiltins); }
