#include "Files/Object/CollisionTree.h"

#include <algorithm>

#include "Files/Context/Options.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"

RTree* CollisionTree = nullptr;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
CollisionInstanceList CollisionDirtyList(&CInstance::i_dirtyboxlink, offsetof(CInstance, i_dirtyboxlink));
CollisionInstanceList CollisionCheckList(&CInstance::i_movedlink, offsetof(CInstance, i_movedlink));
#pragma GCC diagnostic pop

namespace {

using Node = RTree::Node;
using Branch = RTree::Branch;

// Areas in single precision, each bound converted before subtracting: the split's choices
// depend on these exact roundings.
float Area(const RTreeBox& b) {
    return (static_cast<float>(b.maxX) - static_cast<float>(b.minX)) *
           (static_cast<float>(b.maxY) - static_cast<float>(b.minY));
}

RTreeBox Combine(const RTreeBox& a, const RTreeBox& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// The union of a node's branch boxes.
RTreeBox Cover(const Node* node) {
    RTreeBox box = node->branches[0].box;
    for (int32_t i = 1; i < node->count; ++i) box = Combine(box, node->branches[i].box);
    return box;
}

// The smallest enlargement, then the smaller area, then the earlier branch.
int32_t PickBranch(const RTreeBox& box, const Node* node) {
    int32_t best = 0;
    float bestIncrease = 0.0f;
    float bestArea = 0.0f;
    for (int32_t i = 0; i < node->count; ++i) {
        const RTreeBox& current = node->branches[i].box;
        const float area = Area(current);
        const float increase = Area(Combine(box, current)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    return best;
}

// The last branch moves into the freed slot.
void Disconnect(Node* node, int32_t index) {
    node->branches[index] = node->branches[node->count - 1];
    --node->count;
}

// Visits the branches a segment from (sx, sy) by (dx, dy), dx >= 0, crosses.
template <typename Visit>
bool SegmentWalk(const Node* node, float sx0, float sy0, float dx, float dy, Visit& visit) {
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch& b = node->branches[i];
        const auto minX = static_cast<float>(b.box.minX);
        const auto minY = static_cast<float>(b.box.minY);
        const auto maxX = static_cast<float>(b.box.maxX);
        const auto maxY = static_cast<float>(b.box.maxY);
        float sx = sx0;
        float sy = sy0;
        const float ex = sx + dx;
        float ey = sy + dy;
        if (sx >= maxX + 1.0f || minX > ex || std::min(sy, ey) >= maxY + 1.0f || minY > std::max(sy, ey)) continue;
        // Clip to the box's columns; the test above leaves no clip that divides by a zero width.
        if (minX > sx) {
            sy += (minX - sx) * (ey - sy) / (ex - sx);
            sx = minX;
        }
        if (ex > maxX) ey += (maxX - ex) * (ey - sy) / (ex - sx);
        if ((minY > sy && minY > ey) || (sy >= maxY + 1.0f && ey >= maxY + 1.0f)) continue;
        if (!node->IsLeaf()) {
            if (!SegmentWalk(b.child, sx0, sy0, dx, dy, visit)) return false;
        } else if (!visit(b.instance)) {
            return false;
        }
    }
    return true;
}

bool TreeModeOn() { return g_Options.fastCollision; }

// Each tree made gets the next number; an instance records the number of the tree it entered, so
// an entry that went with a dropped tree is known to be gone.
uint32_t s_treeNumber = 0;

void NewTree() {
    CollisionTree = new RTree();
    ++s_treeNumber;
}

bool InTree(const CInstance* instance) {
    return CollisionTree != nullptr && instance->i_treenumber == s_treeNumber;
}

void Enter(CInstance* instance) {
    CollisionTree->Insert(RTree_BoxOf(instance->i_bbox), instance);
    instance->i_treenumber = s_treeNumber;
}

void EnsureTree() {
    if (CollisionTree == nullptr) NewTree();
}

}  // namespace

RTreeBox RTree_BoxOf(const CBoundingBox& box) {
    return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
            std::max(box.top, box.bottom)};
}

bool RTree_Overlap(const RTreeBox& a, const RTreeBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// --- The tree -----------------------------------------------------------------------------------

RTree::RTree() {
    m_root = NewNode();
    m_root->level = 0;
}

RTree::Node* RTree::NewNode() {
    Node* node = nullptr;
    if (!m_free.empty()) {
        node = m_free.back();
        m_free.pop_back();
    } else {
        if (m_usedInNewest == kNodesPerBlock) {
            m_blocks.push_back(std::make_unique<Node[]>(kNodesPerBlock));
            m_usedInNewest = 0;
        }
        node = &m_blocks.back()[m_usedInNewest++];
        ++m_handedOut;
    }
    *node = Node{};
    return node;
}

void RTree::FreeNode(Node* node) { m_free.push_back(node); }

bool RTree::AddBranch(const Branch& branch, Node* node, Node** split) {
    if (node->count < kMaxBranches) {
        node->branches[node->count++] = branch;
        return false;
    }
    SplitNode(node, branch, split);
    return true;
}

bool RTree::InsertAt(const Branch& branch, Node* node, Node** split, int32_t level) {
    if (node->level > level) {
        const int32_t index = PickBranch(branch.box, node);
        Node* other = nullptr;
        Branch& chosen = node->branches[index];
        if (!InsertAt(branch, chosen.child, &other, level)) {
            chosen.box = Combine(branch.box, chosen.box);
            return false;
        }
        chosen.box = Cover(chosen.child);
        Branch added;
        added.box = Cover(other);
        added.child = other;
        return AddBranch(added, node, split);
    }
    return AddBranch(branch, node, split);
}

void RTree::InsertAtLevel(const Branch& branch, int32_t level) {
    Node* split = nullptr;
    if (!InsertAt(branch, m_root, &split, level)) return;
    Node* root = NewNode();
    root->level = m_root->level + 1;
    Branch old;
    old.box = Cover(m_root);
    old.child = m_root;
    AddBranch(old, root, nullptr);
    Branch made;
    made.box = Cover(split);
    made.child = split;
    AddBranch(made, root, nullptr);
    m_root = root;
}

void RTree::Insert(const RTreeBox& box, CInstance* instance) {
    Branch branch;
    branch.box = box;
    branch.instance = instance;
    InsertAtLevel(branch, 0);
}

void RTree::SplitNode(Node* node, const Branch& branch, Node** split) {
    constexpr int32_t kTotal = kMaxBranches + 1;
    constexpr int32_t kGroupLimit = kTotal - kMinBranches;
    Branch gathered[kTotal];
    std::copy(node->branches, node->branches + kMaxBranches, gathered);
    gathered[kMaxBranches] = branch;
    RTreeBox all = gathered[0].box;
    for (int32_t i = 1; i < kTotal; ++i) all = Combine(all, gathered[i].box);

    float areas[kTotal];
    for (int32_t i = 0; i < kTotal; ++i) areas[i] = Area(gathered[i].box);
    int32_t group[kTotal];
    std::fill(group, group + kTotal, -1);
    RTreeBox cover[2];
    float coverArea[2] = {0.0f, 0.0f};
    int32_t members[2] = {0, 0};
    int32_t assigned = 0;
    const auto classify = [&](int32_t index, int32_t g) {
        group[index] = g;
        cover[g] = members[g] == 0 ? gathered[index].box : Combine(gathered[index].box, cover[g]);
        coverArea[g] = Area(cover[g]);
        ++members[g];
        ++assigned;
    };

    // Seeds: the pair that would waste the most area together.
    float worst = -Area(all) - 1.0f;
    int32_t seed0 = 0;
    int32_t seed1 = 1;
    bool taken = false;
    for (int32_t i = 0; i < kTotal - 1; ++i)
        for (int32_t j = i + 1; j < kTotal; ++j) {
            const float waste = Area(Combine(gathered[i].box, gathered[j].box)) - areas[i] - areas[j];
            if (waste > worst || (waste == worst && !taken)) {
                worst = waste;
                seed0 = i;
                seed1 = j;
                taken = true;
            }
        }
    classify(seed0, 0);
    classify(seed1, 1);

    while (assigned < kTotal && members[0] < kGroupLimit && members[1] < kGroupLimit) {
        float biggest = -1.0f;
        int32_t chosen = -1;
        int32_t better = 0;
        for (int32_t i = 0; i < kTotal; ++i) {
            if (group[i] != -1) continue;
            const float growth0 = Area(Combine(gathered[i].box, cover[0])) - coverArea[0];
            const float growth1 = Area(Combine(gathered[i].box, cover[1])) - coverArea[1];
            float diff = growth1 - growth0;
            int32_t prefers = 0;
            if (diff < 0.0f) {
                prefers = 1;
                diff = -diff;
            }
            if (diff > biggest) {
                biggest = diff;
                chosen = i;
                better = prefers;
            } else if (diff == biggest && members[prefers] < members[better]) {
                chosen = i;
                better = prefers;
            }
        }
        if (chosen < 0) break;  // only NaN areas get here
        classify(chosen, better);
    }
    if (assigned < kTotal) {
        const int32_t rest = members[0] >= kGroupLimit ? 1 : 0;
        for (int32_t i = 0; i < kTotal; ++i)
            if (group[i] == -1) classify(i, rest);
    }

    Node* made = NewNode();
    made->level = node->level;
    node->count = 0;
    for (int32_t i = 0; i < kTotal; ++i) AddBranch(gathered[i], group[i] == 0 ? node : made, nullptr);
    *split = made;
}

bool RTree::RemoveFrom(const RTreeBox& box, CInstance* instance, Node* node, std::vector<Node*>& orphans) {
    if (!node->IsLeaf()) {
        for (int32_t i = 0; i < node->count; ++i) {
            Branch& b = node->branches[i];
            if (!RTree_Overlap(box, b.box) || !RemoveFrom(box, instance, b.child, orphans)) continue;
            if (b.child->count >= kMinBranches) {
                b.box = Cover(b.child);
            } else {
                orphans.push_back(b.child);
                Disconnect(node, i);
            }
            return true;
        }
        return false;
    }
    for (int32_t i = 0; i < node->count; ++i)
        if (node->branches[i].instance == instance) {
            Disconnect(node, i);
            return true;
        }
    return false;
}

bool RTree::RemoveAtBox(const RTreeBox& box, CInstance* instance) {
    std::vector<Node*> orphans;
    if (!RemoveFrom(box, instance, m_root, orphans)) return false;
    // The most recently orphaned first; each branch goes back in at its node's own level.
    for (auto it = orphans.rbegin(); it != orphans.rend(); ++it) {
        Node* orphan = *it;
        for (int32_t i = 0; i < orphan->count; ++i) InsertAtLevel(orphan->branches[i], orphan->level);
        FreeNode(orphan);
    }
    if (m_root->count == 1 && !m_root->IsLeaf()) {
        Node* child = m_root->branches[0].child;
        FreeNode(m_root);
        m_root = child;
    }
    return true;
}

bool RTree::Remove(const RTreeBox& box, CInstance* instance, bool retry) {
    if (RemoveAtBox(box, instance)) return true;
    if (!retry || m_root->count == 0) return false;
    return RemoveAtBox(Cover(m_root), instance);
}

bool RTree::Search(const Node* node, const RTreeBox& box, int32_t& counter, Callback callback, void* user) const {
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch& b = node->branches[i];
        if (!RTree_Overlap(box, b.box)) continue;
        if (!node->IsLeaf()) {
            if (!Search(b.child, box, counter, callback, user)) return false;
            continue;
        }
        ++counter;
        if (callback != nullptr && !callback(b.instance, user)) return false;
    }
    return true;
}

int32_t RTree::SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* user) const {
    // End points ordered by x; the differences in 64 bits so far-apart points do not wrap.
    const bool forward = x1 < x2;
    const auto sx = static_cast<float>(forward ? x1 : x2);
    const auto sy = static_cast<float>(forward ? y1 : y2);
    const auto dx = static_cast<float>(forward ? int64_t{x2} - x1 : int64_t{x1} - x2);
    const auto dy = static_cast<float>(forward ? int64_t{y2} - y1 : int64_t{y1} - y2);
    int32_t hits = 0;
    auto visit = [&](CInstance* instance) {
        ++hits;
        return callback == nullptr || callback(instance, user);
    };
    SegmentWalk(m_root, sx, sy, dx, dy, visit);
    return hits;
}

