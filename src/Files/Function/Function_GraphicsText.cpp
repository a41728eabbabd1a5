// Text drawing and measuring built-ins: arguments converted, then the text layer.
#include "Files/Function/Function_GraphicsText.h"

#include <cstring>
#include <string>

#include "Files/Font/Text.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/MemoryManager.h"

namespace {

// Script calls that set text state, draw text or measure it are turned here into calls of the
// GR_Text_ functions, with each argument read by its position. Text to draw goes through
// ValueText, which writes a value of any kind into one buffer shared by the draw calls; text to
// measure goes through StringArgument, which gives each caller its own copy. A pointer from
// ValueText lasts only until the next call of it, so a handler asks for one text and draws it
// before returning. Handlers whose script form has no separation and wrap pass -1 for both.
constexpr int32_t kTextStartBytes = 1024;

// The text form of a drawn value (a string as it is, numbers and arrays in their text forms). The
// buffer is kept between calls: draw_text runs for every line of text every frame.
char* s_text = nullptr;
// Size of s_text in bytes, handed to RValue_AppendText together with the buffer. The two are set
// as a pair: when the allocation fails the pointer is null and this is 0.
int32_t s_textCapacity = 0;

// Allocates the shared buffer on first use, writes args[index] into it and returns it. The result
// is never null, but the next call overwrites it, so a caller that needs two texts at once must
// copy the first.
const char* ValueText(const RValue* args, int32_t index) {
    if (s_text == nullptr) {
        // A failed allocation leaves s_text null, so the next call tries again instead of giving
        // up for good.
        s_text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(kTextStartBytes), true));
        s_textCapacity = s_text != nullptr ? kTextStartBytes : 0;
        // Without this return the terminator below would be written through a null pointer.
        if (s_text == nullptr) return "";
    }
    // Each call starts again at the front of the buffer, which drops the text of the call before.
    // The terminator goes in first, so a value that appends nothing reads as empty text.
    char* cursor = s_text;
    *cursor = '\0';
    RValue_AppendText(cursor, s_text, s_textCapacity, &args[index]);
    // Reads s_text again instead of returning a pointer saved before the append, so the answer
    // follows the buffer if the append replaced it, and a buffer lost there gives empty text.
    return s_text != nullptr ? s_text : "";
}

// The measuring built-ins take strings only; the reader reports any other kind (an object gives
// no text).
std::string StringArgument(const RValue* args, int32_t index) {
    const char* text = ZVGetString(args, index);
    // A std::string must not be built from a null pointer, so no text becomes empty text. The copy
    // also frees the caller from the lifetime of the argument's own characters.
    return text != nullptr ? text : "";
}

float F(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
int32_t I(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
// Colours are read as signed numbers and keep their 32 bits in the cast: -1 becomes 0xFFFFFFFF.
uint32_t C(const RValue* args, int32_t i) { return static_cast<uint32_t>(ZVGetInt32(args, i)); }

}  // namespace

BUILTIN(F_DrawSetFont) { GR_Text_SetFont(I(args, 0)); }
BUILTIN(F_DrawSetHAlign) { GR_Text_SetHAlign(I(args, 0)); }
BUILTIN(F_DrawSetVAlign) { GR_Text_SetVAlign(I(args, 0)); }

BUILTIN(F_DrawText) {
    // Arguments are converted into locals first because C++ leaves the order of evaluation inside
    // a call's argument list open. Here x is read before y, and y before the text.
    const float x = F(args, 0), y = F(args, 1);
    GR_Text_Draw(x, y, ValueText(args, 2), -1, -1);
}

BUILTIN(F_DrawTextExt) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    // The script's separation and wrap take the place of the two -1 values that draw_text passes.
    const int32_t separation = I(args, 3), wrap = I(args, 4);
    GR_Text_Draw(x, y, text, separation, wrap);
}

