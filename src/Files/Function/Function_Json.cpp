// JSON built-ins: json_encode and json_decode over the conversions of Support/Json.
#include "Files/Function/Function_Json.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "JsonC/JsonValue.h"

namespace {

// Formats twice: the first call only measures, the second writes into a string with one extra
// character for the terminator, which the last resize drops. The format must contain exactly one
// %s.
std::string Format(const char* format, const char* text) {
    const int length = snprintf(nullptr, 0, format, text);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    snprintf(out.data(), out.size(), format, text);
    out.resize(static_cast<size_t>(length));
    return out;
}

constexpr const char* kWrapText = "{ \"default\" : \"%s\" }";
constexpr const char* kWrapArray = "{ \"default\" : %s }";

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Whether the text, without white space at both ends, starts with open and ends with close.
bool Enclosed(const char* text, char open, char close) {
    const char* start = text;
    while (*start != 0 && IsBlank(*start)) ++start;
    const char* end = text + strlen(text);
    while (end > start && IsBlank(end[-1])) --end;
    // The length test keeps empty or blank text from being read past its end.
    return end - start >= 2 && *start == open && end[-1] == close;
}

}  // namespace

void F_JsonEncode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so an id that names no map leaves an empty string.
    RValue_SetString(result, "");
    // Held until return, so it covers the map lookup and the whole conversion.
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(ZVGetInt32(args, 0));
    if (map == nullptr) return;
    JsonLosses losses;
    JsonValue* json = Json_FromDsMap(map, &losses);
    RValue_SetString(result, Json_Print(json).c_str());
    JsonValue_Release(json);
    losses.Say("json_encode");
}

void F_JsonDecode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string text;
    if (args[0].Kind() == VALUE_STRING) {
        const char* given = RValue_GetStringText(&args[0]);
        text = given != nullptr ? given : "";
    } else {
        RValue number = RValue_Retained(&args[0]);
        char formatted[512];
        // The number 5 becomes 5.00 and is then wrapped as a string. The longest double needs 313
        // characters in this format, so 512 are enough.
        snprintf(formatted, sizeof formatted, "%.2f", RValue_ToReal(&number));
        RValue_Release(&number);
        text = Format(kWrapText, formatted);
    }
    // The result must be a map, so other text goes under the key default: [1,2] becomes {
    // "default" : [1,2] }, and hello becomes { "default" : "hello" }.
    if (!Enclosed(text.c_str(), '{', '}'))
        text = Format(Enclosed(text.c_str(), '[', ']') ? kWrapArray : kWrapText, text.c_str());
    JsonValue* json = Json_Parse(text.c_str());
    // Text in braces that doesn't parse gets a second try as a plain string: {abc} becomes {
    // "default" : "{abc}" }.
    if (json == nullptr || JsonValue_Kind(json) != JsonKind::Object) {
        JsonValue_Release(json);
        json = Json_Parse(Format(kWrapText, text.c_str()).c_str());
    }
    // Stays -1 when neither attempt gave an object.
    int32_t index = -1;
    if (json != nullptr && JsonValue_Kind(json) == JsonKind::Object) index = Json_ToNewDsMap(json);
    JsonValue_Release(json);
    RValue_SetReal(result, index);
}
