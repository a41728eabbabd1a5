// The graphics family's registration, the shared result-array and text helpers, and the colour
// and drawing-state built-ins.
#include "Files/Function/Function_Graphics.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Files/Context/RunState.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_GraphicsDraw.h"
#include "Files/Function/Function_GraphicsSurface.h"
#include "Files/Function/Function_GraphicsText.h"
#include "Files/Function/Function_GraphicsWindow.h"
#include "Files/Function/Function_Skeleton.h"
#include "Files/Function/Function_SkeletonDraw.h"
#include "Files/Function/Function_Tile.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Room/Room.h"
#include "Files/Support/Colour.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// The family's table, in its order; the skeleton rows end it.
inline constexpr auto kGraphicRows =
    JoinRows(kColourStateRows, kShapeRows, kSpriteDrawRows, kTextBuiltinRows, kSurfaceRows, kTextureRows,
             kDisplayWindowRows, kLegacyTileBuiltinRows, kSkeletonInstanceRows, kSkeletonBoundsRows,
             kSkeletonListRows, kSkeletonDrawRows);
// A row added to or removed from a joined table fails the build here until the count is changed to
// match, so a lost or doubled row cannot slip through unseen.
static_assert(kGraphicRows.size() == 297, "the graphics family registers 297 names");

// The result as a new array of one row of count elements (numbers 0), or null when memory runs out.
RValue* ResultRow(RValue* result, int32_t count) {
    // The old value must be released before kind and arr are overwritten, or whatever it held
    // would no longer be reachable through result.
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    if (result->arr == nullptr || !RValueArray_GrowRows(result->arr, 1)) return nullptr;
    // A count of zero or less takes the same null exit as a failed allocation. By then result is
    // already of array kind, so callers that get null simply return and do not write elements.
    if (count <= 0 || !RValueArray_GrowRow(result->arr, 0, count)) return nullptr;
    return result->arr->rows[0].items;
}

void SetNumber(RValue* result, double value) { RValue_SetReal(result, value); }

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, AppSurface_Id());
    return true;
}

bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, Font_GetDynamicTextureSize());
    return true;
}

// Any number kind, an int64 one included; its low 32 bits are kept. Fonts made later take it.
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* value) {
    // The cast through uint32_t drops the high half: 4294967297 (2^32 + 1) is stored as 1.
    Font_SetDynamicTextureSize(static_cast<int32_t>(static_cast<uint32_t>(ZVGetInt64(value, 0))));
    return true;
}

// Each row is name, getter, setter. The null setter means application_surface has no write
// function here.
const BuiltinVariableRow kGraphicsVariables[] = {
    {"application_surface", GV_ApplicationSurface, nullptr},
    {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
};

}  // namespace

std::span<const BuiltinVariableRow> Graphics_VariableRows() { return kGraphicsVariables; }

// Gives other files the file-local helper. The pointer leads into the array's own storage, is good
// for indexes 0 to count - 1, and must be tested for null before use.
RValue* Graphics_ResultRow(RValue* result, int32_t count) { return ResultRow(result, count); }

void InitGraphicFunctions() { Code_AddFunctions(kGraphicRows); }

// ---------------------------------------------------------------------------------------------
// Shared helpers.

void ReturnRealArray(RValue* result, int32_t count, ...) {
    // The variable arguments are read as double, so callers must pass floating-point values: a
    // plain 0 instead of 0.0 is undefined behaviour. This early return comes before va_start, so
    // it needs no va_end.
    RValue* items = ResultRow(result, count);
    if (items == nullptr) return;
    va_list values;
    va_start(values, count);
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&items[i], va_arg(values, double));
    va_end(values);
}

void ReturnRealRow(RValue* result, const float* values, int32_t count) {
    RValue* items = ResultRow(result, count);
    if (items == nullptr) return;
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&items[i], double(values[i]));
}

// Here count is the number of elements, not of arguments: each element takes a pair, a double and
// then a const char*. Two elements therefore need four arguments after count.
void ReturnValueArray(RValue* result, int32_t count, ...) {
    RValue* items = ResultRow(result, count);
    if (items == nullptr) return;
    va_list values;
    va_start(values, count);
    for (int32_t i = 0; i < count; ++i) {
        // Both halves of the pair are read even though one goes unused; skipping either would
        // shift every later element onto the wrong argument.
        const double number = va_arg(values, double);
        const char* text = va_arg(values, const char*);
        if (text != nullptr)
            RValue_SetString(&items[i], text);
        else
            RValue_SetReal(&items[i], number);
    }
    va_end(values);
}

