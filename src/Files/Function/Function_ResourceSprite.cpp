// The sprite asset built-ins: queries, settings, run-time sprites from files, URLs, the screen and
// surfaces, copies, merges, saving and texture residency.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Object/Commands.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Image/ImageDecode.h"

namespace {

using enum RowFormat;

// Marks a missing sprite in the queries and also in the results of replace, delete and duplicate.
constexpr int32_t kNoSprite = -1;

// For built-ins that only read. Null means no such sprite, and callers test for it.
const CSprite* ArgSprite(const RValue* args, int32_t at = 0) { return Sprite_Get(ZVGetInt32(args, at)); }
// For built-ins that write to the sprite. Keeping this lookup apart from the const one lets the
// compiler reject a change made through a query.
CSprite* ArgSpriteForChange(const RValue* args, int32_t at = 0) { return Sprite_GetMutable(ZVGetInt32(args, at)); }

// --- Queries and settings ---------------------------------------------------------------------

template <int32_t CSprite::*Field>
BUILTIN(F_SpriteGetInt) {
    // The field is a template argument, so one body serves size, origin, box and frame count. A
    // stored value of -1, such as an x origin of -1, cannot be told from a missing sprite.
    const CSprite* sprite = ArgSprite(args);
    RValue_SetReal(result, sprite != nullptr ? sprite->*Field : kNoSprite);
}
template <bool CSprite::*Field>
BUILTIN(F_SpriteGetFlag) {
    const CSprite* sprite = ArgSprite(args);
    // Gives 1 or 0 for the flag and -1 for a missing sprite.
    RValue_SetReal(result, sprite != nullptr ? (sprite->*Field ? 1 : 0) : kNoSprite);
}
BUILTIN(F_SpriteExists) { RValue_SetReal(result, Sprite_Exists(ZVGetInt32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_SpriteName) { RValue_SetString(result, Sprite_GetName(ZVGetInt32(args, 0))); }

void NotFound(int32_t index) { OutputConsole->Output("Sprite id %d not found\n", index); }

// This function and the next exist to be template arguments below. Both return double, so one
// handler can serve two fields that are set from different number types.
double PlaybackSpeed(const CSprite& s) { return s.playbackSpeed; }
double PlaybackSpeedType(const CSprite& s) { return s.playbackSpeedType; }
template <double (*Get)(const CSprite&)>
BUILTIN(F_SpriteGetSpeedField) {
    const int32_t index = ZVGetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    // Unlike the plain field queries, the speed queries also print a console line before they give
    // -1.
    if (sprite == nullptr) NotFound(index);
    RValue_SetReal(result, sprite != nullptr ? Get(*sprite) : kNoSprite);
}
BUILTIN(F_SpriteSetSpeed) {
    const int32_t index = ZVGetInt32(args, 0);
    CSprite* sprite = Sprite_GetMutable(index);
    // Leaves before arguments 1 and 2 are read. The result is not set on either path, and the
    // change is not passed to Command_SpriteChanged as changes of origin, box or pixels are.
    if (sprite == nullptr) {
        NotFound(index);
        return;
    }
    sprite->playbackSpeed = ZVGetFloat(args, 1);
    sprite->playbackSpeedType = ZVGetInt32(args, 2);
}

// sprite_get_tpe and the cache sizes: the texture pages are not the script's to see or size.
BUILTIN(F_SpriteNoEffect) {}

BUILTIN(F_SpriteSetOffset) {
    const int32_t index = ZVGetInt32(args, 0);
    CSprite* sprite = Sprite_GetMutable(index);
    if (sprite == nullptr) return;
    sprite->xOrigin = ZVGetInt32(args, 1);
    sprite->yOrigin = ZVGetInt32(args, 2);
    // Runs after both origin fields are written so that the radius is worked out from the new
    // origin, and before the change is announced so that the sprite is complete by then.
    sprite->ComputeCullRadius();
    Command_SpriteChanged(index);
}
BUILTIN(F_SpriteSetBboxMode) {
    const int32_t index = ZVGetInt32(args, 0);
    CSprite* sprite = Sprite_GetMutable(index);
    if (sprite == nullptr) return;
    // The box follows from the mode inside the sprite, so the announcement has to wait until this
    // call is done.
    sprite->SetBoundingBoxMode(ZVGetInt32(args, 1));
    Command_SpriteChanged(index);
}
BUILTIN(F_SpriteSetBbox) {
    const int32_t index = ZVGetInt32(args, 0);
    CSprite* sprite = Sprite_GetMutable(index);
    if (sprite == nullptr) return;
    const int32_t left = ZVGetInt32(args, 1), top = ZVGetInt32(args, 2), right = ZVGetInt32(args, 3),
                  bottom = ZVGetInt32(args, 4);
    // The sides go in the order left, top, right, bottom, not as a corner with a width and a
    // height.
    sprite->SetBoundingBox(left, top, right, bottom);
    Command_SpriteChanged(index);
}
BUILTIN(F_SpriteSetPrecise) {
    const int32_t index = ZVGetInt32(args, 0);
    // The argument is read as an integer and counts as true when it is above zero, so -1 means
    // false.
    const bool precise = ZVGetInt32(args, 1) > 0;
    CSprite* sprite = Sprite_GetMutable(index);
    if (sprite == nullptr) return;
    // Only switching precise on is refused, and only for a vector sprite without masks. Switching
    // it off goes through for any kind of sprite.
    if (precise && sprite->kind == kSpriteKindVector && !sprite->HasVectorMasks()) {
        Resource_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks "
                        "generated");
        return;
    }
    sprite->SetPrecise(precise);
    Command_SpriteChanged(index);
}
BUILTIN(F_SpriteCollisionMask) {
    const int32_t index = ZVGetInt32(args, 0);
    CSprite* sprite = Sprite_GetMutable(index);
    // A sprite without frames has nothing to build masks from and is passed over silently; a
    // vector sprite gets a text instead.
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // The field is written directly, before CollisionMask runs, so the mask code already finds the
    // sprite marked precise.
    sprite->precise = true;
    const bool separate = ZVGetInt32(args, 1) > 0;
    const int32_t mode = ZVGetInt32(args, 2), left = ZVGetInt32(args, 3), top = ZVGetInt32(args, 4),
                  right = ZVGetInt32(args, 5), bottom = ZVGetInt32(args, 6), kind = ZVGetInt32(args, 7),
                  tolerance = ZVGetInt32(args, 8);
    // The four sides are passed on whatever the mode is; how they and the mode combine is decided
    // inside the sprite.
    sprite->CollisionMask(separate, mode, left, top, right, bottom, kind, tolerance);
    Command_SpriteChanged(index);
}
BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* sprite = ArgSpriteForChange(args);
    const CSprite* source = ArgSprite(args, 1);
    // A missing sprite ends the call silently, while an unsuitable kind is reported. The sprite to
    // change is tested first, so with two vector sprites only its text appears.
    if (sprite == nullptr || source == nullptr) return;
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                        "vector sprite");
        return;
    }
    if (source->kind == kSpriteKindVector) {
        Resource_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
        return;
    }
    sprite->SetAlphaFromSprite(*source);
    // Only the sprite in argument 0 is announced, since the source was just read.
    Command_SpriteChanged(ZVGetInt32(args, 0));
}

