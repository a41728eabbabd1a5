// Room layers and their elements (camera mode only): the layer and element records, their ids,
// the pools that supply them, the depth order of a room's layers, lookups, creating and destroying
// layers, attaching, moving and removing elements, and binding instances to layers with the
// auto-created layers that follow instance depths.
//
// A room keeps its layers in ascending depth (drawing walks from the last, so the greatest depth
// is drawn first); a new layer goes after the layers of equal depth. Inside a layer every element
// of an active instance lies before every element of a deactivated one.
//
// Records come from pools and go back to them; nothing is freed while the game runs. A pool that
// cannot grow hands out null, and every caller treats null as "nothing done".
//
// Layer and element records come from pools that double and never free while the game runs; the
// room's three IntIdMaps use open addressing with Robin Hood placement, keys compared, not only
// hashes. Depth order has its tie-breaks; auto-created layers follow instance depths, and instance
// elements keep active-before-deactivated order. LayerRoom: layer records read from ROOM
// (bounds-checked, names and tilemap cells read in place in the package), copied into the running
// room when it is entered, bound at room start, released at room end, scrolled and animated each
// step. LayerSave: the saved-game layer block, written per room, parsed whole into staging records
// with every count bounded by the bytes left, then restored with the saved layer ids. Tilemap: the
// tile data word, the global and per-tilemap masks, pixel to cell, animation, cells copied out of
// the package before the first write.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Room/Room.h"

class CInstance;

enum LayerElementKind : int32_t {
    kLayerElementUndefined = 0,
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementOldTilemap = 3,
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticleSystem = 6,
    kLayerElementTile = 7,
};

// The head every element kind starts with.
struct CLayerElement {
    int32_t kind = kLayerElementUndefined;
    int32_t id = -1;  // -1 while pooled
    bool initialised = false;
    // Never owned: null, or a text inside the loaded package (the layer's name for backgrounds
    // and tilemaps, the record's for sprites).
    const char* name = nullptr;
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
};

struct LayerBackgroundRecord {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    int32_t blend = 0xFFFFFF;  // 0xBBGGRR
    float alpha = 1.0f;
    float frame = 0.0f;
    float speed = 0.0f;
    int32_t speedType = 0;  // 1: frames per step; anything else: frames per second
};

constexpr int32_t kSpeedFramesPerStep = 1;

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundElement() { kind = kLayerElementBackground; }
    LayerBackgroundRecord* background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    CLayerInstanceElement() { kind = kLayerElementInstance; }
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // bound while the instance is live and on this layer
};

// Running legacy tiles, 32 to a block.
constexpr int32_t kLegacyTilesPerBlock = 32;
struct LegacyTileBlock {
    CTile tiles[kLegacyTilesPerBlock];
    int32_t used = 0;
    LegacyTileBlock* prev = nullptr;
    LegacyTileBlock* next = nullptr;
};

struct CLayerOldTilemapElement : CLayerElement {
    CLayerOldTilemapElement() { kind = kLayerElementOldTilemap; }
    std::vector<RoomTileDefinition>* tileList = nullptr;  // owned; the tiles to convert
    int32_t convertedCount = 0;
    LegacyTileBlock* firstBlock = nullptr;
    LegacyTileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement {
    CLayerSpriteElement() { kind = kLayerElementSprite; }
    int32_t sprite = -1;
    float frame = 0.0f;
    float speed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = static_cast<int32_t>(0xFFFFFFFF);
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

constexpr uint32_t kTilemapDefaultMask = 0x7FFFFFFF;

struct CLayerTilemapElement : CLayerElement {
    CLayerTilemapElement() { kind = kLayerElementTilemap; }
    int32_t tileSet = -1;  // background index
    float x = 0.0f;        // of the top-left cell's corner, relative to the layer's offset
    float y = 0.0f;
    int32_t width = 0;  // columns
    int32_t height = 0;  // rows
    float frame = 0.0f;
    // width x height tile data words, row by row. Cells loaded from the package are read in
    // place and never written there: Tilemap_MutableCells copies them first.
    const uint32_t* cells = nullptr;
    bool cellsOwned = false;
    uint32_t mask = kTilemapDefaultMask;
};

struct CLayerParticleElement : CLayerElement {
    CLayerParticleElement() { kind = kLayerElementParticleSystem; }
    int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
    CLayerTileElement() { kind = kLayerElementTile; }
    bool visible = true;
    int32_t sprite = -1;  // the tile set
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float spare = 0.0f;  // kept and saved, read by nothing
    int32_t blend = static_cast<int32_t>(0xFFFFFFFF);
    float alpha = 1.0f;
    int32_t left = 0;
    int32_t top = 0;
};

class CLayer {
public:
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    bool autoCreated = false;
    const char* name = nullptr;
    bool nameOwned = false;  // a copy of our own; otherwise null or a text inside the package
    int32_t beginScript = -1;
    int32_t endScript = -1;
    int32_t shader = -1;
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    CLayer* prev = nullptr;
    CLayer* next = nullptr;
};

// The running tile of a tile definition (rooms' and legacy tile lists'): visible, blend the
// colour's low 24 bits, alpha its high byte / 255.
CTile Room_TileFromDefinition(const RoomTileDefinition& d);

// --- Pools and ids ------------------------------------------------------------------------------

// Creates every pool with its first size (once) and sets the global tile mask to its default.
void Layer_InitPools();
// At exit, after every room is gone.
void Layer_FreePools();
// A new package starts the layer and element ids from 0 again.
void Layer_ResetIds();
// The greatest layer id loaded so far; layer ids handed out are above it.
void Layer_NoteLoadedId(int32_t id);
int32_t Layer_TakeNextLayerId();
int32_t Layer_TakeNextElementId();
// The last layer id and element id handed out; raising them makes ids handed out later come
// after the ones given (a saved game's, which its rooms hold again).
int32_t Layer_LastLayerId();
int32_t Layer_LastElementId();
void Layer_RaiseLastIds(int32_t lastLayerId, int32_t lastElementId);

CLayer* Layer_AllocLayer();
// An element of that kind from its pool, or null (an unknown kind or no memory).
CLayerElement* Layer_AllocElement(int32_t kind);
CLayerParticleElement* Layer_AllocParticleElement();
LegacyTileBlock* Layer_AllocLegacyBlock();
void Layer_FreeLegacyBlock(LegacyTileBlock* block);
// Gives a layer or an element back to its pool (after its own data was freed).
void Layer_FreeLayer(CLayer* layer);
void Layer_FreeElement(CLayerElement* element);
// Frees what an element owns (background record, tile list, running tile blocks, owned cells).
void Layer_FreeElementData(CLayerElement* element);
// Gives an old tilemap element's running tile blocks back to their pool.
void Layer_FreeLegacyBlocks(CLayerOldTilemapElement* element);
// Links an element at the front of a layer's list (and makes it the element's layer), or takes it
// out of its layer's list.
void Layer_LinkFront(CLayer* layer, CLayerElement* element);
void Layer_Unlink(CLayerElement* element);
// Gives the layer its own copy of the text (null: no name), freeing an owned one.
void Layer_SetName(CLayer* layer, const char* name, bool copy);

// --- Lookups ------------------------------------------------------------------------------------

CLayer* Layer_FindById(CRoom* room, int32_t id);
// Case-insensitive in ASCII; the first in list order.
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool autoOnly);
// Tries the last found element first; gives the element's layer through layerOut when asked.
CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** layerOut);
CLayerElement* Layer_FindElementOnLayer(CLayer* layer, int32_t id);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
int32_t Layer_LayerIdOfInstance(CRoom* room, int32_t instanceId);

