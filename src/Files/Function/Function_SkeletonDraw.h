// The skeleton built-ins that read the calling instance's bounding boxes and that draw skeleton
// sprites directly. Their rows join the graphics family's table after the skeleton state rows.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// The bounds of the calling instance's posed skeleton.
#define SKELETON_BOUNDS_ROWS(ROW)                             \
    ROW("skeleton_get_minmax", "-> array", F_SkeletonGetMinMax, 0)        \
    ROW("skeleton_get_num_bounds", "-> real", F_SkeletonGetNumBounds, 0) \
    ROW("skeleton_get_bounds", "index I -> array", F_SkeletonGetBounds, 1)

// Skeleton sprites drawn at a frame, at a time, as a copy of an instance, and their collision shapes.
#define SKELETON_DRAW_ROWS(ROW)                               \
    ROW("draw_skeleton", "sprite I, animation S, skin S, frame I, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawSkeleton, 11)                  \
    ROW("draw_skeleton_time", "sprite I, animation S, skin S, time F, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawSkeletonTime, 11)         \
    ROW("draw_skeleton_instance", "instance id I, animation S, skin S, frame I, x F, y F, xscale F, yscale F, rot F, colour I, alpha F", F_DrawSkeletonInstance, 11) \
    ROW("draw_skeleton_collision", "sprite I, animation S, frame I, x F, y F, xscale F, yscale F, rot F, colour I", F_DrawSkeletonCollision, 9)

SKELETON_BOUNDS_ROWS(BUILTIN_ROW_DECLARE)
SKELETON_DRAW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kSkeletonBoundsRows = std::to_array<BuiltinRow>({SKELETON_BOUNDS_ROWS(BUILTIN_ROW_ENTRY)});
inline constexpr auto kSkeletonDrawRows = std::to_array<BuiltinRow>({SKELETON_DRAW_ROWS(BUILTIN_ROW_ENTRY)});
