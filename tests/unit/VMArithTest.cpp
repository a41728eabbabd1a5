/*
 * Runs the VM's arithmetic handlers over tables of operands and checks the result left on the
 * stack and the errors reported. A row holds a name, a selector, the left and right operands (just
 * one for negation), the expected result and the expected reports; RunBinaryRows and RunUnaryRows
 * take the rows with a handler and its opcode. Two tests work without these tables: one builds the
 * stack by hand to look at a result's flags word, the other compares the reciprocal form of mod
 * with the plain one bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Code/VM_Operand.h"
#include "VMOperatorFixture.h"

using namespace vmops;

namespace {

// The ends of both integer ranges, where the integer rows expect a result that does not fit to
// wrap round instead of saturating.
constexpr int32_t kMin32 = INT32_MIN;
constexpr int32_t kMax32 = INT32_MAX;
constexpr int64_t kMin64 = INT64_MIN;
constexpr int64_t kMax64 = INT64_MAX;
// What the second selector picks depends on the operator. In Add it turns "5" plus 1 into the
// number 6 instead of joined text, and in Neg it is unary plus, so "3" stays 3.
constexpr uint32_t kScript = 1;
constexpr uint32_t kScriptVariant = 2;

// A macro and not a constant, because the rows join it to literals such as "DoSub :: " and only
// adjacent string literals are merged by the compiler.
#define STRING_TYPE "Execution Engine - Cannot operate on string type"

// In the numbered reports 2 stands for the left operand and 1 for the right, and the general
// execution error follows the specific one. A failure with a variable operand still leaves an
// entry of number kind, while one without a variable leaves no result. 2^53 + 1 has no exact
// double and lies halfway between two, so it goes to the even neighbour 2^53. In the first script
// form a string on either side makes the operation a join, which is how 1 and "2" give "12".
TEST(VMArith, Add) {
    RunBinaryRows(DoAdd, OP_ADD, {
        {"int32 pair", 0, I(2), I(3), I(5), {}},
        {"int32 wraps at 2^31", 0, I(kMax32), I(1), I(kMin32), {}},
        {"int32 and int64 give int64", 0, I(2), L(3), L(5), {}},
        {"int64 wraps", 0, L(kMax64), L(1), L(kMin64), {}},
        {"double and int32", 0, D(0.5), I(2), D(2.5), {}},
        {"int64 to double by nearest", 0, L((int64_t{1} << 53) + 1), D(0), D(9007199254740992.0), {}},
        {"number variable and int32: number", 0, VD(1.5), I(2), VD(3.5), {}},
        {"int32 variable and int32: int32", 0, VI(2), I(3), VI(5), {}},
        {"int32 and int64 variables: int64", 0, VI(2), VL(3), VL(5), {}},
        {"bool variable is a number", 0, VBool(true), D(1), VD(2), {}},
        {"two strings", 0, S("ab"), S("cd"), S("abcd"), {}},
        {"null string is empty", 0, S(nullptr), S("x"), S("x"), {}},
        {"two string variables", 0, VS("ab"), VS("cd"), VS("abcd"), {}},
        {"string variable and string", 0, VS("ab"), S("cd"), VS("abcd"), {}},
        {"string and number", 0, VS("a"), VD(1), VKindOnly(VALUE_REAL), {"DoAdd :: Execution Error"}},
        {"no slot: string and int32", 0, S("a"), I(1), None(), {"DoAdd :: Execution Error"}},
        {"no slot: floats", 0, F(1), F(2), None(), {"DoAdd :: Execution Error"}},
        {"no slot: bools", 0, B(1), B(1), None(), {"DoAdd :: Execution Error"}},
        {"array", 0, VArray(), I(1), VKindOnly(VALUE_REAL), {"DoAdd :2: illegal array use", "DoAdd :: Execution Error"}},
        {"pointer", 0, I(1), VPtr(), VKindOnly(VALUE_REAL), {"DoAdd :1: illegal pointer use", "DoAdd :: Execution Error"}},
        {"undefined", 0, VUndef(), VD(1), VKindOnly(VALUE_REAL), {"DoAdd :2: undefined value", "DoAdd :: Execution Error"}},
        {"null", 0, VD(1), VNull(), VKindOnly(VALUE_REAL), {"DoAdd :1: Malformed variable", "DoAdd :: Execution Error"}},
        // ECMAScript forms
        {"script: number and digit string", Selector(kScript), D(1), S("2"), VS("12"), {}},
        {"script: numbers", Selector(kScript), VD(1), I(2), VD(3), {}},
        {"script: string and undefined", Selector(kScript), S("a"), VUndef(), VS("aundefined"), {}},
        {"script: bool and int64", Selector(kScript), B(1), L(2), VD(3), {}},
        {"script: unset left", Selector(kScript), VUnset(), D(1), Unchanged(),
         {ReferenceError("could not find variable before '+' operator")}},
        {"script: unset right", Selector(kScript), D(1), VUnset(), Unchanged(),
         {ReferenceError("could not find variable after '+' operator")}},
        {"script numeric: string as number", Selector(kScriptVariant), S("5"), D(1), VD(6), {}},
        {"script numeric: unset", Selector(kScriptVariant), D(1), VUnset(), Unchanged(),
         {ReferenceError("could not find variable after '+'")}},
    });
}

// The flags word of a variable result: over a variable left operand the slot is that value's entry
// and its flags stay; over a number or string left operand the slot lies across the right operand's
// bytes (a bool's kind word, a double's low half), and the result is a new value, flags 0. A store
// of the result must never find stack bytes there.
TEST(VMArith, AVariableResultCarriesTheLeftValuesFlagsOrNone) {
    // Where the left value is a variable its flags are not 0, so a result that lost them cannot
    // pass for one that kept them.
    const struct {
        const char* name;
        Val left;
        uint32_t leftFlags;
        Val right;
        uint32_t kind;
        uint32_t flags;
    } rows[] = {
        {"int32 and bool variable", I(1), 0, VBool(true), VALUE_REAL, 0},
        {"double and number variable", D(0.5), 0, VD(1), VALUE_REAL, 0},
        {"string and string variable", S("a"), 0, VS("b"), VALUE_STRING, 0},
        {"number variable and int32", VD(1), 7, I(2), VALUE_REAL, 7},
        {"number variable and bool variable", VD(1), 5, VBool(true), VALUE_REAL, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptErrorCatcher catcher;
        OperatorStack stack;
        stack.Push(row.left);
        // The flags must be written before the right operand is pushed, while Sp() still points at
        // the left entry.
        if (row.left.type == T_V) VM_Store<uint32_t>(stack.Sp() + kEntryFlags, row.leftFlags);
        stack.Push(row.right);
        VMExecFrame frame{};
        // Word takes the right operand's type before the left's, the reverse of the push order.
        // The handler returns the stack pointer of the result, which is where the flags word and
        // the kind are then looked up.
        uint8_t* result = DoAdd(Word(OP_ADD, row.right.type, row.left.type), stack.Sp(), nullptr, &frame);
        EXPECT_EQ(VM_Load<uint32_t>(result + kEntryFlags), row.flags);
        EXPECT_TRUE(stack.Take(result, VKindOnly(row.kind)));
        EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    }
}

// Strings have no subtraction outside the script form, so two declared strings bring one report
// per operand and then the general error. The script form reads text as a number, where Add would
// join it: "5" minus 2 is 3, and "x" becomes NaN.
TEST(VMArith, Sub) {
    RunBinaryRows(DoSub, OP_SUB, {
        {"int32", 0, I(5), I(7), I(-2), {}},
        {"int32 wraps", 0, I(kMin32), I(1), I(kMax32), {}},
        {"int64 wraps", 0, L(kMin64), I(1), L(kMax64), {}},
        {"double", 0, D(0.5), L(2), D(-1.5), {}},
        {"variables", 0, VI(1), VD(0.25), VD(0.75), {}},
        {"declared strings keep a string slot, emptied", 0, S("a"), S("b"), S(nullptr),
         {"DoSub :: " STRING_TYPE, "DoSub :: " STRING_TYPE, "DoSub:: Execution Error"}},
        {"string variable", 0, VS("a"), I(1), VKindOnly(VALUE_REAL), {"DoSub :: " STRING_TYPE, "DoSub:: Execution Error"}},
        {"array right", 0, D(1), VArray(), VKindOnly(VALUE_REAL), {"DoSub :1: illegal array use", "DoSub:: Execution Error"}},
        {"script: string minus number", Selector(kScript), S("5"), D(2), VD(3), {}},
        {"script: text that is no number", Selector(kScript), S("x"), D(2), VD(kNaN), {}},
        {"script: unset right", Selector(kScript), D(5), VUnset(), Unchanged(),
         {ReferenceError("could not find variable after '-'")}},
    });
}

// Only a count on the left repeats a string; the reverse order is an error. The result also needs
// a variable operand to take its place: a variable 2 with a declared "xy" works, a plain int32 3
// with "ab" does not. The count 2.9 truncates to 2. A result that is too long gives its own report
// without the general error. 0x10000 squared is 2^32, whose low 32 bits are 0.
TEST(VMArith, Mul) {
    RunBinaryRows(DoMul, OP_MUL, {
        {"int32", 0, I(3), I(4), I(12), {}},
        {"int32 wraps", 0, I(0x10000), I(0x10000), I(0), {}},
        {"int64 most negative by -1 wraps", 0, L(kMin64), L(-1), L(kMin64), {}},
        {"double", 0, D(1.5), I(3), D(4.5), {}},
        {"count times string", 0, VI(3), VS("ab"), VS("ababab"), {}},
        {"double count truncates", 0, VD(2.9), VS("ab"), VS("abab"), {}},
        {"negative count gives empty", 0, VI(-1), VS("ab"), VS(""), {}},
        {"count and declared string", 0, VI(2), S("xy"), VS("xyxy"), {}},
        {"string times count", 0, VS("ab"), VI(3), VKindOnly(VALUE_REAL), {"DoMul :: Execution Error"}},
        {"no slot: number and declared string", 0, I(3), S("ab"), None(), {"DoMul :: Execution Error"}},
        {"result too long", 0, VI(kMax32), VS("ab"), VKindOnly(VALUE_REAL), {"DoMul :: string too long"}},
        {"array right", 0, D(1), VArray(), VKindOnly(VALUE_REAL), {"illegal array use", "DoMul :: Execution Error"}},
        {"array left", 0, VArray(), D(1), VKindOnly(VALUE_REAL), {"Variable is malformed", "DoMul :: Execution Error"}},
        {"undefined", 0, VUndef(), D(1), VKindOnly(VALUE_REAL), {"undefined value", "DoMul :: Execution Error"}},
        {"script: number by string", Selector(kScript), D(3), S("4"), VD(12), {}},
        {"script: unset", Selector(kScript), VUnset(), D(1), Unchanged(),
         {ReferenceError("could not find lhs variable on multiply")}},
    });
}

// With a double on either side, division by zero follows IEEE and reports nothing; between
// integers it is reported and the value left behind is not checked, only its type or kind. The
// smallest integer divided by -1 is undefined in C++, so the handler has to treat it apart: at
// equal width it wraps to itself, while an int64 divisor widens the sum and gives 2147483648.
TEST(VMArith, Div) {
    RunBinaryRows(DoDiv, OP_DIV, {
        {"double by zero", 0, D(1), D(0), D(kInf), {}},
        {"negative by zero", 0, D(-1), I(0), D(-kInf), {}},
        {"zero by zero", 0, D(0), D(0), D(kNaN), {}},
        {"int32 truncates", 0, I(7), I(-2), I(-3), {}},
        {"int32 minimum by -1 wraps", 0, I(kMin32), I(-1), I(kMin32), {}},
        {"int64 minimum by -1 wraps", 0, L(kMin64), L(-1), L(kMin64), {}},
        {"int32 minimum by int64 -1 fits", 0, I(kMin32), L(-1), L(2147483648LL), {}},
        {"int32 by zero", 0, I(1), I(0), Any(T_I), {"DoDiv :: Divide by zero"}},
        {"int32 variables by zero keep int32", 0, VI(1), VI(0), VKindOnly(VALUE_INT32), {"DoDiv :: Divide by zero"}},
        {"int64 by zero", 0, VL(1), VI(0), VKindOnly(VALUE_INT64), {"DoDiv :: Divide by zero"}},
        {"string variable left", 0, VS("a"), VD(1), VKindOnly(VALUE_REAL), {"DoDiv :: " STRING_TYPE, "DoDiv :: Execution Error"}},
        {"string variable right", 0, VD(1), VS("a"), VKindOnly(VALUE_REAL), {"DoDiv :1: " STRING_TYPE, "DoDiv :: Execution Error"}},
        {"no slot: declared string", 0, S("a"), D(1), None(), {"DoDiv :: " STRING_TYPE, "DoDiv :: Execution Error"}},
        {"pointer left", 0, VPtr(), VD(1), VKindOnly(VALUE_REAL), {"DoDiv :2: illegal pointer use", "DoDiv :: Execution Error"}},
        {"script: by zero", Selector(kScript), D(1), D(0), VD(kInf), {}},
        {"script: int32 entries divide as numbers", Selector(kScript), I(7), I(2), VD(3.5), {}},
    });
}

// The result is the truncated quotient, not the remainder: 7.9 and 2.5 become 7 and 2, giving 3.
// Since truncation comes before the zero check, 0.5 and -0.99 count as zero divisors. NaN and 1e30
// convert to the smallest int64, and halving that gives -4611686018427387904. An int32 dividend
// with a double divisor works in 32 bits, so the smallest int32 by -1 wraps. The script selector
// changes nothing here.
TEST(VMArith, Rem) {
    RunBinaryRows(DoRem, OP_REM, {
        {"doubles truncate first", 0, D(7.9), D(2.5), D(3), {}},
        {"divisor below 1 is zero", 0, D(5), D(0.5), Any(T_D), {"DoRem :: Divide by zero"}},
        {"divisor above -1 is zero", 0, D(5), D(-0.99), Any(T_D), {"DoRem :: Divide by zero"}},
        {"large divisor", 0, D(5), D(1e10), D(0), {}},
        {"NaN dividend is the smallest int64", 0, D(kNaN), D(2), D(-4611686018427387904.0), {}},
        {"out-of-range dividend", 0, D(1e30), D(1), D(-9223372036854775808.0), {}},
        {"int32 by double in 32 bits", 0, I(7), D(2.9), D(3), {}},
        {"int32 minimum by double -1 wraps", 0, I(kMin32), D(-1), D(-2147483648.0), {}},
        {"double by int64 gives int64", 0, D(7), L(2), L(3), {}},
        {"int64 minimum by -1 wraps", 0, L(kMin64), I(-1), L(kMin64), {}},
        {"int32 pair", 0, I(7), I(-2), I(-3), {}},
        {"int32 minimum by -1", 0, I(kMin32), I(-1), I(kMin32), {}},
        {"int32 by zero", 0, I(1), I(0), Any(T_I), {"DoRem :: Divide by zero"}},
        {"variables by zero: number kind", 0, VI(1), VI(0), VKindOnly(VALUE_REAL), {"DoRem :: Divide by zero"}},
        {"no ECMAScript form", Selector(kScript), I(7), I(2), I(3), {}},
        {"string variable right", 0, VD(1), VS("a"), VKindOnly(VALUE_REAL), {"DoRem :1: " STRING_TYPE, "DoRem :: Execution Error"}},
    });
}

// This is the remainder of truncated division: -7 by 3 has the quotient -2 and leaves -1. The
// smallest integer by -1 must give 0 without using the C++ operator, which is undefined there. A
// double divisor as small as 1e-11 is reported as zero, whereas the script form returns NaN for
// zero without a report. After a zero divisor int32 variables leave a number, int64 variables an
// int64.
TEST(VMArith, Mod) {
    RunBinaryRows(DoMod, OP_MOD, {
        {"int32 takes the dividend's sign", 0, I(-7), I(3), I(-1), {}},
        {"int32 minimum by -1", 0, I(kMin32), I(-1), I(0), {}},
        {"int64 minimum by -1", 0, L(kMin64), L(-1), L(0), {}},
        {"doubles", 0, D(5.5), D(2), D(1.5), {}},
        {"negative double", 0, D(-5.5), I(2), D(-1.5), {}},
        {"tiny divisor", 0, D(5.5), D(1e-11), Any(T_D), {"DoMod :: Divide by zero"}},
        {"integer zero beside a double", 0, D(5.5), I(0), Any(T_D), {"DoMod :: Divide by zero"}},
        {"int32 by zero", 0, I(5), I(0), Any(T_I), {"DoMod :: Divide by zero"}},
        {"int32 variables by zero: number kind", 0, VI(5), VI(0), VKindOnly(VALUE_REAL), {"DoMod :: Divide by zero"}},
        {"int64 variables by zero: int64 kind", 0, VL(5), VI(0), VKindOnly(VALUE_INT64), {"DoMod :: Divide by zero"}},
        {"script: by zero is NaN", Selector(kScript), D(5), D(0), VD(kNaN), {}},
        {"script: unset", Selector(kScript), D(5), VUnset(), Unchanged(), {ReferenceError("could not find lhs variable on mod")}},
    });
}

// mod by a constant int32 divisor runs on the divisor's reciprocal: bit for bit the remainder the
// operator gives, zero signs and out-of-range dividends included, for divisors of every size and
// sign and dividends at the edges of each divisor's multiples.
TEST(VMArith, ModByConstantDivisorIsTheOperatorsRemainder) {
    // Zero must stay out of this list, because the loop below divides the range limits by d.
    // Powers of two stand beside their neighbours, and both ends of the int32 range are included.
    const int32_t divisors[] = {1, -1, 2, -2, 3, 7, -7, 60, 100, 7919, 65536, 65537, 1 << 30, (1 << 30) + 1,
                                kMax32, kMax32 - 1, kMin32, kMin32 + 1, -65535};
    // Values on both sides of the int32 limits, with and without a fraction: 2147483647.5 still
    // truncates into the range, 2147483648.0 does not.
    std::vector<double> dividends = {0.0, -0.0, 1, -1, 0.5, -2.5, kMax32, kMin32, 2147483648.0, -2147483649.0,
                                     2147483647.5, -2147483648.25, 1e300, -1e300, kNaN, INFINITY, -INFINITY,
                                     4294967296.0, 123456.75, 1e-300, -7918.999999999999};
    // A fixed start makes the sequence the same on each run, so a failure can be repeated. The
    // unsigned 64-bit arithmetic wraps by definition.
    uint64_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The upper half of the state serves as the integer because the low bits of such a
        // generator repeat after short periods.
        dividends.push_back(static_cast<int32_t>(state >> 32));
        // The low 16 bits add a fraction in steps of 1/65536; 0x8000, for example, adds 0.5.
        dividends.push_back(static_cast<int32_t>(state >> 32) + static_cast<double>(state & 0xFFFF) / 65536.0);
    }
    for (const int32_t d : divisors) {
        // Built once per divisor and reused for all its dividends.
        const VMConstantDivisor by = VM_MakeConstantDivisor(d);
        std::vector<double> near = dividends;
        // The last two multiples are the ones nearest the range limits: for 7, 2147483647 / 7 =
        // 306783378, and times 7 that is 2147483646. The division is in 64 bits, since the
        // smallest int32 by -1 would overflow in 32.
        for (const int64_t multiple : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{kMax32} / d, int64_t{kMin32} / d}) {
            for (int64_t step = -1; step <= 1; ++step) {
                const int64_t n = multiple * d + step;
                // Drops products beyond int32: for 2^30 the second multiple is 2^31, of which only
                // the step -1 remains.
                if (n >= kMin32 && n <= kMax32) near.push_back(static_cast<double>(n));
            }
        }
        for (const double l : near) {
            const double expected = VM_RealMod(l, d), got = VM_ModByConstant(l, by);
            // Compared as bits because == holds 0.0 and -0.0 equal and NaN unequal to itself.
            uint64_t a, b;
            std::memcpy(&a, &expected, 8);
            std::memcpy(&b, &got, 8);
            // The fatal check ends the test at the first mismatch, where a wrong reciprocal could
            // otherwise print thousands of lines.
            ASSERT_EQ(a, b) << l << " mod " << d << ": " << expected << " expected, " << got << " given";
        }
    }
}

// Zero has to become -0.0, so the handler cannot subtract from 0, which would give +0.0. A bool
// variable stays a bool although its value is now -1. Strings, arrays and undefined values keep
// their kind and bring one report without a general error, and the constant type gives no result
// and no report. The script forms turn strings into number variables.
TEST(VMArith, Neg) {
    RunUnaryRows(DoNeg, OP_NEG, {
        {"double", 0, 0, D(1.5), D(-1.5), {}},
        {"zero flips its sign", 0, 0, D(0), D(-0.0), {}},
        {"float", 0, 0, F(2), F(-2), {}},
        {"int32", 0, 0, I(5), I(-5), {}},
        {"int32 minimum wraps", 0, 0, I(kMin32), I(kMin32), {}},
        {"bool", 0, 0, B(1), B(-1), {}},
        {"int64 minimum wraps", 0, 0, L(kMin64), L(kMin64), {}},
        {"bool variable keeps its kind", 0, 0, VBool(true), {T_V, VALUE_BOOL, -1.0}, {}},
        {"int32 variable", 0, 0, VI(3), VI(-3), {}},
        {"int64 variable", 0, 0, VL(kMin64), VL(kMin64), {}},
        {"string variable", 0, 0, VS("a"), VS("a"), {"DoNeg :1: " STRING_TYPE}},
        {"declared string", 0, 0, S("a"), S("a"), {"DoNeg :: " STRING_TYPE}},
        {"array", 0, 0, VArray(), VKindOnly(VALUE_ARRAY), {"DoNeg :1: illegal array use"}},
        {"undefined", 0, 0, VUndef(), VUndef(), {"DoNeg :1: undefined value"}},
        {"constant type", 0, 0, E(), None(), {}},
        {"script: number", 0, Selector(kScript), D(2), VD(-2), {}},
        {"script: string", 0, Selector(kScript), VS("3"), VD(-3), {}},
        {"script: NaN stays", 0, Selector(kScript), D(kNaN), VD(kNaN), {}},
        {"script: unary plus", 0, Selector(kScriptVariant), S("3"), VD(3), {}},
        {"script: unset", 0, Selector(kScript), VUnset(), Unchanged(), {ReferenceError("could not find lhs variable in unary-")}},
        {"script plus: unset", 0, Selector(kScriptVariant), VUnset(), Unchanged(),
         {ReferenceError("could not find lhs variable in unary - #2")}},
    });
}

}  // namespace
