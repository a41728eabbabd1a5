// The physics built-ins: the room's world, fixture definitions, bodies, joints and particles.
// Positions cross in room units and are scaled here or by the world's operations; misuse is
// reported without ending the game and leaves the result the handler started with.
#include <cmath>
#include <cstdio>

#include <algorithm>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Multiplying by this turns script degrees into radians: 90 becomes about 1.5708. It is applied to
// the overlap test's angle, the revolute joint's limits and the angle of the extended particle
// drawing; other angles in this file are passed on as read.
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;
// JointInstance uses this as the dividing line: a value of 100000 or more is an instance id, and a
// smaller one that is neither self nor other is an object index.
constexpr int32_t kFirstInstanceId = 100000;

// Besides being reported alone, this text is appended to the built-in's name by ParticleWorld, so
// a change of wording shows up in both kinds of message.
constexpr char kNoWorld[] = "The current room does not have a physics world representation";
constexpr char kNoRoom[] = "No room is available to create a physics world for";
constexpr char kNoBody[] = "The instance does not have an associated physics representation";
constexpr char kNoFixture[] = "The physics fixture does not exist";
// Binding and removing a fixture share this message in place of the general no-world text.
constexpr char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";
constexpr char kNoJoint[] = "A joint does not exist";
constexpr char kBadPoint[] =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Because the false argument lets the game go on, control comes back to the handler after a
// report. Each caller has to stop by itself, which is why the finders below return null and the
// handlers test for it.
void Report(const char* text) { ErrorReport(text, false); }

// The world is looked up from the current room on every call and never cached, so a handler
// follows a room change without having to be told about it.
CPhysicsWorld* RoomWorld() { return Physics_RoomWorld(Run_CurrentRoom); }

// The world, or null after the no-world message.
CPhysicsWorld* WorldOrReport() {
    // The pointer is meant for the length of one built-in call; handlers fetch it again each time
    // and do not store it.
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) Report(kNoWorld);
    return world;
}

// The same, the missing room reported first.
CPhysicsWorld* RoomAndWorldOrReport() {
    // Returning here keeps it to one message per call: without a room, the no-world text is not
    // reported as well.
    if (Run_CurrentRoom == nullptr) {
        Report(kNoRoom);
        return nullptr;
    }
    return WorldOrReport();
}

// The calling instance's body, or null after the no-body message.
CPhysicsObject* BodyOrReport(const CInstance* self) {
    // The body is found through the instance, not through the world, so this succeeds or fails
    // independently of whether the room has a world. Handlers that need both make both checks.
    CPhysicsObject* object = Physics_ObjectOf(self);
    if (object == nullptr) Report(kNoBody);
    return object;
}

// This overload takes an id that has already been read, which lets Bind receive the id from its
// callers. The overload below reads argument 0 itself and serves the setters, where the fixture
// always comes first.
CPhysicsFixture* FixtureOrReport(int32_t id) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(id);
    if (fixture == nullptr) Report(kNoFixture);
    return fixture;
}
CPhysicsFixture* FixtureOrReport(const RValue* args) { return FixtureOrReport(ZVGetInt32(args, 0)); }

// The position is a parameter because the gear joint names its two joints at arguments 2 and 3,
// while the motor and value built-ins name theirs at argument 0.
CPhysicsJoint* JointOrReport(const RValue* args, int32_t at) {
    CPhysicsJoint* joint = PhysicsJoint_Find(ZVGetInt32(args, at));
    if (joint == nullptr) Report(kNoJoint);
    return joint;
}

// Calls visit on every live instance the target names.
template <class Visit>
void ForEachTarget(int32_t target, CInstance* self, CInstance* other, Visit visit) {
    // The iterator moves on only after visit has returned, so visit runs while the iterator still
    // stands on that instance. Instances that are not live are passed over without ending the
    // walk, and a target with no instances simply leads to no visits.
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current())
        if (instance->IsLive()) visit(instance);
}

// --- World ------------------------------------------------------------------------------------------

BUILTIN(F_PhysicsWorldCreate) {
    // The room is tested directly instead of through RoomAndWorldOrReport, because a missing world
    // is the normal case here and must not be reported.
    if (Run_CurrentRoom == nullptr) {
        Report(kNoRoom);
        return;
    }
    const float scale = ZVGetFloat(args, 0);
    // The update speed is derived from the room, not taken from the script. A script that wants
    // another value calls physics_world_update_speed afterwards, and a later physics_world_create
    // sets it back to the room's.
    const int32_t speed = Physics_RoomUpdateSpeed(*Run_CurrentRoom);
    // A second call in the same room adjusts the world that is there and returns before the
    // creation below, so the existing world is not replaced by a new one.
    if (CPhysicsWorld* world = RoomWorld()) {
        world->SetScale(scale);
        world->SetUpdateSpeed(speed);
        return;
    }
    Physics_CreateRoomWorld(Run_CurrentRoom, scale, speed);
}

BUILTIN(F_PhysicsWorldGravity) {
    CPhysicsWorld* world = RoomAndWorldOrReport();
    if (world == nullptr) return;
    // The first component goes into a local because C++ does not order the evaluation of a call's
    // arguments; two reads inside the call could report a bad y before a bad x. The same pattern
    // recurs throughout this file.
    const float x = ZVGetFloat(args, 0);
    world->SetGravity(x, ZVGetFloat(args, 1));
}

BUILTIN(F_PhysicsWorldUpdateSpeed) {
    // The argument is read only after the world has been found. Without a world, the script
    // therefore sees the world message and no complaint about the argument.
    if (CPhysicsWorld* world = RoomAndWorldOrReport()) world->SetUpdateSpeed(ZVGetInt32(args, 0));
}

BUILTIN(F_PhysicsWorldUpdateIterations) {
    if (CPhysicsWorld* world = RoomAndWorldOrReport()) world->SetIterations(ZVGetInt32(args, 0));
}

BUILTIN(F_PhysicsWorldDrawDebug) {
    // The flags are read as unsigned so that a mask using the top bit is accepted, then cast to
    // the signed type of DrawDebug with the same 32 bits.
    if (CPhysicsWorld* world = WorldOrReport()) world->DrawDebug(static_cast<int32_t>(ZVGetUint32(args, 0)));
}

// The particle family's message: the built-in's message name, then the no-world text.
CPhysicsWorld* ParticleWorld(const char* name) {
    // The name serves only to build the message, for example "physics_pause_enable() The current
    // room does not have a physics world representation". It plays no part in registration. A
    // missing room gets no message of its own here, unlike in RoomAndWorldOrReport.
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        char text[kErrorMessageBytes];
        // snprintf cuts the text to the size of the buffer and always ends it with a zero, so a
        // long name shortens the message instead of overrunning it.
        std::snprintf(text, sizeof text, "%s() %s", name, kNoWorld);
        Report(text);
    }
    return world;
}

BUILTIN(F_PhysicsPauseEnable) {
    // Pausing affects the world but reports in the particle family's style, with the built-in's
    // name in front.
    if (CPhysicsWorld* world = ParticleWorld("physics_pause_enable")) world->SetPaused(ZVGetBool(args, 0));
}

// --- Fixture definitions ------------------------------------------------------------------------------

BUILTIN(F_PhysicsFixtureCreate) { RValue_SetReal(result, PhysicsFixture_Create()->id); }

