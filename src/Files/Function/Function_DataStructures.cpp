// The data-structure family: ds_set_precision, ds_exists and the stack, queue, list, map,
// priority and grid built-ins, the grid accessor switch and the C-side functions.
#include "Files/Function/Function_DataStructures.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/Console.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/SecureMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

#define DS_ARGS RValue *result, CInstance *, CInstance *, int32_t argc, RValue *args

namespace {

constexpr uint32_t kMarkFreeBits = 0x00FFFFFF;  // what a value copied out of a container keeps

// The container of a script index, or null after the index error.
template <class T>
T* Lookup(DsTable<T>& table, const RValue* args, int32_t at) {
    T* item = table.Get(ZVGetInt32(args, at));
    if (item == nullptr) ErrorReport(kDsNoSuchIndex, false);
    return item;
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
void DestroyQuietly(DsTable<T>& table, int32_t index) {
    if (index < 0 || index >= table.count) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    table.Free(index);
}

// Stacks, queues, priorities and grids report an empty slot too.
template <class T>
void DestroyChecked(DsTable<T>& table, const RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    if (table.Get(index) == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    table.Free(index);
}

// Copy of a stored value into a script result, without nested-structure marks.
void CopyOut(RValue* result, const RValue* stored) {
    RValue_Copy(result, stored);
    result->kind &= kMarkFreeBits;
}

void CopyOrUndefined(RValue* result, const RValue* stored) {
    if (stored != nullptr)
        RValue_Copy(result, stored);
    else
        RValue_SetUndefined(result);
}

// The hex text of a container as the string result.
template <class T>
void WriteResult(RValue* result, const T* item) {
    char* text = nullptr;
    item->WriteToString(&text);
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

// The text of a _read built-in: a string, or null after the string reader's report.
const char* ReadText(const RValue* args) {
    if (args[1].Kind() == VALUE_STRING) return RValue_GetStringText(&args[1]);
    return ZVGetString(args, 1);
}

bool LegacyFlagInt(int32_t argc, const RValue* args) { return argc == 3 && ZVGetInt32(args, 2) > 0; }

}  // namespace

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

void F_DsSetPrecision(DS_ARGS) {
    (void)result, (void)argc;
    DsPrecision_Set(ZVGetReal(args, 0));
}

void F_DsExists(DS_ARGS) {
    (void)argc;
    RValue_SetReal(result, Ds_Exists(ZVGetInt32(args, 0), ZVGetInt32(args, 1)));
}

// ---------------------------------------------------------------------------------------------
// Stacks

void F_DsStackCreate(DS_ARGS) {
    (void)argc, (void)args;
    RValue_SetReal(result, DsStack_Create());
}
void F_DsStackDestroy(DS_ARGS) {
    (void)result, (void)argc;
    DestroyChecked(g_DsStacks, args);
}
void F_DsStackClear(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) stack->Clear();
}
void F_DsStackCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Stack* destination = Lookup(g_DsStacks, args, 0);
    if (destination == nullptr) return;
    if (CDS_Stack* source = Lookup(g_DsStacks, args, 1)) destination->Copy(source);
}
void F_DsStackSize(DS_ARGS) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) RValue_SetReal(result, stack->Size());
}
void F_DsStackEmpty(DS_ARGS) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) RValue_SetReal(result, stack->IsEmpty() ? 1 : 0);
}
void F_DsStackPush(DS_ARGS) {
    (void)result;
    CDS_Stack* stack = argc >= 2 ? g_DsStacks.Get(ZVGetInt32(args, 0)) : nullptr;
    if (stack == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}
void F_DsStackPop(DS_ARGS) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) CopyOrUndefined(result, stack->Pop());
}
void F_DsStackTop(DS_ARGS) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) CopyOrUndefined(result, stack->Top());
}
void F_DsStackWrite(DS_ARGS) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) WriteResult(result, stack);
}
void F_DsStackRead(DS_ARGS) {
    (void)result;
    CDS_Stack* stack = Lookup(g_DsStacks, args, 0);
    if (stack == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) stack->ReadFromString(text, LegacyFlagInt(argc, args));
}

