// The font asset built-ins: the asset family's font segment, in registration order.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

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

inline constexpr std::array<BuiltinRow, 17> kFontAssetBuiltinRows = {
    CheckedRow<F_FontGetName, 1>("font_name", "arg1 V -> string"),
    CheckedRow<F_FontGetName, 1>("font_get_name", "arg1 V -> string"),
    CheckedRow<F_FontExists, 1>("font_exists", "arg1 V"),
    CheckedRow<F_FontGetFontName, 1>("font_get_fontname", "arg1 V -> string"),
    CheckedRow<F_FontGetSize, 1>("font_get_size", "arg1 V"),
    CheckedRow<F_FontGetBold, 1>("font_get_bold", "arg1 V"),
    CheckedRow<F_FontGetItalic, 1>("font_get_italic", "arg1 V"),
    CheckedRow<F_FontGetFirst, 1>("font_get_first", "arg1 V"),
    CheckedRow<F_FontGetLast, 1>("font_get_last", "arg1 V"),
    CheckedRow<F_FontAdd, 6>("font_add", "face name S, size I, bold B, italic B, first I, last I -> real"),
    CheckedRow<F_FontAddSprite, 4>("font_add_sprite", "sprite I, first I, proportional B, separation I -> id"),
    CheckedRow<F_FontAddSpriteExt, 4>("font_add_sprite_ext", "sprite I, characters S, proportional B, separation I -> id"),
    CheckedRow<F_FontReplaceSprite, 5>("font_replace_sprite", "font I, sprite I, first I, proportional B, separation I"),
    CheckedRow<F_FontReplaceSpriteExt, 5>("font_replace_sprite_ext", "font I, sprite I, character map S, proportional B, separation I"),
    CheckedRow<F_FontDelete, 1>("font_delete", "arg1 V"),
    CheckedRow<F_FontSetDynamicTextureSize, 1>("font_set_dynamic_texture_size", "arg1 V"),
    CheckedRow<F_FontGetDynamicTextureSize, 0>("font_get_dynamic_texture_size", ""),
};
