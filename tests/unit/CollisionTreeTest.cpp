// The collision tree: splitting, removal with its retry and re-insertion, segment searches, the
// maintenance the instance code and the room call, and the queries answered through it beside the
// same queries answered by scanning.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Collision.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Commands.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Room.h"
#include "InstanceFixture.h"

namespace {

// The tree never looks inside its entries: numbers stand for instances.
CInstance* Entry(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 16); }

std::set<CInstance*> Found(const RTree& tree, const RTreeBox& box) {
    std::set<CInstance*> found;
    int32_t counter = 0;
    tree.Search(box, counter, [](CInstance* e, void* user) {
        static_cast<std::set<CInstance*>*>(user)->insert(e);
        return true;
    }, &found);
    EXPECT_EQ(counter, static_cast<int32_t>(found.size()));
    return found;
}

constexpr RTreeBox kEverywhere{-100000, -100000, 100000, 100000};

// Entry n at (10n, 0) - (10n + 5, 5).
RTreeBox RowBox(int32_t n) { return {n * 10, 0, n * 10 + 5, 5}; }

TEST(RTree, TheSeventhEntrySplitsTheLeafAndRaisesTheRoot) {
    RTree tree;
    for (int32_t n = 0; n < 6; ++n) tree.Insert(RowBox(n), Entry(n + 1));
    EXPECT_EQ(tree.Height(), 0);
    tree.Insert(RowBox(6), Entry(7));
    ASSERT_EQ(tree.Height(), 1);
    ASSERT_EQ(tree.Root()->count, 2);
    int32_t total = 0;
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t count = tree.Root()->branches[b].child->count;
        EXPECT_GE(count, RTree::kMinBranches);
        EXPECT_LE(count, RTree::kMaxBranches + 1 - RTree::kMinBranches);
        total += count;
    }
    EXPECT_EQ(total, 7);
    EXPECT_EQ(Found(tree, kEverywhere).size(), 7u);
    // The quadratic split puts the far ends in different groups.
    EXPECT_EQ(Found(tree, {0, 0, 5, 5}), (std::set<CInstance*>{Entry(1)}));
}

TEST(RTree, RemovalFindsAStaleBoxOnlyThroughTheRetry) {
    RTree tree;
    for (int32_t n = 0; n < 20; ++n) tree.Insert(RowBox(n), Entry(n + 1));
    const RTreeBox stale{5000, 5000, 5001, 5001};
    EXPECT_FALSE(tree.Remove(stale, Entry(3), false));
    EXPECT_TRUE(tree.Remove(stale, Entry(3), true));
    EXPECT_FALSE(tree.Remove(RowBox(2), Entry(3), true));  // gone
    EXPECT_EQ(Found(tree, kEverywhere).size(), 19u);
    EXPECT_FALSE(Found(tree, kEverywhere).count(Entry(3)));
}

TEST(RTree, AnUnderfullNodeDissolvesAndAOneChildRootGivesWay) {
    RTree tree;
    for (int32_t n = 0; n < 7; ++n) tree.Insert(RowBox(n), Entry(n + 1));
    ASSERT_EQ(tree.Height(), 1);
    // Empty the smaller leaf down to one entry: it dissolves, its entry goes back in, and the root
    // is left with a single child, which takes its place.
    const RTree::Node* small = tree.Root()->branches[0].child;
    if (tree.Root()->branches[1].child->count < small->count) small = tree.Root()->branches[1].child;
    std::vector<CInstance*> victims;
    for (int32_t i = 0; i + 1 < small->count; ++i) victims.push_back(small->branches[i].instance);
    for (CInstance* victim : victims) ASSERT_TRUE(tree.Remove(kEverywhere, victim, false));
    EXPECT_EQ(Found(tree, kEverywhere).size(), 7u - victims.size());
    if (7u - victims.size() <= static_cast<size_t>(RTree::kMaxBranches)) {
        EXPECT_EQ(tree.Height(), 0);
        EXPECT_EQ(tree.Root()->count, static_cast<int32_t>(7 - victims.size()));
    }
    // Dissolved nodes go back to the pool.
    EXPECT_EQ(tree.NodesInUse(), tree.Height() == 0 ? 1 : 3);
}

