/*
 * Keeps a room's layers as a linked list in ascending depth and a layer's elements as a second
 * list inside it, and binds instances to those elements. A record is taken from a shared pool,
 * given an id, linked into its list and entered in the room's id maps; removal undoes these steps
 * and ends with the record back in its pool. Lists and maps are separate, so adding or removing
 * has to update both. When an instance's depth changes, its element moves to another layer, or the
 * layer itself moves if nothing else stands on it.
 */
#include "Files/Room/Layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Files/Motion/MotionMath.h"
#include "Files/Object/Commands.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Tilemap.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"

bool Layer_ForceDrawDepth = false;
float Layer_ForcedDrawDepth = 0.0f;

namespace {

constexpr char kInstanceTwice[] = "Attempting to add instance %d multiple times to a layer";
constexpr char kIntegrityLost[] = "Layer system integrity compromised, instance %d not on layer %d\n";

// A pool of one record kind. It starts with its first size; an empty pool allocates its current
// size again and then doubles it. Records go back reset to their pooled values.
template <class T>
class Pool {
public:
    explicit Pool(int32_t firstSize) : m_size(firstSize) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Adds one chunk of m_size records and leaves m_size as it is; doubling is up to Take. On
    // failure the pool is unchanged, so a later Take can try again.
    bool Grow() {
        T* chunk = new (std::nothrow) T[static_cast<size_t>(m_size)];
        if (chunk == nullptr) return false;
        m_chunks.push_back(chunk);
        m_free.reserve(m_free.size() + static_cast<size_t>(m_size));
        // Pushed from the last record to the first, because Take pops from the back: chunk[0] is
        // handed out first and the chunk is used in address order.
        for (int32_t i = m_size; i-- > 0;) m_free.push_back(&chunk[i]);
        return true;
    }
    // With a first size of 32, CreatePools makes 32 records. The first Take that finds the pool
    // empty adds 32 more (64 in total) and sets the next chunk to 64, which brings the total to
    // 128, then 256. A failed growth does not double the size.
    T* Take() {
        if (m_free.empty()) {
            if (!Grow()) return nullptr;
            m_size *= 2;
        }
        T* record = m_free.back();
        m_free.pop_back();
        return record;
    }
    // The reset overwrites the whole record, pointers included, so anything the record owns must
    // be freed before it is given back. It also clears links and ids, so read what you still need
    // from the record first.
    void Give(T* record) {
        *record = T();
        m_free.push_back(record);
    }
    // Deletes the chunks whether or not their records were given back. Memory that a record merely
    // points to, such as an owned name or cell array, is not freed by this.
    ~Pool() {
        for (T* chunk : m_chunks) delete[] chunk;
    }

private:
    // Size of the next chunk to allocate, not the number of records the pool holds.
    int32_t m_size;
    // The chunks own the records; m_free merely points into them. A chunk keeps its address, so
    // record pointers stay valid while the pool lives.
    std::vector<T*> m_chunks;
    std::vector<T*> m_free;
};

// First sizes follow from how many of a kind a room tends to need in this table: 1024 tiles, 256
// instances, 32 for most others.
struct Pools {
    Pool<CLayer> layers{32};
    Pool<CLayerBackgroundElement> backgrounds{32};
    Pool<CLayerInstanceElement> instances{256};
    Pool<CLayerOldTilemapElement> oldTilemaps{32};
    Pool<CLayerSpriteElement> sprites{64};
    Pool<CLayerTilemapElement> tilemaps{32};
    Pool<CLayerParticleElement> particles{32};
    Pool<CLayerTileElement> tiles{1024};
    Pool<LegacyTileBlock> legacyBlocks{32};
};

// Null before first use and again after Layer_FreePools. The functions that give records back test
// it, so they do nothing once the pools are gone.
Pools* s_pools = nullptr;

int32_t s_highestLoadedLayerId = 0;
int32_t s_lastLayerId = 0;
int32_t s_lastElementId = 0;
int32_t s_targetRoom = -1;

// The results of Grow are ignored on purpose of the design: a pool whose first chunk failed is
// simply empty, and its next Take tries to grow again.
void CreatePools() {
    if (s_pools != nullptr) return;
    s_pools = new (std::nothrow) Pools();
    if (s_pools == nullptr) return;
    s_pools->layers.Grow();
    s_pools->backgrounds.Grow();
    s_pools->instances.Grow();
    s_pools->oldTilemaps.Grow();
    s_pools->sprites.Grow();
    s_pools->tilemaps.Grow();
    s_pools->particles.Grow();
    s_pools->tiles.Grow();
    s_pools->legacyBlocks.Grow();
}

// Rooms of the newer format without layer records still get auto-created layers, so the pools
// are also made on first use.
Pools* ThePools() {
    CreatePools();
    return s_pools;
}

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). Other bytes, including
        // those of multi-byte characters, have to match exactly.
        const auto la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
        const auto lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
        if (la != lb) return false;
        // The folded bytes are equal here, so a zero in one string means both end at the same
        // place.
        if (ca == 0) return true;
    }
}

