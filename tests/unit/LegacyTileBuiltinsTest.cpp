// The legacy tile built-ins on the running room's tiles of an older-format game: ids, lookups by
// index and by point, the arrays of ids, and the reports for unknown tiles and backgrounds.
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Background/Background.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Tile.h"
#include "RoomFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

using V = OwnedValue;

// Each test starts from the same known state: SetUp loads only the legacy tile rows into an
// emptied function table, defines a single background and fixes the tile id counter, so tests can
// name exact ids. The helpers call built-ins by name, as a script would, and turn the results into
// plain numbers or vectors to compare.
class LegacyTiles : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        Code_Function_Free();
        Code_AddFunctions(kLegacyTileBuiltinRows.data(), kLegacyTileBuiltinRows.size());
        Background_ClearTable();
        // Index 0 is the only background defined, so Add succeeds with it while a tile_add naming
        // index 7 is refused.
        Background_Define(0, 64, 64, "bgTiles");
        // The next tile takes this value plus one, so the first id in every test is 10000001.
        Room_SetLastTileId(10000000);
    }
    void TearDown() override {
        Code_Function_Free();
        Background_ClearTable();
        RoomFixture::TearDown();
    }
    static double N(const char* name, const std::vector<double>& args = {}) { return Builtin_Number(name, args); }
    // tile_add of a 16 x 16 tile at (x, y) and depth.
    static double Add(double x, double y, double depth) { return N("tile_add", {0, 0, 0, 16, 16, x, y, depth}); }
    // Flattens the first row of an array result. The two odd negative values mark a non-array and
    // an array without rows, so neither can pass for an empty row, which gives an empty vector.
    static std::vector<double> Row(const V& value) {
        if (value.Kind() != VALUE_ARRAY) return {-12345};
        std::vector<double> out;
        const RValueArray* a = value.get()->arr;
        if (a == nullptr || a->rowCount < 1) return {-54321};
        for (int32_t i = 0; i < a->rows[0].length; ++i) out.push_back(a->rows[0].items[i].real);
        return out;
    }
};

TEST_F(LegacyTiles, IdsKeepRisingAndIndicesCloseUpAfterADelete) {
    Enter();
    const double first = Add(0, 0, 10), second = Add(32, 0, 10);
    EXPECT_EQ(first, 10000001);
    EXPECT_EQ(second, 10000002);
    EXPECT_EQ(N("tile_get_count"), 2);
    EXPECT_EQ(N("tile_get_id", {2}), -1);
    N("tile_delete", {first});
    EXPECT_EQ(N("tile_exists", {first}), 0);
    EXPECT_EQ(N("tile_get_id", {0}), second);
    // The deleted id 10000001 is not handed out again, although the new tile matches the deleted
    // one in place and depth.
    EXPECT_EQ(Add(0, 0, 10), 10000003);
    EXPECT_EQ(Row(Builtin_Call("tile_get_ids")), (std::vector<double>{second, 10000003}));
}

TEST_F(LegacyTiles, FieldsAreReadAndWrittenByIdAndUnknownIdsAreReported) {
    Enter();
    const double id = Add(4, 8, 20);
    N("tile_set_background", {id, 99});  // no such background: stored anyway
    N("tile_set_region", {id, 1, 2, 3, 4});
    N("tile_set_scale", {id, 2, -1});
    // A fraction below one half reads back as 0 from tile_get_visible, not as 0.4 or as true.
    N("tile_set_visible", {id, 0.4});
    struct Case {
        const char* getter;
        double expected;
    };
    // Blend and alpha are never set here, so their rows check the defaults a new tile gets.
    const Case cases[] = {{"tile_get_background", 99}, {"tile_get_left", 1}, {"tile_get_top", 2},
                          {"tile_get_width", 3},       {"tile_get_height", 4}, {"tile_get_xscale", 2},
                          {"tile_get_yscale", -1},     {"tile_get_visible", 0}, {"tile_get_x", 4},
                          {"tile_get_depth", 20},      {"tile_get_blend", 0xFFFFFF}, {"tile_get_alpha", 1}};
    for (const Case& c : cases) EXPECT_EQ(N(c.getter, {id}), c.expected) << c.getter;

    ScriptErrorCatcher errors;
    // Only one tile exists, so id + 50 matches none; the getter still returns 0 besides reporting.
    EXPECT_EQ(N("tile_get_x", {id + 50}), 0);
    N("tile_set_alpha", {id + 50, 0.5});
    N("tile_delete", {id + 50});
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"Tile does not exist.", "Tile does not exist.", "Tile does not exist."}));
    // Drops the three reports above so that Only sees just the one from tile_add.
    ScriptErrorCatcher::Clear();
    EXPECT_EQ(N("tile_add", {7, 0, 0, 16, 16, 0, 0, 0}), -1);
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Background does not exist.");
}

