/*
 * Keeps the keyboard, mouse and touch state in two copies. The IO_On functions write a pending
 * copy as window input arrives, and the queries read a visible copy that IO_Update refreshes. A
 * merge copies the held state and positions over and ORs in the press and release edges, then
 * clears the pending edges so that they are delivered once. A setter whose value must outlast the
 * next merge therefore has to write both copies. Key codes pass through a key map first, and touch
 * points also go straight into the raw input-state block.
 */
#include "Files/IO/Input.h"

#include <cstring>

#include "Files/IO/Gamepad.h"
#include "Files/IO/Gesture.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/InputState.h"
#include "Files/IO/VirtualButtons.h"
#include "Platform/Utf8.h"
#include "SDL/InputDevices.h"
#include "SDL/PadDevices.h"

uint8_t g_CurrentInputState[kInputStateBytes];
uint8_t g_FrameInputState[kInputStateBytes];

namespace {

// What the window intake writes between merges: the keyboard, the mouse as device 0 and the
// touches as devices 1..9.
struct PendingState {
    uint16_t lastChar;
    // The extra unit holds the terminator when the string is filled to kKeyboardStringUnits.
    uint16_t keyboardString[kKeyboardStringUnits + 1];
    int32_t lastKey;
    int32_t currentKey;
    int32_t previousKey;  // the current key before the latest key-down
    // Held state outlives a merge and changes with key events or clears; the two edge arrays below
    // are emptied by each merge.
    uint8_t keysDown[kKeyCount];
    uint8_t keysPressed[kKeyCount];
    uint8_t keysReleased[kKeyCount];
    int32_t lastButton[kMouseDevices];
    int32_t currentButton[kMouseDevices];
    // Device-major, as the visible arrays.
    uint8_t buttonsDown[kMouseDevices * kMouseButtons];
    uint8_t buttonsPressed[kMouseDevices * kMouseButtons];
    uint8_t buttonsReleased[kMouseDevices * kMouseButtons];
    // A flag, not a count: several notches in one direction between two merges arrive as one.
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t x[kMouseDevices];
    int32_t y[kMouseDevices];
};

struct Point {
    int32_t x;
    int32_t y;
};

InputVisibleState s_visible;
// Internal to this file, so other code reaches it through the functions below. State written to
// s_visible alone lasts until a merge copies the pending value over it.
PendingState s_pending;
// Units in the keyboard string the intake appends to (the pending one; the visible one is a copy).
int32_t s_stringLength = 0;
// Holds the raw target, which may lie outside the key range; MapKey checks it at the moment of
// use.
int32_t s_keyMap[kKeyCount];
bool s_keyMapReady = false;
// Positions as of the last merge, so that they hold still within a step while s_pending.x and
// s_pending.y go on moving.
Point s_devicePosition[kMouseDevices];

// The first merge takes the visible state as its starting pending state (a saved game or a
// playback frame may have set it before any window input arrived).
bool s_firstMerge = true;

// Room for every unit as a 3-byte form, and the terminator.
constexpr int kKeyboardStringBytes = kKeyboardStringUnits * 3 + 1;
char s_keyboardStringUtf8[kKeyboardStringBytes];

// Touch point d of the current input-state block mirrors device d's left button: 20-byte records
// of {flags (bit 31 down), x, y, two more words}.
constexpr uint32_t kTouchDown = 0x80000003u;
// Device 3, for example, starts at byte 60, with its flags at 60, x at 64 and y at 68.
constexpr size_t kTouchPointBytes = 20;
constexpr size_t kTouchFlags = 0;
constexpr size_t kTouchX = 4;
constexpr size_t kTouchY = 8;
constexpr size_t kTouchCleared = 16;

// Copies byte by byte because the block is a plain byte array, which gives no promise of alignment
// for a 32-bit store. The offset must leave four bytes before the end of the block.
void PutWord(size_t at, uint32_t value) { std::memcpy(g_CurrentInputState + at, &value, sizeof value); }

// Leaves the flags word alone, so a move does not disturb whether the point is down. The last word
// of the record is zeroed with each new position.
void WriteTouchPosition(int32_t device, int32_t x, int32_t y) {
    const size_t point = static_cast<size_t>(device) * kTouchPointBytes;
    PutWord(point + kTouchX, static_cast<uint32_t>(x));
    PutWord(point + kTouchY, static_cast<uint32_t>(y));
    PutWord(point + kTouchCleared, 0);
}
void WriteTouchFlags(int32_t device, uint32_t flags) {
    PutWord(static_cast<size_t>(device) * kTouchPointBytes + kTouchFlags, flags);
}

// The finger that holds each touch device 1..9 (device 0 is the mouse).
struct TouchSlot {
    // The finger id means something while this is set; releasing a touch clears this flag and
    // leaves the old id behind, so lookups must test both.
    bool used = false;
    int64_t finger = 0;
};
// Indexed by device. Slot 0 stays unused, since the searches start at 1.
TouchSlot s_touches[kMouseDevices];
// Touch devices whose buttons changed since the last merge: only those take the pending current
// and last button, so that a script's setting of another device's stays.
bool s_deviceChanged[kMouseDevices];

bool ValidKey(int32_t key) { return key >= 0 && key < kKeyCount; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kMouseDevices; }
// Buttons count from 1 here but from 0 in the arrays. ButtonSlot does no checking of its own, so
// callers with outside values must pass this test first.
bool ValidButton(int32_t button, int32_t device) {
    return button >= 1 && button <= kMouseButtons && ValidDevice(device);
}
// The byte of a button in the device-major button arrays.
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kMouseButtons + (button - 1); }

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Without this, the zero-initialised table would send each code to key 0 until the first reset.
void EnsureKeyMap() {
    if (!s_keyMapReady) IO_ResetKeyMap();
}

