// Linking the code, function, variable and texture chunks in place, and the code entries.
#include "CodeLinkFixture.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/DebugSymbols.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "OpenGL/TexturesM.h"
#include "packwriter/Assembler.h"
#include "packwriter/Bytecode.h"

namespace {

using CodeChunks = CodeLinkFixture;

// The smallest package text a test here starts from: a version and an empty string chunk, with the
// chunks under test appended after it. Version 14 selects the old record layout and 15 the new
// one.
std::string Header(int version) { return "GEN8\n version " + std::to_string(version) + "\nend\nSTRG\nend\n"; }

// The two masks split a reference word without overlap: the top four bits are flags, the low 28
// hold the index, or the distance to the next use before linking.
constexpr uint32_t kFlags = 0xF0000000;
constexpr uint32_t kIndex = 0x0FFFFFFF;

// A reference site (byte offset of the instruction inside the entry's bytecode) and the index the
// link must leave in its reference word.
struct Site {
    // The reference word is the instruction's second word, so it is read at at + 4.
    uint32_t at;
    int32_t index;
};

// Links the variable chunk and checks every site: the index in the low 28 bits, the flag bits kept.
void ExpectVariableSites(CodeChunks& t, uint32_t bytecode, const std::vector<Site>& sites) {
    // The flag bits must be read first, because the link overwrites the reference words in place
    // and the old values are gone afterwards.
    std::vector<uint32_t> before;
    for (const Site& s : sites) before.push_back(t.Word(bytecode + s.at + 4));
    // A failed ASSERT here leaves only this helper; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(t.Run("VARI", VARI_Load));
    for (size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE("site at " + std::to_string(sites[i].at));
        const uint32_t after = t.Word(bytecode + sites[i].at + 4);
        EXPECT_EQ(after & kFlags, before[i] & kFlags);
        // With the flags masked off the value fits in 28 bits, so the cast cannot turn it
        // negative. Example: 0xA00186A5 & kIndex is 0x186A5, which is 100005.
        EXPECT_EQ(int32_t(after & kIndex), sites[i].index);
    }
}

// Each variable kind numbers its slots from 100000. hp is declared at slot 5 and so becomes
// 100005, while score and i each take slot 0 of their own kind and share the index 100000 without
// clashing.
TEST_F(CodeChunks, NewLayoutVariableReferencesKeepTheirFlagBits) {
    Load(Header(15) + R"(
VARI
    var hp instance 5
end
FUNC
end
CODE
    entry main
        push.v self.hp
        push.i 7
        push.v self.hp
        pop.v.v global.score
        pushloc.v i
    end
end
)");
    const uint32_t code = Bytecode(0, true);
    // The first reference word holds the 16-byte distance to the second use of hp under its flags.
    EXPECT_EQ(Word(code + 4), 0xA0000010u);
    // The push.i 7 fills bytes 8 to 15 with its opcode and operand and refers to no variable,
    // hence no site at 8. It also puts the second use of hp at 16.
    ExpectVariableSites(*this, code, {{0, 100005}, {16, 100005}, {24, 100000}, {32, 100000}});
    EXPECT_EQ(Word(code + 4), 0xA00186A5u);
    EXPECT_EQ(Code_Variable_FindInstance("hp"), 5);
    // The lookups by name give the bare slot, without the 100000 that the link adds in the
    // bytecode.
    EXPECT_EQ(Code_Variable_FindGlobal("score"), 0);
    EXPECT_EQ(Code_Variable_FindInstance("i"), -1) << "locals are not instance names";
}

// In the old layout instance and global names draw from one numbering: hp takes 100000 and points
// 100001. debug_mode sits between them but is built in, so it keeps its own index and uses up no
// user number. The later use of hp gets the same index as the first.
TEST_F(CodeChunks, OldLayoutVariablesTakeUserIndicesInRecordOrder) {
    Load(Header(14) + R"(
VARI
end
FUNC
end
CODE
    entry main
        push.v self.hp
        push.v self.debug_mode
        pop.v.v global.points
        push.v self.hp
    end
end
)");
    // The index is looked up rather than written as a number, so the test holds if the built-in
    // table is reordered. It must not be negative, since the masked index it is compared with
    // cannot be.
    const int32_t builtin = Variable_BuiltIn_Find("debug_mode");
    ASSERT_GE(builtin, 0);
    ExpectVariableSites(*this, Bytecode(0, false), {{0, 100000}, {8, builtin}, {16, 100001}, {24, 100000}});
    EXPECT_EQ(Code_Variable_UserCount(), 2);
    // Unlike the new layout's lookups by name, this one returns the index with its 100000 base.
    EXPECT_EQ(Code_Variable_FindUser("points"), 100001);
}

TEST_F(CodeChunks, NewLayoutCountsAreLoggedAndAnInstanceCountOfZeroMeansTwo) {
    Load(Header(15) + "VARI\n counts 3 0 1\nend\n");
    ASSERT_TRUE(Run("VARI", VARI_Load));
    EXPECT_EQ(g_VariableCounts.globals, 3);
    EXPECT_EQ(g_VariableCounts.instances, 2);
    EXPECT_EQ(g_VariableCounts.locals, 1);
    // Capacities and the slot count follow the chunk's counts alone, as this chunk holds no
    // variable records.
    EXPECT_EQ(Code_Variable_GlobalCapacity(), 3);
    EXPECT_EQ(Code_Variable_InstanceCapacity(), 2);
    EXPECT_EQ(Code_Variable_GlobalSlotCount(), 3);
    // The log shows the adjusted instance count of 2, not the stored 0, so the adjustment has to
    // come before the logging.
    EXPECT_NE(RunnerLog().find("got 3 global variables\ngot 2 instance variables\ngot 1 local variables\n"),
              std::string::npos)
        << RunnerLog();
}

// Script references become 100000 plus the script's position: first is 100000 and second is
// 100001. script_execute is a built-in function and gets an index outside that run. The call to
// second from both entries checks that a name resolves wherever it is used.
TEST_F(CodeChunks, FunctionReferencesResolveToScriptsAndScriptExecuteInBothLayouts) {
    for (int version : {14, 15}) {
        SCOPED_TRACE(version);
        Load(Header(version) + R"(
VARI
end
SCPT
    script first first
    script second second
end
FUNC
end
CODE
    entry first
        call.i second 0
        call.i script_execute 1
        call.i first 0
    end
    entry second
        call.i second 2
    end
end
)");
        // The scripts have to be loaded before the function chunk is linked, because the calls to
        // first and second are resolved by script name.
        ASSERT_TRUE(Run("SCPT", Script_Load));
        // On failure the message shows the unresolved name if one was reported, otherwise the log,
        // where refused chunks are explained.
        ASSERT_TRUE(Run("FUNC", FUNC_Load)) << (s_reports.empty() ? RunnerLog() : s_reports[0].text);
        const bool newLayout = version >= 15;
        const uint32_t first = Bytecode(0, newLayout), second = Bytecode(1, newLayout);
        // Every call takes 8 bytes, so the three reference words of this entry lie at 4, 12 and
        // 20.
        EXPECT_EQ(Word(first + 4), 100001u);
        EXPECT_EQ(Word(first + 12), 499999u);
        EXPECT_EQ(Word(first + 20), 100000u);
        EXPECT_EQ(Word(second + 4), 100001u);
        EXPECT_TRUE(s_reports.empty());
        // Empties the script table so that the second layout does not find scripts left by the
        // first.
        Script_ClearTable();
    }
}

// Locals are numbered per entry in order of first use. main uses j before i, so i is 100001 even
// though it sorts first, and k in other starts again at 100000.
TEST_F(CodeChunks, NewLayoutFunctionChunkCarriesTheLocalsOfEachEntry) {
    Load(Header(15) + R"(
VARI
end
FUNC
end
CODE
    entry main
        pushloc.v j
        pushloc.v i
    end
    entry other
        pushloc.v k
    end
end
)");
    ASSERT_TRUE(Run("FUNC", FUNC_Load));
    EXPECT_EQ(Code_Variable_LocalCount("main"), 2);
    EXPECT_STREQ(Code_Variable_GetName("main", kVariableKindLocal, 100001), "i");
    EXPECT_EQ(Code_Variable_LocalCount("other"), 1);
    EXPECT_STREQ(Code_Variable_GetName("other", kVariableKindLocal, 100000), "k");
    // An index past an entry's locals yields a placeholder text, whereas a table position past the
    // last entry yields null, as checked below.
    EXPECT_STREQ(Code_Variable_GetName("other", kVariableKindLocal, 100001), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_LocalTableName(1), "other");
    EXPECT_EQ(Code_Variable_LocalTableName(2), nullptr);
}

// Code must not run with an unresolved reference, in a game started by another game neither:
// the report is fatal and the load fails.
TEST_F(CodeChunks, UnresolvedNamesAreReportedAndFailTheLoad) {
    for (bool startedByAnotherGame : {false, true}) {
        SCOPED_TRACE(startedByAnotherGame);
        g_StartedByAnotherGame = startedByAnotherGame;
        // Reports pile up across runs, so they are cleared for the count of two to hold in both
        // passes.
        s_reports.clear();
        Load(Header(15) + R"(
VARI
end
FUNC
end
CODE
    entry main
        call.i no_such_function 0
        pushbltn.v no_such_builtin
    end
end
)");
        // The function chunk is linked first, which fixes the order of the two reports checked
        // below.
        EXPECT_FALSE(Run("FUNC", FUNC_Load));
        EXPECT_FALSE(Run("VARI", VARI_Load));
        ASSERT_EQ(s_reports.size(), 2u);
        EXPECT_EQ(s_reports[0].text, "Error on load\nUnable to find function no_such_function\n");
        EXPECT_EQ(s_reports[1].text, "Error on load\nUnable to find variable no_such_builtin\n");
        EXPECT_TRUE(s_reports[0].fatal && s_reports[1].fatal);
    }
}

// Old bytecode linked by CODE_Link is the new bytecode of the same text, word for word; operands
// (here doubles and integers whose bytes look like opcodes) stay as they are.
TEST_F(CodeChunks, OldOpcodesAreRenumberedToTheNewOnes) {
    // The operands are picked to trip a renumbering that does not step over them: 0x13000000
    // carries the old comparison opcode 0x13 in its top byte, and the 64-bit value does the same
    // with 0x53 in its high word. The backward branches check that distances survive as well.
    const std::string body = R"(
    top:
        push.d 1.0000000000000002
        push.i 0x13000000
        push.l 0x5300000000000000
        set.d.i lt
        set.i.d eq
        set.v.v gt
        conv.i.v
        add.v.v
        neg.d
        dup.v 0
        bf top
        b top
        ret.v
        exit.i
)";
    Load(Header(14) + "VARI\nend\nFUNC\nend\nCODE\n entry main\n" + body + " end\nend\n");
    // The expected words come from assembling the same text directly, without a package, which
    // gives the new encoding.
    packwriter::AssembledCode expected;
    packwriter::AsmError error;
    ASSERT_TRUE(packwriter::Assemble(body, {}, &expected, &error)) << error.message;
    ASSERT_TRUE(Run("CODE", CODE_Link));
    const uint32_t code = Bytecode(0, false);
    const std::vector<uint32_t> words = expected.Words();
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Word(code + 4 * i), words[i]) << "word " << i;
    // The old comparison opcode 0x13 is "set" with kind 3 in bits 8-15.
    EXPECT_EQ(Word(code + 4 * 9), 0x15020300u);
}

