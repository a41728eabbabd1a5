// The background asset built-ins: queries, run-time backgrounds from colours, gradients, files,
// URLs, the screen and surfaces, copies, saving and texture residency.
#include <memory>

#include "Files/Background/Background.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Image/ImageDecode.h"
#include "Files/Graphics/Device.h"

namespace {

// The size and flag queries give this when the index names no background. A flag that is found
// gives 0 or 1, so a script can tell a missing asset from a flag that is off.
constexpr int32_t kNoBackground = -1;

// Gives null for an index without a background, so each caller tests the pointer before it uses
// it. The second parameter picks the argument, for built-ins that take two backgrounds.
CBackground* ArgBackground(const RValue* args, int32_t at = 0) { return Background_Get(ZVGetInt32(args, at)); }

BUILTIN(F_BackgroundName) { RValue_SetString(result, Background_GetName(ZVGetInt32(args, 0))); }
BUILTIN(F_BackgroundExists) { RValue_SetReal(result, Background_Exists(ZVGetInt32(args, 0)) ? 1.0 : 0.0); }

// The getter is a template argument, so one body serves both width and height, and each
// instantiation is a separate routine that the row table can point at.
template <int32_t (CBackground::*Get)() const>
BUILTIN(F_BackgroundGetSize) {
    const CBackground* b = ArgBackground(args);
    RValue_SetReal(result, b != nullptr ? (b->*Get)() : kNoBackground);
}
// Works like the size query, with three possible results: 1 for set, 0 for clear and -1 for no
// such background.
template <bool (CBackground::*Get)() const>
BUILTIN(F_BackgroundGetFlag) {
    const CBackground* b = ArgBackground(args);
    RValue_SetReal(result, b != nullptr ? ((b->*Get)() ? 1 : 0) : kNoBackground);
}

// If either background is missing the call does nothing: it reports no text and leaves the result
// as it was. Only the first background is changed; the second is read for its alpha.
BUILTIN(F_BackgroundSetAlphaFromBackground) {
    CBackground* b = ArgBackground(args);
    CBackground* source = ArgBackground(args, 1);
    if (b != nullptr && source != nullptr) b->SetAlphaFromBackground(*source);
}

BUILTIN(F_BackgroundCreateColour) {
    // The index was made on this line, so the lookup below is used without a null test. A lookup
    // of an index that comes from a script needs that test.
    const int32_t index = Background_AddEmpty();
    const int32_t w = ZVGetInt32(args, 0), h = ZVGetInt32(args, 1);
    Background_Get(index)->CreateFromColour(w, h, ZVGetUint32(args, 2), true);
    RValue_SetReal(result, index);
}

BUILTIN(F_BackgroundReplace) {
    const int32_t index = ZVGetInt32(args, 0);
    // When the background is missing, Resource_Require has already reported the text and put 0 in
    // the result, so returning is enough. A failed replacement also gives 0, but without this
    // text.
    if (!Resource_Require(result, Background_Exists(index), "Trying to replace non-existing background.", 0)) return;
    const char* name = ZVGetString(args, 1);
    const bool transparent = ZVGetBool(args, 2), smooth = ZVGetBool(args, 3);
    const bool replaced = Background_Replace(index, name, transparent, smooth, true);
    RValue_SetReal(result, replaced ? 1.0 : 0.0);
}

// The new background is the result whatever follows; it stays empty when nothing is grabbed or
// the call has the arguments of neither form.
BUILTIN(F_BackgroundCreateFromScreen) {
    // The rectangle takes arguments 0 to 3. With fewer, the call leaves before a background is
    // added, so no empty one stays behind and the result is untouched.
    if (argc < 4) return;
    const int32_t index = Background_AddEmpty();
    RValue_SetReal(result, index);
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1), width = ZVGetInt32(args, 2),
                  height = ZVGetInt32(args, 3);
    // The pointer owns the bitmap until the function ends, so every return below frees it.
    // CreateFromBitmap is given a reference and has to finish with it during the call.
    const std::unique_ptr<CBitmap32> image = Resource_TakeGrab(GR_D3D_GrabScreenRect(x, y, width, height));
    if (image == nullptr) return;
    CBackground* b = Background_Get(index);
    // The argument count picks the form. With six, preload is fixed to false and the last flag is
    // the opposite of remove-background: a 1 in argument 4 passes true for transparency and false
    // at the end. With seven, argument 6 gives preload and the last flag is false whatever the
    // others are. With four or five, neither branch runs.
    if (argc == 6) {
        const bool removeBackground = ZVGetInt32(args, 4) > 0;
        b->CreateFromBitmap(*image, removeBackground, ZVGetInt32(args, 5) > 0, false, !removeBackground);
    } else if (argc == 7) {
        const bool transparent = ZVGetBool(args, 4), smooth = ZVGetBool(args, 5), preload = ZVGetBool(args, 6);
        b->CreateFromBitmap(*image, transparent, smooth, preload, false);
    }
}

