// The ds_map_* built-ins (secure files included) and the C-side map functions.
#include "Files/Function/Function_DsFamily.h"

#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/SecureMap.h"

using namespace ds_family;

BUILTIN(F_DsMapCreate) {
    // The lock object lives until the handler returns, so it covers both the table access and the
    // use of the map pointer. The other handlers that look a map up declare it before the lookup
    // for the same reason.
    CDsScopedLock lock;
    // A single argument is converted to an integer and handed to the constructor; with any other
    // count the map is built with its defaults.
    CDS_Map* map = argc == 1 ? MM_New<CDS_Map>(__FILE__, __LINE__, ZVGetInt32(args, 0))
                             : MM_New<CDS_Map>(__FILE__, __LINE__);
    const int32_t index = map != nullptr ? DsMap_Register(map) : -1;
    // Only a map that received an index stays alive, since the table entry is the one way to reach
    // it later.
    if (index < 0) MM_Delete(map);
    RValue_SetReal(result, index);
}
BUILTIN(F_DsMapDestroy) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    DestroyQuietly(g_DsMaps, ZVGetInt32(args, 0));
}
BUILTIN(F_DsMapClear) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) map->Clear();
}
BUILTIN(F_DsMapCopy) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    CDS_Map* destination = Lookup(g_DsMaps, args, 0);
    if (destination == nullptr) return;
    CDS_Map* source = Lookup(g_DsMaps, args, 1);
    // Copying a map onto itself keeps it as it is rather than emptying it.
    if (source != nullptr && source != destination) destination->Copy(source);
}
BUILTIN(F_DsMapSize) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Size());
}
BUILTIN(F_DsMapEmpty) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->IsEmpty() ? 1 : 0);
}
BUILTIN(F_DsMapAdd) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

namespace {
// Present: the stored key and the value both become the arguments' copies.
void MapSet(CDS_Map* map, const RValue* key, const RValue* value, RValue* out) {
    // An absent key skips the key store and goes straight to Set. The optional out is passed
    // through for the old value, which F_DsMapSetPost asks for and the other callers do not.
    DsMapEntry* entry = map->Find(key);
    if (entry != nullptr) DsValue_Store(&entry->key, key);
    map->Set(key, value, out);
}
}  // namespace

BUILTIN(F_DsMapSet) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) MapSet(map, &args[1], &args[2], nullptr);
}
BUILTIN(F_DsMapSetPre) {
    (void)argc;
    CDsScopedLock lock;
    // The new value is copied to the result before the lookup, so the script gets it back even if
    // the map does not exist.
    RValue_Copy(result, &args[2]);
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) MapSet(map, &args[1], &args[2], nullptr);
}
// The old value goes to the script plain: a mark it kept would make whatever structure the script
// stores it in next own the nested map or list.
BUILTIN(F_DsMapSetPost) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) {
        MapSet(map, &args[1], &args[2], result);
        // The mask must come after MapSet, which fills the result. It sits inside the branch
        // because without a map the result was never written here.
        result->kind &= kMarkFreeBits;
    }
}

namespace {
// The nested index of an _add_list or _add_map argument: a plain number naming a structure of
// the table. -1 after the message.
template <class T>
int32_t NestedIndexOfPlainNumber(const DsTable<T>& table, const RValue* value, const char* message) {
    // The whole kind word is compared, mark bits included, so a number that already carries a mark
    // is refused just like a string. A plain 2.7 is looked up as index 2; any other kind becomes
    // -1, which is also what the caller then receives.
    const int32_t index = value->kind == VALUE_REAL ? Number_Trunc32(value->real) : -1;
    if (table.Get(index) == nullptr) {
        ErrorReport(message, false);
        return -1;
    }
    return index;
}

// The marked value an _add_ or _replace_ built-in stores for a valid nested index: a number
// argument keeps its value as given (0.7 stays 0.7; whoever follows the mark truncates it), any
// other kind stores the index it converted to.
RValue MarkedIndex(const RValue* argument, int32_t index, uint32_t mark) {
    RValue value;
    // The kind is masked here, so a marked number still counts as a number. A real 3.7 that was
    // checked as index 3 is stored as 3.7, while an argument of another kind that converted to 5
    // is stored as the real 5.
    value.real = (argument->kind & kKindMask) == VALUE_REAL ? argument->real : index;
    value.flags = 0;
    value.kind = VALUE_REAL | mark;
    return value;
}

constexpr const char* kInvalidList = "Invalid list index for value";
constexpr const char* kInvalidMap = "Invalid map index for value";
}  // namespace

