// The live input devices behind the window system's door: the key and button state at this moment
// (not the per-step state of the input layer), Num Lock, synthesised key events, the system cursor,
// and the two joysticks of the legacy joystick built-ins.
#pragma once
#include <cstdint>
#include <string>

// Whether the key or mouse button of that code (1 left, 2 right, 4 middle) is down right now,
// keys synthesised by InputDevice_SynthesiseKey included. Any code is accepted.
bool InputDevice_KeyDownNow(int32_t code);

bool InputDevice_NumLockOn();
// Flips the window system's Num Lock state, as a press and release of the key would.
void InputDevice_ToggleNumLock();

// Queues a key event as if the key had been pressed or released: the window's event intake turns
// it into key input (and, for a press, the unit the key types) at the next message drain.
void InputDevice_SynthesiseKey(int32_t code, bool down);
// Forgets the keys synthesised as held.
void InputDevice_ResetSynthesisedKeys();

// The system cursor in screen pixels.
void InputDevice_GetCursorScreenPosition(int32_t& x, int32_t& y);

// A joystick as the legacy built-ins see it: raw axes 0..65535 (centre 32768), the first 32
// buttons as bits, and the hat in hundredths of a degree (kJoystickPovCentred when centred).
constexpr int32_t kJoystickAxes = 6;  // x, y, z, r, u, v
constexpr uint32_t kJoystickPovCentred = 0xFFFF;
struct JoystickCaps {
    std::string name;
    int32_t axes = 0;
    int32_t buttons = 0;
    bool anyCapability = false;  // more than two axes, or a hat
};
struct JoystickPosition {
    uint32_t axis[kJoystickAxes] = {};
    uint32_t buttons = 0;
    uint32_t pov = kJoystickPovCentred;
};
// Joystick 0 or 1 of the system; false when it is not there.
bool Joystick_GetCaps(int32_t index, JoystickCaps& caps);
bool Joystick_GetPosition(int32_t index, JoystickPosition& position);
void Joystick_Shutdown();
