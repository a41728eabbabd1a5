// Vector sprite data: the reader, the textures of bitmaps and gradients, and loading into a
// CSprite from the package or a ".zvs" file.
#include "Files/Sprite/SpriteVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/GraphicsTexture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/Sprite.h"
#include "Image/ImageDecode.h"
#include "Platform/MemoryManager.h"
#include "Zlib/ZlibCodec.h"

namespace {

// Decodes a little-endian word stream into shapes and a timeline of frames, making textures for
// gradients and bitmaps as they are met, then installs the result in a sprite. One cursor runs
// through the header, the JPEG tables, the shapes and the timeline, in that order: bitmap fills
// look up shapes already read, and timeline items are checked against the finished shape list. A
// failed read is sticky, so most steps carry on with zeros and the outcome is settled at the end.
// The VectorData object owns the textures, and a sprite's old data is replaced only once a new
// read has succeeded.
constexpr uint32_t kVersionFlag = 0x80000000u;
// Assumed when the first word carries no version flag. Being below 5, it makes ReadGeometry expect
// no fringe counts.
constexpr int32_t kPlainVersion = 4;
// ReadItem uses words 0 to 21; the last three are still consumed so that the next item starts in
// the right place.
constexpr uint32_t kItemWords = 25;
// The shortest geometry list: one unused word, two style numbers and five counts. Later versions
// add more counts, so this is a lower bound for checking how many lists can fit.
constexpr uint32_t kListHeaderWords = 8;
// The most pixels all of a sprite's masks may cover together (a 512 x 512 sprite's 64 frames).
// Masks are unpacked to a byte a pixel and a few bytes of runs may stand for a whole mask, so the
// data's length does not bound them.
constexpr uint64_t kMaxMaskPixels = uint64_t(1) << 24;
// The largest side of a bitmap made from palette or direct pixels.
constexpr int32_t kMaxBitmapSide = 16384;

// These numbers are compared directly with the format word in the data, so they cannot be
// renumbered.
enum BitmapFormat : int32_t {
    kBitmapJpegShared = 0,
    kBitmapJpeg = 1,
    kBitmapJpegAlpha = 2,
    kBitmapPng = 3,
    kBitmapGif = 4,
    kBitmapPalette = 5,
    kBitmapDirect = 6,
    kBitmapDirect2 = 7,
    kBitmapPalette2 = 8,
    kBitmapDirect3 = 9,
};

// A cursor over the data: every read is checked against the end, and the first one that does not
// fit fails the whole read (later reads give zeros).
class Reader {
public:
    // Null data counts as length zero, so the first read fails instead of touching the pointer.
    Reader(const uint8_t* data, size_t length) : m_data(data), m_length(data != nullptr ? length : 0) {}
    bool ok() const { return m_ok; }
    const char* why() const { return m_why; }
    size_t left() const { return m_ok ? m_length - m_at : 0; }
    // Only the first reason is kept, because later failures merely follow from it. The constant
    // false result lets a check fail and return in one statement.
    bool Fail(const char* why) {
        if (m_ok) m_why = why;
        m_ok = false;
        return false;
    }
    // Whether words more words lie ahead (the product done in 64 bits).
    bool HasWords(uint64_t words, const char* why) {
        if (!m_ok) return false;
        // Dividing what is left avoids multiplying a count taken from the data. With 10 bytes
        // left, two words fit and three fail. Nothing is consumed, so callers use this to vet a
        // count before sizing a vector by it.
        if (words > left() / 4) return Fail(why);
        return true;
    }
    uint32_t U32() {
        if (!HasWords(1, "the data ends inside a word")) return 0;
        uint32_t v = 0;
        // Assembled byte by byte, so neither the host's byte order nor the alignment of the data
        // matters: bytes 01 02 00 00 give 513.
        for (int i = 0; i < 4; ++i) v |= uint32_t(m_data[m_at + size_t(i)]) << (8 * i);
        m_at += 4;
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float f = 0;
        // Copies the bit pattern rather than converting the number. After a failure the bits are
        // zero, which reads as 0.0.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // n bytes and the padding after them to a multiple of 4; null when they run past the end.
    const uint8_t* Bytes(uint64_t n, const char* why) {
        if (!m_ok) return nullptr;
        // Rounds up to whole words: 5 bytes take 8. The padding must be present too, even at the
        // very end of the data.
        const uint64_t padded = (n + 3) & ~uint64_t(3);
        if (padded > left()) {
            Fail(why);
            return nullptr;
        }
        // The pointer looks into the caller's buffer, so anything needed after the read has to be
        // copied. A length of zero still gives a non-null pointer while the reader is ok.
        const uint8_t* at = m_data + m_at;
        m_at += size_t(padded);
        return at;
    }
    void Skip(uint64_t words) {
        if (HasWords(words, "the data ends early")) m_at += size_t(words) * 4;
    }

private:
    const uint8_t* m_data;
    size_t m_length;
    // Advances only after a bounds check and in multiples of 4, so it never passes m_length and
    // the subtraction in left() cannot wrap.
    size_t m_at = 0;
    bool m_ok = true;
    // Points to string literals, so the reason stays valid after the reader is gone, as
    // VectorData_Read relies on when it hands it out.
    const char* m_why = nullptr;
};

void ReadMatrix(Reader& r, VectorMatrix& m) {
    float nine[9];
    // The stream stores nine floats and only the first six are kept; the other three must still be
    // read to keep the cursor in step.
    for (float& f : nine) f = r.F32();
    std::copy(nine, nine + 6, m);
}

// Channel k (0 red .. 3 alpha) of a colour word.
int32_t Channel(uint32_t colour, int k) { return int32_t((colour >> (8 * k)) & 0xFF); }

// --- Textures ------------------------------------------------------------------------------------

int32_t MakeTexture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    // -1 means no texture, and users test for >= 0. The exact size match keeps width and height in
    // agreement with the buffer handed to the device.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return -1;
    return GR_Texture_Create(width, height, rgba.data(), uint32_t(rgba.size()));
}

// The smallest power of two not below n: 300 gives 512, and 1 or less gives 1. Callers limit n to
// kMaxBitmapSide, so the shift cannot overflow.
int32_t PowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// A bitmap fill addresses its whole texture (0..1 across the image) and may repeat it: the device
// pads other sizes up to powers of two, so the image is stretched to one first (nearest pixel).
int32_t MakeRepeatableTexture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    const int32_t w = PowerOfTwo(width), h = PowerOfTwo(height);
    if (w == width && h == height) return MakeTexture(width, height, rgba);
    std::vector<uint8_t> stretched(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Scales each target position back to a source pixel, rounding down. For 300 stretched
            // to 512, x = 511 gives 511 * 300 / 512 = 299, the last source column, so the index
            // stays inside the image.
            const size_t from = (size_t(int64_t(y) * height / h) * size_t(width) + size_t(int64_t(x) * width / w)) * 4;
            std::memcpy(&stretched[(size_t(y) * size_t(w) + size_t(x)) * 4], &rgba[from], 4);
        }
    return MakeTexture(w, h, stretched);
}

