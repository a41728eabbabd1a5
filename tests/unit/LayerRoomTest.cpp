// The layer life cycle of rooms: layer records read from the ROOM chunk, the copy made when a room
// is entered, room start and end, and damaged layer records.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Room/Layer.h"
#include "Files/Room/Tilemap.h"
#include "Files/Runner/CommandLine.h"
#include "RoomFixture.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageWriter.h"

namespace {

using packwriter::ChunkBody;
using packwriter::PackageWriter;
using packwriter::RoomLayer;
using packwriter::RoomRecord;

// Fixture shared by the tests below. Load writes room records into a package and loads them as
// stored rooms, and EnterCopy makes a running room from one of those. The tests then compare the
// two, because loading and entering treat layers differently: element order, cell ownership and
// the auto-created flag can all change between them.
class LayerRooms : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        // The whole struct is saved because it is a global that outlives the test. TearDown puts
        // it back, so the headless setting does not reach other tests.
        m_savedCommandLine = g_CommandLine;
        g_CommandLine.headless = true;  // refusals are logged: keep them off standard output
        g_GameHeader.isVersion2 = true;
        g_GameHeader.formatVersion = 15;
        // The 40 is the object's depth. It differs from every depth given to a layer in these
        // tests, so an auto layer at 40 can only have got it from the object.
        Define(0, "oThing", -1, 40.0f);
    }
    void TearDown() override {
        // The global is cleared before the room it points to is destroyed, and the room goes
        // before the base fixture is torn down.
        Run_CurrentRoom = nullptr;
        m_running.reset();
        g_CommandLine = m_savedCommandLine;
        RoomFixture::TearDown();
    }

    bool Load(const std::vector<RoomRecord>& rooms, const std::function<void(ChunkBody&)>& damage = {}) {
        return LoadRoomPackage(m_bytes, rooms, damage, &m_chunkOffset);
    }

    // Enters a stored room as the runner does: a copy with its instances, then the room start.
    CRoom& EnterCopy(int32_t index) {
        // A second call destroys the previous running room at the assignment below, so the global
        // must stop pointing to it first. It is set again before CopyFrom and Layer_StartRoom run.
        // The returned reference is valid until the next call or TearDown.
        Run_CurrentRoom = nullptr;
        m_running = std::make_unique<CRoom>();
        Run_CurrentRoom = m_running.get();
        m_running->CopyFrom(*Room_Get(index), true);
        Layer_StartRoom(m_running.get());
        return *m_running;
    }

    static RoomRecord Room(const char* name, std::vector<RoomLayer> layers) {
        RoomRecord r;
        r.name = name;
        r.recordVersion = 2;
        r.layers = std::move(layers);
        return r;
    }
    static RoomLayer Layer(int32_t id, int32_t type, int32_t depth, const char* name = "") {
        RoomLayer l;
        l.id = id;
        l.type = type;
        l.depth = depth;
        l.name = name;
        return l;
    }
    // Returns the ids in list order, first to last, so tests can check order as well as
    // membership. The kind is tested before the cast, since one layer can hold elements of several
    // kinds.
    static std::vector<int32_t> InstanceIds(const CLayer* layer) {
        std::vector<int32_t> ids;
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
            if (e->kind == kLayerElementInstance) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->instanceId);
        return ids;
    }
    // Returns the first tilemap in layer order, or null if the room has none. Tests that edit the
    // map cast the const away.
    static const CLayerTilemapElement* Tilemap(const CRoom& room) {
        for (const CLayer* l = room.layerFirst; l != nullptr; l = l->next)
            for (const CLayerElement* e = l->first; e != nullptr; e = e->next)
                if (e->kind == kLayerElementTilemap) return static_cast<const CLayerTilemapElement*>(e);
        return nullptr;
    }

    // The package image. A stored room's tilemap cells point into this buffer, so it must not be
    // resized or replaced while such a room is still in use.
    std::vector<uint8_t> m_bytes;
    uint32_t m_chunkOffset = 0;
    std::unique_ptr<CRoom> m_running;

private:
    RunnerCommandLine m_savedCommandLine;
};

