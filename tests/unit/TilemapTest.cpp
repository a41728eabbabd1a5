// Tilemaps: the tile data word under the global and per-tilemap masks, pixels to cells with the
// layer's offset, the animation frame, and cells shared with the package until written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Tilemap.h"

namespace {

// Exercises tilemap cells through one small tile set: what a cell's word draws, which cell a pixel
// hits, how the frame advances and when cells are copied. The fixture rebuilds the background
// table and a 4 x 2 map of 16-pixel tiles before each test. The global mask is shared state, so it
// is set to its default both before and after a test. Cell checks go through the map's own
// functions, so masks and bounds act as they do for a caller.
constexpr int32_t kTileSet = 0;

class Tilemaps : public ::testing::Test {
protected:
    void SetUp() override {
        Background_ClearTable();
        ASSERT_TRUE(Background_Define(kTileSet, 64, 64, "tiles"));
        CBackground* set = Background_Get(kTileSet);
        set->tileWidth = 16;
        set->tileHeight = 16;
        set->tileCount = 8;
        set->framesPerTile = 4;
        set->frameTime = 100000;
        // Tile t in frame f shows 100 * t + f (tile 0 shows nothing).
        for (int32_t t = 0; t < set->tileCount; ++t)
            for (int32_t f = 0; f < set->framesPerTile; ++f) m_ids.push_back(t == 0 ? 0u : uint32_t(100 * t + f));
        // The tile set keeps a raw pointer into m_ids, so this comes after the last push_back:
        // growing the vector later would leave it dangling.
        set->tileIds = reinterpret_cast<const uint8_t*>(m_ids.data());
        Tilemap_GlobalMask = kTilemapDefaultMask;
        m_map.tileSet = kTileSet;
        m_map.width = 4;
        m_map.height = 2;
    }
    void TearDown() override {
        Tilemap_FreeCells(&m_map);
        Tilemap_GlobalMask = kTilemapDefaultMask;
        Background_ClearTable();
    }

