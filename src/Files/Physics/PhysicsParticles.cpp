// The world's particle side in room units: particles, the pending group and the group table,
// deletion by region, data written to buffers, and drawing with a sprite frame.
#include "Files/Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValue.h"

namespace {

// Buffer value types.
constexpr int32_t kBufferU32 = 5;
constexpr int32_t kBufferS32 = 6;
constexpr int32_t kBufferF32 = 8;

constexpr float kRadiansPerDegree = kPhysicsPi / 180.0f;

// Red is the lowest byte of the packed colour, then green, then blue; alpha comes from its own
// argument, and the colour's top byte is ignored. Colour 0x332211 with alpha 0.5 gives r 0x11, g
// 0x22, b 0x33 and a 127, since 127.5 is cut down to a whole number.
PhysicsParticleColour ColourOf(uint32_t colour, float alpha) {
    return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
            static_cast<uint8_t>((colour >> 16) & 0xFF), static_cast<uint8_t>(static_cast<int32_t>(alpha * 255.0f))};
}

// Both drawing functions filter with this. A particle without flags passes whatever the mask,
// while one with flags needs at least one bit in common with it: flags 6 pass mask 4 but not mask
// 1 or mask 0. A wanted category of 0 accepts every category.
bool Matches(uint32_t flags, int32_t category, uint32_t typeMask, int32_t wanted) {
    return (flags == 0 || (flags & typeMask) != 0) && (wanted == 0 || category == wanted);
}

}  // namespace

void CPhysicsWorld::StepParticles(float dt) {
    // The library world goes along because the system pushes particles out of its fixtures.
    m_particles->Step(dt, m_world->GetGravity(), *m_world);
    ReportParticleCap();
}

// capReached stays readable on the system, so m_capReported is what limits the error to one per
// world, however often creation and stepping come through here.
void CPhysicsWorld::ReportParticleCap() {
    if (!m_particles->capReached || m_capReported) return;
    m_capReported = true;
    ErrorReport("The physics world holds its most particles (1000000); no more are made", false);
}

int32_t CPhysicsWorld::ParticleCount() const { return m_particles->Count(); }

// Positions and velocities are scaled from room units to the library's metres. The result is -1
// when the system is full; any other index holds only until a later step closes up the arrays.
int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour,
                                      float alpha, int32_t category) {
    const int32_t index = m_particles->CreateParticle(flags, {x * m_scale, y * m_scale}, {vx * m_scale, vy * m_scale},
                                                      ColourOf(colour, alpha), category);
    ReportParticleCap();
    return index;
}

// --- Groups -----------------------------------------------------------------------------------------

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, uint32_t colour, float alpha, float strength,
                                       int32_t category) {
    // Only the definition is filled in here, and nothing is created until EndParticleGroup. The
    // pending shape and its points are left as they were, so they have to be chosen by the
    // SetParticleGroup calls.
    PhysicsParticleGroupDefinition& d = *m_pendingGroup;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position = {x * m_scale, y * m_scale};
    // Degrees become radians with the sign turned, so 90 gives about -1.571. The angular velocity
    // below keeps its sign.
    d.angle = angle * -kRadiansPerDegree;
    d.linearVelocity = {vx * m_scale, vy * m_scale};
    d.angularVelocity = angularVelocity * kRadiansPerDegree;
    d.colour = ColourOf(colour, alpha);
    d.strength = strength;
    d.destroyAutomatically = true;
    d.userData = category;
}

// A half size of 0 counts as one room unit. With m_scale 0.1, half sizes 20 and 10 give corners
// from (-2, -1) to (2, 1) around the group's own origin. The four corners replace any earlier
// points, and since the shape is a polygon, AddParticleGroupPoint would append to them.
void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
    const float w = (halfWidth != 0.0f ? halfWidth : 1.0f) * m_scale;
    const float h = (halfHeight != 0.0f ? halfHeight : 1.0f) * m_scale;
    m_pendingShape = kShapePolygon;
    m_pendingPoints = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
}

// The sign of the radius does not matter. While the circle is pending, AddParticleGroupPoint
// ignores its points.
void CPhysicsWorld::SetParticleGroupCircle(float radius) {
    m_pendingShape = kShapeCircle;
    m_pendingRadius = std::fabs(radius * m_scale);
    m_pendingPoints.clear();
}

// Starts an empty outline, to be filled by AddParticleGroupPoint before EndParticleGroup.
void CPhysicsWorld::SetParticleGroupPolygon() {
    m_pendingShape = kShapePolygon;
    m_pendingPoints.clear();
}

// Points are dropped silently once kPolygonMaxPoints are held, or when the pending shape is not a
// polygon.
void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
    if (m_pendingShape == kShapePolygon && static_cast<int32_t>(m_pendingPoints.size()) < kPolygonMaxPoints)
        m_pendingPoints.push_back({x * m_scale, y * m_scale});
}

