// The text drawing and measuring built-ins: the graphics family's text segment, in registration
// order.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

BUILTIN(F_DrawSetFont);
BUILTIN(F_DrawSetHAlign);
BUILTIN(F_DrawSetVAlign);
BUILTIN(F_DrawText);
BUILTIN(F_DrawTextExt);
BUILTIN(F_DrawTextColour);
BUILTIN(F_DrawTextExtColour);
BUILTIN(F_DrawTextTransformed);
BUILTIN(F_DrawTextExtTransformed);
BUILTIN(F_DrawTextTransformedColour);
BUILTIN(F_DrawTextExtTransformedColour);
BUILTIN(F_StringWidth);
BUILTIN(F_StringHeight);
BUILTIN(F_StringWidthExt);
BUILTIN(F_StringHeightExt);

#define TEXT_ROW(name, handler, count) BuiltinRow{name, WithArgumentCount<handler, count>, count}
inline constexpr std::array<BuiltinRow, 19> kTextBuiltinRows = {
    TEXT_ROW("draw_set_font", F_DrawSetFont, 1),
    TEXT_ROW("draw_set_halign", F_DrawSetHAlign, 1),
    TEXT_ROW("draw_set_valign", F_DrawSetVAlign, 1),
    TEXT_ROW("draw_text", F_DrawText, 3),
    TEXT_ROW("draw_text_ext", F_DrawTextExt, 5),
    TEXT_ROW("draw_text_colour", F_DrawTextColour, 8),
    TEXT_ROW("draw_text_color", F_DrawTextColour, 8),
    TEXT_ROW("draw_text_ext_colour", F_DrawTextExtColour, 10),
    TEXT_ROW("draw_text_ext_color", F_DrawTextExtColour, 10),
    TEXT_ROW("draw_text_transformed", F_DrawTextTransformed, 6),
    TEXT_ROW("draw_text_ext_transformed", F_DrawTextExtTransformed, 8),
    TEXT_ROW("draw_text_transformed_colour", F_DrawTextTransformedColour, 11),
    TEXT_ROW("draw_text_transformed_color", F_DrawTextTransformedColour, 11),
    TEXT_ROW("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13),
    TEXT_ROW("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13),
    TEXT_ROW("string_width", F_StringWidth, 1),
    TEXT_ROW("string_height", F_StringHeight, 1),
    TEXT_ROW("string_width_ext", F_StringWidthExt, 3),
    TEXT_ROW("string_height_ext", F_StringHeightExt, 3),
};
#undef TEXT_ROW
