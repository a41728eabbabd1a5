// Skeleton sprites: SPRT skeleton bodies from the package writer on a real graphics device (the
// data, the page texture from the PNG at the recorded size, the package left as loaded, one body
// named twice, damaged bodies refused), the file pairs of sprite_add read from the game folder or
// the save area and never from outside them, and the page textures freed with the sprite only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/SkeletonData.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/RunningKeyScramble.h"
#include "SkeletonFixtures.h"
#include "SpriteChunkFixture.h"
#include "WindowFixture.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

namespace {

namespace sf = skeleton_fixtures;

// The page as the atlas text gives it is 32 x 32; the record says 16 x 8, as the PNG is.
constexpr char kRecordAtlas[] = "page hero.png 32 32\nregion body 0 0 8 8\nregion head 8 0 8 8\n";

class SkeletonSprites : public ::testing::Test, protected SpriteChunkPackage {
protected:
    void SetUp() override {
        m_window.Begin();
        OffscreenWindowSetup::OpenDevice(32, 32);
        std::string pattern = (fs::temp_directory_path() / "corvane-skeleton-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        sf::WriteHero(m_dir);
        sf::WriteFile(m_dir / "record.atlas", std::string(kRecordAtlas));
    }
    void TearDown() override {
        Unload();
        m_window.End();
        fs::remove_all(m_dir);
    }

    // A package whose SPRT chunk holds the records (a STRG chunk follows it), loaded as the
    // sprite table test loads one.
    std::string Package(const std::string& records) const {
        return "SPRT v2\n" + records + "end\nSTRG\n    string after\nend\n";
    }
    std::string RecordText(const std::string& name, const std::string& json = "hero.json", int w = 16,
                           int h = 8) const {
        return "    sprite " + name + " size 1 1 extended 2 skeleton " + (m_dir / json).string() + " " +
               (m_dir / "record.atlas").string() + " " + (m_dir / "hero.png").string() + " " + std::to_string(w) + " " +
               std::to_string(h) + "\n";
    }
    bool Load(const std::string& text) {
        std::string error;
        m_original = Pack_FromText(text, &error);  // the package as written: loading must leave it so
        return SpriteChunkPackage::Load(text, true);
    }
    bool Reload() { return SpriteChunkPackage::Reload(true); }

    OffscreenWindowSetup m_window;
    fs::path m_dir;
    std::vector<uint8_t> m_original;
};

std::vector<std::string> Names(const auto& list) {
    std::vector<std::string> names;
    for (const auto& item : list) names.push_back(item->name);
    return names;
}

void ExpectHeroData(const CSprite* sprite, const char* what) {
    ASSERT_NE(sprite, nullptr) << what;
    EXPECT_EQ(sprite->kind, kSpriteKindSkeleton) << what;
    EXPECT_EQ(sprite->frameCount, 0x7FFFFFFF) << what;
    ASSERT_NE(sprite->skeleton, nullptr) << what;
    ASSERT_TRUE(sprite->skeleton->IsValid()) << what;
    const skel::SkeletonData& data = *sprite->skeleton->GetSkeletonData();
    EXPECT_EQ(Names(data.bones), (std::vector<std::string>{"root", "torso", "head"})) << what;
    EXPECT_EQ(Names(data.slots), (std::vector<std::string>{"body", "head", "hit"})) << what;
    EXPECT_EQ(Names(data.skins), (std::vector<std::string>{"default", "blue"})) << what;
    EXPECT_EQ(Names(data.animations), (std::vector<std::string>{"idle", "wave"})) << what;
    ASSERT_NE(data.defaultSkin, nullptr) << what;
    EXPECT_EQ(data.defaultSkin->name, "default") << what;
}

TEST_F(SkeletonSprites, RecordsReadTheirDataAndMakeThePageFromThePng) {
    ASSERT_TRUE(Load(Package(RecordText("sprHero"))));
    const CSprite* hero = Sprite_Get(0);
    ExpectHeroData(hero, "sprHero");
    const skel::Atlas& atlas = *hero->skeleton->GetAtlas();
    ASSERT_EQ(atlas.Pages().size(), 1u);
    const skel::AtlasPage& page = *atlas.Pages()[0];
    EXPECT_EQ(page.width, 16) << "the record's page size, not the atlas text's";
    EXPECT_EQ(page.height, 8);
    ASSERT_TRUE(GR_Texture_Exists(page.rendererObject));
    EXPECT_EQ(GR_Texture_Get(page.rendererObject)->width, 16);
    EXPECT_EQ(GR_Texture_Get(page.rendererObject)->height, 8);
    EXPECT_FLOAT_EQ(atlas.FindRegion("head")->u, 0.5f) << "texture coordinates over the record's size";
    EXPECT_EQ(m_bytes, m_original) << "the package stays as loaded";
    EXPECT_FALSE(SkeletonSprite_HasPendingImage()) << "the page image points into the package";
}

// Two list entries naming one record: the body is restored into each sprite's own copy, so the
// second reads the same skeleton as the first.
TEST_F(SkeletonSprites, TwoRecordsNamingOneBodyBothRead) {
    ASSERT_TRUE(Load(Package(RecordText("sprHero") + "    sprite sprOther size 1 1\n")));
    PutWord(m_chunk.offset + 8, static_cast<uint32_t>(Record(0)));
    m_original = m_bytes;
    ASSERT_TRUE(Reload());
    ExpectHeroData(Sprite_Get(0), "first");
    ExpectHeroData(Sprite_Get(1), "second");
    EXPECT_NE(Sprite_Get(0)->skeleton, Sprite_Get(1)->skeleton);
    EXPECT_EQ(m_bytes, m_original);
}

// Offsets in a newer extended record: the word that is not read, then J, A, P, W and H.
constexpr size_t kJson = 80, kAtlas = 84, kImage = 88, kWidth = 92, kHeight = 96, kData = 100;

TEST_F(SkeletonSprites, DamagedBodiesRefuseThePackage) {
    ASSERT_TRUE(Load(Package(RecordText("sprHero"))));
    const size_t chunkEnd = m_chunk.offset + m_chunk.length;
    ASSERT_LT(chunkEnd + 16, m_bytes.size()) << "the package goes on after the SPRT chunk";
    const size_t record = Record(0);
    const uint32_t j = Word(record + kJson), a = Word(record + kAtlas), p = Word(record + kImage);
    // What the body may take up to the end of the chunk.
    const uint32_t room = static_cast<uint32_t>(chunkEnd - (record + kData));
    ASSERT_GE(room, j + a + p);
    const struct {
        const char* what;
        size_t at;
        uint32_t word;
        const char* reason;
    } cases[] = {
        {"JSON one byte past the chunk", kJson, room - a - p + 1, "its skeleton data runs past the SPRT chunk"},
        {"atlas one byte past the chunk", kAtlas, room - j - p + 1, "its skeleton data runs past the SPRT chunk"},
        {"image one byte past the chunk", kImage, room - j - a + 1, "its skeleton data runs past the SPRT chunk"},
        {"image past the package", kImage, 0x7FFFFFFF, "its skeleton data runs past the package"},
        {"lengths that wrap in 32 bits", kJson, 0xFFFFFFFF, "its skeleton data runs past the package"},
        {"page width 0", kWidth, 0, "its skeleton page size is not above 0"},
        {"page height below 0", kHeight, uint32_t(-8), "its skeleton page size is not above 0"},
    };
    for (const auto& c : cases) {
        m_bytes = m_original;
        PutWord(record + c.at, c.word);
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Reload()) << c.what;
        const std::string line = std::string("The SPRT chunk is damaged: sprite 0: ") + c.reason + "\n";
        EXPECT_EQ(runner.console.text, "Error on load\n" + line) << c.what;
        EXPECT_EQ(Sprite_GetCount(), 0) << c.what;
    }
}

// Texts that are not a skeleton give the reader's error and an invalid sprite; the package loads.
TEST_F(SkeletonSprites, BadTextsGiveAnInvalidSprite) {
    sf::WriteFile(m_dir / "cut.json", std::string(R"({"bones": [{"name": "root"})"));
    sf::WriteFile(m_dir / "cycle.json", std::string(R"({"bones": [{"name": "r"}, {"name": "a", "parent": "a"}]})"));
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"cut.json", "Error: the JSON text ends inside a value\n"},
        {"cycle.json", "Error: bone 1 (a): its parent 'a' is not a bone listed before it\n"},
    };
    for (const auto& c : cases) {
        ConsoleCapture runner{RunnerConsole};
        ASSERT_TRUE(Load(Package(RecordText("sprBad", c.json)))) << c.json;
        EXPECT_EQ(runner.console.text, c.error);
        const CSprite* bad = Sprite_Get(0);
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->kind, kSpriteKindSkeleton);
        EXPECT_FALSE(bad->skeleton->IsValid()) << c.json;
        Sprite_FreeAll();
    }
}

