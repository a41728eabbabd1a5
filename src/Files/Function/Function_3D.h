// The 3D family: one table registered by Init3DFunctions (Function_3D.cpp) in three runs, by the
// game's format: the legacy d3d_ names with the d3d_model_ names (Function_Model3D) and the lights
// only in older games; the matrix and frustum names (Function_Matrix) and the two flushes always;
// the matrix-stack names, the gpu_ state names (Function_GpuState) and the draw_light_ names only
// in newer ones. Handlers whose rows say "checked" read the argument count themselves; the others
// run only when given at least their registered count.
#pragma once
#include <span>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Resource.h"

// Rows by the games that register them.
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Older(const char* name, const char* signature) {
    return {{name, signature, WithArgumentCount<Handler, Count>, Count}, RowFormat::kOlderOnly};
}
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Newer(const char* name, const char* signature) {
    return {{name, signature, WithArgumentCount<Handler, Count>, Count}, RowFormat::kNewerOnly};
}
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Always(const char* name, const char* signature) {
    return {{name, signature, WithArgumentCount<Handler, Count>, Count}, RowFormat::kAll};
}
// Handlers that read the argument count themselves.
constexpr ResourceRow Checked(const char* name, const char* signature, TRoutine handler, int32_t count,
                              RowFormat format, BuiltinArgCounts takes = {}) {
    return {{name, signature, handler, count, takes}, format};
}

// Function_Matrix.cpp.
BUILTIN(F_MatrixGet);
BUILTIN(F_MatrixSet);
BUILTIN(F_MatrixBuildIdentity);
BUILTIN(F_MatrixBuild);
BUILTIN(F_MatrixBuildLookAt);
BUILTIN(F_MatrixBuildProjectionOrtho);
BUILTIN(F_MatrixBuildProjectionPerspective);
BUILTIN(F_MatrixBuildProjectionPerspectiveFov);
BUILTIN(F_MatrixMultiply);
BUILTIN(F_MatrixTransformVertex);
BUILTIN(F_FrustumBuild);
BUILTIN(F_FrustumTestSphere);
BUILTIN(F_MatrixStackPush);
BUILTIN(F_MatrixStackPop);
BUILTIN(F_MatrixStackSet);
BUILTIN(F_MatrixStackClear);
BUILTIN(F_MatrixStackTop);
BUILTIN(F_MatrixStackIsEmpty);
// Slot 0 of the script's matrix stack becomes the identity (the depth is left alone).
void Matrix_ResetStackBottom();

// Function_Model3D.cpp: the 28 d3d_model_ rows in their order.
std::span<const ResourceRow> Model3D_Rows();

// Function_GpuState.cpp: the 76 gpu_ rows in their order.
std::span<const ResourceRow> GpuState_Rows();
