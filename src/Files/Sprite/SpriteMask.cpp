/*
 * Keeps a sprite's collision masks and bounding box and answers the pixel tests against them.
 * Masks come from three places: packed package bits unpacked at the first test, the alpha of frame
 * pixels, or a drawn shape. A test gathers the frame's mask and its placement into a FrameMap,
 * walks room pixels inside the instance's box and maps them back into the frame until one is
 * solid. The shape tests (point, rectangle, ellipse, line) answer true at once without a mask,
 * while the frame-against-frame tests then take the whole frame as solid. Changing pixels or the
 * precise flag calls for the masks to be built again, since the tests read what was last stored.
 */
#include "Files/Sprite/SpriteMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files/Services/Profiler.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"
#include "Files/Variable/Instance.h"

namespace {

constexpr float kPi = 3.1415927f;
// Below this an angle counts as no turn for the shape tests.
constexpr float kNoTurn = 0.0001f;
constexpr int kBitsPerByte = 8;
constexpr uint8_t kFirstBit = 0x80;

// Frame pixel coordinates become integers by flooring for the shape tests and by truncation
// toward zero for the frame-against-frame test (so a coordinate just below 0 lands in column 0).
enum class CellRule { Floor, Truncate };

// How room pixels map into one placed frame.
struct FrameMap {
    // Borrowed from the sprite's mask list, so a map must not be kept across anything that frees
    // or rebuilds the masks.
    const uint8_t* mask = nullptr;  // null: the whole frame is solid
    int32_t width = 0;
    int32_t height = 0;
    float ox = 0.0f;
    float oy = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float sx = 1.0f;
    float sy = 1.0f;
    float c = 1.0f;  // cos and sin of the negated angle: room to frame turns back
    float s = 0.0f;
    // The position and origin again as integers, for the exact path; the float copies above serve
    // turned or scaled frames.
    int32_t ix = 0;
    int32_t iy = 0;
    int32_t iox = 0;
    int32_t ioy = 0;
};

// Casting a NaN or a value outside the int32 range is undefined, so those become frame 0 before
// the cast.
int32_t TruncateFrame(float frame) {
    if (!(frame >= -2147483648.0f && frame < 2147483648.0f)) return 0;
    return static_cast<int32_t>(frame);
}

// The mask of a frame: index modulo the mask count, a negative remainder wrapped.
const uint8_t* MaskOfFrame(const CSprite& sprite, float frame) {
    // This is where packed masks are first expanded; on a sprite whose masks are built the call
    // returns at once.
    sprite.UnpackMasks();
    if (!sprite.masksBuilt || sprite.masks.empty()) return nullptr;
    const auto count = static_cast<int32_t>(sprite.masks.size());
    // C++ keeps the sign of the dividend: with 3 masks, frame -1 gives -1 % 3 = -1 and the next
    // line turns it into 2. With a single mask the result is 0 whatever the frame.
    int32_t index = TruncateFrame(frame) % count;
    if (index < 0) index += count;
    return sprite.masks[static_cast<size_t>(index)].data();
}

FrameMap MakeMap(const CSprite& sprite, float frame, int32_t x, int32_t y, float xscale, float yscale, float angle) {
    FrameMap m;
    m.mask = MaskOfFrame(sprite, frame);
    m.width = sprite.width;
    m.height = sprite.height;
    m.iox = sprite.xOrigin;
    m.ioy = sprite.yOrigin;
    m.ox = static_cast<float>(sprite.xOrigin);
    m.oy = static_cast<float>(sprite.yOrigin);
    m.ix = x;
    m.iy = y;
    m.x = static_cast<float>(x);
    m.y = static_cast<float>(y);
    m.sx = xscale;
    m.sy = yscale;
    // The angle is negated because the map goes from room to frame. At 90 degrees cos is 0 and sin
    // is -1, so a room point 10 pixels above the origin (dx 0, dy -10) lands at u = origin + 10, v
    // = origin: the frame's right side points up in the room.
    const double a = static_cast<double>(-angle * kPi / 180.0f);
    m.c = static_cast<float>(std::cos(a));
    m.s = static_cast<float>(std::sin(a));
    return m;
}

// True when integer arithmetic can replace the float mapping. That matters far from the room's
// origin, as a float holds whole numbers exactly only up to 16777216.
bool Untransformed(float xscale, float yscale, float angle) {
    return std::fabs(angle) < kNoTurn && xscale == 1.0f && yscale == 1.0f;
}

// Room point to frame coordinates, turned and scaled about the origin.
void ToFrame(const FrameMap& m, float px, float py, float* u, float* v) {
    // The turn is undone before the division by the scales, the reverse of how a frame is placed.
    // A scale of 0 gives infinity or NaN here, which Cell then refuses.
    const float dx = px - m.x;
    const float dy = py - m.y;
    *u = (dx * m.c + dy * m.s) / m.sx + m.ox;
    *v = (dy * m.c - dx * m.s) / m.sy + m.oy;
}

// The integer cell of a frame coordinate; false outside the frame (NaN included).
bool Cell(float u, int32_t size, CellRule rule, int32_t* cell) {
    // For values from 0 up, the cast below is itself a floor, so the two rules differ only between
    // -1 and 0: -0.5 is outside under Floor and column 0 under Truncate. With a size of 16, 15.9
    // is column 15 and 16.0 is outside. The range is tested before the cast, which is undefined
    // for NaN or huge values.
    const bool fromZero = rule == CellRule::Floor ? u >= 0.0f : u > -1.0f;
    if (!fromZero || !(u < static_cast<float>(size))) return false;
    *cell = static_cast<int32_t>(u);
    return true;
}

// The caller must already have checked u and v against the frame size; nothing is checked here.
bool Solid(const FrameMap& m, int32_t u, int32_t v) {
    return m.mask == nullptr || m.mask[static_cast<size_t>(v) * static_cast<size_t>(m.width) + static_cast<size_t>(u)] != 0;
}

bool SolidAt(const FrameMap& m, float u, float v, CellRule rule) {
    int32_t cu = 0;
    int32_t cv = 0;
    return Cell(u, m.width, rule, &cu) && Cell(v, m.height, rule, &cv) && Solid(m, cu, cv);
}

// Exact integer mapping of an untransformed frame.
bool SolidAtExact(const FrameMap& m, int64_t px, int64_t py) {
    // Done in 64 bits so that extreme int32 positions cannot overflow. A frame at x 100 with
    // origin 8 maps room column 95 to 95 - 100 + 8 = 3.
    const int64_t u = px - m.ix + m.iox;
    const int64_t v = py - m.iy + m.ioy;
    if (u < 0 || u >= m.width || v < 0 || v >= m.height) return false;
    return Solid(m, static_cast<int32_t>(u), static_cast<int32_t>(v));
}

// The solid test of one room pixel: frame coordinates floored for the shape tests, truncated for
// the frame-against-frame tests.
bool SolidPixel(const FrameMap& m, bool exact, int64_t px, int64_t py, CellRule rule = CellRule::Floor) {
    // The rule does not matter on the exact path: integer coordinates have no fraction to floor or
    // truncate.
    if (exact) return SolidAtExact(m, px, py);
    float u = 0.0f;
    float v = 0.0f;
    ToFrame(m, static_cast<float>(px), static_cast<float>(py), &u, &v);
    return SolidAt(m, u, v, rule);
}

// An inclusive pixel range. Boxes that do not meet give left > right or top > bottom, and AnyPixel
// then visits nothing.
struct Span {
    int64_t left, top, right, bottom;
};

Span Intersect(const CBoundingBox& a, const CBoundingBox& b) {
    return {std::max<int64_t>(a.left, b.left), std::max<int64_t>(a.top, b.top), std::min<int64_t>(a.right, b.right),
            std::min<int64_t>(a.bottom, b.bottom)};
}

// Columns outer, rows inner; the first pixel that take accepts ends the walk.
template <typename Take>
bool AnyPixel(const Span& span, Take take) {
    // The 64-bit counters let a span that ends at INT32_MAX finish; a 32-bit counter would
    // overflow on its last step.
    for (int64_t px = span.left; px <= span.right; ++px)
        for (int64_t py = span.top; py <= span.bottom; ++py)
            if (take(px, py)) return true;
    return false;
}

// Rounds by the current floating-point mode, by default to the nearest with halves going to even:
// 2.5 gives 2 and 3.5 gives 4. Values too large for int32 are pinned to its ends, and NaN gives
// INT32_MIN.
int32_t RoundToPixel(float value) {
    const float r = std::nearbyint(value);
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) return r > 0.0f ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(r);
}

