#include <gtest/gtest.h>

#include <vector>

#include "Files/Javascript/JSObject.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/Variables.h"
#include "Files/Variable/VariableList.h"

namespace {

RValue ObjectValue(ZVObjectBase* object) {
    RValue v;
    v.obj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// Object mode with a global object of four slots; objects the test makes are tracked by table
// entry, so a test can ask whether the collector freed them.
class GarbageCollectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_GameHeader.objectMode = true;
        GlobalObject_Create(4);
        // Objects an earlier test in this process left unreachable go first: the counts below
        // are this test's own.
        GC_Collect();
    }
    void TearDown() override {
        GC_SetRoomRoots(nullptr);
        GlobalObject_Free();
        g_GameHeader.objectMode = false;
    }
    static ZVObjectBase* New() { return ZVObjectBase::Alloc(0, VALUE_UNSET, false); }
    static void Link(ZVObjectBase* from, const char* name, ZVObjectBase* to) {
        RValue v = ObjectValue(to);
        from->AddRValue(name, &v, 7);
    }
    // Whether the object still holds its table entry (the sweep frees through Free, which clears it).
    static bool Alive(ZVObjectBase* object) { return object->gcIndex >= 0; }
};

TEST_F(GarbageCollectorTest, OutsideObjectModeNothingIsCollected) {
    ZVObjectBase* orphan = New();
    g_GameHeader.objectMode = false;
    const uint32_t count = GC_CollectionCount;
    EXPECT_FALSE(GC_Collect());
    EXPECT_EQ(GC_CollectionCount, count);
    EXPECT_TRUE(Alive(orphan));
    ZVObjectBase::Free(orphan);
}

// An unreachable cycle is freed; objects held by a global (slot, numbered variable or named
// property), by an array element or by a pinned value survive, with what they reach.
TEST_F(GarbageCollectorTest, ReachableObjectsSurviveAndCyclesAreFreed) {
    ZVObjectBase* a = New();
    ZVObjectBase* b = New();
    Link(a, "next", b);
    Link(b, "next", a);

    ZVObjectBase* inSlot = New();
    ZVObjectBase* reachedFromSlot = New();
    Link(inSlot, "child", reachedFromSlot);
    Link(reachedFromSlot, "back", inSlot);
    RValue v = ObjectValue(inSlot);
    RValue_Copy(g_GlobalObject->VariableRef(1), &v);
    ZVObjectBase* inMap = New();
    v = ObjectValue(inMap);
    RValue_Copy(g_GlobalObject->FindOrAddVar(40), &v);
    ZVObjectBase* inArray = New();
    v = ObjectValue(inArray);
    RValue_SetIndexed(g_GlobalObject->VariableRef(2), &v, 32000 + 3);  // [1][3]
    ZVObjectBase* pinned = New();
    RValue onStack = ObjectValue(pinned);
    GC_PinValue(&onStack);

    ASSERT_TRUE(GC_Collect());
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_EQ(GC_LastFreedCount(), 2);
    for (ZVObjectBase* o : {inSlot, reachedFromSlot, inMap, inArray, pinned}) EXPECT_TRUE(Alive(o));

    GC_UnpinValue(&onStack);
    RValue_SetReal(g_GlobalObject->VariableRef(1), 0);
    ASSERT_TRUE(GC_Collect());
    EXPECT_FALSE(Alive(pinned));
    EXPECT_FALSE(Alive(inSlot));
    EXPECT_FALSE(Alive(reachedFromSlot));
    EXPECT_TRUE(Alive(inMap));
    EXPECT_TRUE(Alive(inArray));
    EXPECT_EQ(GC_PinnedCount(), 0);
}