// Form 0 becomes a 256 x 1 strip with one pixel per gradient position, form 1 a 64 x 64 disc
// measured from pixel (31, 31). Any other form leaves the size at zero, which MakeTexture turns
// into -1.
void MakeGradientTexture(VectorFill& fill) {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    const auto put = [&](uint32_t colour) {
        for (int k = 0; k < 4; ++k) rgba.push_back(uint8_t(Channel(colour, k)));
    };
    if (fill.form == 0) {
        width = 256, height = 1;
        for (int32_t i = 0; i < 256; ++i) put(VectorData_GradientColour(fill, i));
    } else if (fill.form == 1) {
        width = height = 64;
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                // A distance of 31 maps to position 255. The far corner is about 45.3 away and
                // gives 372, which VectorData_GradientColour clamps to 255, so the corners take
                // the outermost colour.
                const float d = std::sqrt(float((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                put(VectorData_GradientColour(fill, int32_t(d / 31.0f * 255.0f)));
            }
    }
    fill.texture = MakeTexture(width, height, rgba);
}

// Each alpha byte the stream inflates to replaces one pixel's alpha, in order; a stream that
// ends early leaves the rest as decoded.
void ApplyAlpha(std::vector<uint8_t>& rgba, const uint8_t* alpha, size_t length) {
    int32_t result = 0;
    ZlibCodec* codec = Zlib_NewInflater(&result);
    // Without an inflater the image keeps the alpha it was decoded with.
    if (codec == nullptr) return;
    Zlib_SetInput(codec, alpha, length);
    // One byte for each pixel. This also caps the output, so a stream that would inflate to more
    // is simply cut off.
    std::vector<uint8_t> out(rgba.size() / 4);
    size_t filled = 0;
    while (filled < out.size()) {
        size_t produced = 0;
        const int32_t step = Zlib_Inflate(codec, out.data() + filled, out.size() - filled, &produced);
        // Counted before the status is tested, so bytes delivered by the step that ends or breaks
        // the stream are still applied. The test for zero progress prevents an endless loop.
        filled += produced;
        if (step != kZlibOk || produced == 0) break;
    }
    Zlib_Free(codec);
    for (size_t i = 0; i < filled; ++i) rgba[i * 4 + 3] = out[i];
}

// Palette (formats 5 and 8): a byte a pixel, rows padded to 4, indexing 4-byte entries; direct
// (6, 7, 9): 4 bytes a pixel. Empty when the image data is shorter than the size needs.
std::vector<uint8_t> Unpack(int32_t format, int32_t width, int32_t height, const uint8_t* image, size_t imageLength,
                            const uint8_t* palette, size_t paletteLength) {
    // Limiting both sides to 16384 keeps w * h * 4 at 2^30 or less, so the size products below
    // cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return {};
    const size_t w = size_t(width), h = size_t(height);
    std::vector<uint8_t> rgba;
    if (format == kBitmapPalette || format == kBitmapPalette2) {
        const size_t pitch = (w + 3) & ~size_t(3);
        // The last row may lack its padding: for 5 x 2 pixels the pitch is 8, and 8 + 5 = 13 bytes
        // are enough.
        if (imageLength < pitch * (h - 1) + w) return {};
        // A trailing partial entry is not counted, so the 4-byte copy below stays within the
        // palette.
        const size_t entries = paletteLength / 4;
        rgba.assign(w * h * 4, 0);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                const size_t index = image[y * pitch + x];
                if (index < entries) std::memcpy(&rgba[(y * w + x) * 4], palette + index * 4, 4);  // else clear
            }
        return rgba;
    }
    if (imageLength < w * h * 4) return {};
    return std::vector<uint8_t>(image, image + w * h * 4);
}

void MakeBitmapTexture(VectorShape& shape, int32_t format, int32_t width, int32_t height,
                       const std::vector<uint8_t>& tables, const uint8_t* image, uint32_t imageLength,
                       const uint8_t* alpha, uint32_t alphaLength, const uint8_t* palette, uint32_t paletteLength) {
    // For the JPEG, PNG and GIF formats the size comes from the decoder and the record's own width
    // and height are ignored. Starting at -1 means a size that was never filled in is rejected
    // below.
    int32_t w = -1, h = -1;
    std::vector<uint8_t> rgba;
    switch (format) {
    case kBitmapJpegShared:
        rgba = ImageDecode_JPEGWithTables(tables.data(), uint32_t(tables.size()), image, imageLength, w, h);
        break;
    case kBitmapJpeg: rgba = ImageDecode_JPEG(image, imageLength, w, h); break;
    case kBitmapJpegAlpha:
        rgba = ImageDecode_JPEG(image, imageLength, w, h);
        if (!rgba.empty()) ApplyAlpha(rgba, alpha, alphaLength);
        break;
    case kBitmapPng: rgba = ImageDecode_PNG(image, imageLength, w, h, false); break;
    case kBitmapGif: rgba = ImageDecode_GIF(image, imageLength, w, h); break;
    case kBitmapPalette:
    case kBitmapPalette2:
    case kBitmapDirect:
    case kBitmapDirect2:
    case kBitmapDirect3:
        rgba = Unpack(format, width, height, image, imageLength, palette, paletteLength);
        w = width, h = height;
        break;
    default: return;  // no texture
    }
    // Applied to decoded images as well, since their size comes from the image and has not been
    // limited yet; PowerOfTwo depends on this bound.
    if (rgba.empty() || w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return;
    shape.texture = MakeRepeatableTexture(w, h, rgba);
    // Records the size before any stretching, which may differ from the texture's: a 300 x 200
    // image is kept as 300 x 200 though its texture is 512 x 256.
    if (shape.texture >= 0) shape.width = w, shape.height = h;
}

// --- The reader ----------------------------------------------------------------------------------

void ReadFill(Reader& r, VectorFill& fill, const std::vector<VectorShape>& earlier) {
    const int32_t kind = r.S32();
    if (kind == kFillSolid) {
        fill.kind = kFillSolid;
        fill.colour = r.U32();
    } else if (kind == kFillGradient) {
        fill.kind = kFillGradient;
        fill.form = r.S32();
        ReadMatrix(r, fill.matrix);
        const uint32_t count = r.U32();
        // Each record takes two words. Checking first means a huge count fails here instead of
        // causing a huge allocation.
        if (!r.HasWords(uint64_t(count) * 2, "a gradient's records run past the data")) return;
        fill.records.resize(count);
        for (VectorGradientRecord& record : fill.records) record.ratio = r.S32(), record.colour = r.U32();
        // Skipped after a failed read, so no texture is made from records that were filled with
        // zeros.
        if (r.ok()) MakeGradientTexture(fill);
    } else if (kind == kFillBitmap) {
        fill.kind = kFillBitmap;
        fill.flags = r.U32();
        const int32_t id = r.S32();
        ReadMatrix(r, fill.matrix);
        // Only shapes that come before this one can be found, and the first match wins if an id is
        // repeated. The fill stores a position in the shape list, not a texture of its own.
        for (size_t s = 0; s < earlier.size(); ++s)
            if (earlier[s].kind == kShapeBitmap && earlier[s].id == id) {
                fill.bitmapShape = int32_t(s);
                break;
            }
    }
    // Any other kind is a null style of one word.
}

// Keeps the triangles (or pairs) whose indices all name one of count vertices.
void ReadIndices(Reader& r, uint32_t groups, uint32_t per, uint32_t count, std::vector<uint32_t>& out) {
    out.reserve(size_t(groups) * per);
    for (uint32_t g = 0; g < groups && r.ok(); ++g) {
        uint32_t v[3] = {0, 0, 0};
        bool inside = true;
        for (uint32_t k = 0; k < per; ++k) {
            // All indices of a group are read even after one proves out of range, because stopping
            // early would put the cursor out of step. With count 4, the triangle 1, 2, 4 is read
            // whole and then dropped.
            v[k] = r.U32();
            inside = inside && v[k] < count;
        }
        if (inside) out.insert(out.end(), v, v + per);
    }
}

void ReadPairs(Reader& r, uint32_t groups, uint32_t count, std::vector<VectorPair>& out) {
    std::vector<uint32_t> flat;
    ReadIndices(r, groups, 2, count, flat);
    for (size_t i = 0; i + 1 < flat.size(); i += 2) out.push_back({flat[i], flat[i + 1]});
}

// count x, y pairs; only the first `keep` pairs are kept.
void ReadPoints(Reader& r, uint32_t count, uint32_t keep, std::vector<float>& out) {
    out.reserve(size_t(std::min(count, keep)) * 2);
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        // Pairs beyond keep are read and discarded, so the arrays that follow are still found at
        // the right place.
        const float x = r.F32(), y = r.F32();
        if (i < keep) out.push_back(x), out.push_back(y);
    }
}

void ReadGeometry(Reader& r, int32_t version, VectorGeometry& list) {
    r.U32();  // kept, not used
    list.fillStyle = r.S32();
    list.lineStyle = r.S32();
    const uint32_t fillVertices = r.U32(), fillPairs = r.U32(), fillTriangles = r.U32();
    const uint32_t lineVertices = r.U32(), lineTriangles = r.U32();
    uint32_t fillFringe = 0, fillFringeVectors = 0, lineFringe = 0, lineFringeVectors = 0;
    // Older versions store no such counts. They then stay zero, and the fringe reads at the end
    // consume nothing.
    if (version >= 5) fillFringe = r.U32(), fillFringeVectors = r.U32();
    if (version >= 6) lineFringe = r.U32(), lineFringeVectors = r.U32();
    // Every count is widened before multiplying. The factors add up to 20, so the total stays
    // below 2^37 and cannot wrap.
    const uint64_t words = 2 * uint64_t(fillVertices) + 2 * uint64_t(fillPairs) + 3 * uint64_t(fillTriangles) +
                           2 * uint64_t(lineVertices) + 3 * uint64_t(lineTriangles) + 2 * uint64_t(fillFringe) +
                           2 * uint64_t(fillFringeVectors) + 2 * uint64_t(lineFringe) + 2 * uint64_t(lineFringeVectors);
    if (!r.HasWords(words, "a geometry list runs past the data")) return;
    // Vertices past the limit are dropped, and the triangles naming them go too, because
    // ReadIndices is given the reduced count.
    const uint32_t fills = std::min(fillVertices, kVectorMaxListVertices);
    const uint32_t lines = std::min(lineVertices, kVectorMaxListVertices);
    ReadPoints(r, fillVertices, fills, list.fillVertices);
    r.Skip(2 * uint64_t(fillPairs));  // they take no part in drawing
    ReadIndices(r, fillTriangles, 3, fills, list.fillTriangles);
    ReadPoints(r, lineVertices, lines, list.lineVertices);
    ReadIndices(r, lineTriangles, 3, lines, list.lineTriangles);
    // An outer vertex exists for each of the first (vector count) vertices: a fringe edge must name
    // two of those.
    const uint32_t fillOuter = std::min(fillFringeVectors, fills);
    const uint32_t lineOuter = std::min(lineFringeVectors, lines);
    ReadPairs(r, fillFringe, fillOuter, list.fillFringe);
    ReadPoints(r, fillFringeVectors, fillOuter, list.fillFringeVectors);
    ReadPairs(r, lineFringe, lineOuter, list.lineFringe);
    ReadPoints(r, lineFringeVectors, lineOuter, list.lineFringeVectors);
}

void ReadDrawnShape(Reader& r, int32_t version, VectorShape& shape, const std::vector<VectorShape>& earlier) {
    r.Skip(4);  // kept with the shape, not used in drawing
    const uint32_t subShapes = r.U32();
    // Three words is the least a sub-shape takes, for its own three counts.
    if (!r.HasWords(uint64_t(subShapes) * 3, "a shape's sub-shapes run past the data")) return;
    shape.subShapes.resize(subShapes);
    for (VectorSubShape& sub : shape.subShapes) {
        const uint32_t fills = r.U32(), lineStyles = r.U32(), lists = r.U32();
        // Uses the least each entry can take: one word for a null fill, one for a line colour, and
        // the fixed header for a list. The vectors below can therefore never be sized far beyond
        // what the data could hold.
        if (!r.HasWords(uint64_t(fills) + lineStyles + uint64_t(lists) * kListHeaderWords,
                        "a sub-shape's styles or lists run past the data"))
            return;
        sub.fills.resize(fills);
        for (VectorFill& fill : sub.fills) ReadFill(r, fill, earlier);
        sub.lineColours.resize(lineStyles);
        for (uint32_t& colour : sub.lineColours) colour = r.U32();
        sub.lists.resize(lists);
        for (VectorGeometry& list : sub.lists) {
            ReadGeometry(r, version, list);
            // Ends the loop at the first bad list. A failure in the fills or line colours above
            // also surfaces here, since every later check fails too.
            if (!r.ok()) return;
        }
    }
}

void ReadBitmapShape(Reader& r, VectorShape& shape, const std::vector<uint8_t>& tables) {
    const int32_t format = r.S32(), width = r.S32(), height = r.S32();
    const uint32_t imageLength = r.U32(), alphaLength = r.U32(), paletteLength = r.U32();
    // The three blocks are packed together and only their sum is padded. Lengths 5, 3 and 2 put
    // the alpha at offset 5 and the palette at 8, and consume 12 bytes.
    const uint64_t total = uint64_t(imageLength) + alphaLength + paletteLength;
    const uint8_t* image = r.Bytes(total, "a bitmap's bytes run past the data");
    if (image == nullptr) return;
    MakeBitmapTexture(shape, format, width, height, tables, image, imageLength, image + imageLength, alphaLength,
                      image + imageLength + alphaLength, paletteLength);
}

void ReadItem(Reader& r, VectorItem& item, size_t shapeCount) {
    uint32_t w[kItemWords];
    for (uint32_t& word : w) word = r.U32();
    item.drawn = w[0] != 0;
    // A position past the shape list draws nothing.
    item.shape = w[1] < shapeCount ? int32_t(w[1]) : -1;
    item.depth = int32_t(w[2]);
    item.clipDepth = int32_t(w[3]);
    // The data stores blue, green, red, alpha. The added terms follow four words later in the same
    // order, so red is multiplied by word 6 and offset by word 10.
    const int32_t order[4] = {6, 5, 4, 7};  // red, green, blue, alpha among words 4..7
    for (int k = 0; k < 4; ++k) {
        item.multiply[k] = int32_t(w[order[k]]);
        item.add[k] = int32_t(w[order[k] + 4]);
    }
    for (int k = 0; k < 4; ++k) {
        float f = 0;
        std::memcpy(&f, &w[12 + k], sizeof f);
        item.kept[k] = f * kVectorUnit;
    }
    for (int k = 0; k < 6; ++k) std::memcpy(&item.matrix[k], &w[16 + k], sizeof(float));
}

void ReadTimeline(Reader& r, VectorTimeline& t, size_t shapeCount) {
    r.U32();  // kept, not used
    const uint32_t frames = r.U32();
    for (float& b : t.bounds) b = r.F32() * kVectorUnit;
    const uint32_t masks = r.U32();
    t.maskWidth = r.S32();
    t.maskHeight = r.S32();
    // Five words is the least a frame takes: its item count and its bounds.
    if (!r.HasWords(uint64_t(frames) * 5, "the frames run past the data")) return;
    // frameCount is a signed 32-bit number, so a larger count would turn negative in the cast.
    if (frames > uint32_t(INT32_MAX)) {
        r.Fail("the frame count is out of range");
        return;
    }
    t.frameCount = int32_t(frames);
    t.frames.resize(frames);
    for (VectorFrame& frame : t.frames) {
        const uint32_t items = r.U32();
        for (float& b : frame.bounds) b = r.F32() * kVectorUnit;
        if (!r.HasWords(uint64_t(items) * kItemWords, "a frame's items run past the data")) return;
        frame.items.resize(items);
        for (VectorItem& item : frame.items) ReadItem(r, item, shapeCount);
    }
    // Without masks the stored mask size is neither checked nor used by the loader.
    if (masks == 0) return;
    const uint64_t pixels = uint64_t(std::max(t.maskWidth, 0)) * uint64_t(std::max(t.maskHeight, 0));
    if (pixels == 0 || pixels * masks > kMaxMaskPixels) {
        r.Fail("the masks' size is out of range");
        return;
    }
    if (!r.HasWords(masks, "the masks run past the data")) return;
    t.maskRuns.resize(masks);
    for (std::vector<uint8_t>& runs : t.maskRuns) {
        const uint32_t length = r.U32();
        const uint8_t* bytes = r.Bytes(length, "a mask's runs run past the data");
        if (bytes == nullptr) return;
        // A copy, because the reader's bytes belong to the caller, and LoadVectorFile frees them
        // straight after loading.
        runs.assign(bytes, bytes + length);
    }
}

}  // namespace

