/*
 * Keeps a table of cell grids laid over the room, marks their cells free or blocked, and plans
 * routes between two points. An id is an index into that table, and operations on an id look it up
 * through MPGrid_Get and stop on null. A route request checks both points, lets Search spread
 * distances from the start through the grid's own cells, has WalkBack follow them down from the
 * goal, then turns the distances back into free cells. Since the grid doubles as the distance map
 * and one queue serves every grid, searches must run one at a time.
 */
#include "Files/Motion/MotionGrid.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Path/Path.h"
#include "Files/Support/DsGrid.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"

namespace {

constexpr uint32_t kBlockedColour = 0x0000FF;  // red, as 0xBBGGRR
constexpr uint32_t kFreeColour = 0x008000;     // dark green
constexpr float kPathPointSpeed = 100.0f;

constexpr char kBadSize[] = "mp_grid_create: the numbers of columns and rows and the cell sizes must be above 0";
constexpr char kTooManyCells[] = "mp_grid_create: too many cells";
constexpr char kInvalidGrids[] = "Invalid source or destination grid";
constexpr char kSizesDiffer[] = "Error, grid sizes do not match (mp_grid_to_ds_grid) ";

// The index is the grid's id and a null entry is a free slot. Growing the vector moves only the
// owning pointers, so a CGrid pointer already handed out stays valid.
std::vector<std::unique_ptr<CGrid>> s_grids;

// The search queue, shared by every grid: a ring of cell indices whose capacity is a power of two.
// It grows (to twice its size, entries moved to the front in order) but never shrinks, so a search
// no larger than an earlier one allocates nothing.
struct SearchQueue {
    // Must be a power of two: positions wrap by masking with size - 1, and doubling in Grow keeps
    // that property.
    static constexpr size_t kFirstCapacity = 4096;
    std::vector<int32_t> storage;
    size_t read = 0;
    size_t write = 0;
    size_t count = 0;

