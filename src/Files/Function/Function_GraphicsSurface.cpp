// Surface, screen-save and texture built-ins.
#include "Files/Function/Function_GraphicsSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Surface.h"
#include "Files/Room/Room.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Image/ImageDecode.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/RenderStateCache.h"

namespace {

constexpr uint32_t kNoTint = 0xFFFFFF;
constexpr int32_t kMaxSurfaceSide = 8192;
constexpr int32_t kTargetSlots = 4;
// A saved rectangle is read whole into memory first: larger ones (past 8192 x 8192) are not saved.
constexpr int64_t kMaxSavedBytes = int64_t(kMaxSurfaceSide) * kMaxSurfaceSide * 4;
constexpr char kNoSurface[] = "Trying to use non-existing surface.";

float F(RValue* args, int32_t i) { return ZVGetFloat(args, i); }
uint32_t C(RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }
void SetNumber(RValue* result, double value) { RValue_SetReal(result, value); }

void SetTextureValue(RValue* result, int32_t texture) {
    RValue_Release(result);
    *result = RValue_MakePtr(reinterpret_cast<void*>(static_cast<intptr_t>(texture)));
}


// The surface of argument i, reported when there is none.
const CSurface* SurfaceById(int32_t id) {
    const CSurface* surface = GR_Surface_Get(id);
    if (surface == nullptr) ErrorReport(kNoSurface, false);
    return surface;
}
const CSurface* SurfaceArg(RValue* args, int32_t i) { return SurfaceById(ZVGetInt32(args, i)); }

GPUTexture* SurfaceTexture(const CSurface* surface) {
    return surface != nullptr ? GR_Texture_GetGPUTexture(surface->texture) : nullptr;
}

// Writes a rectangle of a surface as a PNG file in the save area; nothing for an empty or
// oversized rectangle, an empty name or a failed read.
void SaveSurfaceRect(const CSurface* surface, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (name == nullptr || name[0] == '\0' || width <= 0 || height <= 0) return;
    if (int64_t(width) * height * 4 > kMaxSavedBytes) return;
    const std::vector<uint8_t> pixels = GR_Texture_ReadPixels(SurfaceTexture(surface), x, y, width, height);
    if (pixels.empty()) return;
    write_png_file(name, pixels.data(), width, height);
}

// The pixel word at (x, y) of a surface (alpha in bits 24..31), 0 when it cannot be read.
double SurfacePixel(RValue* args) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return 0.0;
    const int32_t x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2);
    const std::vector<uint8_t> pixel = GR_Texture_ReadPixels(SurfaceTexture(surface), x, y, 1, 1);
    if (pixel.size() < 4) return 0.0;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

// Draws a rectangle of the source into the destination at (x, y). A copy replaces what lies
// there: blending and the depth test are off for it, and the previous states come back after.
void CopySurface(RValue* args, bool part) {
    const int32_t destinationId = ZVGetInt32(args, 0), x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2),
                  sourceId = ZVGetInt32(args, 3);
    int32_t xs = 0, ys = 0, ws = 0, hs = 0;
    if (part) {
        xs = ZVGetInt32(args, 4);
        ys = ZVGetInt32(args, 5);
        ws = ZVGetInt32(args, 6);
        hs = ZVGetInt32(args, 7);
    }
    // A missing destination is reported alone: the source is not looked up.
    const CSurface* destination = SurfaceById(destinationId);
    const CSurface* source = destination != nullptr ? SurfaceById(sourceId) : nullptr;
    if (source == nullptr) return;
    if (!part) {
        ws = source->width;
        hs = source->height;
    }
    if (!GR_Surface_SetTarget(0, destination->id)) return;
    GR_Display_CopyTexturePart(SurfaceTexture(destination), x, y, SurfaceTexture(source), xs, ys, ws, hs);
    GR_Surface_ResetTarget();
}


// Reads a rectangle of the back buffer (x and y in room units) and writes it opaque as a PNG.
void SaveScreenRect(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (name == nullptr || name[0] == '\0' || width < 1 || height < 1) return;
    const int32_t roomWidth = Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : -1;
    const int32_t roomHeight = Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : -1;
    int32_t readWidth = 0, readHeight = 0;
    std::vector<uint8_t> pixels = GR_Display_ReadScreenPixels(roomWidth, roomHeight, Window_GetWidth(),
                                                            Window_GetHeight(), x, y, width, height, &readWidth,
                                                            &readHeight);
    if (pixels.empty() || readWidth < 1 || readHeight < 1) return;
    Graphics_ForceOpaque(pixels.data(), readWidth, readHeight);
    write_png_file(name, pixels.data(), readWidth, readHeight);
}