// The single place where these textures are freed. Bitmap fills refer to a shape by position and
// hold no texture themselves, so none is freed twice.
VectorData::~VectorData() {
    for (VectorShape& shape : shapes) {
        if (shape.texture >= 0) GR_Texture_Free(shape.texture);
        for (VectorSubShape& sub : shape.subShapes)
            for (VectorFill& fill : sub.fills)
                if (fill.texture >= 0) GR_Texture_Free(fill.texture);
    }
}

std::unique_ptr<VectorData> VectorData_Read(const uint8_t* data, size_t length, const char** why) {
    *why = nullptr;
    Reader r(data, length);
    auto out = std::make_unique<VectorData>();
    // The top bit tells two headers apart. 0x80000010 means 16 bytes of tables with the version in
    // the next word; plain 0x00000010 means 16 bytes of tables straight away.
    const uint32_t first = r.U32();
    uint32_t tablesLength = first;
    if ((first & kVersionFlag) != 0) {
        tablesLength = first & ~kVersionFlag;
        out->version = r.S32();
    } else {
        out->version = kPlainVersion;
    }
    std::vector<uint8_t> tables;
    // A failure here is not returned at once: the reader stays failed, the steps below do nothing
    // useful, and the check at the end reports it.
    if (const uint8_t* bytes = r.Bytes(tablesLength, "the JPEG tables run past the data"))
        tables.assign(bytes, bytes + tablesLength);
    const uint32_t shapeCount = r.U32();
    if (r.HasWords(uint64_t(shapeCount) * 2, "the shapes run past the data")) {
        out->shapes.reserve(shapeCount);
        for (uint32_t s = 0; s < shapeCount && r.ok(); ++s) {
            VectorShape shape;
            shape.kind = r.S32();
            shape.id = r.S32();
            if (shape.kind == kShapeDrawn) ReadDrawnShape(r, out->version, shape, out->shapes);
            else if (shape.kind == kShapeBitmap) ReadBitmapShape(r, shape, tables);
            // Done even when the shape failed halfway, so that textures already made for it belong
            // to the VectorData and are freed by its destructor.
            out->shapes.push_back(std::move(shape));
        }
    }
    ReadTimeline(r, out->timeline, out->shapes.size());
    if (!r.ok()) {
        *why = r.why();
        return nullptr;  // the textures made so far go with it
    }
    return out;
}