// The incoming code after the key map; -1 when it maps outside the key range.
int32_t MapKey(int32_t code) {
    // An out-of-range code comes back from IO_GetKeyMap unchanged, so the one check below catches
    // both a bad code and a bad mapping.
    const int32_t mapped = IO_GetKeyMap(code);
    return ValidKey(mapped) ? mapped : -1;
}

// Sets flags and clears none, and turns any nonzero byte into 1. An edge already present in the
// target therefore survives.
void OrInto(uint8_t* to, const uint8_t* from, int count) {
    for (int i = 0; i < count; ++i)
        if (from[i] != 0) to[i] = 1;
}

void CopyStringToPending() {
    std::memcpy(s_pending.keyboardString, s_visible.keyboardString, sizeof s_pending.keyboardString);
}

// Replaces the pending keys, buttons, wheel and string with the visible ones, so key and button
// input that arrived before the first merge is dropped. Positions are not taken over: the pending
// ones from the window stand.
void TakeVisibleAsPending() {
    CopyStringToPending();
    // The length is kept apart from the text, so it has to be counted again here, or the next
    // typed character would land in the wrong place.
    s_stringLength = 0;
    while (s_stringLength < kKeyboardStringUnits && s_pending.keyboardString[s_stringLength] != 0) ++s_stringLength;
    s_pending.lastChar = s_visible.lastChar;
    s_pending.lastKey = s_visible.lastKey;
    s_pending.currentKey = s_visible.currentKey;
    std::memcpy(s_pending.lastButton, s_visible.lastButton, sizeof s_pending.lastButton);
    std::memcpy(s_pending.currentButton, s_visible.currentButton, sizeof s_pending.currentButton);
    std::memcpy(s_pending.buttonsDown, s_visible.buttonsDown, sizeof s_pending.buttonsDown);
    std::memcpy(s_pending.buttonsReleased, s_visible.buttonsReleased, sizeof s_pending.buttonsReleased);
    std::memcpy(s_pending.buttonsPressed, s_visible.buttonsPressed, sizeof s_pending.buttonsPressed);
    std::memcpy(s_pending.keysDown, s_visible.keysDown, kKeyCount);
    std::memcpy(s_pending.keysReleased, s_visible.keysReleased, kKeyCount);
    std::memcpy(s_pending.keysPressed, s_visible.keysPressed, kKeyCount);
    s_pending.wheelUp = s_visible.wheelUp[0];
    s_pending.wheelDown = s_visible.wheelDown[0];
}

