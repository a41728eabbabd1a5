#include "Files/IO/Input.h"

#include <cstring>

uint8_t g_CurrentInputState[kInputStateBytes];
uint8_t g_FrameInputState[kInputStateBytes];

namespace {

struct KeyboardState {
    uint8_t down[kKeyCount];
    uint8_t pressed[kKeyCount];
    uint8_t released[kKeyCount];
    int32_t currentKey;
    int32_t lastKey;
};

struct MouseDeviceState {
    uint8_t down[kMouseButtons];
    uint8_t pressed[kMouseButtons];
    uint8_t released[kMouseButtons];
    int32_t currentButton;
    int32_t lastButton;
    uint8_t wheelUp;
    uint8_t wheelDown;
};

struct Point {
    int32_t x;
    int32_t y;
};

KeyboardState s_keys;
KeyboardState s_pendingKeys;
int32_t s_pendingPreviousKey = 0;  // the pending current key before the latest key-down
int32_t s_keyMap[kKeyCount];
bool s_keyMapReady = false;

MouseDeviceState s_mouse[kMouseDevices];
MouseDeviceState s_pendingMouse;  // device 0: the only device window input reaches
Point s_devicePosition[kMouseDevices];
Point s_mouseWindowPosition;
Point s_pendingMousePosition;

// The first merge takes the visible state as its starting pending state (a saved game may have
// set it before any window input arrived).
bool s_firstMerge = true;

// Touch point 0 of the current input-state block mirrors the left button.
constexpr uint32_t kTouchDown = 0x80000003u;
constexpr size_t kTouchFlags = 0;
constexpr size_t kTouchX = 4;
constexpr size_t kTouchY = 8;
constexpr size_t kTouchCleared = 16;

void PutWord(size_t at, uint32_t value) { std::memcpy(g_CurrentInputState + at, &value, sizeof value); }

void WriteTouchPoint0(uint32_t flags, int32_t x, int32_t y) {
    PutWord(kTouchFlags, flags);
    PutWord(kTouchX, static_cast<uint32_t>(x));
    PutWord(kTouchY, static_cast<uint32_t>(y));
    PutWord(kTouchCleared, 0);
}

bool ValidKey(int32_t key) { return key >= 0 && key < kKeyCount; }
bool ValidButton(int32_t button, int32_t device) {
    return button >= 1 && button <= kMouseButtons && device >= 0 && device < kMouseDevices;
}

void EnsureKeyMap() {
    if (!s_keyMapReady) IO_ResetKeyMap();
}

// The incoming code after the key map; -1 when it maps outside the key range.
int32_t MapKey(int32_t code) {
    const int32_t mapped = IO_GetKeyMap(code);
    return ValidKey(mapped) ? mapped : -1;
}

void OrInto(uint8_t* to, const uint8_t* from, int count) {
    for (int i = 0; i < count; ++i)
        if (from[i] != 0) to[i] = 1;
}

void ClearDevice(MouseDeviceState& device) { device = MouseDeviceState{}; }

void MergeWindowInput() {
    MouseDeviceState& mouse = s_mouse[0];
    if (s_firstMerge) {
        s_firstMerge = false;
        s_pendingKeys = s_keys;
        s_pendingMouse = mouse;
    }
    s_devicePosition[0] = s_pendingMousePosition;
    s_mouseWindowPosition = s_pendingMousePosition;
    PutWord(kTouchX, static_cast<uint32_t>(s_pendingMousePosition.x));
    PutWord(kTouchY, static_cast<uint32_t>(s_pendingMousePosition.y));
    PutWord(kTouchCleared, 0);

    s_keys.currentKey = s_pendingKeys.currentKey;
    s_keys.lastKey = s_pendingKeys.lastKey;
    std::memcpy(s_keys.down, s_pendingKeys.down, sizeof s_keys.down);
    OrInto(s_keys.pressed, s_pendingKeys.pressed, kKeyCount);
    OrInto(s_keys.released, s_pendingKeys.released, kKeyCount);

    mouse.lastButton = s_pendingMouse.lastButton;
    mouse.currentButton = s_pendingMouse.currentButton;
    std::memcpy(mouse.down, s_pendingMouse.down, sizeof mouse.down);
    mouse.wheelUp = s_pendingMouse.wheelUp;
    mouse.wheelDown = s_pendingMouse.wheelDown;
    OrInto(mouse.pressed, s_pendingMouse.pressed, kMouseButtons);
    OrInto(mouse.released, s_pendingMouse.released, kMouseButtons);

    std::memset(s_pendingKeys.pressed, 0, sizeof s_pendingKeys.pressed);
    std::memset(s_pendingKeys.released, 0, sizeof s_pendingKeys.released);
    std::memset(s_pendingMouse.pressed, 0, sizeof s_pendingMouse.pressed);
    std::memset(s_pendingMouse.released, 0, sizeof s_pendingMouse.released);
    s_pendingMouse.wheelUp = 0;
    s_pendingMouse.wheelDown = 0;
}

}  // namespace