// Steps a float from start to end (inclusive) by 1 with a counter, so large values still end.
template <typename Take>
bool AnyStep(float start, float end, Take take) {
    // Written as a negated test so that NaN ends is refused too, along with a range clipped to
    // nothing.
    if (!(start <= end)) return false;
    // The steps keep the fraction of the start: from 2.5 to 5.0 there are floor(2.5) = 2 steps,
    // which visit 2.5, 3.5 and 4.5. Adding 1 to a float repeatedly would stop advancing at
    // 16777216.
    const double steps = std::floor(static_cast<double>(end) - static_cast<double>(start));
    for (double k = 0.0; k <= steps; k += 1.0)
        if (take(start + static_cast<float>(k))) return true;
    return false;
}

}  // namespace

// --- Masks ------------------------------------------------------------------------------------------

void CSprite::UnpackMasks() const {
    // Const because the collision tests are const; the masks are mutable and act as a cache. Masks
    // already built win over the packed ones.
    if (masksBuilt || packedMasks == nullptr || packedMaskCount <= 0 || width <= 0 || height <= 0) return;
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    // Rows start on a whole byte. At width 10 a row takes (10 + 7) / 8 = 2 bytes, and column 9 is
    // bit 0x80 >> 1 = 0x40 of the second one.
    const size_t rowBytes = (w + kBitsPerByte - 1) / kBitsPerByte;
    masks.assign(static_cast<size_t>(packedMaskCount), SpriteMask(w * h, 0));
    const uint8_t* packed = packedMasks;
    for (SpriteMask& mask : masks) {
        for (size_t row = 0; row < h; ++row, packed += rowBytes)
            for (size_t col = 0; col < w; ++col)
                mask[row * w + col] = (packed[col / kBitsPerByte] & (kFirstBit >> (col % kBitsPerByte))) != 0 ? 1 : 0;
    }
    masksBuilt = true;
}

