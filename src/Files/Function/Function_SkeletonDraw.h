// The skeleton built-ins that read the calling instance's bounding boxes and that draw skeleton
// sprites directly. Their rows join the graphics family's table after the skeleton state rows.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// The bounds of the calling instance's posed skeleton.
#define SKELETON_BOUNDS_ROWS(ROW)                             \
    ROW("skeleton_get_minmax", F_SkeletonGetMinMax, 0)        \
    ROW("skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0) \
    ROW("skeleton_get_bounds", F_SkeletonGetBounds, 1)

// Skeleton sprites drawn at a frame, at a time, as a copy of an instance, and their collision shapes.
#define SKELETON_DRAW_ROWS(ROW)                               \
    ROW("draw_skeleton", F_DrawSkeleton, 11)                  \
    ROW("draw_skeleton_time", F_DrawSkeletonTime, 11)         \
    ROW("draw_skeleton_instance", F_DrawSkeletonInstance, 11) \
    ROW("draw_skeleton_collision", F_DrawSkeletonCollision, 9)

SKELETON_BOUNDS_ROWS(BUILTIN_ROW_DECLARE)
SKELETON_DRAW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kSkeletonBoundsRows = std::to_array<BuiltinRow>({SKELETON_BOUNDS_ROWS(BUILTIN_ROW_ENTRY)});
inline constexpr auto kSkeletonDrawRows = std::to_array<BuiltinRow>({SKELETON_DRAW_ROWS(BUILTIN_ROW_ENTRY)});