TEST_F(CodeChunks, NewLayoutCodeIsLeftAsStored) {
    Load(Header(15) + "VARI\nend\nFUNC\nend\nCODE\n entry main\n  set.d.i lt\n  exit.i\n end\nend\n");
    // The whole package is compared, not just the bytecode, so a stray write anywhere in it would
    // show.
    const std::vector<uint8_t> before = m_bytes;
    ASSERT_TRUE(Run("CODE", CODE_Link));
    EXPECT_EQ(m_bytes, before);
}

// Damaged chunks: refused with a message, never read or written outside the package.
TEST_F(CodeChunks, DamagedChunksAreRefused) {
    struct Case {
        const char* what;
        int version;
        // Package text that follows the header. RAW chunks are spelled out word by word, which
        // allows counts and offsets that do not fit the data.
        std::string chunks;
        const char* tag;
        Loader loader;
    };
    // A code chunk with an entry count of zero and one two-word instruction. The label lets a
    // record in another chunk start its chain at that instruction.
    const std::string code8 = "RAW CODE\n u32 0\n label site\n u32 0xC0550000 0\nend\n";
    // Each case breaks one count, offset or length. In "variable chain runs off the code", for
    // example, two uses are claimed from site on, but the stored distance of 0x400 leads far
    // beyond the 20-byte chunk body. In "start offset past the bytecode" the entry has 4 bytes of
    // code and starts at 8.
    const Case cases[] = {
        {"variable chain starts outside the code", 15, code8 + "RAW VARI\n u32 0 1 0\n str hp\n i32 -1 0\n u32 1 0x7FFFFFF0\nend\n",
         "VARI", VARI_Load},
        {"variable chain longer than the code can hold", 15,
         code8 + "RAW VARI\n u32 0 1 0\n str hp\n i32 -1 0\n u32 2\n offset site\nend\n", "VARI", VARI_Load},
        {"variable chain runs off the code", 15,
         "RAW CODE\n u32 0\n label site\n u32 0xC0550000 0x400\n u32 0 0\nend\nRAW VARI\n u32 0 1 0\n str hp\n i32 -1 0\n u32 2\n offset site\nend\n",
         "VARI", VARI_Load},
        {"old variable chain outside the code", 14, code8 + "RAW VARI\n str hp\n u32 1 0xFFFFFFF0\nend\n", "VARI", VARI_Load},
        {"negative variable count", 15, "RAW VARI\n u32 0xFFFFFFFF 1 0\nend\n", "VARI", VARI_Load},
        {"variable count past the package", 15, "RAW VARI\n u32 0x10000000 1 0\nend\n", "VARI", VARI_Load},
        {"variable slot past the package", 15, "RAW VARI\n u32 0 1 0\n str hp\n i32 -5 0x1000000\n u32 0 0\nend\n",
         "VARI", VARI_Load},
        {"variable name outside the package", 15, "RAW VARI\n u32 0 1 0\n u32 0xFFFFFF00\n i32 -1 0\n u32 0 0\nend\n",
         "VARI", VARI_Load},
        {"variable record cut short", 15, "RAW VARI\n u32 0 1 0\n str hp\n i32 -1\nend\n", "VARI", VARI_Load},
        {"function records past the body", 15, "RAW FUNC\n u32 5\nend\n", "FUNC", FUNC_Load},
        {"function chain outside the code", 15,
         code8 + "RAW FUNC\n u32 1\n str script_execute\n u32 1 0x10\n u32 0\nend\n", "FUNC", FUNC_Load},
        {"locals table past the body", 15, "RAW FUNC\n u32 0\n u32 1\n u32 3\n str main\nend\n", "FUNC", FUNC_Load},
        {"code entry outside the package", 15, "RAW CODE\n u32 1 0xFFFFFFF0\nend\n", "CODE", CODE_Link},
        {"code list past the body", 14, "RAW CODE\n u32 9\nend\n", "CODE", CODE_Link},
        {"bytecode outside the package", 15, "RAW CODE\n u32 1\n offset e\n label e\n str main\n u32 8 0 0x7FFFFFF0 0\nend\n",
         "CODE", CODE_Link},
        {"start offset past the bytecode", 15, "RAW CODE\n u32 1\n offset e\n label e\n str main\n u32 4 0 0 8\nend\n",
         "CODE", CODE_Link},
        {"old bytecode past the package", 14, "RAW CODE\n u32 1\n offset e\n label e\n str main\n u32 0x1000\nend\n",
         "CODE", CODE_Link},
        {"script record outside the package", 15, "RAW SCPT\n u32 1 0xFFFFFFF0\nend\n", "SCPT", Script_Load},
        {"script list past the body", 15, "RAW SCPT\n u32 3 0\nend\n", "SCPT", Script_Load},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Header(c.version) + c.chunks);
        EXPECT_FALSE(Run(c.tag, c.loader));
        // Clears whatever a script case may have left, so that the cases stay independent of their
        // order.
        Script_ClearTable();
    }
    EXPECT_TRUE(s_reports.empty()) << "damage is not an unresolved name";
    EXPECT_NE(RunnerLog().find("Error on load\n"), std::string::npos);
}

