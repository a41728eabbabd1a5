// The room table made at run time (room_add, room_duplicate, room_assign), the room order walk,
// run-time definitions, and copying a room definition into a running room.
#include "RoomFixture.h"

namespace {

class RoomTest : public RoomFixture {
protected:
    // n rooms made at run time, in an order of the given indices.
    static void MakeRooms(int n, const std::vector<int32_t>& order) {
        for (int i = 0; i < n; ++i) Room_Add();
        Room_LoadOrder(order);
    }
};

TEST_F(RoomTest, AddedRoomsAreNamedByIndexAndStayOutOfTheOrder) {
    MakeRooms(5, {0, 1, 2, 3, 4});
    const int32_t added = Room_Add();
    EXPECT_EQ(added, 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Find("__newroom5"), 5);
    EXPECT_EQ(Room_Get(5)->speed, 30);
    EXPECT_TRUE(Room_Get(5)->hasDefinition);
    EXPECT_EQ(Room_Next(4), -1);
    EXPECT_EQ(Room_Next(5), -1);
    EXPECT_EQ(Room_Previous(5), -1);
    EXPECT_EQ(Room_Get(6), nullptr);
    EXPECT_EQ(Room_Get(-1), nullptr);
}

TEST_F(RoomTest, NextAndPreviousWalkTheOrder) {
    struct Case {
        std::vector<int32_t> order;
        int32_t room, next, previous;
    };
    const Case cases[] = {
        {{3, 1, 4}, 3, 1, -1}, {{3, 1, 4}, 1, 4, 3}, {{3, 1, 4}, 4, -1, 1},
        {{3, 1, 4}, 9, -1, -1},  // not in the order
        {{3}, 3, -1, -1},        {{}, 0, -1, -1},
    };
    MakeRooms(5, {});
    for (const Case& c : cases) {
        Room_LoadOrder(c.order);
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

TEST_F(RoomTest, DuplicateKeepsItsOwnDefinitionsAndMakesNoInstances) {
    Define(0, "obj");
    MakeRooms(2, {0, 1});
    CRoom* source = Room_Get(1);
    source->width = 800;
    source->AddInstanceDefinition(5, 5, 0);
    source->AddTileDefinition(0, 0, 0, 16, 16, 0, 0, 10, 1, 1, 0xFFFFFFFF);
    source->AddTile(CTile{});

    const int32_t copy = Room_Duplicate(1);
    EXPECT_EQ(copy, 2);
    EXPECT_STREQ(Room_GetName(2), "__newroom2");
    CRoom* duplicate = Room_Get(copy);
    EXPECT_TRUE(duplicate->privateDefinitions);
    EXPECT_EQ(duplicate->width, 800);
    EXPECT_EQ(duplicate->instanceDefinitions.size(), 1u);
    EXPECT_EQ(duplicate->tileDefinitions.size(), 1u);
    EXPECT_TRUE(duplicate->tiles.empty());  // private rooms take definitions, not running tiles
    EXPECT_EQ(duplicate->active.count, 0);
    EXPECT_EQ(Instance_Count(), 0);

    duplicate->AddInstanceDefinition(1, 1, 0);
    duplicate->ClearTileDefinitions();
    EXPECT_EQ(source->instanceDefinitions.size(), 1u);
    EXPECT_EQ(source->tileDefinitions.size(), 1u);
    EXPECT_EQ(Room_Duplicate(7), -1);
}

// The assigned room takes the source's definitions and holds no instance; entering it makes each
// defined instance once, listed for its create event, and the tiles from the definitions.
TEST_F(RoomTest, AssignTakesTheSourcesDefinitionsAndEnteringMakesTheInstancesOnce) {
    Define(0, "obj");
    MakeRooms(2, {0, 1});
    const int32_t id = Room_Get(1)->AddInstanceDefinition(5, 5, 0);
    Room_Get(1)->AddTileDefinition(0, 0, 0, 8, 8, 1, 2, 10, 1, 1, 0xFFFFFFFF);
    EXPECT_FALSE(Room_Assign(0, 3));
    EXPECT_FALSE(Room_Assign(4, 1));
    ASSERT_TRUE(Room_Assign(0, 1));
    CRoom* assigned = Room_Get(0);
    EXPECT_EQ(assigned->active.count, 0);
    EXPECT_EQ(assigned->instanceDefinitions.size(), 1u);
    EXPECT_EQ(assigned->tileDefinitions.size(), 1u);
    EXPECT_EQ(Instance_Count(), 0);
    EXPECT_TRUE(Object_Get(0)->instances.empty());

    // A duplicate of the assigned room copies no instance either.
    const int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(Room_Get(copy)->active.count, 0);
    EXPECT_EQ(Room_Get(copy)->instanceDefinitions.size(), 1u);
    EXPECT_TRUE(Object_Get(0)->instances.empty());

    CRoom& running = Enter();
    running.CopyFrom(*assigned, true);
    EXPECT_EQ(Ids(running.active), (std::vector<int32_t>{id}));
    EXPECT_EQ(running.createdIds, (std::vector<int32_t>{id}));
    EXPECT_EQ(running.tiles.size(), 1u);
    EXPECT_EQ(Object_Get(0)->instances.size(), 1u);
    EXPECT_EQ(Instance_FindById(id), running.active.first);
}

TEST_F(RoomTest, EnteringCreatesInstancesInDefinitionOrder) {
    g_PackageLists.compiledCode = true;  // code entries without bytecode, enough to tell them apart
    Define(0, "back", -1, 10.0f);
    Define(1, "front", -1, -10.0f);
    MakeRooms(1, {0});
    CRoom* definition = Room_Get(0);
    definition->views[0].visible = true;
    definition->views[0].surfaceId = 3;
    definition->backgrounds[2].hspeed = 1.5f;
    definition->instanceDefinitions = {
        {0, 0, 0, 100010, Code_Add(7), 2.0f, 0.5f, 0x80102030, 90.0f},
        {1, 1, -1, 100011},  // no object: skipped
        {2, 2, 1, 100012},
        {3, 3, 0, 100013},
    };
    definition->AddTileDefinition(1, 2, 3, 16, 8, 4.7f, 5, -20, 1, 1, 0x40FFFFFF);

    CRoom& room = Enter();
    room.CopyFrom(*definition, true);
    EXPECT_EQ(room.createdIds, (std::vector<int32_t>{100010, 100012, 100013}));
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{100012, 100010, 100013}));
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{100010, 100013}));
    EXPECT_EQ(Instance_FindById(100012)->i_objindex, 1);

    const CInstance* first = Instance_FindById(100010);
    ASSERT_NE(first->i_creationcode, nullptr);
    EXPECT_EQ(first->i_creationcode->index, 7);
    EXPECT_EQ(Instance_FindById(100012)->i_creationcode, nullptr);
    EXPECT_EQ(first->i_imagescalex, 2.0f);
    EXPECT_EQ(first->i_imagescaley, 0.5f);
    EXPECT_EQ(first->i_imageangle, 90.0f);
    EXPECT_EQ(first->i_imageblend, 0x102030u);
    EXPECT_FLOAT_EQ(first->i_imagealpha, 128.0f / 255.0f);

    ASSERT_EQ(room.tiles.size(), 1u);
    EXPECT_EQ(room.tiles[0].x, 4.0f);
    EXPECT_EQ(room.tiles[0].depth, -20.0f);
    EXPECT_EQ(room.tiles[0].id, definition->tileDefinitions[0].id);
    EXPECT_FLOAT_EQ(room.tiles[0].alpha, 64.0f / 255.0f);

    EXPECT_TRUE(room.views[0].visible);
    EXPECT_EQ(room.views[0].surfaceId, -1);
    EXPECT_EQ(room.backgrounds[2].hspeed, 1.5f);
    EXPECT_EQ(room.instanceDefinitions.size(), 4u);  // a running copy shares its source's
    EXPECT_TRUE(room.hasDefinition);
}

