/*
 * Answers a script's questions about overlap, either against live instances or between plain
 * points and shapes. Each built-in converts its arguments in order, then hands them to a Command_
 * or Collision_ function or works out the geometry itself, and stores the answer in result. The
 * collision_ queries answer with an instance id, the rectangle_in_ tests with 0, 1 or 2, and the
 * others with a truth value. No state is kept between calls, and the argument counts stand in the
 * table at the end, not in the functions.
 */
#include "Files/Function/Function_Collision.h"

#include <cmath>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Object/Commands.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
// Serves both ways: as a target it makes place_meeting false, and as an answer it says that a
// collision_ query found nothing.
constexpr int32_t kNoone = -4;
// place_snapped's tolerance for a coordinate on its grid.
constexpr double kSnapTolerance = 0.001;

// Stores the real 1 or 0 and not a value of bool kind; position_meeting is the exception and makes
// a bool.
void SetTruth(RValue* result, bool truth) { RValue_SetReal(result, truth ? 1.0 : 0.0); }

// Instance ids, never object values, whatever the object mode.
void SetInstance(RValue* result, const CInstance* found) {
    RValue_SetReal(result, found != nullptr ? found->i_id : kNoone);
}

// Self and other become their ids when they exist; everything else is handed on unchanged.
int32_t ResolveTarget(int32_t target, const CInstance* self, const CInstance* other) {
    // With no such instance, -1 or -2 passes through unresolved.
    if (target == kSelf && self != nullptr) return self->i_id;
    if (target == kOther && other != nullptr) return other->i_id;
    return target;
}

// --- Place and position ---------------------------------------------------------------------------

template <bool (*Place)(CInstance*, float, float)>
BUILTIN(F_PlaceTest) {
    // Read into a variable first because C++ does not fix the order in which call arguments are
    // evaluated; this way argument 0 is converted before argument 1.
    const float x = ZVGetFloat(args, 0);
    SetTruth(result, Place(self, x, ZVGetFloat(args, 1)));
}

BUILTIN(F_PlaceMeeting) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    const int32_t target = ResolveTarget(Function_TargetArg(args, 2), self, other);
    // Noone is answered here as false, without asking the command.
    SetTruth(result, target != kNoone && Command_PlaceMeeting(self, target, x, y));
}

bool OnGrid(float position, double snap) {
    // Written as a negation so that zero, negative and NaN snaps all count as no grid on this
    // axis, and any position passes.
    if (!(snap > 0.0)) return true;
    // The nearest grid line, not the one below: with a snap of 16, position 32.0005 gives 2, which
    // is 0.0005 from 32 and passes, while 33 also gives 2 but is 1 away and fails.
    const double n = std::nearbyint(static_cast<double>(position) / snap);
    // A quotient outside the int32 range, or NaN, becomes cell 0, so the distance is then measured
    // from the origin: position 3000000000 with snap 1 fails.
    const double cell = n >= -2147483648.0 && n <= 2147483647.0 ? n : 0.0;  // the nearest int32
    // Only a distance of the tolerance or more fails: one that is no number (an infinite snap)
    // passes.
    return !(std::fabs(static_cast<double>(position) - cell * snap) >= kSnapTolerance);
}

BUILTIN(F_PlaceSnapped) {
    if (self == nullptr) {
        SetTruth(result, false);
        return;
    }
    // When x is off its grid the second argument is not even converted.
    SetTruth(result, OnGrid(self->i_x, ZVGetReal(args, 0)) && OnGrid(self->i_y, ZVGetReal(args, 1)));
}

BUILTIN(F_PositionEmpty) {
    const float x = ZVGetFloat(args, 0);
    // Empty means that no instance at all meets the point, so the test is the negation of a
    // meeting with kAll.
    SetTruth(result, !Command_PositionMeeting(x, ZVGetFloat(args, 1), kAll));
}

