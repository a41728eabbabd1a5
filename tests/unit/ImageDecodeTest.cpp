// Image decoding into 8-bit RGBA and PNG writing, on small images made by the codecs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "ImageFixtures.h"
#include "Image/ImageDecode.h"

using namespace image_fixtures;

namespace {

class ImageDecodeTest : public ::testing::Test {
protected:
    void TearDown() override { ImageDecode_SetTextureScale(1); }
};

uint32_t Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return uint32_t(rgba[at]) << 24 | uint32_t(rgba[at + 1]) << 16 | uint32_t(rgba[at + 2]) << 8 | rgba[at + 3];
}

// 16 x 16 RGBA: red = x * 16, green = y * 16, blue 7, alpha 255.
std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {uint8_t(x * 16), uint8_t(y * 16), 7, 255});
    return rgba;
}

TEST_F(ImageDecodeTest, TextureScaleHalvesWithABoxFilterWhileBothSidesAllow) {
    const std::vector<uint8_t> png = EncodeRgbaPng(16, 16, Gradient(16, 16));
    struct Row {
        const char* label;
        int scale, width, height;
        bool allow;
        int expectWidth, expectHeight;
    } rows[] = {
        {"scale 4 allowed: 16 -> 4", 4, 16, 16, true, 4, 4},
        {"scale 4 not allowed keeps 16", 4, 16, 16, false, 16, 16},
        {"scale 3 halves once", 3, 16, 16, true, 8, 8},
        {"1 x 16 at scale 2 stays", 2, 1, 16, true, 1, 16},
    };
    for (const Row& row : rows) {
        ImageDecode_SetTextureScale(row.scale);
        const std::vector<uint8_t> data =
            row.width == 16 ? png : EncodeRgbaPng(row.width, row.height, Gradient(row.width, row.height));
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = ImageDecode_PNG(data.data(), uint32_t(data.size()), w, h, row.allow);
        EXPECT_EQ(w, row.expectWidth) << row.label;
        EXPECT_EQ(h, row.expectHeight) << row.label;
        EXPECT_EQ(pixels.size(), size_t(w) * h * 4) << row.label;
    }
    // Two halvings: each output pixel averages 2 x 2 blocks twice. Pixel (1, 2) covers source
    // columns 4..7 and rows 8..11 through the box filter's sampling (columns 4, 5 then 4, 6).
    ImageDecode_SetTextureScale(4);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> pixels = ImageDecode_PNG(png.data(), uint32_t(png.size()), w, h, true);
    ASSERT_EQ(w, 4);
    // First halving: (x, y) = average of source (2x, 2y)..(2x+1, 2y+1): red = 32x + 8, green 32y + 8.
    // Second: average of (2x, 2y)..(2x+1, 2y+1) of that: red = 64x + 24, green = 64y + 24.
    EXPECT_EQ(Pixel(pixels, 4, 1, 2), uint32_t(88) << 24 | uint32_t(152) << 16 | 7u << 8 | 255u);
}

TEST_F(ImageDecodeTest, EveryPngKindComesOutAs8BitRgba) {
    struct Row {
        const char* label;
        PngSpec spec;
        std::vector<uint32_t> expect;  // RGBA words, row after row
    } rows[] = {
        {"palette without transparency: alpha 255",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {10, 20, 30, 40, 50, 60}, {}},
         {0x0A141EFF, 0x28323CFF}},
        {"palette keeps its tRNS alphas",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {10, 20, 30, 40, 50, 60}, {0x80}},
         {0x0A141E80, 0x28323CFF}},
        {"grey 8-bit: r = g = b, alpha 255",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x11, 0xEE}, {}, {}},
         {0x111111FF, 0xEEEEEEFF}},
        // Alpha comes only from a palette's entries: a grey or RGB colour key leaves the image opaque.
        {"grey with a tRNS colour key stays opaque",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x11, 0xEE}, {}, {0x11}},
         {0x111111FF, 0xEEEEEEFF}},
        {"grey 2-bit with a tRNS colour key stays opaque",
         {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}, {}, {1}},
         {0x000000FF, 0x555555FF, 0xAAAAAAFF, 0xFFFFFFFF}},
        {"RGB with a tRNS colour key stays opaque",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {1, 2, 3}},
         {0x010203FF, 0x040506FF}},
        {"grey 2-bit expands to 8 bits",
         {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}, {}, {}},
         {0x000000FF, 0x555555FF, 0xAAAAAAFF, 0xFFFFFFFF}},
        {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x20}, {}, {}}, {0x40404020}},
        {"16-bit RGB keeps the high bytes",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {}, {}},
         {0x12569AFF}},
        {"16-bit RGBA", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 4, 0}, {}, {}}, {0x01020304}},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> png = EncodePng(row.spec);
        ASSERT_FALSE(png.empty()) << row.label;
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = ImageDecode_PNG(png.data(), uint32_t(png.size()), w, h, false);
        ASSERT_EQ(pixels.size(), row.expect.size() * 4) << row.label;
        for (size_t i = 0; i < row.expect.size(); ++i)
            EXPECT_EQ(Pixel(pixels, w, int(i) % w, int(i) / w), row.expect[i]) << row.label << " pixel " << i;
    }
}

