// The instance iterator over self, other, ids, the room, and an object's with-descendants list
// followed by the instances pending a change into the object or a re-activation.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Room/ChangeLists.h"
#include "InstanceFixture.h"

namespace {

class ObjectIterator : public InstanceFixture {
protected:
    void TearDown() override {
        ObjectChangeList.Clear();
        ActivationChangeList.Clear();
        InstanceFixture::TearDown();
    }

    static std::vector<CInstance*> Walk(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr) {
        std::vector<CInstance*> seen;
        CInstanceIterator it;
        it.Init(target, self, other);
        for (CInstance* i = it.Current(); i != nullptr && seen.size() < 100; i = it.Current()) {
            seen.push_back(i);
            it.Next();
        }
        if (target >= 0 && target < kObjectIndexLimit && Object_Exists(target)) {
            EXPECT_EQ(it.state(), CInstanceIterator::kFinished);
        }
        return seen;
    }
};

TEST_F(ObjectIterator, TargetsNameSelfOtherIdsTheRoomAndObjects) {
    Define(0, "parent");
    Define(1, "child", 0);
    Define(2, "stranger");
    CInstance* c = Instance_Create(0, 0, 1);
    CInstance* s = Instance_Create(0, 0, 2);
    CInstance* p = Instance_Create(0, 0, 0);
    using List = std::vector<CInstance*>;

    EXPECT_EQ(Walk(-1, s, p), List{s});
    EXPECT_EQ(Walk(-2, s, p), List{p});
    EXPECT_EQ(Walk(-2, s, nullptr), List{});
    EXPECT_EQ(Walk(p->i_id), List{p});
    EXPECT_EQ(Walk(100999), List{});
    EXPECT_EQ(Walk(-3).size(), 3u);
    EXPECT_EQ(Walk(0), (List{c, p}));  // creation order, descendants included
    EXPECT_EQ(Walk(1), List{c});
    EXPECT_EQ(Walk(7), List{});  // no such object
    EXPECT_EQ(Walk(-4), List{});
}

TEST_F(ObjectIterator, PendingObjectChangesAndActivationsFollowTheList) {
    Define(0, "target");
    Define(1, "child", 0);
    Define(2, "other");
    CInstance* own = Instance_Create(0, 0, 0);
    CInstance* changing = Instance_Create(0, 0, 2);
    CInstance* waking = Instance_Create(0, 0, 2);
    CInstance* childPending = Instance_Create(0, 0, 1);
    CInstance* unrelated = Instance_Create(0, 0, 2);
    using List = std::vector<CInstance*>;

    // Pending entries are matched on their object index only, descendants not included.
    changing->i_objindex = 0;
    waking->i_objindex = 0;
    ObjectChangeList.AddUnique(unrelated);
    ObjectChangeList.AddUnique(changing);
    ObjectChangeList.AddUnique(childPending);
    ActivationChangeList.AddUnique(waking);
    ActivationChangeList.AddUnique(unrelated);
    EXPECT_EQ(Walk(0), (List{own, childPending, changing, waking}));

    // An object with no instances of its own still yields the pending ones.
    Instance_Destroy(own);
    Instance_Destroy(childPending);
    ObjectChangeList.Remove(childPending);
    EXPECT_EQ(Walk(0), (List{changing, waking}));
}

TEST_F(ObjectIterator, AnInstanceStillInTheObjectsListIsNotVisitedTwice) {
    Define(0, "target");
    Define(1, "other");
    CInstance* roundTrip = Instance_Create(0, 0, 0);
    CInstance* sleeper = Instance_Create(0, 0, 0);
    using List = std::vector<CInstance*>;
    // Changed away and back in one step, and deactivated in this step: both still stand in the
    // object's list until the lists are updated.
    roundTrip->ChangeObject(1);
    roundTrip->ChangeObject(0);
    sleeper->SetDeactivated(true);
    ActivationChangeList.AddUnique(sleeper);
    EXPECT_EQ(Walk(0), (List{roundTrip, sleeper}));
}

TEST_F(ObjectIterator, DestroyingTheCurrentInstanceMovesOnToTheNext) {
    Define(0, "o");
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 0);
    CInstance* c = Instance_Create(0, 0, 0);
    std::vector<int32_t> seen;
    CInstanceIterator it;
    it.Init(0, nullptr, nullptr);
    for (CInstance* i = it.Current(); i != nullptr; i = it.Current()) {
        seen.push_back(i->i_id);
        if (i == a) Instance_Destroy(a);
        if (i == b) Instance_Destroy(c);  // a later one leaves before it is reached
        it.Next();
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{100000, 100001}));
    (void)b;
}

}  // namespace
