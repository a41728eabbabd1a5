// The particle solver: creation and group fills, removal, joins, and the step.
#include <algorithm>
#include <cmath>

#include <box2d/b2_distance.h>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// Pressure and damping as fractions of what would stop two particles in one step.
constexpr float kPressureStrength = 0.1f;
// Matches the spacing of a fill: neighbours 0.75 diameters apart have a weight of 0.25, and the
// four beside a particle add up to 1. The diagonal ones are about 1.06 diameters away and do not
// touch. Changing this or kFillStride alone would make fresh groups swell, or leave them slack.
constexpr float kMinWeight = 1.0f;  // the weight of neighbours a particle has at rest, unpressed
// Caps the summed weight, so the pressure of one particle is at most 5 - 1 = 4 however many are
// piled on it.
constexpr float kMaxWeight = 5.0f;
constexpr float kFillStride = 0.75f;  // in diameters
// A fill visits at most this many grid points per particle it may still make.
constexpr int64_t kFillVisitsPerParticle = 64;

// Flipping the sign bits makes unsigned order agree with signed order: -1 becomes 0x7FFFFFFF, just
// below 0 at 0x80000000. With the row in the high half, sorted keys run row by row and cells side
// by side in a row have consecutive keys, on which FindContacts depends.
uint64_t CellKey(int32_t cx, int32_t cy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cy) ^ 0x80000000u) << 32) |
           (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

int32_t CellOf(float v, float size) {
    // Floor and not truncation, so that -0.5 falls in cell -1 and cell 0 is no wider than the
    // others.
    const float c = std::floor(v / size);
    // Clamped before the cast, because converting a float out of the integer's range is undefined.
    // The bounds also leave room to add or subtract 1 for neighbouring cells.
    return static_cast<int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
}

}  // namespace

void CPhysicsParticleSystem::SetRadius(float radius) {
    // Zero, negative, NaN and infinite radii are ignored and the old one stays, since the diameter
    // is divided by throughout the step.
    if (radius > 0.0f && std::isfinite(radius)) m_radius = radius;
}

bool CPhysicsParticleSystem::Full() {
    // A maxCount of 0 or less means no limit of the system's own. Being tested first, that limit
    // does not set capReached; only the general cap does.
    if (maxCount > 0 && Count() >= maxCount) return true;
    if (Count() >= kParticleWorldCap) {
        capReached = true;
        return true;
    }
    return false;
}

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t particleFlags, b2Vec2 position, b2Vec2 velocity,
                                               PhysicsParticleColour colour, int32_t category) {
    if (Full()) return -1;
    // A particle is one index across these six arrays, so they must grow together, and Reorder
    // must move every one of them. Adding at the end leaves existing indices and group ranges as
    // they are. The particle starts without a group; CreateGroup sets it afterwards.
    flags.push_back(particleFlags);
    positions.push_back(position);
    velocities.push_back(velocity);
    colours.push_back(colour);
    categories.push_back(category);
    m_groupOf.push_back(nullptr);
    return Count() - 1;
}