// Each run byte holds a value in its top bit and a length less one in the low seven: 0x83 is four
// cells of 1, 0x02 three cells of 0. Cells the runs do not reach stay 0.
std::vector<uint8_t> VectorData_UnpackMask(const std::vector<uint8_t>& runs, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return {};
    const size_t cells = size_t(width) * size_t(height);
    std::vector<uint8_t> mask(cells, 0);
    size_t at = 0;
    for (uint8_t run : runs) {
        if (at >= cells) break;
        const size_t n = std::min<size_t>((run & 0x7F) + 1, cells - at);  // a run past the end is cut
        std::fill_n(mask.begin() + std::ptrdiff_t(at), n, uint8_t(run >> 7));
        at += n;
    }
    return mask;
}

// Finds the two records around position v and blends them by channel. With ratios 0 and 200 and v
// = 100, e is 128, so a channel going from 0 to 200 comes out as 100.
uint32_t VectorData_GradientColour(const VectorFill& gradient, int32_t v) {
    const std::vector<VectorGradientRecord>& records = gradient.records;
    if (records.empty()) return 0;
    v = std::clamp(v, 0, 255);
    if (v < records.front().ratio) return records.front().colour;
    if (v >= records.back().ratio) return records.back().colour;
    // The search must stop before the end, because the last ratio is known to be above v at this
    // point.
    size_t i = 0;
    while (i < records.size() && records[i].ratio < v) ++i;
    if (i == 0) return records.front().colour;  // v is the first ratio
    const VectorGradientRecord& lo = records[i - 1];
    const VectorGradientRecord& hi = records[i];
    // The first ratio at least v lies above the one before it, so e is in 1..256; the data's
    // ratios are any 32-bit numbers, so the product is made in 64 bits.
    const int32_t e = hi.ratio == lo.ratio
                          ? 0
                          : int32_t((int64_t(v) - lo.ratio) * 256 / (int64_t(hi.ratio) - lo.ratio));
    uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) {
        // Each half is rounded down on its own, so a blend can fall slightly short: two channels
        // of 255 with e = 128 give 127 + 127 = 254.
        const int32_t c = ((e * Channel(hi.colour, k)) >> 8) + ((Channel(lo.colour, k) * (256 - e)) >> 8);
        colour |= uint32_t(std::clamp(c, 0, 255)) << (8 * k);
    }
    return colour;
}

