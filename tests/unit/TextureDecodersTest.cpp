// The compressed-texture decoders: ETC1 against the GL's own decoder on the offscreen context
// (ETC1 blocks are valid ETC2 blocks), PVRTC on hand-built blocks whose answer needs no rounding,
// the PVR header's sizes, Morton codes and twiddled copies, and data shorter than the size asks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Files/Graphics/TextureDecoders.h"
#include "OpenGL/GLApi.h"
#include "WindowFixture.h"

namespace {

using Pixels = std::vector<uint8_t>;

// An ETC1 block from its two words (high word first, each stored big-endian).
std::vector<uint8_t> EtcBlock(uint32_t high, uint32_t low) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(high >> (24 - 8 * i)), b[size_t(4 + i)] = uint8_t(low >> (24 - 8 * i));
    return b;
}

// Individual mode: two 4-bit colours per channel (r1 r2 g1 g2 b1 b2 from the top), tables, flip.
uint32_t Individual(uint32_t r1, uint32_t r2, uint32_t g1, uint32_t g2, uint32_t b1, uint32_t b2, uint32_t t1,
                    uint32_t t2, bool flip) {
    return r1 << 28 | r2 << 24 | g1 << 20 | g2 << 16 | b1 << 12 | b2 << 8 | t1 << 5 | t2 << 2 | uint32_t(flip);
}
// Differential mode: 5-bit bases and 3-bit signed deltas.
uint32_t Differential(uint32_t r, int dr, uint32_t g, int dg, uint32_t b, int db, uint32_t t1, uint32_t t2, bool flip) {
    return r << 27 | (uint32_t(dr) & 7) << 24 | g << 19 | (uint32_t(dg) & 7) << 16 | b << 11 | (uint32_t(db) & 7) << 8 |
           t1 << 5 | t2 << 2 | 2u | uint32_t(flip);
}

class TextureDecodersGL : public OffscreenWindowTest {
protected:
    // The blocks uploaded as GL_COMPRESSED_RGB8_ETC2 and read back decompressed by the GL.
    Pixels DecodeOnGL(const std::vector<uint8_t>& data, int w, int h) {
        using Upload = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
        using ReadBack = void (*)(GLenum, GLint, GLenum, GLenum, void*);
        auto upload = reinterpret_cast<Upload>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
        auto read = reinterpret_cast<ReadBack>(SDL_GL_GetProcAddress("glGetTexImage"));
        if (upload == nullptr || read == nullptr) return {};
        GLuint texture = 0;
        g_GL.GenTextures(1, &texture);
        g_GL.BindTexture(GL_TEXTURE_2D, texture);
        upload(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, w, h, 0, GLsizei(data.size()), data.data());
        Pixels out(size_t(w) * size_t(h) * 4);
        g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
        read(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        if (g_GL.GetError() != GL_NO_ERROR) out.clear();
        g_GL.BindTexture(GL_TEXTURE_2D, 0);
        g_GL.DeleteTextures(1, &texture);
        return out;
    }
};

TEST_F(TextureDecodersGL, Etc1BlocksDecodeAsTheGLDecodesThem) {
    OpenDevice(64, 64);
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* label;
        uint32_t high, low;
    } hand[] = {
        {"individual, side by side", Individual(15, 0, 8, 4, 1, 12, 0, 7, false), 0x0F0F3C3Cu},
        {"individual, stacked", Individual(3, 11, 15, 15, 0, 6, 5, 2, true), 0xA5A55A5Au},
        {"differential, negative deltas", Differential(20, -4, 9, -1, 31, -3, 3, 6, false), 0x12345678u},
        {"differential, positive deltas, stacked", Differential(0, 3, 16, 2, 7, 0, 7, 1, true), 0xFFFF0000u},
        {"extreme modifiers clamp", Individual(15, 0, 15, 0, 15, 0, 7, 7, false), 0xFFFFFFFFu},
    };
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (const Case& c : hand) blocks.push_back({c.high, c.low});
    std::mt19937 random(65);
    while (blocks.size() < 300) {
        uint32_t high = random(), low = random();
        if ((high & 2) != 0) {
            // Differential only where base plus delta stays a 5-bit colour: overflow means another
            // ETC2 mode, which ETC1 does not have.
            bool fits = true;
            for (int shift : {24, 16, 8}) {
                const int base = int(high >> (shift + 3)) & 31;
                int delta = int(high >> shift) & 7;
                if (delta >= 4) delta -= 8;
                fits = fits && base + delta >= 0 && base + delta <= 31;
            }
            if (!fits) continue;
        }
        blocks.push_back({high, low});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::vector<uint8_t> data = EtcBlock(blocks[i].first, blocks[i].second);
        const Pixels gl = DecodeOnGL(data, 4, 4);
        ASSERT_EQ(gl.size(), 64u) << "the GL takes ETC2 data";
        Pixels ours(64, 0);
        ASSERT_EQ(ETC1_Decompress(data.data(), data.size(), 4, 4, ours.data(), 0), 8);
        EXPECT_EQ(ours, gl) << (i < std::size(hand) ? hand[i].label : "random block") << " " << std::hex
                            << blocks[i].first << " " << blocks[i].second;
    }
}

