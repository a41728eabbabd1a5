// The skeleton built-ins of the graphics family: the self instance's animations, tracks, mixes,
// skins, attachments and bones, and a skeleton sprite's animations, skins and slots listed into
// ds_lists. Each reads a fixed count of arguments, so a shorter call does nothing.
//
// An instance built-in on an instance without skeleton state gives its neutral result (0, -1, or
// a string value without text) without a report. The family's table joins these lists at its end
// with the bounds rows between them and the skeleton drawing rows after them.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

#define GRAPHICS_SKELETON_INSTANCE_ROWS(ROW)                                 \
    ROW("skeleton_animation_set", "name S -> bool", F_SkeletonAnimationSet, 1)                 \
    ROW("skeleton_animation_set_ext", "name S, track I -> real", F_SkeletonAnimationSetExt, 2)          \
    ROW("skeleton_animation_get", "-> string", F_SkeletonAnimationGet, 0)                 \
    ROW("skeleton_animation_get_ext", "track I -> string", F_SkeletonAnimationGet, 1)             \
    ROW("skeleton_animation_clear", "track I", F_SkeletonAnimationClear, 1)             \
    ROW("skeleton_animation_mix", "from name S, to name S, duration F -> real", F_SkeletonAnimationMix, 3)                 \
    ROW("skeleton_animation_get_frame", "track I -> real", F_SkeletonAnimationGetFrame, 1)      \
    ROW("skeleton_animation_set_frame", "track I, frame F", F_SkeletonAnimationSetFrame, 2)      \
    ROW("skeleton_animation_get_duration", "name S -> real", F_SkeletonAnimationGetDuration, 1) \
    ROW("skeleton_animation_get_frames", "name S -> real", F_SkeletonAnimationGetFrames, 1)    \
    ROW("skeleton_skin_set", "name S -> real", F_SkeletonSkinSet, 1)                           \
    ROW("skeleton_skin_get", "-> string", F_SkeletonSkinGet, 0)                           \
    ROW("skeleton_attachment_get", "slot S -> string", F_SkeletonAttachmentGet, 1)               \
    ROW("skeleton_attachment_set", "slot S, attachment V -> real", F_SkeletonAttachmentSet, 2)               \
    ROW("skeleton_attachment_create", "name S, sprite I, subimg I, x origin F, y origin F, xscale F, yscale F, rot F -> real", F_SkeletonAttachmentCreate, 8)         \
    ROW("skeleton_collision_draw_set", "on B -> real", F_SkeletonCollisionDrawSet, 1)        \
    ROW("skeleton_bone_data_get", "bone S, map I -> real", F_SkeletonBoneDataGet, 2)                  \
    ROW("skeleton_bone_data_set", "bone S, map I -> real", F_SkeletonBoneDataSet, 2)                  \
    ROW("skeleton_bone_state_get", "bone S, map I -> real", F_SkeletonBoneStateGet, 2)                \
    ROW("skeleton_bone_state_set", "bone S, map I -> real", F_SkeletonBoneStateSet, 2)

#define GRAPHICS_SKELETON_LIST_ROWS(ROW)                     \
    ROW("skeleton_animation_list", "sprite I, list I", F_SkeletonAnimationList, 2) \
    ROW("skeleton_skin_list", "sprite I, list I", F_SkeletonSkinList, 2)         \
    ROW("skeleton_slot_data", "sprite I, list I", F_SkeletonSlotData, 2)

GRAPHICS_SKELETON_INSTANCE_ROWS(BUILTIN_ROW_DECLARE)
GRAPHICS_SKELETON_LIST_ROWS(BUILTIN_ROW_DECLARE)

#define SKELETON_ROW_ENTRY(name, signature, handler, argc) CheckedRow<handler, argc>(name, signature),
inline constexpr auto kSkeletonInstanceRows =
    std::to_array<BuiltinRow>({GRAPHICS_SKELETON_INSTANCE_ROWS(SKELETON_ROW_ENTRY)});
inline constexpr auto kSkeletonListRows = std::to_array<BuiltinRow>({GRAPHICS_SKELETON_LIST_ROWS(SKELETON_ROW_ENTRY)});
#undef SKELETON_ROW_ENTRY
