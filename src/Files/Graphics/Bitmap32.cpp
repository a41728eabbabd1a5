/*
 * Holds an image as 32-bit words, alpha in the top byte and then red, green and blue, and converts
 * it from and to platform bitmaps, RGBA bytes and streams. Allocate sets size, pixels and the
 * valid flag together, and the other methods rely on that flag. The factories return a new object
 * the caller owns: null means the object itself could not be made, while bad input or a failed
 * allocation gives one that was not filled. Callers therefore check both. Background removal runs
 * in a fixed order, first clearing the key colour, then bleeding colour into the cleared pixels,
 * then softening the edges.
 */
#include "Files/Graphics/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Files/Platform/TBitmap.h"
#include "Files/Support/Colour.h"
#include "Files/Support/Stream.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
// WriteToStream writes only the compressed layout, while FromStream reads both.
constexpr int32_t kStreamVersionCompressed = 540;
constexpr int32_t kStreamVersionPlain = 800;
// Pixel blocks stay below 2 GiB, as streams and memory blocks do.
constexpr int64_t kMaxBytes = INT32_MAX;

// True for any alpha from 1 to 255, so it means not fully transparent rather than solid.
bool IsOpaque(uint32_t pixel) { return pixel > 0xFFFFFF; }
uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

// A script colour 0xBBGGRR as an opaque pixel 0xFFRRGGBB.
uint32_t ScriptToPixel(uint32_t colour) {
    // Swaps the outer two colour bytes: 0x112233 becomes 0xFF332211.
    return kOpaque | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

// The old contents go first, so a failure leaves an empty, invalid bitmap and not the previous
// image.
bool CBitmap32::Allocate(int32_t width, int32_t height, uint32_t fill) {
    m_valid = false;
    m_width = m_height = 0;
    m_pixels.clear();
    // The product is taken in 64 bits, as two large 32-bit sides would overflow. The limit is
    // 536870911 pixels, so 32768 x 16384 is one pixel too many. A side of 0 is allowed and gives a
    // valid bitmap without pixels.
    if (width < 0 || height < 0 || int64_t(width) * height > kMaxBytes / 4) return false;
    try {
        m_pixels.assign(size_t(width) * size_t(height), fill);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_valid = true;
    return true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t scriptColour) {
    // Sides below 1 are raised to 1. The return value is dropped because a failure shows in
    // m_valid.
    Allocate(std::max(width, 1), std::max(height, 1), ScriptToPixel(scriptColour));
}

// Mixes each of the three colour bytes separately and leaves the top byte 0. t is not limited to
// 0..1, and a channel outside 0..255 wraps: from 0 to 200 with t = 2 gives 400, kept as 144.
uint32_t CBitmap32::MergeColour(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double mixed = double(a >> shift & 0xFF) * (1 - t) + double(b >> shift & 0xFF) * t;
        // Halves go to the even neighbour in the default rounding mode, so 127.5 becomes 128 and
        // 2.5 becomes 2. A result that is not finite counts as 0, and the clamp below keeps the
        // conversion to an integer defined.
        const double rounded = std::isfinite(mixed) ? std::nearbyint(mixed) : 0;
        out |= (static_cast<uint32_t>(static_cast<int64_t>(std::clamp(rounded, -1e15, 1e15))) & 0xFF) << shift;
    }
    return out;
}

// colour1 is the colour at t = 0. Kinds 0 and 1 run from left to right and from top to bottom, 2
// from the border inwards, 3 in ellipses, 4 from the left and right edges to the middle, and 5
// from the top and bottom edges to the middle.
CBitmap32* CBitmap32::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    if (bitmap == nullptr) return nullptr;
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    // The work image starts black, as a fresh platform bitmap does; an unknown kind stays so.
    if (!bitmap->Allocate(w, h, kOpaque)) return bitmap;
    const double g = std::min(w, h) * 0.5;
    const auto merge = [&](double t) { return ScriptToPixel(MergeColour(colour1, colour2, t)); };
    uint32_t* p = bitmap->m_pixels.data();
    const auto at = [&](int32_t x, int32_t y) -> uint32_t& { return p[size_t(y) * w + x]; };
    if (kind == 3) {
        std::fill(bitmap->m_pixels.begin(), bitmap->m_pixels.end(), merge(0));
        // Ellipses are painted from the outside in, each smaller one over the last. r stays below
        // half the shorter side, so rw and rh remain above 0 and the divisions hold.
        for (int32_t r = 0; r < g; ++r) {
            const uint32_t c = merge(r / g);
            const double rw = (w - 2.0 * r) / 2, rh = (h - 2.0 * r) / 2;
            for (int32_t y = r; y <= h - 1 - r; ++y)
                for (int32_t x = r; x <= w - 1 - r; ++x) {
                    const double dx = x - w / 2.0, dy = y - h / 2.0;
                    if (dx * dx / (rw * rw) + dy * dy / (rh * rh) <= 1) at(x, y) = c;
                }
        }
        return bitmap;
    }
    if (kind < 0 || kind > 5) return bitmap;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double t = 0;
            switch (kind) {
                // t stops short of 1, so the last column is not quite colour2: a width of 4 gives
                // 0, 0.25, 0.5 and 0.75.
                case 0: t = double(x) / w; break;
                case 1: t = double(y) / h; break;
                // The distance to the nearest edge over half the shorter side. For 5 x 5 the
                // centre gets 2 / 2.5 = 0.8, and for 1 x 1 the divisor is 0.5, never 0.
                case 2: t = std::min({x, w - 1 - x, y, h - 1 - y}) / g; break;
                case 4: t = std::min(x, w - 1 - x) / (w * 0.5); break;
                // Only kind 5 arrives here, as the range test before the loop has returned for
                // unknown kinds.
                default: t = std::min(y, h - 1 - y) / (h * 0.5); break;
            }
            at(x, y) = merge(t);
        }
    return bitmap;
}

