// Game controllers and other joysticks as the pad layer reads them. SDL game controllers stand in
// for the four XInput users and other joysticks for the DirectInput devices; the door reads them
// in those interfaces' own terms (button bits, trigger bytes, up-positive sticks, hats in
// hundredths of a degree) so that the pad layer above keeps one set of rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts SDL's game-controller (and joystick) subsystem; false when it cannot start. Safe to call
// again; PadDevice_Stop closes every device and stops it.
bool PadDevice_Start();
bool PadDevice_Started();
void PadDevice_Stop();

// What kind of controller an attached game controller is, in the XInput capability subtypes:
// 1 gamepad, 2 wheel, 3 arcade stick, 4 flight stick, 5 dance pad, 6 guitar, 8 drum kit; 0 other.
struct PadDeviceInfo {
    int32_t id = -1;          // stable while the device stays attached
    bool controller = false;  // a game controller (else a plain joystick)
    int32_t subtype = 0;
    std::string name;
};
// The devices attached now, in the system's order; each is opened on first sight and kept open
// until it is gone.
std::vector<PadDeviceInfo> PadDevice_List();

// A game controller in XInput's terms. Button bits: d-pad up 0x1, down 0x2, left 0x4, right 0x8,
// start 0x10, back 0x20, left thumb 0x40, right thumb 0x80, left shoulder 0x100, right shoulder
// 0x200, A 0x1000, B 0x2000, X 0x4000, Y 0x8000. Sticks are up-positive.
struct ControllerState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};
// False when the device is gone (or is not a controller).
bool PadDevice_ReadController(int32_t id, ControllerState& state);

constexpr int kPadJoystickButtons = 128;
constexpr int kPadJoystickAxes = 32;
constexpr int kPadJoystickHats = 4;
constexpr uint32_t kPadHatCentred = 0xFFFF;
// A plain joystick: buttons, axes as SDL reports them (-32768..32767), hats clockwise from up.
struct JoystickState {
    int32_t buttonCount = 0;
    uint8_t buttons[kPadJoystickButtons] = {};
    int32_t axisCount = 0;
    int16_t axes[kPadJoystickAxes] = {};
    uint32_t hats[kPadJoystickHats] = {kPadHatCentred, kPadHatCentred, kPadHatCentred, kPadHatCentred};
};
bool PadDevice_ReadJoystick(int32_t id, JoystickState& state);

// Motor speeds 0..65535 for the given time; devices without motors ignore it.
void PadDevice_Rumble(int32_t id, uint16_t left, uint16_t right, uint32_t milliseconds);

// Whether an SDL event type is a device arriving or leaving (the window's pump reports those).
bool PadDevice_IsDeviceEvent(uint32_t type);