// --- CSprite -------------------------------------------------------------------------------------

bool CSprite::LoadVector(const uint8_t* data, size_t length, int32_t x, int32_t y, const char** why) {
    const char* reason = nullptr;
    // Lets callers pass null when they do not want the reason.
    if (why == nullptr) why = &reason;
    if (data == nullptr) {
        *why = "it has no vector data";
        return false;
    }
    std::unique_ptr<VectorData> read = VectorData_Read(data, length, why);
    // The new data is read completely before anything is released, so a failed read leaves the
    // sprite as it was.
    if (read == nullptr) return false;
    FreeVectorData();
    FreeMasks();
    vectorData = std::move(read);
    const VectorTimeline& t = vectorData->timeline;
    const float minX = t.bounds[0], maxX = t.bounds[1], minY = t.bounds[2], maxY = t.bounds[3];
    frameCount = t.frameCount;
    // With masks, the sprite takes their size. Otherwise its size is the timeline's maximum x and
    // y, cut to whole numbers.
    if (!t.maskRuns.empty()) {
        width = t.maskWidth;
        height = t.maskHeight;
        // For a sprite from a file, having masks decides whether it is precise; one from the
        // package keeps the setting it already has. This must be settled before the next line,
        // which unpacks masks only for precise sprites.
        if (!vectorFromPackage) precise = true;
        if (precise) UnpackVectorMasks();
    } else {
        width = Vector_Truncate(maxX);
        height = Vector_Truncate(maxY);
        if (!vectorFromPackage) precise = false;
    }
    if (!vectorFromPackage) {
        bboxMode = kBBoxAutomatic;
        preload = true;
    }
    // A package sprite that is not precise keeps the box it already has; in all other cases the
    // box comes from the timeline's bounds.
    if (!vectorFromPackage || precise) {
        bboxLeft = Vector_Truncate(minX), bboxRight = Vector_Truncate(maxX);
        bboxTop = Vector_Truncate(minY), bboxBottom = Vector_Truncate(maxY);
    }
    xOrigin = x;
    yOrigin = y;
    transparent = true;
    kind = kSpriteKindVector;
    ComputeCullRadius();
    return true;
}

