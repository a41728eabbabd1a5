// The drag-and-drop action built-ins: thin layers over the instance, motion, drawing, sound, room
// and particle services, registered from one table in the order games were compiled against.
// Actions honour the relative flag (g_ArgumentRelative): when it is set, x and y arguments are
// taken from the instance's position and set quantities from their current value. Misuse is
// reported through ErrorReport without ending the game.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Context/Clock.h"
#include "Files/Context/RunState.h"
#include "Files/Font/Text.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Splash.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/WindowState.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/Input.h"
#include "Files/Motion/MotionPlanning.h"
#include "Files/Object/Commands.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Effect.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomRequests.h"
#include "Files/Run/Dialogs.h"
#include "Files/Run/HighScore.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/LegacySound.h"
#include "Files/Sound/Mci/CDAudio.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/SaveGame.h"
#include "SDL/Window.h"

namespace {

// The number scripts know as the keyword "all". Both step actions pass it as the object to test
// against, since neither has an argument that names one.
constexpr int32_t kSelectAll = -3;
// action_move_random gives up after this many tries.
constexpr int32_t kActionRandomTries = 99;
// Reported for a missing string or one whose length is not nine. A nine-character choice with no
// arrow marked is accepted and does nothing.
constexpr char kWrongMove[] = "Wrong argument to action_move().";

// The value as given, or added to current when the relative flag is set.
float Relative(float value, float current) { return g_ArgumentRelative ? value + current : value; }

// The coordinate as given, or offset by self's position when the relative flag is set.
float RelativeX(const CInstance* self, float x) { return g_ArgumentRelative && self != nullptr ? x + self->i_x : x; }
// Both coordinate helpers accept a null self and then return the argument unchanged. The create,
// kill-position and drawing actions count on this, because they do not test self themselves.
// Relative(value, self->i_x) reads through self at once, so it may be used only after a null
// check.
float RelativeY(const CInstance* self, float y) { return g_ArgumentRelative && self != nullptr ? y + self->i_y : y; }

// An answer is stored as the real number 1.0 or 0.0. Questions that return early without calling
// this leave result as the caller set it.
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// --- The relative flag and the old names -----------------------------------------------------------

BUILTIN(F_ActionSetRelative) { g_ArgumentRelative = ZVGetBool(args, 0); }
// The names older games still call: they do nothing.
BUILTIN(F_ActionNothing) {}

// --- Movement --------------------------------------------------------------------------------------

// Directions in degrees of the eight arrows of the 3 x 3 choice; the middle (4) stops.
constexpr float kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// The stop has to be recognised by its index. Its entry in kMoveDirections is 0, the same angle as
// the right arrow at index 5, so the angle could not tell them apart.
constexpr int32_t kMoveStop = 4;

// The choice string holds one character for each cell, row by row from down-left (index 0) to
// up-right (index 8), with '1' marking the allowed ones. The speed is set first, then a random
// marked cell gives the direction. For example "000100000" marks index 3 alone, so the instance
// goes in direction 180, while "000101000" picks left or right at random.
BUILTIN(F_ActionMove) {
    if (self == nullptr) return;
    const char* choice = ZVGetString(args, 0);
    // The length must be exactly nine: the draw below indexes the string with a number from
    // Random_Int(9) and makes no further range check.
    if (choice == nullptr || std::strlen(choice) != 9) {
        ErrorReport(kWrongMove, false);
        return;
    }
    // At least one marked cell is needed before the draw. Without this return, a string such as
    // "000000000" would keep the loop below running for ever. It also means that an empty choice
    // leaves the speed untouched.
    if (std::strchr(choice, '1') == nullptr) return;
    self->SetSpeed(Relative(ZVGetFloat(args, 1), self->i_speed));
    int32_t at = 0;
    do {
        // Cells are drawn until a marked one comes up, which gives the marked cells equal chances
        // without first collecting them. The count of random numbers used therefore varies from
        // call to call: with one cell marked, an even draw needs nine on average.
        at = static_cast<int32_t>(Random_Int(9));
    } while (choice[at] != '1');
    // The stop undoes the speed set above, even in relative mode. With a current speed of 3 and a
    // relative argument of 4, the speed is 7 for a moment and ends at 0.
    if (at == kMoveStop) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kMoveDirections[at]);
    }
}

BUILTIN(F_ActionSetMotion) {
    if (self == nullptr) return;
    const float direction = ZVGetFloat(args, 0);
    const float speed = ZVGetFloat(args, 1);
    // Relative here does not go through Relative(): the direction is not added to the current
    // direction nor the speed to the current speed. The pair is handed to AddMotion as one motion.
    if (g_ArgumentRelative) {
        self->AddMotion(direction, speed);
    } else {
        self->SetDirection(direction);
        self->SetSpeed(speed);
    }
}

BUILTIN(F_ActionSetHSpeed) {
    if (self != nullptr) self->SetHSpeed(Relative(ZVGetFloat(args, 0), self->i_hspeed));
}
BUILTIN(F_ActionSetVSpeed) {
    if (self != nullptr) self->SetVSpeed(Relative(ZVGetFloat(args, 0), self->i_vspeed));
}
BUILTIN(F_ActionSetGravity) {
    if (self == nullptr) return;
    // The relative flag applies to both the direction and the amount. The direction is stored
    // straight into the field with no wrapping here, so a direction of 270 with a relative 180
    // becomes 450. The amount goes through its setter.
    self->i_gravitydir = Relative(ZVGetFloat(args, 0), self->i_gravitydir);
    self->SetGravity(Relative(ZVGetFloat(args, 1), self->i_gravity));
}
BUILTIN(F_ActionSetFriction) {
    if (self != nullptr) self->SetFriction(Relative(ZVGetFloat(args, 0), self->i_friction));
}

// Only the target point honours the relative flag. The speed is used as given, so a relative (0,
// -50) at speed 4 means a point 50 pixels above the instance, approached at 4.
BUILTIN(F_ActionMovePoint) {
    if (self == nullptr) return;
    const float x = Relative(ZVGetFloat(args, 0), self->i_x), y = Relative(ZVGetFloat(args, 1), self->i_y);
    Command_MoveTowardsPoint(self, x, y, ZVGetFloat(args, 2));
}
BUILTIN(F_ActionMoveTo) {
    if (self == nullptr) return;
    const float x = Relative(ZVGetFloat(args, 0), self->i_x);
    // Both sums are complete before SetPosition runs, so the relative y is taken from the old
    // position and not from a half-moved instance.
    self->SetPosition(x, Relative(ZVGetFloat(args, 1), self->i_y));
}
BUILTIN(F_ActionMoveStart) {
    if (self != nullptr) self->SetPosition(self->i_xstart, self->i_ystart);
}
BUILTIN(F_ActionMoveRandom) {
    if (self == nullptr) return;
    const int32_t hsnap = ZVGetInt32(args, 0), vsnap = ZVGetInt32(args, 1);
    Motion_MoveRandom(self, hsnap, vsnap, kActionRandomTries);
}
BUILTIN(F_ActionSnap) {
    if (self == nullptr) return;
    // C++ leaves open the order in which the arguments of a call are evaluated. Reading the first
    // script argument into a local, and only the last one inside the call, fixes the reads to
    // script order. Many handlers here follow the same pattern, so keep it when adding or merging
    // arguments.
    const float hsnap = ZVGetFloat(args, 0);
    Command_MoveSnap(self, hsnap, ZVGetFloat(args, 1));
}
// Direction 0 wraps horizontally, 1 vertically and 2 both ways. Another value still makes the
// call, with both flags false.
BUILTIN(F_ActionWrap) {
    if (self == nullptr) return;
    const int32_t direction = ZVGetInt32(args, 0);
    Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}
// The setter skips a value equal to the current one, so a speed of 0 is flipped in place: it becomes
// negative zero, with direction and speed unchanged.
void ReverseSpeed(CInstance* self, float CInstance::*field, void (CInstance::*set)(float)) {
    // Negative zero compares equal to 0.0f, so a second reversal of a standing instance comes
    // through this branch again and restores plain zero. A speed of 3 takes the other branch and
    // reaches the setter as -3.
    if (self->*field == 0.0f)
        self->*field = -(self->*field);
    else
        (self->*set)(-(self->*field));
}
BUILTIN(F_ActionReverseXDir) {
    if (self != nullptr) ReverseSpeed(self, &CInstance::i_hspeed, &CInstance::SetHSpeed);
}
BUILTIN(F_ActionReverseYDir) {
    if (self != nullptr) ReverseSpeed(self, &CInstance::i_vspeed, &CInstance::SetVSpeed);
}
BUILTIN(F_ActionMoveContact) {
    if (self == nullptr) return;
    // Direction and maximum distance are taken as given; the relative flag plays no part here.
    const float direction = ZVGetFloat(args, 0), maximum = ZVGetFloat(args, 1);
    Command_MoveContact(self, direction, maximum, ZVGetBool(args, 2) ? 1 : 0);
}
BUILTIN(F_ActionBounce) {
    if (self == nullptr) return;
    const int32_t advanced = ZVGetBool(args, 0) ? 1 : 0;
    Command_MoveBounce(self, advanced, ZVGetBool(args, 1) ? 1 : 0);
}

// --- Paths and planners ----------------------------------------------------------------------------

