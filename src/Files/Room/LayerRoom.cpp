// The layer life cycle of rooms: layers read from the ROOM chunk, copied into the running room
// when it is entered, initialised at room start, released at room end, and scrolled and
// animated once per step.
#include <algorithm>
#include <cmath>
#include <string>

#include "Files/Context/FrameTimer.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Tilemap.h"
#include "Files/Runner/Package.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

namespace {

// A layer record: the common part, then the fields of its type.
enum : uint32_t {
    // Offsets count in bytes from the start of the record. Each type's own fields begin at 36,
    // directly after the common part, so the same offset means something different for each type
    // and kLayerType has to be read first.
    kLayerName = 0,
    kLayerId = 4,
    kLayerType = 8,
    kLayerDepth = 12,
    kLayerX = 16,
    kLayerY = 20,
    kLayerHSpeed = 24,
    kLayerVSpeed = 28,
    kLayerVisible = 32,
    kLayerCommonBytes = 36,

    kBackVisible = 36,
    kBackForeground = 40,
    kBackSprite = 44,
    kBackHTiled = 48,
    kBackVTiled = 52,
    kBackStretch = 56,
    kBackColour = 60,
    kBackFrame = 64,
    kBackSpeed = 68,
    kBackSpeedType = 72,
    kBackBytes = 76,

    // The ids follow the count inline, 4 bytes each, so the record's length depends on the count.
    // kInstancesIds is also the size of its fixed part.
    kInstancesCount = 36,
    kInstancesIds = 40,

    // Both fields hold offsets of separate {count, offsets} lists elsewhere in the package, unlike
    // the inline arrays of instance and tile layers.
    kAssetsTiles = 36,
    kAssetsSprites = 40,
    kAssetsBytes = 44,

    kTilesTileSet = 36,
    kTilesWidth = 40,
    kTilesHeight = 44,
    kTilesCells = 48,
};

// A type outside these four is not an error: the layer is still created from its common part and
// simply gets no elements.
enum : int32_t { kTypeBackground = 1, kTypeInstances = 2, kTypeAssets = 3, kTypeTiles = 4 };

// The 48-byte tile record (also what legacy tile lists hold) and the 44-byte sprite record.
enum : uint32_t {
    // Bytes 28 to 35 of a tile record are not read here, which is why the offsets jump from
    // kTileHeight to kTileXScale.
    kTileX = 0,
    kTileY = 4,
    kTileSprite = 8,
    kTileLeft = 12,
    kTileTop = 16,
    kTileWidth = 20,
    kTileHeight = 24,
    kTileXScale = 36,
    kTileYScale = 40,
    kTileColour = 44,
    kTileBytes = 48,

    kSpriteName = 0,
    kSpriteIndex = 4,
    kSpriteX = 8,
    kSpriteY = 12,
    kSpriteXScale = 16,
    kSpriteYScale = 20,
    kSpriteColour = 24,
    kSpriteSpeed = 28,
    kSpriteSpeedType = 32,
    kSpriteFrame = 36,
    kSpriteAngle = 40,
    kSpriteBytes = 44,
};

// A packed colour keeps its blend in the low 24 bits and its alpha in the top 8. For 0x80FF0000
// this gives 0xFF0000, and Alpha gives 128 / 255, about 0.5.
int32_t Blend(uint32_t colour) { return static_cast<int32_t>(colour & 0xFFFFFF); }
float Alpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// Reads the layer list with every record checked to lie inside the package first.
class LayerReader {
public:
    LayerReader(CRoom* room, const char** why) : m_room(room), m_why(why), m_package(g_Package.data, g_Package.size) {}

    // The list is a count followed by that many record offsets. Reading stops at the first bad
    // record, and the layers read before it stay in the room.
    bool ReadList(uint32_t listOffset) {
        const uint32_t count = m_package.U32(listOffset);
        // The products are taken in 64 bits because a damaged count could wrap in 32: 0x40000000 *
        // 4 would come out as 0 and pass the check.
        if (!m_package.ok || !m_package.Has(uint64_t(listOffset) + 4, uint64_t(count) * 4))
            return Fail("its layer list lies outside the package");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = m_package.U32(uint64_t(listOffset) + 4 + 4ULL * i);
            // A zero offset is an empty slot and is skipped without failing the list.
            if (at != 0 && !ReadLayer(at)) return false;
        }
        return true;
    }

private:
    // The result is false in every case, so a caller can report the reason and leave in one
    // statement.
    bool Fail(const char* why) {
        *m_why = why;
        return false;
    }

