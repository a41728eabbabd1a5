/*
 * Gives scripts their movement, distance, path and motion-planning functions. A handler converts
 * its script arguments in order and then passes the work to the instance or to the Command, Motion
 * and MPGrid functions; edge wrapping, distances and random placement are worked out here.
 * Planners that fill a path first check that it exists, and leave the result unwritten when it
 * does not. Bounding boxes are fetched through one helper that refreshes stale ones, and the room
 * size is read anew at each use. The handlers become reachable once InitMotionFunctions has
 * registered the table.
 */
#include "Files/Function/Function_Motion.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Motion/MotionPlanning.h"
#include "Files/Object/Commands.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Random.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Passed as the target by planner calls that name no object; the script's own "check all" flag
// then goes along with it. The _object variants pass the script's target instead, with that flag
// fixed at true.
constexpr int32_t kSelectAll = -3;
// The two values of the last argument of Command_MoveContact, Command_MoveOutside and
// Command_MoveBounce. They separate the _all built-ins from the _solid ones.
constexpr int32_t kAgainstAll = 1;
constexpr int32_t kAgainstSolid = 0;
// move_random gives up after this many tries.
constexpr int32_t kRandomTries = 100;
// distance_to_object's answer when there is nothing to measure to.
constexpr double kNoDistance = 1000000.0;
constexpr char kMissingPath[] = "Trying to assign to a non-existing path.";

// The current room's size; none without a running room.
int32_t RoomWidth() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : 0; }
int32_t RoomHeight() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : 0; }

// Box reads in these functions go through here, because a box marked dirty may still describe
// where the instance was before it moved. The reference is to the instance's own box, so a later
// recomputation shows through it.
const CBoundingBox& BoxOf(CInstance* instance) {
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    return instance->i_bbox;
}

// On false the error has already been reported, so the caller just returns and must not report it
// again.
bool PathExistsOrReport(int32_t path) {
    if (Path_Exists(path)) return true;
    ErrorReport(kMissingPath, false);
    return false;
}

void SetTruth(RValue* result, bool truth) { RValue_SetReal(result, truth ? 1.0 : 0.0); }

// lo + a draw below the range's size: lo .. hi - 1, and for a reversed range (an instance wider or
// taller than the room) lo .. 2 lo - hi - 1, the draw taking the size's magnitude. An empty range
// keeps lo without a draw.
float RandomIn(int32_t lo, int32_t hi) {
    // Subtracted in 64 bits because the difference of two 32-bit values may not fit in 32: from
    // -2000000000 to 2000000000 is 4000000000. The clamp below brings it back to what Random_Int
    // takes.
    const int64_t span = int64_t{hi} - lo;
    if (span == 0) return static_cast<float>(lo);
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
    // For 16 and 625 the span is 609 and the answer lies in 16 .. 624. For the reversed pair 10
    // and 4 the span is -6, the draw is 0 .. 5 and the answer lies in 10 .. 15.
    return static_cast<float>(int64_t{lo} + Random_Int(n));
}

// Rounds down to a multiple of snap, also below zero: with 16, 37 becomes 32 and -5 becomes -16. A
// snap of zero or less means no grid, which also keeps the division away from zero. The result can
// fall below the range the value was drawn from.
float SnapDown(float value, int32_t snap) {
    if (snap <= 0) return value;
    const auto s = static_cast<float>(snap);
    return s * std::floor(value / s);
}

// --- Moving by probing -----------------------------------------------------------------------------

BUILTIN(F_MoveRandom) {
    // Has to be checked here, since Motion_MoveRandom uses the instance without a check of its
    // own.
    if (self == nullptr) return;
    const int32_t hsnap = ZVGetInt32(args, 0), vsnap = ZVGetInt32(args, 1);
    Motion_MoveRandom(self, hsnap, vsnap, kRandomTries);
}

BUILTIN(F_MoveSnap) {
    // Read in its own statement so that it is converted before the second argument; C++ does not
    // fix the order inside one call. The handlers below follow the same pattern, leaving at most
    // one conversion in the final call.
    const float hsnap = ZVGetFloat(args, 0);
    Command_MoveSnap(self, hsnap, ZVGetFloat(args, 1));
}