bool CSprite::LoadVectorFile(const char* file, int32_t x, int32_t y) {
    if (file == nullptr) return false;
    int32_t size = 0;
    uint8_t* data = nullptr;
    // A save file takes precedence over a bundled file of the same name.
    if (LoadSave_SaveFileExists(file)) data = LoadSave_ReadSaveFile(file, &size);
    else if (LoadSave_BundleFileExists(file)) data = LoadSave_ReadBundleFile(file, &size);
    if (data == nullptr) return false;
    // Reached only once the file's bytes are in hand, so a missing file leaves the sprite alone.
    // From here on the old contents are gone, even if the new data turns out to be bad.
    Clear();
    // Must be set before LoadVector, which uses it to choose between the sprite's own settings and
    // ones derived from the data.
    vectorFromPackage = false;
    const bool loaded = LoadVector(data, size_t(std::max(size, 0)), x, y);
    MemoryManager::Free(data);
    if (!loaded) Clear();
    return loaded;
}

// Destroying the data also frees its textures.
void CSprite::FreeVectorData() { vectorData.reset(); }

void CSprite::UnpackVectorMasks() {
    if (vectorData == nullptr) return;
    const VectorTimeline& t = vectorData->timeline;
    masks.clear();
    for (const std::vector<uint8_t>& runs : t.maskRuns) masks.push_back(VectorData_UnpackMask(runs, t.maskWidth, t.maskHeight));
    // True only when there is exactly one mask for each frame, so frameCount must be set before
    // this runs, as LoadVector does.
    separateMasks = int32_t(masks.size()) == frameCount;
    masksBuilt = !masks.empty();
}

// Asks about the packed runs, so it can be true for a sprite whose masks were never unpacked
// because it is not precise.
bool CSprite::HasVectorMasks() const { return vectorData != nullptr && !vectorData->timeline.maskRuns.empty(); }
