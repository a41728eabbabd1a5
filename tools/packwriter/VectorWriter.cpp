/*
 * Serialises a vector sprite model into one flat little-endian byte buffer and builds small inputs
 * for it. Write walks the model from header to masks and passes a single Out down through
 * WriteShape, WriteList and WriteFill, each of which appends at the end, so call order is the
 * layout. Counts go out ahead of the arrays they describe, and byte blocks are padded so that each
 * later field starts on a four-byte boundary. EncodeMask makes the run bytes that Write expects in
 * its masks, and Hex turns a finished buffer into text.
 */
#include "VectorWriter.h"

#include <cstring>

namespace vector_writer {

namespace {

class Out {
public:
    void U32(uint32_t v) {
        // Shifting puts the lowest byte first whatever the host's byte order: 0x80000005 becomes
        // 05 00 00 80.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void S32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t bits = 0;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
    void Words(const std::vector<uint32_t>& values) {
        for (uint32_t v : values) U32(v);
    }
    void Floats(const std::vector<float>& values) {
        for (float f : values) F32(f);
    }
    void Matrix3(const Matrix& m) {
        for (float f : {m[0], m[1], m[2], m[3], m[4], m[5], 0.0f, 0.0f, 1.0f}) F32(f);
    }
    void Padded(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        Pad();
    }
    // Pads by the size of the whole buffer, not of the last block. The two agree because all other
    // output is whole words: 5 data bytes gain 3 zeros, and 0 or 4 gain none.
    void Pad() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

void WriteFill(Out& o, const Fill& f) {
    o.S32(f.kind);
    if (f.kind == 1) {
        o.U32(f.colour);
    } else if (f.kind == 2) {
        o.S32(f.form);
        o.Matrix3(f.matrix);
        o.U32(uint32_t(f.records.size()));
        for (const auto& [ratio, colour] : f.records) o.S32(ratio), o.U32(colour);
    } else if (f.kind == 3) {
        o.U32(f.flags);
        o.S32(f.bitmapId);
        o.Matrix3(f.matrix);
    }
}

// All counts come first, then the arrays in the same order. The version tests on counts and arrays
// must stay paired, or the arrays no longer match the header. Vectors should hold whole pairs or
// triples, since the divisions drop a remainder while the arrays are written in full.
void WriteList(Out& o, const List& l, int32_t version) {
    o.U32(0);
    o.S32(l.fillStyle);
    o.S32(l.lineStyle);
    // An override changes only this number; the vertices written below stay the same.
    o.U32(l.fillVertexCount.value_or(uint32_t(l.fillVertices.size() / 2)));
    o.U32(uint32_t(l.fillPairs.size() / 2));
    o.U32(l.fillTriangleCount.value_or(uint32_t(l.fillTriangles.size() / 3)));
    o.U32(uint32_t(l.lineVertices.size() / 2));
    o.U32(uint32_t(l.lineTriangles.size() / 3));
    if (version >= 5) o.U32(uint32_t(l.fillFringe.size() / 2)), o.U32(uint32_t(l.fillFringeVectors.size() / 2));
    if (version >= 6) o.U32(uint32_t(l.lineFringe.size() / 2)), o.U32(uint32_t(l.lineFringeVectors.size() / 2));
    o.Floats(l.fillVertices);
    o.Words(l.fillPairs);
    o.Words(l.fillTriangles);
    o.Floats(l.lineVertices);
    o.Words(l.lineTriangles);
    if (version >= 5) o.Words(l.fillFringe), o.Floats(l.fillFringeVectors);
    if (version >= 6) o.Words(l.lineFringe), o.Floats(l.lineFringeVectors);
}

void WriteShape(Out& o, const Shape& s, int32_t version) {
    o.S32(s.kind);
    o.S32(s.id);
    if (s.kind == 1) {
        for (int i = 0; i < 4; ++i) o.U32(0);
        o.U32(s.subShapeCount.value_or(uint32_t(s.subShapes.size())));
        for (const SubShape& sub : s.subShapes) {
            o.U32(uint32_t(sub.fills.size()));
            o.U32(uint32_t(sub.lineColours.size()));
            o.U32(uint32_t(sub.lists.size()));
            for (const Fill& f : sub.fills) WriteFill(o, f);
            o.Words(sub.lineColours);
            for (const List& l : sub.lists) WriteList(o, l, version);
        }
    } else if (s.kind == 2) {
        o.S32(s.format);
        o.S32(s.width);
        o.S32(s.height);
        o.U32(uint32_t(s.image.size()));
        o.U32(uint32_t(s.alpha.size()));
        o.U32(uint32_t(s.palette.size()));
        // Joins the three parts before padding, so no zeros fall between them and the three sizes
        // above locate each part.
        std::vector<uint8_t> all = s.image;
        all.insert(all.end(), s.alpha.begin(), s.alpha.end());
        all.insert(all.end(), s.palette.begin(), s.palette.end());
        o.Padded(all);
    }
}

}  // namespace

std::vector<uint8_t> Write(const Data& d) {
    Out o;
    const auto tables = uint32_t(d.jpegTables.size());
    // The top bit of the first word tells that a version word follows, so the table size must stay
    // below 2^31. With 16 table bytes and version 6 the words are 0x80000010 and 6.
    if (d.version == 4 && !d.versionWord) {
        o.U32(tables);
    } else {
        o.U32(tables | 0x80000000u);
        o.S32(d.version);
    }
    o.Padded(d.jpegTables);
    o.U32(d.shapeCount.value_or(uint32_t(d.shapes.size())));
    for (const Shape& s : d.shapes) WriteShape(o, s, d.version);
    o.U32(0);
    o.U32(d.frameCount.value_or(uint32_t(d.frames.size())));
    for (float b : d.bounds) o.F32(b);
    o.U32(uint32_t(d.masks.size()));
    o.S32(d.maskWidth);
    o.S32(d.maskHeight);
    for (const Frame& f : d.frames) {
        o.U32(uint32_t(f.items.size()));
        for (float b : f.bounds) o.F32(b);
        for (const Item& it : f.items) {
            o.U32(it.drawn);
            o.U32(it.shape);
            o.S32(it.depth);
            o.S32(it.clipDepth);
            // Multiply then add terms, each blue, green, red, alpha.
            for (const auto* terms : {&it.multiply, &it.add})
                for (int k : {2, 1, 0, 3}) o.S32((*terms)[size_t(k)]);
            for (int i = 0; i < 4; ++i) o.F32(0.0f);
            o.Matrix3(it.matrix);
        }
    }
    for (const std::vector<uint8_t>& runs : d.masks) {
        // The size is the count before padding.
        o.U32(uint32_t(runs.size()));
        o.Padded(runs);
    }
    return o.bytes;
}

// Each byte holds the cell value in its top bit and the run length minus one in the low seven,
// hence the limit of 128. Cells 0 0 0 1 1 give 02 81, and 130 ones give FF 81. Runs may cross row
// ends, and empty input gives no bytes.
std::vector<uint8_t> EncodeMask(const std::vector<uint8_t>& cells) {
    std::vector<uint8_t> runs;
    for (size_t at = 0; at < cells.size();) {
        const uint8_t value = cells[at] != 0 ? 1 : 0;
        size_t n = 1;
        while (n < 128 && at + n < cells.size() && (cells[at + n] != 0 ? 1 : 0) == value) ++n;
        runs.push_back(uint8_t(value << 7 | (n - 1)));
        at += n;
    }
    return runs;
}

Shape SolidRectangle(int32_t id, uint32_t colour, float left, float top, float right, float bottom) {
    Shape s;
    s.id = id;
    SubShape sub;
    Fill fill;
    fill.colour = colour;
    sub.fills.push_back(fill);
    List list;
    list.fillVertices = {left, top, right, top, right, bottom, left, bottom};
    // Both triangles share the diagonal from corner 0 (left, top) to corner 2 (right, bottom).
    list.fillTriangles = {0, 1, 2, 2, 3, 0};
    sub.lists.push_back(list);
    s.subShapes.push_back(sub);
    return s;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += kDigits[b >> 4], out += kDigits[b & 15];
    return out;
}

}  // namespace vector_writer
