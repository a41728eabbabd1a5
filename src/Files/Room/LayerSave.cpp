#include "Files/Room/LayerSave.h"

#include <algorithm>
#include <array>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferCursor.h"
#include "Files/Room/Tilemap.h"

namespace {

// Bytes each saved record takes before anything variable: the layer's fields and its four counts,
// and one background, tilemap (without its cells), sprite and tile element.
constexpr int64_t kLayerBytes = 15 * 4;
constexpr int64_t kBackgroundBytes = 13 * 4;
constexpr int64_t kTilemapBytes = 7 * 4;
constexpr int64_t kSpriteBytes = 10 * 4;
constexpr int64_t kTileBytes = 13 * 4;

void S32(IBuffer* b, int32_t v) { b->WriteNumber(buffer_s32, v); }
void U32(IBuffer* b, uint32_t v) { b->WriteNumber(buffer_u32, v); }
void F32(IBuffer* b, float v) { b->WriteNumber(buffer_f32, v); }

template <class T, class Fn>
void Each(const CLayer* layer, int32_t kind, Fn fn) {
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kind) fn(*static_cast<T*>(e));
}

template <class T>
int32_t Count(const CLayer* layer, int32_t kind) {
    int32_t n = 0;
    Each<T>(layer, kind, [&](const T&) { ++n; });
    return n;
}

bool ParseLayer(BufferCursor& c, SavedLayer& l) {
    l.id = c.S32();
    l.depth = c.S32();
    l.x = c.F32();
    l.y = c.F32();
    l.hspeed = c.F32();
    l.vspeed = c.F32();
    l.visible = c.Flag();
    l.autoCreated = c.Flag();
    l.beginScript = c.S32();
    l.endScript = c.S32();
    l.shader = c.S32();
    int32_t n = c.Count(kBackgroundBytes);
    if (!c.ok) return false;
    l.backgrounds.resize(static_cast<size_t>(n));
    for (LayerBackgroundRecord& b : l.backgrounds) {
        b.visible = c.Flag();
        b.foreground = c.Flag();
        b.sprite = c.S32();
        b.htiled = c.Flag();
        b.vtiled = c.Flag();
        b.xscale = c.F32();
        b.yscale = c.F32();
        b.stretch = c.Flag();
        b.blend = c.S32();
        b.alpha = c.F32();
        b.frame = c.F32();
        b.speed = c.F32();
        b.speedType = c.S32();
    }
    n = c.Count(kTilemapBytes);
    if (!c.ok) return false;
    l.tilemaps.resize(static_cast<size_t>(n));
    for (SavedTilemap& t : l.tilemaps) {
        t.tileSet = c.S32();
        t.x = c.F32();
        t.y = c.F32();
        t.width = c.S32();
        t.height = c.S32();
        t.frame = c.F32();
        if (!c.ok || t.width < 0 || t.height < 0) return false;
        // Each cell takes 4 bytes and the mask 4 more: a size beyond what is left is damage, and is
        // compared without multiplying a count that can reach 2^62.
        const int64_t cells = int64_t{t.width} * t.height;
        const int64_t left = c.Left();
        if (left < 4 || cells > (left - 4) / 4) return false;
        t.cells.resize(static_cast<size_t>(cells));
        for (uint32_t& cell : t.cells) cell = c.U32();
        t.mask = c.U32();
    }
    n = c.Count(kSpriteBytes);
    if (!c.ok) return false;
    l.sprites.resize(static_cast<size_t>(n));
    for (CLayerSpriteElement& s : l.sprites) {
        s.sprite = c.S32();
        s.speed = c.F32();
        s.speedType = c.S32();
        s.xscale = c.F32();
        s.yscale = c.F32();
        s.angle = c.F32();
        s.blend = c.S32();
        s.alpha = c.F32();
        s.x = c.F32();
        s.y = c.F32();
    }
    n = c.Count(kTileBytes);
    if (!c.ok) return false;
    l.tiles.resize(static_cast<size_t>(n));
    for (CLayerTileElement& t : l.tiles) {
        t.visible = c.Flag();
        t.sprite = c.S32();
        t.x = c.F32();
        t.y = c.F32();
        t.width = c.S32();
        t.height = c.S32();
        t.xscale = c.F32();
        t.yscale = c.F32();
        t.spare = c.F32();
        t.blend = c.S32();
        t.alpha = c.F32();
        t.left = c.S32();
        t.top = c.S32();
    }
    return c.ok;
}

