// Conversions between script values, ds_maps and ds_lists and JSON values (the JSON door's), and
// the runner's JSON text: shared by json_encode and json_decode, the secure map files and the script-object runtime.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Variable/RValue.h"
#include "JsonC/JsonValue.h"

class CDS_Map;
class CDS_List;

// A new JSON value for a script value (null is JSON null). A marked number becomes the nested
// map or list it names; a structure already being converted further up (a cycle of marks) and
// anything nested deeper than kValueNestingLimit become JSON null. Holds DsMutex.
JsonValue* Json_FromValue(const RValue* value);

// What a map's JSON could not hold, for the writer to say on the debug console.
struct JsonLosses {
    int32_t objects = 0;       // script objects that name no instance, written as null
    int32_t namelessKeys = 0;  // entries left out: their key has no member name
    // Entries left out because a key earlier in the map's order wrote the same name (1 and "1"),
    // by name in the order met, with how many were left out.
    std::vector<std::pair<std::string, int32_t>> repeatedNames;

    void NoteRepeated(const char* name);
    // One warning line for each kind of loss, naming the writer (a built-in).
    void Say(const char* writer) const;
};

// A map's member names: a text key's text, a number key's shortest plain decimal text (1 is "1",
// 1.5 is "1.5"), an instance value's id's. An entry whose key has no name, or whose name a key
// earlier in the map's order wrote already, is left out; losses, when given, counts what was
// left out and every script object written as null.
JsonValue* Json_FromDsMap(const CDS_Map* map, JsonLosses* losses = nullptr);
JsonValue* Json_FromDsList(const CDS_List* list);
// Fills result from a JSON scalar (an integer as a 32-bit int: 2147483647 at most); objects and
// arrays leave it unchanged.
void Json_ToValue(JsonValue* json, RValue* result);

// A new ds_map (under DsMutex) or ds_list from a JSON object or array; nested objects and
// arrays become marked nested structures. -1 when memory ran out.
int32_t Json_ToNewDsMap(JsonValue* object);
int32_t Json_ToNewDsList(JsonValue* value, const char* key);
void Json_FillDsMap(JsonValue* object, CDS_Map* map);
void Json_FillDsList(JsonValue* value, const char* key, CDS_List* list);

// Parses a whole text; null on any error, among them nesting deeper than the library's default
// depth (kJsonReaderDefaultDepth), although the encoder writes deeper structures.
JsonValue* Json_Parse(const char* text);

// The JSON text of a JSON value as this runner prints it ("{ \"a\": 1.000000 }").
std::string Json_Print(JsonValue* json);

// When the index names a map: frees *text (memory manager) and stores a new text of the map's
// JSON, and says what it could not hold under the name of the built-in running; otherwise nothing
// changes.
void Json_EncodeDsMap(int32_t mapIndex, char** text);
// Parses text: with index -1 a new map is made and its index returned; with an existing map's
// index its members are added there and -1 returned. -1 on a parse error.
int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex);