// Drops only the unpacked masks. The packed pointer and count stay, so a package sprite gets its
// masks back at the next test, while a sprite with no packed data is left without any.
void CSprite::FreeMasks() const {
    if (!masksBuilt) return;
    masks.clear();
    masksBuilt = false;
}

namespace {

constexpr int kChannels = 4;
constexpr int kAlphaChannel = 3;
constexpr int kAlphaShift = 24;

// A frame's pixels are RGBA bytes; the mask rules compare the alpha as the top byte of an ARGB
// word, so a tolerance below 2^24 still admits every pixel whose alpha is 1 or more.
int64_t AlphaWord(const std::vector<uint8_t>& pixels, size_t at) {
    // Needs 64 bits, since alpha 255 becomes 4278190080, above the int32 range. The largest int32
    // tolerance, 2147483647, thus admits alpha 128 (2147483648) and up, and a negative tolerance
    // admits every pixel.
    return static_cast<int64_t>(pixels[at * kChannels + kAlphaChannel]) << kAlphaShift;
}

// Inclusive {left, top, right, bottom} of the pixels whose alpha word exceeds the threshold;
// false when none does.
bool PixelBounds(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int64_t threshold,
                 int32_t bounds[4]) {
    // The bounds start inside out, so the first pixel found sets all four; right still at -1 means
    // that none was found, and the caller's array is then left unwritten.
    int32_t left = width, top = height, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (AlphaWord(pixels, static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) >
                threshold) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return false;
    bounds[0] = left, bounds[1] = top, bounds[2] = right, bounds[3] = bottom;
    return true;
}

// The pixels of frame f, or null when the sprite holds none for it (treated as transparent).
const std::vector<uint8_t>* FramePixels(const CSprite& sprite, int32_t f) {
    if (f < 0 || static_cast<size_t>(f) >= sprite.bitmaps.size()) return nullptr;
    const std::vector<uint8_t>& pixels = sprite.bitmaps[static_cast<size_t>(f)];
    // A buffer of the wrong size counts as no pixels, which lets the callers index width x height
    // pixels without further checks.
    const size_t need = static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height) * kChannels;
    return pixels.size() == need ? &pixels : nullptr;
}