// --- The instance lists ---------------------------------------------------------------------------

void CollisionInstanceList::PushFront(CInstance* instance) {
    CInstanceLink& link = instance->*member;
    if (link.list == this) Unlink(instance);
    link.next = head.next;
    link.prev = &head;
    head.next->prev = &link;
    head.next = &link;
    link.list = this;
}

void CollisionInstanceList::Unlink(CInstance* instance) {
    CInstanceLink& link = instance->*member;
    if (link.list != this) return;
    link.prev->next = link.next;
    link.next->prev = link.prev;
    link.Reset();
}

CInstance* CollisionInstanceList::First() const {
    if (Empty()) return nullptr;
    return reinterpret_cast<CInstance*>(reinterpret_cast<uint8_t*>(head.next) - offset);
}

CInstance* CollisionInstanceList::Next(const CInstance* instance) const {
    const CInstanceLink* next = (instance->*member).next;
    if (next == &head) return nullptr;
    return reinterpret_cast<CInstance*>(reinterpret_cast<uint8_t*>(const_cast<CInstanceLink*>(next)) - offset);
}

void CollisionInstanceList::Clear() {
    while (CInstance* first = First()) Unlink(first);
}

// --- Maintenance ---------------------------------------------------------------------------------

bool Collision_TreeMode() { return TreeModeOn(); }

