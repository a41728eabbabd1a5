// Scripts: the table, its lookups and their code entries.
#include "CodeLinkFixture.h"

#include "Files/Code/Code_Code.h"

namespace {

using Scripts = CodeLinkFixture;

// Slot 1 is empty and slots 0 and 2 share a name, so script indices and code indices drift apart:
// script 3 uses code entry 2, the third entry in CODE.
const char kScripts[] = R"(
GEN8
end
STRG
end
VARI
end
FUNC
end
CODE
    entry zv_a
        exit.i
    inner:
        exit.i
    end
    entry zv_b
        exit.i
    end
    entry zv_a_inner shares zv_a at inner
end
SCPT
    script twin zv_a
    none
    script twin zv_b
    script inner zv_a_inner
end
)";

TEST_F(Scripts, LookupsByNameAndIndex) {
    Load(kScripts);
    ASSERT_TRUE(Run("SCPT", Script_Load));
    EXPECT_EQ(Script_Count(), 4);
    EXPECT_EQ(Script_Find("twin"), 2) << "the higher of two scripts of one name";
    EXPECT_EQ(Script_Find("Twin"), -1);
    EXPECT_EQ(Script_Find("nothing"), -1);
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_TRUE(Script_Exists(3));
    // Below the range, the empty slot and one past the last of four slots: each gives the
    // placeholder name.
    for (int32_t index : {-1, 1, 4}) EXPECT_STREQ(Script_GetName(index), "<undefined>") << index;
    EXPECT_STREQ(Script_GetName(3), "inner");
    EXPECT_EQ(Script_Get(3)->codeIndex, 2);
    EXPECT_STREQ(Script_GetText(Script_Get(3)), "");
}

TEST_F(Scripts, PrepareGivesEveryScriptItsCodeEntry) {
    Load(kScripts);
    ASSERT_TRUE(Run("SCPT", Script_Load));
    ASSERT_TRUE(Script_Prepare());
    const CScript* inner = Script_Get(3);
    ASSERT_NE(inner->code, nullptr);
    ASSERT_NE(inner->code->code, nullptr);
    EXPECT_STREQ(inner->code->name, "zv_a_inner");
    // The inner label follows one exit.i of zv_a, a four-byte instruction, so the entry starts at
    // 4 within code it shares with zv_a.
    EXPECT_EQ(inner->code->startOffset, 4);
    EXPECT_EQ(inner->code->code->words, Script_Get(0)->code->code->words);
    EXPECT_TRUE(s_reports.empty());
}

TEST_F(Scripts, WithoutCompiledCodeScriptsCannotBePrepared) {
    // The record is laid out by hand, a name followed by source text, because this package has no
    // CODE chunk to refer to.
    Load(R"pkg(
GEN8
end
STRG
end
RAW SCPT
    u32 1
    offset record
    label record
    str broken
    str "show_message(1)"
end
)pkg");
    // Loading still succeeds and keeps the text; only the prepare step fails, with a single fatal
    // report that names the script.
    ASSERT_TRUE(Run("SCPT", Script_Load));
    EXPECT_STREQ(Script_GetText(Script_Get(0)), "show_message(1)");
    EXPECT_FALSE(Script_Prepare());
    ASSERT_EQ(s_reports.size(), 1u);
    EXPECT_EQ(s_reports[0].text, "COMPILATION ERROR in Script: broken\n");
    EXPECT_TRUE(s_reports[0].fatal);
}

}  // namespace
