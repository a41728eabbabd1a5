#include "Files/Room/Room.h"
#include "Files/Room/RunningRooms.h"

#include <algorithm>
#include <cstdio>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Code.h"
#include "Files/Context/RunState.h"
#include "Files/Graphics/Camera.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectListBatch.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"

namespace {

std::vector<CRoom*> s_rooms;  // index -> room, null for an empty slot
std::vector<std::string> s_names;
std::vector<int32_t> s_order;

constexpr int32_t kFirstTileId = 10000000;
int32_t s_lastTileId = kFirstTileId - 1;

constexpr const char kUndefinedName[] = "<undefined>";
constexpr size_t kNewRoomNameBytes = 128;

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

}  // namespace

int32_t Room_DestroyedThisStep = 0;

namespace {
// Beyond this many destructions between two removals the tree is built anew.
constexpr int32_t kTreeRebuildDestroyed = 250;
// Past this many destroyed in one step, they leave their object lists together.
constexpr size_t kLeaveTogetherCount = 16;
}  // namespace

bool Room_HasLayers() { return g_GameHeader.isVersion2; }

// --- Definition ---------------------------------------------------------------------------------

CRoom::CRoom() { SetDefaults(); }

CRoom::~CRoom() {
    Clear();
    if (Run_CurrentRoom == this) Run_SetCurrentRoom(nullptr);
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
    if (g_GameHeader.isVersion2) Camera_DestroyViewCameras(*this);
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
    Layer_ClearRoom(this);
}

void CRoom::SetName(const char* text) { name = text != nullptr ? text : ""; }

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
    if (g_GameHeader.isVersion2) Camera_CloneViewCameras(*this, source);
    Layer_CopyRoomLayers(this, &source);

    // A room with private definitions owns its copies; any other shares its source's, which with
    // plain copies is the same: an assigned room is entered with its source's instances and tiles.
    hasDefinition = privateDefinitions || source.hasDefinition;
    instanceDefinitions = source.instanceDefinitions;
    tileDefinitions = source.tileDefinitions;

    if (createInstances && source.hasDefinition) CreateDefinedInstances(source);
    if (!createInstances && !privateDefinitions) tiles = source.tiles;

    for (const CInstance* from = source.active.first; from != nullptr; from = from->i_depthnext) {
        auto* copy = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
        copy->CopyFrom(from, true);
        InstanceList_InsertByDepth(&active, copy);
        Instance_IdTableInsert(copy);
        Collision_AddInstance(copy);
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
        // event_object is left naming the object of the last instance made, and the creation
        // codes run after the create events read it so. The physics body comes with the running
        // room's world. In camera mode the instance joins the layer the room's layer data gives
        // its id (and takes its depth) before it is sorted.
        CurrentEvent.object = d.objectIndex;
        if (Room_HasLayers())
            if (const auto* element = static_cast<CLayerElement*>(instanceElements.Find(d.id)))
                Layer_AttachInstanceToLayer(this, element->layer, instance);
        InstanceList_InsertByDepth(&active, instance);
        Instance_IdTableInsert(instance);
        Collision_AddInstance(instance);
        createdIds.push_back(d.id);
    }
    tiles.reserve(source.tileDefinitions.size());
    for (const RoomTileDefinition& d : source.tileDefinitions) tiles.push_back(Room_TileFromDefinition(d));
}

CTile Room_TileFromDefinition(const RoomTileDefinition& d) {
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
    return tile;
}

int32_t CRoom::AddInstanceDefinition(float x, float y, int32_t objectIndex) {
    RoomInstanceDefinition d;
    d.x = motion::Truncate(x);
    d.y = motion::Truncate(y);
    d.objectIndex = objectIndex;
    d.id = Instance_TakeNextId();
    d.codeObject = -1;
    instanceDefinitions.push_back(d);
    return d.id;
}

int32_t CRoom::AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t tileWidth, int32_t tileHeight,
                                 float x, float y, float depth, float xscale, float yscale, uint32_t tileColour) {
    RoomTileDefinition d;
    d.x = motion::Truncate(x);
    d.y = motion::Truncate(y);
    d.background = background;
    d.left = left;
    d.top = top;
    d.width = tileWidth;
    d.height = tileHeight;
    d.depth = motion::Truncate(depth);
    d.id = ++s_lastTileId;
    d.xscale = xscale;
    d.yscale = yscale;
    d.colour = tileColour;
    tileDefinitions.push_back(d);
    return d.id;
}

