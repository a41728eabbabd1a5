// Writes vector sprite data (the runner's src/Files/Sprite/SpriteVector.h has the layout) from a
// model of shapes, fill styles, geometry lists, timeline, frames, items and run-length masks: the
// body of a vector SPRT record (the package text's "vector HEX") and the content of ".zvs" files.
//
// Counts are written from the lists unless a count is given: tests of damaged data set one past
// what the list holds. Coordinates are in twentieths of a pixel, as the data keeps them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vector_writer {

// {a, b, tx, c, d, ty}: x' = a x + b y + tx, y' = c x + d y + ty (written as a 3 x 3 matrix).
using Matrix = std::array<float, 6>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0};

struct Fill {
    int32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, anything else a one-word null style
    uint32_t colour = 0xFF0000FF;  // solid: 0xAABBGGRR
    int32_t form = 0;              // gradient: 0 linear, 1 radial
    std::vector<std::pair<int32_t, uint32_t>> records;  // gradient: {ratio, colour}
    uint32_t flags = 0;   // bitmap: 0 and 2 repeat
    int32_t bitmapId = 0; // bitmap: the id of an earlier bitmap shape
    Matrix matrix = kIdentity;
};

struct List {
    int32_t fillStyle = 0;
    int32_t lineStyle = -1;
    std::vector<float> fillVertices;  // x, y
    std::vector<uint32_t> fillPairs;  // two values a pair
    std::vector<uint32_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringe;  // a, b index pairs
    std::vector<float> fillFringeVectors;
    std::vector<uint32_t> lineFringe;
    std::vector<float> lineFringeVectors;
    std::optional<uint32_t> fillVertexCount, fillTriangleCount;  // overrides for damaged data
};

struct SubShape {
    std::vector<Fill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<List> lists;
};

struct Shape {
    int32_t kind = 1;  // 1 drawn, 2 bitmap, other: the two header words only
    int32_t id = 0;
    std::vector<SubShape> subShapes;
    std::optional<uint32_t> subShapeCount;
    // Bitmaps.
    int32_t format = 6;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> image, alpha, palette;
};

struct Item {
    uint32_t drawn = 1;
    uint32_t shape = 0;  // position in the shape list
    int32_t depth = 1;
    int32_t clipDepth = 0;
    std::array<int32_t, 4> multiply = {256, 256, 256, 256};  // red, green, blue, alpha
    std::array<int32_t, 4> add = {0, 0, 0, 0};
    Matrix matrix = kIdentity;
};

struct Frame {
    std::array<float, 4> bounds = {0, 0, 0, 0};  // min x, max x, min y, max y
    std::vector<Item> items;
};

struct Data {
    // Version 4 writes no version word (unless versionWord), 5 and 6 add the fringe counts.
    int32_t version = 6;
    bool versionWord = false;
    std::vector<uint8_t> jpegTables;
    std::vector<Shape> shapes;
    std::array<float, 4> bounds = {0, 0, 0, 0};  // min x, max x, min y, max y
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> masks;  // run-length bytes each
    std::optional<uint32_t> shapeCount, frameCount;
};

std::vector<uint8_t> Write(const Data& data);
// The run-length bytes of a mask of 0 and 1 cells, row by row.
std::vector<uint8_t> EncodeMask(const std::vector<uint8_t>& cells);

// A shape of one sub-shape with one solid fill: the rectangle (left, top)-(right, bottom) as two
// triangles.
Shape SolidRectangle(int32_t id, uint32_t colour, float left, float top, float right, float bottom);

std::string Hex(const std::vector<uint8_t>& bytes);

}  // namespace vector_writer
