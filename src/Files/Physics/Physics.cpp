/*
 * Turns fixture descriptions into rigid bodies with mass, position and velocity, and ties those
 * bodies to instances. A fixture is made in a table under an id, given a shape, then passed to a
 * world's CreateBody, which works out its mass, places the body and stores it in the world's list.
 * The instance holds only a borrowed pointer, so destroying a body or its world clears that
 * pointer first. Bodies keep metres and radians; instance positions and offsets are scaled on the
 * way in.
 */
#include "Files/Physics/Physics.h"

#include <cmath>
#include <map>

#include "Files/Room/Room.h"
#include "Files/Variable/Instance.h"

namespace {

constexpr float kPi = 3.1415927f;

float Dot(PhysicsVec a, PhysicsVec b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies clockwise from a on screen (y down): (1, 0) and (0, 1) give 1.
float Cross(PhysicsVec a, PhysicsVec b) { return a.x * b.y - a.y * b.x; }
PhysicsVec Sub(PhysicsVec a, PhysicsVec b) { return {a.x - b.x, a.y - b.y}; }

std::map<int32_t, std::unique_ptr<CPhysicsFixture>> s_fixtures;
// Raised before use, so the first id is 1; freed ids are not handed out again.
int32_t s_lastFixtureId = 0;

}  // namespace

// --- Body -------------------------------------------------------------------------------------------

void PhysicsBody::SetType(int32_t type) {
    if (m_type == type) return;
    m_type = type;
    // Mass depends on the type, so it is worked out again from the stored shape values.
    ResetMassData();
    if (m_type == kBodyStatic) {
        m_linearVelocity = {};
        m_angularVelocity = 0.0f;
    }
    SetAwake(true);
}

// Does not wake the body; the CPhysicsObject setters do that themselves.
void PhysicsBody::SetTransform(PhysicsVec position, float angle) {
    m_position = position;
    m_angle = angle;
}

void PhysicsBody::SetLinearVelocity(PhysicsVec v) {
    if (m_type == kBodyStatic) return;
    // A zero velocity leaves a sleeping body asleep.
    if (Dot(v, v) > 0.0f) SetAwake(true);
    m_linearVelocity = v;
}

void PhysicsBody::SetAngularVelocity(float w) {
    if (m_type == kBodyStatic) return;
    if (w * w > 0.0f) SetAwake(true);
    m_angularVelocity = w;
}

// Static bodies wake too: the flag is what phy_sleeping shows, whatever the type.
void PhysicsBody::SetAwake(bool awake) {
    SetFlag(kBodyFlagAwake, awake);
    if (!awake) {
        m_linearVelocity = {};
        m_angularVelocity = 0.0f;
    }
}

void PhysicsBody::SetFixedRotation(bool on) {
    if (IsFixedRotation() == on) return;
    SetFlag(kBodyFlagFixedRotation, on);
    m_angularVelocity = 0.0f;
    // Inertia drops to 0 while rotation is fixed and comes back from the shape when it is freed.
    ResetMassData();
}

// Parallel axis rule, giving inertia about the body origin: mass 2, centre (3, 0) and 1 about the
// centre give 1 + 2 x 9 = 19.
float PhysicsBody::GetInertia() const { return m_inertiaAboutCenter + m_mass * Dot(m_localCenter, m_localCenter); }

PhysicsVec PhysicsBody::GetWorldCenter() const {
    const float c = std::cos(m_angle), s = std::sin(m_angle);
    return {m_position.x + c * m_localCenter.x - s * m_localCenter.y,
            m_position.y + s * m_localCenter.x + c * m_localCenter.y};
}

// Keeps the shape's own values apart from the effective ones, so that a later change of type or
// rotation can rebuild the mass without the fixture.
void PhysicsBody::SetShapeMass(float mass, PhysicsVec center, float inertiaAboutOrigin) {
    m_shapeMass = mass;
    m_shapeCenter = center;
    m_shapeInertia = inertiaAboutOrigin;
    ResetMassData();
}

// Only dynamic bodies have mass; one whose shape has none still weighs 1 so that it can move.
void PhysicsBody::ResetMassData() {
    m_mass = 0.0f;
    m_inertiaAboutCenter = 0.0f;
    m_localCenter = {};
    if (m_type != kBodyDynamic) return;
    float inertia = 0.0f;
    if (m_shapeMass > 0.0f) {
        m_mass = m_shapeMass;
        m_localCenter = m_shapeCenter;
        inertia = m_shapeInertia;
    } else {
        m_mass = 1.0f;
    }
    // The shape's inertia is about the origin and is moved to the centre of mass here; GetInertia
    // adds the same term back.
    if (inertia > 0.0f && !IsFixedRotation()) m_inertiaAboutCenter = inertia - m_mass * Dot(m_localCenter, m_localCenter);
}

// --- Fixtures -----------------------------------------------------------------------------------------

void CPhysicsFixture::SetCircle(float r) {
    shape = kShapeCircle;
    radius = r;
    points.clear();
}

void CPhysicsFixture::SetPolygon() {
    shape = kShapePolygon;
    points.clear();
}

void CPhysicsFixture::AddPoint(float x, float y) {
    if (shape == kShapePolygon) points.push_back({x, y});
}

// The circle is centred on the body origin; a polygon is cut into triangles from its first point.
void CPhysicsFixture::ComputeMass(float* mass, PhysicsVec* center, float* inertia) const {
    *mass = 0.0f;
    *center = {};
    *inertia = 0.0f;
    if (shape == kShapeCircle) {
        *mass = density * kPi * radius * radius;
        *inertia = *mass * (0.5f * radius * radius);
        return;
    }
    if (shape != kShapePolygon || points.size() < 3) return;
    const PhysicsVec s = points[0];
    // Worked example: (0, 0), (2, 0), (2, 2), (0, 2) at density 3 make two triangles of area 2, so
    // mass 12, centre (1, 1) and inertia 32 about the origin.
    constexpr float kInv3 = 1.0f / 3.0f;
    float area = 0.0f, I = 0.0f;
    PhysicsVec c;
    // The first and last rounds have a zero edge and add nothing. Area is signed: points clockwise
    // on screen count as positive.
    for (size_t i = 0; i < points.size(); ++i) {
        const PhysicsVec e1 = Sub(points[i], s);
        const PhysicsVec e2 = Sub(points[(i + 1) % points.size()], s);
        const float d = Cross(e1, e2);
        const float triangleArea = 0.5f * d;
        area += triangleArea;
        c.x += triangleArea * kInv3 * (e1.x + e2.x);
        c.y += triangleArea * kInv3 * (e1.y + e2.y);
        const float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.25f * kInv3 * d) * (intx2 + inty2);
    }
    // Points on one line enclose nothing; leaving here avoids dividing by zero and keeps all three
    // results 0.
    if (area == 0.0f) return;
    *mass = density * area;
    c = {c.x / area, c.y / area};
    *center = {c.x + s.x, c.y + s.y};
    *inertia = density * I + *mass * (Dot(*center, *center) - Dot(c, c));
}

