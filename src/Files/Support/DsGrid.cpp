/*
 * Holds script values in one block, row after row, and runs the script's grid operations on it:
 * setting and combining cells, statistics, searches, shuffling, sorting rows and conversion to and
 * from text. Rectangle and Disk turn script coordinates into a clipped Area, ForEachCell walks it,
 * and a small visitor does the work, so bounds are settled before a cell is touched. The functions
 * at the end reach grids by index through the shared table g_DsGrids. Cell pointers last only
 * until the block is replaced, as SetSize, Resize, Copy, Sort and ReadFromString do.
 */
#include "Files/Support/DsGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

bool DsCheckedAccess = true;

namespace {

constexpr int32_t kGridTag = 602;
// Accepted when reading only; WriteToString puts out kGridTag. The tag found decides, through
// Ds_ModeForTag, how the values after it are read.
constexpr int32_t kGridOlderTag = 601;
// Two strings added together are cut to this many bytes, terminator included.
constexpr int32_t kConcatBytes = 1024;

// Compares the whole kind word, so a kind with further bits set does not count as a string here.
bool IsStringWord(const RValue* value) { return value->kind == VALUE_STRING; }

double Number(const RValue* value) { return ZVGetReal(value, 0); }

// A null passed for "%s" is undefined in snprintf, so a missing text becomes the empty one.
const char* TextOrEmpty(const RValue* value) {
    const char* text = RValue_GetStringText(value);
    return text != nullptr ? text : "";
}

}  // namespace

// The cells an operation visits: a clipped rectangle, or the part of a disk inside it.
struct CDS_Grid::Area {
    // The defaults describe an empty area: x0 is above x1, so ForEachCell visits nothing.
    int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool disk = false;
    // r2 is the radius squared, which lets Contains compare squared distances without a square
    // root. The edge of the disk counts as inside.
    double cx = 0, cy = 0, r2 = 0;

    bool Contains(int32_t x, int32_t y) const {
        if (!disk) return true;
        const double dx = x - cx;
        const double dy = y - cy;
        return dx * dx + dy * dy <= r2;
    }
};

struct CDS_Grid::Found {
    // x and y stay -1 when nothing matches, and ValueX, ValueY and their disk forms hand that -1
    // straight to the script.
    bool found = false;
    int32_t x = -1;
    int32_t y = -1;
};

// The member initialisers give a null block and a 0 x 0 size first, so the release at the start of
// SetSize has nothing to free.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

// With a width of 5, cell (2, 1) is slot 2 + 1 * 5 = 7. The product is taken in 64 bits because it
// can pass the int32_t range on a large grid.
RValue* CDS_Grid::Cell(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
    return &m_cells[x + static_cast<int64_t>(y) * m_width];
}

// The old cells are released by the old size, so m_width and m_height must still match m_cells on
// entry. A size with one zero side is kept as given: 5 x 0 leaves a width of 5 and no block.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
    DsValue_FreeSlots(m_cells, int64_t{m_width} * m_height);
    m_cells = nullptr;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // In 32 bits 65536 x 65536 would wrap to 0 and pass for an empty grid; in 64 bits it stays
    // 4294967296.
    const int64_t cells = int64_t{width} * height;
    if (cells > 0) {
        m_cells = DsValue_AllocSlots(cells);
        if (m_cells == nullptr) width = height = 0;
    }
    m_width = width;
    m_height = height;
}