// Smoothing depends on the transparent pixels the removal makes, so it is skipped when the
// background stays.
void CBitmap32::AfterRead(bool removeBackground, bool smoothEdges) {
    if (!removeBackground) return;
    RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

bool CBitmap32::ReadLocked(const IBitmap* source, bool keepAlpha) {
    // Locking may make the pixels; the source is a bitmap whose contents are only read.
    auto* locked = const_cast<IBitmap*>(source);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    void* token = locked->Lock(0, &row, &stride);
    // Any format other than 24-bit is taken as four bytes a pixel, so callers must check the
    // format first. The stride test that follows also turns away a negative stride.
    const int32_t bytes = source->GetPixelFormat() == kBitmap24Bit ? 3 : 4;
    // Rows narrower than the width in pixels would be read past their end.
    const bool read = token != nullptr && row != nullptr && int64_t{stride} >= int64_t{source->GetWidth()} * bytes &&
                      Allocate(source->GetWidth(), source->GetHeight());
    // Taken after Allocate, which replaces the pixel block. When reading failed the loop does not
    // run and the pointer is not used.
    uint32_t* out = m_pixels.data();
    for (int32_t y = 0; read && y < m_height; ++y, row += stride)
        for (int32_t x = 0; x < m_width; ++x) {
            // The source bytes are in the order blue, green, red, and alpha where there is a
            // fourth. s[3] exists only in the 32-bit format, so keepAlpha needs that one.
            const uint8_t* s = row + size_t(x) * bytes;
            const uint32_t alpha = keepAlpha ? uint32_t(s[3]) << 24 : kOpaque;
            *out++ = alpha | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        }
    locked->Unlock(token);
    return read;
}

CBitmap32* CBitmap32::ReadPixels(const IBitmap* source, bool removeBackground, bool smoothEdges) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    if (bitmap == nullptr || source == nullptr) return bitmap;
    const int32_t format = source->GetPixelFormat();
    if ((format == kBitmap24Bit || format == kBitmap32Bit) && bitmap->ReadLocked(source, false))
        bitmap->AfterRead(removeBackground, smoothEdges);
    return bitmap;
}

