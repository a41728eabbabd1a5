// The room's world: creation and teardown, the frame's step, bodies and instances kept in step,
// collision categories, binding fixtures, and the dispatch of collision events.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Services/Profiler.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"

namespace {

// Runs a room's Box2D world and keeps bodies and instances in agreement. Update moves path-driven
// bodies, saves positions, steps in slices of a frame, copies the bodies back to their instances
// and only then performs the collision events that the listener stacked up during the steps.
// BindFixture makes an instance's body at its first fixture and adds later ones to it, giving each
// fixture the category bits that the contact filter tests. Bodies live in room units times
// m_scale, with angles in radians of the opposite sign to image angles.
constexpr float kDegreesPerRadian = -180.0f / kPhysicsPi;

// The instance's position less the offset turned by the angle (radians).
b2Vec2 Turned(float ox, float oy, float a) {
    // With no offset there is nothing to turn, so the sine and cosine are skipped. Otherwise (10,
    // 0) turned by pi/2 gives (0, 10).
    if (ox == 0.0f && oy == 0.0f) return {0.0f, 0.0f};
    return {ox * std::cos(a) - oy * std::sin(a), ox * std::sin(a) + oy * std::cos(a)};
}

// The format must hold exactly one %s, which receives the object's name; longer text is cut to the
// buffer.
void ReportForObject(const char* format, const CInstance* instance, bool fatal) {
    char text[kErrorMessageBytes];
    std::snprintf(text, sizeof text, format, Object_GetName(instance->i_objindex));
    ErrorReport(text, fatal);
}

// Closing the zone in the destructor covers the early returns of Update as well.
struct ProfilerZone {
    ProfilerZone() { CProfiler_BeginZone(kZoneInternal, kZonePhysicsWorldUpdate); }
    ~ProfilerZone() { CProfiler_EndZone(); }
};

}  // namespace

// --- Filter and listener --------------------------------------------------------------------------

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    // A shared non-zero group decides alone: positive always collides, negative never does,
    // whatever the categories say.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    // Both sides must accept each other. With bit 1 and mask 2 against bit 2 and mask 0, the first
    // accepts the second but is refused, so they pass through.
    return (Physics_FixtureMask(a) & Physics_FixtureCategory(b)) != 0 &&
           (Physics_FixtureCategory(a) & Physics_FixtureMask(b)) != 0;
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // A touch wakes both bodies, static ones included.
    Physics_NoteStaticWake(contact->GetFixtureA()->GetBody());
    Physics_NoteStaticWake(contact->GetFixtureB()->GetBody());
    // Box2D calls PostSolve for solid contacts only, so a touch involving a sensor has to be
    // recorded here.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
}

// Runs after each solve, so a pair that stays in contact is pushed again in later sub-steps; a
// sleeping pair is not solved and pushes nothing.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->PushContact(contact); }

// --- Creation and teardown --------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_contacts(std::make_unique<CPhysicsContactStack>()),
      m_current(std::make_unique<CPhysicsContact>()),
      m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      m_debugRender(std::make_unique<CPhysicsDebugRender>(this)),
      m_listener(std::make_unique<CRunnerContactListener>(this)),
      m_filter(std::make_unique<CRunnerContactFilter>()),
      m_updateSpeed(updateSpeed),
      m_scale(scale),
      m_particles(std::make_unique<CPhysicsParticleSystem>()),
      m_pendingGroup(std::make_unique<PhysicsParticleGroupDefinition>()) {
    // A group the system destroys by itself leaves its slot free.
    m_particles->onGroupDestroyed = [this](CPhysicsParticleGroup* group) {
        // The slot is emptied rather than erased, so the other groups keep their positions in
        // m_groups.
        for (CPhysicsParticleGroup*& slot : m_groups)
            if (slot == group) slot = nullptr;
    };
    // Forces last the whole frame, over all its sub-steps: they are cleared after the last.
    m_world->SetAutoClearForces(false);
    // The library keeps bare pointers to the listener, filter and debug renderer, so these must
    // stay alive for as long as m_world does.
    m_world->SetContactListener(m_listener.get());
    m_world->SetContactFilter(m_filter.get());
    m_world->SetDebugDraw(m_debugRender.get());
}