// --- Run-time sprites -------------------------------------------------------------------------

// The file, frame count, flags and origin of sprite_add and sprite_replace from argument first on:
// the older form gives all four flags, the newer one only remove-background and smooth, the other
// two taking newerFixed.
struct SpriteFile {
    const char* file;
    int32_t frames;
    // In the newer form precise and preload do not come from the script but from the caller of
    // ReadSpriteFile.
    bool precise, removeBackground, smooth, preload;
    int32_t x, y;
};

// With first at 0, the older form reads file 0, frames 1, the four flags 2 to 5, and the origin 6
// and 7. The newer form reads file 0, frames 1, the two flags 2 and 3, and the origin 4 and 5.
SpriteFile ReadSpriteFile(const RValue* args, int32_t first, bool newer, bool newerFixed) {
    const auto flag = [args](int32_t index) { return ZVGetInt32(args, index) > 0; };
    SpriteFile f;
    f.file = ZVGetString(args, first);
    f.frames = ZVGetInt32(args, first + 1);
    int32_t next = first + 2;
    // The position moves on only when a flag is really read, which keeps the later arguments
    // aligned in both forms. The lines down to the origin therefore depend on their order.
    f.precise = newer ? newerFixed : flag(next++);
    f.removeBackground = flag(next++);
    f.smooth = flag(next++);
    f.preload = newer ? newerFixed : flag(next++);
    f.x = ZVGetInt32(args, next++);
    f.y = ZVGetInt32(args, next);
    return f;
}

