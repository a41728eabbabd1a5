// Physics: a room's physics world, fixture definitions and the bodies bound to instances.
//
// The body here is the least the instance layer needs: plain data with the simulation library's
// body operations and rules (types, flags, mass from the shape, waking), no stepping and no
// contacts. It has the library body's shape of interface so that the library can take its place.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CRoom;

struct PhysicsVec {
    float x = 0.0f;
    float y = 0.0f;
};

// Body types and flag bits as the simulation library numbers them.
constexpr int32_t kBodyStatic = 0;
constexpr int32_t kBodyKinematic = 1;
constexpr int32_t kBodyDynamic = 2;
constexpr uint32_t kBodyFlagAwake = 0x2;
constexpr uint32_t kBodyFlagBullet = 0x8;
constexpr uint32_t kBodyFlagFixedRotation = 0x10;
constexpr uint32_t kBodyFlagActive = 0x20;

constexpr int32_t kShapeNone = -1;
constexpr int32_t kShapeCircle = 0;
constexpr int32_t kShapePolygon = 2;

class PhysicsBody {
public:
    int32_t GetType() const { return m_type; }
    // A type change recomputes the mass (only dynamic bodies have one) and wakes the body.
    void SetType(int32_t type);
    PhysicsVec GetPosition() const { return m_position; }
    float GetAngle() const { return m_angle; }
    void SetTransform(PhysicsVec position, float angle);
    PhysicsVec GetLinearVelocity() const { return m_linearVelocity; }
    // Static bodies keep a zero velocity; a non-zero one wakes the body.
    void SetLinearVelocity(PhysicsVec v);
    float GetAngularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(float w);
    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float d) { m_linearDamping = d; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float d) { m_angularDamping = d; }

    bool IsAwake() const { return (m_flags & kBodyFlagAwake) != 0; }
    // Putting a body to sleep stops it.
    void SetAwake(bool awake);
    bool IsBullet() const { return (m_flags & kBodyFlagBullet) != 0; }
    void SetBullet(bool on) { SetFlag(kBodyFlagBullet, on); }
    bool IsFixedRotation() const { return (m_flags & kBodyFlagFixedRotation) != 0; }
    // Turning it on recomputes the mass (no rotational inertia) and stops the rotation.
    void SetFixedRotation(bool on);
    bool IsActive() const { return (m_flags & kBodyFlagActive) != 0; }
    void SetActive(bool on) { SetFlag(kBodyFlagActive, on); }
    uint32_t Flags() const { return m_flags; }

    float GetMass() const { return m_mass; }
    // About the body origin: the inertia about the centre of mass plus mass x |local centre|^2.
    float GetInertia() const;
    PhysicsVec GetLocalCenter() const { return m_localCenter; }
    PhysicsVec GetWorldCenter() const;

    // The shape's mass data, with the body origin as reference: mass, centre, inertia about the
    // origin. The body keeps it and derives its own from it by type.
    void SetShapeMass(float mass, PhysicsVec center, float inertiaAboutOrigin);

private:
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    void ResetMassData();

    int32_t m_type = kBodyStatic;
    uint32_t m_flags = kBodyFlagAwake | kBodyFlagActive;
    PhysicsVec m_position;
    float m_angle = 0.0f;
    PhysicsVec m_linearVelocity;
    float m_angularVelocity = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_mass = 0.0f;
    float m_inertiaAboutCenter = 0.0f;
    PhysicsVec m_localCenter;
    float m_shapeMass = 0.0f;
    PhysicsVec m_shapeCenter;
    float m_shapeInertia = 0.0f;
};

// A fixture definition: a shape (metres) and the settings a body takes from it.
class CPhysicsFixture {
public:
    void SetCircle(float radius);
    // An empty polygon; AddPoint gives it its points.
    void SetPolygon();
    void AddPoint(float x, float y);

    // The shape's mass data for its density, as SetShapeMass takes it.
    void ComputeMass(float* mass, PhysicsVec* center, float* inertia) const;

    int32_t id = 0;
    int32_t shape = kShapeNone;
    float radius = 0.0f;
    std::vector<PhysicsVec> points;
    float density = 0.0f;
    float restitution = 0.0f;
    int32_t collisionGroup = 0;
    float friction = 0.2f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool sensor = false;
    bool awake = true;
    bool kinematic = false;
};

// A new definition with the next id (the first is 1), kept in the fixture table.
CPhysicsFixture* Physics_CreateFixture();
CPhysicsFixture* Physics_FindFixture(int32_t id);
// False for an unknown id.
bool Physics_FreeFixture(int32_t id);
int32_t Physics_FixtureCount();

class CPhysicsWorld;

// An instance's body and what the instance layer keeps with it.
class CPhysicsObject {
public:
    // Moves the body keeping its angle, and wakes it (metres).
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    void SetAngularVelocity(float degreesPerSecond);
    // A static body given a non-zero velocity becomes kinematic first; the body is woken.
    void SetLinearVelocity(float vx, float vy);

    PhysicsBody* body = nullptr;
    CPhysicsWorld* world = nullptr;  // which owns the object and its body
    int32_t instanceId = 0;          // the instance bound to it
    float offsetX = 0.0f;  // room units
    float offsetY = 0.0f;
    float xPrevious = 0.0f;  // metres, the position before the last world step
    float yPrevious = 0.0f;
};

class CPhysicsWorld {
public:
    explicit CPhysicsWorld(float pixelToMetres);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Makes the instance's body from the fixture, at the instance's position less the offset
    // (room units) turned by the image angle, and binds it to the instance. A body it has
    // already is destroyed first.
    CPhysicsObject* CreateBody(const CPhysicsFixture& fixture, CInstance* instance, float offsetX, float offsetY);
    // Destroys the body of a physics object made by this world and the object itself; the bound
    // instance forgets it.
    void DestroyBody(CPhysicsObject* object);
    int32_t BodyCount() const { return static_cast<int32_t>(m_objects.size()); }
    // Whether the object is one of this world's (compared, never followed).
    bool Owns(const CPhysicsObject* object) const;

    // The current contact of the instance; the least world keeps no contacts.
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t i, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t i, float* x, float* y) const;

    float pixelToMetres;  // room units x scale = metres

private:
    struct Bound {
        std::unique_ptr<CPhysicsObject> object;
        std::unique_ptr<PhysicsBody> body;
    };
    std::vector<Bound> m_objects;
};

// The world of a room (null when the room has none, or for a null room).
CPhysicsWorld* Physics_RoomWorld(const CRoom* room);
// Gives the room a world of its scale (replacing one it had); RoomWorldFree destroys it.
CPhysicsWorld* Physics_CreateRoomWorld(CRoom* room, float pixelToMetres);
void Physics_FreeRoomWorld(CRoom* room);

// The physics object of an instance, or null.
CPhysicsObject* Physics_ObjectOf(const CInstance* instance);
