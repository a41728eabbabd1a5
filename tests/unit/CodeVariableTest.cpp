// The variable-name tables behind user variable indices.
#include "CodeLinkFixture.h"

#include "Files/Code/Code_Variable.h"

namespace {

using CodeVariable = CodeLinkFixture;

TEST_F(CodeVariable, GlobalSlotsBeyondTheCountLeaveGapsThatLookupsSkip) {
    g_GameHeader.newBytecode = true;
    Code_Variable_SetCounts(10, 2, 0);
    // A user variable's index is 100000 plus its slot, so slot 7 gives 100007. The count becomes
    // the highest used slot plus one, 8, with slots 0 to 6 left empty.
    EXPECT_EQ(Code_Variable_Register("later", kVariableKindGlobal, 7), 100007);
    EXPECT_EQ(Code_Variable_GlobalCount(), 8);
    EXPECT_EQ(Code_Variable_FindGlobal("later"), 7);
    EXPECT_EQ(Code_Variable_FindGlobal("Later"), -1) << "names are case-sensitive";
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindGlobal, 100007), "later");
    // Slot 3 is a gap and slot 8 lies past the end. Both give the placeholder name, not null.
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindGlobal, 100003), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindGlobal, 100008), "<unknown variable>");

    // A new name takes the first empty slot; a known one keeps its slot.
    EXPECT_EQ(Code_Variable_GetSlot(true, "fresh"), 0);
    EXPECT_EQ(Code_Variable_GetSlot(true, "later"), 7);
    EXPECT_EQ(Code_Variable_Find(true, "fresh"), 0);
    EXPECT_EQ(Code_Variable_Find(false, "fresh"), -1) << "other objects use the instance names";
}

TEST_F(CodeVariable, InstanceTableGrowsPastItsCapacityAndNamesEveryInstanceKind) {
    g_GameHeader.newBytecode = true;
    Code_Variable_SetCounts(0, 2, 0);
    EXPECT_EQ(Code_Variable_Register("hp", kVariableKindSelf, 0), 100000);
    // Slot 4 lies beyond the two slots set up, so the table has to grow, leaving 1 to 3 empty.
    // That is why "new" gets slot 1 below.
    EXPECT_EQ(Code_Variable_Register("far", kVariableKindSelf, 4), 100004);
    EXPECT_EQ(Code_Variable_InstanceCount(), 5);
    EXPECT_EQ(Code_Variable_GetSlot(false, "new"), 1);
    // A kind of 100001 reads the instance names just as the named kinds do, while -3 does not.
    for (int32_t kind : std::initializer_list<int32_t>{kVariableKindSelf, kVariableKindMember, kVariableKindScope, 100001})
        EXPECT_STREQ(Code_Variable_GetName(nullptr, kind, 100004), "far") << kind;
    EXPECT_STREQ(Code_Variable_GetName(nullptr, -3, 100004), "<unknown variable>");
    // For a built-in the slot passed in is ignored: the result is the built-in's own index, or -1
    // for an unknown name.
    EXPECT_EQ(Code_Variable_Register("debug_mode", kVariableKindBuiltin, -6), Variable_BuiltIn_Find("debug_mode"));
    EXPECT_EQ(Code_Variable_Register("no_such_builtin", kVariableKindBuiltin, -6), -1);
    EXPECT_EQ(Code_Variable_Register("local", kVariableKindLocal, 3), 100003);
    // A local gets an index from its slot but is not entered among the instance names.
    EXPECT_EQ(Code_Variable_FindInstance("local"), -1);
    EXPECT_EQ(Code_Variable_FindAny("debug_mode"), Variable_BuiltIn_Find("debug_mode"));
    EXPECT_EQ(Code_Variable_FindAny("far"), 100004);
    EXPECT_EQ(Code_Variable_FindAny("nothing"), -1);
}

TEST_F(CodeVariable, ObjectModeKeepsGlobalObjectNamesInTheInstanceTable) {
    g_GameHeader.newBytecode = true;
    g_GameHeader.objectMode = true;
    Code_Variable_SetCounts(1, 1, 0);
    Code_Variable_Register("g", kVariableKindGlobal, 0);
    Code_Variable_Register("i", kVariableKindSelf, 0);
    // Without object mode, true would select the global names. Here it finds "i" and misses "g".
    EXPECT_EQ(Code_Variable_Find(true, "i"), 0);
    EXPECT_EQ(Code_Variable_Find(true, "g"), -1);
}

// The fixture leaves newBytecode false, so names are numbered in the order they are first added.
// Built-in names keep their own indices and never enter the list.
TEST_F(CodeVariable, OldLayoutUsesOneUserList) {
    EXPECT_EQ(Code_Variable_FindOrAdd("hp"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("mp"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAdd("hp"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("debug_mode"), Variable_BuiltIn_Find("debug_mode"));
    EXPECT_EQ(Code_Variable_FindUser("mp"), 100001);
    EXPECT_EQ(Code_Variable_FindUser("debug_mode"), -1);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindGlobal, 100001), "mp");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindSelf, 100002), "<unknown variable>");
    // Indices below 100000 are built-in variables, so 0 is the first of those and not the first
    // user name.
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindSelf, 0), Variable_BuiltIn_GetName(0));
}

// Locals are numbered per code entry, from 100000 in order of use: "b" is the second in first, and
// "c" starts over at 100000 in second. An entry without locals, an index past its last one or a
// null code name gives the placeholder.
TEST_F(CodeVariable, LocalNamesComeFromTheEntryOfTheirCode) {
    Load(R"(
GEN8
end
STRG
end
VARI
end
FUNC
end
CODE
    entry first
        pushloc.v a
        pushloc.v b
    end
    entry second
        pushloc.v c
    end
    entry third
        exit.i
    end
end
)");
    // The local names are read by this loader, so it has to run before they can be looked up.
    ASSERT_TRUE(Run("FUNC", FUNC_Load));
    EXPECT_STREQ(Code_Variable_GetName("first", kVariableKindLocal, 100001), "b");
    EXPECT_STREQ(Code_Variable_GetName("second", kVariableKindLexical, 100000), "c");
    EXPECT_STREQ(Code_Variable_GetName("second", kVariableKindLocal, 100001), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName("third", kVariableKindLocal, 100000), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, kVariableKindLocal, 100000), "<unknown variable>");
}

}  // namespace