    std::vector<uint32_t> m_ids;
    CLayerTilemapElement m_map;
};

TEST_F(Tilemaps, MasksDecideWhatIsDrawnAndNeverChangeTheCells) {
    // Tile index 5 with bit 28 set, the bit the cases expect as mirror. Masking with 0x0FFFFFFF
    // leaves plain 5, so tile 500 is still drawn but unmirrored.
    const uint32_t cell = 0x10000005;
    const struct {
        const char* label;
        uint32_t global;
        uint32_t own;
        uint32_t word;
        bool drawn;
        uint32_t tile;
        bool mirror;
    } kCases[] = {
        {"mirrored", kTilemapDefaultMask, kTilemapDefaultMask, cell, true, 500, true},
        {"global mask drops the mirror", 0x0FFFFFFF, kTilemapDefaultMask, cell, true, 500, false},
        {"own mask 0 hides the tile", kTilemapDefaultMask, 0, cell, false, 0, false},
        {"index 0 is an empty cell", kTilemapDefaultMask, kTilemapDefaultMask, 0x40000000, false, 0, false},
        {"rotate and flip kept", kTilemapDefaultMask, kTilemapDefaultMask, 0x60000002, true, 200, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        Tilemap_GlobalMask = c.global;
        m_map.mask = c.own;
        ASSERT_TRUE(Tilemap_CopyCells(&m_map, nullptr, Tilemap_CellCount(&m_map)));
        ASSERT_TRUE(Tilemap_SetCell(&m_map, 1, 1, c.word));
        TileDraw draw;
        EXPECT_EQ(Tilemap_CellDraw(&m_map, Tilemap_GetCell(&m_map, 1, 1), &draw), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(draw.tile, c.tile);
            EXPECT_EQ(draw.mirror, c.mirror);
        }
        // The stored word comes back unmasked even when the draw dropped the mirror or hid the
        // tile, so masks apply at draw time only.
        EXPECT_EQ(Tilemap_GetCell(&m_map, 1, 1), c.word);
    }
    TileDraw draw;
    // 1e20 does not fit an int32_t, and converting it would be undefined, so the range has to be
    // checked on the float first.
    m_map.frame = 1e20f;  // a frame no tile has: nothing is drawn
    EXPECT_FALSE(Tilemap_CellDraw(&m_map, 0x5, &draw));
    m_map.frame = 0.0f;
    m_map.tileSet = 7;  // no such tile set: nothing is drawn
    EXPECT_FALSE(Tilemap_CellDraw(&m_map, 0x5, &draw));
}

TEST_F(Tilemaps, PixelsMapToCellsFromTheTilemapPlusTheLayerOffset) {
    CLayer layer;
    // The map starts at 8 + 32 = 40, so x = 56 gives (56 - 40) / 16 = column 1. The far edges, 40
    // + 64 = 104 and 32, are already outside. Just before the near edges, 39 and -0.5 would
    // truncate to cell 0 if negatives were not rejected.
    layer.x = 8.0f;
    m_map.x = 32.0f;
    const struct {
        float px, py;
        bool inside;
        int32_t column, row;
    } kCases[] = {
        {40, 0, true, 0, 0}, {56, 0, true, 1, 0}, {39, 0, false, 0, 0}, {103, 31, true, 3, 1},
        {104, 0, false, 0, 0}, {40, 32, false, 0, 0}, {40, -0.5f, false, 0, 0},
    };
    for (const auto& c : kCases) {
        int32_t column = -1, row = -1;
        EXPECT_EQ(Tilemap_PixelToCell(&m_map, &layer, c.px, c.py, &column, &row), c.inside) << c.px << "," << c.py;
        if (!c.inside) continue;
        EXPECT_EQ(column, c.column) << c.px;
        EXPECT_EQ(row, c.row) << c.py;
    }
}

TEST_F(Tilemaps, AnimationAdvancesBySpeedAndWrapsAtTheFrameCount) {
    // One step at 60 fps lasts about 16667 microseconds, a sixth of the 100000 frame time. Step 23
    // reaches 3.83, and the 24th reaches 4, the frame count, and wraps to 0.
    for (int step = 1; step <= 23; ++step) {
        Tilemap_Animate(&m_map, 60.0);
        EXPECT_NEAR(m_map.frame, step / 6.0, 1e-4) << step;
    }
    Tilemap_Animate(&m_map, 60.0);
    EXPECT_NEAR(m_map.frame, 0.0, 1e-4);
}

// A frame time of 0 or a tile set without frames would make the frame infinite or NaN.
TEST_F(Tilemaps, AnimationSkipsTileSetsWithoutFrameTimeOrFrames) {
    CBackground* set = Background_Get(kTileSet);
    const struct {
        int64_t frameTime;
        int32_t frames;
        double fps;
    } kCases[] = {{0, 4, 60.0}, {-5, 4, 60.0}, {100000, 0, 60.0}, {100000, 4, 0.0}};
    for (const auto& c : kCases) {
        set->frameTime = c.frameTime;
        set->framesPerTile = c.frames;
        // 1.5 is exact in a float, so plain equality catches any change, NaN included.
        m_map.frame = 1.5f;
        Tilemap_Animate(&m_map, c.fps);
        EXPECT_EQ(m_map.frame, 1.5f) << c.frameTime << " " << c.frames << " " << c.fps;
    }
}

TEST_F(Tilemaps, SharedCellsAreCopiedBeforeTheFirstWrite) {
    alignas(4) uint32_t package[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Tilemap_UsePackageCells(&m_map, reinterpret_cast<const uint8_t*>(package));
    EXPECT_EQ(m_map.cells, package);
    EXPECT_FALSE(m_map.cellsOwned);
    // Column 3, row 1 is word 1 * 4 + 3 = 7, the last one in the package, which must still hold 8
    // afterwards.
    ASSERT_TRUE(Tilemap_SetCell(&m_map, 3, 1, 99));
    EXPECT_TRUE(m_map.cellsOwned);
    EXPECT_EQ(package[7], 8u);
    EXPECT_EQ(Tilemap_GetCell(&m_map, 3, 1), 99u);
    EXPECT_EQ(Tilemap_GetCell(&m_map, 2, 1), 7u);
    // Column 4 has to be refused by itself: as a bare index, 0 * 4 + 4 would land on the first
    // cell of row 1.
    EXPECT_FALSE(Tilemap_SetCell(&m_map, 4, 0, 1));
    EXPECT_EQ(Tilemap_GetCell(&m_map, -1, 0), 0u);

    // Words off a word boundary are read from a copy.
    alignas(4) uint8_t bytes[4 * 8 + 1] = {};
    // The buffer is aligned to 4, so one byte in is certain to be misaligned.
    std::memcpy(bytes + 1, package, sizeof package);
    Tilemap_UsePackageCells(&m_map, bytes + 1);
    EXPECT_TRUE(m_map.cellsOwned);
    EXPECT_EQ(Tilemap_GetCell(&m_map, 0, 1), 5u);
}

}  // namespace
