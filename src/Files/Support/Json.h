// Conversions between script values, ds_maps and ds_lists and JSON values (the JSON door's), and
// the runner's JSON text: shared by json_encode and json_decode, the secure map files and the script-object runtime.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Variable/RValue.h"
#include "JsonC/JsonValue.h"

class CDS_Map;
class CDS_List;

// A new JSON value for a script value (null is JSON null). A marked number becomes the nested
// map or list it names; a structure already being converted further up (a cycle of marks) and
// anything nested deeper than kValueNestingLimit become JSON null. Holds DsMutex.
JsonValue* Json_FromValue(const RValue* value);
JsonValue* Json_FromDsMap(const CDS_Map* map);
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
// JSON; otherwise nothing changes.
void Json_EncodeDsMap(int32_t mapIndex, char** text);
// Parses text: with index -1 a new map is made and its index returned; with an existing map's
// index its members are added there and -1 returned. -1 on a parse error.
int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex);
