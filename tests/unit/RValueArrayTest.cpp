/*
 * Exercises script arrays held in RValues: how indexed writes create and grow them, how holders
 * share one array until a write separates them, and how reads outside a row are recorded. The
 * tests write through RValue_SetIndexed and then look straight into the row table, the owner and
 * the reference counts. An owner is the address of the holder that may write in place, so the
 * tests depend on which variable wrote first. The fixture separates two kinds of failure:
 * ArrayBoundsError records an access out of range, while the catcher collects script errors.
 * Values are released by hand, and some tests compare LiveMemoryBlocks before and after.
 */
#include <gtest/gtest.h>

#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

RValue Number(double n) {
    RValue v;
    v.real = n;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

RValue Unset() {
    RValue v;
    RValue_InitUnset(&v);
    return v;
}

// Checks neither bounds nor kind, so the caller must already know that the element exists and
// holds a number.
double At(const RValue& array, int32_t row, int32_t column) { return array.arr->rows[row].items[column].real; }

// Each test starts with no out-of-range access on record.
class ScriptArray : public ::testing::Test {
protected:
    void SetUp() override { ArrayBoundsError = {}; }
    ScriptErrorCatcher errors;
};

// A row is 32000 columns wide: 64003 is 2 * 32000 + 3, so row 2, column 3. Division truncates
// toward zero, so -1 lands in row 0 with column -1, and only from -32000 down does the row turn
// negative too.
TEST_F(ScriptArray, PackedIndexSplitsByTruncatingDivision) {
    struct Case {
        int32_t index, row, column;
    } cases[] = {{0, 0, 0}, {31999, 0, 31999}, {32000, 1, 0}, {64003, 2, 3}, {-1, 0, -1}, {-32001, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayIndex_Row(c.index), c.row) << c.index;
        EXPECT_EQ(ArrayIndex_Column(c.index), c.column) << c.index;
    }
}

TEST_F(ScriptArray, WritingAnElementOfANumberMakesItAnArray) {
    RValue v = Number(5);
    RValue seven = Number(7);
    RValue_SetIndexed(&v, &seven, 0);
    ASSERT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(v.arr->rowCount, 1);
    EXPECT_EQ(v.arr->rows[0].length, 1);
    EXPECT_EQ(At(v, 0, 0), 7.0);
    // The owner is the variable's own address, which is why a value holding an array cannot simply
    // be moved by assignment and still write in place.
    EXPECT_EQ(v.arr->owner, &v);
    RValue_Release(&v);
}

TEST_F(ScriptArray, GrowthIsExactAndFillsWithZeros) {
    RValue v = Unset();
    RValue one = Number(1);
    // Packs to 64003. The write makes rows 0 to 2 but gives items only to row 2, which gets
    // exactly four: three zeros and the 1.
    RValue_SetIndexed(&v, &one, ArrayIndex_Pack(2, 3));
    ASSERT_EQ(v.arr->rowCount, 3);
    EXPECT_EQ(v.arr->rows[0].length, 0);
    EXPECT_EQ(v.arr->rows[0].items, nullptr);
    EXPECT_EQ(v.arr->rows[1].length, 0);
    ASSERT_EQ(v.arr->rows[2].length, 4);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(v.arr->rows[2].items[c].kind, static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(At(v, 2, c), 0.0);
    }
    EXPECT_EQ(At(v, 2, 3), 1.0);
    // A write past the end grows the array, so unlike a read it leaves no bounds record.
    EXPECT_FALSE(ArrayBoundsError.pending);
    RValue_Release(&v);
}

TEST_F(ScriptArray, TheOwnerWritesInPlaceAndOtherHoldersCopyFirst) {
    RValue a = Unset();
    RValue one = Number(1), two = Number(2), three = Number(3);
    RValue_SetIndexed(&a, &one, 0);
    RValue b = Unset();
    RValue_Copy(&b, &a);
    ASSERT_EQ(a.arr, b.arr);

    // The array has two holders here, but a is its owner, so the write goes in place and b sees
    // it.
    RValue_SetIndexed(&a, &two, 0);
    EXPECT_EQ(At(b, 0, 0), 2.0) << "a write through the owner is seen by every holder";

    RValue_SetIndexed(&b, &three, 0);
    EXPECT_NE(b.arr, a.arr) << "a write through another holder separates it";
    EXPECT_EQ(b.arr->owner, &b);
    // Separating took b's reference off the shared array, so both arrays are back to one holder.
    EXPECT_EQ(b.arr->refCount, 1);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(At(a, 0, 0), 2.0);
    EXPECT_EQ(At(b, 0, 0), 3.0);
    RValue_Release(&a);
    RValue_Release(&b);
}

TEST_F(ScriptArray, ACopyIsOneLevelDeep) {
    const int64_t before = LiveMemoryBlocks();
    RValue a = Unset();
    RValue text = Unset(), nested = Unset(), n = Number(4);
    RValue_SetString(&text, "shared");
    RValue_SetIndexed(&nested, &n, 0);
    RValue_SetIndexed(&a, &text, 0);
    RValue_SetIndexed(&a, &nested, 1);
    RValue b = Unset();
    RValue_Copy(&b, &a);
    // Index 2 is new to both holders; b is not the owner, so the array is copied first and only
    // the copy grows.
    RValue_SetIndexed(&b, &n, 2);  // separates b

    ASSERT_NE(a.arr, b.arr);
    EXPECT_EQ(b.arr->rows[0].items[0].str, text.str);
    // The three holders are the variable text, the element in a and the element in b's copy: the
    // copy added a reference and did not duplicate the text.
    EXPECT_EQ(text.str->refCount, 3);
    EXPECT_EQ(b.arr->rows[0].items[1].arr, nested.arr);
    EXPECT_EQ(nested.arr->refCount, 3);
    RValue_Release(&a);
    RValue_Release(&b);
    RValue_Release(&text);
    RValue_Release(&nested);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

TEST_F(ScriptArray, OutOfRangeReadsReportTheirPlace) {
    RValue a = Unset();
    RValue n = Number(9);
    RValue_SetIndexed(&a, &n, 2);
    // Row 0 now has length 3 and row 1 has length 1. The expected records below give pending, row,
    // column, row count and row length; row 7 does not exist, so its length is recorded as -1.
    RValue_SetIndexed(&a, &n, ArrayIndex_Pack(1, 0));
    struct Case {
        int32_t index;
        ArrayBoundsErrorRecord expected;
    } cases[] = {
        {5, {true, 0, 5, 2, 3}},
        {ArrayIndex_Pack(7, 0), {true, 7, 0, 2, -1}},
        {-1, {true, 0, -1, 2, 3}},
        {ArrayIndex_Pack(1, 1), {true, 1, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ArrayBoundsError = {};
        // Starts at 123 so that the zero checked below must have been written by the failed read.
        RValue result = Number(123);
        EXPECT_FALSE(RValue_GetIndexed(&result, &a, c.index));
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(result.real, 0.0);
        EXPECT_EQ(ArrayBoundsError.pending, c.expected.pending);
        EXPECT_EQ(ArrayBoundsError.row, c.expected.row);
        EXPECT_EQ(ArrayBoundsError.column, c.expected.column);
        EXPECT_EQ(ArrayBoundsError.rowCount, c.expected.rowCount);
        EXPECT_EQ(ArrayBoundsError.rowLength, c.expected.rowLength);
    }
    // A read out of range is only put on record; it is not reported as a script error.
    EXPECT_TRUE(errors.Reports().empty());
    RValue_Release(&a);
}

TEST_F(ScriptArray, ANegativeIndexWritesNothing) {
    RValue a = Unset();
    RValue n = Number(1);
    RValue_SetIndexed(&a, &n, -1);
    // The value becomes an array with one empty row even though the index is then refused and
    // nothing is stored.
    ASSERT_EQ(a.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 0);
    EXPECT_TRUE(ArrayBoundsError.pending);
    EXPECT_EQ(ArrayBoundsError.column, -1);
    EXPECT_EQ(ArrayBoundsError.rowLength, 0);
    EXPECT_EQ(RValue_ArrayElementForWrite(&a, -1), nullptr);
    RValue_Release(&a);
}

TEST_F(ScriptArray, ReadingANestedArraySharesItUntilTheReaderWrites) {
    RValue inner = Unset(), outer = Unset(), n = Number(1), m = Number(2);
    RValue_SetIndexed(&inner, &n, 0);
    inner.arr->owner = nullptr;  // as an array built on the value stack arrives
    RValue_SetIndexed(&outer, &inner, 0);
    // Leaves the element of outer as the only holder, which had become the owner when the unowned
    // array was stored.
    RValue_Release(&inner);
    ASSERT_EQ(outer.arr->rows[0].items[0].arr->owner, &outer.arr->rows[0].items[0]) << "the element owns it";

    RValue got = Unset();
    ASSERT_TRUE(RValue_GetIndexed(&got, &outer, 0));
    RValueArray* shared = outer.arr->rows[0].items[0].arr;
    EXPECT_EQ(got.arr, shared);
    // The owner is still the element inside outer, so this write through got has to copy first and
    // outer keeps its 1.
    RValue_SetIndexed(&got, &m, 0);
    EXPECT_NE(got.arr, shared);
    EXPECT_EQ(At(outer.arr->rows[0].items[0], 0, 0), 1.0);
    EXPECT_EQ(At(got, 0, 0), 2.0);
    RValue_Release(&got);
    RValue_Release(&outer);
}

TEST_F(ScriptArray, IndexingSomethingThatIsNotAnArrayIsAScriptError) {
    RValue five = Number(5), result = Unset();
    EXPECT_TRUE(RValue_GetIndexed(&result, &five, 3));
    EXPECT_TRUE(errors.ReportedOnce("trying to index a variable which is not an array")) << errors.Only();
    EXPECT_EQ(result.real, 5.0) << "the whole value is still copied";

    errors.Clear();
    // kArrayNoIndex asks for the whole value, so reading a number this way is no error.
    EXPECT_TRUE(RValue_GetIndexed(&result, &five, kArrayNoIndex));
    EXPECT_TRUE(errors.Reports().empty());

    RValue unset = Unset();
    EXPECT_EQ(RValue_ArrayElement(&unset, 0), nullptr);
    EXPECT_TRUE(errors.ReportedOnce("ARRAY argument is unset")) << errors.Only();
}

TEST_F(ScriptArray, WholeValueAssignmentGivesAnUnownedSourceArrayItsOwner) {
    RValue source = Unset(), target = Unset(), n = Number(1);
    RValue_SetIndexed(&source, &n, 0);
    RValue_SetIndexed(&target, &n, 0);
    source.arr->owner = nullptr;
    // The ownership goes to source, not to target: a later write through target would separate it,
    // while source keeps writing in place.
    RValue_SetIndexed(&target, &source, kArrayNoIndex);
    EXPECT_EQ(target.arr, source.arr);
    EXPECT_EQ(source.arr->owner, &source);
    RValue_Release(&source);
    RValue_Release(&target);
}

TEST_F(ScriptArray, StoringAnElementOfTheGrowingArrayIntoItself) {
    // The source lives in the item block that growth moves.
    const int64_t before = LiveMemoryBlocks();
    RValue a = Unset(), text = Unset();
    RValue_SetString(&text, "moved");
    RValue_SetIndexed(&a, &text, 0);
    RValue_Release(&text);
    // Growing the row from 1 to 5001 items moves the block that the source pointer points into, so
    // the source must be secured before the old block goes.
    RValue_SetIndexed(&a, &a.arr->rows[0].items[0], 5000);
    EXPECT_STREQ(RValue_GetStringText(&a.arr->rows[0].items[5000]), "moved");
    // The two references are elements 0 and 5000; the variable text gave its own back above.
    EXPECT_EQ(a.arr->rows[0].items[0].str->refCount, 2);
    RValue_Release(&a);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

TEST_F(ScriptArray, ElementForWriteGivesASharedHolderItsOwnCopy) {
    RValue a = Unset(), b = Unset(), n = Number(1);
    RValue_SetIndexed(&a, &n, 0);
    RValue_Copy(&b, &a);
    RValue* element = RValue_ArrayElementForWrite(&b, ArrayIndex_Pack(1, 2));
    ASSERT_NE(element, nullptr);
    EXPECT_NE(b.arr, a.arr);
    EXPECT_EQ(b.arr->rowCount, 2);
    EXPECT_EQ(b.arr->rows[1].length, 3);
    EXPECT_EQ(a.arr->rowCount, 1);
    // The plain lookup never grows an array: a has no row 1, so it gives null, while b finds the
    // element just made.
    EXPECT_EQ(RValue_ArrayElement(&a, ArrayIndex_Pack(1, 2)), nullptr);
    EXPECT_EQ(RValue_ArrayElement(&b, ArrayIndex_Pack(1, 2)), element);
    RValue_Release(&a);
    RValue_Release(&b);
}

}  // namespace

// A row filled in order grows through every block size (pool blocks, headed blocks grown in place,
// up to the longest row); a holder that writes on the way takes its own copy of the row as it was,
// and a row of numbers with a few texts among them gives every text back when it goes.
TEST_F(ScriptArray, ARowFilledInOrderKeepsEveryElementAcrossTheBlockSizes) {
    const int64_t before = LiveMemoryBlocks();
    // Texts fall at 7, 4106, 8205 and so on up to 28700, so the shortest copy, taken after element
    // 15, already holds one.
    const auto isText = [](int32_t c) { return c % 4099 == 7; };
    RValue a = Unset(), text = Unset(), minus = Number(-1);
    RValue_SetString(&text, "kept");
    const int32_t splits[] = {15, 300, 20000};
    RValue copies[3] = {Unset(), Unset(), Unset()};
    int split = 0;
    for (int32_t c = 0; c < kArrayRowStride; ++c) {
        RValue n = Number(c);
        RValue_SetIndexed(&a, isText(c) ? &text : &n, c);
        if (split < 3 && c == splits[split]) {
            // The copy shares the row as filled so far, and writing -1 through it forces the
            // separation. Since a stays the owner, the loop goes on filling in place. The copies
            // end with 16, 301 and 20001 elements.
            RValue_Copy(&copies[split], &a);
            RValue_SetIndexed(&copies[split], &minus, 0);
            ++split;
        }
    }
    RValue_Release(&text);
    const auto check = [&](const RValue& v, int32_t length, double first) {
        ASSERT_EQ(v.arr->rowCount, 1);
        ASSERT_EQ(v.arr->rows[0].length, length);
        EXPECT_EQ(v.arr->rows[0].items[0].real, first);
        // Starts at 1 because element 0 is the one that differs: 0 in the full row, -1 in the
        // copies.
        for (int32_t c = 1; c < length; ++c) {
            const RValue& e = v.arr->rows[0].items[c];
            if (isText(c))
                ASSERT_STREQ(RValue_GetStringText(&e), "kept") << c;
            else
                ASSERT_EQ(e.real, c) << c;
        }
    };
    check(a, kArrayRowStride, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(splits[i]);
        EXPECT_NE(copies[i].arr, a.arr);
        check(copies[i], splits[i] + 1, -1);
        RValue_Release(&copies[i]);
    }
    RValue_Release(&a);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}
