/*
 * Checks what the data-structure containers share: comparison of values, the tables that map
 * indices to containers, the hex text forms, nesting through marks, and the walk that shows held
 * values to the garbage collector. Text tests build the expected or damaged form by hand with
 * HexText and compare it with what a container writes or accepts. Nesting tests register
 * containers in the global tables, because a mark names another container only by its index there.
 * Those tables and g_DsPrecision outlive a single test, so tests free what they add and restore
 * what they set, and tests that need low free indices use the fixture.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/DsTable.h"
#include "ScriptErrorCatcher.h"

namespace {

using V = TestValue;

// ---------------------------------------------------------------------------------------------
// Value_Compare

struct CompareCase {
    const char* name;
    V a;
    V b;
    // Passed to Value_Compare as the tolerance; 0 asks for an exact comparison.
    double epsilon;
    int32_t expected;
};

TEST(DsTable, ValueCompareAcrossKinds) {
    // Two elements of one array have a known address order, which the pointer cases need.
    int anchor[2];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Copies of this value refer to the same array, so they compare equal, while two arrays built
    // separately from the same numbers do not.
    V shared = V::Array({1, 2});
    V noText = V::Kind(VALUE_STRING, 0);
    // Makes a string value that has no text at all, as distinct from an empty text.
    RValue_CreateString(noText, nullptr);
    // Some rows depend on the arithmetic used. 16777217 is 2^24 + 1, which a float rounds to
    // 16777216, so real against int32 gives 0 even at precision 0. Against int64 the real is
    // truncated, so 3.9 equals 3 and -1.5 equals -1. Two int64 values are compared as integers,
    // since 2^53 + 1 and 2^53 would be the same double. INT32_MIN minus 1 wraps to a positive
    // number, hence 1. A NaN difference also gives 1, so the result is not a strict ordering.
    const std::vector<CompareCase> cases = {
        {"real 3 = int32 3", V::Real(3), V::Int32(3), 1e-8, 0},
        {"within precision", V::Real(3.0000000001), V::Real(3), 1e-8, 0},
        {"precision 0", V::Real(3.0000000001), V::Real(3), 0, 1},
        {"real vs int32 in floats", V::Real(16777217), V::Int32(16777216), 0, 0},
        {"int32 vs real in floats", V::Int32(16777216), V::Real(16777217), 0, 0},
        {"real below int32", V::Real(2.5), V::Int32(3), 1e-8, -1},
        {"real truncated against int64", V::Real(3.9), V::Int64(3), 1e-8, 0},
        {"int64 against truncated real", V::Int64(-1), V::Real(-1.5), 1e-8, 0},
        {"int64 exact", V::Int64((int64_t{1} << 53) + 1), V::Int64(int64_t{1} << 53), 1e-8, 1},
        {"int32 wraps", V::Int32(INT32_MIN), V::Int32(1), 1e-8, 1},
        {"int32 vs int64", V::Int32(5), V::Int64(5), 1e-8, 0},
        {"int32 vs bool", V::Int32(1), V::Bool(true), 1e-8, 0},
        {"bool vs int64", V::Bool(true), V::Int64(2), 1e-8, -1},
        {"bool vs real", V::Bool(true), V::Real(1), 1e-8, 0},
        {"NaN difference", V::Real(nan), V::Real(0), 1e-8, 1},
        {"strings", V::Str("abc"), V::Str("abd"), 1e-8, -1},
        {"strings by prefix", V::Str("b"), V::Str("abc"), 1e-8, 1},
        {"bytes unsigned", V::Str("\xC3\xA9"), V::Str("z"), 1e-8, 1},
        {"no text equals empty", noText, V::Str(""), 1e-8, 0},
        {"no text vs text", noText, V::Str("a"), 1e-8, 1},
        {"string vs real", V::Str("1"), V::Real(1), 1e-8, 1},
        {"real vs string", V::Real(1), V::Str("1"), 1e-8, -1},
        {"bool vs string", V::Bool(true), V::Str("1"), 1e-8, 1},
        {"undefined pair", V::Undefined(), V::Undefined(), 1e-8, 0},
        {"objects never equal", V::Kind(VALUE_OBJECT, 16), V::Kind(VALUE_OBJECT, 16), 1e-8, 1},
        {"same array", shared, shared, 1e-8, 0},
        {"different arrays", V::Array({1, 2}), V::Array({1, 2}), 1e-8, 1},
        {"lower pointer after", V::Kind(VALUE_PTR, (intptr_t)&anchor[0]), V::Kind(VALUE_PTR, (intptr_t)&anchor[1]), 0, 1},
        {"higher pointer before", V::Kind(VALUE_PTR, (intptr_t)&anchor[1]), V::Kind(VALUE_PTR, (intptr_t)&anchor[0]), 0, -1},
        {"marked real is a real", V::Marked(4, kDsMapMark), V::Real(4), 1e-8, 0},
        {"real below undefined", V::Real(0), V::Undefined(), 1e-8, -1},
        {"undefined above real", V::Undefined(), V::Real(0), 1e-8, 1},
    };
    for (const CompareCase& c : cases) EXPECT_EQ(Value_Compare(c.a, c.b, c.epsilon), c.expected) << c.name;
}

TEST(DsTable, PrecisionStoresMagnitude) {
    // The precision is process-wide, so it is put back at the end for the tests that follow.
    const double saved = g_DsPrecision;
    EXPECT_EQ(saved, 1e-8);
    DsPrecision_Set(-0.5);
    EXPECT_EQ(g_DsPrecision, 0.5);
    DsPrecision_Set(saved);
}

// ---------------------------------------------------------------------------------------------
// Tables

// The process-wide tables, empty around each test: containers an earlier test left behind would
// hold the indices these tests expect to be free.
class DsGlobalTables : public ::testing::Test {
protected:
    void SetUp() override { FreeEveryContainer(); }
    void TearDown() override { FreeEveryContainer(); }
    template <class T>
    static void FreeAll(DsTable<T>& table) {
        // Runs over every index ever handed out, including ones already freed, so Free has to
        // accept an empty slot.
        for (int32_t i = 0; i < table.count; ++i) table.Free(i);
        // Makes the next Add search from index 0. The count is left alone, since the emptied slots
        // below it are reused.
        table.firstFree = 0;
    }
    // Freeing one container may destroy others that its marks name, so later passes can meet slots
    // that are already empty.
    static void FreeEveryContainer() {
        FreeAll(g_DsMaps);
        FreeAll(g_DsLists);
        FreeAll(g_DsStacks);
        FreeAll(g_DsQueues);
        FreeAll(g_DsGrids);
        FreeAll(g_DsPriorities);
    }
};

TEST_F(DsGlobalTables, FreedIndicesAreReusedLowestFirst) {
    const int32_t a = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    const int32_t b = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    const int32_t c = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    EXPECT_EQ(Ds_Exists(b, ds_type_list), 1);
    // Existence is judged per kind: the same index is free in the map table, which the fixture has
    // emptied. An unknown kind such as 7 reports 0.
    EXPECT_EQ(Ds_Exists(b, ds_type_map), 0);
    EXPECT_EQ(Ds_Exists(b, 7), 0);
    const int32_t countBefore = g_DsLists.count;
    g_DsLists.Free(b);
    EXPECT_EQ(Ds_Exists(b, ds_type_list), 0);
    // The count is an upper bound on used indices, not a number of live containers, so freeing
    // does not lower it.
    EXPECT_EQ(g_DsLists.count, countBefore);
    const int32_t d = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    EXPECT_EQ(d, b);
    EXPECT_EQ(Ds_Exists(d, ds_type_list), 1);
    EXPECT_EQ(g_DsLists.Get(-1), nullptr);
    EXPECT_EQ(g_DsLists.Get(g_DsLists.count), nullptr);
    // b is left out because d took over its index.
    for (int32_t i : {a, c, d}) g_DsLists.Free(i);
}

TEST(DsTable, TablesGrowSixteenSlotsAtATime) {
    DsTable<CDS_Stack> table;
    std::vector<int32_t> capacities;
    // The first Add allocates 16 slots, and the 17th is the first that does not fit, which takes
    // the capacity to 32.
    for (int i = 0; i < 17; ++i) {
        table.Add(MM_New<CDS_Stack>(__FILE__, __LINE__));
        capacities.push_back(table.capacity);
    }
    EXPECT_EQ(capacities.front(), 16);
    EXPECT_EQ(capacities.back(), 32);
    // This table is local, so the test releases it by hand: first the containers, while the slot
    // array that leads to them still exists, then the array itself.
    for (int i = 0; i < table.count; ++i) table.Free(i);
    MemoryManager::Free(table.items);
}

// ---------------------------------------------------------------------------------------------
// Text forms: every kind writes its higher tag and reads back what it wrote.

struct TextCase {
    const char* kind;
    // The first four bytes of the text, low byte first. The stack's tag 102 is 0x66, so it reads
    // 66000000, and the list's 302 is 0x12E, so it reads 2E010000.
    const char* tagHex;
    std::function<std::string()> roundTrip;  // write, read into a fresh container, write again
};

template <class T>
std::string WrittenText(const T& container) {
    char* text = nullptr;
    container.WriteToString(&text);
    return TakeText(text);
}

TEST(DsTable, TextFormsRoundTripWithTheirTags) {
    V values[] = {V::Real(1.5), V::Str("two"), V::Array({3, 4}), V::Int32(-5), V::Int64(int64_t{1} << 40),
                  V::Bool(true), V::Undefined()};
    // The lambdas capture values by reference and run in the loop below, while the array is still
    // alive.
    const std::vector<TextCase> cases = {
        {"stack", "66000000",
         [&] {
             CDS_Stack a, b;
             for (V& v : values) a.Push(v);
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str(), false));
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
        {"queue", "CA000000",
         [&] {
             CDS_Queue a, b;
             for (V& v : values) a.Enqueue(v);
             // Moves the head to 1, so the read must restore the positions as well as the values:
             // tail 7 minus head 1 gives size 6.
             a.Dequeue();
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str(), false));
             EXPECT_EQ(b.Size(), 6);
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
        {"list", "2E010000",
         [&] {
             CDS_List a, b;
             for (V& v : values) a.Add(v);
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str(), false));
             // Compares the values themselves too, since a mistake made alike in reading and
             // writing could still give equal texts.
             for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Describe(b.GetItem(i)), Describe(values[i]));
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
        {"map", "92010000",
         [&] {
             // Keys that hash by their contents: an array key hashes by its address, which a
             // read gives anew.
             CDS_Map a, b;
             // Each value is stored under the next one as key, wrapping at the end, so the kinds
             // appear on both sides. For i = 1 the key would be the array at index 2, and a string
             // stands in for it.
             for (int i = 0; i < 7; ++i) a.Add((i + 1) % 7 == 2 ? V::Str("array") : values[(i + 1) % 7], values[i]);
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str()));
             EXPECT_EQ(b.Size(), a.Size());
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
        {"priority", "F6010000",
         [&] {
             CDS_Priority a, b;
             // Equal priorities throughout, so only the storage order tells the entries apart.
             for (V& v : values) a.Add(v, V::Real(1));
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str(), false));
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
        {"grid", "5A020000",
         [&] {
             // The target starts at another size, so the read must take its dimensions from the
             // text. Row 0 is never set and is written with its initial values.
             CDS_Grid a(7, 2), b(1, 1);
             for (int32_t x = 0; x < 7; ++x) a.SetCell(x, 1, values[x]);
             const std::string text = WrittenText(a);
             EXPECT_TRUE(b.ReadFromString(text.c_str(), false));
             EXPECT_EQ(b.Width(), 7);
             EXPECT_EQ(b.Height(), 2);
             EXPECT_EQ(WrittenText(b), text);
             return text;
         }},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string text = c.roundTrip();
        EXPECT_EQ(text.substr(0, 8), c.tagHex);
    }
}

TEST(DsTable, StackTextIsExact) {
    CDS_Stack stack;
    stack.Push(V::Real(1));
    stack.Push(V::Str("A"));
    // Tag, count, then the values from the bottom of the stack up.
    const std::string expected = HexText().I32(102).I32(2).RealValue(1).StrValue("A").text;
    EXPECT_EQ(WrittenText(stack), expected);
}

TEST(DsTable, PointerReadsBackAsThePointer) {
    int target = 0;
    CDS_List list, read;
    list.Add(V::Kind(VALUE_PTR, reinterpret_cast<intptr_t>(&target)));
    // The text holds the raw address, so it is meaningful only within the process that wrote it.
    ASSERT_TRUE(read.ReadFromString(WrittenText(list).c_str(), false));
    EXPECT_EQ(read.GetItem(0)->Kind(), VALUE_PTR);
    EXPECT_EQ(read.GetItem(0)->ptr, &target);
}

// The text is decoded as a stream's hex form: every hex pair at an even offset counts, and that
// many bytes are decoded from the start, a pair that is not hex included (G reads as 16).
TEST(DsTable, TextsAreDecodedAsStreamHex) {
    // The four words give 16 hex pairs. The pair 0G is not counted but the final 00 is, so 17
    // bytes are decoded from the start and the 17th is 0G, worth 0 * 16 + 16 = 0x10. Without the
    // 00 the count would stop at 16 and the string would lack its only byte.
    const std::string text = HexText().I32(302).I32(1).I32(VALUE_STRING).I32(1).text + "0G" + "00";
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Describe(list.GetItem(0)), "string \x10");
    const std::string lower = HexText().I32(302).I32(1).RealValue(2).text;
    std::string lowered = lower;
    // Turns the tag's 2E into 2e, so lower-case digits must decode to the same bytes.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(list.ReadFromString(lowered.c_str(), false));
    EXPECT_EQ(Describe(list.GetItem(0)), "real 2");
}

TEST(DsTable, MarkedRealsWriteTheirWordAloneAndReadBackUndefined) {
    // Redirects the debug console until the end of the test, where the destructor restores it.
    ConsoleCapture debug(DebugConsole);
    CDS_List list, read;
    list.Add(V::Marked(7, kDsMapMark));
    list.Add(V::Real(8));
    const std::string text = WrittenText(list);
    // The writer emits only the kind word for a marked real, and the reader consumes only that
    // word. Both sides have to agree on this, or the real 8 behind it would be read from the wrong
    // offset.
    ASSERT_TRUE(read.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Describe(read.GetItem(0)), "undefined");
    EXPECT_EQ(Describe(read.GetItem(1)), "real 8");
    // The messages print the kind word as a signed number, so 0x80000000 shows as -2147483648.
    EXPECT_EQ(debug.console.text,
              "Attempting to WriteValue for unsupported type -2147483648\n"
              "Attempting to ReadValue for unsupported type -2147483648\n");
}

TEST(DsTable, OlderAndLegacyValueForms) {
    // Tag 301: a real, a string and an array of two rows, in the older value form.
    const std::string older = HexText()
                                  .I32(301)
                                  .I32(3)
                                  .RealValue(2.5)
                                  .StrValue("hi")
                                  .I32(VALUE_ARRAY)
                                  .I32(2)
                                  .I32(1)
                                  .RealValue(1)
                                  .I32(2)
                                  .StrValue("x")
                                  .RealValue(3)
                                  .text;
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(older.c_str(), false));
    EXPECT_EQ(Describe(list.GetItem(0)), "real 2.5");
    EXPECT_EQ(Describe(list.GetItem(1)), "string hi");
    // The two rows have lengths 1 and 2, each written just before its items, so rows need not be
    // equally long.
    EXPECT_EQ(Describe(list.GetItem(2)), "array[real 1|string x,real 3]");

    // The older form keeps an unknown word with no payload (a pointer's is the null pointer), but
    // never a mark or a kind whose payload is an object's address.
    const std::string unknown =
        HexText().I32(301).I32(4).I32(VALUE_INT32).I32(0x80000000).I32(VALUE_OBJECT).I32(VALUE_PTR).text;
    // Four words with no payload make up four values. Reading payload bytes for any of them would
    // run past the end and fail the whole text.
    ASSERT_TRUE(list.ReadFromString(unknown.c_str(), false));
    EXPECT_EQ(Describe(list.GetItem(0)), "int32 0");
    EXPECT_EQ(Describe(list.GetItem(1)), "undefined");
    EXPECT_EQ(Describe(list.GetItem(2)), "undefined");
    // Describe has no case of its own for pointers, so it prints the bare kind number.
    EXPECT_EQ(Describe(list.GetItem(3)), "kind 3");
    EXPECT_EQ(list.GetItem(3)->ptr, nullptr);

    // The legacy flag: every value is {word, real, string} and reads as a string of its text,
    // whatever the word said.
    const std::string legacy = HexText()
                                   .I32(302)
                                   .I32(3)
                                   .I32(VALUE_STRING)
                                   .Real(0)
                                   .Str("old")
                                   .I32(VALUE_REAL)
                                   .Real(4)
                                   .Str("4")
                                   .I32(VALUE_REAL)
                                   .Real(5)
                                   .I32(0)
                                   .text;
    ASSERT_TRUE(list.ReadFromString(legacy.c_str(), true));
    EXPECT_EQ(Describe(list.GetItem(0)), "string old");
    EXPECT_EQ(Describe(list.GetItem(1)), "string 4");
    // A length of 0 gives a string value without text, not an empty one, and the real 5 beside it
    // is not used instead.
    EXPECT_EQ(Describe(list.GetItem(2)), "string <none>");
}

// Damaged texts: every count is bounded by the bytes that remain, and nothing changes.
TEST(DsTable, DamagedTextsAreRefusedWithoutChange) {
    const std::vector<std::pair<const char*, std::string>> lists = {
        {"empty", ""},
        {"not hex", "zz"},
        {"tag only", HexText().I32(302).text},
        {"huge count", HexText().I32(302).I32(0x7FFFFFFF).RealValue(1).text},
        {"negative count", HexText().I32(302).I32(-1).text},
        {"count past the values", HexText().I32(302).I32(2).RealValue(1).text},
        {"truncated real", HexText().I32(302).I32(1).I32(VALUE_REAL).I32(0).text},
        {"string longer than text", HexText().I32(302).I32(1).I32(VALUE_STRING).I32(1000).I32(0).text},
        {"negative string length", HexText().I32(302).I32(1).I32(VALUE_STRING).I32(-4).I32(0).text},
        {"huge array rows", HexText().I32(302).I32(1).I32(VALUE_ARRAY).I32(0x10000000).I32(0).text},
        {"huge row length", HexText().I32(302).I32(1).I32(VALUE_ARRAY).I32(1).I32(0x7FFFFFF0).I32(5).text},
        {"wrong tag", HexText().I32(402).I32(0).text},
    };
    // Taken before the scope opens and compared after it closes, so a value left behind by a
    // half-finished read would show up as an extra block.
    const int64_t blocks = LiveMemoryBlocks();
    {
        CDS_List list;
        // The same list goes through every damaged text, so this value has to survive each
        // refusal.
        list.Add(V::Str("kept"));
        for (const auto& [name, text] : lists) {
            EXPECT_FALSE(list.ReadFromString(text.c_str(), false)) << name;
            EXPECT_EQ(list.Size(), 1) << name;
            EXPECT_EQ(Describe(list.GetItem(0)), "string kept") << name;
        }
        // Extra characters after the last value are tolerated; a lone newline does not make a hex
        // pair.
        const std::string trailing = HexText().I32(302).I32(1).RealValue(2).text + "\n";
        EXPECT_TRUE(list.ReadFromString(trailing.c_str(), false));
        EXPECT_EQ(Describe(list.GetItem(0)), "real 2");

        CDS_Grid grid(1, 1);
        // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits and would pass for an empty grid.
        // Likewise -1 * -1 is 1, so each dimension has to be checked by itself and not only the
        // product.
        EXPECT_FALSE(grid.ReadFromString(HexText().I32(602).I32(0x10000).I32(0x10000).text.c_str(), false));
        EXPECT_FALSE(grid.ReadFromString(HexText().I32(602).I32(-1).I32(-1).text.c_str(), false));
        EXPECT_EQ(grid.Width(), 1);
        CDS_Priority priority;
        // A count of 1 needs two values, a priority and a value, and only one is present.
        EXPECT_FALSE(priority.ReadFromString(HexText().I32(502).I32(1).RealValue(1).text.c_str(), false));
        CDS_Stack stack;
        // The legacy flag does not bypass the bound: three values are claimed and no bytes remain.
        EXPECT_FALSE(stack.ReadFromString(HexText().I32(102).I32(3).text.c_str(), true));
    }
    EXPECT_EQ(LiveMemoryBlocks(), blocks);
}

TEST(DsTable, DeeplyNestedArrayTextsStopAtTheLimit) {
    HexText text;
    text.I32(302).I32(1);
    // Each pass writes an array of one row with one item, and the next pass supplies that item, so
    // the text describes 5000 arrays inside one another.
    for (int i = 0; i < 5000; ++i) text.I32(VALUE_ARRAY).I32(1).I32(1);
    CDS_List list;
    EXPECT_FALSE(list.ReadFromString(text.c_str(), false));
}

TEST(DsTable, SelfContainingArraysWriteFinitely) {
    V array = V::Array({1});
    RValue_Copy(&array.v.arr->rows[0].items[0], array);  // the array holds itself
    CDS_List list;
    list.Add(array);
    const std::string text = WrittenText(list);
    // The array is written once in full. Where it turns up again inside itself it becomes an array
    // with 0 rows, which ends the recursion and keeps the text readable.
    const std::string expected =
        HexText().I32(302).I32(1).I32(VALUE_ARRAY).I32(1).I32(1).I32(VALUE_ARRAY).I32(0).text;
    EXPECT_EQ(text, expected);
    RValue_Release(&array.v.arr->rows[0].items[0]);  // break the cycle before releasing
    // The item's hold on the array was just released, so the slot must stop looking like an array,
    // or releasing the row later would release it a second time.
    array.v.arr->rows[0].items[0].kind = VALUE_UNDEFINED;
}

// ---------------------------------------------------------------------------------------------
// Nested structures

TEST(DsTable, ClearDestroysWhatMarksNameButSurvivesCycles) {
    // A list naming itself through a mark is emptied, not destroyed.
    const int32_t self = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    // A mark is extra bits in the kind word of a real, whose number is then the index of the named
    // container.
    g_DsLists.Get(self)->Add(V::Marked(self, kDsListMark));
    g_DsLists.Get(self)->Clear();
    // Asserted rather than expected, because the lines below use this list again.
    ASSERT_EQ(Ds_Exists(self, ds_type_list), 1);
    EXPECT_EQ(g_DsLists.Get(self)->Size(), 0);

    // A map and a list naming each other both go when one is destroyed.
    const int32_t map = g_DsMaps.Add(MM_New<CDS_Map>(__FILE__, __LINE__));
    g_DsMaps.Get(map)->Add(V::Str("list"), V::Marked(self, kDsListMark));
    g_DsLists.Get(self)->Add(V::Marked(map, kDsMapMark));
    // The list names the map and the map names the list, so destruction comes back to where it
    // started and has to stop there instead of freeing the list twice.
    g_DsLists.Free(self);
    EXPECT_EQ(Ds_Exists(self, ds_type_list), 0);
    EXPECT_EQ(Ds_Exists(map, ds_type_map), 0);

    // Marks on kinds other than reals name nothing.
    const int32_t kept = g_DsMaps.Add(MM_New<CDS_Map>(__FILE__, __LINE__));
    CDS_List holder;
    V notReal = V::Int32(kept);
    // The payload is the index of a live map, so only the value's kind keeps the mark from taking
    // effect.
    notReal.v.kind |= kDsMapMark;
    holder.Add(notReal);
    // An index of -1 or 1e12 names no container. The second does not even fit in 32 bits, so the
    // range has to be checked before the real is converted.
    holder.Add(V::Marked(-1, kDsMapMark));
    holder.Add(V::Marked(1e12, kDsListMark));
    holder.Clear();
    EXPECT_EQ(Ds_Exists(kept, ds_type_map), 1);
    g_DsMaps.Free(kept);
}

TEST(DsTable, LongChainsOfNestedListsDoNotDeepenTheStack) {
    constexpr int kChain = 20000;
    std::vector<int32_t> indices;
    for (int i = 0; i < kChain; ++i) indices.push_back(g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__)));
    // Each list holds a mark for the next one, and the last stays empty, so it ends the chain.
    for (int i = 0; i + 1 < kChain; ++i) g_DsLists.Get(indices[i])->Add(V::Marked(indices[i + 1], kDsListMark));
    // Freeing the first list has to destroy all 20000. Doing that by recursion would nest the
    // calls as deep as the chain is long.
    g_DsLists.Free(indices[0]);
    for (int32_t index : indices) ASSERT_EQ(Ds_Exists(index, ds_type_list), 0);
}

// ---------------------------------------------------------------------------------------------
// Marking for the garbage collector

TEST(DsTable, MarkWalkVisitsEveryHeldValue) {
    const int32_t map = g_DsMaps.Add(MM_New<CDS_Map>(__FILE__, __LINE__));
    const int32_t queue = g_DsQueues.Add(MM_New<CDS_Queue>(__FILE__, __LINE__));
    // The arguments after the line number, 2 and 1, go to the grid's constructor as its size.
    const int32_t grid = g_DsGrids.Add(MM_New<CDS_Grid>(__FILE__, __LINE__, 2, 1));
    g_DsMaps.Get(map)->Add(V::Str("mark-key"), V::Str("mark-value"));
    g_DsQueues.Get(queue)->Enqueue(V::Str("mark-dequeued"));
    g_DsQueues.Get(queue)->Dequeue();  // still held in its slot, so still marked
    g_DsGrids.Get(grid)->SetCell(1, 0, V::Str("mark-cell"));

    std::vector<std::string> seen;
    Ds_MarkAll(
        [](RValue* value, bool, void* context) {
            const char* text = RValue_GetStringText(value);
            // The walk covers all the global tables and also passes values without text, such as
            // unset grid cells, so only strings with this test's prefix are collected.
            if (text != nullptr && std::strncmp(text, "mark-", 5) == 0)
                static_cast<std::vector<std::string>*>(context)->push_back(text);
        },
        &seen);
    // The order is part of the check: maps before queues before grids, and a map's key before its
    // value.
    EXPECT_EQ(seen, (std::vector<std::string>{"mark-key", "mark-value", "mark-dequeued", "mark-cell"}));
    g_DsMaps.Free(map);
    g_DsQueues.Free(queue);
    g_DsGrids.Free(grid);
}

}  // namespace