TEST(RTree, AVerticalSegmentHitsTheBoxesWhoseColumnsHoldIt) {
    RTree tree;
    const RTreeBox boxes[] = {{0, 0, 9, 9}, {10, 0, 19, 9}, {5, 20, 15, 30}, {12, 40, 12, 50}, {0, 100, 50, 110}};
    for (size_t n = 0; n < std::size(boxes); ++n) tree.Insert(boxes[n], Entry(n + 1));
    std::set<CInstance*> hits;
    const auto collect = [](CInstance* e, void* user) {
        static_cast<std::set<CInstance*>*>(user)->insert(e);
        return true;
    };
    EXPECT_EQ(tree.SearchSegment(12, 5, 12, 45, collect, &hits), 3);
    EXPECT_EQ(hits, (std::set<CInstance*>{Entry(2), Entry(3), Entry(4)}));
    hits.clear();
    // Reversed end points, and a diagonal through the first two boxes only.
    EXPECT_EQ(tree.SearchSegment(12, 45, 12, 5, collect, &hits), 3);
    hits.clear();
    EXPECT_EQ(tree.SearchSegment(0, 5, 19, 5, collect, &hits), 2);
    EXPECT_EQ(hits, (std::set<CInstance*>{Entry(1), Entry(2)}));
}

// --- The tree kept for the instances -------------------------------------------------------------------

class CollisionTreeWorld : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        Collision_Reset();
        g_Options.fastCollision = true;
        g_Options.fastCollisionBoundingBox = true;
        Define(0, "oThing", -1, 0.0f, kObjectFlagVisible | kObjectFlagCollisions);
        Define(1, "oGhost", -1, 0.0f, kObjectFlagVisible);  // collisions off
        DefineSprite(0, 16, 16);
    }
    void TearDown() override {
        InstanceFixture::TearDown();
        Collision_Reset();
    }
    static CInstance* Make(float x, float y, int32_t object = 0) {
        CInstance* i = Instance_Create(x, y, object);
        i->SetSpriteIndex(0);
        return i;
    }
    static bool InTree(CInstance* i) {
        return CollisionTree != nullptr && Found(*CollisionTree, kEverywhere).count(i) != 0;
    }
};

TEST_F(CollisionTreeWorld, WithTheOptionClearNothingIsKept) {
    g_Options.fastCollision = false;
    CInstance* i = Make(10, 10);
    i->SetPosition(50, 50);
    Collision_UpdateMovedBoxes();
    EXPECT_EQ(CollisionTree, nullptr);
    EXPECT_TRUE(CollisionDirtyList.Empty());
    EXPECT_TRUE(CollisionCheckList.Empty());
}

TEST_F(CollisionTreeWorld, InstancesEnterMoveAndLeave) {
    CInstance* a = Make(10, 10);
    CInstance* ghost = Make(10, 10, 1);
    EXPECT_TRUE(InTree(a));
    EXPECT_FALSE(InTree(ghost));  // collisions off: never entered...
    EXPECT_TRUE(CollisionCheckList.Holds(ghost));  // ...but queued for the pass

    a->SetPosition(200, 200);
    EXPECT_TRUE(CollisionDirtyList.Holds(a));
    Collision_UpdateMovedBoxes();
    EXPECT_TRUE(CollisionDirtyList.Empty());
    EXPECT_EQ(Found(*CollisionTree, {205, 205, 205, 205}), (std::set<CInstance*>{a}));
    EXPECT_TRUE(Found(*CollisionTree, {15, 15, 15, 15}).empty());

    Instance_Destroy(a);
    EXPECT_TRUE(Found(*CollisionTree, kEverywhere).empty());
}

