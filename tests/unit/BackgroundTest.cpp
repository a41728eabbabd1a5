// The background table from the BGND chunk: legacy and newer records, the tile-set fields, the
// table look-ups, and damaged chunks refused without reading outside the package.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Background/Background.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

namespace {

// The loader works through globals, so a test packs its text into m_bytes, lets Load or Reload
// point g_Package at them, and then reads the table. TearDown resets the globals while m_bytes is
// still alive, because fixture members are destroyed after it has run.
class BackgroundTable : public ::testing::Test {
protected:
    void TearDown() override {
        Background_FreeAll();
        g_Package = LoadedPackage{};
        g_GameHeader = GameHeader{};
    }

    // Builds the package, makes it the loaded one and hands its BGND chunk to the loader.
    bool Load(const std::string& text, bool newerFormat) {
        // These checks are EXPECT because a gtest ASSERT returns without a value and cannot stand
        // in a function returning bool. Callers assert the result instead.
        std::string error;
        m_bytes = Pack_FromText(text, &error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        EXPECT_TRUE(packwriter::PackageReader(m_bytes).Find("BGND", &m_chunk));
        return Reload(newerFormat);
    }
    // Runs the loader on the bytes as they stand, so words patched by PutWord or another format
    // flag take effect. It needs the m_chunk found by an earlier Load, which stays right because
    // patching never moves the chunk.
    bool Reload(bool newerFormat) {
        g_GameHeader.isVersion2 = newerFormat;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        return Background_Load(m_bytes.data() + m_chunk.offset, m_chunk.length, m_bytes.data());
    }
    // Copies with memcpy because the target address need not be aligned. Nothing is range-checked
    // here: bodyOffset + 4 must stay inside m_bytes.
    void PutWord(size_t bodyOffset, uint32_t word) { std::memcpy(m_bytes.data() + m_chunk.offset + bodyOffset, &word, 4); }

    // After Reload, g_Package.data points into this vector, so it must not be resized while the
    // table is in use.
    std::vector<uint8_t> m_bytes;
    packwriter::ChunkInfo m_chunk;
};

// Source 30x40 trimmed out of a 64x48 frame: the size is the frame's.
constexpr char kLegacy[] = R"(
STRG
end
TPAG
    page pg 10 20 30 40 1 2 30 40 64 48 0
end
BGND v1
    background bgSky transparent on preload on size 320 240
    none
    background bgBare smooth on
    background bgTrimmed page pg
end
)";

TEST_F(BackgroundTable, LegacyRecordsAndTheTableLookUps) {
    ASSERT_TRUE(Load(kLegacy, false));
    // The "none" line takes a slot too: bgSky is 0, the empty slot 1, bgBare 2 and bgTrimmed 3.
    ASSERT_EQ(Background_GetCount(), 4);

    const CBackground* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetWidth(), 320);
    EXPECT_EQ(sky->GetHeight(), 240);
    EXPECT_TRUE(sky->GetTransparent());
    EXPECT_FALSE(sky->GetSmooth());
    EXPECT_TRUE(sky->GetPreload());
    EXPECT_NE(sky->pageEntry, nullptr);

    // An offset of 0 leaves the slot empty.
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_EQ(Background_Get(1), nullptr);
    EXPECT_STREQ(Background_GetName(1), "<undefined>");

    const CBackground* bare = Background_Get(2);
    ASSERT_NE(bare, nullptr);
    // With neither a size nor a page in the text there is no page entry, and the size must come
    // out as 0 instead of being read through the null pointer.
    EXPECT_EQ(bare->pageEntry, nullptr);
    EXPECT_EQ(bare->GetWidth(), 0);
    EXPECT_TRUE(bare->GetSmooth());

    ASSERT_TRUE(Background_Exists(3));
    EXPECT_EQ(Background_Get(3)->GetWidth(), 64);
    EXPECT_EQ(Background_Get(3)->GetHeight(), 48);

