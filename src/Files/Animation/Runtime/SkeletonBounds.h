// The bounding-box attachments a skeleton shows, posed as world polygons, with their box and the
// point and segment tests the engine's collisions use.
//
// The tests are exact on floats: whether a point lies left of, right of or on a line is decided
// from the sign of an exactly summed cross product (each product of two floats is exact in a
// double, and their sum is kept as an expansion without rounding), so a point on an edge or a
// segment through a vertex is never lost or invented by rounding.
//   - Point in polygon: the even-odd rule (a ray to the left crosses the edges an odd number of
//     times; an edge counts when it spans the point's y half-open, lower end included).
//   - Segment against polygon: true when the segment meets any edge, touching included (a shared
//     end point, a vertex on the segment, or running along an edge). A segment wholly inside a
//     polygon meets no edge and is not found.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Animation/Runtime/SkeletonData.h"

namespace skel {

class Skeleton;

struct Polygon {
    std::vector<float> vertices;  // x, y pairs
    int32_t Count() const { return int32_t(vertices.size() / 2); }
};

class SkeletonBounds {
public:
    // The polygons of every slot showing a bounding box (world transform already updated), and
    // their box when asked.
    void Update(const Skeleton& skeleton, bool updateAabb);

    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t Count() const { return m_count; }
    const BoundingBoxAttachment* BoundingBox(int32_t i) const { return m_boxes[size_t(i)]; }
    const Polygon& GetPolygon(int32_t i) const { return m_polygons[size_t(i)]; }

    bool AabbContainsPoint(float x, float y) const;
    // The first bounding box whose polygon holds the point or meets the segment; null for none.
    const BoundingBoxAttachment* ContainsPoint(float x, float y) const;
    const BoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;

    static bool PolygonContainsPoint(const Polygon& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const Polygon& polygon, float x1, float y1, float x2, float y2);

private:
    int32_t m_count = 0;
    std::vector<const BoundingBoxAttachment*> m_boxes;
    std::vector<Polygon> m_polygons;  // kept between updates so posing does not allocate
};

// The sign (-1, 0, 1) of the cross product (b - a) x (c - a), computed exactly: 1 when c lies to
// the left of the line a -> b (counter-clockwise with y up).
int32_t Geometry_Orientation(float ax, float ay, float bx, float by, float cx, float cy);
// The closed segments p1-p2 and q1-q2 share a point.
bool Geometry_SegmentsIntersect(float p1x, float p1y, float p2x, float p2y, float q1x, float q1y, float q2x, float q2y);

}  // namespace skel