// ---------------------------------------------------------------------------------------------
// Queues

void F_DsQueueCreate(DS_ARGS) {
    (void)argc, (void)args;
    RValue_SetReal(result, DsQueue_Create());
}
void F_DsQueueDestroy(DS_ARGS) {
    (void)result, (void)argc;
    DestroyChecked(g_DsQueues, args);
}
void F_DsQueueClear(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) queue->Clear();
}
void F_DsQueueCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Queue* destination = Lookup(g_DsQueues, args, 0);
    if (destination == nullptr) return;
    if (CDS_Queue* source = Lookup(g_DsQueues, args, 1)) destination->Copy(source);
}
void F_DsQueueSize(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) RValue_SetReal(result, queue->Size());
}
void F_DsQueueEmpty(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) RValue_SetReal(result, queue->IsEmpty() ? 1 : 0);
}
void F_DsQueueEnqueue(DS_ARGS) {
    (void)result;
    CDS_Queue* queue = Lookup(g_DsQueues, args, 0);
    if (queue == nullptr) return;
    for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}
void F_DsQueueDequeue(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Dequeue());
}
void F_DsQueueHead(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Head());
}
void F_DsQueueTail(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Tail());
}
void F_DsQueueWrite(DS_ARGS) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) WriteResult(result, queue);
}
void F_DsQueueRead(DS_ARGS) {
    (void)result;
    CDS_Queue* queue = Lookup(g_DsQueues, args, 0);
    if (queue == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) queue->ReadFromString(text, LegacyFlagInt(argc, args));
}

// ---------------------------------------------------------------------------------------------
// Lists

void F_DsListCreate(DS_ARGS) {
    (void)argc, (void)args;
    CDS_List* list = MM_New<CDS_List>(__FILE__, __LINE__);
    int32_t index = -1;
    if (list != nullptr) {
        index = DsList_NewIndex();
        if (index >= 0)
            g_DsLists.items[index] = list;
        else
            MM_Delete(list);
    }
    RValue_SetReal(result, index);
}
void F_DsListDestroy(DS_ARGS) {
    (void)result, (void)argc;
    DestroyQuietly(g_DsLists, ZVGetInt32(args, 0));
}
void F_DsListClear(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Clear();
}
void F_DsListCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDS_List* destination = Lookup(g_DsLists, args, 0);
    if (destination == nullptr) return;
    if (CDS_List* source = Lookup(g_DsLists, args, 1)) destination->Copy(source);
}
void F_DsListSize(DS_ARGS) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->Size());
}
void F_DsListEmpty(DS_ARGS) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->IsEmpty() ? 1 : 0);
}
void F_DsListAdd(DS_ARGS) {
    (void)result;
    CDS_List* list = argc >= 2 ? g_DsLists.Get(ZVGetInt32(args, 0)) : nullptr;
    if (list == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
}
void F_DsListInsert(DS_ARGS) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0 && position <= list->Size()) list->Insert(position, &args[2]);
}
void F_DsListReplace(DS_ARGS) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0 && position < list->Size()) list->Replace(position, &args[2]);
}
void F_DsListDelete(DS_ARGS) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0 && position < list->Size()) list->Delete(position);
}
void F_DsListFindIndex(DS_ARGS) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->FindIndex(&args[1]));
}
void F_DsListFindValue(DS_ARGS) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const RValue* item = list->GetItem(ZVGetInt32(args, 1));
    if (item != nullptr)
        CopyOut(result, item);
    else
        RValue_SetUndefined(result);
}