// ---------------------------------------------------------------------------------------------
// Texture values and where their images lie.

// The full-texture default, for texture ids and values without a page entry.
void DefaultUVs(RValue* result, bool short4) {
    if (short4)
        ReturnRealArray(result, 4, 0.0, 0.0, 1.0, 1.0);
    else
        ReturnRealArray(result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
}

// The UV array of a texture value: a registered page entry gives its place on its page.
void ReturnUVs(RValue* result, int32_t texture, bool short4) {
    const TexturePageEntry* entry = GR_TPE_FromHandle(texture);
    const TextureEntry* page = entry != nullptr ? GR_Texture_Get(entry->Get(kTpeTexture)) : nullptr;
    if (page == nullptr) {
        DefaultUVs(result, short4);
        return;
    }
    // Elements 0..3 in single precision, as the texel scale is kept.
    const float u = page->uFactor, v = page->vFactor;
    const float sx = entry->Get(kTpeSourceX), sy = entry->Get(kTpeSourceY);
    const double left = sx * u, top = sy * v;
    const double right = (sx + float(entry->Get(kTpeTargetWidth))) * u;
    const double bottom = (sy + float(entry->Get(kTpeTargetHeight))) * v;
    if (short4) {
        ReturnRealArray(result, 4, left, top, right, bottom);
        return;
    }
    const double frameWidth = entry->Get(kTpeFrameWidth) > 0 ? entry->Get(kTpeFrameWidth) : 1;
    const double frameHeight = entry->Get(kTpeFrameHeight) > 0 ? entry->Get(kTpeFrameHeight) : 1;
    ReturnRealArray(result, 8, left, top, right, bottom, double(entry->Get(kTpeTargetX)),
                    double(entry->Get(kTpeTargetY)), double(entry->Get(kTpeSourceWidth)) / frameWidth,
                    double(entry->Get(kTpeSourceHeight)) / frameHeight);
}

// A sprite frame's texture value: the handle of a package frame's page entry, else the texture id
// of a frame made in code (-1 when none). A run-time frame's own entry covers its whole texture,
// so the id is what texture_get_width and _height measure: the part of the texture the image fills.
int32_t FrameTexture(const CSprite* sprite, int32_t frame) {
    if (sprite->HasPackageEntries()) return GR_TPE_Handle(sprite->GetPageEntry(frame));
    return sprite->GetTexture(frame);
}

// The sprite and frame of a texture query; a negative frame is the calling instance's current one.
const CSprite* TextureSprite(CInstance* self, RValue* args, int32_t& frame) {
    frame = ZVGetInt32(args, 1);
    if (frame < 0) frame = Graphics_CurrentFrame(self);
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 0));
    if (sprite == nullptr) ErrorReport("Trying to get texture from non-existing sprite.", false);
    return sprite;
}

int32_t BackgroundTexture(const CBackground* background) {
    if (background->pageEntry != nullptr) return GR_TPE_Handle(background->pageEntry);
    return background->texture;
}

const CBackground* TextureBackground(RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    if (!Background_Exists(index)) {
        ErrorReport("Trying to get texture from non-existing background.", false);
        return nullptr;
    }
    return Background_Get(index);
}

// A package page entry by its handle; a font's own region (built-in and FreeType fonts) by its
// texture id, since the handle table keeps its entries for the whole run and a font can be deleted.
bool FontTexture(RValue* args, int32_t& texture) {
    const int32_t index = ZVGetInt32(args, 0);
    texture = -1;
    if (!Font_Exists(index)) {
        ErrorReport("trying to get texture from non-existing font", false);
        return false;
    }
    const CFontCV* font = Font_Get(index);
    texture = font->pageEntry != nullptr && font->pageEntry != &font->ownEntry ? GR_TPE_Handle(font->pageEntry)
                                                                                 : font->texture;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Surfaces.

BUILTIN(F_SurfaceCreate) {
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1);
    SetNumber(result, GR_Surface_Create(width, height, -1));
}

BUILTIN(F_SurfaceCreateExt) {
    ErrorReport("surface_create_ext() not supported", false);
    SetNumber(result, -1);
}

BUILTIN(F_SurfaceCreateSpecial) {
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1), format = ZVGetInt32(args, 2);
    SetNumber(result, GR_Surface_CreateSpecial(width, height, -1, format));
}

BUILTIN(F_SurfaceResize) {
    const int32_t id = ZVGetInt32(args, 0), width = ZVGetInt32(args, 1), height = ZVGetInt32(args, 2);
    SetNumber(result, 0);
    if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide) {
        ErrorReport("Invalid surface dimensions", false);
        return;
    }
    if (id == g_ApplicationSurface.id) {
        // The next frame makes the application surface again at this size.
        AppSurface_RequestResize(width, height);
        SetNumber(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        ErrorReport("Surface does not exist", false);
        return;
    }
    SetNumber(result, GR_Surface_Resize(id, width, height) ? 1 : 0);
}

