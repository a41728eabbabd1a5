#include "Files/Graphics/TextureDecoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool SideInRange(int32_t side) { return side >= 1 && side <= kTextureDecodeMaxSide; }

uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t ReadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

// --- PVRTC -------------------------------------------------------------------------------------

// A colour of a block as stored: red, green, blue in 5 bits, alpha in 4.
struct Pvr5 {
    int32_t r, g, b, a;
};

// The low half of the colour word holds colour A (bit 0 is the modulation mode), the high half
// colour B. A set top bit is the opaque form (5:5:5, A's blue in 4 bits), a clear one the
// translucent form (3:4:4:4 with alpha, A's blue in 3 bits); narrow fields are widened to 5 bits
// by repeating their top bits.
Pvr5 ColourA(uint32_t w) {
    if ((w & 0x8000) != 0)
        return {int32_t((w >> 10) & 0x1F), int32_t((w >> 5) & 0x1F), int32_t((w & 0x1E) | ((w & 0x1E) >> 4)), 0xF};
    return {int32_t(((w & 0xF00) >> 7) | ((w & 0xF00) >> 11)), int32_t(((w & 0xF0) >> 3) | ((w & 0xF0) >> 7)),
            int32_t(((w & 0xE) << 1) | ((w & 0xE) >> 2)), int32_t((w & 0x7000) >> 11)};
}
Pvr5 ColourB(uint32_t w) {
    if ((w & 0x80000000u) != 0) return {int32_t((w >> 26) & 0x1F), int32_t((w >> 21) & 0x1F), int32_t((w >> 16) & 0x1F), 0xF};
    return {int32_t(((w & 0xF000000) >> 23) | ((w & 0xF000000) >> 27)),
            int32_t(((w & 0xF00000) >> 19) | ((w & 0xF00000) >> 23)),
            int32_t(((w & 0xF0000) >> 15) | ((w & 0xF0000) >> 19)), int32_t((w & 0x70000000) >> 27)};
}

// The block index of block (x, y) among xBlocks x yBlocks: the bits of the shorter side's
// coordinate interleaved with the longer one's (y even, x odd), the longer side's remaining bits
// above them.
uint32_t TwiddleBlock(uint32_t xBlocks, uint32_t yBlocks, uint32_t x, uint32_t y) {
    const uint32_t minAxis = std::min(xBlocks, yBlocks);
    uint32_t rest = xBlocks < yBlocks ? y : x;
    uint32_t out = 0, shift = 0;
    for (uint32_t bit = 1; bit < minAxis; bit <<= 1, ++shift) {
        if ((y & bit) != 0) out |= 1u << (2 * shift);
        if ((x & bit) != 0) out |= 2u << (2 * shift);
    }
    return out | (rest >> shift) << (2 * shift);
}

struct PvrImage {
    const uint8_t* data;
    uint32_t xBlocks, yBlocks;
    uint32_t blockW, blockH;
    bool twoBit, wrap;

    // Modulation and colour words of a block; a block the twiddled order puts past the data (sizes
    // that are not powers of two) reads as zeros.
    void Block(int32_t bx, int32_t by, uint32_t& modulation, uint32_t& colour) const {
        bx = Fold(bx, xBlocks);
        by = Fold(by, yBlocks);
        const uint32_t index = TwiddleBlock(xBlocks, yBlocks, uint32_t(bx), uint32_t(by));
        if (index >= xBlocks * yBlocks) {
            modulation = colour = 0;
            return;
        }
        modulation = ReadLE32(data + size_t(index) * 8);
        colour = ReadLE32(data + size_t(index) * 8 + 4);
    }
    int32_t Fold(int32_t v, uint32_t count) const {
        const auto n = int32_t(count);
        if (wrap) return ((v % n) + n) % n;
        return std::clamp(v, 0, n - 1);
    }

