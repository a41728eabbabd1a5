/*
 * Turns stored cell words into what is drawn, finds the cell under a room pixel, steps the
 * animation frame and manages the cell array behind a tilemap. Tile sizes and frame data come from
 * the tile set, looked up again at each use, so a missing one ends the call early. Cells are
 * either borrowed from the loaded package or owned by the tilemap, and cellsOwned records which.
 * The first write to borrowed cells swaps in an owned copy, so the package's words stay as loaded.
 */
#include "Files/Room/Tilemap.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Files/Background/Background.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Room/Layer.h"

uint32_t Tilemap_GlobalMask = kTilemapDefaultMask;

// A bit survives when both masks have it: with the mirror bit cleared in either one, the word
// 0x10000005 becomes 5 and tile 5 is drawn unmirrored.
uint32_t Tilemap_EffectiveMask(const CLayerTilemapElement* tilemap) { return tilemap->mask & Tilemap_GlobalMask; }

bool Tilemap_CellDraw(const CLayerTilemapElement* tilemap, uint32_t cell, TileDraw* out) {
    const CBackground* tileSet = Background_Get(tilemap->tileSet);
    if (tileSet == nullptr) return false;
    // Masking comes before the index test, so a mask that clears the index bits hides the cell.
    // The turn bits are read from the same masked word, and out stays untouched when the answer is
    // false.
    const uint32_t word = cell & Tilemap_EffectiveMask(tilemap);
    const uint32_t index = TileData_Index(word);
    if (index == 0) return false;
    // A restored saved game may carry any frame; one past the int range names no frame.
    const uint32_t tile = tileSet->TileId(static_cast<int32_t>(index), motion::Truncate(tilemap->frame));
    if (tile == 0) return false;
    *out = {tile, TileData_Mirror(word), TileData_Flip(word), TileData_Rotate(word)};
    return true;
}

// Single precision throughout, as the drawing places cells: the reciprocal and the product in
// float, the floor in double.
bool Tilemap_PixelToCell(const CLayerTilemapElement* tilemap, const CLayer* layer, float px, float py, int32_t* column,
                         int32_t* row, bool clamp) {
    const CBackground* tileSet = Background_Get(tilemap->tileSet);
    if (tileSet == nullptr) return false;
    const float originX = tilemap->x + (layer != nullptr ? layer->x : 0.0f);
    const float originY = tilemap->y + (layer != nullptr ? layer->y : 0.0f);
    const float rx = px - originX;
    const float ry = py - originY;
    // Widened to 64 bits so that tile size times cell count cannot overflow an int. A tile size of
    // 0 gives a span of 0, which fails the range test before the reciprocal would divide by zero.
    const auto spanX = static_cast<float>(int64_t{tileSet->tileWidth} * tilemap->width);
    const auto spanY = static_cast<float>(int64_t{tileSet->tileHeight} * tilemap->height);
    // NaN fails every comparison, so it is tested the other way round.
    if (!(rx >= 0.0f && rx < spanX && ry >= 0.0f && ry < spanY)) return false;
    // With 16-pixel tiles and rx 40, 0.0625 * 40 is 2.5 and the floor gives column 2.
    const float cx = (1.0f / static_cast<float>(tileSet->tileWidth)) * rx;
    const float cy = (1.0f / static_cast<float>(tileSet->tileHeight)) * ry;
    auto c = static_cast<int32_t>(std::floor(static_cast<double>(cx)));
    auto r = static_cast<int32_t>(std::floor(static_cast<double>(cy)));
    if (!clamp) {
        *column = c;
        *row = r;
        return true;
    }
    if (c > tilemap->width - 1) c = tilemap->width - 1;
    if (r > tilemap->height - 1) r = tilemap->height - 1;
    *column = c < 0 ? 0 : c;
    *row = r < 0 ? 0 : r;
    return true;
}

