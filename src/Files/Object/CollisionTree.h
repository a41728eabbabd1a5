// The collision tree: one R-tree over the bounding boxes of the instances whose objects have
// collisions on, kept while the game's collision-tree option is set, and the two instance lists
// that keep it current. Setters only queue a moved instance (the dirty list); its box is brought
// up to date once, just before a search needs the tree. The check list holds the instances the
// next collision pass searches for.
//
// With the option clear every maintenance operation does nothing and both lists stay empty.
//
// The R-tree of instance boxes of collision-tree games, from a pool of 1024-node blocks, with the
// dirty-box and check lists; the instance code and the room call its maintenance, and it is rebuilt
// after more than 250 destructions. CollisionPass runs the per-step pass: the list way over the
// collision pairs, the tree way over the check list, and the solid response.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Variable/Instance.h"

class CObjectType;

// Inclusive bounds.
struct RTreeBox {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// An R-tree of instances, at most 6 and at least 2 branches per node, Guttman's quadratic split.
// The orders of insertion, splitting and removal decide the order searches visit entries in, and
// that order is what instance_place answers in tree mode: keep them.
class RTree {
public:
    static constexpr int32_t kMaxBranches = 6;
    static constexpr int32_t kMinBranches = 2;
    static constexpr int32_t kNodesPerBlock = 1024;

    struct Node;
    struct Branch {
        RTreeBox box;
        Node* child = nullptr;           // internal nodes
        CInstance* instance = nullptr;   // leaves
    };
    struct Node {
        int32_t count = 0;
        int32_t level = -1;  // 0 for a leaf, parents one higher
        Branch branches[kMaxBranches];
        bool IsLeaf() const { return level == 0; }
    };
    // Answers false to end a search at once.
    using Callback = bool (*)(CInstance* instance, void* user);

    RTree();
    virtual ~RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const RTreeBox& box, CInstance* instance);
    // Descends through the branches that overlap box; with retry, when that finds nothing, again
    // under the bounds of the root (a stale recorded box still finds its entry). False when the
    // instance has no entry.
    bool Remove(const RTreeBox& box, CInstance* instance, bool retry);
    // Visits the leaf entries overlapping box in tree order, counting them and calling back each;
    // false when the callback stopped the search.
    bool Search(const Node* node, const RTreeBox& box, int32_t& counter, Callback callback, void* user) const;
    bool Search(const RTreeBox& box, int32_t& counter, Callback callback, void* user) const {
        return Search(m_root, box, counter, callback, user);
    }
    // The leaf entries the segment crosses; the number of hits.
    int32_t SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* user) const;

    // 0 while the root is a leaf.
    int32_t Height() const { return m_root->level; }
    const Node* Root() const { return m_root; }
    // Nodes handed out and not returned (tests).
    int32_t NodesInUse() const { return m_handedOut - static_cast<int32_t>(m_free.size()); }

private:
    Node* NewNode();
    void FreeNode(Node* node);
    bool AddBranch(const Branch& branch, Node* node, Node** split);
    bool InsertAt(const Branch& branch, Node* node, Node** split, int32_t level);
    void InsertAtLevel(const Branch& branch, int32_t level);
    void SplitNode(Node* node, const Branch& branch, Node** split);
    bool RemoveFrom(const RTreeBox& box, CInstance* instance, Node* node, std::vector<Node*>& orphans);
    bool RemoveAtBox(const RTreeBox& box, CInstance* instance);

    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int32_t m_usedInNewest = kNodesPerBlock;  // nodes handed out from the newest block
    int32_t m_handedOut = 0;
    std::vector<Node*> m_free;  // returned nodes, the last returned on top
    Node* m_root = nullptr;
};

// Normalised box helpers shared by the tree's users.
RTreeBox RTree_BoxOf(const CBoundingBox& box);
bool RTree_Overlap(const RTreeBox& a, const RTreeBox& b);

// The game's tree; null until the first instance is entered.
extern RTree* CollisionTree;

// An intrusive list of instances through one of their links, newest at the head.
struct CollisionInstanceList {
    CInstanceLink head;
    CInstanceLink CInstance::*member;
    size_t offset;  // of the link inside the instance
    CollisionInstanceList(CInstanceLink CInstance::*link, size_t linkOffset) : member(link), offset(linkOffset) {
        head.Reset();
        head.list = this;
    }
    bool Empty() const { return head.next == &head; }
    bool Holds(const CInstance* instance) const { return (instance->*member).list == this; }
    // At the head; an instance already on the list moves there.
    void PushFront(CInstance* instance);
    void Unlink(CInstance* instance);
    // The instance of the first link, or null when empty.
    CInstance* First() const;
    // The instance after this one, or null at the end.
    CInstance* Next(const CInstance* instance) const;
    void Clear();
};
extern CollisionInstanceList CollisionDirtyList;  // through i_dirtyboxlink
extern CollisionInstanceList CollisionCheckList;  // through i_movedlink

// Whether the game keeps the tree.
bool Collision_TreeMode();
// Whether the instance's object has its collisions on. The tree holds only such instances (one
// switched off keeps an entry where it stood), so the queries that may search the tree see only
// them, whichever way they take: a game answers alike in list and tree mode.
bool Collision_ObjectCollisionsOn(const CInstance* instance);

// Maintenance; each does nothing with the option clear.
void Collision_AddInstance(CInstance* instance);
// An activated instance (or one of a room taken back) is entered when the tree holds no entry of
// it: a tree rebuilt while it was away was built without it.
void Collision_ActivateInstance(CInstance* instance);
// An instance the queries see again: its flag says it is active again (the lists follow later).
void Collision_SeenAgain(CInstance* instance);
void Collision_UpdateInstance(CInstance* instance, const CBoundingBox& previous);
void Collision_MarkMoved(CInstance* instance);
void Collision_QueueForPass(CInstance* instance);
// Switches the object's collisions on or off (object_set_collisions).
void Collision_SetObjectCollisions(CObjectType* object, bool on);
void Collision_UpdateMovedBoxes();
// Always leaves both lists and the tree, whatever the option: no list or entry keeps a deleted
// instance.
void Collision_RemoveInstance(CInstance* instance);
// Deletes the tree (the room rebuilds it after many destructions).
void Collision_DropTree();
void Collision_RebuildTree();
// Forgets the tree and empties both lists (between test games).
void Collision_Reset();