CBitmap32* CBitmap32::FromBitmap(const IBitmap* source, bool removeBackground, bool smoothEdges) {
    if (source == nullptr) return new (std::nothrow) CBitmap32();
    const int32_t format = source->GetPixelFormat();
    if (format == kBitmap24Bit || format == kBitmap32Bit) return ReadPixels(source, removeBackground, smoothEdges);
    // Other formats are converted by assigning them to a work bitmap. It is freed on return, by
    // which time ReadPixels has copied the pixels out.
    std::unique_ptr<TBitmap> copy(TBitmap_Create());
    if (copy == nullptr) return new (std::nothrow) CBitmap32();
    copy->Assign(source);
    return ReadPixels(copy.get(), removeBackground, smoothEdges);
}

// Nothing is converted here: a source in any format but 32-bit gives an unfilled bitmap, since it
// has no alpha byte to keep.
CBitmap32* CBitmap32::FromBitmapWithAlpha(const IBitmap* source, bool removeBackground, bool smoothEdges) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    if (bitmap == nullptr || source == nullptr || source->GetPixelFormat() != kBitmap32Bit) return bitmap;
    if (bitmap->ReadLocked(source, true)) bitmap->AfterRead(removeBackground, smoothEdges);
    return bitmap;
}

CBitmap32* CBitmap32::FromBitmapEx(const IBitmap* source, bool removeBackground, bool smoothEdges, bool keepAlpha) {
    return keepAlpha ? FromBitmapWithAlpha(source, removeBackground, smoothEdges)
                     : FromBitmap(source, removeBackground, smoothEdges);
}

CBitmap32* CBitmap32::FromCopy(const CBitmap32& source) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    if (bitmap != nullptr && source.m_valid && bitmap->Allocate(source.m_width, source.m_height))
        bitmap->m_pixels = source.m_pixels;
    return bitmap;
}

CBitmap32* CBitmap32::FromRGBA(const uint8_t* rgba, size_t size, int32_t width, int32_t height) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    // Negative sides are refused before the size is compared, because as size_t they would become
    // huge. The byte count has to match exactly.
    if (bitmap == nullptr || rgba == nullptr || width < 0 || height < 0 ||
        size != size_t(width) * size_t(height) * 4 || !bitmap->Allocate(width, height))
        return bitmap;
    for (size_t i = 0; i < bitmap->m_pixels.size(); ++i) {
        const uint8_t* p = rgba + i * 4;
        // The bytes 10 20 30 FF become the word 0xFF102030; ToRGBA does the reverse.
        bitmap->m_pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return bitmap;
}

std::vector<uint8_t> CBitmap32::ToRGBA() const {
    std::vector<uint8_t> rgba;
    if (!m_valid) return rgba;
    rgba.resize(m_pixels.size() * 4);
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        const uint32_t p = m_pixels[i];
        rgba[i * 4] = uint8_t(p >> 16), rgba[i * 4 + 1] = uint8_t(p >> 8), rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    return rgba;
}

void CBitmap32::MakeOpaque() {
    for (uint32_t& p : m_pixels) p |= 0xFF000000u;
}

CBitmap32* CBitmap32::FromRegion(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    // The region has to lie wholly inside the source and is not clipped. The sums are 64-bit so
    // that a large width cannot wrap past the test, and a negative size is refused by Allocate.
    if (bitmap == nullptr || !source.m_valid || x < 0 || y < 0 || int64_t(x) + width > source.m_width ||
        int64_t(y) + height > source.m_height || !bitmap->Allocate(width, height))
        return bitmap;
    for (int32_t row = 0; row < height; ++row)
        std::copy_n(source.m_pixels.data() + size_t(y + row) * source.m_width + x, width,
                    bitmap->m_pixels.data() + size_t(row) * width);
    return bitmap;
}