BUILTIN(F_SpriteAdd) {
    // Six arguments: the newer form; otherwise the older eight.
    if (argc != 6 && argc < 8) return;
    // Seven arguments were turned away above because the older form reads up to argument 7. In the
    // newer form, precise and preload are both false here, whereas sprite_replace sets both to
    // true.
    const SpriteFile f = ReadSpriteFile(args, 0, argc == 6, false);
    const int32_t index = Sprite_Add(f.file, f.frames, f.precise, f.removeBackground, f.smooth, f.preload, f.x, f.y);
    // A freed index taken again names another sprite for an instance that still shows it.
    Command_SpriteChanged(index);
    RValue_SetReal(result, index);
}

BUILTIN(F_SpriteReplace) {
    // Set first so that a wrong argument count and a missing sprite both give -1. A replacement
    // that was tried gives 1 or 0.
    RValue_SetReal(result, kNoSprite);
    // The counts are exact. Argument 0 is the sprite, so everything sprite_add reads sits one
    // place later and the older form ends at argument 8.
    if (argc != 7 && argc != 9) return;
    const int32_t index = ZVGetInt32(args, 0);
    if (!Sprite_Exists(index)) return;
    // Seven arguments: the newer form; otherwise the older nine.
    const SpriteFile f = ReadSpriteFile(args, 1, argc == 7, true);
    const bool replaced =
        Sprite_Replace(index, f.file, f.frames, f.precise, f.removeBackground, f.smooth, f.preload, f.x, f.y);
    // Announced even when the replacement failed, so the call does not depend on what state a
    // failure leaves the sprite in.
    Command_SpriteChanged(index);
    RValue_SetReal(result, replaced ? 1.0 : 0.0);
}

// Reads its rectangle from the start of the array it is given, so a caller with a leading sprite
// index must pass the address of the next argument. It matches the grab parameter of CreateFrom
// and AddFrom.
std::unique_ptr<CBitmap32> GrabScreen(const RValue* args) {
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1), width = ZVGetInt32(args, 2),
                  height = ZVGetInt32(args, 3);
    return Resource_TakeGrab(GR_D3D_GrabScreenRect(x, y, width, height));
}
// As the screen grab, but the surface id comes first, so it uses five arguments instead of four.
std::unique_ptr<CBitmap32> GrabSurface(const RValue* args) {
    const int32_t id = ZVGetInt32(args, 0), x = ZVGetInt32(args, 1), y = ZVGetInt32(args, 2),
                  width = ZVGetInt32(args, 3), height = ZVGetInt32(args, 4);
    return Resource_TakeGrab(GR_Surface_GrabRect(id, x, y, width, height));
}

// The flags of the creating forms after the rectangle: the newer form (registered count) or the
// older one with precise and preload given.
struct CreateFlags {
    bool precise, transparent, smooth, preload;
    int32_t x, y;
    // In the newer form this is the opposite of transparent; in the older form the caller fixes
    // it, so both can be true together.
    bool keepAlpha;
};

// first: the index of the first flag argument. newer: the registered count was given.
CreateFlags ReadCreateFlags(const RValue* args, int32_t first, bool newer, bool preloadNewer, bool keepAlphaOlder) {
    if (newer) {
        // The newer form gives four values: remove-background, smooth and the origin. Precise is
        // fixed to true, and alpha is kept exactly when the background is not removed.
        const bool removeBackground = ZVGetInt32(args, first) > 0;
        return {true, removeBackground, ZVGetInt32(args, first + 1) > 0, preloadNewer,
                ZVGetInt32(args, first + 2), ZVGetInt32(args, first + 3), !removeBackground};
    }
    // The older form gives six values, precise first and preload fourth, which moves the origin to
    // first + 4 and first + 5.
    return {ZVGetInt32(args, first) > 0, ZVGetInt32(args, first + 1) > 0, ZVGetInt32(args, first + 2) > 0,
            ZVGetInt32(args, first + 3) > 0, ZVGetInt32(args, first + 4), ZVGetInt32(args, first + 5),
            keepAlphaOlder};
}