void CRoom::ClearTileDefinitions() { Release(tileDefinitions); }

namespace {

// An instance's end begins with its clean-up event: a destroy asked for from that event (or from
// a later one, the game-end event of a persistent instance) does nothing more, so the clean-up
// runs once and no destroy event follows it.
void CleanUp(CInstance* instance) {
    instance->i_destroyed = true;
    Event_Perform(instance, instance, kEventCleanUp, 0);
}

}  // namespace

void CRoom::Clear() {
    CRoom* const previous = Run_CurrentRoom;
    Run_CurrentRoom = this;
    // Clean-up events belong to games of the newer format (camera mode).
    if (g_GameHeader.isVersion2) {
        for (CInstance* instance = active.first; instance != nullptr;) {
            CInstance* const next = instance->i_depthnext;
            if (!instance->i_marked && !instance->i_deactivated && !instance->i_persistent) CleanUp(instance);
            instance = next;
        }
    }
    SetDefaults();
    privateDefinitions = false;
    name.clear();
    physicsWorld = nullptr;  // a running room's world is deleted with the running copy
    Run_CurrentRoom = previous;
}

// --- Running instances --------------------------------------------------------------------------

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    return NewInstance(x, y, objectIndex, nullptr, nullptr);
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, float depth, int32_t objectIndex) {
    return NewInstance(x, y, objectIndex, &depth, nullptr);
}

// Without a depth the instance keeps its object's.
CInstance* CRoom::NewInstance(float x, float y, int32_t objectIndex, const float* depth, CLayer* layer) {
    auto* instance = new CInstance(x, y, Instance_TakeNextId(), objectIndex, true);
    if (depth != nullptr) instance->i_depth = *depth;
    if (!Instance_IdTableInsert(instance)) {
        delete instance;
        return nullptr;
    }
    InstanceList_InsertByDepth(&active, instance);
    // In camera mode it joins the layer asked for, else its recorded layer or the layer at its
    // depth. In collision-tree mode it enters the tree.
    if (layer != nullptr) Layer_AttachInstanceToLayer(this, layer, instance);
    else Layer_AttachInstance(this, instance);
    Collision_AddInstance(instance);
    if (const auto entered = Instance_PhysicsHooks().enteredRoom) entered(instance, this);
    return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
    if (layer == nullptr) return nullptr;
    const auto depth = static_cast<float>(layer->depth);
    return NewInstance(x, y, objectIndex, &depth, layer);
}

// The instance leaves whichever list holds it: its deactivated flag may have changed during the
// pass without the lists following yet.
void CRoom::DeleteInstance(CInstance* instance) {
    if (instance == nullptr) return;
    Layer_DetachInstance(this, instance);
    Instance_IdTableRemove(instance);
    if (instance->i_list != nullptr) InstanceList_Remove(instance->i_list, instance);
    Instance_Delete(instance);
}

// Last first: the object lists keep creation order, so each instance is then the last entry of
// its lists and leaves them without moving the others.
void CRoom::DeleteAllInstances() {
    while (active.last != nullptr) DeleteInstance(active.last);
}

void CRoom::DeleteAllDeactivated() {
    while (deactivated.last != nullptr) DeleteInstance(deactivated.last);
}

void CRoom::RemoveMarked() {
    // In collision-tree mode, more than 250 destructions drop the tree here and rebuild it once
    // afterwards instead of removing the entries one by one.
    const bool rebuild = Collision_TreeMode() && Room_DestroyedThisStep > kTreeRebuildDestroyed;
    // Every mark is counted in its instance's list (CInstance::SetMarked): a list that counts
    // none is not walked, the step's instances mostly being unmarked.
    if (active.marked == 0 && !rebuild) {
        Room_DestroyedThisStep = 0;
        return;
    }
    if (rebuild) Collision_DropTree();
    std::vector<CInstance*> marked;
    for (CInstance* instance = active.first; instance != nullptr; instance = instance->i_depthnext)
        if (instance->i_marked) marked.push_back(instance);
    // Many leave their object lists in one pass per list: one by one, each would search its lists.
    const bool together = marked.size() > kLeaveTogetherCount;
    if (together) ObjectLists_LeaveTogether(marked);
    for (CInstance* instance : marked) {
        DepthChangeList.Remove(instance);
        DeleteInstance(instance);
    }
    if (together) ObjectLists_EndLeaveTogether();
    if (rebuild) Collision_RebuildTree();
    Room_DestroyedThisStep = 0;
}

