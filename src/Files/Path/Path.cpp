/*
 * Keeps paths as editable control points and derives from them a chain of computed points with
 * running distances, from which positions and drawing are read. An edit must end in Recompute, or
 * drop the results as Clear does, since the chain, length and time are not refreshed on reading. A
 * table owns the paths and hands out slot numbers; deleting empties a slot, so other numbers stay
 * good. Both loaders clear the table, fill a separate one and install it only once its slots have
 * loaded, so a failure leaves the table empty.
 */
#include "Files/Path/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr float kPi = 3.1415927f;
// Control legs shorter than 4 units (squared: 16) are not refined further.
constexpr float kRefineSquared = 16.0f;
// Starting bounds for the search in Centre, which works for coordinates within 1e8 of zero.
constexpr float kExtremeStart = 1e8f;
constexpr const char kUndefinedName[] = "<undefined>";

// Speed is averaged along with the position, so it blends along a smooth curve; the distance stays
// 0 until ComputeLengths fills it in.
CPathComputed Mid(const CPathComputed& a, const CPathComputed& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f, 0.0f};
}
CPathComputed FromPoint(const CPathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }
float SquaredDistance(const CPathComputed& a, const CPathComputed& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

// --- Points ---------------------------------------------------------------------------------------

int32_t CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Recompute();
    return GetCount() - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // An index equal to the count is accepted and appends; changing and deleting need an existing
    // point.
    if (index < 0 || index > GetCount()) return;
    m_points.insert(m_points.begin() + index, CPathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetCount()) return;
    m_points[static_cast<size_t>(index)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetCount()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

// Kind, closed flag and precision survive, and apply to points added later.
void CPath::Clear() {
    m_points.clear();
    m_computed.clear();
    m_length = 0.0f;
    m_time = 0.0f;
}

CPathPoint CPath::GetPoint(int32_t index) const {
    // A bad index reads as a point at the origin with speed 1 instead of failing.
    if (index < 0 || index >= GetCount()) return {0.0f, 0.0f, 1.0f};
    return m_points[static_cast<size_t>(index)];
}

void CPath::SetKind(int32_t kind) {
    m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    // Precision is the depth of halving in Subdivide, so a control point adds at most 2^precision
    // - 1 computed points: 15 for a precision of 4. The clamp bounds both the recursion and the
    // size of the curve.
    m_precision = precision < 0 ? 0 : (precision > kPathMaxPrecision ? kPathMaxPrecision : precision);
    Recompute();
}

// Takes a whole path at once and recomputes once, where adding the points one by one would rebuild
// the curve for each.
void CPath::LoadRecord(int32_t kind, bool closed, int32_t precision, std::vector<CPathPoint> points) {
    m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
    m_closed = closed;
    m_precision = precision < 0 ? 0 : (precision > kPathMaxPrecision ? kPathMaxPrecision : precision);
    m_points = std::move(points);
    Recompute();
}

// --- The computed curve ---------------------------------------------------------------------------

void CPath::Recompute() {
    m_computed.clear();
    if (m_kind == kPathSmooth) {
        ComputeSmooth();
    } else {
        for (const CPathPoint& p : m_points) m_computed.push_back(FromPoint(p));
        // The first point is repeated at the end so that the closing leg counts in the length and
        // can be travelled.
        if (m_closed && !m_points.empty()) m_computed.push_back(FromPoint(m_points.front()));
    }
    // Has to come last: the points are appended with distance 0, and GetPosition searches by
    // distance.
    ComputeLengths();
}

// Each control point bends a curve between the midpoints of its two legs, so neighbouring curves
// meet there and inner control points are approached, not touched. An open path adds its true ends
// and bends at 1 .. n - 2; with two points that leaves a straight line. A closed path bends at all
// n points.
void CPath::ComputeSmooth() {
    const int32_t n = GetCount();
    if (n == 0) return;
    // Wraps in both directions: with n = 5, index 5 reads point 0 and -1 would read point 4.
    auto at = [this, n](int32_t i) { return FromPoint(m_points[static_cast<size_t>(((i % n) + n) % n)]); };
    if (!m_closed) m_computed.push_back(at(0));
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        const CPathComputed a = at(i - 1), b = at(i), c = at(i + 1);
        Subdivide(Mid(a, b), b, Mid(b, c), m_precision);
    }
    // An open path ends on its last control point; a closed one repeats its first computed point,
    // and stays empty when precision 0 produced none.
    if (!m_closed) m_computed.push_back(at(n - 1));
    else if (!m_computed.empty()) m_computed.push_back(m_computed.front());
}

// The quadratic curve from start through control to end: the midpoints, left half first; the end
// itself is never appended.
void CPath::Subdivide(CPathComputed start, CPathComputed control, CPathComputed end, int32_t depth) {
    // Each turn adds the curve's middle, (start + 2 * control + end) / 4: (0,0), (8,0), (8,8) give
    // (6,2). The left half recurses before the middle is appended and the right half continues in
    // the loop, which keeps the points in order of travel.
    while (depth > 0) {
        const CPathComputed m{((start.x + control.x) + control.x + end.x) * 0.25f,
                              ((start.y + control.y) + control.y + end.y) * 0.25f,
                              ((start.speed + control.speed) + control.speed + end.speed) * 0.25f, 0.0f};
        if (SquaredDistance(control, start) > kRefineSquared) Subdivide(start, Mid(start, control), m, depth - 1);
        m_computed.push_back(m);
        // Written as a negation so that a NaN distance also ends the refinement.
        if (!(SquaredDistance(control, end) > kRefineSquared)) return;
        start = m;
        control = Mid(control, end);
        --depth;
    }
}

void CPath::ComputeLengths() {
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computed.empty()) return;
    m_computed[0].distance = 0.0f;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const CPathComputed& p = m_computed[i - 1];
        CPathComputed& q = m_computed[i];
        const float squared = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        m_length += d;
        q.distance = m_length;
        // Speed is a percentage, averaged over the leg: 30 units between speeds 50 and 100 take 30
        // / 0.75 = 40.
        m_time += d / ((p.speed + q.speed) * 0.5f / 100.0f);
    }
}

