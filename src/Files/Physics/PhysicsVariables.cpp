// Every accessor fails (answers false, touching nothing) when the instance has no body, and those
// in room units also when the current room has no world to scale by.
#include "Files/Physics/PhysicsVariables.h"

#include <cmath>

#include "Files/Context/FrameTimer.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Exposes an instance's Box2D body as named built-in variables, each row pairing a getter with a
// setter, or with null where there is none. The GV_ and SV_ templates do the lookup and the
// failure answer, and a small function given as template argument does the reading or writing.
// Room-unit accessors also need the current room's world, for its scale and the step rate. Nothing
// is kept between calls, so a body, scale or rate that changes is seen at the next access.
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

// What an accessor works on: the body, and for room units the world's scale and the step rate.
struct Body {
    CPhysicsObject* object = nullptr;
    b2Body* body = nullptr;
    float scale = 0.0f;
    float rate = 0.0f;
};

// Scale and rate stay 0 after this lookup, so whatever is reached through it alone must not
// convert lengths.
bool FindBody(CInstance* self, Body* out) {
    out->object = Physics_ObjectOf(self);
    if (out->object == nullptr || out->object->body == nullptr) return false;
    out->body = out->object->body;
    return true;
}

// Games on the frame timer step at its rate, older ones at the room's speed.
float StepRate() {
    if (g_GameHeader.isVersion2) return static_cast<float>(g_GameFrameTimer.GetFPS());
    // FindBodyInWorld has already ruled out a null room, since Physics_RoomWorld answers null for
    // one.
    return Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->speed) : 0.0f;
}

bool FindBodyInWorld(CInstance* self, Body* out) {
    // Scale is world units per room unit: at 0.1, room x 200 is body x 20.
    const CPhysicsWorld* world = Physics_RoomWorld(Run_CurrentRoom);
    if (world == nullptr || !FindBody(self, out)) return false;
    out->scale = world->Scale();
    out->rate = StepRate();
    return true;
}

// Answers true so that a getter can chain it after its lookup with &&; a failed lookup then leaves
// out unwritten.
bool Answer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}
float ToFloat(RValue* value) { return static_cast<float>(RValue_ToReal(value)); }
// Exactly 0.5 and anything below it, negatives included, counts as false; 0.6 counts as true.
bool Above(RValue* value) { return RValue_ToReal(value) > 0.5; }
// A negative index means element 0.
int32_t PointIndex(int32_t arrayIndex) { return arrayIndex >= 0 ? arrayIndex : 0; }

// --- Body only ------------------------------------------------------------------------------------

// A getter of one body fact.
template <float (*Read)(const b2Body&)>
bool GV_Body(CInstance* self, int32_t, RValue* out) {
    Body b;
    return FindBody(self, &b) && Answer(out, Read(*b.body));
}

// The sign is the body's own, opposite to the image angle that SyncInstances writes: a body at
// pi/2 reads 90 here while its instance is drawn at -90.
float Rotation(const b2Body& b) { return b.GetAngle() * kDegreesPerRadian; }
float AngularVelocity(const b2Body& b) { return b.GetAngularVelocity() * kDegreesPerRadian; }
float AngularDamping(const b2Body& b) { return b.GetAngularDamping(); }
float LinearDamping(const b2Body& b) { return b.GetLinearDamping(); }
float Active(const b2Body& b) { return b.IsEnabled() ? 1.0f : 0.0f; }
float Bullet(const b2Body& b) { return b.IsBullet() ? 1.0f : 0.0f; }
float FixedRotation(const b2Body& b) { return b.IsFixedRotation() ? 1.0f : 0.0f; }
float Dynamic(const b2Body& b) { return b.GetType() == b2_dynamicBody ? 1.0f : 0.0f; }
float Kinematic(const b2Body& b) { return b.GetType() == b2_kinematicBody ? 1.0f : 0.0f; }
float Mass(const b2Body& b) { return b.GetMass(); }
float Inertia(const b2Body& b) { return b.GetInertia(); }

bool GV_Sleeping(CInstance* self, int32_t, RValue* out) {
    Body b;
    // Asked of the physics object rather than of the b2Body, then inverted: awake gives 0, asleep
    // gives 1.
    return FindBody(self, &b) && Answer(out, Physics_BodyAwake(*b.object) ? 0.0 : 1.0);
}

