#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"
#include "Platform/Crc32.h"

namespace {

RValue Real(double d) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Every node sits in the bucket of its hash's low six bits, and the hash of a name is its CRC-32.
TEST(VariableListTest, NodesLandInTheBucketOfTheirHash) {
    CVariableList list;
    const char* names[] = {"x", "speed", "hp", "a_rather_long_property_name", ""};
    for (const char* name : names) list.Insert(VariableNode_NewByName(name));
    list.Insert(VariableNode_NewById(100070));
    EXPECT_EQ(list.count, 6);
    for (const char* name : names) {
        VariableNode* node = list.FindByName(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->hash, static_cast<int32_t>(Crc32_String(name)));
        EXPECT_STREQ(RValue_GetStringText(&node->key), name);
        EXPECT_EQ(node->value.kind, VALUE_REAL);
        EXPECT_EQ(node->value.real, 0.0);
        bool inBucket = false;
        for (VariableNode* n = list.buckets[Crc32_String(name) & 63]; n != nullptr; n = n->bucketNext) inBucket |= n == node;
        EXPECT_TRUE(inBucket) << name;
    }
    EXPECT_EQ(list.buckets[100070 & 63], list.FindById(100070));
    EXPECT_EQ(list.FindByName("missing"), nullptr);
    EXPECT_EQ(list.FindByName(nullptr), nullptr);
}

// "plumless" and "buckeroo" share a CRC-32: the text comparison tells them apart. An index key
// whose number equals the low word of a name key's pointer is not mistaken for it.
TEST(VariableListTest, EqualHashesAreToldApartByTheKey) {
    ASSERT_EQ(Crc32_String("plumless"), Crc32_String("buckeroo"));
    CVariableList list;
    VariableNode* first = VariableNode_NewByName("plumless");
    VariableNode* second = VariableNode_NewByName("buckeroo");
    list.Insert(first);
    list.Insert(second);
    EXPECT_EQ(list.FindByName("plumless"), first);
    EXPECT_EQ(list.FindByName("buckeroo"), second);
    const int32_t lowWord = static_cast<int32_t>(reinterpret_cast<uintptr_t>(first->key.str));
    EXPECT_FALSE(list.ContainsId(lowWord));
    EXPECT_EQ(list.FindByName("plumles"), nullptr);
}

TEST(VariableListTest, FindByKeyAndByPointer) {
    CVariableList list;
    RValue text;
    RValue_InitUnset(&text);
    RValue_SetString(&text, "key");
    RValue number = Real(42);
    list.Insert(VariableNode_NewFromPair(&text, &number));
    list.Insert(VariableNode_NewByKey(&number));
    int marker = 0;
    RValue pointer;
    pointer.ptr = &marker;
    pointer.flags = 0;
    pointer.kind = VALUE_PTR;
    list.Insert(VariableNode_NewByKey(&pointer));

    VariableNode* byText = list.FindByKey(&text);
    ASSERT_NE(byText, nullptr);
    EXPECT_EQ(byText->value.real, 42.0);
    EXPECT_EQ(text.str->refCount, 2);  // the key shares the string
    EXPECT_EQ(list.FindByKey(&number)->key.real, 42.0);
    RValue near = Real(42.0000000001);  // equal within the precision, same hash
    EXPECT_NE(list.FindByKey(&near), nullptr);
    EXPECT_EQ(list.FindByPointer(&marker), list.FindByKey(&pointer));
    EXPECT_EQ(list.FindByPointer(&number), nullptr);
    list.Clear();
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Release(&text);
}

// Removing from the middle of a chain keeps the rest; a node of another list is left alone.
TEST(VariableListTest, RemoveUnlinksOnlyThatNode) {
    CVariableList list;
    std::vector<VariableNode*> chain;
    for (int32_t i = 0; i < 4; ++i) {
        chain.push_back(VariableNode_NewById(100005 + 64 * i));  // one bucket
        list.Insert(chain.back());
    }
    CVariableList other;
    VariableNode* foreign = VariableNode_NewById(100005);
    other.Insert(foreign);
    list.Remove(foreign);
    EXPECT_EQ(list.count, 4);
    list.Remove(chain[1]);
    EXPECT_EQ(list.count, 3);
    EXPECT_FALSE(list.ContainsId(100005 + 64));
    for (int32_t i : {0, 2, 3}) EXPECT_EQ(list.FindById(100005 + 64 * i), chain[i]);
    EXPECT_EQ(other.FindById(100005), foreign);
}

TEST(VariableListTest, ReadAndWriteByIndex) {
    CVariableList list;
    RValue out = Real(-1);
    EXPECT_TRUE(list.GetById(100001, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 0.0);
    g_Options.missingVariableMarker = true;
    EXPECT_FALSE(list.GetById(100001, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 12345678.9);
    g_Options.missingVariableMarker = false;

    RValue seven = Real(7);
    list.SetById(100002, 3, &seven);  // a missing variable becomes an array holding the element
    ASSERT_TRUE(list.ContainsId(100002));
    EXPECT_EQ(list.FindById(100002)->value.Kind(), VALUE_ARRAY);
    EXPECT_TRUE(list.GetById(100002, 3, &out));
    EXPECT_EQ(out.real, 7.0);
    list.SetById(100002, kArrayNoIndex, &seven);
    EXPECT_TRUE(list.GetById(100002, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 7.0);
    EXPECT_EQ(list.count, 1);
    RValue_Release(&out);
}

// A copy holds the same keys and values, strings shared with their counts raised.
TEST(VariableListTest, CopyFromSharesValues) {
    CVariableList source;
    VariableNode* node = VariableNode_NewByName("title");
    RValue_SetString(&node->value, "hello");
    source.Insert(node);
    source.Insert(VariableNode_NewById(100009));
    CVariableList copy;
    copy.Insert(VariableNode_NewById(5));
    copy.CopyFrom(source);
    EXPECT_EQ(copy.count, 2);
    EXPECT_FALSE(copy.ContainsId(5));
    VariableNode* copied = copy.FindByName("title");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->value.str, node->value.str);
    EXPECT_EQ(node->value.str->refCount, 2);
    EXPECT_EQ(node->key.str->refCount, 2);
    EXPECT_TRUE(copy.ContainsId(100009));
}

// Nodes come back through the pool: once warm, lists of the same size allocate nothing.
TEST(VariableListTest, NodesAreRecycled) {
    auto cycle = [] {
        CVariableList list;
        for (int32_t i = 0; i < 100; ++i) list.Insert(VariableNode_NewById(100000 + i));
        for (int32_t i = 0; i < 50; ++i) list.Remove(list.FindById(100000 + i));
        list.Insert(VariableNode_NewByName("extra"));
    };  // the rest goes back when the list is destroyed
    cycle();
    const int32_t allocated = VariableNodePool_AllocatedCount();
    const int32_t free = VariableNodePool_FreeCount();
    for (int i = 0; i < 20; ++i) cycle();
    EXPECT_EQ(VariableNodePool_AllocatedCount(), allocated);
    EXPECT_EQ(VariableNodePool_FreeCount(), free);
    EXPECT_GE(free, 100);
}

// A saved list whose count is more than its bytes could hold (or negative) is refused before the
// loop runs, leaving the list empty; an honest record loads.
TEST(VariableListTest, LoadRefusesACountTheBytesCannotHold) {
    struct Case {
        int32_t count;
        bool loads;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-1, false}, Case{0x7FFFFFFF, false}}) {
        IBuffer buffer(64, buffer_grow, 1);
        RValue n = Real(c.count);
        buffer.Write(buffer_s32, &n);
        buffer.Seek(0, 0);
        CVariableList list;
        list.SetById(100000, static_cast<int32_t>(0x80000000u), &n);
        buffer.Resize(4);  // nothing after the count
        EXPECT_EQ(list.Load(&buffer), c.loads) << c.count;
        EXPECT_EQ(list.count, 0) << c.count;
    }
}

// Saved names are looked up among the instance variables in packages of the new bytecode layout,
// among the user names before it; a name the game has none of stays as a named property and is
// saved again under that name.
TEST(VariableListTest, LoadFindsNamesByTheLayoutAndKeepsUnknownOnes) {
    const GameHeader savedHeader = g_GameHeader;
    Code_Variable_Free();
    Code_Variable_SetCounts(0, 4, 0);
    Code_Variable_Register("hp", kVariableKindSelf, 2);
    struct Case {
        bool newBytecode;
        bool hpFound;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        g_GameHeader.newBytecode = c.newBytecode;
        IBuffer bytes(0, buffer_grow, 1);
        bytes.WriteS32(2);
        for (const char* name : {"hp", "elsewhere"}) {
            bytes.WriteString(name);
            RValue value = Real(name[0] == 'h' ? 5 : 6);
            RValue_Save(&value, &bytes);
        }
        bytes.Seek(0, 0);
        CVariableList list;
        ASSERT_TRUE(list.Load(&bytes)) << c.newBytecode;
        EXPECT_EQ(list.count, 2) << c.newBytecode;
        EXPECT_EQ(list.FindById(kVariableUserBase + 2) != nullptr, c.hpFound) << c.newBytecode;
        const VariableNode* kept = list.FindByName("elsewhere");
        ASSERT_NE(kept, nullptr) << c.newBytecode;
        EXPECT_EQ(kept->value.real, 6) << c.newBytecode;
    }
    Code_Variable_Free();
    g_GameHeader = savedHeader;
}

}  // namespace
