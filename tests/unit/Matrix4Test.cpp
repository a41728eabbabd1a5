// The 4 x 4 matrix: products, rotations, look-at and the degenerate projections.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Files/Graphics/Matrix4.h"

namespace {

using Rows = std::array<float, 16>;

Rows Of(const Matrix4& m) {
    Rows rows;
    for (int i = 0; i < 16; ++i) rows[i] = m.m[i];
    return rows;
}

void ExpectNear(const Rows& actual, const Rows& expected, const std::string& label) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << label << ": element " << i << " (row " << i / 4 << ")";
}

constexpr Rows kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The row vector v times m.
std::array<float, 4> Transform(const std::array<float, 4>& v, const Matrix4& m) {
    // Element c of the result sums v[k] times row k, column c, so a translation sits in row 3 and
    // takes effect only when v[3] is 1.
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out[c] += v[k] * m.at(k, c);
    return out;
}

TEST(Matrix4, BuildersAgainstTheirFormulas) {
    struct Row {
        const char* label;
        Matrix4 matrix;
        Rows expected;
    };
    // The eye stands 16000 before the origin and looks along positive z, so the axes keep their
    // directions and the origin ends up at depth 16000, element 14 of the expected matrix.
    const float eye[3] = {0, 0, -16000}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Matrix4 lookAt, orthoFlat, orthoNoWidth, ortho, perspective, perspectiveFlat, fov, fovNoAspect, rotX, rotY;
    Matrix4_BuildLookAt(lookAt, eye, target, up);
    Matrix4_BuildOrtho(orthoFlat, 320, 240, 5, 5);
    Matrix4_BuildOrtho(orthoNoWidth, 0, 240, 1, 100);
    // The negative height flips y, giving the scale 2 / -240. Depths 1 to 32000 map to 0 to 1,
    // hence the scale 1 / 31999 and the offset 1 / -31999.
    Matrix4_BuildOrtho(ortho, 320, -240, 1, 32000);
    // With near 1 and far 3 the depth scale is 3 / (3 - 1) = 1.5 and the offset -1 * 1.5. x scales
    // by 2 * 1 / 2 = 1 and y by 2 * 1 / 1 = 2.
    Matrix4_BuildPerspective(perspective, 2, 1, 1, 3);
    Matrix4_BuildPerspective(perspectiveFlat, 0, 1, 1, 3);
    // Half of the 90 degree view has tangent 1, so y scales by 1 and x by 1 / 2 for the aspect of
    // 2.
    Matrix4_BuildPerspectiveFov(fov, 1.5707964f, 2, 1, 3);
    Matrix4_BuildPerspectiveFov(fovNoAspect, 1.0f, 0, 1, 3);
    Matrix4_BuildRotationX(rotX, 90);
    Matrix4_BuildRotationY(rotY, 90);
    const std::vector<Row> rows = {
        {"look-at from (0, 0, -16000)", lookAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16000, 1}},
        {"ortho with near = far is the identity", orthoFlat, kIdentity},
        {"ortho of width 0 is the identity", orthoNoWidth, kIdentity},
        {"ortho with the room's downward y",
         ortho,
         {2.0f / 320, 0, 0, 0, 0, -2.0f / 240, 0, 0, 0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / -31999, 1}},
        {"perspective of a near plane 2 x 1", perspective, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
        {"perspective of width 0 is the identity", perspectiveFlat, kIdentity},
        {"perspective of a 90 degree view", fov, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
        {"perspective of aspect 0 is the identity", fovNoAspect, kIdentity},
        {"rotation X of 90", rotX, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"rotation Y of 90", rotY, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) ExpectNear(Of(row.matrix), row.expected, row.label);
}

TEST(Matrix4, RotationZOf90TurnsTheXAxisDown) {
    Matrix4 rotation;
    Matrix4_BuildRotationZ(rotation, 90);
    const std::array<float, 4> v = Transform({1, 0, 0, 1}, rotation);
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(v[1], -1.0f, 1e-6f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
}

TEST(Matrix4, RotationAxisNormalisesTheCallersAxisAndTurnsAgainstRotationX) {
    float axis[3] = {3, 0, 0};
    Matrix4 aboutAxis, aboutX, transposed;
    Matrix4_BuildRotationAxis(aboutAxis, axis, 30);
    EXPECT_EQ(axis[0], 1.0f) << "the axis is written back normalised";
    EXPECT_EQ(axis[1], 0.0f);
    Matrix4_BuildRotationX(aboutX, 30);
    // The transpose of a rotation is its inverse, so a match means that turning about (1, 0, 0)
    // runs opposite to RotationX.
    Matrix4_Transpose(transposed, aboutX);
    ExpectNear(Of(aboutAxis), Of(transposed), "about (1, 0, 0)");
    // The length of (0, 3, 4) is 5, hence 0.6 and 0.8 after the call.
    float tilted[3] = {0, 3, 4};
    Matrix4_BuildRotationAxis(aboutAxis, tilted, 10);
    EXPECT_FLOAT_EQ(tilted[1], 0.6f);
    EXPECT_FLOAT_EQ(tilted[2], 0.8f);
}

TEST(Matrix4, ProductAppliesTheLeftTransformFirst) {
    // With row vectors the left factor acts first: (0, 0) moves to (10, 0), then turns to (0,
    // -10). With the factors swapped the point would end at (10, 0).
    Matrix4 translate = Matrix4::Identity(), rotate, product;
    translate.at(3, 0) = 10;  // move 10 along x
    Matrix4_BuildRotationZ(rotate, 90);
    Matrix4_Multiply(product, translate, rotate);
    const std::array<float, 4> v = Transform({0, 0, 0, 1}, product);
    EXPECT_NEAR(v[0], 0.0f, 1e-5f);
    EXPECT_NEAR(v[1], -10.0f, 1e-5f) << "moved first, then turned";
}

}  // namespace