// The new sprite is the result whatever follows; it stays empty when nothing is grabbed, or when
// the call has the arguments of neither form (first: the flags' place; newer: the registered
// count).
void CreateFrom(RValue* result, int32_t argc, const RValue* args, std::unique_ptr<CBitmap32> (*grab)(const RValue*),
                int32_t first, int32_t newer, bool preloadNewer, bool keepAlphaOlder) {
    // The grab reads the arguments before first, so with fewer the call leaves before a sprite is
    // added, and the result stays untouched.
    if (argc < first) return;
    const int32_t index = Sprite_AddEmpty();
    RValue_SetReal(result, index);
    const std::unique_ptr<CBitmap32> image = grab(args);
    // The older form needs six values after the rectangle. For the screen, first is 4 and newer is
    // 8, so 8 arguments, or 10 and more, fill the sprite, while 9 leaves it empty.
    if (image == nullptr || (argc != newer && argc < first + 6)) return;
    const CreateFlags flags = ReadCreateFlags(args, first, argc == newer, preloadNewer, keepAlphaOlder);
    // The sprite was added above, so the lookup is used without a null test. The bitmap still
    // belongs to the pointer here and is freed on return.
    Sprite_GetMutable(index)->CreateFromBitmap(*image, flags.precise, flags.transparent, flags.smooth,
                                                 flags.preload, flags.x, flags.y, flags.keepAlpha);
    Command_SpriteChanged(index);
}

// The rectangle takes four arguments, so the flags start at 4. The newer form has eight arguments
// and preloads; the older one does not keep the alpha.
BUILTIN(F_SpriteCreateFromScreen) { CreateFrom(result, argc, args, GrabScreen, 4, 8, true, false); }
// The surface id moves everything on by one. The two fixed flags are the reverse of the screen
// form: the newer form does not preload, and the older one keeps the alpha.
BUILTIN(F_SpriteCreateFromSurface) { CreateFrom(result, argc, args, GrabSurface, 5, 9, false, true); }

// Here first is the place of remove-background in the full argument list. For the screen that is
// 5, after the sprite and four rectangle values; for a surface it is 6, because the id comes in
// between.
void AddFrom(const RValue* args, int32_t first, std::unique_ptr<CBitmap32> (*grab)(const RValue*), const char* vectorText) {
    CSprite* sprite = ArgSpriteForChange(args);
    if (sprite == nullptr) return;
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report(vectorText);
        return;
    }
    // Skips the sprite index, since the grab functions count from the start of their array.
    // Grabbing comes after the sprite tests, so a refused call grabs nothing.
    const std::unique_ptr<CBitmap32> image = grab(args + 1);
    if (image == nullptr) return;
    const bool removeBackground = ZVGetInt32(args, first) > 0;
    // The last flag is the opposite of remove-background, as in the newer creating forms.
    sprite->AddFrameFromBitmap(*image, removeBackground, ZVGetInt32(args, first + 1) > 0, !removeBackground);
    Command_SpriteChanged(ZVGetInt32(args, 0));
}
BUILTIN(F_SpriteAddFromScreen) { AddFrom(args, 5, GrabScreen, "sprite_add_from_screen: not supported with vector sprites"); }
BUILTIN(F_SpriteAddFromSurface) {
    AddFrom(args, 6, GrabSurface, "sprite_add_from_surface: not supported with vector sprites");
}

// Needs none of its arguments, so its rows name it without the argument-count wrapper.
BUILTIN(F_SpriteUnsupported) {
    OutputConsole->Output("unsupported function\n");
    RValue_SetReal(result, -1);
}

// --- Copies, merges, saving -------------------------------------------------------------------

