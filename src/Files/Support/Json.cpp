// Conversions between script values, ds_maps and ds_lists and JSON values, and the runner's JSON
// text. The JSON door parses and holds the values; the text is printed here, because the runner's
// JSON text (number format, spacing) is fixed.
#include "Files/Support/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Support/Common.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// The containers on the way from the outermost value to the one being converted, and what the
// conversion could not write.
struct EncodePath {
    // Only ancestors are held, so a list placed twice side by side in a map is written in full
    // both times, while a list that contains itself is refused.
    std::vector<const void*> open;
    // Null when the caller wants no tally, so it is tested before each count.
    JsonLosses* losses = nullptr;

    // False means nothing was pushed, and the caller must then return without Leave. A successful
    // Enter needs exactly one Leave, or later siblings would be taken for nested structures.
    bool Enter(const void* container) {
        // This bounds the recursion even where there is no cycle: with a limit of N, the Nth
        // nested container is still entered and one inside it is not.
        if (open.size() >= static_cast<size_t>(kValueNestingLimit)) return false;
        for (const void* p : open)
            if (p == container) return false;
        open.push_back(container);
        return true;
    }
    void Leave() { open.pop_back(); }
};

// Declared ahead because the container converters below and this function call each other.
JsonValue* FromValue(const RValue* value, EncodePath& path);

// Room for the plain decimal text of any double: 309 integer digits, or the 324 decimals of the
// smallest, with the sign and the point.
constexpr size_t kNumberNameBytes = 400;

// The member name of a number key: the shortest plain decimal text that reads back as the number
// (1 is "1", 1.5 is "1.5", 100000 is "100000"; -0 is "0"), and for the rest the script runtime's
// names of them.
void NumberName(double number, char (&text)[kNumberNameBytes]) {
    // Only NaN differs from itself. It and the infinities are sorted out first because to_chars
    // would give them spellings of its own.
    if (number != number) {
        std::strcpy(text, "NaN");
    } else if (std::isinf(number)) {
        std::strcpy(text, number < 0 ? "-Infinity" : "Infinity");
    } else {
        // to_chars writes no terminator, so one byte is kept back for it. The comparison also
        // holds for -0, which replaces it by 0 and gives both zeros one name.
        const std::to_chars_result end =
            std::to_chars(text, text + sizeof text - 1, number == 0.0 ? 0.0 : number, std::chars_format::fixed);
        *end.ptr = '\0';
    }
}

// The member name of a key: a text key's text, a number's (and an instance value's id's) decimal
// text; null for keys that have none (undefined, arrays, script objects of no instance, pointers).
const char* KeyName(const RValue& key, char (&number)[kNumberNameBytes]) {
    int32_t target = 0;
    switch (key.Kind()) {
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(&key);
            return text != nullptr ? text : "";
        }
        case VALUE_REAL:
        // A bool is named by its number, so one holding 1 gets the same name as the real key 1,
        // and FromMap writes only the first of the two.
        case VALUE_BOOL: NumberName(key.real, number); return number;
        case VALUE_INT32: NumberName(key.v32, number); return number;
        // Printed as an integer rather than through NumberName, since a double would round large
        // values: 9007199254740993 would turn into 9007199254740992.
        case VALUE_INT64: snprintf(number, sizeof number, "%lld", static_cast<long long>(key.v64)); return number;
        case VALUE_OBJECT:
            if (!RValue_ObjectTarget(&key, &target)) return nullptr;
            NumberName(target, number);
            return number;
        default: return nullptr;
    }
}

// Walks the entries in the map's order, taking each name from KeyName and each value from
// FromValue. Null comes back only when Enter refuses the map, and the parent then holds JSON null
// in its place.
JsonValue* FromMap(const CDS_Map* map, EncodePath& path) {
    if (!path.Enter(map)) return nullptr;
    JsonValue* object = JsonValue_NewObject();
    map->ForEach([&](const DsMapEntry& entry) {
        char number[kNumberNameBytes];
        const char* name = KeyName(entry.key, number);
        if (name == nullptr) {
            if (path.losses != nullptr) ++path.losses->namelessKeys;
            return;
        }
        // Two keys of one text (1 and "1"): the first in the map's order is written, so that the
        // text holds each name once and every reader takes the same member.
        JsonValue* written = nullptr;
        if (JsonValue_Member(object, name, &written)) {
            if (path.losses != nullptr) path.losses->NoteRepeated(name);
            return;
        }
        // FromValue may give null, for a cycle or a script object for example. The member is added
        // all the same, so its name stays in the text with null as its value.
        JsonValue_Add(object, name, FromValue(&entry.value, path));
    });
    path.Leave();
    return object;
}

