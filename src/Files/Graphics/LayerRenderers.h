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

// The room's layers in drawing order (deepest first) as they stand when a pass starts. Begin and
// end scripts and draw events run on the way may destroy layers or move them (layer_depth): each
// layer of the pass is visited once, none is skipped and none repeated, one destroyed before its
// turn is passed over, and one made during the pass waits for the next.
class LayerDrawOrder {
public:
    explicit LayerDrawOrder(CRoom* room);
    LayerDrawOrder(const LayerDrawOrder&) = delete;
    LayerDrawOrder& operator=(const LayerDrawOrder&) = delete;
    // The next layer still in the room, or null at the end.
    CLayer* Next();

private:
    static constexpr size_t kInline = 32;  // most rooms have fewer layers: no allocation then
    CRoom* m_room;
    int32_t m_inline[kInline];
    std::vector<int32_t> m_more;
    const int32_t* m_ids = m_inline;
    size_t m_count = 0, m_at = 0;
};

// Whether the layer a walk holds is still the one whose id it took: a destroyed layer goes back to
// its pool reset (id -1) and a reused one has a new id.
bool Layer_StillThere(const CLayer* layer, int32_t id);
// The element to visit after e once code run for e (an instance's draw event, a skeleton's
// animation events) is done; next is what followed e before. e's successor while e is still on the
// layer; else next while that still is; else none.
CLayerElement* Layer_NextAfterRun(const CLayer* layer, const CLayerElement* e, CLayerElement* next);
void LayerRenderer_Background(const ViewRect& rect, const CLayer* layer, const CLayerElement* element);
void LayerRenderer_Instance(const ViewRect& rect, const CLayer* layer, const CLayerElement* element);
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
