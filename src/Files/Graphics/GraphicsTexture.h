// The texture table and texture-page drawing. Every texture the engine draws with has a small id,
// its slot in one table; sprites, backgrounds, fonts and tiles draw through texture-page entries
// (a rectangle of a page holding one trimmed image). Each draw turns one image into one quad, or a
// run of quads, written straight into the vertex batch.
//
// Script texture values are a texture id, -1, or a handle to a page entry in a range no id
// reaches (kTextureEntryHandleBase + an index in the registry of handed-out entries): no raw
// pointer ever becomes a script value.
#pragma once
#include <cstdint>
#include <cstring>

struct GPUTexture;

// A TPAG record read in place in the package: eleven little-endian signed 16-bit fields. Records
// need not be aligned, so fields are read and written by copy.
enum TexturePageField : int {
    kTpeSourceX,
    kTpeSourceY,
    kTpeSourceWidth,   // width of the stored pixels
    kTpeSourceHeight,  //
    kTpeTargetX,       // left of the trimmed image inside the untrimmed frame
    kTpeTargetY,       //
    kTpeTargetWidth,   // drawn size of the trimmed image
    kTpeTargetHeight,  //
    kTpeFrameWidth,    // the untrimmed frame
    kTpeFrameHeight,   //
    kTpeTexture,       // the page's TXTR index, replaced at load by its texture id
};
struct TexturePageEntry {
    uint8_t bytes[22];

    int16_t Get(TexturePageField field) const {
        int16_t value;
        std::memcpy(&value, bytes + field * 2, 2);
        return value;
    }
    void Set(TexturePageField field, int16_t value) { std::memcpy(bytes + field * 2, &value, 2); }
};
static_assert(sizeof(TexturePageEntry) == 22 && alignof(TexturePageEntry) == 1, "TPAG records are 22 packed bytes");

// One slot of the table. A slot whose loaded flag is clear is free.
struct TextureEntry {
    GPUTexture* texture = nullptr;
    int16_t width = 0, height = 0;
    float uFactor = 1.0f, vFactor = 1.0f;  // pixel position to texture coordinate
    bool loaded = false;
};

// The drawing settings the texture and primitive draws read.
struct DrawState {
    float alpha = 1.0f;            // draw_set_alpha, clamped to 0..1
    uint32_t colour = 0xFF000000;  // the colour word: draw_set_colour with the alpha byte on top
    float depth = 0.0f;            // the drawing depth (z of every vertex)
    bool cornerIds = false;        // shader_enable_corner_id
    // Anti-aliasing of vector sprites: draw_enable_swf_aa and draw_set_swf_aa_level (0..1).
    bool swfAntialias = false;
    float swfAntialiasLevel = 1.0f;
};
extern DrawState g_DrawState;

// Table operations; ids are slots, -1 for none.
int32_t GR_Texture_FindFreeSlot();
int32_t GR_Texture_CreateFromImageData(const uint8_t* blob, uint32_t size, uint32_t flag);
int32_t GR_Texture_CreateFromBlob(const uint8_t* blob, uint32_t size);
// Raw 32-bit pixels when size = width x height x 4, otherwise an encoded blob (copied).
int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* data, uint32_t size);
int32_t GR_Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alpha);
int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget, bool depth, int32_t surfaceFormat);
int32_t GR_Texture_AddExisting(GPUTexture* texture, int32_t width, int32_t height);
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
void GR_Texture_ClearTable();
void GR_Texture_FlushAll();
bool GR_Texture_Exists(int32_t id);
int32_t GR_Texture_Count();
TextureEntry* GR_Texture_Get(int32_t id);  // a loaded slot, else null
GPUTexture* GR_Texture_GetGPUTexture(int32_t id);
// A package page whose record carries a mip value: its device texture builds a mip chain when the
// stage asks for the chains of marked textures, of at most that many levels past the first.
// Nothing for a slot without a device texture.
void GR_Texture_SetPackageMips(int32_t id, uint32_t levels);
// The size of a loaded slot's GPU texture, which for raw pixels is the size rounded up to powers
// of two; false for a slot without one.
bool GR_Texture_GetGPUSize(int32_t id, int32_t& width, int32_t& height);
// texture_preload and texture_set_priority: this back end keeps every texture resident, so
// neither has anything to ask of it. Preload gives the slot's entry (null out of range).
TextureEntry* GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, float priority);
float GR_Texture_GetWidthRatio(int32_t id);
float GR_Texture_GetHeightRatio(int32_t id);
// (colour & 0xFFFFFF) | trunc(alpha x 255) << 24, the alpha clamped to 0..255.
uint32_t GR_ColourWithAlphaF(uint32_t colour, float alpha);

// Script values for page entries.
constexpr int32_t kTextureEntryHandleBase = 0x40000000;
int32_t GR_TPE_Handle(TexturePageEntry* entry);
// A page entry for a handle; null for anything that is not a registered handle.
TexturePageEntry* GR_TPE_FromHandle(int32_t handle);
// Owners of page entries made at run time call this before the entries' storage is freed or
// moved: handles to them then answer null instead of pointing at freed memory.
void GR_TPE_Forget(const TexturePageEntry* first, size_t count);

// Page-entry draws: false when the entry is null or its texture id is not a loaded slot. Angles
// in radians.
bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y);
bool GR_TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                    float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha);
// Tiles the view rectangle; in camera mode while the camera is not 2D, draws the image once.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool htiled, bool vtiled, uint32_t colour, float alpha);
// One copy of the entry's image per placed point, each in one colour (0xAABBGGRR): the trimmed
// rectangle less the origin, scaled, turned by angle (radians, from |angle| >= 0.001), around the
// point. The copies go to the batch in blocks of at most its capacity. A trimmed width or height
// of 0 draws as 1 and the entry is left as it is. False when the entry names no loaded texture.
struct GR_TPE_Copy {
    float x, y;
    uint32_t colour;
};
bool GR_TPE_DrawCopies(const TexturePageEntry* entry, float xOrigin, float yOrigin, float xScale, float yScale,
                       float angle, const GR_TPE_Copy* copies, int32_t count);
// Whole-texture draws.
bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
// The part unclipped, its corners top-left, top-right, bottom-right, bottom-left in c1..c4.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha);
// A sprite's or background's own texture tiled as its page entry would be (GR_TPE_DrawTiled): over
// the view rectangle, or once while a camera that is not 2D is active. Whatever area a caller names,
// images made at run time then cover what package images cover.
bool GR_Texture_DrawTiledInView(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale,
                                float yScale, bool htiled, bool vtiled, uint32_t colour, float alpha);
// Corners top-left, top-right, bottom-right, bottom-left with (u0, v0), (u1, v0), (u1, v1), (u0, v1).
void GR_Texture_DrawQuad(GPUTexture* texture, const float corners[8], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]);

// The EMBI chunk: named page entries of the package.
bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// The first image whose name equals (or, with substring, contains) the text; null when none.
TexturePageEntry* EmbeddedImage_Find(const char* name, bool substring);
