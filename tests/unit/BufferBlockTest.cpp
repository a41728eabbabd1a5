/*
 * Checks the operations that work on a range of a buffer: copying, filling, base64, digests,
 * compression, CRC-32, loading and saving. Each test builds small buffers with known bytes, names
 * a range by offset and size, where -1 runs to the end, and compares the content afterwards. What
 * happens at the end of the destination depends on its kind: a fixed buffer clips, a grow buffer
 * enlarges, a wrap buffer continues at index 0. Script results pass through Out, which starts as
 * the real 0 and releases whatever value it ends up holding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Support/Digest.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies all size bytes, not just the used ones, so a comparison also catches stray writes behind
// the used size.
Bytes Content(const IBuffer& b) { return Bytes(b.data, b.data + b.size); }
void Put(IBuffer& b, const Bytes& bytes) { std::memcpy(b.data, bytes.data(), bytes.size()); }

RValue Num(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

// A result value released at the end of the scope.
struct Out {
    ~Out() { RValue_Release(&value); }
    std::string Text() const {
        const char* t = RValue_GetStringText(&value);
        return t ? t : "";
    }
    RValue value = Num(0);
};

// Digests the plain bytes directly, which gives a reference that does not depend on how a buffer
// walks its range.
std::string Md5Of(const std::string& bytes) {
    MD5Context c;
    MD5_Init(&c);
    MD5_Update(&c, bytes.data(), bytes.size());
    MD5_Final(&c);
    char text[kMD5TextBytes];
    MD5_ToText(&c, text);
    return text;
}

TEST(BufferBlock, CopyBetweenKinds) {
    Buffer_Standard wrap(4, buffer_wrap, 1);
    Put(wrap, {10, 11, 12, 13});
    Buffer_Standard grow;
    // Three bytes from index 3 of a ring of four are read at 3, 0 and 1; the destination grows
    // from nothing to exactly 3.
    wrap.Copy(3, 3, &grow, 0);
    EXPECT_EQ(Content(grow), (Bytes{13, 10, 11}));
    EXPECT_EQ(grow.usedSize, 3);
    EXPECT_EQ(grow.position, 0);

    Buffer_Standard fixed(4, buffer_fixed, 1);
    wrap.Copy(0, -1, &fixed, 4);  // at the end: nothing
    EXPECT_EQ(Content(fixed), (Bytes{0, 0, 0, 0}));
    wrap.Copy(0, -1, &fixed, 2);  // clipped to the room left
    EXPECT_EQ(Content(fixed), (Bytes{0, 0, 10, 11}));

    Buffer_Standard ring(3, buffer_wrap, 1);
    fixed.Copy(1, 3, &ring, 2);  // continues at the start of the destination
    EXPECT_EQ(Content(ring), (Bytes{10, 11, 0}));
}

TEST(BufferBlock, CopyMemoryResultsAndGrowth) {
    const uint8_t source[] = {1, 2, 3, 4, 5};
    Buffer_Standard grow;
    // The source offset -3 counts as 0, and the result is the end of the written range: 10 + 2 =
    // 12.
    EXPECT_EQ(Buffer_CopyMemory(&grow, source, 5, -3, 2, 10, true, false, false), 12);
    EXPECT_EQ(grow.size, 12);
    EXPECT_EQ(grow.data[10], 1);
    EXPECT_EQ(Buffer_CopyMemory(&grow, nullptr, 5, 0, 2, 0, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemory(&grow, source, 0, 0, 2, 0, true, false, false), -1);
    Buffer_Standard empty(4, buffer_fixed, 1);
    empty.Resize(0);
    EXPECT_EQ(Buffer_CopyMemory(&empty, source, 5, 0, 2, 0, false, false, false), -1);

    uint8_t plain[4] = {};
    // The result is the wrapped end in the destination, (3 + 3) % 4 = 2.
    EXPECT_EQ(Buffer_CopyToMemory(plain, 4, source, 5, 4, 3, 3, true, true), 2);  // 5,1,2 from 3 on
    EXPECT_EQ(Bytes(plain, plain + 4), (Bytes{1, 2, 0, 5}));
    EXPECT_EQ(Buffer_CopyToMemory(plain, 4, source, 5, 0, 3, 4, false, false), -1);
}

TEST(BufferBlock, FillAlignsEveryValue) {
    Buffer_Standard a4(8, buffer_fixed, 4);
    // The 0xEE bytes make cleared gaps visible; on zeroed memory a skipped gap would look the
    // same.
    std::memset(a4.data, 0xEE, 8);
    const RValue seven = Num(7);
    a4.Fill(0, 8, buffer_u8, &seven, -1, true);
    EXPECT_EQ(Content(a4), (Bytes{7, 0, 0, 0, 7, 0, 0, 0}));

    Buffer_Standard a1(10, buffer_fixed, 1);
    std::memset(a1.data, 0xEE, 10);
    const RValue word = Num(0x01020304);
    a1.Fill(0, 10, buffer_u32, &word, -1, true);  // the tail too short for a value is cleared
    EXPECT_EQ(Content(a1), (Bytes{4, 3, 2, 1, 4, 3, 2, 1, 0, 0}));
    EXPECT_EQ(a1.position, 0);

    Buffer_Standard part(6, buffer_fixed, 1);
    part.Fill(4, -1, buffer_u8, &seven, -1, true);  // from 4 to the end
    EXPECT_EQ(Content(part), (Bytes{0, 0, 0, 0, 7, 7}));
    part.Fill(0, 6, buffer_u64, &seven, -1, true);  // not a fill type
    part.Fill(9, 6, buffer_u8, &seven, -1, true);   // outside
    EXPECT_EQ(Content(part), (Bytes{0, 0, 0, 0, 7, 7}));

    Buffer_Standard ring(4, buffer_wrap, 1);
    ring.Fill(3, 2, buffer_u8, &seven, -1, true);
    EXPECT_EQ(Content(ring), (Bytes{7, 0, 0, 7}));

    // The largest count laps a small ring half a billion times and ends at once, with the bytes of
    // its last laps: values every 4 bytes of the endless stream, gaps cleared.
    Buffer_Standard laps(7, buffer_wrap, 4);
    std::memset(laps.data, 0xEE, 7);
    // Starting from 0 shows that the fill itself raises the used size.
    laps.usedSize = 0;
    const RValue pair = Num(0x0102);
    // The range ends at stream offset 1 + INT32_MAX = 2^31, which is index 2 of the ring, since
    // 2^31 % 7 = 2. The last value starts at 2^31 - 4, index 5, and puts 2 and 1 at 5 and 6; its
    // gap clears 0 and 1. The value before starts at 2^31 - 8, index 1: its high byte stays at 2
    // and its gap clears 3 and 4.
    laps.Fill(1, INT32_MAX, buffer_u16, &pair, -1, true);
    EXPECT_EQ(Content(laps), (Bytes{0, 0, 1, 0, 0, 2, 1}));
    EXPECT_EQ(laps.usedSize, 7);
}

TEST(BufferBlock, Base64BothWays) {
    Buffer_Standard b(3, buffer_fixed, 1);
    Put(b, {'a', 'b', 'c'});
    Out out;
    b.Base64Encode(&out.value, 0, -1);
    EXPECT_EQ(out.Text(), "YWJj");
    b.Base64Encode(&out.value, 1, 1);
    EXPECT_EQ(out.Text(), "Yg==");
    Buffer_Standard empty;
    empty.Base64Encode(&out.value, 5, -1);  // an empty range, nothing read
    EXPECT_EQ(out.Text(), "");

    // Three decoded bytes and the rest of the decoder's room.
    Buffer_Standard grow;
    EXPECT_TRUE(grow.Base64Decode("AAAA", 0, -1));
    EXPECT_EQ(grow.size, 7);
    EXPECT_FALSE(grow.Base64Decode(nullptr, 0, -1));
    Buffer_Standard into(4, buffer_fixed, 1);
    EXPECT_TRUE(into.Base64Decode("YWJj", 1, 3));
    EXPECT_EQ(Content(into), (Bytes{0, 'a', 'b', 'c'}));
}

TEST(BufferBlock, DigestsOfRanges) {
    Buffer_Standard b(3, buffer_fixed, 1);
    Put(b, {'a', 'b', 'c'});
    Out md5, sha1;
    b.Md5(&md5.value, 0, -1);
    b.Sha1(&sha1.value, 0, -1);
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sha1.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    Buffer_Standard ring(4, buffer_wrap, 1);
    Put(ring, {'p', 'q', 'r', 's'});
    // The bytes come from 2, 3, 0, 1, 2, 3: a range longer than the ring reads some of them twice.
    ring.Md5(&md5.value, 2, 6);
    EXPECT_EQ(md5.Text(), Md5Of("rspqrs"));
    b.Md5(&md5.value, 5, 10);  // clamped to the last byte
    EXPECT_EQ(md5.Text(), Md5Of("c"));

    Buffer_Standard empty;
    Out untouched, none;
    // Without bytes Md5 leaves the result untouched, while Sha1 stores the digest of the empty
    // message.
    empty.Md5(&untouched.value, 0, -1);
    EXPECT_EQ(untouched.value.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(untouched.value.real, 0);
    empty.Sha1(&none.value, 0, -1);
    EXPECT_EQ(none.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BufferBlock, CompressRoundTripAndCrc) {
    Buffer_Standard b(200, buffer_fixed, 1);
    for (int i = 0; i < 200; ++i) b.data[i] = static_cast<uint8_t>(i % 7);
    IBuffer* packed = b.Compress(0, -1);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packed->size, 200);
    IBuffer* unpacked = packed->Decompress(0, -1);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(Content(*unpacked), Content(b));
    EXPECT_EQ(b.Decompress(0, -1), nullptr);  // not a zlib stream
    EXPECT_EQ(b.Crc32(10, 20), Crc32_Buffer(b.data + 10, 20));
    // Compress and Decompress hand over new buffers that the caller has to delete.
    delete packed;
    delete unpacked;
}

class BufferFiles : public FileAreaTest {};

TEST_F(BufferFiles, SaveAndLoadThroughTheAreas) {
    Buffer_Standard b(4, buffer_fixed, 1);
    Put(b, {'w', 'x', 'y', 'z'});
    EXPECT_TRUE(b.Save("out/part.bin", 1, 2));
    EXPECT_EQ(Read(save / "out" / "part.bin"), "xy");

    Write(game / "both.bin", "game");
    Write(save / "both.bin", "saved");
    Buffer_Standard grow;
    // Both areas hold the name and the saved file wins; its 5 bytes behind offset 10 make the size
    // 15.
    EXPECT_TRUE(grow.Load("both.bin", 0, -1, 10));
    EXPECT_EQ(grow.size, 15);
    EXPECT_EQ(Content(grow), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 's', 'a', 'v', 'e', 'd'}));

    Write(game / "only.bin", "abcdef");
    Buffer_Standard part(3, buffer_fixed, 1);
    // From offset 2 the file has 4 bytes for the 5 requested, and the buffer has room for 2 from
    // offset 1 on, so c and d arrive.
    EXPECT_TRUE(part.Load("only.bin", 2, 5, 1));
    EXPECT_EQ(Content(part), (Bytes{0, 'c', 'd'}));
    EXPECT_FALSE(part.Load("https://example.invalid/only.bin", 0, -1, 0));
    EXPECT_FALSE(part.Load("missing.bin", 0, -1, 0));

    Buffer_Standard empty;
    EXPECT_TRUE(empty.Save("empty.bin", 0, -1));
    EXPECT_EQ(Read(save / "empty.bin"), "");
}

}  // namespace