BUILTIN(F_MoveTowardsPoint) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    Command_MoveTowardsPoint(self, x, y, ZVGetFloat(args, 2));
}

// Picks the direction of travel from the present position: an instance standing free moves until
// it makes contact, one already inside something solid moves until it is out. The -1 stands where
// the two-argument variants pass the script's maximum distance.
BUILTIN(F_MoveContact) {
    if (self == nullptr) return;
    const float direction = ZVGetFloat(args, 0);
    if (Command_PlaceFree(self, self->i_x, self->i_y))
        Command_MoveContact(self, direction, -1.0f, kAgainstSolid);
    else
        Command_MoveOutside(self, direction, -1.0f, kAgainstSolid);
}

using DirectedMove = void (*)(CInstance* instance, float direction, float maximum, int32_t againstAll);
// The direction and then the farthest distance, read in that order, for a move into or out of contact.
void MoveAlongArgs(CInstance* self, const RValue* args, DirectedMove move, int32_t againstAll) {
    const float direction = ZVGetFloat(args, 0);
    move(self, direction, ZVGetFloat(args, 1), againstAll);
}

// These four differ in just two choices, the move to make and whether it minds all instances or
// solid ones.
BUILTIN(F_MoveContactSolid) { MoveAlongArgs(self, args, Command_MoveContact, kAgainstSolid); }
BUILTIN(F_MoveContactAll) { MoveAlongArgs(self, args, Command_MoveContact, kAgainstAll); }
BUILTIN(F_MoveOutsideSolid) { MoveAlongArgs(self, args, Command_MoveOutside, kAgainstSolid); }
BUILTIN(F_MoveOutsideAll) { MoveAlongArgs(self, args, Command_MoveOutside, kAgainstAll); }
// Registered twice, as move_bounce and as move_bounce_solid, so a change here reaches both names.
BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, ZVGetBool(args, 0) ? 1 : 0, kAgainstSolid); }
BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, ZVGetBool(args, 0) ? 1 : 0, kAgainstAll); }

// Through the edges with a margin: leaving by more than the margin on one side comes back the
// same distance inside the margin of the other.
float WrapAxis(float at, float size, float margin) {
    // With size 640 and margin 10, -12 becomes -12 + 640 + 20 = 648, two inside the far limit of
    // 650, and 655 becomes 655 - 660 = -5, five inside the near limit of -10. A position exactly
    // on a limit stays. The shift is made once and not repeated, so -2000 becomes -1340.
    if (at < -margin) at = at + size + 2.0f * margin;
    if (at > size + margin) at = at - size - 2.0f * margin;
    return at;
}

BUILTIN(F_MoveWrap) {
    if (self == nullptr) return;
    const bool horizontal = ZVGetBool(args, 0);
    const bool vertical = ZVGetBool(args, 1);
    const float margin = ZVGetFloat(args, 2);
    float x = self->i_x, y = self->i_y;
    if (horizontal) x = WrapAxis(x, static_cast<float>(RoomWidth()), margin);
    if (vertical) y = WrapAxis(y, static_cast<float>(RoomHeight()), margin);
    // Both axes are set together, and the call is made even when neither coordinate changed.
    self->SetPosition(x, y);
}

// --- Motion and distances ----------------------------------------------------------------------------

BUILTIN(F_MotionSet) {
    if (self == nullptr) return;
    self->SetDirection(ZVGetFloat(args, 0));
    self->SetSpeed(ZVGetFloat(args, 1));
}

BUILTIN(F_MotionAdd) {
    if (self == nullptr) return;
    const float direction = ZVGetFloat(args, 0);
    self->AddMotion(direction, ZVGetFloat(args, 1));
}

