/*
 * Keeps the table of textures by id and turns draw requests for page entries or whole textures
 * into textured triangles in the vertex batch. A draw finds its slot, works out four corners and a
 * texture rectangle scaled by the slot's factors, colours the corners and writes the vertices into
 * memory reserved from the vertex builder. Depth, alpha and the corner-identity switch come from
 * the shared g_DrawState at that moment. Handles and embedded images are plain pointers to page
 * entries owned elsewhere, so they must be forgotten or cleared before those entries go away. The
 * package has to be in g_Package before its embedded images are read.
 */
#include "Files/Graphics/GraphicsTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/Package.h"
#include "Files/Support/Common.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

// Read while vertices are written, not when the batch is drawn, so a change touches later draws
// only.
DrawState g_DrawState;

namespace {

// Slots are never removed, so an id stays valid until its slot is reused; entries are owned one by
// one so a pointer to an entry survives the table's growth.
std::vector<std::unique_ptr<TextureEntry>> s_table;
// An entry's position plus kTextureEntryHandleBase is its handle, so positions must not shift;
// forgotten entries stay as nulls.
std::vector<TexturePageEntry*> s_handles;  // page entries handed out to scripts

// Both pointers lead into the package data and own nothing. Either is null when its record holds
// the offset 0.
struct EmbeddedImage {
    const char* name;
    TexturePageEntry* entry;
};
std::vector<EmbeddedImage> s_embedded;

constexpr int32_t kTexturedStride = sizeof(TexturedVertex);

// ---------------------------------------------------------------------------------------------
// Quads.

// The lowest bits of red and blue name the corner while corner identities are on.
enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };
uint32_t CornerColour(uint32_t colour, Corner corner) {
    // With identities off the colour passes untouched. With them on, 0xFFFFFFFF becomes 0xFFFEFFFE
    // at the top left and stays 0xFFFFFFFF at the bottom left, a change of at most one step in red
    // and blue.
    if (!g_DrawState.cornerIds) return colour;
    static constexpr uint32_t kBits[4] = {0x000000, 0x000001, 0x010000, 0x010001};
    return (colour & ~0x010001u) | kBits[corner];
}

void Put(TexturedVertex& v, float x, float y, float u, float tv, uint32_t colour) {
    v.u = u, v.v = tv, v.colour = colour, v.x = x, v.y = y, v.z = g_DrawState.depth;
}

// The texture rectangle is kept apart from the corners: turning or stretching a quad moves x and y
// only, and each corner still picks its u and v by its index.
struct Quad {
    float x[4], y[4];  // corners in Corner order
    // u0 and v0 belong to the top left corner, u1 and v1 to the bottom right.
    float u0, v0, u1, v1;
    uint32_t colour[4];
};

// Corner offsets from (rx, ry), turned by angle (radians); a positive angle turns the image
// counter-clockwise on screen as y grows downwards.
void Place(Quad& q, float rx, float ry, float left, float top, float right, float bottom, float angle, float minAngle) {
    const float px[4] = {left, right, right, left}, py[4] = {top, top, bottom, bottom};
    // Below minAngle the corners are plain sums, free of the rounding that sine and cosine would
    // bring. Callers choose the threshold.
    if (std::fabs(angle) < minAngle) {
        for (int i = 0; i < 4; ++i) q.x[i] = rx + px[i], q.y[i] = ry + py[i];
        return;
    }
    // At a quarter turn c is about 0 and s is 1, so a corner 10 to the right of the pivot lands 10
    // above it.
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        q.x[i] = rx + px[i] * c + py[i] * s;
        q.y[i] = ry - px[i] * s + py[i] * c;
    }
}

void SetColours(Quad& q, uint32_t colour) {
    for (int i = 0; i < 4; ++i) q.colour[i] = CornerColour(colour, static_cast<Corner>(i));
}

float U(const Quad& q, int corner) { return corner == kTopLeft || corner == kBottomLeft ? q.u0 : q.u1; }
float V(const Quad& q, int corner) { return corner == kTopLeft || corner == kTopRight ? q.v0 : q.v1; }

// Two triangles through the corners in the given order.
void Emit(GPUTexture* texture, const Quad& q, const int (&order)[6]) {
    auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, kTexturedStride, 6));
    // When the batch gives no memory the quad is dropped; the page-entry draws still report true,
    // since false there means that nothing could be attempted.
    if (v == nullptr) return;
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        Put(v[i], q.x[c], q.y[c], U(q, c), V(q, c), q.colour[c]);
    }
}
// Splits the quad along the diagonal from top left to bottom right. The choice shows when the
// corners have different colours or do not form a parallelogram, because each triangle is
// interpolated by itself.
constexpr int kQuadOrder[6] = {kTopLeft, kTopRight, kBottomRight, kBottomRight, kBottomLeft, kTopLeft};
// Splits along the other diagonal, from top right to bottom left; GR_TPE_DrawPart uses it.
constexpr int kPartOrder[6] = {kTopLeft, kTopRight, kBottomLeft, kTopRight, kBottomRight, kBottomLeft};

