// The ds_list_* built-ins and the C-side list functions.
#include "Files/Function/Function_DsFamily.h"
#include "Files/Support/DsList.h"

using namespace ds_family;

// The list is allocated before a slot is asked for, so a failed allocation leaves g_DsLists as it
// was. If no slot can be had, the new list is deleted again, since nothing else would own it. In
// both failures the script gets -1.
BUILTIN(F_DsListCreate) {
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
BUILTIN(F_DsListDestroy) {
    (void)result, (void)argc;
    DestroyQuietly(g_DsLists, ZVGetInt32(args, 0));
}
BUILTIN(F_DsListClear) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Clear();
}
BUILTIN(F_DsListCopy) {
    (void)result, (void)argc;
    CDS_List* destination = Lookup(g_DsLists, args, 0);
    if (destination == nullptr) return;
    // The source is looked up only once the destination is known, so a bad destination ends the
    // call first.
    if (CDS_List* source = Lookup(g_DsLists, args, 1)) destination->Copy(source);
}
BUILTIN(F_DsListSize) {
    (void)argc;
    // A failed lookup writes nothing, so the result keeps what the caller put there.
    // DsList_SizeViaHandler counts on this and starts it at 0.
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->Size());
}
BUILTIN(F_DsListEmpty) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->IsEmpty() ? 1 : 0);
}
BUILTIN(F_DsListAdd) {
    (void)result;
    CDS_List* list = LookupGiven(g_DsLists, argc, args, 2);
    if (list == nullptr) return;
    // Everything after the index is appended from left to right: with argc 4, i runs from 1 to 3
    // and three items are added.
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
}
BUILTIN(F_DsListInsert) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    // A position equal to the size is accepted, because inserting there appends. With 3 items, 0
    // to 3 work, while -1 and 4 are ignored without a message.
    if (position >= 0 && position <= list->Size()) list->Insert(position, &args[2]);
}
BUILTIN(F_DsListReplace) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    // Here the size itself is out of range, as no item stands there to be replaced: with 3 items
    // only 0 to 2 pass.
    if (position >= 0 && position < list->Size()) list->Replace(position, &args[2]);
}
BUILTIN(F_DsListDelete) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0 && position < list->Size()) list->Delete(position);
}
BUILTIN(F_DsListFindIndex) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) RValue_SetReal(result, list->FindIndex(&args[1]));
}
BUILTIN(F_DsListFindValue) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const RValue* item = list->GetItem(ZVGetInt32(args, 1));
    // A missing item gives undefined, while a missing list has already returned with the result
    // untouched.
    if (item != nullptr)
        CopyOut(result, item);
    else
        RValue_SetUndefined(result);
}

namespace {
// The mark goes into any item's kind word. It counts only on numbers (clears destroy what a
// marked number names, the JSON encoder follows it); on any other item it travels with the item
// and makes the item's text form its kind word alone.
void MarkItem(RValue* result, const RValue* args, uint32_t mark) {
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    RValue* item = list->GetItem(ZVGetInt32(args, 1));
    if (item == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    // The item is changed in place, inside the list. The mark is OR-ed in, so bits set by an
    // earlier mark stay.
    item->kind |= mark;
    CopyOut(result, item);
}
}  // namespace

BUILTIN(F_DsListMarkAsList) {
    (void)argc;
    MarkItem(result, args, kDsListMark);
}
BUILTIN(F_DsListMarkAsMap) {
    (void)argc;
    MarkItem(result, args, kDsMapMark);
}
BUILTIN(F_DsListSort) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Sort(ZVGetBool(args, 1));
}
BUILTIN(F_DsListShuffle) {
    (void)result, (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) list->Shuffle();
}
BUILTIN(F_DsListWrite) {
    (void)argc;
    if (CDS_List* list = Lookup(g_DsLists, args, 0)) WriteResult(result, list, "ds_list_write");
}
BUILTIN(F_DsListRead) {
    (void)result;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const char* text = ReadText(args);
    // When no text can be read the list keeps its items; ds_map_read differs and empties its map.
    if (text != nullptr) list->ReadFromString(text, LegacyFlagInt(argc, args));
}
BUILTIN(F_DsListSet) {
    (void)result, (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    // Only negative positions are turned away here. One at or past the end is passed on to Set,
    // whereas F_DsListReplace drops it.
    if (position >= 0) list->Set(position, &args[2], nullptr);
}
// The old item goes to the script without its mark, as every value read out of a list does.
BUILTIN(F_DsListSetPost) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position < 0) return;
    // Set fills the result with the old item, so the mark can be masked off only after this call.
    list->Set(position, &args[2], result);
    result->kind &= kMarkFreeBits;
}
BUILTIN(F_DsListSetPre) {
    (void)argc;
    CDS_List* list = Lookup(g_DsLists, args, 0);
    if (list == nullptr) return;
    const int32_t position = ZVGetInt32(args, 1);
    if (position >= 0) list->Set(position, &args[2], nullptr);
    // The script gets the new value back, taken from the argument and not from the list, so this
    // also happens when a negative position stored nothing.
    RValue_Copy(result, &args[2]);
}


namespace {
CDS_List* ListOrReport(int32_t index) {
    CDS_List* list = g_DsLists.Get(index);
    if (list == nullptr) ErrorReport(kDsNoSuchIndex, false);
    return list;
}

// Takes over the value: it is released on both paths, so a string made by DsList_AddString is not
// leaked when the index names no list. Callers must not release it again.
void ListAppend(int32_t index, RValue value) {
    if (CDS_List* list = ListOrReport(index)) list->Add(&value);
    RValue_Release(&value);
}
}  // namespace

int32_t DsList_Create() {
    // The handler overwrites this -1 on every path, with the new index or with its own -1 for
    // failure.
    RValue result = RValue_MakeReal(-1);
    F_DsListCreate(&result, nullptr, nullptr, 0, nullptr);
    return static_cast<int32_t>(result.real);
}

void DsList_AddReal(int32_t list, double value) { ListAppend(list, RValue_MakeReal(value)); }
void DsList_AddInt(int32_t list, int32_t value) { ListAppend(list, RValue_MakeReal(value)); }
void DsList_AddInt64(int32_t list, uint32_t low, uint32_t high) { ListAppend(list, Int64Of(low, high)); }
void DsList_AddString(int32_t list, const char* value) { ListAppend(list, RValue_MakeString(value)); }

// Appends the map index as a plain number, then marks it through the script handler. The mark must
// follow the append directly, because the item is found as the last one: if the list grows to 3
// items, position 2 is marked.
void DsList_AddMapIndex(int32_t list, int32_t map) {
    ListAppend(list, RValue_MakeReal(map));
    // ListAppend does not tell whether it found the list, so it is looked up again, this time
    // without ListOrReport to keep the message from appearing twice.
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

int32_t DsList_SizeViaHandler(int32_t list) {
    RValue args[1] = {RValue_MakeReal(list)};
    RValue result = RValue_MakeReal(0);
    F_DsListSize(&result, nullptr, nullptr, 1, args);
    const int32_t size = RValue_ToInt32(&result);
    RValue_Release(&result);
    return size;
}

// The out value is overwritten without being released, so it must own nothing on entry. Afterwards
// it holds 0 if the list was not found, undefined if the position has no item, or else a copy that
// the caller has to release.
void DsList_FindValueViaHandler(int32_t list, int32_t position, RValue* out) {
    RValue args[2] = {RValue_MakeReal(list), RValue_MakeReal(position)};
    *out = RValue_MakeReal(0);
    F_DsListFindValue(out, nullptr, nullptr, 2, args);
}
