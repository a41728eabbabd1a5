// The gamepad built-ins: the pads of the pad table by slot. An invalid slot answers 0 (or "") and
// setters given one do nothing.
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/Gamepad.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Lets scripts query game controllers and adjust their thresholds, vibration and colour. A handler
// takes the slot from argument 0, looks the pad up and treats a null pad as the normal case of an
// absent slot. Button and axis queries first translate the script's code through a map that
// depends on the slot, then call a member function chosen at compile time. The table at the end
// binds script names to handlers, and InitGamepadFunctions registers it after loading XInput.
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// The pad of argument 0, or null.
CGamepad* PadArg(RValue* args) { return Gamepad_Get(ZVGetInt32(args, 0)); }

BUILTIN(F_GamepadIsSupported) { SetBool(result, Gamepad_IsSupported()); }
BUILTIN(F_GamepadGetDeviceCount) { RValue_SetReal(result, Gamepad_Count()); }

BUILTIN(F_GamepadIsConnected) {
    const CGamepad* pad = PadArg(args);
    SetBool(result, pad != nullptr && pad->Connected());
}

BUILTIN(F_GamepadGetDescription) {
    const CGamepad* pad = PadArg(args);
    // A null pad yields empty text here, so the answer stays a string whether or not the slot
    // exists.
    RValue_SetString(result, pad != nullptr ? pad->Description() : "");
}

BUILTIN(F_GamepadGetButtonThreshold) {
    const CGamepad* pad = PadArg(args);
    RValue_SetReal(result, pad != nullptr ? pad->threshold : 0.0);
}

BUILTIN(F_GamepadGetAxisDeadzone) {
    const CGamepad* pad = PadArg(args);
    RValue_SetReal(result, pad != nullptr ? pad->deadZone : 0.0);
}

// The setters keep only values in 0..1; anything else is reported and changes nothing.
void SetUnitValue(RValue* args, float CGamepad::*field, const char* error) {
    // The null test comes before the range test, so a bad value for an absent pad is dropped
    // without a report.
    CGamepad* pad = PadArg(args);
    const float value = ZVGetFloat(args, 1);
    if (pad == nullptr) return;
    // Both ends are accepted: 0 and 1 are stored, 1.01 is reported. A NaN fails both comparisons
    // and so lands in the error branch as well.
    if (value >= 0.0f && value <= 1.0f)
        pad->*field = value;
    else
        ShowError(error, false);
}

BUILTIN(F_GamepadSetButtonThreshold) {
    // The member pointer picks which field SetUnitValue writes, so this setter and the dead zone
    // one share a single range rule and differ in field and message.
    SetUnitValue(args, &CGamepad::threshold, "Button threshold is outside the accepted range");
}
BUILTIN(F_GamepadSetAxisDeadzone) {
    SetUnitValue(args, &CGamepad::deadZone, "Axis dead zone is outside the accepted range");
}

BUILTIN(F_GamepadButtonCount) {
    const CGamepad* pad = PadArg(args);
    RValue_SetReal(result, pad != nullptr ? pad->ButtonCount() : 0);
}
BUILTIN(F_GamepadAxisCount) {
    const CGamepad* pad = PadArg(args);
    RValue_SetReal(result, pad != nullptr ? pad->AxisCount() : 0);
}

// The check and value built-ins: (pad, gp_* constant or raw code).
template <bool (CGamepad::*Query)(int32_t) const>
BUILTIN(F_GamepadButtonQuery) {
    Gamepad_WarnNoXInput();
    const int32_t slot = ZVGetInt32(args, 0);
    const int32_t code = ZVGetInt32(args, 1);
    const CGamepad* pad = Gamepad_Get(slot);
    // The null test short-circuits, so the code is mapped and the query run only for a pad that
    // exists; otherwise the answer is 0.
    SetBool(result, pad != nullptr && (pad->*Query)(Gamepad_MapButton(slot, code)));
}

// The value built-ins: (pad, gp_* constant or raw code), mapped by the slot's own map.
template <float (CGamepad::*Value)(int32_t) const, int32_t (*Map)(int32_t, int32_t)>
BUILTIN(F_GamepadValue) {
    Gamepad_WarnNoXInput();
    const int32_t slot = ZVGetInt32(args, 0);
    const int32_t code = ZVGetInt32(args, 1);
    const CGamepad* pad = Gamepad_Get(slot);
    // Value and Map must be chosen as a pair: the table joins ButtonValue with Gamepad_MapButton
    // and AxisValue with Gamepad_MapAxis. Mixing them would compile, since both maps have the same
    // type, but would translate the code by the wrong map.
    RValue_SetReal(result, pad != nullptr ? (pad->*Value)(Map(slot, code)) : 0.0);
}

BUILTIN(F_GamepadSetVibration) {
    Gamepad_WarnNoXInput();
    CGamepad* pad = PadArg(args);
    const float left = ZVGetFloat(args, 1);
    const float right = ZVGetFloat(args, 2);
    if (pad != nullptr) pad->SetVibration(left, right);
}

BUILTIN(F_GamepadSetColour) {
    Gamepad_WarnNoXInput();
    CGamepad* pad = PadArg(args);
    const auto colour = static_cast<uint32_t>(ZVGetInt32(args, 1));
    if (pad == nullptr) return;
    // The logged number keeps the low 24 bits and adds a leading 1, which preserves leading zeros
    // in the hex text: 0x0000FF prints as 0x10000ff. The pad itself is given the unmasked value.
    RunnerConsole->Output("setting pad color to 0x%x\n", (colour & 0xFFFFFFu) + 0x1000000u);
    pad->SetColour(colour);
}

// A row holds the script name, signature, handler and argument count. The count must cover the
// highest index the handler reads: vibration reads arguments 0 to 2 and so has 3. Both spellings
// of the colour setter share one handler.
const BuiltinRow kGamepadFunctions[] = {
    {"gamepad_is_supported", "-> bool", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", "-> real", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", "pad I -> bool", F_GamepadIsConnected, 1},
    {"gamepad_get_description", "pad I -> string", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", "pad I -> real", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", "pad I, value F", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", "pad I -> real", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", "pad I, value F", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", "pad I -> real", F_GamepadButtonCount, 1},
    {"gamepad_button_check", "pad I, button I -> bool", F_GamepadButtonQuery<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", "pad I, button I -> bool", F_GamepadButtonQuery<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", "pad I, button I -> bool", F_GamepadButtonQuery<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", "pad I, button I -> real", F_GamepadValue<&CGamepad::ButtonValue, Gamepad_MapButton>, 2},
    {"gamepad_axis_count", "pad I -> real", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", "pad I, axis I -> real", F_GamepadValue<&CGamepad::AxisValue, Gamepad_MapAxis>, 2},
    {"gamepad_set_vibration", "pad I, left F, right F", F_GamepadSetVibration, 3},
    {"gamepad_set_color", "pad I, colour I", F_GamepadSetColour, 2},
    {"gamepad_set_colour", "pad I, colour I", F_GamepadSetColour, 2},
};

}  // namespace

// The controller layer starts before its names are registered.
void InitGamepadFunctions() {
    Gamepad_LoadXInput();
    Code_AddFunctions(kGamepadFunctions);
}