// Deleting a skeleton sprite frees its page texture; an atlas made in code on a texture the
// sprite owns (an attachment's) leaves it.
TEST_F(SkeletonSprites, PageTexturesGoWithTheSpriteOnly) {
    ASSERT_TRUE(Load(Package(RecordText("sprHero"))));
    const int32_t texture = Sprite_Get(0)->skeleton->GetAtlas()->Pages()[0]->rendererObject;
    ASSERT_TRUE(GR_Texture_Exists(texture));
    { auto borrowed = skel::Atlas::OnePage("sprHero", texture, 16, 8, "part", 8, 8, 0, 0, 0.5f, 1); }
    EXPECT_TRUE(GR_Texture_Exists(texture)) << "an attachment's atlas leaves the sprite's texture";
    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_FALSE(GR_Texture_Exists(texture));
}

// The running key packages are written with: 0x5A, then key x 31 + 7 (mod 256) after each byte.
TEST(SkeletonScramble, TheRunningKeyIsTheOnePackagesUse) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0x10};
    RunningKey_Scramble(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x5A, 0xED, 0xBA, 0x10 + 0x8D}));
    RunningKey_Restore(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0x10}));
}

// --- File pairs -------------------------------------------------------------------------------

class SkeletonFiles : public FileAreaTest {
protected:
    void TearDown() override {
        Sprite_FreeAll();
        FileAreaTest::TearDown();
    }
    // The sprite of sprite_add on the name, or null when the file did not load.
    const CSprite* Add(const char* name, std::string* log) {
        ConsoleCapture runner{RunnerConsole};
        const int32_t index = Sprite_Add(name, 1, false, false, false, true, 0, 0);
        *log = runner.console.text;
        return index < 0 ? nullptr : Sprite_Get(index);
    }
    static int32_t PageTexture(const CSprite* sprite) {
        return sprite->skeleton->GetAtlas()->Pages()[0]->rendererObject;
    }
};