// Solid where the alpha word exceeds the threshold.
void MaskFromAlpha(const std::vector<uint8_t>* pixels, int64_t threshold, SpriteMask& mask) {
    // Leaves the mask as the caller made it. Both callers fill it with zeros first, so a frame
    // without pixels is empty and collides with nothing.
    if (pixels == nullptr) return;
    for (size_t at = 0; at < mask.size(); ++at) mask[at] = AlphaWord(*pixels, at) > threshold ? 1 : 0;
}

// The rectangle, ellipse and diamond kinds inside the inclusive box.
void MaskFromShape(int32_t kind, int32_t width, const int32_t box[4], SpriteMask& mask) {
    // The box must have ordered edges and lie inside the frame, because the mask index below is
    // formed from it unchecked.
    const int32_t cx = (box[0] + box[2]) / 2;
    const int32_t cy = (box[1] + box[3]) / 2;
    // The half pixel reaches the outer edge of the border pixels, so they pass the strict < 1
    // tests. For columns 0 to 6 the centre is 3 and the radius 3.5, and column 6 gives 3 / 3.5 =
    // 0.857. It also keeps the radius of a one-pixel box at 0.5 rather than 0, so the divisions
    // hold.
    const float rx = static_cast<float>(cx - box[0]) + 0.5f;
    const float ry = static_cast<float>(cy - box[1]) + 0.5f;
    for (int32_t py = box[1]; py <= box[3]; ++py)
        for (int32_t px = box[0]; px <= box[2]; ++px) {
            bool solid = false;
            const float ex = static_cast<float>(px - cx) / rx;
            const float ey = static_cast<float>(py - cy) / ry;
            switch (kind) {
            case kMaskRectangle: solid = true; break;
            case kMaskEllipse: solid = rx > 0.0f && ry > 0.0f && ex * ex + ey * ey < 1.0f; break;
            // In a box of 0 to 6 both ways, row 0 has ey = 0.857 in magnitude, which leaves room
            // only for column 3; the rows widen towards the centre.
            case kMaskDiamond: solid = rx > 0.0f && ry > 0.0f && std::fabs(ey) + std::fabs(ex) < 1.0f; break;
            default: break;
            }
            if (solid) mask[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] = 1;
        }
}