std::unique_ptr<CPhysicsWorld> CPhysicsWorld::CopyFrom(const CPhysicsWorld& other) {
    // Only the settings carry over: scale, update speed, iterations and gravity. The new world
    // starts without bodies, joints or particles.
    auto world = std::make_unique<CPhysicsWorld>(other.m_scale, other.m_updateSpeed);
    world->m_iterations = other.m_iterations;
    const PhysicsVec g = other.Gravity();
    world->SetGravity(g.x, g.y);
    return world;
}

// Whatever room is current: the bodies' instances are found through the bodies, so the current
// room's own instances and joints are never touched, and no joint record outlives its joint.
CPhysicsWorld::~CPhysicsWorld() {
    // Emptied before the particle system goes, so a group callback fired by its destruction finds
    // no slots to search.
    m_groups.clear();
    m_particles.reset();
    // From here on the world is coming apart, so contacts that end or begin must not call back
    // into it.
    m_world->SetContactListener(nullptr);
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        CPhysicsObject* object = Physics_ObjectOf(instance);
        // Only a record that points back at this body is deleted; an instance bound to some other
        // body keeps its own.
        if (object == nullptr || object->body != body) continue;
        instance->i_physicsobject = nullptr;
        delete object;
    }
    // Ids are gathered first and deleted afterwards, so the walk does not depend on a list that
    // the deletions may change.
    std::vector<int32_t> ids;
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) ids.push_back(record->id);
    for (int32_t id : ids) PhysicsJoint_Delete(this, id);
    // Frees the remaining bodies and fixtures while the filter, listener and debug renderer still
    // exist.
    m_world.reset();
}

void CPhysicsWorld::SetGravity(float x, float y) {
    m_world->SetGravity({x, y});
    // Box2D applies no gravity to sleeping bodies, so they are woken to feel the new pull. Zero
    // gravity gives them nothing to react to, and they sleep on.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

PhysicsVec CPhysicsWorld::Gravity() const {
    const b2Vec2 g = m_world->GetGravity();
    return {g.x, g.y};
}

int32_t CPhysicsWorld::BodyCount() const { return m_world->GetBodyCount(); }

// --- The step ---------------------------------------------------------------------------------------

void CPhysicsWorld::Update(float roomSpeed, bool syncPathBodies) {
    const ProfilerZone zone;
    // Leaves before the division by roomSpeed below; nothing moves and no events run.
    if (roomSpeed <= 0.0f) return;
    // Comes before the pause check, so path bodies keep moving and end-of-path events keep firing
    // in a paused world.
    if (syncPathBodies) MovePathBodies();
    if (m_paused) return;
    // Once per frame and before the first sub-step, so the previous position is that of the
    // frame's start, not of the last sub-step.
    SavePreviousPositions();
    if (m_updateSpeed > 0) {
        const float dt = 1.0f / static_cast<float>(m_updateSpeed);
        // Counts the sub-steps that make up one room frame. At update speed 60, a room at 30 gives
        // 2.0, two full steps; a room at 40 gives 1.5, one full step and a half one.
        for (float remaining = static_cast<float>(m_updateSpeed) / roomSpeed; remaining > 0.0f; remaining -= 1.0f) {
            // The last slice is shortened so the slices add up to one frame: for 1.5 steps, 1/60
            // and then 1/120 second, together 1/40.
            const float step = remaining > 1.0f ? dt : remaining * dt;
            // The same count serves as velocity and as position iterations.
            m_world->Step(step, m_iterations, m_iterations);
            StepParticles(step);
        }
    }
    // Needed because automatic clearing is switched off in the constructor; without it forces
    // would pile up from frame to frame.
    m_world->ClearForces();
    SyncInstances();
    // Last, so event code sees instances already at their new places and the world is no longer
    // locked, which lets it create and destroy bodies.
    DispatchCollisionEvents();
}

// Static and kinematic bodies follow their instances along paths; a dynamic body stays where the
// simulation has it, and the next sync puts its instance back.
void CPhysicsWorld::MovePathBodies() {
    CInstance* next = nullptr;
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = next) {
        // Read before any event code runs, so the walk does not need this instance's link
        // afterwards.
        next = instance->i_depthnext;
        if (instance->i_pathindex < 0) continue;
        if (instance->AdvancePath() && instance->IsLive())
            Event_Perform(instance, instance, kEventOther, kOtherEndOfPath);
        // Looked up only after the event, which may have given the instance a body or taken it
        // away.
        CPhysicsObject* object = Physics_ObjectOf(instance);
        if (object != nullptr && object->world == this && object->body->GetType() != b2_dynamicBody)
            object->SetPosition(instance->i_x * m_scale, instance->i_y * m_scale);
    }
}