// Two textures make 0 and 1 the valid indices. The pages ask for 1, -1 and 2, so the last two are
// out of range: both are reported, both keep their stored value, and the load still succeeds.
TEST_F(CodeChunks, TexturePagesAreRenumberedAndBadIndicesReported) {
    Load("GEN8\n version 15\n major 2\nend\nSTRG\nend\n" + std::string(R"(
TPAG
    page 0 0 8 8 0 0 8 8 8 8 1
    page 0 0 8 8 0 0 8 8 8 8 -1
    page 0 0 8 8 0 0 8 8 8 8 2
end
TXTR v2
    texture 1 7
    hex 89504e47
    texture 0
    hex 00
end
)"));
    ASSERT_TRUE(RunTextures());
    const packwriter::ChunkInfo pages = Chunk("TPAG");
    // The chunk body starts with a count, so the first record's offset is at + 4. Within the
    // record ten 16-bit fields take 20 bytes, and the signed 16-bit texture index follows them.
    EXPECT_EQ(int16_t(Word(Word(pages.offset + 4) + 20)), 1);
    EXPECT_EQ(int16_t(Word(Word(pages.offset + 8) + 20)), -1);
    EXPECT_EQ(int16_t(Word(Word(pages.offset + 12) + 20)), 2);
    size_t reported = 0;
    // Each search resumes one character after the last hit, so the loop ends once no further
    // message is found.
    for (size_t at = RunnerLog().find("what!!!!\n"); at != std::string::npos; at = RunnerLog().find("what!!!!\n", at + 1))
        ++reported;
    EXPECT_EQ(reported, 2u);
    ASSERT_EQ(TXTR_Count(), 2);
    EXPECT_EQ(TXTR_Get(0)->flags, 1u);
    EXPECT_EQ(TXTR_Get(0)->extra, 7u);
    EXPECT_EQ(TXTR_Get(0)->image[0], 0x89);
    EXPECT_EQ(TXTR_TextureId(1), 1);
}

// A newer record's mip value marks its device texture for a mip chain of at most that many levels;
// a record with 0 leaves its texture as made.
TEST_F(CodeChunks, ATexturesMipValueMarksItsDeviceTexture) {
    const std::string pixel = " hex 52415720 01000000 01000000 00000000 ffffffff\n";  // "RAW " 1 x 1
    // Both textures hold the same image, so any difference between the two device textures comes
    // from their records: 3 for the first, 0 for the second.
    Load("GEN8\n version 15\n major 2\nend\nSTRG\nend\nTPAG\n page 0 0 1 1 0 0 1 1 1 1 0\nend\n" +
         ("TXTR v2\n texture 0 3\n" + pixel + " texture 1 0\n" + pixel + "end\n"));
    ASSERT_TRUE(RunTextures());
    // The record position is turned into a texture id first; device textures are looked up by that
    // id, not by position.
    const GPUTexture* marked = GR_Texture_GetGPUTexture(TXTR_TextureId(0));
    const GPUTexture* plain = GR_Texture_GetGPUTexture(TXTR_TextureId(1));
    ASSERT_TRUE(marked != nullptr && plain != nullptr);
    EXPECT_TRUE(marked->BuildsMips());
    EXPECT_EQ(marked->mipLimit, 3);
    EXPECT_FALSE(plain->BuildsMips());
    EXPECT_EQ(plain->mipLimit, 0);
}

// Linking textures rewrites indices inside the page records, so the pages must be known by then.
// Without them the load is refused with a message.
TEST_F(CodeChunks, TexturesBeforeTheirPagesAreRefused) {
    Load(Header(15) + "TXTR\n texture 0\n hex 00\nend\nTPAG\n page 0 0 1 1 0 0 1 1 1 1 0\nend\n");
    g_PackageLists.texturePages = nullptr;  // the walk has not met TPAG yet
    EXPECT_FALSE(RunTextures());
    EXPECT_NE(RunnerLog().find("before the texture pages"), std::string::npos) << RunnerLog();
}

// A texture record stores no image length here; it is worked out from where the next image starts,
// or from the package end for the last one. The embedded image chunk has a sound first record and
// a second whose name offset of 4000000000 lies far outside the package, which refuses the chunk
// as a whole.
TEST_F(CodeChunks, TextureImagesEndWhereTheNextBeginsAndEmbeddedRecordsStayInThePackage) {
    Load(Header(15) + "TPAG\n page p0 0 0 1 1 0 0 1 1 1 1 0\nend\n"
                      "TXTR\n texture 0\n hex 0102030405\n texture 0\n hex 0607\nend\n"
                      "RAW EMBI\n u32 1 2\n u32 0\n offset p0\n u32 4000000000\n offset p0\nend\n");
    ASSERT_TRUE(RunTextures());
    ASSERT_EQ(TXTR_Count(), 2);
    EXPECT_EQ(TXTR_Get(0)->image + TXTR_Get(0)->imageBytes, TXTR_Get(1)->image) << "the first ends at the second";
    EXPECT_EQ(TXTR_Get(1)->image + TXTR_Get(1)->imageBytes, g_Package.data + g_Package.size) << "the last at the end";
    EXPECT_FALSE(Run("EMBI", EmbeddedImages_Load));
    const std::string log = RunnerLog();
    const size_t first = log.find("The EMBI chunk is damaged");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("The EMBI chunk is damaged", first + 1), std::string::npos) << "one message";
    EXPECT_EQ(EmbeddedImage_Find("", true), nullptr) << "nothing of a refused chunk stays";
}