BUILTIN(F_ActionPath) {
    if (self == nullptr) return;
    const int32_t path = ZVGetInt32(args, 0);
    const float speed = ZVGetFloat(args, 1);
    const int32_t endAction = ZVGetInt32(args, 2);
    // The order differs from the script's: the end action, argument 2, goes last, after argument
    // 3, which is inverted on the way. The constants 1 and 0 are fixed because the action offers
    // no choice for them.
    self->StartPath(path, speed, 1.0f, 0.0f, !ZVGetBool(args, 3), endAction);
}
BUILTIN(F_ActionPathEnd) {
    // Ending a path uses the same call as starting one, with -1 in place of a path number and a
    // speed of 0.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
BUILTIN(F_ActionPathPosition) {
    if (self != nullptr) self->SetPathPosition(Relative(ZVGetFloat(args, 0), self->i_pathposition));
}
BUILTIN(F_ActionPathSpeed) {
    if (self != nullptr) self->SetPathSpeed(Relative(ZVGetFloat(args, 0), self->i_pathspeed));
}
BUILTIN(F_ActionLinearStep) {
    if (self == nullptr) return;
    // Only the goal is relative; the step size is a plain distance. Nothing is written to result
    // by either step action, so a script cannot learn from them whether the step was made.
    const float goalX = Relative(ZVGetFloat(args, 0), self->i_x), goalY = Relative(ZVGetFloat(args, 1), self->i_y),
                stepSize = ZVGetFloat(args, 2);
    Motion_LinearStep(self, goalX, goalY, stepSize, kSelectAll, ZVGetBool(args, 3));
}
BUILTIN(F_ActionPotentialStep) {
    if (self == nullptr) return;
    const float goalX = Relative(ZVGetFloat(args, 0), self->i_x), goalY = Relative(ZVGetFloat(args, 1), self->i_y),
                stepSize = ZVGetFloat(args, 2);
    // Read as a whole number that must reach 1, where the linear step reads the same argument as a
    // yes/no. Negative numbers mean no in this form.
    Motion_PotentialStep(self, goalX, goalY, stepSize, kSelectAll, ZVGetInt32(args, 3) >= 1);
}

// --- Instances --------------------------------------------------------------------------------------

BUILTIN(F_ActionKillObject) {
    if (self != nullptr) Command_InstanceDestroy(self);
}

// Creates the object at (x, y), offset by self when relative; with motion, speed then direction are
// set before the create event. A missing object is reported by the create command.
void CreateFromAction(CInstance* self, int32_t object, float x, float y, const float* motion) {
    // The offset is applied here and nowhere in the three callers, which must pass the raw
    // arguments; adding self's position before the call would count it twice.
    x = RelativeX(self, x);
    y = RelativeY(self, y);
    // A null motion selects plain creation. Otherwise it points to two floats, speed at 0 and
    // direction at 1, which are read during this call only, so a caller may pass a local array.
    if (motion != nullptr)
        Command_InstanceCreateMoving(object, x, y, motion[0], motion[1]);
    else
        Command_InstanceCreate(object, x, y);
}

BUILTIN(F_ActionCreateObject) {
    const int32_t object = ZVGetInt32(args, 0);
    const float x = ZVGetFloat(args, 1);
    CreateFromAction(self, object, x, ZVGetFloat(args, 2), nullptr);
}
BUILTIN(F_ActionCreateObjectMotion) {
    const int32_t object = ZVGetInt32(args, 0);
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2);
    const float motion[2] = {ZVGetFloat(args, 3), ZVGetFloat(args, 4)};
    CreateFromAction(self, object, x, y, motion);
}
// One of four objects, drawn until the draw names one that exists; silence when none does.
BUILTIN(F_ActionCreateObjectRandom) {
    int32_t objects[4];
    bool any = false;
    // All four are read before the first draw, so the choice below only has to index the array,
    // and one pass tells whether any of them can be created.
    for (int32_t i = 0; i < 4; ++i) {
        objects[i] = ZVGetInt32(args, i);
        any = any || Object_Exists(objects[i]);
    }
    // This return protects the loop below, which ends only when it hits an existing object.
    if (!any) return;
    int32_t chosen = 0;
    do {
        // A number listed twice has twice the chance, and missing objects pass their share to the
        // others. With {5, 5, 7, -1} where 5 and 7 exist, an even draw gives 5 two times in three
        // and 7 one time in three.
        chosen = objects[Random_Int(4)];
    } while (!Object_Exists(chosen));
    const float x = ZVGetFloat(args, 4);
    CreateFromAction(self, chosen, x, ZVGetFloat(args, 5), nullptr);
}
BUILTIN(F_ActionChangeObject) {
    if (self == nullptr) return;
    const int32_t object = ZVGetInt32(args, 0);
    Command_InstanceChange(self, object, ZVGetBool(args, 1));
}
BUILTIN(F_ActionKillPosition) {
    // There is no test of self: without an instance the position is taken as given, even when the
    // relative flag is set.
    const float x = RelativeX(self, ZVGetFloat(args, 0));
    Command_PositionDestroy(x, RelativeY(self, ZVGetFloat(args, 1)));
}

// --- Sprites --------------------------------------------------------------------------------------

BUILTIN(F_ActionSetSprite) {
    if (self == nullptr) return;
    Command_SetSprite(self, ZVGetInt32(args, 0));
    const float scale = ZVGetFloat(args, 1);
    // A scale of 0 or less means "leave the scale alone", so both axes keep what they had. A
    // positive scale is applied equally to both; this action cannot stretch or mirror.
    if (scale > 0) {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}
BUILTIN(F_ActionSpriteSet) {
    if (self == nullptr) return;
    Command_SetSprite(self, ZVGetInt32(args, 0));
    const float subimage = ZVGetFloat(args, 1);
    // A negative subimage keeps the current one, so -1 changes the sprite and the speed without
    // restarting the animation here. The image speed below has no such value: it is written
    // whatever it is, and a negative one is stored too.
    if (subimage >= 0) self->SetImageIndex(subimage);
    self->i_imagespeed = ZVGetFloat(args, 2);
}
// Mirror 1 or 3 flips horizontally, 2 or 3 vertically.
BUILTIN(F_ActionSpriteTransform) {
    if (self == nullptr) return;
    const float xscale = ZVGetFloat(args, 0);
    const float yscale = ZVGetFloat(args, 1);
    self->SetImageXScale(xscale);
    self->SetImageYScale(yscale);
    self->SetImageAngle(ZVGetFloat(args, 2));
    const int32_t mirror = ZVGetInt32(args, 3);
    // The flip negates the argument and not the current scale, so running the action twice gives
    // the same picture both times. With scales 2 and 3, mirror 1 gives -2 and 3, mirror 2 gives 2
    // and -3, and mirror 3 gives -2 and -3. A negative argument that is mirrored comes out
    // positive.
    if (mirror == 1 || mirror == 3) self->SetImageXScale(-xscale);
    if (mirror == 2 || mirror == 3) self->SetImageYScale(-yscale);
}
BUILTIN(F_ActionSpriteColour) {
    if (self == nullptr) return;
    self->i_imageblend = static_cast<uint32_t>(ZVGetInt32(args, 0));
    self->i_imagealpha = ZVGetFloat(args, 1);
}

// --- Alarms and time lines ------------------------------------------------------------------------

// Relative adds only to a running alarm: one at -1 is simply set. A sum past the largest count
// stays at it.
BUILTIN(F_ActionSetAlarm) {
    if (self == nullptr) return;
    // Held in 64 bits so that adding the running count cannot overflow before the limit is
    // applied. A relative 30 on an alarm with 12 steps left gives 42; on an alarm at -1 it gives
    // 30, not 29.
    int64_t value = ZVGetInt32(args, 0);
    const int32_t alarm = ZVGetInt32(args, 1);
    if (g_ArgumentRelative) {
        const int32_t current = self->GetAlarm(alarm);
        // A count of 0 still passes this test and adds nothing. Only negative counts are treated
        // as not running.
        if (current >= 0) value += current;
    }
    // Only the upper end needs a limit. The argument already fits in 32 bits and only counts of 0
    // or more are added to it, so the sum cannot fall below the smallest int32.
    self->SetAlarm(alarm, static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)));
}
BUILTIN(F_ActionSetTimeline) {
    if (self == nullptr) return;
    self->i_timelineindex = ZVGetInt32(args, 0);
    self->i_timelineposition = ZVGetFloat(args, 1);
    // Choosing a time line here starts it at once. Its speed and looping stay as they were, and
    // the position is absolute even when the relative flag is set.
    self->i_timelinerunning = true;
}
BUILTIN(F_ActionSetTimelinePosition) {
    if (self != nullptr) self->i_timelineposition = Relative(ZVGetFloat(args, 0), self->i_timelineposition);
}
BUILTIN(F_ActionSetTimelineSpeed) {
    if (self != nullptr) self->i_timelinespeed = Relative(ZVGetFloat(args, 0), self->i_timelinespeed);
}
// Start 0 means "start at once"; loop 1 means looping.
BUILTIN(F_ActionTimelineSet) {
    if (self == nullptr) return;
    self->i_timelineindex = ZVGetInt32(args, 0);
    const float position = ZVGetFloat(args, 1);
    // Both menus fall back to "off": a start value other than 0 stops a time line that was already
    // running, and a loop value other than 1 turns looping off.
    self->i_timelinerunning = ZVGetInt32(args, 2) == 0;
    self->i_timelineposition = position;
    self->i_timelineloop = ZVGetInt32(args, 3) == 1;
}
BUILTIN(F_ActionTimelineStart) {
    if (self != nullptr) self->i_timelinerunning = true;
}
BUILTIN(F_ActionTimelinePause) {
    // The position is kept, so action_timeline_start carries on from the same place. The stop
    // action clears the running flag too but also rewinds to 0.
    if (self != nullptr) self->i_timelinerunning = false;
}
BUILTIN(F_ActionTimelineStop) {
    if (self == nullptr) return;
    self->i_timelineposition = 0;
    self->i_timelinerunning = false;
}

