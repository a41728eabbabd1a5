// Graphics built-ins of surfaces (render targets scripts make, draw into, draw, copy, read and
// save), the screen save, and textures: the texture values of images, where images lie on their
// pages, filtering, addressing and the global texture scale.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

#define GRAPHICS_SURFACE_ROWS(ROW)                                   \
    ROW("surface_create", F_SurfaceCreate, 2)                        \
    ROW("surface_create_ext", F_SurfaceCreateExt, 3)                 \
    ROW("surface_create_special", F_SurfaceCreateSpecial, 3)         \
    ROW("surface_resize", F_SurfaceResize, 3)                        \
    ROW("surface_free", F_SurfaceFree, 1)                            \
    ROW("surface_exists", F_SurfaceExists, 1)                        \
    ROW("surface_get_width", F_SurfaceGetWidth, 1)                   \
    ROW("surface_get_height", F_SurfaceGetHeight, 1)                 \
    ROW("surface_get_texture", F_SurfaceGetTexture, 1)               \
    ROW("surface_set_target", F_SurfaceSetTarget, 1)                 \
    ROW("surface_set_target_ext", F_SurfaceSetTargetExt, 2)          \
    ROW("surface_reset_target", F_SurfaceResetTarget, 0)             \
    ROW("surface_getpixel_ext", F_SurfaceGetPixelExt, 3)             \
    ROW("surface_getpixel", F_SurfaceGetPixel, 3)                    \
    ROW("surface_save", F_SurfaceSave, 2)                            \
    ROW("surface_save_part", F_SurfaceSavePart, 6)                   \
    ROW("surface_copy", F_SurfaceCopy, 4)                            \
    ROW("surface_copy_part", F_SurfaceCopyPart, 8)                   \
    ROW("draw_surface", F_DrawSurface, 3)                            \
    ROW("draw_surface_ext", F_DrawSurfaceExt, 8)                     \
    ROW("draw_surface_stretched", F_DrawSurfaceStretched, 5)         \
    ROW("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7)  \
    ROW("draw_surface_part", F_DrawSurfacePart, 7)                   \
    ROW("draw_surface_part_ext", F_DrawSurfacePartExt, 11)           \
    ROW("draw_surface_general", F_DrawSurfaceGeneral, 15)            \
    ROW("draw_surface_tiled", F_DrawSurfaceTiled, 3)                 \
    ROW("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7)          \
    ROW("screen_save", F_ScreenSave, 1)                              \
    ROW("screen_save_part", F_ScreenSavePart, 5)                    

#define GRAPHICS_TEXTURE_ROWS(ROW)                                         \
    ROW("sprite_get_texture", F_SpriteGetTexture, 2)                       \
    ROW("sprite_get_uvs", F_SpriteGetUVs, 2)                               \
    ROW("background_get_texture", F_BackgroundGetTexture, 1)               \
    ROW("background_get_uvs", F_BackgroundGetUVs, 1)                       \
    ROW("font_get_texture", F_FontGetTexture, 1)                           \
    ROW("font_get_uvs", F_FontGetUVs, 1)                                   \
    ROW("texture_get_uvs", F_TextureGetUVs, 1)                             \
    ROW("texture_exists", F_TextureExists, 1)                              \
    ROW("texture_get_width", F_TextureGetWidth, 1)                         \
    ROW("texture_get_height", F_TextureGetHeight, 1)                       \
    ROW("texture_preload", F_TexturePreload, 1)                            \
    ROW("texture_set_priority", F_TextureSetPriority, 2)                   \
    ROW("texture_set_interpolation", F_TextureSetInterpolation, 1)         \
    ROW("texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2)  \
    ROW("texture_set_repeat", F_TextureSetRepeat, 1)                       \
    ROW("texture_set_repeat_ext", F_TextureSetRepeatExt, 2)                \
    ROW("texture_set_blending", F_TextureSetBlending, 1)                   \
    ROW("texture_global_scale", F_TextureGlobalScale, 1)                  

GRAPHICS_SURFACE_ROWS(BUILTIN_ROW_DECLARE)
GRAPHICS_TEXTURE_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kSurfaceRows = std::to_array<BuiltinRow>({GRAPHICS_SURFACE_ROWS(BUILTIN_ROW_ENTRY)});
inline constexpr auto kTextureRows = std::to_array<BuiltinRow>({GRAPHICS_TEXTURE_ROWS(BUILTIN_ROW_ENTRY)});
