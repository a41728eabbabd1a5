// Font asset built-ins: query, add, replace and delete fonts at run time.
#include "Files/Function/Function_FontAsset.h"

#include <cstring>
#include <string>

#include "Files/Font/Font.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

int32_t I(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
std::string Text(const RValue* args, int32_t i) {
    const char* text = ZVGetString(args, i);
    return text != nullptr ? text : "";
}

// A face name has no folder and no extension: a file of that name in the save area or the game
// folder, else the font configuration places it among the system fonts. Anything else is a file of
// the save area or the game folder.
bool IsFaceName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\.") == std::string::npos;
}

}  // namespace

BUILTIN(F_FontGetName) { RValue_SetString(result, Font_GetName(I(args, 0))); }
BUILTIN(F_FontExists) { RValue_SetReal(result, Font_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_FontGetFontName) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetString(result, font != nullptr ? font->name.c_str() : "");
}
BUILTIN(F_FontGetSize) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetReal(result, font != nullptr ? font->size : 0);
}
BUILTIN(F_FontGetBold) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetReal(result, font != nullptr && font->bold ? 1 : 0);
}
BUILTIN(F_FontGetItalic) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetReal(result, font != nullptr && font->italic ? 1 : 0);
}
BUILTIN(F_FontGetFirst) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetReal(result, font != nullptr ? font->first : -1);
}
BUILTIN(F_FontGetLast) {
    const CFontCV* font = Font_Get(I(args, 0));
    RValue_SetReal(result, font != nullptr ? font->last : -1);
}

BUILTIN(F_FontAdd) {
    const std::string name = Text(args, 0);
    const int32_t size = I(args, 1);
    const bool bold = ZVGetBool(args, 2), italic = ZVGetBool(args, 3);
    const int32_t first = I(args, 4), last = I(args, 5);
    const int32_t index = IsFaceName(name) ? Font_AddFace(name.c_str(), size, bold, italic, first, last)
                                           : Font_Add(name.c_str(), size, bold, italic, first, last);
    RValue_SetReal(result, index);
}

namespace {
// Both add forms: a sprite that does not exist gives -1 and its report.
template <class Add>
void AddSpriteFont(RValue* result, int32_t sprite, Add add) {
    if (!Sprite_Exists(sprite)) {
        ErrorReport("Trying to create font from non-existing sprite.", false);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, add());
}
}  // namespace

BUILTIN(F_FontAddSprite) {
    const int32_t sprite = I(args, 0);
    AddSpriteFont(result, sprite, [&] {
        const int32_t first = I(args, 1);
        const bool proportional = ZVGetBool(args, 2);
        return Font_AddSprite(sprite, first, proportional, I(args, 3));
    });
}
BUILTIN(F_FontAddSpriteExt) {
    const int32_t sprite = I(args, 0);
    AddSpriteFont(result, sprite, [&] {
        const std::string characters = Text(args, 1);
        const bool proportional = ZVGetBool(args, 2);
        return Font_AddSpriteExt(sprite, characters.c_str(), proportional, I(args, 3));
    });
}

namespace {
// The checks both replace forms share: a bad font is reported and the call goes on; a bad sprite
// ends it with 0.
bool ReplaceSpriteAllowed(RValue* result, int32_t font, int32_t sprite) {
    RValue_SetReal(result, 0);
    if (!Font_Exists(font)) ErrorReport("Trying to replace non-existing font.", false);
    if (!Sprite_Exists(sprite)) {
        ErrorReport("Trying to replace font from non-existing sprite.", false);
        return false;
    }
    return true;
}
}  // namespace

BUILTIN(F_FontReplaceSprite) {
    const int32_t font = I(args, 0), sprite = I(args, 1);
    if (!ReplaceSpriteAllowed(result, font, sprite)) return;
    const int32_t first = I(args, 2);
    const bool proportional = ZVGetBool(args, 3);
    RValue_SetReal(result, Font_ReplaceSprite(font, sprite, first, proportional, I(args, 4)) ? 1 : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
    const int32_t font = I(args, 0), sprite = I(args, 1);
    if (!ReplaceSpriteAllowed(result, font, sprite)) return;
    const std::string characters = Text(args, 2);
    const bool proportional = ZVGetBool(args, 3);
    RValue_SetReal(result, Font_ReplaceSpriteExt(font, sprite, characters.c_str(), proportional, I(args, 4)) ? 1 : 0);
}

BUILTIN(F_FontDelete) {
    const int32_t font = I(args, 0);
    if (!Font_Exists(font)) {
        ErrorReport("Trying to delete non-existing font.", false);
        RValue_SetReal(result, 0);
        return;
    }
    RValue_SetReal(result, Font_Delete(font) ? 1 : 0);
}

BUILTIN(F_FontSetDynamicTextureSize) { Font_SetDynamicTextureSize(I(args, 0)); }
BUILTIN(F_FontGetDynamicTextureSize) { RValue_SetReal(result, Font_GetDynamicTextureSize()); }
