// Physical keys as the runner's key codes: the code every key reports, and for the modifier keys
// the sided code (left or right) that follows it.
#pragma once
#include <SDL_scancode.h>

#include <cstdint>

struct KeyCode {
    int32_t code;   // 0: a key the runner does not know
    int32_t sided;  // 0: none
};

constexpr int32_t kVkReturn = 0x0D;

KeyCode Key_FromScancode(SDL_Scancode scancode);
