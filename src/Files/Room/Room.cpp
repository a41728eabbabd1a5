#include "Files/Room/Room.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Code.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Runner/ChangeLists.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"

namespace {

std::vector<CRoom*> s_rooms;  // index -> room, null for an empty slot
std::vector<std::string> s_names;
std::vector<int32_t> s_order;

constexpr int32_t kFirstTileId = 10000000;
int32_t s_lastTileId = kFirstTileId - 1;

constexpr const char kUndefinedName[] = "<undefined>";
constexpr size_t kNewRoomNameBytes = 128;

// Toward zero; NaN and values outside int32 give the smallest int32 instead of undefined behaviour.
int32_t Truncate(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Empties a vector and gives its storage back (assigning {} keeps the capacity).
template <class T>
void Release(std::vector<T>& items) {
    std::vector<T>().swap(items);
}

bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < s_rooms.size(); }

std::string NewRoomName(size_t index) {
    char name[kNewRoomNameBytes];
    std::snprintf(name, sizeof name, "__newroom%d", static_cast<int>(index));
    return name;
}

// --- The ROOM record ----------------------------------------------------------------------------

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
    kAtPhysics = 56,
    kAtGravityX = 76,
    kAtGravityY = 80,
    kAtPixelsToMetres = 84,
    kAtLayerList = 88,
};

// How much of the record there is: the physics fields come with package format version 6, the
// layer list with record version 2.
constexpr uint32_t kRecordBytes = 56;
constexpr uint32_t kPhysicsRecordBytes = 88;
constexpr uint32_t kLayerRecordBytes = 92;
constexpr int32_t kPhysicsSinceFormat = 6;
constexpr int32_t kLayersSinceRecordVersion = 2;

// Bits of the flags word; its top half is the record's version.
constexpr uint32_t kFlagViews = 1u << 0;
constexpr uint32_t kFlagClearWindow = 1u << 1;
constexpr uint32_t kFlagKeepDisplay = 1u << 2;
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
    kBgStretch = 36,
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

bool Damaged(int32_t room, const char* why) {
    RunnerConsole->Output("Error on load\nThe ROOM chunk is damaged: room %d: %s\n", static_cast<int>(room), why);
    return false;
}

// The entry offsets of a record list {count, offsets} at an absolute offset; a list offset of 0
// is no list. Only the first `used` entries are looked at; each one that is not 0 must hold a
// whole record inside the package.
bool ReadList(ChunkReader& package, uint32_t listOffset, uint32_t recordBytes, uint32_t used,
              std::vector<uint32_t>& entries) {
    entries.clear();
    if (listOffset == 0) return true;
    const uint32_t count = package.U32(listOffset);
    if (!package.ok || !package.Has(uint64_t(listOffset) + 4, uint64_t(count) * 4)) return false;
    const uint32_t taken = std::min(count, used);
    entries.resize(taken);
    for (uint32_t i = 0; i < taken; ++i) {
        entries[i] = package.U32(uint64_t(listOffset) + 4 + 4ULL * i);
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
    if (image->GetWidth() > 0) slot.xscale = static_cast<float>(roomWidth) / static_cast<float>(image->GetWidth());
    if (image->GetHeight() > 0)
        slot.yscale = static_cast<float>(roomHeight) / static_cast<float>(image->GetHeight());
}

}  // namespace

CRoom* Run_CurrentRoom = nullptr;
int32_t Run_CurrentRoomIndex = -1;
int32_t Room_DestroyedThisStep = 0;

bool Room_HasLayers() { return false; }

// --- Definition ---------------------------------------------------------------------------------

CRoom::CRoom() { SetDefaults(); }

CRoom::~CRoom() {
    Clear();
    if (Run_CurrentRoom == this) Run_CurrentRoom = nullptr;
}