namespace {

// A library polygon of the points; false when the library could not take them.
bool MakePolygon(const PhysicsVec* points, int32_t count, b2PolygonShape* polygon) {
    b2Vec2 vertices[kPolygonMaxPoints];
    // Keeps the copy below within the fixed array.
    count = std::min(count, kPolygonMaxPoints);
    for (int32_t i = 0; i < count; ++i) vertices[i] = {points[i].x, points[i].y};
    // The check has to come before Set, which asserts on outlines it cannot build, such as those
    // with fewer than three points.
    if (!Physics_PolygonIsSound(vertices, count)) return false;
    polygon->Set(vertices, count);
    return true;
}

}  // namespace

// A polygon the library cannot take makes an empty group, destroyed at the next step.
int32_t CPhysicsWorld::EndParticleGroup() {
    // Both shapes live on the stack up to the end of the function, so the pointer handed to
    // CreateGroup stays valid for the whole call. The pending definition and shape are not cleared
    // afterwards: a second call without new settings makes another group from the same ones.
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;
    if (m_pendingShape == kShapeCircle) {
        circle.m_radius = m_pendingRadius;
        shape = &circle;
    } else if (m_pendingShape == kShapePolygon &&
               MakePolygon(m_pendingPoints.data(), static_cast<int32_t>(m_pendingPoints.size()), &polygon)) {
        shape = &polygon;
    }
    CPhysicsParticleGroup* group = m_particles->CreateGroup(*m_pendingGroup, shape);
    ReportParticleCap();
    // The returned index is a slot in the group table, not a particle index. The lowest empty slot
    // is taken first, so indices of deleted groups come back into use.
    const auto free = std::find(m_groups.begin(), m_groups.end(), nullptr);
    if (free != m_groups.end()) {
        *free = group;
        return static_cast<int32_t>(free - m_groups.begin());
    }
    const size_t at = m_groups.size();
    // Grows by about half and always by at least one slot: 0 becomes 1, 1 becomes 3, 3 becomes 6,
    // 6 becomes 10. The new slots are null, so the next groups find them through the search above.
    m_groups.resize((at * 3 + 3) / 2, nullptr);
    m_groups[at] = group;
    return static_cast<int32_t>(at);
}

// Null stands both for an index outside the table and for an empty slot, so callers need one check
// only.
CPhysicsParticleGroup* CPhysicsWorld::GroupAt(int32_t index) const {
    return index >= 0 && index < ParticleGroupSlots() ? m_groups[static_cast<size_t>(index)] : nullptr;
}

// The slot is free at once, although the particles stay until the next step. A group made in
// between can therefore receive the same index.
void CPhysicsWorld::DeleteParticleGroup(int32_t index) {
    CPhysicsParticleGroup* group = GroupAt(index);
    if (group == nullptr) return;
    m_particles->DestroyGroup(group);
    m_groups[static_cast<size_t>(index)] = nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
    CPhysicsParticleGroup* ga = GroupAt(a);
    CPhysicsParticleGroup* gb = GroupAt(b);
    if (ga == nullptr || gb == nullptr || ga == gb) return;
    // The joined group b is destroyed by the system, which announces it through onGroupDestroyed;
    // the table is not changed here. Joining also moves particles, so indices read earlier may
    // name others.
    m_particles->JoinGroups(ga, gb);
}

// Lengths and speeds are divided by m_scale to return to room units, while mass and inertia stay
// in the library's units. An unknown group and an unknown value both give 0, so 0 does not prove
// that the group exists.
double CPhysicsWorld::GetParticleGroupValue(int32_t index, int32_t value) const {
    const CPhysicsParticleGroup* g = GroupAt(index);
    if (g == nullptr) return 0.0;
    const CPhysicsParticleSystem& s = *m_particles;
    switch (value) {
        case kGroupCount: return g->Count();
        case kGroupFlags: return g->groupFlags;
        case kGroupMass: return s.GroupMass(*g);
        case kGroupInertia: return s.GroupInertia(*g);
        // The centre is worked out from the particles as they are now, whereas kGroupX and kGroupY
        // give the placement the group was made with.
        case kGroupCentreX: return s.GroupCentre(*g).x / m_scale;
        case kGroupCentreY: return s.GroupCentre(*g).y / m_scale;
        case kGroupVelocityX: return s.GroupVelocity(*g).x / m_scale;
        case kGroupVelocityY: return s.GroupVelocity(*g).y / m_scale;
        case kGroupAngularVelocity: return s.GroupAngularVelocity(*g) / kRadiansPerDegree;
        case kGroupX: return g->position.x / m_scale;
        case kGroupY: return g->position.y / m_scale;
        case kGroupAngle: return g->angle / kRadiansPerDegree;
        default: return 0.0;
    }
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t index, uint32_t flags) {
    // Replaces the whole set of flags; bits to be kept must be passed again.
    if (CPhysicsParticleGroup* g = GroupAt(index)) g->groupFlags = flags;
}