// Trims a page entry made for a frame to the frame's visible pixels, as a packer would.
void TrimOwnEntry(TexturePageEntry& entry, const std::vector<uint8_t>* pixels, int32_t width, int32_t height) {
    int32_t b[4] = {0, 0, 0, 0};
    // A frame with nothing visible still gets a target of 1 x 1 rather than an empty one; its
    // source fields are not touched.
    if (pixels == nullptr || !PixelBounds(*pixels, width, height, 0, b)) {
        entry.Set(kTpeTargetX, 0);
        entry.Set(kTpeTargetY, 0);
        entry.Set(kTpeTargetWidth, 1);
        entry.Set(kTpeTargetHeight, 1);
        return;
    }
    // The bounds are inclusive, hence the + 1: visible columns 4 to 11 make a width of 8, and the
    // target x of 4 records where that part sits in the full frame.
    const auto w = static_cast<int16_t>(b[2] - b[0] + 1);
    const auto h = static_cast<int16_t>(b[3] - b[1] + 1);
    entry.Set(kTpeSourceX, static_cast<int16_t>(entry.Get(kTpeSourceX) + b[0]));
    entry.Set(kTpeSourceY, static_cast<int16_t>(entry.Get(kTpeSourceY) + b[1]));
    entry.Set(kTpeTargetX, static_cast<int16_t>(b[0]));
    entry.Set(kTpeTargetY, static_cast<int16_t>(b[1]));
    entry.Set(kTpeSourceWidth, w);
    entry.Set(kTpeSourceHeight, h);
    entry.Set(kTpeTargetWidth, w);
    entry.Set(kTpeTargetHeight, h);
}

// Callers pass size - 1, so a manual box always stays on the frame: at width 16, -5 becomes 0 and
// 40 becomes 15.
int32_t Clamp(int32_t value, int32_t high) { return std::max(0, std::min(value, high)); }

}  // namespace

// The old masks go first, so each early return leaves the sprite without unpacked masks. A frame
// whose pixels are missing or of the wrong size gets an empty mask, not a solid one.
void CSprite::BuildPreciseMasks() {
    FreeMasks();
    if (!precise || !transparent || frameCount <= 0 || kind != kSpriteKindBitmap || HasPackageEntries() ||
        width <= 0 || height <= 0)
        return;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    masks.assign(static_cast<size_t>(frameCount), SpriteMask(cells, 0));
    for (int32_t f = 0; f < frameCount; ++f) MaskFromAlpha(FramePixels(*this, f), 0, masks[static_cast<size_t>(f)]);
    masksBuilt = true;
}

void CSprite::CollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t kind, int32_t tolerance) {
    // The parameter kind hides the member, so this-> is needed. Returning before FreeMasks keeps
    // the masks that vector and skeleton sprites have.
    if (this->kind == kSpriteKindVector || this->kind == kSpriteKindSkeleton) return;
    FreeMasks();
    // Package frames keep their packed masks, unpacked again by the next test.
    if (HasPackageEntries() || frameCount <= 0 || width <= 0 || height <= 0) return;
    // Widened to match AlphaWord, which can exceed the int32 range.
    const int64_t threshold = tolerance;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    masks.assign(static_cast<size_t>(frameCount), SpriteMask(cells, 0));

    int32_t box[4] = {bboxLeft, bboxTop, bboxRight, bboxBottom};
    if (mode == kBBoxFullImage) {
        box[0] = 0, box[1] = 0, box[2] = width - 1, box[3] = height - 1;
    } else if (mode == kBBoxManual) {
        box[0] = Clamp(left, width - 1), box[1] = Clamp(top, height - 1);
        box[2] = Clamp(right, width - 1), box[3] = Clamp(bottom, height - 1);
    } else if (mode == kBBoxAutomatic) {
        // The first measured frame seeds the union. Without that, the zeros in all would pin the
        // left and top edges to 0 even when the pixels begin further in.
        bool any = false;
        int32_t all[4] = {0, 0, 0, 0};
        for (int32_t f = 0; f < frameCount; ++f) {
            int32_t b[4];
            const std::vector<uint8_t>* pixels = FramePixels(*this, f);
            if (pixels == nullptr || !PixelBounds(*pixels, width, height, threshold, b)) continue;
            if (!any) std::copy(b, b + 4, all);
            all[0] = std::min(all[0], b[0]), all[1] = std::min(all[1], b[1]);
            all[2] = std::max(all[2], b[2]), all[3] = std::max(all[3], b[3]);
            any = true;
        }
        // When no frame has a pixel above the threshold the box is the single pixel (0, 0), and a
        // shape kind then marks that pixel solid.
        std::copy(all, all + 4, box);
        for (size_t f = 0; f < ownEntries.size(); ++f)
            TrimOwnEntry(ownEntries[f], FramePixels(*this, static_cast<int32_t>(f)), width, height);
    }
    if (mode >= kBBoxAutomatic && mode <= kBBoxManual) bboxMode = mode;
    bboxLeft = box[0], bboxTop = box[1], bboxRight = box[2], bboxBottom = box[3];

    for (int32_t f = 0; f < frameCount; ++f) {
        // The frames must be done in ascending order: mask 0 has to be complete before later
        // frames join it.
        SpriteMask& mask = masks[static_cast<size_t>(f)];
        // Precise masks cover the whole frame and are not cut to the box. The area tests apply the
        // box later, by intersecting with the instance's own.
        if (kind == kMaskPrecise) MaskFromAlpha(FramePixels(*this, f), threshold, mask);
        else if (box[0] <= box[2] && box[1] <= box[3]) MaskFromShape(kind, width, box, mask);
        // Joined masks: every frame also holds the first frame's shape.
        if (!separate && f > 0)
            for (size_t at = 0; at < cells; ++at) mask[at] |= masks[0][at];
    }
    separateMasks = separate;
    masksBuilt = true;
}

