// Fixture definitions and their table, the shape checks the library needs, and the body wrapper's
// operations.
#include <cmath>
#include <map>

#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Room/Room.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"

// Shapes are held to the library's polygon size without its headers (the package writer reads it too).
static_assert(kPolygonMaxPoints == b2_maxPolygonVertices);

namespace {

// The table owns the definitions. Create and find hand out bare pointers, which stay good until
// their id is erased, however many other entries come and go.
std::map<int32_t, std::unique_ptr<CPhysicsFixture>> s_fixtures;
// Raised before use, so the first id is 1, and a deleted id is not handed out again: a stale one
// finds nothing.
int32_t s_lastFixtureId = 0;

}  // namespace

// --- Shape checks -----------------------------------------------------------------------------------

// The library's polygon set-up, in checks: weld points closer than half the linear slop, wrap the
// hull from the rightmost point, then ask for edges and area above its epsilon. A point that is not
// finite is refused first: the library's weld keeps a NaN that ours would drop, and its hull then
// need not close before it writes past its eight places.
bool Physics_PolygonIsSound(const b2Vec2* points, int32_t count) {
    // The upper limit also protects the two local arrays below, which have exactly that many
    // places.
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    constexpr float kWeld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32_t i = 0; i < count; ++i) {
        bool unique = true;
        // A point is measured against those already kept, so of two close points the earlier one
        // survives.
        for (int32_t j = 0; j < n && unique; ++j) unique = b2DistanceSquared(points[i], ps[j]) >= kWeld;
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return false;
    int32_t i0 = 0;
    // The rightmost point, the lower one on a tie, is sure to be a hull corner, so the wrap can
    // end when it comes back to it.
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    for (int32_t ih = i0;;) {
        // Tested before the write: a wrap that does not come back to its start is refused instead
        // of running past the array.
        if (m == b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            // The candidate starts at 0, which may be the current corner itself. An edge of no
            // length cannot be compared, so the next point replaces it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts the new point clockwise of the candidate edge, so it
            // takes over and the hull runs anti-clockwise. On a straight line the farther point
            // wins: from (0,0), candidate (1,0) gives way to (2,0), which drops the middle point.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    // Points on one line pass the weld but wrap to two corners: (0,0), (1,0), (2,0) leaves just
    // the two ends.
    if (m < 3) return false;
    float area = 0.0f;
    const b2Vec2 s = ps[hull[0]];
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 e = ps[hull[(i + 1) % m]] - ps[hull[i]];
        if (e.LengthSquared() <= b2_epsilon * b2_epsilon) return false;
        // Sums a fan of triangles about the first corner. A unit square gives 0, 0.5, 0.5 and 0,
        // the first and last being flat because they include that corner twice.
        area += 0.5f * b2Cross(ps[hull[i]] - s, ps[hull[(i + 1) % m]] - s);
    }
    return area > b2_epsilon;
}

// A loop needs three points and an open chain two. Neighbours in the list must lie more than the
// linear slop apart, compared as squares to spare the root.
bool Physics_ChainIsSound(const b2Vec2* points, int32_t count, bool loop) {
    if (count < (loop ? 3 : 2)) return false;
    for (int32_t i = 1; i < count; ++i)
        if (b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
    return true;
}

// --- Definitions ------------------------------------------------------------------------------------

CPhysicsFixture::CPhysicsFixture() : m_definition(std::make_unique<b2FixtureDef>()) {
    b2FixtureDef& d = *m_definition;
    d.friction = 0.2f;
    d.restitution = 0.0f;
    d.density = 0.0f;
    d.isSensor = false;
    // The user data holds a packed filter value, not an address, so it must not be dereferenced.
    // Of the library's own filter just the group is set here.
    d.userData.pointer = Physics_PackFilter(1, 0xFFFF);
    d.filter.groupIndex = 0;
}

// The library's definition does not own its shape, so destroying the definition alone would leak
// it.
CPhysicsFixture::~CPhysicsFixture() { FreeShape(); }

// Each shape setter calls this first, so a definition holds one shape at a time and no points from
// the last one. With no shape set, the delete does nothing.
void CPhysicsFixture::FreeShape() {
    delete m_definition->shape;
    m_definition->shape = nullptr;
    points.clear();
    pointCapacity = 0;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    FreeShape();
    auto* box = new b2PolygonShape();
    box->SetAsBox(halfWidth, halfHeight);
    m_definition->shape = box;
}

void CPhysicsFixture::SetCircleShape(float radius) {
    FreeShape();
    auto* circle = new b2CircleShape();
    circle->m_radius = radius;
    m_definition->shape = circle;
}

// An edge is complete at once. Its two ends are also kept in the point list, which AddPoint will
// not extend for this type.
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    FreeShape();
    auto* edge = new b2EdgeShape();
    edge->SetTwoSided({x1, y1}, {x2, y2});
    m_definition->shape = edge;
    points = {{x1, y1}, {x2, y2}};
    pointCapacity = 2;
}

// The library shape stays empty here; corners gather in the point list through AddPoint.
void CPhysicsFixture::SetPolygonShape() {
    FreeShape();
    m_definition->shape = new b2PolygonShape();
    pointCapacity = kPolygonMaxPoints;
    points.reserve(kPolygonMaxPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
    FreeShape();
    m_definition->shape = new b2ChainShape();
    chainLoop = loop;
    pointCapacity = 8;
    points.reserve(8);
}

// The cast relies on the kShape constants having the library's own type numbers.
int32_t CPhysicsFixture::ShapeType() const {
    return m_definition->shape != nullptr ? static_cast<int32_t>(m_definition->shape->GetType()) : kShapeNone;
}

// For a polygon, false has two meanings: the list was full and nothing was added, or the point was
// added and the outline so far fails the convexity check.
bool CPhysicsFixture::AddPoint(float x, float y) {
    switch (ShapeType()) {
    case kShapePolygon:
        if (static_cast<int32_t>(points.size()) >= kPolygonMaxPoints) return false;
        points.push_back({x, y});
        return CheckConvex();
    case kShapeChain:
        if (static_cast<int32_t>(points.size()) == pointCapacity) {
            // Grows by half in whole numbers: 8, 12, 18, 27. Starting from 8 matters, since a
            // capacity of 1 would stay at 1.
            pointCapacity = pointCapacity * 3 / 2;
            points.reserve(static_cast<size_t>(pointCapacity));
        }
        points.push_back({x, y});
        return true;
    default:
        return false;
    }
}

// Reports a bad outline to the script but leaves the points as they are.
bool CPhysicsFixture::CheckConvex() const {
    if (Physics_PolygonIsConvexClockwise(points.data(), points.size())) return true;
    ScriptError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
    return false;
}

// These setters change the definition alone. The library copies the values when it makes a
// fixture, so fixtures already made keep theirs.
void CPhysicsFixture::SetDensity(float density) { m_definition->density = density; }
void CPhysicsFixture::SetFriction(float friction) { m_definition->friction = friction; }
void CPhysicsFixture::SetRestitution(float restitution) { m_definition->restitution = restitution; }
void CPhysicsFixture::SetSensor(bool sensor) { m_definition->isSensor = sensor; }
// The library keeps the group in 16 bits, so larger values wrap: 40000 becomes -25536.
void CPhysicsFixture::SetCollisionGroup(int32_t group) { m_definition->filter.groupIndex = static_cast<int16>(group); }
float CPhysicsFixture::Density() const { return m_definition->density; }

CPhysicsFixture* PhysicsFixture_Create() {
    auto fixture = std::make_unique<CPhysicsFixture>();
    fixture->id = ++s_lastFixtureId;
    // Taken before the move, which leaves the local pointer null. The caller borrows the result;
    // the table owns it.
    CPhysicsFixture* made = fixture.get();
    s_fixtures[made->id] = std::move(fixture);
    return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    const auto found = s_fixtures.find(id);
    return found != s_fixtures.end() ? found->second.get() : nullptr;
}

// Erasing the entry also frees its shape, and pointers got earlier for this id dangle. An unknown
// id gives false.
bool PhysicsFixture_Delete(int32_t id) { return s_fixtures.erase(id) != 0; }
int32_t PhysicsFixture_Count() { return static_cast<int32_t>(s_fixtures.size()); }

// --- Body operations --------------------------------------------------------------------------------

namespace {
// Gates every push below, so a static or kinematic body is neither moved nor woken by one.
bool Dynamic(const b2Body* body) { return body->GetType() == b2_dynamicBody; }
}  // namespace

// The last argument wakes a sleeping body, which would otherwise ignore the force.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (Dynamic(body)) body->ApplyForce({fx, fy}, {px, py}, true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (Dynamic(body)) body->ApplyLinearImpulse({ix, iy}, {px, py}, true);
}

// The force is turned with the body, while the point is turned and shifted. For a body at (10,0)
// turned by 90 degrees, force (1,0) at (1,0) becomes (0,1) at (10,1).
void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    const b2Vec2 f = body->GetWorldVector({fx, fy});
    const b2Vec2 p = body->GetWorldPoint({px, py});
    ApplyForce(p.x, p.y, f.x, f.y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    const b2Vec2 i = body->GetWorldVector({ix, iy});
    const b2Vec2 p = body->GetWorldPoint({px, py});
    ApplyImpulse(p.x, p.y, i.x, i.y);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (Dynamic(body)) body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (Dynamic(body)) body->ApplyTorque(torque, true);
}

bool CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
    const float m = mass > 0.0f ? mass : 1.0f;  // the library's own floor
    // The library takes inertia about the body's origin, shifts it to the centre of mass and
    // asserts that the rest is positive. The same sum is done here before the body is touched:
    // mass 2, centre (1,0) and inertia 2 leave 0 and are refused, while inertia 3 leaves 1.
    if (inertia > 0.0f && !body->IsFixedRotation() && inertia - m * (cx * cx + cy * cy) <= 0.0f) return false;
    b2MassData data;
    data.mass = mass;
    data.center = {cx, cy};
    data.I = inertia;
    body->SetMassData(&data);
    return true;
}