    // A text inside the package (offset 0: none); false when it or its terminator lies outside.
    bool Text(uint32_t offset, const char** out) {
        *out = nullptr;
        // No text counts as success and leaves *out null, so callers must accept a null name.
        if (offset == 0) return true;
        // The copied string is thrown away; the call is made for its check alone. What callers get
        // is a pointer into the package bytes, valid only as long as that data stays in memory.
        std::string unused;
        if (!Package_ReadString(m_package.data, m_package.size, offset, unused)) return false;
        *out = reinterpret_cast<const char*>(m_package.data + offset);
        return true;
    }

    // The cast is unchecked, so T has to be the element class that belongs to kind. The result can
    // be null; callers pass that on to Attach, which turns it into the failure message.
    template <class T>
    T* New(int32_t kind) {
        return static_cast<T*>(Layer_AllocElement(kind));
    }

    bool ReadLayer(uint64_t at) {
        if (!m_package.Has(at, kLayerCommonBytes)) return Fail("a layer record lies outside the package");
        const char* name = nullptr;
        if (!Text(m_package.U32(at + kLayerName), &name)) return Fail("a layer name lies outside the package");
        const int32_t type = m_package.S32(at + kLayerType);
        // All size checks on the type's fixed fields and inline arrays happen before a layer is
        // allocated. Background, Instances and Tiles read their fields without checking again, so
        // they depend on this call having passed.
        if (!Fits(at, type)) return false;
        CLayer* layer = Layer_AllocLayer();
        if (layer == nullptr) return Fail("out of memory for its layers");
        layer->id = m_package.S32(at + kLayerId);
        layer->depth = m_package.S32(at + kLayerDepth);
        layer->x = m_package.F32(at + kLayerX);
        layer->y = m_package.F32(at + kLayerY);
        layer->hspeed = m_package.F32(at + kLayerHSpeed);
        layer->vspeed = m_package.F32(at + kLayerVSpeed);
        layer->visible = m_package.U32(at + kLayerVisible) != 0;
        // The name still points into the package, so the layer is told it does not own it and must
        // not free it.
        Layer_SetName(layer, name, false);
        // Inserted first, so that a failure below leaves it to the room's clearing.
        Layer_InsertSorted(m_room, layer);
        Layer_NoteLoadedId(layer->id);
        // The element readers run last because they attach to a layer that must already be in the
        // room, and because Background and Tiles take their element's name from it.
        switch (type) {
            case kTypeBackground: return Background(at, layer);
            case kTypeInstances: return Instances(at, layer);
            case kTypeAssets: return Assets(at, layer);
            case kTypeTiles: return Tiles(at, layer);
            default: return true;
        }
    }

    // The type's fields, and for instance and tile layers their arrays, lie inside the package.
    bool Fits(uint64_t at, int32_t type) {
        switch (type) {
            case kTypeBackground:
                if (!m_package.Has(at, kBackBytes)) return Fail("a background layer lies outside the package");
                return true;
            case kTypeInstances: {
                // The first 40 bytes must be present before the count at 36 can be read. The ids
                // are then checked with that count: 3 ids need 12 more bytes.
                if (!m_package.Has(at, kInstancesIds)) return Fail("an instance layer lies outside the package");
                const uint32_t count = m_package.U32(at + kInstancesCount);
                if (!m_package.Has(at + kInstancesIds, uint64_t(count) * 4))
                    return Fail("an instance layer's ids lie outside the package");
                return true;
            }
            case kTypeAssets:
                if (!m_package.Has(at, kAssetsBytes)) return Fail("an asset layer lies outside the package");
                return true;
            case kTypeTiles: {
                if (!m_package.Has(at, kTilesCells)) return Fail("a tile layer lies outside the package");
                const int32_t width = m_package.S32(at + kTilesWidth);
                const int32_t height = m_package.S32(at + kTilesHeight);
                // Negative sizes are refused before the conversion to unsigned below, where -1
                // would turn into an enormous width.
                if (width < 0 || height < 0) return Fail("a tile layer has a negative size");
                // A map of 20 by 15 cells needs 300 * 4 = 1200 bytes. Even two sizes at the
                // int32_t maximum, multiplied by 4, still fit in 64 bits, so the product cannot
                // wrap.
                if (!m_package.Has(at + kTilesCells, uint64_t(width) * uint64_t(height) * 4))
                    return Fail("a tile layer's cells lie outside the package");
                return true;
            }
            default: return true;
        }
    }