// A setter that hands the value to the body or its physics object.
template <void (*Write)(Body&, RValue*)>
bool SV_Body(CInstance* self, int32_t, RValue* value) {
    Body b;
    if (!FindBody(self, &b)) return false;
    Write(b, value);
    return true;
}

// Angle and spin go through the physics object with the number as given, no conversion here; the
// dampings and flags below go straight to the body.
void SetRotation(Body& b, RValue* v) { b.object->SetAngle(ToFloat(v)); }
void SetAngularVelocity(Body& b, RValue* v) { b.object->SetAngularVelocity(ToFloat(v)); }
void SetAngularDamping(Body& b, RValue* v) { b.body->SetAngularDamping(ToFloat(v)); }
void SetLinearDamping(Body& b, RValue* v) { b.body->SetLinearDamping(ToFloat(v)); }
// Disabling a body makes Box2D drop its contacts and broad-phase proxies, which is not allowed
// while the world is stepping.
void SetActive(Body& b, RValue* v) { b.body->SetEnabled(Above(v)); }
void SetBullet(Body& b, RValue* v) { b.body->SetBullet(Above(v)); }
// When the flag changes, Box2D also zeroes the angular velocity and recomputes the mass data.
void SetFixedRotation(Body& b, RValue* v) { b.body->SetFixedRotation(Above(v)); }

// --- In room units ----------------------------------------------------------------------------------

template <float (*Read)(const Body&)>
bool GV_World(CInstance* self, int32_t, RValue* out) {
    Body b;
    return FindBodyInWorld(self, &b) && Answer(out, Read(b));
}

float PositionX(const Body& b) { return b.body->GetPosition().x / b.scale; }
float PositionY(const Body& b) { return b.body->GetPosition().y / b.scale; }
float ComX(const Body& b) { return b.body->GetWorldCenter().x / b.scale; }
float ComY(const Body& b) { return b.body->GetWorldCenter().y / b.scale; }
float VelocityX(const Body& b) { return b.body->GetLinearVelocity().x / b.scale; }
float VelocityY(const Body& b) { return b.body->GetLinearVelocity().y / b.scale; }
// Velocity is per second and speed is per step: 300 room units a second at rate 60 is 5 a step.
float SpeedX(const Body& b) { return VelocityX(b) / b.rate; }
float SpeedY(const Body& b) { return VelocityY(b) / b.rate; }
// The length of the per-step vector: 3 across and 4 down give 5.
float Speed(const Body& b) { return std::sqrt(SpeedX(b) * SpeedX(b) + SpeedY(b) * SpeedY(b)); }
// SavePreviousPositions stores this in world units, so it is scaled on reading just like the
// position.
float PreviousX(const Body& b) { return b.object->xPrevious / b.scale; }
float PreviousY(const Body& b) { return b.object->yPrevious / b.scale; }

template <void (*Write)(Body&, float)>
bool SV_World(CInstance* self, int32_t, RValue* value) {
    Body b;
    if (!FindBodyInWorld(self, &b)) return false;
    Write(b, ToFloat(value));
    return true;
}

// SetPosition takes both coordinates in world units, so the untouched one is read back from the
// body and passed on unscaled.
void SetPositionX(Body& b, float v) { b.object->SetPosition(v * b.scale, b.body->GetPosition().y); }
void SetPositionY(Body& b, float v) { b.object->SetPosition(b.body->GetPosition().x, v * b.scale); }
void SetVelocityX(Body& b, float v) { b.object->SetLinearVelocity(v * b.scale, b.body->GetLinearVelocity().y); }
void SetVelocityY(Body& b, float v) { b.object->SetLinearVelocity(b.body->GetLinearVelocity().x, v * b.scale); }
// The inverse of SpeedX: 5 a step at scale 0.1 and rate 60 becomes 30 world units a second.
void SetSpeedX(Body& b, float v) { b.object->SetLinearVelocity(v * b.scale * b.rate, b.body->GetLinearVelocity().y); }
void SetSpeedY(Body& b, float v) { b.object->SetLinearVelocity(b.body->GetLinearVelocity().x, v * b.scale * b.rate); }