// Detaches the old block first, so SetSize allocates the new one without releasing the old cells.
// Both blocks exist until the copying is done, and that is what makes going back possible when the
// allocation fails.
void CDS_Grid::Resize(int32_t width, int32_t height) {
    RValue* old = m_cells;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    m_cells = nullptr;
    m_width = m_height = 0;
    SetSize(width, height);
    // No cells now, though the requested size has some, means the allocation failed. A request for
    // an empty grid passes this test and simply drops the old cells below.
    if (int64_t{m_width} * m_height == 0 && int64_t{std::max(width, 0)} * std::max(height, 0) != 0) {
        // The new storage could not be had: keep the grid as it was.
        m_cells = old;
        m_width = oldWidth;
        m_height = oldHeight;
        return;
    }
    const int32_t keptWidth = std::min(m_width, oldWidth);
    const int32_t keptHeight = std::min(m_height, oldHeight);
    // A cell keeps its coordinates but not its slot. Going from 3 x 2 to 2 x 4, cell (1, 1) moves
    // from slot 1 + 1 * 3 = 4 to slot 1 + 1 * 2 = 3.
    for (int32_t x = 0; x < keptWidth; ++x)
        for (int32_t y = 0; y < keptHeight; ++y) DsValue_Store(Cell(x, y), &old[x + static_cast<int64_t>(y) * oldWidth]);
    DsValue_FreeSlots(old, int64_t{oldWidth} * oldHeight);
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) {
    DsValue_Store(&m_cells[x + static_cast<int64_t>(y) * m_width], value);
}

// The single place where an operation meets a cell; the one-cell, rectangle, disk and grid-to-grid
// calls all end here. An op outside the three known ones leaves the cell as it was.
void CDS_Grid::CellOp(int32_t op, RValue* cell, const RValue* value) {
    switch (op) {
        case kDsGridSet:
            DsValue_Store(cell, value);
            break;
        case kDsGridAdd:
            if (IsStringWord(cell) && IsStringWord(value)) {
                // Joined in a local buffer so that both texts are read before the cell changes.
                // snprintf cuts at the buffer's size and still writes the terminator.
                char joined[kConcatBytes];
                std::snprintf(joined, sizeof joined, "%s%s", TextOrEmpty(cell), TextOrEmpty(value));
                RValue_SetString(cell, joined);
            } else if (IsStringWord(cell) || IsStringWord(value)) {
                DsValue_Store(cell, value);
            } else {
                RValue_SetReal(cell, Number(cell) + Number(value));
            }
            break;
        case kDsGridMultiply:
            if (!IsStringWord(cell) && !IsStringWord(value)) RValue_SetReal(cell, Number(cell) * Number(value));
            break;
        default:
            break;
    }
}

// gridIndex serves only the message; the cell is looked up in this grid.
void CDS_Grid::OperateCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    RValue* cell = Cell(x, y);
    if (cell == nullptr) {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                              m_height);
        return;
    }
    CellOp(op, cell, value);
}

// ---------------------------------------------------------------------------------------------
// Areas

CDS_Grid::Area CDS_Grid::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Corners are sorted, then clipped. On a 5 x 4 grid the corners (6, 1) and (2, 3) give x 2 to
    // 4 and y 1 to 3, nine cells. A rectangle wholly outside ends with its start above its end and
    // so is empty, as does one on a grid without cells.
    Area area;
    area.x0 = std::max(0, std::min(x1, x2));
    area.x1 = std::min(m_width - 1, std::max(x1, x2));
    area.y0 = std::max(0, std::min(y1, y2));
    area.y1 = std::min(m_height - 1, std::max(y1, y2));
    return area;
}

// Finds the box around the disk, clipped to the grid, and leaves the exact test to Area::Contains.
// On a 5 x 5 grid, centre (2, 2) and radius 1.5 give the box 0 to 4 both ways and r2 = 2.25: (1,
// 1) is in at squared distance 2, (0, 2) is out at 4.
CDS_Grid::Area CDS_Grid::Disk(double x, double y, double radius) const {
    Area area;  // empty until the bounds are known
    // Comparisons with NaN are false, so the clamps below would let one through as a whole-grid
    // bound.
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius)) return area;
    // Bounds computed in doubles and clamped to the grid before they become integers.
    const double left = std::max(0.0, std::floor(x - radius));
    const double right = std::min(m_width - 1.0, std::ceil(x + radius));
    const double top = std::max(0.0, std::floor(y - radius));
    const double bottom = std::min(m_height - 1.0, std::ceil(y + radius));
    // Must come before the casts: a disk far off the grid can leave a bound outside the int32_t
    // range, and converting such a double is undefined.
    if (left > right || top > bottom) return area;
    area.x0 = static_cast<int32_t>(left);
    area.x1 = static_cast<int32_t>(right);
    area.y0 = static_cast<int32_t>(top);
    area.y1 = static_cast<int32_t>(bottom);
    area.disk = true;
    area.cx = x;
    area.cy = y;
    area.r2 = radius * radius;
    return area;
}