namespace {
// Marks count only on numbers; a mark on anything else would travel with it unseen.
void MarkItem(RValue* result, const RValue* args, uint32_t mark) {
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    RValue* item = list->GetItem(ZVGetInt32(args, 1));
    if (item == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    if ((item->kind & kMarkFreeBits) == VALUE_REAL) item->kind |= mark;
    CopyOut(result, item);
}
}  // namespace

void F_DsListMarkAsList(DS_ARGS) {
    (void)argc;
    MarkItem(result, args, kDsListMark);
}
void F_DsListMarkAsMap(DS_ARGS) {
    (void)argc;
    MarkItem(result, args, kDsMapMark);
}
void F_DsListSort(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Sort(ZVGetBool(args, 1));
}
void F_DsListShuffle(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Shuffle();
}
void F_DsListWrite(DS_ARGS) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) WriteResult(result, list);
}
void F_DsListRead(DS_ARGS) {
    (void)result;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) list->ReadFromString(text, LegacyFlagInt(argc, args));
}
void F_DsListSet(DS_ARGS) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0) list->Set(position, &args[2], nullptr);
}
void F_DsListSetPost(DS_ARGS) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0) list->Set(position, &args[2], result);
}
void F_DsListSetPre(DS_ARGS) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0) list->Set(position, &args[2], nullptr);
    RValue_Copy(result, &args[2]);
}

// ---------------------------------------------------------------------------------------------
// Maps: every handler holds DsMutex for its whole run.

void F_DsMapCreate(DS_ARGS) {
    CDsScopedLock lock;
    CDS_Map* map = argc == 1 ? MM_New<CDS_Map>(__FILE__, __LINE__, ZVGetInt32(args, 0))
                             : MM_New<CDS_Map>(__FILE__, __LINE__);
    const int32_t index = map != nullptr ? DsMap_Register(map) : -1;
    if (index < 0) MM_Delete(map);
    RValue_SetReal(result, index);
}
void F_DsMapDestroy(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    DestroyQuietly(g_DsMaps, ZVGetInt32(args, 0));
}
void F_DsMapClear(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) map->Clear();
}
void F_DsMapCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    CDS_Map* destination = Lookup(g_DsMaps, args, 0);
    if (destination == nullptr) return;
    CDS_Map* source = Lookup(g_DsMaps, args, 1);
    // Copying a map onto itself keeps it as it is rather than emptying it.
    if (source != nullptr && source != destination) destination->Copy(source);
}
void F_DsMapSize(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Size());
}
void F_DsMapEmpty(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->IsEmpty() ? 1 : 0);
}
void F_DsMapAdd(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

namespace {
// Present: the stored key and the value both become the arguments' copies.
void MapSet(CDS_Map* map, const RValue* key, const RValue* value, RValue* out) {
    DsMapEntry* entry = map->Find(key);
    if (entry != nullptr) DsValue_Store(&entry->key, key);
    map->Set(key, value, out);
}
}  // namespace

void F_DsMapSet(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) MapSet(map, &args[1], &args[2], nullptr);
}
void F_DsMapSetPre(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    RValue_Copy(result, &args[2]);
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) MapSet(map, &args[1], &args[2], nullptr);
}
void F_DsMapSetPost(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) MapSet(map, &args[1], &args[2], result);
}

namespace {
// The nested index of an _add_list or _add_map argument: a plain number naming a structure of
// the table. -1 after the message.
template <class T>
int32_t NestedIndexOfPlainNumber(const DsTable<T>& table, const RValue* value, const char* message) {
    const int32_t index = value->kind == VALUE_REAL ? Number_Trunc32(value->real) : -1;
    if (table.Get(index) == nullptr) {
        ErrorReport(message, false);
        return -1;
    }
    return index;
}

RValue MarkedIndex(int32_t index, uint32_t mark) {
    RValue value;
    value.real = index;
    value.flags = 0;
    value.kind = VALUE_REAL | mark;
    return value;
}

constexpr const char* kInvalidList = "Invalid list index for value";
constexpr const char* kInvalidMap = "Invalid map index for value";
}  // namespace

