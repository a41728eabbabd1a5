#include "Files/Support/CrtRandom.h"

namespace {
uint32_t s_state = 1;  // the run time's state before any seeding
}

void CRT_Srand(uint32_t seed) { s_state = seed; }

int32_t CRT_Rand() {
    s_state = s_state * 214013u + 2531011u;  // unsigned: wraps modulo 2^32 as intended
    return static_cast<int32_t>((s_state >> 16) & kCrtRandMax);
}
