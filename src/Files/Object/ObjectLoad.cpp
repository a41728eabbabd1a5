// Reading the OBJT chunk: the object records, their event rows and the first action of every
// event entry. Every count and offset is checked against the chunk or the package before use.
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectTable.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"

namespace {

// Fields of an object record, from its start.
enum : uint32_t {
    kRecordName = 0,
    kRecordSprite = 4,
    kRecordVisible = 8,
    kRecordSolid = 12,
    kRecordDepth = 16,
    kRecordPersistent = 20,
    kRecordParent = 24,
    kRecordMask = 28,
    kRecordUsesPhysics = 32,
    kRecordSensor = 36,
    kRecordShape = 40,
    kRecordDensity = 44,
    kRecordRestitution = 48,
    kRecordGroup = 52,
    kRecordLinearDamping = 56,
    kRecordAngularDamping = 60,
    kRecordPointCount = 64,
    kRecordFriction = 68,
    kRecordAwake = 72,
    kRecordKinematic = 76,
};

// Where the variable part of a record starts, by package format version.
struct RecordLayout {
    bool physics;        // the fields from 32 to the point count
    bool frictionAwake;  // friction, awake and kinematic
    uint32_t pointsAt;   // the shape points, then the event rows
};
constexpr int32_t kPhysicsSinceVersion = 6;
constexpr int32_t kFrictionSinceVersion = 9;
constexpr RecordLayout kLayoutBeforePhysics = {false, false, 32};
constexpr RecordLayout kLayoutPhysics = {true, false, 68};
constexpr RecordLayout kLayoutFriction = {true, true, 80};

const RecordLayout& LayoutFor(int32_t formatVersion) {
    if (formatVersion < kPhysicsSinceVersion) return kLayoutBeforePhysics;
    return formatVersion < kFrictionSinceVersion ? kLayoutPhysics : kLayoutFriction;
}

// Bit 31 of the sprite word is a marker, not part of the index, unless bits 28..30 show that the
// word is a negative number. The package remembers that its objects carry it (the debug overlay's
// information box shows it).
constexpr uint32_t kSpriteSignBits = 0x70000000u;
constexpr uint32_t kSpriteMarkerBit = 0x80000000u;

constexpr uint32_t kPointBytes = 8;  // x, y floats
constexpr uint32_t kEntryActionListAt = 4;
constexpr uint32_t kActionCodeIndexAt = 32;

// The loaded package when base is its first byte; an empty block otherwise, so nothing is read
// through a base the offsets do not belong to.
ChunkReader PackageReader(const uint8_t* base) {
    const bool loaded = base != nullptr && base == g_Package.data;
    return ChunkReader(loaded ? g_Package.data : nullptr, loaded ? g_Package.size : 0);
}

bool Refuse(const char** why, const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
}

void ReadPhysics(ChunkReader& r, uint64_t at, const RecordLayout& layout, CObjectType& o) {
    if (!layout.physics) return;
    o.usesPhysics = r.U32(at + kRecordUsesPhysics) != 0;
    o.physicsSensor = r.U32(at + kRecordSensor) != 0;
    o.physicsShape = r.S32(at + kRecordShape);
    o.physicsDensity = r.F32(at + kRecordDensity);
    o.physicsRestitution = r.F32(at + kRecordRestitution);
    o.physicsGroup = r.S32(at + kRecordGroup);
    o.physicsLinearDamping = r.F32(at + kRecordLinearDamping);
    o.physicsAngularDamping = r.F32(at + kRecordAngularDamping);
    o.physicsPointCount = r.S32(at + kRecordPointCount);
    if (!layout.frictionAwake) return;
    o.physicsFriction = r.F32(at + kRecordFriction);
    o.physicsAwake = r.U32(at + kRecordAwake) != 0;
    o.physicsKinematic = r.U32(at + kRecordKinematic) != 0;
}

// The event slot of (type, subtype), grown and made when missing.
CEvent* EventSlot(CObjectType& o, int32_t type, int32_t subtype) {
    std::vector<CEvent*>& row = o.events[type];
    if (static_cast<size_t>(subtype) >= row.size()) row.resize(static_cast<size_t>(subtype) + 1, nullptr);
    CEvent*& slot = row[static_cast<size_t>(subtype)];
    if (slot == nullptr) slot = new CEvent();
    return slot;
}

// One row {entry count, entry offsets}; an entry is {subtype, action list}.
bool LoadRow(ChunkReader& r, const uint8_t* base, uint32_t rowAt, int32_t type, CObjectType& o, const char** why) {
    const uint32_t count = r.U32(rowAt);
    if (!r.ok || !r.Has(uint64_t(rowAt) + 4, uint64_t(count) * 4))
        return Refuse(why, "an event row's entry count runs past the package");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entryAt = r.U32(uint64_t(rowAt) + 4 + 4ull * i);
        if (entryAt == 0) continue;
        if (!r.Has(entryAt, kEntryActionListAt + 4)) return Refuse(why, "an event entry lies outside the package");
        const int32_t subtype = r.S32(entryAt);
        if (subtype < 0 || subtype >= kObjectIndexLimit) return Refuse(why, "an event entry has an impossible subtype");
        if (!EventSlot(o, type, subtype)->Load(base + entryAt + kEntryActionListAt, base, why)) return false;
    }
    return true;
}