// Makes a group and fills the shape with a grid of particles, tested in the shape's own frame and
// then moved into place. The group is returned even when it got few particles or none, for
// instance with no shape or a full system.
CPhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDefinition& d,
                                                           const b2Shape* shape) {
    auto group = std::make_unique<CPhysicsParticleGroup>();
    CPhysicsParticleGroup* g = group.get();
    g->groupFlags = d.groupFlags;
    g->strength = d.strength;
    g->destroyAutomatically = d.destroyAutomatically;
    g->userData = d.userData;
    g->position = d.position;
    g->angle = d.angle;
    // The range runs from first up to but not including last, and starts empty at the end of the
    // arrays, where the new particles will go.
    g->first = g->last = Count();
    m_groups.push_back(std::move(group));
    if (shape == nullptr) return g;

    const b2Transform placed(d.position, b2Rot(d.angle));
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape->ComputeAABB(&box, identity, 0);
    if (shape->GetType() == b2Shape::e_polygon) {
        // Without the polygon's skin: a box of n strides holds n particles a side.
        box.lowerBound += b2Vec2(shape->m_radius, shape->m_radius);
        box.upperBound -= b2Vec2(shape->m_radius, shape->m_radius);
    }
    const float stride = kFillStride * Diameter();
    // Grid points are multiples of the stride from the shape's own origin. With a stride of 1.5
    // and a box from -3 to 3, the indices run from -2 to 1, giving -3, -1.5, 0 and 1.5: four a
    // side for a width of four strides. The loops stop short of the upper edge, or there would be
    // a fifth.
    const auto firstX = static_cast<int64_t>(std::floor(box.lowerBound.x / stride));
    const auto firstY = static_cast<int64_t>(std::floor(box.lowerBound.y / stride));
    const int64_t room = std::min<int64_t>(kParticleWorldCap, maxCount > 0 ? maxCount : kParticleWorldCap) - Count();
    // Bounds the work when a large shape contains few grid points, as every point visited counts,
    // inside or not. Room for 10 more particles allows 640 visits. With no room left it still
    // allows 64, and the first particle refused ends the fill.
    int64_t visits = std::max<int64_t>(room, 1) * kFillVisitsPerParticle;
    for (int64_t iy = firstY; static_cast<float>(iy) * stride < box.upperBound.y; ++iy) {
        for (int64_t ix = firstX; static_cast<float>(ix) * stride < box.upperBound.x; ++ix) {
            if (--visits < 0) {
                capReached = true;
                return g;
            }
            const b2Vec2 p(static_cast<float>(ix) * stride, static_cast<float>(iy) * stride);
            if (!shape->TestPoint(identity, p)) continue;
            const b2Vec2 at = b2Mul(placed, p);
            // The speed of a point on a turning body: with an angular velocity of 2, a particle 3
            // to the right of the group's position gets (0, 6) on top of the linear velocity.
            const b2Vec2 v = d.linearVelocity + b2Cross(d.angularVelocity, at - d.position);
            // Once one particle is refused the rest would be too, so the fill ends and the group
            // keeps those already made.
            if (CreateParticle(d.flags, at, v, d.colour, d.userData) < 0) return g;
            // The new particle is the last in the arrays, and nothing else is added during the
            // fill, so the group's particles stay contiguous.
            m_groupOf.back() = g;
            g->last = Count();
        }
    }
    return g;
}

bool CPhysicsParticleSystem::Holds(const CPhysicsParticleGroup* group) const {
    // The pointer is compared but never followed, so it may be one whose group has already been
    // destroyed.
    return std::any_of(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.get() == group; });
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index) {
    // Only marks the particle. Indices stay valid until RemoveZombies closes the gaps, so callers
    // may mark particles while looping over them.
    if (index >= 0 && index < Count()) flags[static_cast<size_t>(index)] |= kParticleZombie;
}

void CPhysicsParticleSystem::DestroyGroup(CPhysicsParticleGroup* group) {
    for (int32_t i = group->first; i < group->last; ++i) DestroyParticle(i);
    // The group object outlives this call: its particles are only marked, and the flag lets
    // DestroyEmptyGroups delete it once they have been removed.
    group->destroyAutomatically = true;
}

int32_t CPhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform) {
    int32_t count = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto at = static_cast<size_t>(i);
        // Particles already marked are passed over, so two overlapping calls before a step do not
        // count the same one twice.
        if ((flags[at] & kParticleZombie) != 0 || !shape.TestPoint(transform, positions[at])) continue;
        flags[at] |= kParticleZombie;
        ++count;
    }
    return count;
}

// order[k] is the old index of the particle that takes index k.
void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order) {
    // The order may be shorter than the arrays, and any index it omits is dropped: {2, 0} on three
    // particles keeps the third and then the first. Every particle index held from before is out
    // of date afterwards.
    const auto apply = [&order](auto& values) {
        std::remove_reference_t<decltype(values)> moved;
        moved.reserve(order.size());
        for (int32_t i : order) moved.push_back(values[static_cast<size_t>(i)]);
        values.swap(moved);
    };
    apply(flags);
    apply(positions);
    apply(velocities);
    apply(colours);
    apply(categories);
    apply(m_groupOf);
    // Must follow the move of m_groupOf, from which the ranges are rebuilt.
    RecomputeRanges();
}

