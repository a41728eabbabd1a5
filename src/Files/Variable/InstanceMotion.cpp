// An instance following a path, and the physics body an instance of a physics object gets.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

namespace {

// Steps an instance along a path and makes, remakes or destroys its physics body. Starting a path
// fills the i_path fields; each later step moves the position along by the path's own speed,
// applies the end action, and turns the path's offset into a room position through one shared
// rotation and scale. The body side reads the object's shape and settings into a short-lived
// fixture and hands it to the room's physics world. The two halves share nothing but the instance.
constexpr float kPi = 3.1415927f;
constexpr float kCircleScaleTolerance = 0.0001f;

// End actions of a path.
enum : int32_t {
    kPathEndStop = 0,
    kPathEndRestart = 1,
    kPathEndContinue = 2,
    kPathEndReverse = 3,
};

// The object's physics shapes.
enum : int32_t {
    kObjectShapeCircle = 0,
    kObjectShapeBox = 1,
    kObjectShapePolygon = 2,
};

float ClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A path offset turned by the path's orientation and scaled, as the instance follows it.
struct PathFrame {
    // Cosine and sine of the orientation. At 90 degrees c is about 0 and s is 1, so the offset
    // (10, 0) at scale 1 becomes about (0, -10).
    float c;
    float s;
    float scale;
    void Apply(float dx, float dy, float* ox, float* oy) const {
        *ox = (c * dx + s * dy) * scale;
        *oy = (c * dy - s * dx) * scale;
    }
};

PathFrame FrameOf(const CInstance& instance) {
    const double theta = static_cast<double>(instance.i_pathorientation * kPi / 180.0f);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), instance.i_pathscale};
}

// Null both for an instance without an object and for an object that does not use physics, so
// callers need one test.
const CObjectType* PhysicsObjectType(const CInstance& instance) {
    const CObjectType* object = instance.i_object;
    return object != nullptr && object->usesPhysics ? object : nullptr;
}

// Point i of the object's physics shape; a shape with fewer points reads 0 there.
float ShapeCoordinate(const CObjectType& object, int32_t point, int32_t axis) {
    // The smaller of the declared count and the stored pairs, so a read never leaves the vector: 4
    // declared points with 6 floats stored give 3, and point 3 reads 0.
    const int32_t count = std::min<int32_t>(object.physicsPointCount, static_cast<int32_t>(object.physicsPoints.size() / 2));
    if (point < 0 || point >= count) return 0.0f;
    return object.physicsPoints[static_cast<size_t>(point) * 2 + static_cast<size_t>(axis)];
}

void ReportShape(const char* format, const CObjectType& object) {
    char text[1024];
    std::snprintf(text, sizeof text, format, object.name.c_str());
    ShowError(text, false);
}

}  // namespace

// --- Paths ------------------------------------------------------------------------------------------

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
    // Stored before the checks: a negative path takes the instance off its path and leaves the
    // other path fields as they were.
    i_pathindex = path;
    if (path < 0) return;
    const CPath* data = Path_Get(path);
    // Written as a negated comparison so that a NaN length is refused along with zero.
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
    i_pathorientation = orientation;
    i_pathend = endAction;
    // A relative path is anchored where the instance stands, and nothing moves until the first
    // step.
    if (relative) {
        i_pathxstart = i_x;
        i_pathystart = i_y;
        return;
    }
    const CPathComputed at = data->GetPosition(i_pathposition);
    SetPosition(at.x, at.y);
    // The anchor is the path's point 0 even when the run begins at position 1, because AdvancePath
    // measures its offsets from point 0.
    const CPathComputed first = data->GetPosition(0.0f);
    i_pathxstart = first.x;
    i_pathystart = first.y;
}

