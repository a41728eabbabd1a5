/*
 * Checks how an RValue holds, shares and gives up its payload: what a copy carries over, how
 * string and array records count their holders, which value an array names as owner, and when an
 * owned pointer is destroyed. An RValue that goes out of scope releases nothing, so the tests
 * release by hand. Several compare LiveMemoryBlocks before and after, where a block left behind
 * shows as a difference.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

// Fills the fields directly, with no reference counted, so tests can build kind words and payloads
// that the normal setters would not produce.
RValue Make(uint32_t kind, int64_t payload = 0, uint32_t flags = 0) {
    RValue v;
    v.v64 = payload;
    v.flags = flags;
    v.kind = kind;
    return v;
}

RValue Unset() {
    RValue v;
    RValue_InitUnset(&v);
    return v;
}

// The result holds one reference that the caller must release. It can be returned by value because
// a string record, unlike an array, does not store its holder's address.
RValue String(const char* text) {
    RValue v = Unset();
    RValue_SetString(&v, text);
    return v;
}

// Makes v an array with one row of the given numbers, owned by v (an array's owner is a value's
// address, so the value is filled in place rather than returned).
void NumberRow(RValue* v, std::initializer_list<double> numbers) {
    // v arrives uninitialised, so it must become a valid unset value before RValue_SetIndexed
    // looks at it.
    RValue_InitUnset(v);
    int32_t column = 0;
    for (double n : numbers) {
        RValue item = Make(VALUE_REAL);
        item.real = n;
        // A plain column number is a packed index with row 0, so the numbers all land in the first
        // row.
        RValue_SetIndexed(v, &item, column++);
    }
}

// The top byte is ignored: 0x01000001 is still a string and 0xFF00000D a bool. 0x12345 lies within
// the 24 bits, so it is unknown and not cut down to 5.
TEST(RValue, KindNamesComeFromTheLowTwentyFourBits) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {0, "number"},    {1, "string"},   {2, "array"},     {3, "ptr"},     {4, "vec3"},
        {5, "undefined"}, {6, "object"},   {7, "int32"},     {8, "vec4"},    {9, "vec44"},
        {10, "int64"},    {11, "accessor"}, {12, "null"},    {13, "bool"},   {14, "iterator"},
        {15, "unknown"},  {0xFFFFFF, "unknown"}, {0x12345, "unknown"},
        {0x01000001, "string"}, {0xFF00000D, "bool"},
    };
    for (const Case& c : cases) {
        const RValue v = Make(c.kind);
        EXPECT_STREQ(RValue_KindName(&v), c.name) << std::hex << c.kind;
    }
}

TEST(RValue, InitUnsetClearsEverything) {
    RValue v = Make(VALUE_REAL, 0x1234, kRValueWritable);
    EXPECT_EQ(RValue_InitUnset(&v), &v);
    EXPECT_EQ(v.v64, 0);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.kind, 0xFFFFFFu);
}

TEST(RValue, CopyKeepsKindWordAndFlagsAndCopiesOnlyThePayloadsThatExist) {
    struct Case {
        uint32_t kind;
        int64_t payload;
        int64_t copied;
    } cases[] = {
        {VALUE_REAL, 0x400921FB54442D18, 0x400921FB54442D18},
        {VALUE_BOOL, 0x3FF0000000000000, 0x3FF0000000000000},
        {VALUE_INT64, -5, -5},
        {VALUE_PTR, 0x7F0012345678, 0x7F0012345678},
        {VALUE_ITERATOR, 0x1000, 0x1000},
        {VALUE_INT32 | 0x02000000, 0x7777777700000009, 9},  // upper half of an int32 is not its payload
        {VALUE_VEC3, 99, 0},
        {VALUE_UNDEFINED, 99, 0},
        {VALUE_VEC4, 99, 0},
        {VALUE_VEC44, 99, 0},
        {VALUE_ACCESSOR, 99, 0},
        {VALUE_NULL, 99, 0},
        {0x400, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const RValue source = Make(c.kind, c.payload, kRValueEnumerable | kRValueWritable);
        // The copy starts with a zero payload, so a result of 0 from a source holding 99 shows
        // that the payload was left out. For int32, 0x7777777700000009 arrives as 9 because only
        // the low half is written.
        RValue copy = Unset();
        RValue_Copy(&copy, &source);
        EXPECT_EQ(copy.kind, c.kind);
        EXPECT_EQ(copy.flags, kRValueEnumerable | kRValueWritable);
        EXPECT_EQ(copy.v64, c.copied);
    }
}

TEST(RValue, StringsAreSharedAndFreedWithTheirLastHolder) {
    const int64_t before = LiveMemoryBlocks();
    {
        RValue a = String("caf\xC3\xA9");
        ASSERT_NE(a.str, nullptr);
        EXPECT_EQ(a.str->length, 5) << "the length counts bytes";
        EXPECT_EQ(a.flags, 0u);

        RValue b = Unset();
        // A copy shares the record and raises its count from 1 to 2; the text itself is not
        // duplicated.
        RValue_Copy(&b, &a);
        EXPECT_EQ(b.str, a.str);
        EXPECT_EQ(a.str->refCount, 2);

        RValue_Release(&a);
        EXPECT_EQ(a.str, nullptr);
        EXPECT_STREQ(RValue_GetStringText(&b), "caf\xC3\xA9");
        EXPECT_EQ(b.str->refCount, 1);
        RValue_Release(&b);
        RValue_Release(&b);  // a second release finds nothing left to free
    }
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

TEST(RValue, StringFromNullTextHasNoTextAndNoLength) {
    RValue v = Make(VALUE_REAL, 0, kRValueWritable);
    // Null text still creates a record, so str is set while its text is null. Code that reads the
    // text has to check the text, not just the record.
    RValue_CreateString(&v, nullptr);
    EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(v.flags, kRValueWritable) << "CreateString leaves the flags alone";
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->length, 0);
    EXPECT_EQ(RValue_GetStringText(&v), nullptr);
    RValue_Release(&v);
}

TEST(RValue, SetStringMayReuseTheValuesOwnText) {
    const int64_t before = LiveMemoryBlocks();
    RValue v = String("self");
    v.flags = kRValueWritable;
    // The text passed in belongs to the record this call replaces, so it must be copied before the
    // old record is released.
    RValue_SetString(&v, RValue_GetStringText(&v));
    EXPECT_STREQ(RValue_GetStringText(&v), "self");
    EXPECT_EQ(v.flags, 0u);
    RValue_Release(&v);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

TEST(RValue, SharedStringRecordOutlivesTheValuesThatBorrowIt) {
    RValue stored = String("Score: ");
    RValueString* record = stored.str;
    RValue v;
    NumberRow(&v, {1});
    // v holds an array at this point, so sharing must replace the kind as well as count the new
    // holder. Releasing v later takes the count from 2 back to 1.
    RValue_ShareString(&v, record);
    EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(record->refCount, 2);
    RValue_Release(&v);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(record->text, "Score: ");
    RValue_Release(&stored);
}

TEST(RValue, SetStringOnAnArrayDropsOnlyThisHoldersReference) {
    RValue a;
    NumberRow(&a, {1, 2});
    RValue b = Unset();
    RValue_Copy(&b, &a);
    RValueArray* array = a.arr;
    ASSERT_EQ(array->refCount, 2);
    // a was the array's owner. Dropping its reference leaves b as the only holder, and the owner
    // becomes null because a's address no longer stands for a value that holds the array.
    RValue_SetString(&a, "x");
    EXPECT_EQ(array->refCount, 1);
    EXPECT_EQ(array->owner, nullptr) << "the released owner is forgotten";
    EXPECT_EQ(b.arr->rows[0].items[1].real, 2.0);
    RValue_Release(&a);
    RValue_Release(&b);
}

TEST(RValue, ReleasingTheLastArrayHolderReleasesEachElementOnce) {
    const int64_t before = LiveMemoryBlocks();
    RValue text = String("kept");
    RValue nested;
    NumberRow(&nested, {7});
    RValue outer = Unset();
    RValue_SetIndexed(&outer, &text, 0);
    RValue_SetIndexed(&outer, &nested, 1);
    RValue_SetIndexed(&outer, &nested, ArrayIndex_Pack(1, 0));
    // Each stored element adds one holder: text has its own value and one slot, nested its own
    // value and two slots. Releasing outer must take off exactly 1 and 2, leaving one each.
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(nested.arr->refCount, 3);

    RValue_Release(&outer);
    EXPECT_EQ(text.str->refCount, 1);
    EXPECT_EQ(nested.arr->refCount, 1);
    EXPECT_EQ(nested.arr->rows[0].items[0].real, 7.0);
    RValue_Release(&text);
    RValue_Release(&nested);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

TEST(RValue, CopyingAnArrayWithoutOwnerMakesTheCopyItsOwner) {
    RValue a;
    NumberRow(&a, {1});
    a.arr->owner = nullptr;
    RValue b = Unset();
    // A copy claims ownership only when the owner is null. b finds it null and takes it; c then
    // finds b's address there and leaves it.
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.arr->owner, &b);
    RValue c = Unset();
    RValue_Copy(&c, &a);
    EXPECT_EQ(a.arr->owner, &b) << "an owned array keeps its owner";
    RValue_Release(&a);
    RValue_Release(&b);
    RValue_Release(&c);
}

TEST(RValue, CopyFromInsideTheDestinationsOwnArray) {
    // The source lives in the array that the destination's release frees.
    const int64_t before = LiveMemoryBlocks();
    RValue inner = String("survivor");
    RValue v = Unset();
    RValue_SetIndexed(&v, &inner, 0);
    RValue_Release(&inner);
    // The array element is the string's only holder by now, so the copy must take its reference
    // before v releases the array, or both the source and its text would be gone.
    RValue_Copy(&v, &v.arr->rows[0].items[0]);
    EXPECT_STREQ(RValue_GetStringText(&v), "survivor");
    RValue_Release(&v);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

// Counts destructor runs, so a test can tell an object destroyed once from one destroyed twice or
// not at all.
struct Tracked : RValueOwned {
    explicit Tracked(int* counter) : destroyed(counter) {}
    ~Tracked() override { ++*destroyed; }
    int* destroyed;
};

TEST(RValue, AnOwnedPointerIsDestroyedOnceThoughTheValueWasCopied) {
    int destroyed = 0;
    RValue owner = Make(VALUE_PTR, 0, kRValueOwnsPointer | kRValueEnumerable);
    // The release destroys the object through its RValueOwned base, so the base address is what
    // gets stored. The object comes from MM_New because the owning value also frees it.
    owner.ptr = static_cast<RValueOwned*>(MM_New<Tracked>(__FILE__, __LINE__, &destroyed));

    // The copy loses only the owning flag and keeps the others. If both values kept it, the two
    // releases would destroy the same object twice.
    RValue copy = Unset();
    RValue_Copy(&copy, &owner);
    EXPECT_EQ(copy.ptr, owner.ptr);
    EXPECT_EQ(copy.flags, static_cast<uint32_t>(kRValueEnumerable)) << "a copy never owns the object";

    RValue_Release(&copy);
    EXPECT_EQ(destroyed, 0);
    RValue_Release(&owner);
    EXPECT_EQ(destroyed, 1);
    RValue_Release(&owner);
    EXPECT_EQ(destroyed, 1);

    // Without the flag nothing is destroyed.
    Tracked plain(&destroyed);
    // plain lives on the stack and ends with the test, so a release that destroyed it here would
    // do so once too often.
    RValue borrowed = Make(VALUE_PTR);
    borrowed.ptr = static_cast<RValueOwned*>(&plain);
    RValue_Release(&borrowed);
    EXPECT_EQ(destroyed, 1);
}

TEST(RValue, OwnedPointersInsideAnArrayDieWithIt) {
    int destroyed = 0;
    RValue owned = Make(VALUE_PTR, 0, kRValueOwnsPointer);
    owned.ptr = static_cast<RValueOwned*>(MM_New<Tracked>(__FILE__, __LINE__, &destroyed));
    RValue array = Unset();
    // Asking for a slot turns the unset value into an array. The slot is then filled by plain
    // assignment because RValue_Copy would drop the owning flag; owned still carries that flag
    // too, so it must not be released as well.
    RValue* slot = RValue_ArrayElementForWrite(&array, 0);
    ASSERT_NE(slot, nullptr);
    *slot = owned;  // moved in, flag and all
    RValue_Release(&array);
    EXPECT_EQ(destroyed, 1);
}

TEST(RValue, DeeplyNestedArraysAreFreedWithoutRecursion) {
    const int64_t before = LiveMemoryBlocks();
    RValue chain = Make(VALUE_REAL);
    // At 200000 levels, a release that called itself for each nested array would run out of stack.
    for (int i = 0; i < 200000; ++i) {
        RValue outer = Unset();
        // The inner array's count goes to 2 here and back to 1 at the release, so each level ends
        // with the level above it as its only holder.
        RValue_SetIndexed(&outer, &chain, 0);
        RValue_Release(&chain);
        chain = outer;
        // outer ends with this pass, so the owner must name chain, where the value now lives.
        chain.arr->owner = &chain;
    }
    RValue_Release(&chain);
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

}  // namespace