// --- Questions ------------------------------------------------------------------------------------

// The questions' comparison: 1 less than, 2 greater than, anything else equal, always the current
// value against the given one.
bool Compare(double current, double given, int32_t operation) {
    // Equality is exact here, with no tolerance, unlike action_if_variable. With 3 lives, a given
    // value of 5 and operation 1, the test is 3 < 5 and the answer is true. A given value that is
    // no number makes all three tests false.
    switch (operation) {
    case 1: return current < given;
    case 2: return current > given;
    default: return current == given;
    }
}

// The value goes back as it came, not turned into 1 or 0; the compiled condition around the call
// decides what counts as true.
BUILTIN(F_ActionIf) { RValue_Copy(result, &args[0]); }

// Objects 0 tests solid instances only; anything else every instance.
bool PlaceEmptyForAction(CInstance* self, const RValue* args) {
    const float x = RelativeX(self, ZVGetFloat(args, 0));
    const float y = RelativeY(self, ZVGetFloat(args, 1));
    return ZVGetInt32(args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}
BUILTIN(F_ActionIfEmpty) {
    // Without an instance there is nothing to test, and result is left as it was on entry instead
    // of being set to false. The collision and object questions do the same.
    if (self != nullptr) SetBool(result, PlaceEmptyForAction(self, args));
}
BUILTIN(F_ActionIfCollision) {
    // The exact opposite of action_if_empty for the same arguments, which is why both share one
    // helper; a change to how the place is tested reaches both.
    if (self != nullptr) SetBool(result, !PlaceEmptyForAction(self, args));
}
BUILTIN(F_ActionIfObject) {
    if (self == nullptr) return;
    const int32_t object = Function_TargetArg(args, 0);
    const float x = RelativeX(self, ZVGetFloat(args, 1)), y = RelativeY(self, ZVGetFloat(args, 2));
    SetBool(result, Command_PlaceMeeting(self, object, x, y));
}
// The instance count is the "current" side of the comparison. With 3 instances, a number of 2 and
// operation 2, the test is 3 > 2 and the answer is true. No self is needed.
BUILTIN(F_ActionIfNumber) {
    const int32_t object = Function_TargetArg(args, 0);
    const double number = ZVGetReal(args, 1);
    SetBool(result, Compare(Command_InstanceNumber(object), number, ZVGetInt32(args, 2)));
}

// One chance in `sides`, drawn in thousandths. The thousandths are clamped to the int32 range
// before the conversion: above 2,147,483 sides the product no longer fits.
BUILTIN(F_ActionIfDice) {
    const double sides = ZVGetReal(args, 0);
    // Written as a negation so that a value that is no number is caught too. One side or fewer
    // always succeeds, and the draw below never gets a range of zero or less.
    if (!(sides > 1)) {
        SetBool(result, true);
        return;
    }
    const double thousandths = std::min(std::nearbyint(sides * 1000.0), static_cast<double>(INT32_MAX));
    // For 6 sides the range is 6000 and the draw gives 0 to 5999, so 1001 of the 6000 values
    // succeed: about 16.68 percent, a little over one in six. Working in thousandths lets a
    // fractional number of sides count, so 2.5 sides draw from 2500.
    SetBool(result, Random_Int(static_cast<int32_t>(thousandths)) < 1001);
}

// The yes/no dialog; the keys that answered it do not reach the game.
BUILTIN(F_ActionIfQuestion) {
    // The second argument asks for the '#' line breaks of the text, as the message and draw-text
    // actions do.
    const std::string text = Function_ValueText(&args[0], true);
    SetBool(result, InputQuery_ShowQuestion(Window_GetCaption().c_str(), text.c_str()));
    IO_Clear();
}

// Buttons 1..3 held or released this step; any other value: no button held.
BUILTIN(F_ActionIfMouse) {
    const int32_t button = ZVGetInt32(args, 0);
    if (button >= 1 && button <= 3)
        SetBool(result, IO_ButtonDown(button, 0) || IO_ButtonReleased(button, 0));
    else
        SetBool(result, IO_GetMouseButton(0) == 0);
}

// A coordinate counts as on the grid within a thousandth of a pixel; a snap that is not above 0
// (NaN too) is not tested, and only a distance of a thousandth or more fails, so one that is no
// number (an infinite snap) passes.
bool Aligned(double value, double snap) {
    if (!(snap > 0)) return true;
    // With a snap of 16, a position of 47.9995 is nearest to 3 * 16 = 48 and is off by 0.0005, so
    // it is on the grid; 48.5 is off by 0.5 and is not. The position is compared with the nearest
    // grid line on either side, so 48.0005 passes as well.
    return !(std::fabs(value - std::nearbyint(value / snap) * snap) >= 0.001);
}
BUILTIN(F_ActionIfAligned) {
    if (self == nullptr) return;
    // Both axes must pass. A snap of 0 for one axis makes that half true, which leaves the answer
    // to the other axis.
    SetBool(result, Aligned(self->i_x, ZVGetReal(args, 0)) && Aligned(self->i_y, ZVGetReal(args, 1)));
}

// The script always gets exactly five arguments.
constexpr int32_t kActionScriptArguments = 5;
BUILTIN(F_ActionExecuteScript) {
    // Passing args + 1 steps over the script number, so the script sees the action's arguments 1
    // to 5 as its own 0 to 4. The row's count of 6 guarantees that these five values exist.
    // Whatever the script returns lands directly in result.
    Resource_ExecuteScript(Function_ScriptArg(args, 0), self, other, kActionScriptArguments, args + 1, result);
}

BUILTIN(F_ActionIfVariable) {
    // The two values are compared once and the sign of the outcome answers all the operations. The
    // tolerance makes nearly equal numbers give 0, so they count as equal and also satisfy 3 and
    // 4. Codes 3 and 4 exist only here; Compare() treats them as equality.
    const int32_t c = Value_Compare(&args[0], &args[1], g_CompareEpsilon);
    switch (ZVGetInt32(args, 2)) {
    case 1: SetBool(result, c < 0); break;
    case 2: SetBool(result, c > 0); break;
    case 3: SetBool(result, c <= 0); break;
    case 4: SetBool(result, c >= 0); break;
    default: SetBool(result, c == 0); break;
    }
}

// The audio system when the game uses it, else the legacy table; a missing sound is not playing.
BUILTIN(F_ActionIfSound) {
    const int32_t index = ZVGetInt32(args, 0);
    // With sound silenced the question is not answered: result stays as it was on entry.
    if (Audio_Silenced()) return;
    if (Audio_IsActive()) {
        SetBool(result, Audio_IsPlaying(index));
        return;
    }
    CSound* sound = Sound_Get(index);
    // The legacy player is asked by file name and channel and not by sound number, so the record
    // must be found first.
    SetBool(result, sound != nullptr && Sound_IsPlaying(sound->fileName.c_str(), sound->GetChannel()));
}
// Being anywhere but in the first room counts as having a previous one. No neighbour is looked up,
// and action_if_next_room works the same way with the last room.
BUILTIN(F_ActionIfPreviousRoom) { SetBool(result, Run_CurrentRoomIndex != Room_First()); }
BUILTIN(F_ActionIfNextRoom) { SetBool(result, Run_CurrentRoomIndex != Room_Last()); }
BUILTIN(F_ActionIfScore) {
    const double given = ZVGetReal(args, 0);
    SetBool(result, Compare(g_RunScalars.score, given, ZVGetInt32(args, 1)));
}
BUILTIN(F_ActionIfLife) {
    // The given value is read as an integer, unlike the score and health questions, which keep its
    // fraction for the comparison.
    const int32_t given = ZVGetInt32(args, 0);
    SetBool(result, Compare(g_RunScalars.lives, given, ZVGetInt32(args, 1)));
}
BUILTIN(F_ActionIfHealth) {
    const double given = ZVGetReal(args, 0);
    SetBool(result, Compare(g_RunScalars.health, given, ZVGetInt32(args, 1)));
}

// --- Drawing --------------------------------------------------------------------------------------

constexpr uint32_t kNoTint = 0xFFFFFF;

BUILTIN(F_ActionDrawSprite) {
    const int32_t index = ZVGetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        ErrorReport("Trying to draw a non-existing sprite.", false);
        return;
    }
    const float x = RelativeX(self, ZVGetFloat(args, 1)), y = RelativeY(self, ZVGetFloat(args, 2));
    int32_t frame = ZVGetInt32(args, 3);
    // A negative subimage stands for the frame self is showing now, so -1 lets the drawn sprite
    // follow the instance's own animation.
    if (frame < 0) frame = Graphics_CurrentFrame(self);
    SpriteDraw(sprite, frame, x, y, 1, 1, 0, kNoTint, 1);
}
// Tiled over the room from (0, 0) when tiled is above 0, else once.
BUILTIN(F_ActionDrawBackground) {
    const CBackground* background = Background_Get(ZVGetInt32(args, 0));
    if (background == nullptr) {
        ErrorReport("Trying to draw a non-existing background.", false);
        return;
    }
    const float x = RelativeX(self, ZVGetFloat(args, 1)), y = RelativeY(self, ZVGetFloat(args, 2));
    const bool tiled = ZVGetInt32(args, 3) > 0;
    // The room's size bounds the tiling. With no current room both sizes are 0.
    const float width = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->width) : 0.0f;
    const float height = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->height) : 0.0f;
    // One flag serves both axes: the action tiles in both directions or in neither.
    background->DrawTiled(x, y, 1, 1, tiled, tiled, 0, 0, width, height, kNoTint, 1);
}
// The text of argument 0 at the place of arguments 1 and 2, offset by self when relative.
void DrawTextArgs(CInstance* self, const RValue* args, bool hashBreaks) {
    // Shared by the text and variable actions, which differ only in hashBreaks. The value may be
    // of any kind that can be turned into text, not only a string.
    const std::string text = Function_ValueText(&args[0], hashBreaks);
    const float x = RelativeX(self, ZVGetFloat(args, 1));
    GR_Text_Draw(x, RelativeY(self, ZVGetFloat(args, 2)), text.c_str(), -1, -1);
}
BUILTIN(F_ActionDrawText) { DrawTextArgs(self, args, true); }
BUILTIN(F_ActionDrawTextTransformed) {
    const std::string text = Function_ValueText(&args[0], true);
    const float x = RelativeX(self, ZVGetFloat(args, 1)), y = RelativeY(self, ZVGetFloat(args, 2)),
                xscale = ZVGetFloat(args, 3), yscale = ZVGetFloat(args, 4);
    GR_Text_DrawTransformed(x, y, text.c_str(), -1, -1, xscale, yscale, ZVGetFloat(args, 5));
}

