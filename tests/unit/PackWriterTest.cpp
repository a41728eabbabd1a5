/*
 * Tests the package writer from text to bytes: the description format, the bytecode assembler, the
 * chunk layouts for different format versions, the debug symbol file and the bounded reader. Most
 * tests pack a short description, open the bytes with PackageReader and follow offsets by hand to
 * the expected words, so a layout mistake shows even where writer and reader would agree with each
 * other. Others compare whole records after a round trip, or check that bad input yields no
 * package and an error naming its line. The small helpers at the top do the walking: they find a
 * chunk, read a word, check that a string reference hits a pooled record and follow a reference
 * chain.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "packwriter/Assembler.h"
#include "packwriter/Bytecode.h"
#include "packwriter/Dxbc.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"
#include "packwriter/PackageWriter.h"

using namespace packwriter;

namespace {

// --- Helpers: an independent reading of the layout ----------------------------------------------

std::vector<uint8_t> Pack(const std::string& text) {
    // An empty result means packing failed, and the packer's message then becomes the test's
    // message. The check does not stop the test, because gtest's fatal assertions work only in
    // functions that return void.
    std::string error;
    std::vector<uint8_t> bytes = Pack_FromText(text, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

uint32_t U32(const PackageReader& r, uint64_t at) {
    // The filler makes a failed read stand out, as 0xCCCCCCCC is not a value that the tests
    // expect.
    uint32_t v = 0xCCCCCCCC;
    EXPECT_TRUE(r.U32(at, &v)) << "u32 outside the file at " << at;
    return v;
}

ChunkInfo Chunk(const PackageReader& r, const std::string& tag) {
    // A missing chunk is reported but still returned as a default record, so failures further down
    // in the same test may only be a consequence of this one.
    ChunkInfo c;
    EXPECT_TRUE(r.Find(tag, &c)) << "no chunk " << tag;
    return c;
}

// The STRG table: the offsets of its records, each checked to be readable.
std::set<uint32_t> StringRecords(const PackageReader& r) {
    // The chunk starts with a count, followed by that many file offsets of records. A record is a
    // 4-byte length and then the text with its NUL. The offsets collected here are those of the
    // length words, not of the text.
    const ChunkInfo strg = Chunk(r, "STRG");
    std::set<uint32_t> records;
    const uint32_t count = U32(r, strg.offset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = U32(r, strg.offset + 4 + 4 * i);
        std::string s;
        EXPECT_TRUE(at >= strg.offset && at < strg.offset + strg.length) << "string record outside STRG";
        EXPECT_TRUE(r.CountedString(at, &s)) << "unreadable string record at " << at;
        records.insert(at);
    }
    return records;
}

// A string reference points at the text of a pooled record.
void ExpectPooled(const PackageReader& r, uint32_t offset, const std::string& expected) {
    // References point at the text, which begins 4 bytes after the record's start, so offset - 4
    // must be among the records. This catches a reference that reads the right text from somewhere
    // other than the string table. The fatal check leaves only this helper, and the calling test
    // carries on.
    std::string text;
    ASSERT_TRUE(r.CString(offset, &text)) << "string offset " << offset << " outside the file";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(StringRecords(r).count(offset - 4)) << expected << " is not a pooled string";
}

int64_t SignExtend(uint32_t v, int bits) {
    // Handled apart because shifting a 32-bit value by 32 is undefined. For fewer bits the sign
    // bit decides: with 4 bits, 7 stays 7 and 15 becomes 15 - 16 = -1.
    if (bits == 32) return int32_t(v);
    v &= (1u << bits) - 1;
    return (v & (1u << (bits - 1))) ? int64_t(v) - (int64_t(1) << bits) : int64_t(v);
}

// Walks a reference chain as the loader does: reference word 4 bytes after each site.
std::vector<uint32_t> WalkChain(const PackageReader& r, uint32_t first, uint32_t count, int bits) {
    // The word after an instruction holds the signed distance from that instruction to the next
    // one using the same name. Any higher bits are flags, which the sign extension cuts off. The
    // walk ends by count and not by a marker, so the distance stored at the last site is read but
    // leads nowhere. A count of 0 gives an empty list without reading anything.
    std::vector<uint32_t> sites;
    uint32_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        sites.push_back(at);
        at = uint32_t(at + SignExtend(U32(r, at + 4), bits));
    }
    return sites;
}

std::vector<uint32_t> Words(const std::string& text, bool oldFormat = false) {
    // Assembles a snippet on its own, without a package around it, and returns its 32-bit words.
    AssembleOptions opt;
    opt.oldFormat = oldFormat;
    AssembledCode code;
    AsmError err;
    EXPECT_TRUE(Assemble(text, opt, &code, &err)) << text << " -> line " << err.line << ": " << err.message;
    return code.Words();
}

// --- Package round trip ------------------------------------------------------------------------

const char* const kFixture = R"(
GEN8
    name "Fixture"
    display "Fixture Game"
    version 15
    debugger-disabled 0
    major 2
    rooms 4 7
    speed 30
end
OPTN
    errors-fatal on
    constant @@DrawColour 0xFF0000
    constant VersionMajor 3
end
STRG
    "first"
end
VARI
    var room builtin
end
FUNC
    func unused_function
end
CODE
    entry zv_Script_a args 1
        pushglb.v score
        push.v self.hp
        add.v.v
        pop.v.v global.score
        pushloc.v i
        push.v self.room
        call.i show_debug_message 1
        popz.v
    inner:
        pushi.e 0
        push.v self.hp[]
        exit.i
    end
    entry zv_Script_b
        call.i show_debug_message 0
        popz.v
        pushloc.v j
        pushloc.v i
        call.i other_function 0
    end
    entry zv_Script_a_inner shares zv_Script_a at inner args 2
end
SCPT
    script a zv_Script_a
    none
    script b 1
end
GLOB
    init zv_Script_b
end
RAW ZZZZ
    hex 01020304
end
RAW STAT
end
)";

TEST(PackWriter, ChunksComeInOrderAndFormLengthIsFileSizeLessEight) {
    const std::vector<uint8_t> bytes = Pack(kFixture);
    PackageReader r(bytes);
    std::vector<ChunkInfo> chunks;
    std::string error;
    ASSERT_TRUE(r.Walk(&chunks, &error)) << error;
    std::vector<std::string> tags;
    for (const ChunkInfo& c : chunks) tags.push_back(c.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "OPTN", "STRG", "VARI", "FUNC", "CODE", "SCPT", "GLOB", "ZZZZ", "STAT"}));
    // The length word of the outer FORM leaves out the 8 bytes of its own tag and length.
    EXPECT_EQ(U32(r, 4), bytes.size() - 8);
    EXPECT_EQ(chunks[8].length, 4u);
    // A chunk without content still gets its header and its place in the order.
    EXPECT_EQ(chunks[9].length, 0u);
    for (const ChunkInfo& c : chunks) EXPECT_EQ(c.offset % 4, 0u) << c.tag << " body is not 4-byte aligned";
    // The explicitly listed string is pooled first.
    std::string first;
    EXPECT_TRUE(r.CountedString(U32(r, Chunk(r, "STRG").offset + 4), &first));
    EXPECT_EQ(first, "first");
}

TEST(PackWriter, HeaderAndOptionsFieldsResolve) {
    const std::vector<uint8_t> bytes = Pack(kFixture);
    PackageReader r(bytes);
    const uint32_t gen = Chunk(r, "GEN8").offset;
    // Both start at values other than the expected 0 and 15, so a read that failed would show in
    // the checks below.
    uint8_t first = 9, version = 0;
    r.U8(gen, &first);
    r.U8(gen + 1, &version);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(version, 15);
    // The description gives no such text, so the writer puts in "Default" and pools it like the
    // names that were given.
    ExpectPooled(r, U32(r, gen + 8), "Default");
    ExpectPooled(r, U32(r, gen + 40), "Fixture");
    ExpectPooled(r, U32(r, gen + 100), "Fixture Game");
    // For version 15 the room count stands at 128, with the room numbers directly behind it.
    EXPECT_EQ(U32(r, gen + 128), 2u);
    EXPECT_EQ(U32(r, gen + 132), 4u);
    EXPECT_EQ(U32(r, gen + 136), 7u);
    float speed = 0;
    // The speed comes after the room list, so its place depends on the number of rooms: 172 plus 4
    // bytes for each. With two rooms that is offset 180.
    EXPECT_TRUE(r.F32(gen + 172 + 4 * 2, &speed));
    EXPECT_EQ(speed, 30.0f);

    const uint32_t optn = Chunk(r, "OPTN").offset;
    // Negative as a signed number means that the top bit is set, which marks the new options
    // layout.
    EXPECT_LT(int32_t(U32(r, optn)), 0);
    EXPECT_EQ(U32(r, optn + 4), 2u);
    // The description only turns errors-fatal on. The cursor and alt-enter bits are there because
    // they default to on.
    EXPECT_EQ(U32(r, optn + 8), uint32_t(optflag::kErrorsFatal | optflag::kShowCursor | optflag::kAltEnter));
    EXPECT_EQ(U32(r, optn + 20), 0xFFFFFFu);
    // The constant count is at 60 and the pairs start at 64, with the name's offset before the
    // value's. The second pair therefore begins at 72.
    ASSERT_EQ(U32(r, optn + 60), 2u);
    ExpectPooled(r, U32(r, optn + 64), "@@DrawColour");
    ExpectPooled(r, U32(r, optn + 68), "0xFF0000");
    ExpectPooled(r, U32(r, optn + 72), "VersionMajor");
}

TEST(PackWriter, CodeEntriesPointAtTheirBytecode) {
    const std::vector<uint8_t> bytes = Pack(kFixture);
    PackageReader r(bytes);
    const ChunkInfo code = Chunk(r, "CODE");
    ASSERT_EQ(U32(r, code.offset), 3u);
    const char* names[] = {"zv_Script_a", "zv_Script_b", "zv_Script_a_inner"};
    // Values are gathered for all three entries first, because the checks after the loop compare
    // the shared entry with the one it lies in.
    uint32_t blob[3], length[3], start[3];
    for (int i = 0; i < 3; ++i) {
        // The chunk lists the entries' offsets after its count. An entry record is 20 bytes: name,
        // byte length, argument and local counts, the distance to the bytecode and the start
        // position inside it.
        const uint32_t e = U32(r, code.offset + 4 + 4 * i);
        ASSERT_TRUE(e >= code.offset && e + 20 <= code.offset + code.length) << "entry " << i;
        ExpectPooled(r, U32(r, e), names[i]);
        length[i] = U32(r, e + 4);
        // The distance is signed and counts from its own word at e + 12, not from the start of the
        // record. Without the signed cast, bytecode that lies before its record would come out
        // wrong.
        blob[i] = uint32_t(e + 12 + int32_t(U32(r, e + 12)));
        start[i] = U32(r, e + 16);
        EXPECT_TRUE(blob[i] >= code.offset && blob[i] + length[i] <= code.offset + code.length) << "bytecode " << i;
    }
    EXPECT_EQ(U32(r, U32(r, code.offset + 4) + 8), 1u << 16 | 1);  // args 1, locals 1 (i)
    EXPECT_EQ(start[0], 0u);
    EXPECT_EQ(blob[2], blob[0]);  // the inner function runs inside a's bytecode
    EXPECT_EQ(length[2], length[0]);
    EXPECT_EQ(start[2], 4u * 14);  // after 14 words: the label "inner"
    // Confirms that the start position falls on an instruction: the label stands before "pushi.e
    // 0", so its opcode must be found there.
    EXPECT_EQ(word::Opcode(U32(r, blob[0] + start[2])), uint8_t(Op::PUSHI));
    EXPECT_EQ(U32(r, U32(r, code.offset + 12) + 8), 2u << 16 | 1);  // args 2, and a's locals: its code's

    const uint32_t scpt = Chunk(r, "SCPT").offset;
    ASSERT_EQ(U32(r, scpt), 3u);
    EXPECT_EQ(U32(r, scpt + 8), 0u);  // "none"
    // The empty slot keeps its place in the list, so script b is the third. The description gives
    // its code by number and not by name, and 1 is stored as written.
    const uint32_t b = U32(r, scpt + 12);
    ExpectPooled(r, U32(r, b), "b");
    EXPECT_EQ(U32(r, b + 4), 1u);
    const uint32_t glob = Chunk(r, "GLOB").offset;
    EXPECT_EQ(U32(r, glob), 1u);
    // The init list stores code entry numbers. zv_Script_b is the second entry, hence 1.
    EXPECT_EQ(U32(r, glob + 4), 1u);
}

TEST(PackWriter, ReferenceChainsVisitEveryUseAndKeepFlagBits) {
    const std::vector<uint8_t> bytes = Pack(kFixture);
    PackageReader r(bytes);
    const ChunkInfo code = Chunk(r, "CODE");

    // VARI, new layout: counts, then 20-byte records.
    const ChunkInfo vari = Chunk(r, "VARI");
    EXPECT_EQ(U32(r, vari.offset), 1u);      // globals: score
    EXPECT_EQ(U32(r, vari.offset + 4), 1u);  // instances: hp
    EXPECT_EQ(U32(r, vari.offset + 8), 2u);  // most locals of one entry: j, i in b
    // Records come in order of declaration or first use. The declared built-in is first, then
    // score and hp from the first entry, then the locals. A local belongs to its entry: i is
    // number 0 in the first entry, while in the second j comes first and i is number 1, so there
    // are two records named i.
    struct Var {
        const char* name;
        int32_t kind, id;
        uint32_t refs;
        std::vector<uint32_t> flags;  // top bits of each reference word, in chain order
    } expected[] = {
        {"room", -6, -6, 1, {0xA0000000}},
        {"score", -5, 0, 2, {0xA0000000, 0xA0000000}},
        {"hp", -1, 0, 2, {0xA0000000, 0x20000000}},
        {"i", -7, 0, 1, {0xA0000000}},
        {"j", -7, 0, 1, {0xA0000000}},
        {"i", -7, 1, 1, {0xA0000000}},
    };
    // A 12-byte head of three counts and six records of 20 bytes make 132 bytes, so nothing may
    // follow the last record.
    ASSERT_EQ(vari.length, 12 + 20 * std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        const uint32_t rec = vari.offset + 12 + 20 * uint32_t(k);
        SCOPED_TRACE(expected[k].name);
        ExpectPooled(r, U32(r, rec), expected[k].name);
        EXPECT_EQ(int32_t(U32(r, rec + 4)), expected[k].kind);
        EXPECT_EQ(int32_t(U32(r, rec + 8)), expected[k].id);
        ASSERT_EQ(U32(r, rec + 12), expected[k].refs);
        // A variable's reference word holds flags at the top and the distance below them. The
        // chain has to be walked with the narrower distance width, or the flags would be taken for
        // part of the distance.
        const auto sites = WalkChain(r, U32(r, rec + 16), expected[k].refs, chain::kNewVariableDistanceBits);
        for (size_t s = 0; s < sites.size(); ++s) {
            ASSERT_TRUE(sites[s] >= code.offset && sites[s] + 8 <= code.offset + code.length);
            const uint8_t op = word::Opcode(U32(r, sites[s]));
            EXPECT_TRUE(op == uint8_t(Op::PUSH) || op == uint8_t(Op::PUSHLOC) || op == uint8_t(Op::PUSHGLB) ||
                        op == uint8_t(Op::POP));
            // Linking overwrites the low bits of the word and must leave the flags alone. The
            // second use of hp is the array form self.hp[], so it carries 0x20000000 where the
            // plain uses carry 0xA0000000.
            EXPECT_EQ(U32(r, sites[s] + 4) & varref::kFlagsMask, expected[k].flags[s]);
        }
    }

    // FUNC, new layout: count, records, then the code-locals table.
    const ChunkInfo func = Chunk(r, "FUNC");
    ASSERT_EQ(U32(r, func.offset), 3u);
    // The declared function comes first although nothing calls it. show_debug_message is called
    // once in each of the first two entries, which makes 2 uses in one chain that crosses from one
    // entry's bytecode to the other's.
    const std::pair<const char*, uint32_t> funcs[] = {{"unused_function", 0}, {"show_debug_message", 2}, {"other_function", 1}};
    for (size_t k = 0; k < 3; ++k) {
        const uint32_t rec = func.offset + 4 + 12 * uint32_t(k);
        ExpectPooled(r, U32(r, rec), funcs[k].first);
        ASSERT_EQ(U32(r, rec + 4), funcs[k].second);
        if (funcs[k].second == 0) {
            // With no use there is no site to point at, so the start of the chain is 0.
            EXPECT_EQ(U32(r, rec + 8), 0u);
        }
        // A function reference has no flag bits, so the distance takes the whole 32-bit word.
        for (uint32_t site : WalkChain(r, U32(r, rec + 8), funcs[k].second, 32))
            EXPECT_EQ(word::Opcode(U32(r, site)), uint8_t(Op::CALL));
    }
    // The locals table follows the function records: 4 bytes of count and 3 records of 12 bytes.
    uint32_t at = func.offset + 4 + 36;
    ASSERT_EQ(U32(r, at), 3u);  // entries a and b use locals, and inner runs a's code
    const std::vector<std::pair<const char*, std::vector<const char*>>> locals = {
        {"zv_Script_a", {"i"}}, {"zv_Script_b", {"j", "i"}}, {"zv_Script_a_inner", {"i"}}};
    at += 4;
    // An entry in the table is a local count and a name, then 8 bytes for each local: its number
    // and its name. The records vary in length, so the position has to be carried along instead of
    // being computed from an index.
    for (const auto& [entry, names] : locals) {
        ASSERT_EQ(U32(r, at), names.size());
        ExpectPooled(r, U32(r, at + 4), entry);
        at += 8;
        for (size_t n = 0; n < names.size(); ++n, at += 8) {
            EXPECT_EQ(U32(r, at), n);
            ExpectPooled(r, U32(r, at + 4), names[n]);
        }
    }
    // The walk must end exactly at the end of the chunk. A table with one record too many or too
    // few would fail here.
    EXPECT_EQ(at, func.offset + func.length);
}

TEST(PackWriter, OldLayoutsInlineBytecodeAndChainTwentyNineBitDistances) {
    // The same name and the same function are used twice in alternation, so the variable chain and
    // the function chain interleave and each has to skip over the other's sites.
    const std::vector<uint8_t> bytes = Pack(R"(
GEN8
    version 14
end
STRG
end
VARI
end
FUNC
end
CODE
    entry a
        push.v self.x
        call.i f 0
        pop.v.v self.x
        call.i f 0
    end
end
)");
    PackageReader r(bytes);
    const uint32_t entry = U32(r, Chunk(r, "CODE").offset + 4);
    // Four instructions with one operand word each: 4 * 8 = 32 bytes.
    EXPECT_EQ(U32(r, entry + 4), 32u);
    EXPECT_EQ(U32(r, entry + 8), 0xC0050000u | 0xFFFF);  // bytecode inline; push keeps its opcode
    EXPECT_EQ(U32(r, entry + 16), 0xDA020000u);           // call: old opcode 0xDA
    const ChunkInfo vari = Chunk(r, "VARI");
    // In this layout the record is just name, use count and first site, 12 bytes, and it starts at
    // the beginning of the chunk.
    ASSERT_EQ(vari.length, 12u);  // one record, no counts
    ExpectPooled(r, U32(r, vari.offset), "x");
    ASSERT_EQ(U32(r, vari.offset + 4), 2u);
    // The bytecode starts at entry + 8, so the push is there, the first call at +16, the pop at
    // +24 and the second call at +32.
    EXPECT_EQ(WalkChain(r, U32(r, vari.offset + 8), 2, chain::kOldVariableDistanceBits),
              (std::vector<uint32_t>{entry + 8, entry + 24}));
    const ChunkInfo func = Chunk(r, "FUNC");
    ASSERT_EQ(func.length, 12u);  // no count, no locals table
    EXPECT_EQ(WalkChain(r, U32(r, func.offset + 8), 2, 32), (std::vector<uint32_t>{entry + 16, entry + 32}));
}

TEST(PackWriter, HeaderRoomOrderMovesWithTheFormatVersion) {
    // Header fields were added over the versions, which moves the room count along. The two rows
    // for version 14 differ only in the major number: the speed field is written for major 2 and
    // not for major 1.
    struct Case {
        int version;
        uint32_t major;
        uint32_t countAt;
        bool speed;
    } cases[] = {
        {7, 1, 36, false},  {8, 1, 100, false},  {9, 1, 100, false},  {10, 1, 104, false}, {11, 1, 112, false},
        {12, 1, 120, false}, {13, 2, 124, false}, {14, 1, 128, false}, {14, 2, 128, true},  {16, 2, 128, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " major " + std::to_string(c.major));
        const std::string text = "GENL\n version " + std::to_string(c.version) + "\n major " + std::to_string(c.major) +
                                 "\n rooms 5 6 9\n speed 50\nend\nSTRG\nend\n";
        const std::vector<uint8_t> bytes = Pack(text);
        PackageReader r(bytes);
        const ChunkInfo gen = Chunk(r, "GENL");
        EXPECT_EQ(U32(r, gen.offset + c.countAt), 3u);
        // The count word is followed by the three rooms at +4, +8 and +12, so this is the last of
        // them.
        EXPECT_EQ(U32(r, gen.offset + c.countAt + 12), 9u);
        int version = 0;
        std::vector<uint32_t> order;
        std::string error;
        ASSERT_TRUE(r.RoomOrder("GENL", &version, &order, &error)) << error;
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(order, (std::vector<uint32_t>{5, 6, 9}));
        // Count word plus three room numbers: 4 + 12 = 16 bytes.
        const uint32_t roomEnd = c.countAt + 16;
        // With a speed the header goes on for 44 bytes after the rooms, the last four being the
        // speed itself. For version 16 the rooms end at 144 and the speed is at 184, so the length
        // is 188. Without a speed the shortest header here is 36 + 16 = 52 bytes.
        EXPECT_EQ(gen.length, c.speed ? roomEnd + 44 : std::max<uint32_t>(roomEnd, 48));
        if (c.speed) {
            float speed = 0;
            r.F32(gen.offset + 172 + 12, &speed);
            EXPECT_EQ(speed, 50.0f);
        }
    }
}

TEST(PackWriter, OldOptionsLayoutPutsTheConstantCountAfterTheVersionWord) {
    for (int version : {4, 5, 14}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = Pack("GEN8\n version " + std::to_string(version) +
                                                "\nend\nOPTN\n freeze-inactive on\n missing-marker on\n"
                                                " window-colour 0x123456\n constant K 5\nend\nSTRG\nend\n");
        PackageReader r(bytes);
        const ChunkInfo optn = Chunk(r, "OPTN");
        // Versions from 5 on have one more word ahead of the count, so the constants move by 4
        // bytes.
        const uint32_t countAt = version < 5 ? 136 : 140;
        EXPECT_EQ(U32(r, optn.offset), 0u);
        // Not asked for in the description: the cursor is shown unless the text turns it off, in
        // this layout as in the new one.
        EXPECT_EQ(U32(r, optn.offset + 16), 1u);  // show cursor
        EXPECT_EQ(U32(r, optn.offset + 32), 0x123456u);
        EXPECT_EQ(U32(r, optn.offset + 88), 1u);
        EXPECT_EQ(U32(r, optn.offset + 132), 1u);
        EXPECT_EQ(U32(r, optn.offset + countAt), 1u);
        ExpectPooled(r, U32(r, optn.offset + countAt + 4), "K");
        // After the count word there is a single 8-byte pair and nothing else, hence 12 bytes.
        EXPECT_EQ(optn.length, countAt + 12);
    }
}

TEST(PackWriter, TexturePagesAndTexturesPointAtTheirRecords) {
    for (const char* layout : {"v1", "v2"}) {
        SCOPED_TRACE(layout);
        // The second texture layout has an extra word in the record, which pushes the image offset
        // from +4 to +8. The 77 in the description fills that word.
        const bool v2 = std::string(layout) == "v2";
        const std::vector<uint8_t> bytes = Pack(std::string(R"(
TPAG
    page 1 2 3 4 5 6 7 8 9 10 0
    page frame0 0 0 16 16 0 0 16 16 16 16 -1
end
TXTR )") + layout + R"(
    texture 1 77
    hex 89504e47 0d0a
end
RAW SPRT
    offset frame0
end
)");
        PackageReader r(bytes);
        const ChunkInfo tpag = Chunk(r, "TPAG");
        ASSERT_EQ(U32(r, tpag.offset), 2u);
        const uint32_t first = U32(r, tpag.offset + 4), second = U32(r, tpag.offset + 8);
        uint16_t field = 0;
        // A page record is eleven 16-bit fields, 22 bytes. The tenth field is at 18 and the last,
        // the texture index, at 20.
        EXPECT_TRUE(r.U16(first + 18, &field));
        EXPECT_EQ(field, 10);
        EXPECT_TRUE(r.U16(second + 20, &field));  // texture index
        // The description gives -1 for the texture, which becomes 0xFFFF in a 16-bit field.
        EXPECT_EQ(field, 0xFFFF);
        EXPECT_EQ(second, first + 22);
        // The page's label can be used from a raw chunk in another block, and it resolves to the
        // file offset of the page's record.
        EXPECT_EQ(U32(r, Chunk(r, "SPRT").offset), second);

        const ChunkInfo txtr = Chunk(r, "TXTR");
        const uint32_t record = U32(r, txtr.offset + 4);
        EXPECT_EQ(U32(r, record), 1u);
        if (v2) {
            EXPECT_EQ(U32(r, record + 4), 77u);
        }
        const uint32_t image = U32(r, record + (v2 ? 8 : 4));
        ASSERT_TRUE(image >= txtr.offset && image + 6 <= txtr.offset + txtr.length);
        // The image bytes 89 50 4E 47 are read as one little-endian word, which turns them round.
        EXPECT_EQ(U32(r, image), 0x474E5089u);
    }
}

// --- Assembler ---------------------------------------------------------------------------------

TEST(Assembler, InstructionsEncodeToTheirWords) {
    // The top byte of a word is the opcode, the byte below it the types and the low half a small
    // operand. With two types the first is in the low nibble: add.i.v has i = 2 and v = 5, giving
    // 0x52. Branches count words from the branch itself, so "bf done" over a one-word push stores
    // 2, and -1 is cut to 23 bits as 0x7FFFFF.
    struct Case {
        const char* text;
        std::vector<uint32_t> words;
    } cases[] = {
        {"push.i 5", {0xC0020000, 5}},
        {"push.i -1", {0xC0020000, 0xFFFFFFFF}},
        {"pushi.e -1", {0x840FFFFF}},
        {"push.e 7", {0xC00F0007}},
        {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
        {"push.f 0.5", {0xC0010000, 0x3F000000}},
        {"push.l -2", {0xC0030000, 0xFFFFFFFE, 0xFFFFFFFF}},
        {"push.b true", {0xC0040000, 1}},
        {"push.s \"a\"\npush.s \"b\"\npush.s \"a\"", {0xC0060000, 0, 0xC0060000, 1, 0xC0060000, 0}},
        {"push.ds 3", {0xC0070000, 3}},
        {"push.v self.100005", {0xC005FFFF, 0xA00186A5}},
        {"push.v stack.100005[]", {0xC0050000, 0x000186A5}},
        {"push.v +5.100000", {0xC0050005, 0xE00186A0}},
        {"push.v 3.x noconfig", {0xC0050003, 0xB0000000}},
        {"push.v member.x", {0xC005FFF7, 0xA0000000}},
        {"pushloc.v 100002", {0xC105FFF9, 0xA00186A2}},
        {"pushglb.v 100001", {0xC205FFFB, 0xA00186A1}},
        {"pushbltn.v 12", {0xC305FFFA, 0xA000000C}},
        {"pushv.v other", {0x8005FFFE}},
        {"pop.v.i global.100000", {0x4525FFFB, 0xA00186A0}},
        {"pop.i.v self.100000[]", {0x4552FFFF, 0x200186A0}},
        {"pop.v.9 self.x", {0x4595FFFF, 0xA0000000}},
        {"pop.e.v 3", {0x455F0003}},
        {"popv.v.v local", {0x0555FFF9}},
        {"popz.v", {0x9E050000}},
        {"dup.i 1", {0x86020001}},
        {"dup.v deep 2", {0x86058002}},
        {"dup.v swap 1 2", {0x86050112}},
        {"conv.i.v", {0x07520000}},
        {"conv.v.b 0x100", {0x07450100}},
        {"mul.d.d", {0x08000000}},
        {"div.i.d", {0x09020000}},
        {"rem.i.i", {0x0A220000}},
        {"mod.l.l", {0x0B330000}},
        {"add.i.v", {0x0C520000}},
        {"sub.v.d", {0x0D050000}},
        {"and.b.b", {0x0E440000}},
        {"or.i.i", {0x0F220000}},
        {"xor.l.i", {0x10230000}},
        {"neg.d", {0x11000000}},
        {"not.b", {0x12040000}},
        {"shl.i.i", {0x13220000}},
        {"shr.l.i", {0x14230000}},
        {"set.v.v eq", {0x15550300}},
        {"set.i.d gt", {0x15020600}},
        {"set.v.v sne", {0x15550F00}},
        {"set.s.s 11", {0x15660B00}},
        {"call.i 100003 2", {0xD9020002, 100003}},
        {"call.i f 1", {0xD9020001, 0}},
        {"call.v 1", {0x99050001}},
        {"ret.v", {0x9C050000}},
        {"ret.e", {0x9C0F0000}},
        {"exit.i", {0x9D020000}},
        {"b -1", {0xB67FFFFF}},
        {"top: bt top", {0xB7000000}},
        {"bf done\npush.e 1\ndone:", {0xB8000002, 0xC00F0001}},
        {"body: pushenv object body\npopenv body", {0xBA800000, 0xBB7FFFFF}},
        {"popenv leave", {0xBBF00000}},
        {"break.e chkindex", {0xFF0FFFFF}},
        {"break.i 0 77", {0xFF020000, 77}},
        {".word 0xDEADBEEF -1", {0xDEADBEEF, 0xFFFFFFFF}},
        {"a: b: ; two labels on one line\n# a comment line\npush.e 2 ; trailing", {0xC00F0002}},
    };
    // Strings are numbered by first use and shared, which is why a, b, a push 0, 1, 0. A variable
    // given as a number goes into the low bits under the flags: 100005 is 0x186A5, so the word is
    // 0xA00186A5. A name stays 0 there, because only a package can link it.
    for (const Case& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(Assembler, OldFormatWordsBecomeTheNewOnesAfterTheLoadersRenumbering) {
    // The loader's rewrite of old opcodes, written out independently of the assembler.
    auto relink = [](uint32_t w) {
        // Indexed by the low five bits of the old opcode, while the top three bits are carried
        // over unchanged. The old call byte 0xDA has index 0x1A, which maps to 0x19, and with its
        // top bits back it is 0xD9.
        static const uint8_t map[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                        0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                        0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
        const uint8_t b = uint8_t(w >> 24);
        const uint8_t n = map[b & 0x1F] | (b & 0xE0);
        w = (w & 0x00FFFFFF) | uint32_t(n) << 24;
        // The old format had one opcode for each comparison, 0x11 to 0x16, and the new one has a
        // single opcode with the kind in the second byte. An old 0x13 becomes 0x15 with kind 3,
        // the same word that "set.v.v eq" gives in the new format.
        if (n == 0x15) w = (w & 0xFFFF00FF) | uint32_t(uint8_t(b - 0x10)) << 8;
        return w;
    };
    // Variables and functions are given as plain numbers, so the words are complete without a
    // package to link names.
    const char* program = R"(
        top:
        push.v self.100000
        push.d 2.5
        set.v.d lt
        bf out
        push.i 3
        conv.i.v
        call.i 7 1
        popv.v.v self
        pop.v.v global.100001
        dup.v 0
        add.v.v
        set.v.v ge
        bt top
        pushenv 2
        popenv -1
        b top
        out:
        ret.v
        exit.i
        break.e breakpoint
    )";
    AssembleOptions opt;
    AssembledCode fresh, old;
    AsmError err;
    ASSERT_TRUE(Assemble(program, opt, &fresh, &err)) << err.message;
    // Everything but this switch is the same for both runs, so differences between the two results
    // come from the format alone.
    opt.oldFormat = true;
    ASSERT_TRUE(Assemble(program, opt, &old, &err)) << err.message;
    // Renumbering does not change an instruction's size, and the loop below depends on that when
    // it uses one index for both lists.
    ASSERT_EQ(fresh.bytes.size(), old.bytes.size());
    const std::vector<uint32_t> want = fresh.Words(), got = old.Words();
    // Only instruction words are rewritten: walk them as the loader does.
    for (size_t i = 0; i < got.size();) {
        EXPECT_EQ(relink(got[i]), want[i]) << "word " << i;
        const uint8_t op = uint8_t(got[i] >> 24);
        // Bit 0x40 of the opcode says that operand words follow, and the type tells how many. A
        // push.d has 8 operand bytes, so the step is 1 + 2 = 3 words. Without this step the halves
        // of the number 2.5 would be renumbered as if they were instructions.
        i += 1 + ((op & 0x40) ? LoaderOperandSize(word::Type1(got[i])) / 4 : 0);
    }
}

TEST(Assembler, ErrorsNameTheLine) {
    // The line in a row counts from 1 within the snippet. The last rows use the old format, which
    // refuses instructions and comparison kinds that it has no code for.
    struct Case {
        const char* text;
        bool oldFormat;
        int line;
        const char* message;
    } cases[] = {
        {"foo.i", false, 1, "unknown instruction 'foo.i'"},
        {"push.i", false, 1, "takes 1 operand"},
        {"add.i", false, 1, "type suffix"},
        {"push.q 1", false, 1, "unknown type suffix '.q'"},
        {"push.e 1\nb nowhere", false, 2, "undefined label 'nowhere'"},
        {"x:\nx:", false, 2, "label 'x' is defined twice"},
        {"push.i 5000000000", false, 1, "out of range"},
        {"pushi.e 70000", false, 1, "out of range"},
        {"push.s \"abc", false, 1, "unterminated string"},
        {"push.v self", false, 1, "TARGET.NAME"},
        {"push.v nobody.x", false, 1, "unknown instance target 'nobody'"},
        {"set.v.v zz", false, 1, "comparison kind"},
        {"call.i 9x 1", false, 1, "not a function name"},
        {"pop.d.v self.x", false, 1, "pop takes .i, .v or .e"},
        {".frob 1", false, 1, "unknown directive"},
        {"popz.v", true, 1, "does not exist in the old bytecode format"},
        {"pushglb.v x", true, 1, "does not exist in the old bytecode format"},
        {"set.v.v seq", true, 1, "only the comparison kinds"},
        {"push.ds 1", true, 1, "stepped over differently"},
    };
    for (const Case& c : cases) {
        AssembleOptions opt;
        opt.oldFormat = c.oldFormat;
        // Lets the assembler report lines of a larger text that the snippet is part of. With a
        // first line of 10, an error on the snippet's second line is reported as 11, hence the + 9
        // below.
        opt.firstLine = 10;
        AssembledCode code;
        AsmError err;
        EXPECT_FALSE(Assemble(c.text, opt, &code, &err)) << c.text;
        EXPECT_EQ(err.line, c.line + 9) << c.text;
        EXPECT_NE(err.message.find(c.message), std::string::npos) << c.text << " -> " << err.message;
    }
}

// --- Direct3D bytecode assembly ----------------------------------------------------------------

TEST(DxbcAssembly, AnImmediateWithBlanksIsTheSameOperandAndAnErrorNamesItsLine) {
    using Lines = std::vector<std::vector<std::string>>;
    const auto assemble = [](const Lines& lines, std::string* error = nullptr, size_t* at = nullptr) {
        return packwriter::Dxbc_Assemble(lines, error, at);
    };
    // Lines arrive already split at blanks, so "l(1, 0, 0, 1.5)" comes in as four pieces that the
    // assembler has to join again. These opening lines are common to both spellings.
    const Lines head = {{"ps_4_0"}, {"osgn", "SV_Target", "0", "0", "15"}, {"dcl_output", "o0.xyzw"}};
    Lines tight = head, spaced = head;
    tight.push_back({"mov", "o0.xyzw", "l(1,0,0,1.5)"});
    spaced.push_back({"mov", "o0.xyzw", "l(1,", "0,", "0,", "1.5)"});
    // Two failures would both give an empty result and compare as equal, so success has to be
    // established first.
    EXPECT_FALSE(assemble(tight).empty());
    EXPECT_EQ(assemble(spaced), assemble(tight));

    // Here the line is an index that starts at 0, unlike the description errors, which count from
    // 1.
    const struct {
        Lines lines;
        size_t line;
        const char* error;
    } cases[] = {
        {{{"ps_4_0"}, {"mov", "o0.xyzw", "l(1,", "0)"}, {"ret"}}, 1, "an immediate takes 1 or 4 values"},
        {{{"ps_4_0"}, {"ret"}, {"mov", "o0.xyzw", "l(1,", "0,"}}, 2, "unclosed immediate 'l(1, 0,'"},
        {{{"ps_4_0"}, {"isgn", "A", "0", "0", "xyz"}}, 1, "'xyz' is not a mask number"},
        {{{"ps_4_0"}, {"dcl_temps", "two"}}, 1, "'two' is not a number"},
        {{{"ps_4_0"}, {"dcl_output", "o0.7"}}, 1, "unknown component '7' in 'o0.7'"},
    };
    for (const auto& c : cases) {
        std::string error;
        // An impossible index, so that an assembler which never sets it is noticed.
        size_t at = 99;
        EXPECT_TRUE(assemble(c.lines, &error, &at).empty()) << c.error;
        EXPECT_EQ(at, c.line) << c.error;
        // rfind with a start of 0 can only match at the beginning, so this is a check of the
        // message's prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// --- Text format -------------------------------------------------------------------------------

TEST(PackageText, ErrorsNameTheLineOfTheDescription) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"GEN9\nend\n", "line 1: unknown block 'GEN9'"},
        {"STRG\n", "line 1: block STRG has no 'end'"},
        {"GEN8\n  colour 3\nend\n", "line 2: unknown header key 'colour'"},
        {"STRG\nend\nCODE\n entry a\n  push.i 1\n  jump x\n end\nend\n", "line 6: unknown instruction 'jump'"},
        {"STRG\nend\nVARI\nend\nCODE\n entry a\n  call.i f 0\n end\nend\n", "line 7: code calls functions by name but there is no FUNC block"},
        {"STRG\nend\nFUNC\nend\nCODE\n entry a\n  push.v self.x\n end\nend\n", "line 7: code refers to variables by name but there is no VARI block"},
        {"GEN8\nend\n", "strings are used (\"Default\") but the package has no STRG chunk"},
        {"STRG\nend\nSCPT\n script s missing\nend\n", "line 4: no code entry called 'missing'"},
        {"RAW ABC\nend\n", "line 1: a chunk tag has four characters, got 'ABC'"},
        {"RAW ABCD\n offset nowhere\nend\n", "line 2: label 'nowhere' is never placed"},
        {"STRG\nend\nSTRG\nend\n", "line 3: a second STRG block"},
        {"\xEF\xBB\xBF; a byte-order mark and a comment only\n", "nothing to pack: no GEN8 header"},
        {"CODE old\n entry a\n  push.e 1\n end\n entry b shares a at x\nend\n", "line 5: code entries share bytecode only in the new layout"},
        {"CODE\n entry a\n  push.e 1\n end\n entry b shares a at x\nend\n", "line 5: entry a has no label 'x'"},
        {"STRG\nend\nCODE\n entry a\n  .line 3\n end\nend\nDEBUG\n source a\n  one line\n end\nend\n", "line 5: .line 3 is beyond the source of a"},
        {"AUDO\n file /no/such/sound.ogg\nend\n", "line 2: cannot read the file '/no/such/sound.ogg'"},
        {"beside ../up.ogg /dev/null\n", "line 1: 'beside' takes a plain file name, got '../up.ogg'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(Pack_FromText(c.text, &error).empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(PackageText, MistakesThatStillPackAreWarningsApartFromErrors) {
    // Tests build such packages on purpose: the package is made, the error stays empty. Without
    // runner facts (corvane-pack sets them) names and code are not asked about.
    const std::string text =
        "STRG\nend\nSCPT\n script s a\nend\nFUNC\nend\nCODE\n entry a\n  exit.i\n end\n"
        " entry a\n  call.i s 0\n  call.i show_debug_message 0\n  call.i test_only_builtin 0\n  popz.v\n  exit.i\n "
        "end\nend\n";
    std::string error;
    std::vector<std::string> warnings;
    // Passing the list of warnings is what keeps them apart: the text packs, the error stays empty
    // and only the repeated entry is listed. The call to a function that nothing defines brings no
    // warning here.
    EXPECT_FALSE(Pack_FromText(text, &error, &warnings).empty());
    EXPECT_EQ(error, "");
    EXPECT_EQ(warnings, (std::vector<std::string>{"line 12: code entry 'a' is defined twice (first at line 9)"}));
}

TEST(PackageText, RawChunksAndFormLengthOverride) {
    const std::vector<uint8_t> bytes = Pack(R"(
form-length 7
STRG
end
RAW XXXX
    u32 1 -1
    u16 0x0203
    u8 4
    align 4
    label here
    text "ab"
    ascii "c"
    str "pooled"
    offset here
    hex 0a0B 0c
end
)");
    PackageReader r(bytes);
    std::vector<ChunkInfo> chunks;
    // Walk checks the outer length, so it refuses this file. The rest of the test therefore works
    // with absolute offsets worked out by hand.
    EXPECT_FALSE(r.Walk(&chunks, nullptr));  // the FORM length no longer matches
    EXPECT_EQ(U32(r, 4), 7u);
    // STRG: count 1, one offset, record {2 bytes... "pooled"}: 8 + 4 + 7 -> 20 bytes padded.
    const uint32_t body = 8 + 8 + 20 + 8;
    // The two words are followed by 0x0203 as 3, 2, then the 4 and one zero from "align 4". "text"
    // ends its string with a NUL and "ascii" does not. That makes 16 bytes, so the pooled
    // reference is at 16, the label's offset at 20 and the hex bytes at 24.
    const std::vector<uint8_t> expectHead = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 2, 4, 0, 'a', 'b', 0, 'c'};
    EXPECT_TRUE(std::equal(expectHead.begin(), expectHead.end(), bytes.begin() + body));
    EXPECT_EQ(U32(r, body + 16 + 4), body + 12);  // offset of the label "here"
    std::string pooled;
    EXPECT_TRUE(r.CString(U32(r, body + 16), &pooled));
    EXPECT_EQ(pooled, "pooled");
    EXPECT_EQ(bytes[body + 24], 0x0A);
    // The content ends after the three hex bytes at 24 + 3, and the last chunk gets no padding.
    EXPECT_EQ(bytes.size(), body + 27);
}

TEST(PackageText, DebugSymbolFileIndexesLineTablesSourcesAndInstances) {
    const char* text = R"(
STRG
end
CODE
    entry first
        .line 1
        push.e 1
        .line 2
        popz.i
        .pos 5
        exit.i
    end
    entry second
        exit.i
    end
end
DEBUG
    inst inst_one inst_two
    source first
        a = 1;
        #line other 10
        b = 2;
    end
end
)";
    std::vector<uint8_t> debug;
    std::string error;
    // The debug file is built from the same text as the package but is a separate result, with its
    // own outer header and chunks.
    ASSERT_TRUE(Pack_DebugFromText(text, &debug, &error)) << error;
    PackageReader r(debug);
    std::vector<ChunkInfo> chunks;
    ASSERT_TRUE(r.Walk(&chunks, &error)) << error;
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].tag + chunks[1].tag + chunks[2].tag, "DBGISCPTINST");

    const uint32_t dbgi = chunks[0].offset;
    ASSERT_EQ(U32(r, dbgi), 2u);
    const uint32_t table = U32(r, dbgi + 4);
    const std::vector<uint32_t> pairs = {6, 0, 0, 4, 7, 8, 5};  // n words, then {offset, position}
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(U32(r, table + 4 * i), pairs[i]) << i;
    EXPECT_EQ(U32(r, U32(r, dbgi + 8)), 0u);  // the second entry has no lines

    const uint32_t scpt = chunks[1].offset;
    std::string source;
    ASSERT_TRUE(r.CString(U32(r, U32(r, scpt + 4)), &source));
    // The description's indentation is taken off and the last line gets no newline. A source line
    // starting with # is kept as text here and is not treated as a comment.
    EXPECT_EQ(source, "a = 1;\n#line other 10\nb = 2;");
    ASSERT_TRUE(r.CString(U32(r, U32(r, scpt + 8)), &source));
    // An entry without a source still has its slot, so that sources and code entries keep the same
    // numbering.
    EXPECT_EQ(source, "");

    const uint32_t inst = chunks[2].offset;
    ASSERT_EQ(U32(r, inst), 2u);
    std::string name;
    ASSERT_TRUE(r.CString(U32(r, inst + 8), &name));
    EXPECT_EQ(name, "inst_two");

    // A file with only the source chunk, and a package text without DEBUG.
    const std::string onlySource = std::string(text).replace(std::string(text).find("    inst"), 0, "    chunks SCPT\n");
    ASSERT_TRUE(Pack_DebugFromText(onlySource, &debug, &error)) << error;
    PackageReader only(debug);
    ASSERT_TRUE(only.Walk(&chunks, &error));
    // The list held three chunks from the walk above, so this also shows that Walk replaces its
    // contents rather than adding to them.
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].tag, "SCPT");
    EXPECT_FALSE(Pack_DebugFromText("STRG\nend\n", &debug, &error));
}

// --- Checks for the runner's sake ---------------------------------------------------------------

// A correct package: every index in range, a box inside each frame, every count as its built-in
// takes it, a with-block on an object index. Its texture block is given apart.
const char* const kCorrectGame =
    "GEN8\n"
    "    name \"Correct\"\n"
    "    rooms rMain\n"
    "end\n"
    "STRG\n"
    "end\n"
    "VARI\n"
    "end\n"
    "SCPT\n"
    "    script scr_twice\n"
    "end\n"
    "FUNC\n"
    "end\n"
    "CODE\n"
    "    entry scr_twice args 1\n"
    "        pushbltn.v argument0\n"
    "        pushbltn.v argument0\n"
    "        add.v.v\n"
    "        ret.v\n"
    "    end\n"
    "end\n"
    "TPAG\n"
    "    page ball 0 0 32 32 0 0 32 32 32 32 0\n"
    "end\n"
    "SPRT\n"
    "    sprite sprBall size 32 32 origin 16 16 bbox 2 2 29 29 pages ball\n"
    "    sprite sprWall size 16 16 bbox 0 0 15 15 frames 1\n"
    "end\n"
    "BGND\n"
    "    background bgSky size 64 64\n"
    "end\n";
// The collision event holds the with-block: it pushes 0, the index of oWall, and pushenv branches
// to the popenv, which branches back to the label after the pushenv. This text is separate from
// the first part so that a test can put its texture block between the two.
const char* const kCorrectWorld =
    "OBJT\n"
    "    object oWall sprite 1 solid on\n"
    "    end\n"
    "    object oBall sprite 0 mask 1 parent oWall\n"
    "        event create\n"
    "            pushi.e 2\n"
    "            conv.i.v\n"
    "            call.i scr_twice 1\n"
    "            call.i string 1\n"
    "            call.i show_debug_message 1\n"
    "            popz.v\n"
    "            exit.i\n"
    "        end\n"
    "        event collision oWall\n"
    "            pushi.e 0\n"
    "            pushenv done\n"
    "        body:\n"
    "            call.i game_end 0\n"
    "            popz.v\n"
    "        done:\n"
    "            popenv body\n"
    "            exit.i\n"
    "        end\n"
    "    end\n"
    "end\n"
    "ROOM\n"
    "    room rMain caption \"Correct\" speed 30 views on\n"
    "        background 0 visible on index 0\n"
    "        view 0 visible on view 0 0 320 240 port 0 0 640 480 object oBall\n"
    "        instance 16 16 oBall\n"
    "        instance 64 16 oWall\n"
    "    end\n"
    "end\n";
// Used in two ways: pasted into the description after "hex", and turned back into bytes for a file
// on disk. Both routes then carry the same image.
const char* const kBallPngHex =
    "89504e470d0a1a0a0000000d4948445200000020000000200806000000737a7af4000000824944415478daed97dd0d80"
    "200c0619c2219cc989d90a17c06aa51f3d234dfaca1d90f4a7942f453db6f62453a0129951f890847560ab7b37c3243c"
    "508fcc34f86b8948b85b42017749a8e05712a64034bc2731f5f6b7af801250c1cd6f58024b0025f0cf3a905e8a71cd28"
    "a51da70f2488910c319422c672c4628258cd10cba93a4ef1dda55e5795fa260000000049454e44ae426082";

// The multiplication is meant to overflow, as unsigned arithmetic wraps round. The hash pinned in
// the next test belongs to exactly this start value, multiplier and order of steps, so changing
// one of them means a new expected number.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(PackageText, ACorrectPackagePacksAsBeforeAndATextureFileAsItsBytesInline) {
    const std::string inlineText = std::string(kCorrectGame) + "\nTXTR\n texture 0\n  hex " + kBallPngHex + "\nend\n" + kCorrectWorld;
    PackOutput out;
    PackError error;
    ASSERT_TRUE(Pack_Build(inlineText, &out, &error)) << error.ToString();
    // A package with nothing wrong must not only pack but do so without a remark, which guards the
    // checks against false alarms.
    EXPECT_TRUE(out.refusals.empty() && out.warnings.empty() && out.duplicates.empty());
    // The bytes this description packs to (its with-statement's label on the popenv that ends it).
    EXPECT_EQ(out.package.size(), 2880u);
    EXPECT_EQ(Fnv1a(out.package), 0x74cbbb188ffcd942ull);

    // The same image as a file, read from the folder given for the text's relative paths.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("pack-texture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string png;
    // Takes two hex digits at a time. The loop looks at both characters, so it stops cleanly at
    // the end of the text.
    for (const char* h = kBallPngHex; h[0] && h[1]; h += 2) png.push_back(char(std::stoi(std::string(h, 2), nullptr, 16)));
    // The stream is a temporary that is destroyed at the end of this statement. The file is thus
    // written out and closed before the packer opens it.
    std::ofstream(folder / "ball.png", std::ios::binary) << png;
    const std::string fileText = std::string(kCorrectGame) + "\nTXTR\n texture 0\n  file ball.png\nend\n" + kCorrectWorld;
    PackOutput fromFile;
    EXPECT_TRUE(Pack_Build(fileText, &fromFile, &error, folder.string())) << error.ToString();
    EXPECT_EQ(fromFile.package, out.package);
    EXPECT_FALSE(Pack_Build(fileText, &fromFile, &error, (folder / "missing").string()));
    EXPECT_EQ(error.ToString(), "line 35: cannot read the file 'ball.png'");
    std::filesystem::remove_all(folder);
}

TEST(PackageText, DemoDescriptionIsAValidPackage) {
    // From the fixtures' folder, which the build names absolutely (__FILE__ may be relative to it).
    const std::string folder = std::string(CORVANE_FIXTURES) + "/../../demo";
    const std::string path = folder + "/demo.cvp";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[4096];
    // fread returns 0 both at the end of the file and on an error, and either ends the loop.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    // Its skeleton's files lie beside it.
    PackOutput out;
    PackError error;
    ASSERT_TRUE(Pack_Build(text, &out, &error, folder)) << error.ToString();
    const std::vector<uint8_t>& bytes = out.package;
    PackageReader r(bytes);
    const uint32_t gen = Chunk(r, "GEN8").offset;
    uint8_t first = 0;
    r.U8(gen, &first);
    EXPECT_EQ(first, 1);
    ExpectPooled(r, U32(r, gen + 40), "Demo");
    const uint32_t func = Chunk(r, "FUNC").offset;
    // The first function record follows the count word, so its name is at +4, its use count at +8
    // and the start of its chain at +12.
    ExpectPooled(r, U32(r, func + 4), "show_debug_message");
    // The global-init entry pushes the greeting as string constant and calls the function.
    const uint32_t glob = Chunk(r, "GLOB").offset;
    ASSERT_EQ(U32(r, glob), 1u);
    // From the init list to the code: the list gives an entry number, the offset table in CODE
    // turns it into a record, and the record's signed distance leads to the bytecode.
    const uint32_t entry = U32(r, Chunk(r, "CODE").offset + 4 + 4 * U32(r, glob + 4));
    const uint32_t code = uint32_t(entry + 12 + int32_t(U32(r, entry + 12)));
    EXPECT_EQ(U32(r, code), 0xC0060000u);
    const uint32_t strg = Chunk(r, "STRG").offset;
    std::string greeting;
    // The operand of a string push is an index into the string table and not a file offset, so it
    // has to go through the table of offsets first.
    ASSERT_TRUE(r.CountedString(U32(r, strg + 4 + 4 * U32(r, code + 4)), &greeting));
    EXPECT_EQ(greeting, "Hello from the Corvane demo");
    // The call is 12 bytes into the code: the push takes 8 with its operand, and 4 bytes are left
    // for what stands between the two.
    EXPECT_EQ(WalkChain(r, U32(r, func + 12), 1, 32), std::vector<uint32_t>{code + 12});
}

// --- Game-world chunks -------------------------------------------------------------------------

// A game with three objects (one a child), a room of three instances with creation code, a time
// line and a language; code entries by name and inline alike.
constexpr char kWorldGame[] = R"(
GEN8
    version 15
    rooms rEmpty rMain 0
end
STRG
end
VARI
end
FUNC
end
CODE
    entry zv_Script_shared
        exit.i
    end
end
OBJT
    object oBase sprite 4 solid on depth 10 mask 2
        event create
            pushi.e 1
            pop.v.i self.made
            exit.i
        end
        event alarm 3 code zv_Script_shared
        event step_end code zv_Script_shared
    end
    object oChild parent oBase visible off persistent on
        physics on
        sensor on
        shape 2
        density 0.25
        friction 0.75
        point 1 2
        point -3 4.5
        event collision oBase code 0
        event keypress space empty
        event 7 10 code zv_Script_shared
    end
    none
    object oLoner depth -1
        event draw
            exit.i
        end
    end
end
ROOM
    room rEmpty
    end
    none
    room rMain caption "Main room" size 320 200 speed 60 persistent on colour 0x102030 views on clear-display off
        record-version 1
        physics on gravity 1.5 9.8 pixels-to-metres 0.5
        code
            exit.i
        end
        background 1 visible on index 7 pos 5 6 tiled off on speed 1 2 stretch on
        view 0 visible on view 10 20 300 180 port 1 2 600 400 border 8 9 speed 3 4 object oChild
        instance 10 20 oBase
        instance 30 40 oChild scale 2 0.5 colour 0x80FFFFFF rotation 90 code
            exit.i
        end
        instance 50 60 3 id 100050 code zv_Script_shared
        tile 1 2 3 4 5 6 7 8 scale 2 3 colour 0x40FFFFFF
    end
end
TMLN
    none
    timeline tlIntro
        moment 0
            exit.i
        end
        moment 30 code zv_Script_shared
    end
end
LANG
    ids greeting farewell
    language en US "Hello" "Bye"
    language de "" Hallo
end
)";

TEST(PackageText, GameWorldChunksReadBackFieldForField) {
    const std::vector<uint8_t> bytes = Pack(kWorldGame);
    ASSERT_FALSE(bytes.empty());
    PackageReader r(bytes);
    std::string error;
    // Code entries in text order: the CODE entry, then inline code where it appears.
    enum : int32_t { kShared, kBaseCreate, kLonerDraw, kRoomCreate, kInstanceCreate, kMoment0, kEntries };
    // One entry from the CODE block and five written inline make six. Since the numbers follow the
    // order of the text, adding inline code to the description shifts all the numbers after it.
    EXPECT_EQ(U32(r, Chunk(r, "CODE").offset), uint32_t(kEntries));
    const ChunkInfo code = Chunk(r, "CODE");
    std::string name;
    ASSERT_TRUE(r.CString(U32(r, U32(r, code.offset + 4 + 4 * kBaseCreate)), &name));
    // Inline code gets a made-up name: object, event and subtype here, and room and position
    // within the room for an instance. The 1 in the second name is the room's second instance.
    EXPECT_EQ(name, "zv_Object_oBase_Create_0");
    ASSERT_TRUE(r.CString(U32(r, U32(r, code.offset + 4 + 4 * kInstanceCreate)), &name));
    EXPECT_EQ(name, "zv_InstanceCreate_rMain_1");

    std::vector<ObjectRecord> objects;
    ASSERT_TRUE(r.Objects(15, &objects, &error)) << error;
    ASSERT_EQ(objects.size(), 4u);
    // The expected record is filled in by hand and compared as a whole, so fields that the
    // description does not mention are checked against their defaults too.
    ObjectRecord base;
    base.name = "oBase";
    base.sprite = 4, base.solid = true, base.depth = 10, base.mask = 2;
    // The arguments are the event's row, its subtype and the code entry. "alarm 3" is row 2 with
    // subtype 3, and "step_end" is row 3 with subtype 2.
    base.AddEvent(0, 0, kBaseCreate);
    base.AddEvent(2, 3, kShared);
    base.AddEvent(3, 2, kShared);
    EXPECT_EQ(objects[0], base);
    const ObjectRecord& child = objects[1];
    EXPECT_EQ(child.parent, 0);
    EXPECT_FALSE(child.visible);
    EXPECT_TRUE(child.persistent && child.usesPhysics && child.sensor);
    EXPECT_EQ(child.shape, 2);
    EXPECT_EQ(child.density, 0.25f);
    EXPECT_EQ(child.friction, 0.75f);
    EXPECT_EQ(child.points, (std::vector<std::pair<float, float>>{{1, 2}, {-3, 4.5f}}));
    // The list has a row for each of the 14 event types whether it is used or not, so a row's
    // index is the event type.
    ASSERT_EQ(child.events.size(), 14u);
    // For a collision the subtype is the index of the other object. oBase is 0 and so is the code
    // given by number.
    EXPECT_EQ(child.events[4].entries, (std::vector<ObjectEvent>{{0, {{kShared}, {}}}}));
    EXPECT_EQ(child.events[9].entries, (std::vector<ObjectEvent>{{32, {}}}));  // zero actions
    EXPECT_EQ(child.events[7].entries, (std::vector<ObjectEvent>{{10, {{kShared}, {}}}}));
    // "none" takes up an index of its own, which is why oLoner is number 3 and not 2.
    EXPECT_FALSE(objects[2].present);
    EXPECT_EQ(objects[3].events[8].entries, (std::vector<ObjectEvent>{{0, {{kLonerDraw}, {}}}}));

    std::vector<RoomRecord> rooms;
    ASSERT_TRUE(r.Rooms(&rooms, &error)) << error;
    ASSERT_EQ(rooms.size(), 3u);
    RoomRecord empty;
    // A room with nothing but a name must come back with the defaults throughout.
    empty.name = "rEmpty";
    EXPECT_EQ(rooms[0], empty);
    EXPECT_FALSE(rooms[1].present);
    RoomRecord main;
    main.name = "rMain";
    main.caption = "Main room";
    main.width = 320, main.height = 200, main.speed = 60, main.persistent = true, main.colour = 0x102030;
    main.viewsEnabled = true, main.clearDisplay = false, main.recordVersion = 1;
    main.physics = true, main.gravityX = 1.5f, main.gravityY = 9.8f, main.pixelsToMetres = 0.5f;
    main.creationCode = kRoomCreate;
    main.backgrounds[1] = {true, false, 7, 5, 6, false, true, 1, 2, true};
    // The final 1 is the view's object: oChild, named in the description and stored by its index.
    main.views[0] = {true, 10, 20, 300, 180, 1, 2, 600, 400, 8, 9, 3, 4, 1};
    // The first two instances have no id in the text and get 100001 and 100002. The third names
    // its own, 100050. The -1 in the first one stands for no creation code.
    main.instances = {{10, 20, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0},
                      {30, 40, 1, 100002, kInstanceCreate, 2, 0.5f, 0x80FFFFFF, 90},
                      {50, 60, 3, 100050, kShared, 1, 1, 0xFFFFFFFF, 0}};
    main.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 2, 3, 0x40FFFFFF}};
    EXPECT_EQ(rooms[2], main);
    // The record version goes into the upper half of the flags word. Turning clear-display off
    // sets a bit, as the flag has the opposite sense.
    EXPECT_EQ(rooms[2].Flags(), 1u << 16 | kRoomFlagViews | kRoomFlagKeepDisplay);

    std::vector<TimeLineRecord> timeLines;
    ASSERT_TRUE(r.TimeLines(&timeLines, &error)) << error;
    ASSERT_EQ(timeLines.size(), 2u);
    EXPECT_FALSE(timeLines[0].present);
    EXPECT_EQ(timeLines[1].name, "tlIntro");
    // The moment at 0 has inline code and the one at 30 uses an entry by name. Both end up as an
    // action with a code entry number.
    EXPECT_EQ(timeLines[1].moments, (std::vector<TimeLineMoment>{{0, {{kMoment0}, {}}}, {30, {{kShared}, {}}}}));

    LanguageTable languages;
    ASSERT_TRUE(r.Languages(&languages, &error)) << error;
    EXPECT_EQ(languages.ids, (std::vector<std::string>{"greeting", "farewell"}));
    ASSERT_EQ(languages.languages.size(), 2u);
    EXPECT_EQ(languages.languages[0], (Language{"en", "US", {"Hello", "Bye"}}));
    // Fewer texts than ids are allowed, and the rest are empty when read back.
    EXPECT_EQ(languages.languages[1], (Language{"de", "", {"Hallo", ""}}));  // the missing text is offset 0
    EXPECT_EQ(U32(r, Chunk(r, "LANG").offset + 4 * 12), 0u);  // word 12: de's second text

    // The room order by name and number; the header's first instance id is the highest used.
    int version = 0;
    std::vector<uint32_t> order;
    ASSERT_TRUE(r.RoomOrder("GEN8", &version, &order, &error)) << error;
    // rMain is room 2, because the empty slot before it counts. A room may appear in the order
    // more than once.
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 0}));
    const uint32_t gen = Chunk(r, "GEN8").offset;
    EXPECT_EQ(U32(r, gen + 12), 100050u);
    EXPECT_EQ(U32(r, gen + 16), 10000001u);
}

// Instance and tile ids are the game's, across its rooms: a line without an id takes the next one
// that no line gives, and an id given twice is refused with the line.
TEST(PackageText, RoomIdsAreGivenOnce) {
    const std::string head = "GEN8\n rooms r0 r1\nend\nSTRG\nend\nOBJT\n object o\n end\nend\nROOM\n";
    const std::vector<uint8_t> bytes = Pack(head +
                                            " room r0\n  instance 0 0 o\n  instance 0 0 o id 100001\n  tile 0 0 0 0 0 8 8 0\n end\n"
                                            " room r1\n  instance 0 0 o\n  instance 0 0 o id 100003\n"
                                            "  tile 0 0 0 0 0 8 8 0 id 10000002\n  tile 0 0 0 0 0 8 8 0\n end\nend\n");
    ASSERT_FALSE(bytes.empty());
    PackageReader r(bytes);
    std::string error;
    std::vector<RoomRecord> rooms;
    ASSERT_TRUE(r.Rooms(&rooms, &error)) << error;
    ASSERT_EQ(rooms.size(), 2u);
    std::vector<uint32_t> instances, tiles;
    for (const RoomRecord& room : rooms) {
        for (const RoomInstance& i : room.instances) instances.push_back(i.id);
        for (const RoomTile& t : room.tiles) tiles.push_back(t.id);
    }
    // The first instance would be 100001, but the line after it claims that number, so it gets
    // 100002. In the second room 100003 is claimed as well, and the unnumbered one gets 100004.
    // The ids given in the text must therefore be known before the first free one is handed out.
    EXPECT_EQ(instances, (std::vector<uint32_t>{100002, 100001, 100004, 100003}));
    EXPECT_EQ(tiles, (std::vector<uint32_t>{10000001, 10000002, 10000003}));
    EXPECT_EQ(U32(r, Chunk(r, "GEN8").offset + 12), 100004u);  // the header's first instance id: the highest

    struct Case {
        const char* label;
        std::string rooms;
        const char* error;
    } cases[] = {
        {"an instance id in two rooms", " room r0\n  instance 0 0 o id 100007\n end\n room r1\n  instance 0 0 o id 100007\n end\nend\n",
         "line 15: instance id 100007 is given twice (first at line 12): give each instance its own id"},
        {"a tile id twice in one room", " room r0\n  tile 0 0 0 0 0 8 8 0 id 5\n  tile 0 0 0 0 0 8 8 0 id 5\n end\n room r1\n end\nend\n",
         "line 13: tile id 5 is given twice (first at line 12): give each tile its own id"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_TRUE(Pack_FromText(head + c.rooms, &message).empty()) << c.label;
        EXPECT_EQ(message, c.error) << c.label;
    }
}

TEST(PackWriter, ObjectPhysicsFieldsFollowTheFormatVersion) {
    // The two points take 8 bytes each, hence the 16. Version 5 has no physics fields and the
    // events begin at 32. Versions 6 to 8 have a fixed part of 68 bytes and from 9 on it is 80.
    struct Case {
        int version;
        size_t eventsAt;  // with two points
    } cases[] = {{5, 32}, {6, 68 + 16}, {8, 68 + 16}, {9, 80 + 16}, {16, 80 + 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        ObjectRecord o;
        o.name = "o";
        o.usesPhysics = true;
        o.friction = 0.5f;
        o.kinematic = true;
        o.points = {{1, 2}, {3, 4}};
        o.AddEvent(12, 0, 7);
        PackageWriter pw;
        pw.AddStringChunk();
        // Goes straight to the writer instead of through a description, so the format version is
        // simply an argument and no header is needed. The string chunk is added first because the
        // object's name is pooled.
        WriteObjects(pw, {o}, c.version);
        std::string error;
        const std::vector<uint8_t> bytes = pw.Build(&error);
        ASSERT_FALSE(bytes.empty()) << error;
        PackageReader r(bytes);
        const uint32_t record = U32(r, Chunk(r, "OBJT").offset + 4);
        // The offset function is checked against the numbers in the table, and the next line
        // checks the written bytes against the same numbers, so the two cannot drift apart
        // together.
        EXPECT_EQ(ObjectEventListOffset(c.version, 2), c.eventsAt);
        EXPECT_EQ(U32(r, record + uint32_t(c.eventsAt)), 14u);  // the row count
        std::vector<ObjectRecord> back;
        ASSERT_TRUE(r.Objects(c.version, &back, &error)) << error;
        ObjectRecord expected = o;
        if (c.version < 6) {  // no physics fields at all: the reader keeps its defaults
            ObjectRecord defaults;
            expected.usesPhysics = defaults.usesPhysics;
            expected.points.clear();
        }
        // Versions before 9 do not store these two, so what was set is lost and the reader
        // supplies 0.2 and false.
        if (c.version < 9) {
            expected.friction = 0.2f;
            expected.kinematic = false;
        }
        EXPECT_EQ(back.at(0), expected);
    }
}

// Damaged records for loader tests: zero actions, a parent loop, counts past the chunk.
TEST(PackWriter, DamagedGameWorldRecordsAreWrittenAsAsked) {
    ObjectRecord a, b;
    a.name = "a", b.name = "b";
    a.parent = 1, b.parent = 0;  // a loop
    // Damage is asked for explicitly: the optional count replaces the real number of actions when
    // it is given. Here there are no actions and no replacement, so an honest 0 is written.
    a.events[0].entries.push_back({0, {{}, std::nullopt}});
    a.events[1].entries.push_back({0, {{5}, 1000u}});  // action count past the chunk
    // Replaces only the row count in the file. The rows themselves are still written, so the
    // offsets around them stay good.
    b.rowCount = 0x7FFFFFFF;
    TimeLineRecord t;
    t.name = "t";
    t.moments = {{0, {{1}, {}}}};
    // A patch overwrites a word at a given byte offset in the record. The moments start at 8, each
    // with its time and then its offset, so 12 is the first moment's offset.
    t.patches = {{12, 0xFFFFFFF0u}};  // the moment's action-list offset, outside the file
    RoomRecord room;
    room.name = "r";
    room.instances = {{}};
    room.instanceCount = 99;

    PackageWriter pw;
    pw.AddStringChunk();
    // Word 0 of the chunk is the object count. It claims 50 although only two offsets follow.
    WriteObjects(pw, {a, b}, 15).Override(0, 50);  // object count past the chunk
    WriteTimeLines(pw, {t});
    WriteRooms(pw, {room});
    std::string error;
    const std::vector<uint8_t> bytes = pw.Build(&error);
    ASSERT_FALSE(bytes.empty()) << error;
    PackageReader r(bytes);

    const uint32_t objt = Chunk(r, "OBJT").offset;
    EXPECT_EQ(U32(r, objt), 50u);
    const uint32_t recA = U32(r, objt + 4), recB = U32(r, objt + 8);
    EXPECT_EQ(U32(r, recA + 24), 1u);
    EXPECT_EQ(U32(r, recB + 24), 0u);
    // Two levels of lists: the row list gives offsets of rows, and a row has a count and then the
    // offsets of its entries. The + 4 at either level steps over a count word. Create is row 0 and
    // destroy is row 1.
    const uint32_t rowsA = recA + uint32_t(ObjectEventListOffset(15, 0));
    const uint32_t createEntry = U32(r, U32(r, rowsA + 4) + 4);
    EXPECT_EQ(U32(r, createEntry + 4), 0u);  // no actions
    const uint32_t destroyEntry = U32(r, U32(r, rowsA + 8) + 4);
    EXPECT_EQ(U32(r, destroyEntry + 4), 1000u);
    // The false count did not displace the real action: its code index of 5 is still where the
    // list's first offset leads.
    EXPECT_EQ(U32(r, U32(r, destroyEntry + 8) + kActionCodeIndexAt), 5u);
    EXPECT_EQ(U32(r, recB + uint32_t(ObjectEventListOffset(15, 0))), 0x7FFFFFFFu);

    const uint32_t tmln = Chunk(r, "TMLN").offset;
    EXPECT_EQ(U32(r, U32(r, tmln + 4) + 8 + 4), 0xFFFFFFF0u);
    const uint32_t roomRec = U32(r, Chunk(r, "ROOM").offset + 4);
    EXPECT_EQ(U32(r, U32(r, roomRec + 48)), 99u);

    // The bounded reader refuses each of them rather than reading past the file.
    std::vector<ObjectRecord> objects;
    std::vector<TimeLineRecord> timeLines;
    std::vector<RoomRecord> rooms;
    // The three refusals have different messages, so a test that passed for the wrong reason would
    // be noticed.
    EXPECT_FALSE(r.Objects(15, &objects, &error));
    EXPECT_NE(error.find("runs past the file"), std::string::npos) << error;
    EXPECT_FALSE(r.TimeLines(&timeLines, &error));
    EXPECT_NE(error.find("outside the file"), std::string::npos) << error;
    EXPECT_FALSE(r.Rooms(&rooms, &error));
    EXPECT_NE(error.find("instances count 99"), std::string::npos) << error;
}

TEST(PackageReader, RoomLayerRecordsOfEveryTypeReadBack) {
    RoomRecord room;
    room.name = "rLayers";
    // Layers belong to this record version. The room above with version 1 has none.
    room.recordVersion = 2;
    RoomLayer background;
    background.name = "Back";
    background.id = 1, background.type = kRoomLayerBackground, background.depth = 300;
    background.sprite = 4, background.htiled = true, background.colour = 0xFF102030, background.speed = 0.5f;
    RoomLayer instances;
    // The name is left out here, so an empty one has to survive the round trip as well.
    instances.id = 2, instances.type = kRoomLayerInstances, instances.depth = 100, instances.x = 1.5f;
    instances.instanceIds = {100001, 100002, 100003};
    RoomLayer assets;
    assets.name = "Assets";
    assets.id = 3, assets.type = kRoomLayerAssets, assets.depth = 50, assets.visible = false;
    assets.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 2, 3, 0x40FFFFFF}};
    // The second sprite has only default values, next to one in which the fields are filled in.
    assets.sprites = {{"tree", 2, 8, 9, 1.5f, 2, 0x80FFFFFF, 1, 1, 0.5f, 45}, {}};
    RoomLayer tiles;
    tiles.name = "Ground";
    // Two by two cells, so the list below needs exactly four. The size is stored and the number of
    // cells follows from it.
    tiles.id = 4, tiles.type = kRoomLayerTiles, tiles.depth = 200, tiles.tileSet = 0, tiles.width = 2, tiles.height = 2;
    tiles.cells = {1, 0x10000005, 0, 7};
    room.layers = {background, instances, assets, tiles};

    PackageWriter pw;
    pw.AddStringChunk();
    WriteRooms(pw, {room});
    std::string error;
    const std::vector<uint8_t> bytes = pw.Build(&error);
    ASSERT_FALSE(bytes.empty()) << error;
    std::vector<RoomRecord> rooms;
    ASSERT_TRUE(PackageReader(bytes).Rooms(&rooms, &error)) << error;
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].layers, room.layers);

    // A tile layer whose size runs past the file is refused, not read beyond it.
    std::vector<uint8_t> damaged = bytes;
    const PackageReader r(damaged);
    const uint32_t record = U32(r, Chunk(r, "ROOM").offset + 4);
    const uint32_t layerList = U32(r, record + 88);
    // The tile layer is the fourth in the room, hence index 3 behind the list's count word.
    const uint32_t tileLayer = U32(r, layerList + 4 + 4 * 3);
    const uint32_t huge = 0x7FFFFFFF;
    // Puts 0x7FFFFFFF over one of the layer's size words in a copy of the good file. The rest is
    // intact, so the refusal can come only from the cell count that this size implies.
    std::memcpy(&damaged[tileLayer + 36 + 4], &huge, 4);
    EXPECT_FALSE(PackageReader(damaged).Rooms(&rooms, &error));
    EXPECT_NE(error.find("tile cells"), std::string::npos) << error;
}

TEST(PackageText, GameWorldErrorsNameTheLine) {
    // The messages are searched for as parts here, so a row may give just the telling piece. Line
    // numbers are those of the description, also for a name that is found missing only when
    // references are resolved.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"OBJT\n object a\n  event bogus code 0\n end\nend\n", "line 3: unknown event type 'bogus'"},
        {"OBJT\n object a\n  event alarm\n end\nend\n", "line 3: event alarm takes a subtype"},
        {"OBJT\n object a\n  event keypress F13 empty\n end\nend\n", "line 3: unknown key 'F13'"},
        {"OBJT\n object a parent nobody\n end\nend\n", "line 2: object 'a': parent: no object called 'nobody'"},
        // Each value's error names its key, on the object's line and on the lines after it.
        {"OBJT\n object a sprite 0 depth x\n end\nend\n", "line 2: expected a number after 'depth'"},
        {"OBJT\n object a\n  visible off solid yes\n end\nend\n", "line 3: expected on or off after 'solid', got 'yes'"},
        {"OBJT\n object a physics on density heavy\n end\nend\n", "line 2: expected a number after 'density', got 'heavy'"},
        {"OBJT\n object a\n  point 1 y\n end\nend\n", "line 3: expected a number after 'point', got 'y'"},
        {"SPRT\n sprite sBall\nend\nOBJT\n object a mask sBal\n end\nend\n",
         "line 5: object 'a': mask: no sprite called 'sBal': did you mean 'sBall'?"},
        {"OBJT\n object a\n  event create\n   exit.i\n  end\n end\nend\n", "line 3: inline code needs a CODE block"},
        {"STRG\nend\nCODE\nend\nOBJT\n object a\n  event create code missing\n end\nend\n", "line 7: no code entry called 'missing'"},
        {"ROOM\n room r\n  instance 1 2 ghost\n end\nend\n", "line 3: no object called 'ghost'"},
        {"ROOM\n room r\n  view 8 visible on\n end\nend\n", "line 3: value 8 out of range"},
        {"GEN8\n rooms nowhere\nend\nSTRG\nend\n", "line 2: no room called 'nowhere'"},
        {"TMLN\n timeline t\n  moment 5 code\n   exit.i\n", "line 3: zv_TimeLine_t_5 has no 'end'"},
        {"LANG\n ids a\n language en US x y\nend\n", "more texts than there are ids"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(Pack_FromText(c.text, &error).empty()) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(PackageText, ObjectsNameTheirSpriteAndMaskAsTheirParent) {
    const std::vector<uint8_t> bytes = Pack(
        "STRG\nend\nSPRT\n sprite sWall\n sprite sBall\nend\n"
        "OBJT\n object oWall sprite 0\n end\n object oBall parent oWall sprite sBall\n  mask sWall\n end\nend\n");
    ASSERT_FALSE(bytes.empty());
    std::vector<ObjectRecord> objects;
    std::string error;
    ASSERT_TRUE(PackageReader(bytes).Objects(15, &objects, &error)) << error;
    ASSERT_EQ(objects.size(), 2u);
    // sBall is the second sprite and sWall the first, so the names become 1 and 0. The other
    // object gives its sprite as a number, and both ways are stored alike.
    EXPECT_EQ(objects[1].sprite, 1);
    EXPECT_EQ(objects[1].mask, 0);
    EXPECT_EQ(objects[1].parent, 0);
    EXPECT_EQ(objects[0].sprite, 0);
}

// --- Reader ------------------------------------------------------------------------------------

TEST(PackageReader, ReadsStopAtTheEndOfTheFile) {
    PackageWriter pw;
    pw.AddRawChunk("ABCD", {1, 2, 3, 4});
    std::string error;
    std::vector<uint8_t> bytes = pw.Build(&error);
    // 8 bytes for the file header, 8 for the chunk's and 4 of content. The offsets below rest on
    // this total.
    ASSERT_EQ(bytes.size(), 20u) << error;
    PackageReader r(bytes);
    uint32_t v;
    std::string s;
    // Bytes 16 to 19 are the last four, so a word fits at 16 and not at 17. The third offset is so
    // large that adding 4 to it wraps round to 2, which a bounds check written as offset + 4 <=
    // size would let through.
    EXPECT_TRUE(r.U32(16, &v));
    EXPECT_FALSE(r.U32(17, &v));
    EXPECT_FALSE(r.U32(UINT64_MAX - 1, &v));
    EXPECT_FALSE(r.CString(16, &s));  // no NUL before the end
    // At 12 is the chunk's length word, which reads as a string of 4 characters. Those are there,
    // but the file ends before a closing NUL.
    EXPECT_FALSE(r.CountedString(12, &s));

    std::vector<ChunkInfo> chunks;
    // The last two files have an outer length that matches their size, 12 - 8 and 17 - 8. That
    // gets them past the first check, so the chunk checks are what refuses them: one has a tag
    // without a length, the other claims two bytes and has one.
    const struct {
        std::vector<uint8_t> bytes;
        const char* error;
    } damaged[] = {
        {std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "is not file size - 8"},
        {{'F', 'O', 'R', 'X', 0, 0, 0, 0}, "not a FORM file"},
        {{'F', 'O', 'R', 'M', 4, 0, 0, 0, 'A', 'B', 'C', 'D'}, "chunk header at 8 runs past the end"},
        {{'F', 'O', 'R', 'M', 9, 0, 0, 0, 'A', 'B', 'C', 'D', 2, 0, 0, 0, 1}, "chunk ABCD at 8 runs past the end"},
    };
    for (const auto& d : damaged) {
        EXPECT_FALSE(PackageReader(d.bytes).Walk(&chunks, &error));
        EXPECT_NE(error.find(d.error), std::string::npos) << error;
    }
}

}  // namespace
