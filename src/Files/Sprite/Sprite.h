// Sprites: the table of sprite resources.
#pragma once
#include <cstdint>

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
// Puts a sprite made in code at index (replacing one there); false for a negative index.
bool Sprite_Define(int32_t index, const CSprite& sprite);
