// The ds_* built-ins through the function table, as the interpreter calls them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/Function_Families.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "ScriptErrorCatcher.h"

namespace {

// Calls the ds_* built-ins by name as a script would, with structures named by index numbers
// passed as reals. The structures live in global tables that the fixture leaves alone, so a test
// destroys what it creates, or empties the tables when it depends on the indexes it gets.
class FunctionDsTest : public ::testing::Test {
protected:
    // The table is freed first, so that the count and the order of indexes checked below come from
    // InitDsFunctions alone.
    void SetUp() override {
        Code_Function_Free();
        InitDsFunctions();
    }
    void TearDown() override { Code_Function_Free(); }

    // Runs the built-in of that name with the given arguments; its result.
    static TestValue Call(const char* name, std::vector<TestValue> args = {}) {
        // The raw values are taken from args, which stays alive until this function returns, so
        // the texts and arrays they refer to last through the call.
        std::vector<RValue> raw;
        for (TestValue& arg : args) raw.push_back(arg.v);
        // The result starts as real 0, so a built-in that writes nothing reads as 0 to the caller.
        TestValue result = TestValue::Real(0);
        Builtin_CallByName(name, &result.v, raw);
        return result;
    }
    static TestValue R(double d) { return TestValue::Real(d); }
};

TEST_F(FunctionDsTest, TheFamilyRegistersEveryNameOnce) {
    // The exact size of the family: adding or removing a built-in means changing this number.
    EXPECT_EQ(Code_FunctionCount(), 130);
    int32_t index = -1;
    EXPECT_TRUE(Code_FindFunction("ds_grid_multiply_grid_region", index));
    const struct {
        const char* name;
        int32_t argc;
    } secure[] = {{"ds_map_secure_save", 2}, {"ds_map_secure_load", 1}, {"ds_map_secure_save_buffer", 2},
                  {"ds_map_secure_load_buffer", 1}};
    int32_t previous = -1;
    for (const auto& f : secure) {
        ASSERT_TRUE(Code_FindFunction(f.name, index)) << f.name;
        EXPECT_EQ(Code_GetArgCount(index), f.argc) << f.name;
        // The first row is compared with itself and just sets the base; each later one must sit
        // one higher. With the first at 40, the others have to be at 41, 42 and 43.
        EXPECT_EQ(index, previous < 0 ? index : previous + 1) << f.name << ": registered in this order";
        previous = index;
    }
}

TEST_F(FunctionDsTest, GridAccessorsSwapBetweenCheckedAndUnchecked) {
    // On a 2 by 2 grid the valid positions are 0 and 1, so x = 5 lies outside, and index grid + 40
    // names no grid. The same bad calls are made in both modes: unchecked they do nothing and stay
    // silent, checked they are reported.
    const double grid = Call("ds_grid_create", {R(2), R(2)}).v.real;
    ConsoleCapture output(OutputConsole);
    ScriptErrorCatcher errors;

    // The switch is global and outlasts the test, which leaves the checked accessors on at its
    // end.
    DsGrid_SetCheckedAccessors(false);
    Call("ds_grid_set", {R(grid), R(5), R(0), R(1)});
    EXPECT_EQ(Call("ds_grid_get", {R(grid), R(5), R(0)}).v.Kind(), VALUE_UNDEFINED);
    Call("ds_grid_get", {R(grid + 40), R(0), R(0)});
    EXPECT_EQ(output.console.text, "");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    // Unchecked still means working: a position inside the grid is stored and read back.
    Call("ds_grid_set", {R(grid), R(1), R(1), R(7)});
    EXPECT_EQ(Call("ds_grid_get", {R(grid), R(1), R(1)}).v.real, 7);

    DsGrid_SetCheckedAccessors(true);
    Call("ds_grid_set", {R(grid), R(5), R(0), R(1)});
    // The whole captured text is compared, so this also shows that the unchecked calls before it
    // wrote nothing. A bad position goes to the output console, while a bad grid index, tried
    // next, raises a script error.
    EXPECT_EQ(output.console.text, "Grid " + std::to_string(static_cast<int>(grid)) +
                                       ", index out of bounds writing [5,0] - size is [2,2]\n");
    Call("ds_grid_get", {R(grid + 40), R(0), R(0)});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(kDsNoSuchIndex));
    Call("ds_grid_destroy", {R(grid)});
}

