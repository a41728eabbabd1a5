// The running-key scrambler that hides a skeleton sprite's JSON and atlas text in a package.
// Each byte has the key added (mod 256); the key starts at kRunningKeyStart and steps after every
// byte as key = key x 31 + 7 (mod 256). Each text starts from the first key afresh. The package
// writer scrambles, the sprite loader restores; both use this header and nothing else. (Script
// text uses the table scrambler of Scramble.h instead.)
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t kRunningKeyStart = 0x5A;

constexpr uint8_t RunningKey_Next(uint8_t key) { return static_cast<uint8_t>(key * 31u + 7u); }

inline void RunningKey_Scramble(uint8_t* bytes, size_t count) {
    uint8_t key = kRunningKeyStart;
    for (size_t i = 0; i < count; ++i, key = RunningKey_Next(key)) bytes[i] = static_cast<uint8_t>(bytes[i] + key);
}

inline void RunningKey_Restore(uint8_t* bytes, size_t count) {
    uint8_t key = kRunningKeyStart;
    for (size_t i = 0; i < count; ++i, key = RunningKey_Next(key)) bytes[i] = static_cast<uint8_t>(bytes[i] - key);
}