// --- Links --------------------------------------------------------------------------------------

void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before) {
    // A null before appends at the end. The room's id map is left alone, so the same function
    // serves new layers and layers that merely change place.
    layer->next = before;
    // before->prev has to be read here, ahead of the line that points it at the new layer;
    // otherwise the old predecessor would be lost.
    layer->prev = before != nullptr ? before->prev : room->layerLast;
    if (layer->prev != nullptr) layer->prev->next = layer;
    else room->layerFirst = layer;
    if (before != nullptr) before->prev = layer;
    else room->layerLast = layer;
    ++room->layerCount;
}

void LinkLayerAfter(CRoom* room, CLayer* layer, CLayer* after) {
    // A null after means the front of the list. In an empty room layerFirst is null too, and the
    // layer becomes both first and last.
    LinkLayerBefore(room, layer, after != nullptr ? after->next : room->layerFirst);
}

// The layer must be in this room's list: with both links null it is taken for the sole layer, and
// the list is emptied. The id map entry stays, so a caller that drops the layer for good removes
// that as well.
void UnlinkLayer(CRoom* room, CLayer* layer) {
    if (layer->prev != nullptr) layer->prev->next = layer->next;
    else room->layerFirst = layer->next;
    if (layer->next != nullptr) layer->next->prev = layer->prev;
    else room->layerLast = layer->prev;
    layer->prev = layer->next = nullptr;
    --room->layerCount;
}

// The element must be in no list when it comes here, since its old links are overwritten without
// telling its former neighbours.
void LinkBack(CLayer* layer, CLayerElement* element) {
    element->next = nullptr;
    element->prev = layer->last;
    if (layer->last != nullptr) layer->last->next = element;
    else layer->first = element;
    layer->last = element;
    element->layer = layer;
    ++layer->count;
}

void ForgetFound(CRoom* room, CLayerElement* element) {
    // The cached pointer has to go before the record returns to its pool. The record may be handed
    // out again with a new id, even for another room, and this room's cache would then answer for
    // an element it does not hold.
    if (room->lastFoundElement == element) room->lastFoundElement = nullptr;
}

// The instance's depth follows its layer; the room's depth order follows at the next list update.
void TakeLayerDepth(CInstance* instance, const CLayer* layer) {
    const auto depth = static_cast<float>(layer->depth);
    // Equal depths return early, so an instance that already matches its layer causes no
    // reordering.
    if (instance->i_depth == depth) return;
    instance->i_depth = depth;
    // An instance that is in no list has no place in the depth order to correct, so it is not
    // queued.
    if (instance->i_list != nullptr) DepthChangeList.AddUnique(instance);
}

// Clears both sides of the binding but keeps instanceId in the element, which callers still need
// as the key of room->instanceElements.
void Unbind(CLayerInstanceElement* element) {
    if (CInstance* instance = element->instance) {
        instance->i_onlayer = false;
        instance->i_layerid = -1;
    }
    element->instance = nullptr;
}

// Deactivated instances' elements go to the back, everything else to the front.
void PlaceInstanceElement(CLayer* layer, CLayerElement* element, const CInstance* instance) {
    if (instance->i_deactivated) LinkBack(layer, element);
    else Layer_LinkFront(layer, element);
}

}  // namespace

// --- Pools and ids ------------------------------------------------------------------------------

void Layer_LinkFront(CLayer* layer, CLayerElement* element) {
    element->prev = nullptr;
    element->next = layer->first;
    if (layer->first != nullptr) layer->first->prev = element;
    else layer->last = element;
    layer->first = element;
    element->layer = layer;
    ++layer->count;
}

// element->layer still names the old layer afterwards while the links are null. Link the element
// again or free it next; a second unlink would empty the layer's list and lower its count once
// more.
void Layer_Unlink(CLayerElement* element) {
    CLayer* layer = element->layer;
    if (layer == nullptr) return;
    if (element->prev != nullptr) element->prev->next = element->next;
    else layer->first = element->next;
    if (element->next != nullptr) element->next->prev = element->prev;
    else layer->last = element->prev;
    element->prev = element->next = nullptr;
    --layer->count;
}

// The mask is set only by the call that creates the pools. If they already exist, made here or on
// first use, the current mask is kept.
void Layer_InitPools() {
    if (s_pools != nullptr) return;
    CreatePools();
    Tilemap_GlobalMask = kTilemapDefaultMask;
}

void Layer_FreePools() {
    // The pointer is cleared so that a later allocation builds fresh pools instead of using the
    // deleted ones.
    delete s_pools;
    s_pools = nullptr;
}