// The map holds itself and the list, and the list holds the map and itself, so destroying the map
// comes back to both structures through their own items. The destroy has to end, and must free
// neither one twice.
TEST_F(FunctionDsTest, StructuresThatHoldThemselvesAreDestroyedOnce) {
    const double map = Call("ds_map_create").v.real;
    const double list = Call("ds_list_create").v.real;
    Call("ds_map_add_map", {R(map), TestValue::Str("self"), R(map)});
    Call("ds_map_add_list", {R(map), TestValue::Str("list"), R(list)});
    Call("ds_list_add", {R(list), R(map), R(list)});
    // A plain ds_list_add stores bare numbers, so each item is marked afterwards as naming a map
    // or a list. The map needs no such step, as ds_map_add_map and ds_map_add_list say what the
    // value is.
    Call("ds_list_mark_as_map", {R(list), R(0)});
    EXPECT_EQ(Call("ds_list_mark_as_list", {R(list), R(1)}).v.kind, VALUE_REAL);  // marks never leave
    // Counted after everything is built, so the drop checked below comes from the destroy alone.
    const int64_t before = LiveMemoryBlocks();
    Call("ds_map_destroy", {R(map)});
    EXPECT_EQ(Ds_Exists(static_cast<int32_t>(map), ds_type_map), 0);
    EXPECT_EQ(Ds_Exists(static_cast<int32_t>(list), ds_type_list), 0);
    EXPECT_LT(LiveMemoryBlocks(), before);
}

// The mark goes into the kind word of an item of any kind, and the item handed back carries none.
// It counts only on a number: a clear destroys the map a marked real names, not the one a marked
// int32 holds the index of. A marked item is written as its kind word alone.
TEST_F(FunctionDsTest, ListMarksGoOnItemsOfEveryKindAndCountOnlyOnNumbers) {
    // The string item "0" and the expected hex text are fixed in advance, so the test starts from
    // empty tables, where indexes begin at 0.
    DsTables_Empty();
    const double named = Call("ds_map_create").v.real;
    const double kept = Call("ds_map_create").v.real;
    const double list = Call("ds_list_create").v.real;
    struct Case {
        TestValue item;
        uint32_t kind;
    };
    const Case cases[] = {
        {R(named), VALUE_REAL},
        {TestValue::Str("0"), VALUE_STRING},
        {TestValue::Int32(static_cast<int32_t>(kept)), VALUE_INT32},
        {TestValue::Undefined(), VALUE_UNDEFINED},
        {TestValue::Array({1}), VALUE_ARRAY},
    };
    ConsoleCapture debug(DebugConsole);
    HexText text;
    // The expected text opens with the number 302 and the item count, 5; the loop then adds one
    // kind word for each item, with no value after it.
    text.I32(302).I32(static_cast<int32_t>(std::size(cases)));
    std::string lines;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Even positions are marked as maps and odd ones as lists. That puts a map mark on both
        // the real naming one map and the int32 naming the other, the pair compared after the
        // clear.
        const char* mark = i % 2 == 0 ? "ds_list_mark_as_map" : "ds_list_mark_as_list";
        const uint32_t bit = i % 2 == 0 ? kDsMapMark : kDsListMark;
        Call("ds_list_add", {R(list), c.item});
        // The value handed back has the plain kind, while the item stored in the list, read
        // directly on the next line, carries the mark bit as well.
        EXPECT_EQ(Call(mark, {R(list), R(double(i))}).v.kind, c.kind) << i;
        EXPECT_EQ(g_DsLists.Get(static_cast<int32_t>(list))->GetItem(static_cast<int32_t>(i))->kind, c.kind | bit) << i;
        text.I32(static_cast<int32_t>(c.kind | bit));
        lines += "Attempting to WriteValue for unsupported type " + std::to_string(static_cast<int32_t>(c.kind | bit)) +
                 "\n";
    }
    const TestValue written = Call("ds_list_write", {R(list)});
    EXPECT_STREQ(RValue_GetStringText(written), text.c_str());
    // Writing reports each marked item on the debug console, the real included, so five lines are
    // expected in list order.
    EXPECT_EQ(debug.console.text, lines);
    Call("ds_list_clear", {R(list)});
    EXPECT_EQ(Ds_Exists(static_cast<int32_t>(named), ds_type_map), 0);
    EXPECT_EQ(Ds_Exists(static_cast<int32_t>(kept), ds_type_map), 1);
    DsTables_Empty();
}

