// The data of the two built-in fonts, generated at build time from a monospaced TrueType face by
// the tool that makes the built-in images (tools/builtin).
#pragma once
#include <cstdint>

// The legacy font: {x, y, width, height} of characters 32 .. 136 on built-in image 15.
constexpr int32_t kDebugFontGlyphCount = 105;
extern const uint8_t g_DebugFontGlyphs[kDebugFontGlyphCount][4];
constexpr int32_t kDebugFontHeight = 15;

// The newer-format font: 96 glyph records (characters 32 .. 127) over one RGBA page.
struct BuiltinFontGlyph {
    uint16_t character;
    int16_t x, y, width, height, shift, offset;
    int16_t kerningCount;
    const int16_t* kerning;  // kerningCount {other, amount} pairs
};
constexpr int32_t kBuiltinFontGlyphCount = 96;
extern const BuiltinFontGlyph g_BuiltinFontGlyphs[kBuiltinFontGlyphCount];
constexpr int32_t kBuiltinFontPageWidth = 256, kBuiltinFontPageHeight = 128;
extern const uint8_t g_BuiltinFontPage[];  // width x height x 4 bytes
