// Sprites: the table of sprite resources.
#pragma once
#include <cstdint>
#include <vector>

struct CBoundingBox;

// One collision mask: width x height bytes, row by row, 1 solid and 0 empty.
using SpriteMask = std::vector<uint8_t>;

// What the runner reads of a sprite. Package sprites are not read into records yet (their
// chunk keeps its entry list), so the table only holds sprites made in code.
struct CSprite {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    int32_t frameCount = 0;
    int32_t kind = 0;  // 2: a skeleton sprite
    // Inclusive, in sprite pixels.
    int32_t bboxLeft = 0;
    int32_t bboxTop = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    bool precise = false;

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
};

constexpr int32_t kSpriteKindSkeleton = 2;

void Sprite_ClearTable();
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Sprite_InitTextures();
void Sprite_FreeAll();
int32_t Sprite_Count();

// The sprite of an index, or null.
const CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// Puts a sprite made in code at index (replacing one there); false for a negative index, or for
// masks that are not width x height bytes each. Given masks count as built; any non-zero byte is
// solid.
bool Sprite_Define(int32_t index, const CSprite& sprite);