BUILTIN(F_SurfaceFree) { GR_Surface_Free(ZVGetInt32(args, 0), false); }
BUILTIN(F_SurfaceExists) { SetNumber(result, GR_Surface_Exists(ZVGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceGetWidth) { SetNumber(result, GR_Surface_GetWidth(ZVGetInt32(args, 0))); }
BUILTIN(F_SurfaceGetHeight) { SetNumber(result, GR_Surface_GetHeight(ZVGetInt32(args, 0))); }
BUILTIN(F_SurfaceGetTexture) { SetTextureValue(result, GR_Surface_GetTexture(ZVGetInt32(args, 0))); }
BUILTIN(F_SurfaceSetTarget) { SetNumber(result, GR_Surface_SetTarget(0, ZVGetInt32(args, 0)) ? 1 : 0); }

BUILTIN(F_SurfaceSetTargetExt) {
    const int32_t slot = ZVGetInt32(args, 0), id = ZVGetInt32(args, 1);
    const bool set = slot >= 0 && slot < kTargetSlots && GR_Surface_SetTarget(slot, id);
    SetNumber(result, set ? 1 : 0);
}

BUILTIN(F_SurfaceResetTarget) { SetNumber(result, GR_Surface_ResetTarget() ? 1 : 0); }
BUILTIN(F_SurfaceGetPixelExt) { SetNumber(result, SurfacePixel(args)); }
BUILTIN(F_SurfaceGetPixel) { SetNumber(result, Number_TruncU32(SurfacePixel(args)) & 0xFFFFFFu); }

BUILTIN(F_SurfaceSave) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface != nullptr) SaveSurfaceRect(surface, ZVGetString(args, 1), 0, 0, surface->width, surface->height);
}

BUILTIN(F_SurfaceSavePart) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const char* name = ZVGetString(args, 1);
    const int32_t x = ZVGetInt32(args, 2), y = ZVGetInt32(args, 3), width = ZVGetInt32(args, 4),
                  height = ZVGetInt32(args, 5);
    SaveSurfaceRect(surface, name, x, y, width, height);
}

BUILTIN(F_SurfaceCopy) { CopySurface(args, false); }
BUILTIN(F_SurfaceCopyPart) { CopySurface(args, true); }

BUILTIN(F_DrawSurface) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const float x = F(args, 1), y = F(args, 2);
    GR_Surface_Draw(surface->id, x, y);
}

BUILTIN(F_DrawSurfaceExt) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
    const uint32_t colour = C(args, 6);
    GR_Surface_DrawExt(surface->id, x, y, xscale, yscale, angle, colour, F(args, 7));
}

BUILTIN(F_DrawSurfaceStretched) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), width = F(args, 3), height = F(args, 4);
    GR_Surface_DrawStretched(surface->id, x, y, width, height, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSurfaceStretchedExt) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), width = F(args, 3), height = F(args, 4);
    const uint32_t colour = C(args, 5);
    GR_Surface_DrawStretched(surface->id, x, y, width, height, colour, F(args, 6));
}

// The part draws leave the existence check (and its report) to the surface's own draw.
BUILTIN(F_DrawSurfacePart) {
    const int32_t id = ZVGetInt32(args, 0);
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6);
    GR_Surface_DrawPart(id, left, top, width, height, x, y, 1.0f, 1.0f, kNoTint, GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSurfacePartExt) {
    const int32_t id = ZVGetInt32(args, 0);
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8);
    const uint32_t colour = C(args, 9);
    GR_Surface_DrawPart(id, left, top, width, height, x, y, xscale, yscale, colour, F(args, 10));
}

BUILTIN(F_DrawSurfaceGeneral) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    const float left = F(args, 1), top = F(args, 2), width = F(args, 3), height = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8), angle = F(args, 9);
    const uint32_t c1 = C(args, 10), c2 = C(args, 11), c3 = C(args, 12), c4 = C(args, 13);
    GR_Surface_DrawGeneral(surface->id, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4,
                           F(args, 14));
}

BUILTIN(F_DrawSurfaceTiled) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    const float x = F(args, 1), y = F(args, 2);
    GR_Surface_DrawTiled(surface->id, x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, kNoTint,
                         GR_Draw_GetAlpha());
}

