#include "Files/Object/CollisionPass.h"

#include <algorithm>
#include <vector>

#include "Files/Services/Profiler.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

namespace {

struct TreePair {
    CInstance* instance;
    CInstance* other;
};
// Emptied at the start of each tree-way pass; keeps its storage.
std::vector<TreePair> CollisionTreePairs;
// Stamps the instances a tree-way pass searched, so each unordered pair is collected once.
int32_t s_passStamp = 0;

// Back to where the instance stood before this step's motion.
void PutBack(CInstance* instance) {
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    instance->SetPathPosition(instance->i_pathpositionprevious);
}

// The classic response: solid pairs go back before the events; after them (solidity read again)
// both move once more and go back again if they still meet.
void Respond(CInstance* a, CInstance* b) {
    if (a->i_solid || b->i_solid) {
        PutBack(a);
        PutBack(b);
    }
    Event_Perform(a, b, kEventCollision, b->i_objindex);
    // a's event may have destroyed or deactivated b: then b gets no event of its own.
    if (b->IsLive()) Event_Perform(b, a, kEventCollision, a->i_objindex);
    if (!a->i_solid && !b->i_solid) return;
    a->AdvancePath();
    b->AdvancePath();
    a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
    b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
    if (Collision_Instance(a, b, true)) {
        PutBack(a);
        PutBack(b);
    }
}

bool HandlesCollisionWith(const CInstance* instance, const CInstance* other) {
    return instance->i_object != nullptr && instance->i_object->FindEvent(kEventCollision, other->i_objindex) != nullptr;
}

// Instances whose changing image must be tested again next step.
bool AnimatedPrecise(const CInstance* instance) {
    if (!instance->i_precise) return false;
    const CSprite* sprite =
        Sprite_Get(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
    return sprite != nullptr && sprite->frameCount > 1;
}

bool TakesPart(const CInstance* instance, uint64_t snapshot) {
    return instance->IsLive() && instance->i_createcounter <= snapshot;
}

// The objects' own lists only grow during the pass (destroyed instances stay until its end), but
// an event may still take an instance out: each index is found again after handling. An event may
// also delete either object (object_delete): the pair then ends, its lists gone with it.
void HandleObjectPair(const CollisionPair& pair) {
    CObjectType* objectA = pair.objectA;
    CObjectType* objectB = pair.objectB;
    if (objectA == nullptr || objectB == nullptr || objectA->instances.empty()) return;
    const auto bothRemain = [&] { return Object_Get(pair.a) == objectA && Object_Get(pair.b) == objectB; };
    const uint64_t snapshot = EventPassCounter++;
    for (size_t n = 0; n < objectA->instances.size(); ++n) {
        CInstance* a = objectA->instances[n];
        if (!TakesPart(a, snapshot)) continue;
        for (size_t m = 0; m < objectB->instances.size(); ++m) {
            CInstance* b = objectB->instances[m];
            if (!TakesPart(b, snapshot) || !Collision_Instance(a, b, true)) continue;
            Respond(a, b);
            if (!bothRemain()) return;
            m = Object_RelocateInList(objectB->instances, b, m);
        }
        n = Object_RelocateInList(objectA->instances, a, n);
    }
}

void ListWay() {
    // Indexed: an event may rebuild the pair list.
    for (size_t p = 0; p < CollisionPairs.pairs.size(); ++p) {
        const CollisionPair pair = CollisionPairs.pairs[p];
        if (pair.active) HandleObjectPair(pair);
    }
}

struct SearchContext {
    CInstance* instance;
    int32_t stamp;
};

bool Paired(const CInstance* instance, const CInstance* other) {
    return std::any_of(CollisionTreePairs.begin(), CollisionTreePairs.end(),
                       [&](const TreePair& pair) { return pair.instance == instance && pair.other == other; });
}

// A pair of two searched instances is collected by whichever is searched first: the second finds
// the first already stamped. An instance whose object's collisions are off stands in the tree at
// most where it stood when they went off, so the earlier search may have missed it: its own search
// collects the pair unless that one did, whatever the order of the searches.
bool CollectCandidate(CInstance* other, void* user) {
    const auto* context = static_cast<SearchContext*>(user);
    CInstance* instance = context->instance;
    if (other == instance) return true;
    if (other->i_collisionstamp == context->stamp &&
        (Collision_ObjectCollisionsOn(instance) || Paired(other, instance)))
        return true;
    if (HandlesCollisionWith(instance, other) || HandlesCollisionWith(other, instance))
        Collision_AddPair(instance, other);
    return true;
}

void TreeWay() {
    CollisionTreePairs.clear();
    std::vector<CInstance*> kept;
    if (CollisionTree != nullptr) {
        Collision_UpdateMovedBoxes();
        for (CInstance* instance = CollisionCheckList.First(); instance != nullptr;) {
            CInstance* const next = CollisionCheckList.Next(instance);
            if (instance->IsLive()) {
                // A skeleton's box follows its pose, which its frame changes without a move.
                if (instance->i_skeleton != nullptr) Compute_BoundingBox(instance, true);
                SearchContext context{instance, s_passStamp};
                int32_t found = 0;
                CollisionTree->Search(RTree_BoxOf(instance->i_bbox), found, CollectCandidate, &context);
                if (AnimatedPrecise(instance)) kept.push_back(instance);
                instance->i_collisionstamp = s_passStamp;
            }
            CollisionCheckList.Unlink(instance);
            instance = next;
        }
    }
    ++s_passStamp;
    CollisionCheckList.Clear();
    // Back on the list in the order they were searched.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) CollisionCheckList.PushFront(*it);
    for (size_t p = 0; p < CollisionTreePairs.size(); ++p) {
        const TreePair pair = CollisionTreePairs[p];
        Collision_HandlePair(pair.instance, pair.other);
    }
}

}  // namespace

void Collision_AddPair(CInstance* instance, CInstance* other) {
    // Twice the larger of 32 and the old capacity, as the pass has always grown it.
    if (CollisionTreePairs.size() == CollisionTreePairs.capacity())
        CollisionTreePairs.reserve(2 * std::max<size_t>(32, CollisionTreePairs.capacity()));
    CollisionTreePairs.push_back({instance, other});
}

void Collision_HandlePair(CInstance* instance, CInstance* other) {
    // The pairs were collected before any of their events ran: one of them may be gone since.
    if (!instance->IsLive() || !other->IsLive() || !Collision_Instance(instance, other, true)) return;
    // A lasting overlap is found again next step from the other side.
    Collision_QueueForPass(other);
    Respond(instance, other);
}

void HandleCollision() {
    const CProfilerZone zone(kZoneHandleCollision);
    if (Collision_TreeMode()) TreeWay();
    else ListWay();
}