    // Every element made by this reader passes through here, null ones included, so running out of
    // memory is reported in one place.
    bool Attach(CLayer* layer, CLayerElement* element) {
        if (element == nullptr) return Fail("out of memory for its layer elements");
        Layer_AttachElement(m_room, layer, element, false);
        return true;
    }

    bool Background(uint64_t at, CLayer* layer) {
        auto* element = New<CLayerBackgroundElement>(kLayerElementBackground);
        if (element == nullptr) return Attach(layer, nullptr);
        // The drawing state lives in a record of its own that the element points to, so copying a
        // background must duplicate the record as well as the element.
        auto* record = new LayerBackgroundRecord();
        record->visible = m_package.U32(at + kBackVisible) != 0;
        record->foreground = m_package.U32(at + kBackForeground) != 0;
        record->sprite = m_package.S32(at + kBackSprite);
        record->htiled = m_package.U32(at + kBackHTiled) != 0;
        record->vtiled = m_package.U32(at + kBackVTiled) != 0;
        record->stretch = m_package.U32(at + kBackStretch) != 0;
        const uint32_t colour = m_package.U32(at + kBackColour);
        record->blend = Blend(colour);
        record->alpha = Alpha(colour);
        record->frame = m_package.F32(at + kBackFrame);
        record->speed = m_package.F32(at + kBackSpeed);
        record->speedType = m_package.S32(at + kBackSpeedType);
        element->background = record;
        // The element shares the layer's name pointer; no second string is made.
        element->name = layer->name;
        return Attach(layer, element);
    }

    // Only the ids are stored at this point. The elements stay without an instance until
    // Layer_BindInstanceElement finds one for the id.
    bool Instances(uint64_t at, CLayer* layer) {
        const uint32_t count = m_package.U32(at + kInstancesCount);
        for (uint32_t i = 0; i < count; ++i) {
            auto* element = New<CLayerInstanceElement>(kLayerElementInstance);
            if (element != nullptr) element->instanceId = m_package.S32(at + kInstancesIds + 4ULL * i);
            if (!Attach(layer, element)) return false;
        }
        return true;
    }