// Held state and the string are replaced outright, while edges are added. IO_Update must have
// cleared the visible edges beforehand, or old presses would be reported again.
void MergeWindowInput() {
    if (s_firstMerge) {
        s_firstMerge = false;
        TakeVisibleAsPending();
    }
    InputDevice_GetCursorScreenPosition(s_visible.cursorScreenX, s_visible.cursorScreenY);
    for (int32_t device = 0; device < kMouseDevices; ++device)
        s_devicePosition[device] = {s_pending.x[device], s_pending.y[device]};
    s_visible.mouseWindowX = s_pending.x[0];
    s_visible.mouseWindowY = s_pending.y[0];
    // IO_OnMouseMove changes the pending position alone, so the mouse's touch point catches up
    // here. Touch devices write their own points as they move.
    WriteTouchPosition(0, s_pending.x[0], s_pending.y[0]);

    // The whole string is overwritten, which is why IO_SetKeyboardString and IO_Clear write the
    // pending text too.
    std::memcpy(s_visible.keyboardString, s_pending.keyboardString, sizeof s_visible.keyboardString);
    s_visible.lastChar = s_pending.lastChar;
    s_visible.lastKey = s_pending.lastKey;
    s_visible.currentKey = s_pending.currentKey;
    std::memcpy(s_visible.keysDown, s_pending.keysDown, kKeyCount);
    // Merged by OR: IO_Update has cleared the visible edges already.
    OrInto(s_visible.keysPressed, s_pending.keysPressed, kKeyCount);
    OrInto(s_visible.keysReleased, s_pending.keysReleased, kKeyCount);

    for (int32_t device = 0; device < kMouseDevices; ++device) {
        // The mouse is copied on every merge, so a value set with IO_SetMouseButton for device 0
        // lasts until the next one. For a touch device it lasts until that device is pressed or
        // released.
        if (device != 0 && !s_deviceChanged[device]) continue;
        s_visible.lastButton[device] = s_pending.lastButton[device];
        s_visible.currentButton[device] = s_pending.currentButton[device];
        s_deviceChanged[device] = false;
    }
    std::memcpy(s_visible.buttonsDown, s_pending.buttonsDown, sizeof s_visible.buttonsDown);
    s_visible.wheelUp[0] = s_pending.wheelUp;
    s_visible.wheelDown[0] = s_pending.wheelDown;
    OrInto(s_visible.buttonsPressed, s_pending.buttonsPressed, kMouseDevices * kMouseButtons);
    OrInto(s_visible.buttonsReleased, s_pending.buttonsReleased, kMouseDevices * kMouseButtons);

    // Clearing after the copy makes an edge last for one update. A key pressed and then held gives
    // pressed = 1 in the first step, and in the next just down = 1.
    std::memset(s_pending.keysPressed, 0, sizeof s_pending.keysPressed);
    std::memset(s_pending.keysReleased, 0, sizeof s_pending.keysReleased);
    std::memset(s_pending.buttonsPressed, 0, sizeof s_pending.buttonsPressed);
    std::memset(s_pending.buttonsReleased, 0, sizeof s_pending.buttonsReleased);
    s_pending.wheelUp = 0;
    s_pending.wheelDown = 0;
}

// Removes the last character of the pending string: a surrogate pair as one.
void RemoveLastUnit() {
    // The caller makes sure the string is not empty. After the decrement the index names the unit
    // being removed: with high, low at 4 and 5 and a length of 6, the length goes to 5, the low
    // half is found there, and it drops to 4.
    --s_stringLength;
    if (s_stringLength > 0 && IsLowSurrogate(s_pending.keyboardString[s_stringLength]) &&
        IsHighSurrogate(s_pending.keyboardString[s_stringLength - 1]))
        --s_stringLength;
    s_pending.keyboardString[s_stringLength] = 0;
}

// A string of 1023 units or more starts again from its last character (a surrogate pair, or the
// first half of one still waiting for its second, as one), whatever unit arrives next: the typing
// carries on without the text ever outgrowing the buffer.
void RestartFullString() {
    // The length is at least kKeyboardStringUnits - 1 past this line, so looking back two units
    // below stays inside the text.
    if (s_stringLength < kKeyboardStringUnits - 1) return;
    uint16_t* text = s_pending.keyboardString;
    const bool pair = IsLowSurrogate(text[s_stringLength - 1]) && IsHighSurrogate(text[s_stringLength - 2]);
    const int32_t keep = pair ? 2 : 1;
    // Typing "b" after a full string that ends in "a" leaves "ab": "a" moves to the front, the
    // length becomes 1, and IO_OnChar appends.
    std::memmove(text, text + s_stringLength - keep, static_cast<size_t>(keep) * sizeof *text);
    s_stringLength = keep;
    text[s_stringLength] = 0;
}

}  // namespace