void F_DsMapAddList(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t list = NestedIndexOfPlainNumber(g_DsLists, &args[2], kInvalidList);
    if (list < 0) return;
    const RValue value = MarkedIndex(list, kDsListMark);
    RValue_SetReal(result, map->Add(&args[1], &value) ? 1 : 0);
}
void F_DsMapAddMap(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t nested = NestedIndexOfPlainNumber(g_DsMaps, &args[2], kInvalidMap);
    if (nested < 0) return;
    const RValue value = MarkedIndex(nested, kDsMapMark);
    RValue_SetReal(result, map->Add(&args[1], &value) ? 1 : 0);
}
void F_DsMapReplace(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}
// The converted index is stored as a marked number, whatever kind the argument had: marks only
// count on numbers.
void F_DsMapReplaceList(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t list = ZVGetInt32(args, 2);
    if (g_DsLists.Get(list) == nullptr) {
        ErrorReport(kInvalidList, false);
        return;
    }
    const RValue value = MarkedIndex(list, kDsListMark);
    RValue_SetReal(result, map->Replace(&args[1], &value) ? 1 : 0);
}
void F_DsMapReplaceMap(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t nested = ZVGetInt32(args, 2);
    if (nested == ZVGetInt32(args, 0)) {
        ErrorReport("Unable to use same map for replace", false);
        return;
    }
    if (g_DsMaps.Get(nested) == nullptr) {
        ErrorReport(kInvalidMap, false);
        return;
    }
    const RValue value = MarkedIndex(nested, kDsMapMark);
    RValue_SetReal(result, map->Replace(&args[1], &value) ? 1 : 0);
}
void F_DsMapDelete(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) map->Delete(&args[1]);
}
void F_DsMapExists(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

namespace {
void KeyOrUndefined(RValue* result, const DsMapEntry* entry, bool value) {
    if (entry == nullptr)
        RValue_SetUndefined(result);
    else
        CopyOut(result, value ? &entry->value : &entry->key);
}
}  // namespace

void F_DsMapFindValue(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->Find(&args[1]), true);
}
void F_DsMapFindFirst(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindFirst(), false);
}
void F_DsMapFindLast(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindLast(), false);
}
void F_DsMapFindNext(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindNext(&args[1]), false);
}
void F_DsMapFindPrevious(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindPrevious(&args[1]), false);
}
void F_DsMapWrite(DS_ARGS) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) WriteResult(result, map);
}
void F_DsMapRead(DS_ARGS) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr)
        map->ReadFromString(text);
    else
        map->Clear();
}

void F_DsMapSecureSave(DS_ARGS) {
    (void)argc;
    SecureMap_Save(ZVGetInt32(args, 0), ZVGetString(args, 1));
    RValue_SetReal(result, 0);
}
void F_DsMapSecureLoad(DS_ARGS) {
    (void)argc;
    RValue_SetReal(result, SecureMap_Load(ZVGetString(args, 0)));
}

// ---------------------------------------------------------------------------------------------
// Priority queues

void F_DsPriorityCreate(DS_ARGS) {
    (void)argc, (void)args;
    RValue_SetReal(result, CreateIn(g_DsPriorities));
}
void F_DsPriorityDestroy(DS_ARGS) {
    (void)result, (void)argc;
    DestroyChecked(g_DsPriorities, args);
}
void F_DsPriorityClear(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->Clear();
}
void F_DsPriorityCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Priority* destination = Lookup(g_DsPriorities, args, 0);
    if (destination == nullptr) return;
    if (CDS_Priority* source = Lookup(g_DsPriorities, args, 1)) destination->Copy(source);
}
void F_DsPrioritySize(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) RValue_SetReal(result, queue->Size());
}
void F_DsPriorityEmpty(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) RValue_SetReal(result, queue->IsEmpty() ? 1 : 0);
}
void F_DsPriorityAdd(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->Add(&args[1], &args[2]);
}
void F_DsPriorityChangePriority(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->ChangePriority(&args[1], &args[2]);
}
void F_DsPriorityFindPriority(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindPriority(&args[1]));
}
void F_DsPriorityDeleteValue(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteValue(&args[1]);
}
void F_DsPriorityDeleteMin(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteMin(result);
}
void F_DsPriorityFindMin(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindMin());
}
void F_DsPriorityDeleteMax(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteMax(result);
}
void F_DsPriorityFindMax(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindMax());
}
void F_DsPriorityWrite(DS_ARGS) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) WriteResult(result, queue);
}
void F_DsPriorityRead(DS_ARGS) {
    (void)result;
    CDS_Priority* queue = Lookup(g_DsPriorities, args, 0);
    if (queue == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) queue->ReadFromString(text, argc == 3 && ZVGetBool(args, 2));
}

