// Conversions between script values, ds_maps and ds_lists and json-c values, and the runner's
// JSON text. json-c parses and holds the values; the text is printed here, because the runner's
// JSON text (number format, spacing) is fixed.
#include "Files/Support/Json.h"

#include <json.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// The containers on the way from the outermost value to the one being converted.
struct EncodePath {
    std::vector<const void*> open;

    bool Enter(const void* container) {
        if (open.size() >= static_cast<size_t>(kValueNestingLimit)) return false;
        for (const void* p : open)
            if (p == container) return false;
        open.push_back(container);
        return true;
    }
    void Leave() { open.pop_back(); }
};

json_object* FromValue(const RValue* value, EncodePath& path);

json_object* FromMap(const CDS_Map* map, EncodePath& path) {
    if (!path.Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
        char number[16];
        const char* name = nullptr;
        if (entry->key.Kind() == VALUE_STRING) {
            name = RValue_GetStringText(&entry->key);
            if (name == nullptr) name = "";
        } else if (entry->key.Kind() == VALUE_REAL) {
            snprintf(number, sizeof number, "%d", Number_Trunc32(entry->key.real));
            name = number;
        }
        if (name == nullptr) continue;  // other keys have no member name
        json_object_object_add(object, name, FromValue(&entry->value, path));
    }
    path.Leave();
    return object;
}

json_object* FromList(const CDS_List* list, EncodePath& path) {
    if (!path.Enter(list)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetItem(i), path));
    path.Leave();
    return array;
}

json_object* FromArray(const RValueArray* source, EncodePath& path) {
    if (source == nullptr) return json_object_new_array();
    if (!path.Enter(source)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t row = 0; row < source->rowCount; ++row)
        for (int32_t i = 0; i < source->rows[row].length; ++i)
            json_object_array_add(array, FromValue(&source->rows[row].items[i], path));
    path.Leave();
    return array;
}

json_object* FromValue(const RValue* value, EncodePath& path) {
    const bool number = (value->kind & kKindMask) == VALUE_REAL;
    if (number && (value->kind & kDsMapMark) != 0) {
        const CDS_Map* map = g_DsMaps.Get(Number_Trunc32(value->real));
        return map != nullptr ? FromMap(map, path) : nullptr;
    }
    if (number && (value->kind & kDsListMark) != 0) {
        const CDS_List* list = g_DsLists.Get(Number_Trunc32(value->real));
        return list != nullptr ? FromList(list, path) : nullptr;
    }
    switch (value->Kind()) {
        case VALUE_REAL: return json_object_new_double(value->real);
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            return json_object_new_string(text != nullptr ? text : "");
        }
        case VALUE_ARRAY: return FromArray(value->arr, path);
        case VALUE_PTR: {
            char text[32];
            snprintf(text, sizeof text, "%p", value->ptr);
            return json_object_new_string(text);
        }
        case VALUE_UNDEFINED: return json_object_new_object();
        case VALUE_INT32: return json_object_new_int(value->v32);
        case VALUE_INT64: return json_object_new_int(static_cast<int32_t>(static_cast<uint32_t>(value->v64)));
        case VALUE_BOOL: return json_object_new_boolean(value->real != 0.0);
        default: return nullptr;
    }
}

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

void PrintValue(std::string& out, json_object* json) {
    char number[512];
    switch (json_object_get_type(json)) {
        case json_type_null: out += "null"; break;
        case json_type_boolean: out += json_object_get_boolean(json) ? "true" : "false"; break;
        case json_type_double:
            // "%f" of the largest doubles needs over 300 digits; the buffer holds them all.
            snprintf(number, sizeof number, "%f", json_object_get_double(json));
            out += number;
            break;
        case json_type_int:
            snprintf(number, sizeof number, "%d", json_object_get_int(json));
            out += number;
            break;
        case json_type_string: PrintString(out, json_object_get_string(json)); break;
        case json_type_object: {
            out += '{';
            bool first = true;
            json_object_object_foreach(json, name, member) {
                if (!first) out += ',';
                first = false;
                out += ' ';
                PrintString(out, name);
                out += ": ";
                PrintValue(out, member);
            }
            out += " }";
            break;
        }
        case json_type_array: {
            out += '[';
            const size_t count = json_object_array_length(json);
            for (size_t i = 0; i < count; ++i) {
                out += i == 0 ? " " : ", ";
                PrintValue(out, json_object_array_get_idx(json, i));
            }
            out += " ]";
            break;
        }
    }
}