// Hands out the live state, not a copy: a write through the reference is seen by the queries at
// once, but is subject to the next merge.
InputVisibleState& IO_Visible() { return s_visible; }

void IO_Reset() {
    s_visible = InputVisibleState{};
    s_pending = PendingState{};
    s_stringLength = 0;
    std::memset(s_devicePosition, 0, sizeof s_devicePosition);
    for (TouchSlot& touch : s_touches) touch = TouchSlot{};
    std::memset(s_deviceChanged, 0, sizeof s_deviceChanged);
    // The next merge will again take the visible state as its start, unless the caller puts the
    // old flag back as IO_Init does.
    s_firstMerge = true;
    std::memset(g_CurrentInputState, 0, sizeof g_CurrentInputState);
    std::memset(g_FrameInputState, 0, sizeof g_FrameInputState);
    IO_ResetKeyMap();
}

void IO_Init() {
    // A game started after another in the same process (a restart pass) starts with no fingers,
    // positions or touch buttons of the one before, not only a clear device 0. The first merge
    // stays done: input arriving before the new game's first step is merged, not overwritten.
    const bool firstMerge = s_firstMerge;
    IO_Reset();
    // IO_Reset has just set the flag, so the saved value must go back after it. On the very first
    // start the saved value is still true, and the first merge takes over the visible state as
    // usual.
    s_firstMerge = firstMerge;
    IO_CreateVirtualButtons();
    IO_OpenRecordFile();
}

void IO_End() {
    IO_CloseRecordFile();
    Gamepad_Quit();
    PadDevice_Stop();
    Gesture_Clear();
    IO_FreeVirtualButtons();
    Joystick_Shutdown();
    InputDevice_ResetSynthesisedKeys();
}

// The window's input, then the gamepads, then the virtual buttons over both.
void IO_Update() {
    // Edges and wheel flags belong to a single update, so they are cleared before any source adds
    // its own, in playback as well.
    std::memset(s_visible.keysPressed, 0, sizeof s_visible.keysPressed);
    std::memset(s_visible.keysReleased, 0, sizeof s_visible.keysReleased);
    std::memset(s_visible.buttonsPressed, 0, sizeof s_visible.buttonsPressed);
    std::memset(s_visible.buttonsReleased, 0, sizeof s_visible.buttonsReleased);
    std::memset(s_visible.wheelUp, 0, sizeof s_visible.wheelUp);
    std::memset(s_visible.wheelDown, 0, sizeof s_visible.wheelDown);
    // In playback the window's input stays pending and never reaches the scripts.
    if (IO_IsPlayingBack()) {
        IO_ReadPlaybackFrame();
        return;
    }
    // The merge has to run first: it copies the held keys and buttons whole and would wipe out
    // whatever a later source had put there. Recording comes last, so that it follows all three.
    MergeWindowInput();
    Gamepad_Update();
    IO_UpdateVirtualButtons();
    if (IO_IsRecording()) IO_WriteRecordFrame();
}

// Both copies are cleared; with the visible one alone, the next merge would bring back held keys
// and waiting edges. The keyboard string is left as it is.
void IO_ClearKeyboard() {
    s_visible.lastKey = s_pending.lastKey = 0;
    s_visible.currentKey = s_pending.currentKey = 0;
    s_visible.lastChar = s_pending.lastChar = 0;
    std::memset(s_visible.keysDown, 0, sizeof s_visible.keysDown);
    std::memset(s_visible.keysPressed, 0, sizeof s_visible.keysPressed);
    std::memset(s_visible.keysReleased, 0, sizeof s_visible.keysReleased);
    std::memset(s_pending.keysDown, 0, sizeof s_pending.keysDown);
    std::memset(s_pending.keysPressed, 0, sizeof s_pending.keysPressed);
    std::memset(s_pending.keysReleased, 0, sizeof s_pending.keysReleased);
}