// ---------------------------------------------------------------------------------------------
// Grids

namespace {
constexpr const char* kGridReading = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kGridWriting = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// The cell of (x, y) in the grid of args[0], or null after the bounds line.
RValue* CheckedCell(CDS_Grid* grid, const RValue* args, const char* message) {
    const int32_t x = ZVGetInt32(args, 1);
    const int32_t y = ZVGetInt32(args, 2);
    RValue* cell = grid->Cell(x, y);
    if (cell == nullptr)
        OutputConsole->Output(message, ZVGetInt32(args, 0), x, y, grid->Width(), grid->Height());
    return cell;
}

// Release mode trusts the script; out-of-range indices and cells still touch no memory.
RValue* UncheckedCell(const RValue* args) {
    CDS_Grid* grid = g_DsGrids.Get(ZVGetInt32(args, 0));
    return grid != nullptr ? grid->Cell(ZVGetInt32(args, 1), ZVGetInt32(args, 2)) : nullptr;
}
}  // namespace

void F_DsGridCreate(DS_ARGS) {
    (void)argc;
    RValue_SetReal(result, DsGrid_Create(ZVGetInt32(args, 0), ZVGetInt32(args, 1)));
}
void F_DsGridDestroy(DS_ARGS) {
    (void)result, (void)argc;
    DestroyChecked(g_DsGrids, args);
}
void F_DsGridCopy(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Grid* destination = Lookup(g_DsGrids, args, 0);
    if (destination == nullptr) return;
    CDS_Grid* source = Lookup(g_DsGrids, args, 1);
    if (source != nullptr && source != destination) destination->Copy(source);
}
void F_DsGridResize(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const int32_t width = ZVGetInt32(args, 1);
    const int32_t height = ZVGetInt32(args, 2);
    if (width < 1 || height < 1) {
        ScriptError("%s", "Error: Can not resize a grid with a dimension of <=0\n");
        return;
    }
    grid->Resize(width, height);
}
void F_DsGridWidth(DS_ARGS) {
    (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) RValue_SetReal(result, grid->Width());
}
void F_DsGridHeight(DS_ARGS) {
    (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) RValue_SetReal(result, grid->Height());
}
void F_DsGridClear(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) grid->Clear(&args[1]);
}
void F_DsGridSetChecked(DS_ARGS) {
    (void)result, (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) DsValue_Store(cell, &args[3]);
}
void F_DsGridSetUnchecked(DS_ARGS) {
    (void)result, (void)argc;
    if (RValue* cell = UncheckedCell(args)) DsValue_Store(cell, &args[3]);
}
void F_DsGridGetChecked(DS_ARGS) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    CopyOrUndefined(result, CheckedCell(grid, args, kGridReading));
}
void F_DsGridGetUnchecked(DS_ARGS) {
    (void)argc;
    CopyOrUndefined(result, UncheckedCell(args));
}
void F_DsGridSetPre(DS_ARGS) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) {
        DsValue_Store(cell, &args[3]);
        RValue_Copy(result, &args[3]);
    }
}
void F_DsGridSetPost(DS_ARGS) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) {
        RValue_Copy(result, cell);
        DsValue_Store(cell, &args[3]);
    }
}