BUILTIN(F_PhysicsFixtureSetKinematic) {
    // The flag can only be switched on: the built-in takes no value, and no other built-in in this
    // table clears it on a fixture definition.
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->kinematic = true;
}
BUILTIN(F_PhysicsFixtureSetAwake) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->awake = ZVGetBool(args, 1);
}
BUILTIN(F_PhysicsFixtureSetDensity) {
    // Density, restitution and friction are stored as the script gave them. They are not lengths,
    // so no world is needed and they can be set before the room has one.
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetDensity(ZVGetFloat(args, 1));
}
BUILTIN(F_PhysicsFixtureSetRestitution) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetRestitution(ZVGetFloat(args, 1));
}
BUILTIN(F_PhysicsFixtureSetFriction) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetFriction(ZVGetFloat(args, 1));
}
BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
    // The group is narrowed to 16 bits, so values from -32768 to 32767 arrive unchanged. Beyond
    // that only the low 16 bits count: 65537 becomes 1.
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetCollisionGroup(static_cast<int16_t>(ZVGetInt32(args, 1)));
}
BUILTIN(F_PhysicsFixtureSetSensor) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetSensor(ZVGetBool(args, 1));
}
BUILTIN(F_PhysicsFixtureSetLinearDamping) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->linearDamping = ZVGetFloat(args, 1);
}
BUILTIN(F_PhysicsFixtureSetAngularDamping) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->angularDamping = ZVGetFloat(args, 1);
}

// The fixture and the world's scale for the shape setters that take room units.
bool FixtureAndScale(const RValue* args, CPhysicsFixture*& fixture, float& scale) {
    // The fixture is checked before the world, and the first failure returns, so at most one
    // message appears. The scale is written only on success; callers must not use either output
    // after false.
    fixture = FixtureOrReport(args);
    if (fixture == nullptr) return false;
    CPhysicsWorld* world = WorldOrReport();
    if (world == nullptr) return false;
    scale = world->Scale();
    return true;
}

BUILTIN(F_PhysicsFixtureSetCircleShape) {
    CPhysicsFixture* f = nullptr;
    float s = 0.0f;
    // The radius is multiplied by the scale, which turns room units into world units: with a scale
    // of 0.1, a radius of 16 is stored as 1.6. Since the product is stored, a later change of the
    // world's scale does not alter a shape that was already set.
    if (FixtureAndScale(args, f, s)) f->SetCircleShape(ZVGetFloat(args, 1) * s);
}
BUILTIN(F_PhysicsFixtureSetBoxShape) {
    CPhysicsFixture* f = nullptr;
    float s = 0.0f;
    if (!FixtureAndScale(args, f, s)) return;
    // The script passes half extents, so a box 32 wide and 16 high is given as 16 and 8. Both are
    // scaled like the circle's radius.
    const float halfWidth = ZVGetFloat(args, 1) * s;
    f->SetBoxShape(halfWidth, ZVGetFloat(args, 2) * s);
}
BUILTIN(F_PhysicsFixtureSetEdgeShape) {
    CPhysicsFixture* f = nullptr;
    float s = 0.0f;
    if (!FixtureAndScale(args, f, s)) return;
    // The four values are the edge's two end points, each coordinate scaled on its own.
    // Declarators in one declaration are evaluated in order, so unlike the arguments of a call
    // these reads run left to right.
    const float x1 = ZVGetFloat(args, 1) * s, y1 = ZVGetFloat(args, 2) * s, x2 = ZVGetFloat(args, 3) * s;
    f->SetEdgeShape(x1, y1, x2, ZVGetFloat(args, 4) * s);
}
BUILTIN(F_PhysicsFixtureSetPolygonShape) {
    // This only selects the shape and carries no coordinates, so no scale and no world are needed.
    // The points come one at a time through F_PhysicsFixtureAddPoint, which does need the world.
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetPolygonShape();
}
BUILTIN(F_PhysicsFixtureSetChainShape) {
    if (CPhysicsFixture* f = FixtureOrReport(args)) f->SetChainShape(ZVGetBool(args, 1));
}
BUILTIN(F_PhysicsFixtureAddPoint) {
    CPhysicsFixture* f = nullptr;
    float s = 0.0f;
    if (!FixtureAndScale(args, f, s)) return;
    const float x = ZVGetFloat(args, 1) * s;
    // AddPoint decides whether the point is acceptable; the handler only turns a false answer into
    // the message. The point is scaled before that, so the decision is made in world units.
    if (!f->AddPoint(x, ZVGetFloat(args, 2) * s)) Report(kBadPoint);
}

// The fixture id is read by the caller, before the offsets that only bind_ext takes; the target
// (argument 1) only once the fixture and the world are there.
void Bind(RValue* result, CInstance* self, CInstance* other, const RValue* args, int32_t id, float ox, float oy) {
    // The result is set before the first check, so every early return below leaves the script with
    // -1.
    RValue_SetReal(result, -1.0);
    CPhysicsFixture* fixture = FixtureOrReport(id);
    if (fixture == nullptr) return;
    CPhysicsWorld* world = RoomWorld();
    if (world == nullptr) {
        Report(kNoBindWorld);
        return;
    }
    // Each visit overwrites this, so a target naming several instances binds the fixture to all
    // the live ones but returns only the last id. If it names no live instance, the value stays
    // -1.
    int32_t last = -1;
    // One definition may be bound to many instances: it is passed by reference and this function
    // does not delete it, so the script can go on using it and removes it with
    // physics_fixture_delete.
    ForEachTarget(Function_TargetArg(args, 1), self, other,
                  [&](CInstance* instance) { last = world->BindFixture(*fixture, instance, ox, oy); });
    RValue_SetReal(result, last);
}

BUILTIN(F_PhysicsFixtureBind) {
    const int32_t id = ZVGetInt32(args, 0);
    Bind(result, self, other, args, id, 0.0f, 0.0f);
}
BUILTIN(F_PhysicsFixtureBindExt) {
    const int32_t id = ZVGetInt32(args, 0);
    // With the offsets read here and the target read inside Bind, the reading order for this
    // built-in is 0, 2, 3, 1. The offsets are passed on without being multiplied by the scale in
    // this file.
    const float ox = ZVGetFloat(args, 2), oy = ZVGetFloat(args, 3);
    Bind(result, self, other, args, id, ox, oy);
}
// The id goes straight to the delete call with no lookup here, so this handler, unlike the
// setters, issues no missing-fixture message of its own.
BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(ZVGetInt32(args, 0)); }

// --- Bodies -----------------------------------------------------------------------------------------

// The caller's body and the world's scale, for the operations that take room units.
bool BodyAndScale(const CInstance* self, CPhysicsObject*& object, float& scale) {
    // A missing body is reported before a missing world, and only one of the two is. As in
    // FixtureAndScale, the outputs may be used only after true.
    object = BodyOrReport(self);
    if (object == nullptr) return false;
    CPhysicsWorld* world = WorldOrReport();
    if (world == nullptr) return false;
    scale = world->Scale();
    return true;
}

// A force or impulse at a point: the point in room units, the vector unscaled.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void ApplyAtPoint(CInstance* self, const RValue* args) {
    CPhysicsObject* o = nullptr;
    float s = 0.0f;
    if (!BodyAndScale(self, o, s)) return;
    // With a scale of 0.1, the point (320, 240) becomes (32, 24), while a force of (50, 0) stays
    // (50, 0). Scaling the force as well would make its strength depend on the scale chosen for
    // the world.
    const float px = ZVGetFloat(args, 0) * s, py = ZVGetFloat(args, 1) * s, fx = ZVGetFloat(args, 2);
    (o->*Apply)(px, py, fx, ZVGetFloat(args, 3));
}

// The four handlers differ only in the member function given as a template argument, so the
// checks, the scaling and the reading order are changed in ApplyAtPoint for all of them at once.
// The local variants have their point scaled in the same way.
BUILTIN(F_PhysicsApplyForce) { ApplyAtPoint<&CPhysicsObject::ApplyForce>(self, args); }
BUILTIN(F_PhysicsApplyImpulse) { ApplyAtPoint<&CPhysicsObject::ApplyImpulse>(self, args); }
BUILTIN(F_PhysicsApplyLocalForce) { ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>(self, args); }
BUILTIN(F_PhysicsApplyLocalImpulse) { ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>(self, args); }

