/*
 * Builds and combines 4 x 4 transforms: rotations, a camera view and orthographic and perspective
 * projections, along with product, transpose and inverse. Each builder overwrites all sixteen
 * elements of out, so the caller need not prepare it: rotations start from the identity,
 * projections from zeros, and the look-at writes every element itself. No state is kept between
 * calls. Angles are in degrees except for the field of view, which is in radians.
 */
#include "Files/Graphics/Matrix4.h"

#include <cmath>

namespace {

// Degrees to radians in single precision, as games have always had it.
constexpr float kDegreesToRadians = 0.017453292f;

struct SinCos {
    float s, c;
};
// Taken in double precision of the float angle, rounded back to float.
SinCos DegreesSinCos(float degrees) {
    const float radians = degrees * kDegreesToRadians;
    return {static_cast<float>(std::sin(static_cast<double>(radians))),
            static_cast<float>(std::cos(static_cast<double>(radians)))};
}

// Needs a vector of non-zero length: at length 0 the scale is infinite and the components turn to
// NaN, which spreads into the matrix built from them.
void Normalise(float v[3]) {
    const float scale = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= scale;
    v[1] *= scale;
    v[2] *= scale;
}

// out must be a separate array from a and b, since out[0] is stored before a[0] and b[0] are read
// for the other two components.
void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Zero(Matrix4& out) {
    for (float& e : out.m) e = 0.0f;
}

}  // namespace

void Matrix4::SetIdentity() {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

Matrix4 Matrix4::Identity() {
    Matrix4 identity;
    identity.SetIdentity();
    return identity;
}

bool Matrix4::Invert() {
    const float* a = m;
    // Gathered apart from m, because a points at m and the later cofactors still read the original
    // elements.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // inv holds the cofactors already transposed, so row 0 of the matrix times column 0 of inv
    // (elements 0, 4, 8, 12) is the determinant.
    const float determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant == 0.0f) return false;
    const float scale = 1.0f / determinant;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * scale;
    return true;
}

void Matrix4_Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) + a.at(r, 2) * b.at(2, c) +
                           a.at(r, 3) * b.at(3, c);
}

// out must not be m: in place, element (0, 1) would be overwritten before (1, 0) is filled from
// it.
void Matrix4_Transpose(Matrix4& out, const Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = m.at(c, r);
}

namespace {
// A rotation in the plane of axes i and j: m[i][i] = m[j][j] = c, m[i][j] = -s, m[j][i] = s.
void BuildPlaneRotation(Matrix4& out, float degrees, int i, int j) {
    const SinCos a = DegreesSinCos(degrees);
    out.SetIdentity();
    out.at(i, i) = a.c;
    out.at(i, j) = -a.s;
    out.at(j, i) = a.s;
    out.at(j, j) = a.c;
}
}  // namespace

// The order of the two axes sets the sense of the turn. With row vectors, 90 degrees takes +Y to
// -Z here, +X to +Z in the Y builder and +X to -Y in the Z builder.
void Matrix4_BuildRotationX(Matrix4& out, float degrees) { BuildPlaneRotation(out, degrees, 1, 2); }
void Matrix4_BuildRotationY(Matrix4& out, float degrees) { BuildPlaneRotation(out, degrees, 2, 0); }
void Matrix4_BuildRotationZ(Matrix4& out, float degrees) { BuildPlaneRotation(out, degrees, 0, 1); }

// For the axis (1, 0, 0) this is the transpose of the X rotation: the two turn in opposite senses.
void Matrix4_BuildRotationAxis(Matrix4& out, float axis[3], float degrees) {
    Normalise(axis);
    const float x = axis[0], y = axis[1], z = axis[2];
    const SinCos a = DegreesSinCos(degrees);
    const float t = 1.0f - a.c;
    out.SetIdentity();
    out.at(0, 0) = x * t * x + a.c;
    out.at(0, 1) = x * t * y + z * a.s;
    out.at(0, 2) = x * t * z - y * a.s;
    out.at(1, 0) = x * t * y - z * a.s;
    out.at(1, 1) = y * t * y + a.c;
    out.at(1, 2) = y * t * z + x * a.s;
    out.at(2, 0) = x * t * z + y * a.s;
    out.at(2, 1) = y * t * z - x * a.s;
    out.at(2, 2) = z * t * z + a.c;
}

