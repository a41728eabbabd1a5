/*
 * Exercises CDS_List through its public calls: growth, positional edits, search, sorting,
 * shuffling, clearing, copying and array ownership. Most cases fill a list, turn its entries into
 * text with Contents and compare that with the expected sequence, so order, kind and value are
 * checked together. Cases about nested structures also use the global list and map tables, where
 * an index stays registered until something destroys or frees it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/Random.h"

namespace {

using V = TestValue;

// The text names the kind as well as the value, so a real 1 and an int32 1 compare as different
// entries.
std::vector<std::string> Contents(const CDS_List& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Size(); ++i) out.push_back(Describe(list.GetItem(i)));
    return out;
}

using Strings = std::vector<std::string>;

// Each step adds the larger of 16 and an eighth of the current capacity, rounded down: 128 gives
// 144, then 144 + 18 = 162, 162 + 20 = 182 and 182 + 22 = 204. Only changes of capacity are
// recorded.
TEST(DsList, CapacityGrowsBySixteenThenByAnEighth) {
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        list.Add(V::Real(i));
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
}

TEST(DsList, PositionEdges) {
    CDS_List list;
    for (double d : {1, 2, 3}) list.Add(V::Real(d));
    list.Insert(3, V::Real(4));  // at count: appends
    list.Insert(5, V::Real(5));  // beyond: nothing
    list.Insert(-1, V::Real(5));
    EXPECT_EQ(Contents(list), (Strings{"real 1", "real 2", "real 3", "real 4"}));
    list.Delete(3);
    list.Delete(0);
    list.Delete(7);
    EXPECT_EQ(Contents(list), (Strings{"real 2", "real 3"}));
    V old = V::Str("untouched");
    // The list holds two entries, so setting position 3 first makes position 2 as real 0. The old
    // value reported is real 0 too, which shows that the output is overwritten even when no entry
    // was there.
    list.Set(3, V::Real(9), old);
    EXPECT_EQ(Contents(list), (Strings{"real 2", "real 3", "real 0", "real 9"}));
    EXPECT_EQ(Describe(old), "real 0");
    // Position 4 equals the count, and Replace, unlike Insert, does not append there.
    list.Replace(4, V::Real(1));
    list.Set(-1, V::Real(1), nullptr);
    EXPECT_EQ(list.Size(), 4);
    EXPECT_EQ(list.GetItem(4), nullptr);

    // A cleared list refilled by position: the places made read 0, not the undefined its slots
    // hold since the clear, and the item set reports what it replaced as 0 too.
    list.Clear();
    V replaced = V::Str("untouched");
    list.Set(2, V::Real(1), replaced);
    EXPECT_EQ(Contents(list), (Strings{"real 0", "real 0", "real 1"}));
    EXPECT_EQ(Describe(replaced), "real 0");

    // Adding a list's own entry to itself through growth.
    CDS_List own;
    for (int i = 0; i < 16; ++i) own.Add(V::Str("s"));
    // Sixteen entries fill the first capacity, so this add has to grow the storage that its own
    // argument points into. The insert below has room, but shifts the entries while its argument
    // is one of them.
    own.Add(own.GetItem(0));
    own.Insert(0, own.GetItem(16));
    EXPECT_EQ(own.Size(), 18);
    EXPECT_EQ(Describe(own.GetItem(0)), "string s");
}

TEST(DsList, FindIndexComparesAcrossNumberKinds) {
    CDS_List list;
    list.Add(V::Str("x"));
    list.Add(V::Real(5));
    EXPECT_EQ(list.FindIndex(V::Int32(5)), 1);
    EXPECT_EQ(list.FindIndex(V::Str("5")), -1);
    EXPECT_EQ(list.FindIndex(V::Str("x")), 0);
}

TEST(DsList, InsertionSort) {
    CDS_List list;
    for (const V& v : {V::Real(3), V::Str("b"), V::Real(1), V::Str("a")}) list.Add(v);
    list.Sort(true);
    // Numbers sort ahead of strings, whatever the order they were added in.
    EXPECT_EQ(Contents(list), (Strings{"real 1", "real 3", "string a", "string b"}));

    CDS_List equal;
    equal.Add(V::Real(1));
    equal.Add(V::Int32(1));
    equal.Add(V::Real(0));
    equal.Sort(true);  // ascending keeps equal entries in order
    EXPECT_EQ(Contents(equal), (Strings{"real 0", "real 1", "int32 1"}));
    equal.Sort(false);  // descending reverses them
    EXPECT_EQ(Contents(equal), (Strings{"int32 1", "real 1", "real 0"}));
}

TEST(DsList, ShuffleKeepsEveryEntry) {
    // A fixed seed makes the shuffle repeatable, so the check that the order changed cannot fail
    // by chance on some runs.
    Random_SetSeed(7);
    CDS_List one;
    one.Add(V::Str("only"));
    one.Shuffle();
    EXPECT_EQ(Contents(one), (Strings{"string only"}));

    CDS_List list;
    for (int i = 0; i < 50; ++i) list.Add(V::Real(i));
    const Strings before = Contents(list);
    list.Shuffle();
    Strings after = Contents(list);
    EXPECT_NE(after, before);
    Strings sorted = after;
    // Sorting both as text is enough to compare contents regardless of order; that "real 10" comes
    // before "real 2" affects both sides alike.
    std::sort(sorted.begin(), sorted.end());
    Strings expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST(DsList, ClearDestroysMarkedStructuresButDeleteDoesNot) {
    const int32_t kept = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    const int32_t nested = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    const int32_t map = DsMap_CreateFromPairs(0);
    CDS_List list;
    list.Add(V::Marked(kept, kDsListMark));
    // Removing the marked entry leaves its list registered, and the later Clear no longer sees it,
    // so the test must free that index itself at the end.
    list.Delete(0);
    EXPECT_EQ(Ds_Exists(kept, ds_type_list), 1);
    list.Add(V::Marked(nested, kDsListMark));
    list.Add(V::Marked(map, kDsMapMark));
    list.Clear();
    EXPECT_EQ(Ds_Exists(nested, ds_type_list), 0);
    EXPECT_EQ(Ds_Exists(map, ds_type_map), 0);
    EXPECT_EQ(Ds_Exists(kept, ds_type_list), 1);
    g_DsLists.Free(kept);
}

TEST(DsList, CopyTakesCountCapacityAndMarks) {
    CDS_List source, copy;
    // Twenty entries bring this list to capacity 32 while the source stays at 16, so the capacity
    // check proves that Copy takes over the source's value.
    for (int i = 0; i < 20; ++i) copy.Add(V::Str("old"));
    source.Add(V::Marked(2000000, kDsMapMark));  // names nothing that exists
    source.Add(V::Str("b"));
    copy.Copy(&source);
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.Capacity(), source.Capacity());
    EXPECT_EQ(Contents(copy), (Strings{"real 2e+06 marked", "string b"}));
    copy.Copy(nullptr);
    EXPECT_EQ(copy.Size(), 0);
}

TEST(DsList, MovedArraysStayOwnedByTheirSlot) {
    CDS_List list;
    list.Add(V::Real(0));
    list.Add(V::Array({1, 2}));
    RValue_ArrayElementForWrite(list.GetItem(1), 0);  // a write through the slot makes it the owner
    EXPECT_EQ(list.GetItem(1)->arr->owner, list.GetItem(1));
    list.Delete(0);
    // The owner is the address of the slot, so when the delete shifts the array from position 1 to
    // 0 the owner has to be updated with it; the insert tests the opposite shift.
    EXPECT_EQ(list.GetItem(0)->arr->owner, list.GetItem(0));
    list.Insert(0, V::Real(0));
    EXPECT_EQ(list.GetItem(1)->arr->owner, list.GetItem(1));
}

}  // namespace