// The slot a page entry draws from, or null when it cannot draw.
TextureEntry* EntrySlot(const TexturePageEntry* entry) {
    // A null entry, an id outside the table and a slot that is not loaded all end up as null here,
    // so the draws need only one check.
    return entry != nullptr ? GR_Texture_Get(entry->Get(kTpeTexture)) : nullptr;
}

// The factors turn texels into 0..1 coordinates: a source at x 64, 32 wide, in a texture 256 wide
// gives u from 0.25 to 0.375.
void SourceUV(Quad& q, const TextureEntry& slot, float sx, float sy, float sw, float sh) {
    q.u0 = sx * slot.uFactor, q.u1 = (sx + sw) * slot.uFactor;
    q.v0 = sy * slot.vFactor, q.v1 = (sy + sh) * slot.vFactor;
}

void WholeSourceUV(Quad& q, const TextureEntry& slot, const TexturePageEntry& e) {
    SourceUV(q, slot, e.Get(kTpeSourceX), e.Get(kTpeSourceY), e.Get(kTpeSourceWidth), e.Get(kTpeSourceHeight));
}

// A target width or height of 0 draws 1 pixel and stays 1 in the entry.
void FixEmptyTarget(TexturePageEntry& e) {
    if (e.Get(kTpeTargetWidth) == 0) e.Set(kTpeTargetWidth, 1);
    if (e.Get(kTpeTargetHeight) == 0) e.Set(kTpeTargetHeight, 1);
}

// Alpha byte rounded, ties to even, as the general and tiled draws take it.
uint32_t RoundedAlpha(float alpha) {
    // An alpha of 0.5 scales to 127.5 and rounds to 128; 2.0 is held at 255, and negative values
    // give 0.
    const float scaled = alpha * 255.0f;
    return scaled > 0.0f ? static_cast<uint32_t>(std::nearbyint(std::min(scaled, 255.0f))) : 0u;  // NaN counts as 0
}

// The part rectangle of an untrimmed frame clipped to the trimmed image; false when nothing is left.
struct Part {
    // left and top start out relative to the untrimmed frame and are relative to the trimmed image
    // once ClipPart is done. x and y are the draw position, which moves along with a cut low edge.
    float left, top, width, height, x, y;
};
bool ClipPart(const TexturePageEntry& e, Part& p, float xs, float ys, float angle) {
    const float tx = e.Get(kTpeTargetX), ty = e.Get(kTpeTargetY);
    const float c = std::cos(angle), s = std::sin(angle);
    if (tx > p.left) {
        // The part begins in the trimmed margin. With the image at 10, left 4 and width 20, d is
        // 6, the width shrinks to 14 and left becomes 0.
        const float d = tx - p.left;
        p.width -= d;
        // The draw position follows the cut edge along the turned x axis, in whole units: at angle
        // 0, a cut of 5 at scale 1.5 moves x by 7 and leaves y alone.
        p.x += std::trunc(d * c * xs);
        p.y -= std::trunc(d * s * ys);
        p.left = 0;
    } else {
        // The part begins inside the image, so only the origin changes: left 15 with the image at
        // 10 becomes 5.
        p.left -= tx;
    }
    if (ty > p.top) {
        const float d = ty - p.top;
        p.height -= d;
        // A cut at the top moves along the turned y axis, so at a quarter turn it goes into x
        // instead of y.
        p.x += std::trunc(d * s * xs);
        p.y += std::trunc(d * c * ys);
        p.top = 0;
    } else {
        p.top -= ty;
    }
    // The far edges come last because they need left and top in image coordinates: left 5 and
    // width 20 in an image 16 wide leave a width of 11.
    if (p.left + p.width > e.Get(kTpeTargetWidth)) p.width = e.Get(kTpeTargetWidth) - p.left;
    if (p.top + p.height > e.Get(kTpeTargetHeight)) p.height = e.Get(kTpeTargetHeight) - p.top;
    // A part that lies wholly outside ends with a zero or negative size.
    return p.width > 0 && p.height > 0;
}

void PartUV(Quad& q, const TextureEntry& slot, const TexturePageEntry& e, const Part& p) {
    // Source texels for each target pixel: an image stored 32 wide for a target of 64 gives 0.5,
    // so a part from 10 to 30 samples texels 5 to 15. The floor of 1 keeps the divisor from being
    // 0.
    const float rx = float(e.Get(kTpeSourceWidth)) / float(std::max<int16_t>(e.Get(kTpeTargetWidth), 1));
    const float ry = float(e.Get(kTpeSourceHeight)) / float(std::max<int16_t>(e.Get(kTpeTargetHeight), 1));
    q.u0 = (e.Get(kTpeSourceX) + rx * p.left) * slot.uFactor;
    q.u1 = (e.Get(kTpeSourceX) + rx * (p.left + p.width)) * slot.uFactor;
    q.v0 = (e.Get(kTpeSourceY) + ry * p.top) * slot.vFactor;
    q.v1 = (e.Get(kTpeSourceY) + ry * (p.top + p.height)) * slot.vFactor;
}

