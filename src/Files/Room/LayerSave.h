// The layer block of a saved game's room stream: an s32 layer count, then per layer its fields and
// its background, tilemap, sprite and tile elements (instance, old tilemap and particle elements
// are not saved). Reading parses the whole block into staging records first, every count bounded
// by the bytes that remain, so a damaged block changes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Room/Layer.h"

class IBuffer;

struct SavedTilemap {
    int32_t tileSet = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float frame = 0.0f;
    std::vector<uint32_t> cells;
    uint32_t mask = kTilemapDefaultMask;
};

// One element of a saved layer as the game knew it: its kind and id, and for an instance element
// the instance it holds.
struct SavedElementIdentity {
    int32_t kind = kLayerElementUndefined;
    int32_t id = -1;
    int32_t instanceId = -1;
};

struct SavedLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool autoCreated = false;
    int32_t beginScript = -1, endScript = -1, shader = -1;
    std::vector<LayerBackgroundRecord> backgrounds;
    std::vector<SavedTilemap> tilemaps;
    std::vector<CLayerSpriteElement> sprites;
    std::vector<CLayerTileElement> tiles;
    // From the identities record, when the saved game has one: the layer's name and its elements
    // in list order.
    bool identified = false;
    bool hasName = false;
    std::string name;
    std::vector<SavedElementIdentity> elements;
};

void Layer_WriteRoomLayers(CRoom* room, IBuffer* buffer);
// Parses the block at the buffer's position; on success the position moves past it. False, with
// nothing consumed, for a block cut short or a count larger than the bytes left could hold.
bool Layer_ParseRoomLayers(IBuffer* buffer, std::vector<SavedLayer>* out);
// The identities record of a room's layers, which a new process needs to give them back as they
// were and the layer block does not carry: an s32 layer count, then per layer in list order its id,
// an s32 name flag and the name when it has one, and an s32 count of its elements in list order,
// each as s32 kind and s32 id, an instance element with its instance's id after them. Elements of
// the kinds the layer block does not save (old tilemaps, particle systems) are left out.
void Layer_WriteRoomIdentities(CRoom* room, IBuffer* buffer);
// Reads the record at the buffer's position into the layers parsed from the room's layer block,
// each matched by its id (an identity whose layer is not among them is read and dropped). False,
// with nothing consumed, for a record cut short or a count larger than the bytes left could hold.
bool Layer_ParseRoomIdentities(IBuffer* buffer, std::vector<SavedLayer>* layers);

// Adds the saved layers to the room with their saved ids; their elements get new ids, restored
// sprites start at frame 0, and the elements are initialised at once in the current room. A layer
// with its identities takes back its name and its elements' ids and order, instance elements
// included (unbound, as a room left behind keeps them); an element takes back the name of the
// element of the same id in the room's definition. Without identities (an older saved game) a
// layer that the definition holds under the same id takes its name back from there, and so do the
// background and tilemap elements named after it (the definition may be null).
void Layer_RestoreRoomLayers(CRoom* room, const std::vector<SavedLayer>& layers, bool currentRoom,
                             CRoom* definition = nullptr);