// An element that cannot be written still takes its place as JSON null, so the positions of those
// after it do not shift.
JsonValue* FromList(const CDS_List* list, EncodePath& path) {
    if (!path.Enter(list)) return nullptr;
    JsonValue* array = JsonValue_NewArray();
    for (int32_t i = 0; i < list->Size(); ++i) JsonValue_Append(array, FromValue(list->GetItem(i), path));
    path.Leave();
    return array;
}

// Rows are joined end to end into one flat array: rows of 2 and 3 items give five elements, and
// the text does not show where a row ended.
JsonValue* FromArray(const RValueArray* source, EncodePath& path) {
    // An array value without storage counts as empty, not as null.
    if (source == nullptr) return JsonValue_NewArray();
    if (!path.Enter(source)) return nullptr;
    JsonValue* array = JsonValue_NewArray();
    for (int32_t row = 0; row < source->rowCount; ++row)
        for (int32_t i = 0; i < source->rows[row].length; ++i)
            JsonValue_Append(array, FromValue(&source->rows[row].items[i], path));
    path.Leave();
    return array;
}

JsonValue* FromValue(const RValue* value, EncodePath& path) {
    // The marks are extra bits beside the base kind and count only on a real. They must be looked
    // at before the switch, which would write a nested structure's index as an ordinary number.
    const bool number = (value->kind & kKindMask) == VALUE_REAL;
    if (number && (value->kind & kDsMapMark) != 0) {
        // The number may name no map at this moment; the entry then becomes JSON null.
        const CDS_Map* map = g_DsMaps.Get(Number_Trunc32(value->real));
        return map != nullptr ? FromMap(map, path) : nullptr;
    }
    if (number && (value->kind & kDsListMark) != 0) {
        const CDS_List* list = g_DsLists.Get(Number_Trunc32(value->real));
        return list != nullptr ? FromList(list, path) : nullptr;
    }
    switch (value->Kind()) {
        case VALUE_REAL: return JsonValue_NewDouble(value->real);
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            return JsonValue_NewString(text != nullptr ? text : "");
        }
        case VALUE_ARRAY: return FromArray(value->arr, path);
        case VALUE_PTR: {
            char text[32];
            snprintf(text, sizeof text, "%p", value->ptr);
            return JsonValue_NewString(text);
        }
        // Undefined becomes an empty object, so decoding the text yields an empty nested map
        // rather than undefined.
        case VALUE_UNDEFINED: return JsonValue_NewObject();
        case VALUE_INT32: return JsonValue_NewInt(value->v32);
        case VALUE_INT64: return JsonValue_NewInt(static_cast<int32_t>(static_cast<uint32_t>(value->v64)));
        case VALUE_BOOL: return JsonValue_NewBoolean(value->real != 0.0);
        case VALUE_OBJECT: {
            // An instance value is written as the id a legacy game holds in its place.
            int32_t target = 0;
            if (RValue_ObjectTarget(value, &target)) return JsonValue_NewDouble(target);
            if (path.losses != nullptr) ++path.losses->objects;
            return nullptr;
        }
        default: return nullptr;
    }
}

// Bytes are read as unsigned so that those from 128 up, such as the parts of a UTF-8 character,
// pass through unchanged; as negative chars they would fall into the branch for control bytes.
void PrintString(std::string& out, const char* text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (*p < 32) {
                    out += "\\u00";
                    out += kHex[*p >> 4];
                    out += kHex[*p & 15];
                } else {
                    out += static_cast<char>(*p);
                }
        }
    }
    out += '"';
}

// Appends to out while descending through the tree. Doubles get six decimals, so 0.1 prints as
// 0.100000 and 0.0000001 as 0.000000; Int values print without a point.
void PrintValue(std::string& out, JsonValue* json) {
    char number[512];
    switch (JsonValue_Kind(json)) {
        case JsonKind::Null: out += "null"; break;
        case JsonKind::Boolean: out += JsonValue_Boolean(json) ? "true" : "false"; break;
        case JsonKind::Double:
            // "%f" of the largest doubles needs over 300 digits; the buffer holds them all.
            snprintf(number, sizeof number, "%f", JsonValue_Double(json));
            out += number;
            break;
        case JsonKind::Int:
            snprintf(number, sizeof number, "%d", JsonValue_Int(json));
            out += number;
            break;
        case JsonKind::String: PrintString(out, JsonValue_String(json)); break;
        case JsonKind::Object: {
            // Each member brings its own leading space and the end brings another, so no members
            // give "{ }" and two give "{ "a": 1, "b": 2 }".
            out += '{';
            bool first = true;
            JsonValue_ForEachMember(json, [&](const char* name, JsonValue* member) {
                if (!first) out += ',';
                first = false;
                out += ' ';
                PrintString(out, name);
                out += ": ";
                PrintValue(out, member);
            });
            out += " }";
            break;
        }
        case JsonKind::Array: {
            out += '[';
            const size_t count = JsonValue_Length(json);
            for (size_t i = 0; i < count; ++i) {
                // The same spacing as for objects: an empty array is "[ ]", and two elements give
                // "[ 1, 2 ]".
                out += i == 0 ? " " : ", ";
                PrintValue(out, JsonValue_At(json, i));
            }
            out += " ]";
            break;
        }
    }
}

