// The gesture settings' built-ins: setters with one argument, then getters with none. Times are
// seconds in scripts and microseconds inside; nothing is checked.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/Gesture.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Exposes the gesture recogniser's tuning values to scripts as pairs of setters and getters. They
// work directly on the shared g_GestureSettings, with no copy and no notification, so a getter
// reads the same field its setter wrote. Templates over a member pointer produce one handler per
// field, in a time flavour that converts units with this constant and a float flavour that does
// not.
constexpr double kMicrosPerSecond = 1000000.0;

template <int64_t GestureSettings::*Field>
BUILTIN(F_GestureSetTime) {
    // Scales before converting to an integer, so fractions of a second survive: 0.25 becomes
    // 250000.
    g_GestureSettings.*Field = Number_Trunc64(ZVGetReal(args, 0) * kMicrosPerSecond);
}
template <int64_t GestureSettings::*Field>
BUILTIN(F_GestureGetTime) {
    // The cast comes before the division; dividing as integers would turn 250000 into 0 instead of
    // 0.25.
    RValue_SetReal(result, static_cast<double>(g_GestureSettings.*Field) / kMicrosPerSecond);
}
template <float GestureSettings::*Field>
BUILTIN(F_GestureSetFloat) {
    g_GestureSettings.*Field = ZVGetFloat(args, 0);
}
template <float GestureSettings::*Field>
BUILTIN(F_GestureGetFloat) {
    // The field is a float widened to double, so a script that sets 0.1 reads back roughly
    // 0.1000000015.
    RValue_SetReal(result, g_GestureSettings.*Field);
}
// Despite its name this is an on/off flag, not a number of taps: the argument is read as a bool
// and the getter answers 1 or 0.
BUILTIN(F_GestureTapCount) { g_GestureSettings.tapCount = ZVGetBool(args, 0); }
BUILTIN(F_GestureGetTapCount) { RValue_SetReal(result, g_GestureSettings.tapCount ? 1.0 : 0.0); }

using S = GestureSettings;
// The setter and getter rows of a setting must name the same field. The field's type guards the
// choice of template: a 64-bit time does not fit the float handlers, nor a float the time
// handlers.
const BuiltinRow kGestureFunctions[] = {
    {"gesture_drag_time", "seconds F", F_GestureSetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", "inches F", F_GestureSetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", "inches per second F", F_GestureSetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", "seconds F", F_GestureSetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", "inches F", F_GestureSetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", "inches F", F_GestureSetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", "degrees F", F_GestureSetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", "degrees F", F_GestureSetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", "seconds F", F_GestureSetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", "degrees F", F_GestureSetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", "enable B", F_GestureTapCount, 1},
    {"gesture_get_drag_time", "-> real", F_GestureGetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", "-> real", F_GestureGetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", "-> real", F_GestureGetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", "-> real", F_GestureGetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", "-> real", F_GestureGetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", "-> real", F_GestureGetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", "-> real", F_GestureGetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", "-> real", F_GestureGetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", "-> real", F_GestureGetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", "-> real", F_GestureGetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", "-> bool", F_GestureGetTapCount, 0},
};

}  // namespace

void InitGestureFunctions() { Code_AddFunctions(kGestureFunctions); }
