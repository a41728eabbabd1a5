/*
 * Builds small debug-symbol files in memory, feeds them to the index and checks which line tables,
 * source texts and instance data can be found afterwards, and which damaged ones are refused. The
 * builders append chunks byte by byte and patch offsets and lengths once they are known; Finish
 * writes the total length last. The fixture keeps the finished bytes in a member and passes their
 * address to DebugSymbols_PrePass. The index points into those bytes, so they must stay in place
 * until TearDown clears it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/DebugSymbols.h"

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    // Writes the low byte first whatever the host. A write past the end grows the buffer with
    // zeros, so one method serves both for appending and for patching earlier words.
    void Put32(size_t at, uint32_t v) {
        if (b.size() < at + 4) b.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Add32(uint32_t v) {
        const auto at = static_cast<uint32_t>(b.size());
        Put32(at, v);
        return at;
    }
    uint32_t AddText(const char* s) {
        const auto at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    uint32_t size() const { return static_cast<uint32_t>(b.size()); }
};

// A debug-symbol file: "FORM", its length, chunks. Offsets inside are from the file's start.
struct SymbolFile {
    Bytes f;
    SymbolFile() {
        f.b = {'F', 'O', 'R', 'M'};
        f.Add32(0);  // the length, set by Finish
    }
    // Starts a chunk; returns the offset of its length word for End.
    uint32_t Begin(const char* tag) {
        const uint32_t at = f.size();
        f.b.insert(f.b.end(), tag, tag + 4);
        f.Add32(0);
        return at + 4;
    }
    // The length leaves out the tag and the length word itself. For a chunk begun at offset 8 the
    // length word is at 12; if the file now ends at 28, the length is 28 - 12 - 4 = 12.
    void End(uint32_t lengthAt) { f.Put32(lengthAt, f.size() - lengthAt - 4); }
    // A chunk of a count and count placeholder words; returns the offset of the first word.
    uint32_t List(const char* tag, uint32_t count) {
        const uint32_t lengthAt = Begin(tag);
        f.Add32(count);
        const uint32_t first = f.size();
        for (uint32_t i = 0; i < count; ++i) f.Add32(0);
        End(lengthAt);
        return first;
    }
    const std::vector<uint8_t>& Finish() {
        // The tag and the length word, 8 bytes, are not counted. Bytes added after this call would
        // make the length wrong, so the damage cases run before it.
        f.Put32(4, f.size() - 8);
        return f.b;
    }
};

// Line tables and source texts for two code entries, inside a chunk the index skips.
struct TwoEntries {
    SymbolFile file;
    uint32_t dbgi = 0, scpt = 0;

    explicit TwoEntries(bool withLines = true, bool withSource = true) {
        // The lists come first in the file, when the offsets they hold are not yet known; the
        // constructor's end fills them in. The count word lies 4 bytes before the offset kept
        // here.
        if (withLines) dbgi = file.List("DBGI", 2);
        if (withSource) scpt = file.List("SCPT", 2);
        const uint32_t instAt = file.Begin("INST");
        // The body is 4 + 3 = 7 bytes long, so each chunk after it, and the words inside, start at
        // odd offsets.
        file.f.Add32(3);
        file.f.AddText("ab");
        file.End(instAt);
        file.End(file.Begin("ZERO"));  // zero length: skipped

        const uint32_t data = file.Begin("DATA");
        const uint32_t table0 = file.f.Add32(3);
        for (uint32_t w : {10u, 20u, 30u}) file.f.Add32(w);
        const uint32_t table1 = file.f.Add32(0);
        const uint32_t text0 = file.f.AddText("x = 1;");
        const uint32_t text1 = file.f.AddText("show_message(\"hi\");");
        // A source text is reached in two steps, list word to holder to text, while a line table
        // is reached in one.
        const uint32_t holder0 = file.f.Add32(text0);
        const uint32_t holder1 = file.f.Add32(text1);
        file.End(data);
        if (withLines) {
            file.f.Put32(dbgi, table0);
            file.f.Put32(dbgi + 4, table1);
        }
        if (withSource) {
            file.f.Put32(scpt, holder0);
            file.f.Put32(scpt + 4, holder1);
        }
    }
};

class DebugSymbolsTest : public ::testing::Test {
protected:
    void TearDown() override { DebugSymbols_Clear(); }
    void Index(const std::vector<uint8_t>& bytes) {
        // The bytes are copied before indexing, because the builder is a local of the test and is
        // gone when TearDown runs.
        data = bytes;
        DebugSymbols_PrePass(data.data(), static_cast<uint32_t>(data.size()));
    }
    std::vector<uint8_t> data;
};

TEST_F(DebugSymbolsTest, ThreeSectionsLocated) {
    TwoEntries e;
    Index(e.file.Finish());

    DebugLineTable t;
    ASSERT_TRUE(DebugSymbols_GetLineTable(0, t));
    ASSERT_EQ(t.count, 3u);
    EXPECT_EQ(t.At(0), 10u);
    EXPECT_EQ(t.At(2), 30u);
    EXPECT_EQ(t.At(3), 0u);
    ASSERT_TRUE(DebugSymbols_GetLineTable(1, t));
    EXPECT_EQ(t.count, 0u);
    // Index 2 equals the entry count and is the first one out of range.
    EXPECT_FALSE(DebugSymbols_GetLineTable(2, t));
    EXPECT_FALSE(DebugSymbols_GetLineTable(-1, t));

    EXPECT_STREQ(DebugSymbols_GetSourceText(0), "x = 1;");
    EXPECT_STREQ(DebugSymbols_GetSourceText(1), "show_message(\"hi\");");
    EXPECT_EQ(DebugSymbols_GetSourceText(2), nullptr);

    const DebugSymbolList& inst = g_DebugSymbols.instances;
    ASSERT_TRUE(inst.Present());
    EXPECT_EQ(inst.count, 3u);
    // What is left of the 7-byte body after the count word: the two letters and their zero.
    EXPECT_EQ(inst.bytes, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inst.words)), "ab");
    EXPECT_EQ(g_DebugSymbols.base, data.data());
}

TEST_F(DebugSymbolsTest, OnlySourceTexts) {
    TwoEntries e(/*withLines=*/false);
    Index(e.file.Finish());
    DebugLineTable t;
    EXPECT_FALSE(DebugSymbols_GetLineTable(0, t));
    EXPECT_STREQ(DebugSymbols_GetSourceText(0), "x = 1;");
}

