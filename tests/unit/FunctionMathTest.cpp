// The maths family: registration, kind tests, arrays and numbers.
#include <cmath>
#include <limits>

#include "FunctionMathFixture.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Function/Function_Families.h"

using namespace mathtest;

namespace {

// Equality with this value is false even for itself, so results that may be NaN are checked with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------------
// Registration

class MathRegistration : public ::testing::Test {
protected:
    // The table is emptied first so that the maths family starts at index 0; the index and count
    // checks below depend on that.
    void SetUp() override {
        Code_Function_Free();
        InitMathFunctions();
    }
    // Leaves no maths entries behind for tests that fill the table themselves.
    void TearDown() override { Code_Function_Free(); }

    struct Entry {
        std::string name;
        TRoutine handler = nullptr;
        int32_t argc = 0;
    };
    // An index outside the table is recorded as a failure but does not stop the test; the caller
    // then gets an entry with an empty name, a null handler and a count of 0.
    static Entry At(int32_t index) {
        Entry e;
        const char* name = nullptr;
        EXPECT_TRUE(Code_GetFunctionEntry(index, name, e.handler, e.argc)) << index;
        // Building a std::string from a null pointer is undefined, so a failed lookup becomes an
        // empty name.
        e.name = name ? name : "";
        return e;
    }
    // Gives -1 after recording a failure when the name is unknown. Passing that on to At records a
    // second failure there.
    static int32_t IndexOf(const char* name) {
        int32_t index = -1;
        EXPECT_TRUE(Code_FindFunction(name, index)) << name;
        return index;
    }
};

TEST_F(MathRegistration, FamiliesInTheirOrderWithTheRecordedCounts) {
    ASSERT_EQ(Code_FunctionCount(), 116);
    // The first and last name of each group, in the family's order.
    const std::pair<int32_t, const char*> boundaries[] = {
        {0, "is_bool"}, {25, "array_copy"},       {26, "abs"},  {65, "math_get_epsilon"},
        {66, "random"}, {87, "angle_difference"}, {88, "real"}, {115, "string_hash_to_newline"},
    };
    for (const auto& [index, name] : boundaries) EXPECT_EQ(At(index).name, name) << index;

    // These are the counts stored in the table, not a check made by the handlers. Builtins that
    // accept a varying number of arguments, such as min, are stored with -1.
    const std::pair<const char*, int32_t> counts[] = {
        {"array_create", -1}, {"array_get_2D", 2},     {"array_set_2D_post", 3}, {"min", -1},
        {"min3", 3},          {"angle_difference", 1}, {"math_get_epsilon", 0},  {"string_format", 3},
    };
    for (const auto& [name, argc] : counts) EXPECT_EQ(At(IndexOf(name)).argc, argc) << name;
}

TEST_F(MathRegistration, AliasesRunOneHandler) {
    const std::pair<const char*, const char*> shared[] = {
        {"randomize", "randomise"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"dot_product_3d_normalised", "dot_product_3d_normalized"},
        {"min", "min3"},
        {"max", "max3"},
    };
    for (const auto& [a, b] : shared) EXPECT_EQ(At(IndexOf(a)).handler, At(IndexOf(b)).handler) << a;
    // Without this, a table that gave one handler to every name would pass the loop above.
    EXPECT_NE(At(IndexOf("min")).handler, At(IndexOf("max")).handler);
}

// Every number form gives what its handler gives for the same numbers (real or bool arguments),
// bit for bit, on ordinary and awkward operands; a form refuses only what its handler reports.
TEST_F(MathRegistration, NumberFormsComputeWhatTheirHandlersDo) {
    // Chosen for the places where two implementations tend to part: both zeros, a subnormal,
    // magnitudes whose squares overflow, values just outside the int32 range, quarter turns in
    // degrees, NaN and the infinities.
    const double operands[] = {0.0,  -0.0, 0.5,     -0.5,    1.0,   -1.0,   2.0,       -3.7,          45.0,
                               90.0, 180,  360.0,   1e300,   -1e300, 1e-310, 0.1,      2147483647.5,  -2147483648.6,
                               kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const char* const expected[] = {"abs",         "round",          "sqrt",       "arcsin",        "darctan2",
                                    "clamp",       "lerp",           "point_distance", "point_direction",
                                    "lengthdir_x", "dot_product_3d", "dot_product_normalized"};
    // The main loop skips entries that have no number form, so a form that went missing would not
    // be noticed there. These names must keep theirs.
    for (const char* name : expected) EXPECT_NE(Code_GetFunction(IndexOf(name))->number, nullptr) << name;
    // A fixed seed repeats the same operands on every run, so the trial number in a failure
    // message is enough to find the case again.
    uint32_t seed = 12345;
    // A linear congruential step on 32 bits, where the wraparound is intended. The low bits of
    // such a generator repeat after short cycles, so the lowest eight are dropped before the
    // remainder is taken.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int32_t forms = 0;
    for (int32_t index = 0; index < Code_FunctionCount(); ++index) {
        const BuiltinFunction* entry = Code_GetFunction(index);
        if (entry->number == nullptr) continue;
        ++forms;
        // Both limits must hold before the trials: a count of -1 would build no arguments at all,
        // and one above the maximum would write past the end of x.
        ASSERT_GE(entry->argc, 1) << entry->name;
        ASSERT_LE(entry->argc, kNumberFormMaxArgs) << entry->name;
        for (int trial = 0; trial < 400; ++trial) {
            double x[kNumberFormMaxArgs];
            std::vector<RValue> args;
            for (int32_t i = 0; i < entry->argc; ++i) {
                x[i] = operands[next() % std::size(operands)];
                RValue arg = Real(x[i]);
                // About one argument in four is relabelled as a bool while its payload stays the
                // same number, such as -3.7. The handler must read it like a real, because the
                // number form sees only the plain doubles in x.
                if (next() % 4 == 0) arg.kind = VALUE_BOOL;
                args.push_back(arg);
            }
            // One catcher for each trial, so that whether anything was reported speaks for this
            // set of operands only.
            Reports reports;
            RValue result{};
            entry->handler(&result, nullptr, nullptr, entry->argc, args.data());
            double out = 0;
            const bool computed = entry->number(x, out);
            const std::string what = std::string(entry->name) + " trial " + std::to_string(trial);
            // A form returns false exactly where the handler reports. For sqrt of -1 the handler
            // reports a domain error, so the form has to refuse; for sqrt of 2 neither may object.
            // Reports are read after both calls, so one raised by the form itself would count too.
            EXPECT_EQ(computed, Reports::None()) << what;
            // After a refusal out holds nothing to compare, and the handler's result belongs to
            // its error path.
            if (!computed) continue;
            EXPECT_EQ(result.kind, VALUE_REAL) << what;
            EXPECT_EQ(result.flags, 0u) << what;
            // Two NaNs may differ in their bits and still agree. Everything else is compared by
            // bytes, because == would let 0.0 pass for -0.0.
            if (!(std::isnan(out) && std::isnan(result.real)))
                EXPECT_EQ(std::memcmp(&out, &result.real, sizeof out), 0) << what << ": " << out << " and " << result.real;
        }
    }
    // If no entry had a number form, the loop would check nothing and still pass.
    EXPECT_GT(forms, 0);
}

// Every text form makes the text its handler's result holds for the same number.
TEST_F(MathRegistration, TextFormsMakeWhatTheirHandlersDo) {
    EXPECT_NE(Code_GetFunction(IndexOf("string"))->text, nullptr);
    // Covers whole and fractional numbers, both zeros, a subnormal, the lowest int64 value, and
    // numbers with no ordinary digits such as NaN and infinity.
    const double operands[] = {0.0, -0.0, 0.5, -2.125, 7.0, 1e20, 1e-310, 123456.789, kNaN,
                               std::numeric_limits<double>::infinity(), -9223372036854775808.0};
    int32_t forms = 0;
    for (int32_t index = 0; index < Code_FunctionCount(); ++index) {
        const BuiltinFunction* entry = Code_GetFunction(index);
        if (entry->text == nullptr) continue;
        ++forms;
        EXPECT_EQ(entry->argc, 1) << entry->name;
        for (const double x : operands) {
            RValue arg = Real(x);
            RValue result{};
            entry->handler(&result, nullptr, nullptr, 1, &arg);
            RValueString* made = entry->text(x);
            // The checks that follow read through this pointer, so a null ends the test here.
            ASSERT_NE(made, nullptr) << entry->name << " " << x;
            EXPECT_EQ(result.kind, VALUE_STRING) << entry->name << " " << x;
            EXPECT_STREQ(made->text, RValue_GetStringText(&result)) << entry->name << " " << x;
            // Compared apart from the characters, because a text comparison stops at the
            // terminator and would not notice a wrong stored length.
            EXPECT_EQ(made->length, result.str->length) << entry->name << " " << x;
            // The text form hands over a reference that the caller must give up, just as the
            // handler's result must be released.
            made->Release();
            RValue_Release(&result);
        }
    }
    EXPECT_GT(forms, 0);
}

// ---------------------------------------------------------------------------------------------
// Kinds

TEST(MathKinds, EachTestAcceptsExactlyItsKindWord) {
    const std::pair<TRoutine, uint32_t> tests[] = {
        {F_IsBool, VALUE_BOOL},           {F_IsReal, VALUE_REAL},
        {F_IsString, VALUE_STRING},       {F_IsArray, VALUE_ARRAY},
        {F_IsUndefined, VALUE_UNDEFINED}, {F_IsInt32, VALUE_INT32},
        {F_IsInt64, VALUE_INT64},         {F_IsPtr, VALUE_PTR},
        {F_IsVec3, VALUE_VEC3},           {F_IsVec4, VALUE_VEC4},
        {F_IsMatrix, VALUE_VEC44},
    };
    // VALUE_NULL is listed although none of the tests accepts it. VALUE_STRING and VALUE_ARRAY are
    // not in the list, so is_string gets its accepting case from a real text after the loop.
    const uint32_t kinds[] = {VALUE_REAL, VALUE_PTR,   VALUE_VEC3,  VALUE_UNDEFINED, VALUE_INT32,
                              VALUE_VEC4, VALUE_VEC44, VALUE_INT64, VALUE_BOOL,      VALUE_NULL};
    for (const auto& [test, kind] : tests) {
        for (uint32_t k : kinds) EXPECT_EQ(Number(test, {OfKind(k)}), k == kind ? 1.0 : 0.0) << kind << " " << k;
        // Bits above the kind make the word no kind at all.
        EXPECT_EQ(Number(test, {OfKind(kind | 0x1000000)}), 0.0) << kind;
    }
    EXPECT_EQ(Number(F_IsString, {Text("s")}), 1.0);
    EXPECT_EQ(Number(F_IsArray, {Text("s")}), 0.0);
}

TEST(MathKinds, TypeofNamesTheLowKindBits) {
    EXPECT_EQ(String(F_Typeof, {Real(1)}), "number");
    EXPECT_EQ(String(F_Typeof, {Text("x")}), "string");
    EXPECT_EQ(String(F_Typeof, {Bool(true)}), "bool");
    // The high bit is ignored here, unlike in the is_ tests above, which compare the whole kind
    // word.
    EXPECT_EQ(String(F_Typeof, {OfKind(VALUE_INT64 | 0x80000000u)}), "int64");
    EXPECT_EQ(String(F_Typeof, {OfKind(VALUE_UNSET)}), "unknown");
}

// ---------------------------------------------------------------------------------------------
// Arrays

class MathArrays : public ::testing::Test {
protected:
    // A fixture object is built anew for each test, so every array test starts with its own
    // catcher. Tests that expect several reports must clear it in between.
    Reports reports;
};

TEST_F(MathArrays, LengthsAndHeight) {
    Value a;
    Value::FillRow(a, {1, 2, 3});
    RValue cell = Real(9);
    // Storing at column 4 makes row 2 five cells long and brings the array to three rows, which is
    // where the 5 and the 3 below come from.
    RValue_SetIndexed(a.get(), &cell, ArrayIndex_Pack(2, 4));  // rows 0..2; row 1 empty
    EXPECT_EQ(Number(F_ArrayLength1D, {Share(a)}), 3);
    EXPECT_EQ(Number(F_ArrayLength2D, {Share(a), Real(2)}), 5);
    EXPECT_EQ(Number(F_ArrayLength2D, {Share(a), Real(1)}), 0);
    // Row 3 does not exist. That gives the same 0 as the empty row 1, and no report.
    EXPECT_EQ(Number(F_ArrayLength2D, {Share(a), Real(3)}), 0);
    EXPECT_EQ(Number(F_ArrayHeight2D, {Share(a)}), 3);
    EXPECT_EQ(Number(F_ArrayHeight2D, {Share(a), Real(0)}), 0);  // only with one argument
    EXPECT_EQ(Number(F_ArrayLength1D, {Real(5)}), 0);
    EXPECT_TRUE(Reports::None());
}

TEST_F(MathArrays, GetReadsPackedIndicesAndReportsOutOfRange) {
    Value a;
    Value::FillRow(a, {10, 11, 12});
    RValue cell = Real(7);
    RValue_SetIndexed(a.get(), &cell, ArrayIndex_Pack(1, 0));
    EXPECT_EQ(Number(F_ArrayGet, {Share(a), Real(2)}), 12);
    // A packed index is row * 32000 + column, so 32000 is the first cell of row 1 and 96001, used
    // below, is row 3, column 1.
    EXPECT_EQ(Number(F_ArrayGet, {Share(a), Real(32000)}), 7);  // row 1, column 0
    EXPECT_TRUE(Reports::None());

    EXPECT_EQ(Number(F_ArrayGet, {Share(a), Real(5)}), 0);
    // The second pair gives the limits: two rows, and three cells in the row that was asked for.
    // When the row itself is missing, as in the next report, its length is shown as -1.
    EXPECT_TRUE(Reports::Once("array_get :: Index [0,5] out of range [2,3]", true));
    Reports::Clear();
    Number(F_ArrayGet, {Share(a), Real(96001)});
    EXPECT_TRUE(Reports::Once("array_get :: Index [3,1] out of range [2,-1]", true));
    // The handler has already reported the bad index, so no bounds error may be left waiting for
    // later code to raise again.
    EXPECT_FALSE(ArrayBoundsError.pending);

    Reports::Clear();
    Value result;
    Invoke(F_ArrayGet, result, {Real(4), Real(0)});
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Reports::None());
}

TEST_F(MathArrays, SettersStoreIntoTheSharedRecord) {
    Value a;
    Value::FillRow(a, {1, 2});
    Value other;
    // The checks through this holder prove that the setters change the one shared record instead
    // of giving the first holder a copy of its own.
    RValue_Copy(other.get(), a.get());  // a second holder of the same record

    Value result;
    // The row has two cells, so storing at index 4 grows it to five.
    Invoke(F_ArraySet, result, {Share(a), Real(4), Text("x")});
    EXPECT_EQ(result.Real(), 0);
    const RValue* stored = RValue_ArrayElement(other.get(), 4);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(RValue_GetStringText(stored), "x");
    EXPECT_EQ(RValue_ArrayElement(other.get(), 3)->real, 0);  // growth fills with 0

    // The two forms differ only in what they return: this one gives the new value 5, while the
    // next gives the 5 it replaces and leaves 6 in the cell.
    EXPECT_EQ(Number(F_ArraySetPre, {Share(a), Real(0), Real(5)}), 5);
    EXPECT_EQ(Number(F_ArraySetPost, {Share(a), Real(0), Real(6)}), 5);
    EXPECT_EQ(RValue_ArrayElement(a.get(), 0)->real, 6);

    Invoke(F_ArraySet2D, result, {Share(a), Real(2), Real(1), Real(8)});
    EXPECT_EQ(Number(F_ArrayGet2D, {Share(a), Real(2), Real(1)}), 8);
    // The cell goes from 8 to 9 and then to 3: the first call returns the old 8, the second the
    // new 3.
    EXPECT_EQ(Number(F_ArraySet2DPost, {Share(a), Real(2), Real(1), Real(9)}), 8);
    EXPECT_EQ(Number(F_ArraySet2DPre, {Share(a), Real(2), Real(1), Real(3)}), 3);
    EXPECT_EQ(RValue_ArrayElement(other.get(), ArrayIndex_Pack(2, 1))->real, 3);
    EXPECT_TRUE(Reports::None());
}

TEST_F(MathArrays, TwoDimensionalCallsActOnlyWithTheirFullCount) {
    Value a;
    Value::FillRow(a, {1});
    EXPECT_EQ(Number(F_ArrayGet2D, {Share(a), Real(0)}), 0);
    EXPECT_EQ(Number(F_ArrayGet2D, {Real(1), Real(0), Real(0)}), 0);  // no array: 0, no report
    // An index out of range gives a quiet 0 here, whereas array_get reports it as fatal.
    EXPECT_EQ(Number(F_ArrayGet2D, {Share(a), Real(5), Real(5)}), 0);
    EXPECT_TRUE(Reports::None());
    EXPECT_FALSE(ArrayBoundsError.pending);
}

TEST_F(MathArrays, StoringBuiltinsCheckTheirArguments) {
    Value a;
    Value::FillRow(a, {1});
    struct Case {
        TRoutine handler;
        // A function rather than a ready list, so that each case builds its arguments just before
        // its call and they can be released right after it. The lambdas capture nothing, which
        // lets them convert to this plain pointer type.
        std::vector<RValue> (*args)(Value&);
        const char* message;
    };
    // Argument positions in these messages count from 0, while the readers' own messages count
    // from 1. The pre and post forms report under the name of the plain setter, so the messages do
    // not tell which of them was called.
    const Case cases[] = {
        {F_ArraySet,
         [](Value& v) {
             return std::vector<RValue>{Share(v), Real(0)};
         },
         "array_set :: takes 3 arguments"},
        {F_ArraySetPre,
         [](Value&) {
             return std::vector<RValue>{Real(1), Real(0), Real(1)};
         },
         "array_set :: argument 0 is not an array"},
        {F_ArraySet2D,
         [](Value& v) {
             return std::vector<RValue>{Share(v), Real(0), Real(1)};
         },
         "array_set_2d :: takes 4 arguments"},
        {F_ArraySet2DPost,
         [](Value&) {
             return std::vector<RValue>{Text("s"), Real(0), Real(0), Real(1)};
         },
         "array_set_2d :: argument 0 is not an array"},
        {F_ArrayEquals, [](Value& v) { return std::vector<RValue>{Share(v)}; }, "array_equals :: takes 2 arguments"},
        {F_ArrayEquals,
         [](Value& v) {
             return std::vector<RValue>{Real(0), Share(v)};
         },
         "array_equals :: argument 0 is not an array"},
        {F_ArrayEquals,
         [](Value& v) {
             return std::vector<RValue>{Share(v), Real(0)};
         },
         "array_equals :: argument 1 is not an array"},
        {F_ArrayCopy,
         [](Value& v) {
             return std::vector<RValue>{Share(v), Real(0), Share(v), Real(0)};
         },
         "array_copy :: takes 5 arguments"},
        {F_ArrayCopy,
         [](Value& v) {
             return std::vector<RValue>{Real(0), Real(0), Share(v), Real(0), Real(1)};
         },
         "array_copy :: argument 0 is not an array"},
        {F_ArrayCopy,
         [](Value& v) {
             return std::vector<RValue>{Share(v), Real(0), Real(0), Real(0), Real(1)};
         },
         "array_copy :: argument 2 is not an array"},
        // Checks nothing itself: the read of a non-array is the core's error.
        {F_ArraySetPost,
         [](Value&) {
             return std::vector<RValue>{Real(1), Real(0), Real(1)};
         },
         "trying to index a variable which is not an array"},
    };
    for (const Case& c : cases) {
        // The catcher lives as long as the test, so the previous case's report must go before
        // exactly one can be expected.
        Reports::Clear();
        std::vector<RValue> args = c.args(a);
        Value result;
        c.handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        for (RValue& arg : args) RValue_Release(&arg);
        EXPECT_TRUE(Reports::Once(c.message, true)) << c.message;
    }
    EXPECT_EQ(Number(F_ArrayLength1D, {Share(a)}), 1);  // nothing was stored
}

TEST_F(MathArrays, NegativeStoresAreRefused) {
    Value a;
    Value::FillRow(a, {1});
    Value result;
    // A negative index, row or column is dropped without a report, and the array keeps its single
    // row of one cell.
    Invoke(F_ArraySet, result, {Share(a), Real(-1), Real(5)});
    Invoke(F_ArraySet2D, result, {Share(a), Real(-1), Real(0), Real(5)});
    Invoke(F_ArraySet2D, result, {Share(a), Real(0), Real(-3), Real(5)});
    EXPECT_EQ(Number(F_ArrayHeight2D, {Share(a)}), 1);
    EXPECT_EQ(Number(F_ArrayLength1D, {Share(a)}), 1);
    EXPECT_TRUE(Reports::None());
}

TEST_F(MathArrays, CreateFillsFromTheLastIndex) {
    Value result;
    Invoke(F_ArrayCreate, result, {Real(3)});
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    // A created array is owned by the very value that receives the result.
    EXPECT_EQ(result.get()->arr->owner, result.get());
    EXPECT_EQ(Number(F_ArrayLength1D, {Share(result)}), 3);
    EXPECT_EQ(RValue_ArrayElement(result.get(), 0)->real, 0);

    Value two;
    Invoke(F_ArrayCreate, two, {Real(2), Text("hi")});
    ASSERT_EQ(Number(F_ArrayLength1D, {Share(two)}), 2);
    EXPECT_STREQ(RValue_GetStringText(RValue_ArrayElement(two.get(), 0)), "hi");
    EXPECT_STREQ(RValue_GetStringText(RValue_ArrayElement(two.get(), 1)), "hi");

    Value empty;
    // A size of 0 still gives an array, but one without any row, so its height is 0 and the fill
    // value is not stored.
    Invoke(F_ArrayCreate, empty, {Real(0), Real(7)});
    EXPECT_EQ(empty.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Number(F_ArrayHeight2D, {Share(empty)}), 0);
}

TEST_F(MathArrays, EqualsWalksRowsThenCellsWithTheEpsilon) {
    Value a, b, c, d, e, f;
    Invoke(F_ArrayCreate, a, {Real(0)});
    Invoke(F_ArrayCreate, b, {Real(0)});
    Value::FillRow(c, {1, 2, 3});
    // The gap of 0.000001 in this row must count as equal and the gap of 0.1 in the next one must
    // not, which brackets the tolerance from both sides.
    Value::FillRow(d, {1, 2, 3.000001});
    Value::FillRow(e, {1, 2, 3.1});
    Value::FillRow(f, {1, 2});
    Value result;
    Invoke(F_ArrayEquals, result, {Share(a), Share(b)});
    // The answer has the bool kind, although it can be read as a number.
    EXPECT_EQ(result.Kind(), VALUE_BOOL);
    EXPECT_EQ(result.Real(), 1);
    EXPECT_EQ(Number(F_ArrayEquals, {Share(c), Share(d)}), 1);
    EXPECT_EQ(Number(F_ArrayEquals, {Share(c), Share(e)}), 0);
    EXPECT_EQ(Number(F_ArrayEquals, {Share(c), Share(f)}), 0);
    // An array with no rows against one with a single row: the heights already differ.
    EXPECT_EQ(Number(F_ArrayEquals, {Share(a), Share(c)}), 0);
    EXPECT_TRUE(Reports::None());
}

TEST_F(MathArrays, CopyRunsBackwardsAndSkipsMissingSourceCells) {
    Value src, dst;
    Value::FillRow(src, {1, 2, 3});
    Value::FillRow(dst, {9, 9, 9, 9, 9, 9});
    Value result;
    // Four cells are asked for from source index 1, but only indices 1 and 2 exist. Their values 2
    // and 3 land at 1 and 2, and the cells at 3 and 4 keep their 9 instead of being cleared.
    Invoke(F_ArrayCopy, result, {Share(dst), Real(1), Share(src), Real(1), Real(4)});
    const double expected[] = {9, 2, 3, 9, 9, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RValue_ArrayElement(dst.get(), i)->real, expected[i]) << i;

    // Overlapping, destination after the source, within one array.
    Value one;
    Value::FillRow(one, {1, 2, 3, 4});
    // Going forwards would read cells that had just been overwritten and give 1, 1, 1, 1. Starting
    // from the last cell moves 3, then 2, then 1 before each is replaced.
    Invoke(F_ArrayCopy, result, {Share(one), Real(1), Share(one), Real(0), Real(3)});
    const double shifted[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_ArrayElement(one.get(), i)->real, shifted[i]) << i;

    // A negative source start and a huge length: only the cells that exist are visited.
    Value wide;
    Value::FillRow(wide, {0, 0, 0});
    // Source index -1 would pair with cell 0, which therefore stays 0. The real cells 0 to 2 land
    // at 1 to 3 and grow the row to four. Stepping through the full length would mean about two
    // billion turns.
    Invoke(F_ArrayCopy, result, {Share(wide), Real(0), Share(src), Real(-1), Real(2147483647)});
    const double moved[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_ArrayElement(wide.get(), i)->real, moved[i]) << i;
    EXPECT_TRUE(Reports::None());
}

// ---------------------------------------------------------------------------------------------
// Numbers

struct NumberCase {
    // The string tests have a struct of the same name with other fields. Both sit in unnamed
    // namespaces, so they do not clash when linked into one program.
    const char* name;
    TRoutine handler;
    std::vector<double> args;
    double expected;
};

TEST(MathNumbers, ResultsTable) {
    // Pi rounded to single precision. Expected values use it because the trigonometric results are
    // checked at float precision, not double.
    const float kPiF = 3.1415927f;
    // Rounding sends ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and a value
    // beyond int32 or NaN gives 0. A median of an even count takes the upper middle: 1, 2, 3, 4
    // gives 3. Its NaN sorts last, so 1, 5, NaN gives 5. For min, a leading NaN stays, since no
    // comparison with it is true. Clamp applies the upper limit last, so 5 between 10 and 1 ends
    // as 1.
    const NumberCase cases[] = {
        {"abs", F_Abs, {-2.5}, 2.5},
        {"round tie down", F_Round, {2.5}, 2},
        {"round tie up", F_Round, {3.5}, 4},
        {"round -1.5", F_Round, {-1.5}, -2},
        {"round 0.5", F_Round, {0.5}, 0},
        {"round too big", F_Round, {3000000000.0}, 0},
        {"round NaN", F_Round, {kNaN}, 0},
        {"floor", F_Floor, {-1.5}, -2},
        {"ceil", F_Ceil, {1.2}, 2},
        {"sign -0", F_Sign, {-0.0}, 0},
        {"sign NaN", F_Sign, {kNaN}, -1},
        {"sign +", F_Sign, {0.1}, 1},
        {"frac", F_Frac, {-1.25}, -0.25},
        {"sqr", F_Sqr, {-3}, 9},
        {"sqrt", F_Sqrt, {16}, 4},
        {"log2", F_Log2, {8}, std::log(8.0) / std::log(2.0)},
        {"log10", F_Log10, {1000}, 3},
        {"power", F_Power, {2, 10}, 1024},
        {"logn", F_Logn, {2, 8}, std::log(8.0) / std::log(2.0)},
        {"sin float pi", F_Sin, {kPiF}, 0},
        {"cos", F_Cos, {1.5707964}, 0},
        {"sin 1", F_Sin, {1}, Bits(static_cast<float>(std::sin(1.0)))},
        {"dsin 180", F_DSin, {180}, 0},
        {"dcos 60", F_DCos, {60}, Bits(static_cast<float>(std::cos(static_cast<double>(60.0f * kPiF / 180.0f))))},
        {"arcsin 1", F_Arcsin, {1}, 1.5707963705062866},
        {"darcsin 1", F_DArcsin, {1}, 90},
        {"arctan2", F_Arctan2, {0, -1}, Bits(kPiF)},
        {"darctan2", F_DArctan2, {1, 1}, 45},
        {"darctan2 zero", F_DArctan2, {0, 1}, 0},
        {"degtorad", F_DegToRad, {180}, 3.1415927410125732},
        {"radtodeg", F_RadToDeg, {3.1415927410125732}, 180},
        {"clamp", F_Clamp, {5, 10, 1}, 1},
        {"clamp inside", F_Clamp, {5, 1, 10}, 5},
        {"lerp", F_Lerp, {2, 4, 0.25}, 2.5},
        {"mean", F_Mean, {1, 2, 6}, 3},
        {"mean none", F_Mean, {}, 0},
        {"median even", F_Median, {4, 1, 3, 2}, 3},
        {"median one", F_Median, {7}, 7},
        {"median none", F_Median, {}, 0},
        {"median NaN last", F_Median, {kNaN, 5, 1}, 5},
        {"min none", F_Min, {}, 0},
        {"max", F_Max, {3, 7, 7}, 7},
        {"min NaN first", F_Min, {kNaN, 1}, kNaN},
    };
    for (const NumberCase& c : cases) {
        Value result;
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        c.handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        ASSERT_EQ(result.Kind(), VALUE_REAL) << c.name;
        // An equality check against an expected NaN would fail even when the result is right.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result.Real())) << c.name;
        else
            EXPECT_EQ(result.Real(), c.expected) << c.name;
    }
}

TEST(MathNumbers, SinglePrecisionSnapsTinyResultsToZero) {
    // Just below the float nearest 1e-5 snaps; just at it stays.
    EXPECT_EQ(Number(F_Sin, {Real(9.99e-6)}), 0.0);
    // The sine of so small an angle rounds to the same float as the angle, so this result sits
    // exactly on the limit and must survive.
    EXPECT_EQ(Number(F_Sin, {Real(1e-5)}), Bits(1e-5f));
    // The limit applies to the magnitude, so small negative results are snapped as well.
    EXPECT_EQ(Number(F_Tan, {Real(-1e-6)}), 0.0);
}

TEST(MathNumbers, MinAndMaxReturnTheEarliestBestArgumentItself) {
    Value result;
    // The second and third arguments are equal. Getting an int32 back shows that the earlier one
    // won and that the argument itself was returned, not a real made from its value.
    Invoke(F_Max, result, {Real(3), Int32(7), Real(7)});
    EXPECT_EQ(result.Kind(), VALUE_INT32);
    // The text takes part in the comparison as the number 5 but comes back as text, because the
    // winner is not converted.
    Invoke(F_Min, result, {Text("5"), Real(6)});
    EXPECT_EQ(result.Text(), "5");
    Invoke(F_Min, result, {Text("5"), Real(4)});
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.Real(), 4);
}