void IO_Clear() {
    // The visible string must be emptied before CopyStringToPending, which copies it over the
    // pending one.
    s_visible.keyboardString[0] = 0;
    s_stringLength = 0;
    CopyStringToPending();
    IO_ClearKeyboard();
    s_visible.lastButton[0] = s_pending.lastButton[0] = 0;
    s_visible.currentButton[0] = s_pending.currentButton[0] = 0;
    // Clears the mouse alone. Buttons of touch devices 1 to 9 and all positions keep their state.
    for (int32_t button = 1; button <= kMouseButtons; ++button) {
        const int32_t slot = ButtonSlot(button, 0);
        s_visible.buttonsDown[slot] = s_visible.buttonsPressed[slot] = s_visible.buttonsReleased[slot] = 0;
        s_pending.buttonsDown[slot] = s_pending.buttonsPressed[slot] = s_pending.buttonsReleased[slot] = 0;
    }
    s_visible.wheelUp[0] = s_visible.wheelDown[0] = 0;
    s_pending.wheelUp = s_pending.wheelDown = 0;
}

// ---------------------------------------------------------------------------------------------
// Window intake.

void IO_OnKeyDown(int32_t code, bool wasDown) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    // Remembered so that releasing this key can fall back to the one before it. Only one earlier
    // key is kept.
    s_pending.previousKey = s_pending.currentKey;
    s_pending.lastKey = key;
    s_pending.currentKey = key;
    // A key held down and repeating gives one press.
    if (s_pending.keysDown[key] != 1 && !wasDown) s_pending.keysPressed[key] = 1;
    // Set for repeats too. After IO_ClearKey on a key still held, a repeat with wasDown set marks
    // it down again without giving a second press.
    s_pending.keysDown[key] = 1;
}

void IO_OnKeyUp(int32_t code) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    if (s_pending.currentKey == key) {
        // Hold A, press B, release B: the current key returns to A. If A was let go in the
        // meantime, or the previous key is the released key itself, as after a repeat, it becomes
        // 0.
        const int32_t previous = s_pending.previousKey;
        const bool previousHeld = previous != key && ValidKey(previous) && s_pending.keysDown[previous] != 0;
        s_pending.currentKey = previousHeld ? previous : 0;
    }
    s_pending.keysDown[key] = 0;
    // The pending press is kept, so a key tapped between two merges shows both pressed and
    // released, with down at 0. Mouse and touch buttons differ: see ReleaseDevice.
    s_pending.keysReleased[key] = 1;
}

void IO_OnChar(uint16_t unit) {
    // Recorded for every unit, including backspace and control characters that do not enter the
    // string.
    s_pending.lastChar = unit;
    RestartFullString();
    if (unit == kCharBackspace) {
        // The string was shortened first if it was full, so backspace on a full string removes the
        // one character kept and leaves it empty.
        if (s_stringLength > 0) RemoveLastUnit();
        return;
    }
    if (unit < kCharFirstPrintable) return;
    // RestartFullString has made room: at most kKeyboardStringUnits - 2 units are in use here, so
    // both the new unit and the terminator fit.
    s_pending.keyboardString[s_stringLength++] = unit;
    s_pending.keyboardString[s_stringLength] = 0;
}

namespace {

void PressDevice(int32_t device, int32_t button) {
    const int32_t slot = ButtonSlot(button, device);
    s_deviceChanged[device] = true;
    s_pending.lastButton[device] = button;
    s_pending.currentButton[device] = button;
    // No edge for a button already down. A release followed by a press between two merges gives
    // both edges, with the button down.
    if (s_pending.buttonsDown[slot] == 0) s_pending.buttonsPressed[slot] = 1;
    s_pending.buttonsDown[slot] = 1;
}

// A press and a release within one step reach the scripts as a release only.
void ReleaseDevice(int32_t device, int32_t button) {
    const int32_t slot = ButtonSlot(button, device);
    s_deviceChanged[device] = true;
    // Becomes 0 even when another button of the device is still held; lastButton keeps the latest
    // press.
    s_pending.currentButton[device] = 0;
    s_pending.buttonsDown[slot] = 0;
    s_pending.buttonsPressed[slot] = 0;
    s_pending.buttonsReleased[slot] = 1;
}

// Device 0 is left out of the search, so -1 means that the finger holds no device. Moves and
// releases of such a finger are ignored.
int32_t TouchDevice(int64_t finger) {
    for (int32_t device = 1; device < kMouseDevices; ++device)
        if (s_touches[device].used && s_touches[device].finger == finger) return device;
    return -1;
}

}  // namespace

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button, 0)) return;
    PressDevice(0, button);
    if (button == kMouseLeft) {
        // The touch point changes at once, without waiting for the merge. The position given here
        // goes to the block alone; the pending mouse position comes from IO_OnMouseMove.
        WriteTouchFlags(0, kTouchDown);
        WriteTouchPosition(0, x, y);
    }
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button, 0)) return;
    ReleaseDevice(0, button);
    if (button == kMouseLeft) {
        WriteTouchFlags(0, 0);
        WriteTouchPosition(0, x, y);
    }
}