void CPhysicsWorld::SavePreviousPositions() {
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CPhysicsObject* object = Physics_ObjectOf(Physics_BodyInstance(body));
        // A body without an instance, or whose instance has no physics object, has nowhere to keep
        // the value.
        if (object == nullptr) continue;
        object->xPrevious = body->GetPosition().x;
        object->yPrevious = body->GetPosition().y;
    }
}

void CPhysicsWorld::SyncInstances() {
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        const CPhysicsObject* object = Physics_ObjectOf(instance);
        if (object == nullptr) continue;
        const float a = body->GetAngle();
        const b2Vec2 r = Turned(object->offsetX, object->offsetY, a);
        // Undoes the placing done in BindFixture. The offset is in room units, so it is added
        // after the division: body x 19 at scale 0.1 with an unturned offset of 10 gives 190 + 10
        // = 200.
        instance->i_x = body->GetPosition().x / m_scale + r.x;
        instance->i_y = body->GetPosition().y / m_scale + r.y;
        // The constant is negative, so a body angle of pi/2 becomes an image angle of -90.
        instance->SetImageAngle(a * kDegreesPerRadian);
        // The instance was moved by writing its fields directly, so its bounding box and its place
        // in the collision tree have to be marked stale by hand.
        instance->i_bboxdirty = true;
        Collision_MarkMoved(instance);
        instance->NoteMotion();
    }
}

// Each touching pair once per frame, to both instances, most recently recorded first.
void CPhysicsWorld::DispatchCollisionEvents() {
    while (m_contacts->Pop(m_current.get())) {
        // Without both fixtures there are no bodies to trace back to instances, so the entry is
        // dropped.
        if (m_current->fixtureA == nullptr || m_current->fixtureB == nullptr) continue;
        // Both instances are taken before any event runs, since the first event may destroy a body
        // and so clear the fixtures in m_current.
        CInstance* a = Physics_BodyInstance(m_current->fixtureA->GetBody());
        CInstance* b = Physics_BodyInstance(m_current->fixtureB->GetBody());
        if (a == nullptr || b == nullptr) continue;
        // Opens the contact to the collision queries, for these two instances alone, while their
        // events run.
        m_hasCurrent = true;
        m_currentA = a;
        m_currentB = b;
        // An instance destroyed by an earlier event of the step (or by its partner's event just
        // now) gets no event after its destroy event.
        if (a->IsLive()) Event_Perform(a, b, kEventCollision, b->i_objindex);
        if (b->IsLive()) Event_Perform(b, a, kEventCollision, a->i_objindex);
        // From here the queries fail again, so a contact cannot be read outside its own events.
        m_hasCurrent = false;
        m_currentA = m_currentB = nullptr;
    }
}

// --- Contacts ---------------------------------------------------------------------------------------

void CPhysicsWorld::PushContact(b2Contact* contact) { m_contacts->Push(contact); }

void CPhysicsWorld::RemoveFixtureContacts(const b2Fixture* fixture) {
    m_contacts->RemoveFixture(fixture);
    // The contact being dispatched is already off the stack and needs clearing separately.
    // m_hasCurrent stays set, so a running event can still query its contact.
    if (m_current->fixtureA == fixture) m_current->fixtureA = nullptr;
    if (m_current->fixtureB == fixture) m_current->fixtureB = nullptr;
}

const CPhysicsContact* CPhysicsWorld::QueryContact(const CInstance* instance) const {
    if (!m_hasCurrent || instance == nullptr || (instance != m_currentA && instance != m_currentB)) return nullptr;
    return m_current.get();
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const CPhysicsContact* c = QueryContact(instance);
    // Keeps two cases apart: -1 when no contact is open to this instance, 0 or more when one is.
    return c != nullptr ? c->PointCount() : -1;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t i, float* x, float* y) const {
    const CPhysicsContact* c = QueryContact(instance);
    int32_t j = 0;
    // FindPoint turns the flat index into a manifold and a point within it. A missing contact and
    // an index it cannot place both end as -1, and x and y are then left as they were.
    const int32_t m = c != nullptr ? c->FindPoint(i, &j) : -1;
    if (m < 0) return false;
    *x = c->worldManifolds[m].points[j].x / m_scale;
    *y = c->worldManifolds[m].points[j].y / m_scale;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t i, float* x, float* y) const {
    const CPhysicsContact* c = QueryContact(instance);
    int32_t j = 0;
    // The normal belongs to the manifold, so j only fills FindPoint's parameter, and points of one
    // manifold share the same normal.
    const int32_t m = c != nullptr ? c->FindPoint(i, &j) : -1;
    if (m < 0) return false;
    *x = c->worldManifolds[m].normal.x;
    *y = c->worldManifolds[m].normal.y;
    return true;
}

