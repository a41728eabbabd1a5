// Vector sprites: frames drawn from pre-triangulated shapes instead of texture pages. Each frame
// is a list of placed items; an item puts one shape down with its matrix, colour transform and
// depth, and may be a clipping mask (in the stencil buffer) for the items above it.
//
// The data (all values little-endian 32-bit words; coordinates in twentieths of a pixel; colours
// 0xAABBGGRR):
//
//   word T            top bit set: tables length T & 0x7FFFFFFF, then the version word;
//                     else tables length T and version 4
//   JPEG tables       T bytes, padded to 4
//   S, S shapes       kind 1 drawn {kind, id, 4 words kept, sub-shape count, sub-shapes}
//                     kind 2 bitmap {kind, id, format, width, height, A, B, P, image A bytes,
//                       alpha B bytes, palette P bytes, the three padded to 4 together}
//                     other {kind, id}
//   timeline          {kept, frames F, min x, max x, min y, max y, masks M, width, height}
//   F frames          {items N, min x, max x, min y, max y, N items of 25 words}
//   M masks           {length L, L bytes of runs, padded to 4}
//
//   sub-shape         {fill styles FS, line styles LS, lists G, FS fills, LS colours, G lists}
//   fill              1 solid {1, colour}; 2 gradient {2, form, 9 floats, R, R x {ratio, colour}};
//                     3 bitmap {3, flags, bitmap id, 9 floats}; other: one word, draws nothing
//   geometry list     header {kept, fill style, line style, fill vertices, fill pairs, fill
//                     triangles, line vertices, line triangles} + version 5: {fill fringe pairs,
//                     fill fringe vectors} + version 6: {line fringe pairs, line fringe vectors};
//                     then the data in that order (vertices 2 floats, pairs 2 words, triangles 3
//                     words, fringe vectors 2 floats)
//   item              0 drawn (0: nothing), 1 shape position, 2 depth, 3 clip depth, 4..7 multiply
//                     blue green red alpha, 8..11 add, 12..15 floats kept, 16..24 a 3 x 3 matrix
//                     of which a b tx / c d ty place the shape
//   mask runs         each byte gives (byte & 0x7F) + 1 pixels of value byte >> 7, row by row
//
// Every count and length is checked against the data before it is followed: data that runs short
// is refused whole. Indices inside well-formed data are checked against what they index when
// read: a triangle or fringe pair naming a vertex the list does not have is dropped, an item
// naming a shape past the list draws nothing, a palette index past the palette is a clear pixel,
// and mask runs stop at the mask's end. A sprite's masks cover at most 2^24 pixels together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A list of more vertices than this keeps only the first ones.
constexpr uint32_t kVectorMaxListVertices = 65536;
// Coordinates and bounds in the data are in twentieths of a pixel.
constexpr float kVectorUnit = 0.05f;

// A bound or size of the data as an integer, truncated; values no int32 holds (damaged data) are 0.
inline int32_t Vector_Truncate(float v) { return v > -2147483648.0f && v < 2147483648.0f ? int32_t(v) : 0; }

// x' = a x + b y + tx, y' = c x + d y + ty, as {a, b, tx, c, d, ty}.
using VectorMatrix = float[6];

enum VectorFillKind : int32_t { kFillNone = 0, kFillSolid = 1, kFillGradient = 2, kFillBitmap = 3 };
enum VectorShapeKind : int32_t { kShapeDrawn = 1, kShapeBitmap = 2 };

struct VectorGradientRecord {
    int32_t ratio;
    uint32_t colour;
};

struct VectorFill {
    int32_t kind = kFillNone;
    uint32_t colour = 0;      // solid
    int32_t form = 0;         // gradient: 0 linear, 1 radial
    std::vector<VectorGradientRecord> records;
    int32_t texture = -1;     // gradient: made at load time
    uint32_t flags = 0;       // bitmap: 0 and 2 wrap, else clamp
    int32_t bitmapShape = -1; // bitmap: the shape's position, -1 when no earlier shape has the id
    VectorMatrix matrix = {1, 0, 0, 0, 1, 0};
};

// Two vertex indices of a fringe edge.
struct VectorPair {
    uint32_t a, b;
};

struct VectorGeometry {
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<float> fillVertices;    // x, y pairs
    std::vector<uint32_t> fillTriangles;  // three indices each, all below the vertex count
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<VectorPair> fillFringe;     // both below the fringe vector count
    std::vector<float> fillFringeVectors;   // at most one per fill vertex
    std::vector<VectorPair> lineFringe;
    std::vector<float> lineFringeVectors;
};

struct VectorSubShape {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorGeometry> lists;
};

struct VectorShape {
    int32_t kind = 0;
    int32_t id = 0;
    std::vector<VectorSubShape> subShapes;  // drawn shapes
    int32_t texture = -1;                   // bitmaps: made at load time, -1 when not decodable
    int32_t width = 0, height = 0;
};

struct VectorItem {
    bool drawn = false;
    int32_t shape = -1;  // -1 when the data named a position past the shape list
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t add[4] = {0, 0, 0, 0};
    float kept[4] = {0, 0, 0, 0};
    VectorMatrix matrix = {1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
    float bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y
    std::vector<VectorItem> items;
};

struct VectorTimeline {
    int32_t frameCount = 0;
    float bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y (already in pixels)
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorFrame> frames;
    std::vector<std::vector<uint8_t>> maskRuns;  // the run-length bytes of each mask
};

// A sprite's vector data. Owns the textures of its bitmaps and gradients.
struct VectorData {
    int32_t version = 4;
    std::vector<VectorShape> shapes;
    VectorTimeline timeline;

    VectorData() = default;
    VectorData(const VectorData&) = delete;
    VectorData& operator=(const VectorData&) = delete;
    ~VectorData();
};

// Reads the data of length bytes; null (with the reason in *why) when a count or length runs past
// it. Textures are made for bitmaps and gradients.
std::unique_ptr<VectorData> VectorData_Read(const uint8_t* data, size_t length, const char** why);

// A mask's runs unpacked into width x height bytes of 0 and 1; runs past the end are cut.
std::vector<uint8_t> VectorData_UnpackMask(const std::vector<uint8_t>& runs, int32_t width, int32_t height);

// The colour of a gradient at value v (clamped to 0..255).
uint32_t VectorData_GradientColour(const VectorFill& gradient, int32_t v);