TEST_F(LegacyTiles, ArraysOfIdsKeepTheirShapeWhenEmpty) {
    Enter();
    // No tiles: the result stays the number it was.
    const V none = Builtin_Call("tile_get_ids");
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.Real(), 0);
    // The depth 6 tile is created between the two at depth 5, which shows that the filter skips it
    // and keeps creation order.
    const double a = Add(0, 0, 5), b = Add(0, 0, 6), c = Add(0, 0, 5);
    EXPECT_EQ(Row(Builtin_Call("tile_get_ids_at_depth", {V(5.0)})), (std::vector<double>{a, c}));
    EXPECT_EQ(Row(Builtin_Call("tile_get_ids_at_depth", {V(6.0)})), (std::vector<double>{b}));
    // No tile at the depth: an empty row, never a stray id of 0.
    EXPECT_EQ(Row(Builtin_Call("tile_get_ids_at_depth", {V(7.0)})), std::vector<double>{});
    ScriptErrorCatcher errors;
    Builtin_Call("tile_get_ids", {V(1.0)});
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Incorrect argument count");
}

TEST_F(LegacyTiles, TileLayersActOnEveryTileOfTheirDepth) {
    CRoom& room = Enter();
    // The tiles cover 0 to 16 and 10 to 26 on both axes, with centres (8, 8) and (18, 18). From
    // (14, 14) the offsets are 6 and 4 per axis, so far wins.
    const double near = Add(0, 0, 5), far = Add(10, 10, 5), other = Add(0, 0, 6);
    // Both depth-5 tiles hold (14, 14); the centre of the second is nearer.
    EXPECT_EQ(N("tile_layer_find", {5, 14, 14}), far);
    EXPECT_EQ(N("tile_layer_find", {5, 2, 2}), near);
    EXPECT_EQ(N("tile_layer_find", {5, 100, 100}), -1);
    N("tile_layer_hide", {5});
    EXPECT_EQ(N("tile_get_visible", {near}), 0);
    EXPECT_EQ(N("tile_get_visible", {other}), 1);
    N("tile_layer_show", {5});
    EXPECT_EQ(N("tile_get_visible", {far}), 1);
    // Depth 5 moves by (3, 4): near goes to (3, 4) and far to (13, 14), while other stays at (0,
    // 0) on depth 6.
    N("tile_layer_shift", {5, 3, 4});
    EXPECT_EQ(N("tile_get_x", {far}), 13);
    EXPECT_EQ(N("tile_get_y", {near}), 4);
    N("tile_layer_depth", {6, 5});
    EXPECT_EQ(N("tile_get_depth", {other}), 5);
    // Point (5, 6) lies in near and in other, which has just joined depth 5, but not in far, which
    // starts at (13, 14). Both holders go, not just the nearest.
    N("tile_layer_delete_at", {5, 5, 6});
    EXPECT_EQ(N("tile_exists", {near}), 0);
    EXPECT_EQ(N("tile_exists", {other}), 0);
    EXPECT_EQ(N("tile_exists", {far}), 1);
    N("tile_layer_delete", {5});
    EXPECT_TRUE(room.tiles.empty());
}

}  // namespace