BUILTIN(F_DrawTextColour) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    const uint32_t c1 = C(args, 3), c2 = C(args, 4), c3 = C(args, 5), c4 = C(args, 6);
    // Alpha is the one argument still converted inside the call, so it is read after the four
    // colours whatever order the compiler picks.
    GR_Text_DrawColour(x, y, text, -1, -1, c1, c2, c3, c4, F(args, 7));
}

BUILTIN(F_DrawTextExtColour) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    const int32_t separation = I(args, 3), wrap = I(args, 4);
    // Separation and wrap sit at 3 and 4, which moves the colours from 3-6 in the plain form to
    // 5-8 here, and alpha from 7 to 9.
    const uint32_t c1 = C(args, 5), c2 = C(args, 6), c3 = C(args, 7), c4 = C(args, 8);
    GR_Text_DrawColour(x, y, text, separation, wrap, c1, c2, c3, c4, F(args, 9));
}

BUILTIN(F_DrawTextTransformed) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    // Scales and angle directly follow the text when there is no separation or wrap; in the ext
    // form below they move up by two, to 5-7.
    const float xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
    GR_Text_DrawTransformed(x, y, text, -1, -1, xscale, yscale, angle);
}

BUILTIN(F_DrawTextExtTransformed) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    const int32_t separation = I(args, 3), wrap = I(args, 4);
    const float xscale = F(args, 5), yscale = F(args, 6), angle = F(args, 7);
    GR_Text_DrawTransformed(x, y, text, separation, wrap, xscale, yscale, angle);
}

BUILTIN(F_DrawTextTransformedColour) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    const float xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
    // The colours come after the three transform numbers, so they start at 6 and alpha is argument
    // 10.
    const uint32_t c1 = C(args, 6), c2 = C(args, 7), c3 = C(args, 8), c4 = C(args, 9);
    GR_Text_DrawTransformedColour(x, y, text, -1, -1, xscale, yscale, angle, c1, c2, c3, c4, F(args, 10));
}

// The longest form: position 0-1, text 2, separation and wrap 3-4, transform 5-7, colours 8-11,
// alpha 12. That makes the 13 arguments its rows in the header's table ask for.
BUILTIN(F_DrawTextExtTransformedColour) {
    const float x = F(args, 0), y = F(args, 1);
    const char* text = ValueText(args, 2);
    const int32_t separation = I(args, 3), wrap = I(args, 4);
    const float xscale = F(args, 5), yscale = F(args, 6), angle = F(args, 7);
    const uint32_t c1 = C(args, 8), c2 = C(args, 9), c3 = C(args, 10), c4 = C(args, 11);
    GR_Text_DrawTransformedColour(x, y, text, separation, wrap, xscale, yscale, angle, c1, c2, c3, c4, F(args, 12));
}

// The temporary string lives to the end of the whole statement, so the pointer from c_str() stays
// valid while the width is measured.
BUILTIN(F_StringWidth) { RValue_SetReal(result, GR_Text_Width(StringArgument(args, 0).c_str(), -1, -1)); }
BUILTIN(F_StringHeight) { RValue_SetReal(result, GR_Text_Height(StringArgument(args, 0).c_str(), -1, -1)); }

BUILTIN(F_StringWidthExt) {
    // Held in a named string because two more arguments are read before the text is used; a
    // pointer taken from a temporary here would already dangle.
    const std::string text = StringArgument(args, 0);
    const int32_t separation = I(args, 1), wrap = I(args, 2);
    RValue_SetReal(result, GR_Text_Width(text.c_str(), separation, wrap));
}

BUILTIN(F_StringHeightExt) {
    // Same argument order as string_width_ext: text, separation, wrap. Only the measuring call
    // differs.
    const std::string text = StringArgument(args, 0);
    const int32_t separation = I(args, 1), wrap = I(args, 2);
    RValue_SetReal(result, GR_Text_Height(text.c_str(), separation, wrap));
}