BUILTIN(F_PhysicsApplyAngularImpulse) {
    CPhysicsObject* o = nullptr;
    float s = 0.0f;
    // BodyAndScale is used for its two checks; the scale itself is not applied to the impulse. A
    // script without a world therefore gets the no-world message here, whereas
    // physics_apply_torque asks only for a body.
    if (BodyAndScale(self, o, s)) o->ApplyAngularImpulse(ZVGetFloat(args, 0));
}
BUILTIN(F_PhysicsApplyTorque) {
    if (CPhysicsObject* o = BodyOrReport(self)) o->ApplyTorque(ZVGetFloat(args, 0));
}
BUILTIN(F_PhysicsMassProperties) {
    CPhysicsObject* o = nullptr;
    float s = 0.0f;
    if (!BodyAndScale(self, o, s)) return;
    // Only the centre of mass is a position, so only it is scaled. Mass and inertia go through as
    // given.
    const float mass = ZVGetFloat(args, 0), cx = ZVGetFloat(args, 1) * s, cy = ZVGetFloat(args, 2) * s;
    o->SetMassData(mass, cx, cy, ZVGetFloat(args, 3));
}

BUILTIN(F_PhysicsDrawDebug) {
    CPhysicsWorld* world = WorldOrReport();
    if (world == nullptr) return;
    // The inverse of the scale leads from world units back to room units for drawing: a scale of
    // 0.1 gives a factor of 10. An instance without a body draws nothing and causes no message,
    // because Physics_ObjectOf is called directly.
    if (const CPhysicsObject* o = Physics_ObjectOf(self)) o->DrawDebug(1.0f / world->Scale());
}

BUILTIN(F_PhysicsTestOverlap) {
    // The answer starts as 0, so a missing body or world reads as no overlap to the script, apart
    // from the message.
    RValue_SetReal(result, 0.0);
    CPhysicsObject* mover = BodyOrReport(self);
    if (mover == nullptr) return;
    CPhysicsWorld* world = WorldOrReport();
    if (world == nullptr) return;
    const float s = world->Scale();
    // The position and angle describe where the mover is to be tested, not where it is. They are
    // converted first, the position by the scale and the angle from degrees to radians, and handed
    // to TestOverlap without moving the body here.
    const float x = ZVGetFloat(args, 0) * s, y = ZVGetFloat(args, 1) * s;
    const float angle = ZVGetFloat(args, 2) * kRadiansPerDegree;
    bool hit = false;
    ForEachTarget(Function_TargetArg(args, 3), self, other, [&](CInstance* instance) {
        const CPhysicsObject* target = Physics_ObjectOf(instance);
        // The walk cannot be broken off from inside the visitor, so after the first hit the
        // remaining instances are still visited but no longer tested. Instances without a body are
        // skipped without a message.
        if (!hit && target != nullptr) hit = CPhysicsWorld::TestOverlap(*mover, x, y, angle, *target);
    });
    if (hit) RValue_SetReal(result, 1.0);
}

BUILTIN(F_PhysicsRemoveFixture) {
    RValue_SetReal(result, -1.0);
    // The world is not used further down; its absence alone ends the call, with the same message
    // as binding.
    if (RoomWorld() == nullptr) {
        Report(kNoBindWorld);
        return;
    }
    // Both arguments are read once before the walk, so the conversions, and any message they
    // cause, do not repeat for every instance.
    const int32_t target = Function_TargetArg(args, 0);
    const int32_t id = ZVGetInt32(args, 1);
    ForEachTarget(target, self, other, [&](CInstance* instance) {
        // Every instance with a body overwrites the result, so with several targets the script
        // learns only whether the last one had the fixture: 1 if it was removed, 0 if not. If no
        // target has a body, the result stays -1.
        if (CPhysicsObject* o = Physics_ObjectOf(instance)) RValue_SetReal(result, o->RemoveFixture(id) ? 1.0 : 0.0);
    });
}

template <float (CPhysicsObject::*Get)(int32_t) const>
void GetFixtureValue(RValue* result, const CInstance* self, const RValue* args) {
    // The value is -1 when the caller has no body. With a body, whatever the getter answers is
    // passed on, including its answer for an id it does not know.
    RValue_SetReal(result, -1.0);
    if (const CPhysicsObject* o = BodyOrReport(self)) RValue_SetReal(result, (o->*Get)(ZVGetInt32(args, 0)));
}
template <void (CPhysicsObject::*Set)(int32_t, float)>
void SetFixtureValue(RValue* result, const CInstance* self, const RValue* args) {
    // The setters answer 0 in every case, so the script cannot tell from the result whether the
    // value was set.
    RValue_SetReal(result, 0.0);
    CPhysicsObject* o = BodyOrReport(self);
    if (o == nullptr) return;
    // The id is one that binding returned, not the id of a fixture definition, so a change here
    // concerns a fixture on the caller's body and leaves the definition alone.
    const int32_t id = ZVGetInt32(args, 0);
    (o->*Set)(id, ZVGetFloat(args, 1));
}

BUILTIN(F_PhysicsGetFriction) { GetFixtureValue<&CPhysicsObject::GetFriction>(result, self, args); }
BUILTIN(F_PhysicsGetDensity) { GetFixtureValue<&CPhysicsObject::GetDensity>(result, self, args); }
BUILTIN(F_PhysicsGetRestitution) { GetFixtureValue<&CPhysicsObject::GetRestitution>(result, self, args); }
BUILTIN(F_PhysicsSetFriction) { SetFixtureValue<&CPhysicsObject::SetFriction>(result, self, args); }
BUILTIN(F_PhysicsSetDensity) { SetFixtureValue<&CPhysicsObject::SetDensity>(result, self, args); }
BUILTIN(F_PhysicsSetRestitution) { SetFixtureValue<&CPhysicsObject::SetRestitution>(result, self, args); }

// --- Joints -----------------------------------------------------------------------------------------

// An instance argument of a joint creator: self, other, an instance id, or the first instance of
// the object's own list. Unlike the targets of the other built-ins, all (-3) and noone (-4) name
// no object here, and an object's descendants are not looked at.
CInstance* JointInstance(int32_t value, CInstance* self, CInstance* other) {
    // The special values are tested before the object lookup, since they are negative numbers and
    // would otherwise be taken for object indexes. For example, 100005 is looked up as an
    // instance, and 5 gives the first instance of object 5.
    if (value == -1) return self;
    if (value == -2) return other;
    if (value >= kFirstInstanceId) return Instance_FindById(value);
    const CObjectType* object = Object_Get(value);
    // A missing object and an object without instances both give null, which JointBodies reports
    // with the value the script passed. The emptiness test must come first, because front() on an
    // empty container is undefined.
    return object != nullptr && !object->instances.empty() ? object->instances.front() : nullptr;
}

// The world and the two bodies a joint joins.
struct JointEnds {
    // The pointers are borrowed for the length of one creator call and own nothing. They may be
    // relied on only after JointBodies has returned true, which guarantees that all three are set.
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
};

// The two bodies of a joint creator, or false after its message (the result stays -1).
bool JointBodies(RValue* result, CInstance* self, CInstance* other, const RValue* args, const char* name,
                 JointEnds& ends) {
    RValue_SetReal(result, -1.0);
    CInstance* instances[2] = {};
    // Arguments 0 and 1 are the instances in every joint creator, so the makers start reading at
    // index 2. The second is not even read when the first cannot be found.
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t value = Function_TargetArg(args, i);
        instances[i] = JointInstance(value, self, other);
        if (instances[i] == nullptr) {
            // The text is at most 25 characters plus 11 for the longest 32-bit number, so it fits
            // this buffer with room to spare.
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
            Report(text);
            return false;
        }
    }
    ends.world = RoomWorld();
    ends.a = Physics_ObjectOf(instances[0]);
    ends.b = Physics_ObjectOf(instances[1]);
    // The world is tested before the bodies, so in a room without a world the script is told about
    // that and not about its instances.
    if (ends.world == nullptr) {
        Report(kNoWorld);
        return false;
    }
    // One message covers both ends and does not say which instance lacks a body; the built-in's
    // name in front helps to find the call.
    if (ends.a == nullptr || ends.b == nullptr) {
        char text[kErrorMessageBytes];
        std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", name);
        Report(text);
        return false;
    }
    return true;
}