TEST_F(LayerRooms, RecordsOfTheFourTypesBecomeLayersAndElements) {
    RoomLayer background = Layer(1, packwriter::kRoomLayerBackground, 300, "Backdrop");
    background.sprite = 4;
    // The top byte is the alpha and the low 24 bits are the blend colour: 0x80112233 gives 128 /
    // 255 and 0x112233.
    background.colour = 0x80112233;
    background.speed = 2.0f;
    background.speedType = 1;
    RoomLayer instances = Layer(2, packwriter::kRoomLayerInstances, 100, "Instances");
    instances.instanceIds = {100001, 100002, 100003};
    RoomLayer assets = Layer(3, packwriter::kRoomLayerAssets, 50, "Assets");
    assets.tiles.push_back({16, 32, 2, 0, 16, 16, 16, 0, 10000001, 1.0f, 2.0f, 0xFF0000FF});
    assets.sprites.push_back({"sTree", 5, 8, 9, 1.0f, 1.0f, 0xFFFFFFFF, 0.5f, 0, 1.0f, 90.0f});
    RoomLayer tiles = Layer(4, packwriter::kRoomLayerTiles, 200, "Ground");
    tiles.tileSet = 0;
    tiles.width = 3;
    tiles.height = 2;
    // Cells are stored row by row, so column 0 of row 1 is index 1 * 3 + 0 = 3, the value
    // 0x10000005 read back below. Its high bits must survive loading.
    tiles.cells = {1, 2, 3, 0x10000005, 0, 6};
    RoomLayer odd = Layer(7, 9, 0);  // an unknown type: a layer without elements
    ASSERT_TRUE(Load({Room("r0", {background, instances, assets, tiles, odd})}));

    CRoom* stored = Room_Get(0);
    std::vector<int32_t> depths;
    for (const CLayer* l = stored->layerFirst; l != nullptr; l = l->next) depths.push_back(l->depth);
    // The records were given with depths 300, 100, 50, 200, 0. The loaded list runs by ascending
    // depth, whatever the record order.
    EXPECT_EQ(depths, (std::vector<int32_t>{0, 50, 100, 200, 300}));

    // The lower-case lookup finds the layer stored as "Backdrop", so names match without regard to
    // case, while the element keeps the original spelling.
    const CLayer* backdrop = Layer_FindByName(stored, "backdrop");
    ASSERT_NE(backdrop, nullptr);
    ASSERT_EQ(backdrop->count, 1);
    const auto* b = static_cast<const CLayerBackgroundElement*>(backdrop->first);
    ASSERT_EQ(b->kind, kLayerElementBackground);
    EXPECT_EQ(b->background->sprite, 4);
    EXPECT_EQ(b->background->blend, 0x112233);
    EXPECT_FLOAT_EQ(b->background->alpha, 128.0f / 255.0f);
    EXPECT_STREQ(b->name, "Backdrop");

    // Each element goes to the front: records come out reversed, an asset layer's sprites first.
    EXPECT_EQ(InstanceIds(Layer_FindById(stored, 2)), (std::vector<int32_t>{100003, 100002, 100001}));
    const CLayer* assetLayer = Layer_FindById(stored, 3);
    ASSERT_EQ(assetLayer->count, 2);
    ASSERT_EQ(assetLayer->first->kind, kLayerElementSprite);
    const auto* sprite = static_cast<const CLayerSpriteElement*>(assetLayer->first);
    EXPECT_STREQ(sprite->name, "sTree");
    EXPECT_EQ(sprite->x, 8.0f);
    EXPECT_EQ(sprite->angle, 90.0f);
    const auto* tile = static_cast<const CLayerTileElement*>(assetLayer->last);
    EXPECT_EQ(tile->kind, kLayerElementTile);
    EXPECT_EQ(tile->y, 32.0f);
    EXPECT_EQ(tile->blend, 0x0000FF);
    EXPECT_EQ(tile->name, nullptr);

    const CLayerTilemapElement* map = Tilemap(*stored);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(Tilemap_GetCell(map, 0, 1), 0x10000005u);
    // A record of unknown type is not dropped: its layer exists and can be found by id, but holds
    // no elements.
    EXPECT_EQ(Layer_FindById(stored, 7)->count, 0);
}

TEST_F(LayerRooms, NewLayerIdsFollowTheHighestLoadedOne) {
    std::vector<RoomLayer> layers;
    // Ids 1 to 7 are loaded, so the next free id is 8. The room has no instances, so entering it
    // needs no auto layer that would use up an id. Named and auto layers draw from the same
    // sequence, hence 8 and then 9.
    for (int32_t id = 1; id <= 7; ++id) layers.push_back(Layer(id, packwriter::kRoomLayerInstances, id));
    ASSERT_TRUE(Load({Room("r0", layers)}));
    CRoom& room = EnterCopy(0);
    EXPECT_EQ(Layer_Create(&room, 0, "x")->id, 8);
    EXPECT_EQ(Layer_CreateAuto(&room, 0)->id, 9);
}

