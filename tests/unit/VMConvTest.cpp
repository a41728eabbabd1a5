/*
 * Runs the conversion opcode against tables of rows and then inside assembled programs. A row
 * gives a label, the destination type, a selector, the source operand, the expected result and the
 * reports expected on the way. RunUnaryRows feeds these to DoConv, or to the direct
 * int32-to-variable handler, while the fixture holds a known built-in name so that report texts
 * are predictable. The second fixture loads a small package and runs its entries through both
 * loops, where conversions meet arithmetic, comparison and return.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueConvert.h"
#include "VMHarness.h"
#include "VMOperatorFixture.h"

using namespace vmops;

namespace {

// These are selector bits, so they can be combined. With both set, the boolean conversion is the
// one expected to run, and a selector with neither bit, such as 4, gives the plain typed
// conversion.
constexpr uint32_t kToBoolean = 1;
constexpr uint32_t kToNumber = 2;
// Lies beyond 32 bits yet is exact in a double. That separates truncation from widening: 2^40 + 5
// cut to its low 32 bits leaves 5, while 2^40 as a double loses nothing.
constexpr int64_t kTwo40 = int64_t{1} << 40;

// The argument readers name the running built-in in their reports.
class VMConv : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_CurrentBuiltinName;
        // Expected reports below spell out this name, as in "probe argument 1 incorrect type", so
        // changing it here means changing those rows too.
        g_CurrentBuiltinName = "probe";
    }
    // The name is a global, so the earlier pointer goes back before another test can see it.
    void TearDown() override { g_CurrentBuiltinName = m_saved; }
    const char* m_saved = nullptr;
};

// Several rows pin results that a plain C++ cast would not promise. Out-of-range doubles and NaN
// give the smallest integer of the destination. Truth from a double starts above 0.5, so 0.5 is
// false and 0.51 true, and int32 -1 is false although it is not zero. A float 2.75 becomes 2 as a
// double but stays 2.75 in a variable, so those two paths must not be merged.
TEST_F(VMConv, Numbers) {
    RunUnaryRows(DoConv, OP_CONV, {
        {"2.7 to int32", T_I, 0, D(2.7), I(2), {}},
        {"-2.7 to int32", T_I, 0, D(-2.7), I(-2), {}},
        {"out of range to int32", T_I, 0, D(1e10), I(INT32_MIN), {}},
        {"NaN to int32", T_I, 0, D(kNaN), I(INT32_MIN), {}},
        {"out of range to int64", T_L, 0, D(1e19), L(INT64_MIN), {}},
        {"NaN to int64", T_L, 0, D(kNaN), L(INT64_MIN), {}},
        {"-2.7 to int64", T_L, 0, D(-2.7), L(-2), {}},
        {"0.5 to bool", T_B, 0, D(0.5), B(0), {}},
        {"0.51 to bool", T_B, 0, D(0.51), B(1), {}},
        {"huge double to float", T_F, 0, D(1e300), F(HUGE_VALF), {}},
        {"huge negative double to float", T_F, 0, D(-1e300), F(-HUGE_VALF), {}},
        {"largest float stays", T_F, 0, D(FLT_MAX), F(FLT_MAX), {}},
        {"double to variable", T_V, 0, D(0.25), VD(0.25), {}},
        {"float 2.75 to double truncates", T_D, 0, F(2.75f), D(2), {}},
        {"float to variable widens", T_V, 0, F(2.75f), VD(2.75), {}},
        {"float to int32", T_I, 0, F(-2.75f), I(-2), {}},
        {"float to bool", T_B, 0, F(0.75f), B(1), {}},
        {"int32 -1 to bool", T_B, 0, I(-1), B(0), {}},
        {"int32 to double", T_D, 0, I(-3), D(-3), {}},
        {"int32 to int64 sign-extends", T_L, 0, I(-3), L(-3), {}},
        {"int32 to variable is a number", T_V, 0, I(7), VD(7), {}},
        {"int64 to int32: low 32 bits", T_I, 0, L(kTwo40 + 5), I(5), {}},
        {"int64 to double", T_D, 0, L(-kTwo40), D(-1099511627776.0), {}},
        {"int64 to bool", T_B, 0, L(2), B(1), {}},
        {"int64 to variable stays int64", T_V, 0, L(kTwo40), VL(kTwo40), {}},
        {"bool to double", T_D, 0, B(5), D(1), {}},
        {"bool to variable", T_V, 0, B(1), VBool(true), {}},
    });
}

// Text to an integer goes through 64 bits and then keeps the low 32. 99999999999 less 23 * 2^32
// leaves 1215752191. Twenty nines first saturate to the largest int64, whose low half is all ones,
// hence -1. Even an int64 destination takes that route, so -4294967297, which is -2^32 - 1, also
// arrives as -1.
TEST_F(VMConv, Text) {
    RunUnaryRows(DoConv, OP_CONV, {
        {"0.1 as %g", T_S, 0, D(0.1), S("0.1"), {}},
        {"1e20 as %g", T_S, 0, D(1e20), S("1e+20"), {}},
        {"six significant digits", T_S, 0, D(123456789), S("1.23457e+08"), {}},
        {"negative zero", T_S, 0, D(-0.0), S("-0"), {}},
        {"float widened", T_S, 0, F(2.75f), S("2.75"), {}},
        {"int32", T_S, 0, I(-5), S("-5"), {}},
        {"int64 2^40", T_S, 0, L(kTwo40), S("1099511627776"), {}},
        {"bool 1", T_S, 0, B(1), S("true"), {}},
        {"bool 0", T_S, 0, B(0), S("false"), {}},
        {"12abc to int32", T_I, 0, S("12abc"), I(12), {}},
        {"abc to int32", T_I, 0, S("abc"), I(0), {}},
        {"blanks and sign", T_I, 0, S(" \t-7x"), I(-7), {}},
        {"past 32 bits keeps the low 32", T_I, 0, S("99999999999"), I(1215752191), {}},
        {"past 64 bits saturates first", T_I, 0, S("99999999999999999999"), I(-1), {}},
        {"to int64 through 32 bits", T_L, 0, S("-4294967297"), L(-1), {}},
        {"null string to int32", T_I, 0, S(nullptr), I(0), {}},
        {"true to bool", T_B, 0, S("true"), B(1), {}},
        {"True to bool", T_B, 0, S("True"), B(0), {}},
        {"text to double", T_D, 0, S("2.5"), D(2.5), {}},
        {"exponent to double", T_D, 0, VS("1e3"), D(1000), {}},
        {"text to float", T_F, 0, S("2.5"), F(2.5f), {}},
        {"huge text to float", T_F, 0, S("1e300"), F(HUGE_VALF), {}},
        {"string to string keeps the record", T_S, 0, S("ab"), S("ab"), {}},
        {"string to variable", T_V, 0, S("ab"), VS("ab"), {}},
        {"string variable to string", T_S, 0, VS("ab"), S("ab"), {}},
    });
}

// The last column lists the expected reports in order, so a row can fail on a missing or
// additional message even when its value is right. A real whose kind word carries high bits counts
// as malformed, which means those bits are not masked off first. An unset source raises a
// reference error and leaves the operand as it was, whereas other bad sources are reported and
// replaced by a fallback value.
TEST_F(VMConv, VariablesAndFailures) {
    RunUnaryRows(DoConv, OP_CONV, {
        {"int32 variable normalises to number", T_V, 0, VI(7), VD(7), {}},
        {"bool variable normalises to number", T_V, 0, VBool(true), VD(1), {}},
        {"int64 variable stays", T_V, 0, VL(-1), VL(-1), {}},
        {"string variable stays", T_V, 0, VS("x"), VS("x"), {}},
        {"undefined to string", T_S, 0, VUndef(), S("false"), {}},
        {"null to variable is bool false", T_V, 0, VNull(), VBool(false), {}},
        {"array to double", T_D, 0, VArray(), D(0),
         {"DoConv :1: illegal array use", "probe argument 1 incorrect type (array) expecting a Number (ZVGR)"}},
        {"pointer to string: its text form", T_S, 0, VPtr(), S("0000000000001234"), {"DoConv :1: illegal pointer use"}},
        {"array to variable", T_V, 0, VArray(), VD(0), {"DoConv :1: illegal array use", "DoConv :: Execution Error"}},
        {"accessor to int32", T_I, 0, VKind(VALUE_ACCESSOR), I(0),
         {"DoConv :1: Malformed variable", "probe argument 1 incorrect type (accessor) expecting a Number (ZVGI32)"}},
        {"kind word with high bits", T_D, 0, VKind(0x01000000u | VALUE_REAL), D(0), {"DoConv :1: Malformed variable"}},
        {"unset", T_D, 0, VUnset(), Unchanged(), {ReferenceError("DoConv :1: Could not find variable")}},
        {"destination without a slot", T_E, 0, D(1), None(), {"DoConv :: Execution Error"}},
        {"string to no slot is released", 9, 0, S("x"), None(), {"DoConv :: Execution Error"}},
        {"constant source", T_D, 0, E(), D(0), {"DoConv :: Execution Error"}},
    });
}

// In object mode a miss of the instance searches is a null object: conversions to numbers, bools
// and texts read it as noone (-4), so if (miss) is false; one to a variable keeps the value's kind
// and is malformed as before; ToBoolean and ToNumber take it as null.
TEST_F(VMConv, TheNullObjectOfAMissIsNoone) {
    // The same operand is used with object mode on and off, so only the flag can explain the
    // different results.
    const auto miss = [] { return VAt(VALUE_OBJECT, 0); };
    g_GameHeader.objectMode = true;
    RunUnaryRows(
        DoConv, OP_CONV,
        {
            {"miss to bool", T_B, 0, miss(), B(0), {}},
            {"miss to int32", T_I, 0, miss(), I(-4), {}},
            {"miss to double", T_D, 0, miss(), D(-4), {}},
            {"miss to string", T_S, 0, miss(), S("-4"), {}},
            {"miss to variable", T_V, 0, miss(), VD(0), {"DoConv :1: Malformed variable", "DoConv :: Execution Error"}},
            {"ToBoolean of a miss", T_B, Selector(kToBoolean), miss(), B(0), {}},
            {"ToNumber of a miss", T_V, Selector(kToNumber), miss(), VD(0), {}},
        });
    // The mode is global state: the row below needs it off, and so do tests that run later in the
    // same process.
    g_GameHeader.objectMode = false;
    // Two reports are expected for one conversion, first from the conversion itself and then from
    // the argument reader, which names the built-in set in SetUp.
    const std::vector<std::string> malformed = {"DoConv :1: Malformed variable",
                                                "probe argument 1 incorrect type (object) expecting a Number (ZVGB)"};
    RunUnaryRows(DoConv, OP_CONV, {{"outside object mode an object is malformed", T_B, 0, miss(), B(0), malformed}});
}

// Truth by selector differs from the typed conversion to bool. Here the text "x" is true and only
// its being empty makes it false, while the typed path tells "true" from "True". Hex text is read
// as a number, so "0x10" gives 16. An unset source has its own message here, different from the
// typed path's.
TEST_F(VMConv, ScriptConversions) {
    RunUnaryRows(DoConv, OP_CONV, {
        {"ToBoolean of empty string", T_B, Selector(kToBoolean), S(""), B(0), {}},
        {"ToBoolean of a number", T_B, Selector(kToBoolean), D(2), B(1), {}},
        {"ToBoolean of undefined", T_B, Selector(kToBoolean), VUndef(), B(0), {}},
        {"ToBoolean wins over ToNumber", T_B, Selector(kToBoolean | kToNumber), S("x"), B(1), {}},
        {"ToNumber of hex text", T_V, Selector(kToNumber), S("0x10"), VD(16), {}},
        {"ToNumber of int32", T_V, Selector(kToNumber), I(-4), VD(-4), {}},
        {"ToNumber of unset", T_V, Selector(kToNumber), VUnset(), Unchanged(),
         {ReferenceError("could not find lhs variable on conv")}},
        {"other selector bits: typed", T_I, Selector(4), D(2.5), I(2), {}},
    });
}

// This shortcut must give the same values as DoConv does for int32 to variable. Both rows are
// exact, since a double holds any 32-bit integer.
TEST_F(VMConv, Int32ToVariable) {
    RunUnaryRows(VM_ConvInt32ToVariable, OP_CONV, {
        {"negative", T_V, 0, I(-3), VD(-3), {}},
        {"largest", T_V, 0, I(INT32_MAX), VD(2147483647.0), {}},
    });
}

}  // namespace

// The operators inside real code, through the predecoded loop (with its direct conv.i.v) and the
// general one.
namespace {

class VMOperatorsInCode : public VMHarness {};

// Loading is asserted because the runs below look up entries of this package by name.
TEST_F(VMOperatorsInCode, BothLoopsAgree) {
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
end
CODE
    entry quotient
        push.i 7
        push.i -2
        div.i.i
        conv.i.v
        ret.v
    end
    entry repeat
        push.i 3
        conv.i.v
        push.s "ab"
        mul.s.v
        ret.v
    end
    entry tolerant
        push.d 0.1
        push.d 0.2
        add.d.d
        push.d 0.3
        set.d.d eq
        conv.b.v
        ret.v
    end
    entry text
        push.d 1e20
        conv.d.s
        conv.s.v
        ret.v
    end
end
SCPT
end
FUNC
end
)"));
    VMRun quotient = RunBoth("quotient");
    EXPECT_EQ(quotient.kind, VALUE_REAL);
    // 7 / -2 is -3.5 and integer division drops the fraction toward zero; rounding down would give
    // -4. The kind is real because conv.i.v turns the int32 into a number.
    EXPECT_EQ(quotient.real, -3);
    VMRun repeat = RunBoth("repeat");
    EXPECT_EQ(repeat.kind, VALUE_STRING);
    EXPECT_EQ(repeat.text, "ababab");
    VMRun tolerant = RunBoth("tolerant");
    EXPECT_EQ(tolerant.kind, VALUE_BOOL);
    // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3, so this is 1 only if the comparison
    // allows a small difference. conv.b.v keeps the bool kind instead of making a number.
    EXPECT_EQ(tolerant.real, 1);
    VMRun text = RunBoth("text");
    EXPECT_EQ(text.text, "1e+20");
    EXPECT_TRUE(text.errors.empty()) << text;
}

}  // namespace
