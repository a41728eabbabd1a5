// Sprites: the table of sprite resources, the SPRT reader and the frame drawing.
//
// A package sprite points into the loaded package for its texture-page entries and its packed
// masks; it owns neither, and the package outlives every sprite. A sprite made in code owns its
// frame pixels, the textures made from them and the page entries that describe those textures.
//
// The SPRT reader is bounds-checked for classic and extended records; the table's name map compares
// names in full; frames made in code have their own textures. SpriteRuntime: sprites added from
// image files and URLs, cut as strips, grabbed from the screen or surfaces, duplicated with frames
// read back from their pages, merged and assigned. SpriteDraw draws frames through their page
// entries or textures, culled by their bounding circle against the world culling rectangle.
// SpriteMask: the precise point, rectangle, line, ellipse and mask-against-mask tests under scale
// and rotation; masks built from frame pixels or shapes with a tolerance, and the sprite's bounding
// box and its modes. SpriteVector (kind 1): shapes and a timeline read from a SPRT vector body or a
// ".zvs" file, drawn by SpriteVectorDraw.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Graphics/GraphicsTexture.h"

struct CBoundingBox;
class CSkeletonSprite;
struct VectorData;

// One collision mask: width x height bytes, row by row, 1 solid and 0 empty.
using SpriteMask = std::vector<uint8_t>;

enum SpriteKind : int32_t {
    kSpriteKindBitmap = 0,
    kSpriteKindVector = 1,
    kSpriteKindSkeleton = 2,
};
// The frame count of a skeleton sprite: its frames come from the animation, not from a list.
constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;
constexpr float kSpriteDefaultSpeed = 30.0f;
// Playback speed types: frames per second of the game's frame timer, or frames per game frame.
constexpr int32_t kSpriteSpeedPerSecond = 0;
constexpr int32_t kSpriteSpeedPerFrame = 1;
// Bounding-box modes.
constexpr int32_t kBBoxAutomatic = 0;  // from the frame pixels
constexpr int32_t kBBoxFullImage = 1;
constexpr int32_t kBBoxManual = 2;
// Kinds of CSprite::CollisionMask.
enum SpriteMaskKind : int32_t {
    kMaskPrecise = 0,  // from the frame pixels' alpha
    kMaskRectangle = 1,
    kMaskEllipse = 2,
    kMaskDiamond = 3,
};

class CBitmap32;

// What the table operations hand to CSprite::LoadFromFile.
struct SpriteLoadSettings {
    const char* file = nullptr;
    int32_t frames = 1;
    bool precise = false;
    bool removeBackground = false;
    bool smooth = false;
    bool preload = true;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    bool keepAlpha = true;
};

struct CSprite {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    int32_t frameCount = 0;
    int32_t kind = kSpriteKindBitmap;
    int32_t bboxMode = kBBoxAutomatic;
    // Inclusive, in sprite pixels.
    int32_t bboxLeft = 0;
    int32_t bboxTop = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    // Distance from the origin to the farthest frame corner, rounded up; culling uses it.
    int32_t cullRadius = 0;
    bool precise = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    float playbackSpeed = kSpriteDefaultSpeed;
    int32_t playbackSpeedType = kSpriteSpeedPerSecond;

    // Package frames: one entry per frame inside the loaded package, null for a frame the record
    // leaves without one.
    std::vector<TexturePageEntry*> pageEntries;
    // Frames made in code: RGBA pixels (width x height x 4 bytes each), the texture made from each
    // and the page entry describing the whole of that texture.
    std::vector<std::vector<uint8_t>> bitmaps;
    std::vector<int32_t> textures;
    std::vector<TexturePageEntry> ownEntries;

    // A vector sprite's shapes and timeline (SpriteVector.h), shared by copies of the sprite;
    // whether they came from the package (which keeps the record's precise flag and box).
    std::shared_ptr<VectorData> vectorData;
    bool vectorFromPackage = false;
    // The skeleton data of a skeleton sprite (kind 2): the sprite's own, freed with its page
    // textures when the sprite is cleared or deleted (copies of the sprite share it).
    std::shared_ptr<CSkeletonSprite> skeleton;

    const char* name = nullptr;  // the table's copy; not owned
    int32_t index = 0;

    // Collision masks. Frame f uses mask f modulo their count, so one mask can serve every frame.
    // A sprite with none collides over its whole frame. Package masks stay packed (one bit per
    // pixel, rows of (width + 7) / 8 bytes, most significant bit first) until the first test
    // needs them; the package outlives the sprite's use of them.
    bool separateMasks = true;
    mutable bool masksBuilt = false;
    mutable std::vector<SpriteMask> masks;
    const uint8_t* packedMasks = nullptr;
    int32_t packedMaskCount = 0;