// A JSON value of a member or element that becomes a nested structure, or a plain value.
// False for JSON null.
bool NestedOrPlain(JsonValue* json, RValue* out) {
    switch (JsonValue_Kind(json)) {
        // Left to the caller because the containers differ here: a map drops the member, a list
        // stores 0.
        case JsonKind::Null: return false;
        case JsonKind::Object: {
            const int32_t index = Json_ToNewDsMap(json);
            RValue_SetReal(out, index);
            // The mark is added after the number is set and only for a real index. A failed build
            // leaves a plain -1, which nothing will take for a nested map.
            if (index >= 0) out->kind |= kDsMapMark;
            return true;
        }
        case JsonKind::Array: {
            // The null key makes the array itself the source, not a member of some object.
            const int32_t index = Json_ToNewDsList(json, nullptr);
            RValue_SetReal(out, index);
            if (index >= 0) out->kind |= kDsListMark;
            return true;
        }
        default: Json_ToValue(json, out); return true;
    }
}

}  // namespace

// The caller owns the result and has to release it with JsonValue_Release.
JsonValue* Json_Parse(const char* text) {
    JsonReader* reader = JsonReader_New(kJsonReaderDefaultDepth);
    if (reader == nullptr) return nullptr;
    JsonValue* json = JsonReader_Feed(reader, text, -1);
    // Only a finished value counts. Text that stops early, such as "{ "a": 1", leaves the reader
    // in another state, and whatever it handed back is released.
    if (JsonReader_State(reader) != JsonReadState::Done) {
        JsonValue_Release(json);
        json = nullptr;
    }
    JsonReader_Free(reader);
    return json;
}

JsonValue* Json_FromValue(const RValue* value) {
    // Held until the whole tree is built, because marked numbers are looked up in g_DsMaps and
    // g_DsLists along the way and the containers found must stay in place while they are walked.
    CDsScopedLock lock;
    EncodePath path;
    return FromValue(value, path);
}

JsonValue* Json_FromDsMap(const CDS_Map* map, JsonLosses* losses) {
    CDsScopedLock lock;
    EncodePath path;
    path.losses = losses;
    return FromMap(map, path);
}

// Counts the entries left out, not the keys met: with 1, "1" and true all named "1", the first is
// written and the count for that name ends at 2.
void JsonLosses::NoteRepeated(const char* name) {
    for (auto& [text, count] : repeatedNames)
        if (text == name) {
            ++count;
            return;
        }
    repeatedNames.emplace_back(name, 1);
}

// Prints nothing when nothing was lost. Repeated names get a line each, the other losses one line
// per kind.
void JsonLosses::Say(const char* writer) const {
    if (objects > 0)
        DebugConsole->Output(
            "WARNING: %s cannot keep %d script object(s) (structures, arrays, functions); they are written as null\n",
            writer, objects);
    if (namelessKeys > 0)
        DebugConsole->Output(
            "WARNING: %s cannot keep %d value(s) whose key is neither text nor a number; they are left out\n", writer,
            namelessKeys);
    for (const auto& [name, count] : repeatedNames)
        DebugConsole->Output(
            "WARNING: %s cannot keep %d value(s) whose key is also written as \"%s\"; the first in the map's "
            "order is written\n",
            writer, count, name.c_str());
}

JsonValue* Json_FromDsList(const CDS_List* list) {
    CDsScopedLock lock;
    EncodePath path;
    return FromList(list, path);
}

// Booleans and integers both come back as reals, so true is read as 1.
void Json_ToValue(JsonValue* json, RValue* result) {
    switch (JsonValue_Kind(json)) {
        case JsonKind::Null: RValue_SetUndefined(result); break;
        case JsonKind::Boolean: RValue_SetReal(result, JsonValue_Boolean(json) ? 1.0 : 0.0); break;
        case JsonKind::Double: RValue_SetReal(result, JsonValue_Double(json)); break;
        // Read as a 32-bit int: the library holds integers beyond that range at its limits.
        case JsonKind::Int: RValue_SetReal(result, JsonValue_Int(json)); break;
        case JsonKind::String: RValue_SetString(result, JsonValue_String(json)); break;
        // The result keeps what it held, so it must be initialised before the call.
        default: break;
    }
}