// Fingers take touch devices 1..9 in arrival order; a tenth finger at once is not seen.
void IO_OnTouchDown(int64_t finger, int32_t x, int32_t y) {
    // A second down for a finger that already holds a device must not claim another one.
    if (TouchDevice(finger) >= 0) return;
    // Takes the lowest free device: if the finger on device 1 lifts while device 2 is held, the
    // next finger gets device 1.
    for (int32_t device = 1; device < kMouseDevices; ++device) {
        if (s_touches[device].used) continue;
        s_touches[device] = {true, finger};
        s_pending.x[device] = x;
        s_pending.y[device] = y;
        PressDevice(device, kMouseLeft);
        WriteTouchFlags(device, kTouchDown);
        WriteTouchPosition(device, x, y);
        return;
    }
}

void IO_OnTouchMove(int64_t finger, int32_t x, int32_t y) {
    const int32_t device = TouchDevice(finger);
    if (device < 0) return;
    s_pending.x[device] = x;
    s_pending.y[device] = y;
    WriteTouchPosition(device, x, y);
}

void IO_OnTouchUp(int64_t finger, int32_t x, int32_t y) {
    const int32_t device = TouchDevice(finger);
    if (device < 0) return;
    // The device is free at once, so a new finger may take it before the next merge. Scripts then
    // see a release and a press on the same device in one step.
    s_touches[device].used = false;
    s_pending.x[device] = x;
    s_pending.y[device] = y;
    ReleaseDevice(device, kMouseLeft);
    WriteTouchFlags(device, 0);
    WriteTouchPosition(device, x, y);
}

void IO_ForgetTouches() {
    for (int32_t device = 1; device < kMouseDevices; ++device) {
        // Goes through ReleaseDevice so that scripts still get a release edge for each finger
        // held. The last positions stay.
        if (s_touches[device].used) ReleaseDevice(device, kMouseLeft);
        s_touches[device].used = false;
        WriteTouchFlags(device, 0);
    }
}

void IO_OnWheelUp() { s_pending.wheelUp = 1; }
void IO_OnWheelDown() { s_pending.wheelDown = 1; }
void IO_OnMouseMove(int32_t x, int32_t y) {
    s_pending.x[0] = x;
    s_pending.y[0] = y;
}

// ---------------------------------------------------------------------------------------------
// Keyboard queries and setters.

bool IO_KeyDown(int32_t key) { return ValidKey(key) && s_visible.keysDown[key] != 0; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && s_visible.keysPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && s_visible.keysReleased[key] != 0; }

int32_t IO_GetKey() { return s_visible.currentKey; }
void IO_SetKey(int32_t key) {
    // Changes the visible copy alone, so the next merge puts the pending current key back.
    if (ValidKey(key)) s_visible.currentKey = key;
}

int32_t IO_GetLastKey() { return s_visible.lastKey; }
void IO_SetLastKey(int32_t key) {
    if (!ValidKey(key)) return;
    s_visible.lastKey = s_pending.lastKey = key;
    // The visible current key stays until the next merge, which then brings in this 0 unless a key
    // goes down first.
    s_pending.currentKey = 0;
}

// Reads the pending copy, so a key that arrived after the last merge is seen without calling
// IO_Update.
int32_t IO_GetPendingLastKey() { return s_pending.lastKey; }
int32_t IO_GetPendingLastButton() { return s_pending.lastButton[0]; }
void IO_ForgetLastButton() { s_visible.lastButton[0] = s_pending.lastButton[0] = 0; }

uint16_t IO_GetLastChar() { return s_visible.lastChar; }
void IO_SetLastChar(int32_t ch) {
    // Keeps the low byte and extends its sign: 65 stays 65, 300 becomes 44, and 200 becomes
    // 0xFFC8.
    const auto unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(ch)));
    s_visible.lastChar = s_pending.lastChar = unit;
}

