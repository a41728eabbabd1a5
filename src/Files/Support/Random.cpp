/*
 * Fills sixteen state words from a seed and turns them into 32-bit values, which the integer and
 * real draws scale. The draws advance one shared state, except Random_Int(0), which returns
 * without a step. Reseeding replaces the words but hands the mask on, so a choice made with
 * Random_UseOldVersion outlives it.
 */
#include "Files/Support/Random.h"

namespace {

// The seeding sequence: the C library's classic linear congruential step.
constexpr uint32_t kLcgMultiplier = 214013u;
constexpr uint32_t kLcgIncrement = 2531011u;

struct Generator {
    uint32_t state[kRandomStateWords];
    uint32_t index;
    int32_t seed;
    uint32_t mask;
};

constexpr Generator Seeded(int32_t seed, uint32_t mask) {
    Generator g{};
    uint32_t x = static_cast<uint32_t>(seed);
    // Each stored word is also the input of the next step, so the shift and mask shape the whole
    // sequence: seed 0 gives 2531011 >> 16 = 38, then 162.
    for (uint32_t& word : g.state) {
        x = x * kLcgMultiplier + kLcgIncrement;
        // The shift is arithmetic: a negative intermediate keeps bits 16..30 set after the mask.
        x = static_cast<uint32_t>(static_cast<int32_t>(x) >> 16) & 0x7FFFFFFFu;
        word = x;
    }
    g.index = 0;
    g.seed = seed;
    g.mask = mask;
    return g;
}

// Seeded with 0 before anything runs; constant-initialised, so no start-up order matters.
constinit Generator s_random = Seeded(0, kRandomMask);

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
    s_random = Seeded(seed, s_random.mask);
    return seed;
}

int32_t Random_GetSeed() { return s_random.seed; }

uint32_t Random_Next() {
    uint32_t* const state = s_random.state;
    uint32_t& index = s_random.index;
    uint32_t a = state[index];
    uint32_t c = state[(index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(index + 9) & 15];
    c ^= c >> 11;
    a = state[index] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & s_random.mask);
    // Adding 15 modulo 16 steps one word back, from 0 to 15.
    index = (index + 15) & 15;
    a = state[index];
    state[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return state[index];
}

uint32_t Random_Int(int32_t n) {
    if (n == 0) return 0;
    // Negating in unsigned arithmetic avoids overflow for INT32_MIN; -5 gives 5, hence results 0
    // to 4.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_Next() % magnitude;
}

double Random_Real(double x) {
    constexpr double kTwoToMinus32 = 2.3283064365386963e-10;
    return static_cast<double>(Random_Next()) * kTwoToMinus32 * x;
}

uint32_t Random_UseOldVersion(bool old) {
    s_random.mask = old ? kRandomOldMask : kRandomMask;
    return s_random.mask;
}

RandomState Random_GetState() {
    RandomState r{};
    for (int i = 0; i < kRandomStateWords; ++i) r.words[i] = s_random.state[i];
    r.index = static_cast<int32_t>(s_random.index);
    return r;
}