    void Clear() { read = write = count = 0; }
    bool Empty() const { return count == 0; }
    void Push(int32_t cell) {
        if (storage.empty()) storage.resize(kFirstCapacity);
        // Grows while one slot is still unused, so the ring is never completely full: with 4096
        // slots, the push that finds 4095 entries doubles it to 8192 first.
        if (count + 1 >= storage.size()) Grow();
        storage[write] = cell;
        // The mask wraps the position: 4095 + 1 = 4096, and 4096 & 4095 is 0.
        write = (write + 1) & (storage.size() - 1);
        ++count;
    }
    // Must not be called on an empty queue: count is unsigned and would wrap round. Search tests
    // Empty before each call.
    int32_t Pop() {
        const int32_t cell = storage[read];
        read = (read + 1) & (storage.size() - 1);
        --count;
        return cell;
    }

private:
    void Grow() {
        std::vector<int32_t> bigger(storage.size() * 2);
        // Copies in queue order, not storage order: with read at 4094 of 4096, the entries at
        // 4094, 4095, 0, 1 land at 0, 1, 2, 3. Afterwards the next write position is simply count.
        for (size_t i = 0; i < count; ++i) bigger[i] = storage[(read + i) & (storage.size() - 1)];
        storage.swap(bigger);
        read = 0;
        write = count;
    }
};
SearchQueue s_queue;

// The cell of a room coordinate: integer division truncating toward zero, so a point up to one cell
// before the grid's edge still falls in cell 0. Formed in 64 bits and clamped back into int32.
int32_t CellOf(int32_t position, int32_t origin, int32_t size) {
    // With origin 0 and size 32, position 100 gives 3, -31 gives 0 and -32 gives -1. The size must
    // not be 0, which MPGrid_Create ensures.
    const int64_t cell = (int64_t{position} - origin) / size;
    return static_cast<int32_t>(std::clamp<int64_t>(cell, INT32_MIN, INT32_MAX));
}

// Sets every cell of the room rectangle's cell range, clipped to the grid, to value.
void FillCells(CGrid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    // Sorting the two x values first lets the corners come in any order. A rectangle wholly
    // outside ends with the first index above the last, so the loops below do nothing: starting at
    // column 12 of a 10-column grid gives c1 = 12 and c2 = 9.
    const int32_t c1 = std::max(CellOf(std::min(x1, x2), grid.left, grid.cellWidth), 0);
    // The far edge is inclusive: with left 0 and cells 32 wide, x from 0 to 32 covers columns 0
    // and 1, while 0 to 31 covers only column 0.
    const int32_t c2 = std::min(CellOf(std::max(x1, x2), grid.left, grid.cellWidth), grid.columns - 1);
    const int32_t r1 = std::max(CellOf(std::min(y1, y2), grid.top, grid.cellHeight), 0);
    const int32_t r2 = std::min(CellOf(std::max(y1, y2), grid.top, grid.cellHeight), grid.rows - 1);
    for (int32_t c = c1; c <= c2; ++c)
        for (int32_t r = r1; r <= r2; ++r) grid.At(c, r) = value;
}

// The left and top edges belong to the grid, the right and bottom ones do not. CellOf alone cannot
// decide this, because it also puts points just before the edge in cell 0. The far edge is formed
// in 64 bits since left plus the extent can pass int32.
bool PointInside(const CGrid& grid, int32_t x, int32_t y) {
    return x >= grid.left && int64_t{x} < int64_t{grid.left} + int64_t{grid.columns} * grid.cellWidth &&
           y >= grid.top && int64_t{y} < int64_t{grid.top} + int64_t{grid.rows} * grid.cellHeight;
}

// Neighbours as column and row offsets, in the order the search gives them values.
struct Step {
    int32_t dc;
    int32_t dr;
};
constexpr Step kLeft{-1, 0}, kRight{1, 0}, kUp{0, -1}, kDown{0, 1};
// The side numbers in kDiagonals index this array, so reordering it means renumbering them.
constexpr Step kOrthogonal[] = {kLeft, kRight, kUp, kDown};
// A diagonal with the two orthogonal neighbours (indices into kOrthogonal) that must both be free.
struct Diagonal {
    Step step;
    int32_t side1;
    int32_t side2;
};
constexpr Diagonal kDiagonals[] = {
    {{-1, 1}, 3, 0},   // down-left: down and left
    {{-1, -1}, 2, 0},  // up-left: up and left
    {{1, 1}, 3, 1},    // down-right: down and right
    {{1, -1}, 2, 1},   // up-right: up and right
};
// The walk back from the goal tries its neighbours in this order.
constexpr Step kBackOrthogonal[] = {kLeft, kRight, kUp, kDown};
// When several neighbours hold the wanted distance the first one tried wins, so these orders
// choose between equally long ways; orthogonal steps are tried before diagonal ones.
constexpr Step kBackDiagonal[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// The bounds test must come first, as At does not check its arguments. A cell already reached
// holds a positive value and so no longer counts as free, which keeps the search from queueing it
// twice.
bool FreeAt(const CGrid& grid, int32_t c, int32_t r) { return grid.Inside(c, r) && grid.At(c, r) == kGridFree; }

// Breadth-first from the start cell; true when the goal cell was reached (its value is then its
// distance from the start plus 1).
bool Search(CGrid& grid, int32_t startCell, int32_t goalCell, bool allowDiagonal) {
    s_queue.Clear();
    // The start gets 1 rather than 0, because 0 means free and the start would be entered again.
    grid.cells[static_cast<size_t>(startCell)] = 1;
    s_queue.Push(startCell);
    while (!s_queue.Empty()) {
        const int32_t cell = s_queue.Pop();
        if (cell == goalCell) return true;
        // Undoes CGrid::Index: with 10 rows, cell 37 is column 3, row 7.
        const int32_t c = cell / grid.rows;
        const int32_t r = cell % grid.rows;
        const int32_t next = grid.cells[static_cast<size_t>(cell)] + 1;
        // Which neighbours are free is noted before any of them is given a value.
        bool free[4];
        for (int32_t i = 0; i < 4; ++i) free[i] = FreeAt(grid, c + kOrthogonal[i].dc, r + kOrthogonal[i].dr);
        bool diagonalFree[4];
        // Reads the noted flags instead of the grid, because the loop below gives the side cells a
        // value and they would then no longer look free. A side reached earlier rules out the
        // diagonal just as a blocked one does.
        for (int32_t i = 0; i < 4; ++i)
            diagonalFree[i] = allowDiagonal && free[kDiagonals[i].side1] && free[kDiagonals[i].side2] &&
                              FreeAt(grid, c + kDiagonals[i].step.dc, r + kDiagonals[i].step.dr);
        for (int32_t i = 0; i < 4; ++i) {
            if (!free[i]) continue;
            const int32_t n = grid.Index(c + kOrthogonal[i].dc, r + kOrthogonal[i].dr);
            grid.cells[static_cast<size_t>(n)] = next;
            s_queue.Push(n);
        }
        // A diagonal step costs the same as an orthogonal one: around a start of 1 in an open
        // grid, all eight neighbours get 2.
        for (int32_t i = 0; i < 4; ++i) {
            if (!diagonalFree[i]) continue;
            const int32_t n = grid.Index(c + kDiagonals[i].step.dc, r + kDiagonals[i].step.dr);
            grid.cells[static_cast<size_t>(n)] = next;
            s_queue.Push(n);
        }
    }
    return false;
}

// From the goal cell back to the start: each step to a neighbour one nearer the start.
std::vector<CPathPoint> WalkBack(const CGrid& grid, int32_t startCell, int32_t goalCell, bool allowDiagonal,
                                 int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal) {
    // The route is collected backwards, beginning with the exact goal point instead of its cell's
    // centre.
    std::vector<CPathPoint> points{{static_cast<float>(xGoal), static_cast<float>(yGoal), kPathPointSpeed}};
    int32_t c = goalCell / grid.rows, r = goalCell % grid.rows;
    // Start and goal in one cell: the walk takes no step, and the path still runs from the start.
    if (goalCell == startCell)
        points.push_back({static_cast<float>(xStart), static_cast<float>(yStart), kPathPointSpeed});
    while (grid.Index(c, r) != startCell) {
        // Distances fall by one per step, for example 4, 3, 2, 1. The walk ends at the start's 1,
        // so wanted never drops to 0 and neither free nor blocked cells can match.
        const int32_t wanted = grid.At(c, r) - 1;
        bool moved = false;
        auto tryStep = [&](const Step& s) {
            // Once a step is taken c and r have changed, so the remaining tries must do nothing,
            // or one pass could move several cells and skip their points.
            if (moved || !grid.Inside(c + s.dc, r + s.dr) || grid.At(c + s.dc, r + s.dr) != wanted) return;
            c += s.dc;
            r += s.dr;
            moved = true;
        };
        for (const Step& s : kBackOrthogonal) tryStep(s);
        if (allowDiagonal)
            for (const Step& s : kBackDiagonal) tryStep(s);
        if (!moved) break;  // cannot happen after a search; a guard against an endless walk
        if (grid.Index(c, r) == startCell) {
            points.push_back({static_cast<float>(xStart), static_cast<float>(yStart), kPathPointSpeed});
        } else {
            // The centre of the cell: with left 0 and width 32, column 3 gives 96 + 16 = 112. Half
            // of an odd width is rounded down. The product fits in an int32 because MPGrid_Create
            // limits the grid's extent.
            const float x = static_cast<float>(grid.left) + static_cast<float>(c * grid.cellWidth) +
                            static_cast<float>(grid.cellWidth / 2);
            const float y = static_cast<float>(grid.top) + static_cast<float>(r * grid.cellHeight) +
                            static_cast<float>(grid.cellHeight / 2);
            points.push_back({x, y, kPathPointSpeed});
        }
    }
    std::reverse(points.begin(), points.end());
    return points;
}

}  // namespace

// The product is formed in int32, so the caller must have checked that it fits. cells is sized
// from cellCount, which relies on cellCount being declared before it in the class.
CGrid::CGrid(int32_t left_, int32_t top_, int32_t columns_, int32_t rows_, int32_t cellWidth_, int32_t cellHeight_)
    : left(left_), top(top_), cellWidth(cellWidth_), cellHeight(cellHeight_), columns(columns_), rows(rows_),
      cellCount(columns_ * rows_), cells(static_cast<size_t>(cellCount), kGridFree) {}

CGrid::~CGrid() = default;

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                      int32_t cellHeight) {
    if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) {
        ErrorReport(kBadSize, false);
        return -1;
    }
    // Cell indices, and the grid's extent in room units, must fit in an int32.
    if (int64_t{columns} * rows > INT32_MAX || int64_t{columns} * cellWidth > INT32_MAX ||
        int64_t{rows} * cellHeight > INT32_MAX) {
        ErrorReport(kTooManyCells, false);
        return -1;
    }
    std::unique_ptr<CGrid> grid;
    // A cell count that fits in an int32 can still ask for nearly 8 GB. Allocating before a slot
    // is chosen leaves the table untouched on failure.
    try {
        grid = std::make_unique<CGrid>(left, top, columns, rows, cellWidth, cellHeight);
    } catch (const std::bad_alloc&) {
        ErrorReport(kTooManyCells, false);
        return -1;
    }
    auto slot = std::find(s_grids.begin(), s_grids.end(), nullptr);
    // With no free slot an empty one is appended; insert returns an iterator that is valid even if
    // the vector was reallocated.
    if (slot == s_grids.end()) slot = s_grids.insert(s_grids.end(), nullptr);
    *slot = std::move(grid);
    return static_cast<int32_t>(slot - s_grids.begin());
}

