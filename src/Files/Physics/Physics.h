// Physics: a room's physics world on the simulation library, fixture definitions, the bodies bound
// to instances, contacts and joints.
//
// Units: scripts work in room units (pixels, degrees, y down); the library in metres and radians.
// A world's scale is metres per pixel; a body angle is minus image_angle x pi / 180.
//
// Only this folder includes the library's headers (PhysicsLibrary.h); this header names its types
// without them, so the rest of the engine reaches physics through the classes below.
//
// Lifetimes: a world belongs to a running room (Physics_CreateRoomWorld, freed with the room); a
// body belongs to its world and is pointed at by one instance (i_physicsobject) whose pointer is
// cleared whenever the body goes, so a non-null pointer always names a live body. Fixture
// definitions and joint records live in global tables keyed by the ids scripts hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CInstance;
class CRoom;
class b2Body;
class b2Fixture;
class b2Joint;
class b2World;
struct b2FixtureDef;
struct b2JointDef;
class b2Contact;

struct PhysicsVec {
    float x = 0.0f;
    float y = 0.0f;
};

// Shape kinds as the library numbers them.
constexpr int32_t kShapeNone = -1;
constexpr int32_t kShapeCircle = 0;
constexpr int32_t kShapeEdge = 1;
constexpr int32_t kShapePolygon = 2;
constexpr int32_t kShapeChain = 3;

// Joint kinds; the rope is a distance joint with a free minimum underneath, kept as its own kind.
enum : int32_t {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

// Collision categories: one slot per owning object, 32 slots of one bit each.
constexpr int32_t kCategorySlots = 32;
constexpr int32_t kPolygonMaxPoints = 8;

// A polygon's points must go clockwise on screen (y down) around a convex shape: every other point
// lies inside, or on, each edge, up to this far on its outer side. Fixtures check it as each point
// is added ("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise"); the
// package writer asks the same of an object's shape, so the test lives here, beside the size.
constexpr float kPolygonConvexTolerance = -0.00001f;
inline bool Physics_PolygonIsConvexClockwise(const PhysicsVec* points, size_t count) {
    if (count <= 2) return true;
    for (size_t i = 0; i < count; ++i) {
        const PhysicsVec a = points[i], b = points[(i + 1) % count];
        for (size_t j = 0; j < count; ++j) {
            if (j == i || j == (i + 1) % count) continue;
            const PhysicsVec p = points[j];
            const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
            if (cross <= kPolygonConvexTolerance) return false;
        }
    }
    return true;
}

// --- Fixture definitions --------------------------------------------------------------------------

// A fixture described before it is bound: a shape in metres and the settings its fixtures and a
// body made from it take. Each shape setter replaces the shape and its points.
class CPhysicsFixture {
public:
    CPhysicsFixture();
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    void SetBoxShape(float halfWidth, float halfHeight);
    void SetCircleShape(float radius);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    // An empty polygon (up to 8 points) or chain (any number); AddPoint gives them their points.
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when refused: a ninth polygon point, a point of another shape, or a polygon turning
    // concave or anticlockwise on screen (a script error; the point stays stored).
    bool AddPoint(float x, float y);
    int32_t ShapeType() const;

    void SetDensity(float density);
    void SetFriction(float friction);
    void SetRestitution(float restitution);
    void SetSensor(bool sensor);
    void SetCollisionGroup(int32_t group);
    float Density() const;

    b2FixtureDef& Definition() { return *m_definition; }

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    std::vector<PhysicsVec> points;
    int32_t pointCapacity = 0;
    bool kinematic = false;  // a density-0 definition makes a kinematic body, not a static one
    bool chainLoop = false;
    int32_t id = 0;

private:
    void FreeShape();
    bool CheckConvex() const;
    std::unique_ptr<b2FixtureDef> m_definition;
};

// A new definition with the next id (the first is 1), kept in the fixture table.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// False for an unknown id; bodies already built from it keep their fixtures.
bool PhysicsFixture_Delete(int32_t id);
int32_t PhysicsFixture_Count();

class CPhysicsWorld;

// --- Bodies ---------------------------------------------------------------------------------------

// An instance's body. Every operation is in the library's units; callers scale.
class CPhysicsObject {
public:
    // Forces and impulses act on dynamic bodies only, which they wake. The local forms take point
    // and vector in the body's frame.
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);
    // False (nothing changed) for mass data the library cannot take: a centre so far out that the
    // inertia about it would not be positive.
    bool SetMassData(float mass, float cx, float cy, float inertia);
    // Moves the body keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    void SetAngularVelocity(float degreesPerSecond);
    // A static body given a non-zero velocity becomes kinematic first; the body is woken.
    void SetLinearVelocity(float vx, float vy);