// visit (cell, x, y) returns false to stop.
template <class Visit>
void CDS_Grid::ForEachCell(const Area& area, Visit visit) const {
    // Areas from Rectangle and Disk lie inside the grid, so Cell gives no null here and the
    // visitors use the pointer unchecked.
    for (int32_t x = area.x0; x <= area.x1; ++x)
        for (int32_t y = area.y0; y <= area.y1; ++y)
            if (area.Contains(x, y) && !visit(Cell(x, y), x, y)) return;
}

void CDS_Grid::OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    ForEachCell(Rectangle(x1, y1, x2, y2), [&](RValue* cell, int32_t, int32_t) {
        CellOp(op, cell, value);
        return true;
    });
}

void CDS_Grid::OperateDisk(int32_t op, double x, double y, double radius, const RValue* value) {
    ForEachCell(Disk(x, y, radius), [&](RValue* cell, int32_t, int32_t) {
        CellOp(op, cell, value);
        return true;
    });
}

// Clips the rectangle to the source, then shifts and trims it so that its target also fits this
// grid. Throughout, source column sx lands on dx + sx - sx0, and rows follow the same rule.
void CDS_Grid::OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 int32_t x, int32_t y) {
    if (source == nullptr) return;
    // 64-bit throughout: the clipping below adds script-given coordinates.
    int64_t sx0 = std::max(0, std::min(x1, x2));
    int64_t sx1 = std::min(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max(0, std::min(y1, y2));
    int64_t sy1 = std::min(source->m_height - 1, std::max(y1, y2));
    int64_t dx = x;
    int64_t dy = y;
    // A target that starts left of the grid loses its first source columns. Source columns 0 to 3
    // sent to x = -1 become columns 1 to 3 landing on 0 to 2.
    if (dx < 0) {
        sx0 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy0 -= dy;
        dy = 0;
    }
    // Trims the far side once the near side is settled. With a width of 4, source columns 0 to 3
    // sent to x = 2 would end at 5, so sx1 becomes 4 + 0 - 2 - 1 = 1 and columns 0 and 1 land on 2
    // and 3.
    if (sx1 + dx - sx0 > m_width - 1) sx1 = m_width + sx0 - dx - 1;
    if (sy1 + dy - sy0 > m_height - 1) sy1 = sy0 + m_height - dy - 1;
    if (sx0 > sx1 || sy0 > sy1) return;

    // Moving towards higher coordinates walks from the far end, so a region moved within one
    // grid is read before it is overwritten.
    const bool xDown = sx0 < dx;
    const bool yDown = sy0 < dy;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = yDown ? sy1 - j : sy0 + j;
            const int64_t tx = dx + sx - sx0;
            const int64_t ty = dy + sy - sy0;
            if (sx >= source->m_width || sy >= source->m_height || tx >= m_width || ty >= m_height) continue;
            RValue* from = source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            RValue* to = Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
            if (from != nullptr && to != nullptr) CellOp(op, to, from);
        }
    }
}

void CDS_Grid::Clear(const RValue* value) {
    const int64_t cells = int64_t{m_width} * m_height;
    for (int64_t i = 0; i < cells; ++i) DsValue_Store(&m_cells[i], value);
}

