/*
 * Gives json-c's objects, tokenisers and table entries other type names by pointer casts, so no
 * state is kept here beyond what the library holds. Text goes in through a reader, piece by piece,
 * and comes out as a value tree that the accessors walk; trees can also be built with the New
 * calls. A null pointer is a real value here, JSON null, so a null result does not by itself mean
 * absence or failure.
 */
#include "JsonC/JsonValue.h"

#include <json.h>

// The handles are json-c's own objects, tokenisers and table entries under names of ours.
static_assert(static_cast<int>(JsonKind::Null) == json_type_null && static_cast<int>(JsonKind::Boolean) == json_type_boolean);
// JsonValue_Kind casts json-c's type number straight to JsonKind, so all seven values must agree;
// a mismatch stops the build instead of mislabelling values at run time.
static_assert(static_cast<int>(JsonKind::Double) == json_type_double && static_cast<int>(JsonKind::Int) == json_type_int);
static_assert(static_cast<int>(JsonKind::Object) == json_type_object && static_cast<int>(JsonKind::Array) == json_type_array);
static_assert(static_cast<int>(JsonKind::String) == json_type_string);
static_assert(kJsonReaderDefaultDepth == JSON_TOKENER_DEFAULT_DEPTH);

namespace {

// Drops const because json-c takes plain pointers even for some reads.
json_object* Of(const JsonValue* value) { return reinterpret_cast<json_object*>(const_cast<JsonValue*>(value)); }
JsonValue* Ours(json_object* value) { return reinterpret_cast<JsonValue*>(value); }
const lh_entry* Of(const JsonMember* member) { return reinterpret_cast<const lh_entry*>(member); }
const JsonMember* Ours(const lh_entry* entry) { return reinterpret_cast<const JsonMember*>(entry); }
json_tokener* Of(const JsonReader* reader) { return reinterpret_cast<json_tokener*>(const_cast<JsonReader*>(reader)); }

}  // namespace

JsonValue* JsonValue_NewObject() { return Ours(json_object_new_object()); }
JsonValue* JsonValue_NewArray() { return Ours(json_object_new_array()); }
JsonValue* JsonValue_NewDouble(double value) { return Ours(json_object_new_double(value)); }
JsonValue* JsonValue_NewInt(int32_t value) { return Ours(json_object_new_int(value)); }
JsonValue* JsonValue_NewBoolean(bool value) { return Ours(json_object_new_boolean(value ? 1 : 0)); }
JsonValue* JsonValue_NewString(const char* text) { return Ours(json_object_new_string(text)); }

void JsonValue_Add(JsonValue* object, const char* name, JsonValue* member) {
    json_object_object_add(Of(object), name, Of(member));
}

void JsonValue_Append(JsonValue* array, JsonValue* element) { json_object_array_add(Of(array), Of(element)); }

void JsonValue_Release(JsonValue* value) { json_object_put(Of(value)); }

JsonKind JsonValue_Kind(const JsonValue* value) { return static_cast<JsonKind>(json_object_get_type(Of(value))); }
bool JsonValue_Boolean(const JsonValue* value) { return json_object_get_boolean(Of(value)) != 0; }
double JsonValue_Double(const JsonValue* value) { return json_object_get_double(Of(value)); }
// An integer outside 32 bits is clamped by json-c, not wrapped: 3000000000 comes back as
// 2147483647.
int32_t JsonValue_Int(const JsonValue* value) { return json_object_get_int(Of(value)); }
// For a value that is not a string, json-c builds its JSON text and keeps it inside the object, so
// the call can change the value behind the const pointer. JSON null gives a null pointer.
const char* JsonValue_String(const JsonValue* value) { return json_object_get_string(Of(value)); }

size_t JsonValue_Length(const JsonValue* array) { return json_object_array_length(Of(array)); }
// An index past the end gives null, just as a JSON null element does; compare with
// JsonValue_Length to tell them apart.
JsonValue* JsonValue_At(const JsonValue* array, size_t index) { return Ours(json_object_array_get_idx(Of(array), index)); }

bool JsonValue_Member(const JsonValue* object, const char* name, JsonValue** member) {
    json_object* found = nullptr;
    // The return value separates a missing name from a member whose value is JSON null, since both
    // leave found null.
    const bool present = json_object_object_get_ex(Of(object), name, &found) != 0;
    *member = Ours(found);
    return present;
}

const JsonMember* JsonValue_FirstMember(const JsonValue* object) {
    lh_table* table = json_object_get_object(Of(object));
    // The table is null for anything but an object, and taking its head would then read through
    // null.
    return table != nullptr ? Ours(lh_table_head(table)) : nullptr;
}

const JsonMember* JsonValue_NextMember(const JsonMember* member) { return Ours(lh_entry_next(Of(member))); }
const char* JsonValue_MemberName(const JsonMember* member) { return static_cast<const char*>(lh_entry_k(Of(member))); }
JsonValue* JsonValue_MemberValue(const JsonMember* member) { return Ours(static_cast<json_object*>(lh_entry_v(Of(member)))); }

JsonReader* JsonReader_New(int32_t maxDepth) { return reinterpret_cast<JsonReader*>(json_tokener_new_ex(maxDepth)); }

void JsonReader_Free(JsonReader* reader) {
    if (reader != nullptr) json_tokener_free(Of(reader));
}

JsonValue* JsonReader_Feed(JsonReader* reader, const char* text, int32_t length) {
    // The tokener keeps its place between calls: "[1," gives null and NeedsMore, then "2]" gives
    // the array. Null also comes back for failed text and for a complete JSON null, so
    // JsonReader_State has to be asked which it was.
    return Ours(json_tokener_parse_ex(Of(reader), text, length));
}

JsonReadState JsonReader_State(const JsonReader* reader) {
    switch (json_tokener_get_error(Of(reader))) {
        case json_tokener_success: return JsonReadState::Done;
        case json_tokener_continue: return JsonReadState::NeedsMore;
        // Every other json-c error, such as nesting too deep, folds into Failed;
        // JsonReader_ErrorText still tells them apart.
        default: return JsonReadState::Failed;
    }
}

size_t JsonReader_End(const JsonReader* reader) { return json_tokener_get_parse_end(Of(reader)); }

const char* JsonReader_ErrorText(const JsonReader* reader) {
    return json_tokener_error_desc(json_tokener_get_error(Of(reader)));
}
