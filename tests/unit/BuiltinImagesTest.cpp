// The runner's built-in image table: lookups, bounds, and textures made from it on a real device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/BuiltinImages.h"
#include "GraphicsWorldFixture.h"
#include "Image/ImageDecode.h"

namespace {

// Checks the table of 17 images, numbered 0 to 16, first as raw bytes and then as a texture read
// back from a device. Each test calls BuiltinImages_Register before it looks an image up, and the
// pointer and size it gets back drive the checks. A raw image is a 16-byte header, made of a
// four-byte tag and three words, followed by four bytes a pixel; image 16 is a PNG. WordAt copies
// the header words out with memcpy, so they are read in the host's byte order.
uint32_t WordAt(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(BuiltinImagesTableTest, LookupsStopAtTheCount) {
    ASSERT_EQ(BuiltinImages_Register(), 17);
    EXPECT_EQ(BuiltinImages_GetData(17), nullptr);
    EXPECT_EQ(BuiltinImages_GetSize(17), 0u);
    EXPECT_EQ(BuiltinImages_GetData(-1), nullptr);
    EXPECT_EQ(BuiltinImages_GetSize(-1), 0u);
}

TEST(BuiltinImagesTableTest, ImagesHaveTheirFormsAndSizes) {
    BuiltinImages_Register();
    struct Case { int index, width, height; };
    const Case raws[] = {{0, 64, 64}, {1, 64, 64}, {8, 64, 64}, {14, 64, 64}, {15, 256, 128}};
    for (const Case& c : raws) {
        SCOPED_TRACE(c.index);
        const uint8_t* blob = BuiltinImages_GetData(c.index);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blob) % 128, 0u);
        EXPECT_EQ(std::memcmp(blob, "RAW ", 4), 0);
        EXPECT_EQ(WordAt(blob + 4), uint32_t(c.width));
        EXPECT_EQ(WordAt(blob + 8), uint32_t(c.height));
        EXPECT_EQ(WordAt(blob + 12), 0u);
        // The size counts the header: 64 by 64 gives 16 + 16384 = 16400 bytes, and 256 by 128
        // gives 16 + 131072 = 131088.
        EXPECT_EQ(BuiltinImages_GetSize(c.index), 16u + uint32_t(c.width * c.height * 4));
    }
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ImageDecode_PNGInfo(BuiltinImages_GetData(16), BuiltinImages_GetSize(16), width, height, false));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 384);
}

TEST(BuiltinImagesTableTest, ParticleShapesAreDistinctWhiteOnTransparent) {
    BuiltinImages_Register();
    const uint32_t size = BuiltinImages_GetSize(1);
    for (int a = 1; a <= 14; ++a) {
        const uint8_t* pixels = BuiltinImages_GetData(a) + 16;
        bool opaque = false, clear = false;
        for (uint32_t i = 0; i < size - 16; i += 4) {
            // The AND of the three colour bytes is 255 only if all three are, and this holds for
            // the transparent pixels too.
            ASSERT_EQ(pixels[i] & pixels[i + 1] & pixels[i + 2], 255) << "shape " << a - 1 << " is not white";
            opaque |= pixels[i + 3] > 128, clear |= pixels[i + 3] == 0;
        }
        EXPECT_TRUE(opaque && clear) << "shape " << a - 1;
        // Each pair is compared once. The length comes from image 1, so the shapes must all share
        // its size.
        for (int b = 1; b < a; ++b)
            EXPECT_NE(std::memcmp(BuiltinImages_GetData(a), BuiltinImages_GetData(b), size), 0) << a << " and " << b;
    }
}

TEST(BuiltinImagesTableTest, ContainsCoversEveryImageAndNothingElse) {
    BuiltinImages_Register();
    const uint8_t* last = BuiltinImages_GetData(16);
    EXPECT_TRUE(BuiltinImages_Contains(last));
    EXPECT_TRUE(BuiltinImages_Contains(last + BuiltinImages_GetSize(16) - 1));
    EXPECT_FALSE(BuiltinImages_Contains(last + BuiltinImages_GetSize(16)));
    EXPECT_TRUE(BuiltinImages_Contains(g_BuiltinImageTable));
    // The step back is made on an integer, because forming a pointer before the start of an array
    // is undefined.
    EXPECT_FALSE(BuiltinImages_Contains(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(g_BuiltinImageTable) - 1)));
    uint8_t outside = 0;
    EXPECT_FALSE(BuiltinImages_Contains(&outside));
}

class BuiltinImagesTextureTest : public GraphicsWorldTest {};

// The texture reads the image in place: freeing it leaves the table whole, and the same image
// makes a texture again with the same pixels.
TEST_F(BuiltinImagesTextureTest, ImageThreeMakesATextureAgainAfterAFree) {
    ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"));
    BuiltinImages_Register();
    const std::vector<uint8_t> before(BuiltinImages_GetData(3), BuiltinImages_GetData(3) + BuiltinImages_GetSize(3));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        GPUTexture* texture = BuiltinImages_CreateTexture(3);
        ASSERT_NE(texture, nullptr);
        std::vector<uint8_t> read(64 * 64 * 4);
        ASSERT_TRUE(TexturesM_ReadRect(texture, 0, 0, 64, 64, read.data()));
        // The texture gives back pixels alone, so the comparison skips the 16-byte header of the
        // saved image.
        EXPECT_EQ(std::memcmp(read.data(), before.data() + 16, read.size()), 0);
        TexturesM_Free(texture);
        EXPECT_EQ(std::memcmp(BuiltinImages_GetData(3), before.data(), before.size()), 0);
    }
    EXPECT_EQ(BuiltinImages_CreateTexture(17), nullptr);
}

}  // namespace
