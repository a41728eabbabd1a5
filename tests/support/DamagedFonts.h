// FONT blocks of the package writer's text form whose records a reader must refuse: counts and
// offsets that reach past the package, and a character table cut short.
#pragma once

struct DamagedFontCase {
    const char* label;
    const char* font;  // the FONT block's lines
};

inline constexpr DamagedFontCase kDamagedFontCases[] = {
    {"a glyph count past the package", " font f count 100000000\n  glyph A 0 0 1 1 1 0\n"},
    {"a glyph offset past the package", " font f\n  glyph A 0 0 1 1 1 0 at 4000000000\n"},
    {"a character table cut short", " font f\n  glyph A 0 0 1 1 1 0\n table-bytes 100\n"},
};