bool CInstance::AdvancePath() {
    if (i_pathindex < 0) return false;
    const CPath* path = Path_Get(i_pathindex);
    if (path == nullptr) return false;
    const float length = path->GetLength();
    if (!(length > 0.0f)) return false;

    const PathFrame frame = FrameOf(*this);
    const CPathComputed here = path->GetPosition(i_pathposition);
    // The position is a fraction of the length. Speed 4 at a point speed of 100 on a path of
    // length 200 adds 0.02; at scale 2 it adds 0.01, as the path followed is twice as long.
    i_pathposition += i_pathspeed * here.speed / (i_pathscale * 100.0f) / length;

    bool ended = false;
    // An instance held still on a path (speed 0) stays where it is: the end actions would
    // otherwise throw it between the path's ends every step.
    if ((i_pathposition >= 1.0f || i_pathposition <= 0.0f) && i_pathspeed != 0.0f) {
        ended = true;
        const bool below = i_pathposition < 0.0f;
        switch (i_pathend) {
            case kPathEndStop:
                i_pathposition = i_pathspeed < 0.0f ? 0.0f : 1.0f;
                // Only the index is cleared; the local path pointer still serves the final move to
                // the end point below.
                i_pathindex = -1;
                break;
            // Whole laps are added or taken off, so the overshoot is kept: 1.03 goes on from 0.03.
            case kPathEndRestart: i_pathposition += below ? 1.0f : -1.0f; break;
            // The anchor shifts by the turned and scaled vector from start to end, so the next lap
            // begins where this one stopped. On a path from (0, 0) to (100, 0), unturned and
            // unscaled, 1.02 becomes 0.02 and i_pathxstart grows by 100.
            case kPathEndContinue: {
                const CPathComputed start = path->GetPosition(0.0f);
                const CPathComputed end = path->GetPosition(1.0f);
                float dx, dy;
                frame.Apply(end.x - start.x, end.y - start.y, &dx, &dy);
                const float sign = below ? -1.0f : 1.0f;
                i_pathposition -= sign;
                i_pathxstart += sign * dx;
                i_pathystart += sign * dy;
                break;
            }
            // The overshoot is reflected: 1.03 becomes 0.97 and -0.03 becomes 0.03. The speed's
            // sign is set by the end reached, not flipped, so it points back into the path.
            case kPathEndReverse:
                if (below) {
                    i_pathposition = -i_pathposition;
                    i_pathspeed = std::fabs(i_pathspeed);
                } else {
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
    frame.Apply(target.x - origin.x, target.y - origin.y, &ox, &oy);
    const float tx = ox + i_pathxstart;
    const float ty = oy + i_pathystart;
    // The motion fields show the step's motion; the move itself is the path's, so speed ends 0.
    SetHSpeed(tx - i_x);
    SetVSpeed(ty - i_y);
    SetSpeed(0.0f);
    // Last, since the speeds above are differences from the old i_x and i_y.
    SetPosition(tx, ty);
    return ended;
}

void CInstance::SetPathPosition(float position) { i_pathposition = ClampUnit(position); }
void CInstance::SetPathPositionPrevious(float position) { i_pathpositionprevious = ClampUnit(position); }
void CInstance::SetPathSpeed(float speed) { i_pathspeed = speed; }

// --- Physics body --------------------------------------------------------------------------------------

void CInstance::CreatePhysicsObject(CPhysicsWorld* world) {
    const CObjectType* object = PhysicsObjectType(*this);
    if (object == nullptr || world == nullptr || !Sprite_Exists(i_spriteindex)) return;
    const float s = world->pixelToMetres;
    CPhysicsFixture* fixture = Physics_CreateFixture();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (object->physicsShape == kObjectShapeBox || object->physicsShape == kObjectShapePolygon) {
        fixture->SetPolygon();
        const int32_t count = std::min<int32_t>(object->physicsPointCount, static_cast<int32_t>(object->physicsPoints.size() / 2));
        // One negative scale mirrors the shape and reverses its winding; taking the points
        // backwards (3, 2, 1, 0 for four) restores it. Two negative scales amount to a half turn
        // and need no reversal.
        const bool mirrored = i_imagescalex * i_imagescaley < 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = mirrored ? count - 1 - k : k;
            fixture->AddPoint(ShapeCoordinate(*object, i, 0) * s * i_imagescalex,
                              ShapeCoordinate(*object, i, 1) * s * i_imagescaley);
        }
    } else if (object->physicsShape == kObjectShapeCircle) {
        // A circle takes two points: its centre, then its radius in the x of point 1. After the
        // report the missing values read 0.
        if (object->physicsPointCount < 2 || object->physicsPoints.size() < 4)
            ReportShape("Corrupt shape data for %s\n", *object);
        float scale = i_imagescalex;
        // A circle has one radius, so unequal scales cannot be followed: 2 and 1 are reported and
        // scale 1 is used.
        if (std::fabs(i_imagescalex - i_imagescaley) >= kCircleScaleTolerance) {
            ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n", *object);
            scale = 1.0f;
        }
        fixture->SetCircle(ShapeCoordinate(*object, 1, 0) * s * scale);
        // The offset stays in pixels, unlike the radius, which is converted with pixelToMetres.
        offsetX = -(ShapeCoordinate(*object, 0, 0) * scale);
        offsetY = -(ShapeCoordinate(*object, 0, 1) * scale);
    }
    fixture->density = object->physicsDensity;
    fixture->restitution = object->physicsRestitution;
    fixture->collisionGroup = object->physicsGroup;
    fixture->friction = object->physicsFriction;
    fixture->linearDamping = object->physicsLinearDamping;
    fixture->angularDamping = object->physicsAngularDamping;
    fixture->sensor = object->physicsSensor;
    fixture->awake = object->physicsAwake;
    if (object->physicsKinematic) fixture->kinematic = true;
    world->CreateBody(*fixture, this, offsetX, offsetY);
    // The fixture serves this one body, so it is released by id once the body has been made.
    Physics_FreeFixture(fixture->id);
}

void CInstance::RecreatePhysicsObject(CRoom* room) {
    CPhysicsWorld* world = Physics_RoomWorld(room);
    if (i_physicsobject != nullptr) {
        auto* body = static_cast<CPhysicsObject*>(i_physicsobject);
        // A body of another world (carried from an earlier room) is not followed: it went with
        // that world.
        if (world != nullptr && world->Owns(body)) world->DestroyBody(body);
        i_physicsobject = nullptr;
    }
    // Reached without an old body too, so this also gives a first body; an object without physics
    // ends with none.
    if (PhysicsObjectType(*this) != nullptr) CreatePhysicsObject(world);
}

void CInstance::DestroyPhysicsObject() {
    if (i_physicsobject == nullptr) return;
    auto* body = static_cast<CPhysicsObject*>(i_physicsobject);
    // Only the current room's world is asked; for a body it does not own, the pointer alone is
    // cleared.
    CPhysicsWorld* world = Physics_RoomWorld(Run_CurrentRoom);
    if (world != nullptr && world->Owns(body)) world->DestroyBody(body);
    i_physicsobject = nullptr;
}