// The four corner coordinates of a shape action, each offset by self when relative.
struct Corners {
    float x1, y1, x2, y2;
};
// Arguments 0 to 3 must be the corners; each shape keeps its own options from argument 4 on. Since
// both corners move together, the size does not change: at (100, 50), relative corners 0, 0, 32,
// 16 become (100, 50) and (132, 66).
Corners CornersOf(const CInstance* self, const RValue* args) {
    return {RelativeX(self, ZVGetFloat(args, 0)), RelativeY(self, ZVGetFloat(args, 1)),
            RelativeX(self, ZVGetFloat(args, 2)), RelativeY(self, ZVGetFloat(args, 3))};
}
uint32_t ColourArg(const RValue* args, int32_t index) { return static_cast<uint32_t>(ZVGetInt32(args, index)); }

BUILTIN(F_ActionDrawRectangle) {
    const Corners c = CornersOf(self, args);
    // The outline is any whole number above 0 here, while the ellipse reads its argument 4 as a
    // yes/no.
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, ZVGetInt32(args, 4) > 0);
}
BUILTIN(F_ActionDrawGradientHor) {
    const Corners c = CornersOf(self, args);
    const uint32_t left = ColourArg(args, 4), right = ColourArg(args, 5);
    // The four colours go round the corners from the top left: top left, top right, bottom right,
    // bottom left. Left, right, right, left therefore gives a change from side to side, and the
    // vertical version passes top, top, bottom, bottom for the same reason.
    GR_Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, left, right, right, left, false);
}
BUILTIN(F_ActionDrawGradientVert) {
    const Corners c = CornersOf(self, args);
    const uint32_t top = ColourArg(args, 4), bottom = ColourArg(args, 5);
    GR_Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, top, top, bottom, bottom, false);
}
BUILTIN(F_ActionDrawEllipse) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, ZVGetBool(args, 4));
}
BUILTIN(F_ActionDrawEllipseGradient) {
    const Corners c = CornersOf(self, args);
    const uint32_t c1 = ColourArg(args, 4), c2 = ColourArg(args, 5);
    GR_Draw_EllipseColour(c.x1, c.y1, c.x2, c.y2, c1, c2, false);
}
BUILTIN(F_ActionDrawLine) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}
BUILTIN(F_ActionDrawArrow) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, ZVGetFloat(args, 4));
}
BUILTIN(F_ActionColour) { GR_Draw_SetColour(ColourArg(args, 0)); }
BUILTIN(F_ActionFont) {
    // Nothing is drawn here. Font and alignment are drawing state, so they go on applying to later
    // text until something else sets them.
    GR_Text_SetFont(ZVGetInt32(args, 0));
    GR_Text_SetHAlign(ZVGetInt32(args, 1));
}
// Without '#' breaks, so a value that contains that character is shown as it is.
BUILTIN(F_ActionDrawVariable) { DrawTextArgs(self, args, false); }
// The caption's text, then the number.
void DrawCaptioned(CInstance* self, const RValue* args, int32_t number) {
    const float x = RelativeX(self, ZVGetFloat(args, 0)), y = RelativeY(self, ZVGetFloat(args, 1));
    // No space is put between the two, so the caption has to bring its own: "Score: " with 25
    // gives "Score: 25". The number is added after the '#' conversion of the caption.
    const std::string text = Function_ValueText(&args[2], true) + std::to_string(number);
    GR_Text_Draw(x, y, text.c_str(), -1, -1);
}
BUILTIN(F_ActionDrawScore) { DrawCaptioned(self, args, g_RunScalars.score); }
BUILTIN(F_ActionDrawLife) { DrawCaptioned(self, args, g_RunScalars.lives); }
// The copies of the life images that can be seen: they lie side by side to the right, and one
// whose image starts at or beyond the right edge of what is drawn (the culling rectangle, the
// room at least) cannot be, nor can any after it. A game keeping a score in lives would otherwise
// stall every frame on millions of copies. Copies of a sprite without width all lie on the first.
int32_t VisibleLifeImages(const CSprite& sprite, float x) {
    const int32_t lives = g_RunScalars.lives;
    if (lives <= 0) return 0;
    if (sprite.width <= 0) return 1;
    // Must come before cullMaxX is read, because the rectangle has to match the view now being
    // drawn.
    GR_D3D_UpdateWorldCullRect();
    double right = g_GraphicsSettings.cullMaxX;
    // Taking the larger of the two edges errs towards drawing too many copies. With a view
    // narrower than the room, images beyond the view but inside the room are still counted.
    if (Run_CurrentRoom != nullptr) right = std::max(right, static_cast<double>(Run_CurrentRoom->width));
    // Counts the copies whose left edge lies before the right limit. With width 32, origin 0, x 10
    // and a limit of 640, 630 / 32 is 19.7, rounded up to 20: the last copy starts at 10 + 19 * 32
    // = 618, and the next would start at 650. The origin is subtracted because the image begins
    // that far to the left of x.
    const double seen = std::ceil((right - (static_cast<double>(x) - sprite.xOrigin)) / sprite.width);
    // The comparison with lives is made in double, and the conversion to int32 happens only for a
    // smaller number, so a very distant edge cannot overflow it. When x lies past the limit, seen
    // is 0 or less and nothing is drawn.
    return seen <= 0 ? 0 : seen < lives ? static_cast<int32_t>(seen) : lives;
}

BUILTIN(F_ActionDrawLifeImages) {
    const float x = RelativeX(self, ZVGetFloat(args, 0));
    const float y = RelativeY(self, ZVGetFloat(args, 1));
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 2));
    if (sprite == nullptr) return;
    const int32_t copies = VisibleLifeImages(*sprite, x);
    for (int32_t i = 0; i < copies; ++i)
        SpriteDraw(sprite, 0, x + static_cast<float>(i) * static_cast<float>(sprite->width), y, 1, 1, 0, kNoTint, 1);
}