CGrid* MPGrid_Get(int32_t id) {
    if (id < 0 || id >= static_cast<int32_t>(s_grids.size())) return nullptr;
    // Null for a free slot. The table keeps ownership, so the pointer is good only until the grid
    // is destroyed.
    return s_grids[static_cast<size_t>(id)].get();
}

void MPGrid_Destroy(int32_t id) {
    // Empties the slot but keeps it in the table, so the ids of the other grids do not shift.
    if (MPGrid_Get(id) != nullptr) s_grids[static_cast<size_t>(id)].reset();
}

void MPGrid_FreeAll() {
    s_grids.clear();
    s_grids.shrink_to_fit();
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MPGrid_Get(id)) std::fill(grid->cells.begin(), grid->cells.end(), kGridFree);
}

void MPGrid_ClearCell(int32_t id, int32_t column, int32_t row) {
    CGrid* grid = MPGrid_Get(id);
    // Without the bounds test a bad row could hit another column: with 10 rows, column 2, row 12
    // is index 32, which is column 3, row 2.
    if (grid != nullptr && grid->Inside(column, row)) grid->At(column, row) = kGridFree;
}

void MPGrid_AddCell(int32_t id, int32_t column, int32_t row) {
    CGrid* grid = MPGrid_Get(id);
    if (grid != nullptr && grid->Inside(column, row)) grid->At(column, row) = kGridBlocked;
}