namespace {
void OperateCell(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid != nullptr)
        grid->OperateCell(ZVGetInt32(args, 0), op, ZVGetInt32(args, 1), ZVGetInt32(args, 2), &args[3]);
}
void OperateRegion(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid != nullptr)
        grid->OperateRegion(op, ZVGetInt32(args, 1), ZVGetInt32(args, 2), ZVGetInt32(args, 3), ZVGetInt32(args, 4),
                            &args[5]);
}
void OperateDisk(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid != nullptr) grid->OperateDisk(op, ZVGetReal(args, 1), ZVGetReal(args, 2), ZVGetReal(args, 3), &args[4]);
}
void OperateGridRegion(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    CDS_Grid* source = Lookup(g_DsGrids, args, 1);
    if (source == nullptr) return;
    grid->OperateGridRegion(op, source, ZVGetInt32(args, 2), ZVGetInt32(args, 3), ZVGetInt32(args, 4),
                            ZVGetInt32(args, 5), ZVGetInt32(args, 6), ZVGetInt32(args, 7));
}

using RectangleQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectangleSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

void Query(RectangleQuery query, RValue* result, const RValue* args) {
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0))
        (grid->*query)(result, ZVGetInt32(args, 1), ZVGetInt32(args, 2), ZVGetInt32(args, 3), ZVGetInt32(args, 4));
}
void Query(DiskQuery query, RValue* result, const RValue* args) {
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0))
        (grid->*query)(result, ZVGetReal(args, 1), ZVGetReal(args, 2), ZVGetReal(args, 3));
}
void Query(RectangleSearch search, RValue* result, const RValue* args) {
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0))
        (grid->*search)(result, ZVGetInt32(args, 1), ZVGetInt32(args, 2), ZVGetInt32(args, 3), ZVGetInt32(args, 4),
                        &args[5]);
}
void Query(DiskSearch search, RValue* result, const RValue* args) {
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0))
        (grid->*search)(result, ZVGetReal(args, 1), ZVGetReal(args, 2), ZVGetReal(args, 3), &args[4]);
}
}  // namespace

#define GRID_OP(name, how, op)          \
    void name(DS_ARGS) {                \
        (void)result, (void)argc;       \
        how(op, args);                  \
    }
GRID_OP(F_DsGridAdd, OperateCell, kDsGridAdd)
GRID_OP(F_DsGridMultiply, OperateCell, kDsGridMultiply)
GRID_OP(F_DsGridSetRegion, OperateRegion, kDsGridSet)
GRID_OP(F_DsGridAddRegion, OperateRegion, kDsGridAdd)
GRID_OP(F_DsGridMultiplyRegion, OperateRegion, kDsGridMultiply)
GRID_OP(F_DsGridSetDisk, OperateDisk, kDsGridSet)
GRID_OP(F_DsGridAddDisk, OperateDisk, kDsGridAdd)
GRID_OP(F_DsGridMultiplyDisk, OperateDisk, kDsGridMultiply)
GRID_OP(F_DsGridSetGridRegion, OperateGridRegion, kDsGridSet)
GRID_OP(F_DsGridAddGridRegion, OperateGridRegion, kDsGridAdd)
GRID_OP(F_DsGridMultiplyGridRegion, OperateGridRegion, kDsGridMultiply)
#undef GRID_OP

#define GRID_QUERY(name, member)        \
    void name(DS_ARGS) {                \
        (void)argc;                     \
        Query(&CDS_Grid::member, result, args); \
    }
GRID_QUERY(F_DsGridGetSum, GetSum)
GRID_QUERY(F_DsGridGetMax, GetMax)
GRID_QUERY(F_DsGridGetMin, GetMin)
GRID_QUERY(F_DsGridGetMean, GetMean)
GRID_QUERY(F_DsGridGetDiskSum, GetDiskSum)
GRID_QUERY(F_DsGridGetDiskMax, GetDiskMax)
GRID_QUERY(F_DsGridGetDiskMin, GetDiskMin)
GRID_QUERY(F_DsGridGetDiskMean, GetDiskMean)
GRID_QUERY(F_DsGridValueExists, ValueExists)
GRID_QUERY(F_DsGridValueX, ValueX)
GRID_QUERY(F_DsGridValueY, ValueY)
GRID_QUERY(F_DsGridValueDiskExists, DiskValueExists)
GRID_QUERY(F_DsGridValueDiskX, DiskValueX)
GRID_QUERY(F_DsGridValueDiskY, DiskValueY)
#undef GRID_QUERY