// The end of a game frees every object it left, reachable or in a cycle, but not an instance:
// its owner deletes it. A runner that starts one game after another (or a fuzzer loading package
// after package) must not keep the last game's objects.
TEST_F(GarbageCollectorTest, TheEndOfAGameFreesEveryObjectButInstances) {
    ZVObjectBase* a = New();
    ZVObjectBase* b = New();
    Link(a, "next", b);
    Link(b, "next", a);
    RValue v = ObjectValue(a);
    RValue_Copy(g_GlobalObject->VariableRef(1), &v);
    ZVObjectBase* pinned = New();
    RValue held = ObjectValue(pinned);
    GC_PinValue(&held);
    auto* instance = new CInstance(0, 0, 100902, -1, false);
    // An accessor pair (an allocation of its own) held by an object after it in the table: the
    // holder is read after the pair has gone.
    ZVObjectBase* pair = JS_MakeAccessor(nullptr, nullptr);
    ZVObjectBase* holder = New();
    while (holder->gcIndex < pair->gcIndex) holder = New();
    Link(holder, "length", pair);

    const int32_t entries[] = {a->gcIndex, b->gcIndex, pinned->gcIndex, pair->gcIndex, holder->gcIndex};
    GlobalObject_Free();  // the objects' memory goes with them: only the table is read below
    for (int32_t entry : entries) EXPECT_EQ(g_GCObjectTable.items[entry], nullptr);
    EXPECT_TRUE(Alive(instance));
    for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i) {
        if (g_GCObjectTable.items[i] != nullptr) EXPECT_EQ(g_GCObjectTable.items[i]->objectKind, 1);
    }
    GC_UnpinValue(&held);
    delete instance;
    GlobalObject_Create(4);
}

// A data structure keeps its objects alive until it is destroyed, also when no room is current.
TEST_F(GarbageCollectorTest, DataStructureContentsAreRoots) {
    ZVObjectBase* held = New();
    const int32_t map = DsMap_Register(new CDS_Map());
    ASSERT_GE(map, 0);
    RValue key;
    RValue_InitUnset(&key);
    RValue_SetReal(&key, 1);
    RValue v = ObjectValue(held);
    DsMap_Get(map)->Add(&key, &v);
    ASSERT_TRUE(GC_Collect());
    EXPECT_TRUE(Alive(held));
    DsMap_Destroy(map);
    ASSERT_TRUE(GC_Collect());
    EXPECT_FALSE(Alive(held));
}

// The room's hook marks its instances; an instance it reaches survives.
TEST_F(GarbageCollectorTest, RoomRootsComeFromTheInstalledWalker) {
    static ZVObjectBase* s_instance = nullptr;
    s_instance = New();
    GC_SetRoomRoots([] {
        GC_MarkRoot(s_instance);
        return true;
    });
    ASSERT_TRUE(GC_Collect());
    EXPECT_TRUE(Alive(s_instance));
    GC_SetRoomRoots(nullptr);
    ASSERT_TRUE(GC_Collect());
    EXPECT_FALSE(Alive(s_instance));
    GC_MarkRoot(s_instance);  // outside a collection: nothing happens
}

// The running room's instances are roots, deactivated ones included: an object only they hold
// survives; once an instance is in no list it goes too.
TEST_F(GarbageCollectorTest, TheCurrentRoomsInstancesAreRoots) {
    CRoom* const savedRoom = Run_CurrentRoom;
    CRoom room;
    Run_CurrentRoom = &room;
    auto* asleep = new CInstance(0, 0, 100900, -1, false);
    InstanceList_InsertByDepth(&room.deactivated, asleep);
    ZVObjectBase* held = New();
    Link(asleep, "held", held);
    ASSERT_TRUE(GC_Collect());
    EXPECT_TRUE(Alive(asleep));
    EXPECT_TRUE(Alive(held));
    InstanceList_Remove(&room.deactivated, asleep);
    ASSERT_TRUE(GC_Collect());
    EXPECT_FALSE(Alive(held));  // asleep was freed with it
    Run_CurrentRoom = savedRoom;
}