// The quad of a part: clipped to the trimmed image, turned about its moved corner; false when
// nothing of it is left.
bool PartQuad(const TexturePageEntry& e, const TextureEntry& slot, Part p, float xs, float ys, float angle,
              float minAngle, Quad& q) {
    // p is a copy, so the clipping here does not reach the caller.
    if (!ClipPart(e, p, xs, ys, angle)) return false;
    // The clip has already moved p.x and p.y to the visible corner, hence offsets that start at 0.
    // A negative scale mirrors the part about that corner.
    Place(q, p.x, p.y, 0, 0, p.width * xs, p.height * ys, angle, minAngle);
    PartUV(q, slot, e, p);
    return true;
}

// A whole texture as a page entry: no trimming, source and target (0, 0, width, height).
TexturePageEntry WholeTexture(int32_t id, const TextureEntry& slot) {
    // Zeroed first, so the target offsets stay 0 and nothing counts as trimmed. The id fits its
    // 16-bit field because the table stops growing at 0x7FFF slots.
    TexturePageEntry e{};
    e.Set(kTpeSourceWidth, slot.width), e.Set(kTpeSourceHeight, slot.height);
    e.Set(kTpeTargetWidth, slot.width), e.Set(kTpeTargetHeight, slot.height);
    e.Set(kTpeFrameWidth, slot.width), e.Set(kTpeFrameHeight, slot.height);
    e.Set(kTpeTexture, static_cast<int16_t>(id));
    return e;
}

// Blobs of the loaded package live as long as the textures; any other is copied.
bool InPackage(const uint8_t* blob, uint32_t size) {
    const auto at = reinterpret_cast<uintptr_t>(blob), start = reinterpret_cast<uintptr_t>(g_Package.data);
    // The addresses are compared as integers because the blob may come from an unrelated buffer.
    // at >= start has to be tested before the subtraction, which would wrap otherwise.
    return g_Package.data != nullptr && at >= start && Package_Contains(at - start, size);
}

// Wipes what a former texture left in the slot but does not claim it: until the caller sets
// loaded, another search would return the same slot. Gives -1 when the table is full.
int32_t NewSlot() {
    const int32_t id = GR_Texture_FindFreeSlot();
    if (id >= 0) *s_table[static_cast<size_t>(id)] = TextureEntry{};
    return id;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table.

int32_t GR_Texture_FindFreeSlot() {
    // The lowest free slot wins, so the id of a freed texture soon comes back with a different
    // one.
    for (size_t i = 0; i < s_table.size(); ++i)
        if (!s_table[i]->loaded) return static_cast<int32_t>(i);
    // Ids are 16-bit in page entries.
    if (s_table.size() >= 0x7FFF) return -1;
    s_table.push_back(std::make_unique<TextureEntry>());
    return static_cast<int32_t>(s_table.size() - 1);
}

int32_t GR_Texture_CreateFromImageData(const uint8_t* blob, uint32_t size, uint32_t) {
    const int32_t id = NewSlot();
    if (id < 0) return -1;
    TextureEntry& slot = *s_table[static_cast<size_t>(id)];
    TextureInfo info;
    // The last argument asks for a copy of a blob from outside the package, whose memory may go
    // before the texture does.
    slot.texture = TexturesM_CreateFromImageData(blob, size, info, !InPackage(blob, size));
    // A blob the back end does not know gives a slot without texture, 0 x 0, factors 1.
    slot.width = static_cast<int16_t>(info.width);
    slot.height = static_cast<int16_t>(info.height);
    slot.uFactor = info.width > 0 ? 1.0f / float(info.width) : 1.0f;
    slot.vFactor = info.height > 0 ? 1.0f / float(info.height) : 1.0f;
    // This flag makes the slot taken and visible to GR_Texture_Get, even when it has no texture.
    slot.loaded = true;
    return id;
}

int32_t GR_Texture_CreateFromBlob(const uint8_t* blob, uint32_t size) { return GR_Texture_CreateFromImageData(blob, size, 0); }

int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* data, uint32_t size) {
    // Only a size of exactly width x height x 4 counts as raw pixels, 16384 bytes for 64 by 64;
    // other data is handed on as an encoded image. The product is taken in 64 bits so that large
    // sizes cannot wrap into a match.
    if (width <= 0 || height <= 0 || uint64_t(size) != uint64_t(width) * uint64_t(height) * 4) {
        const int32_t id = GR_Texture_CreateFromImageData(data, size, 0);
        if (id >= 0) {
            // The slot reports the size asked for, while its factors still come from the size of
            // the image itself.
            s_table[static_cast<size_t>(id)]->width = static_cast<int16_t>(width);
            s_table[static_cast<size_t>(id)]->height = static_cast<int16_t>(height);
        }
        return id;
    }
    const int32_t id = NewSlot();
    if (id < 0) return -1;
    TextureEntry& slot = *s_table[static_cast<size_t>(id)];
    slot.texture = TexturesM_CreateFromPixels(data, width, height);
    slot.width = static_cast<int16_t>(width);
    slot.height = static_cast<int16_t>(height);
    // The factors use the size the texture really has, which can exceed the one asked for: 100
    // pixels kept in a texture 128 wide need 1/128, not 1/100.
    slot.uFactor = 1.0f / float(std::max(slot.texture->width, 1));
    slot.vFactor = 1.0f / float(std::max(slot.texture->height, 1));
    slot.loaded = true;
    return id;
}

