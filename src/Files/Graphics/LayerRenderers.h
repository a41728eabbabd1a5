// The room's contents through one view: the layers of newer-format rooms, each element kind by its
// renderer, and the depth-sorted tiles and instances of legacy rooms; the tile-set drawing that
// tilemap layers, draw_tile and draw_tilemap share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Graphics/RoomDraw.h"

class CBackground;
class CInstance;
class CLayer;
class CRoom;
struct CLayerElement;
struct CLayerTilemapElement;
struct GPUTexture;

void Room_DrawLayers(const ViewRect& rect);

// One pass over the room's layers (the room drawing, a draw-event pass), its order taken when it
// starts: the layers deepest first and, on each, its elements up to the first deactivated
// instance. Begin and end scripts and draw events run on the way may destroy layers, move them
// (layer_depth), move elements and instances between layers, or make new ones; the pass keeps to
// its order all the same. Each layer and each element has one turn, in that order; an element
// moved to another layer before its turn has it where it stood (an instance's draw event runs
// once a pass: never again on a layer drawn later, never left out on one drawn before); what is
// destroyed before its turn is passed over. An element made during the pass (a new instance, a
// sprite added) on a layer whose turn has not ended has its turn at the end of that layer's,
// as a walk of the layer would meet it; one made on a layer already drawn, or during its own
// layer's extra turns, waits for the next pass. A layer made during the pass waits too. A layer
// passed over (hidden or destroyed by its turn) takes its elements' turns with it.
class LayerPass {
public:
    enum Contents { kLayersOnly, kInstancesOnly, kEveryElement };
    LayerPass(CRoom* room, Contents contents);
    LayerPass(const LayerPass&) = delete;
    LayerPass& operator=(const LayerPass&) = delete;

    // The next layer's turn: the layer while it is still in the room, else null with its turn
    // passed over. False at the end of the pass.
    bool NextLayer(CLayer** layer);
    // The next element of this layer's turn that still exists, or false at the end of the turn
    // (at once when the turn's layer is gone). For an instance's turn *instance is the instance,
    // wherever its element is now, and *element is null; else *element is the element, whose own
    // layer may have changed.
    bool NextElement(CLayerElement** element, CInstance** instance);

private:
    struct Turn {
        int32_t layerId;
        size_t end;  // one past this layer's last entry
    };
    struct Entry {
        CLayerElement* element;  // records are pooled, never freed while the game runs
        int32_t elementId;       // the element is still this one while its id is
        int32_t instanceId;      // -1 for elements of other kinds
    };
    // Elements made on this turn's layer since the pass began, taken when its own turn ends.
    void TakeLateEntries();
    bool EntryAlive(const Entry& entry, CLayerElement** element, CInstance** instance) const;

    CRoom* m_room;
    Contents m_contents;
    std::vector<Turn> m_turns;
    std::vector<Entry> m_entries;
    size_t m_turn = 0, m_entry = 0, m_turnEnd = 0;
    // What the pass began with: anything of a higher id was made during it.
    int32_t m_lastElementId = 0, m_lastInstanceId = 0;
    std::vector<Entry> m_late;              // this turn's extra entries
    size_t m_lateAt = 0;
    bool m_lateTaken = false;
    std::vector<int32_t> m_lateInstances;  // instances made during the pass that had their turn
    CLayer* m_layer = nullptr;  // this turn's layer while it is still the one of that id
    int32_t m_layerId = -1;
};

void LayerRenderer_Background(const ViewRect& rect, const CLayer* layer, const CLayerElement* element);
void LayerRenderer_OldTilemap(const ViewRect& rect, const CLayer* layer, const CLayerElement* element);
// With a layer the tilemap sits at its position plus the layer's, at the current 2D depth; without
// one (draw_tilemap) at (x, y) and depth.
void LayerRenderer_Tilemap(const ViewRect& rect, const CLayer* layer, const CLayerTilemapElement* tilemap, float x,
                           float y, float depth);
void LayerRenderer_Tile(const ViewRect& rect, const CLayer* layer, const CLayerElement* element);
// draw_tile: one cell value of a tile set at (x, y); the frame taken modulo the frames per tile.
void Tile_DrawFromTileset(const ViewRect& rect, const CBackground* tileSet, uint32_t cell, int32_t frame, float x,
                          float y, float depth);

// Legacy rooms: tiles and instances merged in descending depth.
void Room_DrawDepthSorted(const ViewRect& rect);
// An instance by its draw event, or else its own sprite.
void Room_DrawInstance(CInstance* instance);

// Where a tile set's tiles lie on its texture. Fast: each tile id's UV rectangle follows from the
// origin and strides. General (a trimmed page image): tiles go one by one through the background.
struct TilesetMapping {
    GPUTexture* texture = nullptr;
    bool fast = false;
    float s = 1.0f, t = 1.0f;  // page pixels per image pixel
    float uSize = 0, vSize = 0, uOrigin = 0, vOrigin = 0, uStride = 0, vStride = 0;
};
// False when the tile set has no texture or no usable tile geometry (nothing is drawn then).
bool Tileset_GetTextureMapping(const CBackground* tileSet, TilesetMapping* out);

// The four corner UVs of a tile, top-left, top-right, bottom-left, bottom-right, after mirror,
// flip and then the clockwise quarter turn.
struct TileCornerUVs {
    float u[4], v[4];
};
TileCornerUVs Tile_CornerUVs(float ua, float va, float ub, float vb, bool mirror, bool flip, bool rotate);
