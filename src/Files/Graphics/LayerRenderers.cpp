#include "Files/Graphics/Shader.h"
#include "Files/Graphics/LayerRenderers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/Background/Background.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/Tilemap.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

constexpr uint32_t kWhiteOpaque = 0xFFFFFFFF;
constexpr int32_t kVerticesPerTile = 6;
// Legacy 2D depths stop short of the view's far plane.
constexpr float kLegacyDepthLimit = 11000.0f;

// A frame number from a script float: truncated toward zero, 0 for values no frame can have.
int32_t FrameOf(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<int32_t>(value);
}
int32_t FloorFrameOf(float value) { return FrameOf(std::floor(value)); }
// A position as an int for cell arithmetic, clamped far outside any room.
int32_t CellOrigin(float value) {
    if (!(value > -1.0e9f)) return -1000000000;
    if (!(value < 1.0e9f)) return 1000000000;
    return static_cast<int32_t>(value);
}

// A rectangle (x, y)-(x', y') (either corner may be the smaller) meets the view rectangle.
bool MeetsView(const ViewRect& r, float x, float y, float x2, float y2) {
    return float(r.x2) >= std::min(x, x2) && float(r.y2) >= std::min(y, y2) && std::max(x, x2) >= float(r.x1) &&
           std::max(y, y2) >= float(r.y1);
}

void SetLegacyDepth(float depth) {
    if (g_GraphicsSettings.mode3D) GR_3D_SetDepth(std::min(depth, kLegacyDepthLimit));
}

// The layer's plain colour over the whole viewport, replacing what is there (no blending).
void FillViewport(uint32_t blend, float alpha) {
    float world[16], view[16], projection[16];
    GraphicsM_GetMatrix(kMatrixWorld, world);
    GraphicsM_GetMatrix(kMatrixView, view);
    GraphicsM_GetMatrix(kMatrixProjection, projection);
    const Matrix4 identity = Matrix4::Identity();
    for (const int32_t slot : {kMatrixWorld, kMatrixView, kMatrixProjection}) {
        GraphicsM_SetMatrix(slot, identity.m);
        GR_D3D_MarkCullRectDirty();
    }
    g_RenderStateCache.PushState();
    for (const int32_t state : {kRsCullMode, kRsAlphaBlend, kRsAlphaTest, kRsDepthWrite, kRsDepthTest})
        g_RenderStateCache.SetRenderState(state, 0);
    const uint32_t colour = GR_ColourWithAlphaF(blend, alpha);
    // A game's shader samples its base texture: the quad goes on the white texture then.
    GPUTexture* white = Shader_UserShaderCurrent() ? GR_Texture_GetGPUTexture(g_GraphicsSettings.whiteTexture) : nullptr;
    if (white != nullptr) {
        auto* t = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleStrip, white, sizeof(TexturedVertex), 4));
        if (t != nullptr) {
            t[0] = {0.0f, 0.0f, colour, -1.0f, -1.0f, 1.0f};
            t[1] = {0.0f, 1.0f, colour, -1.0f, 1.0f, 1.0f};
            t[2] = {1.0f, 0.0f, colour, 1.0f, -1.0f, 1.0f};
            t[3] = {1.0f, 1.0f, colour, 1.0f, 1.0f, 1.0f};
        }
    } else if (auto* v = static_cast<ColourVertex*>(
                   VertexBuilderM_Alloc(kPrimTriangleStrip, nullptr, sizeof(ColourVertex), 4))) {
        v[0] = {-1.0f, -1.0f, 1.0f, colour};
        v[1] = {-1.0f, 1.0f, 1.0f, colour};
        v[2] = {1.0f, -1.0f, 1.0f, colour};
        v[3] = {1.0f, 1.0f, 1.0f, colour};
    }
    VertexBuilderM_Flush();
    GraphicsM_SetMatrix(kMatrixWorld, world);
    GraphicsM_SetMatrix(kMatrixView, view);
    GraphicsM_SetMatrix(kMatrixProjection, projection);
    GR_D3D_MarkCullRectDirty();
    g_RenderStateCache.PopState();
}

