// The contact stack: one entry per touching fixture pair of a frame, its manifolds merged.
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Support/Common.h"

namespace {
// Room set aside at the start, not a limit: the stack grows past it.
constexpr size_t kInitialContacts = 10;
}

// Manifolds beyond the array's size are dropped with a warning, so the count stays a valid bound
// for the loops below.
void CPhysicsContact::AddManifold(const b2Manifold& manifold, const b2WorldManifold& world) {
    if (manifoldCount >= kContactManifolds) {
        OutputConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    manifolds[manifoldCount] = manifold;
    worldManifolds[manifoldCount] = world;
    ++manifoldCount;
}

int32_t CPhysicsContact::PointCount() const {
    int32_t total = 0;
    for (int32_t m = 0; m < manifoldCount; ++m) total += manifolds[m].pointCount;
    return total;
}

// Turns one running point number into a manifold, returned, and a point within it, stored in j.
// With manifolds of 2 and 1 points, number 2 gives manifold 1, point 0. On -1, j is left
// unwritten.
int32_t CPhysicsContact::FindPoint(int32_t i, int32_t* j) const {
    if (i < 0) return -1;
    int32_t before = 0;
    for (int32_t m = 0; m < manifoldCount; ++m) {
        if (i < before + manifolds[m].pointCount) {
            *j = i - before;
            return m;
        }
        before += manifolds[m].pointCount;
    }
    return -1;
}

CPhysicsContactStack::CPhysicsContactStack() { m_entries.reserve(kInitialContacts); }

void CPhysicsContactStack::Push(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const b2Manifold& manifold = *contact->GetManifold();
    // The key orders the two fixtures by address, so a pair reported either way round meets the
    // same entry.
    const auto found = m_index.find({std::min<const b2Fixture*>(a, b), std::max<const b2Fixture*>(a, b)});
    if (found != m_index.end()) {
        m_entries[static_cast<size_t>(found->second)].AddManifold(manifold, world);
        return;
    }
    // Pop lowers the count but keeps the entries, so old ones are reused and the vector grows just
    // when all are taken. This is why the manifold count is reset below.
    if (static_cast<size_t>(m_used) == m_entries.size()) m_entries.emplace_back();
    CPhysicsContact& entry = m_entries[static_cast<size_t>(m_used)];
    entry.manifoldCount = 0;
    entry.fixtureA = a;
    entry.fixtureB = b;
    entry.AddManifold(manifold, world);
    m_index.emplace(std::make_pair(std::min<const b2Fixture*>(a, b), std::max<const b2Fixture*>(a, b)), m_used);
    ++m_used;
}

// Hands out the newest entry first, as a copy, so a later push into the same place cannot change
// it.
bool CPhysicsContactStack::Pop(CPhysicsContact* out) {
    if (m_used == 0) return false;
    --m_used;
    const CPhysicsContact& entry = m_entries[static_cast<size_t>(m_used)];
    out->manifoldCount = entry.manifoldCount;
    out->fixtureA = entry.fixtureA;
    out->fixtureB = entry.fixtureB;
    std::copy_n(entry.manifolds, entry.manifoldCount, out->manifolds);
    std::copy_n(entry.worldManifolds, entry.manifoldCount, out->worldManifolds);
    // Entries are only pushed during a step and the dispatch after it empties the stack.
    if (m_used == 0) m_index.clear();
    return true;
}

// Entries are blanked, not removed, because the index refers to them by position. Whoever pops one
// must expect a null fixture.
void CPhysicsContactStack::RemoveFixture(const b2Fixture* fixture) {
    for (int32_t i = 0; i < m_used; ++i) {
        CPhysicsContact& entry = m_entries[static_cast<size_t>(i)];
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    }
}
