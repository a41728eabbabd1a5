// The running room: creating instances in depth order, removing destroyed ones, moving instances
// between the active and deactivated lists, the change lists applied after a pass, and the
// running tiles.
#include <algorithm>

#include "RoomFixture.h"

namespace {

class RunningRoom : public RoomFixture {
public:
    // Deactivates or reactivates the instance, the change applied as after a pass.
    static void SetAsleep(CInstance* instance, bool asleep) {
        instance->SetDeactivated(asleep);
        ActivationChangeList.AddUnique(instance);
        UpdateActiveLists();
    }
};

TEST_F(RunningRoom, EqualDepthsKeepCreationOrderAndInstanceCreateUsesTheRoom) {
    Define(0, "obj", -1, 0.0f);
    CRoom& room = Enter();
    EXPECT_EQ(Instance_RoomList(), &room.active);
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstanceAtDepth(0, 0, -5.0f, 0);
    CInstance* c = Instance_Create(0, 0, 0);
    CInstance* d = room.CreateInstanceAtDepth(0, 0, 0.0f, 0);
    EXPECT_EQ(c->i_id, b->i_id + 1);  // one counter for both ways in
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id, a->i_id, c->i_id, d->i_id}));
    EXPECT_EQ(Instance_FindById(c->i_id), c);
    EXPECT_EQ(room.CreateInstanceOnLayer(0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(room.active.count, 4);

    Instance_Destroy(a);
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id, c->i_id, d->i_id}));
    EXPECT_EQ(Instance_FindById(100000), nullptr);
}

TEST_F(RunningRoom, RemoveMarkedDeletesOnlyMarkedActiveInstances) {
    Define(0, "obj");
    CRoom& room = Enter();
    CInstance* keep = room.CreateInstance(0, 0, 0);
    CInstance* gone = room.CreateInstance(0, 0, 0);
    CInstance* asleep = room.CreateInstance(0, 0, 0);
    const int32_t goneId = gone->i_id;
    asleep->SetDeactivated(true);
    ActivationChangeList.AddUnique(asleep);
    UpdateActiveLists();
    gone->Mark();
    asleep->Mark();
    gone->SetDepth(3);
    Room_DestroyedThisStep = 2;

    room.RemoveMarked();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{keep->i_id}));
    EXPECT_EQ(Ids(room.deactivated), (std::vector<int32_t>{asleep->i_id}));
    EXPECT_EQ(Instance_FindById(goneId), nullptr);
    EXPECT_EQ(DepthChangeList.Count(), 0);
    EXPECT_EQ(Room_DestroyedThisStep, 0);
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{keep->i_id}));
}

// The removal walk passes over a list that counts no marks: every way a marked instance reaches
// the active list is counted, and a mark taken off is uncounted.
TEST_F(RunningRoom, RemoveMarkedFindsMarksWhereverTheyCameFrom) {
    Define(0, "obj");
    CRoom& room = Enter();
    CInstance* keep = room.CreateInstance(0, 0, 0);
    CInstance* asleep = room.CreateInstance(0, 0, 0);
    CInstance* relieved = room.CreateInstance(0, 0, 0);
    SetAsleep(asleep, true);
    asleep->Mark();  // marked while deactivated: counted in that list
    relieved->Mark();
    relieved->SetMarked(false);
    EXPECT_EQ(room.active.marked, 0);
    room.RemoveMarked();
    EXPECT_EQ(room.active.count, 2);

    SetAsleep(asleep, false);  // comes back marked
    CInstance* copy = room.CreateInstance(0, 0, 0);
    copy->CopyFrom(asleep, false);  // takes the source's mark
    EXPECT_EQ(room.active.marked, 2);
    room.RemoveMarked();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{keep->i_id, relieved->i_id}));
    EXPECT_EQ(room.active.marked, 0);
}