// The early return on self matters, because SetSize would release the very cells about to be read.
void CDS_Grid::Copy(const CDS_Grid* source) {
    if (source == this || source == nullptr) return;
    SetSize(source->m_width, source->m_height);
    // A difference in size means SetSize could not get the storage; this grid is then 0 x 0 and
    // there is nowhere to copy to.
    if (m_width != source->m_width || m_height != source->m_height) return;
    const int64_t cells = int64_t{m_width} * m_height;
    for (int64_t i = 0; i < cells; ++i) DsValue_Store(&m_cells[i], &source->m_cells[i]);
}

// ---------------------------------------------------------------------------------------------
// Statistics

void CDS_Grid::GetBest(RValue* out, const Area& area, int32_t sign, const char* warning) const {
    const RValue* best = nullptr;
    bool mixed = false;
    ForEachCell(area, [&](RValue* cell, int32_t, int32_t) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        const int32_t r = Value_Compare(best, cell, g_DsPrecision);
        // Each cell is compared with the best so far, and one differing pair is enough. The flag
        // delays the warning to the end, so it appears at most once per call.
        if (DsCheckedAccess && IsStringWord(best) != IsStringWord(cell)) mixed = true;
        if (sign > 0 ? r < 0 : r > 0) best = cell;
        return true;
    });
    if (best == nullptr) return;
    if (mixed) OutputConsole->Output("%s", warning);
    RValue_Copy(out, best);
}