// Also returns the layer functions to the current room and switches the forced draw depth off, so
// neither setting carries over with the old ids.
void Layer_ResetIds() {
    s_highestLoadedLayerId = 0;
    s_lastLayerId = 0;
    s_lastElementId = 0;
    s_targetRoom = -1;
    Layer_ForceDrawDepth = false;
    Layer_ForcedDrawDepth = 0.0f;
}

void Layer_NoteLoadedId(int32_t id) {
    if (id > s_highestLoadedLayerId) s_highestLoadedLayerId = id;
}

int32_t Layer_TakeNextLayerId() {
    // Counts on from the greater of the two marks. With loaded ids up to 12 and none handed out,
    // the result is 13, then 14; if a layer with id 40 is loaded after that, the next is 41.
    s_lastLayerId = (s_highestLoadedLayerId > s_lastLayerId ? s_highestLoadedLayerId : s_lastLayerId) + 1;
    return s_lastLayerId;
}

// Increments first, so after a reset the first element id is 1.
int32_t Layer_TakeNextElementId() { return ++s_lastElementId; }

int32_t Layer_LastLayerId() { return s_lastLayerId > s_highestLoadedLayerId ? s_lastLayerId : s_highestLoadedLayerId; }
int32_t Layer_LastElementId() { return s_lastElementId; }

// Works upwards only: a value below the current mark is ignored, so ids already handed out are not
// given a second time.
void Layer_RaiseLastIds(int32_t lastLayerId, int32_t lastElementId) {
    if (lastLayerId > s_lastLayerId) s_lastLayerId = lastLayerId;
    if (lastElementId > s_lastElementId) s_lastElementId = lastElementId;
}

CLayer* Layer_AllocLayer() {
    Pools* pools = ThePools();
    return pools != nullptr ? pools->layers.Take() : nullptr;
}

// The record comes back in its pooled state: kind set by its constructor, id -1, on no layer. The
// caller gives it an id, links it and registers it, which Layer_AttachElement does in one go.
CLayerElement* Layer_AllocElement(int32_t kind) {
    Pools* pools = ThePools();
    if (pools == nullptr) return nullptr;
    switch (kind) {
        case kLayerElementBackground: return pools->backgrounds.Take();
        case kLayerElementInstance: return pools->instances.Take();
        case kLayerElementOldTilemap: return pools->oldTilemaps.Take();
        case kLayerElementSprite: return pools->sprites.Take();
        case kLayerElementTilemap: return pools->tilemaps.Take();
        case kLayerElementParticleSystem: return pools->particles.Take();
        case kLayerElementTile: return pools->tiles.Take();
        default: return nullptr;
    }
}

CLayerParticleElement* Layer_AllocParticleElement() {
    return static_cast<CLayerParticleElement*>(Layer_AllocElement(kLayerElementParticleSystem));
}

LegacyTileBlock* Layer_AllocLegacyBlock() {
    Pools* pools = ThePools();
    return pools != nullptr ? pools->legacyBlocks.Take() : nullptr;
}

void Layer_FreeLegacyBlock(LegacyTileBlock* block) {
    if (block != nullptr && s_pools != nullptr) s_pools->legacyBlocks.Give(block);
}

void Layer_FreeLegacyBlocks(CLayerOldTilemapElement* element) {
    for (LegacyTileBlock* block = element->firstBlock; block != nullptr;) {
        // Read before the block is given back, because the pool resets the block and its next
        // pointer with it.
        LegacyTileBlock* const next = block->next;
        Layer_FreeLegacyBlock(block);
        block = next;
    }
    element->firstBlock = element->lastBlock = nullptr;
    element->blockCount = 0;
}

// Without copy the layer keeps the caller's pointer, so that text must outlive the layer or its
// next rename.
void Layer_SetName(CLayer* layer, const char* name, bool copy) {
    // The old copy is freed before the new text is read, so name must not point into the layer's
    // own name.
    if (layer->nameOwned) std::free(const_cast<char*>(layer->name));
    layer->name = nullptr;
    layer->nameOwned = false;
    if (name == nullptr) return;
    if (!copy) {
        layer->name = name;
        return;
    }
    layer->name = strdup(name);
    // If the copy fails the layer is left without a name and owns nothing, so there is nothing to
    // free later.
    layer->nameOwned = layer->name != nullptr;
}

// The layer should already be out of the room's list and map and hold no elements, since nothing
// here looks at them.
void Layer_FreeLayer(CLayer* layer) {
    if (layer == nullptr || s_pools == nullptr) return;
    // Must come before Give, whose reset would drop the pointer to an owned name without freeing
    // it.
    Layer_SetName(layer, nullptr, false);
    s_pools->layers.Give(layer);
}

