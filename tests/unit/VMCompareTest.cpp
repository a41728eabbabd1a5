/*
 * Runs DoSet, the VM's comparison operator, over tables of operand pairs and checks the value it
 * leaves and the errors it reports. A row gives its name, the selector for the instruction word,
 * the left and right operands, the expected result and the expected messages. Selectors 1 to 6
 * take the typed comparisons and 7 to 15 the script ones, which follow different rules for mixed
 * kinds, NaN and null. Results also depend on two globals, g_CompareEpsilon and
 * g_GameHeader.objectMode: the fixture resets the first around each test, while the test that
 * changes the second must put it back itself.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Runner/GameHeader.h"
#include "VMOperatorFixture.h"

using namespace vmops;

namespace {

// These numbers go into the instruction word through Selector(). Zero is not among them: the "kind
// 0" row below expects false even for 1 beside 1.
enum : uint32_t { LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6 };
// The order differs from the typed list (LT, GT, LE, GE here against LT, LE, EQ, NE, GE, GT), so a
// script selector cannot be had by adding an offset to a typed one.
enum : uint32_t { JS_LT = 7, JS_GT = 8, JS_LE = 9, JS_GE = 10, JS_IN = 11, JS_EQ = 12, JS_NE = 13, JS_SEQ = 14, JS_SNE = 15 };

// Every typed row runs with the starting epsilon.
class VMCompare : public ::testing::Test {
protected:
    // The epsilon is a global that outlives a test, and EpsilonFollowsMathSetEpsilon ends with
    // 0.001 in it. At that value 1.0 would equal 1.00002 and a typed row would fail.
    void SetUp() override { g_CompareEpsilon = kCompareEpsilonDefault; }
    // Tests outside this fixture that run in the same process also find the default again.
    void TearDown() override { g_CompareEpsilon = kCompareEpsilonDefault; }
};

// Numbers are judged by their difference, which explains the odd rows. INT32_MAX - (-1) wraps to
// INT32_MIN, which is negative, so "greater" is false. Beside a bool the difference is cut to an
// integer: 0.5 - 1 = -0.5 becomes 0, so the two are equal, and 1.5 - 1 = 0.5 becomes 0, so it is
// not greater. NaN fails both == and !=.
TEST_F(VMCompare, TypedNumbersWithTheEpsilon) {
    // A difference of 0.000001 lies within the default epsilon, so <= and >= hold while <, > and
    // != do not; 0.00002 already lies outside it. The malformed rows expect a value as well as the
    // error: false for ==, true for !=.
    RunBinaryRows(DoSet, OP_SET, {
        {"0.1 + 0.2 == 0.3", Selector(EQ), D(0.1 + 0.2), D(0.3), B(1), {}},
        {"1.0 == 1.00002", Selector(EQ), D(1.0), D(1.00002), B(0), {}},
        {"within epsilon: <", Selector(LT), D(1), D(1.000001), B(0), {}},
        {"within epsilon: <=", Selector(LE), D(1), D(1.000001), B(1), {}},
        {"within epsilon: !=", Selector(NE), D(1), D(1.000001), B(0), {}},
        {"within epsilon: >=", Selector(GE), D(1.000001), D(1), B(1), {}},
        {"within epsilon: >", Selector(GT), D(1.000001), D(1), B(0), {}},
        {"beyond epsilon: <", Selector(LT), D(1), D(1.0001), B(1), {}},
        {"int64 beside double", Selector(GT), L(3), D(2.5), B(1), {}},
        {"int32 variable beside number", Selector(LT), VI(3), VD(3.5), B(1), {}},
        {"int32 difference wraps", Selector(GT), I(INT32_MAX), I(-1), B(0), {}},
        {"int64 difference wraps", Selector(GT), L(INT64_MAX), I(-1), B(0), {}},
        {"int32 beside bool", Selector(EQ), I(1), B(1), B(1), {}},
        {"0.5 == true: the difference truncates", Selector(EQ), D(0.5), B(1), B(1), {}},
        {"1.5 > true", Selector(GT), D(1.5), B(1), B(0), {}},
        {"NaN is unequal and not unequal", Selector(NE), D(kNaN), D(1), B(0), {}},
        {"bool beside a string entry", Selector(EQ), B(1), S("x"), B(1), {}},
        {"bool beside a null string", Selector(EQ), B(1), S(nullptr), B(0), {}},
        {"undefined == undefined", Selector(EQ), VUndef(), VUndef(), B(1), {}},
        {"undefined == 0", Selector(EQ), VUndef(), D(0), B(0), {}},
        {"undefined != 0", Selector(NE), VUndef(), D(0), B(1), {}},
        {"string == number", Selector(EQ), VS("1"), D(1), B(0), {}},
        {"string != number", Selector(NE), S("1"), I(1), B(1), {}},
        {"string < number", Selector(LT), VS("1"), D(2), B(0), {}},
        {"floats compare with nothing", Selector(EQ), F(1), F(1), B(0), {}},
        {"floats are unequal", Selector(NE), F(1), F(1), B(1), {}},
        {"kind 0", 0, D(1), D(1), B(0), {}},
        {"malformed left", Selector(EQ), VNull(), D(1), B(0), {"DoSet :2: Malformed variable"}},
        {"malformed right", Selector(NE), D(1), VKind(VALUE_ITERATOR), B(1), {"DoSet :1: Malformed variable"}},
    });
}

// Bytes compare as unsigned: 0xC3 is 195 and beats 'z' at 122, where a signed char would be
// negative and lose. A null string equals an empty one, but beside non-empty text > holds in both
// orders, so null has no consistent place in a sort.
TEST_F(VMCompare, TypedStrings) {
    RunBinaryRows(DoSet, OP_SET, {
        {"abc < abd", Selector(LT), S("abc"), S("abd"), B(1), {}},
        {"abc <= abc", Selector(LE), VS("abc"), S("abc"), B(1), {}},
        {"abd >= abc", Selector(GE), S("abd"), VS("abc"), B(1), {}},
        {"abc > abc", Selector(GT), S("abc"), S("abc"), B(0), {}},
        {"unsigned bytes", Selector(GT), S("\xC3\xA9"), S("z"), B(1), {}},
        {"empty == null", Selector(EQ), S(""), S(nullptr), B(1), {}},
        {"null != empty variable", Selector(NE), S(nullptr), VS(""), B(0), {}},
        {"null beside text is greater", Selector(GT), S(nullptr), S("x"), B(1), {}},
        {"text beside null is greater too", Selector(GT), S("x"), S(nullptr), B(1), {}},
    });
}

TEST_F(VMCompare, ArraysCompareByIdentity) {
    // Counted before any array exists and checked again once both stacks have gone out of scope,
    // so a reference still held on an array would show up as an extra block.
    const int64_t blocksBefore = LiveMemoryBlocks();
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "same array" : "two arrays");
        OperatorStack stack;
        RValue first = OperatorStack::MakeValue(VArray());
        // The same-array case needs two references to one array, one for each operand, which is
        // why this test builds its stack by hand.
        RValue second = same ? RValue_Retained(&first) : OperatorStack::MakeValue(VArray());
        stack.PushValue(first);
        stack.PushValue(second);
        VMExecFrame frame{};
        uint8_t* result = DoSet(Word(OP_SET, T_V, T_V, Selector(EQ)), stack.Sp(), nullptr, &frame);
        EXPECT_TRUE(stack.Take(result, B(same ? 1 : 0)));
    }
    EXPECT_EQ(LiveMemoryBlocks(), blocksBefore);
}

// A pointer or object is its whole 64-bit address: records 4 GiB apart differ, and a number equals
// it only when it is the whole address.
TEST_F(VMCompare, PointersAndObjectsCompareByTheirWholeAddress) {
    // The two differ by exactly 2^32, so a comparison that kept only 32 bits would find them
    // equal.
    constexpr int64_t kLow = 0x1234, kHigh = 0x100001234;  // the same low 32 bits
    // These addresses are plain numbers with no record behind them, so the rows work only while
    // the comparison does not read through them.
    const auto ptr = [](int64_t address) { return VAt(VALUE_PTR, address); };
    const auto obj = [](int64_t address) { return VAt(VALUE_OBJECT, address); };
    // kHigh is 4294971956, well under 2^53, so its double is exact and can equal the address. The
    // pointer 2^32 + 1 is there because its low 32 bits alone would equal true.
    RunBinaryRows(DoSet, OP_SET,
                  {
                      {"pointers 4 GiB apart ==", Selector(EQ), ptr(kHigh), ptr(kLow), B(0), {}},
                      {"pointers 4 GiB apart !=", Selector(NE), ptr(kHigh), ptr(kLow), B(1), {}},
                      {"pointers 4 GiB apart >", Selector(GT), ptr(kHigh), ptr(kLow), B(1), {}},
                      {"objects 4 GiB apart ==", Selector(EQ), obj(kLow), obj(kHigh), B(0), {}},
                      {"the same object ==", Selector(EQ), obj(kHigh), obj(kHigh), B(1), {}},
                      {"the int32 of the low bits", Selector(EQ), ptr(kHigh), I(int32_t{kLow}), B(0), {}},
                      {"the int64 of the address", Selector(EQ), ptr(kHigh), L(kHigh), B(1), {}},
                      {"the number of the address", Selector(EQ), D(double(kHigh)), obj(kHigh), B(1), {}},
                      {"pointer_null == 0", Selector(EQ), ptr(0), I(0), B(1), {}},
                      {"pointer_invalid == -1", Selector(EQ), ptr(-1), I(-1), B(1), {}},
                      {"pointer 1 == true", Selector(EQ), ptr(1), B(1), B(1), {}},
                      {"pointer 2^32 + 1 != true", Selector(NE), ptr(0x100000001), B(1), B(1), {}},
                      {"a pointer beside undefined", Selector(EQ), ptr(0), VUndef(), B(0), {}},
                      {"a pointer beside a string", Selector(NE), ptr(0), S(""), B(1), {}},
                  });
}

// In object mode the instance searches give a null object on a miss, where a legacy game gets
// noone: the typed comparisons read it as noone (-4), the script-object ones as null. (A hit, an
// instance value, reads as its id: the end-to-end tests show it with real instances.)
TEST_F(VMCompare, TheNullObjectOfAMissIsNooneTypedAndNullToScriptObjects) {
    const auto miss = [] { return VAt(VALUE_OBJECT, 0); };
    // Neither SetUp nor TearDown touches this flag, so it has to be cleared again below, or later
    // tests would run in object mode.
    g_GameHeader.objectMode = true;
    RunBinaryRows(DoSet, OP_SET,
                  {
                      {"miss == noone", Selector(EQ), miss(), I(-4), B(1), {}},
                      {"miss != noone", Selector(NE), miss(), I(-4), B(0), {}},
                      {"noone == miss, as a number", Selector(EQ), VD(-4), miss(), B(1), {}},
                      {"miss == 0 no more", Selector(EQ), miss(), I(0), B(0), {}},
                      {"miss == miss", Selector(EQ), miss(), miss(), B(1), {}},
                      {"miss === null", Selector(JS_SEQ), miss(), VNull(), B(1), {}},
                      {"miss == undefined", Selector(JS_EQ), miss(), VUndef(), B(1), {}},
                      {"miss == noone in script: null is no number", Selector(JS_EQ), miss(), D(-4), B(0), {}},
                      {"miss != 0 in script", Selector(JS_NE), D(0), miss(), B(1), {}},
                  });
    g_GameHeader.objectMode = false;
    // The same operands as "miss == 0 no more" above, with only the flag changed: the answer turns
    // from false to true.
    RunBinaryRows(DoSet, OP_SET,
                  {
                      {"outside object mode a null object is address 0", Selector(EQ), miss(), I(0), B(1), {}},
                  });
}

TEST_F(VMCompare, EpsilonFollowsMathSetEpsilon) {
    // The cases run in order and build on each other. Setting 0.0 is accepted but stores 1e-11,
    // and the three rejected values after it must leave that 1e-11 in place. Zero up to just below
    // 1 is accepted; 1.0, negatives and NaN are refused.
    struct Case {
        double set;
        bool stored;
        double epsilon;
    } cases[] = {
        {0.001, true, 0.001}, {0.0, true, 1e-11}, {1.0, false, 1e-11}, {-0.1, false, 1e-11}, {kNaN, false, 1e-11},
        {0.999, true, 0.999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(VM_SetCompareEpsilon(c.set), c.stored);
        EXPECT_EQ(g_CompareEpsilon, c.epsilon);
    }
    // The last case left 0.999, under which the row below would pass as well, so the test stops
    // here if 0.001 is refused.
    ASSERT_TRUE(VM_SetCompareEpsilon(0.001));
    // This pair is unequal in TypedNumbersWithTheEpsilon; its difference of 0.00002 now falls
    // inside the epsilon.
    RunBinaryRows(DoSet, OP_SET, {
        {"1.0 == 1.00002 within 0.001", Selector(EQ), D(1.0), D(1.00002), B(1), {}},
    });
}

// Two strings compare as text, but a string beside a number is converted first: "10" > 9 holds,
// and "abc" becomes NaN, which equals nothing. With NaN both <= and >= are false, so neither can
// be computed by negating the opposite comparison.
TEST_F(VMCompare, ScriptComparisons) {
    // An unset operand raises an error worded for its group of operators and gives no result. In
    // the last row the right side is a number too, which alone would raise the TypeError, so the
    // left operand's check must come first.
    RunBinaryRows(DoSet, OP_SET, {
        {"NaN <= 1", Selector(JS_LE), D(kNaN), D(1), B(0), {}},
        {"NaN >= 1", Selector(JS_GE), D(kNaN), D(1), B(0), {}},
        {"ab < abc", Selector(JS_LT), S("ab"), S("abc"), B(1), {}},
        {"abc < ab", Selector(JS_LT), S("abc"), S("ab"), B(0), {}},
        {"2 > 1", Selector(JS_GT), D(2), I(1), B(1), {}},
        {"1 <= 1", Selector(JS_LE), D(1), VD(1), B(1), {}},
        {"b >= a", Selector(JS_GE), S("b"), S("a"), B(1), {}},
        {"-Infinity < -1e308", Selector(JS_LT), D(-kInf), D(-1e308), B(1), {}},
        {"string 10 > number 9", Selector(JS_GT), S("10"), D(9), B(1), {}},
        {"null == undefined", Selector(JS_EQ), VNull(), VUndef(), B(1), {}},
        {"null == 0", Selector(JS_EQ), VNull(), D(0), B(0), {}},
        {"string 1 == 1", Selector(JS_EQ), S("1"), D(1), B(1), {}},
        {"true == 1", Selector(JS_EQ), B(1), I(1), B(1), {}},
        {"abc == NaN", Selector(JS_EQ), S("abc"), D(kNaN), B(0), {}},
        {"undefined != 0", Selector(JS_NE), VUndef(), D(0), B(1), {}},
        {"int32 === number", Selector(JS_SEQ), VI(7), D(7), B(1), {}},
        {"string !== number", Selector(JS_SNE), S("1"), D(1), B(1), {}},
        {"NaN !== NaN", Selector(JS_SNE), D(kNaN), D(kNaN), B(1), {}},
        {"in: number on the right", Selector(JS_IN), S("x"), D(2), Unchanged(),
         {TypeError("right-hand side of in operator must be an object")}},
        {"relational: unset", Selector(JS_LT), VUnset(), D(1), Unchanged(),
         {ReferenceError("could not find lhs variable on assignment")}},
        {"equality: unset right", Selector(JS_EQ), D(1), VUnset(), Unchanged(),
         {ReferenceError("could not find variable after comparison")}},
        {"strict: unset left", Selector(JS_SEQ), VUnset(), D(1), Unchanged(),
         {ReferenceError("could not find variable before '==='/'!=='")}},
        {"in: unset left", Selector(JS_IN), VUnset(), D(1), Unchanged(),
         {ReferenceError("could not find variable before 'in'")}},
    });
}

}  // namespace
