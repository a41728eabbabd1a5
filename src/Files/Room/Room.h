// Rooms: the room definitions, the room table and room order, and the running room built from a
// definition when it is entered (its live and deactivated instances and its running tiles).
//
// Entering a room copies its definition into the running room (CRoom::CopyFrom), creating instances
// in definition order; CRoom is both a definition and, once entered, the running room
// (Run_CurrentRoom) with its depth-ordered active list, deactivated list, created-instance ids,
// running tiles and, in camera mode, its layers. Instances live in the room's active list, in their
// object's own and with-descendants lists (vectors in creation order; a parent set while the game
// runs moves the object's subtree into its new ancestors' lists, merged by id) and in the
// 512-bucket id hash. Changes of object, activation and depth made during a pass wait in the change
// lists and reach the room's lists after the pass (UpdateActiveLists), so no pass sees its own list
// reshaped; destroyed instances are only marked, and CRoom::RemoveMarked deletes them after the
// passes. Each pass reads and bumps EventPassCounter: an instance created during a pass carries a
// later counter and takes no part in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Context/RunState.h"
#include "Files/Room/IntIdMap.h"
#include "Files/Variable/Instance.h"

class CCode;
class CLayer;
struct CLayerElement;

constexpr int kRoomBackgrounds = 8;
constexpr int kRoomViews = 8;

struct CRoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct CRoomView {
    bool visible = false;
    float xview = 0.0f;
    float yview = 0.0f;
    float wview = 640.0f;
    float hview = 480.0f;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// A running legacy tile. It covers x .. x + width * xscale and y .. y + height * yscale (either
// end may be the smaller).
struct CTile {
    float x = 0.0f;
    float y = 0.0f;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
    // The legacy room drawing's pass that last drew or passed it (not saved): draw events may
    // delete tiles in the middle of a pass.
    uint32_t drawPass = 0;
};

// An instance the room starts with. codeObject is a position of the code array (Code_Get), not
// the package's code index: the index is resolved once when the room is read.
struct RoomInstanceDefinition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t objectIndex = -1;
    int32_t id = 0;
    int32_t codeObject = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, high byte alpha 0..255
    float rotation = 0.0f;
};