// An instance the room deleted while a global still refers to it (as at room and game end): the
// collector does not follow the stale reference, and what else the global holds survives.
TEST_F(GarbageCollectorTest, ReferencesToDeletedInstancesAreNotFollowed) {
    CRoom* const savedRoom = Run_CurrentRoom;
    CRoom room;
    Run_CurrentRoom = &room;
    auto* instance = new CInstance(0, 0, 100901, -1, false);
    InstanceList_InsertByDepth(&room.active, instance);
    ZVObjectBase* heldByInstance = New();
    Link(instance, "held", heldByInstance);
    ZVObjectBase* heldByGlobal = New();
    Link(g_GlobalObject, "kept", heldByGlobal);
    Link(g_GlobalObject, "stale", instance);
    RValue inArray = ObjectValue(instance);
    RValue_SetIndexed(g_GlobalObject->VariableRef(2), &inArray, 0);
    ASSERT_TRUE(GC_Collect());
    EXPECT_TRUE(Alive(heldByInstance));

    delete instance;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(GC_Collect());
        EXPECT_TRUE(Alive(heldByGlobal));
        EXPECT_FALSE(Alive(heldByInstance));
    }
    Run_CurrentRoom = savedRoom;
}

// In object mode the room lets go of an instance a global still refers to: it leaves the id table
// and the room's list at once, marked and deleted, but its record stays until a collection finds
// nothing reaching it; then it goes with what it held. Outside object mode it is deleted at once.
TEST_F(GarbageCollectorTest, ADeletedInstanceIsKeptUntilNoReferenceReachesIt) {
    CRoom* const savedRoom = Run_CurrentRoom;
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* instance = room.CreateInstance(0, 0, -1);
    ASSERT_NE(instance, nullptr);
    const int32_t id = instance->i_id;
    ZVObjectBase* heldByInstance = New();
    Link(instance, "held", heldByInstance);
    RValue reference = ObjectValue(instance);
    RValue_Copy(g_GlobalObject->VariableRef(1), &reference);

    room.DeleteInstance(instance);
    EXPECT_EQ(Instance_FindById(id), nullptr);
    EXPECT_EQ(room.active.count, 0);
    EXPECT_TRUE(instance->i_marked && instance->i_deleted);
    EXPECT_EQ(Instance_RetiredCount(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(GC_Collect());
        EXPECT_TRUE(Alive(instance));
        EXPECT_TRUE(Alive(heldByInstance));
    }

    RValue_SetReal(g_GlobalObject->VariableRef(1), 0);
    ASSERT_TRUE(GC_Collect());
    EXPECT_EQ(Instance_RetiredCount(), 0);
    EXPECT_FALSE(Alive(heldByInstance));

    g_GameHeader.objectMode = false;
    room.DeleteInstance(room.CreateInstance(0, 0, -1));
    EXPECT_EQ(Instance_RetiredCount(), 0);
    g_GameHeader.objectMode = true;
    Run_CurrentRoom = savedRoom;
}

// A chain far deeper than the native stack could recurse through is marked, then freed whole.
TEST_F(GarbageCollectorTest, DeepChainsAreMarkedWithoutRecursion) {
    constexpr int kDepth = 200000;
    std::vector<ZVObjectBase*> chain;
    chain.push_back(New());
    for (int i = 1; i < kDepth; ++i) {
        chain.push_back(New());
        RValue v = ObjectValue(chain.back());
        RValue_Copy(chain[i - 1]->FindOrAddVar(0), &v);
    }
    RValue head = ObjectValue(chain.front());
    RValue_Copy(g_GlobalObject->VariableRef(0), &head);
    ASSERT_TRUE(GC_Collect());
    EXPECT_TRUE(Alive(chain.back()));
    RValue_SetReal(g_GlobalObject->VariableRef(0), 0);
    ASSERT_TRUE(GC_Collect());
    EXPECT_EQ(GC_LastFreedCount(), kDepth);
    EXPECT_FALSE(Alive(chain.back()));
}

}  // namespace
