#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Support/Random.h"

namespace {

// Restores the process-wide generator after each test: other tests rely on its sequence.
class RandomTest : public ::testing::Test {
protected:
    void TearDown() override {
        Random_UseOldVersion(false);
        Random_SetSeed(0);
    }
};

std::vector<uint32_t> Words(const RandomState& s) { return std::vector<uint32_t>(s.words, s.words + kRandomStateWords); }

TEST_F(RandomTest, SeedingFillsTheStateThroughTheCongruentialSequence) {
    struct Case {
        int32_t seed;
        std::vector<uint32_t> words;
    } cases[] = {
        {0, {38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140, 2147451039, 2147475503, 6208, 20311, 829, 2745}},
        // Negative intermediates keep bits 16..30 after the arithmetic shift.
        {-1, {35, 152, 534, 1782, 5857, 19165, 2147480735, 23293, 10567, 2147452657, 2147480787, 23463, 11122,
              2147454470, 3059, 10028}},
        {123456789, {2147464139, 2147452746, 2147481077, 24410, 14215, 2147464570, 2147454153, 2024, 6648, 21748, 5522,
                     18071, 2147477162, 11626, 2147456116, 8434}},
    };
    for (const Case& c : cases) {
        Random_Next();  // the index must restart too
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        EXPECT_EQ(Random_GetSeed(), c.seed);
        const RandomState state = Random_GetState();
        EXPECT_EQ(Words(state), c.words) << c.seed;
        EXPECT_EQ(state.index, 0);
    }
}

TEST_F(RandomTest, RecordedSequences) {
    struct Case {
        int32_t seed;
        std::vector<uint32_t> values;
    } cases[] = {
        {0, {3451936207u, 4135062255u, 1095073265u, 2780593969u, 3765700327u, 2312216226u, 824541454u, 1765587773u}},
        {123456789, {3397713636u, 1232730239u, 866434858u, 3343920954u}},
    };
    for (const Case& c : cases) {
        for (bool old : {false, true}) {
            // The two masks differ in bit 2 only, which a << 5 never has: the same sequence.
            EXPECT_EQ(Random_UseOldVersion(old), old ? kRandomOldMask : kRandomMask);
            Random_SetSeed(c.seed);
            std::vector<uint32_t> got;
            for (size_t i = 0; i < c.values.size(); ++i) got.push_back(Random_Next());
            EXPECT_EQ(got, c.values) << c.seed << (old ? " old" : "");
        }
    }
}

TEST_F(RandomTest, RangesOfIntAndReal) {
    Random_SetSeed(99);
    bool seen[6] = {};
    for (int i = 0; i < 2000; ++i) {
        const double r = Random_Real(1.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        const uint32_t n = Random_Int(-6);
        ASSERT_LT(n, 6u);
        seen[n] = true;
        EXPECT_LT(Random_Int(INT32_MIN), 0x80000000u);
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_EQ(Random_Int(0), 0u);  // guarded rather than dividing by zero

    // Random_Real scales the 32-bit value by 2^-32 exactly.
    Random_SetSeed(0);
    EXPECT_EQ(Random_Real(1.0), 3451936207.0 / 4294967296.0);
}

}  // namespace