BUILTIN(F_DrawSurfaceTiledExt) {
    const CSurface* surface = SurfaceArg(args, 0);
    if (surface == nullptr) return;
    float width = 0, height = 0;
    Graphics_RoomSize(width, height);
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4);
    const uint32_t colour = C(args, 5);
    GR_Surface_DrawTiled(surface->id, x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, F(args, 6));
}

BUILTIN(F_ScreenSave) { SaveScreenRect(ZVGetString(args, 0), 0, 0, Window_GetWidth(), Window_GetHeight()); }

BUILTIN(F_ScreenSavePart) {
    const char* name = ZVGetString(args, 0);
    int32_t x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2);
    int64_t width = ZVGetInt32(args, 3), height = ZVGetInt32(args, 4);
    // Cut to the back buffer first: a rectangle starting left of or above it loses that part.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min<int64_t>(width, int64_t(Window_GetWidth()) - x);
    height = std::min<int64_t>(height, int64_t(Window_GetHeight()) - y);
    if (width < 1 || height < 1) return;
    SaveScreenRect(name, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// ---------------------------------------------------------------------------------------------
// Textures.

BUILTIN(F_SpriteGetTexture) {
    int32_t frame = 0;
    const CSprite* sprite = TextureSprite(self, args, frame);
    if (sprite == nullptr) return;
    if (sprite->kind != kSpriteKindBitmap) {
        SetNumber(result, -1);
        ErrorReport(sprite->kind == kSpriteKindVector ? "sprite_get_texture: not supported for vector sprites"
                                                      : "sprite_get_texture: not supported for skeleton based sprites",
                    false);
        return;
    }
    SetTextureValue(result, FrameTexture(sprite, frame));
}

BUILTIN(F_SpriteGetUVs) {
    int32_t frame = 0;
    const CSprite* sprite = TextureSprite(self, args, frame);
    if (sprite == nullptr) return;
    if (sprite->kind != kSpriteKindBitmap) {
        // Skeleton sprites get the vector text too: scripts match on it.
        ErrorReport("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    ReturnUVs(result, FrameTexture(sprite, frame), false);
}

BUILTIN(F_BackgroundGetTexture) {
    if (const CBackground* background = TextureBackground(args)) SetTextureValue(result, BackgroundTexture(background));
}

BUILTIN(F_BackgroundGetUVs) {
    if (const CBackground* background = TextureBackground(args))
        ReturnUVs(result, BackgroundTexture(background), false);
}

BUILTIN(F_FontGetTexture) {
    int32_t texture = -1;
    if (FontTexture(args, texture)) SetTextureValue(result, texture);
}

BUILTIN(F_FontGetUVs) {
    int32_t texture = -1;
    if (FontTexture(args, texture)) ReturnUVs(result, texture, true);
}

BUILTIN(F_TextureGetUVs) { ReturnUVs(result, Graphics_TextureArg(args, 0), false); }
BUILTIN(F_TextureExists) { SetNumber(result, GR_Texture_Exists(Graphics_TextureArg(args, 0)) ? 1 : 0); }
BUILTIN(F_TextureGetWidth) { SetNumber(result, GR_Texture_GetWidthRatio(Graphics_TextureArg(args, 0))); }
BUILTIN(F_TextureGetHeight) { SetNumber(result, GR_Texture_GetHeightRatio(Graphics_TextureArg(args, 0))); }
BUILTIN(F_TexturePreload) { GR_Texture_Preload(Graphics_TextureArg(args, 0)); }
BUILTIN(F_TextureSetPriority) {
    const int32_t texture = Graphics_TextureArg(args, 0);
    GR_Texture_SetPriority(texture, float(ZVGetInt32(args, 1)));
}
BUILTIN(F_TextureSetInterpolation) { GR_D3D_SetTextureInterpolation(ZVGetBool(args, 0)); }

BUILTIN(F_TextureSetInterpolationExt) {
    const int32_t stage = ZVGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStages) GR_D3D_SetTextureInterpolationExt(stage, ZVGetBool(args, 1));
}

BUILTIN(F_TextureSetRepeat) { GR_D3D_SetTextureRepeat(ZVGetBool(args, 0)); }

BUILTIN(F_TextureSetRepeatExt) {
    const int32_t stage = ZVGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStages) GR_D3D_SetTextureRepeatExt(stage, ZVGetBool(args, 1));
}

BUILTIN(F_TextureSetBlending) {
    (void)ZVGetBool(args, 0);
    GR_Batch_Flush();
}

BUILTIN(F_TextureGlobalScale) {
    const int32_t scale = ZVGetInt32(args, 0);
    if (scale < 1 || (scale & (scale - 1)) != 0)
        ScriptError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    ImageDecode_SetTextureScale(scale);
}
