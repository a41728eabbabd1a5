// The particle system of a world, for the physics folder's own files: liquid particles beside the
// simulation library's bodies, stepped after each library sub-step.
//
// Particles live in parallel arrays in index order; a group holds a contiguous index range. Removal
// (zombie flag, deletion) takes effect at the start of the next step, where the arrays close up and
// indices shift. Each step: gravity, a pressure between neighbours within one diameter (found
// through a spatial hash of diameter-sized cells), damping of approaching neighbours, a speed
// limit of one diameter per step, then the move, pushed out of the world's fixtures. Particles do
// not push bodies.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Particle flags (the others are kept and read back only).
constexpr uint32_t kParticleZombie = 2;  // removed at the next step
constexpr uint32_t kParticleWall = 4;    // never moves

// Without a maximum a world holds at most this many particles.
constexpr int32_t kParticleWorldCap = 1000000;

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleGroupDefinition {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct CPhysicsParticleGroup {
    int32_t first = 0;  // indices first .. last - 1
    int32_t last = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    int32_t userData = 0;
    b2Vec2 position{0.0f, 0.0f};  // the placement it was made with
    float angle = 0.0f;
    int32_t Count() const { return last - first; }
};

class CPhysicsParticleSystem {
public:
    // Told of every group the system destroys (emptied, or joined into another), before it goes.
    std::function<void(CPhysicsParticleGroup*)> onGroupDestroyed;

    int32_t Count() const { return static_cast<int32_t>(flags.size()); }
    // Metres; radii <= 0 are ignored.
    void SetRadius(float radius);
    float Radius() const { return m_radius; }
    // 0: no maximum (the world cap then holds). A maximum below the count keeps the particles.
    int32_t maxCount = 0;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;

    // The new particle's index, or -1 when the system is full.
    int32_t CreateParticle(uint32_t particleFlags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                           int32_t category);
    // A group filled from the shape (null: none) on a grid of 0.75 diameters, placed by the
    // definition; the fill stops when the system is full.
    CPhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDefinition& definition, const b2Shape* shape);
    // b's particles move next to a's and join a; b is destroyed. Nothing for a group with itself.
    void JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b);
    // The group's particles are removed at the next step, and the group with them.
    void DestroyGroup(CPhysicsParticleGroup* group);
    void DestroyParticle(int32_t index);
    // The particles inside the placed shape are removed at the next step; how many.
    int32_t DestroyInShape(const b2Shape& shape, const b2Transform& transform);

    void Step(float dt, b2Vec2 gravity, const b2World& world);

    // A group's mass, rotational inertia about its centre, centre, mean velocity and angular
    // velocity about the centre.
    float GroupMass(const CPhysicsParticleGroup& group) const;
    float GroupInertia(const CPhysicsParticleGroup& group) const;
    b2Vec2 GroupCentre(const CPhysicsParticleGroup& group) const;
    b2Vec2 GroupVelocity(const CPhysicsParticleGroup& group) const;
    float GroupAngularVelocity(const CPhysicsParticleGroup& group) const;
    // Whether the pointer names a group of this system.
    bool Holds(const CPhysicsParticleGroup* group) const;

    // Whether the world cap stopped a creation (reported once by the world).
    bool capReached = false;

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> categories;

private:
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    bool Full();
    float Diameter() const { return 2.0f * m_radius; }
    void RemoveZombies();
    void Reorder(const std::vector<int32_t>& order);
    void RecomputeRanges();
    void DestroyEmptyGroups();
    void FindContacts();
    void Collide(int32_t i, float dt, const b2World& world);

    float m_radius = 1.0f;
    std::vector<CPhysicsParticleGroup*> m_groupOf;  // per particle, null outside groups
    std::vector<std::unique_ptr<CPhysicsParticleGroup>> m_groups;
    std::vector<Contact> m_contacts;
    std::vector<std::pair<uint64_t, int32_t>> m_cells;  // (cell key, particle) sorted
};