BUILTIN(F_SpriteDelete) {
    const int32_t index = ZVGetInt32(args, 0);
    // A missing sprite gives -1, a failed deletion 0 and a successful one 1. The background
    // built-in gives 0 for both kinds of failure.
    if (!Sprite_Exists(index)) {
        RValue_SetReal(result, kNoSprite);
        return;
    }
    const bool deleted = Sprite_Delete(index);
    // Comes after the deletion and whatever its outcome, so those told look at the index as it now
    // stands.
    Command_SpriteChanged(index);
    RValue_SetReal(result, deleted ? 1.0 : 0.0);
}
BUILTIN(F_SpriteDuplicate) {
    const CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr) {
        RValue_SetReal(result, kNoSprite);
        return;
    }
    // Vector and skeleton sprites are reported and leave the result as it was; only a missing
    // sprite sets -1.
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (sprite->kind == kSpriteKindSkeleton) {
        Resource_Report("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    const int32_t copy = Sprite_Duplicate(ZVGetInt32(args, 0));
    // The new index is announced, not the source's: it may have belonged to a deleted sprite that
    // an instance still shows.
    Command_SpriteChanged(copy);
    RValue_SetReal(result, copy);
}

// The texts of sprite_assign and sprite_merge, in the order the kinds are checked.
struct PairTexts {
    const char* missing;
    // Destination vector, source vector, destination skeleton, source skeleton: PairAllowed picks
    // a text by position, so this order must match its tests.
    const char* kinds[4];
};
constexpr PairTexts kAssignTexts = {
    "Cannot assign to or from non-existing sprite",
    {"sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
     "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
     "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
     "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"}};
constexpr PairTexts kMergeTexts = {
    "Cannot merge to or from non-existing sprite",
    {"sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
     "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
     "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
     "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"}};

// True when both sprites exist and are bitmap sprites; else the matching text is reported.
bool PairAllowed(const CSprite* destination, const CSprite* source, const PairTexts& texts) {
    if (destination == nullptr || source == nullptr) {
        Resource_Report(texts.missing);
        return false;
    }
    // Position i here belongs to kinds[i] in the texts, so both lists must change together. Null
    // was ruled out above, which lets the kinds be read directly.
    const bool refused[4] = {destination->kind == kSpriteKindVector, source->kind == kSpriteKindVector,
                             destination->kind == kSpriteKindSkeleton, source->kind == kSpriteKindSkeleton};
    // Only the first match is reported. With a skeleton destination and a vector source, entries 1
    // and 2 are both true, and the text is the one about the vector source.
    for (int i = 0; i < 4; ++i)
        if (refused[i]) {
            Resource_Report(texts.kinds[i]);
            return false;
        }
    return true;
}

BUILTIN(F_SpriteAssign) {
    const int32_t destination = ZVGetInt32(args, 0), source = ZVGetInt32(args, 1);
    // Looks both sprites up just for this test; the assignment itself works on the indices.
    if (!PairAllowed(Sprite_Get(destination), Sprite_Get(source), kAssignTexts)) return;
    if (!Sprite_Assign(destination, source)) Resource_Report("Error assigning a sprite.");
    // Reached after a failed assignment too, so the destination is announced either way.
    Command_SpriteChanged(destination);
}
BUILTIN(F_SpriteMerge) {
    CSprite* destination = ArgSpriteForChange(args);
    const CSprite* source = ArgSprite(args, 1);
    // Passing this test proves that both pointers are set, so the merge uses them without another
    // check.
    if (!PairAllowed(destination, source, kMergeTexts)) return;
    destination->Merge(*source);
    Command_SpriteChanged(ZVGetInt32(args, 0));
}

BUILTIN(F_SpriteSave) {
    const CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr) return;
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report("sprite_save: not supported for vector sprites");
        return;
    }
    // The frame number is not tested here: a frame without pixels comes back as null and is
    // answered with the console line below. The pixels stay the sprite's own, so nothing is freed.
    const std::vector<uint8_t>* pixels = sprite->GetFrameBitmap(ZVGetInt32(args, 1));
    const char* file = ZVGetString(args, 2);
    if (pixels == nullptr) {
        OutputConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // A null file name ends the call silently, but only after missing pixels have been reported.
    if (file != nullptr) write_png_file(file, pixels->data(), sprite->width, sprite->height);
}

