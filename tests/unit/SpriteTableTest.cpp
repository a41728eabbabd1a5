// The sprite table from the SPRT chunk: classic and extended records in both layouts, the table
// look-ups, names and deletion, and damaged records refused without reading outside the package.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DsTestSupport.h"
#include "SpriteChunkFixture.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/RValue.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"
#include "packwriter/VectorWriter.h"

namespace {

class SpriteTable : public ::testing::Test, protected SpriteChunkPackage {
protected:
    void TearDown() override { Unload(); }
};

constexpr char kSprites[] = R"(
STRG
end
TPAG
    page a 0 0 8 8 0 0 8 8 8 8 0
    page b 8 0 8 8 0 0 8 8 8 8 0
    page c 16 0 8 8 0 0 8 8 8 8 0
end
SPRT v2
    sprite sprPlayer size 16 8 origin 4 2 bbox 1 2 14 7 bboxmode 2 transparent on smooth on precise on frames 2 masks 2
    none
    sprite sprGaps size 8 8 pages a 0 c
    sprite sprAnim size 8 8 extended 0 speed 15 1 pages a b c
    sprite sprOneMask size 9 3 frames 3 masks 1
end
)";

TEST_F(SpriteTable, RecordsAndTheTableLookUps) {
    ASSERT_TRUE(Load(kSprites, true));
    ASSERT_EQ(Sprite_GetCount(), 5);

    const CSprite* player = Sprite_Get(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->width, 16);
    EXPECT_EQ(player->height, 8);
    EXPECT_EQ(player->xOrigin, 4);
    EXPECT_EQ(player->yOrigin, 2);
    EXPECT_EQ(player->bboxLeft, 1);
    EXPECT_EQ(player->bboxTop, 2);
    EXPECT_EQ(player->bboxRight, 14);
    EXPECT_EQ(player->bboxBottom, 7);
    EXPECT_EQ(player->bboxMode, 2);
    EXPECT_TRUE(player->transparent);
    EXPECT_TRUE(player->smooth);
    EXPECT_TRUE(player->preload);
    EXPECT_TRUE(player->precise);
    EXPECT_EQ(player->kind, kSpriteKindBitmap);
    EXPECT_EQ(player->frameCount, 2);
    EXPECT_EQ(player->packedMaskCount, 2);
    EXPECT_TRUE(player->separateMasks);
    EXPECT_FLOAT_EQ(player->playbackSpeed, 30.0f) << "a classic record keeps the default speed";
    // The farthest corner from (4, 2) is (16, 8): ceil(sqrt(144 + 36)) = 14.
    EXPECT_EQ(player->cullRadius, 14);
    EXPECT_EQ(player->index, 0);
    EXPECT_STREQ(player->name, "sprPlayer");
    // The packed masks unpack on first use, one bit a pixel, and the writer's are solid.
    player->UnpackMasks();
    ASSERT_EQ(player->masks.size(), 2u);
    EXPECT_EQ(player->masks[1][16 * 8 - 1], 1);

    // An offset of 0 leaves the slot empty, and no name finds it.
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_Find("<undefined>"), -1);
    EXPECT_EQ(Sprite_Find(""), -1);

    // A page offset of 0 is a frame without an entry.
    const CSprite* gaps = Sprite_Get(2);
    ASSERT_NE(gaps, nullptr);
    ASSERT_EQ(gaps->frameCount, 3);
    EXPECT_NE(gaps->GetPageEntry(0), nullptr);
    EXPECT_EQ(gaps->GetPageEntry(1), nullptr);
    EXPECT_EQ(gaps->packedMaskCount, 0);

    // Frame count -1 in a newer record: the speed fields, then the count in the body.
    const CSprite* anim = Sprite_Get(3);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->frameCount, 3);
    EXPECT_FLOAT_EQ(anim->playbackSpeed, 15.0f);
    EXPECT_EQ(anim->playbackSpeedType, kSpriteSpeedPerFrame);
    // Frame -1 is the last frame; frames wrap both ways.
    EXPECT_EQ(anim->GetPageEntry(-1), anim->GetPageEntry(2));
    EXPECT_EQ(anim->GetPageEntry(4), anim->GetPageEntry(1));
    EXPECT_NE(anim->GetPageEntry(0), anim->GetPageEntry(1));
    EXPECT_EQ(anim->GetTexture(0), -1) << "package frames have no texture of their own";

    // One mask for three frames serves them all.
    EXPECT_FALSE(Sprite_Get(4)->separateMasks);

    EXPECT_EQ(Sprite_Find("sprAnim"), 3);
    EXPECT_EQ(Sprite_Find("spranim"), -1) << "names compare case-sensitively";
    EXPECT_EQ(Sprite_Find("sprAnimX"), -1);
    for (int32_t outside : {-1, 5, 1000}) {
        EXPECT_FALSE(Sprite_Exists(outside)) << outside;
        EXPECT_STREQ(Sprite_GetName(outside), "<undefined>") << outside;
    }

    // Script constants name sprites by their index.
    RValue value = RValue_MakeUnset();
    EXPECT_TRUE(Code_Constant_Lookup("sprAnim", &value));
    EXPECT_DOUBLE_EQ(value.real, 3.0);
    RValue_Release(&value);

    // Deleting empties the slot and forgets the name; the count stays.
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Delete(3));
    EXPECT_EQ(Sprite_GetCount(), 5);
    EXPECT_EQ(Sprite_Find("sprAnim"), -1);
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
}