// The joint makers' readers.
float F(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
// These short names exist because the makers read up to eleven arguments each. Indexes count from
// the start of the script call, so the two instances are included in the numbering.
bool B(const RValue* args, int32_t i) { return ZVGetBool(args, i); }

// What makes one kind of joint from the bodies found: it reads the rest of the arguments in order
// into locals, so a wrong kind is reported for the first bad one, and gives the joint's id (-1
// when it makes none).
using JointMaker = int32_t (*)(const JointEnds& j, const RValue* args);

// The maker is a template argument, so each creator is a thin handler around this one function.
// The maker runs only with both bodies and the world present and needs no null tests for them. Its
// answer replaces the -1 that JointBodies left.
template <JointMaker Make>
void CreateJoint(RValue* result, CInstance* self, CInstance* other, const RValue* args, const char* name) {
    JointEnds j;
    if (JointBodies(result, self, other, args, name, j)) RValue_SetReal(result, Make(j, args));
}

int32_t DistanceJoint(const JointEnds& j, const RValue* args) {
    // The anchor points are passed on in room units, without the scale being applied here. The
    // last argument, whether the joined bodies collide, can be read inside the call because no
    // other read is left.
    const float x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4), y2 = F(args, 5);
    return j.world->CreateDistanceJoint(j.a, j.b, x1, y1, x2, y2, B(args, 6));
}
BUILTIN(F_PhysicsJointDistanceCreate) {
    CreateJoint<DistanceJoint>(result, self, other, args, "physics_joint_distance_create");
}

int32_t RopeJoint(const JointEnds& j, const RValue* args) {
    // This is the distance joint's layout with a maximum length added at index 6, which pushes the
    // collide flag to index 7.
    const float x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4), y2 = F(args, 5), maxLength = F(args, 6);
    return j.world->CreateRopeJoint(j.a, j.b, x1, y1, x2, y2, maxLength, B(args, 7));
}
BUILTIN(F_PhysicsJointRopeCreate) { CreateJoint<RopeJoint>(result, self, other, args, "physics_rope_distance_create"); }

int32_t RevoluteJoint(const JointEnds& j, const RValue* args) {
    // The two limits become radians, so limits of -45 and 45 degrees are passed as about -0.785
    // and 0.785. The anchor and the motor speed are left as read.
    const float x = F(args, 2), y = F(args, 3), lower = F(args, 4) * kRadiansPerDegree,
                upper = F(args, 5) * kRadiansPerDegree;
    const bool limit = B(args, 6);
    // The motor's torque and speed precede the flag that switches it on, and they are read and
    // passed even when that flag is false.
    const float maxMotorTorque = F(args, 7), motorSpeed = F(args, 8);
    const bool motor = B(args, 9);
    return j.world->CreateRevoluteJoint(j.a, j.b, x, y, lower, upper, limit, maxMotorTorque, motorSpeed, motor,
                                        B(args, 10));
}
BUILTIN(F_PhysicsJointRevoluteCreate) {
    CreateJoint<RevoluteJoint>(result, self, other, args, "physics_joint_revolute_create");
}

int32_t PrismaticJoint(const JointEnds& j, const RValue* args) {
    // The limits of this joint are not multiplied by kRadiansPerDegree as the revolute joint's
    // are; they go to the world as read, together with the anchor and the axis.
    const float x = F(args, 2), y = F(args, 3), axisX = F(args, 4), axisY = F(args, 5), lower = F(args, 6),
                upper = F(args, 7);
    const bool limit = B(args, 8);
    const float maxMotorForce = F(args, 9), motorSpeed = F(args, 10);
    const bool motor = B(args, 11);
    return j.world->CreatePrismaticJoint(j.a, j.b, x, y, axisX, axisY, lower, upper, limit, maxMotorForce, motorSpeed,
                                         motor, B(args, 12));
}
BUILTIN(F_PhysicsJointPrismaticCreate) {
    CreateJoint<PrismaticJoint>(result, self, other, args, "physics_joint_prismatic_create");
}

int32_t PulleyJoint(const JointEnds& j, const RValue* args) {
    // The eight coordinates come as four points: the two ground anchors at indexes 2 to 5, then
    // the two local anchors at 6 to 9. The ratio follows at 10 and the collide flag at 11, which
    // makes the row's twelve arguments.
    const float g1x = F(args, 2), g1y = F(args, 3), g2x = F(args, 4), g2y = F(args, 5), l1x = F(args, 6),
                l1y = F(args, 7), l2x = F(args, 8), l2y = F(args, 9), ratio = F(args, 10);
    return j.world->CreatePulleyJoint(j.a, j.b, g1x, g1y, g2x, g2y, l1x, l1y, l2x, l2y, ratio, B(args, 11));
}
BUILTIN(F_PhysicsJointPulleyCreate) {
    CreateJoint<PulleyJoint>(result, self, other, args, "physics_joint_pulley_create");
}

int32_t WheelJoint(const JointEnds& j, const RValue* args) {
    const float x = F(args, 2), y = F(args, 3), axisX = F(args, 4), axisY = F(args, 5);
    // Here the motor flag comes before the torque and the speed, while the revolute and prismatic
    // joints have it after them. The script order has to be kept, so the argument lines are not
    // interchangeable.
    const bool motor = B(args, 6);
    const float maxMotorTorque = F(args, 7), motorSpeed = F(args, 8), frequency = F(args, 9),
                dampingRatio = F(args, 10);
    return j.world->CreateWheelJoint(j.a, j.b, x, y, axisX, axisY, motor, maxMotorTorque, motorSpeed, frequency,
                                     dampingRatio, B(args, 11));
}
BUILTIN(F_PhysicsJointWheelCreate) { CreateJoint<WheelJoint>(result, self, other, args, "physics_joint_wheel_create"); }

int32_t WeldJoint(const JointEnds& j, const RValue* args) {
    // The reference angle stays in degrees at this point, as the local's name says, and is handed
    // over like that. Converting it here as well would need a matching change in CreateWeldJoint.
    const float x = F(args, 2), y = F(args, 3), referenceDegrees = F(args, 4), frequency = F(args, 5),
                dampingRatio = F(args, 6);
    return j.world->CreateWeldJoint(j.a, j.b, x, y, referenceDegrees, frequency, dampingRatio, B(args, 7));
}
BUILTIN(F_PhysicsJointWeldCreate) { CreateJoint<WeldJoint>(result, self, other, args, "physics_joint_weld_create"); }

int32_t FrictionJoint(const JointEnds& j, const RValue* args) {
    // The force and torque limits are passed as read, and the world receives the anchor in room
    // units as with the other anchored joints.
    const float x = F(args, 2), y = F(args, 3), maxForce = F(args, 4), maxTorque = F(args, 5);
    return j.world->CreateFrictionJoint(j.a, j.b, x, y, maxForce, maxTorque, B(args, 6));
}
BUILTIN(F_PhysicsJointFrictionCreate) {
    CreateJoint<FrictionJoint>(result, self, other, args, "physics_joint_friction_create");
}

