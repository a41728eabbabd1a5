/*
 * Turns a CSV text into a grid of strings. CSV_LoadToGrid reads the file, counts the line breaks,
 * cuts the text in place, creates a grid from the first line's field count and fills it row by
 * row. The lines are pointers into the text, which must therefore outlive them. Every grid
 * operation goes through s_gridAccess, which may be swapped or null.
 */
#include "Files/Support/Csv.h"

#include "Files/Support/DsGrid.h"

#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr char kCR = '\r';
constexpr char kLF = '\n';

// The script grids of the data-structure tables; tests put a fake in their place.
const CsvGridAccess kScriptGrids = {DsGrid_Create, DsGrid_Size, DsGrid_SetCellString};
const CsvGridAccess* s_gridAccess = &kScriptGrids;

// One walk over a line's fields, shared by counting and extraction so that both cut the same
// fields. Quotes open only at the start of a field, close only before a comma or the line's end,
// and a doubled quote anywhere stands for one quote.
template <class OnField>
int32_t WalkFields(const char* line, std::string* field, OnField onField) {
    // The line "a""b",c shows the flags at work: the first quote opens, the second sets
    // pendingQuote and is dropped, the third is written, and the one before the comma closes. The
    // fields are a"b and c.
    bool inQuotes = false, afterSeparator = false, pendingQuote = false;
    int32_t index = 0;
    for (const char* p = line; *p != '\0'; ++p) {
        const char c = *p;
        if (c == kSeparator && !inQuotes) {
            // The callback must run before the clear, because it reads the finished text from
            // field.
            onField(index++);
            if (field != nullptr) field->clear();
            afterSeparator = true;
            continue;
        }
        if (c == kQuote) {
            // Reading one ahead stays in bounds, since the worst case is the closing NUL.
            const char next = p[1];
            if (inQuotes && (next == kSeparator || next == '\0')) {
                inQuotes = false;
            } else if (p == line || afterSeparator) {
                inQuotes = true;
            } else if (pendingQuote) {
                if (field != nullptr) field->push_back(kQuote);
                pendingQuote = false;
            } else {
                pendingQuote = true;
            }
        } else if (field != nullptr) {
            field->push_back(c);
        }
        afterSeparator = false;
    }
    // The last field has no comma after it, so it is reported here; an empty line thus counts as
    // one empty field.
    onField(index++);
    return index;
}

bool GridSize(int32_t grid, int32_t* width, int32_t* height) {
    return s_gridAccess != nullptr && s_gridAccess->size(grid, width, height);
}

// The file's bytes as a NUL-terminated text (the text ends at its first NUL, as C text does).
bool ReadText(const char* name, std::string* text) {
    int32_t length = 0;
    uint8_t* block = nullptr;
    if (LoadSave_SaveFileExists(name))
        block = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name))
        block = LoadSave_ReadBundleFile(name, &length);
    if (block == nullptr) return false;
    text->assign(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
    MemoryManager::Free(block);
    text->resize(std::strlen(text->c_str()));
    return true;
}

}  // namespace

void CSV_SetGridAccess(const CsvGridAccess* access) { s_gridAccess = access; }
const CsvGridAccess* CSV_ScriptGridAccess() { return &kScriptGrids; }

int32_t CSV_CountLines(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    // "a\r\nb\n" counts 2, as the LF after the CR is skipped, while "a\nb" counts only 1.
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == kCR || (*p == kLF && (p == text || p[-1] != kCR))) ++count;
    return count;
}

std::vector<char*> CSV_SplitLines(char* text, int32_t count) {
    std::vector<char*> lines(static_cast<size_t>(count > 0 ? count : 0), nullptr);
    if (text == nullptr || lines.empty()) return lines;
    lines[0] = text;
    size_t next = 1;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p != kCR && *p != kLF) continue;
        // Stepping p onto the LF makes p + 1 below the true start of the next line, so no empty
        // line appears between CR and LF.
        if (*p == kCR && p[1] == kLF) *p++ = '\0';  // CR LF is one break
        *p = '\0';
        // The start after the last counted break finds the vector full and is not stored.
        if (next < lines.size()) lines[next++] = p + 1;
    }
    return lines;
}

int32_t CSV_CountColumns(const char* line) {
    if (line == nullptr) return 0;
    return WalkFields(line, nullptr, [](int32_t) {});
}

void CSV_SetCellString(int32_t grid, int32_t column, int32_t row, const char* text) {
    int32_t width = 0, height = 0;
    // Also false when no grid access is installed, so the call through s_gridAccess below never
    // meets null.
    if (!GridSize(grid, &width, &height)) return;
    if (column < 0 || column >= width || row < 0 || row >= height) return;
    s_gridAccess->setCellString(grid, column, row, text);
}

bool CSV_FillGrid(const std::vector<char*>& lines, int32_t count, int32_t grid) {
    if (count < 0 || static_cast<size_t>(count) > lines.size()) return false;
    // All rows are checked before the first cell is written, so a false result leaves the grid
    // untouched.
    for (int32_t row = 0; row < count; ++row)
        if (lines[row] == nullptr) return false;
    int32_t width = 0, height = 0;
    if (!GridSize(grid, &width, &height)) return false;
    std::string field;
    for (int32_t row = 0; row < count; ++row) {
        field.clear();
        // No field is longer than its line, so the buffer shared by all fields of the row need not
        // grow during the walk.
        field.reserve(std::strlen(lines[row]) + 1);
        WalkFields(lines[row], &field, [&](int32_t column) { CSV_SetCellString(grid, column, row, field.c_str()); });
    }
    return true;
}

int32_t CSV_LoadToGrid(const char* name) {
    std::string text;
    if (name == nullptr || !ReadText(name, &text) || text.empty()) return -1;
    // Counting has to come before splitting, which overwrites the breaks being counted.
    const int32_t count = CSV_CountLines(text.c_str());
    if (count == 0 || s_gridAccess == nullptr) return -1;
    const std::vector<char*> lines = CSV_SplitLines(text.data(), count);
    // The first line alone sets the width; in a shorter row the cells past its last field keep the
    // value they were created with.
    const int32_t grid = s_gridAccess->create(CSV_CountColumns(lines[0]), count);
    if (grid < 0) return -1;
    CSV_FillGrid(lines, count, grid);
    return grid;
}