// The fraction is of the length, not of the number of points. With distances 0, 10, 30 a fraction
// of 0.5 gives d = 15, which lies in the second segment at t = 5 / 20 = 0.25.
CPathComputed CPath::GetPosition(float fraction) const {
    if (m_computed.empty()) return {0.0f, 0.0f, 100.0f, 0.0f};
    if (m_computed.size() == 1 || m_length == 0.0f) return m_computed.front();
    if (!(fraction > 0.0f)) return m_computed.front();  // NaN reads as the start
    if (fraction >= 1.0f) return m_computed.back();
    const float d = m_length * fraction;
    // The bound i + 2 keeps i + 1 valid for b below. Using >= steps over segments of no length,
    // except a final one, which the span test catches before the division.
    size_t i = 0;
    while (i + 2 < m_computed.size() && d >= m_computed[i + 1].distance) ++i;
    const CPathComputed& a = m_computed[i];
    const CPathComputed& b = m_computed[i + 1];
    const float span = b.distance - a.distance;
    if (span == 0.0f) return a;
    const float t = (d - a.distance) / span;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.speed + (b.speed - a.speed) * t, d};
}

// --- Drawing ----------------------------------------------------------------------------------------

namespace {
constexpr int32_t kLineStrip = 3;
constexpr int32_t kNoTexture = -1;
// One segment per 4 units of length.
constexpr float kSegmentsPerUnit = 0.25f;
}  // namespace

void CPath::Draw(float x, float y, bool absolute) const {
    const int32_t segments = motion::RoundEven(m_length * kSegmentsPerUnit);
    if (segments <= 0) return;
    // Absolute drawing adds x, y to the path's own coordinates; otherwise the path is moved so
    // that its start lands on x, y.
    float dx = x, dy = y;
    if (!absolute) {
        const CPathComputed start = GetPosition(0.0f);
        dx = x - start.x;
        dy = y - start.y;
    }
    GR_Draw_PrimitiveBegin(kLineStrip, kNoTexture);
    // One vertex more than there are segments: a length of 40 makes 10 segments and 11 vertices,
    // the last at fraction 1, the exact end.
    for (int32_t i = 0; i <= segments; ++i) {
        const CPathComputed at = GetPosition(static_cast<float>(i) / static_cast<float>(segments));
        GR_Draw_Vertex(at.x + dx, at.y + dy);
    }
    GR_Draw_PrimitiveEnd();
}

// --- Stream records ---------------------------------------------------------------------------------

namespace {
constexpr int32_t kPathRecordVersion = 530;
constexpr int64_t kStreamPointBytes = 3 * 8;  // x, y, speed as 64-bit reals
}  // namespace

// Reads into locals and touches the path only through LoadRecord at the end, so a refused record
// leaves it as it was. The reads must follow the record's order: version, kind, closed, precision,
// count, points.
bool CPath::LoadStream(CStream* stream) {
    if (stream == nullptr || stream->ReadInteger() != kPathRecordVersion) return false;
    const int32_t kind = stream->ReadInteger();
    const bool closed = stream->ReadBoolean();
    const int32_t precision = stream->ReadInteger();
    const int32_t count = stream->ReadInteger();
    // The count is checked against what the stream holds before anything is sized by it.
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (count < 0 || left < 0 || int64_t{count} * kStreamPointBytes > left) return false;
    std::vector<CPathPoint> points(static_cast<size_t>(count));
    for (CPathPoint& p : points) {
        p.x = static_cast<float>(stream->ReadReal());
        p.y = static_cast<float>(stream->ReadReal());
        p.speed = static_cast<float>(stream->ReadReal());
    }
    LoadRecord(kind, closed, precision, std::move(points));
    return true;
}

