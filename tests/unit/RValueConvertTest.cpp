/*
 * Checks how script values turn into C++ numbers, pointers, hash keys and text, and what is
 * reported when they cannot. Two families are compared with tables of cases: the ZVGet readers,
 * which take an argument list and an index and name the running built-in in their reports, and the
 * RValue_To conversions, which work on one value and have rules of their own. Text is built in a
 * growing buffer that the caller frees, and number texts are held against snprintf.
 * ScriptErrorCatcher gathers the reports, so it must be cleared between cases. The last tests
 * cover the error path itself and work on process-wide state.
 */
#include <gtest/gtest.h>

#include "Files/Runner/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Crc32.h"
#include "ScriptErrorCatcher.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Values are built in place: arrays remember their owner by address.
using Maker = void (*)(RValue*);

// Writes the whole 64-bit payload first, so a narrower member stored afterwards, such as v32,
// leaves no stray bits beside it.
void Set(RValue* v, uint32_t kind, int64_t payload = 0) {
    v->v64 = payload;
    v->flags = 0;
    v->kind = kind;
}
RValue Real(double d) {
    RValue v;
    Set(&v, VALUE_REAL);
    v.real = d;
    return v;
}
// Takes a double because a bool keeps its payload as a real; that is what lets the tables hold a
// bool of NaN.
RValue Bool(double d) {
    RValue v = Real(d);
    v.kind = VALUE_BOOL;
    return v;
}
RValue Int32(int32_t n) {
    RValue v;
    Set(&v, VALUE_INT32);
    v.v32 = n;
    return v;
}
RValue Int64(int64_t n) {
    RValue v;
    Set(&v, VALUE_INT64, n);
    return v;
}
RValue Ptr(intptr_t p) {
    RValue v;
    Set(&v, VALUE_PTR, p);
    return v;
}
// The payload is zero, so a string or array made this way has no record behind it. It also accepts
// numbers that are no known kind, such as 99.
RValue Kind(uint32_t kind) {
    RValue v;
    Set(&v, kind);
    return v;
}
// The text lives in a counted record, so whoever holds the result has to release it.
RValue Text(const char* text) {
    RValue v;
    RValue_InitUnset(&v);
    RValue_SetString(&v, text);
    return v;
}

// The argument held by a test: released at the end of its scope.
struct Arg {
    RValue value;
    // Takes over the reference by plain copy without counting it. The table entry it came from
    // must not be used or released again after the Arg is gone, and one value may have only one
    // Arg.
    explicit Arg(RValue v) : value(v) {}
    ~Arg() { RValue_Release(&value); }
};

