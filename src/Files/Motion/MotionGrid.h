// Motion-planning grids: a rectangle of the room cut into equal cells, each free (0) or blocked
// (-1), with a breadth-first search for the shortest way of cells between two points, written
// into a path. Grids are addressed by id (a slot of the grid table; a new grid takes the lowest
// free slot) and live until destroyed or until shutdown; they belong to no room.
//
// Every operation with an id does nothing, or answers -1 or false, for an id outside the table or
// on a free slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

// Cells are kept column-major: column c, row r at c * rows + r. During a search a reached cell
// holds its distance from the start plus 1; every such value is back to 0 when the search returns.
class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    int32_t left;
    int32_t top;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t columns;
    int32_t rows;
    int32_t cellCount;
    std::vector<int32_t> cells;

    bool Inside(int32_t column, int32_t row) const { return column >= 0 && column < columns && row >= 0 && row < rows; }
    int32_t Index(int32_t column, int32_t row) const { return column * rows + row; }
    int32_t& At(int32_t column, int32_t row) { return cells[static_cast<size_t>(Index(column, row))]; }
    int32_t At(int32_t column, int32_t row) const { return cells[static_cast<size_t>(Index(column, row))]; }
};

constexpr int32_t kGridFree = 0;
constexpr int32_t kGridBlocked = -1;

// A new grid with every cell free; its id. Sizes of 0 or less, or more cells than an int32 counts,
// are reported (non-fatal) and give -1.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
CGrid* MPGrid_Get(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t column, int32_t row);
void MPGrid_AddCell(int32_t id, int32_t column, int32_t row);
// -1 outside the grid (and for a grid that does not exist).
int32_t MPGrid_GetCell(int32_t id, int32_t column, int32_t row);
// Room rectangles, corners in any order; the cells under them, clipped to the grid.
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Blocks the cells under the instance's bounding box; precise (1) only those its mask meets.
void MPGrid_AddInstance(int32_t id, CInstance* instance, int32_t precise);
// The shortest way of cells from start to goal (orthogonal steps; diagonal ones too when allowed,
// never past a blocked or already reached side cell), into the path as straight and open: the
// start point, the centres of the cells between, the goal point. False, with the path unchanged,
// when either point lies outside the grid or in a blocked cell, or no way exists.
bool MPGrid_Path(int32_t id, int32_t pathIndex, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                 bool allowDiagonal);
// Every cell as a filled rectangle: red when blocked, dark green when free.
void MPGrid_Draw(int32_t id);
// Copies the cells into a ds_grid of the same size; reports a missing grid or a size mismatch.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGridIndex);
// Every grid (shutdown).
void MPGrid_FreeAll();
