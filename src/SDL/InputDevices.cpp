/*
 * Answers what the keys, mouse buttons, cursor and legacy joysticks are doing at this moment by
 * asking SDL directly. A synthesised key is noted in a bitset, which InputDevice_KeyDownNow looks
 * at first, and is also pushed as an SDL event that the input intake later reports. The joystick
 * queries go through OpenJoystick, which starts SDL's joystick subsystem on demand and keeps each
 * handle until its device is found detached or Joystick_Shutdown runs.
 */
#include "SDL/InputDevices.h"

#include <SDL.h>

#include <bitset>

#include "SDL/InputIntake.h"
#include "SDL/KeyCodes.h"

namespace {

constexpr int kKeyCodes = 256;
constexpr int kLegacyJoysticks = 2;
// One bit per button in a 32-bit mask; a shift by 32 or more would be undefined, so later buttons
// are left out.
constexpr int kJoystickButtonBits = 32;
// Added to SDL's signed axis value: -32768 becomes 0 and 32767 becomes 65535.
constexpr int32_t kAxisCentre = 32768;
// Hat directions are counted in eighths of a turn: right is 2, so 2 * 4500 = 9000.
constexpr int32_t kCentidegreesPerEighth = 4500;
constexpr int kNumLockCode = 0x90;

// Keys synthesised as held, which the state "right now" reports as the platform's own would.
std::bitset<kKeyCodes> s_synthesisedDown;

// The mouse buttons among the key codes.
struct MouseCodeRow {
    int32_t code;
    uint32_t mask;
};
const MouseCodeRow kMouseCodes[] = {
    {0x01, SDL_BUTTON_LMASK},
    {0x02, SDL_BUTTON_RMASK},
    {0x04, SDL_BUTTON_MMASK},
    {0x05, SDL_BUTTON_X1MASK},
    {0x06, SDL_BUTTON_X2MASK},
};

// Tests every held scancode, since one code can sit on several keys: either shift key answers to
// 0x10.
bool KeyboardHas(int32_t code) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc)
        if (state[sc] != 0 && Key_IsOnScancode(code, static_cast<SDL_Scancode>(sc))) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Joysticks: opened on first use and kept while attached.

bool s_joysticksUp = false;
SDL_Joystick* s_joysticks[kLegacyJoysticks] = {};

SDL_Joystick* OpenJoystick(int32_t index) {
    if (index < 0 || index >= kLegacyJoysticks) return nullptr;
    // A failed start leaves the flag false, so the next call tries again.
    if (!s_joysticksUp) s_joysticksUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!s_joysticksUp) return nullptr;
    // Brings SDL's attachment and input state up to date before it is tested here and read by the
    // callers.
    SDL_JoystickUpdate();
    // A reference to the slot, so that closing and reopening below are remembered.
    SDL_Joystick*& joystick = s_joysticks[index];
    // A detached device's handle is given up first; the slot can then take whatever device now has
    // this index.
    if (joystick != nullptr && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (joystick == nullptr && index < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(index);
    return joystick;
}

// The hat as a compass angle in hundredths of a degree, clockwise from up.
uint32_t HatCentidegrees(Uint8 hat) {
    struct HatRow {
        Uint8 hat;
        uint32_t eighths;
    };
    static const HatRow kHats[] = {
        {SDL_HAT_UP, 0},   {SDL_HAT_RIGHTUP, 1},  {SDL_HAT_RIGHT, 2}, {SDL_HAT_RIGHTDOWN, 3},
        {SDL_HAT_DOWN, 4}, {SDL_HAT_LEFTDOWN, 5}, {SDL_HAT_LEFT, 6},  {SDL_HAT_LEFTUP, 7},
    };
    for (const HatRow& row : kHats)
        if (row.hat == hat) return row.eighths * kCentidegreesPerEighth;
    return kJoystickPovCentred;
}

}  // namespace

bool InputDevice_KeyDownNow(int32_t code) {
    if (code >= 0 && code < kKeyCodes && s_synthesisedDown.test(static_cast<size_t>(code))) return true;
    // Mouse codes are settled here, from the global state, so a button held outside the window
    // counts too.
    for (const MouseCodeRow& row : kMouseCodes)
        if (row.code == code) return (SDL_GetGlobalMouseState(nullptr, nullptr) & row.mask) != 0;
    return KeyboardHas(code);
}

bool InputDevice_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void InputDevice_ToggleNumLock() {
    // The exclusive or flips Num Lock alone and keeps the other modifiers.
    SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    // The press must come before the release, or the key would stay marked as held.
    InputDevice_SynthesiseKey(kNumLockCode, true);
    InputDevice_SynthesiseKey(kNumLockCode, false);
}

void InputDevice_SynthesiseKey(int32_t code, bool down) {
    // A code outside 0..255 has no bit to set, but its event is still queued.
    if (code >= 0 && code < kKeyCodes) s_synthesisedDown.set(static_cast<size_t>(code), down);
    const uint32_t type = InputIntake_SynthesisedKeyEvent();
    // SDL gives this value when it has no event type left to register; the held bit above stays
    // changed even so.
    if (type == static_cast<uint32_t>(-1)) return;
    SDL_Event event{};
    event.type = type;
    event.user.code = code;
    event.user.data1 = down ? &event : nullptr;  // only null or not is read
    SDL_PushEvent(&event);
}

void InputDevice_ResetSynthesisedKeys() { s_synthesisedDown.reset(); }

void InputDevice_GetCursorScreenPosition(int32_t& x, int32_t& y) {
    int sx = 0, sy = 0;
    SDL_GetGlobalMouseState(&sx, &sy);
    x = sx;
    y = sy;
}

bool Joystick_GetCaps(int32_t index, JoystickCaps& caps) {
    SDL_Joystick* joystick = OpenJoystick(index);
    if (joystick == nullptr) return false;
    const char* name = SDL_JoystickName(joystick);
    caps.name = name != nullptr ? name : "";
    caps.axes = SDL_JoystickNumAxes(joystick);
    caps.buttons = SDL_JoystickNumButtons(joystick);
    caps.anyCapability = caps.axes > 2 || SDL_JoystickNumHats(joystick) > 0;
    return true;
}

bool Joystick_GetPosition(int32_t index, JoystickPosition& position) {
    SDL_Joystick* joystick = OpenJoystick(index);
    if (joystick == nullptr) return false;
    // Starts from the defaults, so a joystick without a hat reads as centred and buttons it lacks
    // as up.
    position = JoystickPosition{};
    const int axes = SDL_JoystickNumAxes(joystick);
    // An axis the device lacks counts as 0 before the offset and so reads 32768, the centre.
    for (int a = 0; a < kJoystickAxes; ++a)
        position.axis[a] = static_cast<uint32_t>((a < axes ? SDL_JoystickGetAxis(joystick, a) : 0) + kAxisCentre);
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < buttons && b < kJoystickButtonBits; ++b)
        if (SDL_JoystickGetButton(joystick, b) != 0) position.buttons |= 1u << b;
    if (SDL_JoystickNumHats(joystick) > 0) position.pov = HatCentidegrees(SDL_JoystickGetHat(joystick, 0));
    return true;
}

void Joystick_Shutdown() {
    // Handles are closed before the subsystem that owns them goes; the cleared slots let a later
    // query open them again.
    for (SDL_Joystick*& joystick : s_joysticks) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (s_joysticksUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    s_joysticksUp = false;
}
