// Fonts: the font table, the FONT reader, sprite fonts, the two built-in fonts and the glyph lookup.
//
// Three kinds of font share one class. Package fonts draw rectangles of one texture-page entry of
// the loaded package; sprite fonts draw one sprite frame per glyph; FreeType fonts render glyphs on
// first use into cells of a texture of their own (FontFreeType.cpp). Everything runs on the main
// thread; text drawing looks fonts up by index every time, so a replaced font is freed at once.
//
// The FONT reader checks every offset and count against the package (records, glyphs, kerning pairs
// and the closing 256-entry character table). Font_Find and the run-time additions, sprite fonts,
// the two built-in fonts from generated data (BuiltinFonts.h), and FreeType fonts whose glyphs
// render on first use into the cells of their own texture (FontFreeType, GlyphCache: cells reused
// oldest first, the batch flushed before a cell of this frame is overwritten). Text: line splitting
// with wrap widths and hash line breaks on a copy, placement by alignment and separation, one
// batched quad per glyph, gradients and transforms, draw_highscore's drawer. Their built-ins are
// Function_GraphicsText and Function_FontAsset.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsTexture.h"

// One glyph. Package records are 16 bytes followed by kerning-count {other, amount} int16 pairs;
// they are copied out of the package (the records need not be aligned). Kerning pairs are carried
// but never applied.
struct CFontGlyph {
    uint16_t character = 0;
    int16_t x = 0, y = 0;  // top-left on the page region or texture; -1, -1 for a FreeType glyph not in the cache
    int16_t width = 0;     // sprite fonts: the frame index
    int16_t height = 0;
    int16_t shift = 0;   // pen advance
    int16_t offset = 0;  // pen to the glyph's left edge
    std::vector<int16_t> kerning;  // {other character, amount} pairs, flattened
};
constexpr uint32_t kFontGlyphRecordBytes = 16;
constexpr uint16_t kMissingGlyphCharacter = 9647;  // U+25AF, white rectangle

struct FreeTypeFace;
struct GlyphCache;
struct FreeTypeFaceCloser {
    void operator()(FreeTypeFace* face) const;
};

class CFontCV {
public:
    CFontCV();
    ~CFontCV();
    CFontCV(const CFontCV&) = delete;
    CFontCV& operator=(const CFontCV&) = delete;

    std::string name;  // face name, file name (FreeType) or "debug"
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t charset = 0, antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t height = 0;  // the greatest glyph height: the layout's line height
    std::vector<uint8_t> alphaMap;
    int32_t texture = -1;  // own texture id (FreeType: the glyph cache's)
    TexturePageEntry* pageEntry = nullptr;  // package or own page region
    TexturePageEntry ownEntry{};            // the region of a built-in font's own texture
    std::vector<CFontGlyph> glyphs;         // sorted by character, ascending
    float xScale = 1.0f, yScale = 1.0f;
    float quadMargin = 0.0f;
    std::vector<uint8_t> fileData;          // the TrueType file a FreeType font keeps open
    std::string systemFile;                 // a system font's real path, when made from a face name
    std::unique_ptr<FreeTypeFace, FreeTypeFaceCloser> face;
    std::unique_ptr<GlyphCache> cache;

    void Clear();
    bool IsSpriteFont() const { return sprite >= 0; }
    bool IsFreeType() const { return cache != nullptr; }

    // The glyph of a character, else the U+25AF glyph when the font has one, else null. A FreeType
    // glyph is made resident in the cache and its cell stamped with the current frame.
    CFontGlyph* FindGlyph(uint16_t c);
    int32_t GetCharShift(uint16_t c);
    int32_t GetTextWidth(const uint16_t* text);
    int32_t GetHeight() const { return height; }
    // The texture the glyph quads sample: the page entry's, else the own one; null when none.
    GPUTexture* DrawTexture(float& uFactor, float& vFactor, float& ex, float& ey) const;

    void CreateFromSprite(int32_t spriteIndex, const std::u16string& characters, bool proportional, int32_t separation);
    void CreateDebug();
    void CreateBuiltin();
    // The file comes from the save area, else the game folder; with systemPath (a file the font
    // configuration found in the system font folders) from there, read-only.
    void CreateFreeType(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last,
                        const char* systemPath = nullptr);
    void RefreshTexture();
    void FreeTexture();

private:
    bool SetupFreeType();
};

// The table.
void Font_ResetTable();
// Fills the table from the FONT chunk; false (with "Error on load" on the console) when the list,
// a record, a glyph or the character table does not fit the package.
bool Font_LoadChunk(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Font_InitTextures();
void Font_Shutdown();
CFontCV* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Find(const char* name);
const char* Font_GetName(int32_t index);
int32_t Font_GetCount();
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// A name without folder or extension: a file of that name in the save area or the game folder
// first, as Font_Add reads it; else a system font by face name, through the font configuration. A
// name it cannot place gives a font without glyphs, as a missing file does; one it places only on
// a substitute face draws with that face and says so on the runner's console.
int32_t Font_AddFace(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// The size of the square texture a FreeType font's glyph cache takes when it is made (1024 at first).
int32_t Font_GetDynamicTextureSize();
void Font_SetDynamicTextureSize(int32_t size);

// Number of 16-bit characters before the terminating zero.
int32_t Utf16Length(const uint16_t* text);
// UTF-8 to 16-bit codes.
std::u16string Font_DecodeUtf8(const char* text);
