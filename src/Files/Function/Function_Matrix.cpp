// The matrix, matrix-stack and frustum built-ins. A script matrix is an array whose first row
// holds the 16 elements of a Matrix4, row-major; results are new arrays of 16 numbers.
#include <cmath>

#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int32_t kMatrixStackSlots = 51;
constexpr float kDegreesToRadians = 0.017453292f;

Matrix4 s_stack[kMatrixStackSlots] = {Matrix4::Identity()};
int32_t s_depth = 0;
float s_frustum[6][4] = {};

void ReturnMatrix(RValue* result, const Matrix4& m) { ReturnRealRow(result, m.m, 16); }

// The elements of the first row of an array value; null for anything else.
const RValueArrayRow* FirstRow(const RValue& value) {
    if (value.Kind() != VALUE_ARRAY || value.arr == nullptr || value.arr->rowCount < 1) return nullptr;
    return &value.arr->rows[0];
}

bool IsArray(const RValue& value) { return value.Kind() == VALUE_ARRAY; }

// The first 16 elements as floats; false when the first row holds fewer, or (exact) other than 16.
bool ReadMatrix(const RValue& value, Matrix4& out, bool exact = true) {
    const RValueArrayRow* row = FirstRow(value);
    if (row == nullptr || row->length < 16 || (exact && row->length != 16)) return false;
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(RValue_ToReal(&row->items[i]));
    return true;
}

// View, projection or world by a script's type; false (reported) for any other type.
bool MatrixType(const RValue* args, int32_t& type) {
    type = ZVGetInt32(args, 0);
    if (static_cast<uint32_t>(type) <= 2) return true;
    ErrorReport("Illegal matrix type", true);
    return false;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix4_Multiply(out, a, b);
    return out;
}

}  // namespace

void Matrix_ResetStackBottom() { s_stack[0] = Matrix4::Identity(); }

BUILTIN(F_MatrixGet) {
    int32_t type = 0;
    if (!MatrixType(args, type)) return;
    Matrix4 m;
    GR_3D_GetMatrix(type, m);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixSet) {
    int32_t type = 0;
    if (!MatrixType(args, type)) return;
    Matrix4 m;
    if (!ReadMatrix(args[1], m)) {
        ErrorReport("Illegal matrix", true);
        return;
    }
    GR_3D_SetMatrix(type, m);
    // The culling rectangle is seen through the world matrix.
    if (type == 2) GR_D3D_MarkCullRectDirty();
}

BUILTIN(F_MatrixBuildIdentity) { ReturnMatrix(result, Matrix4::Identity()); }

BUILTIN(F_MatrixBuild) {
    if (argc != 9) {
        ErrorReport("Illegal argument count or type", true);
        return;
    }
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = ZVGetFloat(args, i);
    const float a = -v[3] * kDegreesToRadians, b = -v[4] * kDegreesToRadians, c = -v[5] * kDegreesToRadians;
    const auto sinf = [](float x) { return static_cast<float>(std::sin(double(x))); };
    const auto cosf = [](float x) { return static_cast<float>(std::cos(double(x))); };
    const float sA = sinf(a), cA = cosf(a), sB = sinf(b), cB = cosf(b), sC = sinf(c), cC = cosf(c);
    const float sx = v[6], sy = v[7], sz = v[8];
    // Each scale multiplies a column, not a row.
    const Matrix4 m = {{(cC * cB - sC * sA * sB) * sx, (sC * cB + cC * sA * sB) * sy, -sB * cA * sz, 0,  //
                        -sC * cA * sx, cC * cA * sy, sA * sz, 0,                                         //
                        (sC * sA * cB + cC * sB) * sx, (sC * sB - cC * sA * cB) * sy, cB * cA * sz, 0,   //
                        v[0], v[1], v[2], 1}};
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildLookAt) {
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = ZVGetFloat(args, i);
    Matrix4 m;
    Matrix4_BuildLookAt(m, v, v + 3, v + 6);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildProjectionOrtho) {
    const float width = ZVGetFloat(args, 0), height = ZVGetFloat(args, 1), zNear = ZVGetFloat(args, 2),
                zFar = ZVGetFloat(args, 3);
    Matrix4 m;
    Matrix4_BuildOrtho(m, width, height, zNear, zFar);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildProjectionPerspective) {
    const float w = ZVGetFloat(args, 0), h = ZVGetFloat(args, 1);
    if (w == 0.0f || h == 0.0f) {
        ErrorReport("matrix_build_projection_perspective() - can't have width or height of zero", true);
        return;
    }
    const float zNear = ZVGetFloat(args, 2), zFar = ZVGetFloat(args, 3);
    Matrix4 m;
    Matrix4_BuildPerspective(m, w, h, zNear, zFar);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildProjectionPerspectiveFov) {
    const float fov = ZVGetFloat(args, 0), aspect = ZVGetFloat(args, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        ErrorReport("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
        return;
    }
    const float zNear = ZVGetFloat(args, 2), zFar = ZVGetFloat(args, 3);
    Matrix4 m;
    Matrix4_BuildPerspectiveFov(m, fov * kDegreesToRadians, aspect, zNear, zFar);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixMultiply) {
    if (argc != 2) {
        ErrorReport("Illegal argument count", true);
        return;
    }
    if (!IsArray(args[0]) || !IsArray(args[1])) {
        ErrorReport("Illegal argument type", true);
        return;
    }
    Matrix4 a, b;
    if (!ReadMatrix(args[0], a) || !ReadMatrix(args[1], b)) {
        ErrorReport("Illegal matrix", true);
        return;
    }
    ReturnMatrix(result, Multiply(a, b));
}

BUILTIN(F_MatrixTransformVertex) {
    if (!IsArray(args[0])) {
        ErrorReport("Illegal argument type", true);
        return;
    }
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2), z = ZVGetFloat(args, 3);
    Matrix4 m;
    // Only the first 16 elements are read; a shorter array is no matrix.
    if (!ReadMatrix(args[0], m, false)) {
        ErrorReport("Illegal matrix", true);
        return;
    }
    ReturnRealArray(result, 3, double(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]),
                    double(x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]),
                    double(x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]));
}