    EXPECT_STREQ(Background_GetName(3), "bgTrimmed");
    // 4 equals the count, so it is the first index past the table.
    for (int32_t outside : {-1, 4, 1000}) {
        EXPECT_FALSE(Background_Exists(outside)) << outside;
        EXPECT_STREQ(Background_GetName(outside), "<undefined>") << outside;
    }
    EXPECT_EQ(Background_Find("bgTrimmed"), 3);
    EXPECT_EQ(Background_Find("bgtrimmed"), -1);  // names compare case-sensitively
    // The placeholder name given for slot 1 must not lead back to that empty slot.
    EXPECT_EQ(Background_Find("<undefined>"), -1);
}

// The numbers after "tileset" are tile width and height, border x and y, columns, frames per tile,
// tile count and frame time. The six ids are 3 tiles x 2 frames.
constexpr char kNewer[] = R"(
STRG
end
BGND v2
    background tsGrass size 64 32 tileset 16 16 1 2 4 2 3 125000 tiles 0 1 2 3 4 5
    background bgFlat version 1 size 8 8
end
)";

// The tile-set fields come only from a newer-format game's record of version 2 or more; a legacy
// game stops reading at the page entry whatever follows.
TEST_F(BackgroundTable, TileSetFieldsOfNewerFormatRecords) {
    ASSERT_TRUE(Load(kNewer, true));
    const CBackground* grass = Background_Get(0);
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->GetWidth(), 64);
    EXPECT_EQ(grass->GetHeight(), 32);
    EXPECT_EQ(grass->tileWidth, 16);
    EXPECT_EQ(grass->tileHeight, 16);
    EXPECT_EQ(grass->borderX, 1);
    EXPECT_EQ(grass->borderY, 2);
    EXPECT_EQ(grass->tileColumns, 4);
    EXPECT_EQ(grass->framesPerTile, 2);
    EXPECT_EQ(grass->tileCount, 3);
    EXPECT_EQ(grass->frameTime, 125000);
    // Ids are stored tile by tile: tile x 2 frames + frame. (0, 1) is index 1 and (2, 1) is index
    // 5.
    EXPECT_EQ(grass->TileId(0, 1), 1u);
    EXPECT_EQ(grass->TileId(2, 1), 5u);
    EXPECT_EQ(grass->TileId(3, 0), 0u);  // past the tiles
    // Frame 2 of tile 1 would be index 4, a stored id of 4, so the frame needs its own range check
    // besides the tile's.
    EXPECT_EQ(grass->TileId(1, 2), 0u);  // past the frames

    // A version 1 record in a newer-format game ends before the tile-set fields, which keep their
    // zero and null defaults.
    const CBackground* flat = Background_Get(1);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetWidth(), 8);
    EXPECT_EQ(flat->tileWidth, 0);
    EXPECT_EQ(flat->tileCount, 0);
    EXPECT_EQ(flat->tileIds, nullptr);

    ASSERT_TRUE(Reload(false));
    EXPECT_EQ(Background_Get(0)->GetWidth(), 64);
    EXPECT_EQ(Background_Get(0)->tileWidth, 0);
    EXPECT_EQ(Background_Get(0)->tileCount, 0);
}

