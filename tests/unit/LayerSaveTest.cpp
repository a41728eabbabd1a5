// The layer block of a saved game: written, parsed into staging records and restored, and damaged
// blocks refused whole.
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Room/LayerSave.h"
#include "Files/Room/Tilemap.h"
#include "RoomFixture.h"

namespace {

class LayerSave : public RoomFixture {
protected:
    static constexpr const char* kThings = "things";

    void SetUp() override {
        RoomFixture::SetUp();
        g_GameHeader.isVersion2 = true;
    }

    // A room with an auto-created layer and a named one holding one element of each saved kind;
    // its background and tilemap carry the layer's name, as those of a package layer do.
    static void Furnish(CRoom& room) {
        Layer_CreateAuto(&room, 5);
        CLayer* layer = Layer_Create(&room, 10, "things");
        layer->hspeed = 1.5f;
        auto* background = static_cast<CLayerBackgroundElement*>(Layer_AllocElement(kLayerElementBackground));
        background->background = new LayerBackgroundRecord();
        background->background->sprite = 3;
        background->name = kThings;
        Layer_AttachElement(&room, layer, background, false);
        auto* map = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
        map->name = kThings;
        map->width = 2;
        map->height = 2;
        const uint32_t cells[] = {1, 0x10000005, 0, 7};
        Tilemap_CopyCells(map, cells, 4);
        map->mask = 0xFF;
        Layer_AttachElement(&room, layer, map, false);
        auto* sprite = static_cast<CLayerSpriteElement*>(Layer_AllocElement(kLayerElementSprite));
        sprite->sprite = 2;
        sprite->frame = 2.5f;
        sprite->x = 12.0f;
        Layer_AttachElement(&room, layer, sprite, false);
        auto* tile = static_cast<CLayerTileElement*>(Layer_AllocElement(kLayerElementTile));
        tile->spare = 4.0f;
        tile->left = 16;
        Layer_AttachElement(&room, layer, tile, false);
        Layer_AttachElement(&room, layer, Layer_AllocElement(kLayerElementParticleSystem), false);
    }

    static std::vector<uint8_t> Saved(CRoom& room) {
        IBuffer buffer(16, buffer_grow, 1);
        Layer_WriteRoomLayers(&room, &buffer);
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
    }

    template <class T>
    static const T* First(const CLayer* layer, int32_t kind) {
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
            if (e->kind == kind) return static_cast<const T*>(e);
        return nullptr;
    }
};

TEST_F(LayerSave, RestoredLayersKeepTheirIdsWhileElementsGetNewOnesAndSpritesFrameZero) {
    CRoom& room = Enter();
    Furnish(room);
    std::vector<uint8_t> bytes = Saved(room);
    const CLayer* original = Layer_FindByName(&room, "things");
    const int32_t oldSpriteId = First<CLayerSpriteElement>(original, kLayerElementSprite)->id;

    IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_grow, 1, false);
    std::vector<SavedLayer> staged;
    ASSERT_TRUE(Layer_ParseRoomLayers(&buffer, &staged));
    EXPECT_EQ(buffer.position, static_cast<int32_t>(bytes.size()));
    CRoom restored;
    Layer_RestoreRoomLayers(&restored, staged, false);

