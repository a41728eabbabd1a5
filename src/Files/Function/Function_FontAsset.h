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
    CheckedRow<F_FontGetName, 1>("font_name"),
    CheckedRow<F_FontGetName, 1>("font_get_name"),
    CheckedRow<F_FontExists, 1>("font_exists"),
    CheckedRow<F_FontGetFontName, 1>("font_get_fontname"),
    CheckedRow<F_FontGetSize, 1>("font_get_size"),
    CheckedRow<F_FontGetBold, 1>("font_get_bold"),
    CheckedRow<F_FontGetItalic, 1>("font_get_italic"),
    CheckedRow<F_FontGetFirst, 1>("font_get_first"),
    CheckedRow<F_FontGetLast, 1>("font_get_last"),
    CheckedRow<F_FontAdd, 6>("font_add"),
    CheckedRow<F_FontAddSprite, 4>("font_add_sprite"),
    CheckedRow<F_FontAddSpriteExt, 4>("font_add_sprite_ext"),
    CheckedRow<F_FontReplaceSprite, 5>("font_replace_sprite"),
    CheckedRow<F_FontReplaceSpriteExt, 5>("font_replace_sprite_ext"),
    CheckedRow<F_FontDelete, 1>("font_delete"),
    CheckedRow<F_FontSetDynamicTextureSize, 1>("font_set_dynamic_texture_size"),
    CheckedRow<F_FontGetDynamicTextureSize, 0>("font_get_dynamic_texture_size"),
};