int32_t MPGrid_GetCell(int32_t id, int32_t column, int32_t row) {
    const CGrid* grid = MPGrid_Get(id);
    // The same answer as for a blocked cell, so a caller cannot tell the two apart.
    if (grid == nullptr || !grid->Inside(column, row)) return kGridBlocked;
    return grid->At(column, row);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) FillCells(*grid, x1, y1, x2, y2, kGridFree);
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) FillCells(*grid, x1, y1, x2, y2, kGridBlocked);
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, int32_t precise) {
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr || instance == nullptr) return;
    // The stored box may be out of date after the instance has changed, so it is brought up to
    // date before being read.
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    const CBoundingBox& box = instance->i_bbox;
    // Any value other than 1 blocks the whole box.
    if (precise != 1) {
        FillCells(*grid, box.left, box.top, box.right, box.bottom, kGridBlocked);
        return;
    }
    const int32_t c1 = std::max(CellOf(box.left, grid->left, grid->cellWidth), 0);
    const int32_t c2 = std::min(CellOf(box.right, grid->left, grid->cellWidth), grid->columns - 1);
    const int32_t r1 = std::max(CellOf(box.top, grid->top, grid->cellHeight), 0);
    const int32_t r2 = std::min(CellOf(box.bottom, grid->top, grid->cellHeight), grid->rows - 1);
    for (int32_t c = c1; c <= c2; ++c) {
        for (int32_t r = r1; r <= r2; ++r) {
            // Already blocked, so the collision test can be skipped; this function only ever adds
            // blocked cells.
            if (grid->At(c, r) == kGridBlocked) continue;
            const float x1 = static_cast<float>(grid->left) + static_cast<float>(c) * static_cast<float>(grid->cellWidth);
            const float y1 = static_cast<float>(grid->top) + static_cast<float>(r) * static_cast<float>(grid->cellHeight);
            // The last unit inside the cell, so neighbouring cells are tested without overlap:
            // with left 0 and width 32, column 1 spans 32 to 63.
            const float x2 = static_cast<float>(grid->left) +
                             static_cast<float>(c + 1) * static_cast<float>(grid->cellWidth) - 1.0f;
            const float y2 = static_cast<float>(grid->top) +
                             static_cast<float>(r + 1) * static_cast<float>(grid->cellHeight) - 1.0f;
            if (instance->CollisionRectangle(x1, y1, x2, y2, true)) grid->At(c, r) = kGridBlocked;
        }
    }
}