const char* IO_GetKeyboardString() {
    // The result lives in one shared buffer and is overwritten by the next call, so a caller that
    // needs it longer must copy it.
    char* out = s_keyboardStringUtf8;
    // Units are converted one at a time, which is why the buffer allows three bytes for each.
    for (int32_t i = 0; i < kKeyboardStringUnits && s_visible.keyboardString[i] != 0; ++i)
        Utf8Put(out, s_visible.keyboardString[i]);
    *out = '\0';
    return s_keyboardStringUtf8;
}

void IO_SetKeyboardString(const char* utf8) {
    int32_t length = 0;
    // Null gives an empty string. Text longer than kKeyboardStringUnits is cut there.
    if (utf8 != nullptr) {
        const char* cursor = utf8;
        const int32_t count = Utf8Length(utf8);
        for (; length < count && length < kKeyboardStringUnits; ++length)
            s_visible.keyboardString[length] = Utf8Next(cursor);
    }
    s_visible.keyboardString[length] = 0;
    // Typing appends at this length, so it must match the new text before the next character
    // arrives.
    s_stringLength = length;
    CopyStringToPending();
}

void IO_ClearKey(int32_t key) {
    if (!ValidKey(key)) return;
    // The current and last key are not touched, so they may still name the cleared key.
    s_visible.keysDown[key] = s_visible.keysPressed[key] = s_visible.keysReleased[key] = 0;
    s_pending.keysDown[key] = s_pending.keysPressed[key] = s_pending.keysReleased[key] = 0;
}

int32_t IO_GetKeyMap(int32_t key) {
    if (!ValidKey(key)) return key;
    EnsureKeyMap();
    return s_keyMap[key];
}
void IO_SetKeyMap(int32_t key, int32_t to) {
    if (!ValidKey(key)) return;
    EnsureKeyMap();
    // The target is stored unchecked. One outside the key range makes MapKey return -1, which
    // silences the key in both directions.
    s_keyMap[key] = to;
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < kKeyCount; ++k) s_keyMap[k] = k;
    s_keyMapReady = true;
}

// ---------------------------------------------------------------------------------------------
// Mouse queries and setters.

bool IO_ButtonDown(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_visible.buttonsDown[ButtonSlot(button, device)] != 0;
}
bool IO_ButtonPressed(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_visible.buttonsPressed[ButtonSlot(button, device)] != 0;
}
bool IO_ButtonReleased(int32_t button, int32_t device) {
    return ValidButton(button, device) && s_visible.buttonsReleased[ButtonSlot(button, device)] != 0;
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? s_visible.currentButton[device] : 0; }
void IO_SetMouseButton(int32_t button, int32_t device) {
    if (ValidButton(button, device)) s_visible.currentButton[device] = button;
}
int32_t IO_GetLastMouseButton(int32_t device) { return ValidDevice(device) ? s_visible.lastButton[device] : 0; }
void IO_SetLastMouseButton(int32_t button, int32_t device) {
    if (ValidButton(button, device)) s_visible.lastButton[device] = button;
}

bool IO_WheelUp(int32_t device) { return ValidDevice(device) && s_visible.wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return ValidDevice(device) && s_visible.wheelDown[device] != 0; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ValidButton(button, device)) return;
    const int32_t slot = ButtonSlot(button, device);
    // Both copies again, or the next merge would restore a held button. The device's current and
    // last button stay.
    s_visible.buttonsDown[slot] = s_visible.buttonsPressed[slot] = s_visible.buttonsReleased[slot] = 0;
    s_pending.buttonsDown[slot] = s_pending.buttonsPressed[slot] = s_pending.buttonsReleased[slot] = 0;
}

// Gives the position from the last merge, or 0 for a device out of range. The window and cursor
// positions below come from the visible state instead.
int32_t IO_GetDeviceX(int32_t device) { return ValidDevice(device) ? s_devicePosition[device].x : 0; }
int32_t IO_GetDeviceY(int32_t device) { return ValidDevice(device) ? s_devicePosition[device].y : 0; }
int32_t IO_GetMouseWindowX() { return s_visible.mouseWindowX; }
int32_t IO_GetMouseWindowY() { return s_visible.mouseWindowY; }
int32_t IO_GetCursorScreenX() { return s_visible.cursorScreenX; }
int32_t IO_GetCursorScreenY() { return s_visible.cursorScreenY; }