// Writes one tile's two triangles.
void PutTile(TexturedVertex* v, float x0, float y0, float x1, float y1, float z, const TileCornerUVs& uv) {
    const float px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    // (top-left, top-right, bottom-left), (bottom-left, top-right, bottom-right)
    constexpr int kCorners[kVerticesPerTile] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < kVerticesPerTile; ++i) {
        const int c = kCorners[i];
        v[i] = {uv.u[c], uv.v[c], kWhiteOpaque, px[c], py[c], z};
    }
}

TileCornerUVs FastTileUVs(const TilesetMapping& m, const CBackground& set, const TileDraw& tile) {
    const uint32_t columns = static_cast<uint32_t>(set.tileColumns);
    const float ua = m.uOrigin + float(tile.tile % columns) * m.uStride;
    const float va = m.vOrigin + float(tile.tile / columns) * m.vStride;
    return Tile_CornerUVs(ua, va, ua + m.uSize, va + m.vSize, tile.mirror, tile.flip, tile.rotate);
}

// A trimmed tile set's tile, one draw per cell, at column c and row r from the origin (X, Y).
void DrawGeneralTile(const CBackground& set, const TilesetMapping& m, const TileDraw& tile, float X, float Y, int32_t c,
                     int32_t r) {
    const float w = float(set.tileWidth), h = float(set.tileHeight);
    const float bx = float(set.borderX), by = float(set.borderY);
    const uint32_t columns = static_cast<uint32_t>(set.tileColumns);
    const float left = (2.0f * bx * m.s + w * m.s) * float(tile.tile % columns) + bx * m.s;
    const float top = (2.0f * by * m.t + h * m.t) * float(tile.tile / columns) + by * m.t;
    const float mx = tile.mirror ? -1.0f : 1.0f, fy = tile.flip ? -1.0f : 1.0f;
    float x, y;
    if (tile.rotate) {
        x = X + float(c) * w + (h / 2 * fy + h / 2);
        y = Y + float(r) * h + (w / 2 - w / 2 * mx);
    } else {
        x = X + float(c) * w + (w / 2 - w / 2 * mx);
        y = Y + float(r) * h + (h / 2 - h / 2 * fy);
    }
    set.DrawGeneral(left, top, w * m.s, h * m.t, x, y, mx / m.s, fy / m.t, tile.rotate ? -90.0f : 0.0f, 0xFFFFFFFF,
                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1.0f);
}

// Vertices reserved from the batch in chunks of whole tiles, never more than the batch holds.
class TileWriter {
public:
    TileWriter(GPUTexture* texture, int64_t cells) : m_texture(texture), m_cellsLeft(cells) {}
    ~TileWriter() {
        if (m_room > 0) VertexBuilderM_Release(m_room);
    }
    // Counts a visited cell; the place of its six vertices when it is drawn, null when the batch
    // refuses.
    void Visit() { --m_cellsLeft; }
    TexturedVertex* Next() {
        if (m_room < kVerticesPerTile) {
            if (m_room > 0) VertexBuilderM_Release(m_room);
            const int64_t perChunk = VertexBuilderM_GetMaxVerts() / kVerticesPerTile;
            const int64_t tiles = std::max<int64_t>(1, std::min(m_cellsLeft + 1, perChunk));
            m_next = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(
                kPrimTriangleList, m_texture, sizeof(TexturedVertex), static_cast<int32_t>(tiles * kVerticesPerTile)));
            m_room = m_next != nullptr ? static_cast<int32_t>(tiles * kVerticesPerTile) : 0;
            if (m_next == nullptr) return nullptr;
        }
        TexturedVertex* at = m_next;
        m_next += kVerticesPerTile;
        m_room -= kVerticesPerTile;
        return at;
    }

private:
    GPUTexture* m_texture;
    int64_t m_cellsLeft;
    TexturedVertex* m_next = nullptr;
    int32_t m_room = 0;
};

// A tile set usable for tiles: tile geometry and an id table with at least one frame.
bool TileSetUsable(const CBackground* set) {
    return set != nullptr && set->tileWidth > 0 && set->tileHeight > 0 && set->tileColumns > 0 &&
           set->framesPerTile > 0 && set->tileCount > 0;
}

