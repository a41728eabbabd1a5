// The chained hash table keyed by a 32-bit integer, shared by the object table, the instance-id
// table and the script maps.
//
// A bucket array of {first node, last node}, a mask (bucket count - 1) and a node count. Nodes
// of one bucket form a doubly linked chain in insertion order; the bucket of a key is key AND
// mask. Iteration runs over the buckets in order, each from its first node to its last. The
// table never rehashes: the bucket array keeps its size for the table's whole life.
//
// The table stores value pointers and owns only its nodes and buckets; what happens to the
// values when nodes go is the caller's choice (HashFree).
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

// What Remove and Clear do with the value of each node they free.
enum HashFree : int32_t {
    kHashKeep = 0,     // nothing: the caller owns the values
    kHashDelete = 1,   // deleted through its (virtual) destructor
    kHashFree = 2,     // its block given back without running a destructor
    kHashDestroy = 3,  // destroyed and its block given back
};

template <class T>
class Hash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // bucketCount is at least 1. When it is not a power of two, only the buckets whose number
    // has no bits outside the mask are used. When the bucket array cannot be had the
    // table has no buckets (Valid() is false) and Insert refuses every node.
    explicit Hash(int32_t bucketCount) {
        m_buckets = static_cast<Bucket*>(MM_ALLOC(static_cast<uint32_t>(bucketCount) * sizeof(Bucket), true));
        m_mask = m_buckets != nullptr ? bucketCount - 1 : -1;
    }
    ~Hash() {
        Clear(kHashKeep);
        MemoryManager::Free(m_buckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    bool Valid() const { return m_buckets != nullptr; }
    int32_t Count() const { return m_count; }
    int32_t Mask() const { return m_mask; }
    int32_t BucketCount() const { return m_mask + 1; }

    // Appends a node at the end of the key's bucket; null (nothing inserted) when memory runs out.
    Node* Insert(int32_t key, T* value) {
        if (m_buckets == nullptr) return nullptr;
        Node* node = static_cast<Node*>(MM_ALLOC(sizeof(Node), true));
        if (node == nullptr) return nullptr;
        node->key = key;
        node->value = value;
        Bucket& bucket = BucketOf(key);
        node->prev = bucket.last;
        if (bucket.last != nullptr)
            bucket.last->next = node;
        else
            bucket.first = node;
        bucket.last = node;
        ++m_count;
        return node;
    }

    // The first node of the key's bucket chain (any key), or null.
    Node* BucketFirst(int32_t key) const { return m_buckets != nullptr ? BucketOf(key).first : nullptr; }

    // The first node whose key is equal, or null.
    Node* FindNode(int32_t key) const {
        for (Node* node = BucketFirst(key); node != nullptr; node = node->next)
            if (node->key == key) return node;
        return nullptr;
    }
    T* Find(int32_t key) const {
        Node* node = FindNode(key);
        return node != nullptr ? node->value : nullptr;
    }

    // Unlinks the first node whose key is equal and frees it, its value as mode says. False when
    // no node has the key.
    bool Remove(int32_t key, HashFree mode) {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        T* value = node->value;
        Unlink(node);
        FreeValue(value, mode);
        return true;
    }

    // Unlinks a node of this table and frees it; its value is left to the caller.
    void Unlink(Node* node) {
        Bucket& bucket = BucketOf(node->key);
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            bucket.first = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        else
            bucket.last = node->prev;
        MemoryManager::Free(node);
        --m_count;
    }

    // Frees every node from the last bucket down to the first; the bucket array stays.
    void Clear(HashFree mode) {
        if (m_buckets == nullptr) return;
        for (int32_t b = m_mask; b >= 0; --b) {
            Node* node = m_buckets[b].first;
            m_buckets[b].first = nullptr;
            m_buckets[b].last = nullptr;
            while (node != nullptr) {
                Node* next = node->next;
                T* value = node->value;
                MemoryManager::Free(node);
                --m_count;
                FreeValue(value, mode);
                node = next;
            }
        }
    }

    // Iteration order: buckets ascending, each chain from first to last.
    Node* First() const { return FirstFrom(0); }
    Node* Next(const Node* node) const {
        if (node->next != nullptr) return node->next;
        return FirstFrom((node->key & m_mask) + 1);
    }
    // The same order backwards.
    Node* Last() const { return LastFrom(m_mask); }
    Node* Prev(const Node* node) const {
        if (node->prev != nullptr) return node->prev;
        return LastFrom((node->key & m_mask) - 1);
    }

private:
    Bucket& BucketOf(int32_t key) const { return m_buckets[key & m_mask]; }

    Node* FirstFrom(int32_t bucket) const {
        for (int32_t b = bucket; b <= m_mask; ++b)
            if (m_buckets[b].first != nullptr) return m_buckets[b].first;
        return nullptr;
    }
    Node* LastFrom(int32_t bucket) const {
        for (int32_t b = bucket; b >= 0; --b)
            if (m_buckets[b].last != nullptr) return m_buckets[b].last;
        return nullptr;
    }

    static void FreeValue(T* value, HashFree mode) {
        if (value == nullptr) return;
        switch (mode) {
            case kHashDelete:
            case kHashDestroy:
                MM_Delete(value);
                break;
            case kHashFree:
                MemoryManager::Free(value);
                break;
            case kHashKeep:
                break;
        }
    }

    Bucket* m_buckets = nullptr;
    int32_t m_mask = -1;
    int32_t m_count = 0;
};
