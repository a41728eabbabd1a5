// The TrueType door: the one place that calls FreeType. A face is opened over bytes its caller
// keeps alive; metrics come back rounded up from 26.6 fixed point ((v + 63) >> 6), and rendered
// glyphs as one alpha byte a pixel, whatever FreeType's pixel mode was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct FreeTypeFace;

// Starts the process's library again (closing the old one); false with FreeType's error code.
bool FreeType_Start(int32_t& error);
void FreeType_Stop();

// The step of opening a face that failed.
enum FreeTypeOpenStep : int32_t { kFreeTypeOpened, kFreeTypeOpenFace, kFreeTypeSetSize, kFreeTypeSelectMap };
// Opens face 0 of the bytes at the point size (64ths of a point, 72 dpi) with the Unicode map
// selected; null with the failed step and FreeType's error code.
FreeTypeFace* FreeType_OpenFace(const uint8_t* data, size_t size, int32_t pointSize, FreeTypeOpenStep& step,
                                int32_t& error);
void FreeType_CloseFace(FreeTypeFace* face);

struct FreeTypeSizeMetrics {
    int32_t ascender = 0;    // rounded
    int32_t lineHeight = 0;  // rounded size height
    int32_t maxAdvance = 0;  // rounded
};
FreeTypeSizeMetrics FreeType_SizeMetrics(const FreeTypeFace* face);

// The character codes of the Unicode map in map order.
std::vector<uint32_t> FreeType_Characters(const FreeTypeFace* face);

struct FreeTypeGlyphMetrics {
    int32_t width = 0, height = 0;  // height from the top of the line to the glyph's bottom
    int32_t advance = 0, bearingX = 0;
};
// The metrics of a character's glyph; false when it does not load.
bool FreeType_GlyphMetrics(FreeTypeFace* face, uint32_t character, FreeTypeGlyphMetrics& out);

struct FreeTypeBitmap {
    int32_t width = 0, rows = 0;
    int32_t top = 0;  // rows from the top of the line to the bitmap's first row
    std::vector<uint8_t> alpha;  // width x rows
};
// Renders a character in normal mode. Alpha by pixel mode: 1-bit 255 or 0; 2-bit grey x 63;
// 4-bit grey x 7; 8-bit grey and LCD the byte; any other mode transparent. False when loading or
// rendering fails.
bool FreeType_Render(FreeTypeFace* face, uint32_t character, FreeTypeBitmap& out);
