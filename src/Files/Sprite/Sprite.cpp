#include "Files/Sprite/Sprite.h"

#include <cstddef>
#include <vector>

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_sprites;
// Index -> sprite; an entry that is not defined is absent.
std::vector<CSprite> s_defined;
std::vector<bool> s_present;

void ForgetDefined() {
    s_defined.clear();
    s_present.clear();
}
}  // namespace

void Sprite_ClearTable() {
    s_sprites.Clear();
    ForgetDefined();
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
    ForgetDefined();
}
int32_t Sprite_Count() {
    return s_sprites.Count();
}

const CSprite* Sprite_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_present.size() || !s_present[static_cast<size_t>(index)])
        return nullptr;
    return &s_defined[static_cast<size_t>(index)];
}
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

bool Sprite_Define(int32_t index, const CSprite& sprite) {
    if (index < 0) return false;
    const auto at = static_cast<size_t>(index);
    if (at >= s_defined.size()) {
        s_defined.resize(at + 1);
        s_present.resize(at + 1, false);
    }
    s_defined[at] = sprite;
    s_present[at] = true;
    return true;
}
