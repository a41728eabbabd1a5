// Motion of an instance: speed and direction kept in step with the horizontal and vertical
// speeds, friction and gravity, and following a path.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Files/Motion/MotionMath.h"
#include "Files/Path/Path.h"
#include "Files/Variable/Instance.h"

using namespace motion;

namespace {

constexpr float kPi = 3.1415927f;

// End actions of a path.
enum : int32_t {
    kPathEndStop = 0,
    kPathEndRestart = 1,
    kPathEndContinue = 2,
    kPathEndReverse = 3,
};

// NaN fails both comparisons and comes back unchanged.
float ClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A path offset turned by the path's orientation and scaled, as the instance follows it.
struct PathFrame {
    float c;
    float s;
    float scale;
    // The y axis points down, so a positive orientation turns the offset counterclockwise on
    // screen. At 90 degrees and scale 2, an offset of (10, 0) becomes about (0, -20).
    void Apply(float dx, float dy, float* ox, float* oy) const {
        *ox = (c * dx + s * dy) * scale;
        *oy = (c * dy - s * dx) * scale;
    }
};

PathFrame FrameOf(const CInstance& instance) {
    const double theta = static_cast<double>(instance.i_pathorientation * kPi / 180.0f);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), instance.i_pathscale};
}

}  // namespace

// --- Motion ---------------------------------------------------------------------------------------

void CInstance::SetPosition(float x, float y) {
    // Setting the same position again leaves the box as it is. NaN equals nothing, so a NaN
    // coordinate always gets past this test.
    if (i_x == x && i_y == y) return;
    i_x = x;
    i_y = y;
    MarkBoxStale();
    if (x != x || y != y) NoteMotion();
}

// Derives the components from direction and speed, the reverse of ComputeDirectionSpeed. The sine
// is negated because y grows downward: direction 90 at speed 4 gives a vspeed of about -4.
// i_direction is left alone, so it survives a speed of 0.
void CInstance::ComputeHVSpeed() {
    i_hspeed = Snap(Cos(i_direction) * i_speed);
    i_vspeed = Snap(-(Sin(i_direction) * i_speed));
    MarkBoxStale();
    NoteMotion();
}

void CInstance::ComputeDirectionSpeed() {
    float direction;
    if (i_hspeed != 0.0f) {
        const double a = std::atan2(static_cast<double>(i_vspeed), static_cast<double>(i_hspeed)) * 180.0 / std::numbers::pi;
        // atan2 measures clockwise here because y grows downward, so the angle is flipped into 0
        // to 360. Speeds (3, -3) give a = -45 and direction 45; (3, 3) give a = 45 and direction
        // 315.
        direction = static_cast<float>(a <= 0.0 ? -a : 360.0 - a);
    } else {
        // With both components 0 the direction becomes 0, so stopping through the components loses
        // the heading, unlike SetSpeed(0).
        direction = i_vspeed > 0.0f ? 270.0f : (i_vspeed < 0.0f ? 90.0f : 0.0f);
    }
    // A tiny positive angle can round to exactly 360 as a float; fmod turns that into 0.
    i_direction = std::fmod(Snap(direction), 360.0f);
    i_speed = Snap(std::sqrt(i_vspeed * i_vspeed + i_hspeed * i_hspeed));
    MarkBoxStale();
    NoteMotion();
}

// A negative speed is kept as given and moves the instance backwards, with i_direction unchanged.
void CInstance::SetSpeed(float speed) {
    if (i_speed == speed) return;
    i_speed = speed;
    ComputeHVSpeed();
}

void CInstance::SetDirection(float direction) {
    // Bring huge values near the range first: stepping by 360 would never move them.
    if (std::fabs(direction) > 720.0f) direction = std::fmod(direction, 360.0f);
    while (direction < 0.0f) direction += 360.0f;
    while (direction > 360.0f) direction -= 360.0f;
    // The loops let exactly 360 through, and fmod makes it 0.
    i_direction = std::fmod(direction, 360.0f);
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float hspeed) {
    if (i_hspeed == hspeed) return;
    i_hspeed = hspeed;
    ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float vspeed) {
    if (i_vspeed == vspeed) return;
    i_vspeed = vspeed;
    ComputeDirectionSpeed();
}

void CInstance::SetFriction(float friction) {
    i_friction = friction;
    NoteMotion();
}

void CInstance::SetGravity(float gravity) {
    i_gravity = gravity;
    NoteMotion();
}

// Adds a vector to the current motion. From (3, 0), adding speed 4 at direction 90 gives (3, -4),
// so speed 5 at about 53 degrees.
void CInstance::AddMotion(float direction, float speed) {
    i_hspeed += Cos(direction) * speed;
    i_vspeed -= Sin(direction) * speed;
    ComputeDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (i_friction != 0.0f) {
        const float slowed = i_speed > 0.0f ? i_speed - i_friction : i_speed + i_friction;
        // Friction may not push the speed past zero: speed 1 with friction 3 would give -2, so it
        // becomes 0. Negative friction speeds up a moving instance, but one at rest fits neither
        // branch and stays at rest.
        if ((i_speed > 0.0f && slowed < 0.0f) || (i_speed < 0.0f && slowed > 0.0f)) {
            i_speed = 0.0f;
            ComputeHVSpeed();
        } else if (i_speed != 0.0f && slowed != i_speed) {
            i_speed = slowed;
            ComputeHVSpeed();
        }
    }
    // Gravity comes after friction, so it adds to components that ComputeHVSpeed has already
    // slowed.
    if (i_gravity != 0.0f) {
        i_hspeed += Cos(i_gravitydir) * i_gravity;
        i_vspeed -= Sin(i_gravitydir) * i_gravity;
        ComputeDirectionSpeed();
    }
}