// The end is one past the last particle, the same form WriteParticleData takes. On false the
// outputs are left untouched. The range goes stale once a step removes particles or a join moves
// them.
bool CPhysicsWorld::ParticleGroupRange(int32_t index, int32_t* first, int32_t* end) const {
    const CPhysicsParticleGroup* g = GroupAt(index);
    if (g == nullptr) return false;
    *first = g->first;
    *end = g->last;
    return true;
}

// --- Particles --------------------------------------------------------------------------------------

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    // The old flags are replaced, not added to. Passing kParticleZombie has the particle removed
    // at the next step, and leaving out kParticleWall lets a fixed one move again.
    if (index >= 0 && index < m_particles->Count()) m_particles->flags[static_cast<size_t>(index)] = flags;
}

// Category 0 means every particle, as it does when drawing.
void CPhysicsWorld::SetParticleFlagsByCategory(int32_t category, uint32_t flags) {
    for (int32_t i = 0; i < m_particles->Count(); ++i)
        if (category == 0 || m_particles->categories[static_cast<size_t>(i)] == category)
            m_particles->flags[static_cast<size_t>(i)] = flags;
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_particles->DestroyParticle(index); }

// The position is the box's centre: x 100 with half width 20 covers 80 to 120. Half sizes are made
// positive because a box with one negative half size would contain no point at all. The count
// returned is of particles marked, which stay in the arrays until the next step.
int32_t CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    b2PolygonShape box;
    box.SetAsBox(std::fabs(halfWidth * m_scale), std::fabs(halfHeight * m_scale));
    return m_particles->DestroyInShape(box, b2Transform({x * m_scale, y * m_scale}, b2Rot(0.0f)));
}

// The circle shape keeps its centre at the origin, and the transform moves it to the given place.
int32_t CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = std::fabs(radius * m_scale);
    return m_particles->DestroyInShape(circle, b2Transform({x * m_scale, y * m_scale}, b2Rot(0.0f)));
}

int32_t CPhysicsWorld::DeleteParticlesInPolygon(const PhysicsVec* points, int32_t count) {
    count = std::min(count, kPolygonMaxPoints);
    // A negative count gives an empty list instead of an end before the start; points beyond
    // kPolygonMaxPoints are left out.
    std::vector<PhysicsVec> scaled(points, points + std::max(count, 0));
    for (PhysicsVec& p : scaled) p = {p.x * m_scale, p.y * m_scale};
    b2PolygonShape polygon;
    if (!MakePolygon(scaled.data(), count, &polygon)) return 0;
    // The points are already room positions, so the polygon needs no placement of its own.
    b2Transform origin;
    origin.SetIdentity();
    return m_particles->DestroyInShape(polygon, origin);
}

void CPhysicsWorld::WriteParticleData(IBuffer& buffer, uint32_t flags, int32_t first, int32_t end) const {
    const CPhysicsParticleSystem& s = *m_particles;
    // A range that does not fit the particles writes nothing at all, not a shortened part.
    if (first < 0 || first >= s.Count() || end < first || end > s.Count()) return;
    // Remembers where the buffer stands, so that the last line can put it back there and a reader
    // finds the data from its start.
    const int32_t saved = buffer.Seek(1, 0);
    // Values travel as doubles, which hold every 32-bit flag set, colour and category exactly.
    const auto put = [&buffer](int32_t type, double value) {
        const RValue v = RValue_MakeReal(value);
        buffer.Write(type, &v);
    };
    // Particles are written one after another, each with its chosen fields in the fixed order
    // below. With all five fields that is seven values per particle: flags, x, y, two velocities,
    // colour, category. A reader must use the same flags to find its way.
    for (int32_t i = first; i < end; ++i) {
        const auto at = static_cast<size_t>(i);
        if (flags & kParticleDataFlags) put(kBufferU32, s.flags[at]);
        if (flags & kParticleDataPosition) {
            put(kBufferF32, s.positions[at].x / m_scale);
            put(kBufferF32, s.positions[at].y / m_scale);
        }
        if (flags & kParticleDataVelocity) {
            put(kBufferF32, s.velocities[at].x / m_scale);
            put(kBufferF32, s.velocities[at].y / m_scale);
        }
        if (flags & kParticleDataColour) {
            const PhysicsParticleColour c = s.colours[at];
            // Alpha is the top byte, then red, green and blue: r 0x11, g 0x22, b 0x33, a 0xFF is
            // written as 0xFF112233. Red and blue stand the other way round than in the colour
            // ColourOf takes.
            put(kBufferU32, static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                static_cast<uint32_t>(c.g) << 8 | c.b);
        }
        if (flags & kParticleDataCategory) put(kBufferS32, s.categories[at]);
    }
    buffer.Seek(0, saved);
}

