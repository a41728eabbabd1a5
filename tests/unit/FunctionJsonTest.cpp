// JSON text and the conversions between JSON, ds_maps and ds_lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DsTestSupport.h"
#include "Files/Function/Function_Json.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueString.h"
#include "JsonC/JsonValue.h"

namespace {

// The pointer starts null because encoding an index with no map writes nothing to it; the
// self-holding map test expects an empty string in that case.
std::string Encode(int32_t map) {
    char* text = nullptr;
    Json_EncodeDsMap(map, &text);
    return TakeText(text);
}

// Takes the scoped lock before the shared map table is touched, as registering a map does further
// down.
void Destroy(int32_t map) {
    CDsScopedLock lock;
    g_DsMaps.Free(map);
}

TEST(FunctionJson, ScalarsAndStringsPrintInTheFixedForm) {
    struct Case {
        JsonValue* json;
        const char* text;
    };
    // The table owns one tree per row, and the loop releases it after printing. The null row
    // stands for JSON null, so both printing and releasing must accept a null pointer.
    const Case cases[] = {
        {JsonValue_NewDouble(1), "1.000000"},
        {JsonValue_NewDouble(-0.5), "-0.500000"},
        {JsonValue_NewInt(-7), "-7"},
        {JsonValue_NewBoolean(true), "true"},
        {nullptr, "null"},
        {JsonValue_NewString("q\"b\\s/\b\t\n\r\x01\x1f\xc3\xa9"), "\"q\\\"b\\\\s\\/\\b\\t\\n\\r\\u0001\\u001f\xc3\xa9\""},
        {JsonValue_NewObject(), "{ }"},
        {JsonValue_NewArray(), "[ ]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Json_Print(c.json), c.text);
        JsonValue_Release(c.json);
    }
}

TEST(FunctionJson, DecodeSkipsNullMembersAndNestsObjectsAndArrays) {
    const int32_t map = Json_DecodeToDsMap(R"({"n": null, "t": true, "i": 12, "o": {"x": "y"}, "a": [null, [1]]})", -1);
    ASSERT_GE(map, 0);
    CDS_Map* decoded = DsMap_Get(map);
    // The text has five members, but "n" is null and gets no entry, which leaves t, i, o and a.
    EXPECT_EQ(decoded->Size(), 4);
    TestValue key = TestValue::Str("o");
    const RValue* nested = &decoded->Find(&key.v)->value;
    // A nested structure is stored as a number, its index, with a mark in the kind word that tells
    // it from a plain real.
    EXPECT_EQ(nested->kind, VALUE_REAL | kDsMapMark);
    EXPECT_EQ(Encode(map).size() > 0, true);
    TestValue keyA = TestValue::Str("a");
    const RValue* array = &decoded->Find(&keyA.v)->value;
    ASSERT_EQ(array->kind, VALUE_REAL | kDsListMark);
    const CDS_List* list = g_DsLists.Get(static_cast<int32_t>(array->real));
    ASSERT_NE(list, nullptr);
    // Inside an array a null is not dropped as it is in an object: it becomes 0, so later items
    // keep their positions and the inner list stays at item 1.
    EXPECT_EQ(list->GetItem(0)->kind, VALUE_REAL);
    EXPECT_EQ(list->GetItem(0)->real, 0);
    EXPECT_EQ(list->GetItem(1)->kind, VALUE_REAL | kDsListMark);
    // The index must be copied out before the map is destroyed, since nested points into an entry
    // of that map.
    const int32_t inner = static_cast<int32_t>(nested->real);
    Destroy(map);  // nested structures go with it
    EXPECT_EQ(Ds_Exists(inner, ds_type_map), 0);
    EXPECT_EQ(Json_DecodeToDsMap("{ broken", -1), -1);
}

// json_decode as a script calls it: the new map's index, or -1.
int32_t Decode(const std::string& text) {
    TestValue argument = TestValue::Str(text.c_str());
    TestValue result = TestValue::Real(0);
    F_JsonDecode(result, nullptr, nullptr, 1, argument);
    return static_cast<int32_t>(result.v.real);
}

// Objects nested depth deep: {"a":{"a":...{"a":1}...}}.
std::string Nested(int depth) {
    // A depth of 2 gives {"a":{"a":1}}, and a depth of 0 just 1.
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(static_cast<size_t>(depth), '}');
}

// What member "a" of the decoded map holds: its number, "map" for a nested map, or "refused"
// when json_decode gives -1.
std::string MemberA(const std::string& text) {
    const int32_t map = Decode(text);
    if (map < 0) return "refused";
    const DsMapEntry* a = DsMap_Get(map)->Find("a");
    std::string held = "absent";
    // The mark has to be tested first, because a nested map's value is also a real and would
    // otherwise be reported as its index.
    if (a != nullptr && a->value.kind == (VALUE_REAL | kDsMapMark)) {
        held = "map";
    } else if (a != nullptr) {
        char number[32];
        // Seventeen significant digits identify a double exactly and keep 12345678901 out of
        // exponent form, so the expected texts can be plain integers.
        std::snprintf(number, sizeof number, "%.17g", a->value.real);
        held = number;
    }
    Destroy(map);
    return held;
}

// Integers are read as the library's 32-bit ints, and the parser at its default depth (32) takes
// 31 levels of nesting; a deeper text is refused (the wrapped retry fails too).
TEST(FunctionJson, DecodeReadsIntegersAs32BitsAndStopsAtTheDefaultDepth) {
    // A whole number out of range is clamped, so 12345678901 becomes 2147483647, while a fraction
    // or exponent makes it a double that keeps its value. Nested(31) and Nested(32) sit on either
    // side of the depth limit, and the last row shows that arrays count towards it too.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a": 12345678901})", "2147483647"},
        {R"({"a": -12345678901})", "-2147483648"},
        {R"({"a": 2147483647})", "2147483647"},
        {R"({"a": 12345678901.0})", "12345678901"},
        {R"({"a": 1e10})", "10000000000"},
        {Nested(31), "map"},
        {Nested(32), "refused"},
        {Nested(40), "refused"},
        {std::string(40, '[') + std::string(40, ']'), "refused"},
    };
    for (const auto& [text, held] : cases) EXPECT_EQ(MemberA(text), held) << text;
}

TEST(FunctionJson, AMapThatHoldsItselfEncodesItsInnerSelfAsNull) {
    int32_t map;
    {
        // The lock covers only the registration and is released before the map is filled, encoded
        // and destroyed.
        CDsScopedLock lock;
        map = DsMap_Register(MM_New<CDS_Map>(__FILE__, __LINE__));
    }
    TestValue key = TestValue::Str("me");
    TestValue self = TestValue::Marked(map, kDsMapMark);
    // The entry holds the map's own index, not a copy, so an encoder that simply followed it would
    // never finish.
    DsMap_Get(map)->Add(&key.v, &self.v);
    EXPECT_EQ(Encode(map), "{ \"me\": null }");
    Destroy(map);
    EXPECT_EQ(Encode(map), "");  // no map: the text is left alone
}

TEST(FunctionJson, ValueKindsConvertAsScriptsSeeThem) {
    struct Case {
        TestValue value;
        const char* text;
    };
    // An int64 keeps only its low 32 bits, so 2^32 + 5 prints as 5. Undefined becomes an empty
    // object rather than null, and a list mark whose index finds no list becomes null.
    const Case cases[] = {
        {TestValue::Undefined(), "{ }"},
        {TestValue::Int32(-3), "-3"},
        {TestValue::Int64((int64_t{1} << 32) + 5), "5"},
        {TestValue::Bool(true), "true"},
        {TestValue::Array({1, 2}), "[ 1.000000, 2.000000 ]"},
        {TestValue::Marked(100000, kDsListMark), "null"},
    };
    for (const Case& c : cases) {
        JsonValue* json = Json_FromValue(&c.value.v);
        EXPECT_EQ(Json_Print(json), c.text);
        JsonValue_Release(json);
    }
}

}  // namespace