// The gear joins two joints, each looked up (and reported when missing) before the next is read.
int32_t GearJoint(const JointEnds& j, const RValue* args) {
    // The joints to be geared are at arguments 2 and 3, after the two instances. The instances
    // must still exist and have bodies, because JointBodies has already checked them, although
    // only the world is taken from its result.
    CPhysicsJoint* first = JointOrReport(args, 2);
    if (first == nullptr) return -1;
    CPhysicsJoint* second = JointOrReport(args, 3);
    if (second == nullptr) return -1;
    return j.world->CreateGearJoint(first, second, ZVGetFloat(args, 4));
}
BUILTIN(F_PhysicsJointGearCreate) { CreateJoint<GearJoint>(result, self, other, args, "physics_joint_gear_create"); }

BUILTIN(F_PhysicsJointEnableMotor) {
    if (CPhysicsJoint* joint = JointOrReport(args, 0)) joint->EnableMotor(ZVGetBool(args, 1));
}
BUILTIN(F_PhysicsJointGetValue) {
    // When the joint is missing, the result is not touched here and keeps the value the handler
    // started with.
    if (const CPhysicsJoint* joint = JointOrReport(args, 0))
        RValue_SetReal(result, joint->GetValue(ZVGetInt32(args, 1)));
}
BUILTIN(F_PhysicsJointSetValue) {
    CPhysicsJoint* joint = JointOrReport(args, 0);
    if (joint == nullptr) return;
    // Argument 1 chooses which quantity of the joint is meant and argument 2 is its new value,
    // read with ZVGetReal and so not narrowed to a float by this handler.
    const int32_t value = ZVGetInt32(args, 1);
    joint->SetValue(value, ZVGetReal(args, 2));
}
BUILTIN(F_PhysicsJointDelete) {
    // Deletion goes through the world and not through JointOrReport, so this handler needs a world
    // and issues no missing-joint message of its own.
    if (CPhysicsWorld* world = WorldOrReport()) world->DeleteJoint(ZVGetInt32(args, 0));
}

// --- Particles --------------------------------------------------------------------------------------

BUILTIN(F_PhysicsParticleCreate) {
    // This value stays when there is no world; otherwise it is replaced by what CreateParticle
    // returns.
    RValue_SetReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld("physics_particle_create");
    if (w == nullptr) return;
    const uint32_t flags = ZVGetUint32(args, 0);
    // Position and velocity are passed without the scale being applied here, as in the other
    // particle built-ins. The category is the last argument, at index 7, and is therefore read in
    // the call.
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2), vx = ZVGetFloat(args, 3), vy = ZVGetFloat(args, 4);
    const uint32_t colour = ZVGetUint32(args, 5);
    const float alpha = ZVGetFloat(args, 6);
    RValue_SetReal(result, w->CreateParticle(flags, x, y, vx, vy, colour, alpha, ZVGetInt32(args, 7)));
}
BUILTIN(F_PhysicsParticleDelete) {
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete")) w->DeleteParticle(ZVGetInt32(args, 0));
}
BUILTIN(F_PhysicsParticleDeleteRegionCircle) {
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_circle");
    if (w == nullptr) return;
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    w->DeleteParticlesInCircle(x, y, ZVGetFloat(args, 2));
}
BUILTIN(F_PhysicsParticleDeleteRegionBox) {
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_box");
    if (w == nullptr) return;
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1), halfWidth = ZVGetFloat(args, 2);
    // The box is given by its position and half extents, like the fixture's box: halves of 10 and
    // 5 cover an area 20 by 10.
    w->DeleteParticlesInBox(x, y, halfWidth, ZVGetFloat(args, 3));
}
BUILTIN(F_PhysicsParticleDeleteRegionPoly) {
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_poly");
    if (w == nullptr) return;
    const CDS_List* list = g_DsLists.Get(ZVGetInt32(args, 0));
    // A bad list index ends the call after the data structure family's own message, before any
    // particle is touched.
    if (list == nullptr) {
        Report(kDsNoSuchIndex);
        return;
    }
    std::vector<PhysicsVec> points;
    // The list is flat: x, y, x, y. Testing i + 1 keeps the y read inside the list, so an odd
    // value at the end is ignored: seven entries give the pairs at 0, 2 and 4, hence three points.
    // Entries past kPolygonMaxPoints points are ignored too.
    for (int32_t i = 0; i + 1 < list->Size() && points.size() < kPolygonMaxPoints; i += 2)
        points.push_back({static_cast<float>(RValue_ToReal(list->GetItem(i))),
                          static_cast<float>(RValue_ToReal(list->GetItem(i + 1)))});
    // A list with fewer than two entries yields no point, and the world is then not called at all.
    if (!points.empty()) w->DeleteParticlesInPolygon(points.data(), static_cast<int32_t>(points.size()));
}

// The particle setters of an index (a particle, a category or a group) and its flags.
template <void (CPhysicsWorld::*Set)(int32_t, uint32_t)>
void SetParticleFlags(const RValue* args, const char* name) {
    CPhysicsWorld* w = ParticleWorld(name);
    if (w == nullptr) return;
    // What the index means depends on the setter given as a template argument; this function
    // treats it as a plain number and leaves any range check to the world.
    const int32_t index = ZVGetInt32(args, 0);
    (w->*Set)(index, ZVGetUint32(args, 1));
}
BUILTIN(F_PhysicsParticleSetFlags) {
    SetParticleFlags<&CPhysicsWorld::SetParticleFlags>(args, "physics_particle_set_flags");
}
BUILTIN(F_PhysicsParticleSetCategoryFlags) {
    SetParticleFlags<&CPhysicsWorld::SetParticleFlagsByCategory>(args, "physics_particle_set_category_flags");
}

// Which particles draw and with which frame, as both draw built-ins take them first.
struct ParticleDrawArgs {
    // The mask is unsigned because it is a set of bits, while the others are plain numbers. The
    // order of the fields must match the order of the script's arguments, since ReadParticleDraw
    // fills them by position.
    uint32_t typeMask;
    int32_t category, sprite, image;
};
// A braced list is read left to right.
ParticleDrawArgs ReadParticleDraw(const RValue* args) {
    return {ZVGetUint32(args, 0), ZVGetInt32(args, 1), ZVGetInt32(args, 2), ZVGetInt32(args, 3)};
}
BUILTIN(F_PhysicsParticleDraw) {
    CPhysicsWorld* w = ParticleWorld("physics_particles_draw");
    if (w == nullptr) return;
    // The arguments are read only once the world is known to exist, so a call without one causes
    // just the world message.
    const ParticleDrawArgs d = ReadParticleDraw(args);
    w->DrawParticles(d.typeMask, d.category, d.sprite, d.image);
}
BUILTIN(F_PhysicsParticleDrawExt) {
    CPhysicsWorld* w = ParticleWorld("physics_particle_draw_ext");
    if (w == nullptr) return;
    const ParticleDrawArgs d = ReadParticleDraw(args);
    // The extra values begin at index 4, directly after the four that ReadParticleDraw took. The
    // angle is converted to radians here, and alpha at index 8 is the last read.
    const float xscale = ZVGetFloat(args, 4), yscale = ZVGetFloat(args, 5),
                angle = ZVGetFloat(args, 6) * kRadiansPerDegree;
    const uint32_t colour = ZVGetUint32(args, 7);
    w->DrawParticlesExt(d.typeMask, d.category, d.sprite, d.image, xscale, yscale, angle, colour, ZVGetFloat(args, 8));
}
BUILTIN(F_PhysicsParticleCount) {
    // Starting from -1 lets the script tell a room without a world from a world that has no
    // particles, which gives 0.
    RValue_SetReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_count")) RValue_SetReal(result, w->ParticleCount());
}

// What a data built-in writes: every particle, the one of argument 0, or the group of argument 0.
enum class DataOf { kAll, kParticle, kGroup };