// An entry left behind by an object switched to collisions off shows whether the tree was built
// anew from the survivors.
TEST_F(CollisionTreeWorld, MoreThan250DestructionsRebuildTheTree) {
    for (int32_t destroyed : {250, 251}) {
        CRoom room;
        CRoom* previous = Run_CurrentRoom;
        Run_CurrentRoom = &room;
        CInstance* stale = Make(5, 5);
        std::vector<CInstance*> doomed;
        for (int32_t n = 0; n < destroyed; ++n) doomed.push_back(Make(100.0f + n, 100));
        Collision_UpdateMovedBoxes();
        Object_Get(0)->flags &= ~kObjectFlagCollisions;
        stale->SetPosition(300, 300);
        Collision_UpdateMovedBoxes();  // no longer moved: the old entry stays
        ASSERT_EQ(Found(*CollisionTree, {10, 10, 10, 10}).count(stale), 1u);
        for (CInstance* i : doomed) i->Mark();
        Room_DestroyedThisStep = destroyed;
        room.RemoveMarked();
        EXPECT_EQ(Found(*CollisionTree, {10, 10, 10, 10}).count(stale), destroyed > 250 ? 0u : 1u) << destroyed;
        Object_Get(0)->flags |= kObjectFlagCollisions;
        room.DeleteAllInstances();
        Run_CurrentRoom = previous;
    }
}

// --- Queries, scanned and searched -----------------------------------------------------------------

class CollisionQueries : public CollisionTreeWorld, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CollisionTreeWorld::SetUp();
        g_Options.fastCollision = GetParam();
    }
};

TEST_P(CollisionQueries, PlaceTestsLeaveTheInstanceWhereItStood) {
    CInstance* self = Make(0, 0);
    CInstance* wall = Make(40, 0);
    wall->i_solid = true;
    Make(0, 40);  // not solid
    EXPECT_FALSE(Command_PlaceFree(self, 30, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 0, 30));
    EXPECT_FALSE(Command_PlaceEmpty(self, 0, 30));
    EXPECT_TRUE(Command_PlaceEmpty(self, 100, 100));
    EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0));  // never meets itself
    EXPECT_EQ(self->i_x, 0.0f);
    EXPECT_EQ(self->i_y, 0.0f);
    if (GetParam()) {
        EXPECT_TRUE(CollisionCheckList.Holds(self));
    }
}

TEST_P(CollisionQueries, SelectorsAndTheCaller) {
    CInstance* self = Make(0, 0);
    CInstance* twin = Make(8, 0);
    CInstance* ghost = Make(0, 0, 1);
    EXPECT_EQ(Command_InstancePlace(self, 0, 0, 0), twin);  // never the caller
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, 0, true, true), nullptr);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, 0, true, false), self);
    EXPECT_EQ(Command_CollisionPoint(self, 30, 30, -3, true, false), nullptr);
    // A circle at (100, 100) of radius 10 is the ellipse in (90, 90) - (110, 110).
    CInstance* far = Make(95, 105);
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 90, 90, 110, 110, 0, false, false), far);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 112, 112, 90, 90, 0, false, false), far);
    EXPECT_EQ(Command_CollisionLine(nullptr, 100, 115, 130, 115, 0, false, false), far);
    // The ghost's object has collisions off: the point scan finds it, the queries that may search
    // the tree do not, in either mode.
    EXPECT_EQ(Command_InstancePosition(1, 1, 1), ghost);
    Instance_Destroy(twin);
    EXPECT_FALSE(Command_PlaceMeeting(self, -3, 0, 0));
    // A deleted object names nothing.
    CObjectType* gone = Define(7, "oGone");
    ASSERT_NE(gone, nullptr);
    Object_Delete(7);
    EXPECT_EQ(Command_InstancePlace(self, 0, 0, 7), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(self, -50, -50, 50, 50, 7, false, false), nullptr);
    EXPECT_EQ(Collision_QueryMode(7), GetParam() ? kQueryNoObject : kQueryList);
}