void F_DsGridShuffle(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) grid->Shuffle();
}
void F_DsGridSort(DS_ARGS) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) grid->Sort(ZVGetInt32(args, 1), ZVGetBool(args, 2));
}
void F_DsGridWrite(DS_ARGS) {
    (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) WriteResult(result, grid);
}
void F_DsGridRead(DS_ARGS) {
    (void)result;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) grid->ReadFromString(text, LegacyFlagInt(argc, args));
}

void DsGrid_SetCheckedAccessors(bool checked) {
    Code_ReplaceFunction("ds_grid_set", checked ? F_DsGridSetChecked : F_DsGridSetUnchecked);
    Code_ReplaceFunction("ds_grid_get", checked ? F_DsGridGetChecked : F_DsGridGetUnchecked);
}

// ---------------------------------------------------------------------------------------------
// C-side functions

namespace {
// Builds a key and a value from C data, adds them under the lock, releases the temporaries.
bool AddDirect(int32_t index, RValue key, RValue value) {
    bool added = false;
    {
        CDsScopedLock lock;
        if (CDS_Map* map = g_DsMaps.Get(index)) added = map->Add(&key, &value);
    }
    RValue_Release(&key);
    RValue_Release(&value);
    return added;
}


// Calls a map handler with (map index, key text, value) and drops its result.
void ViaHandler(TRoutine handler, int32_t index, const char* key, RValue value) {
    RValue args[3] = {RValue_MakeReal(index), RValue_MakeString(key), value};
    RValue result = RValue_MakeReal(0);
    handler(&result, nullptr, nullptr, 3, args);
    for (RValue& arg : args) RValue_Release(&arg);
    RValue_Release(&result);
}

RValue Int64Of(uint32_t low, uint32_t high) {
    RValue value;
    value.v64 = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    value.flags = 0;
    value.kind = VALUE_INT64;
    return value;
}

CDS_List* ListOrReport(int32_t index) {
    CDS_List* list = g_DsLists.Get(index);
    if (list == nullptr) ErrorReport(kDsNoSuchIndex, false);
    return list;
}

void ListAppend(int32_t index, RValue value) {
    if (CDS_List* list = ListOrReport(index)) list->Add(&value);
    RValue_Release(&value);
}
}  // namespace

bool DsMap_AddString(int32_t map, const char* key, const char* value) { return AddDirect(map, RValue_MakeString(key), RValue_MakeString(value)); }
bool DsMap_AddReal(int32_t map, const char* key, double value) { return AddDirect(map, RValue_MakeString(key), RValue_MakeReal(value)); }
bool DsMap_AddRealKeyReal(int32_t map, double key, double value) { return AddDirect(map, RValue_MakeReal(key), RValue_MakeReal(value)); }
bool DsMap_AddRealKeyString(int32_t map, double key, const char* value) {
    return AddDirect(map, RValue_MakeReal(key), RValue_MakeString(value));
}

void DsMap_AddRealViaHandler(int32_t map, const char* key, double value) { ViaHandler(F_DsMapAdd, map, key, RValue_MakeReal(value)); }
void DsMap_AddIntViaHandler(int32_t map, const char* key, int32_t value) { ViaHandler(F_DsMapAdd, map, key, RValue_MakeReal(value)); }
void DsMap_AddInt64ViaHandler(int32_t map, const char* key, uint32_t low, uint32_t high) {
    ViaHandler(F_DsMapAdd, map, key, Int64Of(low, high));
}
void DsMap_AddPointerViaHandler(int32_t map, const char* key, void* pointer) {
    RValue value;
    value.ptr = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    ViaHandler(F_DsMapAdd, map, key, value);
}
void DsMap_AddStringViaHandler(int32_t map, const char* key, const char* value) {
    ViaHandler(F_DsMapAdd, map, key, RValue_MakeString(value));
}
void DsMap_AddListViaHandler(int32_t map, const char* key, int32_t list) {
    ViaHandler(F_DsMapAddList, map, key, RValue_MakeReal(list));
}
void DsMap_ClearViaHandler(int32_t map) {
    RValue args[1] = {RValue_MakeReal(map)};
    RValue result = RValue_MakeReal(0);
    F_DsMapClear(&result, nullptr, nullptr, 1, args);
}