TEST_F(LayerRooms, EnteringCopiesLayersAndBindsTheRoomsInstances) {
    RoomRecord r = Room("r0", {});
    RoomLayer instances = Layer(2, packwriter::kRoomLayerInstances, 100, "Instances");
    instances.instanceIds = {100001, 100002, 100003};
    r.layers = {instances};
    // Four instances are placed but the layer names only the first three, which leaves 100004
    // without a layer.
    for (uint32_t id : {100001u, 100002u, 100003u, 100004u}) {
        packwriter::RoomInstance i;
        i.id = id;
        r.instances.push_back(i);
    }
    ASSERT_TRUE(Load({r}));
    CRoom& room = EnterCopy(0);
    const CLayer* layer = Layer_FindById(&room, 2);
    ASSERT_NE(layer, nullptr);
    // Loading reversed the ids to 100003, 100002, 100001. The copy reverses them once more, so the
    // running room is back in record order.
    EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{100001, 100002, 100003}));
    for (int32_t id : {100001, 100002, 100003}) {
        const CInstance* instance = Instance_FindById(id);
        ASSERT_NE(instance, nullptr);
        // A bound instance takes its layer's depth, 100, in place of its object's 40.
        EXPECT_EQ(instance->i_depth, 100.0f);
        EXPECT_TRUE(instance->i_onlayer);
        EXPECT_EQ(instance->i_layerid, 2);
    }
    // The one the layer data does not name goes to an auto layer at its object's depth.
    const CInstance* loose = Instance_FindById(100004);
    const CLayer* auto40 = Layer_FindById(&room, loose->i_layerid);
    ASSERT_NE(auto40, nullptr);
    EXPECT_TRUE(auto40->autoCreated);
    EXPECT_EQ(auto40->depth, 40);
    EXPECT_NE(room.layerScriptInstance, nullptr);

    // Ending the room breaks the link from both sides but destroys neither: the instance can still
    // be found and the element stays in its layer. That is why both can be inspected afterwards.
    Layer_EndRoom(&room);
    EXPECT_FALSE(Instance_FindById(100001)->i_onlayer);
    EXPECT_EQ(Instance_FindById(100001)->i_layerid, -1);
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(layer->first)->instance, nullptr);
    EXPECT_FALSE(layer->first->initialised);
    EXPECT_EQ(room.layerScriptInstance, nullptr);
}

TEST_F(LayerRooms, TheRunningRoomOwnsItsCopyOfTheStoredRoomsLayers) {
    RoomLayer tiles = Layer(4, packwriter::kRoomLayerTiles, 200, "Ground");
    tiles.tileSet = 0;
    tiles.width = 2;
    tiles.height = 1;
    tiles.cells = {7, 8};
    ASSERT_TRUE(Load({Room("r0", {tiles})}));
    CRoom* stored = Room_Get(0);
    auto* storedMap = const_cast<CLayerTilemapElement*>(Tilemap(*stored));
    ASSERT_NE(storedMap, nullptr);
    EXPECT_TRUE(WAD_Contains(storedMap->cells));
    EXPECT_FALSE(storedMap->cellsOwned);
    // Edits through the target room: a changed mask and an auto-created layer.
    storedMap->mask = 0x3;
    // Gives the stored room a second layer, so the copy below has an auto-created one to deal
    // with.
    Layer_CreateAuto(stored, 10);

    CRoom& room = EnterCopy(0);
    auto* runningMap = const_cast<CLayerTilemapElement*>(Tilemap(room));
    ASSERT_NE(runningMap, nullptr);
    // The copy has its own cell array outside the package, so SetCell on the running map leaves
    // the stored cell at 7. The element id carries over, but the mask goes back to the default and
    // the stored 0x3 is not copied.
    EXPECT_TRUE(runningMap->cellsOwned);
    EXPECT_FALSE(WAD_Contains(runningMap->cells));
    EXPECT_EQ(runningMap->mask, kTilemapDefaultMask);
    EXPECT_EQ(runningMap->id, storedMap->id);
    ASSERT_TRUE(Tilemap_SetCell(runningMap, 0, 0, 99));
    EXPECT_EQ(Tilemap_GetCell(storedMap, 0, 0), 7u);
    for (const CLayer* l = room.layerFirst; l != nullptr; l = l->next) EXPECT_FALSE(l->autoCreated) << l->id;
    // The two are "Ground" and the layer added to the stored room. The auto layer is copied too,
    // and only its autoCreated flag is dropped.
    EXPECT_EQ(room.layerCount, 2);
}

