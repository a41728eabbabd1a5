// FreeType fonts: the set-up of a font from a TrueType file and its glyph cache.
#include <algorithm>
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/Graphics.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "FreeType/FreeTypeFace.h"
#include "Files/Graphics/Device.h"
#include "Platform/MemoryManager.h"

namespace {
// Alpha sits in the top byte, so a glyph pixel is this value with its coverage put in: coverage
// 0x80 gives 0x80FFFFFF. The colour stays white even where nothing is drawn, so filtering at glyph
// edges does not mix in a dark colour.
constexpr uint32_t kEmptyPixel = 0x00FFFFFF;  // white, transparent
}

void CFontCV::CreateFreeType(const char* fileName, int32_t pointSize, bool isBold, bool isItalic, int32_t firstChar,
                             int32_t lastChar, const char* systemPath) {
    Clear();
    name = fileName != nullptr ? fileName : "";
    systemFile = systemPath != nullptr ? systemPath : "";
    size = pointSize;
    bold = isBold, italic = isItalic;
    charset = 0;
    antialias = 3;
    // The range is only recorded, 32 to 1000 becoming 32 to 255; SetupFreeType makes its glyph
    // entries from the face's own character list.
    first = std::max(firstChar, 0);
    last = std::min(lastChar, 255);
    SetupFreeType();
    if (texture < 0) RefreshTexture();
}

// Works from name, systemFile and size, which CreateFreeType sets beforehand. IsFreeType() tests
// the cache pointer, so it turns true only when the last step here has succeeded.
bool CFontCV::SetupFreeType() {
    const char* file = name.c_str();
    int32_t bytes = 0;
    uint8_t* data = nullptr;
    if (!systemFile.empty()) data = LoadSave_ReadFile(systemFile.c_str(), &bytes);
    else if (LoadSave_SaveFileExists(file)) data = LoadSave_ReadSaveFile(file, &bytes);
    else if (LoadSave_BundleFileExists(file)) data = LoadSave_ReadBundleFile(file, &bytes);
    if (data == nullptr) {
        RunnerConsole->Output("FreeType :: unable to find font file %s\n", file);
        return false;
    }
    // The face goes on reading these bytes while it is open, so fileData must not change until the
    // face is closed.
    fileData.assign(data, data + std::max(bytes, 0));
    MemoryManager::Free(data);

    FreeTypeOpenStep step = kFreeTypeOpenFace;
    int32_t error = 0;
    face.reset(FreeType_OpenFace(fileData.data(), fileData.size(), size, step, error));
    if (face == nullptr) {
        switch (step) {
        case kFreeTypeSetSize:
            RunnerConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
            break;
        case kFreeTypeSelectMap:
            RunnerConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                                  error, error);
            break;
        default:
            RunnerConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, file);
            break;
        }
        return false;
    }

    const std::vector<uint32_t> codes = FreeType_Characters(face.get());
    glyphs.clear();
    glyphs.reserve(codes.size() + 1);
    // The space never enters the cache: it has nothing to draw.
    CFontGlyph space;
    // Its x and y stay 0, not the -1, -1 that marks a glyph outside the cache, so Touch does not
    // ask for a cell.
    space.character = ' ';
    FreeTypeGlyphMetrics m;
    if (FreeType_GlyphMetrics(face.get(), ' ', m)) space.shift = static_cast<int16_t>(m.advance);
    glyphs.push_back(space);
    for (uint32_t code : codes) {
        CFontGlyph g;
        g.character = static_cast<uint16_t>(code);
        g.x = g.y = -1;
        // Metrics are taken for the whole list now, while pixels wait for first use. A glyph whose
        // metrics fail stays in the list with no size and no advance.
        if (FreeType_GlyphMetrics(face.get(), code, m)) {
            g.width = static_cast<int16_t>(m.width);
            g.height = static_cast<int16_t>(m.height);
            g.shift = static_cast<int16_t>(m.advance);
            g.offset = static_cast<int16_t>(m.bearingX);
        }
        glyphs.push_back(std::move(g));
    }
    // Has to be done before the cache is used: glyphCell and Cell::glyph hold positions in this
    // list, and sorting later would tie cells to the wrong glyphs.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
    height = FreeType_SizeMetrics(face.get()).lineHeight;
    const int32_t page = Font_GetDynamicTextureSize();
    auto made = std::make_unique<GlyphCache>();
    if (!made->Init(page, page, face.get(), glyphs.size())) return false;
    cache = std::move(made);
    texture = cache->texture;
    quadMargin = 0.0f;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The cache.

int32_t GlyphCache::CellCount(int32_t width, int32_t height, int32_t cw, int32_t ch) {
    // Rows times columns of whole cells, each with a gap after it. Were kGap 2, a 1024 x 1024 page
    // with 20 x 30 cells would hold 1020 / 32 = 31 rows and 1020 / 22 = 46 columns, 1426 cells.
    const int64_t rows = (int64_t(height) - 2 * kGap) / (int64_t(ch) + kGap);
    const int64_t columns = (int64_t(width) - 2 * kGap) / (int64_t(cw) + kGap);
    if (rows <= 0 || columns <= 0 || cw <= 0 || ch <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(rows * columns, INT32_MAX));
}