// The particles to the buffer argument; the result stays -1 even when written.
void ParticleData(RValue* result, const char* name, const RValue* args, DataOf what) {
    RValue_SetReal(result, -1.0);
    CPhysicsWorld* w = ParticleWorld(name);
    if (w == nullptr) return;
    // Without an index the arguments are buffer, flags; with one they are index, buffer, flags.
    // The flags always follow the buffer, so they are read at bufferAt + 1, which is 1 or 2.
    const int32_t bufferAt = what == DataOf::kAll ? 0 : 1;
    const int32_t index = what == DataOf::kAll ? 0 : ZVGetInt32(args, 0);  // the particle or the group
    IBuffer* buffer = Buffer_Get(ZVGetInt32(args, bufferAt));
    if (buffer == nullptr) {
        Report("Illegal Buffer Index");
        return;
    }
    // The range is half open: first is included and end is not. This default covers every
    // particle, and with none it is 0 to 0, so there is nothing to write.
    int32_t first = 0, end = w->ParticleCount();
    if (what == DataOf::kParticle) {
        first = index;
        // Particle 7 gives the range 7 to 8. For the largest int32_t, adding 1 would overflow,
        // which is undefined for signed numbers, so the range is left empty instead.
        end = first < INT32_MAX ? first + 1 : first;
    } else if (what == DataOf::kGroup && !w->ParticleGroupRange(index, &first, &end)) {
        // A group for which the world gives no range ends the call without a message and with
        // nothing written.
        return;
    }
    w->WriteParticleData(*buffer, ZVGetUint32(args, bufferAt + 1), first, end);
}
BUILTIN(F_PhysicsParticleGetData) { ParticleData(result, "physics_particle_data", args, DataOf::kAll); }
BUILTIN(F_PhysicsParticleGetDataParticle) {
    ParticleData(result, "physics_particle_get_data_particle", args, DataOf::kParticle);
}
BUILTIN(F_PhysicsParticleGroupGetData) {
    ParticleData(result, "physics_particle_group_get_data", args, DataOf::kGroup);
}

BUILTIN(F_PhysicsParticleGroupBegin) {
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_begin");
    if (w == nullptr) return;
    // The two flag words are separate: the first is for the particles and the second for the group
    // as a whole. Both are read as unsigned, as is the colour further down.
    const uint32_t flags = ZVGetUint32(args, 0), groupFlags = ZVGetUint32(args, 1);
    // The angle is handed on as the script gave it, without the conversion to radians that the
    // drawing built-in applies to its angle.
    const float x = ZVGetFloat(args, 2), y = ZVGetFloat(args, 3), angle = ZVGetFloat(args, 4), vx = ZVGetFloat(args, 5),
                vy = ZVGetFloat(args, 6), angularVelocity = ZVGetFloat(args, 7);
    const uint32_t colour = ZVGetUint32(args, 8);
    const float alpha = ZVGetFloat(args, 9), strength = ZVGetFloat(args, 10);
    // This only opens the group. The shape comes from the circle, box or polygon built-ins, and
    // physics_particle_group_end finishes it and returns the id, so the world carries the state
    // between these separate script calls.
    w->BeginParticleGroup(flags, groupFlags, x, y, angle, vx, vy, angularVelocity, colour, alpha, strength,
                          ZVGetInt32(args, 11));
}
BUILTIN(F_PhysicsParticleGroupCircle) {
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_circle"))
        w->SetParticleGroupCircle(ZVGetFloat(args, 0));
}

// The particle group calls of two values of one kind: a box's half extents, a point, two groups.
template <typename Value, Value (*Read)(const RValue*, int32_t), void (CPhysicsWorld::*Set)(Value, Value)>
void SetParticleGroupPair(const RValue* args, const char* name) {
    CPhysicsWorld* w = ParticleWorld(name);
    if (w == nullptr) return;
    // Value and Read have to agree, float with ZVGetFloat and int32_t with ZVGetInt32, or the
    // template does not compile. One function can thus serve both the coordinate pairs and the
    // pair of group ids.
    const Value first = Read(args, 0);
    (w->*Set)(first, Read(args, 1));
}
BUILTIN(F_PhysicsParticleGroupBox) {
    SetParticleGroupPair<float, ZVGetFloat, &CPhysicsWorld::SetParticleGroupBox>(args, "physics_particle_group_box");
}
BUILTIN(F_PhysicsParticleGroupPolygon) {
    // As with fixtures, choosing the polygon carries no points; they follow through
    // physics_particle_group_add_point.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_polygon")) w->SetParticleGroupPolygon();
}
BUILTIN(F_PhysicsParticleGroupAddPoint) {
    SetParticleGroupPair<float, ZVGetFloat, &CPhysicsWorld::AddParticleGroupPoint>(args,
                                                                                   "physics_particle_group_add_point");
}
BUILTIN(F_PhysicsParticleGroupEnd) {
    // The id returned here is what the join, delete, flag and getter built-ins of groups expect.
    // Without a world it is -1.
    RValue_SetReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_end")) RValue_SetReal(result, w->EndParticleGroup());
}
BUILTIN(F_PhysicsParticleGroupJoin) {
    SetParticleGroupPair<int32_t, ZVGetInt32, &CPhysicsWorld::JoinParticleGroups>(args, "physics_particle_group_join");
}
BUILTIN(F_PhysicsParticleGroupDelete) {
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_delete")) w->DeleteParticleGroup(ZVGetInt32(args, 0));
}
BUILTIN(F_PhysicsParticleSetGroupFlags) {
    SetParticleFlags<&CPhysicsWorld::SetParticleGroupFlags>(args, "physics_particle_set_group_flags");
}

// A group getter: -1 without a world, 0 for a bad group.
template <int32_t Value>
void GroupValue(RValue* result, const RValue* args, const char* name) {
    // Value is fixed at compile time and selects the quantity, so every group getter shares this
    // body and differs only in that constant and in the name for its message.
    RValue_SetReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld(name))
        RValue_SetReal(result, w->GetParticleGroupValue(ZVGetInt32(args, 0), Value));
}
// The macro writes one complete handler per line, and the name is the message text, not the
// registration. A new getter needs a line here and a row in kPhysicsFunctions. It is undefined
// again after the list so that it cannot be used further down by accident.
#define GROUP_GETTER(handler, name, value) \
    BUILTIN(handler) { GroupValue<value>(result, args, name); }