int32_t GR_Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alpha) {
    // Checked before a slot is taken, so a refused request leaves the table alone.
    if (width <= 0 || height <= 0 || alpha == nullptr) return -1;
    const int32_t id = NewSlot();
    if (id < 0) return -1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // Colour is full white and only the alpha varies: a map byte of 0x80 becomes FF FF FF 80.
        pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0xFF;
        pixels[i * 4 + 3] = alpha[i];
    }
    GPUTexture* texture = TexturesM_CreateFromPixels(pixels.data(), width, height);
    TextureEntry& slot = *s_table[static_cast<size_t>(id)];
    slot.texture = texture;
    slot.width = static_cast<int16_t>(width);
    slot.height = static_cast<int16_t>(height);
    slot.uFactor = 1.0f / float(std::max(texture->width, 1));
    slot.vFactor = 1.0f / float(std::max(texture->height, 1));
    slot.loaded = true;
    return id;
}

int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget, bool depth, int32_t surfaceFormat) {
    const int32_t id = NewSlot();
    if (id < 0) return -1;
    // depth counts only together with renderTarget; alone it changes nothing.
    const uint32_t flags = !renderTarget ? 0u : depth ? 10u : 2u;
    // Surface formats other than 1 and 2 fall back to RGBA.
    const int32_t format = surfaceFormat == 1 ? 12 : surfaceFormat == 2 ? 13 : kTextureFormatRGBA;
    TextureEntry& slot = *s_table[static_cast<size_t>(id)];
    slot.texture = TexturesM_Create(width, height, flags, format);
    slot.width = static_cast<int16_t>(width);
    slot.height = static_cast<int16_t>(height);
    // Without a texture the factors are 1 and the slot is still claimed, so the caller gets an id
    // either way.
    slot.uFactor = slot.texture != nullptr && slot.texture->width > 0 ? 1.0f / float(slot.texture->width) : 1.0f;
    slot.vFactor = slot.texture != nullptr && slot.texture->height > 0 ? 1.0f / float(slot.texture->height) : 1.0f;
    slot.loaded = true;
    return id;
}

// From here on the table disposes of the texture: freeing the id passes it to TexturesM_Free.
int32_t GR_Texture_AddExisting(GPUTexture* texture, int32_t width, int32_t height) {
    const int32_t id = NewSlot();
    if (id < 0) return -1;
    TextureEntry& slot = *s_table[static_cast<size_t>(id)];
    slot.texture = texture;
    slot.width = static_cast<int16_t>(width);
    slot.height = static_cast<int16_t>(height);
    slot.uFactor = width > 0 ? 1.0f / float(width) : 1.0f;
    slot.vFactor = height > 0 ? 1.0f / float(height) : 1.0f;
    slot.loaded = true;
    return id;
}

// The entry itself stays in the table, so other ids and pointers to entries keep their meaning.
// Freeing the same id twice does nothing the second time, unless the slot was reused in between.
void GR_Texture_Free(int32_t id) {
    TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return;
    TexturesM_Free(slot->texture);
    slot->texture = nullptr;
    slot->loaded = false;
}

// Unlike the single free, this destroys the entries too, so pointers from GR_Texture_Get are dead
// afterwards and ids start again at 0.
void GR_Texture_FreeAll() {
    for (auto& slot : s_table)
        if (slot->loaded) TexturesM_Free(slot->texture);
    s_table.clear();
    s_handles.clear();
    s_embedded.clear();
}

// Forgets entries and handles without passing the textures to TexturesM_Free, and keeps the list
// of embedded images.
void GR_Texture_ClearTable() {
    s_table.clear();
    s_handles.clear();
}

void GR_Texture_FlushAll() {
    for (auto& slot : s_table)
        if (slot->loaded) TexturesM_Flush(slot->texture);
}

bool GR_Texture_Exists(int32_t id) { return GR_Texture_Get(id) != nullptr; }
int32_t GR_Texture_Count() { return static_cast<int32_t>(s_table.size()); }

TextureEntry* GR_Texture_Get(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_table.size() || !s_table[static_cast<size_t>(id)]->loaded) return nullptr;
    return s_table[static_cast<size_t>(id)].get();
}

// Also gives entries that are not loaded, which GR_Texture_Get hides; null means only that the id
// is outside the table.
TextureEntry* GR_Texture_Preload(int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < s_table.size() ? s_table[static_cast<size_t>(id)].get() : nullptr;
}

// Accepted and ignored.
void GR_Texture_SetPriority(int32_t, float) {}

GPUTexture* GR_Texture_GetGPUTexture(int32_t id) {
    const TextureEntry* slot = GR_Texture_Get(id);
    return slot != nullptr ? slot->texture : nullptr;
}

