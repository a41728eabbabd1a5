// The 4 x 4 float matrix of the graphics core: view, projection and world transforms, camera
// matrices and the matrix built-ins. Row-major (element m[r][c] is float 4r + c) with row vectors
// multiplied on the left (v' = v x M), so a translation sits in elements 12, 13, 14 and "A then B"
// is A x B. The back end hands the 16 floats to the shaders unchanged.
#pragma once

struct Matrix4 {
    float m[16];

    float& at(int row, int column) { return m[row * 4 + column]; }
    float at(int row, int column) const { return m[row * 4 + column]; }
    void SetIdentity();
    static Matrix4 Identity();
    // Inverts in place by cofactors; a determinant of exactly 0 leaves the matrix unchanged and
    // gives false.
    bool Invert();
};
static_assert(sizeof(Matrix4) == 16 * sizeof(float), "the back end reads a matrix as 16 packed floats");

// out = a x b. out must not be a or b: each element is written as soon as it is computed.
void Matrix4_Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
void Matrix4_Transpose(Matrix4& out, const Matrix4& m);

// Rotations by an angle in degrees.
void Matrix4_BuildRotationX(Matrix4& out, float degrees);
void Matrix4_BuildRotationY(Matrix4& out, float degrees);
void Matrix4_BuildRotationZ(Matrix4& out, float degrees);
// About an arbitrary axis; the axis is normalised in place (the caller's vector changes).
void Matrix4_BuildRotationAxis(Matrix4& out, float axis[3], float degrees);
// Left-handed look-at.
void Matrix4_BuildLookAt(Matrix4& out, const float eye[3], const float target[3], const float up[3]);
// The up vector of a 2D view turned by angle degrees: (sin a, cos a, 0) with a = -angle in radians
// (a positive angle turns the room anticlockwise on the screen).
void Matrix4_ViewUp(float angle, float up[3]);
// Projections with depth 0..1; a zero width, height, field of view or aspect, or near == far,
// gives the identity.
void Matrix4_BuildOrtho(Matrix4& out, float width, float height, float zNear, float zFar);
void Matrix4_BuildPerspective(Matrix4& out, float width, float height, float zNear, float zFar);
void Matrix4_BuildPerspectiveFov(Matrix4& out, float fovRadians, float aspect, float zNear, float zFar);