// Seventeen significant digits tell any two doubles apart, so narrowing to float becomes visible:
// 0.1 read as a float prints 0.10000000149011612.
std::string Format(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// Every reader, its result as text: one table drives them all.
struct Reader {
    const char* name;
    const char* message;  // the report for a kind it does not take
    // The index counts from 0, while the reports count arguments from 1.
    std::string (*read)(const RValue* args, int32_t index);
};
const Reader kReaders[] = {
    {"ZVGetBool", "expecting a Number (ZVGB)", [](const RValue* a, int32_t i) { return std::string(ZVGetBool(a, i) ? "true" : "false"); }},
    {"ZVGetFloat", "expecting a Number (ZVGF)", [](const RValue* a, int32_t i) { return Format(ZVGetFloat(a, i)); }},
    {"ZVGetInt32", "expecting a Number (ZVGI32)", [](const RValue* a, int32_t i) { return std::to_string(ZVGetInt32(a, i)); }},
    {"ZVGetInt64", "expecting a Number", [](const RValue* a, int32_t i) { return std::to_string(ZVGetInt64(a, i)); }},
    {"ZVGetUint32", "expecting a Number (ZVGU32)", [](const RValue* a, int32_t i) { return std::to_string(ZVGetUint32(a, i)); }},
    {"ZVGetReal", "expecting a Number (ZVGR)", [](const RValue* a, int32_t i) { return Format(ZVGetReal(a, i)); }},
    {"ZVGetString", "expecting a String (ZVGS)",
     [](const RValue* a, int32_t i) {
         const char* text = ZVGetString(a, i);
         // The quotes keep a null result apart from a script text that happens to read null.
         return text != nullptr ? "\"" + std::string(text) + "\"" : std::string("null");
     }},
    {"ZVGetPtr", "expecting a Pointer", [](const RValue* a, int32_t i) { return std::to_string(reinterpret_cast<intptr_t>(ZVGetPtr(a, i))); }},
    {"ZVGetNumberOrPtr", "expecting a Number or Pointer", [](const RValue* a, int32_t i) { return std::to_string(ZVGetNumberOrPtr(a, i)); }},
};

const Reader& ReaderNamed(const std::string& name) {
    for (const Reader& r : kReaders)
        if (name == r.name) return r;
    // A misspelt reader name in a table fails the test instead of quietly skipping the row.
    throw std::runtime_error("no reader " + name);
}

class Readers : public ::testing::Test {
protected:
    // The readers take the name in their reports from this global, so it must be set before any of
    // them runs.
    void SetUp() override { g_CurrentBuiltinName = "draw_sprite"; }
    ScriptErrorCatcher errors;
};

// Some rows worth tracing: a real counts as true only above 0.5, so 0.5 is false and 0.51 true,
// yet a bool of NaN is true. 16777217 is 2^24 + 1, which a float cannot hold, so it reads
// 16777216. An int64 keeps its low 32 bits, making 0x100000005 a 5, whereas a real too large for
// 32 bits gives the smallest value. ZVGetUint32 goes through 64 bits, so -1 wraps to 4294967295
// and NaN ends as 0.
TEST_F(Readers, ConvertEachKindTheyTake) {
    struct Case {
        const char* reader;
        RValue value;
        const char* expected;
    } cases[] = {
        {"ZVGetBool", Real(0.5), "false"},
        {"ZVGetBool", Real(0.51), "true"},
        {"ZVGetBool", Real(kNaN), "false"},
        {"ZVGetBool", Bool(1), "true"},
        {"ZVGetBool", Bool(kNaN), "true"},
        {"ZVGetBool", Int32(0), "false"},
        {"ZVGetBool", Int64(-3), "false"},
        {"ZVGetBool", Int64(3), "true"},
        {"ZVGetFloat", Real(0.1), "0.10000000149011612"},
        {"ZVGetFloat", Int32(-7), "-7"},
        {"ZVGetFloat", Int64(16777217), "16777216"},
        {"ZVGetInt32", Real(3.99), "3"},
        {"ZVGetInt32", Real(-3.99), "-3"},
        {"ZVGetInt32", Real(3e10), "-2147483648"},
        {"ZVGetInt32", Real(kNaN), "-2147483648"},
        {"ZVGetInt32", Real(-kInf), "-2147483648"},
        {"ZVGetInt32", Bool(1), "1"},
        {"ZVGetInt32", Text("abc"), "-2147483648"},
        {"ZVGetInt32", Text(" 42 "), "42"},
        {"ZVGetInt32", Int64(0x100000005), "5"},
        {"ZVGetInt32", Kind(VALUE_OBJECT), "0"},  // an object without a primitive value
        {"ZVGetInt64", Real(-2.5), "-2"},
        {"ZVGetInt64", Real(1e19), "-9223372036854775808"},
        {"ZVGetInt64", Int32(-1), "-1"},
        {"ZVGetInt64", Text("0x10"), "16"},
        {"ZVGetUint32", Real(-1), "4294967295"},
        {"ZVGetUint32", Real(4294967296.0), "0"},
        {"ZVGetUint32", Real(9223372036854775808.0), "0"},
        {"ZVGetUint32", Real(kNaN), "0"},
        {"ZVGetUint32", Int32(-2), "4294967294"},
        {"ZVGetUint32", Text("abc"), "0"},
        {"ZVGetReal", Text("12"), "12"},
        {"ZVGetReal", Text("abc"), "nan"},
        {"ZVGetReal", Text(""), "0"},
        {"ZVGetReal", Int64(-9), "-9"},
        {"ZVGetReal", Bool(1), "1"},
        {"ZVGetString", Text("hello"), "\"hello\""},
        {"ZVGetString", Kind(VALUE_OBJECT), "null"},
        {"ZVGetPtr", Ptr(0x7F001234), "2130711092"},
        {"ZVGetNumberOrPtr", Real(-1.5), "-1"},
        {"ZVGetNumberOrPtr", Int32(17), "17"},
        {"ZVGetNumberOrPtr", Int64(0x123456789), "4886718345"},
        {"ZVGetNumberOrPtr", Ptr(-1), "-1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " of " + RValue_KindName(&c.value));
        Arg arg(c.value);
        // The catcher lives as long as the test, so reports of an earlier case would otherwise
        // count against this one.
        errors.Clear();
        EXPECT_EQ(ReaderNamed(c.reader).read(&arg.value, 0), c.expected);
        // The streamed text is evaluated only on failure, so Reports()[0] is never read while the
        // list is empty.
        EXPECT_TRUE(errors.Reports().empty()) << errors.Reports()[0];
    }
}

TEST_F(Readers, ReportEveryOtherKindNamingTheBuiltInAndTheArgument) {
    // Per reader, the kinds it refuses besides the ones every reader refuses.
    struct Refusal {
        const char* reader;
        std::vector<uint32_t> kinds;
        // What the reader returns after reporting; most give zero in their own type, but
        // ZVGetNumberOrPtr gives -1.
        const char* errorResult;
    } refusals[] = {
        {"ZVGetBool", {VALUE_STRING, VALUE_OBJECT, VALUE_PTR}, "false"},
        {"ZVGetFloat", {VALUE_STRING, VALUE_OBJECT, VALUE_PTR}, "0"},
        {"ZVGetInt32", {VALUE_PTR}, "0"},
        {"ZVGetInt64", {VALUE_PTR}, "0"},
        {"ZVGetUint32", {VALUE_PTR}, "0"},
        {"ZVGetReal", {VALUE_PTR}, "0"},
        {"ZVGetString", {VALUE_REAL, VALUE_BOOL, VALUE_INT32, VALUE_INT64, VALUE_PTR}, "null"},
        {"ZVGetPtr", {VALUE_REAL, VALUE_BOOL, VALUE_STRING, VALUE_OBJECT, VALUE_INT32, VALUE_INT64}, "0"},
        {"ZVGetNumberOrPtr", {VALUE_BOOL, VALUE_STRING, VALUE_OBJECT}, "-1"},
    };
    // Includes 99, which is no known kind, to show that unknown kinds are refused in the same way.
    const uint32_t refusedByAll[] = {VALUE_ARRAY, VALUE_VEC3, VALUE_UNDEFINED, VALUE_VEC4, VALUE_VEC44,
                                     VALUE_ACCESSOR, VALUE_NULL, VALUE_ITERATOR, VALUE_UNSET, 99};
    for (const Refusal& r : refusals) {
        std::vector<uint32_t> kinds = r.kinds;
        kinds.insert(kinds.end(), std::begin(refusedByAll), std::end(refusedByAll));
        for (uint32_t kind : kinds) {
            // The first two arguments are valid numbers, so a reader that looked at the wrong
            // index would either stay silent or name another argument. Index 2 must appear as
            // argument 3.
            RValue args[3] = {Real(1), Real(2), Kind(kind)};
            // The text would convert to a number, so a refusal here rests on the kind alone and
            // not on the contents. It also gives the value a record, which the release at the end
            // of the loop returns.
            if (kind == VALUE_STRING) RValue_SetString(&args[2], "1");
            const std::string expected = std::string("draw_sprite argument 3 incorrect type (") +
                                         RValue_KindName(&args[2]) + ") " + ReaderNamed(r.reader).message;
            SCOPED_TRACE(expected);
            errors.Clear();
            EXPECT_EQ(ReaderNamed(r.reader).read(args, 2), r.errorResult);
            ASSERT_EQ(errors.Reports().size(), 1u);
            EXPECT_EQ(errors.Reports()[0], expected);
            RValue_Release(&args[2]);
        }
    }
}

// The range is judged after the fraction is dropped: -2147483648.9 still fits 32 bits, while
// -2147483649.0 does not and gives INT32_MIN. The unsigned result is the low 32 bits of the 64-bit
// truncation, so -3.99 becomes -3 and then 4294967293. Written as a double, 9223372036854775807
// rounds up to 2^63, which is out of range, and the low half of INT64_MIN is 0.
TEST(NumberTruncation, NaNAndOutOfRangeGiveTheSmallestValue) {
    struct Case {
        double d;
        int32_t t32;
        int64_t t64;
        uint32_t tu32;
    } cases[] = {
        {3.99, 3, 3, 3},
        {-3.99, -3, -3, 4294967293u},
        {-2147483648.9, INT32_MIN, -2147483648, 2147483648u},
        {2147483647.9, INT32_MAX, 2147483647, 2147483647u},
        {2147483648.0, INT32_MIN, 2147483648, 2147483648u},
        {-2147483649.0, INT32_MIN, -2147483649, 2147483647u},
        {-2147483648.0, INT32_MIN, -2147483648, 2147483648u},
        {-0.0, 0, 0, 0},
        {-0.75, 0, 0, 0},
        {4294967296.5, INT32_MIN, 4294967296, 0},
        {1e300, INT32_MIN, INT64_MIN, 0},
        {9223372036854775807.0, INT32_MIN, INT64_MIN, 0},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN, 0},
        {kNaN, INT32_MIN, INT64_MIN, 0},
        {kInf, INT32_MIN, INT64_MIN, 0},
        {-kInf, INT32_MIN, INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(Number_Trunc32(c.d), c.t32);
        EXPECT_EQ(Number_Trunc64(c.d), c.t64);
        EXPECT_EQ(Number_TruncU32(c.d), c.tu32);
    }
}

class Conversions : public ::testing::Test {
protected:
    ScriptErrorCatcher errors;
};

// Each conversion parses text in its own way. From 12.5e1xyz the real takes the exponent and gives
// 125, the integers stop at the point and give 12, and the pointer reads hexadecimal digits and
// gives 0x12. A text too large for 32 bits is clamped, so 99999999999 gives INT32_MAX, while an
// int64 value just loses its high half.
TEST_F(Conversions, FollowTheirOwnRulesPerKind) {
    struct Case {
        RValue value;
        double real;
        int32_t i32;
        int64_t i64;
        intptr_t ptr;
    } cases[] = {
        {Real(-2.75), -2.75, -2, -2, -2},
        {Bool(1), 1, 1, 1, 1},
        {Text("12.5e1xyz"), 125, 12, 12, 0x12},
        {Text("99999999999"), 99999999999.0, INT32_MAX, 99999999999, 0x99999999999},
        {Text("-99999999999"), -99999999999.0, INT32_MIN, -99999999999, -0x99999999999},
        {Text("ff"), 0, 0, 0, 0xFF},
        {Int32(-5), -5, -5, -5, -5},
        {Int64(0x100000007), 4294967303.0, 7, 0x100000007, 0x100000007},
        {Kind(VALUE_UNDEFINED), 0, 0, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(RValue_KindName(&c.value));
        Arg arg(c.value);
        EXPECT_EQ(RValue_ToReal(&arg.value), c.real);
        EXPECT_EQ(RValue_ToInt32(&arg.value), c.i32);
        EXPECT_EQ(RValue_ToInt64(&arg.value), c.i64);
        EXPECT_EQ(reinterpret_cast<intptr_t>(RValue_ToPtr(&arg.value)), c.ptr);
        // In these rows the bool agrees with the sign of the 32-bit result, so negative numbers
        // count as false.
        EXPECT_EQ(RValue_ToBool(&arg.value), c.i32 > 0);
    }
    EXPECT_TRUE(errors.Reports().empty());

    // Kind leaves the record pointer null, which the conversions must check before they look for
    // text.
    RValue nullText = Kind(VALUE_STRING);
    EXPECT_EQ(RValue_ToReal(&nullText), 0.0) << "a string without a record reads 0";
    EXPECT_EQ(RValue_ToInt64(&nullText), 0);
    // The integer conversions accept a pointer, while RValue_ToReal reports it as an incorrect
    // type.
    RValue pointer = Ptr(0x1234);
    EXPECT_EQ(RValue_ToInt32(&pointer), 0x1234);
    EXPECT_EQ(RValue_ToInt64(&pointer), 0x1234);
}

TEST_F(Conversions, ReportUnsetAndForeignKinds) {
    struct Case {
        uint32_t kind;
        // Each conversion checks its own fallback result here, and the loop then checks that
        // exactly one report was made. The number in a message is the kind's value. The last row
        // sets high bits beside VALUE_UNSET to show that they play no part in choosing the kind.
        std::function<void(RValue*)> convert;
        const char* message;
    } cases[] = {
        {VALUE_UNSET, [](RValue* v) { EXPECT_EQ(RValue_ToReal(v), 0.0); }, "REAL argument is unset"},
        {VALUE_PTR, [](RValue* v) { EXPECT_EQ(RValue_ToReal(v), 0.0); }, "REAL argument incorrect type 3"},
        {VALUE_UNSET, [](RValue* v) { EXPECT_EQ(RValue_ToInt32(v), 0); }, "I32 argument is unset"},
        {VALUE_VEC3, [](RValue* v) { EXPECT_EQ(RValue_ToInt32(v), 0); }, "I32 argument incorrect type 4"},
        {VALUE_NULL, [](RValue* v) { EXPECT_EQ(RValue_ToInt64(v), 0); }, "I64 argument incorrect type 12"},
        {VALUE_UNSET, [](RValue* v) { EXPECT_EQ(RValue_ToInt64(v), 0); }, "I64 argument is unset"},
        {VALUE_OBJECT, [](RValue* v) { EXPECT_EQ(RValue_ToPtr(v), nullptr); }, "PTR argument incorrect type 6"},
        {VALUE_UNSET, [](RValue* v) { EXPECT_EQ(RValue_ToPtr(v), nullptr); }, "PTR argument is unset"},
        {VALUE_UNSET, [](RValue* v) { EXPECT_EQ(RValue_ToHash(v), 0); }, "HASH argument is unset"},
        {VALUE_UNSET | 0x7000000, [](RValue* v) { RValue_ToInt32(v); }, "I32 argument is unset"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        RValue v = Kind(c.kind);
        errors.Clear();
        c.convert(&v);
        ASSERT_EQ(errors.Reports().size(), 1u);
        EXPECT_EQ(errors.Reports()[0], c.message);
    }
}

TEST_F(Conversions, AnArrayConvertsThroughItsFirstElement) {
    RValue empty;
    RValue_InitUnset(&empty);
    ASSERT_NE(RValue_ArrayElementForWrite(&empty, 0), nullptr);
    // Only the length is changed; the item block stays with the row.
    empty.arr->rows[0].length = 0;  // an array with a row but no element
    EXPECT_EQ(RValue_ToReal(&empty), 0.0);
    ASSERT_EQ(empty.arr->rowCount, 1);
    // Converting an array is not a pure read: a missing first element is added to the array as a
    // real 0.
    ASSERT_EQ(empty.arr->rows[0].length, 1) << "the missing element is made";
    EXPECT_EQ(empty.arr->rows[0].items[0].kind, static_cast<uint32_t>(VALUE_REAL));

    RValue inner, outer;
    RValue_InitUnset(&inner);
    RValue_InitUnset(&outer);
    RValue seven = Text("7");
    RValue_SetIndexed(&inner, &seven, 0);
    RValue_SetIndexed(&outer, &inner, 0);
    // The path runs from outer to inner to the text 7, which is then converted by the usual text
    // rule.
    EXPECT_EQ(RValue_ToInt32(&outer), 7) << "nested arrays are followed down";

    // An array whose first element is itself has no bottom; it converts to 0.
    RValue_SetIndexed(&inner, &inner, 0);
    EXPECT_EQ(RValue_ToReal(&inner), 0.0);
    EXPECT_TRUE(errors.Reports().empty());

    // Break the cycles so that every array is freed.
    for (RValue* v : {&inner}) {
        RValue* first = &v->arr->rows[0].items[0];
        // Overwriting the element drops the reference the array holds on itself; with it in place
        // the count could not reach zero when the holders are released.
        RValue_SetReal(first, 0);
    }
    for (RValue* v : {&empty, &inner, &outer}) RValue_Release(v);
    RValue_Release(&seven);
}

TEST(RValueHash, KeysByKind) {
    RValue text = Text("speed");
    EXPECT_EQ(RValue_ToHash(&text), static_cast<int32_t>(Crc32_String("speed")));
    RValue_Release(&text);
    const RValue real = Real(-7.9), i32 = Int32(-3), i64 = Int64(0x500000009), nullText = Kind(VALUE_STRING);
    EXPECT_EQ(RValue_ToHash(&real), -7);
    EXPECT_EQ(RValue_ToHash(&i32), -3);
    EXPECT_EQ(RValue_ToHash(&i64), 9);
    EXPECT_EQ(RValue_ToHash(&nullText), 0);
    const RValue undefined = Kind(VALUE_UNDEFINED), noRecord = Kind(VALUE_ARRAY);
    EXPECT_EQ(RValue_ToHash(&undefined), 0);
    EXPECT_EQ(RValue_ToHash(&noRecord), 0);
}

// The text form of a value, through a block that starts small so that growth is exercised.
std::string TextOf(const RValue* value) {
    char* start = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    // Appending an empty text makes the first block, so start is a terminated string even for
    // kinds that write nothing.
    TextBuffer_Append(cursor, start, capacity, "");
    RValue_AppendText(cursor, start, capacity, value);
    std::string text(start, static_cast<size_t>(cursor - start));
    // The cursor has to stay on the terminating NUL; a gap or an early NUL would make the two
    // lengths differ.
    EXPECT_EQ(std::strlen(start), text.size());
    // The buffer belongs to the caller, also after growth has replaced the block, so start is
    // freed as it stands now.
    MemoryManager::Free(start);
    return text;
}

class TextForm : public ::testing::Test {
protected:
    ScriptErrorCatcher errors;
};

// A real equal to its 64-bit truncation is written without decimals, others with two. So -2^63
// prints as an integer, while 1e20 is too large and ends in .00. -2.125 lies exactly between two
// hundredths and goes to the even one, -2.12. Pointers take sixteen uppercase hexadecimal digits.
TEST_F(TextForm, OfEveryScalarKind) {
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(3), "3"},
        {Real(3.14159), "3.14"},
        {Real(1.5), "1.50"},
        {Real(-0.0), "0"},
        {Real(-2.125), "-2.12"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(-9223372036854775808.0), "-9223372036854775808"},
        {Real(kNaN), "NaN"},
        {Real(-kNaN), "NaN"},
        {Real(kInf), "inf"},
        {Real(-kInf), "-inf"},
        {Bool(1), "1"},
        {Bool(0), "0"},
        {Bool(kNaN), "1"},
        {Int32(-7), "-7"},
        {Int64(5), "5"},
        {Int64(INT64_MIN), "-9223372036854775808"},
        {Text("caf\xC3\xA9"), "caf\xC3\xA9"},
        {Kind(VALUE_STRING), ""},
        {Kind(VALUE_UNDEFINED), "undefined"},
        {Kind(VALUE_OBJECT), "null"},
        {Ptr(0xABC), "0000000000000ABC"},
        {Ptr(-1), "FFFFFFFFFFFFFFFF"},
        {Kind(VALUE_NULL), ""},
        {Kind(VALUE_VEC3), ""},
        {Kind(VALUE_ACCESSOR), ""},
        {Kind(VALUE_ITERATOR), ""},
    };
    for (Case& c : cases) {
        Arg arg(c.value);
        EXPECT_EQ(TextOf(&arg.value), c.text) << RValue_KindName(&arg.value);
    }
    EXPECT_TRUE(errors.Reports().empty());

    const RValue unset = Kind(VALUE_UNSET);
    // Unset gives an empty text like some other kinds, but is the one here that also makes a
    // report.
    EXPECT_EQ(TextOf(&unset), "");
    EXPECT_TRUE(errors.ReportedOnce("STRING argument is unset")) << errors.Only();
}

class TextFormOfArrays : public TextForm {
protected:
    // Runs after each test, also when a or b was left unset. A test that makes an array hold
    // itself must break the cycle first, since releasing the outer holder would not free it.
    void TearDown() override {
        for (RValue* v : {&a, &b}) RValue_Release(v);
    }
    // Takes over the item: once stored, the array holds its own reference and the one passed in is
    // given back, so callers can pass a fresh Text directly.
    void Put(RValue* target, int32_t row, int32_t column, RValue item) {
        RValue_SetIndexed(target, &item, ArrayIndex_Pack(row, column));
        RValue_Release(&item);
    }
    RValue a = Kind(VALUE_UNSET);
    RValue b = Kind(VALUE_UNSET);
};

TEST_F(TextFormOfArrays, RowsInBraces) {
    Put(&a, 0, 0, Real(1));
    Put(&a, 0, 1, Real(2));
    Put(&a, 1, 0, Text("x"));
    // Elements are joined by a bare comma, but every row is followed by a comma and a space, the
    // last one too. With the space before the closing brace that leaves two spaces at the end.
    EXPECT_EQ(TextOf(&a), "{ { 1,2 }, { x },  }");

    Put(&b, 0, 0, Real(1));
    Put(&b, 0, 1, Real(2.5));
    Put(&b, 0, 2, Real(3));
    EXPECT_EQ(TextOf(&b), "{ { 1,2.50,3 },  }");
}

TEST_F(TextFormOfArrays, EmptyArrays) {
    Put(&a, 0, -1, Real(0));  // a row table of one empty row
    EXPECT_EQ(TextOf(&a), "{ {  },  }");
    const RValue noRecord = Kind(VALUE_ARRAY);
    // With no record there is no row to write, so only the outer braces and their two spaces
    // remain.
    EXPECT_EQ(TextOf(&noRecord), "{  }");
}

TEST_F(TextFormOfArrays, AnArrayHoldingItselfIsNotEnteredAgain) {
    Put(&a, 0, 0, Real(1));
    // The owner writes in place, so a's array becomes its own element. The text shows it once and
    // then as empty braces where it would be entered again.
    RValue_SetIndexed(&a, &a, 0);
    EXPECT_EQ(TextOf(&a), "{ { {  } },  }");
    RValue_SetReal(&a.arr->rows[0].items[0], 0);  // break the cycle

    // In a later element as well: the conversion ends.
    Put(&b, 0, 0, Real(1));
    RValue_SetIndexed(&b, &b, 1);
    // Column 3 of a new row fills columns 0 to 2 with zeros, which is where the 0,0,0 in the text
    // comes from.
    RValue_SetIndexed(&b, &b, ArrayIndex_Pack(1, 3));
    EXPECT_EQ(TextOf(&b), "{ { 1,{  } }, { 0,0,0,{  } },  }");
    RValue_SetReal(&b.arr->rows[0].items[1], 0);
    RValue_SetReal(&b.arr->rows[1].items[3], 0);
}

// Only an array that is still being written may be cut short. Here b is finished each time before
// it is met again, so it must appear in full at all three places.
TEST_F(TextFormOfArrays, AnArraySharedBySiblingsIsShownAtBothPlaces) {
    Put(&b, 0, 0, Real(7));
    RValue_SetIndexed(&a, &b, 0);
    RValue_SetIndexed(&a, &b, 1);
    RValue_SetIndexed(&a, &b, ArrayIndex_Pack(1, 0));
    EXPECT_EQ(TextOf(&a), "{ { { { 7 },  },{ { 7 },  } }, { { { 7 },  } },  }");
    EXPECT_EQ(TextOf(&a), TextOf(&a)) << "stamps left by one conversion do not hide anything from the next";
}

TEST_F(TextFormOfArrays, NestingBeyondTheLimitIsCutShort) {
    RValue chain = Real(1);
    // The 50 extra levels put the innermost number well past the limit, so it cannot show up in
    // the text.
    for (int i = 0; i < kValueNestingLimit + 50; ++i) {
        RValue outer = Kind(VALUE_UNSET);
        RValue_SetIndexed(&outer, &chain, 0);
        // The element in outer now holds the previous level, so the old reference can go; each
        // level is left with one holder.
        RValue_Release(&chain);
        chain = outer;
        // The plain assignment moved the array out of the loop's local variable without counting,
        // so the owner must be set to the new address. Otherwise it would name a variable that
        // ends with this turn.
        chain.arr->owner = &chain;
    }
    const std::string text = TextOf(&chain);
    EXPECT_EQ(text.find('1'), std::string::npos) << "the innermost number is beyond the limit";
    // Every entered level gives "{ { " and " },  }"; the first one not entered gives "{  }".
    EXPECT_EQ(text.size(), 10u * kValueNestingLimit + 4);
    RValue_Release(&chain);
}

// A number's text as the rule states it: "%lld" of its 64-bit truncation when that is the number,
// else "%.2f" (the C library's rounding of the exact value), NaN as "NaN".
std::string PrintfText(double d) {
    // Handled first because the C library's own spelling of NaN, and whether it shows a sign,
    // differs between platforms.
    if (d != d) return "NaN";
    // The largest double has 309 digits before the point; with sign, point, two decimals and the
    // NUL that makes 314 bytes.
    char text[400];
    const int64_t integral = Number_Trunc64(d);
    // Out of range, the truncation gives INT64_MIN, which equals d only if d really is -2^63, so
    // no range check is needed. For -0.0 the comparison holds as well, and the text is 0 without a
    // sign.
    if (static_cast<double>(integral) == d)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(integral));
    else
        std::snprintf(text, sizeof text, "%.2f", d);
    return text;
}

std::string NumberText(double d) {
    char text[kNumberTextBytes];
    const int32_t length = RValue_NumberText(d, text);
    // The returned length leaves out the NUL and must match the text, since callers may rely on it
    // instead of measuring.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length)) << d;
    return text;
}

TEST(NumberText, IsWhatPrintfWritesForEveryKindOfNumber) {
    const double cases[] = {
        0.0, -0.0, 1, -1, 7, 12345, -99999, 0.5, -0.5, 1.5, 3.14159, -2.125, 0.125, 0.375, 0.625, 2.5e-3, 1.005,
        0.005, 0.015, -0.001, 0.0049999, 0.995, 9.995, -9.995, 99.999, 1e-300, -1e-300, 4.9e-324, -4.9e-324,
        2.2250738585072014e-308, 1e-11, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
        9007199254740991.0, 9007199254740992.0, 9223372036854775807.0, -9223372036854775808.0,
        9223372036854775808.0, -9223372036854777856.0, 1e20, -1e20, 1e300, 1.7976931348623157e308,
        -1.7976931348623157e308, kInf, -kInf, kNaN, -kNaN, 2147483647.5, -2147483648.25, 0.1, 0.2, 0.3,
    };
    for (const double d : cases) EXPECT_EQ(NumberText(d), PrintfText(d)) << std::hexfloat << d;
    EXPECT_EQ(NumberText(-0.0), "0");
    // -0.001 truncates to 0, which is not equal to it, so it takes the two-decimal form and keeps
    // its sign, unlike -0.0.
    EXPECT_EQ(NumberText(-0.001), "-0.00") << "the sign stays on what rounds to zero";

    // Random numbers over a wide range of magnitudes, and hundredths and their halves near and
    // between the ties the rounding decides.
    std::mt19937_64 random(69);
    for (int i = 0; i < 200000; ++i) {
        // Gives exponents from -70 to 69, which covers numbers that round to zero as well as
        // numbers beyond the 64-bit range.
        const int exponent = static_cast<int>(random() % 140) - 70;
        // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, with
        // no rounding, since a double holds 53 bits.
        const double d = std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0, exponent) *
                         ((random() & 1) != 0 ? -1 : 1);
        ASSERT_EQ(NumberText(d), PrintfText(d)) << std::hexfloat << d;
    }
    for (int i = -20000; i <= 20000; ++i) {
        // Eighths are exact in binary, so 0.125 is a true tie between two hundredths. Most
        // multiples of 1/200 are only close to one, and their neighbours on either side check that
        // the rounding looks at the exact value.
        for (const double d : {i / 200.0, i / 8.0, std::nextafter(i / 200.0, kInf), std::nextafter(i / 200.0, -kInf)})
            ASSERT_EQ(NumberText(d), PrintfText(d)) << std::hexfloat << d;
    }
}