// Only records the wish on the texture. Levels are capped so that a large unsigned count cannot
// turn negative: 0xFFFFFFFF becomes 2147483647.
void GR_Texture_SetPackageMips(int32_t id, uint32_t levels) {
    GPUTexture* texture = GR_Texture_GetGPUTexture(id);
    if (texture == nullptr) return;
    texture->flags |= kTextureBuildMips;
    texture->mipLimit = static_cast<int32_t>(std::min<uint32_t>(levels, INT32_MAX));
}

// width and height are left untouched when the result is false.
bool GR_Texture_GetGPUSize(int32_t id, int32_t& width, int32_t& height) {
    const GPUTexture* texture = GR_Texture_GetGPUTexture(id);
    if (texture == nullptr) return false;
    width = texture->width;
    height = texture->height;
    return true;
}

// The share of the texture's width that the image covers: 100 pixels in a texture 128 wide give
// 0.78125. An id without a loaded slot gives 1.
float GR_Texture_GetWidthRatio(int32_t id) {
    const TextureEntry* slot = GR_Texture_Get(id);
    return slot != nullptr ? float(slot->width) * slot->uFactor : 1.0f;
}

float GR_Texture_GetHeightRatio(int32_t id) {
    const TextureEntry* slot = GR_Texture_Get(id);
    return slot != nullptr ? float(slot->height) * slot->vFactor : 1.0f;
}

// Replaces the top byte whatever it held; the alpha comes from GR_AlphaToByte, not from the
// rounding of RoundedAlpha.
uint32_t GR_ColourWithAlphaF(uint32_t colour, float alpha) {
    return (colour & 0xFFFFFFu) | (GR_AlphaToByte(alpha) << 24);
}

int32_t GR_TPE_Handle(TexturePageEntry* entry) {
    if (entry == nullptr) return -1;
    // An entry already handed out gets its old handle back, so repeated requests do not make the
    // list grow.
    const auto found = std::find(s_handles.begin(), s_handles.end(), entry);
    if (found != s_handles.end()) return kTextureEntryHandleBase + static_cast<int32_t>(found - s_handles.begin());
    s_handles.push_back(entry);
    return kTextureEntryHandleBase + static_cast<int32_t>(s_handles.size() - 1);
}

void GR_TPE_Forget(const TexturePageEntry* first, size_t count) {
    if (first == nullptr || count == 0) return;
    // Nulled rather than erased: erasing would shift the entries behind it and make their handles
    // lead to the wrong images.
    for (TexturePageEntry*& entry : s_handles)
        if (entry >= first && entry < first + count) entry = nullptr;
}

TexturePageEntry* GR_TPE_FromHandle(int32_t handle) {
    if (handle < kTextureEntryHandleBase) return nullptr;
    const size_t index = static_cast<size_t>(handle - kTextureEntryHandleBase);
    // A forgotten entry gives null, just like a handle that was not given out.
    return index < s_handles.size() ? s_handles[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Page-entry draws.

bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    FixEmptyTarget(*entry);
    Quad q;
    const float left = x + entry->Get(kTpeTargetX), top = y + entry->Get(kTpeTargetY);
    // Angle 0 with a threshold of 1 takes the unturned path, so left and top already hold the
    // final position.
    Place(q, 0, 0, left, top, left + entry->Get(kTpeTargetWidth), top + entry->Get(kTpeTargetHeight), 0, 1);
    WholeSourceUV(q, *slot, *entry);
    SetColours(q, GR_ColourWithAlphaF(0xFFFFFF, g_DrawState.alpha));
    Emit(slot->texture, q, kQuadOrder);
    return true;
}

bool GR_TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                    float angle, uint32_t colour, float alpha) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    FixEmptyTarget(*entry);
    // Offsets from the pivot (x, y): a target at 10 with the origin at 16 and scale 2 starts 12
    // left of it.
    const float left = (entry->Get(kTpeTargetX) - xOrigin) * xScale, top = (entry->Get(kTpeTargetY) - yOrigin) * yScale;
    Quad q;
    Place(q, x, y, left, top, left + entry->Get(kTpeTargetWidth) * xScale, top + entry->Get(kTpeTargetHeight) * yScale,
          angle, 0.001f);
    WholeSourceUV(q, *slot, *entry);
    SetColours(q, GR_ColourWithAlphaF(colour, alpha));
    Emit(slot->texture, q, kQuadOrder);
    return true;
}

bool GR_TPE_DrawCopies(const TexturePageEntry* entry, float xOrigin, float yOrigin, float xScale, float yScale,
                       float angle, const GR_TPE_Copy* copies, int32_t count) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    // The caller's entry is const, so the correction of an empty target goes into a local copy.
    TexturePageEntry e = *entry;
    FixEmptyTarget(e);
    // Offsets and texture rectangle are the same for each copy, so they are worked out once; only
    // position and colour vary in the loop.
    const float left = (e.Get(kTpeTargetX) - xOrigin) * xScale, top = (e.Get(kTpeTargetY) - yOrigin) * yScale;
    const float right = left + e.Get(kTpeTargetWidth) * xScale, bottom = top + e.Get(kTpeTargetHeight) * yScale;
    Quad q;
    WholeSourceUV(q, *slot, e);
    // One reservation cannot exceed the builder's limit. If that were 600 vertices, 250 copies
    // would go out as 100, 100 and 50.
    const int32_t perBlock = VertexBuilderM_GetMaxVerts() / 6;
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(perBlock, count - done);
        auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, slot->texture, kTexturedStride, n * 6));
        if (v == nullptr) return true;
        for (int32_t k = 0; k < n; ++k, ++done) {
            const GR_TPE_Copy& c = copies[done];
            Place(q, c.x, c.y, left, top, right, bottom, angle, 0.001f);
            for (int i = 0; i < 6; ++i) {
                const int corner = kQuadOrder[i];
                // The copy's colour word is used as it stands: its alpha is the caller's business
                // and no corner identity is added.
                Put(v[k * 6 + i], q.x[corner], q.y[corner], U(q, corner), V(q, corner), c.colour);
            }
        }
    }
    return true;
}

bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    Quad q;
    // A part with nothing left to show counts as drawn.
    if (!PartQuad(*entry, *slot, {left, top, width, height, x, y}, xScale, yScale, angle, 0.001f, q)) return true;
    SetColours(q, GR_ColourWithAlphaF(colour, alpha));
    Emit(slot->texture, q, kPartOrder);
    return true;
}

bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    Quad q;
    if (!PartQuad(*entry, *slot, {left, top, width, height, x, y}, xScale, yScale, angle, 0.0001f, q)) return true;
    // The shared alpha replaces the top byte of each of the four colours.
    const uint32_t a = RoundedAlpha(alpha) << 24;
    const uint32_t colours[4] = {CornerColour((c1 & 0xFFFFFF) | a, kTopLeft), CornerColour((c2 & 0xFFFFFF) | a, kTopRight),
                                 CornerColour((c3 & 0xFFFFFF) | a, kBottomRight),
                                 CornerColour((c4 & 0xFFFFFF) | a, kBottomLeft)};
    // x and y pairs in Corner order, the layout GR_Texture_DrawQuad unpacks.
    const float corners[8] = {q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3]};
    GR_Texture_DrawQuad(slot->texture, corners, q.u0, q.v0, q.u1, q.v1, colours);
    return true;
}

bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
    TextureEntry* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    // The caller's four points replace position, scale and trimming, so the whole source is
    // stretched over them and the target fields are not read.
    Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}, 0, 0, 0, 0, {}};
    WholeSourceUV(q, *slot, *entry);
    SetColours(q, GR_ColourWithAlphaF(colour, alpha));
    Emit(slot->texture, q, kQuadOrder);
    return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool htiled, bool vtiled, uint32_t colour, float alpha) {
    TextureEntry* slot = EntrySlot(entry);
    // The tile size is the step of the grid, so scales that are negative or close to 0 are refused
    // before they can give a useless step.
    if (slot == nullptr || xScale < 0.0001f || yScale < 0.0001f) return false;
    // A camera with a projection of its own has no view rectangle to tile.
    if ((!htiled && !vtiled) || !GR_ActiveCameraIs2D())
        return GR_TPE_DrawExt(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    const GraphicsSettings& s = g_GraphicsSettings;
    // The step is the untrimmed frame, so the empty margins of a trimmed image stay as gaps
    // between tiles.
    const float tw = entry->Get(kTpeFrameWidth) * xScale, th = entry->Get(kTpeFrameHeight) * yScale;
    // A scale beyond any float size (or no number at all) counts no tiles.
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return false;
    // Counts are kept within 32 bits each, so their product cannot overflow.
    const auto span = [](bool tiled, float at, float low, float high, float step, float& first) -> int64_t {
        if (!tiled) {
            first = at;
            return 1;
        }
        // fmod keeps the sign of its first argument, so the start lies up to two steps below low
        // and never above it. With at 10, low 0 and step 32 it is -22.
        first = std::fmod(at - low, step) + low - step;
        // The 2 extra tiles make up for that early start: a view 640 wide with step 32 gives 22
        // tiles, and from -22 they reach 682.
        const double count = (double(high - low) + step - 1) / step + 2;
        return count > 0 ? static_cast<int64_t>(std::min(count, double(INT32_MAX))) : 0;
    };
    float firstX = 0, firstY = 0;
    const int64_t columns = span(htiled, x, float(s.viewLeft), float(s.viewRight), tw, firstX);
    const int64_t rows = span(vtiled, y, float(s.viewTop), float(s.viewBottom), th, firstY);
    if (columns <= 0 || rows <= 0) return true;
    Quad q;
    WholeSourceUV(q, *slot, *entry);
    const uint32_t c = GR_ColourWithAlphaF(colour, alpha);
    // Each cell goes out bottom-left, top-left, top-right, top-right, bottom-right, bottom-left,
    // with the corner identities turned one corner on.
    const uint32_t ids[4] = {CornerColour(c, kBottomLeft), CornerColour(c, kTopLeft), CornerColour(c, kTopRight),
                             CornerColour(c, kBottomRight)};
    const float w = entry->Get(kTpeTargetWidth) * xScale, h = entry->Get(kTpeTargetHeight) * yScale;
    const float ox = entry->Get(kTpeTargetX) * xScale, oy = entry->Get(kTpeTargetY) * yScale;
    const int64_t maxCells = VertexBuilderM_GetMaxVerts() / 6;
    int64_t cell = 0;
    const int64_t cells = columns * rows;
    while (cell < cells) {
        const int64_t run = std::min(maxCells, cells - cell);
        auto* v = static_cast<TexturedVertex*>(
            VertexBuilderM_Alloc(kPrimTriangleList, slot->texture, kTexturedStride, static_cast<int32_t>(run * 6)));
        if (v == nullptr) return true;
        for (int64_t i = 0; i < run; ++i, ++cell, v += 6) {
            // Cells run row by row: with 22 columns, cell 25 is column 3 of row 1. ox and oy put
            // the trimmed image at its place inside the frame.
            const float cx = firstX + float(cell % columns) * tw + ox, cy = firstY + float(cell / columns) * th + oy;
            Put(v[0], cx, cy + h, q.u0, q.v1, ids[1]);
            Put(v[1], cx, cy, q.u0, q.v0, ids[2]);
            Put(v[2], cx + w, cy, q.u1, q.v0, ids[3]);
            Put(v[3], cx + w, cy, q.u1, q.v0, ids[3]);
            Put(v[4], cx + w, cy + h, q.u1, q.v1, ids[0]);
            Put(v[5], cx, cy + h, q.u0, q.v1, ids[1]);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Whole-texture draws.

bool GR_Texture_Draw(int32_t id, float x, float y) {
    const TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return false;
    // A temporary entry lets the page-entry draw do the work; it lives only for this call.
    TexturePageEntry e = WholeTexture(id, *slot);
    return GR_TPE_Draw(&e, x, y);
}

bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
    const TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return false;
    const bool ids = g_DrawState.cornerIds;
    // Whole-texture draws with a transform carry no corner identities. The switch is put back
    // afterwards because later draws read the same state.
    g_DrawState.cornerIds = false;
    TexturePageEntry e = WholeTexture(id, *slot);
    const bool drawn = GR_TPE_DrawExt(&e, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour, alpha);
    g_DrawState.cornerIds = ids;
    return drawn;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
    TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return false;
    // Unclipped: the part may sample beyond the texture.
    Quad q;
    Place(q, x, y, 0, 0, width * xScale, height * yScale, angle, 0.001f);
    // left 200 and width 100 in a texture 256 wide give a u1 of about 1.17, past the edge.
    SourceUV(q, *slot, left, top, width, height);
    for (uint32_t& c : q.colour) c = GR_ColourWithAlphaF(colour, alpha);
    Emit(slot->texture, q, kQuadOrder);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
    TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return false;
    // Unclipped like the part draw; the corners keep their colours (no corner identities).
    Quad q;
    Place(q, x, y, 0, 0, width * xScale, height * yScale, angle, 0.0001f);
    SourceUV(q, *slot, left, top, width, height);
    // c1 to c4 go to top left, top right, bottom right and bottom left.
    const uint32_t colours[4] = {GR_ColourWithAlphaF(c1, alpha), GR_ColourWithAlphaF(c2, alpha),
                                 GR_ColourWithAlphaF(c3, alpha), GR_ColourWithAlphaF(c4, alpha)};
    const float corners[8] = {q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3]};
    GR_Texture_DrawQuad(slot->texture, corners, q.u0, q.v0, q.u1, q.v1, colours);
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha) {
    const TextureEntry* slot = GR_Texture_Get(id);
    if (slot == nullptr) return false;
    // Whole pixels, kept within a range where the steps below cannot overflow (no number is 0).
    const auto whole = [](double v) {
        constexpr double kLimit = double(int64_t{1} << 30);
        // v != v holds only for a value that is not a number.
        return v != v ? int64_t{0} : static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
    };
    // Steps are cut to whole pixels while the drawn size at w and h is not: 33 pixels at scale 1.5
    // step by 49 but are drawn 49.5 wide.
    const int64_t sw = whole(double(slot->width) * xScale), sh = whole(double(slot->height) * yScale);
    // A step of 0 would divide by zero in the remainder below and keep the loops from advancing.
    if (sw <= 0 || sh <= 0) return false;
    // The first tile is the one that covers the area's low edge, whichever side of the image's
    // own position that edge lies (a view left of the room starts at a negative x).
    const auto first = [&whole](bool tiled, float at, int64_t step, float low) {
        int64_t c = whole(std::nearbyint(double(at)));
        if (!tiled) return c;
        // Brings the start into the range above -step up to 0, whatever the sign of the position:
        // 70 with step 32 gives 6, then -26.
        c %= step;
        if (c > 0) c -= step;
        // From -26 with step 32, low 100 gives 3.94 steps, so c moves on by 3 to 70, and that tile
        // covers 100. Low -50 gives -0.75, so c moves back by 1 to -58.
        const double steps = (double(low) - double(c)) / double(step);
        if (steps > 1) c += (whole(std::ceil(steps)) - 1) * step;  // the last start before low
        else if (steps < 0) c -= whole(std::ceil(-steps)) * step;
        return c;
    };
    const uint32_t word = (colour & 0xFFFFFF) | RoundedAlpha(alpha) << 24;
    const float w = slot->width * xScale, h = slot->height * yScale, ox = xOrigin * xScale, oy = yOrigin * yScale;
    // The image's part of the texture: pixels stored rounded up to powers of two leave a margin.
    Quad q;
    SourceUV(q, *slot, 0, 0, slot->width, slot->height);
    const int64_t columnStart = first(htiled, x, sw, areaLeft), rowStart = first(vtiled, y, sh, areaTop);
    // An axis that is not tiled passes its test unconditionally and leaves through the break after
    // one round, so it draws even outside the area.
    for (int64_t r = rowStart; !vtiled || r < areaTop + areaHeight; r += sh) {
        for (int64_t c = columnStart; !htiled || c < areaLeft + areaWidth; c += sw) {
            // Each tile is a fan of its own with four vertices; a null ends the draw with the
            // earlier tiles kept.
            auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleFan, slot->texture, kTexturedStride, 4));
            if (v == nullptr) return true;
            const float l = float(c) - ox, t = float(r) - oy;
            Put(v[0], l, t, q.u0, q.v0, word);
            Put(v[1], l + w, t, q.u1, q.v0, word);
            Put(v[2], l + w, t + h, q.u1, q.v1, word);
            Put(v[3], l, t + h, q.u0, q.v1, word);
            if (!htiled) break;
        }
        if (!vtiled) break;
    }
    return true;
}