BUILTIN(F_PositionMeeting) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    // Self and other are resolved as in place_meeting, but noone is passed on and not answered
    // here.
    const int32_t target = ResolveTarget(Function_TargetArg(args, 2), self, other);
    *result = RValue_MakeBool(Collision_PositionMeeting(x, y, target));
}

// --- Shapes ----------------------------------------------------------------------------------------

// What every collision_ built-in takes after its shape.
struct CollisionQuery {
    // Kept as read, without ResolveTarget; the command gets it together with self.
    int32_t target;
    bool precise, notMe;
};

// From argument at on, in order (a braced list is read left to right).
CollisionQuery ReadQuery(const RValue* args, int32_t at) {
    // Takes three arguments in a row, so at is the number of arguments the shape used: 2 for a
    // point, 3 for a circle, 4 for two corners.
    return {Function_TargetArg(args, at), ZVGetBool(args, at + 1), ZVGetBool(args, at + 2)};
}

BUILTIN(F_CollisionPoint) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    const CollisionQuery q = ReadQuery(args, 2);
    SetInstance(result, Command_CollisionPoint(self, x, y, q.target, q.precise, q.notMe));
}

using ShapeCommand = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool);

// Rectangle, ellipse and line share one signature, so one body serves all three. The corners are
// passed in the order the script gave them.
template <ShapeCommand command>
BUILTIN(F_CollisionShape) {
    const float x1 = ZVGetFloat(args, 0), y1 = ZVGetFloat(args, 1), x2 = ZVGetFloat(args, 2), y2 = ZVGetFloat(args, 3);
    const CollisionQuery q = ReadQuery(args, 4);
    SetInstance(result, command(self, x1, y1, x2, y2, q.target, q.precise, q.notMe));
}

BUILTIN(F_CollisionCircle) {
    const float x = ZVGetFloat(args, 0);
    const float y = ZVGetFloat(args, 1);
    const float r = ZVGetFloat(args, 2);
    const CollisionQuery q = ReadQuery(args, 3);
    // A circle is the ellipse that fills its bounding square: centre 100, 50 with radius 10
    // becomes the corners 90, 40 and 110, 60.
    SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, q.target, q.precise, q.notMe));
}

// --- Geometry, in single precision --------------------------------------------------------------------

struct Point {
    float x, y;
};

// All four edges count as inside. It needs x1 <= x2 and y1 <= y2: with reversed corners no point
// passes.
bool InRectangle(Point p, float x1, float y1, float x2, float y2) { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }

// Barycentric: u along the edge to the third corner, v along the edge to the second; the edge
// between the second and third corners counts as outside.
bool InTriangle(Point p, Point a, Point b, Point c) {
    // For a = (0, 0), b = (10, 0), c = (0, 10) and p = (2, 3), u comes to 0.3 and v to 0.2;
    // neither is negative and their sum is below 1, so p is inside.
    const float e1x = b.x - a.x, e1y = b.y - a.y;
    const float e2x = c.x - a.x, e2y = c.y - a.y;
    const float dx = p.x - a.x, dy = p.y - a.y;
    const float e2e2 = e2x * e2x + e2y * e2y;
    const float e2e1 = e2x * e1x + e2y * e1y;
    const float e2d = e2x * dx + e2y * dy;
    const float e1e1 = e1x * e1x + e1y * e1y;
    const float e1d = e1x * dx + e1y * dy;
    // When the three corners lie on one line and the divisor comes out as 0, factor is infinite, u
    // and v become infinite or NaN, and the test below fails for every point.
    const float factor = 1.0f / (e1e1 * e2e2 - e2e1 * e2e1);
    const float u = (e1e1 * e2d - e2e1 * e1d) * factor;
    const float v = (e2e2 * e1d - e2e1 * e2d) * factor;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

void Corners(float x1, float y1, float x2, float y2, Point out[4]) {
    out[0] = {x1, y1}, out[1] = {x2, y1}, out[2] = {x1, y2}, out[3] = {x2, y2};
}

// 0 none of the four, 1 all of them, 2 some.
template <typename Inside>
int32_t CornersInside(const Point corners[4], Inside inside) {
    int32_t in = 0;
    for (int32_t i = 0; i < 4; ++i) in += inside(corners[i]) ? 1 : 0;
    // A count of 4 gives 1, a count of 1 to 3 gives 2, and 0 stays 0.
    return in == 4 ? 1 : in > 0 ? 2 : 0;
}

BUILTIN(F_PointInRectangle) {
    const float v[6] = {ZVGetFloat(args, 0), ZVGetFloat(args, 1), ZVGetFloat(args, 2),
                        ZVGetFloat(args, 3), ZVGetFloat(args, 4), ZVGetFloat(args, 5)};
    // The corners are not put in order here, unlike in rectangle_in_rectangle, so the script must
    // give the smaller ones first.
    SetTruth(result, InRectangle({v[0], v[1]}, v[2], v[3], v[4], v[5]));
}

BUILTIN(F_PointInCircle) {
    const float px = ZVGetFloat(args, 0), py = ZVGetFloat(args, 1), cx = ZVGetFloat(args, 2), cy = ZVGetFloat(args, 3);
    const float dx = px - cx;
    const float dy = py - cy;
    // A point exactly on the circle counts as inside: offsets 3 and 4 with radius 5 give true.
    SetTruth(result, std::sqrt(dx * dx + dy * dy) <= ZVGetFloat(args, 4));
}

BUILTIN(F_PointInTriangle) {
    float v[8];
    for (int32_t i = 0; i < 8; ++i) v[i] = ZVGetFloat(args, i);
    SetTruth(result, InTriangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}));
}

// Both rectangles are put in order first. Apart from lying wholly inside, two closed rectangles
// meet (2) exactly when their ranges overlap on both axes.
BUILTIN(F_RectangleInRectangle) {
    float v[8];
    for (int32_t i = 0; i < 8; ++i) v[i] = ZVGetFloat(args, i);
    const float sx1 = std::fmin(v[0], v[2]), sx2 = std::fmax(v[0], v[2]);
    const float sy1 = std::fmin(v[1], v[3]), sy2 = std::fmax(v[1], v[3]);
    const float dx1 = std::fmin(v[4], v[6]), dx2 = std::fmax(v[4], v[6]);
    const float dy1 = std::fmin(v[5], v[7]), dy2 = std::fmax(v[5], v[7]);
    Point corners[4];
    Corners(sx1, sy1, sx2, sy2, corners);
    const int32_t inside = CornersInside(corners, [&](Point p) { return InRectangle(p, dx1, dy1, dx2, dy2); });
    if (inside != 0) {
        RValue_SetReal(result, inside);
        return;
    }
    // Catches overlaps in which no source corner lies inside the other: a wide bar from 0, 4 to
    // 10, 6 crossing a tall one from 4, 0 to 6, 10 gives 2, and so does a source that surrounds
    // the other rectangle.
    const bool meet = sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2;
    RValue_SetReal(result, meet ? 2 : 0);
}

// Only the rectangle's corners are tested: a triangle inside the rectangle gives 0.
BUILTIN(F_RectangleInTriangle) {
    float v[10];
    for (int32_t i = 0; i < 10; ++i) v[i] = ZVGetFloat(args, i);
    Point corners[4];
    // No sorting is needed: swapping the given corners yields the same four points, and only their
    // count matters.
    Corners(v[0], v[1], v[2], v[3], corners);
    RValue_SetReal(result, CornersInside(corners, [&](Point p) {
                       return InTriangle(p, {v[4], v[5]}, {v[6], v[7]}, {v[8], v[9]});
                   }));
}

