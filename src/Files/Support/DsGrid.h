// The script grid: width x height values, cell (x, y) at x + y * width. Rectangles are given by
// two corners in any order and clipped to the grid; disks by a real centre and radius. Every
// rectangle and disk is visited column by column (x outer, y inner, both ascending).
#pragma once
#include <cstdint>

#include "Files/Support/DsTable.h"
#include "Files/Variable/RValue.h"

// The run-time checks of the grid accessors; cvr_release_mode switches them off. While on, the
// maximum and minimum warn about mixed strings and numbers.
extern bool DsCheckedAccess;

// The arithmetic behind every grid set, add and multiply.
enum DsGridOp : int32_t {
    kDsGridSet = 1,
    kDsGridAdd = 2,
    kDsGridMultiply = 3,
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    RValue* Cells() const { return m_cells; }
    // The cell, or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const;

    // Releases every cell, then every cell reads the real 0. Negative sizes count as 0; a size
    // whose storage cannot be had leaves a 0 x 0 grid.
    void SetSize(int32_t width, int32_t height);
    // Keeps the cells inside both the old and the new size.
    void Resize(int32_t width, int32_t height);
    // No bounds check: callers check.
    void SetCell(int32_t x, int32_t y, const RValue* value);

    // op on one cell: set copies; add concatenates two strings (cut to 1023 bytes), replaces the
    // cell when exactly one side is a string, else adds numbers; multiply leaves strings alone.
    // A number result releases whatever the cell held.
    static void CellOp(int32_t op, RValue* cell, const RValue* value);
    // CellOp when (x, y) lies inside; otherwise the bounds line on the output console.
    void OperateCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void OperateDisk(int32_t op, double x, double y, double radius, const RValue* value);
    // CellOp of each cell of the source's rectangle into this grid, its top-left cell at (x, y).
    // Source may be this grid: cells are read before they are overwritten.
    void OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t x, int32_t y);

    // Every cell takes a copy of the value.
    void Clear(const RValue* value);
    void Copy(const CDS_Grid* source);

    // Statistics of a rectangle or disk. Max and min copy the first best cell into out (out is
    // untouched when nothing is visited); mean and disk sum count unmarked reals only; the
    // rectangle sum converts every cell as a number.
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* out, double x, double y, double radius) const;
    void GetDiskMin(RValue* out, double x, double y, double radius) const;
    void GetDiskMean(RValue* out, double x, double y, double radius) const;
    void GetDiskSum(RValue* out, double x, double y, double radius) const;

    // 1 or 0; or the x or y of the first cell equal to the value, else -1.
    void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void DiskValueExists(RValue* out, double x, double y, double radius, const RValue* value) const;
    void DiskValueX(RValue* out, double x, double y, double radius, const RValue* value) const;
    void DiskValueY(RValue* out, double x, double y, double radius, const RValue* value) const;

    // 8 x width x height exchanges of two cells drawn with Ds_RandomInt.
    void Shuffle();
    // Reorders whole rows by one column's values; stable. Nothing for a column outside the grid.
    void Sort(int32_t column, bool ascending);

    // Tag 602, width, height, then the cells column by column.
    int32_t WriteToString(char** text) const;
    // Tags 601 and 602. False (grid unchanged) for a wrong tag or a damaged text.
    bool ReadFromString(const char* text, bool legacy);

    void Mark(DsMarkFn mark, void* context);

private:
    struct Area;
    struct Found;

    Area Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    Area Disk(double x, double y, double radius) const;
    template <class Visit>
    void ForEachCell(const Area& area, Visit visit) const;
    void GetBest(RValue* out, const Area& area, int32_t sign, const char* warning) const;
    double MeanOf(const Area& area) const;
    Found FindIn(const Area& area, const RValue* value) const;

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Grids by index, for other subsystems (the CSV reader, the motion-planning grids).
// A new grid of that size, every cell the real 0, in the first free slot; -1 when memory ran out.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The grid table (index to grid, null for free slots) and its length.
CDS_Grid** DsGrid_GetTable(int32_t* count);
// The size of the grid of an index; false when there is none.
bool DsGrid_Size(int32_t index, int32_t* width, int32_t* height);
// Stores a string in a cell when the grid exists and the cell lies inside it.
void DsGrid_SetCellString(int32_t index, int32_t x, int32_t y, const char* text);
