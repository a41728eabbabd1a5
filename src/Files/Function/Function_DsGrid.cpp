// The ds_grid_* built-ins, the grid accessor switch and the C-side grid cell functions.
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_DsFamily.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsGrid.h"

using namespace ds_family;

namespace {
// Both formats take the same five integers: grid index, x, y, width, height. CheckedCell and
// GridForCell receive them as a parameter and fill them in that order, so a change to one must be
// made to both and to the two Output calls.
constexpr const char* kGridReading = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kGridWriting = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// The cell of (x, y) in the grid of args[0], or null after the bounds line.
RValue* CheckedCell(CDS_Grid* grid, const RValue* args, const char* message) {
    const int32_t x = ZVGetInt32(args, 1);
    const int32_t y = ZVGetInt32(args, 2);
    RValue* cell = grid->Cell(x, y);
    // A cell out of range only gets a console line, not an ErrorReport. The caller sees null and
    // skips its access.
    if (cell == nullptr)
        OutputConsole->Output(message, ZVGetInt32(args, 0), x, y, grid->Width(), grid->Height());
    return cell;
}

// Release mode trusts the script; out-of-range indices and cells still touch no memory.
RValue* UncheckedCell(const RValue* args) {
    // Get is used instead of Lookup so that a bad index raises no error. Null then stands for a
    // missing grid as well as for a cell out of range.
    CDS_Grid* grid = g_DsGrids.Get(ZVGetInt32(args, 0));
    if (grid == nullptr) return nullptr;
    const int32_t x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2);
    return grid->Cell(x, y);
}
}  // namespace

BUILTIN(F_DsGridCreate) {
    (void)argc;
    // Separate initialisers read the width before the height; as arguments of one call their order
    // would be unspecified.
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1);
    RValue_SetReal(result, DsGrid_Create(width, height));
}
BUILTIN(F_DsGridDestroy) {
    (void)result, (void)argc;
    DestroyChecked(g_DsGrids, args);
}
BUILTIN(F_DsGridCopy) {
    (void)result, (void)argc;
    // The destination comes first in the arguments and the source second. Returning on a bad
    // destination means one call reports at most one missing grid.
    CDS_Grid* destination = Lookup(g_DsGrids, args, 0);
    if (destination == nullptr) return;
    CDS_Grid* source = Lookup(g_DsGrids, args, 1);
    // Copying a grid onto itself would change nothing, so it is passed over without an error.
    if (source != nullptr && source != destination) destination->Copy(source);
}
BUILTIN(F_DsGridResize) {
    (void)result, (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const int32_t width = ZVGetInt32(args, 1);
    const int32_t height = ZVGetInt32(args, 2);
    // The smallest size accepted is 1 by 1. With a zero or negative dimension the grid keeps its
    // size and contents.
    if (width < 1 || height < 1) {
        ScriptError("%s", "Error: Can not resize a grid with a dimension of <=0\n");
        // The return keeps Resize from being reached with the refused size should ScriptError come
        // back.
        return;
    }
    grid->Resize(width, height);
}
BUILTIN(F_DsGridWidth) {
    (void)argc;
    // With a bad index Lookup has already reported, and the result stays as the caller prepared
    // it.
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) RValue_SetReal(result, grid->Width());
}
BUILTIN(F_DsGridHeight) {
    (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) RValue_SetReal(result, grid->Height());
}
BUILTIN(F_DsGridClear) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) grid->Clear(&args[1]);
}
BUILTIN(F_DsGridSetChecked) {
    (void)result, (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    // The value is args[3], after grid, x and y. A cell out of range is reported as a write and
    // nothing is stored.
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) DsValue_Store(cell, &args[3]);
}
// DsGrid_SetCheckedAccessors puts this in place of F_DsGridSetChecked. A bad grid or cell makes
// the call do nothing, without a message.
BUILTIN(F_DsGridSetUnchecked) {
    (void)result, (void)argc;
    if (RValue* cell = UncheckedCell(args)) DsValue_Store(cell, &args[3]);
}
BUILTIN(F_DsGridGetChecked) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    // A cell out of range reads as undefined after the console line, whereas a missing grid
    // returned above with the result untouched.
    CopyOrUndefined(result, CheckedCell(grid, args, kGridReading));
}
BUILTIN(F_DsGridGetUnchecked) {
    (void)argc;
    // Here a missing grid also reads as undefined, since UncheckedCell gives null for both cases.
    CopyOrUndefined(result, UncheckedCell(args));
}
// Stores the value and returns the new one; F_DsGridSetPost returns the old one. With 5 in the
// cell and 6 being stored, this gives 6 and the other gives 5. If the grid or cell is missing,
// neither touches the result.
BUILTIN(F_DsGridSetPre) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) {
        DsValue_Store(cell, &args[3]);
        RValue_Copy(result, &args[3]);
    }
}
BUILTIN(F_DsGridSetPost) {
    (void)argc;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    if (RValue* cell = CheckedCell(grid, args, kGridWriting)) {
        // The old value has to be copied out before the store, which overwrites the cell.
        RValue_Copy(result, cell);
        DsValue_Store(cell, &args[3]);
    }
}

