// The graphics family: the helpers other families share (result arrays, the text form of a value,
// pixel-order helpers) and the colour and drawing-state built-ins. The family's one table is
// joined in Function_Graphics.cpp from the row lists of its headers, in the family's order.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/BuiltinVariables.h"

// application_surface and font_texture_page_size, in their index order (the runner hands them to
// the built-in variable table, BuiltinVariableRuns).
std::span<const BuiltinVariableRow> Graphics_VariableRows();

// The result becomes a new array of one row of count numbers (count doubles follow); a count of 0
// or less gives one empty row.
void ReturnRealArray(RValue* result, int32_t count, ...);
// The same from count floats, each widened to a double.
void ReturnRealRow(RValue* result, const float* values, int32_t count);
// The result as a new array of one row of count elements (numbers 0), to be filled in place; null
// when memory runs out.
RValue* Graphics_ResultRow(RValue* result, int32_t count);
// As ReturnRealArray with count pairs (double, const char*): a pair with a text gives a string
// holding a copy of it, else the number.
void ReturnValueArray(RValue* result, int32_t count, ...);
// The text form of a value (strings as they are, numbers, arrays and objects in their text
// forms) in a new memory-manager block grown from capacity bytes; the caller frees it.
void Graphics_ValueToText(const RValue* value, int32_t capacity, char** out);
// A texture value argument (a number or a pointer) as a texture id or page-entry handle; values
// no 32-bit id reaches become one that names nothing, so a value is never taken as an address.
int32_t Graphics_TextureArg(RValue* args, int32_t index);
// A texture argument that may be a texture id or a texture-page entry, whose texture id is used.
int32_t Graphics_TextureIdArg(RValue* args, int32_t index);
// The current room's size, 0 x 0 without one: the area the tiled draws cover from (0, 0).
void Graphics_RoomSize(float& width, float& height);
// The frame an instance shows, floor(image_index): 0 without an instance, and the smallest 32-bit
// number for an index no 32-bit number holds (NaN, infinities), which the sprite wraps.
int32_t Graphics_CurrentFrame(const CInstance* self);
// Pixel helpers over width x height 4-byte pixels: every alpha byte 255; bytes 0 and 2 swapped.
void Graphics_ForceOpaque(uint8_t* pixels, int32_t width, int32_t height);
void Graphics_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height);

// Colours, and the drawing state every later draw reads.
#define GRAPHICS_COLOUR_STATE_ROWS(ROW)                                                                   \
    ROW("make_colour", "red I, green I, blue I -> real", F_MakeColour, 3)                                 \
    ROW("make_color", "red I, green I, blue I -> real", F_MakeColour, 3)                                  \
    ROW("make_colour_rgb", "red I, green I, blue I -> real", F_MakeColour, 3)                             \
    ROW("make_color_rgb", "red I, green I, blue I -> real", F_MakeColour, 3)                              \
    ROW("make_colour_hsv", "hue I, saturation I, value I -> real", F_MakeColourHSV, 3)                    \
    ROW("make_color_hsv", "hue I, saturation I, value I -> real", F_MakeColourHSV, 3)                     \
    ROW("colour_get_red", "colour I -> real", F_ColourGetRed, 1)                                          \
    ROW("color_get_red", "colour I -> real", F_ColourGetRed, 1)                                           \
    ROW("colour_get_green", "colour I -> real", F_ColourGetGreen, 1)                                      \
    ROW("color_get_green", "colour I -> real", F_ColourGetGreen, 1)                                       \
    ROW("colour_get_blue", "colour I -> real", F_ColourGetBlue, 1)                                        \
    ROW("color_get_blue", "colour I -> real", F_ColourGetBlue, 1)                                         \
    ROW("colour_get_hue", "colour I -> real", F_ColourGetHue, 1)                                          \
    ROW("color_get_hue", "colour I -> real", F_ColourGetHue, 1)                                           \
    ROW("colour_get_saturation", "colour I -> real", F_ColourGetSaturation, 1)                            \
    ROW("color_get_saturation", "colour I -> real", F_ColourGetSaturation, 1)                             \
    ROW("colour_get_value", "colour I -> real", F_ColourGetValue, 1)                                      \
    ROW("color_get_value", "colour I -> real", F_ColourGetValue, 1)                                       \
    ROW("merge_colour", "colour 1 I, colour 2 I, amount F -> real", F_MergeColour, 3)                     \
    ROW("merge_color", "colour 1 I, colour 2 I, amount F -> real", F_MergeColour, 3)                      \
    ROW("draw_set_colour", "colour I", F_DrawSetColour, 1)                                                \
    ROW("draw_set_color", "colour I", F_DrawSetColour, 1)                                                 \
    ROW("draw_get_colour", "-> real", F_DrawGetColour, 0)                                                 \
    ROW("draw_get_color", "-> real", F_DrawGetColour, 0)                                                  \
    ROW("draw_set_alpha", "alpha F", F_DrawSetAlpha, 1)                                                   \
    ROW("draw_get_alpha", "-> real", F_DrawGetAlpha, 0)                                                   \
    ROW("draw_set_blend_mode", "mode I", F_DrawSetBlendMode, 1)                                           \
    ROW("draw_set_blend_mode_ext", "source factor I, destination factor I", F_DrawSetBlendModeExt, 2)     \
    ROW("draw_set_colour_write_enable", "red B, green B, blue B, alpha B", F_DrawSetColourWriteEnable, 4) \
    ROW("draw_set_color_write_enable", "red B, green B, blue B, alpha B", F_DrawSetColourWriteEnable, 4)  \
    ROW("draw_set_alpha_test", "enable B", F_DrawSetAlphaTest, 1)                                         \
    ROW("draw_set_alpha_test_ref_value", "value I", F_DrawSetAlphaTestRefValue, 1)                        \
    ROW("draw_get_alpha_test", "-> bool", F_DrawGetAlphaTest, 0)                                          \
    ROW("draw_get_alpha_test_ref_value", "-> real", F_DrawGetAlphaTestRefValue, 0)                        \
    ROW("draw_set_circle_precision", "precision I", F_DrawSetCirclePrecision, 1)                          \
    ROW("draw_enable_drawevent", "enable B", F_DrawEnableDrawEvent, 1)                                    \
    ROW("shader_enable_corner_id", "enable B", F_ShaderEnableCornerId, 1)                                 \
    ROW("draw_enable_swf_aa", "enable B", F_DrawEnableSwfAA, 1)                                           \
    ROW("draw_set_swf_aa_level", "level F", F_DrawSetSwfAALevel, 1)                                       \
    ROW("draw_get_swf_aa_level", "-> real", F_DrawGetSwfAALevel, 0)

GRAPHICS_COLOUR_STATE_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kColourStateRows = std::to_array<BuiltinRow>({GRAPHICS_COLOUR_STATE_ROWS(BUILTIN_ROW_ENTRY)});