// The tile a cell word shows in frame f of a usable tile set: the table's id at index x frames
// per tile + f; false when nothing is drawn (an empty index, an index past the tile count, an id
// of 0). A negative f (draw_tile's remainder of a negative frame, above -frames per tile) reads
// the entry before the index's own, a frame of the tile before it; the entry stays in the table.
bool CellTile(const CBackground& set, uint32_t word, int32_t frame, TileDraw* out) {
    const uint32_t index = TileData_Index(word);
    if (index == 0 || int64_t(index) >= set.tileCount) return false;
    const uint32_t tile = set.TileIdAt(int64_t(index) * set.framesPerTile + frame);
    if (tile == 0) return false;
    *out = {tile, TileData_Mirror(word), TileData_Flip(word), TileData_Rotate(word)};
    return true;
}

}  // namespace

TileCornerUVs Tile_CornerUVs(float ua, float va, float ub, float vb, bool mirror, bool flip, bool rotate) {
    enum { TL, TR, BL, BR };
    TileCornerUVs c{{ua, ub, ua, ub}, {va, va, vb, vb}};
    auto swap = [&c](int a, int b) {
        std::swap(c.u[a], c.u[b]);
        std::swap(c.v[a], c.v[b]);
    };
    if (mirror) swap(TL, TR), swap(BL, BR);
    if (flip) swap(TL, BL), swap(TR, BR);
    if (rotate) {
        // A quarter turn clockwise on screen: each corner shows what the corner before it showed.
        const TileCornerUVs old = c;
        const int from[4] = {BL, TL, BR, TR};  // new TL, TR, BL, BR
        for (int i = 0; i < 4; ++i) c.u[i] = old.u[from[i]], c.v[i] = old.v[from[i]];
    }
    return c;
}

bool Tileset_GetTextureMapping(const CBackground* set, TilesetMapping* out) {
    if (!TileSetUsable(set) || set->pageEntry == nullptr) return false;
    const TexturePageEntry& e = *set->pageEntry;
    const TextureEntry* texture = GR_Texture_Get(e.Get(kTpeTexture));
    if (texture == nullptr || texture->texture == nullptr) return false;
    const float frameWidth = e.Get(kTpeFrameWidth), frameHeight = e.Get(kTpeFrameHeight);
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    TilesetMapping m;
    m.texture = texture->texture;
    m.s = float(e.Get(kTpeSourceWidth)) / frameWidth;
    m.t = float(e.Get(kTpeSourceHeight)) / frameHeight;
    m.fast = e.Get(kTpeTargetX) == 0 && e.Get(kTpeTargetY) == 0 && e.Get(kTpeTargetWidth) == e.Get(kTpeFrameWidth) &&
             e.Get(kTpeTargetHeight) == e.Get(kTpeFrameHeight);
    if (m.fast) {
        const float u = texture->uFactor, v = texture->vFactor;
        m.uSize = float(set->tileWidth) * u * m.s;
        m.vSize = float(set->tileHeight) * v * m.t;
        const float borderU = float(set->borderX) * u * m.s, borderV = float(set->borderY) * v * m.t;
        m.uOrigin = float(e.Get(kTpeSourceX)) * u + borderU;
        m.vOrigin = float(e.Get(kTpeSourceY)) * v + borderV;
        m.uStride = 2.0f * borderU + m.uSize;
        m.vStride = 2.0f * borderV + m.vSize;
    }
    *out = m;
    return true;
}

namespace {

// An instance without a draw event: its sprite at its image. The untransformed draw takes the
// image floored, except in a legacy room of instances alone, whose drawer has always truncated it
// (an image_index of -0.5 shows frame 0 there, the last frame elsewhere).
void DrawInstanceSprite(const CInstance& i, bool truncatedSimple) {
    const CSprite* sprite = Sprite_Get(i.i_spriteindex);
    if (sprite == nullptr) return;
    if (i.i_imagescalex == 1.0f && i.i_imagescaley == 1.0f && i.i_imageangle == 0.0f && i.i_imageblend == 0xFFFFFF &&
        i.i_imagealpha == 1.0f)
        SpriteDrawSimple(sprite, truncatedSimple ? FrameOf(i.i_imageindex) : FloorFrameOf(i.i_imageindex), i.i_x,
                         i.i_y);
    else
        SpriteDraw(sprite, FrameOf(i.i_imageindex), i.i_x, i.i_y, i.i_imagescalex, i.i_imagescaley, i.i_imageangle,
                   i.i_imageblend, i.i_imagealpha);
}

void DrawInstance(CInstance* instance, bool truncatedSimple) {
    if (instance == nullptr || instance->i_marked || instance->i_deactivated || !instance->i_visible ||
        instance->i_object == nullptr)
        return;
    // The instance being drawn is current while its draw event or default draw runs: skeleton
    // sprites draw with its own pose.
    CInstance* const previous = g_InstanceBeingDrawn;
    g_InstanceBeingDrawn = instance;
    if (instance->i_object->HasEvent(kEventDraw, kDrawNormal)) Event_Perform(instance, instance, kEventDraw, kDrawNormal);
    else DrawInstanceSprite(*instance, truncatedSimple);
    g_InstanceBeingDrawn = previous;
}

}  // namespace

