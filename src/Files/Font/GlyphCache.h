// The glyph cache of a FreeType font: a square texture cut into cells of the face's largest
// advance by its line height, 2 pixels apart. A glyph is rendered into a cell the first time it is
// looked up; when the cells run out the one assigned longest ago is reused (a hit does not move
// it), and the vertex batch is flushed first when that cell was used in the current frame.
#pragma once
#include <cstdint>
#include <vector>

class CFontCV;
struct CFontGlyph;
struct FreeTypeFace;

struct GlyphCache {
    struct Cell {
        int32_t x = 0, y = 0;
        int32_t glyph = -1;   // index in the font's glyphs, -1 when empty
        int32_t lastUse = 0;  // frame number of the last lookup
    };
    static constexpr int32_t kGap = 2;

    std::vector<Cell> cells;        // in creation order
    int32_t nextVictim = -1;        // the cell the next assignment takes (the list's last)
    std::vector<int32_t> glyphCell; // per glyph, its cell or -1
    int32_t texture = -1;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t ascender = 0;
    bool reportedNoCells = false;

    // Makes the texture (white, transparent) and lays the cells out; false when the texture
    // cannot be made. A texture too small for one cell leaves no cells.
    bool Init(int32_t width, int32_t height, FreeTypeFace* face, size_t glyphCount);
    // Makes a glyph resident (rendering it when its x and y are -1) and stamps its cell.
    void Touch(CFontCV& font, CFontGlyph& glyph);
    // Frees the texture.
    void Free();
    ~GlyphCache() { Free(); }

    // ((h - 4) div (cell height + 2)) x ((w - 4) div (cell width + 2)); 0 for cells that do not fit.
    static int32_t CellCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight);

private:
    void Assign(CFontCV& font, int32_t glyphIndex, int32_t frame);
    FreeTypeFace* m_face = nullptr;
};
