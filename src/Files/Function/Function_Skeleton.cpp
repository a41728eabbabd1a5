/*
 * Turns script calls into operations on the calling instance's skeleton, or on a skeleton sprite
 * when a list of its contents is wanted. An instance handler first asks SkeletonOf for the state
 * and stops if there is none; many store -1 beforehand and replace it with 1 once the work is
 * done. Changing an animation also touches the instance itself, whose image index and collision
 * box have to follow the new pose. The bone handlers share BoneMap and the list handlers share
 * ListInto, each passing the member function to call. No state is kept here between calls.
 */
#include "Files/Function/Function_Skeleton.h"

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Folds a missing self and an instance without a skeleton into one null, so each handler needs a
// single test.
CSkeletonInstance* SkeletonOf(CInstance* self) { return self != nullptr ? self->GetSkeletonInstance() : nullptr; }

// A name argument; one without text (an empty string included) is null: the first animation, the
// default skin.
const char* NameArg(const RValue* args, int32_t index) {
    const char* text = ZVGetString(args, index);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// The list built-ins: -1 whatever happens; a sprite that is not a skeleton, then a list index that
// names no list, is reported.
void ListInto(RValue* result, const RValue* args, const char* notSkeleton,
              void (CSkeletonSprite::*list)(CDS_List*) const) {
    RValue_SetReal(result, -1);
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 0));
    // The kind and the pointer are both tested, because the data is dereferenced below and the
    // kind alone does not prove that it is there.
    if (sprite == nullptr || sprite->kind != kSpriteKindSkeleton || sprite->skeleton == nullptr) {
        ErrorReport(notSkeleton, false);
        return;
    }
    CDS_List* target = g_DsLists.Get(ZVGetInt32(args, 1));
    if (target == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    (sprite->skeleton.get()->*list)(target);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Animations and tracks.

BUILTIN(F_SkeletonAnimationSet) {
    // Without a skeleton this returns before writing result, unlike the _ext form, which answers
    // -1.
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    skeleton->SetAnimation(NameArg(args, 0));
    // The new animation starts from its beginning; the old index would start it partway through.
    self->i_imageindex = 0.0f;
    // The box belonged to the old pose, so it must not be reused for collisions.
    self->MarkBoxStale();
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonAnimationSetExt) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    const char* name = NameArg(args, 0);
    const int32_t track = ZVGetInt32(args, 1);
    skeleton->SetAnimationOnTrack(name, track);
    // Only track 0 is tied to the instance's own image index. Setting an animation on track 1
    // leaves the index where it was, while the box is marked stale for any track.
    if (track == 0) self->i_imageindex = 0.0f;
    self->MarkBoxStale();
    RValue_SetReal(result, 1);
}

// skeleton_animation_get and skeleton_animation_get_ext: the track is read only from a call of
// exactly one argument.
BUILTIN(F_SkeletonAnimationGet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) {
        // Null text still makes the result a string value, so the script gets the same kind of
        // answer with or without a skeleton.
        RValue_SetString(result, nullptr);
        return;
    }
    // One handler serves both the form without arguments and the one with a track, so argc must be
    // checked before args[0] is read; without an argument the track is 0.
    SetText(result, skeleton->GetAnimationName(argc == 1 ? ZVGetInt32(args, 0) : 0));
}

BUILTIN(F_SkeletonAnimationClear) {
    if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->ClearTrack(ZVGetInt32(args, 0));
}

BUILTIN(F_SkeletonAnimationMix) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    // The names are passed on as read, without NameArg, so an empty string is not turned into null
    // here. Reading them into locals first also fixes the order of the conversions.
    const char* from = ZVGetString(args, 0);
    const char* to = ZVGetString(args, 1);
    skeleton->SetMix(from, to, ZVGetFloat(args, 2));
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonAnimationGetFrame) {
    if (CSkeletonInstance* skeleton = SkeletonOf(self)) RValue_SetReal(result, skeleton->GetTrackFrame(ZVGetInt32(args, 0)));
}

BUILTIN(F_SkeletonAnimationSetFrame) {
    if (CSkeletonInstance* skeleton = SkeletonOf(self)) {
        // C++ leaves open the order in which call arguments are evaluated; reading the track
        // beforehand makes sure it is converted before the frame.
        const int32_t track = ZVGetInt32(args, 0);
        skeleton->SetTrackFrame(track, ZVGetFloat(args, 1));
    }
}

BUILTIN(F_SkeletonAnimationGetDuration) {
    if (CSkeletonInstance* skeleton = SkeletonOf(self))
        RValue_SetReal(result, skeleton->GetAnimationDuration(ZVGetString(args, 0)));
}

BUILTIN(F_SkeletonAnimationGetFrames) {
    if (CSkeletonInstance* skeleton = SkeletonOf(self))
        RValue_SetReal(result, skeleton->GetAnimationFrameCount(ZVGetString(args, 0)));
}