// Leaving a room copies its live instances along with their variables; deactivated ones follow
// without joining their object's lists.
TEST_F(RoomTest, CopyingARunningRoomCopiesItsInstances) {
    Define(0, "obj");
    CRoom& source = Enter();
    CInstance* live = source.CreateInstanceAtDepth(3, 4, 5, 0);
    RValue_SetReal(live->GetVarRef(2), 42.0);
    CInstance* asleep = source.CreateInstance(0, 0, 0);
    asleep->SetDeactivated(true);
    ActivationChangeList.AddUnique(asleep);
    UpdateActiveLists();

    CRoom copy;
    copy.CopyFrom(source, false);
    ASSERT_EQ(copy.active.count, 1);
    CInstance* twin = copy.active.first;
    EXPECT_NE(twin, live);
    EXPECT_EQ(twin->i_id, live->i_id);
    EXPECT_EQ(twin->i_depth, 5.0f);
    EXPECT_EQ(twin->i_y, 4.0f);
    EXPECT_EQ(twin->GetVarRef(2)->real, 42.0);
    EXPECT_EQ(Ids(copy.deactivated), (std::vector<int32_t>{asleep->i_id}));
    EXPECT_EQ(Object_Get(0)->instances.size(), 2u);  // the source's live one and its twin
}

}  // namespace