// A package sprite has no pixels of its own to measure: in automatic mode it keeps the box its
// record gave.
void CSprite::ComputeBoundingBox() {
    // Comes before the mode is looked at, because the manual and full-image modes return early and
    // culling needs the radius in every mode.
    ComputeCullRadius();
    if (bboxMode == kBBoxManual) return;
    if (bboxMode == kBBoxFullImage) {
        bboxLeft = 0, bboxTop = 0, bboxRight = width - 1, bboxBottom = height - 1;
        return;
    }
    if (frameCount <= 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    // Vector sprites take their timeline's bounds.
    if (kind == kSpriteKindVector) {
        if (vectorData == nullptr) return;
        const float* b = vectorData->timeline.bounds;  // min x, max x, min y, max y
        bboxLeft = Vector_Truncate(b[0]), bboxRight = Vector_Truncate(b[1]);
        bboxTop = Vector_Truncate(b[2]), bboxBottom = Vector_Truncate(b[3]);
        return;
    }
    if (kind != kSpriteKindBitmap || bitmaps.empty()) return;
    // Starts inside out so that the first measured frame replaces it. If no frame has a visible
    // pixel it stays so: a 16 x 16 sprite ends with left 15 and right 0, a range that contains no
    // pixel.
    int32_t box[4] = {width - 1, height - 1, 0, 0};
    for (int32_t f = 0; f < frameCount; ++f) {
        int32_t b[4];
        const std::vector<uint8_t>* pixels = FramePixels(*this, f);
        if (pixels == nullptr || !PixelBounds(*pixels, width, height, 0, b)) continue;
        box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
    }
    bboxLeft = box[0], bboxTop = box[1], bboxRight = box[2], bboxBottom = box[3];
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
    // As unsigned, a negative mode becomes a huge number (-1 is 4294967295), so one comparison
    // refuses both ends. Switching to manual keeps the current box as the starting point, because
    // ComputeBoundingBox leaves it alone in that mode.
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(kBBoxManual) || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

// Changes only the box; the masks keep the shape they were built with until CollisionMask or a
// rebuild.
void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (bboxMode != kBBoxManual) return;
    bboxLeft = left, bboxTop = top, bboxRight = right, bboxBottom = bottom;
}

void CSprite::SetPrecise(bool flag) {
    if (flag == precise) return;
    precise = flag;
    // Also covers switching the flag off: BuildPreciseMasks frees the masks and stops at the
    // precise test. For package frames it frees just the unpacked copy.
    if (kind == kSpriteKindBitmap) BuildPreciseMasks();
    // A vector sprite's masks come from its data; without precise they are not used.
    if (kind == kSpriteKindVector) {
        if (flag) UnpackVectorMasks();
        else FreeMasks();
    }
}

// --- Shape tests ----------------------------------------------------------------------------------------

bool CSprite::CollisionPoint(float frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                             int32_t py) const {
    if (frameCount <= 0) return false;
    const FrameMap m = MakeMap(*this, frame, x, y, xscale, yscale, angle);
    if (m.mask == nullptr) return true;
    // Takes no bounding box, so the frame's edges are the only limit here. Unturned, a sprite at x
    // 100 with origin 8 and xscale 2 maps room column 110 to (110 - 100) / 2 + 8 = 13.
    if (std::fabs(angle) >= kNoTurn) {
        float u = 0.0f;
        float v = 0.0f;
        ToFrame(m, static_cast<float>(px), static_cast<float>(py), &u, &v);
        return SolidAt(m, u, v, CellRule::Floor);
    }
    // Unturned: scales apply about the origin without the rotation terms.
    const float u = (static_cast<float>(px) - m.x) / xscale + m.ox;
    const float v = (static_cast<float>(py) - m.y) / yscale + m.oy;
    return SolidAt(m, u, v, CellRule::Floor);
}

bool CSprite::CollisionRectangle(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const CBoundingBox& rect) const {
    if (frameCount <= 0) return false;
    const FrameMap m = MakeMap(*this, frame, x, y, xscale, yscale, angle);
    if (m.mask == nullptr) return true;
    const bool exact = Untransformed(xscale, yscale, angle);
    // Only pixels inside both the instance's box and the rectangle are tried, so the box must
    // match the placement: solid pixels outside it are not found. The cost grows with the overlap
    // when nothing is hit.
    return AnyPixel(Intersect(box, rect), [&](int64_t px, int64_t py) { return SolidPixel(m, exact, px, py); });
}

bool CSprite::CollisionEllipse(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const CBoundingBox& ellipse) const {
    if (frameCount <= 0) return false;
    const FrameMap m = MakeMap(*this, frame, x, y, xscale, yscale, angle);
    if (m.mask == nullptr) return true;
    const bool exact = Untransformed(xscale, yscale, angle);
    return Mask_AnyPixelInEllipse(box, ellipse, [&](int64_t px, int64_t py) { return SolidPixel(m, exact, px, py); });
}

bool Mask_AnyPixelInEllipse(const CBoundingBox& box, const CBoundingBox& ellipse,
                            const std::function<bool(int64_t, int64_t)>& take) {
    // Widened to 64 bits so that the sums and differences below cannot overflow for extreme edges.
    const int64_t l = ellipse.left;
    const int64_t t = ellipse.top;
    const int64_t r = ellipse.right;
    const int64_t b = ellipse.bottom;
    // Integer centre and radii, then compared in floats. A zero radius leaves only the centre
    // line (0 / 0 is NaN, which no comparison rejects).
    const auto cx = static_cast<float>((l + r) / 2);
    const auto cy = static_cast<float>((t + b) / 2);
    const auto rx = static_cast<float>((r - l) / 2);
    const auto ry = static_cast<float>((b - t) / 2);
    return AnyPixel(Intersect(box, ellipse), [&](int64_t px, int64_t py) {
        const float ey = (static_cast<float>(py) - cy) / ry;
        const float ex = (static_cast<float>(px) - cx) / rx;
        // Pixels exactly on the rim count: for columns 10 to 20 the centre is 15 and the radius 5,
        // so column 20 gives ex = 1 and passes on the centre row. Testing the ellipse first spares
        // the costlier take call for pixels in the corners.
        if (ey * ey + ex * ex > 1.0f) return false;
        return take(px, py);
    });
}

bool CSprite::CollisionLine(float frame, const CBoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, float x1, float y1, float x2, float y2) const {
    if (frameCount <= 0) return false;
    // Horizontal and vertical lines, and single points, become a rectangle one pixel thick. This
    // also guarantees that the slopes below never divide by zero.
    if (x1 == x2 || y1 == y2) {
        const CBoundingBox rect{RoundToPixel(std::min(x1, x2)), RoundToPixel(std::min(y1, y2)),
                                RoundToPixel(std::max(x1, x2)), RoundToPixel(std::max(y1, y2))};
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    const FrameMap m = MakeMap(*this, frame, x, y, xscale, yscale, angle);
    if (m.mask == nullptr) return true;
    const auto solid = [&](float px, float py) {
        float u = 0.0f;
        float v = 0.0f;
        ToFrame(m, px, py, &u, &v);
        return SolidAt(m, u, v, CellRule::Floor);
    };
    // Steep lines are walked row by row, the rest column by column, so no pixel is skipped.
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        // AnyStep only walks upwards, so the ends are put in rising order. Both coordinates are
        // swapped together to keep the same line.
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = (x2 - x1) / (y2 - y1);
        // Clipping to the box shortens the walk, yet x is still measured from y1, so the line does
        // not shift: from (0, 0) to (4, 10) the slope is 0.4, and a box top of 5 starts the walk
        // at (2, 5). Only the walked axis is clipped; across it the mask lookup decides.
        return AnyStep(std::max(y1, static_cast<float>(box.top)), std::min(y2, static_cast<float>(box.bottom)),
                       [&](float py) { return solid(x1 + slope * (py - y1), py); });
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float slope = (y2 - y1) / (x2 - x1);
    return AnyStep(std::max(x1, static_cast<float>(box.left)), std::min(x2, static_cast<float>(box.right)),
                   [&](float px) { return solid(px, y1 + slope * (px - x1)); });
}

// --- Frame against frame ----------------------------------------------------------------------------------

bool PreciseCollision(const MaskPlacement& a, const MaskPlacement& b) {
    const CProfilerZone zone(kZonePreciseCollision);
    if (a.sprite == nullptr || b.sprite == nullptr || a.sprite->frameCount <= 0 || b.sprite->frameCount <= 0 ||
        a.box == nullptr || b.box == nullptr)
        return false;
    const FrameMap ma = MakeMap(*a.sprite, a.frame, a.x, a.y, a.xscale, a.yscale, a.angle);
    const FrameMap mb = MakeMap(*b.sprite, b.frame, b.x, b.y, b.xscale, b.yscale, b.angle);
    // One flag for both frames: if either is scaled or turned, both take the float mapping. The
    // angle must be exactly 0 here, without the small allowance of the shape tests.
    const bool exact = a.xscale == 1.0f && a.yscale == 1.0f && a.angle == 0.0f && b.xscale == 1.0f &&
                       b.yscale == 1.0f && b.angle == 0.0f;
    // A hit needs one room pixel that is solid in both frames. A sprite without masks has a null
    // mask, which counts as solid over its whole frame, so two such sprites meet wherever their
    // frames overlap within both boxes.
    return AnyPixel(Intersect(*a.box, *b.box), [&](int64_t px, int64_t py) {
        return SolidPixel(ma, exact, px, py, CellRule::Truncate) && SolidPixel(mb, exact, px, py, CellRule::Truncate);
    });
}

// Hands take the solid pixels of the placed frame inside the box, column by column. Returning true
// ends the walk and makes the result true; returning false moves on to the next solid pixel, so
// take can apply a further test of its own.
bool Mask_AnySolidPixel(const MaskPlacement& placed, const CBoundingBox& box,
                        const std::function<bool(int64_t, int64_t)>& take) {
    if (placed.sprite == nullptr || placed.sprite->frameCount <= 0 || placed.box == nullptr) return false;
    const FrameMap m =
        MakeMap(*placed.sprite, placed.frame, placed.x, placed.y, placed.xscale, placed.yscale, placed.angle);
    const bool exact = placed.xscale == 1.0f && placed.yscale == 1.0f && placed.angle == 0.0f;
    return AnyPixel(Intersect(*placed.box, box), [&](int64_t px, int64_t py) {
        return SolidPixel(m, exact, px, py, CellRule::Truncate) && take(px, py);
    });
}