// Writes value as text into a new buffer and hands it over through out. The caller owns it, and
// must expect null when memory runs out. A capacity of zero or less still allocates one byte.
void Graphics_ValueToText(const RValue* value, int32_t capacity, char** out) {
    char* start = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(capacity > 0 ? capacity : 1), true));
    if (start == nullptr) capacity = 0;
    char* cursor = start;
    RValue_AppendText(cursor, start, capacity, value);
    if (start != nullptr) {
        // Shrunk to the text and its zero.
        const size_t used = std::strlen(start) + 1;
        // If this second allocation fails, the larger first buffer is returned instead; the text
        // is the same. For "abc", used is 4.
        if (char* shrunk = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(used), false))) {
            std::memcpy(shrunk, start, used);
            MemoryManager::Free(start);
            start = shrunk;
        }
    }
    *out = start;
}

int32_t Graphics_TextureArg(RValue* args, int32_t index) {
    const intptr_t value = ZVGetNumberOrPtr(args, index);
    // Out-of-range values become INT32_MAX instead of being cut to 32 bits, since 4294967296 would
    // otherwise turn into 0 and could name a real texture.
    return value < INT32_MIN || value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Accepts either a texture page entry's handle or a plain texture id: a handle that resolves gives
// the entry's texture, and anything else passes through unchanged.
int32_t Graphics_TextureIdArg(RValue* args, int32_t index) {
    const int32_t id = Graphics_TextureArg(args, index);
    const TexturePageEntry* entry = GR_TPE_FromHandle(id);
    return entry != nullptr ? entry->Get(kTpeTexture) : id;
}

// Both outputs are always written, as zero when there is no current room, so a caller that divides
// by them must check first.
void Graphics_RoomSize(float& width, float& height) {
    width = Run_CurrentRoom != nullptr ? float(Run_CurrentRoom->width) : 0.0f;
    height = Run_CurrentRoom != nullptr ? float(Run_CurrentRoom->height) : 0.0f;
}

int32_t Graphics_CurrentFrame(const CInstance* self) {
    // Flooring before truncation matters below zero: -0.5 gives -1, where truncation alone would
    // give 0. An index of 2.7 gives 2.
    return self != nullptr ? Number_Trunc32(std::floor(double(self->i_imageindex))) : 0;
}

// Expects four bytes per pixel with alpha last and rows packed without padding, because the pixels
// are walked as one run.
void Graphics_ForceOpaque(uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Multiplied as size_t, since a large width times height could overflow int32_t.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 0xFF;
}

// Swaps bytes 0 and 2 of each four-byte pixel and leaves green and alpha alone, so a second call
// restores the original order.
void Graphics_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// ---------------------------------------------------------------------------------------------
// Colours. The split built-ins work on the signed 32-bit value with truncating division and
// remainder, so negative colours give negative parts (colour_get_red(-1) is -1): games see this.

BUILTIN(F_MakeColour) {
    // Unsigned arithmetic makes the wrap well defined, where signed overflow would not be. For
    // (255, 128, 0) the sum is 128 * 256 + 255 = 33023; a blue of 32768 gives -2147483648.
    const uint32_t r = static_cast<uint32_t>(ZVGetInt32(args, 0));
    const uint32_t g = static_cast<uint32_t>(ZVGetInt32(args, 1));
    const uint32_t b = static_cast<uint32_t>(ZVGetInt32(args, 2));
    // No component is masked: make_colour(256, 0, 0) is 256. Wrapping as 32-bit signed.
    SetNumber(result, static_cast<int32_t>((b * 256u + g) * 256u + r));
}

BUILTIN(F_MakeColourHSV) {
    // Unlike F_MakeColour, each component wraps to a byte: 256 becomes 0 and -1 becomes 255.
    const auto hue = static_cast<uint8_t>(ZVGetInt32(args, 0)), saturation = static_cast<uint8_t>(ZVGetInt32(args, 1)),
               value = static_cast<uint8_t>(ZVGetInt32(args, 2));
    const ColourHSV hsv = Colour_MakeHSV(hue, saturation, value);
    SetNumber(result, Colour_FromHSV(hsv));
}

BUILTIN(F_ColourGetRed) { SetNumber(result, ZVGetInt32(args, 0) % 256); }
// For 33023 this is 128. For -1 the division truncates to 0, so green and blue are 0 while red is
// -1.
BUILTIN(F_ColourGetGreen) { SetNumber(result, (ZVGetInt32(args, 0) / 256) % 256); }
// The remainder drops anything above the low 24 bits: 16777216 / 65536 is 256, which gives 0.
BUILTIN(F_ColourGetBlue) { SetNumber(result, (ZVGetInt32(args, 0) / 65536) % 256); }
BUILTIN(F_ColourGetHue) { SetNumber(result, Colour_ToHSV(ZVGetInt32(args, 0)).h); }
BUILTIN(F_ColourGetSaturation) { SetNumber(result, Colour_ToHSV(ZVGetInt32(args, 0)).s); }
BUILTIN(F_ColourGetValue) { SetNumber(result, Colour_ToHSV(ZVGetInt32(args, 0)).v); }

BUILTIN(F_MergeColour) {
    const int32_t a = ZVGetInt32(args, 0), b = ZVGetInt32(args, 1);
    SetNumber(result, Colour_Merge(a, b, ZVGetFloat(args, 2)));
}

// ---------------------------------------------------------------------------------------------
// Drawing state.

BUILTIN(F_DrawSetColour) { GR_Draw_SetColour(static_cast<uint32_t>(ZVGetInt32(args, 0))); }
// The setter passes on all 32 bits, but the mask keeps the result within 0 to 16777215, never
// negative.
BUILTIN(F_DrawGetColour) { SetNumber(result, GR_Draw_GetColour() & 0xFFFFFFu); }
BUILTIN(F_DrawSetAlpha) { GR_Draw_SetAlpha(ZVGetFloat(args, 0)); }
BUILTIN(F_DrawGetAlpha) { SetNumber(result, GR_Draw_GetAlpha()); }
BUILTIN(F_DrawSetBlendMode) { GR_D3D_SetBlendMode(ZVGetInt32(args, 0)); }

BUILTIN(F_DrawSetBlendModeExt) {
    // Reading into locals fixes the conversion order; the arguments of a single call may be
    // evaluated in any order.
    const int32_t source = ZVGetInt32(args, 0), destination = ZVGetInt32(args, 1);
    GR_D3D_SetBlendModeExt(source, destination);
}

BUILTIN(F_DrawSetColourWriteEnable) {
    const bool red = ZVGetBool(args, 0), green = ZVGetBool(args, 1), blue = ZVGetBool(args, 2),
               alpha = ZVGetBool(args, 3);
    GR_D3D_SetColourWriteEnable(red, green, blue, alpha);
}

BUILTIN(F_DrawSetAlphaTest) { GR_D3D_SetAlphaTest(ZVGetBool(args, 0)); }
BUILTIN(F_DrawSetAlphaTestRefValue) { GR_D3D_SetAlphaTestRef(ZVGetInt32(args, 0)); }
BUILTIN(F_DrawGetAlphaTest) { SetNumber(result, GR_D3D_GetAlphaTest() ? 1.0 : 0.0); }
// The unsigned cast means a negative reference reads back as a large positive number, -1 as
// 4294967295.
BUILTIN(F_DrawGetAlphaTestRefValue) { SetNumber(result, static_cast<uint32_t>(GR_D3D_GetAlphaTestRef())); }
BUILTIN(F_DrawSetCirclePrecision) { GR_Draw_SetCirclePrecision(ZVGetInt32(args, 0)); }
// This and the next two built-ins only store a flag; they leave result untouched and draw nothing
// themselves.
BUILTIN(F_DrawEnableDrawEvent) { g_RunScalars.drawingOn = ZVGetBool(args, 0); }
BUILTIN(F_ShaderEnableCornerId) { g_DrawState.cornerIds = ZVGetBool(args, 0); }
BUILTIN(F_DrawEnableSwfAA) { g_DrawState.swfAntialias = ZVGetBool(args, 0); }

// Clamps to 0 through 1 before storing, so 1.5 becomes 1 and -0.2 becomes 0.
BUILTIN(F_DrawSetSwfAALevel) {
    const float level = ZVGetFloat(args, 0);
    // NaN counts as below the range.
    g_DrawState.swfAntialiasLevel = level > 1.0f ? 1.0f : level >= 0.0f ? level : 0.0f;
}

// The level is held as a float, so a script that set 0.1 reads back about 0.100000001.
BUILTIN(F_DrawGetSwfAALevel) { SetNumber(result, g_DrawState.swfAntialiasLevel); }