void CPhysicsObject::SetPosition(float x, float y) {
    body->SetTransform({x, y}, body->GetAngle());
    Physics_WakeBody(body);
}

void CPhysicsObject::SetAngle(float degrees) {
    body->SetTransform(body->GetPosition(), degrees * kPhysicsPi / 180.0f);
    Physics_WakeBody(body);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    body->SetAngularVelocity(degreesPerSecond * kPhysicsPi / 180.0f);
    Physics_WakeBody(body);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    // The library ignores a velocity on a static body, so the type must change before the velocity
    // is set. A zero velocity leaves the body static.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    body->SetLinearVelocity({vx, vy});
    Physics_WakeBody(body);
}

// The library's call has no effect on a static body, so the wake is also noted in the wrapper's
// own flag, which Physics_BodyAwake reads.
void Physics_WakeBody(b2Body* body) {
    body->SetAwake(true);
    Physics_NoteStaticWake(body);
}

void Physics_NoteStaticWake(const b2Body* body) {
    if (body == nullptr || body->GetType() != b2_staticBody) return;
    // The instance's object must still hold this very body; otherwise the flag would land on a
    // different one.
    if (CPhysicsObject* object = Physics_ObjectOf(Physics_BodyInstance(body)); object != nullptr && object->body == body)
        object->staticAwake = true;
}