// Each row passes a nested value that must be refused: a string even though its text is a number,
// an index past the existing lists, a negative index, and the map itself. A map may be added to
// itself with ds_map_add_map, but ds_map_replace_map refuses it.
TEST_F(FunctionDsTest, NestedIndexArgumentsMustNameAStructure) {
    const double map = Call("ds_map_create").v.real;
    const double list = Call("ds_list_create").v.real;
    ScriptErrorCatcher errors;
    struct Case {
        const char* builtin;
        TestValue value;
        const char* message;
    };
    const Case cases[] = {
        {"ds_map_add_list", TestValue::Str("0"), "Invalid list index for value"},
        {"ds_map_add_list", R(list + 50), "Invalid list index for value"},
        {"ds_map_add_map", R(-1), "Invalid map index for value"},
        {"ds_map_replace_map", R(map), "Unable to use same map for replace"},
    };
    for (const Case& c : cases) {
        // Reports pile up in the catcher, so they are cleared for the check to see this row's
        // message alone.
        ScriptErrorCatcher::Clear();
        EXPECT_EQ(Call(c.builtin, {R(map), TestValue::Str("k"), c.value}).v.real, 0) << c.builtin;
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.message)) << c.builtin;
    }
    // The refused calls all used the key "k", and a size of 0 shows that none of them stored an
    // entry before failing.
    EXPECT_EQ(Call("ds_map_size", {R(map)}).v.real, 0);
    Call("ds_map_destroy", {R(map)});
    Call("ds_list_destroy", {R(list)});
}

// A set keeps the key it was given where a replace keeps the stored one; what a set hands back is
// plain, so a script storing it elsewhere does not make that structure own a nested one; the
// legacy flag reads a map's hex text in the legacy value form.
TEST_F(FunctionDsTest, MapSetsAndReadsAsScriptsSeeThem) {
    const double map = Call("ds_map_create").v.real;
    Call("ds_map_add", {R(map), R(5), TestValue::Str("added")});
    // Real 5 and int64 5 are equal as keys, so this finds the entry added above. The kind of the
    // first key then tells which of the two keys the map kept.
    Call("ds_map_replace", {R(map), TestValue::Int64(5), TestValue::Str("replaced")});
    EXPECT_EQ(Call("ds_map_find_first", {R(map)}).v.kind, VALUE_REAL);
    Call("ds_map_set", {R(map), TestValue::Int64(5), TestValue::Str("set")});
    EXPECT_EQ(Call("ds_map_find_first", {R(map)}).v.kind, VALUE_INT64);
    const TestValue value = Call("ds_map_find_value", {R(map), R(5)});
    EXPECT_STREQ(RValue_GetStringText(&value.v), "set");

    const double inner = Call("ds_map_create").v.real;
    Call("ds_map_add_map", {R(map), TestValue::Str("child"), R(inner)});
    // The old value was marked as a map when it was stored, yet it must come back as a plain real.
    // Once replaced by -1, the inner map is no longer owned by the outer one, which is why it is
    // destroyed separately at the end.
    EXPECT_EQ(Call("ds_map_set_post", {R(map), TestValue::Str("child"), R(-1)}).v.kind, VALUE_REAL);
    const double list = Call("ds_list_create").v.real;
    Call("ds_list_add", {R(list), R(inner)});
    Call("ds_list_mark_as_map", {R(list), R(0)});
    EXPECT_EQ(Call("ds_list_set_post", {R(list), R(0), R(-1)}).v.kind, VALUE_REAL);

    // One entry in the legacy form: after the leading number and the count of 1, the key and the
    // value each take a kind word, a real and a string. The lookup by "k" and the text "four" show
    // that the strings are what is used.
    const std::string legacy =
        HexText().I32(402).I32(1).I32(VALUE_REAL).Real(0).Str("k").I32(VALUE_REAL).Real(4).Str("four").text;
    // The third argument selects the legacy form. Reading replaces the contents: the map held two
    // entries, under 5 and "child", and holds one afterwards.
    Call("ds_map_read", {R(map), TestValue::Str(legacy.c_str()), R(1)});
    EXPECT_EQ(Call("ds_map_size", {R(map)}).v.real, 1);
    const TestValue read = Call("ds_map_find_value", {R(map), TestValue::Str("k")});
    EXPECT_STREQ(RValue_GetStringText(&read.v), "four");
    Call("ds_map_read", {R(map), TestValue::Str(legacy.c_str())});  // read as the current form: refused
    // The text is refused but the old contents go all the same, leaving the map empty.
    EXPECT_EQ(Call("ds_map_size", {R(map)}).v.real, 0);
    for (const double m : {map, inner}) Call("ds_map_destroy", {R(m)});
    Call("ds_list_destroy", {R(list)});
}