    ASSERT_EQ(restored.layerCount, 2);
    EXPECT_EQ(restored.layerFirst->id, room.layerFirst->id);
    EXPECT_TRUE(restored.layerFirst->autoCreated);
    const CLayer* things = Layer_FindById(&restored, original->id);
    ASSERT_NE(things, nullptr);
    EXPECT_EQ(things->hspeed, 1.5f);
    EXPECT_EQ(things->count, 4);  // the particle system is not saved
    const auto* sprite = First<CLayerSpriteElement>(things, kLayerElementSprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frame, 0.0f);
    EXPECT_EQ(sprite->x, 12.0f);
    EXPECT_GT(sprite->id, oldSpriteId);
    const auto* map = First<CLayerTilemapElement>(things, kLayerElementTilemap);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->cellsOwned);
    EXPECT_EQ(Tilemap_GetCell(map, 1, 0), 0x10000005u);
    EXPECT_EQ(map->mask, 0xFFu);
    EXPECT_EQ(First<CLayerBackgroundElement>(things, kLayerElementBackground)->background->sprite, 3);
    const auto* tile = First<CLayerTileElement>(things, kLayerElementTile);
    EXPECT_EQ(tile->spare, 4.0f);
    EXPECT_EQ(tile->left, 16);
    // A layer made afterwards does not take a restored id.
    EXPECT_GT(Layer_Create(&restored, 0, nullptr)->id, original->id);

    // Names are not saved: without the room's definition the layer and its elements come back
    // without them; with it, the layer of the same id and the background and tilemap named after
    // it take them back (a script's element made on that layer later stays unnamed).
    EXPECT_EQ(things->name, nullptr);
    EXPECT_EQ(Layer_FindElementByName(const_cast<CLayer*>(things), kThings), nullptr);
    auto* extra = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
    Layer_AttachElement(&room, const_cast<CLayer*>(original), extra, false);
    bytes = Saved(room);
    IBuffer again(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_grow, 1, false);
    ASSERT_TRUE(Layer_ParseRoomLayers(&again, &staged));
    CRoom named;
    Layer_RestoreRoomLayers(&named, staged, false, &room);
    CLayer* back = Layer_FindByName(&named, "THINGS");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, original->id);
    EXPECT_EQ(First<CLayerBackgroundElement>(back, kLayerElementBackground)->name, kThings);
    const CLayerElement* map2 = Layer_FindElementByName(back, kThings);
    ASSERT_NE(map2, nullptr);
    EXPECT_EQ(map2->kind, kLayerElementTilemap);
    EXPECT_EQ(static_cast<const CLayerTilemapElement*>(map2)->mask, 0xFFu);  // the furnished one, not the extra
    EXPECT_EQ(named.layerFirst->name, nullptr);                              // the auto-created layer had none
}

// A tilemap with a width or height of 0 has no cells, and comes back with its size.
TEST_F(LayerSave, ATilemapWithoutCellsKeepsItsSize) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 10, "things");
    auto* map = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
    map->width = 0;
    map->height = 3;
    Layer_AttachElement(&room, layer, map, false);
    std::vector<uint8_t> bytes = Saved(room);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_grow, 1, false);
    std::vector<SavedLayer> staged;
    ASSERT_TRUE(Layer_ParseRoomLayers(&buffer, &staged));
    CRoom restored;
    Layer_RestoreRoomLayers(&restored, staged, false);
    const auto* back = First<CLayerTilemapElement>(Layer_FindById(&restored, layer->id), kLayerElementTilemap);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 0);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->cells, nullptr);
}

TEST_F(LayerSave, DamagedBlocksAreRefusedWholeWithoutConsumingAnything) {
    CRoom& room = Enter();
    Furnish(room);
    const std::vector<uint8_t> whole = Saved(room);
    // Cut anywhere short of the end.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_grow, 1, false);
        std::vector<SavedLayer> staged;
        EXPECT_FALSE(Layer_ParseRoomLayers(&buffer, &staged)) << cut;
        EXPECT_EQ(buffer.position, 0) << cut;
        EXPECT_TRUE(staged.empty()) << cut;
    }
    // Counts no bytes could hold: the layer count, and a negative tile count and a 65536 x 65536
    // tilemap in a one-layer block.
    const auto word = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    std::vector<uint8_t> one(15 * 4, 0);
    word(one, 0, 1);
    const struct {
        const char* label;
        size_t at;
        uint32_t value;
    } kCases[] = {
        {"layer count 2^31 - 1", 0, 0x7FFFFFFF},
        {"negative layer count", 0, 0xFFFFFFFF},
        {"negative tile count", 4 + 14 * 4, 0xFFFFFFFF},
        {"background count 2^30", 4 + 11 * 4, 0x40000000},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bytes = one;
        bytes.resize(4 + 15 * 4, 0);
        word(bytes, 0, 1);
        word(bytes, c.at, c.value);
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_grow, 1, false);
        std::vector<SavedLayer> staged;
        EXPECT_FALSE(Layer_ParseRoomLayers(&buffer, &staged)) << c.label;
    }
    // Tilemaps of 65536 x 65536 cells, and of (2^31 - 1)^2, whose byte count overflows 64 bits.
    for (uint32_t side : {0x10000u, 0x7FFFFFFFu}) {
        std::vector<uint8_t> huge(4 + 15 * 4 + 7 * 4, 0);
        word(huge, 0, 1);
        word(huge, 4 + 12 * 4, 1);  // one tilemap
        // The tilemap record follows its count, before the sprite and tile counts.
        word(huge, 4 + 13 * 4 + 3 * 4, side);  // width
        word(huge, 4 + 13 * 4 + 4 * 4, side);  // height
        IBuffer buffer(huge.data(), static_cast<int32_t>(huge.size()), buffer_grow, 1, false);
        std::vector<SavedLayer> staged;
        EXPECT_FALSE(Layer_ParseRoomLayers(&buffer, &staged)) << side;
    }
}

}  // namespace