// --- The current contact ----------------------------------------------------------------------------

bool GV_CollisionPoints(CInstance* self, int32_t, RValue* out) {
    Body b;
    if (!FindBodyInWorld(self, &b)) return false;
    // The count is -1 unless a contact of this instance is being dispatched, so the variable fails
    // outside a collision event, while a contact without points still answers 0.
    const int32_t count = Physics_RoomWorld(Run_CurrentRoom)->GetCollisionPointCount(self);
    return count >= 0 && Answer(out, count);
}

using ContactQuery = bool (CPhysicsWorld::*)(const CInstance*, int32_t, float*, float*) const;

// Point or normal i of the contact: x (Axis 0) or y (Axis 1).
template <ContactQuery Query, int Axis>
bool GV_Contact(CInstance* self, int32_t arrayIndex, RValue* out) {
    Body b;
    if (!FindBodyInWorld(self, &b)) return false;
    // Holds nothing until the query succeeds, so it is read only after that check.
    float xy[2];
    if (!(Physics_RoomWorld(Run_CurrentRoom)->*Query)(self, PointIndex(arrayIndex), &xy[0], &xy[1])) return false;
    return Answer(out, xy[Axis]);
}

// Points come back in room units; normals are directions and are not divided by the scale.
constexpr ContactQuery kPoint = &CPhysicsWorld::GetCollisionPoint;
constexpr ContactQuery kNormal = &CPhysicsWorld::GetCollisionNormal;

// A row's place is its index, so inserting or moving a row shifts those after it.
const BuiltinVariableRow kPhysicsRows[] = {
    {"phy_rotation", GV_Body<Rotation>, SV_Body<SetRotation>},
    {"phy_position_x", GV_World<PositionX>, SV_World<SetPositionX>},
    {"phy_position_y", GV_World<PositionY>, SV_World<SetPositionY>},
    {"phy_angular_velocity", GV_Body<AngularVelocity>, SV_Body<SetAngularVelocity>},
    {"phy_linear_velocity_x", GV_World<VelocityX>, SV_World<SetVelocityX>},
    {"phy_linear_velocity_y", GV_World<VelocityY>, SV_World<SetVelocityY>},
    {"phy_speed_x", GV_World<SpeedX>, SV_World<SetSpeedX>},
    {"phy_speed_y", GV_World<SpeedY>, SV_World<SetSpeedY>},
    {"phy_angular_damping", GV_Body<AngularDamping>, SV_Body<SetAngularDamping>},
    {"phy_linear_damping", GV_Body<LinearDamping>, SV_Body<SetLinearDamping>},
    {"phy_bullet", GV_Body<Bullet>, SV_Body<SetBullet>},
    {"phy_fixed_rotation", GV_Body<FixedRotation>, SV_Body<SetFixedRotation>},
    {"phy_active", GV_Body<Active>, SV_Body<SetActive>},
    {"phy_mass", GV_Body<Mass>, nullptr},
    {"phy_inertia", GV_Body<Inertia>, nullptr},
    {"phy_com_x", GV_World<ComX>, nullptr},
    {"phy_com_y", GV_World<ComY>, nullptr},
    {"phy_speed", GV_World<Speed>, nullptr},
    {"phy_dynamic", GV_Body<Dynamic>, nullptr},
    {"phy_kinematic", GV_Body<Kinematic>, nullptr},
    {"phy_sleeping", GV_Sleeping, nullptr},
    {"phy_position_xprevious", GV_World<PreviousX>, nullptr},
    {"phy_position_yprevious", GV_World<PreviousY>, nullptr},
    {"phy_collision_points", GV_CollisionPoints, nullptr},
    {"phy_collision_x", GV_Contact<kPoint, 0>, nullptr},
    {"phy_collision_y", GV_Contact<kPoint, 1>, nullptr},
    {"phy_col_normal_x", GV_Contact<kNormal, 0>, nullptr},
    {"phy_col_normal_y", GV_Contact<kNormal, 1>, nullptr},
};

}  // namespace

// The span views a static array and stays valid for the whole run.
std::span<const BuiltinVariableRow> Physics_VariableRows() { return kPhysicsRows; }
