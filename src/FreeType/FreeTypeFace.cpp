/*
 * Opens fonts held in memory through one shared FreeType library and reads their metrics,
 * character codes and rendered glyphs. The library starts on the first open if nothing started it
 * earlier. Opening fixes the size and character map that the later calls rely on. Glyph calls load
 * into the face's single glyph slot, so results are copied out before the next load replaces them.
 */
#include "FreeType/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct FreeTypeFace {
    FT_Face face = nullptr;
};

namespace {

FT_Library s_library = nullptr;

// Rounds towards positive infinity: 64 gives 1, 65 gives 2, and -65 gives -1.
int32_t Round26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

}  // namespace

bool FreeType_Start(int32_t& error) {
    FreeType_Stop();
    error = FT_Init_FreeType(&s_library);
    // A null library makes the next open try to start again and keeps FreeType_Stop from closing
    // it.
    if (error != 0) s_library = nullptr;
    return error == 0;
}

void FreeType_Stop() {
    if (s_library != nullptr) FT_Done_FreeType(s_library);
    s_library = nullptr;
}

FreeTypeFace* FreeType_OpenFace(const uint8_t* data, size_t size, int32_t pointSize, FreeTypeOpenStep& step,
                                int32_t& error) {
    step = kFreeTypeOpenFace;
    error = 0;
    // A failed library start is reported under the open-face step, with the error from
    // FT_Init_FreeType.
    if (s_library == nullptr && !FreeType_Start(error)) return nullptr;
    FT_Face face = nullptr;
    error = FT_New_Memory_Face(s_library, data, static_cast<FT_Long>(size), 0, &face);
    if (error != 0) return nullptr;
    step = kFreeTypeSetSize;
    // The zero width follows the height, and zero resolutions mean 72 dpi, so size 12 passes 768
    // and gives 12 pixels per em.
    error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize) * 64, 0, 0);
    if (error == 0) {
        step = kFreeTypeSelectMap;
        error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    // Both later steps share this exit: the face is already open and must be closed, while step
    // still names the one that failed.
    if (error != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    step = kFreeTypeOpened;
    return new FreeTypeFace{face};
}

void FreeType_CloseFace(FreeTypeFace* face) {
    if (face == nullptr) return;
    // The faces of a stopped library were closed with it.
    if (s_library != nullptr) FT_Done_Face(face->face);
    delete face;
}

FreeTypeSizeMetrics FreeType_SizeMetrics(const FreeTypeFace* face) {
    const FT_Size_Metrics& m = face->face->size->metrics;
    return {Round26(m.ascender), Round26(m.height), Round26(m.max_advance)};
}

std::vector<uint32_t> FreeType_Characters(const FreeTypeFace* face) {
    std::vector<uint32_t> codes;
    FT_UInt glyph = 0;
    // The end of the map is signalled by glyph index 0, not by the character code.
    for (FT_ULong c = FT_Get_First_Char(face->face, &glyph); glyph != 0; c = FT_Get_Next_Char(face->face, c, &glyph))
        codes.push_back(static_cast<uint32_t>(c));
    return codes;
}

bool FreeType_GlyphMetrics(FreeTypeFace* face, uint32_t character, FreeTypeGlyphMetrics& out) {
    FT_Face f = face->face;
    // A character the font lacks maps to glyph 0, so the font's missing-glyph shape is measured
    // instead of failing.
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, character), FT_LOAD_DEFAULT) != 0) return false;
    const FT_Glyph_Metrics& m = f->glyph->metrics;
    out.width = Round26(m.width);
    // Summed in 26.6 and rounded once: ascender 20, height 10 and bearing 8 pixels give 22, two
    // below the baseline.
    out.height = Round26(f->size->metrics.ascender + m.height - m.horiBearingY);
    out.advance = Round26(m.horiAdvance);
    out.bearingX = Round26(m.horiBearingX);
    return true;
}

bool FreeType_Render(FreeTypeFace* face, uint32_t character, FreeTypeBitmap& out) {
    FT_Face f = face->face;
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, character), FT_LOAD_DEFAULT) != 0) return false;
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    out.width = static_cast<int32_t>(bm.width);
    out.rows = static_cast<int32_t>(bm.rows);
    out.top = Round26(f->size->metrics.ascender - f->glyph->metrics.horiBearingY);
    out.alpha.assign(static_cast<size_t>(out.width) * out.rows, 0);
    for (int32_t y = 0; y < out.rows; ++y) {
        // Rows are stepped by pitch, since they may be padded beyond the pixels they hold.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = out.alpha.data() + static_cast<size_t>(y) * out.width;
        for (int32_t x = 0; x < out.width; ++x) {
            switch (bm.pixel_mode) {
            // The leftmost pixel sits in the highest bits: here x = 10 tests 0x20 of byte 1.
            case FT_PIXEL_MODE_MONO: dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0; break;
            case FT_PIXEL_MODE_GRAY2: dst[x] = static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 63); break;
            case FT_PIXEL_MODE_GRAY4: dst[x] = static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 7); break;
            case FT_PIXEL_MODE_GRAY:
            case FT_PIXEL_MODE_LCD:
            case FT_PIXEL_MODE_LCD_V: dst[x] = row[x]; break;
            default: break;
            }
        }
    }
    return true;
}