// The name the layer's first element of that kind carries, or null.
const char* NameOfKind(const CLayer* layer, int32_t kind) {
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->kind == kind && e->name != nullptr) return e->name;
    return nullptr;
}

// The kinds the layer block saves, which are the ones given back; an instance element is given
// back from its identity alone.
bool Restorable(int32_t kind) {
    return kind == kLayerElementBackground || kind == kLayerElementInstance || kind == kLayerElementSprite ||
           kind == kLayerElementTilemap || kind == kLayerElementTile;
}

// Bytes of a layer's identity before its name and elements, and of an element's.
constexpr int64_t kIdentityLayerBytes = 3 * 4;
constexpr int64_t kIdentityElementBytes = 2 * 4;

bool ParseIdentity(BufferCursor& c, SavedLayer& l) {
    l.hasName = c.Flag();
    if (l.hasName) l.name = c.String();
    const int32_t count = c.Count(kIdentityElementBytes);
    if (!c.ok) return false;
    l.elements.resize(static_cast<size_t>(count));
    for (SavedElementIdentity& e : l.elements) {
        e.kind = c.S32();
        e.id = c.S32();
        if (e.kind == kLayerElementInstance) e.instanceId = c.S32();
    }
    l.identified = c.ok;
    return c.ok;
}

}  // namespace

void Layer_WriteRoomIdentities(CRoom* room, IBuffer* b) {
    S32(b, room != nullptr ? room->layerCount : 0);
    if (room == nullptr) return;
    for (const CLayer* l = room->layerFirst; l != nullptr; l = l->next) {
        S32(b, l->id);
        S32(b, l->name != nullptr);
        if (l->name != nullptr) b->WriteString(l->name);
        int32_t count = 0;
        for (const CLayerElement* e = l->first; e != nullptr; e = e->next) count += Restorable(e->kind);
        S32(b, count);
        for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
            if (!Restorable(e->kind)) continue;
            S32(b, e->kind);
            S32(b, e->id);
            if (e->kind == kLayerElementInstance) S32(b, static_cast<const CLayerInstanceElement*>(e)->instanceId);
        }
    }
}

bool Layer_ParseRoomIdentities(IBuffer* buffer, std::vector<SavedLayer>* layers) {
    if (buffer == nullptr || layers == nullptr) return false;
    BufferCursor c(buffer);
    const int32_t count = c.Count(kIdentityLayerBytes);
    if (!c.ok) return false;
    // Read whole first, so that a record cut short changes none of the layers.
    std::vector<SavedLayer> identities(static_cast<size_t>(count));
    for (SavedLayer& identity : identities) {
        identity.id = c.S32();
        if (!ParseIdentity(c, identity)) return false;
    }
    buffer->position = static_cast<int32_t>(c.Position());
    for (SavedLayer& identity : identities) {
        // Layer ids are one to a room: the first layer of the id not yet identified takes it.
        const auto same = std::find_if(layers->begin(), layers->end(), [&identity](const SavedLayer& l) {
            return l.id == identity.id && !l.identified;
        });
        if (same == layers->end()) continue;
        same->identified = true;
        same->hasName = identity.hasName;
        same->name = std::move(identity.name);
        same->elements = std::move(identity.elements);
    }
    return true;
}