TEST_F(SkeletonFiles, APairBesideTheGameLoadsWithItsPage) {
    fs::create_directories(game / "art");
    sf::WriteHero(game / "art");
    std::string log;
    const CSprite* hero = Add("art/HERO.JSON", &log);
    ASSERT_NE(hero, nullptr) << log;
    ExpectHeroData(hero, "art/HERO.JSON");
    EXPECT_EQ(
        log,
        "First region name: body, x: 0, y: 0\nFirst page name: hero.png, size: 16, 8\nDefault skin name: default\n");
    EXPECT_TRUE(GR_Texture_Exists(PageTexture(hero)));
    EXPECT_EQ(hero->skeleton->GetAtlas()->Pages()[0]->width, 16) << "the image's size";
}

// Page images come only from the area the atlas was found in, and names that climb out or are
// absolute read nothing outside it: the sprite loads with a page without texture.
TEST_F(SkeletonFiles, PagesAreReadOnlyInsideTheAtlasArea) {
    sf::WriteFile(outside / "secret.png", sf::HeroPng());
    sf::WriteFile(game / "hero.png", sf::HeroPng());
    const std::string json = sf::kHeroJson;
    const struct {
        const char* what;
        fs::path folder;
        std::string page;
    } cases[] = {
        {"missing", game, "nothing.png"},
        {"climbing out", game, "../outside/secret.png"},
        {"absolute", game, (outside / "secret.png").string()},
        {"in the other area", save, "hero.png"},
    };
    for (const auto& c : cases) {
        fs::create_directories(c.folder);
        Write(c.folder / "pair.json", json);
        Write(c.folder / "pair.atlas", "page " + c.page + " 16 8\nregion body 0 0 8 8\nregion head 8 0 8 8\n");
        std::string log;
        const CSprite* pair = Add("pair.json", &log);
        ASSERT_NE(pair, nullptr) << c.what << ": " << log;
        EXPECT_TRUE(pair->skeleton->IsValid()) << c.what;
        EXPECT_EQ(PageTexture(pair), -1) << c.what;
        fs::remove(c.folder / "pair.json");
        fs::remove(c.folder / "pair.atlas");
    }
}

// A pair that does not read is freed and the file goes on to the image decoders.
TEST_F(SkeletonFiles, ABrokenPairFallsBackToTheImageDecoders) {
    sf::WriteHero(game);
    Write(game / "hero.json", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nobody"}]})");
    std::string log;
    EXPECT_EQ(Add("hero.json", &log), nullptr);
    EXPECT_NE(log.find("Error: slot 0 (s): its bone 'nobody' is not a bone\n"), std::string::npos) << log;
    EXPECT_EQ(Sprite_GetCount(), 0);
    // A PNG that happens to end in ".json" is an image like any other.
    sf::WriteFile(game / "picture.json", sf::HeroPng());
    const CSprite* picture = Add("picture.json", &log);
    ASSERT_NE(picture, nullptr) << log;
    EXPECT_EQ(picture->kind, kSpriteKindBitmap);
    EXPECT_EQ(picture->width, 16);
    EXPECT_NE(log.find("Error: cannot read the atlas picture.atlas"), std::string::npos) << log;
}

}  // namespace