// Definitions are plain copies, so forgetting them frees them; privateDefinitions says how a copy
// is made and survives (room_duplicate sets it before copying into the room).
void CRoom::SetDefaults() {
    lastTile = -1;
    caption.clear();
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (CRoomBackground& background : backgrounds) background = CRoomBackground{};
    viewsEnabled = false;
    clearWindow = false;
    clearDisplay = false;
    // In camera mode a view's camera is destroyed before the view is reset.
    for (CRoomView& view : views) view = CRoomView{};
    creationCodeText.clear();
    creationCode = nullptr;
    physicsEnabled = false;
    gravityX = 0;
    gravityY = 0;
    pixelsToMetres = 0.0f;
    hasDefinition = false;
    Release(instanceDefinitions);
    Release(tileDefinitions);
    DeleteAllInstances();
    DeleteAllDeactivated();
    Release(createdIds);
    Release(tiles);
    // The room's layers and their id maps are cleared here once layers are built.
}

void CRoom::SetName(const char* text) { name = text != nullptr ? text : ""; }

bool CRoom::Load(uint32_t recordOffset, int32_t roomIndex) {
    SetDefaults();
    ChunkReader package(g_Package.data, g_Package.size);
    const uint64_t at = recordOffset;
    const int32_t format = g_GameHeader.formatVersion;
    const uint32_t flags = package.U32(at + kAtFlags);
    const int32_t recordVersion = static_cast<int16_t>(flags >> kFlagVersionShift);
    uint32_t recordBytes = format >= kPhysicsSinceFormat ? kPhysicsRecordBytes : kRecordBytes;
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
    if (g_PackageLists.compiledCode) {
        creationCodeText.clear();
        const int32_t code = package.S32(at + kAtCreationCode);
        if (code != -1) creationCode = Code_Get(Code_Add(code));
    }
    viewsEnabled = (flags & kFlagViews) != 0;
    clearWindow = (flags & kFlagClearWindow) != 0;
    clearDisplay = (flags & kFlagKeepDisplay) == 0;

    if (format >= kPhysicsSinceFormat) {
        physicsEnabled = Flag(package, at + kAtPhysics);
        gravityX = Truncate(package.F32(at + kAtGravityX));
        gravityY = Truncate(package.F32(at + kAtGravityY));
        pixelsToMetres = package.F32(at + kAtPixelsToMetres);
        // An enabled room gets its physics world here (scale pixelsToMetres, the room speed or,
        // in camera mode, the game speed as its rate, then the gravity) once physics is built.
    }

    for (size_t i = 0; i < backgroundEntries.size(); ++i) {
        const uint64_t b = backgroundEntries[i];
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
    }

    // The package's code index becomes a position of the code array, kept in the room's own
    // definition (the package is never written).
    instanceDefinitions.reserve(instanceEntries.size());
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
        d.depth = package.S32(t + kTileDepth);
        d.id = package.S32(t + kTileId);
        d.xscale = package.F32(t + kTileXScale);
        d.yscale = package.F32(t + kTileYScale);
        d.colour = package.U32(t + kTileColour);
        tileDefinitions.push_back(d);
    }

    // From record version 2 the layer list at kAtLayerList is read here once layers are built.
    hasDefinition = true;
    return package.ok || Damaged(roomIndex, "a record lies outside the package");
}

