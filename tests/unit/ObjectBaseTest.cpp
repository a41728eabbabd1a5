#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

class ObjectBaseTest : public ::testing::Test {
protected:
    void TearDown() override { ZVObjectBase::FreePool(); }
};

TEST_F(ObjectBaseTest, MapGrowsWhenTheEighthVariableArrives) {
    ZVObjectBase object(0, VALUE_UNSET);
    for (int32_t slot = 0; slot < 7; ++slot) object.FindOrAddVar(slot);
    EXPECT_EQ(object.varMap->capacity, 8);
    EXPECT_EQ(object.varMap->growThreshold, 6);
    object.FindOrAddVar(7);
    EXPECT_EQ(object.varMap->capacity, 16);
    EXPECT_EQ(object.varMap->growThreshold, 12);
    EXPECT_EQ(object.varMap->count, 8);
}

// Many keys in a shuffled order, across several growths: every key finds its own value, and a
// second lookup gives the same value (a variable made on first read persists).
TEST_F(ObjectBaseTest, EveryVariableKeepsItsOwnValueAcrossGrowth) {
    ZVObjectBase object(0, VALUE_UNSET);
    std::vector<int32_t> slots(3000);
    std::iota(slots.begin(), slots.end(), 0);
    std::shuffle(slots.begin(), slots.end(), std::mt19937(7));
    for (int32_t slot : slots) {
        RValue* value = object.FindOrAddVar(slot * 7);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, VALUE_UNSET);  // the object's default kind
        RValue_SetReal(value, slot);
    }
    EXPECT_EQ(object.varMap->count, 3000);
    for (int32_t slot : slots) ASSERT_EQ(object.FindOrAddVar(slot * 7)->real, slot) << slot;
    EXPECT_EQ(object.varMap->Find(1), -1);
    EXPECT_EQ(object.FindOrAddVar(-1), nullptr);
}

TEST_F(ObjectBaseTest, AllocWithSlotsStampsTheDefaultKind) {
    struct Case {
        uint32_t kind;
        uint32_t expected;
    } cases[] = {{VALUE_UNSET, VALUE_UNSET}, {VALUE_REAL, VALUE_REAL}, {VALUE_UNDEFINED, VALUE_REAL}};
    for (const Case& c : cases) {
        ZVObjectBase* object = ZVObjectBase::Alloc(3, c.kind, true);
        ASSERT_NE(object->slots, nullptr);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(object->slots[i].kind, c.expected) << c.kind;
        ZVObjectBase::Free(object);
        ZVObjectBase::FreePool();
    }
}

// A freed plain object is emptied (its values released) and comes back from the next Alloc with
// its slot array, grown in place for a larger count even when slots were not asked for.
TEST_F(ObjectBaseTest, FreedObjectsAreRecycledWithTheirSlots) {
    ZVObjectBase* object = ZVObjectBase::Alloc(2, VALUE_UNSET, true);
    RValue text;
    RValue_InitUnset(&text);
    RValue_SetString(&text, "kept");
    RValue_Copy(&object->slots[1], &text);
    RValue_Copy(object->FindOrAddVar(40), &text);
    EXPECT_EQ(text.str->refCount, 3);
    const int32_t inUse = RValuePool_InUse();

    ZVObjectBase::Free(object);
    EXPECT_EQ(text.str->refCount, 1);
    EXPECT_EQ(RValuePool_InUse(), inUse - 1);
    EXPECT_EQ(object->slots[1].kind, VALUE_UNDEFINED);
    EXPECT_EQ(object->varMap, nullptr);
    EXPECT_EQ(object->gcIndex, -1);
    EXPECT_EQ(ZVObjectBase::PoolCount(), 1);

    ZVObjectBase* again = ZVObjectBase::Alloc(6, VALUE_UNDEFINED, false);
    EXPECT_EQ(again, object);
    EXPECT_EQ(ZVObjectBase::PoolCount(), 0);
    EXPECT_GE(again->slotCapacity, 6);
    EXPECT_EQ(again->slots[1].kind, VALUE_UNDEFINED);  // kind 5 leaves what Free left
    RValue_SetReal(&again->slots[5], 1);              // inside the grown array
    EXPECT_NE(again->gcIndex, -1);
    ZVObjectBase::Free(again);
    RValue_Release(&text);
}

// Alloc, use and free in a loop: once warm, no value or memory block is taken for good.
TEST_F(ObjectBaseTest, SteadyStateUseDoesNotAllocate) {
    auto cycle = [] {
        ZVObjectBase* object = ZVObjectBase::Alloc(4, VALUE_UNSET, true);
        for (int32_t slot = 0; slot < 20; ++slot) RValue_SetReal(object->FindOrAddVar(slot), slot);
        ZVObjectBase::Free(object);
    };
    cycle();
    const int32_t inUse = RValuePool_InUse();
    const int32_t blocks = RValuePool_BlockCount();
    const int64_t live = LiveMemoryBlocks();
    for (int i = 0; i < 100; ++i) cycle();
    EXPECT_EQ(RValuePool_InUse(), inUse);
    EXPECT_EQ(RValuePool_BlockCount(), blocks);
    EXPECT_EQ(LiveMemoryBlocks(), live);
}

TEST_F(ObjectBaseTest, ObjectTableGrowsByHalfAndReusesFreedEntries) {
    const int32_t start = g_GCObjectTable.count;
    std::vector<ZVObjectBase*> objects;
    for (int i = 0; i < 200; ++i) objects.push_back(ZVObjectBase::Alloc(0, VALUE_UNSET, false));
    EXPECT_EQ(g_GCObjectTable.count, start + 200);
    int32_t capacity = 128;  // 128, 192, 288, ...: the smallest that holds them
    while (capacity < g_GCObjectTable.count) capacity = capacity * 3 / 2;
    EXPECT_EQ(g_GCObjectTable.capacity, capacity);
    for (ZVObjectBase* o : objects) ASSERT_EQ(g_GCObjectTable.items[o->gcIndex], o);
    const int32_t freedIndex = objects[50]->gcIndex;
    ZVObjectBase::Free(objects[50]);
    EXPECT_EQ(g_GCObjectTable.items[freedIndex], nullptr);
    ZVObjectBase* next = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    EXPECT_EQ(next->gcIndex, freedIndex);  // the search starts at the last freed entry
    objects[50] = next;
    for (ZVObjectBase* o : objects) ZVObjectBase::Free(o);
    EXPECT_EQ(g_GCObjectTable.count, start);
}

// A slot outside an object's slot array is never handed out.
TEST_F(ObjectBaseTest, VariableRefStaysInsideTheSlotArray) {
    ZVObjectBase* object = ZVObjectBase::Alloc(3, VALUE_UNSET, true);
    EXPECT_EQ(object->VariableRef(2), &object->slots[2]);
    EXPECT_EQ(object->VariableRef(3), nullptr);
    EXPECT_EQ(object->VariableRef(-1), nullptr);
    ZVObjectBase::Free(object);
    ZVObjectBase mapped(3, VALUE_UNSET);  // no slot array: numbered variables made on first use
    EXPECT_NE(mapped.VariableRef(50), nullptr);
}

}  // namespace
