// The keyboard, mouse and joystick built-ins, and the registration of the whole input and dialog
// family.
#include "Files/Function/Function_Interaction.h"

#include <iterator>

#include "Files/Code/Code_Function.h"
#include "Files/Context/Clock.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/Input.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "SDL/InputDevices.h"
#include "SDL/Window.h"

namespace {

// Codes the any/none queries give meaning to.
enum : int32_t {
    kVkNoKey = 0,
    kVkAnyKey = 1,
    kMbAny = -1,
    kMbNone = 0,
    kVkNumpad1 = 97,  // bottom-left; the numeric keypad's layout gives every stick direction
};

// The pause between two polls in WaitFor. 50000 microseconds is 50 ms, so a waiting game looks
// about twenty times a second.
constexpr int64_t kWaitPollMicros = 50000;

// The stick's thirds on the raw 0..65535 scale.
constexpr uint32_t kStickLowMax = 19999;
// Both limits are inclusive: 19999 still counts as low, 20000 to 44000 as middle, and 44001
// upwards as high.
constexpr uint32_t kStickMiddleMax = 44000;
constexpr float kAxisScale = 32767.0f;
constexpr double kCentidegrees = 100.0;
constexpr double kPovMaxDegrees = 360.0;
// Bounds the button number in F_JoystickCheckButton, which shifts by button - 1: with 1 to 32 let
// through, the shift stays within 0 to 31.
constexpr int32_t kJoystickButtonBits = 32;

// The second system joystick answers to id 2; every other id is the first.
constexpr int32_t kSecondJoystickId = 2;

// The checks here answer scripts with the reals 1.0 and 0.0, not with a value of boolean kind.
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

using KeyQuery = bool (*)(int32_t key);
using ButtonQuery = bool (*)(int32_t button, int32_t device);

// vk_nokey: nothing; vk_anykey: anything; other keys by themselves. Codes 0 and 1 count too.
bool CheckKey(KeyQuery query, int32_t key) {
    // Both codes share one scan over the whole key range, which stops at the first hit; they
    // differ only in how the outcome is read. With one key found, vk_anykey gives true and
    // vk_nokey false. What counts as a hit depends on the query passed in: held, pressed or
    // released.
    if (key == kVkNoKey || key == kVkAnyKey) {
        bool any = false;
        for (int32_t k = 0; k < kKeyCount && !any; ++k) any = query(k);
        return key == kVkAnyKey ? any : !any;
    }
    // The range test stands before the call, so a code outside 0 to kKeyCount - 1 answers false
    // without reaching the query.
    return key >= 0 && key < kKeyCount && query(key);
}

bool CheckButton(ButtonQuery query, int32_t button, int32_t device) {
    // Tested before the any/none codes, so an unknown device answers false to every button,
    // mb_none included.
    if (device < 0 || device >= kMouseDevices) return false;
    if (button == kMbAny || button == kMbNone) {
        bool any = false;
        // Unlike the key scan, the upper bound is inclusive: buttons are numbered from kMouseLeft
        // up to kMouseButtons itself.
        for (int32_t b = kMouseLeft; b <= kMouseButtons && !any; ++b) any = query(b, device);
        return button == kMbAny ? any : !any;
    }
    return query(button, device);
}

// The query is a template argument, so each use yields a plain function of its own that fits a
// registration row, while one body serves the down, pressed and released names. Without an
// argument the result is left as the caller set it.
template <KeyQuery Query>
void F_KeyboardCheck(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    SetBool(result, CheckKey(Query, ZVGetInt32(args, 0)));
}

// The names without a device argument ask device 0; F_DeviceMouseCheck is the same check with the
// device chosen by the script.
template <ButtonQuery Query>
void F_MouseCheck(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    SetBool(result, CheckButton(Query, ZVGetInt32(args, 0), 0));
}

template <ButtonQuery Query>
void F_DeviceMouseCheck(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    // Scripts pass the device first and the button second, while CheckButton takes them the other
    // way round.
    const int32_t device = ZVGetInt32(args, 0);
    SetBool(result, CheckButton(Query, ZVGetInt32(args, 1), device));
}

// Does not go through CheckKey, so codes 0 and 1 get no none/any meaning here and reach the device
// query unchanged.
void F_KeyboardCheckDirect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    SetBool(result, InputDevice_KeyDownNow(ZVGetInt32(args, 0)));
}

