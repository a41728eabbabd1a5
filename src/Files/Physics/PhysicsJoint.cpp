// Joints: the table of records scripts address by id, the nine creators and the joint values.
//
// The library has no rope joint: a distance joint free between a minimum of 0 and the rope's
// length stands in, its record keeping kind 10. Springs are given as frequency and damping ratio
// and kept so; the library takes the stiffness and damping made from them and the bodies' masses.
#include <cmath>
#include <unordered_map>

#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Room/Room.h"

namespace {

// Makes physics joints, keeps a record of each under a number, and reads or changes a joint's
// values through that record. A creator checks its arguments, fills in the library's definition
// and hands it to CreateJoint, which makes the joint and enters it in two file-wide maps: number
// to record, and library joint to number. The kind kept in the record decides which cast of the
// library joint is valid. Deletion takes the gears built on a joint before the joint itself, and
// the map entries before the library frees it.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> s_joints;
// Must change together with s_joints: an entry left behind would tie a freed joint's address to an
// old id, and the library may give that address to a new joint.
std::unordered_map<const b2Joint*, int32_t> s_jointIds;
// Raised before use, so the first id is 1 and the creators' -1 never names a record. It is not
// lowered on deletion, so the id of a deleted joint finds nothing instead of a newer joint.
int32_t s_lastJointId = 0;

constexpr double kDegrees = 180.0 / static_cast<double>(kPhysicsPi);

// Goes through Physics_WakeBody and not the library's own call, so that the wake of a static body
// is noted as well.
void WakeBodies(b2Joint* joint) {
    Physics_WakeBody(joint->GetBodyA());
    Physics_WakeBody(joint->GetBodyB());
}

// A distance joint without a spring holds its length exactly; with one, it springs about its
// length, free of the limits (equal limits would keep it rigid).
void ApplyDistanceSpring(b2DistanceJoint* joint, float frequency, float dampingRatio) {
    float stiffness = 0.0f, damping = 0.0f;
    if (frequency > 0.0f) {
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetMinLength(0.0f);
        joint->SetMaxLength(b2_maxFloat);
    } else {
        // The rest length is read back from the joint because SetLength may have raised it to the
        // library's smallest allowed length.
        const float length = joint->GetLength();
        // The library clamps each limit against the other, so the order matters. Going from limits
        // of 2 and 2 to a length of 1, setting the maximum first would leave it at 2; with the
        // minimum dropped first, the maximum reaches 1 and the minimum then rises to meet it.
        // Going up to 5, raising the minimum first would likewise stop at the old maximum.
        joint->SetMinLength(0.0f);
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    }
    // Without a frequency both values are still zero here, which clears any spring set earlier.
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

// Remakes stiffness and damping from the record's frequency and damping ratio, using the body
// masses of this moment. Both are always written, since damping depends on the frequency too. With
// two bodies of mass 2 the effective mass is 1, so a frequency of 1 and a ratio of 0.5 give a
// stiffness of about 39.5 and a damping of about 6.28.
void ApplySpring(const CPhysicsJoint& record) {
    float stiffness = 0.0f, damping = 0.0f;
    b2Joint* joint = record.joint;
    switch (record.kind) {
    case kJointDistance:
        ApplyDistanceSpring(static_cast<b2DistanceJoint*>(joint), record.frequency, record.dampingRatio);
        break;
    case kJointWheel:
        b2LinearStiffness(stiffness, damping, record.frequency, record.dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    case kJointWeld:
        // A weld's spring resists turning, so it is made from the bodies' rotational inertia where
        // the other two kinds use mass.
        b2AngularStiffness(stiffness, damping, record.frequency, record.dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// Must name the same kinds as the switch in ApplySpring: GetValue and SetValue rely on it to
// decide whether frequency and damping ratio mean anything for a joint.
bool HasSpring(int32_t kind) { return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld; }

}  // namespace

// --- The table --------------------------------------------------------------------------------------

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    // The table keeps ownership, so the pointer returned is good until the joint is deleted.
    // Adding other joints does not move the record, which lives on the heap apart from the map.
    const auto found = s_joints.find(id);
    return found != s_joints.end() ? found->second.get() : nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    // Goes from address to id to record, and gives null for a joint that was not entered by
    // CreateJoint.
    const auto found = s_jointIds.find(joint);
    return found != s_jointIds.end() ? PhysicsJoint_Find(found->second) : nullptr;
}

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(s_joints.size()); }

// The joint is destroyed in the world that made it, whichever world the caller names.
bool PhysicsJoint_Delete(CPhysicsWorld*, int32_t id) {
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    if (record == nullptr) return false;
    b2Joint* joint = record->joint;
    // A gear keeps pointers to the two joints it was built on, so it has to go before either of
    // them. The ids are gathered first because deleting inside the loop would erase from the map
    // being walked.
    std::vector<int32_t> gears;
    for (const auto& [otherId, other] : s_joints) {
        if (other->kind != kJointGear) continue;
        auto* gear = static_cast<b2GearJoint*>(other->joint);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) gears.push_back(otherId);
    }
    // The recursion goes one level deep: CreateGearJoint takes only revolute and prismatic joints,
    // so no gear rests on another gear.
    for (int32_t gear : gears) PhysicsJoint_Delete(nullptr, gear);
    // Taken out before the erase below, which frees the record. The joint pointer was copied for
    // the same reason.
    CPhysicsWorld* world = record->world;
    s_jointIds.erase(joint);
    s_joints.erase(id);
    world->Library().DestroyJoint(joint);
    return true;
}

// --- Creators ---------------------------------------------------------------------------------------

int32_t CPhysicsWorld::CreateJoint(b2JointDef& definition, int32_t kind, CPhysicsObject* a, CPhysicsObject* b) {
    // The common end of the creators, which have checked their arguments by now. Only here are
    // records made and ids given out, so a joint made by another route could not be found by
    // either lookup.
    b2Joint* joint = m_world->CreateJoint(&definition);
    auto record = std::make_unique<CPhysicsJoint>();
    record->world = this;
    record->joint = joint;
    record->id = ++s_lastJointId;
    record->kind = kind;
    // The gear creator passes null for both objects, so a new gear wakes no bodies here.
    if (a != nullptr) Physics_WakeBody(a->body);
    if (b != nullptr) Physics_WakeBody(b->body);
    const int32_t id = record->id;
    s_jointIds[joint] = id;
    s_joints[id] = std::move(record);
    return id;
}

namespace {
// Two bodies of one world, not one body twice: the library asserts on anything else.
bool CanJoin(const CPhysicsWorld* world, const CPhysicsObject* a, const CPhysicsObject* b) {
    return a != nullptr && b != nullptr && a->body != b->body && a->world == world && b->world == world;
}
void WakeBoth(CPhysicsObject* a, CPhysicsObject* b) {
    Physics_WakeBody(a->body);
    Physics_WakeBody(b->body);
}
}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                                           float y2, bool collide) {
    // Refused arguments return -1 before anything is woken or made, so a failed call changes
    // nothing. The other creators keep the same order.
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2DistanceJointDef d;
    // Initialize takes the rest length from the distance between the two anchors and sets both
    // limits to it, so the joint starts rigid. The points are in room units: at a scale of 0.1, x
    // = 50 becomes 5 in the library.
    d.Initialize(a->body, b->body, {x1 * m_scale, y1 * m_scale}, {x2 * m_scale, y2 * m_scale});
    d.collideConnected = collide;
    return CreateJoint(d, kJointDistance, a, b);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       float maxLength, bool collide) {
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2DistanceJointDef d;
    // Filled in by hand because Initialize would take the length from the anchors' present
    // distance and make the joint rigid. The anchors are given in the room and stored in each
    // body's own frame.
    d.bodyA = a->body;
    d.bodyB = b->body;
    d.localAnchorA = a->body->GetLocalPoint({x1 * m_scale, y1 * m_scale});
    d.localAnchorB = b->body->GetLocalPoint({x2 * m_scale, y2 * m_scale});
    d.length = maxLength * m_scale;
    // A minimum below the maximum, with the definition's stiffness left at zero, lets the bodies
    // move freely until the rope is taut.
    d.minLength = 0.0f;
    d.maxLength = maxLength * m_scale;
    d.collideConnected = collide;
    return CreateJoint(d, kJointRope, a, b);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                           bool collide) {
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2RevoluteJointDef d;
    d.Initialize(a->body, b->body, {x * m_scale, y * m_scale});
    // The limits go to the library unchanged and it reads them as radians, so the caller must pass
    // radians here. SetValue, in contrast, takes its angle limits in degrees.
    d.lowerAngle = lower;
    d.upperAngle = upper;
    d.enableLimit = limit;
    d.maxMotorTorque = maxMotorTorque;
    d.motorSpeed = motorSpeed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return CreateJoint(d, kJointRevolute, a, b);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                            float motorSpeed, bool motor, bool collide) {
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2PrismaticJointDef d;
    // Only the direction of the axis counts, as the library normalises it. The limits below are
    // distances along it and so are scaled like positions.
    d.Initialize(a->body, b->body, {x * m_scale, y * m_scale}, {axisX, axisY});
    d.lowerTranslation = lower * m_scale;
    d.upperTranslation = upper * m_scale;
    d.enableLimit = limit;
    d.maxMotorForce = maxMotorForce;
    d.motorSpeed = motorSpeed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return CreateJoint(d, kJointPrismatic, a, b);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x,
                                         float g2y, float l1x, float l1y, float l2x, float l2y, float ratio,
                                         bool collide) {
    // Written as a negated comparison so that a NaN ratio is refused too; ratio <= b2_epsilon
    // would let it through.
    if (!CanJoin(this, a, b) || !(ratio > b2_epsilon)) return -1;
    WakeBoth(a, b);
    b2PulleyJointDef d;
    // Initialize wants every point in world coordinates, so the two attachment points, given in
    // each body's own frame, are converted with GetWorldPoint. The starting rope lengths come from
    // the distances between these points and the ground points.
    d.Initialize(a->body, b->body, {g1x * m_scale, g1y * m_scale}, {g2x * m_scale, g2y * m_scale},
                 a->body->GetWorldPoint({l1x, l1y}), b->body->GetWorldPoint({l2x, l2y}), ratio);
    d.collideConnected = collide;
    return CreateJoint(d, kJointPulley, a, b);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collide) {
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2WheelJointDef d;
    d.Initialize(a->body, b->body, {x * m_scale, y * m_scale}, {axisX, axisY});
    d.enableMotor = motor;
    d.maxMotorTorque = maxMotorTorque;
    d.motorSpeed = motorSpeed;
    // The definition can only hold stiffness and damping, so the frequency and ratio they came
    // from are put in the record after creation. Without that, reading them back would fail, and a
    // later write of one would be combined with a wrong value of the other.
    b2LinearStiffness(d.stiffness, d.damping, frequency, dampingRatio, a->body, b->body);
    d.collideConnected = collide;
    const int32_t id = CreateJoint(d, kJointWheel, a, b);
    PhysicsJoint_Find(id)->frequency = frequency;
    PhysicsJoint_Find(id)->dampingRatio = dampingRatio;
    return id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                                       float frequency, float dampingRatio, bool collide) {
    if (!CanJoin(this, a, b)) return -1;
    WakeBoth(a, b);
    b2WeldJointDef d;
    d.Initialize(a->body, b->body, {x * m_scale, y * m_scale});
    // Turns degrees into radians and flips the sign: 90 becomes about -1.571. It replaces the
    // angle between the bodies that Initialize has just stored.
    d.referenceAngle = referenceDegrees * -kPhysicsPi / 180.0f;
    b2AngularStiffness(d.stiffness, d.damping, frequency, dampingRatio, a->body, b->body);
    d.collideConnected = collide;
    const int32_t id = CreateJoint(d, kJointWeld, a, b);
    PhysicsJoint_Find(id)->frequency = frequency;
    PhysicsJoint_Find(id)->dampingRatio = dampingRatio;
    return id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
    // The negated tests refuse NaN as well as negative values, on which the library would assert.
    if (!CanJoin(this, a, b) || !(maxForce >= 0.0f) || !(maxTorque >= 0.0f)) return -1;
    WakeBoth(a, b);
    b2FrictionJointDef d;
    d.Initialize(a->body, b->body, {x * m_scale, y * m_scale});
    d.maxForce = maxForce;
    d.maxTorque = maxTorque;
    d.collideConnected = collide;
    return CreateJoint(d, kJointFriction, a, b);
}

// Over two revolute or prismatic joints of this world, joining the dynamic bodies they move.
int32_t CPhysicsWorld::CreateGearJoint(CPhysicsJoint* joint1, CPhysicsJoint* joint2, float ratio) {
    // Also the guard for the casts inside the library, which treats a joint that is not revolute
    // as prismatic.
    const auto geared = [this](const CPhysicsJoint* j) {
        return j != nullptr && j->world == this && (j->kind == kJointRevolute || j->kind == kJointPrismatic);
    };
    if (!geared(joint1) || !geared(joint2) || !std::isfinite(ratio)) return -1;
    b2GearJointDef d;
    // The library gears the second body of each joint, so these must be the same bodies it will
    // pick itself. Passing one joint twice gives the same body twice and is refused below.
    d.bodyA = joint1->joint->GetBodyB();
    d.bodyB = joint2->joint->GetBodyB();
    // Bodies the gear moves must be dynamic: over a static one the library's solver would reach
    // bodies outside the island it steps.
    if (d.bodyA == d.bodyB || d.bodyA->GetType() != b2_dynamicBody || d.bodyB->GetType() != b2_dynamicBody) return -1;
    d.joint1 = joint1->joint;
    d.joint2 = joint2->joint;
    d.ratio = ratio;
    // The two geared bodies do not collide with each other because of this joint; the gear creator
    // offers no choice, unlike the others.
    d.collideConnected = false;
    return CreateJoint(d, kJointGear, nullptr, nullptr);
}

// --- Values -----------------------------------------------------------------------------------------

void CPhysicsJoint::EnableMotor(bool on) {
    // Kinds without a motor fall to the default, where nothing is changed and no body is woken.
    switch (kind) {
    case kJointRevolute:
        WakeBodies(joint);
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
        break;
    case kJointPrismatic:
        WakeBodies(joint);
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
        break;
    case kJointWheel:
        WakeBodies(joint);
        static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
        break;
    default:
        break;
    }
}

double CPhysicsJoint::GetValue(int32_t value) const {
    // Lengths and positions are read at the current room's world scale and the reaction force and
    // torque at its update speed; the motor torque and force at the joint's own world's. A joint
    // read while the current room has no world reads at its own world's.
    const CPhysicsWorld* current = Physics_RoomWorld(Run_CurrentRoom);
    const CPhysicsWorld* room = current != nullptr ? current : world;
    const float scale = room->Scale();
    const float roomStep = 1.0f / static_cast<float>(room->UpdateSpeed());
    const float step = 1.0f / static_cast<float>(world->UpdateSpeed());
    // Each pointer is set only when the kind matches, so the cases below can test it instead of
    // the kind. A value the joint's kind does not have reads as 0.
    auto* revolute = kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = kind == kJointWheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* distance = kind == kJointDistance || kind == kJointRope ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* pulley = kind == kJointPulley ? static_cast<b2PulleyJoint*>(joint) : nullptr;
    auto* friction = kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    switch (value) {
    case kJointAnchor1X: return joint->GetAnchorA().x / scale;
    case kJointAnchor1Y: return joint->GetAnchorA().y / scale;
    case kJointAnchor2X: return joint->GetAnchorB().x / scale;
    case kJointAnchor2Y: return joint->GetAnchorB().y / scale;
    // The inverse time step given is 1 / update speed, as games have always read it.
    case kJointReactionForceX: return joint->GetReactionForce(roomStep).x;
    case kJointReactionForceY: return joint->GetReactionForce(roomStep).y;
    case kJointReactionTorque: return joint->GetReactionTorque(roomStep);
    case kJointMotorSpeed:
        return revolute ? revolute->GetMotorSpeed() : prismatic ? prismatic->GetMotorSpeed() : wheel ? wheel->GetMotorSpeed() : 0.0;
    case kJointAngle:
        // For a weld this is the fixed reference angle set at creation, not the bodies' present
        // angle to each other.
        return revolute ? revolute->GetJointAngle()
                        : kind == kJointWeld ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle() : 0.0;
    case kJointMotorTorque:
        return revolute ? revolute->GetMotorTorque(step) : wheel ? wheel->GetMotorTorque(step) : 0.0;
    case kJointMaxMotorTorque:
        return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0.0;
    case kJointTranslation:
        return prismatic ? prismatic->GetJointTranslation() / scale : wheel ? wheel->GetJointTranslation() / scale : 0.0;
    case kJointSpeed:
        return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointLinearSpeed() : 0.0;
    case kJointMotorForce: return prismatic ? prismatic->GetMotorForce(step) : 0.0;
    case kJointMaxMotorForce: return prismatic ? prismatic->GetMaxMotorForce() : 0.0;
    case kJointLength1:
        // For a distance joint this is the rest length it is set to; for a pulley it is the length
        // measured now on the first side. A rope shares the distance pointer but reads 0 here, and
        // gives its length under kJointMaxLength.
        return kind == kJointDistance ? distance->GetLength() / scale : pulley ? pulley->GetCurrentLengthA() / scale : 0.0;
    case kJointLength2: return pulley ? pulley->GetCurrentLengthB() / scale : 0.0;
    // Comes from the record, since the library joint holds only the stiffness and damping made
    // from it.
    case kJointDampingRatio: return HasSpring(kind) ? dampingRatio : 0.0;
    case kJointFrequency: return HasSpring(kind) ? frequency : 0.0;
    // Converted from the library's radians, the reverse of what SetValue does: a limit written as
    // 90 is held as about 1.571 and reads as about 90.
    case kJointLowerAngleLimit: return revolute ? revolute->GetLowerLimit() * kDegrees : 0.0;
    case kJointUpperAngleLimit: return revolute ? revolute->GetUpperLimit() * kDegrees : 0.0;
    case kJointAngleLimits: return revolute ? (revolute->IsLimitEnabled() ? 1.0 : 0.0) : 0.0;
    case kJointMaxLength: return kind == kJointRope ? distance->GetMaxLength() / scale : 0.0;
    case kJointMaxTorque: return friction ? friction->GetMaxTorque() : 0.0;
    case kJointMaxForce: return friction ? friction->GetMaxForce() : 0.0;
    default: return 0.0;
    }
}

// Writes the library would assert on with a negative friction force or torque are ignored. Angle
// limits are written as given, crossed ones too (the library asserts, and holds the joint between
// both limits: bounded, never lost).
void CPhysicsJoint::SetValue(int32_t value, double x) {
    const auto v = static_cast<float>(x);
    auto* revolute = kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* friction = kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    // Cleared whenever the kind does not have the value or the value is refused, so that an
    // ignored write leaves sleeping bodies asleep.
    bool written = true;
    switch (value) {
    case kJointMotorSpeed:
        if (revolute) revolute->SetMotorSpeed(v);
        else if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(v);
        else if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(v);
        else written = false;
        break;
    case kJointMaxMotorTorque:
        if (revolute) revolute->SetMaxMotorTorque(v);
        else if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(v);
        else written = false;
        break;
    case kJointMaxMotorForce:
        if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(v);
        else written = false;
        break;
    case kJointLength1:
        written = kind == kJointDistance;
        if (written) {
            auto* distance = static_cast<b2DistanceJoint*>(joint);
            distance->SetLength(v);
            // A rigid joint is held by its limits, so a new rest length alone would not move it.
            // This brings the limits to the new length, or keeps them open when the joint has a
            // spring.
            ApplyDistanceSpring(distance, frequency, dampingRatio);
        }
        break;
    case kJointDampingRatio:
    case kJointFrequency:
        // The new value is stored first because ApplySpring reads both values from the record.
        // Setting a distance joint's frequency to 0 makes it rigid again at its rest length.
        written = HasSpring(kind);
        if (written) {
            (value == kJointFrequency ? frequency : dampingRatio) = v;
            ApplySpring(*this);
        }
        break;
    case kJointLowerAngleLimit:
    case kJointUpperAngleLimit: {
        written = revolute != nullptr;
        if (!written) break;
        const float angle = v * kPhysicsPi / 180.0f;
        // The library takes both limits in one call, so the one not being written is read back
        // from the joint and passed along unchanged.
        const float lower = value == kJointLowerAngleLimit ? angle : revolute->GetLowerLimit();
        const float upper = value == kJointUpperAngleLimit ? angle : revolute->GetUpperLimit();
        revolute->SetLimits(lower, upper);
        break;
    }
    case kJointAngleLimits:
        written = revolute != nullptr;
        if (written) revolute->EnableLimit(x > 0.5);
        break;
    case kJointMaxLength:
        written = kind == kJointRope;
        if (written) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(v);
        break;
    case kJointMaxTorque:
        // The comparison is false for NaN, so that is ignored along with negative values.
        written = friction != nullptr && v >= 0.0f;
        if (written) friction->SetMaxTorque(v);
        break;
    case kJointMaxForce:
        written = friction != nullptr && v >= 0.0f;
        if (written) friction->SetMaxForce(v);
        break;
    default:
        written = false;
        break;
    }
    // The library does not solve sleeping bodies, so without this a new value would have no effect
    // until something else woke them.
    if (written) WakeBodies(joint);
}