    // A bound fixture's settings by its id; unknown ids read 0 and are not written. A negative
    // density is refused.
    float GetDensity(int32_t id) const;
    float GetFriction(int32_t id) const;
    float GetRestitution(int32_t id) const;
    void SetDensity(int32_t id, float value);
    void SetFriction(int32_t id, float value);
    void SetRestitution(int32_t id, float value);

    // The next bound-fixture id (used up either way), recorded when the fixture is the body's.
    int32_t AddFixture(b2Fixture* fixture);
    // False for an unknown id. The fixture leaves the stacked contacts first.
    bool RemoveFixture(int32_t id);
    b2Fixture* FindFixture(int32_t id) const;

    // Draws the body's fixtures and joints in room units in the current draw colour.
    void DrawDebug(float pixelsPerMetre) const;

    b2Body* body = nullptr;
    CPhysicsWorld* world = nullptr;  // which owns the body
    float offsetX = 0.0f;  // room units: the instance is at the body plus this, turned with it
    float offsetY = 0.0f;
    float xPrevious = 0.0f;  // metres, the position before the last world step
    float yPrevious = 0.0f;
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    bool staticAwake = false;  // a static body's awake flag, which the library does not keep
    std::unordered_map<int32_t, b2Fixture*> fixtures;
};

// --- Joints ---------------------------------------------------------------------------------------

// The joint values scripts read and write (physics_joint_get_value and _set_value).
enum : int32_t {
    kJointAnchor1X = 0,
    kJointAnchor1Y,
    kJointAnchor2X,
    kJointAnchor2Y,
    kJointReactionForceX,
    kJointReactionForceY,
    kJointReactionTorque,
    kJointMotorSpeed,
    kJointAngle,
    kJointMotorTorque,
    kJointMaxMotorTorque,
    kJointTranslation,
    kJointSpeed,
    kJointMotorForce,
    kJointMaxMotorForce,
    kJointLength1,
    kJointLength2,
    kJointDampingRatio,
    kJointFrequency,
    kJointLowerAngleLimit,
    kJointUpperAngleLimit,
    kJointAngleLimits,
    kJointMaxLength,
    kJointMaxTorque,
    kJointMaxForce,
    kJointValueCount,
};

class CPhysicsJoint {
public:
    // A value that does not apply to the kind reads 0 and is not written. A write wakes both bodies.
    double GetValue(int32_t value) const;
    void SetValue(int32_t value, double x);
    // Revolute, prismatic and wheel joints: wakes both bodies and switches the motor.
    void EnableMotor(bool on);
    int32_t Kind() const { return kind; }

    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    // Springs are kept as scripts set them; the library takes stiffness and damping made from them.
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// False for an unknown id. Gear joints over the joint go first: they keep pointers to it.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
int32_t PhysicsJoint_Count();

// --- The world ------------------------------------------------------------------------------------

class CPhysicsContactStack;
struct CPhysicsContact;
class CRunnerContactListener;
class CRunnerContactFilter;
class CPhysicsDebugRender;
class CPhysicsParticleSystem;
struct CPhysicsParticleGroup;
struct PhysicsParticleGroupDefinition;
class IBuffer;

// What a particle group getter reads (CPhysicsWorld::GetParticleGroupValue).
enum ParticleGroupValue : int32_t {
    kGroupCount,
    kGroupFlags,
    kGroupMass,
    kGroupInertia,
    kGroupCentreX,
    kGroupCentreY,
    kGroupVelocityX,
    kGroupVelocityY,
    kGroupAngularVelocity,
    kGroupX,
    kGroupY,
    kGroupAngle,
};

// Which particle values WriteParticleData writes, in this order.
enum : uint32_t {
    kParticleDataFlags = 1,
    kParticleDataPosition = 2,
    kParticleDataVelocity = 4,
    kParticleDataColour = 8,
    kParticleDataCategory = 16,
};

class CPhysicsWorld {
public:
    // Gravity (0, 10) m/s^2 until SetGravity; iterations 10.
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A world with the other's update speed, iterations, scale and gravity, and nothing else.
    static std::unique_ptr<CPhysicsWorld> CopyFrom(const CPhysicsWorld& other);
    // Destroys its bodies (their instances forget them) and its joints' records, whichever room
    // is current.
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // One frame: path bodies (when syncPathBodies), then, unless paused, sub-steps of
    // 1 / update speed until update speed / room speed is used up, the instances put at their
    // bodies and the collision events. Nothing at all when roomSpeed <= 0.
    void Update(float roomSpeed, bool syncPathBodies);
    // Pops the contacts recorded by the step and runs collision event 4 on both instances of each
    // pair whose fixtures are still there.
    void DispatchCollisionEvents();
    // Unscaled; non-zero gravity wakes sleeping dynamic bodies.
    void SetGravity(float x, float y);
    PhysicsVec Gravity() const;

