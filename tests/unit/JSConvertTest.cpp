/*
 * Checks how script values are converted to numbers, 32-bit integers, strings, booleans and
 * primitives, and which code points count as white space. Most tests run a table of inputs through
 * one conversion. JS_ToNumber, JS_ToInt32, JS_ToUint32, JS_ToString and F_JS_ToPrimitive write
 * into a result passed by pointer and return a status, so the tests check both; JS_ToInteger and
 * JS_ToBoolean return the answer itself. Values filled by RValue_SetString are released again by
 * the test that made them. Where a conversion reports a kind it does not handle, a
 * ScriptErrorCatcher is in place to receive the report.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Javascript/JSConvert.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

// As an expected value this is a marker: NaN is unequal even to itself, so the loops test for it
// with std::isnan before they compare.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The payload is written through real, so the default 0 also serves as the null pointer of the
// kinds that hold one: Make(VALUE_STRING) is a string without a record.
RValue Make(uint32_t kind, double real = 0) {
    RValue v;
    v.real = real;
    v.flags = 0;
    v.kind = kind;
    return v;
}
// Make sets the kind and flags and zeroes the payload first; the integer must be stored afterwards
// or that zero would overwrite it.
RValue Int32(int32_t n) {
    RValue v = Make(VALUE_INT32);
    v.v32 = n;
    return v;
}
RValue Int64(int64_t n) {
    RValue v = Make(VALUE_INT64);
    v.v64 = n;
    return v;
}

// Gives the 16 hexadecimal digits of the double's bits, which tells one NaN from another where
// std::isnan cannot. With its NUL the text takes 17 of the 32 bytes.
std::string Bits(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(std::bit_cast<uint64_t>(d)));
    return text;
}

// Text that is blank after trimming is 0, and anything left over after a number makes the whole
// NaN. A hexadecimal prefix takes no sign: "0x1F" is 1 * 16 + 15 = 31 but "-0x1A" is NaN.
// "Infinity" must match in case, while a decimal too large for a double, such as "1e999", becomes
// infinite.
TEST(JSToNumber, ReadsTheNumberGrammarOfStrings) {
    struct Case {
        const char* text;
        double number;
    } cases[] = {
        {" 12 ", 12},
        {"", 0},
        {"   ", 0},
        {"\t\n\v\f\r", 0},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0x", kNaN},
        {"0x1G", kNaN},
        {"Infinity", kInf},
        {"+Infinity", kInf},
        {"-Infinity", -kInf},
        {"  Infinity  ", kInf},
        {"infinity", kNaN},
        {"Infinityx", kNaN},
        {"-inf", kNaN},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"1e", kNaN},
        {"-12.5", -12.5},
        {"+.5", 0.5},
        {"5.", 5},
        {".", kNaN},
        {"-", kNaN},
        {"-0x1A", kNaN},
        {"12abc", kNaN},
        {"1X5", kNaN},
        {"1 2", kNaN},
        {"abc", kNaN},
        {"nan", kNaN},
        {"1e999", kInf},
        {"-1e999", -kInf},
        {"1e-999", 0},
        {"0.1", 0.1},
        {"\xC2\xA0" "12" "\xE2\x80\xA8", 12},   // no-break space, line separator
        {"\xE2\x80\xA9" "12", 12},              // paragraph separator, white space by its category
        {"\xE3\x80\x80" "7" "\xEF\xBB\xBF", 7},  // ideographic space (Zs), byte-order mark (Cf)
        {"\xC2\x85" "7", kNaN},                  // NEL is a control at or below 0xA0: not counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RValue text;
        RValue_InitUnset(&text);
        RValue_SetString(&text, c.text);
        RValue result = Make(VALUE_STRING);  // a kind ToNumber must replace
        EXPECT_EQ(JS_ToNumber(&result, &text), kJSDone);
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_REAL));
        // The expected NaN only selects this branch. The result is compared by its bits, because
        // the runtime's NaN has a pattern of its own that std::isnan would not tell from others.
        if (std::isnan(c.number))
            EXPECT_EQ(Bits(result.real), "7FFFFFFFFFFFFFFF") << "the runtime's own NaN";
        else
            EXPECT_EQ(result.real, c.number);
        // The string is set anew for each row, so it has to be released within the loop.
        RValue_Release(&text);
    }
}

TEST(JSToNumber, ConvertsEveryPrimitiveKind) {
    struct Case {
        RValue value;
        double number;
    } cases[] = {
        {Make(VALUE_UNDEFINED), kNaN}, {Make(VALUE_NULL), 0},      {Make(VALUE_BOOL, 1), 1},
        {Make(VALUE_BOOL, 0), 0},      {Make(VALUE_REAL, -2.5), -2.5}, {Int32(-9), -9},
        {Int64(1LL << 40), 1099511627776.0}, {Make(VALUE_STRING), 0},  // a string without a record
    };
    for (Case& c : cases) {
        // No row expects 123, so a conversion that returned without writing its result would fail
        // the comparison.
        RValue result = Make(VALUE_REAL, 123);
        EXPECT_EQ(JS_ToNumber(&result, &c.value), kJSDone);
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(result.real));
        else
            EXPECT_EQ(result.real, c.number) << RValue_KindName(&c.value);
    }
    // Kinds that are not JavaScript values leave the result as the caller set it.
    RValue pointer = Make(VALUE_PTR), result = Make(VALUE_REAL, 42);
    // The status is kJSDone here too, so it does not tell a caller that a number was written; the
    // untouched 42 shows that none was.
    EXPECT_EQ(JS_ToNumber(&result, &pointer), kJSDone);
    EXPECT_EQ(result.real, 42);
}

// The fraction is dropped first, then the value is reduced modulo 4294967296: 4294967301.7 becomes
// 4294967301 and then 5. The signed form subtracts 4294967296 from 2147483648 upward, which gives
// -2147483648 for that value. 1e300 is a multiple of 4294967296, hence 0. Both results are stored
// as reals.
TEST(JSToInt32, WrapsModuloTwoToThe32) {
    struct Case {
        double x;
        double int32;
        double uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {4294967295.0, -1, 4294967295.0},
        {4294967296.0, 0, 0},
        {-1, -1, 4294967295.0},
        {-1.5, -1, 4294967295.0},
        {1.9, 1, 1},
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {-0.0, 0, 0},
        {1e300, 0, 0},
        {4294967301.7, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const RValue x = Make(VALUE_REAL, c.x);
        RValue result = Make(VALUE_UNDEFINED);
        EXPECT_EQ(JS_ToInt32(&result, &x), kJSDone);
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(result.real, c.int32);
        // The same result is reused, so the signed answer has to be checked before this call
        // overwrites it.
        EXPECT_EQ(JS_ToUint32(&result, &x), kJSDone);
        EXPECT_EQ(result.real, c.uint32);
    }
}

// Unlike the 32-bit conversions this one has no range: infinities and 1e300 come back unchanged,
// and NaN becomes 0.
TEST(JSToInteger, TruncatesTowardZero) {
    struct Case {
        double x, integer;
    } cases[] = {{kNaN, 0}, {-2.7, -2}, {2.7, 2}, {kInf, kInf}, {-kInf, -kInf}, {1e300, 1e300}};
    for (const Case& c : cases) {
        const RValue x = Make(VALUE_REAL, c.x);
        EXPECT_EQ(JS_ToInteger(&x), c.integer) << c.x;
    }
    // -0.0 compares equal to 0, so a row in the table could not show that the sign survives; the
    // sign bit can.
    const RValue minusZero = Make(VALUE_REAL, -0.0);
    EXPECT_TRUE(std::signbit(JS_ToInteger(&minusZero)));
}

// Converts and copies the text into a std::string before the release, since the characters belong
// to the result's string record. A null text becomes "(null)", because a std::string must not be
// built from a null pointer.
std::string ToString(const RValue& value) {
    RValue result;
    RValue_InitUnset(&result);
    EXPECT_EQ(JS_ToString(&result, &value), kJSDone);
    EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_STRING));
    std::string text = RValue_GetStringText(&result) ? RValue_GetStringText(&result) : "(null)";
    RValue_Release(&result);
    return text;
}

// In these rows the exponent form depends on the zeros to append, not on size alone: 1.23e22 is
// 123 with 20 zeros and is written out, while 1e21 would need 21 and is not. On the small side
// 1e-6 is written out and 1e-7 is not. Both zeros give "0".
TEST(JSToString, NumbersUseTheShortestRoundTripDigits) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.23e22, "12300000000000000000000"},
        {1.23e23, "1.23e+23"},
        {1e-6, "0.000001"},
        {1.25e-6, "0.00000125"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-2.5, "-2.5"},
        {-1e-7, "-1e-7"},
        {100, "100"},
        {0.0, "0"},
        {-0.0, "0"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToString(Make(VALUE_REAL, c.x)), c.text) << c.x;
}

TEST(JSToString, OtherPrimitives) {
    EXPECT_EQ(ToString(Int32(5)), "5");
    // Written as a subtraction because 2147483648 does not fit an int32, so negating that literal
    // would not give an int32 constant.
    EXPECT_EQ(ToString(Int32(-2147483647 - 1)), "-2147483648");
    // The exact value is 1152921504606846976; the shortest digits that give back its double are
    // 1152921504606847, padded with three zeros.
    EXPECT_EQ(ToString(Int64(1LL << 60)), "1152921504606847000") << "through its double";
    EXPECT_EQ(ToString(Make(VALUE_UNDEFINED)), "undefined");
    EXPECT_EQ(ToString(Make(VALUE_NULL)), "null");
    EXPECT_EQ(ToString(Make(VALUE_BOOL, 1)), "true");
    // A bool's payload is a real, and one that is not zero reads as true.
    EXPECT_EQ(ToString(Make(VALUE_BOOL, 0.25)), "true");
    EXPECT_EQ(ToString(Make(VALUE_BOOL, 0)), "false");
    EXPECT_EQ(ToString(Make(VALUE_PTR)), "[[unknown]]");
    EXPECT_EQ(ToString(Make(VALUE_ARRAY)), "[[unknown]]");

    RValue text;
    RValue_InitUnset(&text);
    RValue_SetString(&text, "same record");
    RValue result = Make(VALUE_REAL);
    EXPECT_EQ(JS_ToString(&result, &text), kJSDone);
    EXPECT_EQ(result.str, text.str) << "a string converts to itself, shared";
    // One reference belongs to text and one to result, which is why both are released below.
    EXPECT_EQ(text.str->refCount, 2);
    RValue_Release(&result);
    RValue_Release(&text);
}

// A size below 10 is refused whatever the number; from there on the text itself must fit with its
// NUL. On success the return value points at that NUL, so it also gives the length.
TEST(JSFormatNumber, RefusesBuffersTooSmallForTheText) {
    char buffer[64];
    EXPECT_EQ(JS_FormatNumber(buffer, 1.0, 0, 9), nullptr);
    char* end = JS_FormatNumber(buffer, 1.0, 0, 10);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(end, buffer + 1);
    // 1e20 needs 22 bytes with its NUL; a 12-byte buffer passes the first checks but not the text.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(JS_FormatNumber(buffer, 1e20, 0, 12), nullptr);
    EXPECT_EQ(buffer[12], 'X') << "nothing is written past the buffer";
    // The comma runs the conversion first and then hands over the buffer. The sign of -0 is kept
    // at this level, whereas JS_ToString gives "0" for it.
    EXPECT_STREQ((JS_FormatNumber(buffer, -0.0, 0, 10), buffer), "-0");
}

// The digits are rounded, then zeros fill the places before the decimal point: 123.456 to two
// digits is 12, written "120". Digits that would be trailing zeros are left out, so 1.0 with five
// digits stays "1".
TEST(JSFormatNumber, SignificantDigitsOnRequest) {
    struct Case {
        double x;
        int32_t digits;
        const char* text;
    } cases[] = {{123.456, 2, "120"}, {123.456, 4, "123.5"}, {0.000123456, 3, "0.000123"}, {1.0, 5, "1"}, {-2.6e30, 1, "-3e+30"}};
    for (const Case& c : cases) {
        char buffer[64];
        ASSERT_NE(JS_FormatNumber(buffer, c.x, c.digits, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, c.text);
    }
}

// A string is judged by its length and not by its number, so "0" is true. An object is true unless
// its pointer is null.
TEST(JSToBoolean, FalseForTheEmptyValues) {
    RValue empty, full;
    RValue_InitUnset(&empty);
    RValue_InitUnset(&full);
    RValue_SetString(&empty, "");
    RValue_SetString(&full, "0");
    ZVObjectBase* plain = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    RValue object = Make(VALUE_OBJECT);  // Make's own object value is the null object of a search's miss
    object.obj = plain;
    struct Case {
        RValue value;
        bool truth;
    } cases[] = {
        {Make(VALUE_REAL, 0), false}, {Make(VALUE_REAL, kNaN), false}, {Make(VALUE_REAL, -0.5), true},
        {Int32(0), false},            {Int64(1LL << 40), true},       {Make(VALUE_UNDEFINED), false},
        {Make(VALUE_NULL), false},    {empty, false},                 {full, true},
        {Make(VALUE_BOOL, 0), false}, {Make(VALUE_BOOL, 1), true},    {Make(VALUE_OBJECT), false},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_ToBoolean(&c.value), c.truth) << RValue_KindName(&c.value);
    EXPECT_TRUE(JS_ToBoolean(&object));
    RValue_Release(&empty);
    RValue_Release(&full);
    ZVObjectBase::Free(plain);

    // Installed after the table has run, so that it sees just the report of the vec3 below, a kind
    // that is reported and then answered with false.
    ScriptErrorCatcher errors;
    const RValue vec3 = Make(VALUE_VEC3);
    EXPECT_FALSE(JS_ToBoolean(&vec3));
    EXPECT_TRUE(errors.ReportedOnce("unhandled type (4) for JS_ToBoolean")) << errors.Only();
}

// The hint has no effect on a value that is primitive already: 4 stays a number under the string
// hint. An engine array is refused with a report and kJSFailed.
TEST(JSToPrimitive, CopiesPrimitivesAndRefusesTheRest) {
    ScriptErrorCatcher errors;
    RValue result;
    RValue_InitUnset(&result);
    const RValue number = Make(VALUE_REAL, 4);
    EXPECT_EQ(F_JS_ToPrimitive(&result, &number, kJSHintString), kJSDone);
    EXPECT_EQ(result.real, 4);
    const RValue array = Make(VALUE_ARRAY);
    EXPECT_EQ(F_JS_ToPrimitive(&result, &array, kJSHintNumber), kJSFailed);
    EXPECT_TRUE(errors.ReportedOnce("unhandled type for F_JS_ToPrimitive")) << errors.Only();
}

// White space reaches beyond the usual blanks: 0x0903 is a combining mark, 0xD800 a surrogate, and
// 0xE000 and 0x10FFFD are for private use. 0x110000 lies past the last code point and must be
// answered with false.
TEST(JSWhiteSpace, ListedCodePointsAndCategories) {
    struct Case {
        uint32_t cp;
        bool white;
    } cases[] = {
        {0x20, true},    {0x09, true},    {0x0B, true},    {0xA0, true},     {0x2028, true},
        {0x2029, true},  {0x3000, true},  {0xFEFF, true},  {0x0903, true},   {0xE000, true},
        {0xD800, true},  {0x10FFFD, true}, {0x85, false},  {'a', false},     {0x41, false},
        {0x110000, false}, {0x00, false}, {0x2030, false},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_IsWhiteSpace(c.cp), c.white) << std::hex << c.cp;
}

}  // namespace