    // {count, offsets} at an offset (0: none), each record inside the package.
    bool RecordList(uint32_t listOffset, uint32_t recordBytes, std::vector<uint32_t>& out) {
        // The result can be shorter than the stored count because zero offsets are dropped. On
        // failure it may hold the offsets accepted so far, so it should be used only after a true
        // result.
        out.clear();
        if (listOffset == 0) return true;
        const uint32_t count = m_package.U32(listOffset);
        if (!m_package.ok || !m_package.Has(uint64_t(listOffset) + 4, uint64_t(count) * 4)) return false;
        // Reserving comes after the bounds check, which limits count to what the package can
        // really hold; a damaged count cannot ask for a huge allocation.
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = m_package.U32(uint64_t(listOffset) + 4 + 4ULL * i);
            if (at == 0) continue;
            if (!m_package.Has(at, recordBytes)) return false;
            out.push_back(at);
        }
        return true;
    }

    bool Assets(uint64_t at, CLayer* layer) {
        // Both lists are validated before the first element is made, so a bad list leaves the
        // layer empty. A bad sprite name is found later, when tiles and earlier sprites are
        // already attached.
        std::vector<uint32_t> tiles, sprites;
        if (!RecordList(m_package.U32(at + kAssetsTiles), kTileBytes, tiles))
            return Fail("an asset layer's tile list lies outside the package");
        if (!RecordList(m_package.U32(at + kAssetsSprites), kSpriteBytes, sprites))
            return Fail("an asset layer's sprite list lies outside the package");
        for (const uint64_t t : tiles) {
            auto* element = New<CLayerTileElement>(kLayerElementTile);
            if (element != nullptr) {
                // Positions are stored as whole numbers and converted to float, while the scales
                // are stored as floats already.
                element->x = static_cast<float>(m_package.S32(t + kTileX));
                element->y = static_cast<float>(m_package.S32(t + kTileY));
                element->sprite = m_package.S32(t + kTileSprite);
                element->left = m_package.S32(t + kTileLeft);
                element->top = m_package.S32(t + kTileTop);
                element->width = m_package.S32(t + kTileWidth);
                element->height = m_package.S32(t + kTileHeight);
                element->xscale = m_package.F32(t + kTileXScale);
                element->yscale = m_package.F32(t + kTileYScale);
                const uint32_t colour = m_package.U32(t + kTileColour);
                element->blend = Blend(colour);
                element->alpha = Alpha(colour);
                element->visible = true;
            }
            if (!Attach(layer, element)) return false;
        }
        for (const uint64_t s : sprites) {
            const char* name = nullptr;
            if (!Text(m_package.U32(s + kSpriteName), &name)) return Fail("a sprite name lies outside the package");
            auto* element = New<CLayerSpriteElement>(kLayerElementSprite);
            // A failed allocation is not handled here: the fields are skipped and the null goes to
            // Attach below, which fails the load.
            if (element != nullptr) {
                element->name = name;
                element->sprite = m_package.S32(s + kSpriteIndex);
                element->x = static_cast<float>(m_package.S32(s + kSpriteX));
                element->y = static_cast<float>(m_package.S32(s + kSpriteY));
                element->xscale = m_package.F32(s + kSpriteXScale);
                element->yscale = m_package.F32(s + kSpriteYScale);
                const uint32_t colour = m_package.U32(s + kSpriteColour);
                element->blend = Blend(colour);
                element->alpha = Alpha(colour);
                element->speed = m_package.F32(s + kSpriteSpeed);
                element->speedType = m_package.S32(s + kSpriteSpeedType);
                element->frame = m_package.F32(s + kSpriteFrame);
                element->angle = m_package.F32(s + kSpriteAngle);
            }
            if (!Attach(layer, element)) return false;
        }
        return true;
    }

    bool Tiles(uint64_t at, CLayer* layer) {
        auto* element = New<CLayerTilemapElement>(kLayerElementTilemap);
        if (element == nullptr) return Attach(layer, nullptr);
        element->tileSet = m_package.S32(at + kTilesTileSet);
        element->width = m_package.S32(at + kTilesWidth);
        element->height = m_package.S32(at + kTilesHeight);
        element->name = layer->name;
        // The size fields must be set before this line, since the cell count is worked out from
        // the element. Fits has already checked that the cells at this address lie inside the
        // package.
        if (Tilemap_CellCount(element) > 0) Tilemap_UsePackageCells(element, m_package.data + at + kTilesCells);
        return Attach(layer, element);
    }

    CRoom* m_room;
    const char** m_why;
    ChunkReader m_package;
};

// --- Copies -------------------------------------------------------------------------------------

template <class T>
CLayerElement* CopyPlain(const CLayerElement* from) {
    // The whole object is assigned, so the copy also receives the source's id, list links, flags
    // and pointers to owned data. CopyElement then has to replace or reset whatever must not be
    // shared.
    auto* copy = static_cast<T*>(Layer_AllocElement(from->kind));
    if (copy != nullptr) *copy = *static_cast<const T*>(from);
    return copy;
}

