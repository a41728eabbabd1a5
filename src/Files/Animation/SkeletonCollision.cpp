// A skeleton's bounds and its collision tests: each poses the skeleton for the placement asked
// about, then asks its bounding polygons. A skeleton showing no bounding box has no box and meets
// nothing.
#include <cmath>
#include <cstdint>

#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Variable/Instance.h"

namespace {

// Box edges: + 0.5 and truncated, clamped so that a far-flung pose cannot overflow.
int32_t BoxEdge(float value) {
    const double v = std::trunc(double(value) + 0.5);
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Posing for the engine's questions happens in screen space, as drawing does.
void PoseOnScreen(CSkeletonInstance& skeleton, int32_t frame, float x, float y, float xscale, float yscale,
                  float angle) {
    skel::Runtime_SetYDown(true);
    skeleton.Pose(frame, x, y, xscale, yscale, angle, nullptr);
}

}  // namespace

bool CSkeletonInstance::GetBoundingBox(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       int32_t box[4]) {
    if (m_skeleton == nullptr) return false;
    PoseOnScreen(*this, frame, x, y, xscale, yscale, angle);
    if (m_bounds->Count() == 0) return false;
    box[0] = BoxEdge(m_bounds->minX);
    box[1] = BoxEdge(m_bounds->minY);
    box[2] = BoxEdge(m_bounds->maxX);
    box[3] = BoxEdge(m_bounds->maxY);
    return true;
}

bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
    if (m_skeleton == nullptr) return false;
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
    if (m_bounds->Count() == 0) return false;
    *minX = m_bounds->minX;
    *minY = m_bounds->minY;
    *maxX = m_bounds->maxX;
    *maxY = m_bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds() {
    if (m_skeleton == nullptr) return 0;
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
    return m_bounds->Count();
}

bool CSkeletonInstance::GetBounds(int32_t index, const char** name, int32_t* count, const float** points) {
    if (index < 0 || index >= GetNumBounds()) return false;
    *name = m_bounds->BoundingBox(index)->name.c_str();
    const skel::Polygon& polygon = m_bounds->GetPolygon(index);
    *count = polygon.Count();
    *points = polygon.vertices.data();
    return true;
}

bool CSkeletonInstance::CollisionPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py) {
    if (m_skeleton == nullptr) return false;
    PoseOnScreen(*this, frame, x, y, xscale, yscale, angle);
    return m_bounds->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollisionLine(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2) {
    if (m_skeleton == nullptr) return false;
    PoseOnScreen(*this, frame, x, y, xscale, yscale, angle);
    return m_bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

// The diagonal first, then the four edges: a polygon lying wholly inside the rectangle, touching
// none of them, is not found (as games have always seen it).
bool CSkeletonInstance::CollisionRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2) {
    if (m_skeleton == nullptr) return false;
    PoseOnScreen(*this, frame, x, y, xscale, yscale, angle);
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1},
    };
    for (const auto& s : segments)
        if (m_bounds->IntersectsSegment(s[0], s[1], s[2], s[3]) != nullptr) return true;
    return false;
}

// The pixels of the bounds box inside the ellipse, by the sprite ellipse test's rule, each tested
// as a point.
bool CSkeletonInstance::CollisionEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         const CBoundingBox& ellipse) {
    int32_t box[4];
    if (!GetBoundingBox(frame, x, y, xscale, yscale, angle, box)) return false;
    const CBoundingBox bounds{box[0], box[1], box[2], box[3]};
    const skel::SkeletonBounds* polygons = m_bounds.get();
    return Mask_AnyPixelInEllipse(bounds, ellipse, [polygons](int64_t px, int64_t py) {
        return polygons->ContainsPoint(float(px), float(py)) != nullptr;
    });
}

bool CSkeletonInstance::CollisionSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance& other, int32_t otherFrame, float otherX, float otherY,
                                          float otherXscale, float otherYscale, float otherAngle) {
    if (m_skeleton == nullptr || other.m_skeleton == nullptr) return false;
    PoseOnScreen(*this, frame, x, y, xscale, yscale, angle);
    PoseOnScreen(other, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle);
    const skel::SkeletonBounds& theirs = *other.m_bounds;
    for (int32_t i = 0; i < theirs.Count(); ++i) {
        const std::vector<float>& v = theirs.GetPolygon(i).vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = (k + 1) % n;  // the last point joins the first
            if (m_bounds->IntersectsSegment(v[2 * k], v[2 * k + 1], v[2 * j], v[2 * j + 1]) != nullptr) return true;
        }
    }
    return false;
}
