// The text drawing and measuring built-ins: the graphics family's text segment, in registration
// order.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

// Declares the text handlers and ties them to script names in one compile-time table. A row joins
// a name, a handler, the number of arguments and a short signature text. The handlers read their
// arguments by fixed position without looking at a count, so a row's count has to cover the
// highest index its handler reads: F_DrawTextExt reads up to args[4] and its row says 5. The
// colour and color spellings are separate rows that share one handler.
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
    CheckedRow<F_DrawSetFont, 1>("draw_set_font", "font I"),
    CheckedRow<F_DrawSetHAlign, 1>("draw_set_halign", "alignment I"),
    CheckedRow<F_DrawSetVAlign, 1>("draw_set_valign", "alignment I"),
    CheckedRow<F_DrawText, 3>("draw_text", "x F, y F, value V"),
    CheckedRow<F_DrawTextExt, 5>("draw_text_ext", "x F, y F, value V, sep I, w I"),
    CheckedRow<F_DrawTextColour, 8>("draw_text_colour", "x F, y F, value V, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextColour, 8>("draw_text_color", "x F, y F, value V, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextExtColour, 10>("draw_text_ext_colour",
                                        "x F, y F, value V, sep I, w I, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextExtColour, 10>("draw_text_ext_color",
                                        "x F, y F, value V, sep I, w I, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextTransformed, 6>("draw_text_transformed", "x F, y F, value V, xscale F, yscale F, angle F"),
    CheckedRow<F_DrawTextExtTransformed, 8>("draw_text_ext_transformed",
                                            "x F, y F, value V, sep I, w I, xscale F, yscale F, angle F"),
    CheckedRow<F_DrawTextTransformedColour, 11>(
        "draw_text_transformed_colour",
        "x F, y F, value V, xscale F, yscale F, angle F, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextTransformedColour, 11>(
        "draw_text_transformed_color",
        "x F, y F, value V, xscale F, yscale F, angle F, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextExtTransformedColour, 13>(
        "draw_text_ext_transformed_colour",
        "x F, y F, value V, sep I, w I, xscale F, yscale F, angle F, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_DrawTextExtTransformedColour, 13>(
        "draw_text_ext_transformed_color",
        "x F, y F, value V, sep I, w I, xscale F, yscale F, angle F, c1 I, c2 I, c3 I, c4 I, alpha F"),
    CheckedRow<F_StringWidth, 1>("string_width", "text S -> real"),
    CheckedRow<F_StringHeight, 1>("string_height", "text S -> real"),
    CheckedRow<F_StringWidthExt, 3>("string_width_ext", "text S, sep I, w I -> real"),
    CheckedRow<F_StringHeightExt, 3>("string_height_ext", "text S, sep I, w I -> real"),
};