BUILTIN(F_DsMapAddList) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    // The nested index is checked before anything is stored, so a bad one leaves the map unchanged
    // and the result unwritten.
    const int32_t list = NestedIndexOfPlainNumber(g_DsLists, &args[2], kInvalidList);
    if (list < 0) return;
    const RValue value = MarkedIndex(&args[2], list, kDsListMark);
    RValue_SetReal(result, map->Add(&args[1], &value) ? 1 : 0);
}
BUILTIN(F_DsMapAddMap) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t nested = NestedIndexOfPlainNumber(g_DsMaps, &args[2], kInvalidMap);
    if (nested < 0) return;
    // The argument is known to be a plain number by now, so MarkedIndex keeps its exact value and
    // only adds the map mark.
    const RValue value = MarkedIndex(&args[2], nested, kDsMapMark);
    RValue_SetReal(result, map->Add(&args[1], &value) ? 1 : 0);
}
BUILTIN(F_DsMapReplace) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}
// The converted index is stored as a marked number, whatever kind the argument had: marks only
// count on numbers.
BUILTIN(F_DsMapReplaceList) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    // Replacing converts the argument whatever its kind, where F_DsMapAddList accepts a plain
    // number only. That is why the table check is written out here instead of using
    // NestedIndexOfPlainNumber.
    const int32_t list = ZVGetInt32(args, 2);
    if (g_DsLists.Get(list) == nullptr) {
        ErrorReport(kInvalidList, false);
        return;
    }
    const RValue value = MarkedIndex(&args[2], list, kDsListMark);
    RValue_SetReal(result, map->Replace(&args[1], &value) ? 1 : 0);
}
BUILTIN(F_DsMapReplaceMap) {
    (void)argc;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const int32_t nested = ZVGetInt32(args, 2);
    // This has to be tested separately, because the map's own index would pass the table check
    // below. A map holding itself as a marked value would lead whatever follows marks, such as a
    // clear or the JSON encoder, back to where it began.
    if (nested == ZVGetInt32(args, 0)) {
        ErrorReport("Unable to use same map for replace", false);
        return;
    }
    if (g_DsMaps.Get(nested) == nullptr) {
        ErrorReport(kInvalidMap, false);
        return;
    }
    const RValue value = MarkedIndex(&args[2], nested, kDsMapMark);
    RValue_SetReal(result, map->Replace(&args[1], &value) ? 1 : 0);
}
BUILTIN(F_DsMapDelete) {
    (void)result, (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) map->Delete(&args[1]);
}
BUILTIN(F_DsMapExists) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) RValue_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

namespace {
// Turns the entry pointer a map search returns into a script value: the value when the flag is
// true, else the key. A null entry becomes undefined, which is how a script walking the keys
// learns that there is no further one.
void KeyOrUndefined(RValue* result, const DsMapEntry* entry, bool value) {
    if (entry == nullptr)
        RValue_SetUndefined(result);
    else
        CopyOut(result, value ? &entry->value : &entry->key);
}
}  // namespace

BUILTIN(F_DsMapFindValue) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->Find(&args[1]), true);
}
BUILTIN(F_DsMapFindFirst) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindFirst(), false);
}
BUILTIN(F_DsMapFindLast) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindLast(), false);
}
BUILTIN(F_DsMapFindNext) {
    (void)argc;
    CDsScopedLock lock;
    // The step starts from the key the script passes in, so a walk feeds each returned key into
    // the next call.
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindNext(&args[1]), false);
}
BUILTIN(F_DsMapFindPrevious) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) KeyOrUndefined(result, map->FindPrevious(&args[1]), false);
}
BUILTIN(F_DsMapWrite) {
    (void)argc;
    CDsScopedLock lock;
    if (CDS_Map* map = Lookup(g_DsMaps, args, 0)) WriteResult(result, map, "ds_map_write");
}
BUILTIN(F_DsMapRead) {
    (void)result;
    CDsScopedLock lock;
    CDS_Map* map = Lookup(g_DsMaps, args, 0);
    if (map == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr)
        map->ReadFromString(text, LegacyFlagInt(argc, args));
    else
        map->Clear();
}