bool MPGrid_Path(int32_t id, int32_t pathIndex, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                 bool allowDiagonal) {
    CGrid* grid = MPGrid_Get(id);
    CPath* path = Path_Get(pathIndex);
    if (grid == nullptr || path == nullptr) return false;
    s_queue.Clear();
    // Must precede the cell lookups below, whose results are used as indices without clipping.
    if (!PointInside(*grid, xStart, yStart) || !PointInside(*grid, xGoal, yGoal)) return false;
    const int32_t startCell =
        grid->Index(CellOf(xStart, grid->left, grid->cellWidth), CellOf(yStart, grid->top, grid->cellHeight));
    const int32_t goalCell =
        grid->Index(CellOf(xGoal, grid->left, grid->cellWidth), CellOf(yGoal, grid->top, grid->cellHeight));
    // Also protects the grid: Search overwrites the start cell, and a blocked start would come out
    // of the reset below as free.
    if (grid->cells[static_cast<size_t>(startCell)] != kGridFree ||
        grid->cells[static_cast<size_t>(goalCell)] != kGridFree)
        return false;
    const bool found = Search(*grid, startCell, goalCell, allowDiagonal);
    if (found) {
        // WalkBack reads the distances, so it has to run before they are reset. The path keeps its
        // own precision.
        path->LoadRecord(kPathStraight, false, path->GetPrecision(),
                         WalkBack(*grid, startCell, goalCell, allowDiagonal, xStart, yStart, xGoal, yGoal));
    }
    // Needed after a failed search too, since it leaves distances behind; left in place they would
    // act as obstacles in the next one. Blocked cells are negative and stay as they are.
    for (int32_t& cell : grid->cells)
        if (cell > 0) cell = kGridFree;
    return found;
}

void MPGrid_Draw(int32_t id) {
    const CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) return;
    for (int32_t c = 0; c < grid->columns; ++c) {
        for (int32_t r = 0; r < grid->rows; ++r) {
            const uint32_t colour = grid->At(c, r) == kGridBlocked ? kBlockedColour : kFreeColour;
            // In 64 bits: a grid far along the room's edge may end beyond int32.
            const auto x1 = static_cast<float>(int64_t{grid->left} + int64_t{c} * grid->cellWidth);
            const auto y1 = static_cast<float>(int64_t{grid->top} + int64_t{r} * grid->cellHeight);
            // The far edge equals the next cell's near edge, so the rectangles meet without gaps.
            const auto x2 = static_cast<float>(int64_t{grid->left} + int64_t{c + 1} * grid->cellWidth);
            const auto y2 = static_cast<float>(int64_t{grid->top} + int64_t{r + 1} * grid->cellHeight);
            GR_Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
    }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGridIndex) {
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    const CGrid* grid = MPGrid_Get(id);
    // The index and the table pointer are both checked before the entry is read; a null entry is
    // reported like a bad index.
    CDS_Grid* target = dsGridIndex >= 0 && dsGridIndex < count && table != nullptr ? table[dsGridIndex] : nullptr;
    if (grid == nullptr || target == nullptr) {
        ErrorReport(kInvalidGrids, false);
        return;
    }
    // SetCell is given the grid's own columns and rows, so both sizes must match exactly; nothing
    // has been copied when this fails.
    if (grid->columns != target->Width() || grid->rows != target->Height()) {
        ErrorReport(kSizesDiffer, false);
        return;
    }
    for (int32_t r = 0; r < grid->rows; ++r) {
        for (int32_t c = 0; c < grid->columns; ++c) {
            const RValue value = RValue_MakeReal(grid->At(c, r));
            target->SetCell(c, r, &value);
        }
    }
}
