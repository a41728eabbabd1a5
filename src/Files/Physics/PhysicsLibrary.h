// What the physics folder adds to the simulation library, for its own files only: the 32-bit
// collision filter, the contact stack and its listener, and the debug renderer.
//
// The library's own filter has 16-bit categories; ours has 32 categories with 32-bit masks. Each
// library fixture carries its category and mask in its user data word (category in the high 32
// bits, mask in the low), and CRunnerContactFilter reads them there, keeping the library's group
// rule (a shared non-zero group: positive always collides, negative never).
//
// The library is our own build of Debian's (third_party/box2d), whose failed assertions return
// and let it go on (debug mode reports them: Physics_SetAssertHook). Every caller here still checks
// first what the library cannot take (a shape it would replace or give no mass, a gear over other
// joint kinds) and refuses it with its own message. Crossed joint limits it asserts on but holds
// safely: they are handed over as given.
#pragma once
#include <box2d/box2d.h>

#include <unordered_map>
#include <vector>

#include "Files/Physics/Physics.h"

constexpr float kPhysicsPi = 3.1415927f;

inline uint32_t Physics_FixtureCategory(const b2Fixture* f) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer >> 32);
}
inline uint32_t Physics_FixtureMask(const b2Fixture* f) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer & 0xFFFFFFFFu);
}
inline uintptr_t Physics_PackFilter(uint32_t category, uint32_t mask) {
    return (static_cast<uintptr_t>(category) << 32) | mask;
}
inline CInstance* Physics_BodyInstance(const b2Body* body) {
    return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// This library never marks a static body awake; the simulation the games were made for did, when
// the body was made awake or was woken since (a setter, a joint, a touch), and phy_sleeping shows
// it. Every wake goes through here so that a static body's is recorded on its physics object.
void Physics_WakeBody(b2Body* body);
void Physics_NoteStaticWake(const b2Body* body);
bool Physics_BodyAwake(const CPhysicsObject& object);

class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// One touching fixture pair of the current frame, with one manifold per sub-step it was reported.
constexpr int32_t kContactManifolds = 8;
struct CPhysicsContact {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;  // null once removed
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[kContactManifolds];
    b2WorldManifold worldManifolds[kContactManifolds];

    // The ninth and later manifolds of a pair are dropped with a warning.
    void AddManifold(const b2Manifold& manifold, const b2WorldManifold& world);
    int32_t PointCount() const;
    // The manifold holding point i (counted across the manifolds in order) and the point's place
    // in it; -1 when there is no such point.
    int32_t FindPoint(int32_t i, int32_t* j) const;
};

// Contacts recorded during a step, popped most recent first by the dispatch. A pair is found by a
// hash of its two fixtures (in either order).
class CPhysicsContactStack {
public:
    CPhysicsContactStack();
    void Push(b2Contact* contact);
    // The most recent entry, which stops being in use; false when none is.
    bool Pop(CPhysicsContact* out);
    void RemoveFixture(const b2Fixture* fixture);
    int32_t Count() const { return m_used; }
    const CPhysicsContact& At(int32_t i) const { return m_entries[static_cast<size_t>(i)]; }

private:
    struct PairHash {
        size_t operator()(const std::pair<const b2Fixture*, const b2Fixture*>& p) const {
            return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
        }
    };
    std::vector<CPhysicsContact> m_entries;
    int32_t m_used = 0;
    std::unordered_map<std::pair<const b2Fixture*, const b2Fixture*>, int32_t, PairHash> m_index;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    // Sensors are recorded as their overlap begins; solid pairs at every sub-step they are solved.
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

// Draws for the library in room units through the graphics layer's primitives.
class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    float Inverse() const { return 1.0f / m_world->Scale(); }
    CPhysicsWorld* m_world;
};

// Whether the library can take a polygon of these points (at least three after its welding of
// near points, a hull of three or more, edges and area above its epsilon).
bool Physics_PolygonIsSound(const b2Vec2* points, int32_t count);
// Whether a chain can be made: 3 points for a loop, 2 for a chain, neighbours farther apart than
// the linear slop.
bool Physics_ChainIsSound(const b2Vec2* points, int32_t count, bool loop);
