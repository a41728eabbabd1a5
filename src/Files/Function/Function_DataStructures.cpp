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
// The result is the slot's position in g_DsStacks, the table DsStack_GetTable hands out, so a
// stack made here is at once visible to whoever walks that table. Slots are reused: with 0 and 2
// taken and 1 free, the new stack gets 1, so an index kept after its stack was destroyed can come
// to name a newer one. Check for -1 before using the result as an index.
int32_t DsStack_Create() { return CreateIn(g_DsStacks); }

// Hands out the table itself rather than a copy: the array and the stacks in it still belong to
// g_DsStacks, so the caller must not free them. No lock is taken here, so a caller that can run
// beside code creating or destroying stacks has to keep that code out for as long as it uses the
// pointer. The count is written unconditionally, so the out-parameter must point at a real
// integer.
CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsStacks.count;
    // An entry's position is the index scripts use for that stack, so a walk from 0 to count - 1
    // yields the ids as well. Fetch the pointer and the count again after anything that may add a
    // stack, since they describe the table only as it was at this call.
    return g_DsStacks.items;
}
// Works on the queue table by the same rules as DsStack_GetTable: the array is borrowed, the count
// must have somewhere to go, and keeping other threads away is the caller's task.
CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsQueues.count;
    // Positions are queue indices and are numbered apart from the other tables, so entry 0 here
    // has nothing to do with stack 0 or priority queue 0.
    return g_DsQueues.items;
}
// The priority queue counterpart of DsStack_GetTable, with the same borrowed array and the same
// need to hold off changes during a walk. Its count belongs to this table alone and must not be
// used to bound a walk of the plain queues.
CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsPriorities.count;
    // Returned after the count is stored, so both come from one call; pairing this pointer with a
    // count from an earlier call could run past the entries or miss new ones.
    return g_DsPriorities.items;
}

// ---------------------------------------------------------------------------------------------
// General

BUILTIN(F_DsSetPrecision) {
    (void)result, (void)argc;
    // Reading argument 0 without looking at argc relies on the table row: CheckedRow with a
    // minimum of 1 keeps a call with no arguments from getting here. The result is left as the
    // caller prepared it, because this built-in has no value to give. The setting is not tied to
    // any one structure, as no index is taken.
    DsPrecision_Set(ZVGetReal(args, 0));
}

