// The room table from the ROOM chunk: record fields by format version, the lists of backgrounds,
// views, instances and tiles, damaged chunks, and the counters and room order from the header.
#include <functional>
#include <cstring>
#include <random>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Runner/CommandLine.h"
#include "RoomFixture.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageWriter.h"

namespace {

using packwriter::ChunkBody;
using packwriter::PackageWriter;
using packwriter::RoomRecord;

class RoomLoad : public RoomFixture {
protected:
    // Refusals are logged: keep them off standard output.
    void SetUp() override {
        RoomFixture::SetUp();
        m_savedCommandLine = g_CommandLine;
        g_CommandLine.headless = true;
    }
    void TearDown() override {
        g_CommandLine = m_savedCommandLine;
        RoomFixture::TearDown();
    }

    // Writes the rooms into a package of that format version, makes it the loaded package and
    // hands its ROOM chunk to the loader. damage may put words over the chunk body.
    bool Load(const std::vector<RoomRecord>& rooms, int version = 15,
              const std::function<void(ChunkBody&)>& damage = {}) {
        g_GameHeader.formatVersion = version;
        return LoadRoomPackage(m_bytes, rooms, damage);
    }

    std::vector<uint8_t> m_bytes;

private:
    RunnerCommandLine m_savedCommandLine;
};

RoomRecord Named(const char* name) {
    RoomRecord r;
    r.name = name;
    return r;
}

TEST_F(RoomLoad, RecordFieldsFlagsAndAnEmptySlot) {
    RoomRecord main = Named("rm_main");
    main.caption = "Level 1";
    main.width = 1024;
    main.height = 768;
    main.speed = 60;
    main.persistent = true;
    main.colour = 0x123456;
    main.showColour = false;
    main.viewsEnabled = true;
    main.clearWindow = true;
    main.clearDisplay = true;  // flag bit 2 clear
    main.physics = true;
    main.gravityX = -2.5f;
    main.gravityY = 9.8f;
    main.pixelsToMetres = 0.25f;
    main.backgrounds[1] = {true, true, 7, -10, 20, false, true, 3, -4, false};
    main.views[2].visible = true;
    main.views[2].xview = 32;
    main.views[2].wport = 320;
    main.views[2].object = 5;
    main.tiles.push_back({16, 32, 3, 1, 2, 8, 9, -100, 10000005, 2.0f, 0.5f, 0x80FF0000});

    RoomRecord keep = Named("rm_keep");
    keep.clearDisplay = false;  // flag bit 2 set
    RoomRecord empty;
    empty.present = false;

    ASSERT_TRUE(Load({main, empty, keep}));
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(3), "<undefined>");
    EXPECT_EQ(Room_Find("rm_keep"), 2);
    EXPECT_EQ(Room_Find("rm_none"), -1);

    const CRoom* r = Room_Get(0);
    EXPECT_EQ(r->name, "rm_main");
    EXPECT_EQ(r->caption, "Level 1");
    EXPECT_EQ(r->width, 1024);
    EXPECT_EQ(r->height, 768);
    EXPECT_EQ(r->speed, 60);
    EXPECT_TRUE(r->persistent);
    EXPECT_EQ(r->colour, 0x123456u);
    EXPECT_FALSE(r->showColour);
    EXPECT_TRUE(r->viewsEnabled);
    EXPECT_TRUE(r->clearWindow);
    EXPECT_TRUE(r->clearDisplay);
    EXPECT_FALSE(Room_Get(2)->clearDisplay);
    EXPECT_TRUE(r->physicsEnabled);
    EXPECT_EQ(r->gravityX, -2);  // truncated
    EXPECT_EQ(r->gravityY, 9);
    EXPECT_EQ(r->pixelsToMetres, 0.25f);
    EXPECT_EQ(r->physicsWorld, nullptr);

    const CRoomBackground& b = r->backgrounds[1];
    EXPECT_TRUE(b.visible && b.foreground && !b.htiled && b.vtiled);
    EXPECT_EQ(b.index, 7);
    EXPECT_EQ(b.x, -10.0f);
    EXPECT_EQ(b.y, 20.0f);
    EXPECT_EQ(b.hspeed, 3.0f);
    EXPECT_EQ(b.vspeed, -4.0f);
    EXPECT_EQ(b.blend, 0xFFFFFF);
    EXPECT_EQ(b.alpha, 1.0f);
    const CRoomView& v = r->views[2];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 32.0f);
    EXPECT_EQ(v.wport, 320);
    EXPECT_EQ(v.object, 5);
    EXPECT_EQ(v.surfaceId, -1);

    ASSERT_EQ(r->tileDefinitions.size(), 1u);
    const RoomTileDefinition& t = r->tileDefinitions[0];
    EXPECT_EQ(t.depth, -100);
    EXPECT_EQ(t.id, 10000005);
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.colour, 0x80FF0000u);
    EXPECT_TRUE(r->hasDefinition);
}