int32_t DsMap_Create() {
    CDsScopedLock lock;
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (map == nullptr) return -1;
    const int32_t index = DsMap_Register(map);
    if (index < 0) MM_Delete(map);
    return index;
}

int32_t DsList_Create() {
    RValue result = RValue_MakeReal(-1);
    F_DsListCreate(&result, nullptr, nullptr, 0, nullptr);
    return static_cast<int32_t>(result.real);
}

void DsList_AddReal(int32_t list, double value) { ListAppend(list, RValue_MakeReal(value)); }
void DsList_AddInt(int32_t list, int32_t value) { ListAppend(list, RValue_MakeReal(value)); }
void DsList_AddInt64(int32_t list, uint32_t low, uint32_t high) { ListAppend(list, Int64Of(low, high)); }
void DsList_AddString(int32_t list, const char* value) { ListAppend(list, RValue_MakeString(value)); }

void DsList_AddMapIndex(int32_t list, int32_t map) {
    ListAppend(list, RValue_MakeReal(map));
    CDS_List* owner = g_DsLists.Get(list);
    if (owner == nullptr) return;
    RValue args[2] = {RValue_MakeReal(list), RValue_MakeReal(owner->Size() - 1)};
    RValue result = RValue_MakeReal(0);
    F_DsListMarkAsMap(&result, nullptr, nullptr, 2, args);
    RValue_Release(&result);
}

void DsList_Clear(int32_t list) {
    if (CDS_List* owner = ListOrReport(list)) owner->Clear();
}

namespace {
// The grid cell functions' shared check; null when the caller must not touch a cell.
CDS_Grid* GridForCell(int32_t index, uint32_t x, uint32_t y, const char* message, bool& inside) {
    CDS_Grid* grid = g_DsGrids.Get(index);
    inside = false;
    if (grid == nullptr) {
        if (DsCheckedAccess) ErrorReport(kDsNoSuchIndex, false);
        return nullptr;
    }
    inside = x < static_cast<uint32_t>(grid->Width()) && y < static_cast<uint32_t>(grid->Height());
    if (!inside && DsCheckedAccess)
        OutputConsole->Output(message, index, static_cast<int32_t>(x), static_cast<int32_t>(y), grid->Width(),
                              grid->Height());
    return grid;
}
}  // namespace

RValue* DsGrid_CellAddress(int32_t index, uint32_t x, uint32_t y) {
    bool inside;
    CDS_Grid* grid = GridForCell(index, x, y, kGridReading, inside);
    if (grid == nullptr) return nullptr;
    return inside ? grid->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)) : grid->Cell(0, 0);
}

void DsGrid_PutCell(int32_t index, uint32_t x, uint32_t y, const RValue* value) {
    bool inside;
    CDS_Grid* grid = GridForCell(index, x, y, kGridWriting, inside);
    if (grid != nullptr && inside) DsValue_Store(grid->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)), value);
}

RValue* DsStack_Pop(int32_t index) {
    CDS_Stack* stack = g_DsStacks.Get(index);
    if (stack == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return nullptr;
    }
    return stack->Pop();
}

void DsStack_PushValues(int32_t n, RValue** values) {
    CDS_Stack* stack = n > 1 ? g_DsStacks.Get(ZVGetInt32(values[0], 0)) : nullptr;
    if (stack == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    for (int32_t i = 1; i < n; ++i) stack->Push(values[i]);
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {
constexpr BuiltinRow kDsBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSetChecked, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGetChecked, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_sort", F_DsGridSort, 3},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
};
}  // namespace

void InitDataStructureFunctions() {
    Code_AddFunctions(kDsBuiltins);
}
