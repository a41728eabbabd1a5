// CSV files read into a new ds_grid of strings (load_csv).
#pragma once
#include <cstdint>
#include <vector>

// The grid table is reached through these operations, which the data-structure code installs
// (CSV_SetGridAccess); without them no grid can be made and CSV_LoadToGrid gives -1.
struct CsvGridAccess {
    int32_t (*create)(int32_t width, int32_t height);              // a new grid of real 0s, or -1
    bool (*size)(int32_t grid, int32_t* width, int32_t* height);    // false when there is no such grid
    void (*setCellString)(int32_t grid, int32_t column, int32_t row, const char* text);
};
void CSV_SetGridAccess(const CsvGridAccess* access);
// The script grids of the data-structure tables: the access in force at start.
const CsvGridAccess* CSV_ScriptGridAccess();

// Reads the file (save area first, then the game folder) into a new grid with one row per line
// and as many columns as the first line has fields; its index, or -1 when the file is missing,
// empty or holds no line break. A last line without a line break is not read.
int32_t CSV_LoadToGrid(const char* name);
// Line breaks: every CR, and every LF that does not directly follow a CR.
int32_t CSV_CountLines(const char* text);
// Overwrites every CR and LF with NUL and returns the starts of the first count lines (null for a
// line the text does not have).
std::vector<char*> CSV_SplitLines(char* text, int32_t count);
// 1 + the separating commas (those outside quotes).
int32_t CSV_CountColumns(const char* line);
// Stores the fields of each line as strings; fields past the grid's width are dropped. False for
// a missing line or a grid that does not exist.
bool CSV_FillGrid(const std::vector<char*>& lines, int32_t count, int32_t grid);
// Sets one cell to a string when the grid exists and the cell lies inside it; otherwise nothing.
void CSV_SetCellString(int32_t grid, int32_t column, int32_t row, const char* text);
