/*
 * Checks reading and writing single values at the buffer's own position, at explicit offsets
 * through Peek and Poke, and as raw bytes. Write and Read share one position, so the tests seek
 * back before they read what they wrote, and ReadOne bundles the result code with the views of the
 * value. The same request ends differently by kind: a fixed buffer refuses, a grow buffer
 * enlarges, a wrap buffer laps, and Buffer_Fast turns down wider types. Buffers are kept to a few
 * bytes, so that their ends are reached at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

RValue Num(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
// Sets the payload directly because a double cannot hold every 64-bit integer exactly.
RValue Int64(int64_t n) {
    RValue v{};
    v.v64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}

// A string value released at the end of the scope.
struct Text {
    explicit Text(const char* s) { RValue_SetString(&value, s); }
    ~Text() { RValue_Release(&value); }
    RValue value{};
};

Bytes Content(const IBuffer& b) { return Bytes(b.data, b.data + b.size); }
Bytes Head(const IBuffer& b, int32_t n) { return Bytes(b.data, b.data + n); }

// Reads one value and gives back (code, number); strings come back through text.
struct ReadResult {
    int32_t code;
    double number;
    uint32_t kind;
    int64_t v64;
    std::string text;
};
// The numeric views are copied whatever the kind is, so a test has to pick the one that fits
// r.kind. The text is copied before the release, as the pointer belongs to the value.
ReadResult ReadOne(IBuffer& b, int32_t type) {
    RValue out{};
    ReadResult r;
    r.code = b.Read(type, &out);
    r.kind = out.Kind();
    r.number = out.real;
    r.v64 = out.v64;
    if (const char* t = RValue_GetStringText(&out)) r.text = t;
    RValue_Release(&out);
    return r;
}

struct TypeCase {
    int32_t type;
    double value;
    Bytes encoded;  // empty: the type is refused
    double readBack;
};

// Integers keep their low bytes, little-endian: 300 is 0x12C and leaves 0x2C, which reads back as
// 44. A bool of 7 is stored as 1. buffer_u64 comes back as VALUE_INT64, which the double in
// readBack and the check for VALUE_REAL cannot express, so it has a test of its own.
const TypeCase kTypeCases[] = {
    {buffer_u8, 300, {0x2C}, 44},
    {buffer_s8, -2, {0xFE}, -2},
    {buffer_u16, 0x12345, {0x45, 0x23}, 0x2345},
    {buffer_s16, -2, {0xFE, 0xFF}, -2},
    {buffer_u32, 4000000000.0, {0x00, 0x28, 0x6B, 0xEE}, 4000000000.0},
    {buffer_s32, -70000, {0x90, 0xEE, 0xFE, 0xFF}, -70000},
    {buffer_f16, 1, {}, 0},
    {buffer_f32, 1.5, {0x00, 0x00, 0xC0, 0x3F}, 1.5},
    {buffer_f64, -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, -2.5},
    {buffer_bool, 7, {1}, 1},
    {0, 1, {}, 0},
    {14, 1, {}, 0},
};

TEST(Buffer, NumericTypesRoundTripInEveryStandardKind) {
    for (int32_t kind : {buffer_fixed, buffer_grow, buffer_wrap, buffer_vbuffer}) {
        for (const TypeCase& c : kTypeCases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " type " << c.type);
            Buffer_Standard b(8, kind, 1);
            const RValue value = Num(c.value);
            const int32_t code = b.Write(c.type, &value);
            if (c.encoded.empty()) {
                EXPECT_EQ(code, kBufferUnsupported);
                EXPECT_EQ(b.position, 0);
                continue;
            }
            EXPECT_EQ(code, kBufferDone);
            EXPECT_EQ(Head(b, static_cast<int32_t>(c.encoded.size())), c.encoded);
            // This holds for a wrap buffer too: after an f64 the position is 8, equal to the size,
            // and not yet folded to 0.
            EXPECT_EQ(b.position, static_cast<int32_t>(c.encoded.size()));
            EXPECT_EQ(Buffer_TypeSize(c.type), static_cast<int32_t>(c.encoded.size()));
            b.Seek(0, 0);
            const ReadResult r = ReadOne(b, c.type);
            EXPECT_EQ(r.code, kBufferDone);
            EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
            EXPECT_EQ(r.number, c.readBack);
        }
    }
}

TEST(Buffer, U64AndStringsAndSizes) {
    Buffer_Standard b(1, buffer_grow, 1);
    const RValue big = Int64(-2);
    ASSERT_EQ(b.Write(buffer_u64, &big), kBufferDone);
    Text hello("hi");
    ASSERT_EQ(b.Write(buffer_string, &hello.value), kBufferDone);
    ASSERT_EQ(b.Write(buffer_text, &hello.value), kBufferDone);
    EXPECT_EQ(b.position, 8 + 3 + 2);
    EXPECT_EQ(Head(b, 13), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'h', 'i', 0, 'h', 'i'}));
    b.Seek(0, 0);
    const ReadResult r = ReadOne(b, buffer_u64);
    EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_INT64));
    EXPECT_EQ(r.v64, -2);
    EXPECT_EQ(ReadOne(b, buffer_string).text, "hi");
    EXPECT_EQ(ReadOne(b, buffer_text).text, "hi");  // up to the used size, which ends the text
    EXPECT_EQ(Buffer_TypeSize(buffer_string), 0);
    EXPECT_EQ(Buffer_TypeSize(buffer_text), 0);
    EXPECT_EQ(Buffer_TypeSize(buffer_u64), 8);
    EXPECT_EQ(Buffer_TypeSize(buffer_f16), 2);
}

TEST(Buffer, AlignmentRequestsKeepTheLowNineBits) {
    // The request is masked with 511, then raised to the next power of two, with 1 as the minimum:
    // 600 & 511 = 88 becomes 128, while 512 and 1024 mask to 0 and give 1.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {3, 4}, {4, 4}, {512, 1}, {1024, 1}, {600, 128}, {511, 512}};
    for (auto [request, alignment] : cases) {
        Buffer_Standard b(4, buffer_fixed, request);
        EXPECT_EQ(b.alignment, alignment) << request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % alignment, 0u) << request;
    }
}

TEST(Buffer, AlignedWritesPadAndReadsFollow) {
    Buffer_Standard b(8, buffer_fixed, 4);
    const RValue a = Num(9), c = Num(0x01020304);
    ASSERT_EQ(b.Write(buffer_u8, &a), kBufferDone);
    // The position is 1 here and moves up to 4 before the value goes in; reading applies the same
    // step, so both sides agree on the offsets.
    ASSERT_EQ(b.Write(buffer_u32, &c), kBufferDone);
    EXPECT_EQ(Content(b), (Bytes{9, 0, 0, 0, 4, 3, 2, 1}));
    b.Seek(0, 0);
    EXPECT_EQ(ReadOne(b, buffer_u8).number, 9);
    EXPECT_EQ(ReadOne(b, buffer_u32).number, 0x01020304);
}

TEST(Buffer, FixedRefusesWholeValuesAtTheEnd) {
    Buffer_Standard b(3, buffer_fixed, 1);
    const RValue v = Num(0xAABBCCDD);
    EXPECT_EQ(b.Write(buffer_u32, &v), kBufferNoRoom);
    EXPECT_EQ(Content(b), (Bytes{0, 0, 0}));
    b.Seek(0, 3);
    EXPECT_EQ(b.Write(buffer_u8, &v), kBufferNoRoom);
    // Reading past the end: -1, the value -3, the position kept.
    const ReadResult r = ReadOne(b, buffer_u8);
    EXPECT_EQ(r.code, kBufferUnsupported);
    EXPECT_EQ(r.number, -3);
    EXPECT_EQ(b.position, 3);
    b.Seek(0, 2);
    EXPECT_EQ(ReadOne(b, buffer_u16).number, -3);
    EXPECT_EQ(b.position, 2);
}

TEST(Buffer, GrowDoublesAndKeepsItsBytes) {
    Buffer_Standard b(1, buffer_grow, 1);
    const RValue v = Num(0x04030201);
    ASSERT_EQ(b.Write(buffer_u32, &v), kBufferDone);
    // Doubling runs until the value fits: 1, 2, 4, and the fifth byte leads to 8.
    EXPECT_EQ(b.size, 4);
    ASSERT_EQ(b.Write(buffer_u8, &v), kBufferDone);
    EXPECT_EQ(b.size, 8);

    Buffer_Standard far(4, buffer_grow, 1);
    std::memcpy(far.data, "abcd", 4);
    // A position past the end is allowed and the write makes up for it: 11 bytes are needed, so 4
    // becomes 8 and then 16.
    far.Seek(0, 10);
    ASSERT_EQ(far.Write(buffer_u8, &v), kBufferDone);
    EXPECT_EQ(far.size, 16);
    EXPECT_EQ(Head(far, 4), (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(far.data[10], 1);
    EXPECT_EQ(far.usedSize, 11);
}

TEST(Buffer, EmptyGrowBufferGrowsToTheValue) {
    for (int32_t type : {buffer_u8, buffer_u32, buffer_f64}) {
        Buffer_Standard b(4, buffer_grow, 1);
        // Doubling 0 stays 0, so an empty buffer needs its own rule: it takes the size of the
        // value.
        b.Resize(0);
        ASSERT_EQ(b.size, 0);
        const RValue v = Num(1);
        EXPECT_EQ(b.Write(type, &v), kBufferDone);
        EXPECT_EQ(b.size, Buffer_TypeSize(type));
    }
    Buffer_Standard empty;
    Text text("hello");
    EXPECT_EQ(empty.Write(buffer_string, &text.value), kBufferDone);
    EXPECT_EQ(empty.size, 6);
}

TEST(Buffer, WrapContinuesAtTheStartWithAlignedLaps) {
    Buffer_Standard b(5, buffer_wrap, 1);
    b.Seek(0, 3);
    const RValue v = Num(0x04030201);
    ASSERT_EQ(b.Write(buffer_u32, &v), kBufferDone);
    EXPECT_EQ(Content(b), (Bytes{3, 4, 0, 1, 2}));
    EXPECT_EQ(b.position, 2);
    b.Seek(0, 3);
    EXPECT_EQ(ReadOne(b, buffer_u32).number, 0x04030201);

    // Size 6, alignment 4: the second value laps, the phase becomes 2, the third lands at 2.
    Buffer_Standard w(6, buffer_wrap, 4);
    const RValue a = Num(0x11111111), c = Num(0x22222222), d = Num(0x33333333);
    w.Write(buffer_u32, &a);
    w.Write(buffer_u32, &c);
    // The new lap starts 6 bytes into the stream, and 6 % 4 = 2. Alignment is judged on phase plus
    // position, so 2 + 2 counts as aligned and the next value needs no padding.
    EXPECT_EQ(w.wrapPhase, 2);
    EXPECT_EQ(w.position, 2);
    w.Write(buffer_u32, &d);
    EXPECT_EQ(Content(w), (Bytes{0x22, 0x22, 0x33, 0x33, 0x33, 0x33}));
    // A relative seek back across the start takes the phase back: 6 - 8 is 4 of the lap before.
    w.Seek(0, 0);
    // The absolute seek has cleared the phase; these 6 bytes make one full lap, which sets it to 2
    // again.
    w.Seek(1, 6);
    EXPECT_EQ(w.wrapPhase, 2);
    w.Seek(1, -2);
    EXPECT_EQ(w.position, 4);
    EXPECT_EQ(w.wrapPhase, 0);
}

TEST(Buffer, SeekBases) {
    Buffer_Standard b(10, buffer_fixed, 1);
    // Base 0 counts from the start, 1 from the position and 2 backwards from the end. Results
    // below 0 become 0, but a position past the end stands. A wrap buffer folds instead: 1 - 3 =
    // -2 is index 2 of 4.
    EXPECT_EQ(b.Seek(0, -5), 0);
    EXPECT_EQ(b.Seek(0, 50), 50);
    EXPECT_EQ(b.Seek(1, -60), 0);
    EXPECT_EQ(b.Seek(2, 100), 0);
    EXPECT_EQ(b.Seek(2, 3), 7);
    EXPECT_EQ(b.Seek(7, 3), 7);
    Buffer_Standard w(4, buffer_wrap, 1);
    EXPECT_EQ(w.Seek(1, 9), 1);
    EXPECT_EQ(w.Seek(1, -3), 2);
}

TEST(Buffer, StringReadsStayInsideTheUsedBytes) {
    Buffer_Standard b(4, buffer_fixed, 1);
    std::memcpy(b.data, "abcd", 4);
    // No zero byte follows, so the used size ends the string; the position still steps over a
    // terminator, from 4 to 5.
    EXPECT_EQ(ReadOne(b, buffer_string).text, "abcd");
    EXPECT_EQ(b.position, 5);

    // After growing the used size stays; a read past it gives an empty string.
    Buffer_Standard g(4, buffer_grow, 1);
    std::memcpy(g.data, "wxyz", 4);
    g.Resize(64);
    std::memset(g.data + 4, 'q', 60);
    g.Seek(0, 10);
    const ReadResult r = ReadOne(g, buffer_string);
    EXPECT_EQ(r.code, kBufferDone);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(g.position, 11);
}

TEST(Buffer, PeekAndPokeAtExplicitOffsets) {
    Buffer_Standard b(8, buffer_fixed, 4);
    const RValue half = Num(1.5), big = Num(4000000000.0), wide = Int64(5);
    b.Poke(0, buffer_f64, &half);
    RValue out = Num(0);
    b.Peek(0, buffer_f64, &out);
    EXPECT_EQ(out.real, 1.5);
    b.Poke(1, buffer_u32, &big);  // no alignment
    b.Peek(1, buffer_u32, &out);
    EXPECT_EQ(out.real, 4000000000.0);
    EXPECT_EQ(b.position, 0);

    // The three pokes that follow must leave the bytes alone: a type Poke refuses, a value with 5
    // + 4 > 8, and an offset below 0.
    const Bytes before = Content(b);
    b.Poke(0, buffer_u64, &wide);
    b.Poke(5, buffer_u32, &big);  // does not fit
    b.Poke(-1, buffer_u8, &big);
    EXPECT_EQ(Content(b), before);
    out = Num(0);
    b.Peek(0, buffer_u64, &out);
    EXPECT_EQ(out.real, 0);
    b.Peek(0, buffer_string, &out);
    EXPECT_EQ(out.real, 0);
    out = Num(77);
    b.Peek(6, buffer_u32, &out);  // nothing read: the payload stays
    EXPECT_EQ(out.real, 77);

    Buffer_Standard w(4, buffer_wrap, 1);
    w.Poke(6, buffer_u32, &big);  // offset 2, across the end
    w.Peek(2, buffer_u32, &out);
    EXPECT_EQ(out.real, 4000000000.0);
    EXPECT_EQ(w.usedSize, 4);
}

TEST(Buffer, ResizeKeepsBytesAndRefusesNegativeSizes) {
    Buffer_Standard b(8, buffer_fixed, 1);
    std::memcpy(b.data, "abcdefgh", 8);
    b.Seek(0, 6);
    b.Resize(4);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(Content(b), (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(b.usedSize, 4);
    b.Resize(6);
    EXPECT_EQ(Content(b), (Bytes{'a', 'b', 'c', 'd', 0, 0}));
    uint8_t* data = b.data;
    b.Resize(-1);
    EXPECT_EQ(b.size, 6);
    EXPECT_EQ(b.data, data);
}

TEST(Buffer, EmptyWrapBufferTouchesNothing) {
    Buffer_Standard w(4, buffer_wrap, 4);
    // With size 0 there is no index to fold an offset into, so the calls below have to stop before
    // they wrap.
    w.Resize(0);
    const RValue v = Num(1);
    EXPECT_EQ(w.Write(buffer_u8, &v), kBufferNoRoom);
    const ReadResult r = ReadOne(w, buffer_u32);
    EXPECT_EQ(r.code, kBufferUnsupported);
    EXPECT_EQ(r.number, -3);
    EXPECT_EQ(w.Seek(1, 5), 0);
    RValue out = Num(8);
    w.Peek(3, buffer_u8, &out);
    EXPECT_EQ(out.real, 8);
    w.Poke(3, buffer_u8, &v);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(w.ReadBytes(bytes, 1, 4), 0);
    EXPECT_EQ(w.WriteBytes(bytes, 1, 4), 0);
    EXPECT_EQ(w.size, 0);
}

TEST(Buffer, RawBytesByKind) {
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard g(2, buffer_grow, 8);
    g.Seek(0, 1);
    // The arguments are unit size and count, the result is in bytes. The alignment of 8 is
    // ignored: the bytes start at 1 and end at 7.
    EXPECT_EQ(g.WriteBytes(six, 2, 3), 6);
    EXPECT_EQ(g.size, 7);  // exactly, no doubling
    EXPECT_EQ(g.usedSize, 7);

    Buffer_Standard f(4, buffer_fixed, 1);
    f.Seek(0, 1);
    // Raw bytes may be cut: 3 of 6 fit from index 1 on, where a typed value would be refused
    // whole.
    EXPECT_EQ(f.WriteBytes(six, 1, 6), 3);
    EXPECT_EQ(Content(f), (Bytes{0, 1, 2, 3}));
    f.Seek(0, 2);
    uint8_t out[8] = {};
    EXPECT_EQ(f.ReadBytes(out, 1, 8), 2);
    EXPECT_EQ(f.ReadBytes(out, 1, 8), 0);

    Buffer_Standard w(4, buffer_wrap, 1);
    w.Seek(0, 3);
    // The last two bytes overwrite earlier ones: 1 to 5 go to 3, 0, 1, 2, 3 and 6 goes to 0.
    EXPECT_EQ(w.WriteBytes(six, 1, 6), 6);
    EXPECT_EQ(Content(w), (Bytes{6, 3, 4, 5}));
    EXPECT_EQ(w.position, 1);
    EXPECT_EQ(w.ReadBytes(out, 1, 5), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{3, 4, 5, 6, 3}));
    EXPECT_EQ(w.position, 2);
}

TEST(Buffer, FastTakesSingleBytesOnly) {
    Buffer_Fast b(2, buffer_fast, 4);
    const RValue v = Num(258);
    EXPECT_EQ(b.Write(buffer_s16, &v), kBufferFastTypeRefused);
    EXPECT_EQ(b.Write(buffer_u8, &v), kBufferDone);
    EXPECT_EQ(b.Write(buffer_u8, &v), kBufferDone);  // no alignment
    EXPECT_EQ(b.Write(buffer_u8, &v), kBufferNoRoom);
    b.Seek(0, 0);
    EXPECT_EQ(ReadOne(b, buffer_u8).number, 2);
    EXPECT_EQ(ReadOne(b, buffer_u32).code, kBufferFastTypeRefused);
    b.Seek(0, 2);
    const ReadResult end = ReadOne(b, buffer_u8);
    // At its end Buffer_Fast reports no room and the value 0, unlike Buffer_Standard with
    // kBufferUnsupported and -3; its Peek likewise stores 0 instead of keeping the payload.
    EXPECT_EQ(end.code, kBufferNoRoom);
    EXPECT_EQ(end.number, 0);
    RValue out = Num(5);
    b.Peek(2, buffer_u8, &out);
    EXPECT_EQ(out.real, 0);
}

TEST(Buffer, WriteStringOfNullAndReadString) {
    Buffer_Standard b(1, buffer_grow, 1);
    // A null string is written as one byte of value 4 and a terminator, so the next string starts
    // at 2.
    EXPECT_EQ(b.WriteString(nullptr), kBufferDone);
    EXPECT_EQ(Head(b, 2), (Bytes{4, 0}));
    b.WriteString("ok");
    b.Seek(0, 2);
    char* text = b.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ok");
    // ReadString returns an allocation that the caller releases through MemoryManager.
    MemoryManager::Free(text);
}

}  // namespace
