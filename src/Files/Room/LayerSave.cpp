#include "Files/Room/LayerSave.h"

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

}  // namespace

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

void Layer_RestoreRoomLayers(CRoom* room, const std::vector<SavedLayer>& layers, bool currentRoom, CRoom* definition) {
    if (room == nullptr) return;
    const auto attach = [&](CLayer* layer, CLayerElement* element) {
        if (element != nullptr) Layer_AttachElement(room, layer, element, currentRoom);
    };
    for (const SavedLayer& saved : layers) {
        CLayer* layer = Layer_AllocLayer();
        if (layer == nullptr) return;
        // No built-in renames a layer or an element, so the definition's names are the ones the
        // game saw. A package layer's own background or tilemap is the last of its kind in the list
        // (elements made later go in front of it), so the last record of its group takes the name.
        const CLayer* named = definition != nullptr ? Layer_FindById(definition, saved.id) : nullptr;
        if (named != nullptr) Layer_SetName(layer, named->name, named->nameOwned);
        const auto nameLast = [&](CLayerElement* element, int32_t kind, size_t index, size_t count) {
            if (element != nullptr && named != nullptr && index + 1 == count) element->name = NameOfKind(named, kind);
        };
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
        for (size_t i = 0; i < saved.backgrounds.size(); ++i) {
            auto* e = static_cast<CLayerBackgroundElement*>(Layer_AllocElement(kLayerElementBackground));
            if (e != nullptr) e->background = new LayerBackgroundRecord(saved.backgrounds[i]);
            nameLast(e, kLayerElementBackground, i, saved.backgrounds.size());
            attach(layer, e);
        }
        for (size_t i = 0; i < saved.tilemaps.size(); ++i) {
            const SavedTilemap& t = saved.tilemaps[i];
            auto* e = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
            nameLast(e, kLayerElementTilemap, i, saved.tilemaps.size());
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
            attach(layer, e);
        }
        for (const CLayerSpriteElement& s : saved.sprites) {
            auto* e = static_cast<CLayerSpriteElement*>(Layer_AllocElement(kLayerElementSprite));
            if (e != nullptr) {
                *e = s;
                e->frame = 0.0f;
            }
            attach(layer, e);
        }
        for (const CLayerTileElement& t : saved.tiles) {
            auto* e = static_cast<CLayerTileElement*>(Layer_AllocElement(kLayerElementTile));
            if (e != nullptr) *e = t;
            attach(layer, e);
        }
    }
}