// ---------------------------------------------------------------------------------------------
// Skins, attachments and the collision drawing switch.

BUILTIN(F_SkeletonSkinSet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    skeleton->SetSkin(NameArg(args, 0));
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonSkinGet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) RValue_SetString(result, nullptr);
    else SetText(result, skeleton->GetSkinName());
}

BUILTIN(F_SkeletonAttachmentGet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) RValue_SetString(result, nullptr);
    else SetText(result, skeleton->GetAttachmentName(ZVGetString(args, 0)));
}

// The attachment is a name, or a sprite index: the attachment named after the sprite, made from
// its frame 0 at its origin the first time the slot is given it. A sprite that does not exist
// empties the slot.
BUILTIN(F_SkeletonAttachmentSet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    const char* slot = ZVGetString(args, 0);
    const char* name = nullptr;
    // The kind is tested before any conversion, so a string is taken as an attachment name and
    // never looked up as a sprite index.
    if (args[1].Kind() == VALUE_STRING) {
        name = RValue_GetStringText(&args[1]);
    } else if (const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 1))) {
        name = sprite->name;
        // The check keeps repeated calls with the same sprite from building the attachment again;
        // later calls go straight to SetAttachment.
        if (name != nullptr && !skeleton->HasAttachment(slot, name))
            skeleton->CreateSpriteAttachment(name, sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1.0f,
                                             1.0f, 0.0f);
    }
    // Both forms of the argument meet here. The answer is 1 even when name is still null and the
    // slot is emptied.
    skeleton->SetAttachment(slot, name, false);
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonAttachmentCreate) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    const char* name = ZVGetString(args, 0);
    const CSprite* sprite = Sprite_Get(ZVGetInt32(args, 1));
    const int32_t frame = ZVGetInt32(args, 2);
    // Refuses a negative frame, but sets no upper limit here. The first three arguments have been
    // converted by this point; the placement values are read only if the call goes on.
    if (skeleton == nullptr || sprite == nullptr || frame < 0) return;
    // Declarators in one declaration are initialised from left to right, so arguments 3 to 7 are
    // converted in order.
    const float x = ZVGetFloat(args, 3), y = ZVGetFloat(args, 4), xscale = ZVGetFloat(args, 5),
                yscale = ZVGetFloat(args, 6), angle = ZVGetFloat(args, 7);
    skeleton->CreateSpriteAttachment(name, sprite, frame, x, y, xscale, yscale, angle);
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonCollisionDrawSet) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    skeleton->SetDrawBounds(ZVGetBool(args, 0));
    RValue_SetReal(result, 1);
}

// ---------------------------------------------------------------------------------------------
// Bones through ds_maps: 1 when the bone and the map exist, else 0.

namespace {

// Access is a pointer to the member function to call, fixed at compile time, so the four bone
// built-ins differ only in that. The script can tell three outcomes apart: -1 without a skeleton,
// 0 when the member function fails and 1 when it succeeds.
template <auto Access>
void BoneMap(RValue* result, CInstance* self, const RValue* args) {
    CSkeletonInstance* skeleton = SkeletonOf(self);
    RValue_SetReal(result, -1);
    if (skeleton == nullptr) return;
    const char* bone = ZVGetString(args, 0);
    const int32_t map = ZVGetInt32(args, 1);
    RValue_SetReal(result, (skeleton->*Access)(bone, map) ? 1 : 0);
}

}  // namespace

BUILTIN(F_SkeletonBoneDataGet) { BoneMap<&CSkeletonInstance::GetBoneData>(result, self, args); }
BUILTIN(F_SkeletonBoneDataSet) { BoneMap<&CSkeletonInstance::SetBoneData>(result, self, args); }
BUILTIN(F_SkeletonBoneStateGet) { BoneMap<&CSkeletonInstance::GetBoneState>(result, self, args); }
BUILTIN(F_SkeletonBoneStateSet) { BoneMap<&CSkeletonInstance::SetBoneState>(result, self, args); }

// ---------------------------------------------------------------------------------------------
// A skeleton sprite's lists. The slot list's report names the built-in it replaced.

BUILTIN(F_SkeletonAnimationList) {
    // The report is passed in as complete text because ListInto does not know which built-in
    // called it.
    ListInto(result, args, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::GetAnimationList);
}
BUILTIN(F_SkeletonSkinList) {
    ListInto(result, args, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::GetSkinList);
}
// Despite the word "map" in the report, the second argument is looked up among the ds_lists, as
// for the other two.
BUILTIN(F_SkeletonSlotData) {
    ListInto(result, args, "skeleton_slot_map: Sprite is not a Skeleton", &CSkeletonSprite::GetSlotData);
}
