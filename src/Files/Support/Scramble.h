// The byte substitution that hides stored script text. Whatever scrambles text (a package
// writer) and whatever unscrambles it (CStream::Scramble) must build the same tables, so the
// whole rule lives here, header-only and free of runner dependencies, ready to be shared.
#pragma once
#include <cstdint>

// The seed the script-text reader unscrambles with.
constexpr int32_t kScriptTextScrambleSeed = 0x2B7E1516;

// Exchanges of neighbouring permutation entries per table build. Enough that every entry moves
// many times whatever the step.
constexpr int32_t kScrambleExchanges = 4096;

// Swap positions run over 0..254 so that a swapped pair (p, p + 1) always lies in the table.
constexpr uint32_t kScramblePositions = 255;

struct ScrambleTables {
    uint8_t forward[256];  // scrambled = forward[plain]
    uint8_t inverse[256];  // plain = inverse[scrambled]
};

// The step is never 0 (each exchange moves on) and never a multiple of 255 (it would stay put);
// the start takes the seed's other bits.
constexpr uint32_t Scramble_Step(int32_t seed) {
    return 1 + static_cast<uint32_t>(seed) % (kScramblePositions - 1);
}
constexpr uint32_t Scramble_Start(int32_t seed) {
    return (static_cast<uint32_t>(seed) / (kScramblePositions - 1)) % kScramblePositions;
}

constexpr ScrambleTables Scramble_BuildTables(int32_t seed) {
    ScrambleTables t{};
    for (int i = 0; i < 256; ++i) t.forward[i] = static_cast<uint8_t>(i);
    const uint32_t step = Scramble_Step(seed);
    uint32_t at = Scramble_Start(seed);
    for (int32_t n = 0; n < kScrambleExchanges; ++n) {
        const uint8_t held = t.forward[at];
        t.forward[at] = t.forward[at + 1];
        t.forward[at + 1] = held;
        at = (at + step) % kScramblePositions;
    }
    for (int i = 0; i < 256; ++i) t.inverse[t.forward[i]] = static_cast<uint8_t>(i);
    return t;
}