TEST_F(ImageDecodeTest, BadPngDataFailsWithTheMessagesAndNoState) {
    ConsoleCapture output(OutputConsole);
    const std::vector<uint8_t> good = EncodeRgbaPng(4, 4, Gradient(4, 4));
    const std::string text = "plain text, no image";
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageDecode_PNG(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), w, h, true).empty());
    EXPECT_EQ(w, -1);
    EXPECT_EQ(output.console.text, "Not a PNG\nReadPNG :: a PNG error occured\n");
    output.console.text.clear();
    for (const size_t cut : {size_t(8), size_t(20), good.size() / 2, good.size() - 13}) {
        EXPECT_TRUE(ImageDecode_PNG(good.data(), uint32_t(cut), w, h, false).empty()) << "cut at " << cut;
        EXPECT_EQ(h, -1);
    }
    EXPECT_NE(output.console.text.find("ReadPNG :: a PNG error occured"), std::string::npos);
    // Each decode stands alone: the next gives its own image, not the last one's.
    const std::vector<uint8_t> other = EncodeRgbaPng(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ImageDecode_PNG(good.data(), uint32_t(good.size()), w, h, false).size(), 64u);
    EXPECT_EQ(ImageDecode_PNG(other.data(), uint32_t(other.size()), w, h, false), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(ImageDecode_PNGInfo(other.data(), uint32_t(other.size()), w, h, false));
    EXPECT_EQ(w, 2);
}

// The chunk of that type and data, length and CRC around it.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(length >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    return chunk;
}

TEST_F(ImageDecodeTest, TextAndProfileChunksArePassedOverAndAHugeClaimedOneCostsNothing) {
    const std::vector<uint8_t> plain = EncodeRgbaPng(4, 4, Gradient(4, 4));
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> expected = ImageDecode_PNG(plain.data(), uint32_t(plain.size()), w, h, false);
    ASSERT_EQ(expected.size(), 64u);
    // Whole chunks of each kind after the header (8 + 25 bytes) decode as the plain image.
    std::vector<uint8_t> chunks;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf"}) {
        const std::vector<uint8_t> chunk = PngChunk(type, {'k', 0, 'v', 'a', 'l'});
        chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    }
    std::vector<uint8_t> annotated(plain.begin(), plain.begin() + 33);
    annotated.insert(annotated.end(), chunks.begin(), chunks.end());
    annotated.insert(annotated.end(), plain.begin() + 33, plain.end());
    EXPECT_EQ(ImageDecode_PNG(annotated.data(), uint32_t(annotated.size()), w, h, false), expected);
    // A zTXt chunk claiming 1.6 GB in a file of 50 bytes: refused (the fuzz seeds hold it too,
    // where the allocation limit would catch a block of its claimed size).
    std::vector<uint8_t> huge(plain.begin(), plain.begin() + 33);
    huge.insert(huge.end(), {0x62, 0xB5, 0xB8, 0x44, 'z', 'T', 'X', 't', 'I', 'D', 'A', 'T', 0x44, 0xAE, 0x42, 0x60, 0x82});
    EXPECT_TRUE(ImageDecode_PNG(huge.data(), uint32_t(huge.size()), w, h, false).empty());
    EXPECT_EQ(w, -1);
}

TEST_F(ImageDecodeTest, ImagesBeyondTheSideLimitAreRefusedBeforeAllocation) {
    const int32_t saved = ImageDecode_GetMaxSide();
    ImageDecode_SetMaxSide(8);
    const std::vector<uint8_t> png = EncodeRgbaPng(16, 1, Gradient(16, 1));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageDecode_PNG(png.data(), uint32_t(png.size()), w, h, false).empty());
    const std::vector<uint8_t> gif = EncodeGif({16, 1, 0, 0, 16, 1, std::vector<uint8_t>(16, 0), {{0, 0, 0}, {1, 1, 1}}});
    EXPECT_TRUE(ImageDecode_GIF(gif.data(), uint32_t(gif.size()), w, h).empty());
    ImageDecode_SetMaxSide(saved);
}