// Many destroyed in one step leave their object lists together: the survivors keep their order in
// their object's and its ancestors' lists, and an instance destroyed while it changes object leaves
// the lists of the object it was.
TEST_F(RunningRoom, ManyDestroyedInOneStepLeaveTheirObjectListsInOrder) {
    Define(0, "base");
    Define(1, "child", 0);
    Define(2, "other");
    CRoom& room = Enter();
    std::vector<CInstance*> made;
    for (int i = 0; i < 60; ++i) made.push_back(room.CreateInstance(0, 0, i % 2));  // even: base, odd: child
    made[10]->ChangeObject(2);
    made[13]->ChangeObject(2);
    std::vector<int32_t> survivors;
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0) made[i]->Mark();
        else survivors.push_back(made[i]->i_id);
    }
    Room_DestroyedThisStep = 30;

    room.RemoveMarked();
    EXPECT_EQ(Ids(room.active), survivors);
    EXPECT_EQ(Ids(Object_Get(1)->instances), survivors);
    EXPECT_EQ(Ids(Object_Get(0)->instancesRecursive), survivors);
    EXPECT_TRUE(Object_Get(0)->instances.empty());
    EXPECT_TRUE(Object_Get(2)->instances.empty());

    UpdateActiveLists();  // the surviving change is applied
    survivors.erase(std::find(survivors.begin(), survivors.end(), made[13]->i_id));
    EXPECT_EQ(Ids(Object_Get(1)->instances), survivors);
    EXPECT_EQ(Ids(Object_Get(2)->instances), (std::vector<int32_t>{made[13]->i_id}));
}

// A re-activated instance goes back after the instances of its depth and to the end of its
// object's lists, so a walk over the object visits it last.
TEST_F(RunningRoom, ReactivationPlacesTheInstanceLast) {
    Define(0, "obj");
    CRoom& room = Enter();
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    CInstance* c = room.CreateInstance(0, 0, 0);
    a->SetDeactivated(true);
    ActivationChangeList.AddUnique(a);
    UpdateActiveLists();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id, c->i_id}));
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{b->i_id, c->i_id}));
    EXPECT_EQ(ActivationChangeList.Count(), 0);

    a->SetDeactivated(false);
    ActivationChangeList.AddUnique(a);
    UpdateActiveLists();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id, c->i_id, a->i_id}));
    EXPECT_EQ(Ids(room.deactivated), std::vector<int32_t>{});
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{b->i_id, c->i_id, a->i_id}));
}

// An instance deleted before the lists follow its new flag still leaves the list that holds it.
TEST_F(RunningRoom, DeletingBeforeTheListsFollowLeavesNothingBehind) {
    Define(0, "obj");
    CRoom& room = Enter();
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    a->SetDeactivated(true);
    ActivationChangeList.AddUnique(a);
    a->ChangeObject(0);
    room.DeleteInstance(a);
    EXPECT_EQ(ActivationChangeList.Count(), 0);
    EXPECT_EQ(ObjectChangeList.Count(), 0);
    UpdateActiveLists();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id}));
}

TEST_F(RunningRoom, ObjectAndDepthChangesApplyAfterThePass) {
    Define(0, "walker", -1, 0.0f, kObjectFlagVisible);
    Define(1, "flyer", -1, -50.0f, kObjectFlagSolid);
    CRoom& room = Enter();
    CInstance* a = room.CreateInstance(0, 0, 0);
    CInstance* b = room.CreateInstance(0, 0, 0);
    CInstance* c = room.CreateInstance(0, 0, 0);

    b->ChangeObject(1);
    EXPECT_EQ(b->i_depth, -50.0f);
    EXPECT_TRUE(b->i_solid);
    EXPECT_FALSE(b->i_visible);
    EXPECT_EQ(Ids(Object_Get(0)->instances).size(), 3u);  // the lists follow later
    c->SetDepth(-10);
    a->SetDepth(20);
    UpdateActiveLists();
    EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->i_id, c->i_id, a->i_id}));
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{a->i_id, c->i_id}));
    EXPECT_EQ(Ids(Object_Get(1)->instances), (std::vector<int32_t>{b->i_id}));
    EXPECT_EQ(b->i_objectbeforechange, nullptr);
    EXPECT_EQ(ObjectChangeList.Count() + DepthChangeList.Count(), 0);
}

