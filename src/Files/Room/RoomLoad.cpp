// Reading the ROOM chunk: the room records with their backgrounds, views, instance and tile
// definitions and physics settings. Every count and offset is checked against the chunk or the
// package before use.
#include <algorithm>
#include <cstdio>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Code.h"
#include "Files/Graphics/Camera.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"

namespace {

// Fields of a room record, by byte offset.
enum : uint32_t {
    kAtName = 0,
    kAtCaption = 4,
    kAtWidth = 8,
    kAtHeight = 12,
    kAtSpeed = 16,
    kAtPersistent = 20,
    kAtColour = 24,
    kAtShowColour = 28,
    kAtCreationCode = 32,
    kAtFlags = 36,
    kAtBackgroundList = 40,
    kAtViewList = 44,
    kAtInstanceList = 48,
    kAtTileList = 52,
    // The fields from here on exist only in the longer records, so this offset equals
    // kRecordBytes. Bytes 60 to 75 are not read by this loader.
    kAtPhysics = 56,
    kAtGravityX = 76,
    kAtGravityY = 80,
    kAtPixelsToMetres = 84,
    kAtLayerList = 88,
};

// How much of the record there is: the physics fields come with package format version 6, the
// layer list with record version 2.
constexpr uint32_t kRecordBytes = 56;
// Each size ends just after the last field it covers: 84 + 4 = 88 with the physics fields, 88 + 4
// = 92 with the layer list offset. A new field needs a matching size, or it is read without having
// been checked.
constexpr uint32_t kPhysicsRecordBytes = 88;
constexpr uint32_t kLayerRecordBytes = 92;
constexpr int32_t kPhysicsSinceFormat = 6;
constexpr int32_t kLayersSinceRecordVersion = 2;

// Bits of the flags word; its top half is the record's version.
constexpr uint32_t kFlagViews = 1u << 0;
constexpr uint32_t kFlagClearWindow = 1u << 1;
// Stored the other way round from CRoom::clearDisplay: a set bit turns the clearing off.
constexpr uint32_t kFlagKeepDisplay = 1u << 2;
// A flags word of 0x00020005 is record version 2 with views enabled and the display kept.
constexpr int kFlagVersionShift = 16;

enum : uint32_t {
    kBgVisible = 0,
    kBgForeground = 4,
    kBgIndex = 8,
    kBgX = 12,
    kBgY = 16,
    kBgHTiled = 20,
    kBgVTiled = 24,
    kBgHSpeed = 28,
    kBgVSpeed = 32,
    // Not kept as a field of the slot: when it is set, Stretch turns it into the slot's scales.
    kBgStretch = 36,
    // ReadList checks this many bytes per entry, so it must stay the end of the last field read.
    kBackgroundBytes = 40,
};

enum : uint32_t {
    kViewVisible = 0,
    kViewX = 4,
    kViewY = 8,
    kViewW = 12,
    kViewH = 16,
    kViewPortX = 20,
    kViewPortY = 24,
    kViewPortW = 28,
    kViewPortH = 32,
    kViewHBorder = 36,
    kViewVBorder = 40,
    kViewHSpeed = 44,
    kViewVSpeed = 48,
    kViewObject = 52,
    kViewBytes = 56,
};

enum : uint32_t {
    kInstX = 0,
    kInstY = 4,
    kInstObject = 8,
    kInstId = 12,
    kInstCode = 16,
    kInstXScale = 20,
    kInstYScale = 24,
    kInstColour = 28,
    kInstRotation = 32,
    kInstanceBytes = 36,
};

enum : uint32_t {
    kTileX = 0,
    kTileY = 4,
    kTileBackground = 8,
    kTileLeft = 12,
    kTileTop = 16,
    kTileWidth = 20,
    kTileHeight = 24,
    kTileDepth = 28,
    kTileId = 32,
    kTileXScale = 36,
    kTileYScale = 40,
    kTileColour = 44,
    kTileBytes = 48,
};

// Returns what Chunk_Damaged returns, which callers pass on as their own failure. Room -1 stands
// for damage to the chunk itself rather than to one room.
bool Damaged(int32_t room, const char* why) {
    return Chunk_Damaged("ROOM", "room %d: %s", static_cast<int>(room), why);
}

// The entry offsets of a record list {count, offsets} at an absolute offset; a list offset of 0
// is no list. Only the first `used` entries are looked at; each one that is not 0 must hold a
// whole record inside the package.
bool ReadList(ChunkReader& package, uint32_t listOffset, uint32_t recordBytes, uint32_t used,
              std::vector<uint32_t>& entries) {
    entries.clear();
    if (listOffset == 0) return true;
    const uint32_t count = package.U32(listOffset);
    // The products are 64-bit on purpose: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    if (!package.ok || !package.Has(uint64_t(listOffset) + 4, uint64_t(count) * 4)) return false;
    // The whole offset table has to fit, even the part that is not used: with a count of 10 and 8
    // slots, 40 bytes are checked but only 8 entries are taken.
    const uint32_t taken = std::min(count, used);
    entries.resize(taken);
    for (uint32_t i = 0; i < taken; ++i) {
        entries[i] = package.U32(uint64_t(listOffset) + 4 + 4ULL * i);
        // Zero entries stay in the list, so that position i still means slot i for backgrounds and
        // views.
        if (entries[i] != 0 && !package.Has(entries[i], recordBytes)) return false;
    }
    return package.ok;
}

bool Flag(ChunkReader& package, uint64_t at) { return package.U32(at) != 0; }

// A stretched background is scaled to cover the room; a background of no size, or one that does
// not exist, keeps its scale on that axis.
void Stretch(CRoomBackground& slot, int32_t roomWidth, int32_t roomHeight) {
    const CBackground* image = Background_Get(slot.index);
    if (image == nullptr) return;
    // Dividing as floats keeps the fraction: a room 640 wide over an image 256 wide gives 2.5,
    // where whole numbers would give 2.
    if (image->GetWidth() > 0) slot.xscale = static_cast<float>(roomWidth) / static_cast<float>(image->GetWidth());
    if (image->GetHeight() > 0)
        slot.yscale = static_cast<float>(roomHeight) / static_cast<float>(image->GetHeight());
}

}  // namespace