TEST_F(ImageDecodeTest, GifTransparentIndexAndFramesPlacedOnTheScreen) {
    std::vector<GifColorType> colours(8);
    for (int i = 0; i < 8; ++i) colours[i] = {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30)};
    const std::vector<uint8_t> raster = {5, 1, 2, 5};
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> gif = EncodeGif({2, 2, 0, 0, 2, 2, raster, colours, false, 5});
    std::vector<uint8_t> pixels = ImageDecode_GIF(gif.data(), uint32_t(gif.size()), w, h);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(Pixel(pixels, 2, 0, 0) & 0xFF, 0u);
    EXPECT_EQ(Pixel(pixels, 2, 1, 0), 0x0A14 << 16 | 0x1E << 8 | 0xFFu);
    EXPECT_EQ(Pixel(pixels, 2, 0, 1), 0x14283CFFu);
    EXPECT_EQ(Pixel(pixels, 2, 1, 1) & 0xFF, 0u);

    // A 1 x 1 frame at (2, 1) of a 3 x 2 screen, colours only in the frame's own map.
    const std::vector<uint8_t> local = EncodeGif({3, 2, 2, 1, 1, 1, {3}, colours, true, -1});
    pixels = ImageDecode_GIF(local.data(), uint32_t(local.size()), w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(Pixel(pixels, 3, 2, 1), 0x1E3C5AFFu);
    EXPECT_EQ(Pixel(pixels, 3, 0, 0), 0u) << "outside the frame stays empty";

    // A frame with a map of its own beside the screen's is coloured from the screen's.
    GifSpec both{2, 1, 0, 0, 2, 1, {1, 2}, colours, false, -1};
    both.frameColours.assign(8, GifColorType{255, 255, 255});
    const std::vector<uint8_t> twoMaps = EncodeGif(both);
    pixels = ImageDecode_GIF(twoMaps.data(), uint32_t(twoMaps.size()), w, h);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(Pixel(pixels, 2, 0, 0), 0x0A141EFFu) << "index 1 of the screen's map";
    EXPECT_EQ(Pixel(pixels, 2, 1, 0), 0x14283CFFu) << "index 2 of the screen's map";

    for (const size_t cut : {size_t(3), gif.size() / 2})
        EXPECT_TRUE(ImageDecode_GIF(gif.data(), uint32_t(cut), w, h).empty()) << "cut at " << cut;
}

// Rows of an interlaced frame come in four passes (every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1) and land on their own rows.
TEST_F(ImageDecodeTest, GifInterlacedRowsLandInPlace) {
    std::vector<GifColorType> colours(16);
    for (int i = 0; i < 16; ++i) colours[i] = {uint8_t(i * 10), 0, 0};
    std::vector<uint8_t> raster(10);
    for (int y = 0; y < 10; ++y) raster[y] = uint8_t(y);
    GifSpec spec{1, 10, 0, 0, 1, 10, raster, colours, false, -1};
    spec.interlaced = true;
    const std::vector<uint8_t> gif = EncodeGif(spec);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> pixels = ImageDecode_GIF(gif.data(), uint32_t(gif.size()), w, h);
    ASSERT_EQ(pixels.size(), 40u);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(Pixel(pixels, 1, 0, y), uint32_t(y * 10) << 24 | 0xFFu) << "row " << y;
}

// A frame's descriptor is checked against the side limit before anything is made for it: a few
// bytes claiming a 45746 x 45746 frame on a 4 x 4 screen once had 2 GB allocated for its raster.
// Only the first frame is read; a frame beyond the limit is refused even where the screen would
// clip it.
TEST_F(ImageDecodeTest, GifFramesBeyondTheLimitAreRefusedBeforeAllocation) {
    const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}};
    std::vector<uint8_t> gif = EncodeGif({4, 4, 0, 0, 2, 2, {0, 1, 1, 0}, colours, false, -1});
    const size_t descriptor = 6 + 7 + 3 * colours.size();  // after the signature, the screen and its colours
    ASSERT_EQ(gif[descriptor], ',');
    gif[descriptor + 5] = gif[descriptor + 6] = gif[descriptor + 7] = gif[descriptor + 8] = 0xB2;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageDecode_GIF(gif.data(), uint32_t(gif.size()), w, h).empty());
    EXPECT_EQ(w, -1);

    const int32_t saved = ImageDecode_GetMaxSide();
    ImageDecode_SetMaxSide(8);
    const std::vector<uint8_t> wide = EncodeGif({4, 4, 0, 0, 16, 1, std::vector<uint8_t>(16, 1), colours, false, -1});
    EXPECT_TRUE(ImageDecode_GIF(wide.data(), uint32_t(wide.size()), w, h).empty());
    ImageDecode_SetMaxSide(saved);
}