// --- Paths ------------------------------------------------------------------------------------------

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
    i_pathindex = path;
    if (path < 0) return;
    const CPath* data = Path_Get(path);
    // Written as a negated comparison so that a NaN length is refused along with 0.
    if (data == nullptr || !(data->GetLength() > 0.0f)) {
        i_pathindex = -1;
        return;
    }
    i_pathspeed = speed;
    // A negative speed runs the path backwards, so it begins at the far end.
    i_pathposition = speed >= 0.0f ? 0.0f : 1.0f;
    i_pathpositionprevious = i_pathposition;
    i_pathscale = scale;
    if (scale < 0.0f) {
        i_pathindex = -1;
        return;
    }
    NoteMotion();
    i_pathorientation = orientation;
    i_pathend = endAction;
    if (relative) {
        i_pathxstart = i_x;
        i_pathystart = i_y;
        return;
    }
    // The instance is placed where travel begins, which is position 1 for a negative speed, but
    // the stored start is the point at position 0, because AdvancePath measures its offsets from
    // there.
    const CPathComputed at = data->GetPosition(i_pathposition);
    SetPosition(at.x, at.y);
    const CPathComputed first = data->GetPosition(0.0f);
    i_pathxstart = first.x;
    i_pathystart = first.y;
}

// Moves the instance one step along its path. True means that this step reached an end, whatever
// the end action then did; without a usable path it returns false and moves nothing.
bool CInstance::AdvancePath() {
    if (i_pathindex < 0) return false;
    const CPath* path = Path_Get(i_pathindex);
    if (path == nullptr) return false;
    const float length = path->GetLength();
    if (!(length > 0.0f)) return false;
    // The step divides by the scale: a scale of 0 (or one set negative after the start) would
    // move the instance to NaN, so it ends the path as a negative scale does at the start.
    if (!(i_pathscale > 0.0f)) {
        i_pathindex = -1;
        return false;
    }

    const PathFrame frame = FrameOf(*this);
    const CPathComputed here = path->GetPosition(i_pathposition);
    // The point's speed is a percentage, and dividing by the scale keeps the distance covered
    // independent of it. Speed 4 at 100 percent on a path of length 200 advances 0.02 at scale 1,
    // or 0.01 at scale 2.
    i_pathposition += i_pathspeed * here.speed / (i_pathscale * 100.0f) / length;

    bool ended = false;
    // An instance held still on a path (speed 0) stays where it is: the end actions would
    // otherwise throw it between the path's ends every step.
    if ((i_pathposition >= 1.0f || i_pathposition <= 0.0f) && i_pathspeed != 0.0f) {
        ended = true;
        const bool below = i_pathposition < 0.0f;
        switch (i_pathend) {
            case kPathEndStop:
                // Clearing the index ends the path for later steps, while the code below still
                // uses the local path pointer to bring the instance exactly to the end point.
                i_pathposition = i_pathspeed < 0.0f ? 0.0f : 1.0f;
                i_pathindex = -1;
                break;
            // The overshoot is kept: 1.03 goes on from 0.03.
            case kPathEndRestart: i_pathposition += below ? 1.0f : -1.0f; break;
            case kPathEndContinue: {
                const CPathComputed start = path->GetPosition(0.0f);
                const CPathComputed end = path->GetPosition(1.0f);
                float dx, dy;
                frame.Apply(end.x - start.x, end.y - start.y, &dx, &dy);
                const float sign = below ? -1.0f : 1.0f;
                i_pathposition -= sign;
                // Shifting the start by the path's turned and scaled span makes the next lap begin
                // where this one finished. If the ends lie 100 apart to the right, the start moves
                // 100 right and the instance does not jump.
                i_pathxstart += sign * dx;
                i_pathystart += sign * dy;
                break;
            }
            case kPathEndReverse:
                if (below) {
                    i_pathposition = -i_pathposition;
                    i_pathspeed = std::fabs(i_pathspeed);
                } else {
                    // The overshoot is mirrored at the end, so 1.03 becomes 0.97 and the sign of
                    // the speed sends later steps back.
                    i_pathposition = 2.0f - i_pathposition;
                    i_pathspeed = -std::fabs(i_pathspeed);
                }
                break;
            default:
                i_pathposition = 1.0f;
                i_pathindex = -1;
                break;
        }
    }

    const CPathComputed origin = path->GetPosition(0.0f);
    const CPathComputed target = path->GetPosition(i_pathposition);
    float ox, oy;
    // The offset from position 0 is turned and scaled before the start point is added, so the path
    // pivots around its start.
    frame.Apply(target.x - origin.x, target.y - origin.y, &ox, &oy);
    const float tx = ox + i_pathxstart;
    const float ty = oy + i_pathystart;
    // The motion fields show the step's motion; the move itself is the path's, so speed ends 0.
    SetHSpeed(tx - i_x);
    SetVSpeed(ty - i_y);
    // Must follow the two setters, which derive a speed again. It also zeroes both components
    // through ComputeHVSpeed, leaving i_direction as the trace of the step.
    SetSpeed(0.0f);
    SetPosition(tx, ty);
    return ended;
}

// Moves nothing by itself; the next AdvancePath steps on from the clamped position.
void CInstance::SetPathPosition(float position) { i_pathposition = ClampUnit(position); }
void CInstance::SetPathPositionPrevious(float position) { i_pathpositionprevious = ClampUnit(position); }
void CInstance::SetPathSpeed(float speed) { i_pathspeed = speed; }