TEST(TextureDecoders, Etc1SmallSizesDecodeThroughTheWorkBlockAndShortDataNothing) {
    const std::vector<uint8_t> block = EtcBlock(Individual(15, 0, 8, 4, 1, 12, 0, 7, false), 0x0F0F3C3Cu);
    Pixels whole(64, 0);
    ASSERT_EQ(ETC1_Decompress(block.data(), block.size(), 4, 4, whole.data(), 0), 8);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}}) {
        Pixels part(size_t(w * h * 4), 0xEE);
        EXPECT_EQ(ETC1_Decompress(block.data(), block.size(), w, h, part.data(), 0), w * h / 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(part[size_t((y * w + x) * 4 + c)], whole[size_t((y * 4 + x) * 4 + c)]) << w << "x" << h;
        EXPECT_EQ(part[3], 255);
    }
    // An 8 x 8 image needs four blocks; one is not enough, and a side past the limit is refused
    // before any count is made.
    Pixels untouched(8 * 8 * 4, 0xEE);
    EXPECT_EQ(ETC1_Decompress(block.data(), block.size(), 8, 8, untouched.data(), 0), 0);
    EXPECT_EQ(ETC1_Decompress(block.data(), SIZE_MAX, 0x7FFFFFFF, 0x7FFFFFFF, untouched.data(), 0), 0);
    EXPECT_FALSE(ETC1_DecompressBlocks(block.data(), block.size(), 2, 2, untouched.data(), 0));
    EXPECT_EQ(untouched, Pixels(8 * 8 * 4, 0xEE));
}

// PVRTC blocks: modulation word, then the colour word (colour A in the low half with the mode in
// bit 0, colour B in the high half; a set top bit of each half is the opaque 5:5:5 form).
constexpr uint32_t OpaqueA(uint32_t r, uint32_t g, uint32_t b4) { return 0x8000u | r << 10 | g << 5 | b4 << 1; }
constexpr uint32_t OpaqueB(uint32_t r, uint32_t g, uint32_t b) { return (0x8000u | r << 10 | g << 5 | b) << 16; }

std::vector<uint8_t> RepeatedBlock(uint32_t modulation, uint32_t colour, size_t blocks) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < blocks; ++i)
        for (uint32_t word : {modulation, colour})
            for (int b = 0; b < 4; ++b) data.push_back(uint8_t(word >> (8 * b)));
    return data;
}