BUILTIN(F_SpriteSaveStrip) {
    const CSprite* sprite = ArgSprite(args);
    const char* file = ZVGetString(args, 1);
    // A missing sprite, file name or frame ends the call without a text; only the vector kind and
    // missing pixels are reported.
    if (sprite == nullptr || file == nullptr || sprite->frameCount <= 0) return;
    if (sprite->kind == kSpriteKindVector) {
        Resource_Report("sprite_save_strip: not supported for vector sprites");
        return;
    }
    // Every frame is checked before the strip is sized: a skeleton sprite counts 2^31 - 1 frames
    // and has no pixels for any of them, so its first frame ends the walk.
    for (int32_t f = 0; f < sprite->frameCount; ++f)
        if (sprite->GetFrameBitmap(f) == nullptr) {
            OutputConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
    // Four bytes per pixel. Three frames of 16 by 8 pixels give 64 bytes per frame row, 192 per
    // strip row and 1536 for the whole strip. The casts to size_t come before the products to keep
    // them out of 32-bit arithmetic.
    const size_t rowBytes = size_t(sprite->width) * 4;
    const size_t stripRow = rowBytes * size_t(sprite->frameCount);
    // Opaque black where a frame leaves nothing.
    std::vector<uint8_t> strip(stripRow * size_t(sprite->height), 0);
    // The fourth byte of each pixel is its alpha, so setting offsets 3, 7, 11 and so on turns the
    // zero fill into opaque black.
    for (size_t i = 3; i < strip.size(); i += 4) strip[i] = 0xFF;
    for (int32_t f = 0; f < sprite->frameCount; ++f) {
        // Used without a null test because the walk above has already found pixels for every
        // frame.
        const std::vector<uint8_t>* pixels = sprite->GetFrameBitmap(f);
        // Frames stand side by side, so each is copied row by row. With the 16 by 8 frames above,
        // row 2 of frame 1 is read from byte 128 and goes to 2 * 192 + 1 * 64 = 448.
        for (int32_t y = 0; y < sprite->height; ++y)
            std::copy_n(pixels->data() + size_t(y) * rowBytes, rowBytes, strip.data() + size_t(y) * stripRow + f * rowBytes);
    }
    // The picture is as wide as all frames together, 48 pixels for three frames of 16, and one
    // frame high.
    write_png_file(file, strip.data(), sprite->width * sprite->frameCount, sprite->height);
}

// --- Texture residency ------------------------------------------------------------------------

// "%d" in each: the index.
constexpr const char* kPrefetchNotFound = "sprite_prefetch: Sprite id %d not found\n";
constexpr const char* kFlushNotFound = "sprite_flush: Sprite id %d not found\n";
constexpr const char* kPrefetchVector = "sprite_prefetch: not supported for vector sprites (sprite id %d)\n";
constexpr const char* kFlushVector = "sprite_flush: not supported for vector sprites (sprite id %d)\n";
constexpr IndexArrayTexts kPrefetchMultiTexts = {
    "sprite_prefetch_multi: parameter should be array of sprite indices\n",
    "sprite_prefetch_multi: array parameter invalid\n",
    "sprite_prefetch_multi: array entry %d has wrong type\n",
};
constexpr IndexArrayTexts kFlushMultiTexts = {
    "sprite_flush_multi: parameter should be array of sprite indices\n",
    "sprite_flush_multi: array parameter invalid\n",
    "sprite_flush_multi: array entry %d has wrong type\n",
};

void Residency(const CSprite& sprite, bool prefetch) {
    // Bounds the walk by the stored frames rather than by frameCount, which is 2^31 - 1 for a
    // skeleton sprite.
    const int32_t stored = sprite.StoredFrameCount();
    for (int32_t f = 0; f < stored; ++f) {
        const TexturePageEntry* entry = sprite.GetPageEntry(f);
        // A frame without a page entry, or below without a GPU texture, is skipped and the walk
        // goes on, so the other frames are still handled. Frames that share a texture repeat the
        // call for it.
        if (entry == nullptr) continue;
        GPUTexture* texture = GR_Texture_GetGPUTexture(entry->Get(kTpeTexture));
        if (texture == nullptr) continue;
        if (prefetch) GR_Texture_Prefetch(texture);
        else GR_Texture_FlushDevice(texture);
    }
}

template <bool Prefetch>
BUILTIN(F_SpriteResidency) {
    // This -1 survives only for a vector sprite. An unknown index is changed to 0 below, the same
    // result as success, and differs from it only by the console line.
    RValue_SetReal(result, -1);
    const int32_t index = ZVGetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        OutputConsole->Output(Prefetch ? kPrefetchNotFound : kFlushNotFound, index);
        RValue_SetReal(result, 0);
        return;
    }
    if (sprite->kind == kSpriteKindVector) {
        OutputConsole->Output(Prefetch ? kPrefetchVector : kFlushVector, index);
        return;
    }
    Residency(*sprite, Prefetch);
    RValue_SetReal(result, 0);
}