// --- Code entries ------------------------------------------------------------------------------

const char kEntriesWithSymbols[] = R"(
GEN8
    version 15
end
STRG
end
VARI
end
FUNC
end
CODE
    entry outer args 1
        .line 1
        pushloc.v i
    inner:
        .line 2
        exit.i
    end
    entry outer_inner shares outer at inner args 2
end
DEBUG
    source outer
        first line
        second line
    end
end
)";

// The second entry shares the bytecode of the first and differs in where it starts and in its
// argument count. Entry objects refer to the package bytes instead of copying them, so the package
// has to outlive them.
TEST_F(CodeChunks, CodeEntriesPointIntoThePackage) {
    Load(kEntriesWithSymbols);
    std::string error;
    std::vector<uint8_t> debug;
    // The symbols are built from the same text as the package, and are handed over before the
    // entries are made so that these can pick up their source and line table.
    ASSERT_TRUE(Pack_DebugFromText(kEntriesWithSymbols, &debug, &error)) << error;
    DebugSymbols_PrePass(debug.data(), uint32_t(debug.size()));

    // The package has two entries, so position 2 yields an object without code or name. The order
    // of declaration matters: the last one made is expected at the head of the code list.
    CCode outer(0), inner(1), none(2);
    ASSERT_NE(outer.code, nullptr);
    EXPECT_STREQ(outer.name, "outer");
    EXPECT_EQ(outer.code->words, m_bytes.data() + Bytecode(0, true));
    // pushloc.v takes 8 bytes and exit.i 4. The label inner falls between them, which gives the
    // second entry its start offset of 8.
    EXPECT_EQ(outer.code->size, 12);
    EXPECT_EQ(outer.arguments, 1);
    EXPECT_EQ(outer.locals, 1);
    EXPECT_EQ(outer.startOffset, 0);
    ASSERT_NE(outer.source, nullptr);
    EXPECT_EQ(std::string(outer.source).find("first line"), 0u);
    ASSERT_NE(outer.lineTable, nullptr);
    EXPECT_EQ(outer.lineTable->size, 16);  // two {offset, position} pairs
    EXPECT_EQ(outer.lineTable->WordAt(8), 8u);  // the second line starts at code offset 8

    ASSERT_NE(inner.code, nullptr);
    EXPECT_EQ(inner.code->words, outer.code->words);
    EXPECT_EQ(inner.startOffset, 8);
    EXPECT_EQ(inner.arguments, 2);

    EXPECT_EQ(none.code, nullptr);
    EXPECT_EQ(none.name, nullptr);
    // A missing source is an empty string rather than null, unlike the missing name and code.
    EXPECT_STREQ(none.source, "");
    EXPECT_EQ(Code_FirstEntry(), &none) << "the newest entry heads the code list";
    // Drops the symbols so that later tests do not see them.
    DebugSymbols_Clear();
}

// An entry without code still takes up a position and is counted, but asking for it gives null,
// just like a position outside the array. Callers therefore have to check for null even below
// Code_Count().
TEST_F(CodeChunks, CodeArrayHandsOutPositions) {
    Load(Header(15) + "VARI\nend\nFUNC\nend\nCODE\n entry a\n  exit.i\n end\nend\n");
    EXPECT_EQ(Code_Add(0), 0);
    EXPECT_EQ(Code_Add(-1), 1);
    EXPECT_EQ(Code_Count(), 2);
    ASSERT_NE(Code_Get(0), nullptr);
    EXPECT_STREQ(Code_Get(0)->name, "a");
    EXPECT_EQ(Code_Get(1), nullptr);
    EXPECT_EQ(Code_Get(2), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);
}

}  // namespace