BUILTIN(F_BackgroundCreateFromSurface) {
    // The surface id and the rectangle fill arguments 0 to 4, one more than the screen form needs,
    // which moves the flags to 5 and 6.
    if (argc < 5) return;
    const int32_t index = Background_AddEmpty();
    RValue_SetReal(result, index);
    const int32_t id = ZVGetInt32(args, 0), x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2),
                  width = ZVGetInt32(args, 3), height = ZVGetInt32(args, 4);
    const std::unique_ptr<CBitmap32> image = Resource_TakeGrab(GR_Surface_GrabRect(id, x, y, width, height));
    // Five or six arguments are enough to grab but not to read both flags, so such a call returns
    // the id of a background that stays empty.
    if (image == nullptr || argc < 7) return;
    const bool removeBackground = ZVGetBool(args, 5), smooth = ZVGetBool(args, 6);
    // Seven arguments mean preload is on; with eight, argument 7 decides. The short form of the
    // screen built-in passes false here instead, so the two defaults must not be merged.
    const bool preload = argc == 7 ? true : ZVGetBool(args, 7);
    Background_Get(index)->CreateFromBitmap(*image, removeBackground, smooth, preload, !removeBackground);
}

BUILTIN(F_BackgroundCreateGradient) {
    if (argc < 5) return;
    const int32_t index = Background_AddEmpty();
    RValue_SetReal(result, index);
    const int32_t w = ZVGetInt32(args, 0), h = ZVGetInt32(args, 1);
    const uint32_t colour1 = ZVGetUint32(args, 2), colour2 = ZVGetUint32(args, 3);
    const int32_t kind = ZVGetInt32(args, 4);
    // Argument 5 is read only when it was given: five arguments mean preload, six let the script
    // choose.
    const bool preload = argc == 5 ? true : ZVGetBool(args, 5);
    Background_Get(index)->CreateGradient(w, h, colour1, colour2, kind, preload);
}

BUILTIN(F_BackgroundAdd) {
    const char* name = ZVGetString(args, 0);
    const bool transparent = ZVGetBool(args, 1), smooth = ZVGetBool(args, 2);
    RValue_SetReal(result, Background_Add(name, transparent, smooth, true));
}

// Reads no arguments, so its two rows name it directly, without the argument-count wrapper that
// the Row entries use. The text ends in a line break and goes to the console.
BUILTIN(F_BackgroundUnsupported) {
    OutputConsole->Output("unsupported function\n");
    RValue_SetReal(result, -1);
}