TEST_F(RoomLoad, PhysicsFieldsComeWithFormatVersionSix) {
    for (int version : {5, 6}) {
        RoomRecord r = Named("rm");
        r.physics = true;
        r.gravityY = 9.8f;
        ASSERT_TRUE(Load({r}, version));
        EXPECT_EQ(Room_Get(0)->physicsEnabled, version >= 6) << version;
        EXPECT_EQ(Room_Get(0)->gravityY, version >= 6 ? 9 : 0) << version;
    }
}

// Entries past the eighth have no slot: they are neither read nor written anywhere.
TEST_F(RoomLoad, BackgroundsAndViewsPastTheEighthAreIgnored) {
    RoomRecord r = Named("rm");
    r.backgrounds.resize(10);
    r.views.resize(10);
    r.backgrounds[7].index = 7;
    r.backgrounds[8].index = 8;
    r.views[7].object = 7;
    r.views[9].object = 9;
    ASSERT_TRUE(Load({r}));
    EXPECT_EQ(Room_Get(0)->backgrounds[7].index, 7);
    EXPECT_EQ(Room_Get(0)->views[7].object, 7);
}

// The package's code index becomes a position of the code array kept in the room's definition;
// the package bytes stay as they were.
// A stretched background is scaled to the room by the size of the background its slot names; the
// scale of an unstretched slot, and of one naming no background, stays 1.
TEST_F(RoomLoad, StretchedBackgroundsScaleToTheRoom) {
    ASSERT_TRUE(Background_Define(0, 320, 240, "bgHalf"));
    ASSERT_TRUE(Background_Define(1, 0, 100, "bgNoWidth"));
    RoomRecord r = Named("rm");
    r.width = 640;
    r.height = 480;
    r.backgrounds[0] = {true, false, 0, 0, 0, false, false, 0, 0, true};
    r.backgrounds[1] = {true, false, 0, 0, 0, false, false, 0, 0, false};
    r.backgrounds[2] = {true, false, 7, 0, 0, false, false, 0, 0, true};
    r.backgrounds[3] = {true, false, 1, 0, 0, false, false, 0, 0, true};
    const bool loaded = Load({r});
    Background_FreeAll();
    ASSERT_TRUE(loaded);
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    const struct {
        int slot;
        float xscale, yscale;
    } expected[] = {{0, 2.0f, 2.0f}, {1, 1.0f, 1.0f}, {2, 1.0f, 1.0f}, {3, 1.0f, 4.8f}};
    for (const auto& e : expected) {
        EXPECT_FLOAT_EQ(room->backgrounds[e.slot].xscale, e.xscale) << e.slot;
        EXPECT_FLOAT_EQ(room->backgrounds[e.slot].yscale, e.yscale) << e.slot;
    }
}

TEST_F(RoomLoad, InstanceCreationCodeResolvesToACodeObject) {
    g_PackageLists.compiledCode = true;
    RoomRecord r = Named("rm");
    r.creationCode = 4;
    r.instances.push_back({10, 20, 2, 100007, 6, 1.5f, 2.0f, 0x7F00FF00, 45.0f});
    r.instances.push_back({0, 0, 1, 100008, -1});
    ASSERT_TRUE(Load({r}));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room->creationCode, nullptr);
    EXPECT_EQ(room->creationCode->index, 4);
    ASSERT_EQ(room->instanceDefinitions.size(), 2u);
    const RoomInstanceDefinition& d = room->instanceDefinitions[0];
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.objectIndex, 2);
    EXPECT_EQ(d.id, 100007);
    EXPECT_EQ(d.rotation, 45.0f);
    ASSERT_NE(Code_Get(d.codeObject), nullptr);
    EXPECT_EQ(Code_Get(d.codeObject)->index, 6);
    EXPECT_EQ(Code_Get(room->instanceDefinitions[1].codeObject), nullptr);
}

