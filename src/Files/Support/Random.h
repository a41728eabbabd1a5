// The engine's pseudo-random generator: WELL512a over 16 words, seeded through a linear
// congruential sequence. One process-wide instance serves every script-visible source of chance;
// it is independent of the C library's generator. It starts as if seeded with 0, so a run that
// never reseeds always produces the same sequence. Main thread only.
#pragma once
#include <cstdint>

// The output step's tempering mask, and the one older games ran with (they differ in bit 2 only).
constexpr uint32_t kRandomMask = 0xDA442D24u;
constexpr uint32_t kRandomOldMask = 0xDA442D20u;
constexpr int kRandomStateWords = 16;

// Stores the seed, refills the state and restarts at word 0; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The seed last given (random_get_seed).
int32_t Random_GetSeed();
// The next 32-bit value.
uint32_t Random_Next();
// 0 .. |n| - 1 (|INT32_MIN| is 2^31); 0 for n = 0.
uint32_t Random_Int(int32_t n);
// Random_Next * 2^-32 * x: within [0, x) for x > 0.
double Random_Real(double x);
// Picks the older mask when old is true; returns the mask now in use.
uint32_t Random_UseOldVersion(bool old);

// A copy of the state words and the current word's index, for tests and saved state.
struct RandomState {
    uint32_t words[kRandomStateWords];
    int32_t index;
};
RandomState Random_GetState();
