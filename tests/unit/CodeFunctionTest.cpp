/*
 * Checks the table that gives each built-in function an index, a handler and an argument count,
 * and the lookup from a name to such an index. Tests register rows, find a name's index and then
 * read the entry or its accepted counts back through that index. Table rows are numbered from 0 in
 * the order they were added, while scripts and script_execute answer with indices from ranges of
 * their own. The table is global, so the fixture empties it before and after each test, which is
 * what lets tests expect exact indices.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "ScriptNamesFixture.h"

namespace {

// The handlers are never called. Tests tell them apart by address only.
void HandlerA(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void HandlerB(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void HandlerC(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

class CodeFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { Code_Function_Free(); }
    void TearDown() override { Code_Function_Free(); }

    // The index starts at a positive value no test expects, so a failed lookup must itself write a
    // negative one. The return value has to agree with the sign on every call.
    static int32_t Find(const char* name) {
        int32_t index = 12345;
        const bool found = Code_FindFunction(name, index);
        EXPECT_EQ(found, index >= 0) << (name ? name : "(null)");
        return index;
    }
    static TRoutine HandlerAt(int32_t index) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Code_GetFunctionEntry(index, name, handler, argc));
        return handler;
    }
};

TEST_F(CodeFunctionTest, EntriesKeepTheirFieldsAndIndices) {
    Code_AddFunction("alpha", HandlerA, 2);
    Code_AddFunction("beta", HandlerB, -1);
    ASSERT_EQ(Code_FunctionCount(), 2);
    EXPECT_EQ(Code_FunctionCapacity(), kFunctionTableGrowth);

    const char* name = nullptr;
    TRoutine handler = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Code_GetFunctionEntry(1, name, handler, argc));
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(handler, HandlerB);
    EXPECT_EQ(argc, -1);

    EXPECT_EQ(Find("alpha"), 0);
    EXPECT_EQ(Find("beta"), 1);
}

TEST_F(CodeFunctionTest, IndicesOutsideTheTableLeaveTheOutputsAlone) {
    Code_AddFunction("alpha", HandlerA, 2);
    // With one row, 1 is the first index past the end. The script indices are valid function
    // indices but not table rows, so they are refused too.
    const int32_t outside[] = {-1, 1, kFunctionScriptBase, kFunctionScriptExecute};
    for (int32_t index : outside) {
        const char* name = "untouched";
        TRoutine handler = HandlerC;
        int32_t argc = 77;
        EXPECT_FALSE(Code_GetFunctionEntry(index, name, handler, argc)) << index;
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(handler, HandlerC);
        EXPECT_EQ(argc, 77);
    }
}

// Extension indices are the extension table's (ExtensionTest); with no package loaded, -100.
TEST_F(CodeFunctionTest, ArgumentCountsByFunctionIndex) {
    Code_AddFunction("alpha", HandlerA, 2);
    Code_AddFunction("beta", HandlerB, -1);
    // A count of -1 means any number of arguments, and scripts report it as well. An index that
    // names no function gives -100, which keeps it distinct from -1.
    const struct {
        int32_t index;
        int32_t count;
    } cases[] = {{0, 2}, {1, -1}, {2, -100}, {-1, -100}, {kFunctionScriptBase + 3, -1},
                 {kFunctionScriptExecute, -1}, {kFunctionExtensionBase + 1, -100}};
    for (const auto& c : cases) EXPECT_EQ(Code_GetArgCount(c.index), c.count) << c.index;
}

// The counts a handler takes: the registered one unless the row lists others; -1 takes any.
TEST_F(CodeFunctionTest, ArgumentCountsTakenFollowTheRowOrItsRegisteredCount) {
    // The optional last field replaces the registered count as the rule for calls: none_though_one
    // is registered with 1 but takes only 0, and six_or_eight refuses 7 although it lies between
    // its two counts.
    Code_AddFunctions(std::array<BuiltinRow, 5>{{{"one", "x F", HandlerA, 1},
                                                 {"any", "value V, ...", HandlerA, -1},
                                                 {"none_though_one", "", HandlerB, 1, ArgCounts({0})},
                                                 {"six_or_eight", "", HandlerB, 6, ArgCounts({6, 8})},
                                                 {"two_on", "", HandlerC, -1, ArgCountRange(2)}}});
    const struct {
        const char* name;
        std::vector<int32_t> takes, refuses;
    } cases[] = {
        {"one", {1}, {0, 2}},
        {"any", {0, 1, 30, 31, 65535}, {-1}},
        {"none_though_one", {0}, {1}},
        {"six_or_eight", {6, 8}, {5, 7, 9}},
        {"two_on", {2, 3, 31, 200}, {0, 1}},
    };
    for (const auto& c : cases) {
        const BuiltinArgCounts counts = Code_GetArgCounts(Find(c.name));
        for (int32_t n : c.takes) EXPECT_TRUE(counts.Holds(n)) << c.name << " " << n;
        for (int32_t n : c.refuses) EXPECT_FALSE(counts.Holds(n)) << c.name << " " << n;
    }
    // Five rows end at index 4, so 5 names no function and its set of counts holds nothing.
    EXPECT_TRUE(Code_GetArgCounts(5).Empty());
}

TEST_F(CodeFunctionTest, DuplicateNamesAreAppendedAndTheFirstWins) {
    Code_AddFunction("draw", HandlerA, 1);
    Code_AddFunction("draw", HandlerB, 1);
    EXPECT_EQ(Code_FunctionCount(), 2);
    EXPECT_EQ(Find("draw"), 0);

    // Replacing follows the same first match as finding, so the second "draw" keeps its handler.
    Code_ReplaceFunction("draw", HandlerC);
    EXPECT_EQ(HandlerAt(0), HandlerC);
    EXPECT_EQ(HandlerAt(1), HandlerB);
}

TEST_F(CodeFunctionTest, ReplaceAndFindAreExactAndCaseSensitive) {
    Code_AddFunction("Draw", HandlerA, 1);
    Code_AddFunction("draw", HandlerB, 1);
    EXPECT_EQ(Find("Draw"), 0);
    EXPECT_EQ(Find("draw"), 1);
    EXPECT_EQ(Find("DRAW"), -1);
    EXPECT_EQ(Find("dra"), -1);

    // A name that matches no row exactly changes nothing and adds no row.
    Code_ReplaceFunction("DRAW", HandlerC);
    Code_ReplaceFunction("missing", HandlerC);
    EXPECT_EQ(HandlerAt(0), HandlerA);
    EXPECT_EQ(HandlerAt(1), HandlerB);
}

TEST_F(CodeFunctionTest, NoNameFindsNothing) {
    Code_AddFunction("", HandlerA, 0);
    EXPECT_EQ(Find(nullptr), -1);
    EXPECT_EQ(Find(""), -1);
    EXPECT_EQ(Find("unknown"), -1);
}

TEST_F(CodeFunctionTest, ScriptExecuteHasItsOwnIndexBeforeTheBuiltins) {
    // The row is stored at index 0, but looking up its name gives the special index instead. That
    // name is matched by case as well.
    Code_AddFunction("script_execute", HandlerA, -1);
    EXPECT_EQ(Find("script_execute"), kFunctionScriptExecute);
    EXPECT_EQ(Find("Script_Execute"), -1);
}

TEST_F(CodeFunctionTest, ScriptsShadowBuiltinsOfTheirName) {
    Code_AddFunction("move", HandlerA, 1);
    Code_AddFunction("jump", HandlerB, 1);
    // A script's index is the base plus its place in this list. "jump" stands at 0 and 2 and the
    // later one wins, the opposite of duplicate built-ins. A script called script_execute even
    // takes precedence over the special index.
    ScriptNames scripts{"jump", "walk", "jump", "script_execute"};
    ASSERT_TRUE(scripts.Loaded());
    EXPECT_EQ(Find("move"), 0);
    EXPECT_EQ(Find("walk"), kFunctionScriptBase + 1);
    EXPECT_EQ(Find("jump"), kFunctionScriptBase + 2);  // the later script of a name
    EXPECT_EQ(Find("script_execute"), kFunctionScriptBase + 3);
    EXPECT_EQ(Find("Walk"), -1);
}

TEST_F(CodeFunctionTest, LongNamesAreCutTo63Bytes) {
    const std::string longName(100, 'n');
    Code_AddFunction(longName.c_str(), HandlerA, 0);
    const std::string kept(63, 'n');
    EXPECT_EQ(Find(kept.c_str()), 0);
    // Only the stored name is cut. The name asked for is compared whole, so the original 100 bytes
    // no longer match the 63 that were kept.
    EXPECT_EQ(Find(longName.c_str()), -1);
}

TEST_F(CodeFunctionTest, TheTableGrowsBy500KeepingEarlierEntries) {
    // The 500th entry, i = 499, just fills the first block, so the capacity must still be 500
    // there. The 501st makes it 1000. Handler and count vary with i, so an entry lost or shifted
    // while growing shows up below.
    for (int32_t i = 0; i < 501; ++i) {
        const std::string name = "f" + std::to_string(i);
        Code_AddFunction(name.c_str(), i % 2 ? HandlerA : HandlerB, i);
        if (i == 499) {
            EXPECT_EQ(Code_FunctionCapacity(), 500);
        }
    }
    EXPECT_EQ(Code_FunctionCount(), 501);
    EXPECT_EQ(Code_FunctionCapacity(), 1000);
    for (int32_t i : {0, 1, 250, 499, 500}) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = -5;
        ASSERT_TRUE(Code_GetFunctionEntry(i, name, handler, argc));
        EXPECT_EQ(std::string(name), "f" + std::to_string(i));
        EXPECT_EQ(handler, i % 2 ? HandlerA : HandlerB);
        EXPECT_EQ(argc, i);
        EXPECT_EQ(Find(name), i);
    }
}

TEST_F(CodeFunctionTest, FreeEmptiesTheTable) {
    Code_AddFunction("alpha", HandlerA, 0);
    Code_Function_Free();
    EXPECT_EQ(Code_FunctionCount(), 0);
    EXPECT_EQ(Code_FunctionCapacity(), 0);
    EXPECT_EQ(Find("alpha"), -1);
    // The table can be filled again after being freed, and indices start over at 0.
    Code_AddFunction("beta", HandlerB, 0);
    EXPECT_EQ(Find("beta"), 0);
}

}  // namespace