// The lists follow this step's activations and object changes only after the pass, but every query
// answers by the instances' own flags and objects at once, the same way through the scans and the
// tree, and the same again once the lists have caught up. In tree mode an object with fewer
// instances than the tree is high is scanned, else searched: the others make the tree high.
TEST_P(CollisionQueries, ThisStepsActivationsAndObjectChangesHoldAtOnce) {
    Code_Function_Free();
    InitInstanceFunctions();
    InitCollisionFunctions();
    Define(2, "oBig", -1, 0.0f, kObjectFlagVisible | kObjectFlagCollisions, 0);
    Define(3, "oOther", -1, 0.0f, kObjectFlagVisible | kObjectFlagCollisions, 0);
    CRoom room;
    CRoom* previous = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    for (const int32_t others : {0, 40}) {
        SCOPED_TRACE(others);
        for (int32_t n = 0; n < others; ++n) Make(1000.0f + 20.0f * n, 1000, 3);
        CInstance* coin = Make(100, 100);
        const double id = coin->i_id;
        coin->SetDeactivated(true);
        ActivationChangeList.AddUnique(coin);
        UpdateActiveLists();
        ASSERT_EQ(coin->i_list, &room.deactivated);
        if (GetParam()) {
            ASSERT_EQ(Collision_QueryMode(0), others > 0 ? kQueryList : kQueryTree);
        }
        // What each query answers for the object it asks about: the coin, or nothing.
        const auto answers = [&](int32_t object, bool coinIsOf) {
            const double found = coinIsOf ? id : -4;
            EXPECT_EQ(Builtin_Number("instance_number", {double(object)}), coinIsOf ? 1 : 0);
            EXPECT_EQ(Builtin_Number("instance_exists", {id}), 1);
            EXPECT_EQ(Builtin_Number("instance_nearest", {100, 100, double(object)}), found);
            EXPECT_EQ(Builtin_Number("instance_position", {105, 105, double(object)}), found);
            EXPECT_EQ(Builtin_Number("position_meeting", {105, 105, double(object)}), coinIsOf ? 1 : 0);
            EXPECT_EQ(Builtin_Number("collision_point", {105, 105, double(object), 0, 0}), found);
            EXPECT_EQ(Builtin_Number("collision_circle", {105, 105, 2, double(object), 0, 0}), found);
            EXPECT_EQ(Builtin_Number("collision_rectangle", {95, 95, 120, 120, double(object), 0, 0}), found);
            EXPECT_EQ(Builtin_Number("collision_line", {90, 105, 130, 105, double(object), 0, 0}), found);
        };
        // Activated in this step: still in the deactivated list.
        ActivationChangeList.AddUnique(coin);
        coin->SetDeactivated(false);
        CInstance* mover = Make(80, 100, 1);  // its object has collisions off: never a candidate
        answers(0, true);
        EXPECT_EQ(Builtin_Number("instance_number", {-3}), others + 2);
        EXPECT_EQ(Command_InstancePlace(mover, 90, 100, 0), coin);
        EXPECT_FALSE(Command_PlaceEmpty(mover, 90, 100));
        // Changed into the other object in this step: still in the first object's lists.
        coin->ChangeObject(2);
        for (const bool caughtUp : {false, true}) {
            SCOPED_TRACE(caughtUp ? "lists caught up" : "in the step");
            if (caughtUp) UpdateActiveLists();
            answers(0, false);
            answers(2, true);
            EXPECT_EQ(Command_InstancePlace(mover, 90, 100, 0), nullptr);
            EXPECT_EQ(Command_InstancePlace(mover, 90, 100, 2), coin);
        }
        room.DeleteAllInstances();
    }
    Run_CurrentRoom = previous;
    Code_Function_Free();
}

INSTANTIATE_TEST_SUITE_P(ListAndTree, CollisionQueries, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tree" : "List"; });

TEST_F(CollisionTreeWorld, ASearchBeforeAnyTreeExistsFindsNothing) {
    ASSERT_EQ(CollisionTree, nullptr);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 10, 10, -3, false, false), nullptr);
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 0, 10, 10, -3, false, false), nullptr);
    EXPECT_FALSE(Collision_TreePositionMeeting(1, 1, -3));
}

