// The JSON object: parse through json-c's tokeniser into script objects and Arrays, stringify of a
// script object's enumerable properties through the runner's JSON printer.
#include <json.h>

#include <cstring>
#include <string>

#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSEnumerate.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Support/Json.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"

namespace {

void ValueFromJson(json_object* json, RValue* result);

// An Array of a json-c array's elements (nulls included, as null values).
void ArrayFromJson(json_object* json, RValue* result) {
    const size_t n = json_object_array_length(json);
    if (n > kJSMaxArrayLength || !JS_NewArray(result, static_cast<int32_t>(n))) return RValue_SetUndefined(result);
    for (size_t i = 0; i < n; ++i) {
        RValue element;
        RValue_InitUnset(&element);
        ValueFromJson(json_object_array_get_idx(json, i), &element);
        element.flags = kJSAttributesAssigned;
        JS_ElementStore_Set(result->obj, static_cast<uint32_t>(i), &element);
        RValue_Release(&element);
    }
}

void ValueFromJson(json_object* json, RValue* result) {
    switch (json_object_get_type(json)) {
        case json_type_null: {
            RValue_Release(result);
            *result = RValue_MakeUndefined();
            result->kind = VALUE_NULL;
            return;
        }
        case json_type_object: return JS_ObjectFromJson(json, result);
        case json_type_array: return ArrayFromJson(json, result);
        default: Json_ToValue(json, result); return;
    }
}

JS_METHOD(Parse) {
    const RValue undefined = RValue_MakeUndefined();
    RValue text;
    RValue_InitUnset(&text);
    const int32_t answer = JS_ToString(&text, argc >= 1 ? &args[0] : &undefined);
    const char* chars = answer == kJSDone ? RValue_GetStringText(&text) : nullptr;
    if (chars == nullptr) {
        RValue_Release(&text);
        if (answer != kJSThrown) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const int length = static_cast<int>(std::strlen(chars));
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) {
        RValue_Release(&text);
        return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    json_object* parsed = json_tokener_parse_ex(tokener, chars, length);
    json_tokener_error error = json_tokener_get_error(tokener);
    const int reached = static_cast<int>(json_tokener_get_parse_end(tokener));
    // A number at the very end is still open to more digits: a space ends it (and leaves an unclosed
    // object or array unclosed).
    if (parsed == nullptr && error == json_tokener_continue && reached == length) {
        parsed = json_tokener_parse_ex(tokener, " ", 1);
        error = json_tokener_get_error(tokener);
    }
    json_tokener_free(tokener);
    RValue_Release(&text);
    if (reached < length) {
        json_object_put(parsed);
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input", reached);
        return JS_ThrowSyntaxError(message);
    }
    if (error != json_tokener_success || (parsed == nullptr && length == 0)) {
        json_object_put(parsed);
        return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    // Any top-level value: an object, an Array, a number, a string, 1 or 0 for a boolean.
    ValueFromJson(parsed, result);
    json_object_put(parsed);
}

// An object's own and inherited enumerable properties as a json-c object; scalars as themselves;
// undefined gives undefined.
JS_METHOD(Stringify) {
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_UNSET) return RValue_SetUndefined(result);
    json_object* json = nullptr;
    if (args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) {
        json = json_object_new_object();
        CPropertyIterator walk(args[0].obj, kRValueEnumerable);
        walk.walkPrototypes = true;
        RValue name;
        RValue_InitUnset(&name);
        while (walk.Next(&name)) {
            RValue value;
            RValue_InitUnset(&value);
            const char* key = RValue_GetStringText(&name);
            JS_GetProperty(args[0].obj, &value, key);
            if (key != nullptr) json_object_object_add(json, key, Json_FromValue(&value));
            RValue_Release(&value);
            RValue_Release(&name);
        }
    } else {
        json = Json_FromValue(&args[0]);
    }
    RValue_SetString(result, Json_Print(json).c_str());
    json_object_put(json);
}

const JSMethodRow kMethods[] = {
    {"parse", Parse, 0},
    {"stringify", Stringify, 0},
};

}  // namespace

void JS_ObjectFromJson(json_object* json, RValue* result) {
    ZVObjectBase* object = JS_NewObjectValue(result);
    json_object_object_foreach(json, key, value) {
        if (json_object_get_type(value) == json_type_null) continue;
        RValue member;
        RValue_InitUnset(&member);
        ValueFromJson(value, &member);
        object->AddRValue(key, &member, kJSAttributesAssigned);
        RValue_Release(&member);
    }
}

void JS_InitJSON() {
    RValue holder;
    RValue_InitUnset(&holder);
    ZVObjectBase* json = JS_NewObjectValue(&holder);
    JS_DefineMethods(json, kMethods);
    JS_DefineGlobalObject("JSON", json, 0);
}