// Divides by the number of cells counted, not by the size of the area: 2, "a" and 4 give 6 / 2 =
// 3. With no real among them the mean is 0 instead of a division by zero.
double CDS_Grid::MeanOf(const Area& area) const {
    double sum = 0.0;
    int64_t count = 0;
    ForEachCell(area, [&](RValue* cell, int32_t, int32_t) {
        if (cell->kind == VALUE_REAL) {
            sum += cell->real;
            ++count;
        }
        return true;
    });
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    GetBest(out, Rectangle(x1, y1, x2, y2), 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    GetBest(out, Rectangle(x1, y1, x2, y2), -1,
            "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMax(RValue* out, double x, double y, double radius) const {
    // The disk maximum shares the rectangle maximum's warning text.
    GetBest(out, Disk(x, y, radius), 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMin(RValue* out, double x, double y, double radius) const {
    GetBest(out, Disk(x, y, radius), -1,
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RValue_SetReal(out, 0.0);
    RValue_SetReal(out, MeanOf(Rectangle(x1, y1, x2, y2)));
}

void CDS_Grid::GetDiskMean(RValue* out, double x, double y, double radius) const {
    RValue_SetReal(out, 0.0);
    RValue_SetReal(out, MeanOf(Disk(x, y, radius)));
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RValue_SetReal(out, 0.0);
    double sum = 0.0;
    ForEachCell(Rectangle(x1, y1, x2, y2), [&](RValue* cell, int32_t, int32_t) {
        // Number converts whatever the cell holds, unlike GetDiskSum, which skips cells whose kind
        // is not exactly a real. The same cells can therefore sum differently through the two
        // calls.
        sum += Number(cell);
        return true;
    });
    RValue_SetReal(out, sum);
}

void CDS_Grid::GetDiskSum(RValue* out, double x, double y, double radius) const {
    RValue_SetReal(out, 0.0);
    double sum = 0.0;
    ForEachCell(Disk(x, y, radius), [&](RValue* cell, int32_t, int32_t) {
        if (cell->kind == VALUE_REAL) sum += cell->real;
        return true;
    });
    RValue_SetReal(out, sum);
}

// ---------------------------------------------------------------------------------------------
// Finding values

CDS_Grid::Found CDS_Grid::FindIn(const Area& area, const RValue* value) const {
    Found found;
    ForEachCell(area, [&](RValue* cell, int32_t x, int32_t y) {
        if (Value_Compare(cell, value, g_DsPrecision) != 0) return true;
        found = {true, x, y};
        return false;
    });
    return found;
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    RValue_SetReal(out, FindIn(Rectangle(x1, y1, x2, y2), value).found ? 1.0 : 0.0);
}

// ValueX and ValueY search separately, so their results belong to the same cell only while the
// grid and the arguments stay the same between the two calls.
void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    RValue_SetReal(out, FindIn(Rectangle(x1, y1, x2, y2), value).x);
}

void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    RValue_SetReal(out, FindIn(Rectangle(x1, y1, x2, y2), value).y);
}

void CDS_Grid::DiskValueExists(RValue* out, double x, double y, double radius, const RValue* value) const {
    RValue_SetReal(out, FindIn(Disk(x, y, radius), value).found ? 1.0 : 0.0);
}

void CDS_Grid::DiskValueX(RValue* out, double x, double y, double radius, const RValue* value) const {
    RValue_SetReal(out, FindIn(Disk(x, y, radius), value).x);
}

void CDS_Grid::DiskValueY(RValue* out, double x, double y, double radius, const RValue* value) const {
    RValue_SetReal(out, FindIn(Disk(x, y, radius), value).y);
}

// ---------------------------------------------------------------------------------------------
// Reordering

void CDS_Grid::Shuffle() {
    // A 3 x 2 grid makes 48 exchanges. A grid without cells makes none, so no number is drawn from
    // an empty range.
    const int64_t steps = int64_t{8} * m_width * m_height;
    for (int64_t s = 0; s < steps; ++s) {
        // Four draws are made per step even when both cells turn out the same; changing their
        // number or order changes the result for a given random sequence.
        const int32_t x1 = Ds_RandomInt(m_width);
        const int32_t x2 = Ds_RandomInt(m_width);
        const int32_t y1 = Ds_RandomInt(m_height);
        const int32_t y2 = Ds_RandomInt(m_height);
        if (x1 != x2 || y1 != y2) DsValue_Swap(Cell(x1, y1), Cell(x2, y2));
    }
}

// Sorts row numbers first and moves the cells once at the end. For column values 3, 1, 2 the order
// goes from 0, 1, 2 to 1, 0, 2 after the first pass and 1, 2, 0 after the second, so the new row 0
// is the old row 1.
void CDS_Grid::Sort(int32_t column, bool ascending) {
    if (column < 0 || column >= m_width || m_height < 2) return;
    const int32_t rows = m_height;
    const int32_t direction = ascending ? 1 : -1;
    // One block holds two arrays of row numbers, the current order and the space each pass merges
    // into.
    int32_t* order = static_cast<int32_t*>(MM_ALLOC(static_cast<uint32_t>(rows) * 2 * sizeof(int32_t), false));
    RValue* sorted = DsValue_AllocSlots(int64_t{m_width} * m_height);
    if (order == nullptr || sorted == nullptr) {
        MemoryManager::Free(order);
        MemoryManager::Free(sorted);
        return;
    }
    int32_t* merged = order + rows;
    for (int32_t i = 0; i < rows; ++i) order[i] = i;

    // Bottom-up merge sort of the row numbers: stable, and sound for any comparison (the value
    // order is not a strict weak order across kinds).
    auto before = [&](int32_t a, int32_t b) {
        // Strictly less, so on a tie the merge takes the left run's row. Equal rows keep their
        // order in both directions.
        return direction * Value_Compare(Cell(column, a), Cell(column, b), g_DsPrecision) < 0;
    };
    for (int32_t width = 1; width < rows; width *= 2) {
        for (int32_t lo = 0; lo < rows; lo += 2 * width) {
            // Both ends are capped at rows, since the last run may be short or have no partner; it
            // is then copied as it is.
            const int32_t mid = std::min(lo + width, rows);
            const int32_t hi = std::min(lo + 2 * width, rows);
            int32_t l = lo, r = mid, o = lo;
            while (l < mid && r < hi) merged[o++] = before(order[r], order[l]) ? order[r++] : order[l++];
            while (l < mid) merged[o++] = order[l++];
            while (r < hi) merged[o++] = order[r++];
        }
        // The latest order is in order again after the swap, but either half of the block may now
        // be the one it points to.
        std::swap(order, merged);
    }

    // Rows move as raw values: reference counts stay, owners follow.
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t x = 0; x < m_width; ++x)
            DsValue_Move(&sorted[x + static_cast<int64_t>(row) * m_width], Cell(x, order[row]));
    // The lower of the two pointers is the start of the allocation, whichever way the swaps ended.
    MemoryManager::Free(std::min(order, merged));
    // Frees only the block. Releasing the old slots' values as well would drop references that the
    // moved rows still use.
    MemoryManager::Free(m_cells);
    m_cells = sorted;
}

// ---------------------------------------------------------------------------------------------
// Text form and marking

int32_t CDS_Grid::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kGridTag);
    writer.Int32(m_width);
    writer.Int32(m_height);
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) WriteValue(writer, Cell(x, y));
    return writer.Finish(text);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    DsReader reader(text);
    const int32_t tag = reader.Int32();
    if (reader.Failed() || (tag != kGridTag && tag != kGridOlderTag)) return false;
    const DsReadMode mode = Ds_ModeForTag(legacy, tag, kGridOlderTag);
    const int32_t width = reader.Int32();
    const int32_t height = reader.Int32();
    if (reader.Failed() || width < 0 || height < 0) return false;
    const int64_t cells = int64_t{width} * height;
    // Compares the claimed size with the most values the remaining text could hold, so a short
    // text claiming a huge grid is refused before anything is allocated.
    if (cells > reader.Remaining() / DsValue_MinBytes(mode)) return false;

    RValue* read = DsValue_AllocSlots(cells);
    if (cells > 0 && read == nullptr) return false;
    // A grid of no cells reads nothing: without this a text giving a width near 2^31 and a height
    // of 0 would spin through the empty columns for seconds.
    for (int32_t x = 0; cells > 0 && x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            // The text runs column by column while the block runs row by row, so consecutive
            // values land width slots apart.
            if (!ReadValue(&read[x + static_cast<int64_t>(y) * width], reader, mode)) {
                DsValue_FreeSlots(read, cells);
                return false;
            }
        }
    }
    // The old cells go only now, after the whole text has been read; the failures above leave the
    // grid untouched.
    SetSize(0, 0);
    m_cells = read;
    m_width = width;
    m_height = height;
    return true;
}

