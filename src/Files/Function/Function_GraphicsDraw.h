// Graphics built-ins that draw: untextured shapes, primitive lists and pixel reads; sprite
// frames and backgrounds in every form.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

#define GRAPHICS_SHAPE_ROWS(ROW)                                         \
    ROW("draw_clear", F_DrawClear, 1)                                    \
    ROW("draw_clear_alpha", F_DrawClearAlpha, 2)                         \
    ROW("draw_point", F_DrawPoint, 2)                                    \
    ROW("draw_point_colour", F_DrawPointColour, 3)                       \
    ROW("draw_point_color", F_DrawPointColour, 3)                        \
    ROW("draw_line", F_DrawLine, 4)                                      \
    ROW("draw_line_colour", F_DrawLineColour, 6)                         \
    ROW("draw_line_color", F_DrawLineColour, 6)                          \
    ROW("draw_line_width", F_DrawLineWidth, 5)                           \
    ROW("draw_line_width_colour", F_DrawLineWidthColour, 7)              \
    ROW("draw_line_width_color", F_DrawLineWidthColour, 7)               \
    ROW("draw_rectangle", F_DrawRectangle, 5)                            \
    ROW("draw_rectangle_colour", F_DrawRectangleColour, 9)               \
    ROW("draw_rectangle_color", F_DrawRectangleColour, 9)                \
    ROW("draw_roundrect", F_DrawRoundRect, 5)                            \
    ROW("draw_roundrect_ext", F_DrawRoundRectExt, 7)                     \
    ROW("draw_roundrect_colour", F_DrawRoundRectColour, 7)               \
    ROW("draw_roundrect_color", F_DrawRoundRectColour, 7)                \
    ROW("draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9)        \
    ROW("draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9)         \
    ROW("draw_triangle", F_DrawTriangle, 7)                              \
    ROW("draw_triangle_colour", F_DrawTriangleColour, 10)                \
    ROW("draw_triangle_color", F_DrawTriangleColour, 10)                 \
    ROW("draw_circle", F_DrawCircle, 4)                                  \
    ROW("draw_circle_colour", F_DrawCircleColour, 6)                     \
    ROW("draw_circle_color", F_DrawCircleColour, 6)                      \
    ROW("draw_ellipse", F_DrawEllipse, 5)                                \
    ROW("draw_ellipse_colour", F_DrawEllipseColour, 7)                   \
    ROW("draw_ellipse_color", F_DrawEllipseColour, 7)                    \
    ROW("draw_arrow", F_DrawArrow, 5)                                    \
    ROW("draw_button", F_DrawButton, 5)                                  \
    ROW("draw_healthbar", F_DrawHealthbar, 11)                           \
    ROW("draw_path", F_DrawPath, 4)                                      \
    ROW("draw_primitive_begin", F_DrawPrimitiveBegin, 1)                 \
    ROW("draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2)  \
    ROW("draw_primitive_end", F_DrawPrimitiveEnd, 0)                     \
    ROW("draw_vertex", F_DrawVertex, 2)                                  \
    ROW("draw_vertex_colour", F_DrawVertexColour, 4)                     \
    ROW("draw_vertex_color", F_DrawVertexColour, 4)                      \
    ROW("draw_vertex_texture", F_DrawVertexTexture, 4)                   \
    ROW("draw_vertex_texture_colour", F_DrawVertexTextureColour, 6)      \
    ROW("draw_vertex_texture_color", F_DrawVertexTextureColour, 6)       \
    ROW("draw_getpixel", F_DrawGetPixel, 2)                              \
    ROW("draw_getpixel_ext", F_DrawGetPixelExt, 2)                      

#define GRAPHICS_SPRITE_DRAW_ROWS(ROW)                                     \
    ROW("draw_self", F_DrawSelf, 0)                                        \
    ROW("draw_sprite", F_DrawSprite, 4)                                    \
    ROW("draw_sprite_ext", F_DrawSpriteExt, 9)                             \
    ROW("draw_sprite_stretched", F_DrawSpriteStretched, 6)                 \
    ROW("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8)          \
    ROW("draw_sprite_part", F_DrawSpritePart, 8)                           \
    ROW("draw_sprite_part_ext", F_DrawSpritePartExt, 12)                   \
    ROW("draw_sprite_general", F_DrawSpriteGeneral, 16)                    \
    ROW("draw_sprite_tiled", F_DrawSpriteTiled, 4)                         \
    ROW("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8)                  \
    ROW("draw_sprite_pos", F_DrawSpritePos, 11)                            \
    ROW("draw_background", F_DrawBackground, 3)                            \
    ROW("draw_background_ext", F_DrawBackgroundExt, 8)                     \
    ROW("draw_background_stretched", F_DrawBackgroundStretched, 5)         \
    ROW("draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7)  \
    ROW("draw_background_part", F_DrawBackgroundPart, 7)                   \
    ROW("draw_background_part_ext", F_DrawBackgroundPartExt, 11)           \
    ROW("draw_background_general", F_DrawBackgroundGeneral, 15)            \
    ROW("draw_background_tiled", F_DrawBackgroundTiled, 3)                 \
    ROW("draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7)         

GRAPHICS_SHAPE_ROWS(BUILTIN_ROW_DECLARE)
GRAPHICS_SPRITE_DRAW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kShapeRows = std::to_array<BuiltinRow>({GRAPHICS_SHAPE_ROWS(BUILTIN_ROW_ENTRY)});
inline constexpr auto kSpriteDrawRows = std::to_array<BuiltinRow>({GRAPHICS_SPRITE_DRAW_ROWS(BUILTIN_ROW_ENTRY)});