// The element stays linked and registered; only its owned data goes. Pointers are cleared after
// freeing, so a second call on a background or old tilemap element frees nothing twice.
void Layer_FreeElementData(CLayerElement* element) {
    switch (element->kind) {
        case kLayerElementBackground: {
            auto* background = static_cast<CLayerBackgroundElement*>(element);
            delete background->background;
            background->background = nullptr;
            break;
        }
        case kLayerElementOldTilemap: {
            auto* old = static_cast<CLayerOldTilemapElement*>(element);
            Layer_FreeLegacyBlocks(old);
            delete old->tileList;
            old->tileList = nullptr;
            break;
        }
        case kLayerElementTilemap: Tilemap_FreeCells(static_cast<CLayerTilemapElement*>(element)); break;
        default: break;
    }
}

void Layer_FreeElement(CLayerElement* element) {
    if (element == nullptr || s_pools == nullptr) return;
    // kind alone chooses the pool and the cast, so it must still be the one the record was
    // allocated with. Data the element owns has to be freed beforehand with Layer_FreeElementData.
    switch (element->kind) {
        case kLayerElementBackground: s_pools->backgrounds.Give(static_cast<CLayerBackgroundElement*>(element)); break;
        case kLayerElementInstance: s_pools->instances.Give(static_cast<CLayerInstanceElement*>(element)); break;
        case kLayerElementOldTilemap: s_pools->oldTilemaps.Give(static_cast<CLayerOldTilemapElement*>(element)); break;
        case kLayerElementSprite: s_pools->sprites.Give(static_cast<CLayerSpriteElement*>(element)); break;
        case kLayerElementTilemap: s_pools->tilemaps.Give(static_cast<CLayerTilemapElement*>(element)); break;
        case kLayerElementParticleSystem:
            s_pools->particles.Give(static_cast<CLayerParticleElement*>(element));
            break;
        case kLayerElementTile: s_pools->tiles.Give(static_cast<CLayerTileElement*>(element)); break;
        default: break;
    }
}

// --- Lookups ------------------------------------------------------------------------------------

CLayer* Layer_FindById(CRoom* room, int32_t id) {
    return room != nullptr ? static_cast<CLayer*>(room->layerIds.Find(id)) : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next)
        if (layer->name != nullptr && EqualNoCase(layer->name, name)) return layer;
    return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool autoOnly) {
    if (room == nullptr) return nullptr;
    // The ascending order allows an early stop: with depths 0, 100, 100, 300 a search for 200 ends
    // at 300. Among equal depths the earliest in the list wins; with autoOnly, the earliest
    // auto-created one.
    for (CLayer* layer = room->layerFirst; layer != nullptr && layer->depth <= depth; layer = layer->next)
        if (layer->depth == depth && (!autoOnly || layer->autoCreated)) return layer;
    return nullptr;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** layerOut) {
    // This exit leaves layerOut unwritten, so callers set their variable beforehand, as
    // Layer_DeleteElement does.
    if (room == nullptr) return nullptr;
    CLayerElement* element = room->lastFoundElement;
    // The id is compared again on the cached element, so the cache is a shortcut and not a
    // separate answer. A failed search leaves the previous entry in place.
    if (element == nullptr || element->id != id) {
        element = static_cast<CLayerElement*>(room->elementIds.Find(id));
        if (element != nullptr) room->lastFoundElement = element;
    }
    if (layerOut != nullptr) *layerOut = element != nullptr ? element->layer : nullptr;
    return element;
}

CLayerElement* Layer_FindElementOnLayer(CLayer* layer, int32_t id) {
    if (layer == nullptr) return nullptr;
    for (CLayerElement* element = layer->first; element != nullptr; element = element->next)
        if (element->id == id) return element;
    return nullptr;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElement* element = layer->first; element != nullptr; element = element->next)
        if (element->name != nullptr && EqualNoCase(element->name, name)) return element;
    return nullptr;
}

int32_t Layer_LayerIdOfInstance(CRoom* room, int32_t instanceId) {
    if (room == nullptr) return -1;
    // Goes through the room's table rather than the instance, so it also answers for an instance
    // that is not bound to its element at the moment.
    const auto* element = static_cast<CLayerElement*>(room->instanceElements.Find(instanceId));
    return element != nullptr && element->layer != nullptr ? element->layer->id : -1;
}

CRoom* Layer_GetTargetRoom() {
    if (s_targetRoom == -1) return Run_CurrentRoom;
    CRoom* room = Room_Get(s_targetRoom);
    // A target index that yields no room falls back to the current room, and the index itself is
    // kept.
    return room != nullptr ? room : Run_CurrentRoom;
}

void Layer_SetTargetRoom(int32_t roomIndex) { s_targetRoom = roomIndex; }
int32_t Layer_TargetRoomIndex() { return s_targetRoom; }

// --- Layers -------------------------------------------------------------------------------------