// The health bar's menus: the back colour, and the minimum, middle and maximum bar colours.
constexpr uint32_t kHealthBackColours[] = {0,        0,        0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                           0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                           0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
struct BarColours {
    uint32_t minimum, middle, maximum;
};
// Entries 3 and above give one colour for all three: the back menu's entries 2 and above.
BarColours HealthBarColours(int32_t menu) {
    // Colour values hold red in the low byte and blue in the high one, so this is red at the
    // minimum, yellow in the middle and green at the maximum.
    if (menu == 0) return {0x0000FF, 0x00FFFF, 0x00FF00};
    if (menu == 1) return {0, 0x808080, 0xFFFFFF};
    if (menu >= 3 && menu <= 17) {
        // The bar menu is one entry ahead of the back table: menu 3 reads index 2 and menu 17
        // reads index 16, the last. The range test above must change together with the table's
        // length. Menu 2 and all numbers outside the menu end in black.
        const uint32_t one = kHealthBackColours[menu - 1];
        return {one, one, one};
    }
    return {0, 0, 0};
}
BUILTIN(F_ActionDrawHealth) {
    const Corners c = CornersOf(self, args);
    const int32_t back = ZVGetInt32(args, 4);
    // Argument 4 is used twice, here as an index into the colour table and below as the switch for
    // the background. An index outside the table gives 0 instead of reading past its ends.
    const uint32_t backColour =
        back >= 0 && back < static_cast<int32_t>(std::size(kHealthBackColours)) ? kHealthBackColours[back] : 0;
    // Menu entry 0 is "no background": read as a yes/no, only values above 0.5 show one.
    const bool showBack = ZVGetBool(args, 4);
    const BarColours bar = HealthBarColours(ZVGetInt32(args, 5));
    GR_Draw_Healthbar(c.x1, c.y1, c.x2, c.y2, static_cast<float>(g_RunScalars.health), backColour, bar.minimum,
                      bar.middle, bar.maximum, 0, showBack, true);
}
BUILTIN(F_ActionEffect) {
    const int32_t kind = ZVGetInt32(args, 0);
    const float x = RelativeX(self, ZVGetFloat(args, 1)), y = RelativeY(self, ZVGetFloat(args, 2));
    const int32_t size = ZVGetInt32(args, 3), colour = ZVGetInt32(args, 4);
    // The last script argument comes first in the call: it says whether the effect goes below.
    // Only the position honours the relative flag.
    Effect_Create(ZVGetBool(args, 5), kind, x, y, size, colour);
}

// --- Score, lives, health and the caption ---------------------------------------------------------

// Stores through the built-in variable's own setter, so a drag-and-drop game and a scripted one
// share one rule: losing the last life or health performs its event there, once on the way down.
void StoreVariable(const char* name, RValue value) {
    // Takes over the value: it is released on each way out, so the caller must not release or
    // reuse it. The rows are searched by name in the two tables, and the first match that has a
    // setter wins. A name that is in neither, or whose rows are read-only, stores nothing and
    // reports nothing.
    for (const std::span<const BuiltinVariableRow> rows : {Variable_BuiltIn_RoomRows(), Variable_BuiltIn_RoomSettingRows()})
        for (const BuiltinVariableRow& row : rows)
            if (row.setter != nullptr && std::strcmp(row.name, name) == 0) {
                // Called without an instance, because the names stored from here are global to the
                // game, and with the index that means "not an array". The value must stay alive
                // until the setter has returned, so the release comes after it.
                row.setter(nullptr, kBuiltinNoArrayIndex, &value);
                RValue_Release(&value);
                return;
            }
    RValue_Release(&value);
}

BUILTIN(F_ActionSetScore) {
    const int32_t score = ZVGetInt32(args, 0);
    // The sum is made in double, since two large int32 scores could overflow as integers. For
    // example 2,000,000,000 plus 500,000,000 reaches the setter as 2,500,000,000, and what becomes
    // of it is the setter's rule. The lives action does the same.
    StoreVariable("score", RValue_MakeReal(g_ArgumentRelative ? double(score) + g_RunScalars.score : score));
}
BUILTIN(F_ActionSetLife) {
    const int32_t lives = ZVGetInt32(args, 0);
    StoreVariable("lives", RValue_MakeReal(g_ArgumentRelative ? double(lives) + g_RunScalars.lives : lives));
}
BUILTIN(F_ActionSetHealth) {
    const double health = ZVGetReal(args, 0);
    // Health is read and added as a real number, so fractions are kept: 50.5 with a relative -0.25
    // gives 50.25.
    StoreVariable("health", RValue_MakeReal(g_ArgumentRelative ? health + g_RunScalars.health : health));
}
BUILTIN(F_ActionSetCaption) {
    // The names stand in the order of the script's arguments, each show flag followed by its
    // caption. The loop takes them in pairs by the same index, so reordering either side alone
    // would put a caption on the wrong value.
    constexpr const char* kNames[6] = {"show_score", "caption_score", "show_lives",
                                       "caption_lives", "show_health", "caption_health"};
    for (int32_t i = 0; i < 6; i += 2) {
        StoreVariable(kNames[i], RValue_MakeReal(ZVGetBool(args, i) ? 1.0 : 0.0));
        const char* caption = ZVGetString(args, i + 1);
        // A missing caption becomes an empty string, so the variable always receives text.
        StoreVariable(kNames[i + 1], RValue_MakeString(caption != nullptr ? caption : ""));
    }
}

// The table in a 200 x 200 box in the middle of the room; the eleven arguments are not read.
constexpr int32_t kHighScoreHalfBox = 100;
BUILTIN(F_ActionHighScoreShow) {
    const int32_t cx = Run_CurrentRoom != nullptr ? Run_CurrentRoom->width / 2 : 0;
    const int32_t cy = Run_CurrentRoom != nullptr ? Run_CurrentRoom->height / 2 : 0;
    // For a 640 x 480 room the centre is (320, 240) and the box runs from (220, 140) to (420,
    // 340). Without a room the centre is (0, 0).
    RValue box[4] = {RValue_MakeReal(cx - kHighScoreHalfBox), RValue_MakeReal(cy - kHighScoreHalfBox),
                     RValue_MakeReal(cx + kHighScoreHalfBox), RValue_MakeReal(cy + kHighScoreHalfBox)};
    // Reuses the script function with its own four arguments instead of those of the action. The
    // box holds only reals, which own no memory, so there is nothing to release afterwards.
    F_DrawHighScore(result, self, other, 4, box);
}
BUILTIN(F_ActionHighScoreClear) { HighScore_ClearByGame(); }

// --- Sounds ---------------------------------------------------------------------------------------

// The legacy record of a sound, or null after reporting text.
CSound* LegacySound(int32_t index, const char* text) {
    CSound* sound = Sound_Get(index);
    if (sound == nullptr) ErrorReport(text, false);
    return sound;
}
BUILTIN(F_ActionSound) {
    const int32_t index = ZVGetInt32(args, 0);
    const bool loop = ZVGetBool(args, 1);
    // With sound silenced the action ends before either system is asked, so a missing sound is not
    // reported either.
    if (Audio_Silenced()) return;
    // Only one of the two systems gets the request. The error about a missing sound belongs to the
    // legacy branch; the newer system is handed the number as it is.
    if (Audio_IsActive()) {
        Audio_PlaySimpleSound(index, 1, loop ? 1 : 0);
    } else if (CSound* sound = LegacySound(index, "Trying to play non-existing sound.")) {
        Sound_Play(sound->fileName.c_str(), sound->GetChannel(), loop);
    }
}
BUILTIN(F_ActionEndSound) {
    const int32_t index = ZVGetInt32(args, 0);
    if (Audio_Silenced()) return;
    if (Audio_IsActive()) {
        Audio_StopSound(index);
    } else if (CSound* sound = LegacySound(index, "Trying to stop non-existing sound.")) {
        // The legacy player stops by the same pair of file name and channel that started the
        // sound, so both calls must take them from the record in the same way.
        Sound_Stop(sound->fileName.c_str(), sound->GetChannel());
    }
}

// --- Rooms and the game ---------------------------------------------------------------------------

BUILTIN(F_ActionAnotherRoom) { Command_RoomGoto(ZVGetInt32(args, 0)); }
// These handlers only pass the request to the room commands. Whether a previous or next room
// exists is not asked here; action_if_previous_room and action_if_next_room are the tests for
// that.
BUILTIN(F_ActionCurrentRoom) { Command_RoomRestart(); }
BUILTIN(F_ActionPreviousRoom) { Command_RoomGotoPrevious(); }
BUILTIN(F_ActionNextRoom) { Command_RoomGotoNext(); }

// The wait itself stops at 3 s; the product is bounded first so that no size of argument overflows
// the conversion.
constexpr double kSleepCapMicroseconds = 3'000'000;
BUILTIN(F_ActionSleep) {
    const double microseconds = ZVGetReal(args, 0) * 1000.0;
    // The redraw comes before the wait so that the player sees the present state while the game
    // stands still. Drawing the room, ending the frame and starting a new one belong together: the
    // step that is running needs an open frame when the action returns.
    if (ZVGetBool(args, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // Zero, negative and non-number times return here, after the redraw, so a sleep of 0 with
    // redraw set still shows a frame. A request of 5000 ms makes 5,000,000 microseconds and is cut
    // to 3,000,000.
    if (!(microseconds > 0)) return;
    Timer_Sleep(static_cast<int64_t>(std::nearbyint(std::min(microseconds, kSleepCapMicroseconds))));
}
BUILTIN(F_ActionMessage) {
    const std::string text = Function_ValueText(&args[0], true);
    Win32_ShowMessage(text.c_str());
    // As after the question dialog, input gathered while the message was open is dropped, so the
    // key that closed it does not act in the game.
    IO_Clear();
}
// Shows nothing; the only effect is that pending input is dropped.
BUILTIN(F_ActionShowInfo) { IO_Clear(); }
BUILTIN(F_ActionEndGame) { Command_GameEnd(); }
BUILTIN(F_ActionRestartGame) { Command_GameRestart(); }
BUILTIN(F_ActionSaveGame) {
    const char* file = ZVGetString(args, 0);
    // A missing name is passed on as an empty string, never as a null pointer. Loading and the
    // screen snapshot treat it the same way.
    SaveGame_Save(file != nullptr ? file : "");
}
BUILTIN(F_ActionLoadGame) {
    const char* file = ZVGetString(args, 0);
    SaveGame_Load(file != nullptr ? file : "");
}

// --- Replacing resources from files ---------------------------------------------------------------

constexpr char kReplaceMissing[] = "Trying to replace non-existing resource.";
constexpr char kFileMissing[] = "File does not exist.";

// The file argument when the resource exists and the file does; null after reporting otherwise.
const char* ReplacementFile(bool exists, const RValue* args) {
    // The resource is tested first, so a call with both a bad number and a bad file gives one
    // report, about the resource. Callers pass the outcome of their lookup as exists, and a
    // non-null return therefore also tells them that the pointer they looked up may be used.
    if (!exists) {
        ErrorReport(kReplaceMissing, false);
        return nullptr;
    }
    const char* file = ZVGetString(args, 1);
    if (file == nullptr || !File_Exists(file)) {
        ErrorReport(kFileMissing, false);
        return nullptr;
    }
    return file;
}
// The sprite keeps its options and origin.
BUILTIN(F_ActionReplaceSprite) {
    const int32_t index = ZVGetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    const char* file = ReplacementFile(sprite != nullptr, args);
    if (file == nullptr) return;
    Sprite_Replace(index, file, ZVGetInt32(args, 2), sprite->precise, sprite->transparent, sprite->smooth,
                   sprite->preload, sprite->xOrigin, sprite->yOrigin);
    // Comes after the replacement so that it works with the new image and not with the old one.
    Command_SpriteChanged(index);
}
// Always the legacy table, whichever system plays the game's sounds.
BUILTIN(F_ActionReplaceSound) {
    const int32_t index = ZVGetInt32(args, 0);
    const CSound* sound = Sound_Get(index);
    const char* file = ReplacementFile(sound != nullptr, args);
    // The record's kind and preload setting carry over, so only the sound data changes. The
    // pointer is known to be non-null here because ReplacementFile returns null for a missing
    // sound.
    if (file != nullptr) Sound_Replace(index, file, sound->kind, sound->preload);
}
BUILTIN(F_ActionReplaceBackground) {
    const int32_t index = ZVGetInt32(args, 0);
    const CBackground* background = Background_Get(index);
    const char* file = ReplacementFile(background != nullptr, args);
    if (file == nullptr) return;
    Background_Replace(index, file, background->GetTransparent(), background->GetSmooth(), background->GetPreload());
}

// --- The system -----------------------------------------------------------------------------------

// The default cursor (0) above 0, none (-1) otherwise.
BUILTIN(F_ActionSetCursor) {
    StoreVariable("cursor_sprite", RValue_MakeReal(ZVGetInt32(args, 0)));
    Window_SetCursor(ZVGetInt32(args, 1) > 0 ? 0 : -1);
}
// Through the desktop's launcher, with the address as one argument: nothing reaches a shell.
BUILTIN(F_ActionWebpage) {
    const char* address = ZVGetString(args, 0);
    if (address == nullptr || !File_ExecuteShell(address, "", nullptr)) ErrorReport("Failed to open the webpage.", false);
}
// 1 windowed, 2 full screen, anything else the other state.
BUILTIN(F_ActionFullscreen) {
    const int32_t mode = ZVGetInt32(args, 0);
    // Modes 1 and 2 set a fixed state whatever the present one is, so repeating them changes
    // nothing more. Another value reads the present state and asks for the opposite.
    Window_SetFullscreen(mode == 1 ? false : mode == 2 ? true : !Window_GetFullscreen());
}
BUILTIN(F_ActionSnapshot) {
    const char* file = ZVGetString(args, 0);
    Command_ScreenSave(file != nullptr ? file : "");
}

// --- Particles ------------------------------------------------------------------------------------

// The actions' own particle system and their numbered slots of types and emitters (-1: none yet).
// A slot number outside 0..15 names no slot: the action is ignored, reading and writing nothing.
constexpr int32_t kActionSlots = 16;
// One record serves the whole game, so all instances share the same system and slot numbers: two
// objects that use type slot 3 work on the same type. A negative number marks an entry as not made
// yet.
struct ActionParticles {
    int32_t system = -1;
    int32_t types[kActionSlots];
    int32_t emitters[kActionSlots];
};
// The slot arrays have no initial value of their own and start as zeros in static storage. Zero
// counts as a made type or emitter, so InitActionFunctions must fill them with -1 before an action
// runs.
ActionParticles s_particles;

// Only the numbers are forgotten; the types and emitters behind them are not touched here.
void EmptySlots() {
    std::fill(std::begin(s_particles.types), std::end(s_particles.types), -1);
    std::fill(std::begin(s_particles.emitters), std::end(s_particles.emitters), -1);
}
bool IsSlot(int32_t slot) { return slot >= 0 && slot < kActionSlots; }

int32_t EnsureSystem() {
    // Made on first use, so the type and emitter actions work in a game that never calls
    // action_partsyst_create. The number is kept, and later calls return the same system.
    if (s_particles.system < 0) s_particles.system = ParticleSystem_Create(-1, true);
    return s_particles.system;
}
// The type in the slot, made when the slot is empty; the system is made first.
int32_t EnsureType(int32_t slot) {
    EnsureSystem();
    // The slot is used as an index without a test, so callers must have passed it through IsSlot
    // first. A type already in the slot is returned as it is, and an action that follows then
    // changes only the properties it sets.
    if (s_particles.types[slot] < 0) s_particles.types[slot] = ParticleType_Create();
    return s_particles.types[slot];
}

// A type action's handler: the slot is argument 0, checked before anything is made.
template <void (*Set)(int32_t type, const RValue* args)>
BUILTIN(F_ActionPartType) {
    const int32_t slot = ZVGetInt32(args, 0);
    // The table below gives each type action its own instance of this handler, with Set doing the
    // part that differs. Set receives the real type number, not the slot, and reads its settings
    // from argument 1 on. A bad slot makes neither a system nor a type.
    if (IsSlot(slot)) Set(EnsureType(slot), args);
}

BUILTIN(F_ActionPartSystCreate) {
    // Creating again does not make a second system: the existing one is cleared, given the new
    // depth and used further. The slots are emptied last, so the next type and emitter actions
    // make new ones.
    const int32_t system = EnsureSystem();
    ParticleSystem_Clear(system);
    ParticleSystem_SetDepth(system, ZVGetFloat(args, 0));
    EmptySlots();
}
BUILTIN(F_ActionPartSystDestroy) {
    if (s_particles.system >= 0) ParticleSystem_Destroy(s_particles.system);
    s_particles.system = -1;
}
BUILTIN(F_ActionPartSystClear) {
    // Removes the particles only. Types, emitters and their slots stay, and a system that was
    // never made is not made for this.
    if (s_particles.system >= 0) ParticleSystem_ClearParticles(s_particles.system);
}

void TypeCreate(int32_t type, const RValue* args) {
    ParticleType_SetShape(type, ZVGetInt32(args, 1));
    ParticleType_SetSprite(type, ZVGetInt32(args, 2), true, false, false);
    const float min = ZVGetFloat(args, 3), max = ZVGetFloat(args, 4);
    ParticleType_SetSize(type, min, max, ZVGetFloat(args, 5), 0);
}
// The older form has as many arguments as the newer one but reads them differently: sizes start at
// argument 2 and not 3, there is no sprite or size increment, and two colours take their place.
void TypeCreateOld(int32_t type, const RValue* args) {
    ParticleType_SetShape(type, ZVGetInt32(args, 1));
    const float min = ZVGetFloat(args, 2);
    ParticleType_SetSize(type, min, ZVGetFloat(args, 3), 0, 0);
    const int32_t colour1 = ZVGetInt32(args, 4);
    ParticleType_SetColour2(type, colour1, ZVGetInt32(args, 5));
}
// Mode 0 mixes the two colours per particle; any other mode changes from one to the other.
void TypeColour(int32_t type, const RValue* args) {
    const int32_t mode = ZVGetInt32(args, 1), colour1 = ZVGetInt32(args, 2), colour2 = ZVGetInt32(args, 3);
    // The mode decides only how the colours are used. The change from the start alpha to the end
    // alpha is set in both cases.
    if (mode != 0)
        ParticleType_SetColour2(type, colour1, colour2);
    else
        ParticleType_SetColourMix(type, colour1, colour2);
    const float alpha1 = ZVGetFloat(args, 4);
    ParticleType_SetAlpha2(type, alpha1, ZVGetFloat(args, 5));
}
void TypeLife(int32_t type, const RValue* args) {
    const int32_t min = ZVGetInt32(args, 1);
    ParticleType_SetLife(type, min, ZVGetInt32(args, 2));
}
// Friction slows the particle: a negative speed increment.
void TypeSpeed(int32_t type, const RValue* args) {
    const float speedMin = ZVGetFloat(args, 1), speedMax = ZVGetFloat(args, 2), directionMin = ZVGetFloat(args, 3),
                directionMax = ZVGetFloat(args, 4), friction = ZVGetFloat(args, 5);
    // A friction of 0.1 becomes an increment of -0.1 per step, so a particle that starts at speed
    // 2 would reach 0 after 20 steps. A negative friction would speed it up.
    ParticleType_SetSpeed(type, speedMin, speedMax, -friction, 0);
    ParticleType_SetDirection(type, directionMin, directionMax, 0, 0);
}
void TypeGravity(int32_t type, const RValue* args) {
    const float amount = ZVGetFloat(args, 1);
    ParticleType_SetGravity(type, amount, ZVGetFloat(args, 2));
}
// The step and death types are taken from their slots as they are (an empty one gives -1); only
// the first slot is filled when empty. The step count comes before the death slot in the
// arguments, so it is read once the first two slots hold, before the third is looked at.
BUILTIN(F_ActionPartTypeSecondary) {
    const int32_t slot = ZVGetInt32(args, 0);
    const int32_t stepSlot = ZVGetInt32(args, 1);
    if (!IsSlot(slot) || !IsSlot(stepSlot)) return;
    const int32_t stepNumber = ZVGetInt32(args, 2);
    const int32_t deathSlot = ZVGetInt32(args, 3);
    if (!IsSlot(deathSlot)) return;
    // The type is made only after all three slots have passed, so a refused action creates
    // nothing. It also comes before the two reads of the table below: when the step or death slot
    // is the same as the first one, they find the type just made instead of -1.
    const int32_t type = EnsureType(slot);
    ParticleType_SetStep(type, stepNumber, s_particles.types[stepSlot]);
    ParticleType_SetDeath(type, ZVGetInt32(args, 4), s_particles.types[deathSlot]);
}

// A slot once used keeps its emitter's number after a destroy, so creating again on it sets the
// region of an emitter that is no longer in use.
BUILTIN(F_ActionPartEmitCreate) {
    const int32_t slot = ZVGetInt32(args, 0);
    if (!IsSlot(slot)) return;
    const int32_t system = EnsureSystem();
    if (s_particles.emitters[slot] < 0) s_particles.emitters[slot] = ParticleEmitter_Create(system);
    const int32_t shape = ZVGetInt32(args, 1);
    const float xmin = ZVGetFloat(args, 2), xmax = ZVGetFloat(args, 3), ymin = ZVGetFloat(args, 4),
                ymax = ZVGetFloat(args, 5);
    // The region is in plain room coordinates: the relative flag is not applied, so an emitter
    // does not start at the instance. Running the action again on a used slot moves the region of
    // the emitter already noted there.
    ParticleEmitter_SetRegion(system, s_particles.emitters[slot], xmin, xmax, ymin, ymax, shape, kDistributionLinear);
}
BUILTIN(F_ActionPartEmitDestroy) {
    const int32_t slot = ZVGetInt32(args, 0);
    if (!IsSlot(slot)) return;
    const int32_t system = EnsureSystem();
    if (s_particles.emitters[slot] >= 0) ParticleEmitter_Destroy(system, s_particles.emitters[slot]);
}
template <void (*Emit)(int32_t system, int32_t emitter, int32_t type, int32_t number)>
BUILTIN(F_ActionPartEmit) {
    const int32_t slot = ZVGetInt32(args, 0);
    const int32_t typeSlot = ZVGetInt32(args, 1);
    if (!IsSlot(slot) || !IsSlot(typeSlot)) return;
    const int32_t system = EnsureSystem();
    // An unused emitter slot is an error and is not filled as EnsureType would do, because a new
    // emitter would have no region to emit from. The region comes only from
    // action_partemit_create.
    if (s_particles.emitters[slot] < 0) {
        ErrorReport("The particle emitter must first be created.", false);
        return;
    }
    // Burst and stream differ only in the function given as Emit. The type is read from its slot
    // as it is, so an empty type slot is not filled here and hands on -1.
    Emit(system, s_particles.emitters[slot], s_particles.types[typeSlot], ZVGetInt32(args, 2));
}

// --- CD audio -------------------------------------------------------------------------------------

BUILTIN(F_ActionCdPlay) {
    const int32_t first = ZVGetInt32(args, 0);
    CDAudio_Play(first, ZVGetInt32(args, 1));
}
BUILTIN(F_ActionCdStop) { CDAudio_Stop(); }
BUILTIN(F_ActionCdPause) { CDAudio_Pause(); }
BUILTIN(F_ActionCdResume) { CDAudio_Resume(); }
BUILTIN(F_ActionCdPresent) { SetBool(result, CDAudio_IsPresent()); }
BUILTIN(F_ActionCdPlaying) { SetBool(result, CDAudio_IsPlaying()); }

// The compiled actions call these names with these counts. Rows whose handler reads arguments run
// only when the call passes them all.
constexpr BuiltinRow kActionFunctions[] = {
    // The relative flag, movement and paths.
    CheckedRow<F_ActionSetRelative, 1>("action_set_relative", "flag B"),
    CheckedRow<F_ActionMove, 2>("action_move", "directions S, speed F"),
    CheckedRow<F_ActionSetMotion, 2>("action_set_motion", "direction F, speed F"),
    CheckedRow<F_ActionSetHSpeed, 1>("action_set_hspeed", "horizontal speed F"),
    CheckedRow<F_ActionSetVSpeed, 1>("action_set_vspeed", "vertical speed F"),
    CheckedRow<F_ActionSetGravity, 2>("action_set_gravity", "direction F, amount F"),
    CheckedRow<F_ActionSetFriction, 1>("action_set_friction", "friction F"),
    CheckedRow<F_ActionMovePoint, 3>("action_move_point", "x F, y F, speed F"),
    CheckedRow<F_ActionMoveTo, 2>("action_move_to", "x F, y F"),
    {"action_move_start", "", F_ActionMoveStart, 0},
    CheckedRow<F_ActionMoveRandom, 2>("action_move_random", "horizontal snap I, vertical snap I"),
    CheckedRow<F_ActionSnap, 2>("action_snap", "horizontal snap F, vertical snap F"),
    CheckedRow<F_ActionWrap, 1>("action_wrap", "direction I"),
    {"action_reverse_xdir", "", F_ActionReverseXDir, 0},
    {"action_reverse_ydir", "", F_ActionReverseYDir, 0},
    CheckedRow<F_ActionMoveContact, 3>("action_move_contact", "direction F, maximum distance F, against all B"),
    CheckedRow<F_ActionBounce, 2>("action_bounce", "precise B, against all B"),
    CheckedRow<F_ActionPath, 4>("action_path", "path I, speed F, end action I, absolute B"),
    {"action_path_end", "", F_ActionPathEnd, 0},
    CheckedRow<F_ActionPathPosition, 1>("action_path_position", "position F"),
    CheckedRow<F_ActionPathSpeed, 1>("action_path_speed", "speed F"),
    CheckedRow<F_ActionLinearStep, 4>("action_linear_step", "x F, y F, speed F, check all B"),
    CheckedRow<F_ActionPotentialStep, 4>("action_potential_step", "x F, y F, speed F, check all I"),
    {"action_path_old", "ignored V, ignored V, ignored V", F_ActionNothing, 3},
    // Instances, sprites and time lines.
    {"action_kill_object", "", F_ActionKillObject, 0},
    CheckedRow<F_ActionCreateObject, 3>("action_create_object", "object I, x F, y F"),
    CheckedRow<F_ActionCreateObjectMotion, 5>("action_create_object_motion", "object I, x F, y F, speed F, direction F"),
    CheckedRow<F_ActionCreateObjectRandom, 6>("action_create_object_random", "object 1 I, object 2 I, object 3 I, object 4 I, x F, y F"),
    CheckedRow<F_ActionChangeObject, 2>("action_change_object", "object I, perform events B"),
    CheckedRow<F_ActionKillPosition, 2>("action_kill_position", "x F, y F"),
    CheckedRow<F_ActionSetSprite, 2>("action_set_sprite", "sprite I, scale F"),
    CheckedRow<F_ActionSpriteSet, 3>("action_sprite_set", "sprite I, subimage F, speed F"),
    CheckedRow<F_ActionSpriteTransform, 4>("action_sprite_transform", "x scale F, y scale F, angle F, mirror I"),
    CheckedRow<F_ActionSpriteColour, 2>("action_sprite_color", "colour I, alpha F"),
    CheckedRow<F_ActionSpriteColour, 2>("action_sprite_colour", "colour I, alpha F"),
    CheckedRow<F_ActionSetAlarm, 2>("action_set_alarm", "value I, alarm I"),
    CheckedRow<F_ActionSetTimeline, 2>("action_set_timeline", "time line I, position F"),
    CheckedRow<F_ActionSetTimelinePosition, 1>("action_set_timeline_position", "position F"),
    CheckedRow<F_ActionSetTimelineSpeed, 1>("action_set_timeline_speed", "speed F"),
    CheckedRow<F_ActionTimelineSet, 4>("action_timeline_set", "time line I, position F, start I, loop I"),
    {"action_timeline_start", "", F_ActionTimelineStart, 0},
    {"action_timeline_pause", "", F_ActionTimelinePause, 0},
    {"action_timeline_stop", "", F_ActionTimelineStop, 0},
    // Questions and control.
    CheckedRow<F_ActionIf, 1>("action_if", "value V -> value"),
    CheckedRow<F_ActionIfEmpty, 3>("action_if_empty", "x F, y F, objects I -> bool"),
    CheckedRow<F_ActionIfCollision, 3>("action_if_collision", "x F, y F, objects I -> bool"),
    CheckedRow<F_ActionIfObject, 3>("action_if_object", "object I, x F, y F -> bool"),
    CheckedRow<F_ActionIfNumber, 3>("action_if_number", "object I, number F, operation I -> bool"),
    CheckedRow<F_ActionIfDice, 1>("action_if_dice", "sides F -> bool"),
    CheckedRow<F_ActionIfQuestion, 1>("action_if_question", "question V -> bool"),
    CheckedRow<F_ActionIfMouse, 1>("action_if_mouse", "button I -> bool"),
    CheckedRow<F_ActionIfAligned, 2>("action_if_aligned", "horizontal snap F, vertical snap F -> bool"),
    CheckedRow<F_ActionExecuteScript, 6>("action_execute_script", "script I, argument 0 V, argument 1 V, argument 2 V, argument 3 V, argument 4 V -> value"),
    {"action_inherited", "", F_EventInherited, 0},
    CheckedRow<F_ActionIfVariable, 3>("action_if_variable", "first value V, second value V, operation I -> bool"),
    CheckedRow<F_ActionIfSound, 1>("action_if_sound", "sound I -> bool"),
    {"action_if_previous_room", "-> bool", F_ActionIfPreviousRoom, 0},
    {"action_if_next_room", "-> bool", F_ActionIfNextRoom, 0},
    CheckedRow<F_ActionIfScore, 2>("action_if_score", "value F, operation I -> bool"),
    CheckedRow<F_ActionIfLife, 2>("action_if_life", "value I, operation I -> bool"),
    CheckedRow<F_ActionIfHealth, 2>("action_if_health", "value F, operation I -> bool"),
    // Drawing.
    CheckedRow<F_ActionDrawSprite, 4>("action_draw_sprite", "sprite I, x F, y F, subimage I"),
    CheckedRow<F_ActionDrawBackground, 4>("action_draw_background", "background I, x F, y F, tiled I"),
    CheckedRow<F_ActionDrawText, 3>("action_draw_text", "text V, x F, y F"),
    CheckedRow<F_ActionDrawTextTransformed, 6>("action_draw_text_transformed", "text V, x F, y F, x scale F, y scale F, angle F"),
    CheckedRow<F_ActionDrawRectangle, 5>("action_draw_rectangle", "x1 F, y1 F, x2 F, y2 F, outline I"),
    CheckedRow<F_ActionDrawGradientHor, 6>("action_draw_gradient_hor", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I"),
    CheckedRow<F_ActionDrawGradientVert, 6>("action_draw_gradient_vert", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I"),
    CheckedRow<F_ActionDrawEllipse, 5>("action_draw_ellipse", "x1 F, y1 F, x2 F, y2 F, outline B"),
    CheckedRow<F_ActionDrawEllipseGradient, 6>("action_draw_ellipse_gradient", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I"),
    CheckedRow<F_ActionDrawLine, 4>("action_draw_line", "x1 F, y1 F, x2 F, y2 F"),
    CheckedRow<F_ActionDrawArrow, 5>("action_draw_arrow", "x1 F, y1 F, x2 F, y2 F, tip size F"),
    CheckedRow<F_ActionColour, 1>("action_color", "colour I"),
    CheckedRow<F_ActionColour, 1>("action_colour", "colour I"),
    CheckedRow<F_ActionFont, 2>("action_font", "font I, horizontal alignment I"),
    CheckedRow<F_ActionDrawVariable, 3>("action_draw_variable", "value V, x F, y F"),
    CheckedRow<F_ActionDrawScore, 3>("action_draw_score", "x F, y F, caption V"),
    CheckedRow<F_ActionDrawLife, 3>("action_draw_life", "x F, y F, caption V"),
    CheckedRow<F_ActionDrawLifeImages, 3>("action_draw_life_images", "x F, y F, sprite I"),
    CheckedRow<F_ActionDrawHealth, 6>("action_draw_health", "x1 F, y1 F, x2 F, y2 F, back colour I, bar colour I"),
    CheckedRow<F_ActionEffect, 6>("action_effect", "kind I, x F, y F, size I, colour I, below B"),
    {"action_draw_font", "ignored V", F_ActionNothing, 1},
    {"action_draw_font_old", "ignored V, ignored V, ignored V, ignored V, ignored V, ignored V", F_ActionNothing, 6},
    {"action_fill_color", "ignored V", F_ActionNothing, 1},
    {"action_fill_colour", "ignored V", F_ActionNothing, 1},
    {"action_line_color", "ignored V", F_ActionNothing, 1},
    {"action_line_colour", "ignored V", F_ActionNothing, 1},
    // Score, rooms, the game, sounds and the system.
    CheckedRow<F_ActionSetScore, 1>("action_set_score", "score I"),
    CheckedRow<F_ActionSetLife, 1>("action_set_life", "lives I"),
    CheckedRow<F_ActionSetHealth, 1>("action_set_health", "health F"),
    CheckedRow<F_ActionSetCaption, 6>("action_set_caption", "show score B, score caption S, show lives B, lives caption S, show health B, health caption S"),
    {"action_highscore_show", "ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V", F_ActionHighScoreShow, 11},
    {"action_highscore_clear", "", F_ActionHighScoreClear, 0},
    {"action_highscore", "", F_ActionNothing, 0},
    CheckedRow<F_ActionSound, 2>("action_sound", "sound I, loop B"),
    CheckedRow<F_ActionEndSound, 1>("action_end_sound", "sound I"),
    CheckedRow<F_ActionAnotherRoom, 1>("action_another_room", "room I"),
    {"action_current_room", "", F_ActionCurrentRoom, 0},
    {"action_previous_room", "", F_ActionPreviousRoom, 0},
    {"action_next_room", "", F_ActionNextRoom, 0},
    CheckedRow<F_ActionSleep, 2>("action_sleep", "milliseconds F, redraw B"),
    CheckedRow<F_ActionMessage, 1>("action_message", "message V"),
    {"action_show_info", "", F_ActionShowInfo, 0},
    {"action_show_video", "file S, full screen B, loop B", F_ShowImageOrVideo, 3},
    {"action_end_game", "", F_ActionEndGame, 0},
    {"action_restart_game", "", F_ActionRestartGame, 0},
    CheckedRow<F_ActionSaveGame, 1>("action_save_game", "file S"),
    CheckedRow<F_ActionLoadGame, 1>("action_load_game", "file S"),
    CheckedRow<F_ActionReplaceSprite, 3>("action_replace_sprite", "sprite I, file S, frames I"),
    CheckedRow<F_ActionReplaceSound, 2>("action_replace_sound", "sound I, file S"),
    CheckedRow<F_ActionReplaceBackground, 2>("action_replace_background", "background I, file S"),
    CheckedRow<F_ActionSetCursor, 2>("action_set_cursor", "sprite I, show system cursor I"),
    CheckedRow<F_ActionWebpage, 1>("action_webpage", "address S"),
    CheckedRow<F_ActionFullscreen, 1>("action_fullscreen", "mode I"),
    CheckedRow<F_ActionSnapshot, 1>("action_snapshot", "file S"),
    // Particles and CD audio.
    CheckedRow<F_ActionPartSystCreate, 1>("action_partsyst_create", "depth F"),
    {"action_partsyst_destroy", "", F_ActionPartSystDestroy, 0},
    {"action_partsyst_clear", "", F_ActionPartSystClear, 0},
    CheckedRow<F_ActionPartType<TypeCreate>, 6>("action_parttype_create", "type slot I, shape I, sprite I, size minimum F, size maximum F, size increment F"),
    CheckedRow<F_ActionPartType<TypeCreateOld>, 6>("action_parttype_create_old", "type slot I, shape I, size minimum F, size maximum F, colour 1 I, colour 2 I"),
    CheckedRow<F_ActionPartType<TypeColour>, 6>("action_parttype_color", "type slot I, colour mode I, colour 1 I, colour 2 I, alpha start F, alpha end F"),
    CheckedRow<F_ActionPartType<TypeColour>, 6>("action_parttype_colour", "type slot I, colour mode I, colour 1 I, colour 2 I, alpha start F, alpha end F"),
    CheckedRow<F_ActionPartType<TypeLife>, 3>("action_parttype_life", "type slot I, life minimum I, life maximum I"),
    CheckedRow<F_ActionPartType<TypeSpeed>, 6>("action_parttype_speed", "type slot I, speed minimum F, speed maximum F, direction minimum F, direction maximum F, friction F"),
    CheckedRow<F_ActionPartType<TypeGravity>, 3>("action_parttype_gravity", "type slot I, amount F, direction F"),
    CheckedRow<F_ActionPartTypeSecondary, 5>("action_parttype_secondary", "type slot I, step type slot I, step number I, death type slot I, death number I"),
    CheckedRow<F_ActionPartEmitCreate, 6>("action_partemit_create", "emitter slot I, shape I, x minimum F, x maximum F, y minimum F, y maximum F"),
    CheckedRow<F_ActionPartEmitDestroy, 1>("action_partemit_destroy", "emitter slot I"),
    CheckedRow<F_ActionPartEmit<ParticleEmitter_Burst>, 3>("action_partemit_burst", "emitter slot I, type slot I, number I"),
    CheckedRow<F_ActionPartEmit<ParticleEmitter_Stream>, 3>("action_partemit_stream", "emitter slot I, type slot I, number I"),
    CheckedRow<F_ActionCdPlay, 2>("action_cd_play", "first track I, last track I"),
    {"action_cd_stop", "", F_ActionCdStop, 0},
    {"action_cd_pause", "", F_ActionCdPause, 0},
    {"action_cd_resume", "", F_ActionCdResume, 0},
    {"action_cd_present", "-> bool", F_ActionCdPresent, 0},
    {"action_cd_playing", "-> bool", F_ActionCdPlaying, 0},
};
// Stops the build when a row is added or lost by accident. It cannot notice two rows changing
// places, and the order matters as well, so new rows need care beyond raising this number.
static_assert(std::size(kActionFunctions) == 136);

}  // namespace

// Must run before any action does: it gives the particle slots their "none yet" value and makes
// the names known. Running it again makes the actions forget their particle system without
// destroying it.
void InitActionFunctions() {
    s_particles.system = -1;
    EmptySlots();
    Code_AddFunctions(kActionFunctions);
}