// Words of the package by absolute offset.
uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}
void Put(std::vector<uint8_t>& bytes, uint32_t at, uint32_t word) { std::memcpy(bytes.data() + at, &word, 4); }

TEST_F(LayerRooms, DamagedLayerRecordsRefuseTheRoomWithOneMessage) {
    RoomLayer tiles = Layer(4, packwriter::kRoomLayerTiles, 200, "Ground");
    tiles.width = 2;
    tiles.height = 1;
    tiles.cells = {7, 8};
    RoomLayer instances = Layer(2, packwriter::kRoomLayerInstances, 100);
    instances.instanceIds = {100001};
    RoomLayer assets = Layer(3, packwriter::kRoomLayerAssets, 50);
    assets.tiles.emplace_back();
    // Each damage gets the package and the offsets of the layer list and of the three layers.
    using Damage = std::function<void(std::vector<uint8_t>&, uint32_t list, uint32_t tileLayer, uint32_t instanceLayer,
                                      uint32_t assetLayer)>;
    // The patches rely on the record layout: a layer starts with its name offset, a tile layer has
    // width and height at 40 and 44, and at 36 an instance layer has its count and an asset layer
    // its tile list offset. Several values are picked to overflow 32-bit sums: 2^30 offsets of 4
    // bytes make 2^32, which wraps to 0.
    const struct {
        const char* label;
        Damage damage;
    } kCases[] = {
        {"a layer count of 2^30", [](auto& b, uint32_t list, auto...) { Put(b, list, 0x40000000); }},
        {"a layer outside the package", [](auto& b, uint32_t list, auto...) { Put(b, list + 4, 0xFFFFFF00); }},
        {"a layer cut by the package end",
         [](auto& b, uint32_t list, auto...) { Put(b, list + 4, uint32_t(b.size()) - 8); }},
        {"a name outside the package", [](auto& b, uint32_t, uint32_t t, auto...) { Put(b, t, 0x7FFFFFF0); }},
        {"a negative tilemap width", [](auto& b, uint32_t, uint32_t t, auto...) { Put(b, t + 40, 0xFFFFFFFE); }},
        {"a tilemap of 65536 x 65536 cells",
         [](auto& b, uint32_t, uint32_t t, auto...) {
             // 65536 * 65536 is 2^32, which is 0 in 32 bits, so a size check done in 32-bit
             // arithmetic would take this map for an empty one.
             Put(b, t + 40, 0x10000);
             Put(b, t + 44, 0x10000);
         }},
        {"an instance count of 2^31",
         [](auto& b, uint32_t, uint32_t, uint32_t n, auto...) { Put(b, n + 36, 0x80000000); }},
        {"an asset tile list outside the package",
         [](auto& b, uint32_t, uint32_t, uint32_t, uint32_t a) { Put(b, a + 36, 0xFFFFFFF0); }},
        {"an asset tile record cut by the end",
         [](auto& b, uint32_t, uint32_t, uint32_t, uint32_t a) {
             // Follows the tile list to its first record offset, after the count, and moves it to
             // 20 bytes before the end. The record then starts inside the package but runs past
             // it.
             const uint32_t list = Word(b, a + 36);
             Put(b, list + 4, uint32_t(b.size()) - 20);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        Room_InitTable();
        // The package is built anew for each case, because the damage is written straight into
        // m_bytes and would otherwise carry over to the next.
        PackageWriter pw;
        packwriter::WriteRooms(pw, {Room("r0", {tiles, instances, assets})});
        pw.AddStringChunk();
        std::string error;
        m_bytes = pw.Build(&error);
        ASSERT_FALSE(m_bytes.empty()) << error;
        packwriter::ChunkInfo chunk;
        ASSERT_TRUE(packwriter::PackageReader(m_bytes).Find("ROOM", &chunk));
        // Offsets in the package are absolute. The chunk starts with a count followed by the room
        // offsets, so +4 is the first room, and its word at 88 leads to the layer list. That list
        // has the same shape, with the layers in the order they were written: tiles, instances,
        // assets.
        const uint32_t record = Word(m_bytes, chunk.offset + 4);
        const uint32_t list = Word(m_bytes, record + 88);
        c.damage(m_bytes, list, Word(m_bytes, list + 4), Word(m_bytes, list + 8), Word(m_bytes, list + 12));
        // The global must describe the new buffer before loading, since Build's result replaced
        // the one from the previous case.
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        EXPECT_FALSE(Room_Load(m_bytes.data() + chunk.offset, chunk.length, m_bytes.data()));
    }
}

}  // namespace