// A legacy game reads an extended record's body right after the kind: no speed fields, and no
// frame count of its own.
TEST_F(SpriteTable, LegacyRecords) {
    ASSERT_TRUE(Load(R"(
STRG
end
SPRT v1
    sprite sprOld size 4 4 frames 2
    sprite sprExt size 4 4 extended 0 speed 5 1 masks 1
    sprite sprEmpty size 4 4
end
)", false));
    EXPECT_EQ(Sprite_Get(0)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(1)->frameCount, 0);
    EXPECT_EQ(Sprite_Get(1)->packedMaskCount, 1);
    EXPECT_FLOAT_EQ(Sprite_Get(1)->playbackSpeed, 30.0f);
    EXPECT_EQ(Sprite_Get(2)->frameCount, 0);
}

// Two frames of nothing.
std::vector<uint8_t> TwoEmptyFrames() {
    vector_writer::Data data;
    data.shapes.push_back(vector_writer::SolidRectangle(1, 0xFF0000FF, 0, 0, 80, 80));
    data.frames.resize(2);
    return vector_writer::Write(data);
}

TEST_F(SpriteTable, VectorRecordsReadTheirDataUpToTheChunksEnd) {
    const std::vector<uint8_t> data = TwoEmptyFrames();
    ASSERT_TRUE(Load("STRG\nend\nSPRT v2\n    sprite sprVector size 4 4 origin 2 2 extended 1 vector " +
                         vector_writer::Hex(data) + "\nend\n",
                     true));
    EXPECT_EQ(Sprite_Get(0)->kind, kSpriteKindVector);
    ASSERT_NE(Sprite_Get(0)->vectorData, nullptr);
    EXPECT_EQ(Sprite_Get(0)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(0)->xOrigin, 2);

    // The chunk ending 8 bytes before the data does: the last frame runs past it, though the
    // package goes on. One message refuses the package.
    constexpr size_t kVectorBody = 76 + 4;  // the newer extended layout, then the unread word
    m_chunk.length = uint32_t(Record(0) + kVectorBody + data.size() - 8 - m_chunk.offset);
    ConsoleCapture runner{RunnerConsole};
    EXPECT_FALSE(Reload(true));
    EXPECT_EQ(runner.console.text, "Error on load\nThe SPRT chunk is damaged: sprite 0: the frames run past the data\n");
    EXPECT_EQ(Sprite_GetCount(), 0);
}

TEST_F(SpriteTable, DamagedRecordsAreRefused) {
    constexpr char kOne[] = R"(
STRG
end
SPRT v2
    sprite sprOne size 16 4 frames 2 masks 1
end
)";
    // Word offsets inside the one record (newer layout, classic form).
    constexpr size_t kFrameCount = 56, kFirstFrame = 60, kMaskCount = 68, kWidth = 4, kHeight = 8;
    const struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint32_t>> words;  // {offset in the record, word}; SIZE_MAX: the chunk's count
        const char* line;
    } cases[] = {
        {"count past the chunk", {{SIZE_MAX, 0x40000000}}, "its sprite count runs past the chunk"},
        {"name outside the package", {{0, 0x7FFFFFF0}}, "sprite 0: its name lies outside the package"},
        {"frame count past the package", {{kFrameCount, 0x10000000}}, "its frame count runs past the package"},
        {"negative frame count", {{kFrameCount, uint32_t(-5)}}, "its frame count is negative"},
        {"page entry outside the package", {{kFirstFrame, 0xFFFFFFF0}}, "a frame's page entry runs past the package"},
        {"masks past the package", {{kMaskCount, 0x00100000}}, "its masks run past the package"},
        {"mask size wraps", {{kWidth, 0x7FFFFFFF}, {kHeight, 0x7FFFFFFF}}, "its masks run past the package"},
        {"masks with a negative size", {{kWidth, uint32_t(-16)}}, "it has masks but a negative size"},
        {"unknown kind", {{kFrameCount, uint32_t(-1)}, {64, 7}}, "its kind is unknown"},
        {"skeleton data past the package", {{kFrameCount, uint32_t(-1)}, {64, 2}, {80, 0x7FFFFFFF}},
         "its skeleton"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(kOne, true)) << c.what;
        const size_t record = Record(0);
        for (auto [at, word] : c.words) PutWord(at == SIZE_MAX ? m_chunk.offset : record + at, word);
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Reload(true)) << c.what;
        EXPECT_NE(runner.console.text.find("Error on load\nThe SPRT chunk is damaged: "), std::string::npos) << c.what;
        EXPECT_NE(runner.console.text.find(c.line), std::string::npos) << c.what << ": " << runner.console.text;
        EXPECT_EQ(Sprite_GetCount(), 0) << c.what;
    }

    // A record or a page entry whose last bytes lie past the end of the package.
    const auto size = static_cast<uint32_t>(m_bytes.size());
    for (auto [slotWord, value] : {std::pair<bool, uint32_t>{true, size - 59}, {false, size - 21}}) {
        ASSERT_TRUE(Load(kOne, true));
        PutWord(slotWord ? m_chunk.offset + 4 : Record(0) + kFirstFrame, value);
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Reload(true)) << value;
    }
}