TEST_F(RoomLoad, DamagedChunksAreRefused) {
    RoomRecord r = Named("rm");
    r.instances.push_back({});
    r.tiles.push_back({});
    // Record word offsets (the chunk body starts with the count and one room offset).
    constexpr size_t kRecord = 8;
    const struct Case {
        const char* what;
        std::function<void(ChunkBody&)> damage;
    } cases[] = {
        {"room count past the chunk", [](ChunkBody& b) { b.Override(0, 0x40000000); }},
        {"room offset outside the package", [](ChunkBody& b) { b.Override(4, 0xFFFFFFF0); }},
        {"name outside the package", [](ChunkBody& b) { b.Override(kRecord + 0, 0x7FFFFFFF); }},
        {"instance list outside the package", [](ChunkBody& b) { b.Override(kRecord + 48, 0xFFFFFFFF); }},
        {"background count past the package", [](ChunkBody& b) { b.Override(kRecord + 92, 0x20000000); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load({r}, 15, c.damage)) << c.what;
        Room_FreeAll();
    }
}

TEST_F(RoomLoad, InstanceAndTileEntriesOutsideThePackageAreRefused) {
    RoomRecord r = Named("rm");
    r.instances.push_back({});
    r.tiles.push_back({});
    // The instance list follows the background (8 x 40 + 36) and view (8 x 56 + 36) lists.
    constexpr size_t kInstanceList = 8 + 92 + (4 + 8 * 4 + 8 * 40) + (4 + 8 * 4 + 8 * 56);
    EXPECT_FALSE(Load({r}, 15, [](ChunkBody& b) { b.Override(kInstanceList + 4, 0xFFFFFFF0); }));
    Room_FreeAll();
    constexpr size_t kTileList = kInstanceList + 8 + 36;
    EXPECT_FALSE(Load({r}, 15, [](ChunkBody& b) { b.Override(kTileList + 4, 0xFFFFFFF0); }));
}

// Damage anywhere in a full record may refuse the chunk, never read outside the package (the
// sanitizers watch every read).
TEST_F(RoomLoad, MutatedRecordsNeverReadOutsideThePackage) {
    RoomRecord r = Named("rm");
    r.instances.resize(2);
    r.tiles.resize(2);
    ASSERT_TRUE(Load({r}));
    const std::vector<uint8_t> good = m_bytes;
    packwriter::ChunkInfo chunk;
    ASSERT_TRUE(packwriter::PackageReader(good).Find("ROOM", &chunk));
    std::mt19937 random(3103);  // fixed seed: a failure reproduces
    const uint32_t words[] = {0, 1, 8, 0x7FFFFFFF, 0xFFFFFFFF, static_cast<uint32_t>(good.size()) - 4};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const size_t at = chunk.offset + (random() % (chunk.length / 4)) * 4;
        const uint32_t word = words[random() % std::size(words)];
        std::memcpy(bytes.data() + at, &word, 4);
        g_Package.data = bytes.data();
        g_Package.size = static_cast<uint32_t>(bytes.size());
        Room_Load(bytes.data() + chunk.offset, chunk.length, bytes.data());
        Room_FreeAll();
        Code_FreeEntries();
    }
}

// The header gives the last instance and tile ids handed out; the room order's place depends on
// the format version.
TEST_F(RoomLoad, HeaderSetsTheCountersAndTheRoomOrder) {
    PackageWriter pw;
    packwriter::HeaderInfo h;
    h.formatVersion = 11;
    h.firstInstanceId = 100500;
    h.firstTileId = 10000200;
    h.roomOrder = {2, 0, 1};
    packwriter::WriteHeader(pw, h);
    pw.AddStringChunk();
    std::string error;
    m_bytes = pw.Build(&error);
    ASSERT_FALSE(m_bytes.empty()) << error;
    packwriter::ChunkInfo chunk;
    ASSERT_TRUE(packwriter::PackageReader(m_bytes).Find("GEN8", &chunk));
    ASSERT_TRUE(Header_Apply(m_bytes.data() + chunk.offset, chunk.length));
    ASSERT_TRUE(Room_LoadOrder(g_GameHeader.roomOrder));

    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 1);
    const int32_t room = Room_Add();
    EXPECT_EQ(Room_Get(room)->AddInstanceDefinition(1.9f, -1.9f, 0), 100501);
    EXPECT_EQ(Room_Get(room)->AddInstanceDefinition(0, 0, 0), 100502);
    EXPECT_EQ(Room_Get(room)->instanceDefinitions[0].x, 1);
    EXPECT_EQ(Room_Get(room)->instanceDefinitions[0].y, -1);
    EXPECT_EQ(Room_Get(room)->AddTileDefinition(0, 0, 0, 16, 16, 0, 0, 5, 1, 1, 0xFFFFFFFF), 10000201);
}

}  // namespace