// A sprite's new origin moves the box of every instance that shows it, active or deactivated: the
// sprite built-ins queue them, so the tree follows at the next update.
TEST_F(CollisionTreeWorld, ASpritesNewOriginReachesTheTree) {
    Code_Function_Free();
    InitResourceFunctions();
    CRoom room;
    CRoom* previous = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    CInstance* shown = Make(100, 100);
    CInstance* other = Make(300, 300);
    other->SetSpriteIndex(-1);
    Collision_UpdateMovedBoxes();
    while (!CollisionCheckList.Empty()) CollisionCheckList.Unlink(CollisionCheckList.First());
    ASSERT_EQ(Found(*CollisionTree, {105, 105, 105, 105}), (std::set<CInstance*>{shown}));

    Builtin_Number("sprite_set_offset", {0, 50, 50});
    EXPECT_TRUE(CollisionDirtyList.Holds(shown));
    EXPECT_TRUE(CollisionCheckList.Holds(shown));
    EXPECT_FALSE(CollisionDirtyList.Holds(other));
    Collision_UpdateMovedBoxes();
    EXPECT_EQ(Found(*CollisionTree, {55, 55, 55, 55}), (std::set<CInstance*>{shown}));
    EXPECT_TRUE(Found(*CollisionTree, {105, 105, 105, 105}).empty());

    room.DeleteAllInstances();
    Run_CurrentRoom = previous;
    Code_Function_Free();
}

// Whatever an instance's box did while the queries could not see it (deactivated, or its object's
// collisions off), its tree entry stands at its box once they can again, and the next pass searches
// for it. Each change is made with the box read in between too, which brings the box up to date
// without the tree.
TEST_F(CollisionTreeWorld, AnInstanceSeenAgainIsFoundWhereItStandsNow) {
    Code_Function_Free();
    InitResourceFunctions();
    DefineSprite(1, 64, 64);
    struct Change {
        const char* name;
        void (*apply)(CInstance*);
        RTreeBox now;  // a point of the new box outside the old one
    };
    const Change changes[] = {
        {"moved", [](CInstance* i) { i->SetPosition(300, 300); }, {305, 305, 305, 305}},
        {"scaled", [](CInstance* i) { i->SetImageXScale(4); }, {150, 105, 150, 105}},
        {"mask", [](CInstance* i) { i->SetMaskIndex(1); }, {150, 150, 150, 150}},
    };
    enum class Hidden { Deactivated, CollisionsOff };
    for (const Hidden hidden : {Hidden::Deactivated, Hidden::CollisionsOff})
        for (const Change& change : changes)
            for (const bool boxRead : {false, true}) {
                SCOPED_TRACE(std::string(change.name) + (hidden == Hidden::Deactivated ? " deactivated" : " off") +
                             (boxRead ? ", box read" : ""));
                CInstance* i = Make(100, 100);
                Collision_UpdateMovedBoxes();
                CollisionCheckList.Clear();
                if (hidden == Hidden::Deactivated)
                    i->SetDeactivated(true);
                else
                    Builtin_Number("object_set_collisions", {0, 0});
                change.apply(i);
                if (boxRead) Compute_BoundingBox(i, true);
                Collision_UpdateMovedBoxes();
                CollisionCheckList.Clear();
                if (hidden == Hidden::Deactivated)
                    i->SetDeactivated(false);
                else
                    Builtin_Number("object_set_collisions", {0, 1});
                EXPECT_TRUE(CollisionCheckList.Holds(i));
                Collision_UpdateMovedBoxes();
                EXPECT_EQ(Found(*CollisionTree, change.now).count(i), 1u);
                EXPECT_EQ(Found(*CollisionTree, kEverywhere).count(i), 1u);  // once
                Instance_Destroy(i);
            }
    Code_Function_Free();
}

}  // namespace