    // The stored modulation code (0..3) of pixel (x, y) of its block, and the block's mode:
    // 4-bit: 0 plain, 1 punch-through; 2-bit: 0 one bit a pixel, 1 both directions interpolated,
    // 2 horizontal only, 3 vertical only. stored: false for a 2-bit pixel that takes its neighbours'.
    void Modulation(int32_t px, int32_t py, int32_t& code, int32_t& mode, bool& stored) const {
        const int32_t bx = FloorDiv(px, int32_t(blockW)), by = FloorDiv(py, int32_t(blockH));
        const int32_t x = px - bx * int32_t(blockW), y = py - by * int32_t(blockH);
        uint32_t bits = 0, colour = 0;
        Block(bx, by, bits, colour);
        mode = int32_t(colour & 1);
        stored = true;
        if (!twoBit) {
            code = int32_t((bits >> (2 * (y * 4 + x))) & 3);
            return;
        }
        if (mode == 0) {
            code = ((bits >> (y * 8 + x)) & 1) != 0 ? 3 : 0;
            return;
        }
        // Interpolated 2-bit blocks store every other pixel (a checkerboard) in 2 bits; the first
        // code's low bit chooses the mode, and the centre pixel's code then has one bit.
        if ((bits & 1) != 0) {
            mode = (bits & (1u << 20)) != 0 ? 3 : 2;
            if ((bits & (1u << 21)) != 0) bits |= 1u << 20;
            else bits &= ~(1u << 20);
        }
        if ((bits & 2) != 0) bits |= 1;
        else bits &= ~1u;
        if (((x ^ y) & 1) != 0) {
            stored = false;
            code = 0;
            return;
        }
        code = int32_t((bits >> (2 * ((y * 8 + x) / 2))) & 3);
    }

    // The weight of colour B in eighths; punch: the pixel's alpha is 0.
    int32_t Weight(int32_t px, int32_t py, bool& punch) const {
        static constexpr int32_t kTwoBitValues[4] = {0, 3, 5, 8};
        int32_t code = 0, mode = 0;
        bool stored = true;
        Modulation(px, py, code, mode, stored);
        punch = false;
        if (!twoBit) {
            if (mode == 0) return kTwoBitValues[code];
            static constexpr int32_t kPunchValues[4] = {0, 4, 4, 8};
            punch = code == 2;
            return kPunchValues[code];
        }
        if (stored) return kTwoBitValues[code];
        const auto at = [&](int32_t x, int32_t y) {
            int32_t c = 0, m = 0;
            bool s = true;
            Modulation(x, y, c, m, s);
            return kTwoBitValues[c];
        };
        if (mode == 2) return (at(px - 1, py) + at(px + 1, py) + 1) / 2;
        if (mode == 3) return (at(px, py - 1) + at(px, py + 1) + 1) / 2;
        return (at(px, py - 1) + at(px, py + 1) + at(px - 1, py) + at(px + 1, py) + 2) / 4;
    }

    static int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    void Pixel(int32_t px, int32_t py, uint8_t* out) const {
        // The four blocks whose centres surround the pixel; (x, y) from the first one's centre.
        const int32_t gx = px - int32_t(blockW / 2), gy = py - int32_t(blockH / 2);
        const int32_t bx = FloorDiv(gx, int32_t(blockW)), by = FloorDiv(gy, int32_t(blockH));
        const int32_t x = gx - bx * int32_t(blockW), y = gy - by * int32_t(blockH);
        uint32_t m = 0, cp = 0, cq = 0, cr = 0, cs = 0;
        Block(bx, by, m, cp);
        Block(bx + 1, by, m, cq);
        Block(bx, by + 1, m, cr);
        Block(bx + 1, by + 1, m, cs);
        const Pvr5 a[4] = {ColourA(cp), ColourA(cq), ColourA(cr), ColourA(cs)};
        const Pvr5 b[4] = {ColourB(cp), ColourB(cq), ColourB(cr), ColourB(cs)};
        bool punch = false;
        const int32_t weight = Weight(px, py, punch);
        const int32_t w = int32_t(blockW), h = int32_t(blockH);
        // Bilinear in fixed point (x 16 for 4-bit blocks, x 32 for 2-bit), then 5 bits to 8 (and
        // 4 alpha bits to 8) by repeating the top bits.
        const auto lerp = [&](int32_t p, int32_t q, int32_t r, int32_t s) {
            const int32_t top = p * w + x * (q - p), bottom = r * w + x * (s - r);
            return top * h + y * (bottom - top);
        };
        const auto widen = [&](int32_t v) { return twoBit ? (v >> 7) + (v >> 2) : (v >> 6) + (v >> 1); };
        const auto widenAlpha = [&](int32_t v) { return twoBit ? (v >> 5) + (v >> 1) : (v >> 4) + v; };
        const auto channel = [&](auto field, bool alpha) {
            int32_t ca = lerp(a[0].*field, a[1].*field, a[2].*field, a[3].*field);
            int32_t cb = lerp(b[0].*field, b[1].*field, b[2].*field, b[3].*field);
            ca = alpha ? widenAlpha(ca) : widen(ca);
            cb = alpha ? widenAlpha(cb) : widen(cb);
            return uint8_t(std::clamp((ca * (8 - weight) + cb * weight) / 8, 0, 255));
        };
        out[0] = channel(&Pvr5::r, false);
        out[1] = channel(&Pvr5::g, false);
        out[2] = channel(&Pvr5::b, false);
        out[3] = punch ? 0 : channel(&Pvr5::a, true);
    }
};