TEST(NumberText, RecordsHoldTheTextAndItsLength) {
    for (const double d : {0.0, -12.5, 1e20, kNaN, -kInf, 123456789.0}) {
        RValueString* record = RValue_NumberRecord(d);
        ASSERT_NE(record, nullptr);
        // Built from the stored length, so a wrong length shows even if the NUL is in place; the
        // NUL is checked on its own next.
        EXPECT_EQ(std::string(record->text, static_cast<size_t>(record->length)), PrintfText(d));
        EXPECT_EQ(record->text[record->length], '\0');
        EXPECT_EQ(record->refCount, 1);
        // The record comes with one reference that belongs to the caller.
        record->Release();
    }
}

TEST(TextBuffer, GrowsToTwiceItsCapacityOrWhatIsNeeded) {
    char* start = static_cast<char*>(MM_ALLOC(4, true));
    char* cursor = start;
    // Must state the real size of the block, because the append decides from it whether the text
    // still fits.
    int32_t capacity = 4;
    TextBuffer_Append(cursor, start, capacity, "abc");
    EXPECT_EQ(capacity, 4) << "three bytes and the NUL fit";
    TextBuffer_Append(cursor, start, capacity, "d");
    // The text abcd and its NUL need 5 bytes, so the capacity doubles from 4 to 8.
    EXPECT_EQ(capacity, 8);
    TextBuffer_Append(cursor, start, capacity, "0123456789");
    EXPECT_EQ(capacity, 16) << "needed 15, plus one";
    // A null text adds nothing and leaves the cursor where it was.
    TextBuffer_Append(cursor, start, capacity, nullptr);
    EXPECT_STREQ(start, "abcd0123456789");
    // Compared with start as it is now, since growth may have moved the block and both pointers
    // are updated together.
    EXPECT_EQ(cursor, start + 14);
    MemoryManager::Free(start);
}

}  // namespace