void F_KeyboardGetNumlock(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetBool(result, InputDevice_NumLockOn());
}

void F_KeyboardSetNumlock(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // The device layer offers a toggle rather than a setter, so the wanted state is compared with
    // the current one first. Toggling without the test would switch num lock off when a script
    // asks for on twice.
    if (ZVGetBool(args, 0) != InputDevice_NumLockOn()) InputDevice_ToggleNumLock();
}

// Sends the down half alone. A script that wants a full keystroke must follow it with
// F_KeyboardKeyRelease.
void F_KeyboardKeyPress(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) InputDevice_SynthesiseKey(ZVGetInt32(args, 0), true);
}

void F_KeyboardKeyRelease(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) InputDevice_SynthesiseKey(ZVGetInt32(args, 0), false);
}

void F_KeyboardSetMap(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const int32_t key = ZVGetInt32(args, 0);
    IO_SetKeyMap(key, ZVGetInt32(args, 1));
}

void F_KeyboardGetMap(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, IO_GetKeyMap(ZVGetInt32(args, 0)));
}

void F_KeyboardUnsetMap(RValue*, CInstance*, CInstance*, int32_t, RValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t key = ZVGetInt32(args, 0);
    // Window messages still queued are handled before the clear. In the other order, a key event
    // already waiting would be taken in afterwards and the key would seem set again.
    Win32_ProcessMessages();
    IO_ClearKey(key);
}

// The waits keep the window answering; a quit (the window closed) ends them as well, or a game
// waiting for a key that can no longer come would never end.
template <typename Arrived>
void WaitFor(Arrived arrived) {
    // Messages come first in each round, so input already queued ends the wait without a single
    // sleep. Run_Running is read after them for the same reason: a close handled in this round
    // ends the wait at once, not one poll later.
    while (true) {
        Win32_ProcessMessages();
        if (arrived() || !Run_Running) return;
        Timer_Sleep(kWaitPollMicros);
    }
}

void F_KeyboardWait(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // The last key is set to 0 because the wait ends on a value other than 0; a key remembered
    // from before the call should not count.
    IO_SetLastKey(0);
    WaitFor([] { return IO_GetPendingLastKey() != 0; });
}

void F_MouseWheelUp(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetBool(result, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetBool(result, IO_WheelDown(0)); }

void F_MouseClear(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t button = ZVGetInt32(args, 0);
    Win32_ProcessMessages();
    // mb_any is expanded into one clear per button, all on device 0; any other code is handed on
    // as it is.
    if (button == kMbAny) {
        for (int32_t b = kMouseLeft; b <= kMouseButtons; ++b) IO_ClearMouseButton(b, 0);
        return;
    }
    IO_ClearMouseButton(button, 0);
}

void F_MouseWait(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // Plays the same part as the reset in F_KeyboardWait: the wait is for a button that arrives
    // after the call.
    IO_ForgetLastButton();
    WaitFor([] { return IO_GetPendingLastButton() != 0; });
}

void F_IoClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // Same order as in F_KeyboardClear: queued messages first, so that the clear covers what they
    // bring.
    Win32_ProcessMessages();
    IO_Clear();
}

// Takes in waiting messages but clears nothing, which lets a script that loops by itself see fresh
// input.
void F_IoHandle(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Win32_ProcessMessages(); }

// Stands behind names that scripts may call but that have no effect here; the result is not
// touched.
void F_Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// ---------------------------------------------------------------------------------------------
// Joysticks.

int32_t JoystickIndex(const RValue* args) { return ZVGetInt32(args, 0) == kSecondJoystickId ? 1 : 0; }

// The argument count is tested before JoystickIndex reads args[0]. A missing argument and a failed
// device query both give false, so callers need one test for their fallback and must not use caps
// without it.
bool ReadCaps(int32_t argc, const RValue* args, JoystickCaps& caps) {
    return argc >= 1 && Joystick_GetCaps(JoystickIndex(args), caps);
}

// The counterpart of ReadCaps for the live state, with the same rule: position holds usable values
// only when this returns true.
bool ReadPosition(int32_t argc, const RValue* args, JoystickPosition& position) {
    return argc >= 1 && Joystick_GetPosition(JoystickIndex(args), position);
}