// --- ETC1 --------------------------------------------------------------------------------------

constexpr int32_t kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

int32_t Expand4(uint32_t v) { return int32_t(v * 17); }
int32_t Expand5(uint32_t v) { return int32_t((v << 3) | (v >> 2)); }

// One block into a 4 x 4 tile of the output (pixels outside width x height left out).
void EtcBlock(const uint8_t* block, uint8_t* rgba, int32_t width, int32_t height, int32_t left, int32_t top) {
    const uint32_t high = ReadBE32(block), low = ReadBE32(block + 4);
    const bool differential = (high & 2) != 0, flip = (high & 1) != 0;
    int32_t base[2][3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 24 - 8 * c;  // red, green, blue bytes from the top
        if (differential) {
            const uint32_t c1 = (high >> (shift + 3)) & 0x1F;
            int32_t delta = int32_t((high >> shift) & 7);
            if (delta >= 4) delta -= 8;
            // Base plus delta outside 0..31 is another format's block: the bits wrap as stored.
            const uint32_t c2 = uint32_t(int32_t(c1) + delta) & 0x1F;
            base[0][c] = Expand5(c1);
            base[1][c] = Expand5(c2);
        } else {
            base[0][c] = Expand4((high >> (shift + 4)) & 0xF);
            base[1][c] = Expand4((high >> shift) & 0xF);
        }
    }
    const uint32_t tables[2] = {(high >> 5) & 7, (high >> 2) & 7};
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const int32_t px = left + x, py = top + y;
            if (px >= width || py >= height) continue;
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int bit = x * 4 + y;  // pixel indices run down the columns
            const uint32_t index = ((low >> (16 + bit)) & 1) << 1 | ((low >> bit) & 1);
            const int32_t magnitude = kEtcModifiers[tables[sub]][index & 1];
            const int32_t modifier = (index & 2) != 0 ? -magnitude : magnitude;
            uint8_t* out = rgba + (size_t(py) * size_t(width) + size_t(px)) * 4;
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::clamp(base[sub][c] + modifier, 0, 255));
            out[3] = 255;
        }
}

}  // namespace

size_t PVRTC_DataSize(bool twoBit, int32_t width, int32_t height) {
    if (!SideInRange(width) || !SideInRange(height)) return 0;
    const uint32_t blockW = twoBit ? 8 : 4;
    const uint32_t xBlocks = (std::max<uint32_t>(uint32_t(width), blockW * 2) + blockW - 1) / blockW;
    const uint32_t yBlocks = (std::max<uint32_t>(uint32_t(height), 8) + 3) / 4;
    return size_t(xBlocks) * yBlocks * 8;
}

bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBit, int32_t width, int32_t height, bool wrap,
                      uint8_t* rgba) {
    const size_t needed = PVRTC_DataSize(twoBit, width, height);
    if (needed == 0 || data == nullptr || rgba == nullptr || length < needed) return false;
    PvrImage image{data, 0, 0, twoBit ? 8u : 4u, 4u, twoBit, wrap};
    image.xBlocks = (std::max<uint32_t>(uint32_t(width), image.blockW * 2) + image.blockW - 1) / image.blockW;
    image.yBlocks = (std::max<uint32_t>(uint32_t(height), 8) + 3) / 4;
    // A size below two blocks decodes as the two-block image; only the part asked for is written.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.Pixel(x, y, rgba + (size_t(y) * size_t(width) + size_t(x)) * 4);
    return true;
}

bool PVRTC_DecompressImage(const uint8_t* data, size_t length, bool twoBit, int32_t width, int32_t height,
                           uint8_t* rgba) {
    return PVRTC_Decompress(data, length, twoBit, width, height, true, rgba);
}

size_t ETC1_DataSize(int32_t width, int32_t height) {
    if (!SideInRange(width) || !SideInRange(height)) return 0;
    return size_t((width + 3) / 4) * size_t((height + 3) / 4) * 8;
}

bool ETC1_DecompressBlocks(const uint8_t* data, size_t length, int32_t width, int32_t height, uint8_t* rgba,
                           int32_t /*mode*/) {
    const size_t needed = ETC1_DataSize(width, height);
    if (needed == 0 || width < 4 || height < 4 || data == nullptr || rgba == nullptr || length < needed)
        return false;
    const int32_t across = (width + 3) / 4;
    for (int32_t by = 0; by < (height + 3) / 4; ++by)
        for (int32_t bx = 0; bx < across; ++bx)
            EtcBlock(data + (size_t(by) * size_t(across) + size_t(bx)) * 8, rgba, width, height, bx * 4, by * 4);
    return true;
}