// --- Settings ---------------------------------------------------------------------------------------

float CPhysicsWorld::ParticleRadius() const { return m_particles->Radius() / m_scale; }
// The system ignores radii of 0 or below, so the old radius then remains.
void CPhysicsWorld::SetParticleRadius(float radius) { m_particles->SetRadius(radius * m_scale); }
float CPhysicsWorld::ParticleDensity() const { return m_particles->density; }
void CPhysicsWorld::SetParticleDensity(float density) { m_particles->density = density; }
float CPhysicsWorld::ParticleDamping() const { return m_particles->damping; }
void CPhysicsWorld::SetParticleDamping(float damping) { m_particles->damping = damping; }
float CPhysicsWorld::ParticleGravityScale() const { return m_particles->gravityScale; }
void CPhysicsWorld::SetParticleGravityScale(float scale) { m_particles->gravityScale = scale; }
int32_t CPhysicsWorld::ParticleMaxCount() const { return m_particles->maxCount; }
// A negative count becomes 0, which means no maximum of its own, leaving only the world cap.
void CPhysicsWorld::SetParticleMaxCount(int32_t count) { m_particles->maxCount = std::max(count, 0); }

// --- Drawing ----------------------------------------------------------------------------------------

namespace {

// The frame's page entry, or null when the sprite has no frames.
const TexturePageEntry* FrameEntry(int32_t sprite, int32_t image, const CSprite** out) {
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return nullptr;
    // A negative frame is how a sprite without frames shows itself here.
    const int32_t frame = s->WrapFrame(image);
    if (frame < 0) return nullptr;
    *out = s;
    return s->GetPageEntry(frame);
}

}  // namespace

// Each particle keeps its own colour and alpha. Matching ones are gathered first and drawn with a
// single call, unscaled and unturned, around the sprite's origin.
void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image) const {
    const CSprite* s = nullptr;
    const TexturePageEntry* entry = FrameEntry(sprite, image, &s);
    if (entry == nullptr) return;
    const CPhysicsParticleSystem& p = *m_particles;
    std::vector<GR_TPE_Copy> copies;
    for (int32_t i = 0; i < p.Count(); ++i) {
        const auto at = static_cast<size_t>(i);
        if (!Matches(p.flags[at], p.categories[at], typeMask, category)) continue;
        const PhysicsParticleColour c = p.colours[at];
        // Packed with red lowest, as ColourOf reads it, and alpha on top: r 0x11, g 0x22, b 0x33,
        // a 0xFF gives 0xFF332211.
        const uint32_t colour =
            static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
        copies.push_back({p.positions[at].x / m_scale, p.positions[at].y / m_scale, colour});
    }
    if (copies.empty()) return;
    GR_TPE_DrawCopies(entry, static_cast<float>(s->xOrigin), static_cast<float>(s->yOrigin), 1.0f, 1.0f, 0.0f,
                      copies.data(), static_cast<int32_t>(copies.size()));
}

// Unlike DrawParticles, this ignores the particles' own colours: one colour and alpha, scale and
// angle serve for all of them.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xscale,
                                     float yscale, float angle, uint32_t colour, float alpha) const {
    const CSprite* s = nullptr;
    const TexturePageEntry* entry = FrameEntry(sprite, image, &s);
    if (entry == nullptr) return;
    // Clamped before the cast, since turning a negative float into an unsigned number is
    // undefined. Alpha 0.5 gives 127 and alpha 2 gives 255.
    const auto a = static_cast<uint32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    // The colour's own top byte is cleared so that it cannot mix with the alpha.
    const uint32_t one = (colour & 0xFFFFFF) | a << 24;
    const CPhysicsParticleSystem& p = *m_particles;
    std::vector<GR_TPE_Copy> copies;
    for (int32_t i = 0; i < p.Count(); ++i) {
        const auto at = static_cast<size_t>(i);
        if (Matches(p.flags[at], p.categories[at], typeMask, category))
            copies.push_back({p.positions[at].x / m_scale, p.positions[at].y / m_scale, one});
    }
    if (copies.empty()) return;
    GR_TPE_DrawCopies(entry, static_cast<float>(s->xOrigin), static_cast<float>(s->yOrigin), xscale, yscale, angle,
                      copies.data(), static_cast<int32_t>(copies.size()));
}