void Room_DrawInstance(CInstance* instance) { DrawInstance(instance, false); }

void LayerRenderer_Background(const ViewRect& rect, const CLayer* layer, const CLayerElement* element) {
    const LayerBackgroundRecord* b = static_cast<const CLayerBackgroundElement*>(element)->background;
    if (b == nullptr || !b->visible) return;
    const CSprite* sprite = Sprite_Get(b->sprite);
    if (sprite == nullptr) {
        FillViewport(static_cast<uint32_t>(b->blend), b->alpha);
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    const CRoom* room = Run_CurrentRoom;
    // Stretching fits whole multiples of the sprite (an integer quotient).
    if (b->stretch && room != nullptr && sprite->width > 0 && sprite->height > 0) {
        xscale = static_cast<float>(room->width / sprite->width);
        yscale = static_cast<float>(room->height / sprite->height);
    }
    sprite->DrawTiled(FrameOf(b->frame), layer->x, layer->y, xscale, yscale, b->htiled, b->vtiled, float(rect.x1),
                      float(rect.y1), float(rect.x2 - rect.x1), float(rect.y2 - rect.y1), static_cast<uint32_t>(b->blend),
                      b->alpha);
}

void LayerRenderer_OldTilemap(const ViewRect& rect, const CLayer* layer, const CLayerElement* element) {
    const auto* tilemap = static_cast<const CLayerOldTilemapElement*>(element);
    for (const LegacyTileBlock* block = tilemap->firstBlock; block != nullptr; block = block->next) {
        const int32_t used = std::clamp(block->used, 0, kLegacyTilesPerBlock);
        for (int32_t i = 0; i < used; ++i) {
            const CTile& t = block->tiles[i];
            if (!t.visible) continue;
            const CSprite* sprite = Sprite_Get(t.background);
            if (sprite == nullptr ||
                !MeetsView(rect, t.x, t.y, t.x + float(t.width) * t.xscale, t.y + float(t.height) * t.yscale))
                continue;
            sprite->DrawPart(0, float(t.left), float(t.top), float(t.width), float(t.height), layer->x + t.x,
                             layer->y + t.y, t.xscale, t.yscale, static_cast<uint32_t>(t.blend), t.alpha);
        }
    }
}

void LayerRenderer_Tile(const ViewRect& rect, const CLayer* layer, const CLayerElement* element) {
    const auto& t = *static_cast<const CLayerTileElement*>(element);
    if (!t.visible) return;
    const CSprite* sprite = Sprite_Get(t.sprite);
    if (sprite == nullptr ||
        !MeetsView(rect, t.x, t.y, t.x + float(t.width) * t.xscale, t.y + float(t.height) * t.yscale))
        return;
    sprite->DrawPart(0, float(t.left), float(t.top), float(t.width), float(t.height), layer->x + t.x, layer->y + t.y,
                     t.xscale, t.yscale, static_cast<uint32_t>(t.blend), t.alpha);
}

void LayerRenderer_Tilemap(const ViewRect& rect, const CLayer* layer, const CLayerTilemapElement* tilemap, float x,
                           float y, float depth) {
    const CBackground* set = Background_Get(tilemap->tileSet);
    TilesetMapping m;
    if (!Tileset_GetTextureMapping(set, &m) || tilemap->cells == nullptr || tilemap->width <= 0 ||
        tilemap->height <= 0)
        return;
    float X = x, Y = y, z = depth;
    if (layer != nullptr) {
        X = tilemap->x + layer->x;
        Y = tilemap->y + layer->y;
        z = g_DrawState.depth;
    }
    const uint32_t mask = Tilemap_EffectiveMask(tilemap);
    const int32_t frame = std::clamp(FrameOf(tilemap->frame), 0, set->framesPerTile - 1);
    const int32_t tw = set->tileWidth, th = set->tileHeight;
    auto cell = [&](int32_t c, int32_t r, TileDraw* out) {
        return CellTile(*set, tilemap->cells[int64_t(r) * tilemap->width + c] & mask, frame, out);
    };
    if (!m.fast) {
        for (int32_t r = 0; r < tilemap->height; ++r)
            for (int32_t c = 0; c < tilemap->width; ++c) {
                TileDraw tile;
                if (cell(c, r, &tile)) DrawGeneralTile(*set, m, tile, X, Y, c, r);
            }
        return;
    }
    const int32_t ix = CellOrigin(X), iy = CellOrigin(Y);
    const int32_t firstColumn = std::max<int64_t>(0, (int64_t(rect.x1) - ix) / tw);
    const int32_t endColumn = std::min<int64_t>(tilemap->width, (int64_t(rect.x2) + tw - ix) / tw);
    const int32_t firstRow = std::max<int64_t>(0, (int64_t(rect.y1) - iy) / th);
    const int32_t endRow = std::min<int64_t>(tilemap->height, (int64_t(rect.y2) + th - iy) / th);
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    TileWriter writer(m.texture, int64_t(endRow - firstRow) * (endColumn - firstColumn));
    for (int32_t r = firstRow; r < endRow; ++r)
        for (int32_t c = firstColumn; c < endColumn; ++c) {
            writer.Visit();
            TileDraw tile;
            if (!cell(c, r, &tile)) continue;
            TexturedVertex* v = writer.Next();
            if (v == nullptr) return;
            const float x0 = X + float(c * tw), y0 = Y + float(r * th);
            PutTile(v, x0, y0, x0 + float(tw), y0 + float(th), z, FastTileUVs(m, *set, tile));
        }
}

void Tile_DrawFromTileset(const ViewRect&, const CBackground* set, uint32_t cell, int32_t frame, float x, float y,
                          float depth) {
    TilesetMapping m;
    if (!Tileset_GetTextureMapping(set, &m)) return;
    // The remainder keeps the frame's sign.
    const int32_t f = frame % set->framesPerTile;
    // A single tile is not a tilemap's cell: no mask applies to its word, whichever way its tile
    // set lies on the page.
    TileDraw tile;
    if (!CellTile(*set, cell, f, &tile)) return;
    if (!m.fast) return DrawGeneralTile(*set, m, tile, x, y, 0, 0);
    TileWriter writer(m.texture, 1);
    writer.Visit();
    if (TexturedVertex* v = writer.Next())
        PutTile(v, x, y, x + float(set->tileWidth), y + float(set->tileHeight), depth, FastTileUVs(m, *set, tile));
}

LayerPass::LayerPass(CRoom* room, Contents contents)
    : m_room(room), m_contents(contents), m_lastElementId(Layer_LastElementId()), m_lastInstanceId(Instance_LastId()) {
    if (room == nullptr) return;
    m_turns.reserve(size_t(std::max(room->layerCount, 0)));
    if (contents != kLayersOnly) {
        size_t count = 0;
        for (const CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next)
            count += size_t(std::max(layer->count, 0));
        m_entries.reserve(count);
    }
    for (const CLayer* layer = room->layerLast; layer != nullptr; layer = layer->prev) {
        for (CLayerElement* e = contents != kLayersOnly ? layer->first : nullptr; e != nullptr; e = e->next) {
            if (e->kind != kLayerElementInstance) {
                if (contents == kEveryElement) m_entries.push_back({e, e->id, -1});
                continue;
            }
            const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
            if (instance == nullptr) continue;
            // Deactivated instances, and nothing else, follow the first of them.
            if (instance->i_deactivated) break;
            m_entries.push_back({e, e->id, instance->i_id});
        }
        m_turns.push_back({layer->id, m_entries.size()});
    }
}

bool LayerPass::NextLayer(CLayer** layer) {
    if (m_turn >= m_turns.size()) return false;
    const Turn& turn = m_turns[m_turn++];
    m_entry = m_turnEnd;
    m_turnEnd = turn.end;
    m_layerId = turn.layerId;
    m_layer = Layer_FindById(m_room, turn.layerId);
    m_late.clear();
    m_lateAt = 0;
    m_lateTaken = false;
    *layer = m_layer;
    return true;
}

bool LayerPass::EntryAlive(const Entry& entry, CLayerElement** element, CInstance** instance) const {
    const bool same = entry.element->id == entry.elementId && entry.element->layer != nullptr;
    if (entry.instanceId < 0) {
        if (!same) return false;
        *element = entry.element;
        return true;
    }
    // An instance put on another layer by id (layer, layer_add_instance) has a new element there.
    CInstance* found = same ? static_cast<CLayerInstanceElement*>(entry.element)->instance : nullptr;
    if (found == nullptr || found->i_id != entry.instanceId) found = Instance_FindById(entry.instanceId);
    // One taken off every layer is drawn by no layer.
    if (found == nullptr || !found->i_onlayer) return false;
    *instance = found;
    return true;
}

void LayerPass::TakeLateEntries() {
    m_lateTaken = true;
    if (m_contents == kLayersOnly || Layer_LastElementId() == m_lastElementId) return;
    for (CLayerElement* e = m_layer->first; e != nullptr; e = e->next) {
        if (e->id <= m_lastElementId) continue;
        if (e->kind != kLayerElementInstance) {
            if (m_contents == kEveryElement) m_late.push_back({e, e->id, -1});
            continue;
        }
        const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        if (instance == nullptr || instance->i_deactivated) continue;
        // An instance the pass began with has its one turn where it stood then.
        if (instance->i_id <= m_lastInstanceId) continue;
        if (std::find(m_lateInstances.begin(), m_lateInstances.end(), instance->i_id) != m_lateInstances.end())
            continue;
        m_lateInstances.push_back(instance->i_id);
        m_late.push_back({e, e->id, instance->i_id});
    }
}

bool LayerPass::NextElement(CLayerElement** element, CInstance** instance) {
    *element = nullptr;
    *instance = nullptr;
    for (;;) {
        // A layer destroyed by its own scripts or draw events ends its turn; a destroyed layer goes
        // back to its pool reset (id -1), and a reused one has a new id.
        if (m_layer == nullptr || m_layer->id != m_layerId) return false;
        if (m_entry < m_turnEnd) {
            if (EntryAlive(m_entries[m_entry++], element, instance)) return true;
            continue;
        }
        if (!m_lateTaken) TakeLateEntries();
        if (m_lateAt >= m_late.size()) return false;
        if (EntryAlive(m_late[m_lateAt++], element, instance)) return true;
    }
}

void Room_DrawLayers(const ViewRect& rect) {
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    LayerPass pass(room, LayerPass::kEveryElement);
    CLayer* layer = nullptr;
    while (pass.NextLayer(&layer)) {
        if (layer == nullptr || !layer->visible) continue;
        const int32_t id = layer->id;
        GR_3D_SetDepth(Layer_ForceDrawDepth ? Layer_ForcedDrawDepth : static_cast<float>(layer->depth));
        const bool shaded = layer->shader != -1;
        if (shaded) Shader_Set(layer->shader);
        Layer_RunScript(id, layer->beginScript, kEventDraw, kDrawNormal);
        CLayerElement* e = nullptr;
        CInstance* instance = nullptr;
        while (pass.NextElement(&e, &instance)) {
            if (instance != nullptr) {
                Room_DrawInstance(instance);
                continue;
            }
            // An element moved here from a layer drawn later sits where its own layer puts it.
            const CLayer* own = e->layer;
            switch (e->kind) {
                case kLayerElementBackground: LayerRenderer_Background(rect, own, e); break;
                case kLayerElementOldTilemap: LayerRenderer_OldTilemap(rect, own, e); break;
                case kLayerElementSprite: {
                    const auto* s = static_cast<CLayerSpriteElement*>(e);
                    if (const CSprite* sprite = Sprite_Get(s->sprite))
                        SpriteDraw(sprite, FrameOf(s->frame), s->x + own->x, s->y + own->y, s->xscale, s->yscale,
                                   s->angle, static_cast<uint32_t>(s->blend), s->alpha);
                    break;
                }
                case kLayerElementTilemap:
                    LayerRenderer_Tilemap(rect, own, static_cast<CLayerTilemapElement*>(e), 0.0f, 0.0f, 0.0f);
                    break;
                case kLayerElementParticleSystem:
                    ParticleSystem_DrawIfAutomatic(static_cast<CLayerParticleElement*>(e)->system);
                    break;
                case kLayerElementTile: LayerRenderer_Tile(rect, own, e); break;
                default: break;
            }
        }
        // A layer destroyed by its own scripts or draw events has no end script left to run.
        if (layer->id == id) Layer_RunScript(id, layer->endScript, kEventDraw, kDrawNormal);
        if (shaded) Shader_Reset();
    }
    VertexBuilderM_Flush();
}

namespace {

// An instance whose turn in the depth-sorted pass does nothing: no code runs for it (no draw
// event, own or inherited; most games' objects mostly have none) and it has no sprite to draw.
// Outside 3D mode its depth is not set either, so the pass walks on past it.
bool DrawsNothing(const CInstance& i) {
    return i.i_spriteindex < 0 && !g_GraphicsSettings.mode3D &&
           (ObjectEventLists[kEventDraw][kDrawNormal].count == 0 || i.i_object == nullptr ||
            !i.i_object->HasEvent(kEventDraw, kDrawNormal));
}

}  // namespace

void Room_DrawDepthSorted(const ViewRect& rect) {
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    // Three sources in descending depth: particle systems, tiles, instances. Ties go particles
    // before a tile, an instance before either.
    float particles = ParticleSystem_GetMaxDepth();
    // A room of instances alone (no tiles, no particle system to draw) has a drawer of its own.
    const bool instancesOnly = room->tiles.empty() && !(particles > kParticleNoDepth);
    size_t t = 0;
    // Each tile this pass draws or passes is stamped with it.
    static uint32_t s_lastPass = 0;
    if (++s_lastPass == 0) {
        for (CTile& tile : room->tiles) tile.drawPass = 0;
        s_lastPass = 1;
    }
    const uint32_t pass = s_lastPass;
    int32_t lastId = 0;  // the id of the tile before t
    CInstance* instance = room->active.last;  // the list runs in ascending depth
    for (;;) {
        while (instance != nullptr &&
               (instance->i_marked || instance->i_deactivated || !instance->i_visible || DrawsNothing(*instance)))
            instance = instance->i_depthprev;
        // Indexed: a draw event may add tiles.
        for (; t < room->tiles.size() && !room->tiles[t].visible; ++t) {
            room->tiles[t].drawPass = pass;
            lastId = room->tiles[t].id;
        }
        const bool tileLeft = t < room->tiles.size();
        const bool particlesLeft = particles > kParticleDepthFloor;
        if (!tileLeft && instance == nullptr && !particlesLeft) break;
        if (particlesLeft && (instance == nullptr || particles > instance->i_depth) &&
            (!tileLeft || particles >= room->tiles[t].depth)) {
            SetLegacyDepth(particles);
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_GetDepthBelow(particles);
        } else if (tileLeft && (instance == nullptr || room->tiles[t].depth > instance->i_depth)) {
            room->tiles[t].drawPass = pass;
            const CTile tile = room->tiles[t++];
            lastId = tile.id;
            SetLegacyDepth(tile.depth);
            const CBackground* background = Background_Get(tile.background);
            if (background != nullptr && MeetsView(rect, tile.x, tile.y, tile.x + float(tile.width) * tile.xscale,
                                                   tile.y + float(tile.height) * tile.yscale))
                background->DrawPart(float(tile.left), float(tile.top), float(tile.width), float(tile.height), tile.x,
                                     tile.y, tile.xscale, tile.yscale, static_cast<uint32_t>(tile.blend), tile.alpha);
        } else {
            CInstance* next = instance->i_depthprev;
            SetLegacyDepth(instance->i_depth);
            DrawInstance(instance, instancesOnly);
            instance = next;
            // The draw event may have deleted tiles already drawn (tile_delete and its kin), which
            // moves the rest down: the walk goes on at the first tile this pass has not drawn.
            if (t > room->tiles.size() || (t > 0 && room->tiles[t - 1].id != lastId))
                for (t = 0; t < room->tiles.size() && room->tiles[t].drawPass == pass;) ++t;
        }
    }
    VertexBuilderM_Flush();
}