namespace {
// The corners of a rectangle from four arguments and a disk from arguments 1 to 3; the braces
// read them in argument order.
struct GridRectangle {
    int32_t x1, y1, x2, y2;
};
// The rectangle starts at argument first: 1 for most callers, 2 for OperateGridRegion, whose
// argument 1 is the source grid. The corners are passed on as given, without being sorted here.
GridRectangle RectangleArguments(const RValue* args, int32_t first) {
    return {ZVGetInt32(args, first), ZVGetInt32(args, first + 1), ZVGetInt32(args, first + 2),
            ZVGetInt32(args, first + 3)};
}
struct GridDisk {
    // Kept as reals, so a fractional centre or radius reaches the grid unrounded.
    double x, y, radius;
};
GridDisk DiskArguments(const RValue* args) { return {ZVGetReal(args, 1), ZVGetReal(args, 2), ZVGetReal(args, 3)}; }

void OperateCell(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    // The index is read again because the grid's OperateCell takes it as a parameter; the grid
    // pointer alone is not enough for it.
    const int32_t gridIndex = ZVGetInt32(args, 0), x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2);
    grid->OperateCell(gridIndex, op, x, y, &args[3]);
}
void OperateRegion(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridRectangle r = RectangleArguments(args, 1);
    // The operand follows the grid and the four corners, hence args[5]. In OperateDisk it follows
    // three disk values, hence args[4].
    grid->OperateRegion(op, r.x1, r.y1, r.x2, r.y2, &args[5]);
}
void OperateDisk(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridDisk d = DiskArguments(args);
    grid->OperateDisk(op, d.x, d.y, d.radius, &args[4]);
}
// The arguments are the target grid, the source grid, a rectangle in 2 to 5 and a position in 6
// and 7. There is no operand argument, since the source grid takes its place. Both grids must
// exist before anything is changed, and the same index may be given for both.
void OperateGridRegion(int32_t op, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    CDS_Grid* source = Lookup(g_DsGrids, args, 1);
    if (source == nullptr) return;
    const GridRectangle r = RectangleArguments(args, 2);
    const int32_t x = ZVGetInt32(args, 6), y = ZVGetInt32(args, 7);
    grid->OperateGridRegion(op, source, r.x1, r.y1, r.x2, r.y2, x, y);
}

using RectangleQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectangleSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The four Query overloads differ in the type of member pointer they take, so the compiler picks
// the argument layout from the signature of the CDS_Grid member. The member writes the result
// itself; with a bad grid index it is left untouched.
void Query(RectangleQuery query, RValue* result, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridRectangle r = RectangleArguments(args, 1);
    (grid->*query)(result, r.x1, r.y1, r.x2, r.y2);
}
void Query(DiskQuery query, RValue* result, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridDisk d = DiskArguments(args);
    (grid->*query)(result, d.x, d.y, d.radius);
}
// The searches take one argument more than the plain queries, the value looked for: args[5] after
// a rectangle, args[4] after a disk.
void Query(RectangleSearch search, RValue* result, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridRectangle r = RectangleArguments(args, 1);
    (grid->*search)(result, r.x1, r.y1, r.x2, r.y2, &args[5]);
}
void Query(DiskSearch search, RValue* result, const RValue* args) {
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    const GridDisk d = DiskArguments(args);
    (grid->*search)(result, d.x, d.y, d.radius, &args[4]);
}
}  // namespace

// Here how names one of the Operate helpers above and op the operation handed to it. Those helpers
// return nothing, so these built-ins leave the result alone.
#define GRID_OP(name, how, op)          \
    BUILTIN(name) {                \
        (void)result, (void)argc;       \
        how(op, args);                  \
    }
GRID_OP(F_DsGridAdd, OperateCell, kDsGridAdd)
GRID_OP(F_DsGridMultiply, OperateCell, kDsGridMultiply)
GRID_OP(F_DsGridSetRegion, OperateRegion, kDsGridSet)
GRID_OP(F_DsGridAddRegion, OperateRegion, kDsGridAdd)
GRID_OP(F_DsGridMultiplyRegion, OperateRegion, kDsGridMultiply)
GRID_OP(F_DsGridSetDisk, OperateDisk, kDsGridSet)
GRID_OP(F_DsGridAddDisk, OperateDisk, kDsGridAdd)
GRID_OP(F_DsGridMultiplyDisk, OperateDisk, kDsGridMultiply)
GRID_OP(F_DsGridSetGridRegion, OperateGridRegion, kDsGridSet)
GRID_OP(F_DsGridAddGridRegion, OperateGridRegion, kDsGridAdd)
GRID_OP(F_DsGridMultiplyGridRegion, OperateGridRegion, kDsGridMultiply)
#undef GRID_OP

#define GRID_QUERY(name, member)        \
    BUILTIN(name) {                \
        (void)argc;                     \
        Query(&CDS_Grid::member, result, args); \
    }