bool Collision_ObjectCollisionsOn(const CInstance* instance) {
    return instance->i_object != nullptr && (instance->i_object->flags & kObjectFlagCollisions) != 0;
}

void Collision_AddInstance(CInstance* instance) {
    if (!TreeModeOn() || instance == nullptr) return;
    EnsureTree();
    Compute_BoundingBox(instance, true);
    Collision_QueueForPass(instance);
}

// Searched for by the next collision pass (a lasting overlap was not carried over while the queries
// could not see it); when its box changed meanwhile (it moved, scaled or changed its mask, or its
// sprite changed) or a tree was made without it, its entry follows the box before the next search.
void Collision_SeenAgain(CInstance* instance) {
    if (!TreeModeOn()) return;
    if (instance->i_bboxdirty || !InTree(instance)) Collision_MarkMoved(instance);
    else Collision_QueueForPass(instance);
}

void Collision_ActivateInstance(CInstance* instance) {
    if (!TreeModeOn() || InTree(instance) || !Collision_ObjectCollisionsOn(instance)) return;
    Collision_AddInstance(instance);
}

// A marked or deactivated instance keeps whatever entry it had; an object with collisions off
// never enters. Such an entry no longer follows the box: the box stays marked out of date, so that
// the instance's entry is brought to it once the queries see the instance again.
void Collision_UpdateInstance(CInstance* instance, const CBoundingBox& previous) {
    if (!TreeModeOn()) return;
    if (!instance->IsLive() || !Collision_ObjectCollisionsOn(instance)) {
        if (InTree(instance)) instance->i_bboxdirty = true;
        return;
    }
    EnsureTree();
    if (InTree(instance)) CollisionTree->Remove(RTree_BoxOf(previous), instance, true);
    Enter(instance);
}

