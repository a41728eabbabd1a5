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

inline constexpr std::array<BuiltinRow, 19> kTextBuiltinRows = {
    CheckedRow<F_DrawSetFont, 1>("draw_set_font"),
    CheckedRow<F_DrawSetHAlign, 1>("draw_set_halign"),
    CheckedRow<F_DrawSetVAlign, 1>("draw_set_valign"),
    CheckedRow<F_DrawText, 3>("draw_text"),
    CheckedRow<F_DrawTextExt, 5>("draw_text_ext"),
    CheckedRow<F_DrawTextColour, 8>("draw_text_colour"),
    CheckedRow<F_DrawTextColour, 8>("draw_text_color"),
    CheckedRow<F_DrawTextExtColour, 10>("draw_text_ext_colour"),
    CheckedRow<F_DrawTextExtColour, 10>("draw_text_ext_color"),
    CheckedRow<F_DrawTextTransformed, 6>("draw_text_transformed"),
    CheckedRow<F_DrawTextExtTransformed, 8>("draw_text_ext_transformed"),
    CheckedRow<F_DrawTextTransformedColour, 11>("draw_text_transformed_colour"),
    CheckedRow<F_DrawTextTransformedColour, 11>("draw_text_transformed_color"),
    CheckedRow<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_colour"),
    CheckedRow<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_color"),
    CheckedRow<F_StringWidth, 1>("string_width"),
    CheckedRow<F_StringHeight, 1>("string_height"),
    CheckedRow<F_StringWidthExt, 3>("string_width_ext"),
    CheckedRow<F_StringHeightExt, 3>("string_height_ext"),
};