bool GlyphCache::Init(int32_t width, int32_t height, FreeTypeFace* face, size_t glyphCount) {
    m_face = face;
    // The upper limit keeps cell positions within the glyphs' 16-bit x and y, and the byte count,
    // at most 2^30, within 32 bits.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    std::vector<uint32_t> pixels(size_t(width) * height, kEmptyPixel);
    texture = GR_Texture_Create(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                uint32_t(pixels.size()) * 4);
    if (texture < 0) return false;
    textureWidth = width, textureHeight = height;
    const FreeTypeSizeMetrics m = FreeType_SizeMetrics(face);
    cellWidth = m.maxAdvance, cellHeight = m.lineHeight, ascender = m.ascender;
    const int32_t count = CellCount(width, height, cellWidth, cellHeight);
    cells.resize(size_t(count));
    int32_t x = kGap, y = kGap;
    for (Cell& cell : cells) {
        // Only x is tested; y cannot run off the page because CellCount has already limited the
        // number of cells to full rows.
        if (x > width - cellWidth - kGap) x = kGap, y += cellHeight + kGap;
        cell.x = x, cell.y = y;
        x += cellWidth + kGap;
    }
    // Cells are handed out from the last to the first and then round again: four cells go 3, 2, 1,
    // 0, 3. With no cells this is -1, which Assign does not reach.
    nextVictim = count - 1;
    glyphCell.assign(glyphCount, -1);
    return true;
}

void GlyphCache::Free() {
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
    cells.clear();
}

// The glyph has to be an element of font.glyphs, since its index comes from its address. Assign
// runs first, so a cell taken just now also gets this frame's stamp.
void GlyphCache::Touch(CFontCV& font, CFontGlyph& glyph) {
    const auto index = static_cast<int32_t>(&glyph - font.glyphs.data());
    if (index < 0 || size_t(index) >= glyphCell.size()) return;
    const int32_t frame = GR_GetFrameNumber();
    if (glyph.x == -1 && glyph.y == -1) Assign(font, index, frame);
    if (const int32_t cell = glyphCell[size_t(index)]; cell >= 0) cells[size_t(cell)].lastUse = frame;
}

void GlyphCache::Assign(CFontCV& font, int32_t glyphIndex, int32_t frame) {
    if (cells.empty()) {
        // The page cannot hold one cell: glyphs stay out of the cache and draw nothing.
        if (!reportedNoCells)
            RunnerConsole->Output("FreeType :: font %s has no glyph cells in a %d x %d texture\n", font.name.c_str(),
                                  textureWidth, textureHeight);
        reportedNoCells = true;
        return;
    }
    // The turn decides which cell is reused, not how recently it was drawn; lastUse only tells
    // whether a flush is needed first.
    const int32_t at = nextVictim;
    nextVictim = nextVictim > 0 ? nextVictim - 1 : int32_t(cells.size()) - 1;
    Cell& cell = cells[size_t(at)];
    if (cell.glyph >= 0) {
        // Quads already queued this frame still sample the old pixels.
        if (cell.lastUse == frame) GR_Batch_Flush();
        CFontGlyph& old = font.glyphs[size_t(cell.glyph)];
        // Both marks are cleared together: the -1, -1 makes the old glyph ask for a new cell at
        // its next use, and the -1 in glyphCell stops it from stamping a cell that is no longer
        // its own.
        old.x = old.y = -1;
        glyphCell[size_t(cell.glyph)] = -1;
    }
    cell.glyph = glyphIndex;
    glyphCell[size_t(glyphIndex)] = at;
    CFontGlyph& glyph = font.glyphs[size_t(glyphIndex)];
    glyph.x = static_cast<int16_t>(cell.x);
    glyph.y = static_cast<int16_t>(cell.y);

    // Covers the whole cell, so the upload also wipes what the previous glyph left, even when
    // rendering fails.
    std::vector<uint32_t> pixels(size_t(cellWidth) * cellHeight, kEmptyPixel);
    FreeTypeBitmap bitmap;
    if (FreeType_Render(m_face, glyph.character, bitmap)) {
        // Clipped to the cell: a glyph wider than the largest advance or reaching outside the line
        // must not write into its neighbours.
        for (int32_t row = 0; row < bitmap.rows; ++row) {
            // Rows count from the cell's top: with top -2 and five rows, the first two are dropped
            // and the rest land on rows 0 to 2.
            const int32_t y = bitmap.top + row;
            if (y < 0 || y >= cellHeight) continue;
            for (int32_t col = 0; col < std::min(bitmap.width, cellWidth); ++col) {
                const uint32_t alpha = bitmap.alpha[size_t(row) * bitmap.width + col];
                pixels[size_t(y) * cellWidth + col] = kEmptyPixel | alpha << 24;
            }
        }
    }
    const TextureEntry* slot = GR_Texture_Get(texture);
    if (slot != nullptr && cellWidth > 0 && cellHeight > 0)
        GR_Texture_WriteRect(slot->texture, cell.x, cell.y, cellWidth, cellHeight,
                            reinterpret_cast<const uint8_t*>(pixels.data()), cellWidth * 4);
}
