// The window's keyboard, mouse, wheel and text events, reported through the callbacks the runner
// installs with the runner's key codes, mouse buttons and 16-bit text units. The window loop's
// hand-over of SDL events is in InputIntakeEvent.h, so this header passes none of SDL on.
#pragma once
#include <cstdint>

// Mouse buttons as the intake reports them.
enum : int32_t {
    kIntakeMouseLeft = 1,
    kIntakeMouseRight = 2,
    kIntakeMouseMiddle = 3,
};

// Where input goes. Positions are client pixels. Every member may be null (the input is dropped).
struct InputEvents {
    void (*keyDown)(int32_t code, bool repeat);
    void (*keyUp)(int32_t code);
    void (*character)(uint16_t unit);  // one UTF-16 unit of typed text, control units included
    void (*mouseDown)(int32_t button, int32_t x, int32_t y);
    void (*mouseUp)(int32_t button, int32_t x, int32_t y);
    void (*mouseMove)(int32_t x, int32_t y);
    void (*wheelUp)();
    void (*wheelDown)();
    bool (*keyHeld)(int32_t code);  // whether the input layer holds the key down
    void (*altEnter)();             // Alt+Return pressed (the fullscreen switch)
    // Touches by finger id, in client pixels.
    void (*touchDown)(int64_t finger, int32_t x, int32_t y);
    void (*touchMove)(int64_t finger, int32_t x, int32_t y);
    void (*touchUp)(int64_t finger, int32_t x, int32_t y);
    void (*devicesChanged)();  // a game controller or joystick arrived or left
    // Alt+F4 pressed (the close keys), after the key itself was reported.
    void (*altF4)();
};
void InputIntake_SetEvents(const InputEvents& events);

// Mouse buttons held inside the window: while any is, the window keeps the mouse. A closed window
// holds none.
int32_t InputIntake_MouseCaptureCount();
void InputIntake_ForgetCapture();

// The event type that carries synthesised key presses and releases (registered on first use).
uint32_t InputIntake_SynthesisedKeyEvent();