TEST_F(BackgroundTable, DamagedChunksAreRefused) {
    constexpr char kOne[] = R"(
STRG
end
BGND v2
    background tsGrass size 64 32 tileset 16 16 0 0 4 2 3 0 tiles 1 2 3 4 5 6
end
)";
    constexpr size_t kRecord = 8;  // past the count and the one offset
    // Body offsets: the count is at 0, the record's offset at 4 and the record at 8. Within the
    // record the name is at 0, the page entry at 16, the frames at 44 and the tile count at 48. A
    // count of 0x40000000 four-byte offsets is 2^32 bytes, which is 0 in 32 bits. 0xFFFFFFFF x
    // 0xFFFFFFFF is 1 in 32 bits, so the product has to be checked without wrapping.
    const struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint32_t>> words;  // {body offset, word}
        const char* line;
    } cases[] = {
        {"count past the chunk", {{0, 0x40000000}}, "its background count runs past the chunk"},
        {"record outside the package", {{4, 0xFFFFFFF0}}, "background 0: the record lies outside the package"},
        {"name outside the package", {{kRecord + 0, 0x7FFFFFFF}}, "background 0: its name lies outside the package"},
        {"page entry outside the package", {{kRecord + 16, 0xFFFFFFFF}}, "its page entry runs past the package"},
        {"tile count past the package", {{kRecord + 48, 0x10000000}}, "its tile count times frames runs past"},
        {"tile count x frames wraps", {{kRecord + 44, 0xFFFFFFFF}, {kRecord + 48, 0xFFFFFFFF}},
         "its tile count times frames runs past"},
    };
    for (const Case& c : cases) {
        // Packing afresh undoes the last case's patch and shows that the record loads before it is
        // damaged.
        ASSERT_TRUE(Load(kOne, true)) << c.what;
        for (auto [at, word] : c.words) PutWord(at, word);
        // Created after the good load, so it holds just what the refused one prints.
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Reload(true)) << c.what;
        EXPECT_NE(runner.console.text.find("Error on load\nThe BGND chunk is damaged: "), std::string::npos) << c.what;
        EXPECT_NE(runner.console.text.find(c.line), std::string::npos) << c.what << ": " << runner.console.text;
        // Load had put one background in the table, so 0 means that the refused load emptied it.
        EXPECT_EQ(Background_GetCount(), 0) << c.what;
    }

    // Records whose last bytes lie past the end of the package, the page entry's included.
    ASSERT_TRUE(Load(kOne, true));
    const auto size = static_cast<uint32_t>(m_bytes.size());
    // The first pair leaves the record 20 bytes, enough for the page entry at 16 to 19 but not for
    // what follows it in a newer record. The second leaves the page entry 21 bytes.
    const std::pair<size_t, uint32_t> ends[] = {{4, size - 20}, {kRecord + 16, size - 21}};
    for (auto [at, word] : ends) {
        ASSERT_TRUE(Load(kOne, true));
        PutWord(at, word);
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Reload(true)) << at;
    }
}

TEST(BackgroundText, BadBackgroundLinesAreRefused) {
    // The first case names a page that the text never defines, yet the error is about size and
    // page together: that conflict is reported first. The third allows 1 tile x 1 frame and gives
    // two ids.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"background b size 4 4 page p", "line 4: a background has a size or a page, not both"},
        {"background b tiles 1 2", "line 4: 'tiles' needs a 'tileset'"},
        {"background b tileset 8 8 0 0 1 1 1 0 tiles 1 2", "line 4: more tile ids than tile count x frames"},
        {"background b size 4", "line 4: 'size' takes 2 value(s)"},
        {"background b shiny on", "line 4: unknown background key 'shiny'"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string text = std::string("STRG\nend\nBGND\n") + c.line + "\nend\n";
        EXPECT_TRUE(Pack_FromText(text, &error).empty()) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

TEST_F(BackgroundTable, DefinedBackgroundsGrowTheTable) {
    // Nothing is loaded here: index 2 alone makes the count 3 and leaves slots 0 and 1 empty. The
    // refused -1 must not change that count.
    ASSERT_TRUE(Background_Define(2, 320, 240, "bgDefined"));
    EXPECT_FALSE(Background_Define(-1, 1, 1, "bad"));
    EXPECT_EQ(Background_GetCount(), 3);
    EXPECT_FALSE(Background_Exists(0));
    ASSERT_TRUE(Background_Exists(2));
    EXPECT_EQ(Background_Get(2)->GetWidth(), 320);
    EXPECT_EQ(Background_Get(2)->GetHeight(), 240);
    EXPECT_EQ(Background_Find("bgDefined"), 2);
}

}  // namespace
