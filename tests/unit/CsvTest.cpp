/*
 * Checks the CSV reader, from splitting text into lines and fields to filling a grid. The reader
 * reaches grids through a table of three functions: create, size and set a cell. Most tests plug
 * in a fake table backed by g_grids, so that results can be compared as rows of strings, and one
 * uses the real script grids. The fixture writes files into the game or save area, and
 * CSV_LoadToGrid finds them by name.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Support/Csv.h"
#include "Files/Support/DsGrid.h"

namespace {

// A stand-in grid table: cells start as the real 0, shown here as "<0>".
struct FakeGrid {
    int32_t width, height;
    std::vector<std::string> cells;
};
std::vector<FakeGrid> g_grids;

const CsvGridAccess kFakeAccess = {
    [](int32_t width, int32_t height) {
        // Cells are stored row by row, so a cell's index is row * width + column.
        g_grids.push_back({width, height, std::vector<std::string>(size_t(width) * height, "<0>")});
        // A grid's handle is its index in g_grids, which holds until SetUp clears the list.
        return static_cast<int32_t>(g_grids.size() - 1);
    },
    [](int32_t grid, int32_t* width, int32_t* height) {
        if (grid < 0 || grid >= static_cast<int32_t>(g_grids.size())) return false;
        *width = g_grids[grid].width;
        *height = g_grids[grid].height;
        return true;
    },
    [](int32_t grid, int32_t column, int32_t row, const char* text) {
        // No bounds check here: the caller has to keep column and row inside the grid.
        g_grids[grid].cells[size_t(row) * g_grids[grid].width + column] = text;
    },
};

class CsvTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        g_grids.clear();
        CSV_SetGridAccess(&kFakeAccess);
    }
    void TearDown() override {
        // The access table is global, so the script grids are put back for whatever runs next.
        CSV_SetGridAccess(CSV_ScriptGridAccess());
        FileAreaTest::TearDown();
    }
    // Rows of cells, or {} for -1.
    std::vector<std::vector<std::string>> Load(const std::string& content) {
        Write(game / "in.csv", content);
        const int32_t grid = CSV_LoadToGrid("in.csv");
        if (grid < 0) return {};
        const FakeGrid& g = g_grids.at(grid);
        std::vector<std::vector<std::string>> rows(g.height);
        for (int32_t r = 0; r < g.height; ++r)
            rows[r].assign(g.cells.begin() + size_t(r) * g.width, g.cells.begin() + size_t(r + 1) * g.width);
        return rows;
    }
};

using Rows = std::vector<std::vector<std::string>>;

// The first line sets the grid's width and the number of line breaks its height. So "a,b", CR LF,
// "c,d" gives one row, as the second line has no break.
TEST_F(CsvTest, FilesToGrids) {
    struct Case {
        const char* name;
        // A std::string, because one case holds a NUL byte and needs an explicit length.
        std::string content;
        Rows rows;
    } cases[] = {
        {"CR LF lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"last line without a break is not read", "a,b\r\nc,d", {{"a", "b"}}},
        {"LF and CR alone", "a\nb\rc\n", {{"a"}, {"b"}, {"c"}}},
        {"empty lines", "x,y\n\n\r\n", {{"x", "y"}, {"", "<0>"}, {"", "<0>"}}},
        {"quoted comma", "1,\"x,y\",2\n", {{"1", "x,y", "2"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"doubled quote outside quotes", "a\"\"b,c\n", {{"a\"b", "c"}}},
        {"lone quote inside a field is dropped", "ab\"c,d\n", {{"abc", "d"}}},
        {"a quote inside quotes that closes nothing is dropped", "\"a\"b\",c\n", {{"ab", "c"}}},
        {"longer line loses fields, shorter leaves 0", "a,b\nc,d,e\nf\n", {{"a", "b"}, {"c", "d"}, {"f", "<0>"}}},
        {"numbers stay strings, blanks kept", " 1 ,2.5\n", {{" 1 ", "2.5"}}},
        {"unterminated quote runs to the line end", "\"a,b\nc\n", {{"a,b"}, {"c"}}},
        {"one line without a break", "a,b", {}},
        {"empty file", "", {}},
        {"text ends at a NUL", std::string("a\n\0b\n", 5), {{"a"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.content), c.rows) << c.name;
    EXPECT_EQ(CSV_LoadToGrid("missing.csv"), -1);
}

TEST_F(CsvTest, SaveAreaFirstAndNoGridTable) {
    Write(game / "both.csv", "game\n");
    Write(save / "both.csv", "save\n");
    const int32_t grid = CSV_LoadToGrid("both.csv");
    ASSERT_GE(grid, 0);
    EXPECT_EQ(g_grids[grid].cells, std::vector<std::string>{"save"});

    CSV_SetGridAccess(nullptr);
    EXPECT_EQ(CSV_LoadToGrid("both.csv"), -1);
}

TEST_F(CsvTest, LoadsIntoAScriptGrid) {
    CSV_SetGridAccess(CSV_ScriptGridAccess());
    Write(game / "grid.csv", "a,\"b,c\"\n1,2\n");
    const int32_t grid = CSV_LoadToGrid("grid.csv");
    ASSERT_GE(grid, 0);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(DsGrid_Size(grid, &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
}

TEST_F(CsvTest, PiecesOnTheirOwn) {
    // CR LF is one break, but LF CR is two. The breaks here are CR LF, LF, CR, CR and CR LF,
    // making 5; the final "d" has none and is not counted.
    EXPECT_EQ(CSV_CountLines("a\r\nb\n\rc\r\r\nd"), 5);
    EXPECT_EQ(CSV_CountColumns("a,\"b,c\",d"), 3);
    EXPECT_EQ(CSV_CountColumns(""), 1);

    // A writable array, since the lines returned are char pointers. Splitting does return the
    // unended "c"; it is the line count that leaves such a line out of a load.
    char text[] = "a\r\nb\nc";
    const std::vector<char*> lines = CSV_SplitLines(text, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_STREQ(lines[0], "a");
    EXPECT_STREQ(lines[1], "b");
    EXPECT_STREQ(lines[2], "c");
    EXPECT_EQ(lines[3], nullptr);  // the text has no fourth line

    const int32_t grid = kFakeAccess.create(2, 1);
    EXPECT_FALSE(CSV_FillGrid(lines, 4, grid));  // a missing line
    // Just the first line is used, which exists, so the failure comes from the grid alone.
    EXPECT_FALSE(CSV_FillGrid(lines, 1, grid + 5));  // no such grid
    // One column too far, a negative column and one row too far in a 2 x 1 grid: CSV_SetCellString
    // has to drop them, as the fake would write outside its cells.
    CSV_SetCellString(grid, 2, 0, "out");
    CSV_SetCellString(grid, -1, 0, "out");
    CSV_SetCellString(grid, 0, 1, "out");
    EXPECT_EQ(g_grids[grid].cells, (std::vector<std::string>{"<0>", "<0>"}));
}

}  // namespace
