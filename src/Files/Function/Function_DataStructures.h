// The data-structure family: the index-taking helpers that other subsystems share with the ds_*
// built-ins, the grid accessor switch and the C-side functions that fill structures from engine
// code (networking, extensions).
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

// A new index of the list table (no lock: callers that need one hold DsMutex).
int32_t DsList_NewIndex();
// A new empty stack in the first free slot; -1 when memory ran out.
int32_t DsStack_Create();
// The tables for the debugger and the collector: count through the out-parameter.
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);

// True installs the checked handlers of ds_grid_set and ds_grid_get, false the unchecked ones
// (release mode).
void DsGrid_SetCheckedAccessors(bool checked);

// ---------------------------------------------------------------------------------------------
// C-side functions (the direct map adders and DsMap_Create are in Files/Support/DsMap.h). These go through the built-in handlers: index check, lock and marks as for scripts.
void DsMap_AddRealViaHandler(int32_t map, const char* key, double value);
void DsMap_AddIntViaHandler(int32_t map, const char* key, int32_t value);
void DsMap_AddInt64ViaHandler(int32_t map, const char* key, uint32_t low, uint32_t high);
void DsMap_AddPointerViaHandler(int32_t map, const char* key, void* pointer);
void DsMap_AddStringViaHandler(int32_t map, const char* key, const char* value);
void DsMap_AddListViaHandler(int32_t map, const char* key, int32_t list);
void DsMap_ClearViaHandler(int32_t map);
void DsMap_DestroyViaHandler(int32_t map);
// out (owned by the caller afterwards) receives ds_map_find_value's result: undefined when absent.
void DsMap_FindValueViaHandler(int32_t map, const char* key, RValue* out);
// ds_list_size and ds_list_find_value (out owned by the caller).
int32_t DsList_SizeViaHandler(int32_t list);
void DsList_FindValueViaHandler(int32_t list, int32_t position, RValue* out);

int32_t DsList_Create();
void DsList_AddReal(int32_t list, double value);
void DsList_AddInt(int32_t list, int32_t value);
void DsList_AddInt64(int32_t list, uint32_t low, uint32_t high);
void DsList_AddString(int32_t list, const char* value);
// Appends the map index and marks it, so the list owns the map.
void DsList_AddMapIndex(int32_t list, int32_t map);
void DsList_Clear(int32_t list);

// Checked (while DsCheckedAccess): an invalid index reports and gives null; a cell outside the
// grid prints the reading message and gives cell (0, 0) (PutCell: the writing message, nothing
// stored). Unchecked: no checks beyond what keeps memory safe.
RValue* DsGrid_CellAddress(int32_t grid, uint32_t x, uint32_t y);
void DsGrid_PutCell(int32_t grid, uint32_t x, uint32_t y, const RValue* value);
RValue* DsStack_Pop(int32_t stack);
// values[0] is the stack index; values 1 .. n - 1 are pushed in order.
void DsStack_PushValues(int32_t n, RValue** values);
