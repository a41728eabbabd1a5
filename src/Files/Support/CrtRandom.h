// The C run-time's random generator as games knew it: a linear congruential generator seeded
// with 2101988 at game start and restart. Ours, so sequences are the same on every machine.
#pragma once
#include <cstdint>

constexpr uint32_t kCrtRandomGameSeed = 2101988;
constexpr int32_t kCrtRandMax = 0x7FFF;

void CRT_Srand(uint32_t seed);
// The next value, 0..kCrtRandMax: bits 16..30 of state = state * 214013 + 2531011.
int32_t CRT_Rand();