CBitmap32* CBitmap32::FromStream(CStream* stream) {
    auto* bitmap = new (std::nothrow) CBitmap32();
    if (bitmap == nullptr || stream == nullptr) return bitmap;
    const int32_t version = stream->ReadInteger();
    int32_t width = 0, height = 0;
    std::unique_ptr<CStream> block;
    if (version == kStreamVersionCompressed) {
        if (stream->ReadInteger() == 0) return bitmap;
        width = stream->ReadInteger();
        height = stream->ReadInteger();
        block.reset(ZDecompressStream(stream));
    } else if (version == kStreamVersionPlain) {
        width = stream->ReadInteger();
        height = stream->ReadInteger();
        // A length of 0 would hand back the whole outer stream; no record holds an empty block.
        const int64_t at = stream->GetPosition();
        // The length is only looked at and the position put back, because ReadStream reads it
        // again itself.
        const int32_t length = stream->ReadInteger();
        stream->SetPosition(at);
        if (length > 0) block.reset(stream->ReadStream());
    } else {
        return bitmap;
    }
    // The record's size is checked against its block before any pixel is taken.
    if (block == nullptr || width <= 0 || height <= 0 || int64_t(width) * height > block->GetSize() / 4 ||
        !bitmap->Allocate(width, height))
        return bitmap;
    // The words are copied as stored, without reordering bytes. The block may be longer than the
    // image needs, and the rest is ignored.
    std::memcpy(bitmap->m_pixels.data(), block->GetData(), size_t(width) * size_t(height) * 4);
    return bitmap;
}

void CBitmap32::WriteToStream(CStream* stream) const {
    if (stream == nullptr) return;
    stream->WriteInteger(kStreamVersionCompressed);
    stream->WriteInteger(m_valid ? 1 : 0);
    // The reader takes size and pixels only after a valid flag.
    if (!m_valid) return;
    stream->WriteInteger(m_width);
    stream->WriteInteger(m_height);
    // This stream is pointed at m_pixels, which must stay unchanged until the compressed write is
    // done.
    CStream pixels(0);
    pixels.SetExternal(m_pixels.data(), int64_t(m_pixels.size()) * 4);
    stream->WriteCompressedStream(&pixels);
}

void CBitmap32::RemoveBackground() {
    if (!m_valid || m_pixels.empty()) return;
    // The key colour is the first pixel of the last row, compared without its alpha. Every pixel
    // of that colour is cleared, inside the image as well as around it.
    const uint32_t key = m_pixels[size_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (uint32_t& p : m_pixels)
        if ((p & 0xFFFFFF) == key) p &= 0xFFFFFF;
    BleedTransparent();
}

// Gives a fully transparent pixel the colour of its first visible neighbour, trying left, right,
// above and below, so that filtered drawing does not mix the old background colour into the edge.
// Its alpha stays 0, so it does not count as visible itself and the colour spreads by one pixel
// only.
void CBitmap32::BleedTransparent() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& p = m_pixels[size_t(y) * m_width + x];
            if (IsOpaque(p)) continue;
            const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : near) {
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                const uint32_t n = Pixel(nx, ny);
                if (IsOpaque(n)) {
                    p = n & 0xFFFFFF;
                    break;
                }
            }
        }
}

// Each fully transparent pixel takes 32 from the alpha of its neighbours, diagonal ones included.
// A solid pixel along a straight edge touches three of them and ends at 255 - 96 = 159.
void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (IsOpaque(Pixel(x, y))) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& n = m_pixels[size_t(ny) * m_width + nx];
                    // Below 32 the subtraction would wrap round to a high alpha. A solid pixel
                    // with transparent ones on all eight sides stops at 31 and so stays visible.
                    if (Alpha(n) >= 32) n -= 32u << 24;
                }
        }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other) {
    if (!m_valid || !other.m_valid) return;
    const int32_t w = std::min(m_width, other.m_width), h = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t o = other.Pixel(x, y);
            // The other image acts as a mask by its brightness, and its own alpha is ignored.
            // White leaves a pixel's alpha as it is and black makes it 0; alpha is never raised.
            // Pixels beyond the smaller of the two sizes are left alone.
            const uint32_t mean = ((o >> 16 & 0xFF) + (o >> 8 & 0xFF) + (o & 0xFF)) / 3;
            uint32_t& p = m_pixels[size_t(y) * m_width + x];
            p = (p & 0xFFFFFF) | std::min(Alpha(p), mean) << 24;
        }
}