    // Unpacks the packed masks once; nothing when built or when there are none.
    void UnpackMasks() const;
    void FreeMasks() const;
    // After the frames of a sprite made in code change: one mask per frame, solid where alpha is
    // above 0, when the sprite is precise and transparent; otherwise no masks.
    void BuildPreciseMasks();
    // Masks of a shape kind over every frame; see CollisionMask's definition.
    void CollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t kind, int32_t tolerance);

    // The box from the mode: automatic from the frame pixels, the full image, or left as set.
    // The cull radius is recomputed first.
    void ComputeBoundingBox();
    // Modes outside 0..2 and the current mode are ignored.
    void SetBoundingBoxMode(int32_t mode);
    // Stored as given, only in manual mode (2).
    void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPrecise(bool flag);

    // The mask tests of one frame of an instance placed at integer (x, y) with its bounding box,
    // scales and angle (degrees). Each is true at once when the sprite has no masks (the box test
    // before it decides) and false when it has no frames.
    bool CollisionPoint(float frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                        int32_t py) const;
    // The rectangle and ellipse are inclusive {left, top, right, bottom} in room pixels.
    bool CollisionRectangle(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const CBoundingBox& rect) const;
    bool CollisionEllipse(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const CBoundingBox& ellipse) const;
    bool CollisionLine(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, float x1, float y1, float x2, float y2) const;

    CSprite() = default;
    CSprite(const CSprite&) = default;
    CSprite& operator=(const CSprite&) = default;
    // Script handles to the sprite's own page entries answer null once the sprite is gone.
    ~CSprite();

    // --- Vector sprites (SpriteVector.cpp, SpriteVectorDraw.cpp) -----------------------------
    // Reads vector data of length bytes with the origin (x, y): size, box, masks, frames and cull
    // radius from its timeline. False (the sprite unchanged, the reason in *why) for null data or
    // data whose counts run past its end.
    bool LoadVector(const uint8_t* data, size_t length, int32_t x, int32_t y, const char** why = nullptr);
    // A ".zvs" file of the save area, else the game folder; false when it is in neither or does
    // not load (the sprite then cleared).
    bool LoadVectorFile(const char* file, int32_t x, int32_t y);
    void FreeVectorData();
    // One mask of width x height bytes per run-length mask of the data; built.
    void UnpackVectorMasks();
    bool HasVectorMasks() const;
    // One frame's items, placed by the origin, position, scales and angle (degrees), in the colour
    // (0xBBGGRR) and alpha; clipping masks through the stencil buffer.
    void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) const;

    // Frees the frames, textures, own entries and masks and sets every field but the playback speed
    // and its type to its cleared value.
    void Clear();
    // The cull radius from the size and the origin.
    void ComputeCullRadius();
    // Frame index taken modulo the frame count (a negative remainder gains the count); -1 for a
    // sprite without frames.
    int32_t WrapFrame(int32_t frame) const;
    bool HasPackageEntries() const { return !pageEntries.empty(); }
    // The frames held as page entries (package or own), at most the frame count. Walks over a
    // sprite's textures stop here: a skeleton sprite counts 2^31 - 1 frames and holds none.
    int32_t StoredFrameCount() const;
    // The page entry a frame draws through (package or own); null when it has none.
    TexturePageEntry* GetPageEntry(int32_t frame) const;
    // The texture id of a frame made in code; -1 for package frames, vector sprites and sprites
    // without frames.
    int32_t GetTexture(int32_t frame) const;
    // {left, top, right, bottom} of a frame's drawn pixels; all 0 outside 0 .. count - 1.
    void GetFrameBounds(int32_t frame, int32_t bounds[4]) const;

    // Textures from the frame pixels and page entries describing them; nothing for package frames.
    void CreateTextures();
    void CreatePageEntries();
    void FreeTextures();

    // --- Frames made while the game runs (SpriteRuntime.cpp) ---------------------------------
    // Each keeps the frames as pixels of their own and makes textures, page entries, the bounding
    // box and the precise masks again after a change.

    // An image file of the save area or the game folder, cut as a horizontal strip; false when it
    // exists in neither or no decoder accepts it.
    bool LoadFromFile(const SpriteLoadSettings& settings);
    // RGBA pixels (width x height x 4 bytes) cut into `frames` frames side by side.
    bool LoadFromImageData(const uint8_t* rgba, int32_t imageWidth, int32_t imageHeight, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t x, int32_t y, bool keepAlpha);
    // Clears the sprite and cuts the image into frames; an invalid image leaves it empty.
    void LoadStrip(const CBitmap32* image, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
    // One frame of the bitmap's size.
    void CreateFromBitmap(const CBitmap32& bitmap, bool precise, bool transparentIn, bool smoothIn, bool preloadIn,
                          int32_t x, int32_t y, bool keepAlpha);
    // One more frame, resized to the sprite's size (a sprite without frames takes the bitmap's).
    // A package sprite first gets its frames back from its texture pages; false when it cannot.
    bool AddFrameFromBitmap(const CBitmap32& bitmap, bool removeBackground, bool smoothIn, bool keepAlpha);
    // Appends the source's frames resized to this sprite's size.
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    // Vector and skeleton sources leave the sprite as it is.
    void CopyFrom(const CSprite& source);
    // One bitmap per frame read back from the package's texture pages, each width x height (a
    // page holding the frame reduced is scaled back up); false for a vector sprite or a failed read.
    bool RebuildBitmapsFromTextures();
    // The frame's own pixels (RGBA, width x height), or null for package frames.
    const std::vector<uint8_t>* GetFrameBitmap(int32_t frame) const;
    bool HasBitmaps() const { return !bitmaps.empty(); }

    // Drawing (angles in degrees, colours 0xBBGGRR, alpha 0..1). Each does nothing for a sprite
    // without frames; a frame index is wrapped as WrapFrame does.
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                       float alpha) const;
    // Bitmap sprites, from page entries or their own textures, tile over the view rectangle (once
    // under a camera that is not 2D); only vector sprites tile over the area.
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                   float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
};