// --- Categories -------------------------------------------------------------------------------------

// Up the parent chain while each ancestor has as many collision partners as the object.
int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t count) const {
    int32_t owner = objectIndex;
    // The guard caps the climb at the number of objects, so a parent chain that loops still ends.
    for (int32_t guard = 0; guard < Object_Count(); ++guard) {
        const CObjectType* object = Object_Get(owner);
        if (object == nullptr || object->parentIndex < 0 || Object_Get(object->parentIndex) == nullptr) break;
        // With 3 partners on the object, 3 on its parent and 5 on its grandparent, the climb stops
        // at the parent, and both share its slot.
        if (static_cast<int32_t>(Object_CollisionPartners(object->parentIndex).size()) != count) break;
        owner = object->parentIndex;
    }
    return owner;
}

int32_t CPhysicsWorld::GetCategoryIndex(int32_t ownerObject) {
    for (int32_t slot = 0; slot < kCategorySlots; ++slot)
        if (m_categories[slot].owner == ownerObject) return slot;
    for (int32_t slot = 0; slot < kCategorySlots; ++slot) {
        // An owner of -1 marks a free slot.
        if (m_categories[slot].owner != -1) continue;
        // The bit follows from the slot, so slot 3 gets 8, and the slots must fit the 32 bits of
        // the mask. The mask starts empty: the slot collides with nothing until
        // AssignCollisionCategory links it.
        m_categories[slot] = {ownerObject, 1u << slot, 0};
        return slot;
    }
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
    const std::vector<int32_t> partners = Object_CollisionPartners(objectIndex);
    // An object without partners uses up no slot. Its -1 turns into zero bits and a zero mask,
    // which the category test refuses for any pair.
    if (partners.empty()) return -1;
    const int32_t owner = FindCategoryOwner(objectIndex, static_cast<int32_t>(partners.size()));
    const int32_t slot = GetCategoryIndex(owner);
    if (slot < 0) {
        char text[kErrorMessageBytes];
        std::snprintf(text, sizeof text,
                      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      Object_GetName(objectIndex));
        ErrorReport(text, false);
        // The fixture is still made after this, but with empty bits, so it takes part in no
        // collision decided by category.
        return -1;
    }
    // A partner's bodies may sit in the slot of the ancestor that owns it.
    for (int32_t partner : partners) {
        const int32_t partnerOwner =
            FindCategoryOwner(partner, static_cast<int32_t>(Object_CollisionPartners(partner).size()));
        for (Category& other : m_categories) {
            // A partner that has no slot yet is passed over here; the link can be made when its
            // own category is assigned.
            if (other.owner == -1 || (other.owner != partner && other.owner != partnerOwner)) continue;
            // Linked in both directions because ShouldCollide asks both sides. For slots 0 and 2,
            // the first gains bit 4 and the second gains bit 1.
            m_categories[slot].mask |= other.bit;
            other.mask |= m_categories[slot].bit;
        }
    }
    return slot;
}

uint32_t CPhysicsWorld::CategoryBits(int32_t slot) const {
    // A slot outside the table, such as the -1 for no category, gives 0 and so matches nothing.
    return slot >= 0 && slot < kCategorySlots ? m_categories[slot].bit : 0;
}
uint32_t CPhysicsWorld::CategoryMask(int32_t slot) const {
    return slot >= 0 && slot < kCategorySlots ? m_categories[slot].mask : 0;
}

// A fixture whose bits change is filtered anew: a pair already touching would keep colliding (or
// keep passing through) by its old bits.
void CPhysicsWorld::ApplyCategoryFilters() {
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        const CPhysicsObject* object = Physics_ObjectOf(Physics_BodyInstance(body));
        if (object == nullptr || object->category < 0) continue;
        const uintptr_t bits = Physics_PackFilter(CategoryBits(object->category), CategoryMask(object->category));
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            // Bits that are already right are skipped, which spares the fixture's contacts a
            // needless new filtering.
            if (f->GetUserData().pointer == bits) continue;
            f->GetUserData().pointer = bits;
            // Marks existing contacts for filtering and lets the broad phase offer pairs that were
            // refused before.
            f->Refilter();
        }
    }
}