void CRoom::CopyFrom(const CRoom& source, bool createInstances) {
    if (&source == this) return;
    SetDefaults();
    caption = source.caption;
    width = source.width;
    height = source.height;
    speed = source.speed;
    persistent = source.persistent;
    colour = source.colour;
    showColour = source.showColour;
    creationCodeText = source.creationCodeText;
    creationCode = source.creationCode;
    physicsEnabled = source.physicsEnabled;
    gravityX = source.gravityX;
    gravityY = source.gravityY;
    pixelsToMetres = source.pixelsToMetres;
    std::copy(std::begin(source.backgrounds), std::end(source.backgrounds), std::begin(backgrounds));
    viewsEnabled = source.viewsEnabled;
    clearWindow = source.clearWindow;
    clearDisplay = source.clearDisplay;
    for (int v = 0; v < kRoomViews; ++v) {
        // A copy draws to no surface of its source's; in camera mode it gets a clone of the
        // source view's camera.
        const int32_t surfaceId = views[v].surfaceId;
        const int32_t cameraId = views[v].cameraId;
        views[v] = source.views[v];
        views[v].surfaceId = surfaceId;
        views[v].cameraId = cameraId;
    }
    // The source's physics world and layers are copied here once they are built.

    if (privateDefinitions) {
        hasDefinition = true;
        instanceDefinitions = source.instanceDefinitions;
        tileDefinitions = source.tileDefinitions;
    } else {
        hasDefinition = source.hasDefinition;
    }

    if (createInstances && source.hasDefinition) CreateDefinedInstances(source);
    if (!createInstances && !privateDefinitions) tiles = source.tiles;

    for (const CInstance* from = source.active.first; from != nullptr; from = from->i_depthnext) {
        auto* copy = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
        copy->CopyFrom(from, true);
        InstanceList_InsertByDepth(&active, copy);
        Instance_IdTableInsert(copy);
    }
    for (const CInstance* from = source.deactivated.first; from != nullptr; from = from->i_depthnext) {
        auto* copy = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
        copy->CopyFrom(from, false);
        InstanceList_Append(&deactivated, copy);
    }
}

// The instances and running tiles of source's definitions, in definition order; the ids of the
// instances are remembered for their create events.
void CRoom::CreateDefinedInstances(const CRoom& source) {
    for (const RoomInstanceDefinition& d : source.instanceDefinitions) {
        if (d.objectIndex < 0) continue;
        auto* instance = new CInstance(static_cast<float>(d.x), static_cast<float>(d.y), d.id, d.objectIndex, true);
        instance->i_creationcode = Code_Get(d.codeObject);
        instance->SetImageXScale(d.xscale);
        instance->SetImageYScale(d.yscale);
        instance->SetImageAngle(d.rotation);
        instance->i_imageblend = d.colour & 0xFFFFFF;
        instance->i_imagealpha = static_cast<float>(d.colour >> 24) / 255.0f;
        // event_object names the instance's object, and its physics body is made, once the
        // interpreter's event globals and physics are built. In camera mode the instance joins
        // the layer the room's layer data gives its id.
        InstanceList_InsertByDepth(&active, instance);
        Instance_IdTableInsert(instance);
        createdIds.push_back(d.id);
    }
    tiles.reserve(source.tileDefinitions.size());
    for (const RoomTileDefinition& d : source.tileDefinitions) {
        CTile tile;
        tile.x = static_cast<float>(d.x);
        tile.y = static_cast<float>(d.y);
        tile.background = d.background;
        tile.left = d.left;
        tile.top = d.top;
        tile.width = d.width;
        tile.height = d.height;
        tile.depth = static_cast<float>(d.depth);
        tile.id = d.id;
        tile.xscale = d.xscale;
        tile.yscale = d.yscale;
        tile.blend = static_cast<int32_t>(d.colour & 0xFFFFFF);
        tile.alpha = static_cast<float>(d.colour >> 24) / 255.0f;
        tile.visible = true;
        tiles.push_back(tile);
    }
}

int32_t CRoom::AddInstanceDefinition(float x, float y, int32_t objectIndex) {
    RoomInstanceDefinition d;
    d.x = Truncate(x);
    d.y = Truncate(y);
    d.objectIndex = objectIndex;
    d.id = Instance_TakeNextId();
    d.codeObject = -1;
    instanceDefinitions.push_back(d);
    return d.id;
}

int32_t CRoom::AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t tileWidth, int32_t tileHeight,
                                 float x, float y, float depth, float xscale, float yscale, uint32_t tileColour) {
    RoomTileDefinition d;
    d.x = Truncate(x);
    d.y = Truncate(y);
    d.background = background;
    d.left = left;
    d.top = top;
    d.width = tileWidth;
    d.height = tileHeight;
    d.depth = Truncate(depth);
    d.id = ++s_lastTileId;
    d.xscale = xscale;
    d.yscale = yscale;
    d.colour = tileColour;
    tileDefinitions.push_back(d);
    return d.id;
}

