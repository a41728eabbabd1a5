/*
 * Checks how bitmaps are read, locked, copied, converted and streamed, with expected pixels worked
 * out by hand. BmpFile builds BMP bytes that Load passes through a CStream into a TBitmap, while
 * Bitmap32Of makes a 32-bit TBitmap straight from pixel words; CBitmap32 is then made from those
 * bitmaps, from a colour, from a gradient or from a stream. Two colour orders meet here: colour
 * arguments hold red in the low byte, while pixel words hold alpha, red, green and blue from the
 * top byte down, so 0x0000FF becomes 0xFFFF0000. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/Stream.h"

namespace {

// A BMP file: the tag, the 52 header bytes, a palette of paletteEntries and the pixel bytes (rows
// bottom first, unpadded as the runner reads them). Fields can be overridden to damage it.
struct BmpFile {
    // The defaults describe a 2 x 2 image at 8 bits, which needs four pixel bytes. A case that
    // changes one field leaves the others consistent, so that field is what the loader must
    // notice.
    int32_t width = 2, height = 2, bits = 8;
    int32_t paletteEntries = 256;
    int64_t pixelOffset = -1;  // -1: right after the palette
    std::vector<uint8_t> pixels;

    // The vector starts zeroed, so header fields not set here are 0, and so is the fourth byte of
    // a palette entry. The opaque alpha expected after loading therefore has to come from the
    // loader.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f(54 + size_t(paletteEntries) * 4);
        f[0] = 'B';
        f[1] = 'M';
        const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
        put32(2, 0);
        // This must run before the pixels are appended: f.size() is then the end of the palette,
        // 54 + 256 x 4 = 1078 by default.
        put32(10, uint32_t(pixelOffset < 0 ? int64_t(f.size()) : pixelOffset));
        put32(14, 40);
        put32(18, uint32_t(width));
        put32(22, uint32_t(height));
        f[26] = 1;
        f[28] = uint8_t(bits);
        for (int32_t i = 0; i < paletteEntries; ++i) {  // entry i: blue i, green 255 - i, red 7
            f[54 + 4 * i] = uint8_t(i);
            f[55 + 4 * i] = uint8_t(255 - i);
            f[56 + 4 * i] = 7;
        }
        f.insert(f.end(), pixels.begin(), pixels.end());
        return f;
    }
};

// The stream is rewound after writing so that the loader starts at the tag. Failure is not
// reported here; tests look for a null GetBlob() or GetPixels() on the bitmap.
void Load(TBitmap& bitmap, const std::vector<uint8_t>& file) {
    CStream stream(0);
    stream.Write(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    bitmap.LoadFromStream(&stream);
}

// The loader is destroyed on return and callers pass temporary vectors, so the frame must hold its
// own copy of the pixels. pixels needs width x height entries.
std::unique_ptr<TBitmap> Bitmap32Of(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), width, height));
    return std::unique_ptr<TBitmap>(static_cast<TBitmap*>(loader->CreateFrame(0)));
}

TEST(TBitmap, StridesFollowTheFormatWithoutPadding) {
    // Part bytes are dropped: 10 pixels at 1 bit give 10 / 8 = 1, and 5 at 4 bits give 20 / 8 = 2.
    // Five 24-bit pixels take 15 bytes, not the 16 of a BMP row padded to four.
    struct Case {
        int32_t format, width, stride;
    } cases[] = {{kBitmap24Bit, 5, 15}, {kBitmap1Bit, 10, 1}, {kBitmap4Bit, 5, 2}, {kBitmap8Bit, 3, 3},
                 {kBitmap15Bit, 3, 6},  {kBitmap16Bit, 3, 6}, {kBitmap32Bit, 5, 20}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetWidth(c.width);
        EXPECT_EQ(bitmap.GetStride(), c.stride) << "format " << c.format << " width " << c.width;
    }
}

TEST(TBitmap, SettersMoveTheChangeCounterAndLockMakesZeroedPixels) {
    TBitmap bitmap;
    EXPECT_EQ(bitmap.GetChangeCount(), -1);
    bitmap.SetWidth(4);
    EXPECT_EQ(bitmap.GetChangeCount(), 0) << "a size change counts though no pixel changed";
    bitmap.SetHeight(4);
    // Setting the size allocates nothing; the block appears with the first Lock.
    EXPECT_EQ(bitmap.GetBlob(), nullptr);

    uint8_t* row = nullptr;
    int32_t stride = 0;
    auto* token = static_cast<uint8_t*>(bitmap.Lock(3, &row, &stride));
    ASSERT_NE(token, nullptr);
    // A new bitmap is 32-bit, so 4 x 4 pixels take 64 bytes, plus 52 of header. Lock returns the
    // start of the pixels, and row 3 lies 3 x 16 = 48 bytes further on.
    EXPECT_EQ(bitmap.GetBlobSize(), 4u * 16 + 52);
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(row, token + 48);
    EXPECT_EQ(token, bitmap.GetBlob() + 52);
    // Starts at 52 because the header in front of the pixels is not all zero.
    for (uint32_t i = 52; i < bitmap.GetBlobSize(); ++i) ASSERT_EQ(bitmap.GetBlob()[i], 0) << i;
    bitmap.Unlock(token);

    // Growing after the pixels exist gives a block large enough for the new rows.
    bitmap.SetHeight(8);
    bitmap.Lock(7, &row, &stride);
    EXPECT_GE(bitmap.GetBlobSize(), 8u * 16 + 52);
}

TEST(TBitmap, AnEightBitBmpComesOutOpaqueThroughItsPaletteTopRowFirst) {
    BmpFile bmp;
    bmp.pixels = {1, 2, 200, 3};  // bottom row 1, 2; top row 200, 3
    TBitmap bitmap;
    Load(bitmap, bmp.Bytes());
    ASSERT_NE(bitmap.GetPixels(), nullptr);
    EXPECT_EQ(bitmap.GetPixelFormat(), kBitmap32Bit);
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetBlobSize(), 2u * 2 * 4 + 52);
    uint32_t top = 0, bottom = 0;
    std::memcpy(&top, bitmap.GetPixels(), 4);
    // The second row starts 8 bytes in, 2 pixels x 4. Its first pixel is entry 1: red 7, green
    // 254, blue 1.
    std::memcpy(&bottom, bitmap.GetPixels() + 8, 4);
    EXPECT_EQ(top, 0xFF0737C8u) << "entry 200: red 7, green 55, blue 200";
    EXPECT_EQ(bottom, 0xFF07FE01u);
}

TEST(TBitmap, ATwentyFourBitBmpKeepsItsBytesWithRowsFlipped) {
    BmpFile bmp;
    bmp.bits = 24;
    bmp.paletteEntries = 0;
    bmp.width = 1;
    bmp.height = 3;
    // One pixel per row makes the stride 3, so the flipped rows start at bytes 0, 3 and 6.
    bmp.pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    TBitmap bitmap;
    Load(bitmap, bmp.Bytes());
    ASSERT_NE(bitmap.GetPixels(), nullptr);
    EXPECT_EQ(bitmap.GetPixelFormat(), kBitmap24Bit);
    EXPECT_EQ(bitmap.GetPixels()[0], 3);
    EXPECT_EQ(bitmap.GetPixels()[3], 2);
    EXPECT_EQ(bitmap.GetPixels()[6], 1);
}

TEST(TBitmap, BmpsWhoseHeaderDoesNotFitTheirDataLeaveNoPixels) {
    // Apart from the first two cases, the tag and header are whole and one value disagrees with
    // the data. 2 x 3 pixels need 6 bytes where 4 exist; 2^20 x 2^20 is 2^40, which is 0 in 32
    // bits; the negative width times 32 bits leaves the 32-bit range; and index 4 is the first one
    // past a palette of 4.
    struct Case {
        const char* label;
        BmpFile bmp;
        std::vector<uint8_t> file;  // when set, used as it is
    } cases[] = {
        {"not a BMP", {}, {'P', 'K', 0, 0}},
        {"header cut short", {}, {'B', 'M', 1, 2, 3}},
        {"pixel offset past the end", {.pixelOffset = 1u << 30, .pixels = {0, 0, 0, 0}}, {}},
        {"pixel offset inside the header", {.pixelOffset = 20, .pixels = {0, 0, 0, 0}}, {}},
        {"rows past the end", {.width = 2, .height = 3, .pixels = {0, 0, 0, 0}}, {}},
        {"huge size", {.width = 1 << 20, .height = 1 << 20, .pixels = {0}}, {}},
        {"zero width", {.width = 0, .pixels = {0, 0, 0, 0}}, {}},
        {"negative height", {.height = -2, .pixels = {0, 0, 0, 0}}, {}},
        {"32-bit with a width whose stride overflows", {.width = -1381126739, .bits = 32, .pixels = {0}}, {}},
        {"index beyond a short palette", {.paletteEntries = 4, .pixels = {0, 1, 2, 4}}, {}},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        Load(bitmap, c.file.empty() ? c.bmp.Bytes() : c.file);
        // A refused file must leave no block at all, not a header without usable pixels.
        EXPECT_EQ(bitmap.GetBlob(), nullptr) << c.label;
    }
}

TEST(TBitmap, LoaderFramesAndAssignCopyThePixels) {
    const std::vector<uint32_t> pixels = {0x11223344, 0x55667788};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), 2, 1));
    ASSERT_EQ(loader->FrameCount(), 1);
    // The one frame has index 0, so 1 is the first index out of range and gives null.
    EXPECT_EQ(loader->CreateFrame(1), nullptr);
    std::unique_ptr<TBitmap> frame(static_cast<TBitmap*>(loader->CreateFrame(0)));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 2);
    EXPECT_EQ(frame->GetPixelFormat(), kBitmap32Bit);
    EXPECT_EQ(std::memcmp(frame->GetPixels(), pixels.data(), 8), 0);

    // A bitmap made by locking (its header holds only the pixel offset) copies exactly.
    TBitmap locked;
    locked.SetWidth(2);
    locked.SetHeight(1);
    uint8_t* row = nullptr;
    // The stride output may be null when the caller does not need it.
    locked.Lock(0, &row, nullptr);
    std::memcpy(row, pixels.data(), 8);
    TBitmap copy;
    copy.Assign(&locked);
    copy.Assign(&copy);  // itself: nothing changes
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetHeight(), 1);
    ASSERT_NE(copy.GetPixels(), nullptr);
    EXPECT_EQ(std::memcmp(copy.GetPixels(), pixels.data(), 8), 0);

    // A BMP that failed to load keeps its size and format but no pixels: converting it reads
    // nothing and gives an invalid 32-bit bitmap (a copy used to take the size with a stale stride).
    TBitmap failed;
    Load(failed, BmpFile{.paletteEntries = 4, .pixels = {0, 1, 2, 4}}.Bytes());
    ASSERT_EQ(failed.GetBlob(), nullptr);
    // The makers return an object even when they fail, so callers test IsValid() and still have to
    // delete it.
    std::unique_ptr<CBitmap32> converted(CBitmap32::FromBitmap(&failed, false, false));
    EXPECT_FALSE(converted->IsValid());
}

TEST(Bitmap32, MakersAndAlphaRules) {
    // A size of 0 is raised to 1, so this is one opaque pixel.
    CBitmap32 red(0, 0, 0x0000FF);
    ASSERT_TRUE(red.IsValid());
    EXPECT_EQ(red.GetWidth(), 1);
    EXPECT_EQ(red.GetHeight(), 1);
    EXPECT_EQ(red.Pixel(0, 0), 0xFFFF0000u);

    // Both words carry an alpha other than 0xFF, so the two makers must differ: FromBitmap forces
    // the alpha to 0xFF, and FromBitmapWithAlpha keeps 0x00 and 0x80.
    const auto source = Bitmap32Of(2, 1, {0x00102030, 0x80405060});
    std::unique_ptr<CBitmap32> opaque(CBitmap32::FromBitmap(source.get(), false, false));
    std::unique_ptr<CBitmap32> kept(CBitmap32::FromBitmapWithAlpha(source.get(), false, false));
    EXPECT_EQ(opaque->Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(opaque->Pixel(1, 0), 0xFF405060u);
    EXPECT_EQ(kept->Pixel(0, 0), 0x00102030u);
    EXPECT_EQ(kept->Pixel(1, 0), 0x80405060u);

    TBitmap empty24;
    empty24.SetPixelFormat(kBitmap24Bit);
    std::unique_ptr<CBitmap32> none(CBitmap32::FromBitmapWithAlpha(&empty24, false, false));
    EXPECT_FALSE(none->IsValid()) << "only 32-bit bitmaps keep alpha";
    EXPECT_EQ(none->ToBitmap32(), nullptr);
    std::unique_ptr<CBitmap32> null(CBitmap32::FromBitmap(nullptr, false, false));
    EXPECT_FALSE(null->IsValid());
}

TEST(Bitmap32, BackgroundRemovalBleedsTheNeighbourColourAndSmoothsEdges) {
    constexpr uint32_t M = 0xFFFF00FF, G = 0xFF00FF00, B = 0xFF0000FF;
    // The top row is G M B and the bottom row is M throughout. Pixels of colour M are cleared to
    // alpha 0 and take the colour of an opaque neighbour, so later filtering does not pull in M.
    const auto source = Bitmap32Of(3, 2, {G, M, B, M, M, M});
    std::unique_ptr<CBitmap32> bitmap(CBitmap32::FromBitmap(source.get(), true, false));
    EXPECT_EQ(bitmap->Pixel(0, 0), G);
    EXPECT_EQ(bitmap->Pixel(1, 0), G & 0xFFFFFF) << "left neighbour first";
    EXPECT_EQ(bitmap->Pixel(2, 0), B);
    EXPECT_EQ(bitmap->Pixel(0, 1), G & 0xFFFFFF) << "the one above";
    EXPECT_EQ(bitmap->Pixel(2, 1), B & 0xFFFFFF);
    // The pixel above has taken G's colour by now but is transparent, so it does not count as a
    // neighbour to copy from.
    EXPECT_EQ(bitmap->Pixel(1, 1), M & 0xFFFFFF) << "no opaque neighbour: its own colour stays";

    std::unique_ptr<CBitmap32> smooth(CBitmap32::FromBitmap(source.get(), true, true));
    // Alpha drops from 255 to 255 - 96 = 159, which is 0x9F.
    EXPECT_EQ(smooth->Pixel(0, 0), 0x9F00FF00u) << "three transparent pixels around it: 3 x 32 of alpha less";
    EXPECT_EQ(smooth->Pixel(2, 0), 0x9F0000FFu);
    // The order is left, top, right, bottom, with both ends included. Smoothed corners still
    // count, while the cleared bottom row does not.
    EXPECT_EQ(smooth->GetOpaqueBounds(), (std::array<int32_t, 4>{0, 0, 2, 0}));
}

TEST(Bitmap32, ResizeBoundsAndConversions) {
    const auto source = Bitmap32Of(4, 1, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    std::unique_ptr<CBitmap32> bitmap(CBitmap32::FromBitmap(source.get(), false, false));
    bitmap->Resize(2, 1);
    // Halving the width takes source columns 0 and 2 unchanged; nothing is averaged.
    EXPECT_EQ(bitmap->Pixel(0, 0), 0xFF000001u);
    EXPECT_EQ(bitmap->Pixel(1, 0), 0xFF000003u);

    CBitmap32 clear(8, 8, 0);
    // The colour constructor makes opaque pixels, so the alpha has to be cleared by hand.
    for (int32_t i = 0; i < 64; ++i) clear.GetPixelData()[i] = 0;
    // With nothing opaque the bounds come out inverted, left 7 and right 0, so callers must check
    // for that before taking a width.
    EXPECT_EQ(clear.GetOpaqueBounds(), (std::array<int32_t, 4>{7, 7, 0, 0}));
    // Column 5 of row 3, with the smallest alpha that is not zero.
    clear.GetPixelData()[3 * 8 + 5] = 0x01000000;
    EXPECT_EQ(clear.GetOpaqueBounds(), (std::array<int32_t, 4>{5, 3, 5, 3}));

    // Columns 4 to 7 and rows 2 to 3 just fit, and (5, 3) becomes (1, 1). The next region needs
    // columns 5 to 8 of an image 8 wide; it is refused, not clipped.
    std::unique_ptr<CBitmap32> region(CBitmap32::FromRegion(clear, 4, 2, 4, 2));
    ASSERT_TRUE(region->IsValid());
    EXPECT_EQ(region->Pixel(1, 1), 0x01000000u);
    std::unique_ptr<CBitmap32> outside(CBitmap32::FromRegion(clear, 5, 0, 4, 1));
    EXPECT_FALSE(outside->IsValid());

    CBitmap32 grey(2, 1, 0x306090);
    std::unique_ptr<TBitmap> b24(grey.ToBitmap24());
    ASSERT_NE(b24, nullptr);
    EXPECT_EQ(b24->GetPixelFormat(), kBitmap24Bit);
    // Bytes run blue, green, red, and the two pixels take 6 bytes with no padding. The alpha is
    // lost here, and FromBitmap puts back 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(b24->GetPixels(), b24->GetPixels() + 6),
              (std::vector<uint8_t>{0x30, 0x60, 0x90, 0x30, 0x60, 0x90}));
    std::unique_ptr<CBitmap32> back(CBitmap32::FromBitmap(b24.get(), false, false));
    EXPECT_EQ(back->Pixel(1, 0), grey.Pixel(1, 0));

    CBitmap32 mask(2, 1, 0x0000FF);  // (255 + 0 + 0) / 3 = 85
    grey.SetAlphaFromBitmap(mask);
    EXPECT_EQ(grey.Pixel(0, 0) >> 24, 85u);
}

TEST(Bitmap32, GradientsAndColourHelpers) {
    // The weight is x / width, so column 128 gives 255 x 128 / 256 = 127.5, rounded to 128, and
    // the last column stops just short of the second colour.
    std::unique_ptr<CBitmap32> ramp(CBitmap32::CreateGradient(256, 1, 0x000000, 0xFFFFFF, 0));
    EXPECT_EQ(ramp->Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(ramp->Pixel(128, 0), 0xFF808080u);
    EXPECT_EQ(ramp->Pixel(255, 0), 0xFFFEFEFEu) << "round(255 x 255 / 256) is 254";
    std::unique_ptr<CBitmap32> border(CBitmap32::CreateGradient(4, 4, 0x0000FF, 0x000000, 2));
    EXPECT_EQ(border->Pixel(0, 2), 0xFFFF0000u);
    EXPECT_EQ(border->Pixel(1, 1), 0xFF800000u) << "half way in: 127.5 to even";
    std::unique_ptr<CBitmap32> rings(CBitmap32::CreateGradient(8, 8, 0x0000FF, 0xFF0000, 3));
    EXPECT_EQ(rings->Pixel(0, 0), 0xFFFF0000u) << "corners keep the first colour";
    // The centre of 8 x 8 reaches a weight of 0.75, not 1. The merged colour passes through a 1 x
    // 1 bitmap so that both sides have the pixel byte order.
    EXPECT_EQ(rings->Pixel(4, 4), CBitmap32(1, 1, CBitmap32::MergeColour(0x0000FF, 0xFF0000, 0.75)).Pixel(0, 0));

    EXPECT_EQ(GR_MergeColour(0x000000, 0x0000FF, 0.5f), 0x000080u);
    EXPECT_EQ(GR_MergeColour(0xFF102030, 0x00102030, 0.25f), 0x102030u) << "top byte 0";
    EXPECT_EQ(CBitmap32::MergeColour(0x000000, 0x0000FF, 0.5), 0x000080u);
    EXPECT_EQ(GR_ColourWithAlpha(0xAA123456, 0x80), 0x80123456u);
    // 127.5 is cut to 127 here, whereas merging at one half above gives 128. Values outside 0 to 1
    // are clamped.
    EXPECT_EQ(GR_AlphaToByte(0.5f), 127u);
    EXPECT_EQ(GR_AlphaToByte(2.0f), 255u);
    EXPECT_EQ(GR_AlphaToByte(-1.0f), 0u);
    // The arguments are red, green, blue and alpha. The oversized red ends as 0xFF and must not
    // spill into the alpha byte.
    EXPECT_EQ(GR_MakeColourWord(0x1FF, 0x22, 0x33, 0x44), 0x44FF2233u);
}

TEST(Bitmap32, StreamRecordsRoundTripAndShortOrUnknownOnesAreInvalid) {
    CBitmap32 original(2, 2, 0x112233);
    // An alpha other than 0xFF shows that the record keeps it.
    original.GetPixelData()[3] = 0x7F445566;
    CStream written(0);
    original.WriteToStream(&written);
    written.SetPosition(0);
    std::unique_ptr<CBitmap32> read(CBitmap32::FromStream(&written));
    ASSERT_TRUE(read->IsValid());
    EXPECT_EQ(read->GetWidth(), 2);
    EXPECT_EQ(std::memcmp(read->GetPixelData(), original.GetPixelData(), 16), 0);

    // Writes version, width, height, byte count and then that many bytes. The count is always true
    // to the data, so a case can only fail through its version or its size.
    const auto plain = [](int32_t version, int32_t width, int32_t height, int32_t bytes) {
        auto* s = new CStream(0);
        s->WriteInteger(version);
        s->WriteInteger(width);
        s->WriteInteger(height);
        s->WriteInteger(bytes);
        for (int32_t i = 0; i < bytes; ++i) s->Write("\x7F", 1);
        s->SetPosition(0);
        return std::unique_ptr<CStream>(s);
    };
    // A pixel takes 4 bytes, so 2 x 1 needs exactly 8 and 2 x 2 needs 16. 65536 x 65536 is 2^32,
    // or 0 in 32 bits. 0x7FFFFFFF squared times 4 is 2^64 - 2^34 + 4, negative as a signed 64-bit
    // number, which a plain "larger than the block" check would let through.
    struct Case {
        const char* label;
        int32_t version, width, height, bytes;
        bool valid;
    } cases[] = {
        {"plain record", 800, 2, 1, 8, true},
        {"unknown version", 700, 2, 1, 8, false},
        {"block shorter than the pixels", 800, 2, 2, 12, false},
        {"empty block", 800, 1, 1, 0, false},
        {"zero width", 800, 0, 1, 8, false},
        {"negative height", 800, 2, -1, 8, false},
        {"size overflowing 32 bits", 800, 65536, 65536, 8, false},
        {"byte count overflowing 64 bits", 800, 0x7FFFFFFF, 0x7FFFFFFF, 8, false},
    };
    for (const Case& c : cases) {
        auto stream = plain(c.version, c.width, c.height, c.bytes);
        std::unique_ptr<CBitmap32> bitmap(CBitmap32::FromStream(stream.get()));
        EXPECT_EQ(bitmap->IsValid(), c.valid) << c.label;
    }

    // A compressed record whose block inflates to fewer bytes than its size asks for.
    CStream shortRecord(0), pixels(0);
    // Four bytes, where 2 x 2 pixels need 16.
    pixels.Write("abcd", 4);
    shortRecord.WriteInteger(540);
    shortRecord.WriteInteger(1);
    shortRecord.WriteInteger(2);
    shortRecord.WriteInteger(2);
    shortRecord.WriteCompressedStream(&pixels);
    shortRecord.SetPosition(0);
    std::unique_ptr<CBitmap32> cut(CBitmap32::FromStream(&shortRecord));
    EXPECT_FALSE(cut->IsValid());
}

}  // namespace
