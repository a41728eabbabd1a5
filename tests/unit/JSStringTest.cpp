// UTF-16 copies of script strings, the way back to UTF-8, the text buffer, and the character table
// generated from the Unicode database.
#include <gtest/gtest.h>

#include <string>

#include "Files/Javascript/JSString.h"
#include "Files/Support/UnicodeCharTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Checks that UTF-8 text turned into UTF-16 units counts, cuts and converts back as expected, that
// searching works on unit positions, that the text buffer grows under repeated appends, and that
// character lookups hold at the range ends. The string tests read their results through one
// helper, which has Substring fill a script value, copies the text out and only then releases the
// value.
std::string SubstringText(const C_UTF16String& s, int32_t start, int32_t n) {
    RValue out = RValue_MakeUndefined();
    s.Substring(&out, start, n);
    std::string text = RValue_GetStringText(&out);
    RValue_Release(&out);
    return text;
}

TEST(JSString, UnitsAndTheWayBack) {
    struct Case {
        const char* label;
        const char* utf8;
        int32_t units;
    } cases[] = {
        {"ASCII", "abc", 3},
        {"a Cyrillic letter is one unit", "a\xD0\x96", 2},
        {"an emoji is two units", "a\xF0\x9F\x98\x80", 3},
        {"0x7F, 0x7FF and 0xFFFF", "\x7F\xDF\xBF\xEF\xBF\xBF", 3},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        C_UTF16String s(c.utf8);
        EXPECT_EQ(s.count, c.units) << c.label;
        EXPECT_EQ(SubstringText(s, 0, s.count), c.utf8) << c.label;
    }
    // U+1F600 is stored as the units D83D DE00. Cutting between them encodes each half by itself,
    // so D83D gives ED A0 BD and DE00 gives ED B8 80.
    C_UTF16String emoji("\xF0\x9F\x98\x80z");
    EXPECT_EQ(SubstringText(emoji, 0, 1), "\xED\xA0\xBD") << "a lone high surrogate at the end: its own 3 bytes";
    EXPECT_EQ(SubstringText(emoji, 1, 2), "\xED\xB8\x80z");
    C_UTF16String sizes("\x7F\xDF\xBF\xEF\xBF\xBF");
    EXPECT_EQ(SubstringText(sizes, 0, 1).size(), 1u);
    EXPECT_EQ(SubstringText(sizes, 1, 1).size(), 2u);
    EXPECT_EQ(SubstringText(sizes, 2, 1).size(), 3u);
}

TEST(JSString, IndexOf) {
    C_UTF16String hay("abcab"), ab("ab"), empty(""), missing("x");
    EXPECT_EQ(hay.IndexOf(ab, 0), 0);
    // Starting at 1 skips the match at 0, and the answer is still counted from the start of the
    // string.
    EXPECT_EQ(hay.IndexOf(ab, 1), 3);
    EXPECT_EQ(hay.IndexOf(missing, 0), -1);
    EXPECT_EQ(hay.IndexOf(ab, 9), -1);
    C_UTF16String three("abc");
    EXPECT_EQ(three.IndexOf(empty, 5), 3) << "an empty pattern from past the end answers the count";
}

TEST(JSString, TextBuffer) {
    JSTextBuffer b;
    // Appending null allocates nothing, while appending an empty text leaves a terminated buffer
    // of length 0.
    b.Append(nullptr);
    EXPECT_EQ(b.data, nullptr);
    b.Append("");
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_STREQ(b.data, "");
    for (int i = 0; i < 100; ++i) b.Append("xy");
    EXPECT_EQ(b.length, 200);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "xy";
    EXPECT_EQ(std::string(b.data), expected);
    // Capacity has to exceed the length, because the terminator needs a place too.
    EXPECT_GT(b.capacity, b.length);
}

TEST(UnicodeCharTable, CategoriesMappingsAndWhiteSpace) {
    EXPECT_EQ(Unicode_Category('A'), kUcLu);
    EXPECT_EQ(Unicode_ToLower('A'), uint32_t('a'));
    EXPECT_EQ(Unicode_ToUpper(0x0436), 0x0416u);
    EXPECT_EQ(Unicode_Category(0x4E2D), kUcLo) << "inside a First/Last range";
    EXPECT_EQ(Unicode_Category(0xD800), kUcCs);
    EXPECT_EQ(Unicode_Category(0x10FFFF), kUcCn);
    // 0x110000 is one past the last code point, and the lookup must answer unassigned for it.
    EXPECT_EQ(Unicode_Category(0x110000), kUcCn);
    struct Case {
        uint32_t cp;
        bool white;
    } cases[] = {{0x20, true}, {0xA0, true}, {0x2028, true}, {0x2029, true}, {0x3000, true},
                 {0x11F03, true},  // Mc, new in Unicode 15.0
                 {'a', false}, {0x4E2D, false}, {0x110000, false}};
    for (const Case& c : cases) EXPECT_EQ(JS_IsWhiteSpace(c.cp), c.white) << std::hex << c.cp;
}

}  // namespace
