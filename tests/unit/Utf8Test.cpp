/*
 * Checks the UTF-8 helpers that write, read, count, compare and search code points, mostly over
 * tables of literal byte strings. Where the end of the text matters, Exact first copies it into a
 * heap block with no spare byte. The reading helpers are judged on both the value returned and how
 * far the cursor moved. The expected decoder is lenient: the lead byte alone picks the form,
 * missing bytes count as zero bits, and the cursor stays on the terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Utf8.h"

namespace {

// A heap copy of exactly the given bytes plus the terminator, so that the sanitizer catches any
// read beyond it.
std::unique_ptr<char[]> Exact(const std::string& bytes) {
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.c_str(), bytes.size() + 1);
    return copy;
}

// The cases sit on the edges of the forms: 0x7F is the last single byte, 0x80 and 0x7FF bound two
// bytes, 0x800 and 0xFFFF three. 0x20AC splits into the bits 0010, 000010 and 101100, giving E2 82
// AC.
TEST(Utf8, FormsOfOneToThreeBytesRoundTrip) {
    struct Case {
        uint16_t cp;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        char out[4] = {};
        char* cursor = out;
        Utf8Put(cursor, c.cp);
        EXPECT_EQ(std::string(out, cursor - out), c.bytes);
        EXPECT_EQ(Utf8CharLength(c.cp), static_cast<int32_t>(c.bytes.size()));

        auto text = Exact(c.bytes);
        const char* read = text.get();
        // Utf8At must leave the cursor alone, or the Utf8Next after it would not return the same
        // code point.
        EXPECT_EQ(Utf8At(read), c.cp);
        EXPECT_EQ(Utf8Next(read), c.cp);
        EXPECT_EQ(read - text.get(), static_cast<ptrdiff_t>(c.bytes.size()));
        EXPECT_EQ(Utf8Next(read), 0) << "the terminator";
        EXPECT_EQ(read - text.get(), static_cast<ptrdiff_t>(c.bytes.size())) << "stays on the terminator";
    }
}

// The payload bits are joined unchecked: 0x90 keeps 0x10, shifted by six to 0x400, and 0x81 adds
// 1, giving 0x401.
TEST(Utf8, LeadBytesAreTakenByBitFiveWithoutValidation) {
    struct Case {
        std::string bytes;
        uint16_t cp;
        int32_t length;
    } cases[] = {
        {"\x90\x81", 0x401, 2},      // a continuation byte as lead, bit 5 clear: two bytes
        {"\xA0\x81\x82", 0x042, 3},  // bit 5 set: three bytes, lead bits 0x0
        {"\xC3\x29", 0xE9, 2},     // only the low six bits of the second byte count, whatever its tag
    };
    for (const Case& c : cases) {
        auto text = Exact(c.bytes);
        const char* cursor = text.get();
        EXPECT_EQ(Utf8Next(cursor), c.cp) << c.bytes;
        EXPECT_EQ(cursor - text.get(), c.length);
    }
}

// A lead byte whose form the terminator cuts short: every helper stops at the terminator.
TEST(Utf8, CutShortFormsStopAtTheTerminator) {
    struct Case {
        std::string bytes;
        uint16_t cp;    // the bits present, the missing ones zero
        int32_t taken;  // bytes before the terminator
    } cases[] = {
        {"\xC3", 0xC0, 1},
        {"\xE2", 0x2000, 1},
        {"\xE2\x82", 0x2080, 2},
        {"ab\xE2\x82", 0x2080, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto text = Exact(c.bytes);
        // Start at the cut lead byte: for "ab" followed by E2 82, that is offset 4 - 2 = 2.
        const char* cursor = text.get() + c.bytes.size() - c.taken;
        EXPECT_EQ(Utf8Next(cursor), c.cp);
        EXPECT_EQ(*cursor, '\0');
        // The cut form still counts as one code point, so that same text has 4 - 2 + 1 = 3.
        EXPECT_EQ(Utf8Length(text.get()), static_cast<int32_t>(c.bytes.size()) - c.taken + 1);
        EXPECT_EQ(Utf8Compare(text.get(), text.get()), 0);
        EXPECT_EQ(Utf8CompareNoCase(text.get(), text.get()), 0);
        // The limit of 10 exceeds the length of these texts, so the terminator has to end the
        // walk, not the count.
        EXPECT_EQ(Utf8CompareN(text.get(), text.get(), 10), 0);
        EXPECT_EQ(Utf8FindLastOf(text.get(), '/', '\\'), nullptr);
    }
}

TEST(Utf8, ExplicitLengthsBoundTheWalk) {
    const char bytes[] = {'a', '\xE2', '\x82', '\xAC', 'b'};  // no terminator
    const char* cursor = bytes;
    // The end at bytes + 3 leaves out 0xAC, so the second read has only two of its three bytes.
    EXPECT_EQ(Utf8Next(cursor, bytes + 3), 'a');
    EXPECT_EQ(Utf8Next(cursor, bytes + 3), 0x2080) << "cut short by the end";
    EXPECT_EQ(cursor, bytes + 3);
    EXPECT_EQ(Utf8Next(cursor, bytes + 3), 0);
    EXPECT_EQ(cursor, bytes + 3);
    EXPECT_EQ(Utf8Length(bytes, 5), 3);
    EXPECT_EQ(Utf8Length(bytes, 2), 2);
    EXPECT_EQ(Utf8Length(bytes, 0), 0);
}

// Some literals are split before "b" because a hex escape would otherwise swallow the letter as
// another digit. 0xF0 has bit 5 set, so it takes three bytes; the leftover 0x80 counts as a second
// code point.
TEST(Utf8, LengthCountsCodePoints) {
    struct Case {
        const char* text;
        int32_t length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},
        {"a\xE2\x82\xAC" "b", 3},
        {"\xF0\x9F\x98\x80", 2},  // four-byte forms are outside the range: a 3-byte step, then a stray byte
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
    EXPECT_EQ(Utf8Length(nullptr), 0);
}

// The result is a's code point minus b's where they first differ, with the terminator as 0: "a"
// against "ab" gives 0 - 'b'. '[' and '{' lie 0x20 apart like a letter's two cases, yet must not
// fold.
TEST(Utf8, ComparesGiveTheFirstDifference) {
    struct Case {
        const char* a;
        const char* b;
        int32_t compare;
        int32_t noCase;
    } cases[] = {
        {"", "", 0, 0},
        {"a", "ab", -'b', -'b'},
        {"ab", "a", 'b', 'b'},
        {"abc", "abc", 0, 0},
        {"ABC", "abc", 'A' - 'a', 0},
        {"ABC", "abd", 'A' - 'a', 'C' - 'd'},  // the raw code points where the walk stopped
        {"\xC3\xA9", "e", 0xE9 - 'e', 0xE9 - 'e'},
        {"\xC3\x89", "\xC3\xA9", 0xC9 - 0xE9, 0xC9 - 0xE9},  // only ASCII letters fold
        {"x\xE2\x82\xAC", "x\xE2\x82\xAD", -1, -1},
        {"[", "{", '[' - '{', '[' - '{'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(Utf8Compare(c.a, c.b), c.compare);
        EXPECT_EQ(Utf8CompareNoCase(c.a, c.b), c.noCase);
    }
    EXPECT_EQ(Utf8Compare(nullptr, ""), 0);
    EXPECT_LT(Utf8Compare(nullptr, "a"), 0);
}

TEST(Utf8, CompareNLooksAtMostNCodePoints) {
    struct Case {
        const char* a;
        const char* b;
        int32_t n;
        int32_t result;
    } cases[] = {
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abd", 0, 0},
        {"abc", "xyz", -1, 0},
        {"ab", "ab", 5, 0},
        {"ab", "abc", 5, -'c'},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b", 1, 0},
        {"ab", "abc", 2, 0},  // n = Utf8Length(a): a is a prefix of b
        {"abc", "ab", 3, 'c'},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8CompareN(c.a, c.b, c.n), c.result) << c.a << " " << c.b << " " << c.n;
}

// Offsets are in bytes. In C4 80 6F, a search that began at 0x80 would take it as a lead byte and
// decode 80 6F as 0x2F, a false '/', so matches must come from a walk along whole code points.
TEST(Utf8, FindLastOfPointsAtTheLastMatchingCodePoint) {
    struct Case {
        const char* text;
        char c1, c2;
        int32_t offset;  // -1: none
    } cases[] = {
        {"dir\\sub/file", '\\', '/', 7},
        {"dir/sub\\file", '\\', '/', 7},
        {"a.b.c", '.', '.', 3},
        {"\xE2\x82\xAC.\xC3\xA9", '.', '.', 3},
        {"\xC4\x80o", '/', '\\', -1},
        {"", '.', '.', -1},
        {"/", '/', '/', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = Exact(c.text);
        const char* found = Utf8FindLastOf(static_cast<const char*>(text.get()), c.c1, c.c2);
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, text.get() + c.offset);
    }
    EXPECT_EQ(Utf8FindLastOf(static_cast<const char*>(nullptr), '.', '.'), nullptr);
}

}  // namespace