// The room layer built-ins act on: the stored room of the target index, else the current room.
CRoom* Layer_GetTargetRoom();
void Layer_SetTargetRoom(int32_t roomIndex);  // -1: the current room
int32_t Layer_TargetRoomIndex();

// Drawing uses the forced depth for every layer while the flag is set.
extern bool Layer_ForceDrawDepth;
extern float Layer_ForcedDrawDepth;

// --- Layers -------------------------------------------------------------------------------------

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateAuto(CRoom* room, int32_t depth);
void Layer_InsertSorted(CRoom* room, CLayer* layer);
// Moves the layer in the list; with merge an auto-created layer passing an auto-created layer of
// the new depth is folded into it (and given back to its pool).
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// Removes every element (destroying active instances), then the layer.
void Layer_Destroy(CRoom* room, int32_t id);

// --- Elements -----------------------------------------------------------------------------------

// The element, its id set, in the room's tables by id (and an instance element's by instance).
void Layer_RegisterElement(CRoom* room, CLayerElement* element);
// The new element id, or -1 for a null room, layer or element.
int32_t Layer_AttachElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise);
int32_t Layer_AttachElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialise,
                                   bool autoOnly);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Layer_DeleteElement(CRoom* room, int32_t id, bool dropEmptyAutoLayer, bool destroyInstance);
// The room-start initialisation of one element.
void Layer_InitElement(CRoom* room, CLayerElement* element);

// --- Instances ----------------------------------------------------------------------------------

void Layer_AttachInstance(CRoom* room, CInstance* instance);
void Layer_AttachInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_DetachInstance(CRoom* room, CInstance* instance);
// to (an instance carried into the room) takes from's place on its layer, element and all; from,
// the room's own instance of the same id, is left on none.
void Layer_HandOverInstance(CRoom* room, CInstance* from, CInstance* to);
void Layer_RepositionInstance(CRoom* room, CInstance* instance);
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);
// Between its room's end and the room's being set aside an instance stands on no layer, and the
// room keeps its element: a layer given to it then moves that element (and the instance takes the
// layer's depth), so that it comes back there. False when the room keeps no element of it.
bool Layer_MoveStoredElement(CRoom* room, CInstance* instance, CLayer* layer);
void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceElementById(CRoom* room, CLayer* layer, int32_t instanceId);

// --- The layer life cycle of rooms (LayerRoom.cpp) ----------------------------------------------

// Reads the layer list at an absolute package offset (0: none). False, with the room's element
// and layer records given back, when a record does not lie inside the package.
bool Layer_LoadRoomLayers(CRoom* room, uint32_t listOffset, const char** why);
// Clears target, then copies source's layers into it (entering a room).
void Layer_CopyRoomLayers(CRoom* target, const CRoom* source);
void Layer_StartRoom(CRoom* room);
void Layer_EndRoom(CRoom* room);
void Layer_ClearRoom(CRoom* room);
void Layer_BindInstanceElement(CRoom* room, CLayerInstanceElement* element);
void Layer_BuildLegacyTiles(CLayerOldTilemapElement* element);
void Layer_SortDeactivated(CRoom* room);
// Scrolls the layers and animates their elements once per step.
void Layer_StepRoom(CRoom* room);