GROUP_GETTER(F_PhysicsParticleGroupCount, "physics_particle_group_count", kGroupCount)
GROUP_GETTER(F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass", kGroupMass)
GROUP_GETTER(F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia", kGroupInertia)
GROUP_GETTER(F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x", kGroupCentreX)
GROUP_GETTER(F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y", kGroupCentreY)
GROUP_GETTER(F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x", kGroupVelocityX)
GROUP_GETTER(F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y", kGroupVelocityY)
GROUP_GETTER(F_PhysicsParticleGroupGetAngVel, "physics_particle_group_get_ang_vel", kGroupAngularVelocity)
GROUP_GETTER(F_PhysicsParticleGroupGetX, "physics_particle_group_get_x", kGroupX)
GROUP_GETTER(F_PhysicsParticleGroupGetY, "physics_particle_group_get_y", kGroupY)
GROUP_GETTER(F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle", kGroupAngle)
GROUP_GETTER(F_PhysicsParticleGetGroupFlags, "physics_particle_get_group_flags", kGroupFlags)
#undef GROUP_GETTER

// The system's settings: getters give -1 without a world.
template <auto Get>
void SettingValue(RValue* result, const char* name) {
    // Get is declared auto so that getters with different return types can share this function;
    // RValue_SetReal receives the value either way.
    RValue_SetReal(result, -1.0);
    if (CPhysicsWorld* w = ParticleWorld(name)) RValue_SetReal(result, (w->*Get)());
}
BUILTIN(F_PhysicsParticleGetMaxCount) {
    SettingValue<&CPhysicsWorld::ParticleMaxCount>(result, "physics_particle_max_count");
}
BUILTIN(F_PhysicsParticleGetRadius) { SettingValue<&CPhysicsWorld::ParticleRadius>(result, "physics_particle_radius"); }
BUILTIN(F_PhysicsParticleGetDensity) {
    SettingValue<&CPhysicsWorld::ParticleDensity>(result, "physics_particle_density");
}
BUILTIN(F_PhysicsParticleGetDamping) {
    SettingValue<&CPhysicsWorld::ParticleDamping>(result, "physics_particle_damping");
}
BUILTIN(F_PhysicsParticleGetGravityScale) {
    SettingValue<&CPhysicsWorld::ParticleGravityScale>(result, "physics_particle_gravity_scale");
}
BUILTIN(F_PhysicsParticleSetMaxCount) {
    // The maximum count is an integer, so this handler cannot go through SetSetting below, which
    // accepts only setters that take a float.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_max_count")) w->SetParticleMaxCount(ZVGetInt32(args, 0));
}
template <void (CPhysicsWorld::*Set)(float)>
void SetSetting(const RValue* args, const char* name) {
    // The value is not checked here; any limit on radius, density, damping or gravity scale is up
    // to the setter.
    if (CPhysicsWorld* w = ParticleWorld(name)) (w->*Set)(ZVGetFloat(args, 0));
}
BUILTIN(F_PhysicsParticleSetRadius) {
    SetSetting<&CPhysicsWorld::SetParticleRadius>(args, "physics_particle_set_radius");
}
BUILTIN(F_PhysicsParticleSetDensity) {
    SetSetting<&CPhysicsWorld::SetParticleDensity>(args, "physics_particle_set_density");
}
BUILTIN(F_PhysicsParticleSetDamping) {
    SetSetting<&CPhysicsWorld::SetParticleDamping>(args, "physics_particle_set_damping");
}
BUILTIN(F_PhysicsParticleSetGravityScale) {
    SetSetting<&CPhysicsWorld::SetParticleGravityScale>(args, "physics_particle_set_gravity_scale");
}

// A row registered with count arguments whose handler reads only the first reads.
template <TRoutine Handler, int32_t Reads>
constexpr BuiltinRow Row(const char* name, const char* signature, int32_t count) {
    // The two numbers differ on purpose: physics_particle_group_circle is registered with two
    // arguments, while its handler reads one. Scripts must still pass the unused argument, and the
    // signature names it so.
    return {name, signature, WithArgumentCount<Handler, Reads>, count};
}
template <TRoutine Handler, int32_t Count>
constexpr BuiltinRow Row(const char* name, const char* signature) {
    // This is the usual case, where the number registered is also the number read. The compiler
    // picks between the two overloads by whether a count follows the signature.
    return CheckedRow<Handler, Count>(name, signature);
}

const BuiltinRow kPhysicsFunctions[] = {
    Row<F_PhysicsWorldCreate, 1>("physics_world_create", "scale F"),
    Row<F_PhysicsWorldGravity, 2>("physics_world_gravity", "x F, y F"),
    Row<F_PhysicsWorldUpdateSpeed, 1>("physics_world_update_speed", "steps per second I"),
    Row<F_PhysicsWorldUpdateIterations, 1>("physics_world_update_iterations", "n I"),
    Row<F_PhysicsWorldDrawDebug, 1>("physics_world_draw_debug", "flags I"),
    Row<F_PhysicsPauseEnable, 1>("physics_pause_enable", "paused B"),
    Row<F_PhysicsFixtureCreate, 0>("physics_fixture_create", "-> id"),
    Row<F_PhysicsFixtureSetKinematic, 1>("physics_fixture_set_kinematic", "fixture I"),
    Row<F_PhysicsFixtureSetAwake, 2>("physics_fixture_set_awake", "fixture I, awake B"),
    Row<F_PhysicsFixtureSetDensity, 2>("physics_fixture_set_density", "fixture I, density F"),
    Row<F_PhysicsFixtureSetRestitution, 2>("physics_fixture_set_restitution", "fixture I, restitution F"),
    Row<F_PhysicsFixtureSetFriction, 2>("physics_fixture_set_friction", "fixture I, friction F"),
    Row<F_PhysicsFixtureSetCollisionGroup, 2>("physics_fixture_set_collision_group", "fixture I, group I"),
    Row<F_PhysicsFixtureSetSensor, 2>("physics_fixture_set_sensor", "fixture I, sensor B"),
    Row<F_PhysicsFixtureSetLinearDamping, 2>("physics_fixture_set_linear_damping", "fixture I, damping F"),
    Row<F_PhysicsFixtureSetAngularDamping, 2>("physics_fixture_set_angular_damping", "fixture I, damping F"),
    Row<F_PhysicsFixtureSetCircleShape, 2>("physics_fixture_set_circle_shape", "fixture I, radius F"),
    Row<F_PhysicsFixtureSetBoxShape, 3>("physics_fixture_set_box_shape", "fixture I, half width F, half height F"),
    Row<F_PhysicsFixtureSetEdgeShape, 5>("physics_fixture_set_edge_shape", "fixture I, x1 F, y1 F, x2 F, y2 F"),
    Row<F_PhysicsFixtureSetPolygonShape, 1>("physics_fixture_set_polygon_shape", "fixture I"),
    Row<F_PhysicsFixtureSetChainShape, 2>("physics_fixture_set_chain_shape", "fixture I, loop B"),
    Row<F_PhysicsFixtureAddPoint, 3>("physics_fixture_add_point", "fixture I, x F, y F"),
    Row<F_PhysicsFixtureBind, 2>("physics_fixture_bind", "fixture I, target I -> id"),
    Row<F_PhysicsFixtureBindExt, 4>("physics_fixture_bind_ext", "fixture I, target I, x offset F, y offset F -> id"),
    Row<F_PhysicsFixtureDelete, 1>("physics_fixture_delete", "fixture I"),
    Row<F_PhysicsApplyForce, 4>("physics_apply_force", "x F, y F, force x F, force y F"),
    Row<F_PhysicsApplyImpulse, 4>("physics_apply_impulse", "x F, y F, impulse x F, impulse y F"),
    Row<F_PhysicsApplyAngularImpulse, 1>("physics_apply_angular_impulse", "impulse F"),
    Row<F_PhysicsApplyLocalForce, 4>("physics_apply_local_force", "x F, y F, force x F, force y F"),
    Row<F_PhysicsApplyLocalImpulse, 4>("physics_apply_local_impulse", "x F, y F, impulse x F, impulse y F"),
    Row<F_PhysicsApplyTorque, 1>("physics_apply_torque", "torque F"),
    Row<F_PhysicsMassProperties, 4>("physics_mass_properties", "mass F, local centre x F, local centre y F, inertia F"),
    Row<F_PhysicsDrawDebug, 0>("physics_draw_debug", ""),
    Row<F_PhysicsTestOverlap, 4>("physics_test_overlap", "x F, y F, angle F, target I -> bool"),
    Row<F_PhysicsRemoveFixture, 2>("physics_remove_fixture", "target I, bound-fixture id I -> bool"),
    Row<F_PhysicsGetFriction, 1>("physics_get_friction", "bound-fixture id I -> real"),
    Row<F_PhysicsGetDensity, 1>("physics_get_density", "bound-fixture id I -> real"),
    Row<F_PhysicsGetRestitution, 1>("physics_get_restitution", "bound-fixture id I -> real"),
    Row<F_PhysicsSetFriction, 2>("physics_set_friction", "bound-fixture id I, value F"),
    Row<F_PhysicsSetDensity, 2>("physics_set_density", "bound-fixture id I, value F"),
    Row<F_PhysicsSetRestitution, 2>("physics_set_restitution", "bound-fixture id I, value F"),
    Row<F_PhysicsJointDistanceCreate, 7>("physics_joint_distance_create", "inst1 I, inst2 I, x1 F, y1 F, x2 F, y2 F, collide B -> id"),
    Row<F_PhysicsJointRopeCreate, 8>("physics_joint_rope_create", "inst1 I, inst2 I, x1 F, y1 F, x2 F, y2 F, max length F, collide B -> id"),
    Row<F_PhysicsJointRevoluteCreate, 11>("physics_joint_revolute_create", "inst1 I, inst2 I, x F, y F, lower angle F, upper angle F, limit B, max motor torque F, motor speed F, motor B, collide B -> id"),
    Row<F_PhysicsJointPrismaticCreate, 13>("physics_joint_prismatic_create", "inst1 I, inst2 I, x F, y F, axis x F, axis y F, lower F, upper F, limit B, max motor force F, motor speed F, motor B, collide B -> id"),
    Row<F_PhysicsJointPulleyCreate, 12>("physics_joint_pulley_create", "inst1 I, inst2 I, ground1 x F, ground1 y F, ground2 x F, ground2 y F, local1 x F, local1 y F, local2 x F, local2 y F, ratio F, collide B -> id"),
    Row<F_PhysicsJointWheelCreate, 12>("physics_joint_wheel_create", "inst1 I, inst2 I, x F, y F, axis x F, axis y F, motor B, max motor torque F, motor speed F, frequency F, damping ratio F, collide B -> id"),
    Row<F_PhysicsJointGearCreate, 5>("physics_joint_gear_create", "inst1 I, inst2 I, joint1 I, joint2 I, ratio F -> id"),
    Row<F_PhysicsJointWeldCreate, 8>("physics_joint_weld_create", "inst1 I, inst2 I, x F, y F, reference angle F, frequency F, damping ratio F, collide B -> id"),
    Row<F_PhysicsJointFrictionCreate, 7>("physics_joint_friction_create", "inst1 I, inst2 I, x F, y F, max force F, max torque F, collide B -> id"),
    Row<F_PhysicsJointEnableMotor, 2>("physics_joint_enable_motor", "joint I, on B"),
    Row<F_PhysicsJointGetValue, 2>("physics_joint_get_value", "joint I, value I -> real"),
    Row<F_PhysicsJointSetValue, 3>("physics_joint_set_value", "joint I, value I, x F"),
    Row<F_PhysicsJointDelete, 1>("physics_joint_delete", "joint I"),
    Row<F_PhysicsParticleCreate, 8>("physics_particle_create", "flags I, x F, y F, x velocity F, y velocity F, colour I, alpha F, category I -> id"),
    Row<F_PhysicsParticleDelete, 1>("physics_particle_delete", "index I"),
    Row<F_PhysicsParticleDeleteRegionCircle, 3>("physics_particle_delete_region_circle", "x F, y F, radius F"),
    Row<F_PhysicsParticleDeleteRegionBox, 4>("physics_particle_delete_region_box", "x F, y F, half width F, half height F"),
    Row<F_PhysicsParticleDeleteRegionPoly, 1>("physics_particle_delete_region_poly", "list I"),
    Row<F_PhysicsParticleSetFlags, 2>("physics_particle_set_flags", "index I, flags I"),
    Row<F_PhysicsParticleSetCategoryFlags, 2>("physics_particle_set_category_flags", "category I, flags I"),
    Row<F_PhysicsParticleDraw, 4>("physics_particle_draw", "type mask I, category I, sprite I, image I"),
    Row<F_PhysicsParticleDrawExt, 9>("physics_particle_draw_ext", "type mask I, category I, sprite I, image I, xscale F, yscale F, angle F, colour I, alpha F"),
    Row<F_PhysicsParticleCount, 0>("physics_particle_count", "-> real"),
    Row<F_PhysicsParticleGetData, 2>("physics_particle_get_data", "buffer I, flags I"),
    Row<F_PhysicsParticleGetDataParticle, 3>("physics_particle_get_data_particle", "index I, buffer I, flags I"),
    Row<F_PhysicsParticleGroupBegin, 12>("physics_particle_group_begin", "flags I, group flags I, x F, y F, angle F, x velocity F, y velocity F, angular velocity F, colour I, alpha F, strength F, category I"),
    Row<F_PhysicsParticleGroupCircle, 1>("physics_particle_group_circle", "radius F, unused V", 2),
    Row<F_PhysicsParticleGroupBox, 2>("physics_particle_group_box", "half width F, half height F, unused V", 3),
    Row<F_PhysicsParticleGroupPolygon, 0>("physics_particle_group_polygon", "unused V", 1),
    Row<F_PhysicsParticleGroupAddPoint, 2>("physics_particle_group_add_point", "x F, y F, unused V", 3),
    Row<F_PhysicsParticleGroupEnd, 0>("physics_particle_group_end", "-> id"),
    Row<F_PhysicsParticleGroupJoin, 2>("physics_particle_group_join", "group a I, group b I"),
    Row<F_PhysicsParticleGroupDelete, 1>("physics_particle_group_delete", "group I"),
    Row<F_PhysicsParticleGroupCount, 1>("physics_particle_group_count", "group I -> real"),
    Row<F_PhysicsParticleGroupGetData, 3>("physics_particle_group_get_data", "group I, buffer I, flags I"),
    Row<F_PhysicsParticleGroupGetMass, 1>("physics_particle_group_get_mass", "group I -> real"),
    Row<F_PhysicsParticleGroupGetInertia, 1>("physics_particle_group_get_inertia", "group I -> real"),
    Row<F_PhysicsParticleGroupGetCentreX, 1>("physics_particle_group_get_centre_x", "group I -> real"),
    Row<F_PhysicsParticleGroupGetCentreY, 1>("physics_particle_group_get_centre_y", "group I -> real"),
    Row<F_PhysicsParticleGroupGetVelX, 1>("physics_particle_group_get_vel_x", "group I -> real"),
    Row<F_PhysicsParticleGroupGetVelY, 1>("physics_particle_group_get_vel_y", "group I -> real"),
    Row<F_PhysicsParticleGroupGetAngVel, 1>("physics_particle_group_get_ang_vel", "group I -> real"),
    Row<F_PhysicsParticleGroupGetX, 1>("physics_particle_group_get_x", "group I -> real"),
    Row<F_PhysicsParticleGroupGetY, 1>("physics_particle_group_get_y", "group I -> real"),
    Row<F_PhysicsParticleGroupGetAngle, 1>("physics_particle_group_get_angle", "group I -> real"),
    Row<F_PhysicsParticleSetGroupFlags, 2>("physics_particle_set_group_flags", "group I, flags I"),
    Row<F_PhysicsParticleGetGroupFlags, 1>("physics_particle_get_group_flags", "group I -> real"),
    Row<F_PhysicsParticleGetMaxCount, 0>("physics_particle_get_max_count", "-> real"),
    Row<F_PhysicsParticleGetRadius, 0>("physics_particle_get_radius", "-> real"),
    Row<F_PhysicsParticleGetDensity, 0>("physics_particle_get_density", "-> real"),
    Row<F_PhysicsParticleGetDamping, 0>("physics_particle_get_damping", "-> real"),
    Row<F_PhysicsParticleGetGravityScale, 0>("physics_particle_get_gravity_scale", "-> real"),
    Row<F_PhysicsParticleSetMaxCount, 1>("physics_particle_set_max_count", "count I"),
    Row<F_PhysicsParticleSetRadius, 1>("physics_particle_set_radius", "radius F"),
    Row<F_PhysicsParticleSetDensity, 1>("physics_particle_set_density", "density F"),
    Row<F_PhysicsParticleSetDamping, 1>("physics_particle_set_damping", "damping F"),
    Row<F_PhysicsParticleSetGravityScale, 1>("physics_particle_set_gravity_scale", "scale F"),
};

}  // namespace

// The whole table is added without regard to the game's version or to whether a room has a world;
// the handlers look for the world when they are called.
void InitPhysicsFunctions() { Code_AddFunctions(kPhysicsFunctions); }
