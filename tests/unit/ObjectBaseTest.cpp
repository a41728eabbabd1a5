#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "Files/Runner/GameHeader.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"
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
// its slot array, grown in place for a larger count; asked for without slots, it comes back
// without one, as a new object would.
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

    ZVObjectBase* again = ZVObjectBase::Alloc(6, VALUE_UNDEFINED, true);
    EXPECT_EQ(again, object);
    EXPECT_EQ(ZVObjectBase::PoolCount(), 0);
    EXPECT_GE(again->slotCapacity, 6);
    EXPECT_EQ(again->slots[1].kind, VALUE_UNDEFINED);  // kind 5 leaves what Free left
    RValue_SetReal(&again->slots[5], 1);              // inside the grown array
    EXPECT_NE(again->gcIndex, -1);
    ZVObjectBase::Free(again);

    ZVObjectBase* slotless = ZVObjectBase::Alloc(2, VALUE_UNSET, false);
    EXPECT_EQ(slotless, object);
    EXPECT_EQ(slotless->slots, nullptr);
    RValue* numbered = slotless->VariableRef(1);
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->kind, VALUE_UNSET);  // a numbered variable made on first use
    ZVObjectBase::Free(slotless);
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
    // 128 at first, then 192, 288, ...: the smallest step that holds them (the table never
    // shrinks, so earlier tests may have grown it already).
    int32_t capacity = g_GCObjectTable.capacity > 0 ? g_GCObjectTable.capacity : 128;
    const int32_t wanted = std::max(g_GCObjectTable.capacity, start + 200);
    std::vector<ZVObjectBase*> objects;
    for (int i = 0; i < 200; ++i) objects.push_back(ZVObjectBase::Alloc(0, VALUE_UNSET, false));
    EXPECT_EQ(g_GCObjectTable.count, start + 200);
    while (capacity < wanted) capacity = capacity * 3 / 2;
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

// A remembered position is taken only where the key's own entry lies; any other hint probes, and
// the hint follows the key when it is found elsewhere.
TEST_F(ObjectBaseTest, HintedLookupTakesOnlyTheKeysOwnEntry) {
    ZVObjectBase object(0, VALUE_UNSET);
    // 1 and 9 share their home in a map of 8: 9, made first, takes it and 1 lands one further on.
    object.FindOrAddVar(9);
    RValue* one = object.FindOrAddVar(1);
    const CHashMap* map = object.varMap;
    ASSERT_EQ(map->capacity, 8);
    const int32_t at1 = map->Find(1);
    const int32_t at9 = map->Find(9);
    int32_t empty = 0;
    while (map->entries[empty].hash != 0) ++empty;
    ASSERT_NE(at1, at9);
    struct Case {
        const char* label;
        int32_t key, hint, found, hintAfter;
    };
    const Case cases[] = {
        {"the key's own position", 1, at1, at1, at1},
        {"another key's position", 1, at9, at1, at1},
        {"an empty entry", 1, empty, at1, at1},
        {"negative", 1, -1, at1, at1},
        {"past the table", 1, map->capacity, at1, at1},
        {"a missing key leaves the hint", 5, at9, -1, at9},
        {"the key hashing to the empty mark", INT32_MAX, empty, -1, empty},
    };
    for (const Case& c : cases) {
        int32_t hint = c.hint;
        EXPECT_EQ(map->FindHinted(c.key, hint), c.found) << c.label;
        EXPECT_EQ(hint, c.hintAfter) << c.label;
    }
    EXPECT_EQ(map->entries[at1].value, one);
}

// The global object keeps globals in its numbered-variable map, whatever the pool hands it: a
// recycled slot array (which would leave globals past its capacity without a place) and the named
// properties of an earlier object-mode game both go.
TEST_F(ObjectBaseTest, TheGlobalObjectIsResetWhenItComesFromTheRecycledPool) {
    g_GameHeader.objectMode = true;
    ZVObjectBase* used = ZVObjectBase::Alloc(2, VALUE_REAL, true);
    ZVObjectBase::Free(used);
    g_GameHeader.objectMode = false;
    ASSERT_EQ(ZVObjectBase::PoolCount(), 1);

    GlobalObject_Create(6);
    ASSERT_EQ(g_GlobalObject, used) << "the pool's object is the one reused";
    EXPECT_EQ(g_GlobalObject->slots, nullptr);
    EXPECT_EQ(g_GlobalObject->namedVars, nullptr);
    EXPECT_EQ(g_GlobalObject->FindOrAddByName("no_such_global"), nullptr);
    for (const int32_t slot : {0, 5, 40}) {
        RValue* global = g_GlobalObject->VariableRef(slot);
        ASSERT_NE(global, nullptr) << "slot " << slot;
        EXPECT_EQ(global->kind, VALUE_UNSET) << "slot " << slot;
        RValue_SetReal(global, slot);
        EXPECT_EQ(g_GlobalObject->VariableRef(slot), global) << "slot " << slot;
    }
    GlobalObject_Free();
}