// Members that are JSON null add no entry: {"a": null, "b": 2} adds only b. Where Add refuses a
// key the map already has, the value present before stays.
void Json_FillDsMap(JsonValue* object, CDS_Map* map) {
    JsonValue_ForEachMember(object, [map](const char* name, JsonValue* member) {
        RValue key;
        RValue_InitUnset(&key);
        // A null member leaves this unset, yet RValue_Release still runs on it below, so it has to
        // be initialised.
        RValue value;
        RValue_InitUnset(&value);
        RValue_SetString(&key, name);
        if (NestedOrPlain(member, &value) && !map->Add(&key, &value)) {
            // A repeated member name: the first one stays, and what the later one built goes.
            CDS_List holder;
            holder.Add(&value);
            holder.Clear();
        }
        RValue_Release(&key);
        RValue_Release(&value);
    });
}

// With a key, value is an object and the array is its member of that name. If the member is absent
// or no array, the list stays as it was.
void Json_FillDsList(JsonValue* value, const char* key, CDS_List* list) {
    JsonValue* array = value;
    if (key != nullptr && !JsonValue_Member(value, key, &array)) return;
    if (JsonValue_Kind(array) != JsonKind::Array) return;
    const size_t count = JsonValue_Length(array);
    for (size_t i = 0; i < count; ++i) {
        RValue item;
        RValue_InitUnset(&item);
        // Null elements become 0 so that the rest keep their positions: [5, null, 7] gives 5, 0,
        // 7.
        if (!NestedOrPlain(JsonValue_At(array, i), &item)) RValue_SetReal(&item, 0.0);
        list->Add(&item);
        RValue_Release(&item);
    }
}

int32_t Json_ToNewDsMap(JsonValue* object) {
    // Nested objects come back through here while the outer call still holds the lock, so DsMutex
    // has to let the same thread in repeatedly.
    CDsScopedLock lock;
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (map == nullptr) return -1;
    // Filled before it is registered, so nested maps get their indices ahead of the one that holds
    // them.
    Json_FillDsMap(object, map);
    const int32_t index = DsMap_Register(map);
    // Without an index nothing else refers to the map, so it is freed here.
    if (index < 0) MM_Delete(map);
    return index;
}

// A missing key or a member that is no array still yields a registered, empty list; -1 is kept for
// a failed allocation or index.
int32_t Json_ToNewDsList(JsonValue* value, const char* key) {
    CDS_List* list = MM_New<CDS_List>(__FILE__, __LINE__);
    if (list == nullptr) return -1;
    Json_FillDsList(value, key, list);
    // Chosen only after the fill, during which nested lists take indices of their own, so nothing
    // comes between picking this slot and storing the list in it.
    const int32_t index = g_DsLists.NewIndex();
    if (index < 0) {
        MM_Delete(list);
        return -1;
    }
    g_DsLists.items[index] = list;
    return index;
}

std::string Json_Print(JsonValue* json) {
    std::string out;
    PrintValue(out, json);
    return out;
}

void Json_EncodeDsMap(int32_t mapIndex, char** text) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(mapIndex);
    // *text stays as it was, which is how SecureMap_Text, starting from null, notices that there
    // is no map and uses "{ }" instead.
    if (map == nullptr) return;
    JsonLosses losses;
    JsonValue* json = Json_FromDsMap(map, &losses);
    const std::string printed = Json_Print(json);
    JsonValue_Release(json);
    losses.Say(g_CurrentBuiltinName);
    // The old text goes only once the new one is printed. On entry *text must be null or a
    // MemoryManager block, never an uninitialised pointer.
    MemoryManager::Free(*text);
    *text = VM_StrDup(printed.c_str());
}

int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex) {
    JsonValue* json = Json_Parse(text);
    if (json == nullptr) return -1;
    int32_t result = -1;
    // A text whose outermost value is an array or a scalar, such as "[1]", parses but makes no map
    // and gives -1.
    if (JsonValue_Kind(json) == JsonKind::Object) {
        CDsScopedLock lock;
        if (mapIndex == -1) {
            result = Json_ToNewDsMap(json);
        } else if (CDS_Map* map = g_DsMaps.Get(mapIndex)) {
            // result stays -1 here even though members were added, so with an existing map the
            // return value does not tell success from failure.
            Json_FillDsMap(json, map);
        }
    }
    JsonValue_Release(json);
    return result;
}
