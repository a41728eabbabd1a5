// The JSON object: parse through the JSON door's reader into script objects and Arrays, stringify of a
// script object's enumerable properties through the runner's JSON printer.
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
#include "JsonC/JsonValue.h"

namespace {

// Converts between JSON text and script values, and registers the global object that offers both
// directions. Parsing converts the text argument to a string, feeds it to an incremental reader
// and turns the resulting tree into script values; objects and arrays call back into the value
// converter, so the recursion goes as deep as the text nests. Printing goes the other way: it
// builds a temporary tree from the argument's properties and prints that. Trees are released by
// the function that obtained them, and the converters only read them. Converters release what
// their result holds, so a caller must hand them an initialised value.
void ValueFromJson(JsonValue* json, RValue* result);

// An Array of a JSON array's elements (nulls included, as null values).
void ArrayFromJson(JsonValue* json, RValue* result) {
    const size_t n = JsonValue_Length(json);
    // The length is checked before it is narrowed to int32_t. An array that is too long or cannot
    // be made gives undefined instead of a partial Array.
    if (n > kJSMaxArrayLength || !JS_NewArray(result, static_cast<int32_t>(n))) return RValue_SetUndefined(result);
    for (size_t i = 0; i < n; ++i) {
        RValue element;
        // The converter releases its target before writing, so the element must start out unset
        // rather than as uninitialised memory.
        RValue_InitUnset(&element);
        ValueFromJson(JsonValue_At(json, i), &element);
        JS_ElementStore_Set(result->obj, static_cast<uint32_t>(i), &element);
        RValue_Release(&element);
    }
}

void ValueFromJson(JsonValue* json, RValue* result) {
    switch (JsonValue_Kind(json)) {
        case JsonKind::Null: {
            // Plain assignment does not drop what result held, so the release comes first.
            // Starting from undefined then sets the remaining fields before the kind becomes null.
            RValue_Release(result);
            *result = RValue_MakeUndefined();
            result->kind = VALUE_NULL;
            return;
        }
        case JsonKind::Object: return JS_ObjectFromJson(json, result);
        case JsonKind::Array: return ArrayFromJson(json, result);
        default: Json_ToValue(json, result); return;
    }
}

JS_METHOD(Parse) {
    const RValue undefined = RValue_MakeUndefined();
    RValue text;
    RValue_InitUnset(&text);
    // A missing argument is converted as undefined is, so parse() takes the same path as
    // parse(undefined).
    const int32_t answer = JS_ToString(&text, argc >= 1 ? &args[0] : &undefined);
    const char* chars = answer == kJSDone ? RValue_GetStringText(&text) : nullptr;
    if (chars == nullptr) {
        RValue_Release(&text);
        // With kJSThrown the conversion has already raised its own exception, which must not be
        // replaced by this TypeError.
        if (answer != kJSThrown) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const int length = static_cast<int>(std::strlen(chars));
    JsonReader* reader = JsonReader_New();
    if (reader == nullptr) {
        RValue_Release(&text);
        return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    JsonValue* parsed = JsonReader_Feed(reader, chars, length);
    JsonReadState state = JsonReader_State(reader);
    // Read before the extra space is fed, so that it still counts only characters of the input and
    // can be compared with length below.
    const int reached = static_cast<int>(JsonReader_End(reader));
    // A number at the very end is still open to more digits: a space ends it (and leaves an unclosed
    // object or array unclosed).
    if (parsed == nullptr && state == JsonReadState::NeedsMore && reached == length) {
        parsed = JsonReader_Feed(reader, " ", 1);
        state = JsonReader_State(reader);
    }
    // The reader and the text can go here because only parsed, state, reached and length are used
    // from now on.
    JsonReader_Free(reader);
    RValue_Release(&text);
    if (reached < length) {
        JsonValue_Release(parsed);
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input", reached);
        return JS_ThrowSyntaxError(message);
    }
    // A null tree is refused only for empty input. With other text and state Done it goes on to
    // the converter like any other value.
    if (state != JsonReadState::Done || (parsed == nullptr && length == 0)) {
        JsonValue_Release(parsed);
        return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    // Any top-level value: an object, an Array, a number, a string, 1 or 0 for a boolean.
    ValueFromJson(parsed, result);
    JsonValue_Release(parsed);
}

// An object's own and inherited enumerable properties as a JSON object; scalars as themselves;
// undefined gives undefined.
JS_METHOD(Stringify) {
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_UNSET) return RValue_SetUndefined(result);
    JsonValue* json = nullptr;
    if (args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) {
        json = JsonValue_NewObject();
        CPropertyIterator walk(args[0].obj, kRValueEnumerable);
        // Must be set before the first Next for inherited properties to be part of the walk from
        // its start.
        walk.walkPrototypes = true;
        RValue name;
        RValue_InitUnset(&name);
        while (walk.Next(&name)) {
            RValue value;
            RValue_InitUnset(&value);
            // key points into the text of name, so name may be released only after the member has
            // been added.
            const char* key = RValue_GetStringText(&name);
            // An accessor property is printed as its getter's value, so script code can run in the
            // middle of this walk.
            JS_GetProperty(args[0].obj, &value, key);
            if (key != nullptr) JsonValue_Add(json, key, Json_FromValue(&value));
            RValue_Release(&value);
            RValue_Release(&name);
        }
    } else {
        json = Json_FromValue(&args[0]);
    }
    RValue_SetString(result, Json_Print(json).c_str());
    JsonValue_Release(json);
}

const JSMethodRow kMethods[] = {
    {"parse", Parse, 0},
    {"stringify", Stringify, 0},
};

}  // namespace

void JS_ObjectFromJson(JsonValue* json, RValue* result) {
    ZVObjectBase* object = JS_NewObjectValue(result);
    JsonValue_ForEachMember(json, [object](const char* key, JsonValue* value) {
        // Null members are left out, unlike null array elements: {"a":1,"b":null} gives an object
        // with only a, while [1,null] keeps two elements.
        if (JsonValue_Kind(value) == JsonKind::Null) return;
        RValue member;
        RValue_InitUnset(&member);
        ValueFromJson(value, &member);
        // These are the attributes JS_Put gives a newly assigned property, so parsed members
        // behave like members a script set itself.
        object->AddRValue(key, &member, kJSAttributesAssigned);
        RValue_Release(&member);
    });
}

void JS_InitJSON() {
    RValue holder;
    RValue_InitUnset(&holder);
    ZVObjectBase* json = JS_NewObjectValue(&holder);
    JS_DefineMethods(json, kMethods);
    JS_DefineGlobalObject("JSON", json, 0);
}
