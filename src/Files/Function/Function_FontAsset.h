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

#define FONT_ROW(name, handler, count) BuiltinRow{name, WithArgumentCount<handler, count>, count}
inline constexpr std::array<BuiltinRow, 17> kFontAssetBuiltinRows = {
    FONT_ROW("font_name", F_FontGetName, 1),
    FONT_ROW("font_get_name", F_FontGetName, 1),
    FONT_ROW("font_exists", F_FontExists, 1),
    FONT_ROW("font_get_fontname", F_FontGetFontName, 1),
    FONT_ROW("font_get_size", F_FontGetSize, 1),
    FONT_ROW("font_get_bold", F_FontGetBold, 1),
    FONT_ROW("font_get_italic", F_FontGetItalic, 1),
    FONT_ROW("font_get_first", F_FontGetFirst, 1),
    FONT_ROW("font_get_last", F_FontGetLast, 1),
    FONT_ROW("font_add", F_FontAdd, 6),
    FONT_ROW("font_add_sprite", F_FontAddSprite, 4),
    FONT_ROW("font_add_sprite_ext", F_FontAddSpriteExt, 4),
    FONT_ROW("font_replace_sprite", F_FontReplaceSprite, 5),
    FONT_ROW("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5),
    FONT_ROW("font_delete", F_FontDelete, 1),
    FONT_ROW("font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1),
    FONT_ROW("font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0),
};
#undef FONT_ROW
