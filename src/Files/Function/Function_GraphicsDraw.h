// Graphics built-ins that draw: untextured shapes, primitive lists and pixel reads; sprite
// frames and backgrounds in every form.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// Keeps the drawing built-ins in two row lists and expands both twice: once to declare the
// handlers, once to fill a constant table of BuiltinRow entries. A row holds the script name, a
// signature string, the handler and the argument count, so a built-in is added or renamed in one
// place. The _colour and _color spellings are separate rows that share one handler, so a change to
// one belongs in its twin too. Nothing derives the count from the signature: draw_healthbar has
// four coordinates, an amount, three colours, a direction and two flags, and 4 + 1 + 3 + 1 + 2
// gives its 11.
#define GRAPHICS_SHAPE_ROWS(ROW)                                                                                       \
    ROW("draw_clear", "colour I", F_DrawClear, 1)                                                                      \
    ROW("draw_clear_alpha", "colour I, alpha F", F_DrawClearAlpha, 2)                                                  \
    ROW("draw_point", "x F, y F", F_DrawPoint, 2)                                                                      \
    ROW("draw_point_colour", "x F, y F, colour I", F_DrawPointColour, 3)                                               \
    ROW("draw_point_color", "x F, y F, colour I", F_DrawPointColour, 3)                                                \
    ROW("draw_line", "x1 F, y1 F, x2 F, y2 F", F_DrawLine, 4)                                                          \
    ROW("draw_line_colour", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I", F_DrawLineColour, 6)                     \
    ROW("draw_line_color", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I", F_DrawLineColour, 6)                      \
    ROW("draw_line_width", "x1 F, y1 F, x2 F, y2 F, width F", F_DrawLineWidth, 5)                                      \
    ROW("draw_line_width_colour", "x1 F, y1 F, x2 F, y2 F, width F, colour 1 I, colour 2 I", F_DrawLineWidthColour, 7) \
    ROW("draw_line_width_color", "x1 F, y1 F, x2 F, y2 F, width F, colour 1 I, colour 2 I", F_DrawLineWidthColour, 7)  \
    ROW("draw_rectangle", "x1 F, y1 F, x2 F, y2 F, outline B", F_DrawRectangle, 5)                                     \
    ROW("draw_rectangle_colour", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, colour 3 I, colour 4 I, outline B",  \
        F_DrawRectangleColour, 9)                                                                                      \
    ROW("draw_rectangle_color", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, colour 3 I, colour 4 I, outline B",   \
        F_DrawRectangleColour, 9)                                                                                      \
    ROW("draw_roundrect", "x1 F, y1 F, x2 F, y2 F, outline B", F_DrawRoundRect, 5)                                     \
    ROW("draw_roundrect_ext", "x1 F, y1 F, x2 F, y2 F, x radius F, y radius F, outline F", F_DrawRoundRectExt, 7)      \
    ROW("draw_roundrect_colour", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, outline B", F_DrawRoundRectColour,   \
        7)                                                                                                             \
    ROW("draw_roundrect_color", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, outline B", F_DrawRoundRectColour, 7) \
    ROW("draw_roundrect_colour_ext",                                                                                   \
        "x1 F, y1 F, x2 F, y2 F, x radius F, y radius F, colour 1 I, colour 2 I, outline B", F_DrawRoundRectColourExt, \
        9)                                                                                                             \
    ROW("draw_roundrect_color_ext",                                                                                    \
        "x1 F, y1 F, x2 F, y2 F, x radius F, y radius F, colour 1 I, colour 2 I, outline B", F_DrawRoundRectColourExt, \
        9)                                                                                                             \
    ROW("draw_triangle", "x1 F, y1 F, x2 F, y2 F, x3 F, y3 F, outline F", F_DrawTriangle, 7)                           \
    ROW("draw_triangle_colour", "x1 F, y1 F, x2 F, y2 F, x3 F, y3 F, colour 1 I, colour 2 I, colour 3 I, outline B",   \
        F_DrawTriangleColour, 10)                                                                                      \
    ROW("draw_triangle_color", "x1 F, y1 F, x2 F, y2 F, x3 F, y3 F, colour 1 I, colour 2 I, colour 3 I, outline B",    \
        F_DrawTriangleColour, 10)                                                                                      \
    ROW("draw_circle", "x F, y F, radius F, outline B", F_DrawCircle, 4)                                               \
    ROW("draw_circle_colour", "x F, y F, radius F, colour 1 I, colour 2 I, outline B", F_DrawCircleColour, 6)          \
    ROW("draw_circle_color", "x F, y F, radius F, colour 1 I, colour 2 I, outline B", F_DrawCircleColour, 6)           \
    ROW("draw_ellipse", "x1 F, y1 F, x2 F, y2 F, outline B", F_DrawEllipse, 5)                                         \
    ROW("draw_ellipse_colour", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, outline B", F_DrawEllipseColour, 7)    \
    ROW("draw_ellipse_color", "x1 F, y1 F, x2 F, y2 F, colour 1 I, colour 2 I, outline B", F_DrawEllipseColour, 7)     \
    ROW("draw_arrow", "x1 F, y1 F, x2 F, y2 F, size F", F_DrawArrow, 5)                                                \
    ROW("draw_button", "x1 F, y1 F, x2 F, y2 F, up B", F_DrawButton, 5)                                                \
    ROW("draw_healthbar",                                                                                              \
        "x1 F, y1 F, x2 F, y2 F, amount F, back colour I, minimum colour I, maximum colour I, direction I, show back " \
        "B, show border B",                                                                                            \
        F_DrawHealthbar, 11)                                                                                           \
    ROW("draw_path", "path I, x F, y F, absolute B", F_DrawPath, 4)                                                    \
    ROW("draw_primitive_begin", "kind I", F_DrawPrimitiveBegin, 1)                                                     \
    ROW("draw_primitive_begin_texture", "kind I, texture V", F_DrawPrimitiveBeginTexture, 2)                           \
    ROW("draw_primitive_end", "", F_DrawPrimitiveEnd, 0)                                                               \
    ROW("draw_vertex", "x F, y F", F_DrawVertex, 2)                                                                    \
    ROW("draw_vertex_colour", "x F, y F, colour I, alpha F", F_DrawVertexColour, 4)                                    \
    ROW("draw_vertex_color", "x F, y F, colour I, alpha F", F_DrawVertexColour, 4)                                     \
    ROW("draw_vertex_texture", "x F, y F, u F, v F", F_DrawVertexTexture, 4)                                           \
    ROW("draw_vertex_texture_colour", "x F, y F, u F, v F, colour I, alpha F", F_DrawVertexTextureColour, 6)           \
    ROW("draw_vertex_texture_color", "x F, y F, u F, v F, colour I, alpha F", F_DrawVertexTextureColour, 6)            \
    ROW("draw_getpixel", "x F, y F -> real", F_DrawGetPixel, 2)                                                        \
    ROW("draw_getpixel_ext", "x F, y F -> real", F_DrawGetPixelExt, 2)

// Background rows take no subimg, so their later arguments sit one place lower than in the sprite
// row of the same form: counting from 0, alpha is argument 15 in draw_sprite_general but 14 in
// draw_background_general. A handler body copied between the two families needs its indices
// shifted. The last row has no backslash, so a row added after it needs one put on the row above.
// A // comment between rows would swallow the rest of the list, because continued lines are joined
// before comments are removed. Commas inside the signature strings are harmless, as a quoted
// string is one macro argument.
#define GRAPHICS_SPRITE_DRAW_ROWS(ROW)                                     \
    ROW("draw_self", "", F_DrawSelf, 0)                                        \
    ROW("draw_sprite", "sprite I, subimg I, x F, y F", F_DrawSprite, 4)                                    \
    ROW("draw_sprite_ext", "sprite I, subimg I, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawSpriteExt, 9)                             \
    ROW("draw_sprite_stretched", "sprite I, subimg I, x F, y F, w F, h F", F_DrawSpriteStretched, 6)                 \
    ROW("draw_sprite_stretched_ext", "sprite I, subimg I, x F, y F, w F, h F, colour I, alpha F", F_DrawSpriteStretchedExt, 8)          \
    ROW("draw_sprite_part", "sprite I, subimg I, left F, top F, width F, height F, x F, y F", F_DrawSpritePart, 8)                           \
    ROW("draw_sprite_part_ext", "sprite I, subimg I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, colour I, alpha F", F_DrawSpritePartExt, 12)                   \
    ROW("draw_sprite_general", "sprite I, subimg I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, rot F, c1 I, c2 I, c3 I, c4 I, alpha F", F_DrawSpriteGeneral, 16)                    \
    ROW("draw_sprite_tiled", "sprite I, subimg I, x F, y F", F_DrawSpriteTiled, 4)                         \
    ROW("draw_sprite_tiled_ext", "sprite I, subimg I, x F, y F, xscale F, yscale F, colour I, alpha F", F_DrawSpriteTiledExt, 8)                  \
    ROW("draw_sprite_pos", "sprite I, subimg I, x1 F, y1 F, x2 F, y2 F, x3 F, y3 F, x4 F, y4 F, alpha F", F_DrawSpritePos, 11)                            \
    ROW("draw_background", "back I, x F, y F", F_DrawBackground, 3)                            \
    ROW("draw_background_ext", "back I, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawBackgroundExt, 8)                     \
    ROW("draw_background_stretched", "back I, x F, y F, w F, h F", F_DrawBackgroundStretched, 5)         \
    ROW("draw_background_stretched_ext", "back I, x F, y F, w F, h F, colour I, alpha F", F_DrawBackgroundStretchedExt, 7)  \
    ROW("draw_background_part", "back I, left F, top F, width F, height F, x F, y F", F_DrawBackgroundPart, 7)                   \
    ROW("draw_background_part_ext", "back I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, colour I, alpha F", F_DrawBackgroundPartExt, 11)           \
    ROW("draw_background_general", "back I, left F, top F, width F, height F, x F, y F, xscale F, yscale F, rot F, c1 I, c2 I, c3 I, c4 I, alpha F", F_DrawBackgroundGeneral, 15)            \
    ROW("draw_background_tiled", "back I, x F, y F", F_DrawBackgroundTiled, 3)                 \
    ROW("draw_background_tiled_ext", "back I, x F, y F, xscale F, yscale F, colour I, alpha F", F_DrawBackgroundTiledExt, 7)         

// These expansions must stay above the tables, since an entry can name a handler only once it is
// declared. Nothing separates the rows in the lists and no semicolon follows the calls, so the row
// macro itself has to end each declaration. A handler used by two rows, such as F_DrawPointColour,
// is declared twice; C++ accepts a repeated function declaration, but it would not accept a
// repeated body, so the row macro cannot be turned into one that defines the handlers. A row whose
// handler is defined nowhere still compiles here and shows up as a link error.
GRAPHICS_SHAPE_ROWS(BUILTIN_ROW_DECLARE)
GRAPHICS_SPRITE_DRAW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kShapeRows = std::to_array<BuiltinRow>({GRAPHICS_SHAPE_ROWS(BUILTIN_ROW_ENTRY)});
// std::to_array takes its length from the rows, so there is no size to edit when the list changes:
// the 11 sprite rows and 9 background rows give 20 entries, in list order. Being constexpr, the
// table is built at compile time, so start-up code in another source can read it without depending
// on initialisation order. Being inline, it is one object shared by the sources that include this
// header. A new row list needs both expansions: with the declarations alone its handlers would
// exist, but no table here would hold their script names.
inline constexpr auto kSpriteDrawRows = std::to_array<BuiltinRow>({GRAPHICS_SPRITE_DRAW_ROWS(BUILTIN_ROW_ENTRY)});
