#include "Files/Sprite/Sprite.h"

#include <cstddef>
#include <vector>

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_sprites;
// Index -> sprite; an entry that is not defined is absent.
std::vector<CSprite> s_defined;
std::vector<bool> s_present;

// Every mask must cover the frame exactly: the tests index it by frame pixel.
bool MasksFit(const CSprite& sprite) {
    if (sprite.masks.empty()) return true;
    if (sprite.width <= 0 || sprite.height <= 0) return false;
    const size_t cells = static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height);
    for (const SpriteMask& mask : sprite.masks)
        if (mask.size() != cells) return false;
    return true;
}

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
    if (index < 0 || !MasksFit(sprite)) return false;
    const auto at = static_cast<size_t>(index);
    if (at >= s_defined.size()) {
        s_defined.resize(at + 1);
        s_present.resize(at + 1, false);
    }
    CSprite& stored = s_defined[at];
    stored = sprite;
    if (!stored.masks.empty()) {
        for (SpriteMask& mask : stored.masks)
            for (uint8_t& cell : mask) cell = cell != 0 ? 1 : 0;
        stored.masksBuilt = true;
        stored.separateMasks = static_cast<int32_t>(stored.masks.size()) == stored.frameCount;
    }
    if (stored.packedMasks != nullptr && stored.packedMaskCount > 0)
        stored.separateMasks = stored.packedMaskCount == stored.frameCount;
    s_present[at] = true;
    return true;
}
