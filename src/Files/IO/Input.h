// Keyboard and mouse state, and the input-state blocks.
//
// The window's message intake (IO_On...) writes a pending copy; IO_Update merges it into the
// visible state once per frame step, so that every reader of one step sees a press and its release
// the same way however many messages arrived in between. The window layer writes the current
// input-state block; the frame reads the frame block.
#pragma once
#include <cstdint>

constexpr int kInputStateBytes = 2560;

extern uint8_t g_CurrentInputState[kInputStateBytes];
extern uint8_t g_FrameInputState[kInputStateBytes];

constexpr int kKeyCount = 256;
constexpr int kMouseDevices = 10;
// Mouse buttons are numbered from 1.
enum : int32_t {
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseMiddle = 3,
    kMouseButtons = 3,
};

class CIniFile;

// Input start and end for a run, and the virtual-button settings of options.ini.
void IO_Init();
void IO_End();
void IO_LoadVirtualButtonsIni(CIniFile* ini);

// Once per frame step: clears this step's edges, then merges the pending window input.
void IO_Update();
// Clears the keyboard and mouse device 0, visible and pending.
void IO_Clear();
void IO_ClearKeyboard();

// Window intake. wasDown is the key's auto-repeat indication.
void IO_OnKeyDown(int32_t code, bool wasDown);
void IO_OnKeyUp(int32_t code);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// The client position of the latest mouse move.
void IO_OnMouseMove(int32_t x, int32_t y);

// Keyboard queries; a code outside 0..255 answers false.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t to);
void IO_ResetKeyMap();

// Mouse queries: device 0..9, button 1..3; anything else answers false.
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// A device's pointer in window client pixels; (0, 0) for a device outside 0..9.
int32_t IO_GetDeviceX(int32_t device);
int32_t IO_GetDeviceY(int32_t device);

// The room position of a mouse device. Views and their mapping arrive with the window layer; until
// then the room position is the window position.
int32_t Window_GetMouseX(int32_t device);
int32_t Window_GetMouseY(int32_t device);