void Collision_MarkMoved(CInstance* instance) {
    if (!TreeModeOn() || instance->i_deleted) return;
    CollisionDirtyList.PushFront(instance);
    Collision_QueueForPass(instance);
}

// While an object's collisions are off its instances' entries stay where they stood when the
// collisions went off, the boxes changed earlier in that step included (as they are when the
// switch comes a step later). When they come back on, each instance is brought to its box before
// the next search and searched for by the next pass; instances changed into the object or
// activated in this step are not in its list yet.
void Collision_SetObjectCollisions(CObjectType* object, bool on) {
    if (object == nullptr || ((object->flags & kObjectFlagCollisions) != 0) == on) return;
    if (!on) {
        Collision_UpdateMovedBoxes();
        object->flags &= ~kObjectFlagCollisions;
        return;
    }
    object->flags |= kObjectFlagCollisions;
    if (!TreeModeOn()) return;
    for (CInstance* instance : object->instances) Collision_MarkMoved(instance);
    for (const InstanceChangeList* pending : {&ObjectChangeList, &ActivationChangeList})
        for (CInstance* instance : pending->items)
            if (instance != nullptr && instance->i_object == object) Collision_MarkMoved(instance);
}

void Collision_QueueForPass(CInstance* instance) {
    if (!TreeModeOn() || instance->i_deleted) return;
    CollisionCheckList.PushFront(instance);
}

void Collision_UpdateMovedBoxes() {
    if (!TreeModeOn()) return;
    for (CInstance* instance = CollisionDirtyList.First(); instance != nullptr;) {
        CInstance* const next = CollisionDirtyList.Next(instance);
        // One passed over stays out of date until it is live again.
        if (instance->IsLive()) Compute_BoundingBox(instance, true);
        else instance->i_bboxdirty = true;
        CollisionDirtyList.Unlink(instance);
        instance = next;
    }
}

void Collision_RemoveInstance(CInstance* instance) {
    if (InTree(instance)) CollisionTree->Remove(RTree_BoxOf(instance->i_bbox), instance, true);
    instance->i_treenumber = 0;
    CollisionDirtyList.Unlink(instance);
    CollisionCheckList.Unlink(instance);
}

void Collision_DropTree() {
    delete CollisionTree;
    CollisionTree = nullptr;
}

// Instances outside the room's active list (deactivated, or waiting in a persistent room) are left
// out: each enters again when it is activated or its room is taken back.
void Collision_RebuildTree() {
    if (!TreeModeOn()) return;
    Collision_DropTree();
    NewTree();
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = instance->i_depthnext) {
        if (!instance->IsLive() || !Collision_ObjectCollisionsOn(instance)) continue;
        if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
        else Enter(instance);
    }
}

void Collision_Reset() {
    Collision_DropTree();
    CollisionDirtyList.Clear();
    CollisionCheckList.Clear();
}
