#include "Files/Animation/Runtime/SkeletonBounds.h"

#include <algorithm>

#include "Files/Animation/Runtime/Skeleton.h"

namespace skel {

namespace {

// Adds b to the expansion e[0..n) (non-overlapping, smallest first) without rounding: each step
// keeps the sum's rounding error as a component of its own (two-sum).
int32_t Grow(double* e, int32_t n, double b) {
    double q = b;
    for (int32_t i = 0; i < n; ++i) {
        const double sum = q + e[i];
        const double bv = sum - q;
        const double av = sum - bv;
        e[i] = (q - av) + (e[i] - bv);
        q = sum;
    }
    e[n] = q;
    return n + 1;
}

bool Between(float a, float b, float v) { return std::min(a, b) <= v && v <= std::max(a, b); }

}  // namespace

int32_t Geometry_Orientation(float ax, float ay, float bx, float by, float cx, float cy) {
    // (b - a) x (c - a) multiplied out: six products of two floats, each exact as a double.
    const double terms[6] = {double(bx) * cy,    -(double(bx) * ay), -(double(ax) * cy),
                             -(double(by) * cx), double(by) * ax,    double(ay) * cx};
    double e[6];
    int32_t n = 0;
    for (double t : terms) n = Grow(e, n, t);
    // The largest component that is not zero carries the sign of the whole sum.
    for (int32_t i = n - 1; i >= 0; --i) {
        if (e[i] > 0) return 1;
        if (e[i] < 0) return -1;
    }
    return 0;
}

bool Geometry_SegmentsIntersect(float p1x, float p1y, float p2x, float p2y, float q1x, float q1y, float q2x,
                                float q2y) {
    const int32_t o1 = Geometry_Orientation(p1x, p1y, p2x, p2y, q1x, q1y);
    const int32_t o2 = Geometry_Orientation(p1x, p1y, p2x, p2y, q2x, q2y);
    const int32_t o3 = Geometry_Orientation(q1x, q1y, q2x, q2y, p1x, p1y);
    const int32_t o4 = Geometry_Orientation(q1x, q1y, q2x, q2y, p2x, p2y);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    // An end point on the other segment's line touches it when it lies within its extent.
    if (o1 == 0 && Between(p1x, p2x, q1x) && Between(p1y, p2y, q1y)) return true;
    if (o2 == 0 && Between(p1x, p2x, q2x) && Between(p1y, p2y, q2y)) return true;
    if (o3 == 0 && Between(q1x, q2x, p1x) && Between(q1y, q2y, p1y)) return true;
    if (o4 == 0 && Between(q1x, q2x, p2x) && Between(q1y, q2y, p2y)) return true;
    return false;
}

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateAabb) {
    m_count = 0;
    m_boxes.clear();
    for (const Slot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->type != AttachmentType::BoundingBox) continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(slot.attachment);
        if (m_polygons.size() <= size_t(m_count)) m_polygons.emplace_back();
        Polygon& polygon = m_polygons[size_t(m_count++)];
        polygon.vertices.resize(box->vertices.size());
        box->ComputeWorldVertices(*slot.bone, polygon.vertices.data());
        m_boxes.push_back(box);
    }
    if (!updateAabb) return;
    bool first = true;
    for (int32_t i = 0; i < m_count; ++i) {
        const std::vector<float>& v = m_polygons[size_t(i)].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            if (first) {
                minX = maxX = v[k], minY = maxY = v[k + 1];
                first = false;
                continue;
            }
            minX = std::min(minX, v[k]), maxX = std::max(maxX, v[k]);
            minY = std::min(minY, v[k + 1]), maxY = std::max(maxY, v[k + 1]);
        }
    }
    if (first) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

const BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (PolygonContainsPoint(m_polygons[size_t(i)], x, y)) return m_boxes[size_t(i)];
    return nullptr;
}

const BoundingBoxAttachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (PolygonIntersectsSegment(m_polygons[size_t(i)], x1, y1, x2, y2)) return m_boxes[size_t(i)];
    return nullptr;
}

bool SkeletonBounds::PolygonContainsPoint(const Polygon& polygon, float x, float y) {
    const std::vector<float>& v = polygon.vertices;
    const size_t n = v.size() / 2;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = v[i * 2], yi = v[i * 2 + 1], xj = v[j * 2], yj = v[j * 2 + 1];
        if (!((yi < y && yj >= y) || (yj < y && yi >= y))) continue;
        // The edge crosses the point's row left of it: the point is on the right of the edge as
        // it goes up, on its left as it goes down.
        const int32_t side = Geometry_Orientation(xi, yi, xj, yj, x, y);
        if (yj > yi ? side < 0 : side > 0) inside = !inside;
    }
    return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const Polygon& polygon, float x1, float y1, float x2, float y2) {
    const std::vector<float>& v = polygon.vertices;
    const size_t n = v.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        if (Geometry_SegmentsIntersect(v[j * 2], v[j * 2 + 1], v[i * 2], v[i * 2 + 1], x1, y1, x2, y2)) return true;
    return false;
}

}  // namespace skel
