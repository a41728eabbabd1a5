// The named-property map of a script object in object mode: a key (a name, a variable index or
// any value) to a script value, in 64 buckets of singly linked nodes.
//
// Nodes come from one process-wide pool and go back to it when they leave a list, so object
// churn does not allocate once the pool holds as many nodes as the game ever uses at once.
// Chains keep no insertion order.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

class IBuffer;

struct VariableNode {
    VariableNode* bucketNext;
    VariableNode* poolNext;
    RValue key;    // a string (a name), an int32 (a variable index) or any value
    RValue value;  // the number 0 in a new node
    int32_t hash;  // CRC-32 of a name, the index itself, or RValue_ToHash of a value key
};

// Each takes a pooled node, else allocates one. Keys and values are copied by the copy rule.
VariableNode* VariableNode_NewByName(const char* name);
VariableNode* VariableNode_NewById(int32_t index);
VariableNode* VariableNode_NewByKey(const RValue* key);
VariableNode* VariableNode_NewFromPair(const RValue* key, const RValue* value);
VariableNode* VariableNode_NewCopy(const VariableNode* node);

// Nodes waiting in the pool, and nodes ever allocated (tests and diagnostics).
int32_t VariableNodePool_FreeCount();
int32_t VariableNodePool_AllocatedCount();

// A layout no list has had before: lists take one when they are made and at every change of
// their nodes, so a cached lookup that kept a list's layout knows its node is still the answer.
uint64_t VariableList_NewLayout();

class CVariableList {
public:
    static constexpr int32_t kBucketCount = 64;
    static constexpr uint32_t kBucketMask = kBucketCount - 1;

    CVariableList() = default;
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    static uint32_t BucketOf(int32_t hash) { return static_cast<uint32_t>(hash) & kBucketMask; }

    // Pushes the node at the head of its bucket; a duplicate key is not looked for.
    void Insert(VariableNode* node);
    // The node of a name key (string key whose text equals name), or null.
    VariableNode* FindByName(const char* name) const;
    // The same with the name's hash (Crc32_String of it) worked out by the caller, once.
    VariableNode* FindByNameHashed(const char* name, int32_t hash) const;
    // The node of a variable-index key, or null.
    VariableNode* FindById(int32_t index) const;
    bool ContainsId(int32_t index) const { return FindById(index) != nullptr; }
    // The node whose key holds this pointer (pointer and object keys), or null.
    VariableNode* FindByPointer(const void* pointer) const;
    // The node whose key compares equal to key and has the same hash, or null.
    VariableNode* FindByKey(const RValue* key) const;

    // Reads variable index (or its element) into result. A missing variable reads as 0 (true),
    // or as the missing-variable marker 12345678.9 (false) when the game asks for it.
    bool GetById(int32_t index, int32_t arrayIndex, RValue* result) const;
    // Writes variable index (or its element), creating the variable when missing.
    void SetById(int32_t index, int32_t arrayIndex, const RValue* value);

    // Unlinks the node (nothing when it is not in this list) and gives it back to the pool.
    void Remove(VariableNode* node);
    void Clear();
    void CopyFrom(const CVariableList& other);

    // count, then per node the variable name of its index key and its value.
    void Save(IBuffer* buffer) const;
    // Replaces the contents with a saved list; a name the game has no variable of becomes a named
    // property (packages of the new bytecode layout look names up among the instance variables,
    // older ones in the user-name list), and so does every name without indexKeys: the list of an
    // object with slots, whose variables are never reached through it by index. False, with the
    // list left empty, when the count is negative or more than the bytes left could hold (or the
    // record ends inside a name).
    bool Load(IBuffer* buffer, bool indexKeys = true);

    // Calls visit for every node, buckets in order, each chain from its head.
    template <class F>
    void ForEach(F&& visit) const {
        for (VariableNode* head : buckets)
            for (VariableNode* node = head; node != nullptr; node = node->bucketNext) visit(node);
    }

    VariableNode* buckets[kBucketCount] = {};
    int32_t count = 0;
    // Changes whenever a node joins or leaves (Insert, Remove, Clear), and is never another list's.
    uint64_t layout = VariableList_NewLayout();
};