namespace {
CLayer* NewLayer(CRoom* room, int32_t depth, const char* name, bool autoCreated) {
    if (room == nullptr) return nullptr;
    CLayer* layer = Layer_AllocLayer();
    // Returning before the id is taken means a failed allocation uses up no layer id.
    if (layer == nullptr) return nullptr;
    layer->id = Layer_TakeNextLayerId();
    layer->depth = depth;
    layer->autoCreated = autoCreated;
    Layer_SetName(layer, name, true);
    // Last, because the insertion sorts by depth and registers under the id; both must be set by
    // now.
    Layer_InsertSorted(room, layer);
    return layer;
}
}  // namespace

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) { return NewLayer(room, depth, name, false); }

CLayer* Layer_CreateAuto(CRoom* room, int32_t depth) { return NewLayer(room, depth, nullptr, true); }

// Passing over equal depths puts the newcomer behind them: 100 inserted into 0, 100, 100, 300
// lands just before 300. The id must be final, as it becomes the map key.
void Layer_InsertSorted(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    CLayer* before = room->layerFirst;
    while (before != nullptr && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layerIds.Insert(layer->id, layer);
}

namespace {
// Folds `from` into `into`: its elements go after into's, then `from` goes back to its pool.
bool IsDeactivatedInstance(const CLayerElement* element) {
    // An instance element with no bound instance counts as not deactivated.
    if (element->kind != kLayerElementInstance) return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(element)->instance;
    return instance != nullptr && instance->i_deactivated;
}

// The moved elements go after the other layer's, except that deactivated instances stay last: the
// layer's drawing stops at the first of them, so an active one appended behind them would vanish.
void MergeLayer(CRoom* room, CLayer* from, CLayer* into) {
    // Finds the point before which active elements must be inserted; null means they can simply go
    // to the end.
    CLayerElement* firstDeactivated = into->first;
    while (firstDeactivated != nullptr && !IsDeactivatedInstance(firstDeactivated))
        firstDeactivated = firstDeactivated->next;
    // Taking from the front each time keeps the moved elements in their order. If into holds A1 A2
    // D1 and from holds B1 D2 (D for deactivated), the result is A1 A2 B1 D1 D2.
    while (CLayerElement* element = from->first) {
        Layer_Unlink(element);
        // firstDeactivated stays null even after a deactivated element has been appended. That
        // works because from is itself ordered with its active elements first, so none of them
        // follows.
        if (firstDeactivated == nullptr || IsDeactivatedInstance(element)) {
            LinkBack(into, element);
        } else {
            // Links the element just before the first deactivated one by hand, including the count
            // that LinkBack would otherwise raise.
            element->prev = firstDeactivated->prev;
            element->next = firstDeactivated;
            if (firstDeactivated->prev != nullptr) firstDeactivated->prev->next = element;
            else into->first = element;
            firstDeactivated->prev = element;
            element->layer = into;
            ++into->count;
        }
        if (element->kind == kLayerElementInstance)
            if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance)
                instance->i_layerid = into->id;
    }
    UnlinkLayer(room, from);
    // Needs from->id, so it has to run before Layer_FreeLayer resets the record.
    room->layerIds.Remove(from->id);
    Layer_FreeLayer(from);
}
}  // namespace

// Folding happens only on the way to a greater depth. When it does, layer has gone back to its
// pool on return, so a caller must not use the pointer after a merging call. The depths of the
// instances on the layer are not written here.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (room == nullptr || layer == nullptr || layer->depth == depth) return;
    // Decided before the new depth is stored, as the comparison needs the old one.
    const bool deeper = depth > layer->depth;
    layer->depth = depth;
    if (!deeper) {
        // Before the layers of equal depth: after the nearest predecessor of smaller depth.
        CLayer* after = layer->prev;
        while (after != nullptr && after->depth >= depth) after = after->prev;
        // Already in the right place: in 0, 100, 200 changing 200 to 150 still leaves 100 as the
        // predecessor. Changing it to 100 walks back to 0 instead, and the layer goes in front of
        // the other 100.
        if (after == layer->prev) return;
        UnlinkLayer(room, layer);
        LinkLayerAfter(room, layer, after);
        return;
    }
    // After the layers of equal depth, unless an auto-created one of them takes it in.
    CLayer* before = layer->next;
    while (before != nullptr && before->depth <= depth) {
        // Both layers must be auto-created. A layer made by hand has an identity of its own, so it
        // is neither folded nor folded into.
        if (merge && before->depth == depth && before->autoCreated && layer->autoCreated) {
            MergeLayer(room, layer, before);
            return;
        }
        before = before->next;
    }
    // No layer was passed, so the links are already right. Otherwise, in 0, 100, 300, changing 0
    // to 100 stops at 300 and the layer goes between 100 and 300.
    if (before == layer->next) return;
    UnlinkLayer(room, layer);
    LinkLayerBefore(room, layer, before);
}