// A copy of an element with everything it owns copied too; null for an element that is not
// copied or when memory runs out.
CLayerElement* CopyElement(const CLayerElement* from) {
    CLayerElement* copy = nullptr;
    switch (from->kind) {
        case kLayerElementBackground: {
            const auto* source = static_cast<const CLayerBackgroundElement*>(from);
            // A background without its record has nothing to show and is left out of the copy.
            if (source->background == nullptr) return nullptr;
            // Until the next statement the copy points at the source's record. It gets a
            // duplicate, otherwise stepping the animation in one room would move the frame in the
            // other.
            copy = CopyPlain<CLayerBackgroundElement>(from);
            if (copy != nullptr)
                static_cast<CLayerBackgroundElement*>(copy)->background = new LayerBackgroundRecord(*source->background);
            break;
        }
        case kLayerElementInstance: {
            // Only the id, name and instanceId are carried over. The source's instance pointer is
            // deliberately not taken, so the copy is bound afresh at room start. It returns
            // directly because a new element needs none of the resets below.
            auto* element = static_cast<CLayerInstanceElement*>(Layer_AllocElement(kLayerElementInstance));
            if (element == nullptr) return nullptr;
            element->id = from->id;
            element->name = from->name;
            element->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
            return element;
        }
        case kLayerElementOldTilemap: {
            const auto* source = static_cast<const CLayerOldTilemapElement*>(from);
            // Tiles can exist as definitions, as built blocks or as both; with neither there is
            // nothing to copy.
            if (source->tileList == nullptr && source->firstBlock == nullptr) return nullptr;
            auto* element = static_cast<CLayerOldTilemapElement*>(CopyPlain<CLayerOldTilemapElement>(from));
            if (element == nullptr) return nullptr;
            element->tileList = source->tileList != nullptr ? new std::vector<RoomTileDefinition>(*source->tileList) : nullptr;
            // The plain copy brought over the source's block chain. It is cleared before the new
            // chain is built, or both elements would point at, and later free, the same blocks.
            element->firstBlock = element->lastBlock = nullptr;
            element->blockCount = 0;
            for (const LegacyTileBlock* block = source->firstBlock; block != nullptr; block = block->next) {
                LegacyTileBlock* mine = Layer_AllocLegacyBlock();
                // When memory runs out the chain ends early but stays well formed, with blockCount
                // matching the blocks really linked.
                if (mine == nullptr) break;
                *mine = *block;
                // Copying the block's contents also copied the source's links, so both are set
                // again for the new chain.
                mine->next = nullptr;
                mine->prev = element->lastBlock;
                if (element->lastBlock != nullptr) element->lastBlock->next = mine;
                else element->firstBlock = mine;
                element->lastBlock = mine;
                ++element->blockCount;
            }
            // Blocks that came over count as built, so room start leaves them alone. With none,
            // the element stays uninitialised and Layer_StartRoom hands it to Layer_InitElement.
            element->initialised = element->firstBlock != nullptr;
            copy = element;
            break;
        }
        case kLayerElementSprite: copy = CopyPlain<CLayerSpriteElement>(from); break;
        case kLayerElementTilemap: {
            const auto* source = static_cast<const CLayerTilemapElement*>(from);
            auto* element = static_cast<CLayerTilemapElement*>(CopyPlain<CLayerTilemapElement>(from));
            if (element == nullptr) return nullptr;
            // The cell pointer and ownership flag are dropped first so that the copy never treats
            // the source's cells as its own; the cells are then duplicated. The mask goes back to
            // the default instead of following the source.
            element->cells = nullptr;
            element->cellsOwned = false;
            element->mask = kTilemapDefaultMask;
            if (source->cells != nullptr) Tilemap_CopyCells(element, source->cells, Tilemap_CellCount(source));
            copy = element;
            break;
        }
        case kLayerElementParticleSystem: copy = CopyPlain<CLayerParticleElement>(from); break;
        case kLayerElementTile: copy = CopyPlain<CLayerTileElement>(from); break;
        default: return nullptr;
    }
    if (copy == nullptr) return nullptr;
    // The links copied from the source still lead into the source's layer. They are cleared before
    // the caller links the copy into its new one.
    copy->layer = nullptr;
    copy->next = copy->prev = nullptr;
    if (copy->kind != kLayerElementOldTilemap) copy->initialised = false;
    return copy;
}