bool LoadEvents(ChunkReader& r, const uint8_t* base, uint64_t listAt, CObjectType& o, const char** why) {
    const uint32_t rows = r.U32(listAt);
    if (!r.ok || !r.Has(listAt + 4, uint64_t(rows) * 4)) return Refuse(why, "the event row count runs past the package");
    // Rows past the last event type hold nothing the runner performs.
    for (uint32_t type = 0; type < rows && type < static_cast<uint32_t>(kEventTypeCount); ++type) {
        const uint32_t rowAt = r.U32(listAt + 4 + 4ull * type);
        if (rowAt != 0 && !LoadRow(r, base, rowAt, static_cast<int32_t>(type), o, why)) return false;
    }
    return true;
}

// The object whose parent walk from start meets itself, or null. mark: 0 unseen, 1 on the walk
// being made, 2 known to end.
const CObjectType* CycleFrom(const CObjectType* start, std::vector<uint8_t>& mark) {
    std::vector<const CObjectType*> walk;
    const CObjectType* o = start;
    while (o != nullptr && mark[static_cast<size_t>(o->index)] == 0) {
        mark[static_cast<size_t>(o->index)] = 1;
        walk.push_back(o);
        o = ObjectTable_ParentOf(o);
    }
    const CObjectType* cycle = o != nullptr && mark[static_cast<size_t>(o->index)] == 1 ? o : nullptr;
    for (const CObjectType* w : walk) mark[static_cast<size_t>(w->index)] = 2;
    return cycle;
}

// Every parent walk must end; a package whose parents form a cycle is refused.
bool CheckParents() {
    std::vector<uint8_t> mark(static_cast<size_t>(Object_Count()), 0);
    for (int32_t i = 0; i < Object_Count(); ++i) {
        const CObjectType* object = Object_Get(i);
        if (object == nullptr) continue;
        if (const CObjectType* cycle = CycleFrom(object, mark)) {
            RunnerConsole->Output("Error on load\nThe parents of object %d (%s) form a cycle\n", cycle->index,
                                  cycle->name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool CEvent::Load(const uint8_t* actionList, const uint8_t* base, const char** why) {
    ChunkReader r = PackageReader(base);
    if (r.data == nullptr || actionList < base) return Refuse(why, "an action list lies outside the package");
    const uint64_t at = static_cast<uint64_t>(actionList - base);
    const uint32_t count = r.U32(at);
    if (!r.ok) return Refuse(why, "an action list lies outside the package");
    if (count == 0) return Refuse(why, "an event has no actions");
    if (!r.Has(at + 4, uint64_t(count) * 4)) return Refuse(why, "an action count runs past the package");
    const uint32_t actionAt = r.U32(at + 4);
    const int32_t codeIndex = r.S32(uint64_t(actionAt) + kActionCodeIndexAt);
    if (actionAt == 0 || !r.ok) return Refuse(why, "an action lies outside the package");
    // Without bytecode there is nothing to run: the event stays undefined.
    if (!g_PackageLists.compiledCode) return true;
    delete code;
    code = new CCode(codeIndex);
    defined = "";
    return true;
}

bool CObjectType::Load(const uint8_t* record, const uint8_t* base, const char** why) {
    Reset();
    ChunkReader r = PackageReader(base);
    const RecordLayout& layout = LayoutFor(g_GameHeader.formatVersion);
    if (r.data == nullptr || record < base || !r.Has(static_cast<uint64_t>(record - base), layout.pointsAt))
        return Refuse(why, "the record lies outside the package");
    const uint64_t at = static_cast<uint64_t>(record - base);

    std::string text;
    if (!Package_ReadString(r.data, r.size, r.U32(at + kRecordName), text))
        return Refuse(why, "its name lies outside the package");
    SetNameOwned(std::move(text));
    uint32_t sprite = r.U32(at + kRecordSprite);
    if ((sprite & kSpriteSignBits) == 0 && (sprite & kSpriteMarkerBit) != 0) {
        sprite &= ~kSpriteMarkerBit;
        g_PackageLists.objectsMarked = true;
    }
    spriteIndex = static_cast<int32_t>(sprite);
    flags = kObjectFlagCollisions;
    if (r.U32(at + kRecordVisible) != 0) flags |= kObjectFlagVisible;
    if (r.U32(at + kRecordSolid) != 0) flags |= kObjectFlagSolid;
    if (r.U32(at + kRecordPersistent) != 0) flags |= kObjectFlagPersistent;
    depth = r.S32(at + kRecordDepth);
    parentIndex = r.S32(at + kRecordParent);
    maskIndex = r.S32(at + kRecordMask);
    ReadPhysics(r, at, layout, *this);

    const uint64_t pointsAt = at + layout.pointsAt;
    if (physicsPointCount < 0 || !r.Has(pointsAt, uint64_t(physicsPointCount) * kPointBytes))
        return Refuse(why, "its point count runs past the package");
    physicsPoints.resize(static_cast<size_t>(physicsPointCount) * 2);
    for (size_t i = 0; i < physicsPoints.size(); ++i) physicsPoints[i] = r.F32(pointsAt + 4 * i);
    return LoadEvents(r, base, pointsAt + uint64_t(physicsPointCount) * kPointBytes, *this, why);
}

bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(4, uint64_t(count) * 4)) {
        return Chunk_Damaged("OBJT", "its object count runs past the chunk");
    }
    ObjectTable_SetCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = chunk.U32(4 + 4ull * i);
        if (offset == 0) continue;
        auto* object = new CObjectType(static_cast<int32_t>(i));
        const char* why = "the record lies outside the package";
        if (base == nullptr || !Package_Contains(offset, 0) || !object->Load(base + offset, base, &why)) {
            delete object;
            return Chunk_Damaged("OBJT", "object %u: %s", i, why);
        }
        ObjectTable_Insert(object);
    }
    Object_FixParents();
    return CheckParents();
}
