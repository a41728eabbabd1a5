/*
 * Opens the attached controllers and joysticks through SDL and reads them, controllers in XInput's
 * terms and joysticks as buttons, axes and hats. PadDevice_Start must come first; PadDevice_List
 * then opens what has arrived, closes what has left and keeps the handles in s_open. The read and
 * rumble calls look a device up there by its id, so they reach only devices that an earlier
 * listing opened. Every path to a device first goes through Alive, which notices when SDL was shut
 * down in the meantime.
 */
#include "SDL/PadDevices.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// True while this code holds a start of the subsystem that PadDevice_Stop has to give back.
bool s_started = false;

// A controller fills both pointers, a plain joystick only the second, so a null controller tells
// the two apart.
struct OpenDevice {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // the controller's own, or the plain joystick
};
// Keyed by SDL's instance id, which stays with a device while it is attached; a device index can
// shift when another one comes or goes.
std::map<SDL_JoystickID, OpenDevice> s_open;

// A shutdown of the whole window system (SDL_Quit) closes the subsystem and every device under us.
bool Alive() {
    if (s_started && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        // The handles are dropped without being closed, because SDL has already freed them.
        s_open.clear();
        s_started = false;
    }
    return s_started;
}

void Close(OpenDevice& device) {
    // Closing a controller also releases its joystick, so only one of the two is closed. The reset
    // afterwards makes a second call do nothing.
    if (device.controller != nullptr)
        SDL_GameControllerClose(device.controller);
    else if (device.joystick != nullptr)
        SDL_JoystickClose(device.joystick);
    device = {};
}

// SDL's controller kinds in XInput's capability subtypes.
int32_t Subtype(SDL_Joystick* joystick) {
    switch (SDL_JoystickGetType(joystick)) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
        case SDL_JOYSTICK_TYPE_WHEEL: return 2;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
        case SDL_JOYSTICK_TYPE_GUITAR: return 6;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
        // Kinds without a row give 0, the value PadDevice_List also uses for plain joysticks.
        default: return 0;
    }
}

// Gives null for an id that was never listed and for a device that has been unplugged; the
// latter's entry stays until the next PadDevice_List closes it. The pointer leads into s_open, so
// it must not be kept across a call that removes entries.
const OpenDevice* Find(int32_t id) {
    if (!Alive()) return nullptr;
    const auto it = s_open.find(id);
    if (it == s_open.end() || it->second.joystick == nullptr) return nullptr;
    if (!SDL_JoystickGetAttached(it->second.joystick)) return nullptr;
    return &it->second;
}

// XInput's button bits for SDL's controller buttons.
struct ButtonBit {
    SDL_GameControllerButton button;
    uint16_t bit;
};
const ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0010},         {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},             {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},             {SDL_CONTROLLER_BUTTON_Y, 0x8000},
};

// SDL's triggers run 0..32767; XInput's are bytes.
uint8_t TriggerByte(Sint16 value) { return static_cast<uint8_t>(std::clamp<int>(value, 0, 32767) >> 7); }
// SDL's sticks are down-positive; XInput's up-positive. -32768 has no positive twin.
int16_t UpPositive(Sint16 value) { return static_cast<int16_t>(value == -32768 ? 32767 : -value); }

// SDL's hat positions as compass angles in hundredths of a degree.
uint32_t HatCentidegrees(Uint8 hat) {
    struct HatRow {
        Uint8 hat;
        uint32_t centidegrees;
    };
    static const HatRow kHats[] = {
        {SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},  {SDL_HAT_RIGHT, 9000}, {SDL_HAT_RIGHTDOWN, 13500},
        {SDL_HAT_DOWN, 18000},  {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
    };
    // Only an exact match counts, so the centred hat falls through to kPadHatCentred.
    for (const HatRow& row : kHats)
        if (row.hat == hat) return row.centidegrees;
    return kPadHatCentred;
}

}  // namespace

bool PadDevice_Start() {
    // Pads are read every step whatever window has the focus, as the pad interfaces read them;
    // SDL would otherwise drop their presses while another program's window has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL counts the starts of a subsystem and PadDevice_Stop gives back just one, so a repeated
    // call must not start it again. After an SDL_Quit, Alive has cleared the flag and this starts
    // afresh.
    if (!Alive()) s_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return s_started;
}

bool PadDevice_Started() { return Alive(); }

