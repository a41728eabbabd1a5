/*
 * Exercises grid cells one at a time, in rectangles and in disks, then whole-grid work such as
 * copying, sorting and the text form, and last the table of grids reached by index. The tests
 * build a small grid, act on it and compare Describe's text for one value or Picture's text for
 * the whole grid. Coordinates are x, then y, and new cells read as real 0. DsCheckedAccess and
 * g_DsGrids outlive a test, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Support/DsGrid.h"
#include "ScriptErrorCatcher.h"

namespace {

using V = TestValue;
using Strings = std::vector<std::string>;

// Row by row, cells separated by spaces and rows by " / ".
std::string Picture(const CDS_Grid& grid) {
    std::string out;
    for (int32_t y = 0; y < grid.Height(); ++y) {
        if (y > 0) out += " / ";
        for (int32_t x = 0; x < grid.Width(); ++x) {
            const RValue* cell = grid.Cell(x, y);
            if (x > 0) out += " ";
            // Describe puts the kind before the value, as in "real 6"; dropping its first five
            // characters leaves "6". Strings are shown bare.
            out += cell->Kind() == VALUE_STRING ? RValue_GetStringText(cell) : Describe(cell).substr(5);
        }
    }
    return out;
}

// Adding two strings joins them, and adding a mixed pair puts the value in place of the cell.
// Multiplying with a string on either side leaves the cell alone, as does an unknown op.
TEST(DsGrid, CellOperations) {
    struct Case {
        const char* name;
        int32_t op;
        V cell;
        V value;
        std::string expected;
    };
    const std::string long1000(1000, 'a');
    const std::vector<Case> cases = {
        {"add strings", kDsGridAdd, V::Str("ab"), V::Str("c"), "string abc"},
        {"add number to string", kDsGridAdd, V::Str("ab"), V::Real(1), "real 1"},
        {"add string to number", kDsGridAdd, V::Real(2), V::Str("x"), "string x"},
        {"add numbers", kDsGridAdd, V::Real(2), V::Int32(3), "real 5"},
        {"multiply string", kDsGridMultiply, V::Str("ab"), V::Real(3), "string ab"},
        {"multiply by string", kDsGridMultiply, V::Real(2), V::Str("3"), "real 2"},
        {"multiply numbers", kDsGridMultiply, V::Real(2), V::Bool(true), "real 2"},
        {"set", kDsGridSet, V::Real(2), V::Str("s"), "string s"},
        {"unknown op", 9, V::Real(2), V::Real(3), "real 2"},
        {"concatenation cut", kDsGridAdd, V::Str(long1000.c_str()), V::Str(long1000.c_str()),
         "string " + std::string(1023, 'a')},
    };
    for (const Case& c : cases) {
        V cell = c.cell;
        CDS_Grid::CellOp(c.op, cell, c.value);
        EXPECT_EQ(Describe(cell), c.expected) << c.name;
    }
}

TEST(DsGrid, ArithmeticReleasesAnArrayItOverwrites) {
    V array = V::Array({1});
    CDS_Grid grid(1, 1);
    grid.SetCell(0, 0, array);
    // One reference belongs to the variable and one to the cell. Storing the sum must drop the
    // cell's reference, which brings the count back to 1 below.
    ASSERT_EQ(array.v.arr->refCount, 2);
    V ignored;
    {
        ScriptErrorCatcher catcher;  // the array reads as a number with a complaint
        grid.OperateRegion(kDsGridAdd, 0, 0, 0, 0, V::Real(1));
    }
    EXPECT_EQ(array.v.arr->refCount, 1);
    EXPECT_EQ(grid.Cell(0, 0)->Kind(), VALUE_REAL);
}

TEST(DsGrid, RegionsAndDisks) {
    CDS_Grid grid(3, 2);
    grid.SetCell(1, 0, V::Str("s"));
    grid.Clear(V::Real(2));
    grid.SetCell(1, 0, V::Str("s"));
    // The corners sort to x -3..5 and y -1..5, then clip to x 0..2 and y 0..1. The reals become 2
    // * 3 = 6, while the string stays.
    grid.OperateRegion(kDsGridMultiply, 5, 5, -3, -1, V::Real(3));  // corners in any order, clipped
    EXPECT_EQ(Picture(grid), "6 s 6 / 6 6 6");

    CDS_Grid disk(5, 5);
    disk.OperateDisk(kDsGridSet, 2, 3, 0, V::Real(1));
    EXPECT_EQ(Picture(disk), "0 0 0 0 0 / 0 0 0 0 0 / 0 0 0 0 0 / 0 0 1 0 0 / 0 0 0 0 0");
    // With radius 0 only a cell exactly at the centre counts, and no column lies at 2.5, so
    // nothing is set. The NaN centre below touches nothing either.
    disk.OperateDisk(kDsGridSet, 2.5, 3, 0, V::Real(7));
    disk.OperateDisk(kDsGridSet, std::numeric_limits<double>::quiet_NaN(), 3, 1, V::Real(7));
    // Radius 1.5 reaches (1,1), about 1.41 away, but not (2,0) at 2; the part of the disk off the
    // grid is dropped.
    disk.OperateDisk(kDsGridAdd, 0, 0, 1.5, V::Real(4));
    EXPECT_EQ(Picture(disk), "4 4 0 0 0 / 4 4 0 0 0 / 0 0 0 0 0 / 0 0 1 0 0 / 0 0 0 0 0");
}

TEST(DsGrid, FindingValuesVisitsColumnsFirst) {
    CDS_Grid grid(3, 3);
    grid.SetCell(1, 1, V::Real(5));
    grid.SetCell(2, 0, V::Real(5));
    V out;
    // The search goes down column 0, then column 1, and meets (1,1) before (2,0); row by row it
    // would have given x 2. The int32 5 matches the stored real 5.
    grid.ValueX(out, 0, 0, 2, 2, V::Int32(5));
    EXPECT_EQ(Describe(out), "real 1");
    grid.ValueY(out, 0, 0, 2, 2, V::Real(5));
    EXPECT_EQ(Describe(out), "real 1");
    grid.ValueExists(out, 0, 2, 2, 2, V::Real(5));
    EXPECT_EQ(Describe(out), "real 0");
    grid.ValueX(out, 0, 2, 2, 2, V::Real(5));
    EXPECT_EQ(Describe(out), "real -1");
    grid.DiskValueY(out, 2, 0, 0.5, V::Real(5));
    EXPECT_EQ(Describe(out), "real 0");
    grid.DiskValueExists(out, 1, 1, 0, V::Real(5));
    EXPECT_EQ(Describe(out), "real 1");
}

TEST(DsGrid, MaximumMinimumAndTheMixedWarning) {
    CDS_Grid grid(3, 1);
    grid.SetCell(0, 0, V::Real(1));
    grid.SetCell(1, 0, V::Real(3));
    grid.SetCell(2, 0, V::Int32(3));
    V out;
    grid.GetMax(out, 0, 0, 2, 0);
    EXPECT_EQ(Describe(out), "real 3");  // ties keep the first found
    grid.GetMin(out, 0, 0, 2, 0);
    EXPECT_EQ(Describe(out), "real 1");

    V untouched = V::Str("untouched");
    // A rectangle wholly off the grid has no cell to report, so the result variable keeps its old
    // value.
    grid.GetMax(untouched, 5, 5, 6, 6);
    EXPECT_EQ(Describe(untouched), "string untouched");

    grid.SetCell(1, 0, V::Str("a"));
    {
        ConsoleCapture output(OutputConsole);
        grid.GetMax(out, 0, 0, 1, 0);
        EXPECT_EQ(Describe(out), "string a");
        grid.GetDiskMin(out, 0, 0, 1);
        EXPECT_EQ(Describe(out), "real 1");
        grid.GetDiskMax(out, 0, 0, 1);  // warns with the rectangle maximum's text
        EXPECT_EQ(Describe(out), "string a");
        EXPECT_EQ(output.console.text,
                  "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
                  "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n"
                  "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    }
    {
        ConsoleCapture output(OutputConsole);
        // The mix is still there, but with the checks off it draws no warning. The switch is
        // global and must be set back for the tests that follow.
        DsCheckedAccess = false;
        grid.GetMax(out, 0, 0, 1, 0);
        DsCheckedAccess = true;
        EXPECT_EQ(output.console.text, "");
    }
}

TEST(DsGrid, MeansAndSumsWithStrings) {
    CDS_Grid grid(3, 1);
    grid.SetCell(0, 0, V::Real(2));
    grid.SetCell(1, 0, V::Real(4));
    grid.SetCell(2, 0, V::Str("5"));
    V out;
    // The string is left out of both the sum and the count: (2 + 4) / 2 = 3.
    grid.GetMean(out, 0, 0, 2, 0);
    EXPECT_EQ(Describe(out), "real 3");
    grid.GetDiskSum(out, 1, 0, 1);
    EXPECT_EQ(Describe(out), "real 6");
    grid.GetDiskMean(out, 1, 0, 1);
    EXPECT_EQ(Describe(out), "real 3");
    grid.GetSum(out, 0, 0, 2, 0);
    EXPECT_EQ(Describe(out), "real 11");  // the string counts as a number here
    // Only the string is in range, so nothing is counted and the mean is 0.
    grid.GetMean(out, 2, 0, 2, 0);
    EXPECT_EQ(Describe(out), "real 0");
    grid.SetCell(0, 0, V::Marked(8, kDsListMark));
    grid.GetMean(out, 0, 0, 1, 0);
    EXPECT_EQ(Describe(out), "real 4");  // a marked real is not counted
}

TEST(DsGrid, RegionCopiesOntoThemselves) {
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t x1, y1, x2, y2, x, y;
        std::string expected;
    };
    // Each result is what copying from an untouched original gives. For "right by one", a plain
    // left-to-right loop would overwrite b before reading it and give "a a a a". For the negative
    // x, a and b fall off the left edge and c and d land on columns 0 and 1.
    const std::vector<Case> cases = {
        {"right by one", 4, 1, 0, 0, 2, 0, 1, 0, "a a b c"},
        {"right, clipped", 3, 1, 0, 0, 2, 0, 1, 0, "a a b"},
        {"left by one", 4, 1, 1, 0, 3, 0, 0, 0, "b c d d"},
        {"down by one", 1, 3, 0, 0, 0, 1, 0, 1, "a / a / b"},
        {"up and right", 2, 2, 0, 1, 0, 1, 1, 0, "a c / c d"},
        {"onto a negative x", 4, 1, 0, 0, 3, 0, -2, 0, "c d c d"},
        {"far outside", 4, 1, 0, 0, 3, 0, 0x7FFFFFF0, 0, "a b c d"},
    };
    for (const Case& c : cases) {
        CDS_Grid grid(c.width, c.height);
        char letter[2] = "a";
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x, ++letter[0]) grid.SetCell(x, y, V::Str(letter));
        grid.OperateGridRegion(kDsGridSet, &grid, c.x1, c.y1, c.x2, c.y2, c.x, c.y);
        EXPECT_EQ(Picture(grid), c.expected) << c.name;
    }

    CDS_Grid source(20, 10), target(20, 10);
    source.Clear(V::Real(1));
    target.OperateGridRegion(kDsGridAdd, &source, 0, 0, 1, 0, 12, 0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) changed += target.Cell(x, y)->real != 0;
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(Describe(target.Cell(12, 0)), "real 1");
    EXPECT_EQ(Describe(target.Cell(13, 0)), "real 1");
}

TEST(DsGrid, ResizeKeepsTheCommonCells) {
    CDS_Grid grid(2, 2);
    grid.SetCell(0, 0, V::Str("a"));
    grid.SetCell(1, 0, V::Str("b"));
    grid.SetCell(0, 1, V::Str("c"));
    // The row length changes from 2 to 3, yet a and b keep their coordinates; c goes with row 1.
    grid.Resize(3, 1);
    EXPECT_EQ(Picture(grid), "a b 0");
    grid.Resize(-1, 4);
    EXPECT_EQ(grid.Width(), 0);
    EXPECT_EQ(grid.Cells(), nullptr);
}

TEST(DsGrid, SortIsStableAndMovesWholeRows) {
    CDS_Grid grid(2, 5);
    const double keys[] = {2, 1, 2, 1, 0};
    for (int32_t y = 0; y < 5; ++y) {
        grid.SetCell(0, y, V::Real(keys[y]));
        // The second column records the starting row, so it shows both that rows move whole and
        // that equal keys keep their order.
        grid.SetCell(1, y, V::Real(y));
    }
    grid.Sort(2, true);  // no such column
    EXPECT_EQ(Picture(grid), "2 0 / 1 1 / 2 2 / 1 3 / 0 4");
    grid.Sort(0, true);
    EXPECT_EQ(Picture(grid), "0 4 / 1 1 / 1 3 / 2 0 / 2 2");
    // Descending is not the ascending result reversed: that would put "2 2" before "2 0" and break
    // the order of equal keys.
    grid.Sort(0, false);
    EXPECT_EQ(Picture(grid), "2 0 / 2 2 / 1 1 / 1 3 / 0 4");
}

TEST(DsGrid, ShuffleKeepsEveryCell) {
    CDS_Grid grid(4, 3);
    for (int32_t i = 0; i < 12; ++i) grid.SetCell(i % 4, i / 4, V::Real(i));
    grid.Shuffle();
    double sum = 0;
    // The order after a shuffle is not fixed, so the check uses the sum, which no order changes: 0
    // + 1 + ... + 11 = 66.
    for (int32_t i = 0; i < 12; ++i) sum += grid.Cells()[i].real;
    EXPECT_EQ(sum, 66);
}

TEST(DsGrid, OutOfBoundsWritesAreReported) {
    CDS_Grid grid(2, 2);
    ConsoleCapture output(OutputConsole);
    // With a width of 2, x 2 is one past the last column. The message repeats the 7 passed in as
    // the grid's number, and the valid call after it adds no output.
    grid.OperateCell(7, kDsGridSet, 2, 0, V::Real(1));
    grid.OperateCell(7, kDsGridAdd, 1, 1, V::Real(1));
    EXPECT_EQ(output.console.text, "Grid 7, index out of bounds writing [2,0] - size is [2,2]\n");
    EXPECT_EQ(Describe(grid.Cell(1, 1)), "real 1");
}

TEST(DsGrid, TextIsColumnByColumn) {
    CDS_Grid grid(2, 1);
    grid.SetCell(0, 0, V::Str("A"));
    grid.SetCell(1, 0, V::Real(2));
    char* text = nullptr;
    grid.WriteToString(&text);
    EXPECT_EQ(TakeText(text), HexText().I32(602).I32(2).I32(1).StrValue("A").RealValue(2).text);

    CDS_Grid wide(2, 3);
    // The grid is not square and the reader starts as 1 by 1, so the size must come from the text,
    // and a swapped width and height would show.
    wide.SetCell(1, 2, V::Str("corner"));
    wide.WriteToString(&text);
    CDS_Grid read(1, 1);
    ASSERT_TRUE(read.ReadFromString(TakeText(text).c_str(), false));
    EXPECT_EQ(Picture(read), "0 0 / 0 0 / 0 corner");

    // No cells, however wide: read at once (the empty columns are not walked one by one).
    CDS_Grid empty(1, 1);
    ASSERT_TRUE(empty.ReadFromString(HexText().I32(602).I32(INT32_MAX).I32(0).text.c_str(), false));
    EXPECT_EQ(empty.Width(), INT32_MAX);
    EXPECT_EQ(empty.Height(), 0);
}

TEST(DsGrid, ByIndex) {
    const int32_t index = DsGrid_Create(3, 2);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(DsGrid_Size(index, &width, &height));
    EXPECT_EQ(width * 10 + height, 32);
    DsGrid_SetCellString(index, 2, 1, "z");
    DsGrid_SetCellString(index, 3, 1, "outside");
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    ASSERT_GT(count, index);
    EXPECT_EQ(Picture(*table[index]), "0 0 0 / 0 0 z");
    g_DsGrids.Free(index);
    EXPECT_FALSE(DsGrid_Size(index, &width, &height));
    // Cells that cannot be had give no grid: -1, and the slot stays free.
    EXPECT_EQ(DsGrid_Create(100000, 100000), -1);
    // Getting the same index back shows that the freed slot is reused and that the failed creation
    // did not take it.
    EXPECT_EQ(DsGrid_Create(1, 1), index);
    g_DsGrids.Free(index);
}

}  // namespace
