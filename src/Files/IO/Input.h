// Keyboard and mouse state, and the input-state blocks.
//
// The window's message intake (IO_On...) writes a pending copy; IO_Update merges it into the
// visible state once per frame step, so that every reader of one step sees a press and its release
// the same way however many messages arrived in between. The window layer writes the current
// input-state block; the frame reads the frame block.
//
// Keyboard, mouse and touch state in window coordinates, merged once per step; recording and
// playback in InputRecord. Gamepad: the pad table of CGamepad with game controllers in slots 0..3
// and plain joysticks in 4..11, connection events 75, and the legacy joystick events. Gesture:
// taps, double taps, drags, flicks, pinches, rotations; each event keeps its own copy of its
// instance ids. VirtualButtons: from options.ini, their hit test, drawing and saved-game block.
#pragma once
#include <cstdint>

#include "Platform/Utf8.h"  // the control units of typed text

constexpr int kInputStateBytes = 2560;

extern uint8_t g_CurrentInputState[kInputStateBytes];
extern uint8_t g_FrameInputState[kInputStateBytes];

constexpr int kKeyCount = 256;
constexpr int kMouseDevices = 10;
// The typed text holds at most this many UTF-16 units, then a terminating zero.
constexpr int kKeyboardStringUnits = 1024;
// Mouse buttons are numbered from 1.
enum : int32_t {
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseMiddle = 3,
    kMouseButtons = 3,
};


class CIniFile;

// Input start and end for a run, and the virtual-button settings of options.ini. IO_Init also
// opens the input recording or playback file the command line names.
void IO_Init();
void IO_End();
// Every device's state, visible and pending, the touch slots, the input-state blocks and the key
// map back to a run's start.
void IO_Reset();
void IO_LoadVirtualButtonsIni(CIniFile* ini);

// Once per frame step: clears this step's edges, then takes the step's input from the playback
// file or from the pending window input, and records it when recording.
void IO_Update();
// Clears the keyboard and mouse device 0, visible and pending.
void IO_Clear();
void IO_ClearKeyboard();

// Window intake. wasDown is the key's auto-repeat indication.
void IO_OnKeyDown(int32_t code, bool wasDown);
void IO_OnKeyUp(int32_t code);
// One UTF-16 unit of typed text, control units (8 backspace, 13 return) included.
void IO_OnChar(uint16_t unit);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// The client position of the latest mouse move.
void IO_OnMouseMove(int32_t x, int32_t y);
// Touches, by the window system's finger id: each finger holds one of devices 1..9 from its touch
// to its release, as that device's left button and position.
void IO_OnTouchDown(int64_t finger, int32_t x, int32_t y);
void IO_OnTouchMove(int64_t finger, int32_t x, int32_t y);
void IO_OnTouchUp(int64_t finger, int32_t x, int32_t y);
// Releases every finger (a lost window, and tests).
void IO_ForgetTouches();

// Keyboard queries; a code outside 0..255 answers false and setters given one do nothing.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// keyboard_key: set by a script, it lasts until the next step's merge.
int32_t IO_GetKey();
void IO_SetKey(int32_t key);
// keyboard_lastkey: the setter also forgets the pending current key.
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
// The last key and device 0's last button as the window intake has them now, before the next
// merge (the waiting built-ins watch these while pumping messages).
int32_t IO_GetPendingLastKey();
int32_t IO_GetPendingLastButton();
// Forgets device 0's last button, visible and pending.
void IO_ForgetLastButton();
// keyboard_lastchar: the setter takes an 8-bit character and stores it sign-extended.
uint16_t IO_GetLastChar();
void IO_SetLastChar(int32_t ch);
// keyboard_string as UTF-8, in a buffer that the next call overwrites.
const char* IO_GetKeyboardString();
// At most the first 1024 code points are kept; null empties the string.
void IO_SetKeyboardString(const char* utf8);
// keyboard_clear: down, pressed and released of one key, visible and pending.
void IO_ClearKey(int32_t key);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t to);
void IO_ResetKeyMap();

// Mouse queries: device 0..9, button 1..3; anything else answers false or 0, and setters do
// nothing.
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
// mouse_button and mouse_lastbutton; both setters write the visible value only.
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// mouse_clear: down, pressed and released of one button; for device 0 also the pending ones.
void IO_ClearMouseButton(int32_t button, int32_t device);
// A device's pointer in window client pixels; (0, 0) for a device outside 0..9.
int32_t IO_GetDeviceX(int32_t device);
int32_t IO_GetDeviceY(int32_t device);
// The mouse in window client pixels, and the system cursor in screen pixels, as of the last step.
int32_t IO_GetMouseWindowX();
int32_t IO_GetMouseWindowY();
int32_t IO_GetCursorScreenX();
int32_t IO_GetCursorScreenY();