TEST_F(RunningRoom, ClearingDeletesEveryInstance) {
    Define(0, "obj");
    auto room = std::make_unique<CRoom>();
    CInstance* a = room->CreateInstance(0, 0, 0);
    room->CreateInstance(0, 0, 0)->SetDeactivated(true);
    ActivationChangeList.AddUnique(room->active.last);
    Run_CurrentRoom = room.get();
    UpdateActiveLists();
    Run_CurrentRoom = nullptr;
    a->SetDepth(4);
    room->AddTile(CTile{});
    room->Clear();
    EXPECT_EQ(room->active.count + room->deactivated.count, 0);
    EXPECT_TRUE(room->tiles.empty());
    EXPECT_EQ(Instance_Count(), 0);
    EXPECT_EQ(DepthChangeList.Count(), 0);
    EXPECT_TRUE(Object_Get(0)->instances.empty());
    EXPECT_EQ(Run_CurrentRoom, nullptr);
}

// --- Running tiles ------------------------------------------------------------------------------

CTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1.0f) {
    CTile t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.depth = depth;
    t.xscale = xscale;
    return t;
}

TEST_F(RunningRoom, FindTileAtPicksTheNearestCentreOfTheDepth) {
    CRoom& room = Enter();
    room.AddTile(Tile(0, 0, 100, 100, 10));     // centre (50, 50)
    room.AddTile(Tile(20, 20, 20, 20, 10));     // centre (30, 30)
    room.AddTile(Tile(25, 25, 10, 10, 5));      // another depth
    room.AddTile(Tile(60, 0, 20, 10, 10, -1));  // mirrored: covers 40..60, centre (50, 5)
    struct Case {
        float x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {31, 31, 1}, {80, 80, 0}, {20, 20, 1},  // left and top edges are inside
        {40, 40, 0},                            // right and bottom edges are outside
        {45, 4, 3}, {60, 5, 0}, {100, 50, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(room.FindTileAt(10, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(room.FindTileAt(7, 30, 30), -1);
}

TEST_F(RunningRoom, TileIdsLookupsAndDeletion) {
    CRoom& room = Enter();
    Room_SetLastTileId(10000040);
    EXPECT_EQ(room.AddTile(Tile(0, 0, 8, 8, 1)), 0);
    EXPECT_EQ(room.tiles[0].id, 10000041);
    room.DeleteTileAt(5);  // ignored
    room.DeleteTileAt(0);
    EXPECT_EQ(room.tiles.capacity(), 0u);  // the only tile went: the array is freed
    EXPECT_EQ(room.AddTile(Tile(0, 0, 8, 8, 1)), 0);
    EXPECT_EQ(room.tiles.capacity(), 10u);
    room.AddTile(Tile(10, 0, 8, 8, 2));
    room.AddTile(Tile(20, 0, 8, 8, 1));
    EXPECT_EQ(room.FindTile(10000043), 1);
    EXPECT_EQ(room.lastTile, 1);
    EXPECT_EQ(room.FindTile(99), -1);

    room.ShiftTilesAtDepth(1, 5, -5);
    room.HideTilesAtDepth(1);
    EXPECT_EQ(room.tiles[2].x, 25.0f);
    EXPECT_FALSE(room.tiles[2].visible);
    EXPECT_TRUE(room.tiles[1].visible);
    room.DeleteTilesAtPoint(1, 26, -4);
    EXPECT_EQ(room.tiles.size(), 2u);
    EXPECT_EQ(room.tiles[1].id, 10000043);
    room.ChangeTilesDepth(2, 1);
    room.DeleteTilesAtDepth(1);
    EXPECT_EQ(room.tiles.capacity(), 0u);
}

TEST_F(RunningRoom, SortTilesByDepthIsStableDeepestFirst) {
    CRoom& room = Enter();
    std::vector<int32_t> ids;
    for (float depth : {1.0f, 5.0f, 1.0f, 9.0f, 5.0f}) ids.push_back(room.tiles[room.AddTile(Tile(0, 0, 1, 1, depth))].id);
    room.SortTilesByDepth();
    std::vector<int32_t> order;
    for (const CTile& t : room.tiles) order.push_back(t.id);
    EXPECT_EQ(order, (std::vector<int32_t>{ids[3], ids[1], ids[4], ids[0], ids[2]}));
}

TEST_F(RunningRoom, BackgroundsScrollBySpeed) {
    CRoom& room = Enter();
    room.backgrounds[3].hspeed = 1.5f;
    room.backgrounds[3].vspeed = -2.0f;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    EXPECT_EQ(room.backgrounds[3].x, 3.0f);
    EXPECT_EQ(room.backgrounds[3].y, -4.0f);
    EXPECT_EQ(room.backgrounds[0].x, 0.0f);
}

}  // namespace