class CInstance;
// The instance whose sprite is being drawn for it (draw_self, the default draw); null otherwise.
// Skeleton sprites take the instance's animation state from it.
extern CInstance* g_InstanceBeingDrawn;

// A vector sprite's frame tiled over the area (left, top, width, height) in the directions asked,
// unturned; nothing when a scale is 0.
void Sprite_DrawVectorTiled(const CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha);

void SpriteDraw(const CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha);
// The frame at (x, y) less the origin, unscaled, in the current drawing alpha.
void SpriteDrawSimple(const CSprite* sprite, int32_t frame, float x, float y);

// The table. Indices name slots; an empty slot holds no sprite and no name.
void Sprite_ClearTable();
// Fills the table from the SPRT chunk; false (with "Error on load" on the console) when the chunk
// or a record it lists does not fit the package.
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Sprite_InitTextures();
void Sprite_FreeAll();
int32_t Sprite_GetCount();

// The sprite of an index, or null.
const CSprite* Sprite_Get(int32_t index);
// The same for the operations that change a sprite (its masks, box and flags).
CSprite* Sprite_GetMutable(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot's index for a name (compared in full); -1 when none.
int32_t Sprite_Find(const char* name);
// "<undefined>" for an index out of range or an empty slot.
const char* Sprite_GetName(int32_t index);
// Empties the slot and forgets its name; the count stays. False for a bad or empty index.
bool Sprite_Delete(int32_t index);
// Puts a sprite made in code at index (replacing one there); false for a negative index, or for
// masks that are not width x height bytes each, or frame pixels that are not width x height x 4
// bytes each. Given masks count as built; any non-zero byte is solid.
bool Sprite_Define(int32_t index, const CSprite& sprite, const char* name = nullptr);

// --- Run-time sprites (SpriteRuntime.cpp) ------------------------------------------------------
// Every addition appends a slot named "__newsprite%d"; a failed one takes the slot back.

// A file of the save area or the game folder (-1 when in neither or when it does not load), or an
// http(s) URL: the new, empty slot's index comes back at once and the download fills it when
// asynchronous event 60 arrives. A ".zvs" file is read as vector data (CSprite::LoadVectorFile).
int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddEmpty();
int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddFromImageData(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                                bool smooth, int32_t xOrigin, int32_t yOrigin);
// Loads into an index in range: the load's result for a file; false for a bad index, a file found
// nowhere, or a URL (its download fills the slot later).
bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* file, int32_t frames, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin);
// A copy with frames of its own, drawn at the source's size; -1 for a bad or empty index.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t target, int32_t source);

// Table internals the run-time operations share with the reader.
// Appends a slot holding the sprite under "__newsprite<index>"; its index.
int32_t Sprite_AppendSlot(std::unique_ptr<CSprite> sprite);
// Drops the last slot (a failed addition); the count returns to what it was.
void Sprite_DropLastSlot();
// The sprite of a slot in range, a new empty one when the slot is empty; null out of range.
CSprite* Sprite_SlotForLoading(int32_t index);
// Gives the slot's sprite its index and name again (after it was cleared or replaced), naming an
// unnamed slot "__newsprite<index>".
void Sprite_Relink(int32_t index);