bool Physics_BodyAwake(const CPhysicsObject& object) {
    return object.body->GetType() == b2_staticBody ? object.staticAwake : object.body->IsAwake();
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
    const auto found = fixtures.find(id);
    return found != fixtures.end() ? found->second : nullptr;
}

// The three getters answer 0 for an unknown id, which cannot be told from a real 0.
float CPhysicsObject::GetDensity(int32_t id) const {
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFriction(int32_t id) const {
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetRestitution(int32_t id) const {
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t id, float value) {
    b2Fixture* f = FindFixture(id);
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (f == nullptr || !(value >= 0.0f) || !std::isfinite(value)) return;
    f->SetDensity(value);
    // A new density does not reach the body's mass until this call, which also replaces values
    // given through SetMassData.
    body->ResetMassData();
}
void CPhysicsObject::SetFriction(int32_t id, float value) {
    if (b2Fixture* f = FindFixture(id)) f->SetFriction(value);
}
void CPhysicsObject::SetRestitution(int32_t id, float value) {
    if (b2Fixture* f = FindFixture(id)) f->SetRestitution(value);
}

// An id is used up on every call, but recorded just when the fixture is on this body. Otherwise
// the returned id finds nothing.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
    const int32_t id = nextFixtureId++;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (f == fixture) fixtures[id] = fixture;
    return id;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    b2Fixture* f = FindFixture(id);
    if (f == nullptr) return false;
    // Waiting contacts must let go of the fixture while its pointer is still valid, since the next
    // call frees it.
    world->RemoveFixtureContacts(f);
    body->DestroyFixture(f);
    fixtures.erase(id);
    return true;
}