BUILTIN(F_BackgroundDelete) {
    const int32_t index = ZVGetInt32(args, 0);
    // A missing background and a failed deletion both give 0; only the missing one is reported as
    // well.
    if (Resource_Require(result, Background_Exists(index), "Trying to delete non-existing background.", 0))
        RValue_SetReal(result, Background_Delete(index) ? 1.0 : 0.0);
}
BUILTIN(F_BackgroundDuplicate) {
    const int32_t index = ZVGetInt32(args, 0);
    // The result is an index here, so a missing source is marked with -1, where delete and replace
    // use 0.
    if (Resource_Require(result, Background_Exists(index), "Trying to duplicate non-existing background.", -1))
        RValue_SetReal(result, Background_Duplicate(index));
}
BUILTIN(F_BackgroundAssign) {
    const int32_t target = ZVGetInt32(args, 0), source = ZVGetInt32(args, 1);
    // There is no separate existence test: whatever makes Background_Assign return false ends in
    // this one text. The text has no final line break, so it is raised as a non-fatal error, and
    // the result is not set.
    if (!Background_Assign(target, source)) Resource_Report("Error assigning a background.");
}

BUILTIN(F_BackgroundSave) {
    CBackground* b = ArgBackground(args);
    const char* file = ZVGetString(args, 1);
    if (b == nullptr || file == nullptr) {
        Resource_Report("Trying to save non-existing background bitmap.");
        return;
    }
    // A package background is read back from its page first.
    if (b->bitmap.empty()) b->ReadBackPageEntry();
    // The bitmap may still be empty after the read-back, so it is tested again. The size must
    // match four bytes per pixel, for instance 64 by 32 pixels needs 8192 bytes, because the
    // writer gets a bare pointer with only width and height. Widening to size_t before multiplying
    // keeps the product out of 32-bit arithmetic.
    if (b->bitmap.empty() || b->bitmap.size() != size_t(b->width) * size_t(b->height) * 4) {
        OutputConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(file, b->bitmap.data(), b->width, b->height);
}

// --- Texture residency ------------------------------------------------------------------------

// "%d" in each: the index.
constexpr const char* kPrefetchNotFound = "background_prefetch: Background id %d not found\n";
constexpr const char* kFlushNotFound = "background_flush: Background id %d not found\n";
constexpr IndexArrayTexts kPrefetchMultiTexts = {
    "background_prefetch_multi: parameter should be array of sprite indices\n",
    "background_prefetch_multi: array parameter invalid\n",
    "background_prefetch_multi: array entry %d has wrong type\n",
};
constexpr IndexArrayTexts kFlushMultiTexts = {
    "background_flush_multi: parameter should be array of sprite indices\n",
    "background_flush_multi: array parameter invalid\n",
    "background_flush_multi: array entry %d has wrong type\n",
};

// Shared by the single and the array built-ins. A background without a GPU texture is passed over
// silently, so neither caller learns whether anything was loaded or flushed.
void Residency(const CBackground& b, bool prefetch) {
    GPUTexture* texture = GR_Texture_GetGPUTexture(b.GetTexture());
    if (texture == nullptr) return;
    if (prefetch) GR_Texture_Prefetch(texture);
    else GR_Texture_FlushDevice(texture);
}

template <bool Prefetch>
BUILTIN(F_BackgroundResidency) {
    const int32_t index = ZVGetInt32(args, 0);
    const CBackground* b = Background_Get(index);
    // Set before the lookup, so an unknown index also gives 0 and differs from success only by the
    // console line.
    RValue_SetReal(result, 0);
    if (b == nullptr) {
        OutputConsole->Output(Prefetch ? kPrefetchNotFound : kFlushNotFound, index);
        return;
    }
    Residency(*b, Prefetch);
}

// The callback for Resource_ForEachIndex. It returns true even for an unknown index, so one bad
// entry does not stop the rest: with 3, 999, 5 and no background 999, a line is printed for 999
// and both 3 and 5 are handled.
bool VisitBackground(int32_t index, bool prefetch) {
    const CBackground* b = Background_Get(index);
    if (b == nullptr) {
        OutputConsole->Output(prefetch ? "background_prefetch_multi: Background id %d not found\n"
                                       : "background_flush_multi: Background id %d not found\n",
                              index);
        return true;
    }
    Residency(*b, prefetch);
    return true;
}

template <bool Prefetch>
BUILTIN(F_BackgroundResidencyMulti) {
    // Since the visitor does not end the walk early, -1 here means that the argument was not a
    // usable array.
    RValue_SetReal(result,
                   Resource_ForEachIndex(args[0], Prefetch ? kPrefetchMultiTexts : kFlushMultiTexts, VisitBackground,
                                         Prefetch));
}

constexpr auto CountedRow = Resource_CountedRow;
// Takes no format, so these rows keep the default and are registered for newer and older games
// alike.
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Row(const char* name, const char* signature) {
    return Resource_Row<Handler, Count>(name, signature);
}

// The order here is the registration order, so a row put in the middle moves all that follow. Two
// names may share a handler, as both spellings of colour do. Rows for handlers that read argc
// themselves go through CountedRow with the counts they accept.
constexpr ResourceRow kBackgroundRows[] = {
    Row<F_BackgroundName, 1>("background_name", "background I -> string"),
    Row<F_BackgroundExists, 1>("background_exists", "background I -> bool"),
    Row<F_BackgroundName, 1>("background_get_name", "background I -> string"),
    Row<F_BackgroundGetSize<&CBackground::GetWidth>, 1>("background_get_width", "background I -> real"),
    Row<F_BackgroundGetSize<&CBackground::GetHeight>, 1>("background_get_height", "background I -> real"),
    Row<F_BackgroundGetFlag<&CBackground::GetTransparent>, 1>("background_get_transparent", "background I -> real"),
    Row<F_BackgroundGetFlag<&CBackground::GetSmooth>, 1>("background_get_smooth", "background I -> real"),
    Row<F_BackgroundGetFlag<&CBackground::GetPreload>, 1>("background_get_preload", "background I -> real"),
    Row<F_BackgroundSetAlphaFromBackground, 2>("background_set_alpha_from_background", "background I, source I"),
    Row<F_BackgroundCreateColour, 3>("background_create_color", "w I, h I, colour I -> id"),
    Row<F_BackgroundCreateColour, 3>("background_create_colour", "w I, h I, colour I -> id"),
    Row<F_BackgroundReplace, 4>("background_replace", "background I, file name or address S, remove background B, smooth B -> bool"),
    CountedRow("background_create_from_screen", "x I, y I, w I, h I, remove background B, smooth B, [preload B] -> id", F_BackgroundCreateFromScreen, 6, ArgCounts({6, 7})),
    CountedRow("background_create_from_surface", "surface I, x I, y I, w I, h I, remove background B, smooth B, [preload B] -> id", F_BackgroundCreateFromSurface, 7, ArgCounts({7, 8})),
    CountedRow("background_create_gradient", "w I, h I, colour 1 I, colour 2 I, kind I, [preload B] -> id", F_BackgroundCreateGradient, 5, ArgCounts({5, 6})),
    Row<F_BackgroundAdd, 3>("background_add", "file name or address S, remove background B, smooth B -> id"),
    {{"background_add_background", "background V -> id", F_BackgroundUnsupported, 1}},
    {{"background_replace_background", "background V, source V -> id", F_BackgroundUnsupported, 2}},
    Row<F_BackgroundDelete, 1>("background_delete", "background I -> bool"),
    Row<F_BackgroundDuplicate, 1>("background_duplicate", "background I -> id"),
    Row<F_BackgroundAssign, 2>("background_assign", "destination I, source I"),
    Row<F_BackgroundSave, 2>("background_save", "background I, file name S"),
    Row<F_BackgroundResidency<true>, 1>("background_prefetch", "background I"),
    Row<F_BackgroundResidencyMulti<true>, 1>("background_prefetch_multi", "backgrounds A -> real"),
    Row<F_BackgroundResidency<false>, 1>("background_flush", "background I"),
    Row<F_BackgroundResidencyMulti<false>, 1>("background_flush_multi", "backgrounds A -> real"),
};

}  // namespace

// The span views a constant array that lives as long as the program, so the caller has nothing to
// free.
std::span<const ResourceRow> Resource_BackgroundRows() { return kBackgroundRows; }