TEST_F(FunctionDsTest, PositionsAndEmptyContainersGiveNeutralResults) {
    ScriptErrorCatcher errors;
    const double list = Call("ds_list_create").v.real;
    // Writing at position 5 of an empty list grows it to six items, 0 to 5, and the old value
    // handed back for the new position is 0.
    EXPECT_EQ(Call("ds_list_set_post", {R(list), R(5), R(1)}).v.real, 0);
    EXPECT_EQ(Call("ds_list_size", {R(list)}).v.real, 6);
    // The pre form hands back the value given, here 9, even for position -1, where nothing can be
    // stored. The size check after the insert shows that the list did not grow.
    EXPECT_EQ(Call("ds_list_set_pre", {R(list), R(-1), R(9)}).v.real, 9);
    // Position 6 is one past the last item.
    EXPECT_EQ(Call("ds_list_find_value", {R(list), R(6)}).v.Kind(), VALUE_UNDEFINED);
    // An insert at 8 lies beyond the end of a six-item list and is dropped; unlike a set, it does
    // not extend the list.
    Call("ds_list_insert", {R(list), R(8), R(1)});
    EXPECT_EQ(Call("ds_list_size", {R(list)}).v.real, 6);
    Call("ds_list_add", {R(list)});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(kDsNoSuchIndex));
    Call("ds_list_destroy", {R(list)});
    ScriptErrorCatcher::Clear();
    Call("ds_list_destroy", {R(list)});  // an empty slot inside the table is silent
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());

    const double queue = Call("ds_priority_create").v.real;
    // On an empty queue a delete gives 0 where a find gives undefined, so the two cannot be
    // treated alike.
    EXPECT_EQ(Call("ds_priority_delete_min", {R(queue)}).v.real, 0);
    EXPECT_EQ(Call("ds_priority_find_min", {R(queue)}).v.Kind(), VALUE_UNDEFINED);
    Call("ds_priority_add", {R(queue), TestValue::Str("a"), R(5)});
    Call("ds_priority_add", {R(queue), TestValue::Str("b"), R(5)});
    Call("ds_priority_add", {R(queue), TestValue::Str("c"), R(1)});
    // "a" and "b" share the top priority 5. The delete takes the one added first, and the find
    // after it gives "b".
    const TestValue deleted = Call("ds_priority_delete_max", {R(queue)});
    EXPECT_STREQ(RValue_GetStringText(&deleted.v), "a");
    const TestValue found = Call("ds_priority_find_max", {R(queue)});
    EXPECT_STREQ(RValue_GetStringText(&found.v), "b");
    Call("ds_priority_destroy", {R(queue)});
    Call("ds_priority_destroy", {R(queue)});  // stacks, queues and priorities report an empty slot
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(kDsNoSuchIndex));
}