// A vector sprite ends the walk.
bool VisitSprite(int32_t index, bool prefetch) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        OutputConsole->Output(prefetch ? "sprite_prefetch_multi: Sprite id %d not found\n"
                                       : "sprite_flush_multi: Sprite id %d not found\n",
                              index);
        // An unknown index is only printed, and the walk continues with the next entry.
        return true;
    }
    if (sprite->kind == kSpriteKindVector) {
        OutputConsole->Output(prefetch ? "sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n"
                                       : "sprite_flush_multi: not supported for vector sprites (sprite id %d)\n",
                              index);
        // Makes the whole call give -1. With a bitmap sprite, a vector sprite and another bitmap
        // sprite, the first has been handled by then and the third is not reached.
        return false;
    }
    Residency(*sprite, prefetch);
    return true;
}

template <bool Prefetch>
BUILTIN(F_SpriteResidencyMulti) {
    // The result is 0 after a full walk, even with unknown or skipped entries, and -1 for an
    // unusable array or a walk that a vector sprite ended.
    RValue_SetReal(result, Resource_ForEachIndex(args[0], Prefetch ? kPrefetchMultiTexts : kFlushMultiTexts,
                                                 VisitSprite, Prefetch));
}

// Passes the format on, which the last three rows of the table use to stay out of older games.
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Row(const char* name, const char* signature, RowFormat format = kAll) {
    return Resource_Row<Handler, Count>(name, signature, format);
}
// Offers no format, so counted rows are registered for every game. Their handlers read argc to
// tell the forms apart.
constexpr auto CountedRow = Resource_CountedRow;