namespace {

TEST(ScriptErrors, ShowErrorLogsTheTextAndKeepsItAsTheLastError) {
    // These globals are shared by all tests in the process, so their values are kept and put back.
    const bool fatalBefore = g_FatalErrorShown;
    const bool showErrorsBefore = g_CommandLine.showErrors;
    // Cleared first, so the check at the end shows that this call did not set it.
    g_FatalErrorShown = false;
    g_CommandLine.showErrors = false;  // as with -noerrors: the line, no dialog
    testing::internal::CaptureStdout();
    ShowError("something odd", false);
    // Put back right after the call, before any check can leave the test early.
    g_CommandLine.showErrors = showErrorsBefore;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR!!! :: something odd\n"), std::string::npos) << out;
    ASSERT_NE(g_LastErrorText, nullptr);
    EXPECT_STREQ(g_LastErrorText->text, "something odd");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_FatalErrorShown) << "a non-fatal error lets the game go on";
    g_FatalErrorShown = fatalBefore;
}

TEST(ScriptErrorsDeathTest, AWrongArgumentKindEndsTheProcessWithExitCode1) {
    // The block runs in a child process, so neither the exit nor the changed built-in name reaches
    // the other tests. No catcher is set up here, so the report takes its normal course and ends
    // the process. The empty pattern accepts whatever is written to the error output.
    EXPECT_EXIT(
        {
            g_CurrentBuiltinName = "instance_create";
            RValue undefined;
            undefined.v64 = 0;
            undefined.flags = 0;
            undefined.kind = VALUE_UNDEFINED;
            ZVGetReal(&undefined, 0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ScriptErrors, MessagesAreCutToTheirBufferSize) {
    ScriptErrorCatcher errors;
    // Longer than the message buffer, so the exclamation mark is cut off and only the name's
    // letters remain; one byte of the buffer goes to the NUL.
    const std::string longName(2000, 'n');
    ScriptError("%s!", longName.c_str());
    ASSERT_EQ(errors.Reports().size(), 1u);
    EXPECT_EQ(errors.Reports()[0], longName.substr(0, kErrorMessageBytes - 1));
}

}  // namespace