// Passes the address of the stored value itself, not a copy, and hands context on unchanged.
void CDS_Grid::Mark(DsMarkFn mark, void* context) {
    const int64_t cells = int64_t{m_width} * m_height;
    for (int64_t i = 0; i < cells; ++i) mark(&m_cells[i], false, context);
}

// ---------------------------------------------------------------------------------------------
// By index

int32_t DsGrid_Create(int32_t width, int32_t height) {
    CDS_Grid* grid = MM_New<CDS_Grid>(__FILE__, __LINE__, width, height);
    if (grid == nullptr) return -1;
    // Cells that cannot be had give no grid, not an empty one under a valid index.
    if (int64_t{std::max(width, 0)} * std::max(height, 0) > 0 && grid->Width() == 0) {
        MM_Delete(grid);
        return -1;
    }
    const int32_t index = g_DsGrids.Add(grid);
    // Without an index nothing else refers to the grid, so it is deleted here.
    if (index < 0) MM_Delete(grid);
    return index;
}

// Hands out the table's own array, not a copy, so callers must skip the null entries.
CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsGrids.count;
    return g_DsGrids.items;
}

// On false neither output is written.
bool DsGrid_Size(int32_t index, int32_t* width, int32_t* height) {
    const CDS_Grid* grid = g_DsGrids.Get(index);
    if (grid == nullptr) return false;
    *width = grid->Width();
    *height = grid->Height();
    return true;
}

// A bad index or position is ignored without the console line that OperateCell prints.
void DsGrid_SetCellString(int32_t index, int32_t x, int32_t y, const char* text) {
    CDS_Grid* grid = g_DsGrids.Get(index);
    RValue* cell = grid != nullptr ? grid->Cell(x, y) : nullptr;
    if (cell != nullptr) RValue_SetString(cell, text);
}
