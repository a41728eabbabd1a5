// Graphics built-ins of surfaces (render targets scripts make, draw into, draw, copy, read and
// save), the screen save, and textures: the texture values of images, where images lie on their
// pages, filtering, addressing and the global texture scale.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// Keeps the surface, screen-save and texture built-ins in two row lists, each expanded into
// handler declarations and a constant table. In a signature, I, F, B and S match how the handler
// reads that argument (integer, float, bool, string), and the text after -> is the result.
// Handlers read arguments by position, so reordering a signature means changing its handler too.
// Ids returned by the create rows are what the other surface rows take. For pixel bytes 16, 32,
// 48, 255, surface_getpixel_ext returns 0xFF302010 and surface_getpixel keeps only the low 24
// bits, 0x302010.
#define GRAPHICS_SURFACE_ROWS(ROW)                                                                                    \
    ROW("surface_create", "w I, h I -> id", F_SurfaceCreate, 2)                                                       \
    ROW("surface_create_ext", "name V, w V, h V -> id", F_SurfaceCreateExt, 3)                                        \
    ROW("surface_create_special", "w I, h I, format I -> id", F_SurfaceCreateSpecial, 3)                              \
    ROW("surface_resize", "id I, w I, h I -> bool", F_SurfaceResize, 3)                                               \
    ROW("surface_free", "id I", F_SurfaceFree, 1)                                                                     \
    ROW("surface_exists", "id I -> bool", F_SurfaceExists, 1)                                                         \
    ROW("surface_get_width", "id I -> real", F_SurfaceGetWidth, 1)                                                    \
    ROW("surface_get_height", "id I -> real", F_SurfaceGetHeight, 1)                                                  \
    ROW("surface_get_texture", "id I -> value", F_SurfaceGetTexture, 1)                                               \
    ROW("surface_set_target", "id I -> bool", F_SurfaceSetTarget, 1)                                                  \
    ROW("surface_set_target_ext", "slot I, id I -> bool", F_SurfaceSetTargetExt, 2)                                   \
    ROW("surface_reset_target", "-> bool", F_SurfaceResetTarget, 0)                                                   \
    ROW("surface_getpixel_ext", "id I, x I, y I -> real", F_SurfaceGetPixelExt, 3)                                    \
    ROW("surface_getpixel", "id I, x I, y I -> real", F_SurfaceGetPixel, 3)                                           \
    ROW("surface_save", "id I, file name S", F_SurfaceSave, 2)                                                        \
    ROW("surface_save_part", "id I, file name S, x I, y I, w I, h I", F_SurfaceSavePart, 6)                           \
    ROW("surface_copy", "destination I, x I, y I, source I", F_SurfaceCopy, 4)                                        \
    ROW("surface_copy_part", "destination I, x I, y I, source I, xs I, ys I, ws I, hs I", F_SurfaceCopyPart, 8)       \
    ROW("draw_surface", "id I, x F, y F", F_DrawSurface, 3)                                                           \
    ROW("draw_surface_ext", "id I, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawSurfaceExt, 8)      \
    ROW("draw_surface_stretched", "id I, x F, y F, w F, h F", F_DrawSurfaceStretched, 5)                              \
    ROW("draw_surface_stretched_ext", "id I, x F, y F, w F, h F, colour I, alpha F", F_DrawSurfaceStretchedExt, 7)    \
    ROW("draw_surface_part", "id I, left F, top F, width F, height F, x F, y F", F_DrawSurfacePart, 7)                \
    ROW("draw_surface_part_ext",                                                                                      \
        "id I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, colour I, alpha F",                    \
        F_DrawSurfacePartExt, 11)                                                                                     \
    ROW("draw_surface_general",                                                                                       \
        "id I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, rot F, c1 I, c2 I, c3 I, c4 I, alpha " \
        "F",                                                                                                          \
        F_DrawSurfaceGeneral, 15)                                                                                     \
    ROW("draw_surface_tiled", "id I, x F, y F", F_DrawSurfaceTiled, 3)                                                \
    ROW("draw_surface_tiled_ext", "id I, x F, y F, xscale F, yscale F, colour I, alpha F", F_DrawSurfaceTiledExt, 7)  \
    ROW("screen_save", "file name S", F_ScreenSave, 1)                                                                \
    ROW("screen_save_part", "file name S, x I, y I, w I, h I", F_ScreenSavePart, 5)

// Rows marked -> value hand out a texture as a pointer-typed value, not a real, and the rows
// taking texture V read it back through Graphics_TextureArg. The arrays differ in length:
// font_get_uvs gives 4 elements (left, top, right, bottom), the other UV rows 8, and a texture
// without a page entry gets 0, 0, 1, 1 as its first four. The two rows with a stage ignore one
// outside 0 to kSamplerStages - 1. texture_global_scale wants a power of two: 8 & 7 is 0, but 6 &
// 5 is 4, so 6 raises a script error.
#define GRAPHICS_TEXTURE_ROWS(ROW)                                                             \
    ROW("sprite_get_texture", "sprite I, subimg I -> value", F_SpriteGetTexture, 2)            \
    ROW("sprite_get_uvs", "sprite I, subimg I -> array", F_SpriteGetUVs, 2)                    \
    ROW("background_get_texture", "background I -> value", F_BackgroundGetTexture, 1)          \
    ROW("background_get_uvs", "background I -> array", F_BackgroundGetUVs, 1)                  \
    ROW("font_get_texture", "font I -> value", F_FontGetTexture, 1)                            \
    ROW("font_get_uvs", "font I -> array", F_FontGetUVs, 1)                                    \
    ROW("texture_get_uvs", "texture V -> array", F_TextureGetUVs, 1)                           \
    ROW("texture_exists", "texture V -> bool", F_TextureExists, 1)                             \
    ROW("texture_get_width", "texture V -> real", F_TextureGetWidth, 1)                        \
    ROW("texture_get_height", "texture V -> real", F_TextureGetHeight, 1)                      \
    ROW("texture_preload", "texture V", F_TexturePreload, 1)                                   \
    ROW("texture_set_priority", "texture V, priority I", F_TextureSetPriority, 2)              \
    ROW("texture_set_interpolation", "linear B", F_TextureSetInterpolation, 1)                 \
    ROW("texture_set_interpolation_ext", "stage I, linear B", F_TextureSetInterpolationExt, 2) \
    ROW("texture_set_repeat", "repeat B", F_TextureSetRepeat, 1)                               \
    ROW("texture_set_repeat_ext", "stage I, repeat B", F_TextureSetRepeatExt, 2)               \
    ROW("texture_set_blending", "enable B", F_TextureSetBlending, 1)                           \
    ROW("texture_global_scale", "scale I", F_TextureGlobalScale, 1)

// Has to come before the tables, whose entries name these handlers. No handler is shared between
// rows here, so one row stands for one BUILTIN definition. Renaming a handler means changing its
// row and that definition together: a mismatch compiles in this header and fails when the program
// is linked.
GRAPHICS_SURFACE_ROWS(BUILTIN_ROW_DECLARE)
GRAPHICS_TEXTURE_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kSurfaceRows = std::to_array<BuiltinRow>({GRAPHICS_SURFACE_ROWS(BUILTIN_ROW_ENTRY)});
// Holds 18 entries, apart from the 29 of kSurfaceRows, so code that walks one table does not meet
// the rows of the other. sprite_get_texture, background_get_texture and font_get_texture belong
// here, while surface_get_texture sits with the surfaces. Moving a row between the lists moves its
// entry to the other table but leaves its handler unchanged.
inline constexpr auto kTextureRows = std::to_array<BuiltinRow>({GRAPHICS_TEXTURE_ROWS(BUILTIN_ROW_ENTRY)});