TEST_F(ImageDecodeTest, JpegDecodesAndATruncatedOneNeverReadsPastItsData) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 40});
    const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, rgb);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> pixels = ImageDecode_JPEG(jpeg.data(), uint32_t(jpeg.size()), w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(pixels.size(), 16u * 16 * 4);
    EXPECT_NEAR(pixels[0], 200, 4);
    EXPECT_NEAR(pixels[1], 40, 4);
    EXPECT_EQ(pixels[3], 255);
    // Cut in its headers, refused; cut only in its end marker, every block is there and it
    // decodes whole.
    for (const size_t cut : {size_t(2), size_t(100), jpeg.size() / 2, jpeg.size() - 2}) {
        // The copy makes the sanitizers see any read past the cut.
        const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<long>(cut));
        pixels = ImageDecode_JPEG(part.data(), uint32_t(part.size()), w, h);
        EXPECT_EQ(pixels.size(), cut == jpeg.size() - 2 ? 16u * 16 * 4 : 0u) << "cut at " << cut;
    }
}

// Data that stops inside the blocks is refused, as a cut PNG or GIF is, at the first block
// missing: 700 bytes whose header claimed 65535 x 255 pixels once had that many made up.
TEST_F(ImageDecodeTest, AJpegWhoseDataStopsShortIsRefused) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 32 * 32; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 3)});
    const std::vector<uint8_t> jpeg = EncodeJpeg(32, 32, rgb);
    // The scan's data begins after the start-of-scan segment (marker, then its length).
    size_t scan = 0;
    for (size_t i = 2; i + 3 < jpeg.size() && scan == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    ASSERT_NE(scan, 0u);
    ASSERT_LT(scan + 40, jpeg.size() - 2);
    int32_t w = 0, h = 0;
    for (const size_t cut : {scan + 1, scan + 40, jpeg.size() - 40}) {
        const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<long>(cut));
        EXPECT_TRUE(ImageDecode_JPEG(part.data(), uint32_t(part.size()), w, h).empty()) << "cut at " << cut;
        EXPECT_EQ(w, -1);
    }
    // The same cut with the frame's sides claiming 65535 x 255.
    std::vector<uint8_t> claim(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + 1));
    for (size_t i = 2; i + 8 < claim.size(); ++i) {
        if (claim[i] != 0xFF || claim[i + 1] != 0xC0) continue;
        claim[i + 5] = 0x00, claim[i + 6] = 0xFF, claim[i + 7] = 0xFF, claim[i + 8] = 0xFF;
        break;
    }
    EXPECT_TRUE(ImageDecode_JPEG(claim.data(), uint32_t(claim.size()), w, h).empty());
}

TEST(ImageHalving, BoxFilterAveragesFourNeighboursInPlace) {
    std::vector<uint8_t> block = {0, 0, 0, 0, 4, 8, 12, 16, 8, 16, 24, 32, 12, 24, 36, 48};
    HalfTextureRGBA(1, 1, block.data(), 2, 2, block.data());
    EXPECT_EQ((std::vector<uint8_t>(block.begin(), block.begin() + 4)), (std::vector<uint8_t>{6, 12, 18, 24}));
}

class PngWriteTest : public FileAreaTest {};

TEST_F(PngWriteTest, WritesAnRgbaPngIntoTheSaveArea) {
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 128};
    ASSERT_TRUE(write_png_file("shots/two.png", pixels, 2, 1));
    std::ifstream in(save / "shots" / "two.png", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 33u);
    // IHDR: width, height (big-endian), depth, colour type.
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    EXPECT_EQ(file[19], 2);
    EXPECT_EQ(file[23], 1);
    EXPECT_EQ(file[24], 8);
    EXPECT_EQ(file[25], 6);
    int32_t w = 0, h = 0;
    EXPECT_EQ(ImageDecode_PNG(file.data(), uint32_t(file.size()), w, h, false),
              std::vector<uint8_t>(pixels, pixels + 8));
    EXPECT_FALSE(write_png_file("../escape.png", pixels, 2, 1));
}

}  // namespace
