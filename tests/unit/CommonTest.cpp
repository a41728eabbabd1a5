/*
 * Checks the narrowing of 16-bit text to bytes, including who frees the result, and that the dummy
 * console accepts output without printing it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Support/Common.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(Common, WideToCharKeepsTheLowByteOfEachUnit) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"", ""},
        {u"game.win", "game.win"},
        {{0x0041, 0x00E9}, "\x41\xE9"},
        {{0x263A}, "\x3A"},
        {{0x0100, 0x0161}, std::string("\x00\x61", 2)},  // a unit whose low byte is 0 ends the text early
    };
    for (const Case& c : cases) {
        char* narrow = Common_WideToChar(c.wide.c_str());
        ASSERT_NE(narrow, nullptr);
        // Built from the expected length, not up to the first zero, so the 0x61 behind the zero
        // byte of U+0100 is compared as well.
        EXPECT_EQ(std::string(narrow, c.wide.size()), c.narrow);
        EXPECT_EQ(narrow[c.wide.size()], '\0');
        MemoryManager::Free(narrow);
    }
    // Null input still yields an allocated empty string, which the caller frees like any other
    // result.
    char* none = Common_WideToChar(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    MemoryManager::Free(none);
}

TEST(Common, DummyConsoleLeavesNoTrace) {
    DummyConsole console;
    tagIConsole& asInterface = console;
    EXPECT_TRUE(asInterface.IsActive(0, 0));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) asInterface.Output("line %d %s\n", i, "text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