// The frame of a background or sprite element after one step, wrapped once into 0 .. count.
float StepFrame(float frame, float speed, int32_t speedType, int32_t sprite, double fps) {
    // Speed is either frames per step or frames per second. In the second case a speed of 15 at 60
    // fps adds 0.25 a step, and an fps of 0 leaves the frame unchanged instead of dividing by it.
    if (speedType == kSpeedFramesPerStep) frame += speed;
    else if (fps > 0.0) frame += static_cast<float>(speed / fps);
    const CSprite* data = Sprite_Get(sprite);
    // A missing sprite counts 0 frames, so wrapping at the upper end subtracts nothing. A skeleton
    // sprite counts as one frame.
    const int32_t count = data == nullptr ? 0 : data->kind == kSpriteKindSkeleton ? 1 : data->frameCount;
    const auto frames = static_cast<float>(count);
    // At most one lap is added or removed: with 8 frames, 8.5 becomes 0.5 and -0.5 becomes 7.5.
    if (frame >= frames) frame -= frames;
    else if (frame < 0.0f) frame += frames;
    return frame;
}

// Gives callers a list that stays walkable while the layer's own links change. It holds plain
// pointers and owns nothing, so it does not keep an element alive.
std::vector<CLayerElement*> ElementsOf(const CLayer* layer) {
    std::vector<CLayerElement*> elements;
    elements.reserve(static_cast<size_t>(layer->count));
    for (CLayerElement* element = layer->first; element != nullptr; element = element->next) elements.push_back(element);
    return elements;
}

}  // namespace

// No room or no list counts as success and leaves *why untouched. On false, the layers inserted so
// far remain in the room.
bool Layer_LoadRoomLayers(CRoom* room, uint32_t listOffset, const char** why) {
    if (room == nullptr || listOffset == 0) return true;
    // The pools have to exist before the reader allocates its first layer or element.
    Layer_InitPools();
    return LayerReader(room, why).ReadList(listOffset);
}

// The target loses all its present layers first. Copying a room onto itself is refused because
// that clearing would destroy the source.
void Layer_CopyRoomLayers(CRoom* target, const CRoom* source) {
    if (target == nullptr || source == nullptr || target == source) return;
    Layer_ClearRoom(target);
    target->layerIds.Free(source->layerIds.Capacity());
    target->elementIds.Free(source->elementIds.Capacity());
    target->instanceElements.Free(source->instanceElements.Capacity());
    // Layers are appended at the end, which keeps the source's order without sorting again.
    for (const CLayer* from = source->layerFirst; from != nullptr; from = from->next) {
        CLayer* layer = Layer_AllocLayer();
        // Out of memory ends the copy early. A layer is linked into the target only after it is
        // filled, so the target holds just complete layers from before this point.
        if (layer == nullptr) return;
        layer->id = from->id;
        layer->depth = from->depth;
        layer->x = from->x;
        layer->y = from->y;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->beginScript = from->beginScript;
        layer->endScript = from->endScript;
        layer->shader = from->shader;
        Layer_SetName(layer, from->name, from->nameOwned);
        for (const CLayerElement* element = from->first; element != nullptr; element = element->next) {
            CLayerElement* copy = CopyElement(element);
            // An element that yields no copy is skipped and the rest of the layer is still copied.
            if (copy == nullptr) continue;
            Layer_LinkFront(layer, copy);
            // Copies keep the ids of their sources, so an id valid in the source room finds the
            // matching element here. Instance elements are also indexed by the instance they stand
            // for.
            target->elementIds.Insert(copy->id, copy);
            if (copy->kind == kLayerElementInstance)
                target->instanceElements.Insert(static_cast<CLayerInstanceElement*>(copy)->instanceId, copy);
        }
        layer->prev = target->layerLast;
        if (target->layerLast != nullptr) target->layerLast->next = layer;
        else target->layerFirst = layer;
        target->layerLast = layer;
        ++target->layerCount;
        target->layerIds.Insert(layer->id, layer);
    }
}

