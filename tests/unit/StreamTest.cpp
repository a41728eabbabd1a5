/*
 * Exercises a growable byte stream that keeps one position for reading and writing, and whose size
 * is its storage, not the number of bytes written. Most tests write records, set the position back
 * and read them in the same order, since the records carry no type marks. Sizes, positions and
 * spare bytes are checked along with values, because failed calls must leave them alone. Strings
 * handed out are freed through MemoryManager, and streams handed out belong to the caller. The
 * compression tests swap the global console to read its lines, and the file tests work in a game
 * and a save directory.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Runner/Console.h"
#include "Files/Support/Scramble.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"
#include "Zlib/ZlibCodec.h"

namespace {

// Copies from the start of the storage, whatever the position. The count must not exceed
// GetSize().
std::vector<uint8_t> Bytes(const CStream& s, int64_t count) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + count);
}

// ToHex hands over a block that the caller frees. It gives null when nothing has been written,
// which shows here as "<null>".
std::string HexOf(const CStream& s) {
    char* text = nullptr;
    s.ToHex(&text);
    std::string copy = text != nullptr ? text : "<null>";
    MemoryManager::Free(text);
    return copy;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

struct CaptureConsole : tagIConsole {
    bool IsActive(int, int) override { return true; }
    // A single call keeps at most 511 characters; vsnprintf cuts off the rest and still terminates
    // the line.
    void Output(const char* format, ...) override {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};

// The output console swapped for one that keeps its lines.
class StreamConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = OutputConsole;
        OutputConsole = &console;
    }
    // The console is a member of the fixture, so the global pointer must be put back before the
    // fixture is destroyed.
    void TearDown() override { OutputConsole = m_saved; }
    CaptureConsole console;

private:
    tagIConsole* m_saved = nullptr;
};

TEST(Stream, GrowthDoublesAndNewBytesReadZero) {
    CStream s;
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(s.Write(five, 5), 5);
    EXPECT_EQ(s.GetSize(), 5);
    // 5 + 3 = 8 bytes do not fit in 5, so the storage doubles to 10. The position stops at 8 and
    // the two spare bytes read as zero.
    EXPECT_EQ(s.Write(five, 3), 3);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(Bytes(s, 10), (std::vector<uint8_t>{1, 2, 3, 4, 5, 1, 2, 3, 0, 0}));

    // Refused writes change nothing.
    EXPECT_EQ(s.Write(nullptr, 4), 0);
    EXPECT_EQ(s.Write(five, 0), 0);
    EXPECT_EQ(s.Write(five, -1), 0);
    EXPECT_EQ(s.Write(five, CStream::kMaxSize), 0);  // storage that cannot be had
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.GetPosition(), 8);

    CStream sized(6);
    EXPECT_EQ(sized.GetSize(), 6);
    EXPECT_EQ(sized.GetPosition(), 0);
    EXPECT_EQ(Bytes(sized, 6), std::vector<uint8_t>(6, 0));
}

TEST(Stream, RecordsRoundTripLittleEndian) {
    CStream s;
    s.WriteInteger(-2);
    s.WriteInt64(0x0102030405060708LL);
    s.WriteReal(2.5);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString("hi");
    s.WriteString(nullptr);
    // A boolean takes four bytes, and a string is a four-byte length followed by its characters
    // without a terminator; null is written as length 0. The hex text stops at the 38 bytes
    // written, although the doubled storage is larger.
    EXPECT_EQ(HexOf(s), "FEFFFFFF" "0807060504030201" "0000000000000440" "01000000" "00000000" "020000006869" "00000000");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadReal(), 2.5);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    char* text = s.ReadString();
    EXPECT_STREQ(text, "hi");
    MemoryManager::Free(text);
    EXPECT_EQ(s.ReadString(), nullptr);  // length 0 gives null, not ""
}

// A value that starts before the end but runs past it, or a position outside the storage, reads
// as nothing and leaves the position.
TEST(Stream, ShortAndOutsideReadsYieldNothing) {
    struct Case {
        int64_t size, position;
    } cases[] = {{8, 5}, {8, 7}, {8, 8}, {8, 9}, {8, -1}, {8, -100}, {0, 0}, {3, 0}};
    for (const Case& c : cases) {
        CStream s(c.size);
        // A non-zero fill, so a read that took some of the remaining bytes would show up as
        // something other than 0.
        if (c.size > 0) std::memset(s.GetData(), 0xAB, static_cast<size_t>(c.size));
        s.SetPosition(c.position);
        // No case leaves four bytes: the most is 3, at {8, 5} and {3, 0}. ReadInteger is therefore
        // expected to give 0 throughout.
        const bool int32Fits = c.position >= 0 && c.size - c.position >= 4;
        EXPECT_EQ(s.ReadInteger(), int32Fits ? int32_t(0xABABABAB) : 0) << c.size << "@" << c.position;
        s.SetPosition(c.position);
        EXPECT_EQ(s.ReadInt64(), 0) << c.size << "@" << c.position;
        EXPECT_EQ(s.GetPosition(), c.position);
        EXPECT_EQ(s.ReadReal(), 0.0);
        EXPECT_EQ(s.GetPosition(), c.position);
        uint8_t dst[16];
        // Unlike the typed reads, Read takes whatever is left: {8, 5} gives 3 of the 16 bytes
        // asked for, and a position outside gives 0.
        const int64_t left = c.position >= 0 && c.position < c.size ? c.size - c.position : 0;
        EXPECT_EQ(s.Read(dst, 16), left);
    }
}

TEST(Stream, SeekOrigins) {
    struct Case {
        int64_t start, offset;
        int16_t origin;
        int64_t expected;
    } cases[] = {{2, 4, 1, 6}, {2, -1, 2, 9}, {2, 7, 0, 7}, {2, 5, 7, 2}, {2, 5, -1, 2}, {2, -4, 1, -2}};
    for (const Case& c : cases) {
        CStream s(10);
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << "/" << c.origin;
        EXPECT_EQ(s.GetPosition(), c.expected);
    }
}

TEST(Stream, WritesOutsideTheStorage) {
    CStream s(4);
    s.SetPosition(10);  // past the end: the storage grows to cover it
    EXPECT_EQ(s.WriteInteger(7), 4);
    // Doubling 4 to 8 would not reach the end of the write, so the storage grows to exactly 10 + 4
    // = 14, with the gap filled with zeros.
    EXPECT_EQ(s.GetSize(), 14);
    EXPECT_EQ(Bytes(s, 14), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));

    s.SetPosition(-3);  // before the start: refused, nothing touched
    EXPECT_EQ(s.WriteInteger(9), 0);
    EXPECT_EQ(s.GetSize(), 14);
    EXPECT_EQ(s.GetPosition(), -3);

    const uint8_t outside[4] = {1, 2, 3, 4};
    CStream view;
    // The stream points at the array instead of copying it, so the array must outlive it.
    view.SetExternal(outside, 4);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.WriteInteger(0), 0);  // a borrowed stream is never written
    // Reading from the first byte also shows that the refused write did not move the position.
    EXPECT_EQ(view.ReadInteger(), 0x04030201);
}

TEST(Stream, HexText) {
    CStream s;
    EXPECT_EQ(HexOf(s), "<null>");  // nothing written
    s.WriteInteger(1);
    EXPECT_EQ(HexOf(s), "01000000");

    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01000000", {1, 0, 0, 0}},
        {"0a0B", {0x0A, 0x0B}},
        {"abc", {0xAB}},          // an odd last character pairs with the terminator
        {"ffFF00", {0xFF, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        CStream h;
        // Gives the stream four bytes beforehand, so FromHex must replace the size as well as the
        // contents: "abc" has to leave one byte, not four.
        h.WriteInteger(0x55555555);
        h.FromHex(c.text);
        EXPECT_EQ(h.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(h.GetPosition(), 0);
        EXPECT_EQ(Bytes(h, h.GetSize()), c.bytes) << c.text;
    }

    CStream r;
    r.FromHex("01000000");
    EXPECT_EQ(r.ReadInteger(), 1);

    CStream kept;
    kept.WriteInteger(3);
    kept.FromHex("");  // an empty text changes nothing
    EXPECT_EQ(kept.GetSize(), 4);
    EXPECT_EQ(kept.GetPosition(), 4);

    // A reused larger block: growth after it still reads zero past the written bytes.
    CStream reused(64);
    std::memset(reused.GetData(), 0xEE, 64);
    reused.FromHex("0102");
    // Leaves a gap at bytes 2 and 3, which held 0xEE before FromHex cut the size to 2. They must
    // read as zero, not as the old contents.
    reused.SetPosition(4);
    reused.WriteInteger(0);
    EXPECT_EQ(Bytes(reused, 4), (std::vector<uint8_t>{1, 2, 0, 0}));
}

TEST(Stream, StringAndSubStreamRecords) {
    // A length past the end takes what remains; the text is always terminated.
    CStream longer;
    // Claims 10 characters where the storage, doubled from 4 to 8 by the next write, has only four
    // bytes left: "abc" and a zero.
    longer.WriteInteger(10);
    longer.Write("abc", 3);
    longer.SetPosition(0);
    char* text = longer.ReadString();
    EXPECT_STREQ(text, "abc");
    MemoryManager::Free(text);

    // A damaged length near 2 GiB takes what remains, and the block is no larger than that.
    CStream huge;
    huge.WriteInteger(INT32_MAX - 1);
    huge.Write("abc", 3);
    huge.SetPosition(0);
    // The difference in allocated bytes shows that the length is cut down before the block is
    // allocated, not afterwards.
    const int64_t before = MemoryManager::TotalBytes();
    text = huge.ReadString();
    const int64_t grown = MemoryManager::TotalBytes() - before;
    EXPECT_STREQ(text, "abc");
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 1024);
    MemoryManager::Free(text);

    // A negative length is a failed read that leaves the position.
    CStream negative;
    negative.WriteInteger(-5);
    negative.Write("abcdefgh", 8);
    // Strings and sub-streams share the length prefix, so both readers must refuse it in the same
    // way.
    for (int pass = 0; pass < 2; ++pass) {
        negative.SetPosition(0);
        if (pass == 0) EXPECT_EQ(negative.ReadString(), nullptr);
        else EXPECT_EQ(negative.ReadStream(), nullptr);
        EXPECT_EQ(negative.GetPosition(), 0);
    }

    CStream outer;
    outer.WriteInteger(3);
    outer.Write("xyz", 3);
    outer.WriteInteger(42);
    outer.SetPosition(0);
    std::unique_ptr<CStream> sub(outer.ReadStream());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(Bytes(*sub, 3), (std::vector<uint8_t>{'x', 'y', 'z'}));
    // The sub-stream's three bytes are consumed from the outer stream, so the next read gets the
    // integer behind them.
    EXPECT_EQ(outer.ReadInteger(), 42);

    // Length 0: a copy of the whole source, whose position ends at its size.
    CStream zero;
    zero.WriteInteger(0);
    zero.WriteInteger(9);
    zero.SetPosition(0);
    std::unique_ptr<CStream> whole(zero.ReadStream());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetSize(), zero.GetSize());
    EXPECT_EQ(Bytes(*whole, 8), Bytes(zero, 8));
    // Not just past the length: the position moves from 0 to 8, so nothing is left to read after
    // such a record.
    EXPECT_EQ(zero.GetPosition(), zero.GetSize());
}

TEST(Stream, CopyFromStream) {
    CStream src;
    src.Write("0123456789", 10);
    src.SetPosition(6);
    CStream copy;
    // Six of the ten bytes lie before the position, so 4 of the 100 asked for are copied, and the
    // source moves on by the same 4.
    EXPECT_EQ(copy.CopyFromStream(&src, 100, false), 4);  // only what remains
    EXPECT_EQ(src.GetPosition(), 10);
    EXPECT_EQ(Bytes(copy, 4), (std::vector<uint8_t>{'6', '7', '8', '9'}));

    src.SetPosition(2);
    CStream view;
    // The last argument asks for a view instead of a copy: the data pointer lies inside the
    // source's storage, two bytes in, so the source must outlive the view.
    EXPECT_EQ(view.CopyFromStream(&src, 3, true), 3);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.GetData(), src.GetData() + 2);
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_EQ(view.GetPosition(), 3);
    EXPECT_EQ(src.GetPosition(), 5);

    src.SetPosition(50);  // outside: nothing to take
    CStream none;
    EXPECT_EQ(none.CopyFromStream(&src, 4, true), 0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.CopyFromStream(&src, 4, false), 0);
}

TEST_F(StreamConsoleTest, CompressedRoundTripAndItsConsoleLines) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(1000, 'a')},
        {"noise over several blocks", Noise(50000, 7)},
    };
    for (const Case& c : cases) {
        console.text.clear();
        CStream src;
        if (!c.bytes.empty()) src.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        // Compression must take the source from its first byte whatever the position, and leave
        // the position where it was. For the empty source, 3 even lies past the end.
        src.SetPosition(3);
        CStream record;
        // The integers 77 and 88 frame the record; reading both back shows that the compressed
        // data starts and ends where its length says.
        record.WriteInteger(77);
        ASSERT_EQ(record.WriteCompressedStream(&src), kZlibOk) << c.name;
        EXPECT_EQ(src.GetPosition(), 3);  // kept
        record.WriteInteger(88);

        record.SetPosition(0);
        EXPECT_EQ(record.ReadInteger(), 77);
        const int64_t lengthAt = record.GetPosition();
        const int32_t length = record.ReadInteger();
        // The length was read only for the console line expected below. ZDecompressStream reads it
        // again, so the position goes back to it.
        record.SetPosition(lengthAt);
        std::unique_ptr<CStream> out(ZDecompressStream(&record));
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->GetPosition(), 0);
        // The output's storage may be larger than its contents, so the size is only a lower bound
        // and just the expected bytes are compared.
        ASSERT_GE(out->GetSize(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(Bytes(*out, static_cast<int64_t>(c.bytes.size())), c.bytes) << c.name;
        EXPECT_EQ(record.ReadInteger(), 88);  // the record was skipped whole
        EXPECT_EQ(console.text, "ZDecompressStream " + std::to_string(length) + "\nDone ZDecompressStream\n");
    }
}

TEST_F(StreamConsoleTest, DamagedCompressedRecordsGiveNull) {
    CStream src;
    src.Write("hello hello hello", 17);
    CStream good;
    good.WriteCompressedStream(&src);

    // Stops at the position, which leaves out the spare storage behind the record.
    std::vector<uint8_t> raw = Bytes(good, good.GetPosition());
    // The first four bytes are the length. Cutting at 10 therefore keeps six bytes of the zlib
    // stream, and byte 4 is the first of its header. The last case has a length of -1 in front of
    // an ordinary zlib header.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated zlib stream", std::vector<uint8_t>(raw.begin(), raw.begin() + 10)},
        {"corrupt header", [&] { auto b = raw; b[4] ^= 0xFF; return b; }()},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C}},
    };
    for (const Case& c : cases) {
        console.text.clear();
        CStream s;
        s.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        s.SetPosition(0);
        EXPECT_EQ(ZDecompressStream(&s), nullptr) << c.name;
        // The closing console line belongs to a successful run only.
        EXPECT_EQ(console.text.find("Done"), std::string::npos) << c.name;
    }
}

TEST(Stream, ScrambleUndoesTheSharedForwardTable) {
    const ScrambleTables t = Scramble_BuildTables(kScriptTextScrambleSeed);
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.inverse[t.forward[i]], i);
        moved += t.forward[i] != i;
    }
    // Guards against a table that maps bytes to themselves, which would pass the inverse check
    // above without scrambling anything.
    EXPECT_GT(moved, 200);

    const std::string plain = "show_debug_message(\"hi\");";
    CStream s;
    // Writes the text through the forward table, so the Scramble call must apply the inverse to
    // bring it back. Only plain.size() bytes are compared, as the doubled storage is 32 bytes for
    // 25 characters.
    for (char c : plain) s.Write(&t.forward[static_cast<uint8_t>(c)], 1);
    s.Scramble(kScriptTextScrambleSeed, 0, 0);  // count 0: to the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), plain.size()), plain);

    // The range is clipped to the storage.
    CStream clipped(4);
    // Positions -10 to 1 overlap the storage at bytes 0 and 1, the next range only at byte 3, and
    // the last not at all. Byte 2 is therefore the one left at 0.
    clipped.Scramble(1, -10, 12);
    clipped.Scramble(1, 3, 100);
    clipped.Scramble(1, 50, 1);
    const ScrambleTables t1 = Scramble_BuildTables(1);
    EXPECT_EQ(Bytes(clipped, 4), (std::vector<uint8_t>{t1.inverse[0], t1.inverse[0], 0, t1.inverse[0]}));
}

using StreamFileTest = FileAreaTest;

TEST_F(StreamFileTest, LoadPrefersTheSaveAreaAndSaveWritesThere) {
    // The same name in both directories with different contents shows which copy is loaded;
    // only.bin exists just in the game's directory.
    Write(game / "data.bin", "game-copy");
    Write(save / "data.bin", "save-copy");
    Write(game / "only.bin", "0123456789");
    struct Case {
        const char* name;
        int64_t skip;
        const char* expected;
    } cases[] = {{"data.bin", 0, "save-copy"}, {"only.bin", 4, "456789"}, {"only.bin", 10, ""}, {"missing.bin", 0, ""}};
    for (const Case& c : cases) {
        CStream s;
        // Gives the stream contents and a position of 4. Loading replaces the contents, even with
        // nothing when the file is missing or skipped whole, but keeps the position.
        s.WriteInteger(1);
        s.LoadFile(c.name, c.skip);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), s.GetSize()), c.expected) << c.name;
        EXPECT_EQ(s.GetData() == nullptr, c.expected[0] == '\0');
        EXPECT_EQ(s.GetPosition(), 4);  // kept
    }

    CStream out;
    out.Write("abcdef", 6);  // storage 6; only the first position bytes are saved
    out.SetPosition(4);
    ASSERT_TRUE(out.SaveFile("sub/out.bin"));
    // The position is 4, so "ef" is left out although it lies within the storage.
    EXPECT_EQ(Read(save / "sub" / "out.bin"), "abcd");
    // A name that climbs out of the save area is refused.
    EXPECT_FALSE(out.SaveFile("../escape.bin"));
}

}  // namespace