void CRoom::ClearTileDefinitions() { Release(tileDefinitions); }

void CRoom::Clear() {
    CRoom* const previous = Run_CurrentRoom;
    Run_CurrentRoom = this;
    // Clean-up events belong to games of the newer format (camera mode).
    if (g_GameHeader.isVersion2) {
        for (CInstance* instance = active.first; instance != nullptr;) {
            CInstance* const next = instance->i_depthnext;
            if (!instance->i_marked && !instance->i_deactivated && !instance->i_persistent)
                Event_Perform(instance, instance, kEventCleanUp, 0);
            instance = next;
        }
    }
    SetDefaults();
    privateDefinitions = false;
    name.clear();
    physicsWorld = nullptr;  // deleted with it once physics is built
    Run_CurrentRoom = previous;
}

// --- Running instances --------------------------------------------------------------------------

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    return NewInstance(x, y, objectIndex, nullptr);
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, float depth, int32_t objectIndex) {
    return NewInstance(x, y, objectIndex, &depth);
}

// Without a depth the instance keeps its object's.
CInstance* CRoom::NewInstance(float x, float y, int32_t objectIndex, const float* depth) {
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), objectIndex, true);
    if (depth != nullptr) instance->i_depth = *depth;
    // Its physics body is made here once physics is built.
    if (!Instance_IdTableInsert(instance)) {
        delete instance;
        return nullptr;
    }
    InstanceList_InsertByDepth(&active, instance);
    // In camera mode it joins its recorded layer or the layer at its depth; in collision-tree
    // mode it enters the tree. Neither is built yet.
    return instance;
}

// Layers are not built yet: an instance asked for on a layer gets its object's depth.
CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
    if (layer == nullptr) return nullptr;
    return CreateInstance(x, y, objectIndex);
}

// The instance leaves whichever list holds it: its deactivated flag may have changed during the
// pass without the lists following yet.
void CRoom::DeleteInstance(CInstance* instance) {
    if (instance == nullptr) return;
    // It leaves its layer here once layers are built.
    Instance_IdTableRemove(instance);
    if (instance->i_list != nullptr) InstanceList_Remove(instance->i_list, instance);
    delete instance;
}

void CRoom::DeleteAllInstances() {
    while (active.first != nullptr) DeleteInstance(active.first);
}

void CRoom::DeleteAllDeactivated() {
    while (deactivated.first != nullptr) DeleteInstance(deactivated.first);
}

void CRoom::RemoveMarked() {
    // In collision-tree mode, more than 250 destructions drop the tree here and rebuild it once
    // afterwards instead of removing the entries one by one.
    for (CInstance* instance = active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->i_marked) {
            DepthChangeList.Remove(instance);
            DeleteInstance(instance);
        }
        instance = next;
    }
    Room_DestroyedThisStep = 0;
}

void CRoom::ApplyActivation() {
    for (CInstance* instance = deactivated.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (!instance->i_deactivated) {
            InstanceList_Remove(&deactivated, instance);
            InstanceList_InsertByDepth(&active, instance);
            CObjectType::AddInstance(instance->i_object, instance);
        }
        instance = next;
    }
    for (CInstance* instance = active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->i_deactivated) {
            InstanceList_Remove(&active, instance);
            InstanceList_Append(&deactivated, instance);
            CObjectType::RemoveInstance(instance->i_object, instance);
        }
        instance = next;
    }
}

void CRoom::PerformPersistentCleanUp() {
    for (CInstance* instance = active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->i_persistent) Event_Perform(instance, instance, kEventCleanUp, 0);
        instance = next;
    }
}

// --- Running tiles ------------------------------------------------------------------------------