void IO_Init() {
    std::memset(g_FrameInputState, 0, sizeof g_FrameInputState);
    IO_Clear();
    IO_ResetKeyMap();
}
void IO_End() {}
// Virtual buttons come with touch input; options.ini carries nothing else for them yet.
void IO_LoadVirtualButtonsIni(CIniFile*) {}

// Playback, gamepads and virtual buttons join the update with their subsystems.
void IO_Update() {
    std::memset(s_keys.pressed, 0, sizeof s_keys.pressed);
    std::memset(s_keys.released, 0, sizeof s_keys.released);
    for (MouseDeviceState& device : s_mouse) {
        std::memset(device.pressed, 0, sizeof device.pressed);
        std::memset(device.released, 0, sizeof device.released);
        device.wheelUp = 0;
        device.wheelDown = 0;
    }
    MergeWindowInput();
}

void IO_ClearKeyboard() {
    s_keys = KeyboardState{};
    s_pendingKeys = KeyboardState{};
}

void IO_Clear() {
    IO_ClearKeyboard();
    ClearDevice(s_mouse[0]);
    ClearDevice(s_pendingMouse);
}

void IO_OnKeyDown(int32_t code, bool wasDown) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    s_pendingPreviousKey = s_pendingKeys.currentKey;
    s_pendingKeys.lastKey = key;
    s_pendingKeys.currentKey = key;
    // A key held down and repeating gives one press.
    if (s_pendingKeys.down[key] != 1 && !wasDown) s_pendingKeys.pressed[key] = 1;
    s_pendingKeys.down[key] = 1;
}

void IO_OnKeyUp(int32_t code) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    if (s_pendingKeys.currentKey == key) {
        const int32_t previous = s_pendingPreviousKey;
        const bool previousHeld = previous != key && ValidKey(previous) && s_pendingKeys.down[previous] != 0;
        s_pendingKeys.currentKey = previousHeld ? previous : 0;
    }
    s_pendingKeys.down[key] = 0;
    s_pendingKeys.released[key] = 1;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button, 0)) return;
    const int32_t b = button - 1;
    s_pendingMouse.lastButton = button;
    s_pendingMouse.currentButton = button;
    if (s_pendingMouse.down[b] == 0) s_pendingMouse.pressed[b] = 1;
    s_pendingMouse.down[b] = 1;
    if (button == kMouseLeft) WriteTouchPoint0(kTouchDown, x, y);
}

// A press and a release within one step reach the scripts as a release only.
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button, 0)) return;
    const int32_t b = button - 1;
    s_pendingMouse.currentButton = 0;
    s_pendingMouse.down[b] = 0;
    s_pendingMouse.pressed[b] = 0;
    s_pendingMouse.released[b] = 1;
    if (button == kMouseLeft) WriteTouchPoint0(0, x, y);
}

void IO_OnWheelUp() { s_pendingMouse.wheelUp = 1; }
void IO_OnWheelDown() { s_pendingMouse.wheelDown = 1; }
void IO_OnMouseMove(int32_t x, int32_t y) { s_pendingMousePosition = {x, y}; }

bool IO_KeyDown(int32_t key) { return ValidKey(key) && s_keys.down[key] != 0; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && s_keys.pressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && s_keys.released[key] != 0; }

int32_t IO_GetKeyMap(int32_t key) {
    if (!ValidKey(key)) return key;
    EnsureKeyMap();
    return s_keyMap[key];
}
void IO_SetKeyMap(int32_t key, int32_t to) {
    if (!ValidKey(key)) return;
    EnsureKeyMap();
    s_keyMap[key] = to;
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < kKeyCount; ++k) s_keyMap[k] = k;
    s_keyMapReady = true;
}

bool IO_ButtonDown(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_mouse[device].down[button - 1] != 0;
}
bool IO_ButtonPressed(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_mouse[device].pressed[button - 1] != 0;
}
bool IO_ButtonReleased(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_mouse[device].released[button - 1] != 0;
}
bool IO_WheelUp(int32_t device) { return device >= 0 && device < kMouseDevices && s_mouse[device].wheelUp != 0; }
bool IO_WheelDown(int32_t device) { return device >= 0 && device < kMouseDevices && s_mouse[device].wheelDown != 0; }

int32_t IO_GetDeviceX(int32_t device) {
    return device >= 0 && device < kMouseDevices ? s_devicePosition[device].x : 0;
}
int32_t IO_GetDeviceY(int32_t device) {
    return device >= 0 && device < kMouseDevices ? s_devicePosition[device].y : 0;
}

int32_t Window_GetMouseX(int32_t device) { return IO_GetDeviceX(device); }
int32_t Window_GetMouseY(int32_t device) { return IO_GetDeviceY(device); }
