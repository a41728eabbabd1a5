// Drawing a system's particles, and the 14 particle shapes: a texture of each made from the runner's
// built-in images, replaced by the package's embedded image of that name when it has one.
#include <cmath>

#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Sprite/Sprite.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr float kShapeHalfSize = 32.0f;  // the shape images are 64 x 64, drawn about their centre
constexpr int32_t kShapeImageBase = 1;   // built-in image 1 + n is shape n
constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",   "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",   "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

struct ShapeTexture {
    int32_t id = -1;  // its slot in the texture table, which owns it
    GPUTexture* texture = nullptr;
};
ShapeTexture s_shapeTextures[kParticleShapeCount];
TexturePageEntry* s_embeddedShapes[kParticleShapeCount] = {};

// Triangle wave in -1 .. 1 with a period of 16 steps.
float Wiggle16(int32_t phase) {
    float w = static_cast<float>(phase % 16) * 0.25f;
    if (w > 2.0f) w = 4.0f - w;
    return w - 1.0f;
}

int32_t TruncatedPosition(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<int32_t>(value);
}

// Six vertices of a shape straight into the batch, about the truncated centre.
void DrawShapeQuad(GPUTexture* texture, float x, float y, float hx, float hy, float angle, uint32_t colour) {
    const auto cx = static_cast<float>(TruncatedPosition(x)), cy = static_cast<float>(TruncatedPosition(y));
    const float lx[4] = {-hx, hx, hx, -hx}, ly[4] = {-hy, -hy, hy, hy};
    float xs[4], ys[4];
    if (std::fabs(angle) < 0.0001f) {
        for (int i = 0; i < 4; ++i) xs[i] = cx + lx[i], ys[i] = cy + ly[i];
    } else {
        const float theta = angle * kDegreesToRadians, c = std::cos(theta), s = std::sin(theta);
        for (int i = 0; i < 4; ++i) xs[i] = cx + lx[i] * c + ly[i] * s, ys[i] = cy - lx[i] * s + ly[i] * c;
    }
    const uint32_t colours[4] = {colour, colour, colour, colour};
    GR_Batch_TexturedQuad(texture, xs, ys, g_DrawState.depth, 0.0f, 0.0f, 1.0f, 1.0f, colours);
}

// One particle; false when it cannot be drawn (its life, its sprite or its shape), and only it is
// skipped: the rest of the system still draws.
bool DrawParticle(const CParticleSystem& s, const CParticle& p, const CParticleType& t, bool& additive) {
    if (p.life <= 0) return false;
    const CSprite* sprite = Sprite_Get(t.sprite);
    if (sprite == nullptr && (t.shape < 0 || t.shape >= kParticleShapeCount)) return false;
    int32_t frame = p.startFrame;
    if (sprite != nullptr) {
        if (sprite->frameCount <= 0) return false;
        if (t.animate && t.stretch)
            frame += static_cast<int32_t>(static_cast<float>(p.age) * static_cast<float>(sprite->frameCount) /
                                          static_cast<float>(p.life));
        else if (t.animate)
            frame += p.age;
    }
    const float size = p.size + t.sizeWiggle * Wiggle16(p.age + p.seed);
    const float angle =
        p.angle + (t.angleRelative ? p.direction : 0.0f) + t.angleWiggle * Wiggle16(p.age + 2 * p.seed);
    if (t.additive != additive) {
        GR_D3D_SetBlendMode(t.additive ? 1 : 0);
        additive = t.additive;
    }
    const float x = p.x + s.x, y = p.y + s.y;
    const float xscale = t.xscale * size, yscale = t.yscale * size;
    const auto colour = static_cast<uint32_t>(p.colour);
    if (sprite != nullptr) {
        SpriteDraw(sprite, frame, x, y, xscale, yscale, angle, colour, p.alpha);
    } else if (TexturePageEntry* entry = s_embeddedShapes[t.shape]) {
        GR_TPE_DrawExt(entry, kShapeHalfSize, kShapeHalfSize, x, y, xscale, yscale, angle * kDegreesToRadians, colour,
                       p.alpha);
    } else if (GPUTexture* texture = s_shapeTextures[t.shape].texture) {
        DrawShapeQuad(texture, x, y, kShapeHalfSize * xscale, kShapeHalfSize * yscale, angle,
                      GR_ColourWithAlphaF(colour, p.alpha));
    }
    return true;
}

void FreeShapeTextures() {
    for (ShapeTexture& shape : s_shapeTextures) {
        // The table may have been emptied already, its textures with it.
        if (shape.texture != nullptr && GR_Texture_GetGPUTexture(shape.id) == shape.texture) GR_Texture_Free(shape.id);
        shape = ShapeTexture{};
    }
}

}  // namespace

void ParticleSystem_Draw(int32_t system) {
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    bool additive = GR_D3D_IsAdditiveBlend();
    const auto count = static_cast<int32_t>(s->particles.size());
    const int32_t first = s->oldToNew ? 0 : count - 1, end = s->oldToNew ? count : -1, step = s->oldToNew ? 1 : -1;
    for (int32_t i = first; i != end; i += step) {
        const CParticle& p = s->particles[static_cast<size_t>(i)];
        if (const CParticleType* t = ParticleType_Get(p.type)) DrawParticle(*s, p, *t, additive);
    }
    GR_D3D_SetBlendMode(0);
}

void ParticleSystem_DrawIfAutomatic(int32_t system) {
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && s->automaticDraw) ParticleSystem_Draw(system);
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
    }
}

float ParticleSystem_GetMaxDepth() { return ParticleSystem_GetDepthBelow(HUGE_VALF); }

float ParticleSystem_GetDepthBelow(float depth) {
    float best = kParticleNoDepth;
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
    }
    return best;
}

void Particles_CreateShapeTextures() {
    FreeShapeTextures();
    // Without a device (a headless run) there is nothing to make them on: shapes then draw nothing.
    if (!GR_Display_HasDevice()) return;
    for (int32_t n = 0; n < kParticleShapeCount; ++n) {
        GPUTexture* texture = BuiltinImages_CreateTexture(kShapeImageBase + n);
        if (texture == nullptr) continue;
        s_shapeTextures[n].id = GR_Texture_AddExisting(texture, 2 * kShapeHalfSize, 2 * kShapeHalfSize);
        s_shapeTextures[n].texture = s_shapeTextures[n].id >= 0 ? texture : nullptr;
    }
}

void Particles_FindEmbeddedShapes() {
    for (int32_t n = 0; n < kParticleShapeCount; ++n) s_embeddedShapes[n] = EmbeddedImage_Find(kShapeNames[n], true);
}

void Particles_FreeShapeTextures() {
    FreeShapeTextures();
    for (TexturePageEntry*& entry : s_embeddedShapes) entry = nullptr;
}