// A JSON value of a member or element that becomes a nested structure, or a plain value.
// False for JSON null.
bool NestedOrPlain(json_object* json, RValue* out) {
    switch (json_object_get_type(json)) {
        case json_type_null: return false;
        case json_type_object: {
            const int32_t index = Json_ToNewDsMap(json);
            RValue_SetReal(out, index);
            if (index >= 0) out->kind |= kDsMapMark;
            return true;
        }
        case json_type_array: {
            const int32_t index = Json_ToNewDsList(json, nullptr);
            RValue_SetReal(out, index);
            if (index >= 0) out->kind |= kDsListMark;
            return true;
        }
        default: Json_ToValue(json, out); return true;
    }
}

}  // namespace

json_object* Json_Parse(const char* text) {
    json_tokener* tokener = json_tokener_new_ex(kValueNestingLimit);
    if (tokener == nullptr) return nullptr;
    json_object* json = json_tokener_parse_ex(tokener, text, -1);
    if (json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(json);
        json = nullptr;
    }
    json_tokener_free(tokener);
    return json;
}

json_object* Json_FromValue(const RValue* value) {
    CDsScopedLock lock;
    EncodePath path;
    return FromValue(value, path);
}

json_object* Json_FromDsMap(const CDS_Map* map) {
    CDsScopedLock lock;
    EncodePath path;
    return FromMap(map, path);
}

json_object* Json_FromDsList(const CDS_List* list) {
    CDsScopedLock lock;
    EncodePath path;
    return FromList(list, path);
}

void Json_ToValue(json_object* json, RValue* result) {
    switch (json_object_get_type(json)) {
        case json_type_null: RValue_SetUndefined(result); break;
        case json_type_boolean: RValue_SetReal(result, json_object_get_boolean(json) ? 1.0 : 0.0); break;
        case json_type_double: RValue_SetReal(result, json_object_get_double(json)); break;
        case json_type_int: RValue_SetReal(result, static_cast<double>(json_object_get_int64(json))); break;
        case json_type_string: RValue_SetString(result, json_object_get_string(json)); break;
        default: break;
    }
}

void Json_FillDsMap(json_object* object, CDS_Map* map) {
    json_object_object_foreach(object, name, member) {
        RValue key;
        RValue_InitUnset(&key);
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
    }
}

void Json_FillDsList(json_object* value, const char* key, CDS_List* list) {
    json_object* array = value;
    if (key != nullptr && !json_object_object_get_ex(value, key, &array)) return;
    if (!json_object_is_type(array, json_type_array)) return;
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        RValue item;
        RValue_InitUnset(&item);
        if (!NestedOrPlain(json_object_array_get_idx(array, i), &item)) RValue_SetReal(&item, 0.0);
        list->Add(&item);
        RValue_Release(&item);
    }
}

int32_t Json_ToNewDsMap(json_object* object) {
    CDsScopedLock lock;
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (map == nullptr) return -1;
    Json_FillDsMap(object, map);
    const int32_t index = DsMap_Register(map);
    if (index < 0) MM_Delete(map);
    return index;
}

int32_t Json_ToNewDsList(json_object* value, const char* key) {
    CDS_List* list = MM_New<CDS_List>(__FILE__, __LINE__);
    if (list == nullptr) return -1;
    Json_FillDsList(value, key, list);
    const int32_t index = g_DsLists.NewIndex();
    if (index < 0) {
        MM_Delete(list);
        return -1;
    }
    g_DsLists.items[index] = list;
    return index;
}

std::string Json_Print(json_object* json) {
    std::string out;
    PrintValue(out, json);
    return out;
}

void Json_EncodeDsMap(int32_t mapIndex, char** text) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (map == nullptr) return;
    json_object* json = Json_FromDsMap(map);
    const std::string printed = Json_Print(json);
    json_object_put(json);
    MemoryManager::Free(*text);
    *text = VM_StrDup(printed.c_str());
}

int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex) {
    json_object* json = Json_Parse(text);
    if (json == nullptr) return -1;
    int32_t result = -1;
    if (json_object_is_type(json, json_type_object)) {
        CDsScopedLock lock;
        if (mapIndex == -1) {
            result = Json_ToNewDsMap(json);
        } else if (CDS_Map* map = g_DsMaps.Get(mapIndex)) {
            Json_FillDsMap(json, map);
        }
    }
    json_object_put(json);
    return result;
}
