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
constexpr int32_t kVkShift = 0x10;
constexpr int32_t kVkSpace = 0x20;
constexpr int32_t kVkF4 = 0x73;

KeyCode Key_FromScancode(SDL_Scancode scancode);
// Whether the key on that scancode reports code, plainly or as its sided code.
bool Key_IsOnScancode(int32_t code, SDL_Scancode scancode);
// The control unit a press of the key types (backspace 8, tab 9, return 13, escape 27), else 0.
uint16_t Key_ControlUnit(int32_t code);
// The unit a synthesised press of the key types: the control units, letters (capital when
// shifted), digits and space; 0 for every other key.
uint16_t Key_TypedUnit(int32_t code, bool shifted);
