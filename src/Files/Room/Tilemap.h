// Tilemaps: the cells of a tilemap element, the tile data word, the global and per-tilemap masks,
// pixel-to-cell conversion and the animation frame.
//
// The tile data word, one per cell:
//
//   31  30  29  28  27 ........ 19  18 .................. 0
//  +---+---+---+---+---------------+-----------------------+
//  | . | R | F | M |   (carried)   |      tile index       |
//  +---+---+---+---+---------------+-----------------------+
//   R rotate a quarter turn, F flip upside down, M mirror left to right; index 0 is an empty cell.
//   Bits 19-27 and 31 are kept in the cells unchanged and mean nothing here.
//
// The masks never change stored cells: they apply when a cell is drawn or a new word's index is
// checked.
#pragma once
#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;

constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;

constexpr uint32_t TileData_Index(uint32_t word) { return word & kTileIndexMask; }
constexpr bool TileData_Mirror(uint32_t word) { return (word & kTileMirror) != 0; }
constexpr bool TileData_Flip(uint32_t word) { return (word & kTileFlip) != 0; }
constexpr bool TileData_Rotate(uint32_t word) { return (word & kTileRotate) != 0; }

// Process-wide; every tilemap's own mask is ANDed with it.
extern uint32_t Tilemap_GlobalMask;

uint32_t Tilemap_EffectiveMask(const CLayerTilemapElement* tilemap);

// What the renderer draws for one cell word: the tile of the tile set for the tilemap's frame and
// how it is turned. False when nothing is drawn (no tile set, an empty masked index, a table
// entry of 0).
struct TileDraw {
    uint32_t tile = 0;
    bool mirror = false;
    bool flip = false;
    bool rotate = false;
};
bool Tilemap_CellDraw(const CLayerTilemapElement* tilemap, uint32_t cell, TileDraw* out);

// The cell under a pixel of the room, with the layer's offset added to the tilemap's position.
// False when the pixel lies outside the tilemap or its tile set does not exist. The cell is clamped
// into the grid; unclamped, a pixel a hair inside the right or bottom edge can give the column or
// row past it (the single-precision product rounds up), as the cell-at-pixel built-ins answer.
bool Tilemap_PixelToCell(const CLayerTilemapElement* tilemap, const CLayer* layer, float px, float py, int32_t* column,
                         int32_t* row, bool clamp = true);

// One step of animation at the game's frames per second.
void Tilemap_Animate(CLayerTilemapElement* tilemap, double fps);

// Cells: the tilemap reads package cells in place (when they are aligned) and owns every other
// set. The word of a cell, 0 outside the map or for a corrupted (cell-less) tilemap.
uint32_t Tilemap_GetCell(const CLayerTilemapElement* tilemap, int32_t column, int32_t row);
// Writes a cell, first copying shared package cells into cells of the tilemap's own. False outside
// the map, for a corrupted tilemap or when memory runs out.
bool Tilemap_SetCell(CLayerTilemapElement* tilemap, int32_t column, int32_t row, uint32_t word);
// Points the tilemap at width x height words inside the loaded package (copied when unaligned).
void Tilemap_UsePackageCells(CLayerTilemapElement* tilemap, const uint8_t* words);
// Gives the tilemap its own copy of count words (null source: zeros). False when memory runs out.
bool Tilemap_CopyCells(CLayerTilemapElement* tilemap, const uint32_t* words, int64_t count);
void Tilemap_FreeCells(CLayerTilemapElement* tilemap);
int64_t Tilemap_CellCount(const CLayerTilemapElement* tilemap);