// Every group's particles are contiguous; an empty group keeps an empty range.
void CPhysicsParticleSystem::RecomputeRanges() {
    // -1 marks a group not yet met. Its first particle sets the start and each later one moves the
    // end, so a group whose particles were not contiguous would get a range that takes in others.
    for (auto& g : m_groups) g->first = g->last = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        CPhysicsParticleGroup* g = m_groupOf[static_cast<size_t>(i)];
        if (g == nullptr) continue;
        if (g->first < 0) g->first = i;
        g->last = i + 1;
    }
    for (auto& g : m_groups)
        if (g->first < 0) g->first = g->last = 0;
}

void CPhysicsParticleSystem::DestroyEmptyGroups() {
    for (size_t i = 0; i < m_groups.size();) {
        CPhysicsParticleGroup* g = m_groups[i].get();
        if (g->Count() > 0 || !g->destroyAutomatically) {
            ++i;
            continue;
        }
        // Called while the group still exists, so the callback can read it. It must not add or
        // remove groups, because the erase below uses the same position. The index is not advanced
        // after the erase, as the next group has moved into it.
        if (onGroupDestroyed) onGroupDestroyed(g);
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Moves b's particles to directly after a's, so that a stays contiguous, then deletes b whatever
// its destroyAutomatically says. With a at 0 and 1, a loose particle at 2 and b at 3 and 4, the
// order becomes 0, 1, 3, 4, 2.
void CPhysicsParticleSystem::JoinGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b) {
    if (a == b || a == nullptr || b == nullptr) return;
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(Count()));
    const auto takeB = [&] {
        for (int32_t i = b->first; i < b->last; ++i) order.push_back(i);
    };
    // An empty group's range says nothing about a place in the arrays and could point into the
    // middle of another group, so b's particles then go to the end.
    const int32_t insertAt = a->Count() > 0 ? a->last : -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i == insertAt) takeB();
        if (m_groupOf[static_cast<size_t>(i)] != b) order.push_back(i);
    }
    // The loop never reaches an index equal to Count(), so b is added here when a's particles are
    // the last ones.
    if (insertAt == Count() || insertAt < 0) takeB();
    // Has to come after the loop above, which tells b's particles by their owner, and before
    // Reorder, which moves the owners and rebuilds the ranges, leaving b's empty.
    for (int32_t i = b->first; i < b->last; ++i) m_groupOf[static_cast<size_t>(i)] = a;
    Reorder(order);
    if (onGroupDestroyed) onGroupDestroyed(b);
    m_groups.erase(std::find_if(m_groups.begin(), m_groups.end(), [b](const auto& g) { return g.get() == b; }));
}

void CPhysicsParticleSystem::RemoveZombies() {
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i)
        if ((flags[static_cast<size_t>(i)] & kParticleZombie) == 0) order.push_back(i);
    // The survivors keep their relative order, so groups stay contiguous. Empty groups are looked
    // for even when no particle was removed, because a group can be empty from the start.
    if (static_cast<int32_t>(order.size()) != Count()) Reorder(order);
    DestroyEmptyGroups();
}

// --- Group values -----------------------------------------------------------------------------------

float CPhysicsParticleSystem::GroupMass(const CPhysicsParticleGroup& group) const {
    // Each particle stands for one square of the fill grid. With a diameter of 2 the stride is
    // 1.5, so 16 particles at density 1 weigh 16 * 2.25 = 36, the area of the 6 by 6 box they
    // fill.
    const float stride = kFillStride * Diameter();
    return static_cast<float>(group.Count()) * density * stride * stride;
}

b2Vec2 CPhysicsParticleSystem::GroupCentre(const CPhysicsParticleGroup& group) const {
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = group.first; i < group.last; ++i) sum += positions[static_cast<size_t>(i)];
    // A plain average is enough because all particles weigh the same. An empty group gives (0, 0)
    // and no division by zero.
    return group.Count() > 0 ? (1.0f / static_cast<float>(group.Count())) * sum : sum;
}

b2Vec2 CPhysicsParticleSystem::GroupVelocity(const CPhysicsParticleGroup& group) const {
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = group.first; i < group.last; ++i) sum += velocities[static_cast<size_t>(i)];
    return group.Count() > 0 ? (1.0f / static_cast<float>(group.Count())) * sum : sum;
}

