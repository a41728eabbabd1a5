/*
 * Checks the text helpers with plain memory and no device: the growing text buffer, Base64 in both
 * directions, the conversion of # to line breaks and the machine's byte order. Each test makes its
 * own data, so they can run in any order. The table tests pass each row through the same checks
 * and print its text on failure, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/TextBuffer.h"
#include "Platform/ByteOrder.h"

namespace {

TEST(TextBuffer, AppendsKeepEveryCharacter) {
    CTextBuffer buffer;
    // A new buffer owns no memory; the first append makes some even for empty text, so Data is
    // then a real empty string.
    EXPECT_EQ(buffer.Data(), nullptr);
    buffer.AppendFormat("%s", "");
    EXPECT_STREQ(buffer.Data(), "");
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        buffer.AppendFormat("line %d: %s\n", i, std::string(i % 37, 'x').c_str());
        expected += "line " + std::to_string(i) + ": " + std::string(i % 37, 'x') + "\n";
    }
    EXPECT_EQ(buffer.Data(), expected);
    EXPECT_EQ(buffer.Length(), static_cast<int32_t>(expected.size()));
    // Strictly less, because the closing NUL needs a byte that Length does not count.
    EXPECT_LT(buffer.Length(), buffer.Capacity());
}

TEST(TextBuffer, TextsAroundTheFreeRoomKeepEveryCharacter) {
    for (int delta = -2; delta <= 2; ++delta) {
        CTextBuffer buffer;
        buffer.AppendFormat("%s", "seed");
        // The characters that still fit beside the closing NUL. A delta of 0 fills the buffer
        // exactly and 1 is the first text that forces a growth.
        const int free = buffer.Capacity() - buffer.Length() - 1;
        const std::string text(static_cast<size_t>(free + delta), 'q');
        buffer.AppendFormat("%s", text.c_str());
        EXPECT_EQ(buffer.Data(), "seed" + text) << delta;
        EXPECT_EQ(buffer.Length(), 4 + free + delta);
    }
}

TEST(TextBuffer, AGrowthThatCannotHappenKeepsTheText) {
    CTextBuffer buffer;
    buffer.AppendFormat("%d-%s", 12, "ab");
    const int32_t capacity = buffer.Capacity();
    EXPECT_FALSE(buffer.Grow(INT32_MAX));
    EXPECT_STREQ(buffer.Data(), "12-ab");
    EXPECT_EQ(buffer.Capacity(), capacity);

    // Detach hands the memory to the caller, who releases it with std::free, and leaves the buffer
    // empty.
    char* text = buffer.Detach();
    EXPECT_STREQ(text, "12-ab");
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0);
    std::free(text);
}

std::string Encode(const std::string& bytes) {
    // The size has to include the closing NUL, since the result is turned into a string by looking
    // for it.
    std::vector<char> out(Base64_EncodedBytes(bytes.size()));
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    return out.data();
}

TEST(Base64, EncodeAndDecodeWithFill) {
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text) << c.text;
        // Filled with 0xAA so that a 0 after the decoded bytes proves the terminator was written
        // and not just left there.
        std::vector<uint8_t> out(Base64_DecodeCapacity(std::strlen(c.text)), 0xAA);
        const int32_t n = Base64_Decode(c.text, static_cast<int32_t>(out.size()), out.data(), true);
        EXPECT_EQ(n, static_cast<int32_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0) << c.text;
    }
}

TEST(Base64, DecodeStopsAndRespectsCapacity) {
    struct Case {
        const char* text;
        int32_t capacity;
        bool terminate;
        std::string bytes;
        bool nulAfter;
    } cases[] = {
        {"Zm9v YmFy", 16, true, "foo", true},   // a space ends the text
        {"Zm9v\nYmFy", 16, true, "foo", true},  // so does a line break
        {"Zm9vY", 16, true, "foo", true},       // a single leftover character gives nothing
        {"Zm9vYmFy", 4, true, "foo", false},    // capacity 4: three bytes, no NUL
        {"Zm9vYmFy", 16, false, "foobar", false},
        {"Zm=9v", 16, true, "f", true},         // the first "=" ends the text
        {"", 1, true, "", false},               // no room even for the NUL
        {"Zg==", 0, true, "", false},
    };
    for (const Case& c : cases) {
        // Larger than every capacity in the table, so a byte written past the stated capacity
        // lands in owned memory and shows up at out[n].
        std::vector<uint8_t> out(20, 0xAA);
        const int32_t n = Base64_Decode(c.text, c.capacity, out.data(), c.terminate);
        EXPECT_EQ(n, static_cast<int32_t>(c.bytes.size())) << c.text << "/" << c.capacity;
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes) << c.text;
        EXPECT_EQ(out[n], c.nulAfter ? 0 : 0xAA) << c.text << "/" << c.capacity;
    }
}

TEST(HashNewlines, OlderGamesOnly) {
    struct Case {
        const char* text;
        bool version2;
        const char* result;
        // Counts characters, not bytes: the text with the accented letter and the euro sign is 9
        // bytes of UTF-8 after conversion but 6 characters.
        int32_t count;
    } cases[] = {
        {"one#two", false, "one\ntwo", 7},
        {"5\\#3", false, "5#3", 3},
        {"#\\#", false, "\n#", 2},
        {"\\##", false, "#\n", 2},
        {"caf\xC3\xA9#\xE2\x82\xAC", false, "caf\xC3\xA9\n\xE2\x82\xAC", 6},
        {"one#two", true, "one#two", 7},
        {"caf\xC3\xA9", true, "caf\xC3\xA9", 4},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Converts in place and can shorten the text, as "5\#3" goes from 4 bytes to 3. The
        // std::string keeps its old size, so the result is compared up to the NUL.
        EXPECT_EQ(Support_ConvertHashNewlines(text.data(), c.version2), c.count) << c.text;
        EXPECT_STREQ(text.c_str(), c.result) << c.text;
    }
    EXPECT_EQ(Support_ConvertHashNewlines(nullptr, false), 0);
}

TEST(ByteOrder, LittleEndianMachine) { EXPECT_FALSE(Support_IsBigEndian()); }

}  // namespace