// Measures from the nearest edge or corner of the caller's box, not from its origin. Without a
// caller the result is left unwritten, whereas distance_to_object answers kNoDistance.
BUILTIN(F_DistanceToPoint) {
    if (self == nullptr) return;
    const double x = ZVGetReal(args, 0);
    const double y = ZVGetReal(args, 1);
    const CBoundingBox& box = BoxOf(self);
    // An axis counts nothing while the point lies between the edges, edges included, so a point
    // inside the box is at distance 0. For a box from 10 to 20 on both axes and the point (23, 6),
    // dx is 3, dy is -4 and the distance is 5; squaring removes the sign.
    const double dx = x < box.left ? x - box.left : (x > box.right ? x - box.right : 0.0);
    const double dy = y < box.top ? y - box.top : (y > box.bottom ? y - box.bottom : 0.0);
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// The gap between two boxes, in whole units along each axis (0 where they overlap).
float BoxDistance(CInstance* a, CInstance* b) {
    const CBoundingBox& p = BoxOf(a);
    const CBoundingBox& q = BoxOf(b);
    // The gap is taken between facing edges: a right edge at 20 and a left edge at 23 give 3.
    // Widening to 64 bits first keeps the subtraction from overflowing for boxes that lie very far
    // apart.
    const int64_t dx = q.left > p.right ? int64_t{q.left} - p.right : (q.right < p.left ? int64_t{q.right} - p.left : 0);
    const int64_t dy = q.top > p.bottom ? int64_t{q.top} - p.bottom : (q.bottom < p.top ? int64_t{q.bottom} - p.top : 0);
    const auto fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    return std::sqrt(fx * fx + fy * fy);
}

BUILTIN(F_DistanceToObject) {
    double best = kNoDistance;
    if (self != nullptr) {
        CInstanceIterator it;
        it.Init(Function_TargetArg(args, 0), self, other);
        // The advance sits in the loop's step, so the continue below still moves on to the next
        // instance.
        for (CInstance* q = it.Current(); q != nullptr; it.Next(), q = it.Current()) {
            // The caller may be among its own targets, and measuring it against itself would
            // always give 0.
            if (!q->IsLive() || q == self) continue;
            // The search starts from kNoDistance, so that is also the largest answer: an instance
            // farther away than 1000000 reports the same number as no instance.
            best = std::min(best, static_cast<double>(BoxDistance(self, q)));
        }
    }
    RValue_SetReal(result, best);
}

// --- Paths ---------------------------------------------------------------------------------------------

BUILTIN(F_PathStart) {
    if (self == nullptr) return;
    const int32_t path = ZVGetInt32(args, 0);
    const float speed = ZVGetFloat(args, 1);
    const int32_t endAction = ZVGetInt32(args, 2);
    // The script says whether the path is absolute, and StartPath receives the opposite, hence the
    // negation.
    self->StartPath(path, speed, 1.0f, 0.0f, !ZVGetBool(args, 3), endAction);
}

BUILTIN(F_PathEnd) {
    // Ending a path is a StartPath call too, with -1 in place of a path index and a speed of 0.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// --- Planners ------------------------------------------------------------------------------------------

BUILTIN(F_MpLinearStep) {
    const float goalX = ZVGetFloat(args, 0), goalY = ZVGetFloat(args, 1), stepSize = ZVGetFloat(args, 2);
    SetTruth(result, Motion_LinearStep(self, goalX, goalY, stepSize, kSelectAll, ZVGetBool(args, 3)));
}

BUILTIN(F_MpLinearStepObject) {
    const float goalX = ZVGetFloat(args, 0), goalY = ZVGetFloat(args, 1), stepSize = ZVGetFloat(args, 2);
    SetTruth(result, Motion_LinearStep(self, goalX, goalY, stepSize, Function_TargetArg(args, 3), true));
}

BUILTIN(F_MpLinearPath) {
    const int32_t path = ZVGetInt32(args, 0);
    // Comes before the goal and step size are read, so a missing path costs one error message and
    // the planner is not run. The other path planners repeat this order.
    if (!PathExistsOrReport(path)) return;
    const float goalX = ZVGetFloat(args, 1), goalY = ZVGetFloat(args, 2), stepSize = ZVGetFloat(args, 3);
    SetTruth(result, Motion_LinearPath(self, path, goalX, goalY, stepSize, kSelectAll, ZVGetBool(args, 4)));
}

BUILTIN(F_MpLinearPathObject) {
    const int32_t path = ZVGetInt32(args, 0);
    if (!PathExistsOrReport(path)) return;
    const float goalX = ZVGetFloat(args, 1), goalY = ZVGetFloat(args, 2), stepSize = ZVGetFloat(args, 3);
    SetTruth(result, Motion_LinearPath(self, path, goalX, goalY, stepSize, Function_TargetArg(args, 4), true));
}

BUILTIN(F_MpPotentialSettings) {
    const float maxRotation = ZVGetFloat(args, 0), rotationStep = ZVGetFloat(args, 1), lookAhead = ZVGetFloat(args, 2);
    // No instance is handed over, so the settings are not tied to the instance whose script made
    // the call.
    Motion_SetPotentialSettings(maxRotation, rotationStep, lookAhead, ZVGetBool(args, 3));
}

BUILTIN(F_MpPotentialStep) {
    const float goalX = ZVGetFloat(args, 0), goalY = ZVGetFloat(args, 1), stepSize = ZVGetFloat(args, 2);
    SetTruth(result, Motion_PotentialStep(self, goalX, goalY, stepSize, kSelectAll, ZVGetBool(args, 3)));
}

BUILTIN(F_MpPotentialStepObject) {
    const float goalX = ZVGetFloat(args, 0), goalY = ZVGetFloat(args, 1), stepSize = ZVGetFloat(args, 2);
    SetTruth(result, Motion_PotentialStep(self, goalX, goalY, stepSize, Function_TargetArg(args, 3), true));
}

BUILTIN(F_MpPotentialPath) {
    const int32_t path = ZVGetInt32(args, 0);
    if (!PathExistsOrReport(path)) return;
    const float goalX = ZVGetFloat(args, 1), goalY = ZVGetFloat(args, 2), stepSize = ZVGetFloat(args, 3),
                lengthFactor = ZVGetFloat(args, 4);
    SetTruth(result,
             Motion_PotentialPath(self, path, goalX, goalY, stepSize, lengthFactor, kSelectAll, ZVGetBool(args, 5)));
}

BUILTIN(F_MpPotentialPathObject) {
    const int32_t path = ZVGetInt32(args, 0);
    if (!PathExistsOrReport(path)) return;
    const float goalX = ZVGetFloat(args, 1), goalY = ZVGetFloat(args, 2), stepSize = ZVGetFloat(args, 3),
                lengthFactor = ZVGetFloat(args, 4);
    SetTruth(result,
             Motion_PotentialPath(self, path, goalX, goalY, stepSize, lengthFactor, Function_TargetArg(args, 5), true));
}

// --- Grids ---------------------------------------------------------------------------------------------

BUILTIN(F_MpGridCreate) {
    const int32_t left = ZVGetInt32(args, 0), top = ZVGetInt32(args, 1), columns = ZVGetInt32(args, 2),
                  rows = ZVGetInt32(args, 3), cellWidth = ZVGetInt32(args, 4);
    RValue_SetReal(result, MPGrid_Create(left, top, columns, rows, cellWidth, ZVGetInt32(args, 5)));
}

BUILTIN(F_MpGridDestroy) { MPGrid_Destroy(ZVGetInt32(args, 0)); }
BUILTIN(F_MpGridClearAll) { MPGrid_ClearAll(ZVGetInt32(args, 0)); }
BUILTIN(F_MpGridClearCell) {
    const int32_t grid = ZVGetInt32(args, 0), column = ZVGetInt32(args, 1);
    MPGrid_ClearCell(grid, column, ZVGetInt32(args, 2));
}
BUILTIN(F_MpGridAddCell) {
    const int32_t grid = ZVGetInt32(args, 0), column = ZVGetInt32(args, 1);
    MPGrid_AddCell(grid, column, ZVGetInt32(args, 2));
}

BUILTIN(F_MpGridGetCell) {
    const int32_t grid = ZVGetInt32(args, 0), column = ZVGetInt32(args, 1);
    // The cell's value is returned as the grid gives it, not reduced to 1 or 0 as the planners'
    // answers are.
    RValue_SetReal(result, MPGrid_GetCell(grid, column, ZVGetInt32(args, 2)));
}

BUILTIN(F_MpGridClearRectangle) {
    const int32_t grid = ZVGetInt32(args, 0), x1 = ZVGetInt32(args, 1), y1 = ZVGetInt32(args, 2),
                  x2 = ZVGetInt32(args, 3);
    MPGrid_ClearRectangle(grid, x1, y1, x2, ZVGetInt32(args, 4));
}

BUILTIN(F_MpGridAddRectangle) {
    const int32_t grid = ZVGetInt32(args, 0), x1 = ZVGetInt32(args, 1), y1 = ZVGetInt32(args, 2),
                  x2 = ZVGetInt32(args, 3);
    MPGrid_AddRectangle(grid, x1, y1, x2, ZVGetInt32(args, 4));
}

BUILTIN(F_MpGridAddInstances) {
    const int32_t grid = ZVGetInt32(args, 0);
    // Looked up once in advance, so an unknown grid ends the call before the target is resolved
    // and its instances are walked.
    if (MPGrid_Get(grid) == nullptr) return;
    const int32_t target = Function_TargetArg(args, 1);
    const int32_t precise = ZVGetBool(args, 2) ? 1 : 0;
    CInstanceIterator it;
    it.Init(target, self, other);
    // Instances that are no longer live are passed over, so they leave no mark on the grid.
    for (CInstance* i = it.Current(); i != nullptr; it.Next(), i = it.Current())
        if (i->IsLive()) MPGrid_AddInstance(grid, i, precise);
}

// The grid comes before the path in the arguments, so it is read even when the path is missing.
BUILTIN(F_MpGridPath) {
    const int32_t grid = ZVGetInt32(args, 0), path = ZVGetInt32(args, 1);
    if (!PathExistsOrReport(path)) return;
    const int32_t xStart = ZVGetInt32(args, 2), yStart = ZVGetInt32(args, 3), xGoal = ZVGetInt32(args, 4),
                  yGoal = ZVGetInt32(args, 5);
    SetTruth(result, MPGrid_Path(grid, path, xStart, yStart, xGoal, yGoal, ZVGetBool(args, 6)));
}

BUILTIN(F_MpGridDraw) { MPGrid_Draw(ZVGetInt32(args, 0)); }
BUILTIN(F_MpGridToDsGrid) {
    const int32_t grid = ZVGetInt32(args, 0);
    MPGrid_ToDsGrid(grid, ZVGetInt32(args, 1));
}

// In registration order.
const BuiltinRow kMotionFunctions[] = {
    {"move_random", "hsnap I, vsnap I", F_MoveRandom, 2},
    {"move_snap", "hsnap F, vsnap F", F_MoveSnap, 2},
    {"move_towards_point", "x F, y F, speed F", F_MoveTowardsPoint, 3},
    {"move_contact", "direction F", F_MoveContact, 1},
    {"move_contact_solid", "direction F, maximum distance F", F_MoveContactSolid, 2},
    {"move_contact_all", "direction F, maximum distance F", F_MoveContactAll, 2},
    {"move_outside_solid", "direction F, maximum distance F", F_MoveOutsideSolid, 2},
    {"move_outside_all", "direction F, maximum distance F", F_MoveOutsideAll, 2},
    {"move_bounce", "advanced B", F_MoveBounceSolid, 1},
    {"move_bounce_solid", "advanced B", F_MoveBounceSolid, 1},
    {"move_bounce_all", "advanced B", F_MoveBounceAll, 1},
    {"move_wrap", "horizontal B, vertical B, margin F", F_MoveWrap, 3},
    {"motion_set", "direction F, speed F", F_MotionSet, 2},
    {"motion_add", "direction F, speed F", F_MotionAdd, 2},
    {"distance_to_point", "x F, y F -> real", F_DistanceToPoint, 2},
    {"distance_to_object", "obj I -> real", F_DistanceToObject, 1},
    {"path_start", "path I, speed F, end action I, absolute B", F_PathStart, 4},
    {"path_end", "", F_PathEnd, 0},
    {"mp_linear_step", "x F, y F, step size F, check all B -> bool", F_MpLinearStep, 4},
    {"mp_linear_step_object", "x F, y F, step size F, obj I -> bool", F_MpLinearStepObject, 4},
    {"mp_linear_path", "path I, x goal F, y goal F, step size F, check all B -> bool", F_MpLinearPath, 5},
    {"mp_linear_path_object", "path I, x goal F, y goal F, step size F, obj I -> bool", F_MpLinearPathObject, 5},
    {"mp_potential_settings", "maximum rotation F, rotation step F, look ahead F, rotate on the spot B", F_MpPotentialSettings, 4},
    {"mp_potential_step", "x F, y F, step size F, check all B -> bool", F_MpPotentialStep, 4},
    {"mp_potential_step_object", "x F, y F, step size F, obj I -> bool", F_MpPotentialStepObject, 4},
    {"mp_potential_path", "path I, x goal F, y goal F, step size F, factor F, check all B -> bool", F_MpPotentialPath, 6},
    {"mp_potential_path_object", "path I, x goal F, y goal F, step size F, factor F, obj I -> bool", F_MpPotentialPathObject, 6},
    {"mp_grid_create", "left I, top I, columns I, rows I, cell width I, cell height I -> id", F_MpGridCreate, 6},
    {"mp_grid_destroy", "grid I", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", "grid I", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", "grid I, column I, row I", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", "grid I, x1 I, y1 I, x2 I, y2 I", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", "grid I, column I, row I", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", "grid I, column I, row I -> real", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", "grid I, x1 I, y1 I, x2 I, y2 I", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", "grid I, obj I, precise B", F_MpGridAddInstances, 3},
    {"mp_grid_path", "grid I, path I, x start I, y start I, x goal I, y goal I, allow diagonal B -> bool", F_MpGridPath, 7},
    {"mp_grid_draw", "grid I", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", "grid I, ds_grid I", F_MpGridToDsGrid, 2},
};

}  // namespace

// Tries random positions and takes the first free one; after the last failed try the instance
// stays where it was, and nothing reports that. The caller must pass an instance. These starting
// limits let the origin fall anywhere in the room, 0 .. 639 for a width of 640.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
    int32_t xlo = 0, xhi = RoomWidth(), ylo = 0, yhi = RoomHeight();
    // With a sprite or a mask there is a box to keep inside the room, so the limits are narrowed;
    // without either, the whole room is used.
    if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
        const CBoundingBox& box = BoxOf(self);
        // The distance from the box's left edge to the origin, which is the smallest x that keeps
        // that edge at 0 or beyond. With the origin at 100 and the edge at 84 it is 16.
        xlo = motion::RoundEven(self->i_x - static_cast<float>(box.left));
        // The matching upper limit, itself not drawn. With a room 640 wide, the origin at 100 and
        // the right edge at 115 it is 625, so the largest draw is 624 and puts the right edge at
        // 639.
        xhi = motion::RoundEven(static_cast<float>(RoomWidth()) + self->i_x - static_cast<float>(box.right));
        ylo = motion::RoundEven(self->i_y - static_cast<float>(box.top));
        yhi = motion::RoundEven(static_cast<float>(RoomHeight()) + self->i_y - static_cast<float>(box.bottom));
    }
    for (int32_t i = 0; i < tries; ++i) {
        // x is drawn before y on each try, and swapping them would change where a given random
        // sequence puts the instance. Snapping comes before the free-place test, so the position
        // tested is exactly the one that gets set.
        const float x = SnapDown(RandomIn(xlo, xhi), hsnap);
        const float y = SnapDown(RandomIn(ylo, yhi), vsnap);
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

// Registers the table in one call, keeping its order.
void InitMotionFunctions() { Code_AddFunctions(kMotionFunctions); }