    // Categories: the slot of the object's owner, made with its masks when needed; -1 when the
    // object has no collision partners or the table is full (reported).
    int32_t AssignCollisionCategory(int32_t objectIndex);
    int32_t GetCategoryIndex(int32_t ownerObject);
    void ApplyCategoryFilters();
    uint32_t CategoryBits(int32_t slot) const;
    uint32_t CategoryMask(int32_t slot) const;

    // Binds a fixture definition to the instance (offset in room units): the first bind makes the
    // body. The bound-fixture id, or -1 (a shape missing or too poor for the library: reported).
    int32_t BindFixture(CPhysicsFixture& fixture, CInstance* instance, float offsetX, float offsetY);
    // Destroys the object's body (its stacked contacts and joints first) and the object; its
    // instance forgets it.
    void DestroyBody(CPhysicsObject* object);
    int32_t BodyCount() const;
    // Whether a fixture of the mover's body, placed at (x, y) metres turned by angle radians,
    // overlaps a fixture of the target's body where that body stands.
    static bool TestOverlap(const CPhysicsObject& mover, float x, float y, float angle, const CPhysicsObject& target);

    // Contacts. The queries read the contact whose events run, for one of its two instances.
    void PushContact(b2Contact* contact);
    void RemoveFixtureContacts(const b2Fixture* fixture);
    CPhysicsContactStack& Contacts() { return *m_contacts; }
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t i, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t i, float* x, float* y) const;

    // Joints: each creator wakes both bodies and returns the new joint's id, or -1 when the
    // library would refuse them (no body, one body twice, a bad ratio, a gear over other kinds or
    // moving a body that is not dynamic).
    // Positions are room units, angles radians unless named, other values library units.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                 bool motor, bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x, float g2y,
                              float l1x, float l1y, float l2x, float l2y, float ratio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collide);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    int32_t CreateGearJoint(CPhysicsJoint* joint1, CPhysicsJoint* joint2, float ratio);
    bool DeleteJoint(int32_t id) { return PhysicsJoint_Delete(this, id); }

    // Draws the world with the library's debug drawing; flags as physics_world_draw_debug takes
    // them (1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes, 64 pairs).
    void DrawDebug(int32_t flags);

    // --- Particles: positions in room units, angles in degrees, colours 0xBBGGRR with alpha 0..1.
    // A group index names a slot of the group table; a bad index or a free slot reads 0 and
    // changes nothing.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                           int32_t category);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, uint32_t colour, float alpha, float strength, int32_t category);
    // The pending shape: a box (a half extent of 0 taken as 1), a circle, an empty polygon and
    // its points (the ninth and later ignored).
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // A group from the pending definition and shape, both kept; its slot index.
    int32_t EndParticleGroup();
    void DeleteParticleGroup(int32_t index);
    // b's particles join a and slot b is freed; nothing for a group with itself.
    void JoinParticleGroups(int32_t a, int32_t b);
    double GetParticleGroupValue(int32_t index, int32_t value) const;
    void SetParticleGroupFlags(int32_t index, uint32_t flags);
    // The group's index range; false for a bad index or a free slot.
    bool ParticleGroupRange(int32_t index, int32_t* first, int32_t* end) const;
    int32_t ParticleGroupSlots() const { return static_cast<int32_t>(m_groups.size()); }
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Every particle of the category, or all for category 0.
    void SetParticleFlagsByCategory(int32_t category, uint32_t flags);
    // Deletions take effect at the next step, where indices shift; the region forms give how many.
    void DeleteParticle(int32_t index);
    int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    int32_t DeleteParticlesInCircle(float x, float y, float radius);
    int32_t DeleteParticlesInPolygon(const PhysicsVec* points, int32_t count);
    // Particles first .. end - 1 into the buffer at its position, which is then put back; nothing
    // for a range outside the particles.
    void WriteParticleData(IBuffer& buffer, uint32_t flags, int32_t first, int32_t end) const;
    // The matching particles (flags 0 or sharing a bit with the mask; category 0 or equal) as
    // copies of the sprite's frame: in their own colours, or in one colour scaled and turned
    // (angle in radians).
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image) const;
    void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha) const;
    int32_t ParticleCount() const;
    // The system's settings; the radius in room units, radii <= 0 ignored.
    float ParticleRadius() const;
    void SetParticleRadius(float radius);
    float ParticleDensity() const;
    void SetParticleDensity(float density);
    float ParticleDamping() const;
    void SetParticleDamping(float damping);
    float ParticleGravityScale() const;
    void SetParticleGravityScale(float scale);
    int32_t ParticleMaxCount() const;
    void SetParticleMaxCount(int32_t count);
    CPhysicsParticleSystem& Particles() { return *m_particles; }

    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    int32_t UpdateSpeed() const { return m_updateSpeed; }
    void SetUpdateSpeed(int32_t speed) { m_updateSpeed = speed; }
    int32_t Iterations() const { return m_iterations; }
    void SetIterations(int32_t iterations) { m_iterations = iterations; }
    bool Paused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }
    b2World& Library() { return *m_world; }