// A stick exists when its position can be read; the capabilities are not asked.
void F_JoystickExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickPosition position;
    SetBool(result, ReadPosition(argc, args, position));
}

void F_JoystickName(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickCaps caps;
    RValue_SetString(result, ReadCaps(argc, args, caps) ? caps.name.c_str() : "");
}

void F_JoystickAxes(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickCaps caps;
    RValue_SetReal(result, ReadCaps(argc, args, caps) ? caps.axes : 0);
}

void F_JoystickButtons(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickCaps caps;
    RValue_SetReal(result, ReadCaps(argc, args, caps) ? caps.buttons : 0);
}

void F_JoystickHasPov(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickCaps caps;
    SetBool(result, ReadCaps(argc, args, caps) && caps.anyCapability);
}

void F_JoystickCheckButton(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickPosition position;
    // A missing button argument becomes 0, which the range test below refuses. Buttons count from
    // 1, so button 3 tests bit 2 of the mask.
    const int32_t button = argc >= 2 ? ZVGetInt32(args, 1) : 0;
    const bool valid = button >= 1 && button <= kJoystickButtonBits;
    SetBool(result, valid && ReadPosition(argc, args, position) && (position.buttons >> (button - 1) & 1u) != 0);
}

// The third of the stick's range a raw value lies in: 0 low, 1 middle, 2 high.
int32_t StickThird(uint32_t raw) { return raw <= kStickLowMax ? 0 : raw <= kStickMiddleMax ? 1 : 2; }

// The answer is a numeric keypad code from 97 to 105, laid out like the keys: 97 is bottom-left,
// 101 the centre and 105 top-right. An unreadable stick is reported as centred.
void F_JoystickDirection(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickPosition position;
    if (!ReadPosition(argc, args, position)) {
        RValue_SetReal(result, kVkNumpad1 + 4);  // the centre
        return;
    }
    const int32_t column = StickThird(position.axis[0]);
    const int32_t row = 2 - StickThird(position.axis[1]);  // rows count up from the bottom
    // With raw axes 65535 and 0 the column is 2 and the row 2 - 0 = 2, giving 97 + 2 + 6 = 105.
    // With 0 and 65535 both are 0, giving 97.
    RValue_SetReal(result, kVkNumpad1 + column + 3 * row);
}

// Axis is the index into position.axis, fixed when a row is built; the table uses 0 to 5. A stick
// that can't be read gives 0.0, which is also what a centred axis gives.
template <int Axis>
void F_JoystickAxis(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickPosition position;
    if (!ReadPosition(argc, args, position)) {
        RValue_SetReal(result, 0.0);
        return;
    }
    // Maps the raw scale to about -1 to 1: 0 gives -1, 32767 gives 0, and 65535 gives a hair over
    // 1, so callers should not count on an exact upper bound.
    RValue_SetReal(result, static_cast<float>(position.axis[Axis]) / kAxisScale - 1.0f);
}

void F_JoystickPov(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JoystickPosition position;
    // The raw value is in hundredths of a degree: 4500 becomes 45. An unreadable stick gives -1,
    // and so does anything above 360 in the next line; a raw 65535, for example, would be 655.35
    // degrees. Exactly 360 passes through.
    const double degrees = ReadPosition(argc, args, position) ? position.pov / kCentidegrees : -1.0;
    RValue_SetReal(result, degrees > kPovMaxDegrees ? -1.0 : degrees);
}

// ---------------------------------------------------------------------------------------------
// Registration.

