#include "Files/Sprite/Sprite.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_sprites;
}

void Sprite_ClearTable() {
    s_sprites.Clear();
}
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_sprites.Load(body, length);
}
bool Sprite_InitTextures() {
    return true;
}
void Sprite_FreeAll() {
    s_sprites.Clear();
}
int32_t Sprite_Count() {
    return s_sprites.Count();
}