// A tile set without frames or with a frame time of 0 would make the step infinite and the frame
// NaN, which then indexes the frame table: such a tilemap keeps its frame.
void Tilemap_Animate(CLayerTilemapElement* tilemap, double fps) {
    const CBackground* tileSet = Background_Get(tilemap->tileSet);
    // The negated comparison also refuses a NaN fps.
    if (tileSet == nullptr || tileSet->frameTime <= 0 || tileSet->framesPerTile <= 0 || !(fps > 0.0)) return;
    // A frameTime of 100000 at 50 fps steps by 10 / 50 = 0.2 frames; with 4 frames per tile, 3.9
    // then wraps to 0.1.
    const double step = 1000000.0 / static_cast<double>(tileSet->frameTime) / fps;
    const double frame = std::fmod(static_cast<double>(tilemap->frame) + step, tileSet->framesPerTile);
    tilemap->frame = static_cast<float>(frame);
}

int64_t Tilemap_CellCount(const CLayerTilemapElement* tilemap) {
    // Both sides are tested, as two negative sizes would multiply to a positive count.
    if (tilemap->width <= 0 || tilemap->height <= 0) return 0;
    return int64_t{tilemap->width} * tilemap->height;
}

uint32_t Tilemap_GetCell(const CLayerTilemapElement* tilemap, int32_t column, int32_t row) {
    if (tilemap->cells == nullptr || column < 0 || row < 0 || column >= tilemap->width || row >= tilemap->height)
        return 0;
    // Rows lie one after another: in a map 10 wide, column 3 of row 2 is word 23.
    return tilemap->cells[column + int64_t{row} * tilemap->width];
}

bool Tilemap_SetCell(CLayerTilemapElement* tilemap, int32_t column, int32_t row, uint32_t word) {
    if (tilemap->cells == nullptr || column < 0 || row < 0 || column >= tilemap->width || row >= tilemap->height)
        return false;
    // The tilemap's own cells serve as the source here, which works because Tilemap_CopyCells
    // copies before it releases them.
    if (!tilemap->cellsOwned && !Tilemap_CopyCells(tilemap, tilemap->cells, Tilemap_CellCount(tilemap)))
        return false;
    // Casting const away is allowed because owned cells were allocated as plain writable words.
    const_cast<uint32_t*>(tilemap->cells)[column + int64_t{row} * tilemap->width] = word;
    return true;
}

void Tilemap_FreeCells(CLayerTilemapElement* tilemap) {
    // Borrowed words belong to the package and must not be deleted. Clearing both fields makes a
    // second call harmless.
    if (tilemap->cellsOwned) delete[] tilemap->cells;
    tilemap->cells = nullptr;
    tilemap->cellsOwned = false;
}

bool Tilemap_CopyCells(CLayerTilemapElement* tilemap, const uint32_t* words, int64_t count) {
    // The trailing parentheses zero the words, which is what a null source relies on. A count of 0
    // or less leaves the tilemap without cells and still succeeds.
    uint32_t* cells = count > 0 ? new (std::nothrow) uint32_t[static_cast<size_t>(count)]() : nullptr;
    if (count > 0 && cells == nullptr) return false;
    if (words != nullptr && count > 0) std::memcpy(cells, words, static_cast<size_t>(count) * sizeof *cells);
    // Released only after the allocation and copy succeeded, so running out of memory keeps the
    // old cells.
    Tilemap_FreeCells(tilemap);
    tilemap->cells = cells;
    tilemap->cellsOwned = cells != nullptr;
    return true;
}

void Tilemap_UsePackageCells(CLayerTilemapElement* tilemap, const uint8_t* words) {
    // Width and height must be set before this call, since the unaligned path sizes its copy from
    // them. If that copy cannot be made, the tilemap stays without cells and reads as 0.
    Tilemap_FreeCells(tilemap);
    if (reinterpret_cast<uintptr_t>(words) % alignof(uint32_t) == 0) {
        tilemap->cells = reinterpret_cast<const uint32_t*>(words);
        return;
    }
    // A damaged package may place the words off a word boundary: they are read from a copy.
    const int64_t count = Tilemap_CellCount(tilemap);
    auto* cells = count > 0 ? new (std::nothrow) uint32_t[static_cast<size_t>(count)] : nullptr;
    if (cells == nullptr) return;
    std::memcpy(cells, words, static_cast<size_t>(count) * sizeof *cells);
    tilemap->cells = cells;
    tilemap->cellsOwned = true;
}