// --- Transforms -------------------------------------------------------------------------------------

void CPath::Centre(float* cx, float* cy) const {
    // The centre is the middle of the control points' bounding box, not their mean: x values 0, 0,
    // 10 give 5. The computed curve plays no part.
    float minX = kExtremeStart, maxX = -kExtremeStart, minY = kExtremeStart, maxY = -kExtremeStart;
    for (const CPathPoint& p : m_points) {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    *cx = m_points.empty() ? 0.0f : (maxX + minX) / 2.0f;
    *cy = m_points.empty() ? 0.0f : (maxY + minY) / 2.0f;
}

// Applies change to each point's offset from the centre. The centre is taken once, before any
// point moves, so that all points turn or scale about the same spot. Speeds are left alone.
template <typename F>
void CPath::AboutCentre(F change) {
    float cx, cy;
    Centre(&cx, &cy);
    for (CPathPoint& p : m_points) {
        float x = p.x - cx, y = p.y - cy;
        change(x, y);
        p.x = x + cx;
        p.y = y + cy;
    }
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (CPathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

void CPath::Rotate(float degrees) {
    const float r = degrees * kPi / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    AboutCentre([c, s](float& x, float& y) {
        // nx is held back because the next line still needs the old x. With y downwards this turns
        // anticlockwise on screen: 90 degrees takes (1, 0) to (0, -1).
        const float nx = c * x + s * y;
        y = c * y - s * x;
        x = nx;
    });
}

void CPath::Rescale(float xscale, float yscale) {
    AboutCentre([xscale, yscale](float& x, float& y) {
        x *= xscale;
        y *= yscale;
    });
}

void CPath::Mirror() {
    AboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Flip() {
    AboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

// Takes only the points; kind, closed flag and precision stay this path's own. A point shared by
// the end of one and the start of the other appears twice.
void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_points.empty()) return;
    const std::vector<CPathPoint> copy = other->m_points;  // other may be this path
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Recompute();
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    // The curve is rebuilt from the copied points and settings rather than copied.
    Recompute();
}

// --- The table ----------------------------------------------------------------------------------------

namespace {

// A null path marks an empty slot. The named flag is separate because a slot may hold a path
// without having a name.
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
    bool named = false;
};
std::vector<PathSlot> s_table;

bool InRange(int32_t index) { return index >= 0 && index < static_cast<int32_t>(s_table.size()); }

// Appends at the end without reusing emptied slots, so an old number does not come to mean a new
// path this way. The name follows the number: slot 12 becomes __newpath12.
int32_t AddSlot(std::unique_ptr<CPath> path) {
    const auto index = static_cast<int32_t>(s_table.size());
    char name[256];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    s_table.push_back(PathSlot{std::move(path), name, true});
    return index;
}

bool Damaged(const char* why) {
    return Chunk_Damaged("PATH", "%s", why);
}

constexpr uint32_t kRecordHeaderBytes = 20;  // name, kind, closed, precision, point count
constexpr uint32_t kPointBytes = 12;         // x, y, speed

// The header holds the name's offset at 0, kind at 4, closed at 8, precision at 12 and the count
// at 16, with the points from 20. For a record at 100, point 2 starts at 100 + 20 + 24 = 144.
// Sizes are worked out in 64 bits so that a large count cannot wrap past the bounds check.
bool LoadRecord(ChunkReader& package, uint32_t at, PathSlot& slot) {
    if (!package.Has(at, kRecordHeaderBytes)) return Damaged("a path record lies outside the package");
    if (!Package_ReadString(package.data, package.size, package.U32(at), slot.name))
        return Damaged("a path name lies outside the package");
    const uint32_t count = package.U32(at + 16);
    if (!package.Has(uint64_t{at} + kRecordHeaderBytes, uint64_t{count} * kPointBytes))
        return Damaged("a path's points run past the package");
    std::vector<CPathPoint> points(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t p = uint64_t{at} + kRecordHeaderBytes + uint64_t{i} * kPointBytes;
        points[i] = {package.F32(p), package.F32(p + 4), package.F32(p + 8)};
    }
    slot.path = std::make_unique<CPath>();
    slot.path->LoadRecord(package.S32(at + 4), package.U32(at + 8) != 0, package.S32(at + 12), std::move(points));
    slot.named = true;
    return true;
}

}  // namespace

// Clearing destroys the paths, so pointers obtained from Path_Get must not be kept across this or
// a load.
void Path_InitTable() { s_table.clear(); }
void Path_ResetTable() { s_table.clear(); }
void Path_ClearTable() { s_table.clear(); }
void Path_FreeAll() { s_table.clear(); }

bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_table.clear();
    ResourceChunk list;
    if (!list.Load(body, length)) return Damaged("the path list does not fit");
    // The size is known only for the loaded package; any other base gets a size of 0.
    ChunkReader package(base, base == g_Package.data ? g_Package.size : 0);
    std::vector<PathSlot> table(list.entries.size());
    // A zero entry leaves its slot empty but in place, so later paths keep their numbers.
    for (size_t i = 0; i < table.size(); ++i)
        if (list.entries[i] != 0 && !LoadRecord(package, list.entries[i], table[i])) return false;
    s_table = std::move(table);
    return true;
}

namespace {

constexpr int32_t kStreamPlain = 420;
constexpr int32_t kStreamCompressed = 800;

// One slot: the present flag, then the name and the record.
bool LoadStreamSlot(CStream* stream, PathSlot& slot) {
    // An absent path is a success that leaves the slot empty; false is kept for a record that
    // fails to load.
    if (!stream->ReadBoolean()) return true;
    char* name = stream->ReadString();
    slot.name = name != nullptr ? name : "";
    // The string read is released here, after the slot has taken its own copy.
    MemoryManager::Free(name);
    slot.named = true;
    slot.path = std::make_unique<CPath>();
    return slot.path->LoadStream(stream);
}

}  // namespace

bool Path_LoadStream(CStream* stream) {
    Path_FreeAll();
    if (stream == nullptr) return false;
    const int32_t version = stream->ReadInteger();
    if (version != kStreamPlain && version != kStreamCompressed) return false;
    const int32_t count = stream->ReadInteger();
    // Every slot takes at least its present flag: a count beyond the bytes left is damage.
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (count < 0 || left < 0 || int64_t{count} > left) return false;
    std::vector<PathSlot> table(static_cast<size_t>(count));
    for (PathSlot& slot : table) {
        bool loaded = false;
        // The plain version reads slots straight from the stream; the other makes one
        // decompression call per slot and reads from the resulting stream, which is freed at the
        // end of the turn.
        if (version == kStreamPlain) {
            loaded = LoadStreamSlot(stream, slot);
        } else {
            std::unique_ptr<CStream> inflated(ZDecompressStream(stream));
            loaded = inflated != nullptr && LoadStreamSlot(inflated.get(), slot);
        }
        if (!loaded) return false;
    }
    s_table = std::move(table);
    return true;
}

int32_t Path_Add() { return AddSlot(std::make_unique<CPath>()); }

// Returns the new slot's number, or -1 without a source. The copy is named after its own slot, not
// after the source.
int32_t Path_Duplicate(int32_t index) {
    const CPath* source = Path_Get(index);
    if (source == nullptr) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*source);
    return AddSlot(std::move(copy));
}