// An activated instance is found by the collision queries again: a tree rebuilt while it was
// deactivated was built without it. An instance whose object changed in this step stands in (or
// joins) the lists of the object it had before: the object changes, applied next, move it on.
void CRoom::ApplyActivation() {
    const auto listedUnder = [](const CInstance* i) {
        return i->i_objectbeforechange != nullptr ? i->i_objectbeforechange : i->i_object;
    };
    for (CInstance* instance = deactivated.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (!instance->i_deactivated) {
            InstanceList_Remove(&deactivated, instance);
            InstanceList_InsertByDepth(&active, instance);
            CObjectType::AddInstance(listedUnder(instance), instance);
            Collision_ActivateInstance(instance);
        }
        instance = next;
    }
    for (CInstance* instance = active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->i_deactivated) {
            InstanceList_Remove(&active, instance);
            InstanceList_Append(&deactivated, instance);
            CObjectType::RemoveInstance(listedUnder(instance), instance);
        }
        instance = next;
    }
}

void CRoom::PerformPersistentCleanUp() {
    for (CInstance* instance = active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->i_persistent) CleanUp(instance);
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

void CRoom::StepLayers() { Layer_StepRoom(this); }

// --- The room table -----------------------------------------------------------------------------

void RoomTable_Reset(uint32_t count) {
    for (CRoom* room : s_rooms) delete room;
    s_rooms.assign(count, nullptr);
    s_names.assign(count, std::string());
}

void RoomTable_Put(uint32_t index, CRoom* room) { s_rooms[index] = room; }
void RoomTable_SetName(uint32_t index, const std::string& name) { s_names[index] = name; }

void Room_InitTable() {
    Room_FreeAll();
    Layer_ResetIds();
    s_lastTileId = kFirstTileId - 1;
}

bool Room_LoadOrder(const std::vector<int32_t>& order) {
    s_order = order;
    return true;
}

// Every room the header's order names must be in the table: a damaged order would send the
// game into a room that does not exist (and size the running-room list by its index). A package
// without rooms may still name room 0, which then runs as an empty room.
bool Room_Prepare() {
    for (size_t i = 0; i < s_order.size(); ++i) {
        if (Room_Exists(s_order[i]) || (s_order[i] == 0 && s_rooms.empty())) continue;
        return Chunk_Damaged("GEN8", "room order entry %d names room %d of %d", static_cast<int>(i),
                             static_cast<int>(s_order[i]), static_cast<int>(Room_Count()));
    }
    return true;
}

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

// The assigned room takes the source's definitions and makes no instances: entering it makes them
// from the definitions, with their create events, creation codes and tiles, as entering the source
// does. Instances made here would wait in the table, where no event may reach them, and entering
// would make each a second time from the definitions.
bool Room_Assign(int32_t index, int32_t sourceIndex) {
    if (!Room_Exists(index) || !Room_Exists(sourceIndex)) return false;
    auto* room = new CRoom();
    room->CopyFrom(*s_rooms[static_cast<size_t>(sourceIndex)], false);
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
    Run_SetCurrentRoom(nullptr);
    Run_CurrentRoomIndex = -1;
}

void Room_SetLastTileId(int32_t id) { s_lastTileId = id; }
int32_t Room_LastTileId() { return s_lastTileId; }

bool WAD_Contains(const void* pointer) {
    const auto* at = static_cast<const uint8_t*>(pointer);
    return g_Package.data != nullptr && at >= g_Package.data && at <= g_Package.data + g_Package.size;
}

namespace {
// The room table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Room, Room_Count, Room_Exists, Room_GetName, Room_Find});
}  // namespace