// Code may call a built-in with fewer arguments than its handler reads: the interpreter passes
// any count through, and past the arguments lie the caller's values or the end of its stack. No
// handler reads past those given: a fixed-count built-in then does nothing, and the variable
// adders report the index error, but for a queue given only its index, which takes no value.
TEST_F(FunctionDsTest, NoHandlerReadsPastTheArgumentsItWasGiven) {
    DsTables_Empty();
    // Each kind has its own table, so all the first structures get index 0, and a single argument
    // 0 is valid for any of them. The calls below thus fail on the argument count and not on a
    // missing structure.
    for (const char* create :
         {"ds_map_create", "ds_list_create", "ds_stack_create", "ds_queue_create", "ds_priority_create"})
        ASSERT_EQ(Call(create).v.real, 0) << create;
    ASSERT_EQ(Call("ds_grid_create", {R(2), R(2)}).v.real, 0);
    ScriptErrorCatcher errors;
    Builtin_CallEveryWithFewerArguments(0);  // each argument index 0, which names a structure of every kind
    // Had a handler gone on to store a value it was not given, one of these sizes would no longer
    // be 0.
    for (const char* size : {"ds_map_size", "ds_list_size", "ds_stack_size", "ds_queue_size", "ds_priority_size"})
        EXPECT_EQ(Call(size, {R(0)}).v.real, 0) << size;

    const struct {
        const char* builtin;
        std::vector<TestValue> args;
        bool reported;
    } adders[] = {
        {"ds_queue_enqueue", {}, true}, {"ds_queue_enqueue", {R(0)}, false}, {"ds_stack_push", {R(0)}, true},
        {"ds_list_add", {R(0)}, true},  {"ds_map_add", {R(0), R(1)}, false}, {"ds_priority_add", {R(0), R(1)}, false},
    };
    // The queue and stack adders and ds_list_add take a variable count, while ds_map_add and
    // ds_priority_add have a fixed one and so stay silent with an argument missing. Checking the
    // number of reports as well as the text rules out a second, different error.
    for (const auto& c : adders) {
        ScriptErrorCatcher::Clear();
        Call(c.builtin, c.args);
        EXPECT_EQ(ScriptErrorCatcher::Reports().size(), c.reported ? 1u : 0u) << c.builtin << " of " << c.args.size();
        EXPECT_EQ(ScriptErrorCatcher::ReportedOnce(kDsNoSuchIndex), c.reported) << c.builtin << " of " << c.args.size();
    }
    DsTables_Empty();
}

TEST_F(FunctionDsTest, CSideFunctionsBuildTheSameValues) {
    const int32_t map = DsMap_Create();
    EXPECT_TRUE(DsMap_AddString(map, "k", "first"));
    // Adding under a key already present is refused and returns false, as does adding to an index
    // that names no map.
    EXPECT_FALSE(DsMap_AddString(map, "k", "second"));
    EXPECT_FALSE(DsMap_AddReal(map + 100, "k", 1));
    // The int64 comes in two halves, low first: 1 and 2 give 2 * 4294967296 + 1 = 8589934593.
    DsMap_AddInt64ViaHandler(map, "big", 1, 2);
    TestValue key = TestValue::Str("big");
    const DsMapEntry* entry = DsMap_Get(map)->Find(&key.v);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value.kind, VALUE_INT64);
    EXPECT_EQ(entry->value.v64, (int64_t{2} << 32) + 1);

    const int32_t list = DsList_Create();
    const int32_t inner = DsMap_Create();
    // This adds and marks in one step, so the clear destroys the inner map without a separate mark
    // call. The list itself survives the clear and is destroyed below.
    DsList_AddMapIndex(list, inner);
    DsList_Clear(list);
    EXPECT_EQ(Ds_Exists(inner, ds_type_map), 0);
    Call("ds_list_destroy", {R(list)});
    Call("ds_map_destroy", {R(map)});
}

}  // namespace