TEST(MathNumbers, DomainErrorsAreReportedAndGiveZero) {
    struct Case {
        TRoutine handler;
        double x;
        const char* message;
    } const cases[] = {
        {F_Sqrt, -1, "Cannot apply sqrt to negative number."}, {F_Arcsin, 1.0000001, "Error in function arcsin()."},
        {F_DArcsin, -2, "Error in function arcsin()."},        {F_Arccos, 1.5, "Error in function arccos()."},
        {F_DArccos, kNaN, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        Reports reports;
        EXPECT_EQ(Number(c.handler, {Real(c.x)}), 0) << c.message;
        EXPECT_TRUE(Reports::Once(c.message, false)) << c.message;
    }
}

TEST(MathNumbers, EpsilonIsTheInterpretersComparisonEpsilon) {
    // The epsilon is a global, so it is put back at the end. The checks in between use EXPECT,
    // which carries on after a failure, so the restoring line is still reached.
    const double saved = g_CompareEpsilon;
    Value result;
    Invoke(F_MathSetEpsilon, result, {Real(0.001)});
    EXPECT_EQ(Number(F_MathGetEpsilon, {}), 0.001);
    EXPECT_EQ(g_CompareEpsilon, 0.001);
    Invoke(F_MathSetEpsilon, result, {Real(0)});
    // Setting 0 does not turn the tolerance off: the value becomes 1e-11.
    EXPECT_EQ(Number(F_MathGetEpsilon, {}), 1e-11);
    Invoke(F_MathSetEpsilon, result, {Real(1)});
    Invoke(F_MathSetEpsilon, result, {Real(-0.1)});
    // Neither the 1 nor the -0.1 set just before may be left as the epsilon.
    EXPECT_EQ(Number(F_MathGetEpsilon, {}), 1e-11);
    g_CompareEpsilon = saved;
}

TEST(MathNumbers, WrongKindsAreTheReadersFatalErrors) {
    Reports reports;
    // Gives the reader a builtin name for its message, since a direct handler call does not go
    // through the table.
    g_CurrentBuiltinName = "sin";
    EXPECT_EQ(Number(F_Sin, {Text("1")}), 0);
    ASSERT_EQ(Reports::Caught().size(), 1u);
    // Looks only for the part that names the expected kind, so the rest of the wording may change
    // without breaking this test.
    EXPECT_NE(Reports::Caught()[0].first.find("expecting a Number (ZVGF)"), std::string::npos);
    // The second member of a caught report is its fatal flag.
    EXPECT_TRUE(Reports::Caught()[0].second);
}

}  // namespace