GRID_QUERY(F_DsGridGetSum, GetSum)
GRID_QUERY(F_DsGridGetMax, GetMax)
GRID_QUERY(F_DsGridGetMin, GetMin)
GRID_QUERY(F_DsGridGetMean, GetMean)
GRID_QUERY(F_DsGridGetDiskSum, GetDiskSum)
GRID_QUERY(F_DsGridGetDiskMax, GetDiskMax)
GRID_QUERY(F_DsGridGetDiskMin, GetDiskMin)
GRID_QUERY(F_DsGridGetDiskMean, GetDiskMean)
GRID_QUERY(F_DsGridValueExists, ValueExists)
GRID_QUERY(F_DsGridValueX, ValueX)
GRID_QUERY(F_DsGridValueY, ValueY)
GRID_QUERY(F_DsGridValueDiskExists, DiskValueExists)
GRID_QUERY(F_DsGridValueDiskX, DiskValueX)
GRID_QUERY(F_DsGridValueDiskY, DiskValueY)
#undef GRID_QUERY

BUILTIN(F_DsGridShuffle) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) grid->Shuffle();
}
BUILTIN(F_DsGridSort) {
    (void)result, (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) {
        // Read in a statement of its own so that the column is converted before the flag; inside
        // one call the order would be unspecified.
        const int32_t column = ZVGetInt32(args, 1);
        grid->Sort(column, ZVGetBool(args, 2));
    }
}
BUILTIN(F_DsGridWrite) {
    (void)argc;
    if (CDS_Grid* grid = Lookup(g_DsGrids, args, 0)) WriteResult(result, grid, "ds_grid_write");
}
BUILTIN(F_DsGridRead) {
    (void)result;
    CDS_Grid* grid = Lookup(g_DsGrids, args, 0);
    if (grid == nullptr) return;
    // The text is read only once the grid is known to exist. If ReadText gives null, the grid
    // keeps its contents.
    const char* text = ReadText(args);
    if (text != nullptr) grid->ReadFromString(text, LegacyFlagInt(argc, args));
}

// Guarded by their counts as the registration's rows are.
void DsGrid_SetCheckedAccessors(bool checked) {
    // Functions are replaced by name, so the rows must be registered before this is called. Only
    // ds_grid_set and ds_grid_get change: the Pre and Post setters keep their checks, and the
    // C-side cell functions below go by DsCheckedAccess instead.
    Code_ReplaceFunction("ds_grid_set", checked ? WithArgumentCount<F_DsGridSetChecked, kGridSetArgs>
                                                : WithArgumentCount<F_DsGridSetUnchecked, kGridSetArgs>);
    Code_ReplaceFunction("ds_grid_get", checked ? WithArgumentCount<F_DsGridGetChecked, kGridGetArgs>
                                                : WithArgumentCount<F_DsGridGetUnchecked, kGridGetArgs>);
}


namespace {
// The grid cell functions' shared check; null when the caller must not touch a cell.
CDS_Grid* GridForCell(int32_t index, uint32_t x, uint32_t y, const char* message, bool& inside) {
    // A grid returned from here does not mean the cell exists; callers must look at inside as
    // well.
    CDS_Grid* grid = g_DsGrids.Get(index);
    // Set before the early return, so the caller's uninitialised flag has a value on every path.
    inside = false;
    if (grid == nullptr) {
        if (DsCheckedAccess) ErrorReport(kDsNoSuchIndex, false);
        return nullptr;
    }
    // Unsigned comparison rejects negative coordinates without a test of their own: -1 arrives as
    // 4294967295. With a width of 10, x = 9 is inside and x = 10 is not.
    inside = x < static_cast<uint32_t>(grid->Width()) && y < static_cast<uint32_t>(grid->Height());
    // With checks off, a cell out of range is only signalled through inside. The casts back to
    // int32_t in the message make such an x print as -1 again.
    if (!inside && DsCheckedAccess)
        OutputConsole->Output(message, index, static_cast<int32_t>(x), static_cast<int32_t>(y), grid->Width(),
                              grid->Height());
    return grid;
}
}  // namespace

RValue* DsGrid_CellAddress(int32_t index, uint32_t x, uint32_t y) {
    bool inside;
    CDS_Grid* grid = GridForCell(index, x, y, kGridReading, inside);
    if (grid == nullptr) return nullptr;
    // Outside the grid the address of cell (0, 0) is returned, so null is not the sign of a bad
    // coordinate. A caller that must tell the two apart has to check the range itself.
    return inside ? grid->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)) : grid->Cell(0, 0);
}

void DsGrid_PutCell(int32_t index, uint32_t x, uint32_t y, const RValue* value) {
    bool inside;
    CDS_Grid* grid = GridForCell(index, x, y, kGridWriting, inside);
    // A write outside the grid is dropped, not redirected to cell (0, 0) as the address lookup
    // above does.
    if (grid != nullptr && inside) DsValue_Store(grid->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)), value);
}