// The camera axes fill the columns and the last row brings the eye to the origin. With eye (0, 0,
// -10), target (0, 0, 0) and up (0, 1, 0), the axes are those of the world and element (3, 2) is
// 10, so the eye's depth is -10 + 10 = 0. The eye must differ from the target and up must not be
// parallel to the view, or a zero vector reaches Normalise.
void Matrix4_BuildLookAt(Matrix4& out, const float eye[3], const float target[3], const float up[3]) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3], y[3];
    Cross(x, u, z);
    Normalise(x);
    // y is rebuilt from z and x, so up need not be perpendicular to the view direction.
    Cross(y, z, x);
    Normalise(y);
    for (int r = 0; r < 3; ++r) {
        out.at(r, 0) = x[r];
        out.at(r, 1) = y[r];
        out.at(r, 2) = z[r];
        out.at(r, 3) = 0.0f;
    }
    out.at(3, 0) = -Dot(x, eye);
    out.at(3, 1) = -Dot(y, eye);
    out.at(3, 2) = -Dot(z, eye);
    out.at(3, 3) = 1.0f;
}

void Matrix4_ViewUp(float angle, float up[3]) {
    constexpr float kDegreesToRadians = 0.017453292f;
    // An angle of 90 gives r of about -1.5708 and so an up vector of about (-1, 0, 0).
    const float r = angle * -kDegreesToRadians;
    up[0] = std::sin(r), up[1] = std::cos(r), up[2] = 0.0f;
}

void Matrix4_BuildOrtho(Matrix4& out, float width, float height, float zNear, float zFar) {
    if (width == 0.0f || height == 0.0f || zNear == zFar) return out.SetIdentity();
    Zero(out);
    out.at(0, 0) = 2.0f / width;
    out.at(1, 1) = 2.0f / height;
    // zNear maps to 0 and zFar to 1: with 1 and 101, a depth of 51 becomes 51 / 100 - 1 / 100 =
    // 0.5.
    out.at(2, 2) = 1.0f / (zFar - zNear);
    out.at(3, 2) = zNear / (zNear - zFar);
    out.at(3, 3) = 1.0f;
}

namespace {
// The shared tail of both perspective builders: depth mapped to 0..1, w = z.
void PerspectiveDepth(Matrix4& out, float zNear, float zFar) {
    // With near 1 and far 2 this is 2 and element (3, 2) is -2: after division by w, depth 1 gives
    // (2 - 2) / 1 = 0 and depth 2 gives (4 - 2) / 2 = 1.
    out.at(2, 2) = zFar / (zFar - zNear);
    out.at(2, 3) = 1.0f;
    out.at(3, 2) = -zNear * zFar / (zFar - zNear);
    out.at(3, 3) = 0.0f;
}
}  // namespace

void Matrix4_BuildPerspective(Matrix4& out, float width, float height, float zNear, float zFar) {
    if (width == 0.0f || height == 0.0f || zNear == zFar) return out.SetIdentity();
    Zero(out);
    // width and height are measured at the near plane: there x = width / 2 scales to zNear, which
    // is 1 once divided by w.
    out.at(0, 0) = 2.0f * zNear / width;
    out.at(1, 1) = 2.0f * zNear / height;
    PerspectiveDepth(out, zNear, zFar);
}

void Matrix4_BuildPerspectiveFov(Matrix4& out, float fovRadians, float aspect, float zNear, float zFar) {
    if (fovRadians == 0.0f || aspect == 0.0f || zNear == zFar) return out.SetIdentity();
    Zero(out);
    // The angle spans the full height of the view, hence the half. A right angle gives y = 1, and
    // an aspect of 2 then makes the x scale 0.5.
    const float y = static_cast<float>(1.0 / std::tan(static_cast<double>(fovRadians * 0.5f)));
    out.at(0, 0) = y / aspect;
    out.at(1, 1) = y;
    PerspectiveDepth(out, zNear, zFar);
}