bool GR_Texture_DrawTiledInView(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale,
                                float yScale, bool htiled, bool vtiled, uint32_t colour, float alpha) {
    const GraphicsSettings& s = g_GraphicsSettings;
    // A camera that is not 2D has no view rectangle to fill, so both tiling switches are dropped
    // and the image is drawn once.
    const bool once = !GR_ActiveCameraIs2D();
    return GR_Texture_DrawTiled(id, xOrigin, yOrigin, x, y, xScale, yScale, htiled && !once, vtiled && !once,
                                float(s.viewLeft), float(s.viewTop), float(s.viewRight - s.viewLeft),
                                float(s.viewBottom - s.viewTop), colour, alpha);
}

void GR_Texture_DrawQuad(GPUTexture* texture, const float corners[8], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]) {
    // The colours are taken as given; callers that want corner identities have already mixed them
    // in.
    Quad q{{corners[0], corners[2], corners[4], corners[6]}, {corners[1], corners[3], corners[5], corners[7]}, u0, v0,
           u1, v1, {colours[0], colours[1], colours[2], colours[3]}};
    Emit(texture, q, kQuadOrder);
}

// ---------------------------------------------------------------------------------------------
// Embedded images.

bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_embedded.clear();
    // Empties the list as well, so a failure halfway leaves no records from the damaged chunk
    // behind.
    const auto refuse = [] {
        s_embedded.clear();
        return Chunk_Damaged("EMBI", "a record lies outside the package");
    };
    const auto u32 = [&](uint64_t at) {
        // Put together byte by byte, lowest first, so neither the alignment of the body nor the
        // machine's byte order matters.
        return uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 | uint32_t(body[at + 3]) << 24;
    };
    // The length is tested first because u32 reads without a check of its own.
    if (length < 8 || u32(0) != 1) return false;
    const uint32_t count = u32(4);
    // The first test guarantees that length - 8 does not wrap, and the 64-bit product holds for a
    // huge count. Record offsets are resolved against g_Package.data, so base must be that same
    // address.
    if (uint64_t(count) * 8 > length - 8 || base == nullptr || base != g_Package.data) return refuse();
    for (uint32_t i = 0; i < count; ++i) {
        // Records are 8 bytes each after an 8-byte head: record 2 has its name offset at 24 and
        // its entry offset at 28.
        const uint32_t name = u32(8 + uint64_t(i) * 8), entry = u32(12 + uint64_t(i) * 8);
        EmbeddedImage image{nullptr, nullptr};
        if (name != 0) {
            // The name must end inside the package.
            if (!Package_Contains(name, 1) || std::memchr(g_Package.data + name, 0, g_Package.size - name) == nullptr)
                return refuse();
            // Not copied, so the name is valid only while the package data stays loaded.
            image.name = reinterpret_cast<const char*>(g_Package.data + name);
        }
        if (entry != 0) {
            // The whole entry has to fit, not just its first byte, since its fields are read in
            // place later.
            if (!Package_Contains(entry, sizeof(TexturePageEntry))) return refuse();
            image.entry = reinterpret_cast<TexturePageEntry*>(g_Package.data + entry);
        }
        s_embedded.push_back(image);
    }
    return true;
}

TexturePageEntry* EmbeddedImage_Find(const char* name, bool substring) {
    if (name == nullptr) return nullptr;
    for (const EmbeddedImage& image : s_embedded) {
        if (image.name == nullptr) continue;
        const std::string_view text(image.name);
        // The first match in record order wins. Its entry can still be null, which callers cannot
        // tell from no match; an empty substring matches the first image that has a name.
        if (substring ? text.find(name) != std::string_view::npos : text == name) return image.entry;
    }
    return nullptr;
}