private:
    struct Category {
        int32_t owner = -1;
        uint32_t bit = 0;
        uint32_t mask = 0;
    };
    void MovePathBodies();
    void SavePreviousPositions();
    void SyncInstances();
    int32_t FindCategoryOwner(int32_t objectIndex, int32_t count) const;
    const CPhysicsContact* QueryContact(const CInstance* instance) const;
    int32_t CreateJoint(b2JointDef& definition, int32_t kind, CPhysicsObject* a, CPhysicsObject* b);
    CPhysicsParticleGroup* GroupAt(int32_t index) const;
    void StepParticles(float dt);
    void ReportParticleCap();

    std::unique_ptr<CPhysicsContactStack> m_contacts;
    // The contact whose events run, a copy of the popped entry (its fixtures cleared when removed
    // meanwhile), and its two instances.
    std::unique_ptr<CPhysicsContact> m_current;
    bool m_hasCurrent = false;
    const CInstance* m_currentA = nullptr;
    const CInstance* m_currentB = nullptr;
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<CPhysicsDebugRender> m_debugRender;
    std::unique_ptr<CRunnerContactListener> m_listener;
    std::unique_ptr<CRunnerContactFilter> m_filter;
    int32_t m_updateSpeed;
    int32_t m_iterations = 10;
    float m_scale;
    bool m_paused = false;
    Category m_categories[kCategorySlots];
    // The particle system, the pending group (its shape: kShapeNone, kShapeCircle or
    // kShapePolygon, a box being a polygon) and the group table.
    std::unique_ptr<CPhysicsParticleSystem> m_particles;
    std::unique_ptr<PhysicsParticleGroupDefinition> m_pendingGroup;
    int32_t m_pendingShape = kShapeNone;
    float m_pendingRadius = 0.0f;
    std::vector<PhysicsVec> m_pendingPoints;  // metres
    std::vector<CPhysicsParticleGroup*> m_groups;
    bool m_capReported = false;
};

// --- Rooms and instances --------------------------------------------------------------------------

// Steps per second of a room's world: the frame timer's rate in games paced by it, else the
// room's speed (at least 1, as the frame pacing runs it).
int32_t Physics_RoomUpdateSpeed(const CRoom& room);
// The world of a room (null when the room has none, or for a null room).
CPhysicsWorld* Physics_RoomWorld(const CRoom* room);
// Gives the room a world (replacing one it had); FreeRoomWorld destroys it.
CPhysicsWorld* Physics_CreateRoomWorld(CRoom* room, float scale, int32_t updateSpeed);
void Physics_FreeRoomWorld(CRoom* room);
// The physics object of an instance, or null.
CPhysicsObject* Physics_ObjectOf(const CInstance* instance);
// Joins the world's instance and room life (InstancePhysicsHooks, Variable/Instance.h): a body
// made for an instance entering a room, made again when its object changes, destroyed when it
// leaves the world; a deleted running room's world freed. The runner installs it.
void Physics_InstallWorldHooks();

// --- The library's assertions -----------------------------------------------------------------------

// A failed assertion returns and the library goes on. In debug mode (set at start-up) each is also
// reported as a non-fatal error: "<expression> <context>".
void Physics_AssertHook(int32_t condition, const wchar_t* expression);  // reports when condition's low byte is 0
void Physics_SetAssertHook();    // routes the library's assertions to Physics_AssertHook
void Physics_ResetAssertHook();  // back to the library's default, which ignores them
