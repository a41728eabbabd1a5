/*
 * Keeps a table of pads that are read by slot: controllers in slots 0 to 3 and, unless DirectInput
 * is switched off, joysticks from slot 4. Scans tie attached devices to CGamepad objects, and
 * polling copies readings into them; a pad holds its last two readings, so presses and releases
 * show as a change between them. The table only borrows its pads from two owner arrays, and
 * joystick devices take theirs from a stack of free ones. DInput_CreatePads must run before
 * DInput_Init for the joystick slots to have pads. The last part turns two joysticks into legacy
 * events.
 */
#include "Files/IO/Gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Context/CommandLine.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Platform/MemoryManager.h"
#include "SDL/InputDevices.h"
#include "SDL/PadDevices.h"

namespace {

float* NewValues(int32_t count) {
    return static_cast<float*>(
        MemoryManager::Alloc(static_cast<uint32_t>(std::max(count, 1)) * sizeof(float), __FILE__, __LINE__, true));
}

std::vector<CGamepad*> s_pads;  // the pad table; an empty slot holds null
bool s_warnedNoXInput = false;

void PostPadEvent(double slot, bool discovered) {
    // Each pair is a key, a number and a text: event_type carries its value as text, pad_index as
    // the number with a null text.
    const int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0, discovered ? "gamepad discovered" : "gamepad lost",
                                              "pad_index", slot, static_cast<const char*>(nullptr));
    if (map >= 0) Async_PostEvent(map, kAsyncSystemEvent);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A pad.

CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(buttons),
      m_axisCount(axes),
      m_previousButtons(NewValues(buttons)),
      m_currentButtons(NewValues(buttons)),
      m_currentAxes(NewValues(axes)),
      m_previousAxes(NewValues(axes)) {
    DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

CGamepad::~CGamepad() {
    MemoryManager::Free(m_previousButtons);
    MemoryManager::Free(m_currentButtons);
    MemoryManager::Free(m_currentAxes);
    MemoryManager::Free(m_previousAxes);
}

void CGamepad::Update(const float* buttons, const float* axes) {
    const size_t buttonBytes = static_cast<size_t>(m_buttonCount) * sizeof(float);
    const size_t axisBytes = static_cast<size_t>(m_axisCount) * sizeof(float);
    // The current values move to the previous arrays before the new reading overwrites them; in
    // the other order both readings would be equal and no press or release would be seen.
    std::memcpy(m_previousButtons, m_currentButtons, buttonBytes);
    std::memcpy(m_previousAxes, m_currentAxes, axisBytes);
    std::memcpy(m_currentButtons, buttons, buttonBytes);
    std::memcpy(m_currentAxes, axes, axisBytes);
}

void CGamepad::ClearValues() {
    std::memset(m_previousButtons, 0, static_cast<size_t>(m_buttonCount) * sizeof(float));
    std::memset(m_currentButtons, 0, static_cast<size_t>(m_buttonCount) * sizeof(float));
    std::memset(m_currentAxes, 0, static_cast<size_t>(m_axisCount) * sizeof(float));
    std::memset(m_previousAxes, 0, static_cast<size_t>(m_axisCount) * sizeof(float));
}

// Posts an event only on a change of state, so the joystick poll can call it after each reading.
// The slot is found by searching the table for this pad; a pad outside the table is reported as
// -1.
void CGamepad::SetConnected(bool state) {
    if (state != m_connected) {
        m_connected = state;
        const auto at = std::find(s_pads.begin(), s_pads.end(), this);
        PostPadEvent(at != s_pads.end() ? static_cast<double>(at - s_pads.begin()) : -1.0, state);
    }
    // Both readings are wiped, so a button held when the pad goes away reads as up and not as
    // released.
    if (!m_connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
    if (text == nullptr) return;
    std::strncpy(m_description, text, kPadDescriptionChars);
    // strncpy writes no terminator when the text fills the whole length, so one is set here;
    // longer texts are cut.
    m_description[kPadDescriptionChars] = '\0';
}

void CGamepad::SetVibration(float left, float right) {
    m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
    // std::clamp passes NaN through because both of its comparisons are false, so NaN is turned
    // into 0 here, before the strengths are scaled and converted to integers for the rumble call.
    if (std::isnan(left)) m_vibrationLeft = 0.0f;
    if (std::isnan(right)) m_vibrationRight = 0.0f;
}

// Reads one axis by its map code: a half code names a button whose value stands in for the axis, a
// negated code flips the sign, and an index beyond the pad's counts reads 0.
float CGamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    if ((code & kPadAxisHalf) != 0) {
        const int32_t button = code & ~kPadAxisHalf;
        return button < m_buttonCount ? m_currentButtons[button] : 0.0f;
    }
    float sign = 1.0f;
    if ((code & kPadAxisNegated) != 0) {
        sign = -1.0f;
        code &= ~kPadAxisNegated;
    }
    if (code >= m_axisCount) return 0.0f;
    const float v = m_currentAxes[code];
    const float d = deadZone;
    if (!(d > 0.0f)) return sign * v;
    if (std::fabs(v) < d) return 0.0f;
    const float direction = v < 0.0f ? -1.0f : 1.0f;
    // With a dead zone of 1 or more the division below would be by zero or a negative number, so a
    // value that got this far counts as full deflection.
    if (d >= 1.0f) return sign * direction;
    // Rescales what lies beyond the dead zone to start at 0: with d = 0.2, v = 0.6 gives (0.6 -
    // 0.2) / 0.8 = 0.5, v = 0.2 gives 0 and v = -1 gives -1.
    return sign * (std::fabs(v) - d) / (1.0f - d) * direction;
}

// Lets half an axis act as a button and answers its magnitude, which the button tests compare with
// threshold. With a dead zone of 0.2, an axis at -0.7 gives 0.7 for the negative half and 0 for
// the positive one. Unlike AxisValue, it does not rescale beyond the dead zone.
float CGamepad::AxisButtonValue(int32_t code, const float* axes) const {
    code &= ~(kPadAxisHalf | kPadAxisHalfIgnored);
    const bool negativeHalf = (code & kPadAxisNegativeHalf) != 0;
    const int32_t index = code & ~kPadAxisNegativeHalf;
    if (index < 0 || index >= m_axisCount) return 0.0f;
    const float v = axes[index];
    if (negativeHalf) return v < -deadZone ? std::fabs(v) : 0.0f;
    return v > deadZone ? v : 0.0f;
}

// Fetches the newest and the previous value behind a button code, from a real button or from half
// an axis, so the four methods below treat both alike. On false the outputs are left untouched.
bool CGamepad::ButtonPair(int32_t code, float& current, float& previous) const {
    if (code < 0) return false;
    if ((code & kPadAxisHalf) != 0) {
        current = AxisButtonValue(code, m_currentAxes);
        previous = AxisButtonValue(code, m_previousAxes);
        return true;
    }
    if (code >= m_buttonCount) return false;
    current = m_currentButtons[code];
    previous = m_previousButtons[code];
    return true;
}

bool CGamepad::ButtonDown(int32_t code) const {
    float current = 0.0f, previous = 0.0f;
    return ButtonPair(code, current, previous) && current >= threshold;
}
bool CGamepad::ButtonPressed(int32_t code) const {
    float current = 0.0f, previous = 0.0f;
    // True only for the reading in which the value crosses the threshold: with a threshold of 0.5,
    // a trigger going from 0.3 to 0.6 is pressed, and at a following 0.7 it is merely down.
    return ButtonPair(code, current, previous) && current >= threshold && previous < threshold;
}
bool CGamepad::ButtonReleased(int32_t code) const {
    float current = 0.0f, previous = 0.0f;
    return ButtonPair(code, current, previous) && current < threshold && previous >= threshold;
}
float CGamepad::ButtonValue(int32_t code) const {
    float current = 0.0f, previous = 0.0f;
    return ButtonPair(code, current, previous) ? current : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The pad table.

int32_t Gamepad_Count() { return static_cast<int32_t>(s_pads.size()); }

CGamepad* Gamepad_Get(int32_t slot) {
    return slot >= 0 && slot < Gamepad_Count() ? s_pads[static_cast<size_t>(slot)] : nullptr;
}

void Gamepad_SetCount(int32_t count) {
    OutputConsole->Output("Attempting to set gamepadcount to %d\n", count);
    // Shrinking only drops pointers, since the pads are owned elsewhere; new slots start as null
    // and a negative count becomes 0.
    s_pads.resize(static_cast<size_t>(std::max(count, 0)), nullptr);
}

void Gamepad_PostConnected() {
    for (size_t slot = 0; slot < s_pads.size(); ++slot)
        if (s_pads[slot] != nullptr && s_pads[slot]->Connected()) PostPadEvent(static_cast<double>(slot), true);
}

// ---------------------------------------------------------------------------------------------
// Maps: one row per gp_* constant, with the controller slots' code and the joystick slots'.

namespace {

struct PadMapRow {
    int32_t constant;
    int32_t xinput;
    int32_t dinput;
};
const PadMapRow kButtonMap[] = {
    {kGpFace1, 12, 0},
    {kGpFace2, 13, 1},
    {kGpFace3, 14, 2},
    {kGpFace4, 15, 3},
    {kGpShoulderL, 8, 4},
    {kGpShoulderR, 9, 5},
    {kGpShoulderLB, 10, 6},  // the controllers' analogue triggers
    {kGpShoulderRB, 11, 7},
    {kGpSelect, 5, 8},
    {kGpStart, 4, 9},
    {kGpStickL, 6, 10},
    {kGpStickR, 7, 11},
    {kGpPadU, 0, 0x1021},  // joysticks: the halves of hat 0's cosine (33) and sine (32)
    {kGpPadD, 1, 0x3021},
    {kGpPadL, 2, 0x3020},
    {kGpPadR, 3, 0x1020},
};
// Controllers read their sticks up-positive, so the vertical axes are negated: down is positive.
const PadMapRow kAxisMap[] = {
    {kGpAxisLH, 0, 0},
    {kGpAxisLV, kPadAxisNegated | 1, 1},
    {kGpAxisRH, 2, 2},
    {kGpAxisRV, kPadAxisNegated | 3, 5},
};

template <size_t N>
int32_t MapCode(const PadMapRow (&table)[N], int32_t pad, int32_t code) {
    // Codes below kPadMapped are raw indices and pass unchanged. Others are looked up by row, so
    // kGpFace1 becomes 12 in slot 0 and 0 in slot 4; a constant without a row yields 0.
    if (code < kPadMapped) return code;
    for (const PadMapRow& row : table)
        if (row.constant == code) return pad < kXInputPads ? row.xinput : row.dinput;
    return 0;
}

}  // namespace

int32_t Gamepad_MapButton(int32_t pad, int32_t code) { return MapCode(kButtonMap, pad, code); }
int32_t Gamepad_MapAxis(int32_t pad, int32_t code) { return MapCode(kAxisMap, pad, code); }

// ---------------------------------------------------------------------------------------------
// Controllers in slots 0..3 (the XInput users).

namespace {

// The device behind each controller slot, -1 for none.
int32_t s_controllerDevice[kXInputPads] = {-1, -1, -1, -1};
// The controller pads; the table holds them by pointer.
std::unique_ptr<CGamepad> s_controllerPads[kXInputPads];
// Rumble lasts a few frames and is sent again at every poll, so it stops soon after the pads do.
constexpr uint32_t kRumbleMillis = 100;

const char* ControllerDescription(int32_t subtype) {
    switch (subtype) {
        case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case 2: return "Xbox 360 Controller (XInput WHEEL)";
        case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
        case 6: return "Xbox 360 Controller (XInput GUITAR)";
        case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
        // SetDescription ignores null, so a pad with an unlisted subtype keeps the text it has.
        default: return nullptr;
    }
}

// While this is closed the controller slots are neither scanned nor polled; the joystick slots do
// not depend on the game's feature bit.
bool XInputGateOpen() { return PadDevice_Started() && (g_GameHeader.featureBits & kFeatureXInput) != 0; }

void DisconnectController(int32_t slot) {
    s_controllerDevice[slot] = -1;
    CGamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    if (pad->Connected()) pad->SetDescription("");
    pad->SetConnected(false);
}

void UpdateControllerPad(int32_t slot, const ControllerState& state) {
    CGamepad* pad = Gamepad_Get(slot);
    float buttons[kXInputButtons];
    for (int32_t b = 0; b < kXInputButtons; ++b) buttons[b] = (state.buttons >> b) & 1u ? 1.0f : 0.0f;
    constexpr float kTriggerScale = 256.0f;
    constexpr float kStickScale = 32768.0f;
    // Entries 10 and 11 are overwritten with the analogue triggers, whatever the bit loop put
    // there: a trigger at 128 reads 0.5.
    buttons[10] = static_cast<float>(state.leftTrigger) / kTriggerScale;
    buttons[11] = static_cast<float>(state.rightTrigger) / kTriggerScale;
    const float axes[kXInputAxes] = {state.thumbLX / kStickScale, state.thumbLY / kStickScale,
                                     state.thumbRX / kStickScale, state.thumbRY / kStickScale};
    pad->Update(buttons, axes);
    constexpr float kMotorScale = 65535.0f;
    PadDevice_Rumble(s_controllerDevice[slot], static_cast<uint16_t>(pad->VibrationLeft() * kMotorScale),
                     static_cast<uint16_t>(pad->VibrationRight() * kMotorScale), kRumbleMillis);
}

// The connection scan: gone controllers leave their slots; new ones take the first free slot.
void ScanControllers(const std::vector<PadDeviceInfo>& devices) {
    if (!XInputGateOpen()) return;
    // Departed devices are cleared out first, so that a controller arriving in the same scan can
    // take the slot.
    for (int32_t slot = 0; slot < kXInputPads; ++slot) {
        if (s_controllerDevice[slot] < 0) continue;
        const bool present = std::any_of(devices.begin(), devices.end(), [&](const PadDeviceInfo& d) {
            return d.id == s_controllerDevice[slot];
        });
        if (!present) DisconnectController(slot);
    }
    for (const PadDeviceInfo& device : devices) {
        if (!device.controller) continue;
        if (std::find(std::begin(s_controllerDevice), std::end(s_controllerDevice), device.id) !=
            std::end(s_controllerDevice))
            continue;
        for (int32_t slot = 0; slot < kXInputPads; ++slot) {
            CGamepad* pad = Gamepad_Get(slot);
            if (s_controllerDevice[slot] >= 0 || pad == nullptr) continue;
            s_controllerDevice[slot] = device.id;
            ControllerState state;
            // A device that cannot be read gives the slot back; as its id is no longer held, the
            // next scan tries it again.
            if (!PadDevice_ReadController(device.id, state)) {
                DisconnectController(slot);
                break;
            }
            if (!pad->Connected()) {
                pad->SetConnected(true);
                pad->SetDescription(ControllerDescription(device.subtype));
            }
            break;
        }
    }
}

void PollControllers() {
    if (!XInputGateOpen()) return;
    for (int32_t slot = 0; slot < kXInputPads; ++slot) {
        CGamepad* pad = Gamepad_Get(slot);
        if (pad == nullptr || !pad->Connected()) continue;
        ControllerState state;
        if (s_controllerDevice[slot] < 0 || !PadDevice_ReadController(s_controllerDevice[slot], state))
            DisconnectController(slot);
        else
            UpdateControllerPad(slot, state);
    }
}

// ---------------------------------------------------------------------------------------------
// Joysticks in slots 4..11 (the DirectInput devices).

struct DInputDevice {
    int32_t id;
    std::string name;
    CGamepad* pad;  // null when none was free
};
// Owns the joystick pads. The pad table, the free stack and the device list only point to them, so
// those must be refilled or cleared when the pads are replaced.
std::unique_ptr<CGamepad> s_allPads[kDInputPads];
std::vector<CGamepad*> s_freePads;  // the free-pad stack; its top is the back
std::vector<DInputDevice> s_devices;
bool s_dinputUp = false;

void PollJoysticks() {
    constexpr float kAxisScale = 32768.0f;
    constexpr float kPi = 3.141592f;
    constexpr float kHatScale = 18000.0f;
    for (DInputDevice& device : s_devices) {
        if (device.pad == nullptr) continue;
        JoystickState state;
        if (!PadDevice_ReadJoystick(device.id, state)) {
            // Unlike a controller, which loses its slot on a failed read, a joystick keeps its
            // device entry and pad, so it reconnects by itself at the next good read.
            device.pad->SetConnected(false);
            continue;
        }
        float buttons[kDInputButtons] = {};
        float axes[kDInputAxes] = {};
        for (int32_t b = 0; b < state.buttonCount; ++b) buttons[b] = state.buttons[b] != 0 ? 1.0f : 0.0f;
        for (int32_t a = 0; a < state.axisCount; ++a) axes[a] = static_cast<float>(state.axes[a]) / kAxisScale;
        for (int32_t h = 0; h < kPadJoystickHats; ++h) {
            // The low 16 bits all set mean a centred hat, which leaves both of its axes at 0.
            if ((state.hats[h] & 0xFFFFu) == 0xFFFFu) continue;
            // Hat angles are in hundredths of a degree clockwise from up: 9000 becomes about pi /
            // 2, so the sine axis reads 1 and the cosine axis about 0, which the button map takes
            // as right.
            const float angle = static_cast<float>(state.hats[h]) * kPi / kHatScale;
            axes[32 + 2 * h] = std::sin(angle);
            axes[33 + 2 * h] = std::cos(angle);
        }
        device.pad->Update(buttons, axes);
        device.pad->SetConnected(true);
    }
}

void DInput_Rescan(const std::vector<PadDeviceInfo>& attached) {
    if (!s_dinputUp) return;
    std::vector<DInputDevice> old;
    // Entries leave the old list as their devices are found again, so what remains in it at the
    // end has been unplugged.
    old.swap(s_devices);
    for (const PadDeviceInfo& info : attached) {
        if (info.controller) continue;  // a controller is never listed twice
        const auto known = std::find_if(old.begin(), old.end(), [&](const DInputDevice& d) { return d.id == info.id; });
        if (known != old.end()) {
            s_devices.push_back(*known);
            old.erase(known);
            continue;
        }
        DInputDevice device{info.id, info.name, nullptr};
        if (!s_freePads.empty()) {
            device.pad = s_freePads.back();
            s_freePads.pop_back();
            device.pad->SetDescription(device.name.c_str());
            device.pad->SetConnected(true);
        }
        s_devices.push_back(std::move(device));
    }
    for (DInputDevice& gone : old) {
        if (gone.pad == nullptr) continue;
        gone.pad->SetConnected(false);
        gone.pad->SetDescription("");
        // The pad goes on top of the stack, so the last one returned is the first given out again.
        s_freePads.push_back(gone.pad);
    }
}

// Window creation: the joysticks attached now take pads from the stack and name them; each pad
// connects on its device's first successful poll.
void DInput_AssignPads(const std::vector<PadDeviceInfo>& attached) {
    // Clearing the list does not return its pads, so this relies on DInput_CreatePads having
    // refilled the stack.
    s_devices.clear();
    if (!s_dinputUp) return;
    for (const PadDeviceInfo& info : attached) {
        if (info.controller) continue;
        DInputDevice device{info.id, info.name, nullptr};
        if (!s_freePads.empty()) {
            device.pad = s_freePads.back();
            s_freePads.pop_back();
            device.pad->SetDescription(device.name.c_str());
        }
        s_devices.push_back(std::move(device));
    }
}

void DInput_Quit() {
    s_devices.clear();
    s_freePads.clear();
    s_dinputUp = false;
}

}  // namespace

void Gamepad_LoadXInput() { PadDevice_Start(); }
bool Gamepad_IsSupported() { return PadDevice_Started(); }

void Gamepad_WarnNoXInput() {
    if (Gamepad_IsSupported() || s_warnedNoXInput) return;
    s_warnedNoXInput = true;
    RunnerConsole->Output("!!!!! %s not found. Gamepad support disabled\n", "xinput1_3.dll");
}

void DInput_CreatePads() {
    s_freePads.clear();
    for (std::unique_ptr<CGamepad>& pad : s_allPads) pad = std::make_unique<CGamepad>(kDInputButtons, kDInputAxes);
    // Pushed in reverse so that the first pad is on top: the first joystick then gets the pad that
    // Gamepad_Init puts in slot 4.
    for (int32_t i = kDInputPads - 1; i >= 0; --i) s_freePads.push_back(s_allPads[i].get());
}

void DInput_Init() {
    if (g_CommandLine.noDirectInput) {
        Gamepad_Init(0);
        return;
    }
    // Must be set before Gamepad_Init, whose call of DInput_AssignPads takes no joysticks while it
    // is false.
    s_dinputUp = PadDevice_Started();
    Gamepad_Init(kDInputPads);
}

void Gamepad_Init(int32_t directInputSlots) {
    // The table must be sized and filled before the scan at the end, which looks pads up in it and
    // posts events with the slot numbers found there.
    Gamepad_SetCount(directInputSlots + kXInputPads);
    for (int32_t slot = 0; slot < kXInputPads; ++slot) {
        s_controllerPads[slot] = std::make_unique<CGamepad>(kXInputButtons, kXInputAxes);
        s_pads[static_cast<size_t>(slot)] = s_controllerPads[slot].get();
        s_controllerDevice[slot] = -1;
    }
    // The table holds all eight joystick pads in creation order; devices take them from the stack.
    for (int32_t i = 0; i < directInputSlots && i < kDInputPads; ++i)
        s_pads[static_cast<size_t>(kXInputPads + i)] = s_allPads[i].get();
    const std::vector<PadDeviceInfo> attached = PadDevice_List();
    if (!g_CommandLine.noDirectInput) DInput_AssignPads(attached);
    ScanControllers(attached);
}

void Gamepad_Update() {
    if (!g_CommandLine.noDirectInput) PollJoysticks();
    PollControllers();
}

void Gamepad_Rescan() {
    const std::vector<PadDeviceInfo> attached = PadDevice_List();
    ScanControllers(attached);
    if (!g_CommandLine.noDirectInput) DInput_Rescan(attached);
    Joystick_Probe();
}

void Gamepad_Quit() {
    // Every pad goes, the joystick pads whether or not a slot held them.
    std::fill(s_pads.begin(), s_pads.end(), nullptr);
    for (std::unique_ptr<CGamepad>& pad : s_controllerPads) pad.reset();
    for (std::unique_ptr<CGamepad>& pad : s_allPads) pad.reset();
    if (Gamepad_Count() != 0) Gamepad_SetCount(0);
    for (int32_t& device : s_controllerDevice) device = -1;
    DInput_Quit();  // with -nodirectinput it has nothing to release, but forgets the freed pads
}

// ---------------------------------------------------------------------------------------------
// The legacy joystick events.

namespace {

enum : uint32_t {
    kJoystick1Present = 0x1,
    kJoystick2Present = 0x2,
    kProbePending = 0x10000,
};
uint32_t s_joystickFlags = kProbePending;
bool s_pollingDecided = false;
bool s_pollingOn = false;

// The mouse-event subtypes of the two joysticks: left, right, up, down, then button n at base + n.
struct JoystickEvents {
    // The four directions must stay consecutive, because AnyJoystickEvent walks from left to down.
    int32_t left, right, up, down, buttonBase;
};
// The base itself is not a button event: button 1 of the first joystick is 20 + 1 = 21, and button
// 8 of the second is 35 + 8 = 43.
constexpr JoystickEvents kJoystickEvents[2] = {{16, 17, 18, 19, 20}, {31, 32, 33, 34, 35}};
constexpr int32_t kLegacyButtons = 8;
constexpr uint32_t kStickLow = 20000;
constexpr uint32_t kStickHigh = 44000;

bool AnyJoystickEvent(const JoystickWorld& world) {
    for (const JoystickEvents& events : kJoystickEvents) {
        for (int32_t subtype = events.left; subtype <= events.down; ++subtype)
            if (world.listed(subtype)) return true;
        for (int32_t n = 1; n <= kLegacyButtons; ++n)
            if (world.listed(events.buttonBase + n)) return true;
    }
    return false;
}

void FireJoystick(int32_t index, const JoystickWorld& world) {
    JoystickPosition position;
    // A failed read fires nothing, and the joystick stays marked present until the next probe.
    if (!Joystick_GetPosition(index, position)) return;
    const JoystickEvents& events = kJoystickEvents[index];
    // The axes are tested separately, so a diagonal fires two events. Events repeat on each update
    // while the stick or button is held, not just once.
    if (position.axis[0] < kStickLow) world.perform(events.left);
    if (position.axis[0] > kStickHigh) world.perform(events.right);
    if (position.axis[1] < kStickLow) world.perform(events.up);
    if (position.axis[1] > kStickHigh) world.perform(events.down);
    for (int32_t n = 1; n <= kLegacyButtons; ++n)
        if ((position.buttons & (1u << (n - 1))) != 0) world.perform(events.buttonBase + n);
}

}  // namespace

void Joystick_Reset() {
    s_joystickFlags = kProbePending;
    s_pollingDecided = false;
    s_pollingOn = false;
}

void Joystick_Probe() {
    if (!s_pollingOn) return;
    JoystickCaps caps;
    // Cleared first, so a joystick that no longer answers loses its mark; only the success of the
    // query counts, not the caps.
    s_joystickFlags &= ~(kJoystick1Present | kJoystick2Present);
    if (Joystick_GetCaps(0, caps)) s_joystickFlags |= kJoystick1Present;
    if (Joystick_GetCaps(1, caps)) s_joystickFlags |= kJoystick2Present;
}

void Joystick_Update(const JoystickWorld& world) {
    if (g_CommandLine.noDirectInput) return;
    if (!s_pollingDecided) {
        // Decided at the first update and kept until Joystick_Reset, so joystick events listed
        // later do not switch polling on.
        s_pollingDecided = true;
        s_pollingOn = AnyJoystickEvent(world);
    }
    if (!s_pollingOn) return;
    if ((s_joystickFlags & kProbePending) != 0) {
        s_joystickFlags &= ~kProbePending;
        // The first probe waits for this point because Joystick_Probe returns at once while
        // polling is off.
        Joystick_Probe();
    }
    if ((s_joystickFlags & (kJoystick1Present | kJoystick2Present)) == 0) return;
    if ((s_joystickFlags & kJoystick1Present) != 0) FireJoystick(0, world);
    if ((s_joystickFlags & kJoystick2Present) != 0) FireJoystick(1, world);
}