// The source must exist, but the destination need only be a slot within the table: an emptied one
// gets a fresh path. An existing destination keeps its object and name.
bool Path_Assign(int32_t destination, int32_t source) {
    const CPath* from = Path_Get(source);
    if (from == nullptr || !InRange(destination)) return false;
    if (destination == source) {
        ErrorReport("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    PathSlot& slot = s_table[static_cast<size_t>(destination)];
    if (slot.path == nullptr) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index) {
    if (Path_Get(index) == nullptr) return false;
    // Destroys the path and its name but keeps the slot, since erasing it would renumber the paths
    // behind it.
    s_table[static_cast<size_t>(index)] = PathSlot{};
    return true;
}

// Null covers both a bad number and an empty slot. The table owns the path; adding others may move
// the slots but not the path itself, so the pointer lasts until the path is deleted or the table
// is cleared.
CPath* Path_Get(int32_t index) { return InRange(index) ? s_table[static_cast<size_t>(index)].path.get() : nullptr; }
bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

// The lowest slot wins when names repeat; empty and unnamed slots are passed over.
int32_t Path_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_table.size(); ++i)
        if (s_table[i].path != nullptr && s_table[i].named && s_table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// A path re-created by Path_Assign in an empty slot has no name.
const char* Path_GetName(int32_t index) {
    if (Path_Get(index) == nullptr) return kUndefinedName;
    const PathSlot& slot = s_table[static_cast<size_t>(index)];
    // The text belongs to the slot, so the pointer should not outlast a change to the table.
    return slot.named ? slot.name.c_str() : kUndefinedName;
}

// Counts empty slots too: it is the upper bound for slot numbers, not the number of paths.
int32_t Path_Count() { return static_cast<int32_t>(s_table.size()); }

namespace {
// The path table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Path, Path_Count, Path_Exists, Path_GetName, Path_Find});
}  // namespace