int32_t ETC1_Decompress(const uint8_t* data, size_t length, int32_t width, int32_t height, uint8_t* rgba,
                        int32_t mode) {
    const size_t needed = ETC1_DataSize(width, height);
    if (needed == 0 || data == nullptr || rgba == nullptr || length < needed) return 0;
    if (width >= 4 && height >= 4) {
        ETC1_DecompressBlocks(data, length, width, height, rgba, mode);
    } else {
        const int32_t workW = std::max(width, 4), workH = std::max(height, 4);
        std::vector<uint8_t> work(size_t(workW) * size_t(workH) * 4, 0);
        if (!ETC1_DecompressBlocks(data, length, workW, workH, work.data(), mode)) return 0;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(rgba + size_t(y) * size_t(width) * 4, work.data() + size_t(y) * size_t(workW) * 4,
                        size_t(width) * 4);
    }
    return int32_t(int64_t(width) * height / 2);
}

uint8_t* PVR_CreateTextureHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                 int32_t bitsPerPixel, bool mipMaps) {
    if (!SideInRange(width) || !SideInRange(height) || minWidth < 0 || minWidth > kTextureDecodeMaxSide ||
        minHeight < 0 || minHeight > kTextureDecodeMaxSide || bitsPerPixel <= 0 || bitsPerPixel > 128)
        return nullptr;
    uint64_t pixels = 0;
    for (int32_t w = width, h = height;; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
        pixels += uint64_t(std::max(w, minWidth)) * uint64_t(std::max(h, minHeight));
        if (!mipMaps || (w == 1 && h == 1)) break;
    }
    const uint64_t dataSize = uint64_t(bitsPerPixel) * pixels / 8;
    if (dataSize > UINT32_MAX - sizeof(PVRTextureHeaderV2)) return nullptr;
    auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(PVRTextureHeaderV2) + size_t(dataSize)));
    if (block == nullptr) return nullptr;
    const uint32_t words[13] = {uint32_t(sizeof(PVRTextureHeaderV2)), uint32_t(height), uint32_t(width), 0, 0,
                                uint32_t(dataSize), uint32_t(bitsPerPixel), 0, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < 13; ++i)
        for (size_t b = 0; b < 4; ++b) block[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    return block;
}

void Morton_Interleave(uint32_t* out, uint32_t x, uint32_t y) {
    uint32_t code = 0;
    for (uint32_t bit = 0; bit < 16; ++bit) {
        code |= ((y >> bit) & 1) << (2 * bit);
        code |= ((x >> bit) & 1) << (2 * bit + 1);
    }
    *out = code;
}

void Texture_CopyTwiddled(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                          size_t sourceLength, int32_t sourceWidth, int32_t sourceHeight, int32_t bytesPerPixel,
                          bool twiddled) {
    if (destination == nullptr || source == nullptr || !SideInRange(width) || !SideInRange(height) ||
        !SideInRange(sourceWidth) || !SideInRange(sourceHeight) || bytesPerPixel <= 0 || bytesPerPixel > 16)
        return;
    const uint64_t sourcePixels = uint64_t(sourceWidth) * uint64_t(sourceHeight);
    if (sourceLength / size_t(bytesPerPixel) < sourcePixels) return;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t x = 0, y = 0;
        if (twiddled) {
            // The Morton code's odd bits are x, its even bits y.
            for (uint32_t bit = 0; bit < 16; ++bit) {
                y |= uint32_t((i >> (2 * bit)) & 1) << bit;
                x |= uint32_t((i >> (2 * bit + 1)) & 1) << bit;
            }
            if (x >= uint32_t(width) || y >= uint32_t(height)) continue;  // a code past a non-square size
        } else {
            x = uint32_t(i % uint64_t(width)), y = uint32_t(i / uint64_t(width));
        }
        const uint32_t sx = x % uint32_t(sourceWidth), sy = y % uint32_t(sourceHeight);
        uint64_t at = 0;
        if (twiddled) {
            uint32_t code = 0;
            Morton_Interleave(&code, sx, sy);
            at = code;
        } else {
            at = sx + uint64_t(sourceWidth) * sy;
        }
        if (at >= sourcePixels) continue;
        std::memcpy(destination + (uint64_t(y) * uint64_t(width) + x) * uint64_t(bytesPerPixel),
                    source + at * uint64_t(bytesPerPixel), size_t(bytesPerPixel));
    }
}