// Elements are initialised first, then the instances are attached, and the sorting comes last
// because it looks at the instances bound by the earlier steps.
void Layer_StartRoom(CRoom* room) {
    if (room == nullptr || !Room_HasLayers()) return;
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next)
        // Binding may take another element off its layer: the walk goes over a list made first.
        for (CLayerElement* element : ElementsOf(layer))
            if (!element->initialised && element->layer == layer) Layer_InitElement(room, element);
    // Marked instances are passed over in the active list; the deactivated list below is attached
    // without that test.
    for (CInstance* instance = room->active.first; instance != nullptr; instance = instance->i_depthnext)
        if (!instance->i_marked) Layer_AttachInstance(room, instance);
    for (CInstance* instance = room->deactivated.first; instance != nullptr; instance = instance->i_depthnext)
        Layer_AttachInstance(room, instance);
    // Created once per room run. Layer_EndRoom and Layer_ClearRoom delete it and reset the
    // pointer, so the next start makes a new one.
    if (room->layerScriptInstance == nullptr) room->layerScriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
    Layer_SortDeactivated(room);
}

// Layers and elements stay in the room; what goes is the state built at room start.
// Layer_ClearRoom is the one that removes the layers themselves.
void Layer_EndRoom(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next) {
        for (CLayerElement* element = layer->first; element != nullptr; element = element->next) {
            if (element->kind == kLayerElementInstance) {
                auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
                // The instance is told as well as the element, so neither side keeps a link to the
                // other. An i_layerid of -1 means no layer, as in Layer_BindInstanceElement.
                if (CInstance* instance = instanceElement->instance) {
                    instance->i_onlayer = false;
                    instance->i_layerid = -1;
                }
                instanceElement->instance = nullptr;
            } else if (element->kind == kLayerElementOldTilemap) {
                // Only the built blocks are freed. The tile definitions stay, so
                // Layer_BuildLegacyTiles can make the blocks again.
                Layer_FreeLegacyBlocks(static_cast<CLayerOldTilemapElement*>(element));
            }
            // Clearing the flag makes the next Layer_StartRoom initialise the element again.
            element->initialised = false;
        }
    }
    delete room->layerScriptInstance;
    room->layerScriptInstance = nullptr;
}

void Layer_ClearRoom(CRoom* room) {
    if (room == nullptr) return;
    // Each layer is emptied before it is freed, and the list head moves on first, because
    // layer->next cannot be read once the layer is gone.
    while (CLayer* layer = room->layerFirst) {
        while (layer->first != nullptr) Layer_RemoveElement(room, layer, layer->first, false);
        room->layerFirst = layer->next;
        Layer_FreeLayer(layer);
    }
    room->layerLast = nullptr;
    room->layerCount = 0;
    // This cached lookup would otherwise point at an element that has just been removed.
    room->lastFoundElement = nullptr;
    room->layerIds.Free(room->layerIds.Capacity());
    room->elementIds.Free(room->elementIds.Capacity());
    room->instanceElements.Free(room->instanceElements.Capacity());
    delete room->layerScriptInstance;
    room->layerScriptInstance = nullptr;
}

// Links both ways: the element gets the instance pointer, the instance gets the layer's id and the
// on-layer flag. If the instance does not exist, the element stays uninitialised and a later room
// start can try again.
void Layer_BindInstanceElement(CRoom* room, CLayerInstanceElement* element) {
    if (room == nullptr || element == nullptr) return;
    CInstance* instance = Instance_FindById(element->instanceId);
    if (instance == nullptr) return;
    auto* other = static_cast<CLayerInstanceElement*>(room->instanceElements.Find(element->instanceId));
    if (other != nullptr && other != element && instance->i_onlayer) {
        // The instance sits on a layer through another element: that one goes.
        Layer_Unlink(other);
        // The old element leaves the id index and the lookup cache before it is freed, so neither
        // can return it afterwards. Its entry in instanceElements has the same key as the insert
        // below.
        room->elementIds.Remove(other->id);
        if (room->lastFoundElement == other) room->lastFoundElement = nullptr;
        Layer_FreeElement(other);
    }
    room->instanceElements.Insert(element->instanceId, element);
    element->instance = instance;
    // An element not attached to any layer still binds, with -1 as the layer id.
    instance->i_layerid = element->layer != nullptr ? element->layer->id : -1;
    instance->i_onlayer = true;
    element->initialised = true;
}