void Layer_WriteRoomLayers(CRoom* room, IBuffer* b) {
    S32(b, room != nullptr ? room->layerCount : 0);
    if (room == nullptr) return;
    for (const CLayer* l = room->layerFirst; l != nullptr; l = l->next) {
        for (int32_t v : {l->id, l->depth}) S32(b, v);
        for (float v : {l->x, l->y, l->hspeed, l->vspeed}) F32(b, v);
        for (int32_t v : {int32_t{l->visible}, int32_t{l->autoCreated}, l->beginScript, l->endScript, l->shader})
            S32(b, v);
        S32(b, Count<CLayerBackgroundElement>(l, kLayerElementBackground));
        Each<CLayerBackgroundElement>(l, kLayerElementBackground, [&](const CLayerBackgroundElement& e) {
            const LayerBackgroundRecord none;
            const LayerBackgroundRecord& r = e.background != nullptr ? *e.background : none;
            for (int32_t v : {int32_t{r.visible}, int32_t{r.foreground}, r.sprite, int32_t{r.htiled}, int32_t{r.vtiled}})
                S32(b, v);
            F32(b, r.xscale);
            F32(b, r.yscale);
            S32(b, r.stretch);
            S32(b, r.blend);
            for (float v : {r.alpha, r.frame, r.speed}) F32(b, v);
            S32(b, r.speedType);
        });
        S32(b, Count<CLayerTilemapElement>(l, kLayerElementTilemap));
        Each<CLayerTilemapElement>(l, kLayerElementTilemap, [&](const CLayerTilemapElement& t) {
            S32(b, t.tileSet);
            F32(b, t.x);
            F32(b, t.y);
            // A tilemap with a width or height of 0 has no cells and keeps its size; any other
            // tilemap without cells (corrupted) is saved as 0 by 0.
            const bool cells = t.cells != nullptr || Tilemap_CellCount(&t) == 0;
            S32(b, cells ? t.width : 0);
            S32(b, cells ? t.height : 0);
            F32(b, t.frame);
            for (int64_t i = 0; t.cells != nullptr && i < Tilemap_CellCount(&t); ++i) U32(b, t.cells[i]);
            U32(b, t.mask);
        });
        S32(b, Count<CLayerSpriteElement>(l, kLayerElementSprite));
        Each<CLayerSpriteElement>(l, kLayerElementSprite, [&](const CLayerSpriteElement& s) {
            S32(b, s.sprite);
            F32(b, s.speed);
            S32(b, s.speedType);
            for (float v : {s.xscale, s.yscale, s.angle}) F32(b, v);
            U32(b, static_cast<uint32_t>(s.blend));
            for (float v : {s.alpha, s.x, s.y}) F32(b, v);
        });
        S32(b, Count<CLayerTileElement>(l, kLayerElementTile));
        Each<CLayerTileElement>(l, kLayerElementTile, [&](const CLayerTileElement& t) {
            S32(b, t.visible);
            S32(b, t.sprite);
            F32(b, t.x);
            F32(b, t.y);
            S32(b, t.width);
            S32(b, t.height);
            for (float v : {t.xscale, t.yscale, t.spare}) F32(b, v);
            U32(b, static_cast<uint32_t>(t.blend));
            F32(b, t.alpha);
            S32(b, t.left);
            S32(b, t.top);
        });
    }
}

bool Layer_ParseRoomLayers(IBuffer* buffer, std::vector<SavedLayer>* out) {
    if (buffer == nullptr || out == nullptr) return false;
    BufferCursor c(buffer);
    const int32_t count = c.Count(kLayerBytes);
    if (!c.ok) return false;
    std::vector<SavedLayer> layers(static_cast<size_t>(count));
    for (SavedLayer& l : layers)
        if (!ParseLayer(c, l)) return false;
    buffer->position = static_cast<int32_t>(c.Position());
    *out = std::move(layers);
    return true;
}

