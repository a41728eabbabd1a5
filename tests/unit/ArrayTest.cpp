/*
 * Checks how five array types treat what their slots hold when they are emptied, shrunk, grown or
 * have an entry removed. The class arrays are judged by a shared log of destroyed names, the
 * memory array by the memory manager's own counters, and the structure and slot arrays by their
 * values, lengths and capacities. The log is static, so the fixture empties it before each test.
 * Where an array lets go of a pointer without deleting it, the test keeps its own copy and frees
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_CLASS_NO_DELETE.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Platform/MemoryManager.h"

namespace {

// Records the order in which elements are destroyed.
struct Element {
    // One log serves all elements, so it outlives each of them and can be read after they are
    // gone.
    static inline std::vector<std::string> destroyed;
    std::string name;
    explicit Element(std::string n) : name(std::move(n)) {}
    virtual ~Element() { destroyed.push_back(name); }
};

struct ArrayTest : testing::Test {
    void SetUp() override { Element::destroyed.clear(); }
    // Allocates through the memory manager, so an element that no array deletes has to go back
    // through MM_Delete.
    static Element* Make(const char* name) { return MM_New<Element>(__FILE__, __LINE__, name); }
};

TEST_F(ArrayTest, EmptyingAnOwningArrayDeletesItsElementsInOrder) {
    cARRAY_CLASS<Element> array;
    array.SetLength(3);
    ASSERT_NE(array.items, nullptr);
    EXPECT_EQ(array.items[1], nullptr) << "new slots are null";
    array.items[0] = Make("A");
    array.items[2] = new Element("B");  // plain new is returned to its own allocator
    array.SetLength(0);
    EXPECT_EQ(Element::destroyed, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(array.length, 0);
    EXPECT_EQ(array.items, nullptr);
    // Emptying an already empty array must not release anything again: the log stays at two names.
    array.SetLength(0);
    EXPECT_EQ(Element::destroyed.size(), 2u);
}

TEST_F(ArrayTest, ShrinkingReleasesNothingAndKeepsTheBlock) {
    // Second set of pointers to the elements: after the shrink the array no longer knows 3 and 4,
    // and only these copies can still free them.
    Element* kept[5];
    {
        cARRAY_CLASS<Element> array;
        array.SetLength(5);
        for (int i = 0; i < 5; ++i) array.items[i] = kept[i] = Make(std::to_string(i).c_str());
        Element** block = array.items;
        array.SetLength(3);
        EXPECT_TRUE(Element::destroyed.empty());
        EXPECT_EQ(array.items, block);
        EXPECT_EQ(array.length, 3);

        // The dropped slots come back empty, never as pointers the owner may have destroyed.
        array.SetLength(5);
        EXPECT_EQ(array.items, block);
        EXPECT_EQ(array.items[3], nullptr);
        EXPECT_EQ(array.items[4], nullptr);
    }
    // Checked after the inner scope closes, so the destructor has run. It deletes the three
    // elements still held, while 3 and 4 stay alive for the MM_Delete calls below.
    EXPECT_EQ(Element::destroyed, (std::vector<std::string>{"0", "1", "2"})) << "the destructor empties the array";
    MM_Delete(kept[3]);
    MM_Delete(kept[4]);
}

TEST_F(ArrayTest, RemoveAtReleasesTheEntryAndMovesTheRestDown) {
    cARRAY_CLASS<Element> array;
    array.SetLength(3);
    array.items[0] = Make("A");
    array.items[1] = Make("B");
    array.items[2] = Make("C");
    // With length 3 the valid indices are 0 to 2, so 3 tests the first one past the end.
    array.RemoveAt(3);
    array.RemoveAt(-1);
    EXPECT_TRUE(Element::destroyed.empty()) << "indices outside the array are ignored";

    array.RemoveAt(1);
    EXPECT_EQ(Element::destroyed, std::vector<std::string>{"B"});
    ASSERT_EQ(array.length, 2);
    EXPECT_EQ(array.items[0]->name, "A");
    EXPECT_EQ(array.items[1]->name, "C");
    array.SetLength(3);
    EXPECT_EQ(array.items[2], nullptr) << "the vacated slot does not repeat C";

    // Saved before the shrink, which forgets C without destroying it.
    Element* dropped = array.items[1];
    array.SetLength(1);  // drops C without deleting it
    array.RemoveAt(0);
    EXPECT_EQ(array.length, 0);
    EXPECT_EQ(array.items, nullptr) << "the last removal gives the block back";
    array.RemoveAt(0);
    EXPECT_EQ(Element::destroyed, (std::vector<std::string>{"B", "A"}));
    MM_Delete(dropped);
}

TEST_F(ArrayTest, NoDeleteArraysLeaveTheirElementsAlone) {
    // The element lives on the stack, so an array that deleted it would corrupt the heap.
    Element a("A");
    cARRAY_CLASS_NO_DELETE<Element> array;
    array.SetLength(2);
    array.items[0] = &a;
    array.SetLength(0);
    EXPECT_TRUE(Element::destroyed.empty());
    EXPECT_EQ(array.items, nullptr);
}

TEST_F(ArrayTest, MemoryArraysFreeOnlyTheManagersBlocks) {
    // A loaded package: names point into it and are not blocks of their own.
    char* package = static_cast<char*>(MemoryManager::Alloc(1024, __FILE__, __LINE__, true));
    std::strcpy(package + 40, "room_first");
    char* bigText = static_cast<char*>(MemoryManager::Alloc(400, __FILE__, __LINE__, true));
    char* shortText = static_cast<char*>(MemoryManager::Alloc(12, __FILE__, __LINE__, true));
    // The array's own slots come from the 32-byte pool: let it take its chunk before counting.
    MemoryManager::Free(MemoryManager::Alloc(32, __FILE__, __LINE__, false));
    const int pool16 = 1;
    // Both counters are read after the texts are allocated, so each text freed later shows as
    // exactly one less.
    const int32_t handed16 = MemoryManager::PoolStats(pool16).handedOut;
    const int32_t blocks = MemoryManager::BlockCount();
    {
        cARRAY_MEMORY names;
        names.SetLength(4);
        names.items[0] = bigText;
        // Points into the middle of the package block; passing it on as a block of its own would
        // be wrong, so emptying the array must skip it.
        names.items[1] = package + 40;
        names.items[2] = shortText;
        names.SetLength(0);
        EXPECT_EQ(names.items, nullptr);
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks - 1) << "the 400-byte text went back";
    EXPECT_EQ(MemoryManager::PoolStats(pool16).handedOut, handed16 - 1) << "so did the short one";
    EXPECT_STREQ(package + 40, "room_first");
    EXPECT_TRUE(MemoryManager::IsAllocated(package));

    cARRAY_MEMORY one;
    one.SetLength(2);
    // This block brings the count back up to its starting value, and RemoveAt(0) lowers it by one
    // again while the package pointer moves down to slot 0.
    one.items[0] = static_cast<char*>(MemoryManager::Alloc(300, __FILE__, __LINE__, true));
    one.items[1] = package + 41;
    one.RemoveAt(0);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks - 1);
    EXPECT_EQ(one.items[0], package + 41);
    MemoryManager::Free(package);
}

TEST_F(ArrayTest, StructureArraysGrowWithZerosAndSurviveAFailedGrowth) {
    cARRAY_STRUCTURE<int32_t> order;
    order.SetLength(3);
    ASSERT_EQ(order.length, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order.items[i], 0);
    order.items[0] = 10;
    order.items[1] = 11;
    order.items[2] = 12;

    int32_t* block = order.items;
    // At 4 bytes each this asks for 4,294,967,292 bytes, which still fits in 32 bits unwrapped.
    // The failed growth must leave the old length and block in use.
    order.SetLength(0x3FFFFFFF);  // more than the memory manager hands out
    EXPECT_EQ(order.length, 3);
    EXPECT_EQ(order.items, block);
    order.SetLength(-1);
    EXPECT_EQ(order.length, 3);

    order.RemoveAt(0);
    ASSERT_EQ(order.length, 2);
    EXPECT_EQ(order.items[0], 11);
    EXPECT_EQ(order.items[1], 12);

    struct Record {
        int32_t a;
        double b;
        char tag[20];
    };
    cARRAY_STRUCTURE<Record> records;
    records.SetLength(40);  // above the pool sizes: a headed block
    EXPECT_TRUE(MemoryManager::IsAllocated(records.items));
    EXPECT_EQ(records.items[39].b, 0.0);
}

TEST_F(ArrayTest, SlotArraysReuseFreeSlotsAndGrowByTheirStep) {
    cARRAY_CLASS_SLOTS<Element> slots;
    EXPECT_EQ(slots.capacity, 8);
    EXPECT_EQ(slots.count, 0);
    Element dummy("x");
    // The same pointer goes in eight times: Add looks for a null slot and does not reject
    // duplicates.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(slots.Add(&dummy), i);
    EXPECT_EQ(slots.capacity, 8);
    // All 8 slots are taken, so the ninth Add grows the capacity by the step of 8 to 16 and uses
    // index 8.
    EXPECT_EQ(slots.Add(&dummy), 8);
    EXPECT_EQ(slots.capacity, 16);
    EXPECT_EQ(slots.count, 9);
    EXPECT_EQ(slots.items[9], nullptr);

    // Clearing a slot by hand leaves count at 9. Add fills the gap at 1 without raising it, and
    // the next Add, finding no gap, goes to 9.
    slots.items[1] = nullptr;
    EXPECT_EQ(slots.Add(&dummy), 1);
    EXPECT_EQ(slots.count, 9);
    EXPECT_EQ(slots.Add(&dummy), 9);

    cARRAY_CLASS_SLOTS<Element> custom(3);
    EXPECT_EQ(custom.capacity, 3);
    // Gives up the slots but not the step of 3, so the next Add starts at index 0 with capacity 3
    // again.
    custom.SetCapacity(0);
    EXPECT_EQ(custom.items, nullptr);
    EXPECT_EQ(custom.Add(&dummy), 0) << "an emptied array grows again";
    EXPECT_EQ(custom.capacity, 3);
}

}  // namespace