// --- Binding ----------------------------------------------------------------------------------------

namespace {

// A shape the library cannot take (its set-up would assert and make something else, or a body of
// no size and not-a-number mass): reported as a shape problem, not fatal, and the game goes on
// without the fixture.
bool RefuseShape(const CInstance* instance) {
    char text[kErrorMessageBytes];
    std::snprintf(text, sizeof text, "Corrupt shape data for %s\n", Object_GetName(instance->i_objindex));
    ShowError(text, false);
    // Returns false so that PrepareShape can report and refuse in a single statement.
    return false;
}

// Hands the collected points to the shape; false (reported) when the library could not take them.
bool PrepareShape(CPhysicsFixture& fixture, const CInstance* instance) {
    // b2FixtureDef holds its shape as const, but the collected points have to be written into it.
    auto* shape = const_cast<b2Shape*>(fixture.Definition().shape);
    std::vector<b2Vec2> points;
    points.reserve(fixture.points.size());
    // Copied as they are; no scale is applied to the points here.
    for (const PhysicsVec& p : fixture.points) points.push_back({p.x, p.y});
    const auto count = static_cast<int32_t>(points.size());
    switch (fixture.ShapeType()) {
    case kShapePolygon: {
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        if (fixture.pointCapacity == 0) {
            // A box: its corners are the library's; only an empty one with mass cannot be made.
            if (fixture.Density() > 0.0f && !Physics_PolygonIsSound(polygon->m_vertices, polygon->m_count))
                return RefuseShape(instance);
            return true;
        }
        if (count <= 2) {
            // Reported as fatal, unlike the damaged shapes handled by RefuseShape.
            ReportForObject("Too few vertices in polygon shape fixture for %s", instance, true);
            return false;
        }
        if (!Physics_PolygonIsSound(points.data(), count)) return RefuseShape(instance);
        polygon->Set(points.data(), count);
        return true;
    }
    case kShapeChain: {
        auto* chain = static_cast<b2ChainShape*>(shape);
        if (!Physics_ChainIsSound(points.data(), count, fixture.chainLoop)) return RefuseShape(instance);
        // Box2D asserts that a chain is empty before it is created, so without this the same
        // fixture could not be bound a second time.
        chain->Clear();
        if (fixture.chainLoop) {
            chain->CreateLoop(points.data(), count);
        } else {
            // Ghost vertices that carry the end edges straight on.
            const b2Vec2 before = points[0] + (points[0] - points[1]);
            // For a chain from (0, 0) to (10, 0), the ghosts are (-10, 0) before and (20, 0)
            // after.
            const b2Vec2 after = points[count - 1] + (points[count - 1] - points[count - 2]);
            chain->CreateChain(points.data(), count, before, after);
        }
        return true;
    }
    // Other shapes are not built from the point list and go through unchanged.
    default:
        return true;
    }
}

}  // namespace