TEST(SpriteText, BadSpriteLinesAreRefused) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"sprite s size 4 4 frames 2 pages p", "line 4: a sprite has made frames or pages, not both"},
        {"sprite s frames 2", "line 4: made frames need a size of 1 to 32767"},
        {"sprite s size 4", "line 4: 'size' takes 2 value(s)"},
        {"sprite s shiny on", "line 4: unknown sprite key 'shiny'"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string text = std::string("STRG\nend\nSPRT\n") + c.line + "\nend\n";
        EXPECT_TRUE(Pack_FromText(text, &error).empty()) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// A sprite defined in code finds by its name; redefining a slot replaces the name it answers to.
TEST_F(SpriteTable, DefinedSpritesAreNamed) {
    CSprite sprite;
    sprite.width = sprite.height = 4;
    sprite.frameCount = 1;
    ASSERT_TRUE(Sprite_Define(1, sprite, "sprMade"));
    EXPECT_EQ(Sprite_Find("sprMade"), 1);
    ASSERT_TRUE(Sprite_Define(1, sprite, "sprOther"));
    EXPECT_EQ(Sprite_Find("sprMade"), -1);
    EXPECT_EQ(Sprite_Find("sprOther"), 1);
    sprite.bitmaps.assign(1, std::vector<uint8_t>(3));
    EXPECT_FALSE(Sprite_Define(2, sprite, "sprBad")) << "frame pixels must cover the frame";
}

}  // namespace
