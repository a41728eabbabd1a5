// The drag-and-drop action built-ins: thin layers over the instance, motion and room services.
// Actions honour the relative flag (g_ArgumentRelative): when it is set, x and y arguments are
// taken from the instance's position and set quantities from their current value.
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/MotionPlanning.h"
#include "Files/Object/Commands.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int32_t kSelectAll = -3;
// action_move_random gives up after this many tries.
constexpr int32_t kActionRandomTries = 99;
constexpr char kWrongMove[] = "Wrong argument to action_move().";

// The value as given, or added to current when the relative flag is set.
float Relative(float value, float current) { return g_ArgumentRelative ? value + current : value; }

// --- The relative flag and the old names -----------------------------------------------------------

BUILTIN(F_ActionSetRelative) { g_ArgumentRelative = ZVGetBool(args, 0); }
BUILTIN(F_ActionNothing) {}

// --- Movement --------------------------------------------------------------------------------------

// Directions in degrees of the eight arrows of the 3 x 3 choice; the middle (4) stops.
constexpr float kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
constexpr int32_t kMoveStop = 4;

BUILTIN(F_ActionMove) {
    if (self == nullptr) return;
    const char* choice = ZVGetString(args, 0);
    if (choice == nullptr || std::strlen(choice) != 9) {
        ErrorReport(kWrongMove, false);
        return;
    }
    if (std::strchr(choice, '1') == nullptr) return;
    self->SetSpeed(Relative(ZVGetFloat(args, 1), self->i_speed));
    int32_t at = 0;
    do {
        at = static_cast<int32_t>(Random_Int(9));
    } while (choice[at] != '1');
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
    self->i_gravitydir = Relative(ZVGetFloat(args, 0), self->i_gravitydir);
    self->i_gravity = Relative(ZVGetFloat(args, 1), self->i_gravity);
}
BUILTIN(F_ActionSetFriction) {
    if (self != nullptr) self->i_friction = Relative(ZVGetFloat(args, 0), self->i_friction);
}

BUILTIN(F_ActionMovePoint) {
    if (self == nullptr) return;
    Command_MoveTowardsPoint(self, Relative(ZVGetFloat(args, 0), self->i_x), Relative(ZVGetFloat(args, 1), self->i_y),
                             ZVGetFloat(args, 2));
}
BUILTIN(F_ActionMoveTo) {
    if (self != nullptr)
        self->SetPosition(Relative(ZVGetFloat(args, 0), self->i_x), Relative(ZVGetFloat(args, 1), self->i_y));
}
BUILTIN(F_ActionMoveStart) {
    if (self != nullptr) self->SetPosition(self->i_xstart, self->i_ystart);
}
BUILTIN(F_ActionMoveRandom) {
    if (self != nullptr) Motion_MoveRandom(self, ZVGetInt32(args, 0), ZVGetInt32(args, 1), kActionRandomTries);
}
BUILTIN(F_ActionSnap) {
    if (self != nullptr) Command_MoveSnap(self, ZVGetFloat(args, 0), ZVGetFloat(args, 1));
}
BUILTIN(F_ActionWrap) {
    if (self == nullptr) return;
    const int32_t direction = ZVGetInt32(args, 0);
    Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}
// The setter skips a value equal to the current one, so a speed of 0 is flipped in place: it becomes
// negative zero, with direction and speed unchanged.
void ReverseSpeed(CInstance* self, float CInstance::*field, void (CInstance::*set)(float)) {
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
    if (self != nullptr) Command_MoveContact(self, ZVGetFloat(args, 0), ZVGetFloat(args, 1), ZVGetBool(args, 2) ? 1 : 0);
}
BUILTIN(F_ActionBounce) {
    if (self != nullptr) Command_MoveBounce(self, ZVGetBool(args, 0) ? 1 : 0, ZVGetBool(args, 1) ? 1 : 0);
}

// --- Paths and planners ----------------------------------------------------------------------------

BUILTIN(F_ActionPath) {
    if (self == nullptr) return;
    self->StartPath(ZVGetInt32(args, 0), ZVGetFloat(args, 1), 1.0f, 0.0f, !ZVGetBool(args, 3), ZVGetInt32(args, 2));
}
BUILTIN(F_ActionPathEnd) {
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
    Motion_LinearStep(self, Relative(ZVGetFloat(args, 0), self->i_x), Relative(ZVGetFloat(args, 1), self->i_y),
                      ZVGetFloat(args, 2), kSelectAll, ZVGetBool(args, 3));
}
BUILTIN(F_ActionPotentialStep) {
    if (self == nullptr) return;
    Motion_PotentialStep(self, Relative(ZVGetFloat(args, 0), self->i_x), Relative(ZVGetFloat(args, 1), self->i_y),
                         ZVGetFloat(args, 2), kSelectAll, ZVGetInt32(args, 3) >= 1);
}

// Rows whose handler reads count arguments only run when the call passes them all.
constexpr BuiltinRow kActionFunctions[] = {
    CheckedRow<F_ActionSetRelative, 1>("action_set_relative"),
    CheckedRow<F_ActionMove, 2>("action_move"),
    CheckedRow<F_ActionSetMotion, 2>("action_set_motion"),
    CheckedRow<F_ActionSetHSpeed, 1>("action_set_hspeed"),
    CheckedRow<F_ActionSetVSpeed, 1>("action_set_vspeed"),
    CheckedRow<F_ActionSetGravity, 2>("action_set_gravity"),
    CheckedRow<F_ActionSetFriction, 1>("action_set_friction"),
    CheckedRow<F_ActionMovePoint, 3>("action_move_point"),
    CheckedRow<F_ActionMoveTo, 2>("action_move_to"),
    {"action_move_start", F_ActionMoveStart, 0},
    CheckedRow<F_ActionMoveRandom, 2>("action_move_random"),
    CheckedRow<F_ActionSnap, 2>("action_snap"),
    CheckedRow<F_ActionWrap, 1>("action_wrap"),
    {"action_reverse_xdir", F_ActionReverseXDir, 0},
    {"action_reverse_ydir", F_ActionReverseYDir, 0},
    CheckedRow<F_ActionMoveContact, 3>("action_move_contact"),
    CheckedRow<F_ActionBounce, 2>("action_bounce"),
    CheckedRow<F_ActionPath, 4>("action_path"),
    {"action_path_end", F_ActionPathEnd, 0},
    CheckedRow<F_ActionPathPosition, 1>("action_path_position"),
    CheckedRow<F_ActionPathSpeed, 1>("action_path_speed"),
    CheckedRow<F_ActionLinearStep, 4>("action_linear_step"),
    CheckedRow<F_ActionPotentialStep, 4>("action_potential_step"),
    {"action_path_old", F_ActionNothing, 3},
};

}  // namespace

void InitActionFunctions() { Code_AddFunctions(kActionFunctions); }