namespace {

constexpr size_t kTileGrowth = 10;

struct Span {
    float low;
    float high;
};
Span Extent(float start, int32_t size, float scale) {
    const float end = start + static_cast<float>(size) * scale;
    return {std::min(start, end), std::max(start, end)};
}

// Left and top edges are inside, right and bottom edges outside.
bool Contains(const CTile& tile, float x, float y) {
    const Span h = Extent(tile.x, tile.width, tile.xscale);
    const Span v = Extent(tile.y, tile.height, tile.yscale);
    return x >= h.low && x < h.high && y >= v.low && y < v.high;
}

bool AtDepth(const CTile& tile, float depth, float, float) { return tile.depth == depth; }
bool AtDepthAndPoint(const CTile& tile, float depth, float x, float y) {
    return tile.depth == depth && Contains(tile, x, y);
}

}  // namespace

int32_t CRoom::AddTile(const CTile& tile) {
    if (tiles.size() == tiles.capacity()) tiles.reserve(tiles.capacity() + kTileGrowth);
    tiles.push_back(tile);
    tiles.back().id = ++s_lastTileId;
    lastTile = static_cast<int32_t>(tiles.size()) - 1;
    return lastTile;
}

void CRoom::DeleteTileAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= tiles.size()) return;
    tiles.erase(tiles.begin() + index);
    if (tiles.empty()) Release(tiles);
}

int32_t CRoom::FindTile(int32_t id) {
    if (lastTile >= 0 && static_cast<size_t>(lastTile) < tiles.size() && tiles[static_cast<size_t>(lastTile)].id == id)
        return lastTile;
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].id == id) {
            lastTile = static_cast<int32_t>(i);
            return lastTile;
        }
    }
    return -1;
}

int32_t CRoom::FindTileAt(float depth, float x, float y) const {
    int32_t found = -1;
    double nearest = 0.0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const CTile& tile = tiles[i];
        if (!AtDepthAndPoint(tile, depth, x, y)) continue;
        const Span h = Extent(tile.x, tile.width, tile.xscale);
        const Span v = Extent(tile.y, tile.height, tile.yscale);
        const double dx = (static_cast<double>(h.low) + h.high) / 2.0 - x;
        const double dy = (static_cast<double>(v.low) + v.high) / 2.0 - y;
        const double distance = dx * dx + dy * dy;
        if (found < 0 || distance < nearest) {
            found = static_cast<int32_t>(i);
            nearest = distance;
        }
    }
    return found;
}

void CRoom::RemoveTilesWhere(bool (*test)(const CTile&, float, float, float), float depth, float x, float y) {
    std::erase_if(tiles, [&](const CTile& tile) { return test(tile, depth, x, y); });
    if (tiles.empty()) Release(tiles);
}

void CRoom::DeleteTilesAtDepth(float depth) { RemoveTilesWhere(AtDepth, depth, 0.0f, 0.0f); }

void CRoom::DeleteTilesAtPoint(float depth, float x, float y) { RemoveTilesWhere(AtDepthAndPoint, depth, x, y); }

void CRoom::HideTilesAtDepth(float depth) {
    for (CTile& tile : tiles)
        if (tile.depth == depth) tile.visible = false;
}

void CRoom::ShowTilesAtDepth(float depth) {
    for (CTile& tile : tiles)
        if (tile.depth == depth) tile.visible = true;
}

void CRoom::ShiftTilesAtDepth(float depth, float dx, float dy) {
    for (CTile& tile : tiles) {
        if (tile.depth != depth) continue;
        tile.x += dx;
        tile.y += dy;
    }
}

void CRoom::ChangeTilesDepth(float oldDepth, float newDepth) {
    for (CTile& tile : tiles)
        if (tile.depth == oldDepth) tile.depth = newDepth;
}

void CRoom::SortTilesByDepth() {
    const auto deeperFirst = [](const CTile& a, const CTile& b) { return a.depth > b.depth; };
    if (std::is_sorted(tiles.begin(), tiles.end(), deeperFirst)) return;
    std::stable_sort(tiles.begin(), tiles.end(), deeperFirst);
}

// --- Per step -----------------------------------------------------------------------------------

