// Backgrounds: the table of background resources, their textures and their drawing.
//
// A package background points into the loaded package for its texture-page entry and its tile
// ids; it owns neither, and draws through the entry. A background made or changed while the game
// runs owns its pixels, the texture made from them and an own page entry covering that texture.
//
// Backgrounds are read from BGND, made from files, URLs (through HTTP_Get; a URL in a log line
// loses its user-info and query) and duplicates read back from their page, and drawn through their
// page entry or their own texture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsTexture.h"

class CBitmap32;

class CBackground {
public:
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    // The entry the background draws through: inside the loaded package (not owned), or ownEntry.
    TexturePageEntry* pageEntry = nullptr;
    bool ownPageEntry = false;
    TexturePageEntry ownEntry{};
    // Pixels of a background made or changed at run time: RGBA, width x height, rows top first;
    // empty for a package background. The texture made from them; -1 when none.
    std::vector<uint8_t> bitmap;
    int32_t texture = -1;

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

    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the pixels, the texture and an own entry and forgets the size, the flags, a package
    // entry and the tile geometry; the animation fields (frames, tile count, frame time, ids)
    // keep their values.
    void Clear();
    void FreeTexture();
    // The texture made again from the pixels (-1 without pixels), preloaded when asked.
    void RefreshTexture();
    // A package entry stays; otherwise an own entry covering the texture (none without pixels).
    void BuildPageEntry();
    // From RGBA pixels: keepAlpha keeps their alpha, else the image is made opaque and, with
    // transparent, every pixel of the bottom-left pixel's colour becomes clear. An image larger
    // than the device allows becomes opaque red of the largest allowed size.
    void CreateFromPixels(std::vector<uint8_t> rgba, int32_t w, int32_t h, bool transparent, bool smooth,
                          bool preload, bool keepAlpha);
    void CreateFromColour(int32_t w, int32_t h, uint32_t colour, bool preload);
    // Run-time images built on CBitmap32 (colours 0xBBGGRR): a gradient of kind 0..5, opaque; a
    // grabbed bitmap made as CreateFromPixels makes pixels.
    void CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    void CreateFromBitmap(const CBitmap32& bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // Alpha = min(own alpha, mean of the other's red, green and blue) over the common area; a
    // package background is read back first. Nothing when either has no pixels to work on.
    void SetAlphaFromBackground(const CBackground& other);
    // The texture the background draws from (own or the package page's); -1 when none.
    int32_t GetTexture() const;
    // Decodes PNG, JPEG or GIF bytes into the background; false (background left empty, the
    // console line naming `what`) when no decoder accepts them.
    bool LoadFromData(const uint8_t* data, uint32_t size, const char* what, bool transparent, bool smooth,
                      bool preload, bool keepAlpha);
    // The file from the save area, else from the game folder; always true.
    bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void Assign(const CBackground& other);
    // Pixels of its own read back from the package page; false when it has pixels already or the
    // read fails.
    bool ReadBackPageEntry();

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }
    // The id shown for tile `tile` in animation frame `frame`; 0 (nothing) outside the table.
    uint32_t TileId(int32_t tile, int32_t frame) const;
    // The id at `entry` of the table (tile x frames per tile + frame); 0 (nothing) outside it.
    uint32_t TileIdAt(int64_t entry) const;

    // Drawing with origin (0, 0); angles in degrees, colours 0xBBGGRR, alpha 0..1.
    void Draw(float x, float y) const;
    void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const;
    // Over the view rectangle whether the image has a page entry or a texture of its own (once under
    // a camera that is not 2D); the area is not used.
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float areaX, float areaY,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;
};

void Background_ClearTable();
// Fills the table from the BGND chunk; false (with "Error on load" on the console) when the chunk
// or a record it lists does not fit the package.
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Background_InitTextures();
void Background_FreeAll();
int32_t Background_GetCount();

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

// Run-time backgrounds. Each addition appends a slot named "__newbackground%d"; slots are never
// reused.
int32_t Background_AddEmpty();
// A file of the save area or the game folder (-1 when in neither), or an http(s) URL: then the
// new, empty slot's index comes back at once and the download fills it in a later frame.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
// A file keeping its alpha (transparent, not smoothed); -1 when found in neither place.
int32_t Background_AddAlpha(const char* name, bool preload);
// Loads into an index in range (an empty slot gets a background): true when a file was loaded;
// false for a bad index, a file found nowhere, or any URL (its download fills the slot later).
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
// A copy of an existing background into an index in range; false otherwise.
bool Background_Assign(int32_t target, int32_t source);
// A copy with pixels of its own; -1 for a bad or empty index.
int32_t Background_Duplicate(int32_t index);
bool Background_Delete(int32_t index);