// A tile the room starts with.
struct RoomTileDefinition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, high byte alpha
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // --- Definition -------------------------------------------------------------------------

    // Every definition field to its default; deletes the room's instances and running tiles.
    void SetDefaults();
    // Reads the room record at an absolute offset of the loaded package. False, with a message
    // on the runner console, when the record or one of its lists does not lie inside the package.
    bool Load(uint32_t recordOffset, int32_t roomIndex);
    void SetName(const char* text);
    // Makes this room a copy of source; createInstances builds the instances and running tiles
    // from source's definitions, as entering a room does.
    void CopyFrom(const CRoom& source, bool createInstances);
    // room_instance_add: a new definition with the next instance id, which is returned.
    int32_t AddInstanceDefinition(float x, float y, int32_t objectIndex);
    // room_tile_add(_ext): a new definition with the next tile id, which is returned.
    int32_t AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                              float y, float depth, float xscale, float yscale, uint32_t colour);
    void ClearTileDefinitions();
    // Empties the room: clean-up events, definitions, instances and tiles.
    void Clear();

    // --- Running instances -----------------------------------------------------------------

    // A new instance with the next id, in the object's lists, the active list and the id table;
    // the caller performs its create event. Null when memory runs out.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceAtDepth(float x, float y, float depth, int32_t objectIndex);
    // Null for a null layer.
    CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
    void DeleteInstance(CInstance* instance);
    void DeleteAllInstances();
    void DeleteAllDeactivated();
    // Deletes the active instances marked for destruction during the pass.
    void RemoveMarked();
    // Moves instances whose deactivated flag changed between the active and deactivated lists.
    void ApplyActivation();
    void PerformPersistentCleanUp();

    // --- Running tiles ----------------------------------------------------------------------

    // Appends a copy with the next tile id; returns its index.
    int32_t AddTile(const CTile& tile);
    void DeleteTileAt(int32_t index);
    int32_t FindTile(int32_t id);
    // The tile of exactly that depth containing the point whose centre is nearest to it, or -1.
    int32_t FindTileAt(float depth, float x, float y) const;
    void DeleteTilesAtDepth(float depth);
    void DeleteTilesAtPoint(float depth, float x, float y);
    void HideTilesAtDepth(float depth);
    void ShowTilesAtDepth(float depth);
    void ShiftTilesAtDepth(float depth, float dx, float dy);
    void ChangeTilesDepth(float oldDepth, float newDepth);
    // Deepest first, equal depths in their order.
    void SortTilesByDepth();

    // --- Per step ---------------------------------------------------------------------------

    void ScrollBackgrounds();
    void StepLayers();

    // Definition.
    int32_t lastTile = -1;
    std::string caption;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    CRoomBackground backgrounds[kRoomBackgrounds];
    bool viewsEnabled = false;
    bool clearWindow = false;
    bool clearDisplay = false;
    CRoomView views[kRoomViews];
    std::string creationCodeText;
    CCode* creationCode = nullptr;  // shared by copies; the code array owns it
    bool physicsEnabled = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.0f;
    std::string name;
    // Rooms read from the package and rooms made at run time have a definition; running copies
    // share their source's.
    bool hasDefinition = false;
    // room_duplicate's rooms keep copies of their source's definitions.
    bool privateDefinitions = false;
    std::vector<RoomInstanceDefinition> instanceDefinitions;
    std::vector<RoomTileDefinition> tileDefinitions;

    // Running state.
    CInstanceList active;
    CInstanceList deactivated;
    std::vector<int32_t> createdIds;
    std::vector<CTile> tiles;
    void* physicsWorld = nullptr;  // a running room's CPhysicsWorld (Physics_CreateRoomWorld), or null

    // Layers (camera mode), in ascending depth, with the room's three id maps (layers by id,
    // elements by id, instance elements by instance id) and the one-entry cache of the last
    // element found by id.
    CLayer* layerFirst = nullptr;
    CLayer* layerLast = nullptr;
    int32_t layerCount = 0;
    IntIdMap layerIds;
    IntIdMap elementIds;
    IntIdMap instanceElements;
    CLayerElement* lastFoundElement = nullptr;
    // Self and other of the layers' begin and end scripts, from room start to room end.
    CInstance* layerScriptInstance = nullptr;

private:
    CInstance* NewInstance(float x, float y, int32_t objectIndex, const float* depth, CLayer* layer);
    void RemoveTilesWhere(bool (*test)(const CTile&, float, float, float), float depth, float x, float y);
    void CreateDefinedInstances(const CRoom& source);
};

// The running room and its index (Run_CurrentRoom, Run_CurrentRoomIndex) are run state, read by
// more than the world: Context/RunState.h.

// Instances destroyed since the last CRoom::RemoveMarked; many of them make removal rebuild the
// collision tree once instead of removing entries one by one.
extern int32_t Room_DestroyedThisStep;

// Whether rooms have layers: camera mode, the newer package format.
bool Room_HasLayers();

// --- The room table ---------------------------------------------------------------------------

void Room_InitTable();
// The ROOM chunk. False, with a message, when the chunk or a room record is damaged.
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Stores the room order read from the header.
bool Room_LoadOrder(const std::vector<int32_t>& order);
// False, with one line, when the order names a room the table does not hold.
bool Room_Prepare();
int32_t Room_OrderCount();
int32_t Room_Count();

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t sourceIndex);
CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Find(const char* name);
const char* Room_GetName(int32_t index);
// First and last room of the order, -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
// The neighbour in the room order, -1 at the end or for a room not in the order.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
// Deletes every room, the names and the order, and forgets the current room.
void Room_FreeAll();

// The tile-id counter: the last tile id handed out (the package header sets it).
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();

// True when the pointer lies inside the loaded package, both ends included.
bool WAD_Contains(const void* pointer);