BUILTIN(F_RectangleInCircle) {
    float v[7];
    for (int32_t i = 0; i < 7; ++i) v[i] = ZVGetFloat(args, i);
    // Distances are compared as squares, which avoids a root; it also means that the sign of the
    // radius has no effect.
    const float cx = v[4], cy = v[5], r2 = v[6] * v[6];
    const auto distance2 = [&](Point p) { return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy); };
    // The nearest point of the rectangle, its corners taken as given.
    Point nearest{cx, cy};
    // Clamps the centre to the rectangle. For 0, 0 to 10, 10 and a circle at 15, 5 with radius 6
    // the nearest point is 10, 5; its squared distance 25 is within 36, so they meet. A centre
    // inside the rectangle stays put, at distance 0.
    if (nearest.x < v[0]) nearest.x = v[0];
    if (nearest.x > v[2]) nearest.x = v[2];
    if (nearest.y < v[1]) nearest.y = v[1];
    if (nearest.y > v[3]) nearest.y = v[3];
    if (distance2(nearest) > r2) {
        RValue_SetReal(result, 0);
        return;
    }
    Point corners[4];
    Corners(v[0], v[1], v[2], v[3], corners);
    // The two are known to meet by now, so no corner inside still means 2, as when the circle lies
    // within the rectangle.
    RValue_SetReal(result, CornersInside(corners, [&](Point p) { return distance2(p) <= r2; }) == 1 ? 1 : 2);
}

// In registration order.
const BuiltinRow kCollisionFunctions[] = {
    {"place_free", "x F, y F -> bool", F_PlaceTest<Command_PlaceFree>, 2},
    {"place_empty", "x F, y F -> bool", F_PlaceTest<Command_PlaceEmpty>, 2},
    {"place_meeting", "x F, y F, obj I -> bool", F_PlaceMeeting, 3},
    {"place_snapped", "hsnap F, vsnap F -> bool", F_PlaceSnapped, 2},
    {"collision_point", "x F, y F, obj I, prec B, notme B -> id", F_CollisionPoint, 5},
    {"collision_rectangle", "x1 F, y1 F, x2 F, y2 F, obj I, prec B, notme B -> id", F_CollisionShape<Command_CollisionRectangle>, 7},
    {"collision_circle", "x F, y F, radius F, obj I, prec B, notme B -> id", F_CollisionCircle, 6},
    {"collision_ellipse", "x1 F, y1 F, x2 F, y2 F, obj I, prec B, notme B -> id", F_CollisionShape<Command_CollisionEllipse>, 7},
    {"collision_line", "x1 F, y1 F, x2 F, y2 F, obj I, prec B, notme B -> id", F_CollisionShape<Command_CollisionLine>, 7},
    {"position_empty", "x F, y F -> bool", F_PositionEmpty, 2},
    {"position_meeting", "x F, y F, obj I -> bool", F_PositionMeeting, 3},
    {"point_in_rectangle", "px F, py F, x1 F, y1 F, x2 F, y2 F -> bool", F_PointInRectangle, 6},
    {"point_in_circle", "px F, py F, cx F, cy F, radius F -> bool", F_PointInCircle, 5},
    {"point_in_triangle", "px F, py F, x1 F, y1 F, x2 F, y2 F, x3 F, y3 F -> bool", F_PointInTriangle, 8},
    {"rectangle_in_rectangle", "sx1 F, sy1 F, sx2 F, sy2 F, dx1 F, dy1 F, dx2 F, dy2 F -> real", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", "sx1 F, sy1 F, sx2 F, sy2 F, x1 F, y1 F, x2 F, y2 F, x3 F, y3 F -> real", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", "sx1 F, sy1 F, sx2 F, sy2 F, cx F, cy F, radius F -> real", F_RectangleInCircle, 7},
};

}  // namespace

// Hands the whole table over in one call; the functions above have no other way out of the unnamed
// namespace.
void InitCollisionFunctions() { Code_AddFunctions(kCollisionFunctions); }