// The kind is needed because each family numbers its structures in its own table: index 0 can be a
// live stack and a live queue at the same time, and the index alone would not say which is meant.
// The row demands two arguments, so a call with only the index never reaches this body and sets no
// result here.
BUILTIN(F_DsExists) {
    (void)argc;
    // Two declarators in one statement are evaluated left to right, so the index is converted
    // before the kind. Written directly as arguments of Ds_Exists, the two conversions would have
    // no fixed order, and which of two bad arguments is dealt with first could differ between
    // compilers.
    const int32_t index = ZVGetInt32(args, 0), kind = ZVGetInt32(args, 1);
    // The answer goes back as a real, so a script sees a number even though the row's signature
    // describes it as a bool.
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
    CheckedRow<F_DsSetPrecision, 1>("ds_set_precision", "precision F"),
    CheckedRow<F_DsExists, 2>("ds_exists", "index I, kind number I -> bool"),
    {"ds_stack_create", "-> id", F_DsStackCreate, 0},
    CheckedRow<F_DsStackDestroy, 1>("ds_stack_destroy", "stack I"),
    CheckedRow<F_DsStackClear, 1>("ds_stack_clear", "stack I"),
    CheckedRow<F_DsStackCopy, 2>("ds_stack_copy", "destination stack I, source stack I"),
    CheckedRow<F_DsStackSize, 1>("ds_stack_size", "stack I -> real"),
    CheckedRow<F_DsStackEmpty, 1>("ds_stack_empty", "stack I -> bool"),
    {"ds_stack_push", "stack I, value V, ...", F_DsStackPush, -1, ArgCountRange(2)},
    CheckedRow<F_DsStackPop, 1>("ds_stack_pop", "stack I -> value"),
    CheckedRow<F_DsStackTop, 1>("ds_stack_top", "stack I -> value"),
    CheckedRow<F_DsStackWrite, 1>("ds_stack_write", "stack I -> string"),
    CheckedRow<F_DsStackRead, 2>("ds_stack_read", "stack I, text S, [legacy flag I]", kReadTakesLegacyFlag),
    {"ds_queue_create", "-> id", F_DsQueueCreate, 0},
    CheckedRow<F_DsQueueDestroy, 1>("ds_queue_destroy", "queue I"),
    CheckedRow<F_DsQueueClear, 1>("ds_queue_clear", "queue I"),
    CheckedRow<F_DsQueueCopy, 2>("ds_queue_copy", "destination queue I, source queue I"),
    CheckedRow<F_DsQueueSize, 1>("ds_queue_size", "queue I -> real"),
    CheckedRow<F_DsQueueEmpty, 1>("ds_queue_empty", "queue I -> bool"),
    {"ds_queue_enqueue", "queue I, [value V], ...", F_DsQueueEnqueue, -1, ArgCountRange(1)},  // the queue alone: enqueues nothing
    CheckedRow<F_DsQueueDequeue, 1>("ds_queue_dequeue", "queue I -> value"),
    CheckedRow<F_DsQueueHead, 1>("ds_queue_head", "queue I -> value"),
    CheckedRow<F_DsQueueTail, 1>("ds_queue_tail", "queue I -> value"),
    CheckedRow<F_DsQueueWrite, 1>("ds_queue_write", "queue I -> string"),
    CheckedRow<F_DsQueueRead, 2>("ds_queue_read", "queue I, text S, [legacy flag I]", kReadTakesLegacyFlag),
    {"ds_list_create", "-> id", F_DsListCreate, 0},
    CheckedRow<F_DsListDestroy, 1>("ds_list_destroy", "list I"),
    CheckedRow<F_DsListClear, 1>("ds_list_clear", "list I"),
    CheckedRow<F_DsListCopy, 2>("ds_list_copy", "destination list I, source list I"),
    CheckedRow<F_DsListSize, 1>("ds_list_size", "list I -> real"),
    CheckedRow<F_DsListEmpty, 1>("ds_list_empty", "list I -> bool"),
    {"ds_list_add", "list I, value V, ...", F_DsListAdd, -1, ArgCountRange(2)},
    CheckedRow<F_DsListInsert, 3>("ds_list_insert", "list I, position I, value V"),
    CheckedRow<F_DsListReplace, 3>("ds_list_replace", "list I, position I, value V"),
    CheckedRow<F_DsListDelete, 2>("ds_list_delete", "list I, position I"),
    CheckedRow<F_DsListFindIndex, 2>("ds_list_find_index", "list I, value V -> real"),
    CheckedRow<F_DsListFindValue, 2>("ds_list_find_value", "list I, position I -> value"),
    CheckedRow<F_DsListMarkAsList, 2>("ds_list_mark_as_list", "list I, position I -> value"),
    CheckedRow<F_DsListMarkAsMap, 2>("ds_list_mark_as_map", "list I, position I -> value"),
    CheckedRow<F_DsListSort, 2>("ds_list_sort", "list I, ascending B"),
    CheckedRow<F_DsListShuffle, 1>("ds_list_shuffle", "list I"),
    CheckedRow<F_DsListWrite, 1>("ds_list_write", "list I -> string"),
    CheckedRow<F_DsListRead, 2>("ds_list_read", "list I, text S, [legacy flag I]", kReadTakesLegacyFlag),
    CheckedRow<F_DsListSet, 3>("ds_list_set", "list I, position I, value V"),
    CheckedRow<F_DsListSetPost, 3>("ds_list_set_post", "list I, position I, value V -> value"),
    CheckedRow<F_DsListSetPre, 3>("ds_list_set_pre", "list I, position I, value V -> value"),
    {"ds_map_create", "[buckets I] -> id", F_DsMapCreate, 0, ArgCounts({0, 1})},
    CheckedRow<F_DsMapDestroy, 1>("ds_map_destroy", "map I"),
    CheckedRow<F_DsMapClear, 1>("ds_map_clear", "map I"),
    CheckedRow<F_DsMapCopy, 2>("ds_map_copy", "destination map I, source map I"),
    CheckedRow<F_DsMapSize, 1>("ds_map_size", "map I -> real"),
    CheckedRow<F_DsMapEmpty, 1>("ds_map_empty", "map I -> bool"),
    CheckedRow<F_DsMapAdd, 3>("ds_map_add", "map I, key V, value V -> bool"),
    CheckedRow<F_DsMapSet, 3>("ds_map_set", "map I, key V, value V"),
    CheckedRow<F_DsMapSetPre, 3>("ds_map_set_pre", "map I, key V, value V -> value"),
    CheckedRow<F_DsMapSetPost, 3>("ds_map_set_post", "map I, key V, value V -> value"),
    CheckedRow<F_DsMapAddList, 3>("ds_map_add_list", "map I, key V, list index I -> bool"),
    CheckedRow<F_DsMapAddMap, 3>("ds_map_add_map", "map I, key V, map index I -> bool"),
    CheckedRow<F_DsMapReplace, 3>("ds_map_replace", "map I, key V, value V -> bool"),
    CheckedRow<F_DsMapReplaceList, 3>("ds_map_replace_list", "map I, key V, list index I -> bool"),
    CheckedRow<F_DsMapReplaceMap, 3>("ds_map_replace_map", "map I, key V, map index I -> bool"),
    CheckedRow<F_DsMapDelete, 2>("ds_map_delete", "map I, key V"),
    CheckedRow<F_DsMapExists, 2>("ds_map_exists", "map I, key V -> bool"),
    CheckedRow<F_DsMapFindValue, 2>("ds_map_find_value", "map I, key V -> value"),
    CheckedRow<F_DsMapFindFirst, 1>("ds_map_find_first", "map I -> value"),
    CheckedRow<F_DsMapFindLast, 1>("ds_map_find_last", "map I -> value"),
    CheckedRow<F_DsMapFindNext, 2>("ds_map_find_next", "map I, key V -> value"),
    CheckedRow<F_DsMapFindPrevious, 2>("ds_map_find_previous", "map I, key V -> value"),
    CheckedRow<F_DsMapWrite, 1>("ds_map_write", "map I -> string"),
    CheckedRow<F_DsMapRead, 2>("ds_map_read", "map I, text S, [legacy flag I]", kReadTakesLegacyFlag),
    CheckedRow<F_DsMapSecureSave, 2>("ds_map_secure_save", "map index I, file name S"),
    CheckedRow<F_DsMapSecureLoad, 1>("ds_map_secure_load", "file name S -> id"),
    CheckedRow<F_DsMapSecureSaveBuffer, 2>("ds_map_secure_save_buffer", "map index I, buffer index I -> real"),
    CheckedRow<F_DsMapSecureLoadBuffer, 1>("ds_map_secure_load_buffer", "buffer index I -> id"),
    {"ds_priority_create", "-> id", F_DsPriorityCreate, 0},
    CheckedRow<F_DsPriorityDestroy, 1>("ds_priority_destroy", "priority queue I"),
    CheckedRow<F_DsPriorityClear, 1>("ds_priority_clear", "priority queue I"),
    CheckedRow<F_DsPriorityCopy, 2>("ds_priority_copy", "destination I, source I"),
    CheckedRow<F_DsPrioritySize, 1>("ds_priority_size", "priority queue I -> real"),
    CheckedRow<F_DsPriorityEmpty, 1>("ds_priority_empty", "priority queue I -> bool"),
    CheckedRow<F_DsPriorityAdd, 3>("ds_priority_add", "priority queue I, value V, priority V"),
    CheckedRow<F_DsPriorityChangePriority, 3>("ds_priority_change_priority", "priority queue I, value V, priority V"),
    CheckedRow<F_DsPriorityFindPriority, 2>("ds_priority_find_priority", "priority queue I, value V -> value"),
    CheckedRow<F_DsPriorityDeleteValue, 2>("ds_priority_delete_value", "priority queue I, value V"),
    CheckedRow<F_DsPriorityDeleteMin, 1>("ds_priority_delete_min", "priority queue I -> value"),
    CheckedRow<F_DsPriorityFindMin, 1>("ds_priority_find_min", "priority queue I -> value"),
    CheckedRow<F_DsPriorityDeleteMax, 1>("ds_priority_delete_max", "priority queue I -> value"),
    CheckedRow<F_DsPriorityFindMax, 1>("ds_priority_find_max", "priority queue I -> value"),
    CheckedRow<F_DsPriorityWrite, 1>("ds_priority_write", "priority queue I -> string"),
    CheckedRow<F_DsPriorityRead, 2>("ds_priority_read", "priority queue I, text S, [legacy flag B]", kReadTakesLegacyFlag),
    CheckedRow<F_DsGridCreate, 2>("ds_grid_create", "width I, height I -> id"),
    CheckedRow<F_DsGridDestroy, 1>("ds_grid_destroy", "grid I"),
    CheckedRow<F_DsGridCopy, 2>("ds_grid_copy", "destination grid I, source grid I"),
    CheckedRow<F_DsGridResize, 3>("ds_grid_resize", "grid I, width I, height I"),
    CheckedRow<F_DsGridWidth, 1>("ds_grid_width", "grid I -> real"),
    CheckedRow<F_DsGridHeight, 1>("ds_grid_height", "grid I -> real"),
    CheckedRow<F_DsGridClear, 2>("ds_grid_clear", "grid I, value V"),
    CheckedRow<F_DsGridSetChecked, kGridSetArgs>("ds_grid_set", "grid I, x I, y I, value V"),
    CheckedRow<F_DsGridSetPre, 4>("ds_grid_set_pre", "grid I, x I, y I, value V -> value"),
    CheckedRow<F_DsGridSetPost, 4>("ds_grid_set_post", "grid I, x I, y I, value V -> value"),
    CheckedRow<F_DsGridAdd, 4>("ds_grid_add", "grid I, x I, y I, value V"),
    CheckedRow<F_DsGridMultiply, 4>("ds_grid_multiply", "grid I, x I, y I, value V"),
    CheckedRow<F_DsGridSetRegion, 6>("ds_grid_set_region", "grid I, x1 I, y1 I, x2 I, y2 I, value V"),
    CheckedRow<F_DsGridAddRegion, 6>("ds_grid_add_region", "grid I, x1 I, y1 I, x2 I, y2 I, value V"),
    CheckedRow<F_DsGridMultiplyRegion, 6>("ds_grid_multiply_region", "grid I, x1 I, y1 I, x2 I, y2 I, value V"),
    CheckedRow<F_DsGridSetDisk, 5>("ds_grid_set_disk", "grid I, xm F, ym F, r F, value V"),
    CheckedRow<F_DsGridAddDisk, 5>("ds_grid_add_disk", "grid I, xm F, ym F, r F, value V"),
    CheckedRow<F_DsGridMultiplyDisk, 5>("ds_grid_multiply_disk", "grid I, xm F, ym F, r F, value V"),
    CheckedRow<F_DsGridSetGridRegion, 8>("ds_grid_set_grid_region", "grid I, source grid I, x1 I, y1 I, x2 I, y2 I, xpos I, ypos I"),
    CheckedRow<F_DsGridAddGridRegion, 8>("ds_grid_add_grid_region", "grid I, source grid I, x1 I, y1 I, x2 I, y2 I, xpos I, ypos I"),
    CheckedRow<F_DsGridMultiplyGridRegion, 8>("ds_grid_multiply_grid_region", "grid I, source grid I, x1 I, y1 I, x2 I, y2 I, xpos I, ypos I"),
    CheckedRow<F_DsGridGetChecked, kGridGetArgs>("ds_grid_get", "grid I, x I, y I -> value"),
    CheckedRow<F_DsGridGetSum, 5>("ds_grid_get_sum", "grid I, x1 I, y1 I, x2 I, y2 I -> real"),
    CheckedRow<F_DsGridGetMax, 5>("ds_grid_get_max", "grid I, x1 I, y1 I, x2 I, y2 I -> value"),
    CheckedRow<F_DsGridGetMin, 5>("ds_grid_get_min", "grid I, x1 I, y1 I, x2 I, y2 I -> value"),
    CheckedRow<F_DsGridGetMean, 5>("ds_grid_get_mean", "grid I, x1 I, y1 I, x2 I, y2 I -> real"),
    CheckedRow<F_DsGridGetDiskSum, 4>("ds_grid_get_disk_sum", "grid I, xm F, ym F, r F -> real"),
    CheckedRow<F_DsGridGetDiskMax, 4>("ds_grid_get_disk_max", "grid I, xm F, ym F, r F -> value"),
    CheckedRow<F_DsGridGetDiskMin, 4>("ds_grid_get_disk_min", "grid I, xm F, ym F, r F -> value"),
    CheckedRow<F_DsGridGetDiskMean, 4>("ds_grid_get_disk_mean", "grid I, xm F, ym F, r F -> real"),
    CheckedRow<F_DsGridValueExists, 6>("ds_grid_value_exists", "grid I, x1 I, y1 I, x2 I, y2 I, value V -> bool"),
    CheckedRow<F_DsGridValueX, 6>("ds_grid_value_x", "grid I, x1 I, y1 I, x2 I, y2 I, value V -> real"),
    CheckedRow<F_DsGridValueY, 6>("ds_grid_value_y", "grid I, x1 I, y1 I, x2 I, y2 I, value V -> real"),
    CheckedRow<F_DsGridValueDiskExists, 5>("ds_grid_value_disk_exists", "grid I, xm F, ym F, r F, value V -> bool"),
    CheckedRow<F_DsGridValueDiskX, 5>("ds_grid_value_disk_x", "grid I, xm F, ym F, r F, value V -> real"),
    CheckedRow<F_DsGridValueDiskY, 5>("ds_grid_value_disk_y", "grid I, xm F, ym F, r F, value V -> real"),
    CheckedRow<F_DsGridShuffle, 1>("ds_grid_shuffle", "grid I"),
    CheckedRow<F_DsGridSort, 3>("ds_grid_sort", "grid I, column I, ascending B"),
    CheckedRow<F_DsGridWrite, 1>("ds_grid_write", "grid I -> string"),
    CheckedRow<F_DsGridRead, 2>("ds_grid_read", "grid I, text S, [legacy flag I]", kReadTakesLegacyFlag),
};
}  // namespace

// The row count comes from the array's type, so adding a built-in takes just a new row; its
// position matters, as the rows are registered in a set order. Give CheckedRow the highest
// argument index the handler reads plus one: F_DsExists reads 0 and 1, hence 2, and
// ds_grid_set_region, with 6, does nothing when called with 5. The rows for ds_grid_set and
// ds_grid_get name the checked handlers, so that is what registration starts with;
// DsGrid_SetCheckedAccessors is the switch between them and the unchecked ones.
void InitDsFunctions() { Code_AddFunctions(kDsBuiltins); }