CPhysicsFixture* Physics_CreateFixture() {
    auto fixture = std::make_unique<CPhysicsFixture>();
    fixture->id = ++s_lastFixtureId;
    // Taken before the move empties the owner; it stays valid until the fixture is freed.
    CPhysicsFixture* made = fixture.get();
    s_fixtures[made->id] = std::move(fixture);
    return made;
}

CPhysicsFixture* Physics_FindFixture(int32_t id) {
    const auto found = s_fixtures.find(id);
    return found != s_fixtures.end() ? found->second.get() : nullptr;
}

bool Physics_FreeFixture(int32_t id) { return s_fixtures.erase(id) != 0; }
int32_t Physics_FixtureCount() { return static_cast<int32_t>(s_fixtures.size()); }

// --- Physics objects -----------------------------------------------------------------------------------

void CPhysicsObject::SetPosition(float x, float y) {
    body->SetTransform({x, y}, body->GetAngle());
    body->SetAwake(true);
}

// Only converts the unit: the sign is kept, whereas CreateBody negates image_angle.
void CPhysicsObject::SetAngle(float degrees) {
    body->SetTransform(body->GetPosition(), degrees * kPi / 180.0f);
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    body->SetAngularVelocity(degreesPerSecond * kPi / 180.0f);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    // The body ignores velocities while static, so the type has to change first.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == kBodyStatic) body->SetType(kBodyKinematic);
    body->SetLinearVelocity({vx, vy});
    body->SetAwake(true);
}

// --- World ----------------------------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale) : pixelToMetres(scale) {}