// The layer leaves the list and the id map before its elements go: a destroy event run on the
// way cannot find it, destroy it again or put anything new on it.
void Layer_Destroy(CRoom* room, int32_t id) {
    CLayer* layer = Layer_FindById(room, id);
    if (layer == nullptr) return;
    UnlinkLayer(room, layer);
    // The loop that follows takes layer->first afresh each round, because a destroy event may have
    // removed further elements. Each removal unlinks its element before running events, so the
    // loop moves on.
    room->layerIds.Remove(layer->id);
    while (layer->first != nullptr) Layer_RemoveElement(room, layer, layer->first, true);
    Layer_FreeLayer(layer);
}

// --- Elements -----------------------------------------------------------------------------------

void Layer_RegisterElement(CRoom* room, CLayerElement* element) {
    // The id, and for an instance element the instanceId too, must be set before this call, since
    // they are the keys.
    room->elementIds.Insert(element->id, element);
    if (element->kind == kLayerElementInstance)
        room->instanceElements.Insert(static_cast<CLayerInstanceElement*>(element)->instanceId, element);
}

// On -1 nothing was linked or freed, and the element still belongs to the caller.
int32_t Layer_AttachElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise) {
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    // The id comes first because registration uses it as key, and initialisation comes last
    // because it may rely on the element being found on its layer.
    element->id = Layer_TakeNextElementId();
    Layer_LinkFront(layer, element);
    Layer_RegisterElement(room, element);
    if (initialise) Layer_InitElement(room, element);
    return element->id;
}

int32_t Layer_AttachElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialise,
                                   bool autoOnly) {
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = Layer_FindAtDepth(room, depth, autoOnly);
    // Only the autoOnly form makes a missing layer; without it there must already be a layer of
    // that depth, or the result is -1.
    if (layer == nullptr && autoOnly) layer = Layer_CreateAuto(room, depth);
    if (layer == nullptr) return -1;
    return Layer_AttachElement(room, layer, element, initialise);
}

// The element keeps its id and its entries in the room's tables; just the list it stands in
// changes. The instance's own depth is not touched.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target) {
    if (room == nullptr || element == nullptr || target == nullptr || element->layer == target) return;
    Layer_Unlink(element);
    Layer_LinkFront(target, element);
    if (element->kind != kLayerElementInstance) return;
    if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance) {
        // Must precede the repositioning, which looks the layer up by i_layerid and gives up if
        // the element is not on it. Repositioning then sends a deactivated instance to the back,
        // where the front link above would break the order.
        instance->i_layerid = target->id;
        Layer_RepositionInstance(room, instance);
    }
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
    if (room == nullptr || element == nullptr) return;
    room->elementIds.Remove(element->id);
    ForgetFound(room, element);
    int32_t destroyId = -1;
    if (element->kind == kLayerElementInstance) {
        auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
        // Unbinding before the destroy below means the instance is no longer marked as on a layer,
        // so detaching it during its clean-up does not come back for this element.
        Unbind(instanceElement);
        // The entry is removed only if it names this very element, so another element registered
        // for the same instance id keeps its place.
        if (room->instanceElements.Find(instanceElement->instanceId) == element)
            room->instanceElements.Remove(instanceElement->instanceId);
        // The id is remembered as a number because the element is reset before the instance is
        // destroyed.
        if (destroyInstance) destroyId = instanceElement->instanceId;
    }
    element->initialised = false;
    // Must run before Layer_FreeElement, whose reset wipes the pointers to the owned data.
    Layer_FreeElementData(element);
    if (layer == nullptr) layer = element->layer;
    if (layer != nullptr && element->layer == layer) Layer_Unlink(element);
    Layer_FreeElement(element);
    // Last: the destroy and clean-up events may run any code, the layer functions included.
    if (destroyId >= 0) {
        // Looked up afresh by id, since the instance may not exist. A deactivated one is left
        // alive, though it has lost its element.
        CInstance* instance = Instance_FindById(destroyId);
        if (instance != nullptr && !instance->i_deactivated) Command_InstanceDestroy(instance);
    }
}

void Layer_DeleteElement(CRoom* room, int32_t id, bool dropEmptyAutoLayer, bool destroyInstance) {
    CLayer* layer = nullptr;
    // The layer is fetched together with the element, because the element's own layer pointer is
    // gone after the removal.
    CLayerElement* element = Layer_FindElement(room, id, &layer);
    if (element == nullptr) return;
    Layer_RemoveElement(room, layer, element, destroyInstance);
    if (dropEmptyAutoLayer && layer != nullptr && layer->autoCreated && layer->count == 0)
        Layer_Destroy(room, layer->id);
}

