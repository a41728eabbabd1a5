/*
 * Checks the CRC-32 of strings and buffers against known values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Crc32.h"

namespace {

// The usual final inversion is left out: "123456789" commonly gives 0xCBF43926, and here its
// complement, 0x340BC6D9.
TEST(Crc32, CheckValuesAreTheComplementsOfTheUsualOnes) {
    Crc32_BuildTable();
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},
        {"123456789", 0x340BC6D9u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Crc32_String(c.text), c.crc);
        EXPECT_EQ(Crc32_Buffer(c.text, static_cast<int32_t>(std::strlen(c.text))), c.crc);
    }
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("abc", 0), 0xFFFFFFFFu);
    // A zero or negative length reads nothing and gives the empty value.
    EXPECT_EQ(Crc32_Buffer("abc", -5), 0xFFFFFFFFu);
}

TEST(Crc32, BuffersHashEveryByteIncludingZeros) {
    const unsigned char withZero[] = {'a', 0, 'b'};
    // Stopping at the zero byte would make both hashes that of "a".
    EXPECT_NE(Crc32_Buffer(withZero, 3), Crc32_Buffer(withZero, 1));
    EXPECT_EQ(Crc32_Buffer(withZero, 1), Crc32_String("a"));
}

}  // namespace