void CRoom::ScrollBackgrounds() {
    for (CRoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}

// Layers scroll and animate their elements here in camera mode; no room has layers yet.
void CRoom::StepLayers() {}

// --- The room table -----------------------------------------------------------------------------

void Room_InitTable() {
    Room_FreeAll();
    s_lastTileId = kFirstTileId - 1;
}

bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    if (base == nullptr || base != g_Package.data) return Damaged(-1, "it does not belong to the loaded package");
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(4, uint64_t(count) * 4)) return Damaged(-1, "its room list does not fit in the chunk");
    for (CRoom* room : s_rooms) delete room;
    s_rooms.assign(count, nullptr);
    s_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = chunk.U32(4 + 4ULL * i);
        if (offset == 0) continue;
        auto* room = new CRoom();
        s_rooms[i] = room;
        if (!room->Load(offset, static_cast<int32_t>(i))) return false;
        s_names[i] = room->name;
    }
    return true;
}

bool Room_LoadOrder(const std::vector<int32_t>& order) {
    s_order = order;
    return true;
}

bool Room_Prepare() { return true; }

int32_t Room_OrderCount() { return static_cast<int32_t>(s_order.size()); }
int32_t Room_Count() { return static_cast<int32_t>(s_rooms.size()); }

int32_t Room_Add() {
    const size_t index = s_names.size();
    auto* room = new CRoom();
    room->hasDefinition = true;
    room->name = NewRoomName(index);
    s_names.push_back(room->name);
    s_rooms.resize(s_names.size(), nullptr);
    s_rooms[index] = room;
    return static_cast<int32_t>(index);
}

int32_t Room_Duplicate(int32_t index) {
    if (!Room_Exists(index)) return -1;
    const CRoom* source = s_rooms[static_cast<size_t>(index)];
    const size_t copyIndex = s_rooms.size();
    auto* room = new CRoom();
    room->privateDefinitions = true;
    room->CopyFrom(*source, false);
    room->name = NewRoomName(copyIndex);
    s_rooms.push_back(room);
    s_names.resize(s_rooms.size());
    s_names[copyIndex] = room->name;
    return static_cast<int32_t>(copyIndex);
}

bool Room_Assign(int32_t index, int32_t sourceIndex) {
    if (!Room_Exists(index) || !Room_Exists(sourceIndex)) return false;
    auto* room = new CRoom();
    room->CopyFrom(*s_rooms[static_cast<size_t>(sourceIndex)], true);
    CRoom*& slot = s_rooms[static_cast<size_t>(index)];
    delete slot;
    slot = room;
    return true;
}

CRoom* Room_Get(int32_t index) { return InRange(index) ? s_rooms[static_cast<size_t>(index)] : nullptr; }

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

int32_t Room_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_rooms.size(); ++i)
        if (s_rooms[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

const char* Room_GetName(int32_t index) {
    return Room_Exists(index) ? s_names[static_cast<size_t>(index)].c_str() : kUndefinedName;
}

int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

int32_t Room_Next(int32_t room) {
    if (s_order.size() < 2) return -1;
    for (size_t i = s_order.size() - 1; i-- > 0;)
        if (s_order[i] == room) return s_order[i + 1];
    return -1;
}

int32_t Room_Previous(int32_t room) {
    if (s_order.size() < 2) return -1;
    for (size_t i = 1; i < s_order.size(); ++i)
        if (s_order[i] == room) return s_order[i - 1];
    return -1;
}

void Room_FreeAll() {
    for (CRoom* room : s_rooms) delete room;
    s_rooms.clear();
    s_names.clear();
    s_order.clear();
    Run_CurrentRoom = nullptr;
    Run_CurrentRoomIndex = -1;
}

void Room_SetLastTileId(int32_t id) { s_lastTileId = id; }
int32_t Room_LastTileId() { return s_lastTileId; }

bool WAD_Contains(const void* pointer) {
    const auto* at = static_cast<const uint8_t*>(pointer);
    return g_Package.data != nullptr && at >= g_Package.data && at <= g_Package.data + g_Package.size;
}

void MotionGrid_FreeAll() {}