// Mass times squared distance, summed about the group's centre. It is 0 for an empty group, a
// single particle, or particles all at one point.
float CPhysicsParticleSystem::GroupInertia(const CPhysicsParticleGroup& group) const {
    if (group.Count() == 0) return 0.0f;
    const float m = GroupMass(group) / static_cast<float>(group.Count());
    const b2Vec2 c = GroupCentre(group);
    float sum = 0.0f;
    for (int32_t i = group.first; i < group.last; ++i)
        sum += m * (positions[static_cast<size_t>(i)] - c).LengthSquared();
    return sum;
}

float CPhysicsParticleSystem::GroupAngularVelocity(const CPhysicsParticleGroup& group) const {
    const float inertia = GroupInertia(group);
    // Covers the groups with no inertia, so the divisions by the count and by the inertia below
    // are never by zero.
    if (inertia <= 0.0f) return 0.0f;
    const float m = GroupMass(group) / static_cast<float>(group.Count());
    const b2Vec2 c = GroupCentre(group), v = GroupVelocity(group);
    float sum = 0.0f;
    for (int32_t i = group.first; i < group.last; ++i) {
        const auto at = static_cast<size_t>(i);
        // Angular momentum about the centre, with the group's mean velocity taken out, so that a
        // group moving without turning gives 0.
        sum += m * b2Cross(positions[at] - c, velocities[at] - v);
    }
    return sum / inertia;
}

// --- The step ---------------------------------------------------------------------------------------

// Pairs closer than a diameter, each once, through cells a diameter wide: a particle meets those of
// its own cell after it and of the next cell and the three cells of the next row.
void CPhysicsParticleSystem::FindContacts() {
    const float d = Diameter();
    m_cells.clear();
    for (int32_t i = 0; i < Count(); ++i) {
        const b2Vec2 p = positions[static_cast<size_t>(i)];
        m_cells.emplace_back(CellKey(CellOf(p.x, d), CellOf(p.y, d)), i);
    }
    // Sorted by cell and then by index, so each cell is one run that binary search can find, and
    // equal positions give contacts in the same order.
    std::sort(m_cells.begin(), m_cells.end());
    m_contacts.clear();
    const auto meet = [&](int32_t a, int32_t b) {
        const b2Vec2 delta = positions[static_cast<size_t>(b)] - positions[static_cast<size_t>(a)];
        const float distanceSquared = delta.LengthSquared();
        if (distanceSquared >= d * d) return;
        const float distance = std::sqrt(distanceSquared);
        // Points from a to b with length 1. Two particles at the same spot have no direction
        // between them, so a fixed one is used to let the pressure part them.
        const b2Vec2 normal = distance > 0.0f ? (1.0f / distance) * delta : b2Vec2(0.0f, 1.0f);
        // The weight is near 0 at a diameter apart and 1 at the same spot: particles 0.75
        // diameters apart get 0.25.
        m_contacts.push_back({a, b, 1.0f - distance / d, normal});
    };
    for (size_t k = 0; k < m_cells.size(); ++k) {
        const int32_t a = m_cells[k].second;
        const b2Vec2 p = positions[static_cast<size_t>(a)];
        const int32_t cx = CellOf(p.x, d), cy = CellOf(p.y, d);
        for (size_t j = k + 1; j < m_cells.size() && m_cells[j].first == m_cells[k].first; ++j)
            meet(a, m_cells[j].second);
        const auto visitRun = [&](int32_t x0, int32_t x1, int32_t y) {
            // INT32_MIN sorts before any index, so the search lands on the first particle of cell
            // x0. If that cell is empty it lands on the next occupied one, and the end test
            // decides whether it belongs to the run.
            auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(CellKey(x0, y), INT32_MIN));
            const uint64_t end = CellKey(x1, y);
            for (; it != m_cells.end() && it->first <= end; ++it) meet(a, it->second);
        };
        // The cells to the left and in the row before are not searched, because their particles
        // look this way on their own turn; searching both ways would give each pair twice. From
        // cell (3, 5) the searches cover (4, 5) and then (2, 6) to (4, 6).
        visitRun(cx + 1, cx + 1, cy);
        visitRun(cx - 1, cx + 1, cy + 1);
    }
}

