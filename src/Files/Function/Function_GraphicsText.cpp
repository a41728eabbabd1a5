// Text drawing and measuring built-ins: arguments converted, then the text layer.
#include "Files/Function/Function_GraphicsText.h"

#include <cstring>
#include <string>

#include "Files/Font/Text.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kTextStartBytes = 1024;

// The text form of a drawn value (a string as it is, numbers and arrays in their text forms). The
// buffer is kept between calls: draw_text runs for every line of text every frame.
char* s_text = nullptr;
int32_t s_textCapacity = 0;

const char* ValueText(const RValue* args, int32_t index) {
    if (s_text == nullptr) {
        s_text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(kTextStartBytes), true));
        s_textCapacity = s_text != nullptr ? kTextStartBytes : 0;
        if (s_text == nullptr) return "";
    }
    char* cursor = s_text;
    *cursor = '\0';
    RValue_AppendText(cursor, s_text, s_textCapacity, &args[index]);
    return s_text != nullptr ? s_text : "";
}

// The measuring built-ins take strings only; the reader reports any other kind (an object gives
// no text).
std::string StringArgument(const RValue* args, int32_t index) {
    const char* text = ZVGetString(args, index);
    return text != nullptr ? text : "";
}

float F(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
int32_t I(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
uint32_t C(const RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }

}  // namespace

BUILTIN(F_DrawSetFont) { GR_Text_SetFont(I(args, 0)); }
BUILTIN(F_DrawSetHAlign) { GR_Text_SetHAlign(I(args, 0)); }
BUILTIN(F_DrawSetVAlign) { GR_Text_SetVAlign(I(args, 0)); }

BUILTIN(F_DrawText) { GR_Text_Draw(F(args, 0), F(args, 1), ValueText(args, 2), -1, -1); }
BUILTIN(F_DrawTextExt) { GR_Text_Draw(F(args, 0), F(args, 1), ValueText(args, 2), I(args, 3), I(args, 4)); }

BUILTIN(F_DrawTextColour) {
    GR_Text_DrawColour(F(args, 0), F(args, 1), ValueText(args, 2), -1, -1, C(args, 3), C(args, 4), C(args, 5),
                       C(args, 6), F(args, 7));
}
BUILTIN(F_DrawTextExtColour) {
    GR_Text_DrawColour(F(args, 0), F(args, 1), ValueText(args, 2), I(args, 3), I(args, 4), C(args, 5), C(args, 6),
                       C(args, 7), C(args, 8), F(args, 9));
}

BUILTIN(F_DrawTextTransformed) {
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), ValueText(args, 2), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
BUILTIN(F_DrawTextExtTransformed) {
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), ValueText(args, 2), I(args, 3), I(args, 4), F(args, 5),
                            F(args, 6), F(args, 7));
}

BUILTIN(F_DrawTextTransformedColour) {
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), ValueText(args, 2), -1, -1, F(args, 3), F(args, 4),
                                  F(args, 5), C(args, 6), C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}
BUILTIN(F_DrawTextExtTransformedColour) {
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), ValueText(args, 2), I(args, 3), I(args, 4), F(args, 5),
                                  F(args, 6), F(args, 7), C(args, 8), C(args, 9), C(args, 10), C(args, 11),
                                  F(args, 12));
}

BUILTIN(F_StringWidth) { RValue_SetReal(result, GR_Text_Width(StringArgument(args, 0).c_str(), -1, -1)); }
BUILTIN(F_StringHeight) { RValue_SetReal(result, GR_Text_Height(StringArgument(args, 0).c_str(), -1, -1)); }
BUILTIN(F_StringWidthExt) {
    RValue_SetReal(result, GR_Text_Width(StringArgument(args, 0).c_str(), I(args, 1), I(args, 2)));
}
BUILTIN(F_StringHeightExt) {
    RValue_SetReal(result, GR_Text_Height(StringArgument(args, 0).c_str(), I(args, 1), I(args, 2)));
}