// Can be called repeatedly: the old blocks are released and the count is reset before building, so
// tiles are not doubled.
void Layer_BuildLegacyTiles(CLayerOldTilemapElement* element) {
    if (element == nullptr) return;
    Layer_FreeLegacyBlocks(element);
    element->convertedCount = 0;
    if (element->tileList != nullptr) {
        for (const RoomTileDefinition& d : *element->tileList) {
            LegacyTileBlock* block = element->lastBlock;
            // A new block is started only when there is none or the last is full, so every block
            // except the last holds kLegacyTilesPerBlock tiles.
            if (block == nullptr || block->used == kLegacyTilesPerBlock) {
                block = Layer_AllocLegacyBlock();
                // Stops with the tiles converted so far; convertedCount then stays below the size
                // of the definition list.
                if (block == nullptr) break;
                block->prev = element->lastBlock;
                if (element->lastBlock != nullptr) element->lastBlock->next = block;
                else element->firstBlock = block;
                element->lastBlock = block;
                ++element->blockCount;
            }
            // used is both the next free slot and the number of tiles in the block, so it is
            // raised as the tile is stored.
            block->tiles[block->used++] = Room_TileFromDefinition(d);
            ++element->convertedCount;
        }
    }
    // Set even without definitions, so an empty element is not built again at each start.
    element->initialised = true;
}

// Moves elements of deactivated instances to the end of each layer and keeps the order within both
// groups: A, b, C, d with b and d deactivated becomes A, C, b, d. Layer_StepRoom relies on this
// order.
void Layer_SortDeactivated(CRoom* room) {
    if (room == nullptr) return;
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next) {
        const std::vector<CLayerElement*> elements = ElementsOf(layer);
        std::vector<CLayerElement*> ordered;
        ordered.reserve(elements.size());
        const auto deactivated = [](const CLayerElement* e) {
            if (e->kind != kLayerElementInstance) return false;
            const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
            // Elements of other kinds and instance elements not yet bound stay in the front group.
            return instance != nullptr && instance->i_deactivated;
        };
        for (CLayerElement* e : elements)
            if (!deactivated(e)) ordered.push_back(e);
        for (CLayerElement* e : elements)
            if (deactivated(e)) ordered.push_back(e);
        // The chain is rebuilt from empty with the same elements, so the layer's count and the id
        // indexes need no update.
        layer->first = layer->last = nullptr;
        for (CLayerElement* e : ordered) {
            e->next = nullptr;
            e->prev = layer->last;
            if (layer->last != nullptr) layer->last->next = e;
            else layer->first = e;
            layer->last = e;
        }
    }
}

void Layer_StepRoom(CRoom* room) {
    if (room == nullptr || !Room_HasLayers()) return;
    // Read once, so every animation in this step uses the same rate.
    const double fps = g_GameFrameTimer.GetFPS();
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next) {
        // Layer speeds are distances per step and are not scaled by fps. Hidden layers move as
        // well, since visible is not tested.
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* element = layer->first; element != nullptr; element = element->next) {
            switch (element->kind) {
                case kLayerElementBackground: {
                    LayerBackgroundRecord* b = static_cast<CLayerBackgroundElement*>(element)->background;
                    if (b != nullptr) b->frame = StepFrame(b->frame, b->speed, b->speedType, b->sprite, fps);
                    continue;
                }
                case kLayerElementSprite: {
                    auto* s = static_cast<CLayerSpriteElement*>(element);
                    s->frame = StepFrame(s->frame, s->speed, s->speedType, s->sprite, fps);
                    continue;
                }
                case kLayerElementTilemap: Tilemap_Animate(static_cast<CLayerTilemapElement*>(element), fps); continue;
                case kLayerElementInstance: {
                    const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
                    // This break leaves the switch and reaches the one after it, which ends the
                    // walk over this layer. Layer_SortDeactivated put the deactivated instances
                    // last, so no background, sprite or tilemap is expected behind the first of
                    // them.
                    if (instance != nullptr && instance->i_deactivated) break;
                    continue;
                }
                default: continue;
            }
            // Reached only from the deactivated instance case; the other cases use continue to go
            // on to the next element.
            break;
        }
    }
}