// Object mode: every object gets a named-property list, kept (emptied) across recycling.
class ObjectModeTest : public ObjectBaseTest {
protected:
    void SetUp() override { g_GameHeader.objectMode = true; }
    void TearDown() override {
        g_GameHeader.objectMode = false;
        ObjectBaseTest::TearDown();
    }
};

TEST_F(ObjectModeTest, NamedPropertiesAreMadeOnFirstUseAndRecycledEmpty) {
    ZVObjectBase* object = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    ASSERT_NE(object->namedVars, nullptr);
    RValue* width = object->FindOrAddByName("no_such_variable_width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->kind, VALUE_REAL);
    EXPECT_EQ(width->real, 0.0);
    RValue_SetString(width, "wide");
    EXPECT_EQ(object->FindOrAddByName("no_such_variable_width"), width);
    EXPECT_EQ(object->namedVars->count, 1);

    CVariableList* list = object->namedVars;
    ZVObjectBase::Free(object);
    EXPECT_EQ(list->count, 0);
    ZVObjectBase* again = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    EXPECT_EQ(again->namedVars, list);
    ZVObjectBase::Free(again);

    g_GameHeader.objectMode = false;
    ZVObjectBase plain(0, VALUE_UNSET);
    EXPECT_EQ(plain.namedVars, nullptr);
    EXPECT_EQ(plain.FindOrAddByName("anything"), nullptr);
}

// Each definition stores its own kind and the given attribute flags (not the copied ones).
TEST_F(ObjectModeTest, PropertyDefinitionsStoreKindAndFlags) {
    ZVObjectBase object(0, VALUE_UNSET);
    ZVObjectBase other(0, VALUE_UNSET);
    RValue source;
    RValue_InitUnset(&source);
    RValue_SetString(&source, "shared");
    source.flags = 7;
    int marker = 0;
    object.AddRValue("p_value", &source, 1);
    object.AddString("p_string", "text", 2);
    object.AddInt("p_int", -3, 4);
    object.AddReal("p_real", 2.5, 5);
    object.AddObject("p_object", &other, 6);
    object.AddPtr("p_ptr", &marker, 7);
    object.AddInt64("p_int64", int64_t{1} << 40, 3);
    object.AddBool("p_bool", true, 0);
    object.AddNull("p_null", 1);
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } cases[] = {{"p_value", VALUE_STRING, 1}, {"p_string", VALUE_STRING, 2}, {"p_int", VALUE_REAL, 4},
                 {"p_real", VALUE_REAL, 5},    {"p_object", VALUE_OBJECT, 6},  {"p_ptr", VALUE_PTR, 7},
                 {"p_int64", VALUE_INT64, 3},  {"p_bool", VALUE_REAL, 0},      {"p_null", VALUE_NULL, 1}};
    for (const Case& c : cases) {
        RValue* value = object.FindOrAddByName(c.name);
        EXPECT_EQ(value->kind, c.kind) << c.name;
        EXPECT_EQ(value->flags, c.flags) << c.name;
    }
    EXPECT_EQ(object.FindOrAddByName("p_value")->str, source.str);
    EXPECT_EQ(source.str->refCount, 2);
    EXPECT_STREQ(RValue_GetStringText(object.FindOrAddByName("p_string")), "text");
    EXPECT_EQ(object.FindOrAddByName("p_int")->real, -3.0);
    EXPECT_EQ(object.FindOrAddByName("p_bool")->real, 1.0);
    EXPECT_EQ(object.FindOrAddByName("p_object")->obj, &other);
    EXPECT_EQ(object.FindOrAddByName("p_int64")->v64, int64_t{1} << 40);
    object.AddReal("p_value", 1, 0);  // redefinition releases the string
    EXPECT_EQ(source.str->refCount, 1);
    RValue_Release(&source);
}

// "[[Extensible]]" set to 0 on the object or a prototype freezes its properties; unset means yes.
TEST_F(ObjectModeTest, NonExtensibleObjectsIgnoreDefinitions) {
    ZVObjectBase prototype(0, VALUE_UNSET);
    ZVObjectBase object(0, VALUE_UNSET);
    EXPECT_TRUE(object.IsExtensible());
    object.AddReal("kept", 1, 7);
    object.AddObject("[[Prototype]]", &prototype, 0);
    prototype.AddBool("[[Extensible]]", false, 0);
    EXPECT_FALSE(object.IsExtensible());
    object.AddReal("kept", 2, 7);
    object.AddReal("added", 3, 7);
    EXPECT_EQ(object.FindOrAddByName("kept")->real, 1.0);
    EXPECT_EQ(object.namedVars->FindByName("added"), nullptr);
    object.AddBool("[[Extensible]]", true, 0);  // refused too: the object is already frozen
    EXPECT_FALSE(object.IsExtensible());

    ZVObjectBase looped(0, VALUE_UNSET);  // a prototype cycle ends the lookup
    looped.AddObject("[[Prototype]]", &looped, 0);
    EXPECT_TRUE(looped.IsExtensible());
}

}  // namespace
