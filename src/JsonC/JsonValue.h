// The JSON door: the one place that calls json-c. Values are parsed and held here; what they are
// turned into, and the runner's JSON text, is decided by the callers.
//
// Ownership: a New* value and a reader's result belong to the caller until Add or Append hands
// them to a container, or JsonValue_Release frees them (with everything inside). Values read out of
// a container (JsonValue_At, members, JsonValue_Member) are borrowed from it. A null value stands
// for JSON null everywhere.
#pragma once
#include <cstddef>
#include <cstdint>

struct JsonValue;
struct JsonMember;
struct JsonReader;

enum class JsonKind : int32_t { Null, Boolean, Double, Int, Object, Array, String };

JsonValue* JsonValue_NewObject();
JsonValue* JsonValue_NewArray();
JsonValue* JsonValue_NewDouble(double value);
JsonValue* JsonValue_NewInt(int32_t value);
JsonValue* JsonValue_NewBoolean(bool value);
JsonValue* JsonValue_NewString(const char* text);
// Adds a member to an object (a repeated name replaces the earlier member) or an element to an
// array, taking the value.
void JsonValue_Add(JsonValue* object, const char* name, JsonValue* member);
void JsonValue_Append(JsonValue* array, JsonValue* element);
void JsonValue_Release(JsonValue* value);

JsonKind JsonValue_Kind(const JsonValue* value);
bool JsonValue_Boolean(const JsonValue* value);
double JsonValue_Double(const JsonValue* value);
int32_t JsonValue_Int(const JsonValue* value);
// The text of a string; valid while the value lives.
const char* JsonValue_String(const JsonValue* value);

size_t JsonValue_Length(const JsonValue* array);
JsonValue* JsonValue_At(const JsonValue* array, size_t index);
// The member of the name; false when the object has none.
bool JsonValue_Member(const JsonValue* object, const char* name, JsonValue** member);

// An object's members in the order they were added: the first (null for an empty object or any
// other value), the next (null after the last), and each one's name and value.
const JsonMember* JsonValue_FirstMember(const JsonValue* object);
const JsonMember* JsonValue_NextMember(const JsonMember* member);
const char* JsonValue_MemberName(const JsonMember* member);
JsonValue* JsonValue_MemberValue(const JsonMember* member);

// visit(name, value) for each member in order; the next member is found before the visit.
template <typename Visit>
void JsonValue_ForEachMember(const JsonValue* object, Visit visit) {
    for (const JsonMember* member = JsonValue_FirstMember(object); member != nullptr;) {
        const JsonMember* next = JsonValue_NextMember(member);
        visit(JsonValue_MemberName(member), JsonValue_MemberValue(member));
        member = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading JSON text, whole or in pieces.

// How deep objects and arrays may nest when the caller names no depth.
constexpr int32_t kJsonReaderDefaultDepth = 32;

enum class JsonReadState {
    Done,       // a whole value was read
    NeedsMore,  // the text so far is the start of a value (a number at the end may go on)
    Failed,
};

// Null when memory runs out.
JsonReader* JsonReader_New(int32_t maxDepth = kJsonReaderDefaultDepth);
void JsonReader_Free(JsonReader* reader);
// Reads the next piece of text (length -1: up to its NUL); the value once one is complete, else
// null. Reading stops after the first whole value.
JsonValue* JsonReader_Feed(JsonReader* reader, const char* text, int32_t length);
JsonReadState JsonReader_State(const JsonReader* reader);
// How far into the last piece reading got.
size_t JsonReader_End(const JsonReader* reader);
// The reason reading failed, in the library's words ("success" when it did not).
const char* JsonReader_ErrorText(const JsonReader* reader);