BUILTIN(F_DsMapSecureSave) {
    (void)argc;
    // The index is read in a statement of its own, so it is converted before the file name; C++
    // leaves the order open between the arguments of one call.
    const int32_t mapIndex = ZVGetInt32(args, 0);
    SecureMap_Save(mapIndex, ZVGetString(args, 1));
    // The result is 0 however the save went, so a script cannot learn the outcome from it.
    RValue_SetReal(result, 0);
}
BUILTIN(F_DsMapSecureLoad) {
    (void)argc;
    RValue_SetReal(result, SecureMap_Load(ZVGetString(args, 0)));
}
BUILTIN(F_DsMapSecureSaveBuffer) {
    (void)argc;
    // Buffer_Write takes its data as an RValue, so the text is wrapped in one, which this function
    // owns and releases after the write. The script gets the return value of Buffer_Write.
    RValue text = RValue_MakeString(SecureMap_Text(ZVGetInt32(args, 0)).c_str());
    RValue_SetReal(result, Buffer_Write(ZVGetInt32(args, 1), buffer_text, &text));
    RValue_Release(&text);
}
// The text runs from the seek position to the buffer's end: bytes after it would be taken as
// part of the base64 text.
BUILTIN(F_DsMapSecureLoadBuffer) {
    (void)argc;
    // Failure is stored first, so the early return below already answers -1 for a missing buffer
    // or one shorter than kSecureHeaderDigits.
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(ZVGetInt32(args, 0));
    if (buffer == nullptr || buffer->size < kSecureHeaderDigits) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(buffer->size));
    // The vector has room for the whole buffer, but reading starts at the seek position and may
    // yield less. For a buffer of 100 bytes with the seek position at 40, 60 are read, and only
    // that count goes to the decoder, not the zero bytes behind it.
    const int32_t read = buffer->ReadBytes(bytes.data(), 1, buffer->size);
    RValue_SetReal(result, SecureMap_Decode(bytes.data(), static_cast<size_t>(read)));
}


namespace {
// Calls a map handler with (map index, key text, value) and drops its result.
void ViaHandler(TRoutine handler, int32_t index, const char* key, RValue value) {
    RValue args[3] = {RValue_MakeReal(index), RValue_MakeString(key), value};
    RValue result = RValue_MakeReal(0);
    handler(&result, nullptr, nullptr, 3, args);
    for (RValue& arg : args) RValue_Release(&arg);
    RValue_Release(&result);
}
}  // namespace


void DsMap_AddRealViaHandler(int32_t map, const char* key, double value) { ViaHandler(F_DsMapAdd, map, key, RValue_MakeReal(value)); }
// The integer is stored as a real, which holds every 32-bit value exactly.
void DsMap_AddIntViaHandler(int32_t map, const char* key, int32_t value) { ViaHandler(F_DsMapAdd, map, key, RValue_MakeReal(value)); }
// The two halves are joined by Int64Of instead of passing through a double, which is exact for all
// integers only up to 2 to the power of 53.
void DsMap_AddInt64ViaHandler(int32_t map, const char* key, uint32_t low, uint32_t high) {
    ViaHandler(F_DsMapAdd, map, key, Int64Of(low, high));
}
void DsMap_AddPointerViaHandler(int32_t map, const char* key, void* pointer) {
    ViaHandler(F_DsMapAdd, map, key, RValue_MakePtr(pointer));
}
void DsMap_AddStringViaHandler(int32_t map, const char* key, const char* value) {
    ViaHandler(F_DsMapAdd, map, key, RValue_MakeString(value));
}
void DsMap_AddListViaHandler(int32_t map, const char* key, int32_t list) {
    // The index goes in as a plain real, the only kind F_DsMapAddList accepts, and that handler
    // adds the list mark itself.
    ViaHandler(F_DsMapAddList, map, key, RValue_MakeReal(list));
}
void DsMap_ClearViaHandler(int32_t map) {
    RValue args[1] = {RValue_MakeReal(map)};
    // The handler ignores its result and both values here are plain numbers, so nothing needs
    // releasing.
    RValue result = RValue_MakeReal(0);
    F_DsMapClear(&result, nullptr, nullptr, 1, args);
}
void DsMap_DestroyViaHandler(int32_t map) {
    RValue args[1] = {RValue_MakeReal(map)};
    RValue result = RValue_MakeReal(0);
    F_DsMapDestroy(&result, nullptr, nullptr, 1, args);
}
// The out value is overwritten without a release, so it must own nothing on entry. An absent map
// leaves it 0 and an absent key makes it undefined; a found value belongs to the caller.
void DsMap_FindValueViaHandler(int32_t map, const char* key, RValue* out) {
    RValue args[2] = {RValue_MakeReal(map), RValue_MakeString(key)};
    *out = RValue_MakeReal(0);
    F_DsMapFindValue(out, nullptr, nullptr, 2, args);
    for (RValue& arg : args) RValue_Release(&arg);
}