const BuiltinRow kKeyboardAndMouse[] = {
    {"keyboard_check", "key I -> bool", F_KeyboardCheck<IO_KeyDown>, 1},
    {"keyboard_check_pressed", "key I -> bool", F_KeyboardCheck<IO_KeyPressed>, 1},
    {"keyboard_check_released", "key I -> bool", F_KeyboardCheck<IO_KeyReleased>, 1},
    {"keyboard_check_direct", "key I -> bool", F_KeyboardCheckDirect, 1},
    {"keyboard_get_numlock", "-> bool", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", "on B", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", "virtual key I", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", "virtual key I", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", "key I, mapped key I", F_KeyboardSetMap, 2},
    {"keyboard_get_map", "key I -> real", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", "", F_KeyboardUnsetMap, 0},
    {"mouse_check_button", "button I -> bool", F_MouseCheck<IO_ButtonDown>, 1},
    {"mouse_check_button_pressed", "button I -> bool", F_MouseCheck<IO_ButtonPressed>, 1},
    {"mouse_check_button_released", "button I -> bool", F_MouseCheck<IO_ButtonReleased>, 1},
    {"mouse_wheel_up", "-> bool", F_MouseWheelUp, 0},
    {"mouse_wheel_down", "-> bool", F_MouseWheelDown, 0},
};

// Only games without layers (the older format) know these.
const BuiltinRow kJoysticks[] = {
    {"joystick_exists", "id I -> bool", F_JoystickExists, 1},
    {"joystick_name", "id I -> string", F_JoystickName, 1},
    {"joystick_axes", "id I -> real", F_JoystickAxes, 1},
    {"joystick_buttons", "id I -> real", F_JoystickButtons, 1},
    {"joystick_has_pov", "id I -> bool", F_JoystickHasPov, 1},
    {"joystick_check_button", "id I, button I -> bool", F_JoystickCheckButton, 2},
    {"joystick_direction", "id I -> real", F_JoystickDirection, 1},
    {"joystick_xpos", "id I -> real", F_JoystickAxis<0>, 1},
    {"joystick_ypos", "id I -> real", F_JoystickAxis<1>, 1},
    {"joystick_zpos", "id I -> real", F_JoystickAxis<2>, 1},
    {"joystick_rpos", "id I -> real", F_JoystickAxis<3>, 1},
    {"joystick_upos", "id I -> real", F_JoystickAxis<4>, 1},
    {"joystick_vpos", "id I -> real", F_JoystickAxis<5>, 1},
    {"joystick_pov", "id I -> real", F_JoystickPov, 1},
};

// Registered for both formats, unlike the joystick rows. The two F_Nothing rows keep their names
// callable although they do nothing.
const BuiltinRow kClearAndWait[] = {
    {"keyboard_clear", "key I", F_KeyboardClear, 1},
    {"keyboard_wait", "", F_KeyboardWait, 0},
    {"mouse_clear", "button I", F_MouseClear, 1},
    {"mouse_wait", "", F_MouseWait, 0},
    {"io_clear", "", F_IoClear, 0},
    {"io_handle", "", F_IoHandle, 0},
    {"device_mouse_dbclick_enable", "", F_Nothing, 0},
    {"browser_input_capture", "enable V", F_Nothing, 1},
};

}  // namespace

// The template it calls sits in the unnamed namespace and can't be reached from other source
// files. This function and the two after it have external linkage, so the family that registers
// them can take their address.
void F_DeviceMouseCheckButton(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_DeviceMouseCheck<IO_ButtonDown>(result, self, other, argc, args);
}
void F_DeviceMouseCheckButtonPressed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_DeviceMouseCheck<IO_ButtonPressed>(result, self, other, argc, args);
}
void F_DeviceMouseCheckButtonReleased(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_DeviceMouseCheck<IO_ButtonReleased>(result, self, other, argc, args);
}
// With no argument the result keeps whatever the caller put there, as in F_DeviceMouseY.
void F_DeviceMouseX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) RValue_SetReal(result, Window_GetMouseX(ZVGetInt32(args, 0)));
}
void F_DeviceMouseY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) RValue_SetReal(result, Window_GetMouseY(ZVGetInt32(args, 0)));
}

// The dialogs title themselves with the stored caption, so it is set before any of them can run.
void InitInteractionFunctions() {
    Window_SetCaption(g_GameHeader.displayName.empty() ? kDefaultDisplayName : g_GameHeader.displayName);
    Interaction_RegisterSplash();
    Interaction_RegisterMessages();
    Interaction_RegisterHighScore();
    Interaction_RegisterDialogSettings();
    Code_AddFunctions(kKeyboardAndMouse);
    // The format decides two groups: joystick names exist only without isVersion2, gesture names
    // only with it. A script name from the wrong group is simply not registered here.
    if (!g_GameHeader.isVersion2) Code_AddFunctions(kJoysticks);
    Code_AddFunctions(kClearAndWait);
    Interaction_RegisterGpio();
    if (g_GameHeader.isVersion2) InitGestureFunctions();
}