// Answers the new fixture's id, or -1 when the instance is null or the shape is missing or
// refused; in those cases no body is made.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture& fixture, CInstance* instance, float ox, float oy) {
    if (instance == nullptr) return -1;
    if (fixture.ShapeType() == kShapeNone) {
        char text[kErrorMessageBytes];
        std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", Object_GetName(instance->i_objindex));
        ShowError(text, true);
        return -1;
    }
    if (!PrepareShape(fixture, instance)) return -1;

    b2FixtureDef& definition = fixture.Definition();
    // Must come before CreateFixture, which copies the definition's user data into the fixture.
    const int32_t category = AssignCollisionCategory(instance->i_objindex);
    definition.userData.pointer = Physics_PackFilter(CategoryBits(category), CategoryMask(category));

    // A body that already exists keeps its type, damping and place; the offset and those fixture
    // settings count only at the first binding.
    if (CPhysicsObject* object = Physics_ObjectOf(instance)) return object->AddFixture(object->body->CreateFixture(&definition));

    b2BodyDef bodyDef;
    // Density outranks the kinematic flag: density 0.5 gives a dynamic body even when flagged,
    // while density 0 gives a kinematic or a static one.
    bodyDef.type = fixture.Density() > 0.0f ? b2_dynamicBody : (fixture.kinematic ? b2_kinematicBody : b2_staticBody);
    bodyDef.linearDamping = fixture.linearDamping;
    bodyDef.angularDamping = fixture.angularDamping;
    // The inverse of SyncInstances, sign included: an image angle of 90 becomes -pi/2.
    bodyDef.angle = instance->i_imageangle * -kPhysicsPi / 180.0f;
    bodyDef.awake = fixture.awake;
    // The link back from body to instance, which the sync, the events and the teardown all follow.
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    const b2Vec2 r = Turned(ox, oy, bodyDef.angle);
    // Subtracts the offset in room units and scales afterwards: instance x 200 with an unturned
    // offset of 10 at scale 0.1 puts the body at 19.
    bodyDef.position = {(instance->i_x - r.x) * m_scale, (instance->i_y - r.y) * m_scale};
    b2Body* body = m_world->CreateBody(&bodyDef);
    b2Fixture* made = body->CreateFixture(&definition);

    // Held through the instance's pointer and deleted by DestroyBody or by the world's destructor.
    auto* object = new CPhysicsObject();
    object->body = body;
    object->world = this;
    object->category = category;
    object->staticAwake = bodyDef.type == b2_staticBody && bodyDef.awake;
    object->offsetX = ox;
    object->offsetY = oy;
    // Starts equal to the position, so a read before the first step shows no movement.
    object->xPrevious = body->GetPosition().x;
    object->yPrevious = body->GetPosition().y;
    instance->i_physicsobject = object;
    const int32_t id = object->AddFixture(made);
    // Assigning this category may have widened the masks of other slots, and bodies bound earlier
    // still carry the old bits.
    ApplyCategoryFilters();
    return id;
}

// Stacked contacts and joint records go before the library frees the fixtures and joints.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (object == nullptr) return;
    b2Body* body = object->body;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) RemoveFixtureContacts(f);
    // Gathered before deleting, because removing a joint alters the edge list being walked.
    std::vector<int32_t> ids;
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(edge->joint)) ids.push_back(record->id);
    for (int32_t id : ids) PhysicsJoint_Delete(this, id);
    // Cleared only while the instance still points at this object, so a newer one is left in
    // place.
    if (CInstance* instance = Physics_BodyInstance(body); Physics_ObjectOf(instance) == object)
        instance->i_physicsobject = nullptr;
    m_world->DestroyBody(body);
    // The caller's pointer is dead from here on.
    delete object;
}

bool CPhysicsWorld::TestOverlap(const CPhysicsObject& mover, float x, float y, float angle,
                                const CPhysicsObject& target) {
    // The mover is tried at the given place, in world units and radians, without moving its body;
    // the target is tested where it stands.
    const b2Transform placed({x, y}, b2Rot(angle));
    const b2Transform& standing = target.body->GetTransform();
    for (const b2Fixture* a = mover.body->GetFixtureList(); a != nullptr; a = a->GetNext())
        for (const b2Fixture* b = target.body->GetFixtureList(); b != nullptr; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, placed, standing)) return true;
    return false;
}

// --- Rooms and instances ----------------------------------------------------------------------------

int32_t Physics_RoomUpdateSpeed(const CRoom& room) {
    if (g_GameHeader.isVersion2) return static_cast<int32_t>(g_GameFrameTimer.GetFPS());
    // The frame pacing runs a room of speed 0 or less at speed 1 (and sets it so in the room):
    // the world steps at that same speed, not never.
    return std::max(room.speed, 1);
}

CPhysicsWorld* Physics_RoomWorld(const CRoom* room) {
    // A null room answers null, so callers may pass the current room unchecked.
    return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}

CPhysicsWorld* Physics_CreateRoomWorld(CRoom* room, float scale, int32_t updateSpeed) {
    if (room == nullptr) return nullptr;
    // The old world goes first, which also clears the physics objects of its instances; they must
    // be bound again in the new world.
    Physics_FreeRoomWorld(room);
    auto* world = new CPhysicsWorld(scale, updateSpeed);
    room->physicsWorld = world;
    return world;
}

void Physics_FreeRoomWorld(CRoom* room) {
    if (room == nullptr) return;
    delete static_cast<CPhysicsWorld*>(room->physicsWorld);
    // Cleared after the delete, so freeing the same room again does nothing.
    room->physicsWorld = nullptr;
}

CPhysicsObject* Physics_ObjectOf(const CInstance* instance) {
    // Accepts null, so the result of Physics_BodyInstance can be passed straight in.
    return instance != nullptr ? static_cast<CPhysicsObject*>(instance->i_physicsobject) : nullptr;
}