// Instances outlive the room's world only by id: one still bound forgets its body.
CPhysicsWorld::~CPhysicsWorld() {
    for (Bound& bound : m_objects)
        if (CInstance* instance = Instance_FindById(bound.object->instanceId))
            if (instance->i_physicsobject == bound.object.get()) instance->i_physicsobject = nullptr;
}

CPhysicsObject* CPhysicsWorld::CreateBody(const CPhysicsFixture& fixture, CInstance* instance, float offsetX,
                                          float offsetY) {
    if (instance == nullptr) return nullptr;
    // The old body may belong to another world, so it is removed through its own.
    if (CPhysicsObject* old = Physics_ObjectOf(instance)) old->world->DestroyBody(old);

    // Image angles run counter-clockwise in degrees, body angles the other way in radians: 90
    // becomes about -1.571.
    const float a = instance->i_imageangle * -kPi / 180.0f;
    PhysicsVec turned;
    if (offsetX != 0.0f || offsetY != 0.0f)
        turned = {offsetX * std::cos(a) - offsetY * std::sin(a), offsetX * std::sin(a) + offsetY * std::cos(a)};

    auto body = std::make_unique<PhysicsBody>();
    float mass, inertia;
    PhysicsVec center;
    fixture.ComputeMass(&mass, &center, &inertia);
    body->SetShapeMass(mass, center, inertia);
    // Positive density wins over the kinematic flag, which counts only for a body without density.
    body->SetType(fixture.density > 0.0f ? kBodyDynamic : (fixture.kinematic ? kBodyKinematic : kBodyStatic));
    body->SetLinearDamping(fixture.linearDamping);
    body->SetAngularDamping(fixture.angularDamping);
    // The offset is turned with the body and taken off before scaling: instance (100, 100), offset
    // (10, 0), image angle 90 and scale 0.1 put the body at (10, 11).
    body->SetTransform({(instance->i_x - turned.x) * pixelToMetres, (instance->i_y - turned.y) * pixelToMetres}, a);
    // Must follow SetType, which wakes the body whenever it changes the type.
    body->SetAwake(fixture.awake);

    auto object = std::make_unique<CPhysicsObject>();
    object->body = body.get();
    object->world = this;
    object->instanceId = instance->i_id;
    object->offsetX = offsetX;
    object->offsetY = offsetY;
    // Starting the previous position at the current one means a new body shows no movement.
    object->xPrevious = body->GetPosition().x;
    object->yPrevious = body->GetPosition().y;
    CPhysicsObject* made = object.get();
    m_objects.push_back(Bound{std::move(object), std::move(body)});
    instance->i_physicsobject = made;
    return made;
}

// Does nothing for an object of another world. The object is gone on return, so callers must drop
// their pointers.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if (it->object.get() != object) continue;
        if (CInstance* instance = Instance_FindById(object->instanceId))
            if (instance->i_physicsobject == object) instance->i_physicsobject = nullptr;
        m_objects.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        return;
    }
}

// Compares addresses without reading through the pointer, so it may be asked about an object
// already destroyed.
bool CPhysicsWorld::Owns(const CPhysicsObject* object) const {
    for (const Bound& bound : m_objects)
        if (bound.object.get() == object) return true;
    return false;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance*) const { return 0; }
bool CPhysicsWorld::GetCollisionPoint(const CInstance*, int32_t, float*, float*) const { return false; }
bool CPhysicsWorld::GetCollisionNormal(const CInstance*, int32_t, float*, float*) const { return false; }

// --- Rooms and instances ----------------------------------------------------------------------------

CPhysicsWorld* Physics_RoomWorld(const CRoom* room) {
    return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}

CPhysicsWorld* Physics_CreateRoomWorld(CRoom* room, float pixelToMetres) {
    if (room == nullptr) return nullptr;
    // The old world goes first, so its instances forget their bodies before the room's pointer is
    // replaced.
    Physics_FreeRoomWorld(room);
    auto* world = new CPhysicsWorld(pixelToMetres);
    room->physicsWorld = world;
    return world;
}

void Physics_FreeRoomWorld(CRoom* room) {
    if (room == nullptr) return;
    delete static_cast<CPhysicsWorld*>(room->physicsWorld);
    // With the pointer cleared, a second call deletes null, which does nothing.
    room->physicsWorld = nullptr;
}

CPhysicsObject* Physics_ObjectOf(const CInstance* instance) {
    return instance != nullptr ? static_cast<CPhysicsObject*>(instance->i_physicsobject) : nullptr;
}
