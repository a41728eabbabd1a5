/*
 * Checks the byte form that RValue_Save writes and RValue_Load reads back, then the IBuffer
 * operations both stand on. Saved turns a value into bytes, Encoding spells out the bytes
 * expected, and the fixture's Load runs bytes through a fixed buffer of exactly their size. Load
 * reuses one fixture value, so a result lasts only until the next Load or TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The payload fills all 64 bits, so a 32-bit kind sees only its low half: -7 makes v64 -7 and v32
// reads -7 too.
RValue Make(uint32_t kind, int64_t payload = 0) {
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}
RValue Real(double d) {
    RValue v = Make(VALUE_REAL);
    v.real = d;
    return v;
}

// Takes the bytes up to the position, not the whole size, since a grow buffer usually has spare
// room at its end.
Bytes Written(const IBuffer& buffer) { return Bytes(buffer.data, buffer.data + buffer.position); }

// Starting at one byte makes the save pass through buffer growth, and alignment 1 keeps padding
// out of the result.
Bytes Saved(const RValue& value) {
    IBuffer buffer(1, buffer_grow, 1);
    RValue_Save(&value, &buffer);
    return Written(buffer);
}

// Little-endian pieces of an expected encoding.
void S32(Bytes& out, int32_t n) {
    // The cast to unsigned comes before the shift so that negative numbers give their two's
    // complement bytes: -7 becomes F9 FF FF FF.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
}
void U64(Bytes& out, uint64_t n) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}
// 'i' adds four bytes, 'q' eight and 'b' one; another letter would add nothing. {'i', 1}, {'b',
// 4}, {'b', 0} gives 01 00 00 00 04 00.
Bytes Encoding(std::initializer_list<std::pair<char, uint64_t>> items) {
    Bytes out;
    for (auto [type, n] : items) {
        if (type == 'i') S32(out, static_cast<int32_t>(n));
        if (type == 'q') U64(out, n);
        if (type == 'b') out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

class ValueSave : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT leaves the test body early, so arrays held by these three
    // values are still released.
    void TearDown() override {
        for (RValue* v : {&a, &b, &loaded}) RValue_Release(v);
    }
    // The array takes its own reference to the item, so the local one is dropped here and callers
    // can pass a temporary.
    void Put(RValue* target, int32_t row, int32_t column, RValue item) {
        RValue_SetIndexed(target, &item, ArrayIndex_Pack(row, column));
        RValue_Release(&item);
    }
    // The returned value is a plain struct copy that adds no reference. Callers must not release
    // it, and array owners point at the member loaded, not at the copy.
    RValue Load(const Bytes& bytes) {
        IBuffer buffer(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
        RValue_Release(&loaded);
        loaded = Make(VALUE_REAL);
        // Set beforehand so that a test can tell a load that keeps the flags, as for numbers, from
        // one that clears them, as for strings.
        loaded.flags = kRValueWritable;
        RValue_Load(&loaded, &buffer);
        consumed = buffer.position;
        return loaded;
    }
    RValue a = Make(VALUE_UNSET);
    RValue b = Make(VALUE_UNSET);
    RValue loaded = Make(VALUE_UNSET);
    int32_t consumed = 0;
    ScriptErrorCatcher errors;
};

// Each encoding starts with the whole kind word in four bytes. Real, bool, int64 and pointer add
// eight bytes, int32 adds four, and an object adds nothing, so its pointer is lost. The pointer
// case goes through int32_t, which sign-extends 0x80000000 to 0xFFFFFFFF80000000.
TEST_F(ValueSave, ScalarsByteForByte) {
    struct Case {
        RValue value;
        Bytes bytes;
    } cases[] = {
        {Real(1.5), Encoding({{'i', 0}, {'q', 0x3FF8000000000000}})},
        {Make(VALUE_BOOL, 0x3FF0000000000000), Encoding({{'i', 13}, {'q', 0x3FF0000000000000}})},
        {Make(VALUE_INT32, -7), Encoding({{'i', 7}, {'i', static_cast<uint32_t>(-7)}})},
        {Make(VALUE_INT64, -2), Encoding({{'i', 10}, {'q', 0xFFFFFFFFFFFFFFFE}})},
        {Make(VALUE_PTR, static_cast<int32_t>(0x80000000)), Encoding({{'i', 3}, {'q', 0xFFFFFFFF80000000}})},
        {Make(VALUE_STRING), Encoding({{'i', 1}, {'b', 4}, {'b', 0}})},  // no record: the text "\x04"
        {Make(VALUE_OBJECT, 0x1234), Encoding({{'i', 6}})},
        {Make(VALUE_UNDEFINED), Encoding({{'i', 5}})},
        {Make(VALUE_UNSET), Encoding({{'i', 16777215}})},
        {Make(VALUE_ACCESSOR), Encoding({{'i', 11}})},
        {Make(0x01000000), Encoding({{'i', 0x01000000}})},  // bits above the kind: the word alone
        {Make(VALUE_ARRAY), Encoding({{'i', 2}, {'i', 0}})},  // an array without a record
    };
    for (const Case& c : cases) EXPECT_EQ(Saved(c.value), c.bytes) << RValue_KindName(&c.value);

    // Text is saved without a length; its closing zero byte is what ends it, so "hi" takes 4 + 3 =
    // 7 bytes.
    RValue text = Make(VALUE_UNSET);
    RValue_SetString(&text, "hi");
    EXPECT_EQ(Saved(text), Encoding({{'i', 1}, {'b', 'h'}, {'b', 'i'}, {'b', 0}}));
    RValue_Release(&text);
}

// Every element carries its own kind word, so a row can mix kinds. The total here is 8 bytes of
// header, 4 + 12 + 8 for row 0 and 4 for row 1, or 36.
TEST_F(ValueSave, ArraysRowByRow) {
    Put(&a, 0, 0, Real(1));
    Put(&a, 0, 1, Make(VALUE_INT32, 2));
    ASSERT_TRUE(RValueArray_GrowRows(a.arr, 2));  // a second, empty row
    EXPECT_EQ(Saved(a), Encoding({{'i', 2}, {'i', 2},              // kind, rows
                                  {'i', 2},                         // row 0: length
                                  {'i', 0}, {'q', 0x3FF0000000000000},  // 1
                                  {'i', 7}, {'i', 2},               // int32 2
                                  {'i', 0}}));                      // row 1: length 0
}

TEST_F(ValueSave, ValuesLoadBackAsTheyWere) {
    struct Case {
        RValue value;
    } cases[] = {{Real(-0.25)}, {Make(VALUE_INT32, -7)}, {Make(VALUE_INT64, INT64_MIN)},
                 {Make(VALUE_PTR, static_cast<int32_t>(0x80000000))}, {Make(VALUE_BOOL, 0x3FF0000000000000)},
                 {Make(VALUE_UNSET)}, {Make(VALUE_NULL)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(RValue_KindName(&c.value));
        const RValue v = Load(Saved(c.value));
        EXPECT_EQ(v.kind, c.value.kind);
        // An int32 is saved as four bytes, so the upper half of the payload is not part of what
        // must come back.
        if (c.value.Kind() == VALUE_INT32)
            EXPECT_EQ(v.v32, c.value.v32);
        else
            EXPECT_EQ(v.v64, c.value.v64);
        EXPECT_EQ(v.flags, static_cast<uint32_t>(kRValueWritable)) << "flags are not part of the encoding";
    }

    const RValue object = Load(Saved(Make(VALUE_OBJECT, 0x1234)));
    EXPECT_EQ(object.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(object.ptr, nullptr);

    RValue text = Make(VALUE_UNSET);
    RValue_SetString(&text, "caf\xC3\xA9");
    const RValue loadedText = Load(Saved(text));
    EXPECT_STREQ(RValue_GetStringText(&loadedText), "caf\xC3\xA9");
    EXPECT_EQ(loadedText.flags, 0u) << "a loaded string has flags 0";
    RValue_Release(&text);
}

TEST_F(ValueSave, ArraysLoadAsSeparateCopiesOwnedByTheirValues) {
    Put(&b, 0, 0, Real(5));
    // The same array goes into (0, 0) and (1, 2), so both elements share one record. Writing
    // column 2 also makes row 1 three long.
    RValue_SetIndexed(&a, &b, 0);
    RValue_SetIndexed(&a, &b, ArrayIndex_Pack(1, 2));
    const Bytes bytes = Saved(a);
    Load(bytes);
    // Elements follow each other with no separator, so a load must stop exactly where the save did
    // or the next value would be misread.
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(loaded.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(loaded.arr->owner, &loaded);
    ASSERT_EQ(loaded.arr->rowCount, 2);
    ASSERT_EQ(loaded.arr->rows[1].length, 3);
    const RValue& first = loaded.arr->rows[0].items[0];
    const RValue& second = loaded.arr->rows[1].items[2];
    ASSERT_EQ(first.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_NE(first.arr, second.arr) << "a shared array comes back as two";
    EXPECT_EQ(first.arr->rows[0].items[0].real, 5.0);
    EXPECT_EQ(second.arr->rows[0].items[0].real, 5.0);
    EXPECT_EQ(first.arr->owner, &first);
    EXPECT_EQ(Saved(loaded), bytes);

    // This load releases the array that first and second refer into, so neither may be used from
    // here on.
    const RValue empty = Load(Saved(Make(VALUE_ARRAY)));
    ASSERT_NE(empty.arr, nullptr) << "an array without a record loads as an empty array";
    EXPECT_EQ(empty.arr->rowCount, 0);
}

TEST_F(ValueSave, DamagedStreamsLoadWithoutHarm) {
    // A row count far beyond the buffer's bytes.
    const RValue huge = Load(Encoding({{'i', 2}, {'i', 0x7FFFFFFF}, {'i', 0x7FFFFFFF}}));
    // A row needs at least its four-byte length, and only four bytes follow the row count, so no
    // more than one row can be real. The count must be limited by the bytes left before it sizes
    // anything.
    ASSERT_EQ(huge.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_LE(huge.arr->rowCount, 1);

    // Cut short: the kind word reads as the past-the-end number -3.
    const RValue cut = Load(Encoding({{'b', 7}, {'b', 0}}));
    EXPECT_EQ(cut.kind, static_cast<uint32_t>(-3));

    // Arrays nested far deeper than any game makes: every level is one row of one element.
    Bytes deep;
    // Each level is 12 bytes (kind 2, one row, length 1), so 60000 bytes come before the innermost
    // real. Only the outermost kind and the absence of error reports are checked.
    for (int i = 0; i < 5000; ++i) {
        S32(deep, 2);
        S32(deep, 1);
        S32(deep, 1);
    }
    S32(deep, 0);
    U64(deep, 0);
    const RValue nested = Load(deep);
    EXPECT_EQ(nested.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(ValueSave, DeepArraysSaveInAFormTheyLoadFrom) {
    RValue chain = Real(1);
    for (int i = 0; i < kValueNestingLimit + 10; ++i) {
        RValue outer = Make(VALUE_UNSET);
        // The new outer array takes its reference before chain gives up its own; the other order
        // would free the inner array first.
        RValue_SetIndexed(&outer, &chain, 0);
        RValue_Release(&chain);
        chain = outer;
        // The owner is still the address of outer, which ends with this pass of the loop, so it is
        // moved to chain.
        chain.arr->owner = &chain;
    }
    const Bytes bytes = Saved(chain);
    // Each level above the limit costs 12 bytes, and the array at the limit costs 8: its kind and
    // a row count of 0. A limit of 100 would give 1208 bytes, with the innermost real never
    // written.
    EXPECT_EQ(bytes.size(), 12u * kValueNestingLimit + 8) << "the level at the limit is saved empty";
    Load(bytes);
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Saved(loaded), bytes);
    RValue_Release(&chain);
}

// The typed access that value save and load stand on.

TEST(Buffer, AlignmentUsesTheLowNineBitsOfTheRequest) {
    struct Case {
        int32_t request, alignment;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 8}, {511, 512}, {512, 1}, {1024, 1}, {600, 128}, {-1, 512}};
    // The request is masked with 511 and then rounded up to a power of two: 600 leaves 88, which
    // becomes 128; 512 leaves 0, which becomes 1; -1 leaves 511, which becomes 512.
    for (const Case& c : cases) {
        IBuffer buffer(4, buffer_fixed, c.request);
        EXPECT_EQ(buffer.alignment, c.alignment) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data) % c.alignment, 0u);
    }
}

// The byte ends at position 1, which is rounded up to 4 before the u32 is written there.
// 4000000000 is 0xEE6B2800, above the signed range, so it also shows that u32 is not read back as
// negative.
TEST(Buffer, AlignedWritesLeavePadding) {
    IBuffer buffer(16, buffer_fixed, 4);
    RValue byte = Real(0xAB), word = Real(4000000000.0), out;
    EXPECT_EQ(buffer.Write(buffer_u8, &byte), kBufferDone);
    EXPECT_EQ(buffer.Write(buffer_u32, &word), kBufferDone);
    EXPECT_EQ(buffer.position, 8);
    EXPECT_EQ(Written(buffer), (Bytes{0xAB, 0, 0, 0, 0x00, 0x28, 0x6B, 0xEE}));
    // Reads and writes share one position, so it has to be rewound first. The reads then skip the
    // same padding.
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.Read(buffer_u8, &out), kBufferDone);
    EXPECT_EQ(out.real, 0xAB);
    EXPECT_EQ(buffer.Read(buffer_u32, &out), kBufferDone);
    EXPECT_EQ(out.real, 4000000000.0);
}

TEST(Buffer, FixedBuffersRefuseWholeValuesAndGrowBuffersDouble) {
    IBuffer fixed(3, buffer_fixed, 1);
    RValue n = Real(1);
    // Three bytes cannot hold a u32, and a refused write moves nothing: the position stays where
    // it was.
    EXPECT_EQ(fixed.Write(buffer_u32, &n), kBufferNoRoom);
    EXPECT_EQ(fixed.position, 0);
    fixed.Seek(0, 3);
    EXPECT_EQ(fixed.Write(buffer_u8, &n), kBufferNoRoom);

    IBuffer grow(1, buffer_grow, 1);
    EXPECT_EQ(grow.Write(buffer_u32, &n), kBufferDone);
    EXPECT_EQ(grow.size, 4);
    EXPECT_EQ(grow.Write(buffer_u8, &n), kBufferDone);
    EXPECT_EQ(grow.size, 8);

    IBuffer sought(4, buffer_grow, 1);
    sought.data[0] = 0x5A;
    sought.Seek(0, 10);
    EXPECT_EQ(sought.Write(buffer_u8, &n), kBufferDone);
    // Writing one byte at position 10 needs 11 bytes, so the size doubles from 4 to 8 to 16.
    EXPECT_EQ(sought.size, 16);
    EXPECT_EQ(sought.data[0], 0x5A);

    IBuffer empty(0, buffer_grow, 1);
    EXPECT_EQ(empty.Write(buffer_f64, &n), kBufferDone) << "a grow buffer of size 0 still grows";
    EXPECT_EQ(empty.size, 8);
}

TEST(Buffer, ReadsPastTheEndGiveMinusThree) {
    IBuffer buffer(4, buffer_fixed, 1);
    RValue out;
    buffer.Seek(0, 4);
    EXPECT_EQ(buffer.Read(buffer_u8, &out), kBufferUnsupported);
    EXPECT_EQ(out.real, -3.0);
    EXPECT_EQ(buffer.position, 4);
    buffer.Seek(0, 2);
    // Two bytes are left and four are needed; the read takes no partial value and leaves the
    // position alone. The truncated kind word in the damaged stream test rests on this -3.
    EXPECT_EQ(buffer.Read(buffer_u32, &out), kBufferUnsupported);
    EXPECT_EQ(out.real, -3.0);
    EXPECT_EQ(buffer.position, 2);
}

TEST(Buffer, WrapBuffersContinueAtTheStartKeepingTheirAlignment) {
    IBuffer five(5, buffer_wrap, 1);
    RValue word = Real(0x44332211);
    five.Seek(0, 3);
    EXPECT_EQ(five.Write(buffer_u32, &word), kBufferDone);
    // From offset 3, bytes 11 and 22 fill offsets 3 and 4, then 33 and 44 go to 0 and 1, leaving
    // position (3 + 4) % 5 = 2.
    EXPECT_EQ(five.position, 2);
    EXPECT_EQ(Bytes(five.data, five.data + 5), (Bytes{0x33, 0x44, 0, 0x11, 0x22}));

    IBuffer six(6, buffer_wrap, 4);
    EXPECT_EQ(six.Write(buffer_u32, &word), kBufferDone);
    EXPECT_EQ(six.Write(buffer_u32, &word), kBufferDone);
    // Six is not a multiple of 4, so the second lap starts 2 past an aligned offset. Position 2
    // plus phase 2 is aligned, and the third value goes there with no padding; position alone
    // would be moved to 4.
    EXPECT_EQ(six.wrapPhase, 2);
    EXPECT_EQ(six.position, 2);
    EXPECT_EQ(six.Write(buffer_u32, &word), kBufferDone);
    EXPECT_EQ(six.position, 6) << "the third value went to offset 8 of the endless stream";

    IBuffer far(3, buffer_wrap, 1);
    far.Seek(0, INT32_MAX);
    EXPECT_EQ(far.Write(buffer_u8, &word), kBufferDone) << "a position laps after laps, in one step";
}

TEST(Buffer, StringsAndSeeks) {
    IBuffer buffer(1, buffer_grow, 1);
    EXPECT_EQ(buffer.WriteString(nullptr), kBufferDone);
    EXPECT_EQ(Written(buffer), (Bytes{4, 0}));
    EXPECT_EQ(buffer.WriteString("ab"), kBufferDone);
    buffer.Seek(0, 2);
    // ReadString returns a block of its own, which the caller must free through MemoryManager.
    char* text = buffer.ReadString();
    EXPECT_STREQ(text, "ab");
    MemoryManager::Free(text);

    // No zero before the used size: the rest of the used bytes, and the position one past them.
    IBuffer unterminated(4, buffer_fixed, 1);
    std::memcpy(unterminated.data, "wxyz", 4);
    text = unterminated.ReadString();
    EXPECT_STREQ(text, "wxyz");
    EXPECT_EQ(unterminated.position, 5);
    MemoryManager::Free(text);

    IBuffer ten(10, buffer_fixed, 1);
    // Origin 0 counts from the start, 1 from the current position and 2 back from the end, so
    // Seek(2, 3) gives 10 - 3 = 7. Results below zero become 0, and an unknown origin such as 7
    // leaves the position unchanged.
    EXPECT_EQ(ten.Seek(0, -5), 0);
    EXPECT_EQ(ten.Seek(2, 100), 0);
    EXPECT_EQ(ten.Seek(2, 3), 7);
    EXPECT_EQ(ten.Seek(7, 3), 7);
    EXPECT_EQ(ten.Seek(1, -20), 0);
    ten.Resize(-4);
    EXPECT_EQ(ten.size, 10) << "a negative size is refused";
    ten.Resize(5);
    EXPECT_EQ(ten.position, 0);
}

}  // namespace
