/*
 * Checks that the random generator reproduces the C run time's numbers for a given seed.
 */
#include <gtest/gtest.h>

#include "Files/Support/CrtRandom.h"

namespace {

// The run time's well-known sequences: seed 1 starts 41, 18467, 6334, 26500, 19169.
TEST(CrtRandom, MatchesTheRunTimesSequences) {
    CRT_Srand(1);
    const int32_t fromOne[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t expected : fromOne) EXPECT_EQ(CRT_Rand(), expected);

    CRT_Srand(kCrtRandomGameSeed);
    const int32_t first = CRT_Rand();
    const int32_t second = CRT_Rand();
    // Seeding again must restart the sequence, with no state left from earlier draws.
    CRT_Srand(kCrtRandomGameSeed);
    EXPECT_EQ(CRT_Rand(), first);
    EXPECT_EQ(CRT_Rand(), second);
}

}  // namespace
