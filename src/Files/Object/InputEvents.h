// The keyboard and mouse passes of a step: the input state of the step becomes keyboard, key
// press, key release and mouse events on the instances whose objects have handlers for them; the
// gesture and joystick recognisers (IO) hand their events over here, where the world performs them.
#pragma once
#include <cstdint>

// The keyboard pass: every key held, pressed or released, then the any-key / no-key events.
void HandleKeyboard();
// The mouse pass: buttons held, pressed and released, mouse enter and leave, then the wheel.
void HandleMouse();

// The touch gestures of the step (IO/Gesture.h), found on and performed on the world's instances.
void Input_UpdateGestures();
// The legacy joystick events of the step (IO/Gamepad.h), performed on the world's instances.
void Input_UpdateJoysticks();

// Event (type, key) on the instances of every object listed for it.
void Input_PerformKeyboard(int32_t key);
void Input_PerformKeyPress(int32_t key);
void Input_PerformKeyRelease(int32_t key);
// Mouse event (6, subtype) wherever the mouse is; the joystick pass uses it too.
void Input_PerformMouseGlobal(int32_t subtype);
// Mouse event (6, subtype) only on instances whose mask holds the pass's mouse position.
void Input_PerformMouseLocal(int32_t subtype);
// Tests every instance with a mouse enter or leave handler once, then performs enter on those
// that just came under the mouse and leave on those it just left.
void Input_UpdateMouseEnterLeave();

// The room position of the mouse as the last mouse pass read it, and the one before.
struct InputPassMouse {
    int32_t x = 0;
    int32_t y = 0;
    int32_t previousX = 0;
    int32_t previousY = 0;
};
const InputPassMouse& Input_PassMouse();