TEST(TextureDecoders, PvrtcRepeatedBlocksDecodeToTheirColours) {
    struct Case {
        const char* label;
        bool twoBit;
        uint32_t modulation, colour;
        uint32_t rgba;  // every pixel, R in the top byte
    } cases[] = {
        // A = B: every weight gives the colour; blue of A has 4 bits, widened like the others.
        {"4-bit, A = B", false, 0x1B1B1B1Bu, OpaqueA(31, 16, 8) | OpaqueB(31, 16, 17), 0xFF848CFFu},
        {"2-bit, A = B", true, 0x6C6C6C6Cu, OpaqueA(2, 31, 15) | OpaqueB(2, 31, 31), 0x10FFFFFFu},
        {"4-bit, A black B white, all 0", false, 0x00000000u, OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0x000000FFu},
        {"4-bit, A black B white, all 3", false, 0xFFFFFFFFu, OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0xFFFFFFFFu},
        {"2-bit, A black B white, all 0", true, 0x00000000u, OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0x000000FFu},
        {"2-bit, A black B white, all 1", true, 0xFFFFFFFFu, OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0xFFFFFFFFu},
        // Punch-through mode (bit 0): code 2 is half way with alpha 0, code 3 is B.
        {"4-bit punch-through, code 2", false, 0xAAAAAAAAu, 1u | OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0x7F7F7F00u},
        {"4-bit punch-through, code 3", false, 0xFFFFFFFFu, 1u | OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31), 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        for (bool wrap : {true, false}) {
            const int w = c.twoBit ? 32 : 16, h = 16;
            const std::vector<uint8_t> data = RepeatedBlock(c.modulation, c.colour, size_t(w / (c.twoBit ? 8 : 4) * 4));
            ASSERT_EQ(data.size(), PVRTC_DataSize(c.twoBit, w, h));
            Pixels out(size_t(w * h * 4), 0xEE);
            ASSERT_TRUE(PVRTC_Decompress(data.data(), data.size(), c.twoBit, w, h, wrap, out.data()));
            for (int i = 0; i < w * h; ++i) {
                const uint8_t* p = out.data() + i * 4;
                const uint32_t got = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                ASSERT_EQ(got, c.rgba) << c.label << (wrap ? ", wrapped" : ", clamped") << ", pixel " << i;
            }
        }
}

TEST(TextureDecoders, PvrtcRefusesShortDataAndSizesOutOfRange) {
    const std::vector<uint8_t> data = RepeatedBlock(0, OpaqueA(1, 1, 1) | OpaqueB(1, 1, 1), 4);
    Pixels out(16 * 16 * 4, 0xEE);
    // 8 x 8 at 4 bits is the minimum 2 x 2 blocks; 16 x 16 needs 16.
    EXPECT_TRUE(PVRTC_DecompressImage(data.data(), data.size(), false, 4, 4, out.data()));
    EXPECT_EQ(out[16 * 4], 0xEE) << "only the 4 x 4 asked for is written";
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_FALSE(PVRTC_DecompressImage(data.data(), data.size(), false, 16, 16, out.data()));
    EXPECT_FALSE(PVRTC_DecompressImage(data.data(), SIZE_MAX, true, 0x40000000, 0x40000000, out.data()));
    EXPECT_FALSE(PVRTC_DecompressImage(data.data(), data.size(), true, 0, 8, out.data()));
    EXPECT_EQ(out, Pixels(16 * 16 * 4, 0xEE));
}

TEST(TextureDecoders, MortonCodesHeadersAndTwiddledCopies) {
    uint32_t code = 0;
    Morton_Interleave(&code, 3, 5);
    EXPECT_EQ(code, 27u) << "x 011 in the odd bits, y 101 in the even bits";

    struct HeaderCase {
        int w, h, minW, minH, bpp;
        bool mips;
        uint32_t dataSize;
    } headers[] = {
        {64, 32, 0, 0, 32, false, 64 * 32 * 4},
        // 8x4, 4x2, 2x1, 1x1 -> at least 8 x 8 each: 4 levels of 64 pixels, 4 bits each.
        {8, 4, 8, 8, 4, true, 4 * 64 / 2},
        // 16x16 .. 1x1 with no minimum: 256 + 64 + 16 + 4 + 1 pixels of 2 bytes.
        {16, 16, 0, 0, 16, true, 341 * 2},
    };
    for (const HeaderCase& c : headers) {
        uint8_t* block = PVR_CreateTextureHeader(c.w, c.h, c.minW, c.minH, c.bpp, c.mips);
        ASSERT_NE(block, nullptr);
        PVRTextureHeaderV2 header;
        std::memcpy(&header, block, sizeof header);
        EXPECT_EQ(header.headerSize, 52u);
        EXPECT_EQ(header.width, uint32_t(c.w));
        EXPECT_EQ(header.height, uint32_t(c.h));
        EXPECT_EQ(header.dataSize, c.dataSize) << c.w << "x" << c.h;
        EXPECT_EQ(header.bitsPerPixel, uint32_t(c.bpp));
        EXPECT_EQ(header.surfaceCount, 1u);
        std::free(block);
    }
    EXPECT_EQ(PVR_CreateTextureHeader(16384, 16384, 16384, 16384, 128, true), nullptr) << "past 32 bits";

    // A twiddled 4 x 4 source: pixel i holds i. Linear order reads it through the Morton codes.
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i) source[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> linear(16, 0xEE);
    Texture_CopyTwiddled(linear.data(), 4, 4, source.data(), source.size(), 4, 4, 1, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            Morton_Interleave(&code, uint32_t(x), uint32_t(y));
            EXPECT_EQ(linear[size_t(y * 4 + x)], code) << x << ", " << y;
        }
    // A 2 x 2 linear source wraps over a 4 x 4 destination.
    const std::vector<uint8_t> small = {1, 2, 3, 4};
    Texture_CopyTwiddled(linear.data(), 4, 4, small.data(), small.size(), 2, 2, 1, false);
    EXPECT_EQ(linear, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2, 3, 4, 3, 4}));
    // A source shorter than its size copies nothing.
    std::vector<uint8_t> kept(16, 0xEE);
    Texture_CopyTwiddled(kept.data(), 4, 4, small.data(), 3, 2, 2, 1, false);
    EXPECT_EQ(kept, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