TEST_F(DebugSymbolsTest, WrongFormLengthIndexesNothing) {
    TwoEntries e;
    std::vector<uint8_t> bytes = e.file.Finish();
    // The stored length is now one byte short of the real size, though each chunk is still whole.
    bytes.push_back(0);
    Index(bytes);
    EXPECT_FALSE(g_DebugSymbols.lineTables.Present());
    EXPECT_FALSE(g_DebugSymbols.sourceTexts.Present());
    EXPECT_EQ(DebugSymbols_GetSourceText(0), nullptr);

    // None of these sizes holds the 8 bytes of tag and length: 3 ends inside the tag, 7 inside the
    // length word.
    for (uint32_t size : {0u, 3u, 7u}) {
        Index(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        EXPECT_FALSE(g_DebugSymbols.sourceTexts.Present());
    }
}

TEST_F(DebugSymbolsTest, BadOffsetsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(TwoEntries&);
        bool lines0;
        bool source0;
    } cases[] = {
        {"line-table offset past the end",
         [](TwoEntries& e) { e.file.f.Put32(e.dbgi, 0xFFFFFFF0u); }, false, true},
        {"line-table offset zero", [](TwoEntries& e) { e.file.f.Put32(e.dbgi, 0); }, false, true},
        {"line-table words past the end",
         [](TwoEntries& e) {
             // Two bytes of the offset are enough, as the file is far smaller than 64 KB.
             const uint32_t table = e.file.f.b[e.dbgi] | e.file.f.b[e.dbgi + 1] << 8;
             e.file.f.Put32(table, 0x40000000u);  // n * 4 wraps a 32-bit sum
         },
         false, true},
        {"text holder past the end",
         [](TwoEntries& e) { e.file.f.Put32(e.scpt, e.file.f.size() - 2); }, true, false},
        {"text offset past the end",
         [](TwoEntries& e) {
             // The holder itself is readable, so only the second step, from holder to text, can
             // fail.
             const uint32_t holder = e.file.f.Add32(0x7FFFFFFFu);
             e.file.f.Put32(e.scpt, holder);
         },
         true, false},
        {"text without terminator",
         [](TwoEntries& e) {
             // The argument is computed before the word is appended, so it names the byte just
             // behind the holder. With a size of 160 the holder is at 160 and the text at 164,
             // where the file's last byte follows.
             const uint32_t holder = e.file.f.Add32(e.file.f.size() + 4);
             e.file.f.b.push_back('x');
             e.file.f.Put32(e.scpt, holder);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoEntries e;
        c.damage(e);
        Index(e.file.Finish());
        DebugLineTable t;
        EXPECT_EQ(DebugSymbols_GetLineTable(0, t), c.lines0);
        EXPECT_EQ(DebugSymbols_GetSourceText(0) != nullptr, c.source0);
        // The other entry is untouched by its neighbour's damage.
        EXPECT_TRUE(DebugSymbols_GetLineTable(1, t));
        EXPECT_NE(DebugSymbols_GetSourceText(1), nullptr);
    }
}

TEST_F(DebugSymbolsTest, ListsThatDoNotFitTheirChunkAreAbsent) {
    TwoEntries e;
    // The DBGI count claims more offsets than its body holds.
    e.file.f.Put32(e.dbgi - 4, 3);
    Index(e.file.Finish());
    EXPECT_FALSE(g_DebugSymbols.lineTables.Present());
    EXPECT_TRUE(g_DebugSymbols.sourceTexts.Present());

    // A chunk running past the end of the file stops the walk there.
    SymbolFile f;
    f.List("SCPT", 1);
    const uint32_t lengthAt = f.Begin("DBGI");
    f.f.Add32(0);
    // Written in place of End. The body starts at 32, and 32 + 0xFFFFFFF0 wraps to 16 in 32 bits,
    // which would look like an end inside the file.
    f.f.Put32(lengthAt, 0xFFFFFFF0u);
    Index(f.Finish());
    EXPECT_TRUE(g_DebugSymbols.sourceTexts.Present());
    EXPECT_FALSE(g_DebugSymbols.lineTables.Present());

    // A chunk header cut short at the end of the file is ignored.
    SymbolFile g;
    g.List("SCPT", 1);
    g.f.b.insert(g.f.b.end(), {'D', 'B', 'G'});
    Index(g.Finish());
    EXPECT_TRUE(g_DebugSymbols.sourceTexts.Present());
}

}  // namespace