BUILTIN(F_FrustumBuild) {
    Matrix4 view, projection;
    GR_3D_GetMatrix(0, view);
    GR_3D_GetMatrix(1, projection);
    const Matrix4 p = Multiply(view, projection);
    const auto column = [&p](int c, int r) { return p.m[r * 4 + c]; };
    // Left, right, top, bottom, near, far: c3 + c0, c3 - c0, c3 - c1, c3 + c1, c2, c3 - c2.
    constexpr struct {
        int column;
        float sign;
        bool withW;
    } kPlanes[6] = {{0, 1, true}, {0, -1, true}, {1, -1, true}, {1, 1, true}, {2, 1, false}, {2, -1, true}};
    for (int i = 0; i < 6; ++i) {
        float* plane = s_frustum[i];
        for (int r = 0; r < 4; ++r)
            plane[r] = (kPlanes[i].withW ? column(3, r) : 0.0f) + kPlanes[i].sign * column(kPlanes[i].column, r);
        // The whole plane is scaled, d with the normal: a plane whose normal alone were made unit
        // length would no longer pass through its points, and a sphere's distance from it would be
        // wrong by d's scale (a 2D view's planes have normals of length 2 / view size).
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length != 0.0f)
            for (int r = 0; r < 4; ++r) plane[r] /= length;
    }
}

BUILTIN(F_FrustumTestSphere) {
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1), z = ZVGetFloat(args, 2), radius = ZVGetFloat(args, 3);
    for (const float* p : s_frustum)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0.0f) return RValue_SetReal(result, 0.0);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_MatrixStackPush) {
    if (s_depth >= kMatrixStackSlots - 1) {
        ErrorReport("matrix_stack_push() - stack is full", true);
        return;
    }
    if (argc < 1) {
        ++s_depth;
        s_stack[s_depth] = s_stack[s_depth - 1];
        return;
    }
    // A rejected argument leaves the depth and the slots as they were.
    if (!IsArray(args[0])) {
        ErrorReport("matrix_stack_push() - argument must be matrix", false);
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args[0], m)) {
        ErrorReport("matrix_stack_multiply() - matrix not valid", true);
        return;
    }
    ++s_depth;
    s_stack[s_depth] = Multiply(m, s_stack[s_depth - 1]);
}

BUILTIN(F_MatrixStackPop) {
    if (--s_depth < 0) {
        s_depth = 0;
        s_stack[0] = Matrix4::Identity();
    }
}

BUILTIN(F_MatrixStackSet) {
    if (argc != 1 || !IsArray(args[0])) {
        ErrorReport("matrix_stack_set() - expects matrix", false);
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args[0], m)) {
        ErrorReport("matrix_stack_set() - Illegal matrix", true);
        return;
    }
    s_stack[s_depth] = m;
}

BUILTIN(F_MatrixStackClear) {
    s_depth = 0;
    s_stack[0] = Matrix4::Identity();
}

BUILTIN(F_MatrixStackTop) { ReturnMatrix(result, s_stack[s_depth]); }

BUILTIN(F_MatrixStackIsEmpty) { RValue_SetReal(result, s_depth == 0 ? 1.0 : 0.0); }