// The particle's move with the fixtures it would enter: pushed out to one radius from each shape,
// its velocity into the shape taken away.
void CPhysicsParticleSystem::Collide(int32_t i, float dt, const b2World& world) {
    const auto at = static_cast<size_t>(i);
    b2Vec2& v = velocities[at];
    b2Vec2 p = positions[at] + dt * v;
    const float r = m_radius;
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* fixture) override {
            if (!fixture->IsSensor()) found.push_back(fixture);
            return true;
        }
    } query;
    b2AABB box;
    // Spans the start and end of the move, widened by the radius, so fixtures the particle comes
    // near on the way are found as well.
    box.lowerBound = b2Min(positions[at], p) - b2Vec2(r, r);
    box.upperBound = b2Max(positions[at], p) + b2Vec2(r, r);
    world.QueryAABB(&query, box);
    for (b2Fixture* fixture : query.found) {
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        // A chain has one child per edge and its TestPoint is always false, so its edges are
        // handled one by one in the distance branch.
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
            b2Vec2 normal(0.0f, 0.0f);
            float depth = 0.0f;
            if (fixture->TestPoint(p)) {
                // Inside: out through the nearest side.
                if (shape->GetType() == b2Shape::e_circle) {
                    const auto* circle = static_cast<const b2CircleShape*>(shape);
                    const b2Vec2 c = b2Mul(xf, circle->m_p);
                    const b2Vec2 out = p - c;
                    const float len = out.Length();
                    normal = len > 0.0f ? (1.0f / len) * out : b2Vec2(0.0f, -1.0f);
                    // Puts the particle's centre one radius outside the circle: with a circle of
                    // radius 5, a centre 4 away and a particle radius of 1, the depth is 2 and the
                    // particle ends 6 away.
                    depth = circle->m_radius - len + r;
                } else if (shape->GetType() == b2Shape::e_polygon) {
                    // Back out through the side it came in by: the side the step started
                    // farthest outside of (nearest to, when it started inside too).
                    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
                    const b2Vec2 local = b2MulT(xf, p);
                    const b2Vec2 before = b2MulT(xf, positions[at]);
                    float best = -b2_maxFloat;
                    int32_t side = 0;
                    for (int32_t e = 0; e < polygon->m_count; ++e) {
                        // The signed distance from this side's line, positive outside and negative
                        // inside.
                        const float s = b2Dot(polygon->m_normals[e], before - polygon->m_vertices[e]);
                        if (s > best) {
                            best = s;
                            side = e;
                        }
                    }
                    normal = b2Mul(xf.q, polygon->m_normals[side]);
                    // Measured from the new position, whose distance to the side is negative
                    // inside: 0.5 deep with a radius of 1 gives a push of 1.5.
                    depth = r - b2Dot(polygon->m_normals[side], local - polygon->m_vertices[side]);
                }
            } else {
                b2DistanceInput input;
                input.proxyA.Set(shape, child);
                // The particle goes in as a single point without radius, so the proxy is filled by
                // hand and its vertex pointer aimed at its own buffer. The particle's radius is
                // compared afterwards.
                input.proxyB.m_vertices = &input.proxyB.m_buffer[0];
                input.proxyB.m_buffer[0].SetZero();
                input.proxyB.m_count = 1;
                input.proxyB.m_radius = 0.0f;
                input.transformA = xf;
                input.transformB = b2Transform(p, b2Rot(0.0f));
                input.useRadii = true;
                b2SimplexCache cache;
                // The library reads the cache as a starting guess, so the count must be 0 when
                // there is none.
                cache.count = 0;
                b2DistanceOutput output;
                b2Distance(&output, &cache, &input);
                // At zero distance there is no direction to push along, and the division below
                // would fail.
                if (output.distance >= r || output.distance <= 0.0f) continue;
                normal = (1.0f / output.distance) * (p - output.pointA);
                depth = r - output.distance;
            }
            if (depth <= 0.0f) continue;
            // Later shapes are tested from the position already corrected, so the result can
            // depend on the order in which the fixtures were found.
            p += depth * normal;
            const float vn = b2Dot(v, normal);
            // Takes away only the part going into the shape, so the particle slides along it: (3,
            // -4) against a normal of (0, 1) becomes (3, 0).
            if (vn < 0.0f) v -= vn * normal;
        }
    }
    // Pushed out of one shape into another (a corner): it stays where it was.
    for (const b2Fixture* fixture : query.found) {
        if (!fixture->TestPoint(p)) continue;
        p = positions[at];
        v.SetZero();
        break;
    }
    positions[at] = p;
}