void PadDevice_Stop() {
    if (!Alive()) return;
    // The devices are closed while the subsystem is still up; after the quit below their handles
    // would no longer be valid.
    for (auto& [id, device] : s_open) Close(device);
    s_open.clear();
    if (s_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

std::vector<PadDeviceInfo> PadDevice_List() {
    std::vector<PadDeviceInfo> list;
    if (!Alive()) return list;
    // Refreshes SDL's view of the devices, so that the attachment tests below are current.
    SDL_GameControllerUpdate();
    // Erasing gives the next entry, so the iterator is advanced by hand only when an entry is
    // kept.
    for (auto it = s_open.begin(); it != s_open.end();) {
        if (it->second.joystick != nullptr && SDL_JoystickGetAttached(it->second.joystick)) {
            ++it;
            continue;
        }
        Close(it->second);
        it = s_open.erase(it);
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // The index is good only for this pass, so the lasting id is fetched at once; a negative
        // id means the device is no longer there.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0) continue;
        // Creates an empty entry for a new id. A known device keeps its handle and skips the
        // opening below, which would otherwise add a reference that Close releases only once.
        OpenDevice& device = s_open[id];
        if (device.joystick == nullptr) {
            // SDL says yes when it has a button mapping for the device; anything else is opened as
            // a plain joystick.
            if (SDL_IsGameController(index)) {
                device.controller = SDL_GameControllerOpen(index);
                device.joystick = device.controller != nullptr ? SDL_GameControllerGetJoystick(device.controller) : nullptr;
            } else {
                device.joystick = SDL_JoystickOpen(index);
            }
        }
        // The device could not be opened: its empty entry is removed, and the next listing tries
        // again.
        if (device.joystick == nullptr) {
            s_open.erase(id);
            continue;
        }
        PadDeviceInfo info;
        info.id = id;
        info.controller = device.controller != nullptr;
        info.subtype = info.controller ? Subtype(device.joystick) : 0;
        const char* name = info.controller ? SDL_GameControllerName(device.controller) : SDL_JoystickName(device.joystick);
        info.name = name != nullptr ? name : "";
        list.push_back(std::move(info));
    }
    return list;
}

// False for a plain joystick as well, which has no controller mapping to read; state is then left
// as it was.
bool PadDevice_ReadController(int32_t id, ControllerState& state) {
    const OpenDevice* device = Find(id);
    if (device == nullptr || device->controller == nullptr) return false;
    SDL_GameControllerUpdate();
    SDL_GameController* c = device->controller;
    // Cleared first because the button bits are only ever added: A and START together give 0x1000
    // | 0x0010 = 0x1010.
    state = ControllerState{};
    for (const ButtonBit& row : kButtonBits)
        if (SDL_GameControllerGetButton(c, row.button) != 0) state.buttons |= row.bit;
    // The trigger's 15 bits are cut to 8 by a shift of 7: 32767 becomes 255, 16384 becomes 128,
    // and a negative value counts as 0.
    state.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // Only the vertical axes change sign. A stick pushed fully up reads -32768 and gives 32767, as
    // 32768 would not fit in 16 bits.
    state.thumbLY = UpPositive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = UpPositive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// Takes controllers too, since their entry also holds a joystick; they are then read by raw button
// and axis number, without the mapping.
bool PadDevice_ReadJoystick(int32_t id, JoystickState& state) {
    const OpenDevice* device = Find(id);
    if (device == nullptr) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = device->joystick;
    state = JoystickState{};
    // The clamp limits the loop to kPadJoystickButtons and turns the negative count SDL gives on
    // an error into 0. Axes and hats are treated the same way.
    state.buttonCount = std::clamp(SDL_JoystickNumButtons(j), 0, kPadJoystickButtons);
    for (int b = 0; b < state.buttonCount; ++b) state.buttons[b] = SDL_JoystickGetButton(j, b);
    state.axisCount = std::clamp(SDL_JoystickNumAxes(j), 0, kPadJoystickAxes);
    for (int a = 0; a < state.axisCount; ++a) state.axes[a] = SDL_JoystickGetAxis(j, a);
    const int hats = std::clamp(SDL_JoystickNumHats(j), 0, kPadJoystickHats);
    // Hats the device lacks keep the value that a fresh JoystickState gives them.
    for (int h = 0; h < hats; ++h) state.hats[h] = HatCentidegrees(SDL_JoystickGetHat(j, h));
    return true;
}

// An unknown or unplugged device is passed over silently. In SDL a new rumble replaces the one
// still running, so zero strengths stop it.
void PadDevice_Rumble(int32_t id, uint16_t left, uint16_t right, uint32_t milliseconds) {
    const OpenDevice* device = Find(id);
    if (device != nullptr) SDL_JoystickRumble(device->joystick, left, right, milliseconds);
}

// SDL can announce one controller both as a joystick and as a controller, so a single arrival may
// be reported twice; a listener has to bear repeated calls.
bool PadDevice_IsDeviceEvent(uint32_t type) {
    switch (type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: return true;
        default: return false;
    }
}