// Works in two stages: the record, its strings and its four lists are checked first, then the
// fields are filled from them. A failure leaves the room partly filled, so the caller must not use
// a room for which this returned false.
bool CRoom::Load(uint32_t recordOffset, int32_t roomIndex) {
    SetDefaults();
    ChunkReader package(g_Package.data, g_Package.size);
    // The reader spans the whole package, not the chunk, because the record, string and list
    // offsets are absolute.
    const uint64_t at = recordOffset;
    const int32_t format = g_GameHeader.formatVersion;
    // Read before the record's size is checked, since the version in its top half decides that
    // size. The test of package.ok below covers this early read.
    const uint32_t flags = package.U32(at + kAtFlags);
    // The version is signed: a top half of 0xFFFF becomes -1 and counts as a record without
    // layers.
    const int32_t recordVersion = static_cast<int16_t>(flags >> kFlagVersionShift);
    uint32_t recordBytes = format >= kPhysicsSinceFormat ? kPhysicsRecordBytes : kRecordBytes;
    // The record version overrides the size chosen by format, because the layer list offset lies
    // after the physics fields whether or not those are read.
    if (recordVersion >= kLayersSinceRecordVersion) recordBytes = kLayerRecordBytes;
    if (!package.ok || !package.Has(at, recordBytes)) return Damaged(roomIndex, "the record lies outside the package");

    std::string text;
    if (!Package_ReadString(package.data, package.size, package.U32(at + kAtName), text))
        return Damaged(roomIndex, "its name lies outside the package");
    SetName(text.c_str());
    if (!Package_ReadString(package.data, package.size, package.U32(at + kAtCaption), caption))
        return Damaged(roomIndex, "its caption lies outside the package");

    std::vector<uint32_t> backgroundEntries, viewEntries, instanceEntries, tileEntries;
    // Slot i takes entry i: entries past the eighth have no slot and are not read.
    if (!ReadList(package, package.U32(at + kAtBackgroundList), kBackgroundBytes, kRoomBackgrounds, backgroundEntries))
        return Damaged(roomIndex, "its background list lies outside the package");
    if (!ReadList(package, package.U32(at + kAtViewList), kViewBytes, kRoomViews, viewEntries))
        return Damaged(roomIndex, "its view list lies outside the package");
    // No slot limit here, so every entry is taken. The count is still bounded, as its offset table
    // must fit in the package before the vector is sized.
    if (!ReadList(package, package.U32(at + kAtInstanceList), kInstanceBytes, UINT32_MAX, instanceEntries))
        return Damaged(roomIndex, "its instance list lies outside the package");
    if (!ReadList(package, package.U32(at + kAtTileList), kTileBytes, UINT32_MAX, tileEntries))
        return Damaged(roomIndex, "its tile list lies outside the package");

    width = package.S32(at + kAtWidth);
    height = package.S32(at + kAtHeight);
    speed = package.S32(at + kAtSpeed);
    persistent = Flag(package, at + kAtPersistent);
    colour = package.U32(at + kAtColour);
    showColour = Flag(package, at + kAtShowColour);
    // Without compiled code in the package, the record's code index is not looked at and
    // creationCode stays as SetDefaults left it.
    if (g_PackageLists.compiledCode) {
        creationCodeText.clear();
        const int32_t code = package.S32(at + kAtCreationCode);
        // Code_Add turns the package's index into a position of the code array, and the room keeps
        // the code object itself. Instance definitions keep the position instead.
        if (code != -1) creationCode = Code_Get(Code_Add(code));
    }
    viewsEnabled = (flags & kFlagViews) != 0;
    clearWindow = (flags & kFlagClearWindow) != 0;
    clearDisplay = (flags & kFlagKeepDisplay) == 0;

    // Decided by format alone, like the size above. For older formats these fields keep their
    // defaults, even when the record is long enough to hold them.
    if (format >= kPhysicsSinceFormat) {
        physicsEnabled = Flag(package, at + kAtPhysics);
        // Gravity is a float in the package but a whole number in the room; only pixelsToMetres
        // keeps its fraction.
        gravityX = motion::Truncate(package.F32(at + kAtGravityX));
        gravityY = motion::Truncate(package.F32(at + kAtGravityY));
        pixelsToMetres = package.F32(at + kAtPixelsToMetres);
    }

    // ReadList took at most kRoomBackgrounds entries, so i stays inside the array.
    for (size_t i = 0; i < backgroundEntries.size(); ++i) {
        const uint64_t b = backgroundEntries[i];
        // The slot keeps its defaults and later entries do not move up: with entries 0 and A, A
        // fills slot 1.
        if (b == 0) continue;
        CRoomBackground& background = backgrounds[i];
        background.visible = Flag(package, b + kBgVisible);
        background.foreground = Flag(package, b + kBgForeground);
        background.index = package.S32(b + kBgIndex);
        background.x = static_cast<float>(package.S32(b + kBgX));
        background.y = static_cast<float>(package.S32(b + kBgY));
        background.htiled = Flag(package, b + kBgHTiled);
        background.vtiled = Flag(package, b + kBgVTiled);
        background.hspeed = static_cast<float>(package.S32(b + kBgHSpeed));
        background.vspeed = static_cast<float>(package.S32(b + kBgVSpeed));
        background.blend = 0xFFFFFF;
        background.alpha = 1.0f;
        // Needs the slot's index and the room's width and height, so all three must be set before
        // this call.
        if (Flag(package, b + kBgStretch)) Stretch(background, width, height);
    }

    for (size_t i = 0; i < viewEntries.size(); ++i) {
        const uint64_t v = viewEntries[i];
        if (v == 0) continue;
        CRoomView& view = views[i];
        view.visible = Flag(package, v + kViewVisible);
        view.xview = static_cast<float>(package.S32(v + kViewX));
        view.yview = static_cast<float>(package.S32(v + kViewY));
        view.wview = static_cast<float>(package.S32(v + kViewW));
        view.hview = static_cast<float>(package.S32(v + kViewH));
        view.xport = package.S32(v + kViewPortX);
        view.yport = package.S32(v + kViewPortY);
        view.wport = package.S32(v + kViewPortW);
        view.hport = package.S32(v + kViewPortH);
        view.hborder = package.S32(v + kViewHBorder);
        view.vborder = package.S32(v + kViewVBorder);
        view.hspeed = package.S32(v + kViewHSpeed);
        view.vspeed = package.S32(v + kViewVSpeed);
        view.object = package.S32(v + kViewObject);
        view.angle = 0.0f;
        // In camera mode the view gets a camera made from this record.
        if (g_GameHeader.isVersion2) view.cameraId = g_CameraManager.CreateFromView(&view)->GetID();
    }

    // The package's code index becomes a position of the code array, kept in the room's own
    // definition (the package is never written).
    instanceDefinitions.reserve(instanceEntries.size());
    // The order of the entries is kept, as instances are created in definition order. Unlike the
    // slots above, a zero entry leaves no gap.
    for (const uint32_t entry : instanceEntries) {
        if (entry == 0) continue;
        const uint64_t n = entry;
        RoomInstanceDefinition d;
        d.x = package.S32(n + kInstX);
        d.y = package.S32(n + kInstY);
        d.objectIndex = package.S32(n + kInstObject);
        d.id = package.S32(n + kInstId);
        d.codeObject = Code_Add(package.S32(n + kInstCode));
        d.xscale = package.F32(n + kInstXScale);
        d.yscale = package.F32(n + kInstYScale);
        d.colour = package.U32(n + kInstColour);
        d.rotation = package.F32(n + kInstRotation);
        instanceDefinitions.push_back(d);
    }

    tileDefinitions.reserve(tileEntries.size());
    for (const uint32_t entry : tileEntries) {
        if (entry == 0) continue;
        const uint64_t t = entry;
        RoomTileDefinition d;
        d.x = package.S32(t + kTileX);
        d.y = package.S32(t + kTileY);
        d.background = package.S32(t + kTileBackground);
        d.left = package.S32(t + kTileLeft);
        d.top = package.S32(t + kTileTop);
        d.width = package.S32(t + kTileWidth);
        d.height = package.S32(t + kTileHeight);
        // A whole number here, while a running CTile holds its depth as a float.
        d.depth = package.S32(t + kTileDepth);
        d.id = package.S32(t + kTileId);
        d.xscale = package.F32(t + kTileXScale);
        d.yscale = package.F32(t + kTileYScale);
        d.colour = package.U32(t + kTileColour);
        tileDefinitions.push_back(d);
    }

    if (recordVersion >= kLayersSinceRecordVersion) {
        // Starts as an empty text so that the message has something valid to print if the call
        // fails without setting a reason.
        const char* why = "";
        if (!Layer_LoadRoomLayers(this, package.U32(at + kAtLayerList), &why)) return Damaged(roomIndex, why);
    }
    hasDefinition = true;
    // Damaged runs only if some read failed, and its result then becomes the return value.
    return package.ok || Damaged(roomIndex, "a record lies outside the package");
}

bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    // CRoom::Load reads through g_Package and not through body, so the chunk's offsets mean
    // something only if both belong to the same package. The null test also refuses the case where
    // no package is loaded and both pointers are null.
    if (base == nullptr || base != g_Package.data) return Damaged(-1, "it does not belong to the loaded package");
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(4, uint64_t(count) * 4)) return Damaged(-1, "its room list does not fit in the chunk");
    RoomTable_Reset(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = chunk.U32(4 + 4ULL * i);
        // The index stays unused instead of being closed up, because a room's index is its
        // position in this list.
        if (offset == 0) continue;
        auto* room = new CRoom();
        // Put into the table before loading, so that a room whose record turns out damaged is
        // still held there and can be freed with the others.
        RoomTable_Put(i, room);
        // The first damaged room ends the load; the rooms read before it stay in the table.
        if (!room->Load(offset, static_cast<int32_t>(i))) return false;
        // Has to follow Load, which is what reads the name from the record.
        RoomTable_SetName(i, room->name);
    }
    return true;
}