void Layer_InitElement(CRoom* room, CLayerElement* element) {
    if (element == nullptr) return;
    // Instance elements have to be bound and old tilemaps converted to running tiles; for the
    // other kinds setting the flag is all there is to do.
    switch (element->kind) {
        case kLayerElementInstance: Layer_BindInstanceElement(room, static_cast<CLayerInstanceElement*>(element)); break;
        case kLayerElementOldTilemap: Layer_BuildLegacyTiles(static_cast<CLayerOldTilemapElement*>(element)); break;
        default: element->initialised = true; break;
    }
}

// --- Instances ----------------------------------------------------------------------------------

namespace {

// The layer an instance placed by its depth joins: the auto-created one of that depth, made when
// missing.
CLayer* LayerForDepth(CRoom* room, int32_t depth) {
    // Layers made by hand are passed over even at the same depth. The result is null when no layer
    // record can be had.
    CLayer* layer = Layer_FindAtDepth(room, depth, true);
    return layer != nullptr ? layer : Layer_CreateAuto(room, depth);
}

// Between its room's end and the room's being set aside an instance stands on no layer, but the
// room keeps its element, which binds it again when the room is entered.
CLayerInstanceElement* StoredElement(CRoom* room, const CInstance* instance) {
    // A stored element is one that is still linked to a layer but has no instance bound to it. An
    // instance that is on a layer has its element bound, so it has none.
    if (instance->i_onlayer) return nullptr;
    auto* element = static_cast<CLayerInstanceElement*>(room->instanceElements.Find(instance->i_id));
    return element != nullptr && element->instance == nullptr && element->layer != nullptr ? element : nullptr;
}

}  // namespace

void Layer_AttachInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !Room_HasLayers() || instance->i_onlayer) return;
    // A layer id that names an existing layer wins over the depth; the depth decides only when the
    // id finds nothing, as with -1.
    CLayer* layer = Layer_FindById(room, instance->i_layerid);
    // A script may set any float; one past the int range (or NaN) names the smallest depth.
    if (layer == nullptr) layer = LayerForDepth(room, motion::Truncate(instance->i_depth));
    Layer_AttachInstanceToLayer(room, layer, instance);
}

// A layer given to an instance whose room is ending moves the element the room keeps for it, so
// that the instance comes back on that layer, as if a step of its room had moved it there.
bool Layer_MoveStoredElement(CRoom* room, CInstance* instance, CLayer* layer) {
    if (room == nullptr || instance == nullptr || layer == nullptr) return false;
    CLayerInstanceElement* element = StoredElement(room, instance);
    if (element == nullptr) return false;
    // Remembered before the move, which changes element->layer.
    CLayer* left = element->layer;
    Layer_MoveElement(room, element, layer);
    // The instance may have been the last thing on an auto-created layer, which is then dropped.
    // The test against the new layer keeps the target from being destroyed.
    if (left != layer && left->autoCreated && left->count == 0) Layer_Destroy(room, left->id);
    TakeLayerDepth(instance, layer);
    return true;
}

void Layer_AttachInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->i_onlayer) return;
    auto* element = static_cast<CLayerInstanceElement*>(room->instanceElements.Find(instance->i_id));
    const bool reused = element != nullptr;
    // An element already bound means the instance is on a layer although i_onlayer said otherwise,
    // so nothing is changed beyond the message.
    if (reused && element->instance != nullptr) {
        OutputConsole->Output(kInstanceTwice, static_cast<int>(instance->i_id));
        return;
    }
    if (!reused) {
        element = static_cast<CLayerInstanceElement*>(Layer_AllocElement(kLayerElementInstance));
        // Nothing has been written to the instance yet, so on failure it simply stays off any
        // layer.
        if (element == nullptr) return;
        element->id = Layer_TakeNextElementId();
        element->instanceId = instance->i_id;
    }
    element->instance = instance;
    instance->i_layerid = layer->id;
    instance->i_onlayer = true;
    element->initialised = true;
    if (reused) {
        // A stored element may lie on another layer than the one asked for; it stays there.
        if (element->layer != nullptr) {
            // Replaces the id set above, so that the instance and its element name the same layer.
            instance->i_layerid = element->layer->id;
            TakeLayerDepth(instance, element->layer);
        }
        // The kept element may stand among the active ones, as a move links at the front. A
        // deactivated instance has to go to the back, and this needs i_onlayer and i_layerid as
        // set above.
        if (instance->i_deactivated) Layer_RepositionInstance(room, instance);
        return;
    }
    // The layer's depth wins: an instance that arrived with a fractional depth now holds the
    // layer's whole number.
    TakeLayerDepth(instance, layer);
    PlaceInstanceElement(layer, element, instance);
    room->elementIds.Insert(element->id, element);
    room->instanceElements.Insert(element->instanceId, element);
}

