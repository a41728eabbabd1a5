// The layer block of a saved game's room stream: an s32 layer count, then per layer its fields and
// its background, tilemap, sprite and tile elements (instance, old tilemap and particle elements
// are not saved). Reading parses the whole block into staging records first, every count bounded
// by the bytes that remain, so a damaged block changes nothing.
#pragma once
#include <cstdint>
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
};

void Layer_WriteRoomLayers(CRoom* room, IBuffer* buffer);
// Parses the block at the buffer's position; on success the position moves past it. False, with
// nothing consumed, for a block cut short or a count larger than the bytes left could hold.
bool Layer_ParseRoomLayers(IBuffer* buffer, std::vector<SavedLayer>* out);
// Adds the saved layers to the room with their saved ids; their elements get new ids, restored
// sprites start at frame 0, and the elements are initialised at once in the current room. Names
// are not saved: a layer that the room's definition holds under the same id takes its name back
// from there, and so do the background and tilemap elements named after it (the definition may be
// null).
void Layer_RestoreRoomLayers(CRoom* room, const std::vector<SavedLayer>& layers, bool currentRoom,
                             CRoom* definition = nullptr);
