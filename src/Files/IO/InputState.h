// The visible keyboard and mouse state that scripts read, as one record: the input layer merges
// into it once per step and the recorder writes and reads it as the frames of a recording.
#pragma once
#include <cstdint>

#include "Files/IO/Input.h"

struct InputVisibleState {
    uint16_t lastChar;
    uint16_t keyboardString[kKeyboardStringUnits + 1];  // zero-terminated
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keysDown[kKeyCount];
    uint8_t keysReleased[kKeyCount];
    uint8_t keysPressed[kKeyCount];
    int32_t lastButton[kMouseDevices];
    int32_t currentButton[kMouseDevices];
    // Device-major: device * 3 + (button - 1).
    uint8_t buttonsDown[kMouseDevices * kMouseButtons];
    uint8_t buttonsReleased[kMouseDevices * kMouseButtons];
    uint8_t buttonsPressed[kMouseDevices * kMouseButtons];
    uint8_t wheelUp[kMouseDevices];
    uint8_t wheelDown[kMouseDevices];
    int32_t cursorScreenX;
    int32_t cursorScreenY;
    int32_t mouseWindowX;
    int32_t mouseWindowY;
};

InputVisibleState& IO_Visible();