void Layer_DetachInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !instance->i_onlayer) return;
    if (CLayer* layer = Layer_FindById(room, instance->i_layerid)) {
        // This may also destroy the layer if it was auto-created and is now empty, so layer must
        // not be used afterwards.
        Layer_RemoveInstanceElement(room, layer, instance);
        return;
    }
    // The layer id no longer finds a layer, so there is no element to remove through it; the
    // instance's own marks are cleared all the same.
    instance->i_onlayer = false;
    instance->i_layerid = -1;
}

void Layer_HandOverInstance(CRoom* room, CInstance* from, CInstance* to) {
    // The layer id passes over even when there is no element to hand on, so that a later
    // Layer_AttachInstance can still aim for that layer.
    to->i_layerid = from->i_layerid;
    to->i_onlayer = false;
    if (room == nullptr || !from->i_onlayer) return;
    auto* element = static_cast<CLayerInstanceElement*>(room->instanceElements.Find(from->i_id));
    if (element == nullptr || element->instance != from) return;
    // Only the pointer changes. The map key and element->instanceId stay right because both
    // instances share one id.
    element->instance = to;
    to->i_onlayer = true;
    from->i_onlayer = false;
    from->i_layerid = -1;
}

// Call after i_deactivated changes: it relinks the element at the front if active, at the back if
// not. When instance, map and layer disagree it does nothing.
void Layer_RepositionInstance(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr || !Room_HasLayers() || !instance->i_onlayer) return;
    CLayer* layer = Layer_FindById(room, instance->i_layerid);
    auto* element = static_cast<CLayerElement*>(room->instanceElements.Find(instance->i_id));
    if (layer == nullptr || element == nullptr || element->layer != layer) return;
    Layer_Unlink(element);
    PlaceInstanceElement(layer, element, instance);
}

// An instance whose room is ending is placed through the element the room keeps for it.
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance) {
    if (room == nullptr || instance == nullptr) return;
    const CLayerInstanceElement* stored = StoredElement(room, instance);
    if (!instance->i_onlayer && stored == nullptr) return;
    CLayer* layer = stored != nullptr ? stored->layer : Layer_FindById(room, instance->i_layerid);
    const int32_t depth = motion::Truncate(instance->i_depth);
    // Only the whole-number depth counts, so a change that truncates to the layer's depth leaves
    // the instance where it is.
    if (layer == nullptr || layer->depth == depth) return;
    const CLayerElement* own = static_cast<CLayerElement*>(room->instanceElements.Find(instance->i_id));
    // Alone on an auto-created layer, the instance takes the layer along, which keeps the layer's
    // id unless it is folded into another at the new depth.
    if (layer->autoCreated && layer->count == 1 && layer->first == own) {
        Layer_SetDepth(room, layer, depth, true);
        return;
    }
    if (stored != nullptr) {
        Layer_MoveStoredElement(room, instance, LayerForDepth(room, depth));
        return;
    }
    // Detaching comes first because attaching returns at once for an instance that is still on a
    // layer. Clearing i_layerid then makes the attach choose by depth instead of going back to the
    // old layer.
    Layer_DetachInstance(room, instance);
    instance->i_layerid = -1;
    Layer_AttachInstance(room, instance);
}

namespace {
void RemoveInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId, CInstance* instance) {
    auto* element = static_cast<CLayerInstanceElement*>(room->instanceElements.Find(instanceId));
    if (element == nullptr || element->layer == nullptr) return;
    // The caller named a layer the element is not on. The mismatch is reported and both lists and
    // maps are left as they were.
    if (element->layer != layer) {
        OutputConsole->Output(kIntegrityLost, static_cast<int>(instanceId), static_cast<int>(layer->id));
        return;
    }
    room->elementIds.Remove(element->id);
    room->instanceElements.Remove(instanceId);
    Layer_Unlink(element);
    // The removal by id passes no instance; the bound one, if there is one, is used so that its
    // marks are cleared too.
    if (instance == nullptr) instance = element->instance;
    if (instance != nullptr) {
        instance->i_onlayer = false;
        instance->i_layerid = -1;
    }
    ForgetFound(room, element);
    Layer_FreeElement(element);
    // Last, as it gives the layer back to its pool. The instance itself is not destroyed by this
    // path, unlike Layer_RemoveElement with destroyInstance.
    if (layer->autoCreated && layer->count == 0) Layer_Destroy(room, layer->id);
}
}  // namespace

void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->i_onlayer) return;
    RemoveInstanceElement(room, layer, instance->i_id, instance);
}

// Works without a live instance, so it can also remove an element that the room keeps for an
// instance not bound at the moment.
void Layer_RemoveInstanceElementById(CRoom* room, CLayer* layer, int32_t instanceId) {
    if (room == nullptr || layer == nullptr) return;
    RemoveInstanceElement(room, layer, instanceId, nullptr);
}