namespace {

// The elements made from a saved layer's groups, by kind, each group in its order.
using MadeElements = std::array<std::vector<CLayerElement*>, kLayerElementTile + 1>;

MadeElements MakeElements(const SavedLayer& saved) {
    MadeElements made;
    const auto keep = [&made](CLayerElement* element) {
        if (element != nullptr) made[static_cast<size_t>(element->kind)].push_back(element);
    };
    for (const LayerBackgroundRecord& record : saved.backgrounds) {
        auto* e = static_cast<CLayerBackgroundElement*>(Layer_AllocElement(kLayerElementBackground));
        if (e != nullptr) e->background = new LayerBackgroundRecord(record);
        keep(e);
    }
    for (const SavedTilemap& t : saved.tilemaps) {
        auto* e = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
        if (e != nullptr) {
            e->tileSet = t.tileSet;
            e->x = t.x;
            e->y = t.y;
            e->width = t.width;
            e->height = t.height;
            e->frame = t.frame;
            e->mask = t.mask;
            if (!t.cells.empty()) Tilemap_CopyCells(e, t.cells.data(), static_cast<int64_t>(t.cells.size()));
        }
        keep(e);
    }
    for (const CLayerSpriteElement& sprite : saved.sprites) {
        auto* e = static_cast<CLayerSpriteElement*>(Layer_AllocElement(kLayerElementSprite));
        if (e != nullptr) {
            *e = sprite;
            e->frame = 0.0f;
        }
        keep(e);
    }
    for (const CLayerTileElement& tile : saved.tiles) {
        auto* e = static_cast<CLayerTileElement*>(Layer_AllocElement(kLayerElementTile));
        if (e != nullptr) *e = tile;
        keep(e);
    }
    return made;
}

// A layer block alone: each element gets a new id and goes to the front, group after group. No
// built-in renames a layer or an element, so the definition's names are the ones the game saw; a
// package layer's own background or tilemap is the last of its kind in the list (elements made
// later go in front of it), so the last record of its group takes the name.
void PlaceInGroupOrder(CRoom* room, CLayer* layer, MadeElements& made, bool currentRoom, const CLayer* named) {
    for (const int32_t kind : {kLayerElementBackground, kLayerElementTilemap, kLayerElementSprite, kLayerElementTile}) {
        std::vector<CLayerElement*>& group = made[static_cast<size_t>(kind)];
        for (size_t i = 0; i < group.size(); ++i) {
            const bool namedAfterLayer = kind == kLayerElementBackground || kind == kLayerElementTilemap;
            if (named != nullptr && namedAfterLayer && i + 1 == group.size()) group[i]->name = NameOfKind(named, kind);
            Layer_AttachElement(room, layer, group[i], currentRoom);
        }
    }
}

// With the layer's identities: the elements take their saved ids and list order back, and the
// instance elements come back unbound. An identity whose id the room already holds (a damaged
// record) gives its element a new id, and elements of the block that no identity names go in
// front with new ids, as a block alone would put them.
void PlaceIdentified(CRoom* room, CLayer* layer, const SavedLayer& saved, MadeElements& made, bool currentRoom,
                     CRoom* definition) {
    std::array<size_t, kLayerElementTile + 1> taken{};
    std::vector<CLayerElement*> ordered;
    const auto enter = [room, definition](CLayerElement* element, int32_t id) {
        element->id = id != -1 && room->elementIds.Find(id) == nullptr ? id : Layer_TakeNextElementId();
        if (definition != nullptr) {
            const auto* same = static_cast<const CLayerElement*>(definition->elementIds.Find(element->id));
            if (same != nullptr && same->kind == element->kind) element->name = same->name;
        }
        Layer_RegisterElement(room, element);
    };
    for (const SavedElementIdentity& identity : saved.elements) {
        CLayerElement* element = nullptr;
        if (identity.kind == kLayerElementInstance) {
            auto* e = static_cast<CLayerInstanceElement*>(Layer_AllocElement(kLayerElementInstance));
            if (e != nullptr) e->instanceId = identity.instanceId;
            element = e;
        } else if (identity.kind >= 0 && identity.kind <= kLayerElementTile) {
            const auto kind = static_cast<size_t>(identity.kind);
            if (taken[kind] < made[kind].size()) element = made[kind][taken[kind]++];
        }
        if (element == nullptr) continue;
        enter(element, identity.id);
        ordered.push_back(element);
    }
    std::vector<CLayerElement*> unnamed;
    for (size_t kind = 0; kind < made.size(); ++kind)
        for (size_t i = taken[kind]; i < made[kind].size(); ++i) {
            enter(made[kind][i], -1);
            unnamed.push_back(made[kind][i]);
        }
    ordered.insert(ordered.begin(), unnamed.rbegin(), unnamed.rend());
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) Layer_LinkFront(layer, *it);
    if (currentRoom)
        for (CLayerElement* element : ordered) Layer_InitElement(room, element);
}

}  // namespace

void Layer_RestoreRoomLayers(CRoom* room, const std::vector<SavedLayer>& layers, bool currentRoom, CRoom* definition) {
    if (room == nullptr) return;
    for (const SavedLayer& saved : layers) {
        CLayer* layer = Layer_AllocLayer();
        if (layer == nullptr) return;
        const CLayer* named = definition != nullptr ? Layer_FindById(definition, saved.id) : nullptr;
        if (saved.identified) {
            if (saved.hasName) Layer_SetName(layer, saved.name.c_str(), true);
        } else if (named != nullptr) {
            Layer_SetName(layer, named->name, named->nameOwned);
        }
        layer->id = saved.id;
        layer->depth = saved.depth;
        layer->x = saved.x;
        layer->y = saved.y;
        layer->hspeed = saved.hspeed;
        layer->vspeed = saved.vspeed;
        layer->visible = saved.visible;
        layer->autoCreated = saved.autoCreated;
        layer->beginScript = saved.beginScript;
        layer->endScript = saved.endScript;
        layer->shader = saved.shader;
        Layer_InsertSorted(room, layer);
        // Layers made later must not take a restored id.
        Layer_NoteLoadedId(layer->id);
        MadeElements made = MakeElements(saved);
        if (saved.identified)
            PlaceIdentified(room, layer, saved, made, currentRoom, definition);
        else
            PlaceInGroupOrder(room, layer, made, currentRoom, named);
    }
}
