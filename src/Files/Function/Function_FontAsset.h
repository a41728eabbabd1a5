// The font asset built-ins: the asset family's font segment, in registration order.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

// Script-facing wrappers for fonts: handlers that read font properties, create fonts from files or
// sprites, swap a font's contents for a sprite, delete fonts and tune the dynamic texture size.
// The handlers are declared first so that the constexpr table below can name them as template
// arguments. Each table row ties a script name to a handler, its argument count and a signature
// text, and the properties are looked up by the font id in argument 0.
BUILTIN(F_FontGetName);
BUILTIN(F_FontExists);
BUILTIN(F_FontGetFontName);
BUILTIN(F_FontGetSize);
BUILTIN(F_FontGetBold);
BUILTIN(F_FontGetItalic);
BUILTIN(F_FontGetFirst);
BUILTIN(F_FontGetLast);
BUILTIN(F_FontAdd);
BUILTIN(F_FontAddSprite);
BUILTIN(F_FontAddSpriteExt);
BUILTIN(F_FontReplaceSprite);
BUILTIN(F_FontReplaceSpriteExt);
BUILTIN(F_FontDelete);
BUILTIN(F_FontSetDynamicTextureSize);
BUILTIN(F_FontGetDynamicTextureSize);

// Seventeen rows cover sixteen handlers, because font_name and font_get_name share F_FontGetName.
// Keep the array size equal to the rows: one too small does not compile, while one too large
// compiles and leaves blank rows at the end.
inline constexpr std::array<BuiltinRow, 17> kFontAssetBuiltinRows = {
    CheckedRow<F_FontGetName, 1>("font_name", "font I -> string"),
    CheckedRow<F_FontGetName, 1>("font_get_name", "font I -> string"),
    CheckedRow<F_FontExists, 1>("font_exists", "font I -> bool"),
    CheckedRow<F_FontGetFontName, 1>("font_get_fontname", "font I -> string"),
    CheckedRow<F_FontGetSize, 1>("font_get_size", "font I -> real"),
    CheckedRow<F_FontGetBold, 1>("font_get_bold", "font I -> bool"),
    CheckedRow<F_FontGetItalic, 1>("font_get_italic", "font I -> bool"),
    CheckedRow<F_FontGetFirst, 1>("font_get_first", "font I -> real"),
    CheckedRow<F_FontGetLast, 1>("font_get_last", "font I -> real"),
    CheckedRow<F_FontAdd, 6>("font_add", "face name S, size I, bold B, italic B, first I, last I -> id"),
    CheckedRow<F_FontAddSprite, 4>("font_add_sprite", "sprite I, first I, proportional B, separation I -> id"),
    CheckedRow<F_FontAddSpriteExt, 4>("font_add_sprite_ext",
                                      "sprite I, character map S, proportional B, separation I -> id"),
    CheckedRow<F_FontReplaceSprite, 5>("font_replace_sprite",
                                       "font I, sprite I, first I, proportional B, separation I -> bool"),
    CheckedRow<F_FontReplaceSpriteExt, 5>("font_replace_sprite_ext",
                                          "font I, sprite I, character map S, proportional B, separation I -> bool"),
    CheckedRow<F_FontDelete, 1>("font_delete", "font I -> bool"),
    CheckedRow<F_FontSetDynamicTextureSize, 1>("font_set_dynamic_texture_size", "size I"),
    CheckedRow<F_FontGetDynamicTextureSize, 0>("font_get_dynamic_texture_size", "-> real"),
};