void CPhysicsParticleSystem::Step(float dt, b2Vec2 gravity, const b2World& world) {
    // Runs before the early return, so marked particles and empty groups are cleared even when dt
    // is 0.
    RemoveZombies();
    if (Count() == 0 || dt <= 0.0f) return;
    const float d = Diameter();
    const size_t n = flags.size();
    // Wall particles never have their velocity changed by the forces, but they stay in the
    // contacts and so still push and slow the others.
    const auto moves = [this](int32_t i) { return (flags[static_cast<size_t>(i)] & kParticleWall) == 0; };

    const b2Vec2 dv = (dt * gravityScale) * gravity;
    for (size_t i = 0; i < n; ++i)
        if (moves(static_cast<int32_t>(i))) velocities[i] += dv;

    // The contacts hold for the rest of the step because positions do not change until the last
    // loop.
    FindContacts();
    std::vector<float> pressure(n, 0.0f);
    for (const Contact& c : m_contacts) {
        pressure[static_cast<size_t>(c.a)] += c.weight;
        pressure[static_cast<size_t>(c.b)] += c.weight;
    }
    // Only crowding beyond the resting weight counts: a sum of 0.8 gives 0, 2.5 gives 1.5 and 9
    // gives 4.
    for (float& w : pressure) w = std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    // A tenth of a diameter per step, as a velocity: with a diameter of 2 and a dt of 0.02 it is
    // 10.
    const float pressureVelocity = kPressureStrength * d / dt;
    for (const Contact& c : m_contacts) {
        const b2Vec2 f =
            (pressureVelocity * c.weight * (pressure[static_cast<size_t>(c.a)] + pressure[static_cast<size_t>(c.b)])) *
            c.normal;
        if (moves(c.a)) velocities[static_cast<size_t>(c.a)] -= f;
        if (moves(c.b)) velocities[static_cast<size_t>(c.b)] += f;
    }
    // Approaching neighbours lose part of their closing speed.
    const float quadratic = dt / d;
    for (const Contact& c : m_contacts) {
        // Negative when the two are closing in, as the normal points from a to b. Velocities
        // already changed by earlier contacts are used.
        const float vn = b2Dot(velocities[static_cast<size_t>(c.b)] - velocities[static_cast<size_t>(c.a)], c.normal);
        if (vn >= 0.0f) continue;
        // The share of closing speed to remove: the larger of the set damping and a part that
        // grows with speed, itself capped at a half. With a diameter of 2 and a dt of 0.02,
        // closing at 30 gives 0.3 and closing at 80 gives 0.5.
        const float k = std::max(damping * c.weight, std::min(-quadratic * vn, 0.5f));
        // Half the change goes to each particle, so closing at 30 with a share of 0.3 drops to 21.
        // Against a wall particle only one half is applied.
        const b2Vec2 f = (0.5f * k * vn) * c.normal;
        if (moves(c.a)) velocities[static_cast<size_t>(c.a)] += f;
        if (moves(c.b)) velocities[static_cast<size_t>(c.b)] -= f;
    }
    // One diameter per step, applied before Collide turns the velocity into a move. With a
    // diameter of 2 and a dt of 0.02 the limit is 100.
    const float limit = d / dt;
    for (size_t i = 0; i < n; ++i) {
        const auto index = static_cast<int32_t>(i);
        if (!moves(index)) {
            velocities[i].SetZero();
            continue;
        }
        const float speed = velocities[i].Length();
        if (speed > limit) velocities[i] *= limit / speed;
        Collide(index, dt, world);
    }
}