// Takes the nearest source pixel, rounding down: going from width 2 to 4, the columns 0 to 3 read
// 0, 0, 1, 1. The result is built apart, so a failed allocation leaves this bitmap unchanged.
void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height) || width < 1 || height < 1) return;
    CBitmap32 resized;
    if (!resized.Allocate(width, height)) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            resized.m_pixels[size_t(y) * width + x] =
                Pixel(int32_t(int64_t(x) * m_width / width), int32_t(int64_t(y) * m_height / height));
    *this = std::move(resized);
}

std::array<int32_t, 4> CBitmap32::GetOpaqueBounds() const {
    if (!m_valid || m_pixels.empty()) return {0, 0, 0, 0};
    // Starts inside out so that the first visible pixel sets all four edges, which are inclusive.
    // Without a visible pixel it stays so: a 4 x 3 image returns 3, 2, 0, 0, with left beyond
    // right.
    std::array<int32_t, 4> b = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (IsOpaque(Pixel(x, y))) {
                b[0] = std::min(b[0], x);
                b[1] = std::min(b[1], y);
                b[2] = std::max(b[2], x);
                b[3] = std::max(b[3], y);
            }
    return b;
}

// The caller owns the returned bitmap. Null stands for an invalid image, a bitmap that could not
// be made or a failed lock.
TBitmap* CBitmap32::ToBitmap(bool withAlpha) const {
    if (!m_valid) return nullptr;
    std::unique_ptr<TBitmap> bitmap(TBitmap_Create());
    if (bitmap == nullptr) return nullptr;
    // Format and size have to be set before Lock, as the row pointer and stride depend on them.
    bitmap->SetPixelFormat(withAlpha ? kBitmap32Bit : kBitmap24Bit);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    void* token = bitmap->Lock(0, &row, &stride);
    if (token == nullptr) return nullptr;
    const int32_t bytes = withAlpha ? 4 : 3;
    for (int32_t y = 0; y < m_height; ++y, row += stride)
        for (int32_t x = 0; x < m_width; ++x) {
            const uint32_t p = Pixel(x, y);
            uint8_t* d = row + size_t(x) * bytes;
            d[0] = p & 0xFF;
            d[1] = p >> 8 & 0xFF;
            d[2] = p >> 16 & 0xFF;
            if (withAlpha) d[3] = p >> 24;
        }
    bitmap->Unlock(token);
    // Until this point the smart pointer owns the bitmap and frees it on the early returns.
    return bitmap.release();
}

// Only the low 8 bits of alphaByte survive the shift, and any alpha already in colour is replaced.
uint32_t GR_ColourWithAlpha(uint32_t colour, uint32_t alphaByte) { return (alphaByte << 24) + (colour & 0xFFFFFF); }

// Limits alpha to 0..1 and cuts off the fraction, so 0.5 gives 127 and only 1 or more gives 255.
uint32_t GR_AlphaToByte(float alpha) {
    // NaN counts as 0.
    return static_cast<uint32_t>((alpha > 0 ? std::min(alpha, 1.0f) : 0.0f) * 255);
}

uint32_t GR_MergeColour(uint32_t a, uint32_t b, float t) {
    return static_cast<uint32_t>(Colour_Merge(static_cast<int32_t>(a), static_cast<int32_t>(b), t));
}

// The last argument lands in the top byte: 1, 2, 3, 4 gives 0x04010203. d needs no mask, as its
// higher bits are shifted out.
uint32_t GR_MakeColourWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (d << 24) + ((a & 0xFF) << 16) + ((b & 0xFF) << 8) + (c & 0xFF);
}
