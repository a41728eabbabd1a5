// Backgrounds: the table of background resources.
//
// A package background points into the loaded package for its texture-page entry and its tile
// ids; it owns neither. Textures and pixels are not kept here yet: a background is its size, its
// flags and, in newer-format games, the tile grid of the tile set it can serve as.
#pragma once
#include <cstdint>
#include <string>

// The texture-page entry as the package stores it: eleven signed 16-bit fields.
constexpr uint32_t kPageEntryBytes = 22;
constexpr uint32_t kPageEntryFrameWidthAt = 16;   // the untrimmed image's width
constexpr uint32_t kPageEntryFrameHeightAt = 18;  // and height

class CBackground {
public:
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    // The 22-byte page entry inside the loaded package, null when the background has none. Kept
    // as bytes: the package does not promise that an entry is 2-byte aligned.
    const uint8_t* pageEntry = nullptr;

    // Tile set (read only from newer-format records whose version is 2 or more).
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t borderX = 0;
    int32_t borderY = 0;
    int32_t tileColumns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameTime = 0;  // microseconds per animation frame
    // tileCount x framesPerTile u32 ids inside the loaded package (read through TileId).
    const uint8_t* tileIds = nullptr;

    // Forgets the size, the flags, the page entry and the tile geometry; the animation fields
    // (frames, tile count, frame time, ids) keep their values.
    void Clear();

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }
    // The id shown for tile `tile` in animation frame `frame`; 0 (nothing) outside the table.
    uint32_t TileId(int32_t tile, int32_t frame) const;
};

void Background_ClearTable();
// Fills the table from the BGND chunk; false (with "Error on load" on the console) when the chunk
// or a record it lists does not fit the package.
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Background_InitTextures();
void Background_FreeAll();
int32_t Background_Count();

// The background of an index; null when the index is out of range or its slot is empty.
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
// "<undefined>" when the index is out of range or its slot is empty.
const char* Background_GetName(int32_t index);
// First index whose background has exactly this name; -1 when none.
int32_t Background_Find(const char* name);
// Puts a background of that size without a page entry at index (replacing one there), growing
// the table with empty slots; false for a negative index.
bool Background_Define(int32_t index, int32_t width, int32_t height, const char* name);