// Rows are registered in this order, which is why a font name stands among the sprite names. The
// template arguments choose the field or the direction, so a new query on an existing kind of
// field needs just a row. The newer-only rows come last.
constexpr ResourceRow kSpriteRows[] = {
    Row<F_SpriteName, 1>("sprite_name", "sprite I -> string"),
    Row<F_SpriteExists, 1>("sprite_exists", "sprite I -> bool"),
    Row<F_SpriteName, 1>("sprite_get_name", "sprite I -> string"),
    Row<F_SpriteGetInt<&CSprite::frameCount>, 1>("sprite_get_number", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::width>, 1>("sprite_get_width", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::height>, 1>("sprite_get_height", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::xOrigin>, 1>("sprite_get_xoffset", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::yOrigin>, 1>("sprite_get_yoffset", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::bboxMode>, 1>("sprite_get_bbox_mode", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::bboxLeft>, 1>("sprite_get_bbox_left", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::bboxTop>, 1>("sprite_get_bbox_top", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::bboxRight>, 1>("sprite_get_bbox_right", "sprite I -> real"),
    Row<F_SpriteGetInt<&CSprite::bboxBottom>, 1>("sprite_get_bbox_bottom", "sprite I -> real"),
    Row<F_SpriteGetFlag<&CSprite::transparent>, 1>("sprite_get_transparent", "sprite I -> real"),
    Row<F_SpriteGetFlag<&CSprite::smooth>, 1>("sprite_get_smooth", "sprite I -> real"),
    Row<F_SpriteGetFlag<&CSprite::preload>, 1>("sprite_get_preload", "sprite I -> real"),
    Row<F_SpriteGetFlag<&CSprite::precise>, 1>("sprite_get_precise", "sprite I -> real"),
    Row<F_SpriteNoEffect, 2>("sprite_get_tpe", "sprite V, frame V -> real"),
    Row<F_SpriteNoEffect, 2>("sprite_set_cache_size", "sprite V, max V"),
    Row<F_SpriteNoEffect, 3>("sprite_set_cache_size_ext", "sprite V, texture V, max V"),
    Row<F_SpriteNoEffect, 2>("font_set_cache_size", "font V, max V"),
    Row<F_SpriteSetOffset, 3>("sprite_set_offset", "sprite I, x I, y I"),
    Row<F_SpriteSetBboxMode, 2>("sprite_set_bbox_mode", "sprite I, mode I"),
    Row<F_SpriteSetBbox, 5>("sprite_set_bbox", "sprite I, left I, top I, right I, bottom I"),
    Row<F_SpriteSetPrecise, 2>("sprite_set_precise", "sprite I, precise B"),
    Row<F_SpriteCollisionMask, 9>("sprite_collision_mask", "sprite I, separate masks B, bbox mode I, left I, top I, right I, bottom I, kind I, tolerance I"),
    Row<F_SpriteSetAlphaFromSprite, 2>("sprite_set_alpha_from_sprite", "sprite I, source I"),
    CountedRow("sprite_add", "file name or address S, frame count I, [precise B], remove background B, smooth B, [preload B], x origin I, y origin I -> id", F_SpriteAdd, 6, ArgCounts({6, 8})),
    CountedRow("sprite_create_from_screen", "x I, y I, w I, h I, [precise B], remove background B, smooth B, [preload B], x origin I, y origin I -> id", F_SpriteCreateFromScreen, 8, ArgCounts({8, 10})),
    Row<F_SpriteAddFromScreen, 7>("sprite_add_from_screen", "sprite I, x I, y I, w I, h I, remove background B, smooth B"),
    CountedRow("sprite_create_from_surface", "surface I, x I, y I, w I, h I, [precise B], remove background B, smooth B, [preload B], x origin I, y origin I -> id", F_SpriteCreateFromSurface, 9, ArgCounts({9, 11})),
    Row<F_SpriteAddFromSurface, 8>("sprite_add_from_surface", "sprite I, surface I, x I, y I, w I, h I, remove background B, smooth B"),
    CountedRow("sprite_replace", "sprite I, file name or address S, frame count I, [precise B], remove background B, smooth B, [preload B], x origin I, y origin I -> real", F_SpriteReplace, 7, ArgCounts({7, 9})),
    {{"sprite_add_sprite", "file name V -> id", F_SpriteUnsupported, 1}},
    {{"sprite_replace_sprite", "sprite V, file name V -> id", F_SpriteUnsupported, 2}},
    Row<F_SpriteSaveStrip, 2>("sprite_save_strip", "sprite I, file name S"),
    Row<F_SpriteDelete, 1>("sprite_delete", "sprite I -> real"),
    Row<F_SpriteDuplicate, 1>("sprite_duplicate", "sprite I -> id"),
    Row<F_SpriteAssign, 2>("sprite_assign", "destination I, source I"),
    Row<F_SpriteMerge, 2>("sprite_merge", "destination I, source I"),
    Row<F_SpriteSave, 3>("sprite_save", "sprite I, frame I, file name S"),
    Row<F_SpriteResidency<true>, 1>("sprite_prefetch", "sprite I -> real"),
    Row<F_SpriteResidencyMulti<true>, 1>("sprite_prefetch_multi", "sprites A -> real"),
    Row<F_SpriteResidency<false>, 1>("sprite_flush", "sprite I -> real"),
    Row<F_SpriteResidencyMulti<false>, 1>("sprite_flush_multi", "sprites A -> real"),
    Row<F_SpriteSetSpeed, 3>("sprite_set_speed", "sprite I, speed F, type I", kNewerOnly),
    Row<F_SpriteGetSpeedField<PlaybackSpeedType>, 1>("sprite_get_speed_type", "sprite I -> real", kNewerOnly),
    Row<F_SpriteGetSpeedField<PlaybackSpeed>, 1>("sprite_get_speed", "sprite I -> real", kNewerOnly),
};

}  // namespace

// Views the constant table, which lasts for the whole run, so the span can be kept without
// copying.
std::span<const ResourceRow> Resource_SpriteRows() { return kSpriteRows; }
