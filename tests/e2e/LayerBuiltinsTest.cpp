// The layer, tilemap, element and legacy tile built-ins through the real runner: each table is a
// game that prints what the built-ins answer and ends from a step event.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using LayerBuiltins = E2ETest;
using namespace game_text;

const std::string kEnd = Event("step", Drop(Call("game_end")));

// A camera-mode game: a four-tile set, the rooms given, and the objects given after oCtl, whose
// create event runs body and whose step event ends the game unless step says otherwise.
std::string CameraGame(const std::string& rooms, const std::string& body, const std::string& objects,
                       const std::string& step = kEnd) {
    return MiniPackage("LayerFns").Header("major 2").Rooms(rooms).Variables({"depth"}).Text() +
           "BGND v2\n background tsFour size 64 16 version 2 tileset 16 16 0 0 4 1 4 0 tiles 0 1 2 3\nend\n"
           "OBJT\n object oCtl depth 50\n" + Event("create", body) + step + " end\n" + objects + "end\n";
}

std::string G(const std::string& name) { return "push.v global." + name + "\n"; }

TEST_F(LayerBuiltins, LayersAreListedFoundMovedAndTargeted) {
    std::string body;
    body += Show(Call("layer_get_all"));
    body += Show(Call("layer_get_id_at_depth", {Int(555)}));
    body += Show(Call("layer_get_name", {Call("layer_create", {Int(7)})}));
    body += Show(Call("layer_exists", {Str("named1")}));
    body += Show(Call("layer_has_instance", {Str("Named1"), Int(1)}));  // oParent
    body += Drop(Call("layer_depth", {Str("Named1"), Int(400)}));
    body += Show(Call("layer_get_depth", {Str("Named1")}));
    body += Show(Call("layer_get_name", {Int(1)}));
    body += Drop(Call("instance_deactivate_layer", {Str("Named1")}));
    body += Show(Call("instance_number", {Int(2)}));  // oChild
    body += Drop(Call("instance_activate_layer", {Str("Named1")}));
    body += Show(Call("instance_number", {Int(2)}));  // oChild
    body += SetGlobal("made", Call("instance_create_depth", {Int(0), Int(0), Int(999), Int(3)}));
    body += Drop(Call("layer_add_instance", {Str("Named2"), G("made")}));
    body += Drop(Call("layer_set_target_room", {Int(1)}));
    body += Drop(Call("layer_create", {Int(20), Str("Made")}));
    body += Drop(Call("layer_reset_target_room"));
    body += Show(Call("layer_exists", {Str("Made")}));
    const std::string objects =
        " object oParent\n end\n"
        " object oChild parent oParent\n" + Event("step_begin", Show("push.v self.depth\n")) + " end\n"
        " object oLone\n" + Event("step_begin", Show("push.v self.depth\n")) + " end\n"
        " object oNext\n" + Event("create", Show(Call("layer_exists", {Str("Made")})) +
                                              Show(Call("layer_get_depth", {Str("Made")}))) + kEnd + " end\n";
    const std::string rooms =
        "ROOM\n"
        " room r0 record-version 2\n"
        "  instance 0 0 oChild id 100001\n  instance 0 0 oChild id 100002\n  instance 0 0 oCtl id 100003\n"
        "  layer Named1 instances 100 ids 100001 100002\n"
        "  layer Named2 instances 300\n"
        " end\n"
        " room r1 record-version 2\n  instance 0 0 oNext id 100010\n"
        " end\n"
        "end\n";
    const std::string go = Event("step", Drop(Call("room_goto", {Int(1)})));
    const RunResult r = RunUntilQuit(WritePackage(CameraGame("r0 r1", body, objects, go) + rooms), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "{ { 1,2 },  }",  // the named layers only, by depth
                                 "{ { -1 },  }",   // no layer at the depth
                                 "",               // a layer made without a name
                                 "1",              // any case
                                 "1",              // a child's instance counts for its parent
                                 "400",
                                 "Named1",  // moved, named, not merged
                                 "0", "2",  // deactivated, then all back
                                 "0",       // the stored room took the layer
                                 "400", "400", "300",  // the first step: both children moved, the added one at its layer
                                 "1", "20",            // the next visit holds a copy of the layer
                             }))
        << r.Describe();
}

TEST_F(LayerBuiltins, TilemapCellsAndTileWords) {
    std::string body;
    body += Show(Call("tile_set_index", {Int(0x30000007), Int(12)}));
    body += SetGlobal("w", Call("tile_set_index", {Int(0x30000007), Int(0x80001)}));
    body += Show(G("w")) + Show(Call("tile_get_index", {G("w")}));
    body += Show(Call("tile_get_index", {Int(-1)}));
    body += SetGlobal("m", Call("layer_tilemap_get_id", {Str("Ground")}));
    body += Show(Call("tilemap_set", {G("m"), Int(4), Int(0), Int(0)}));  // index 4 of 4 tiles
    body += Drop(Call("tilemap_set_global_mask", {Int(0)}));
    body += Show(Call("tilemap_set", {G("m"), Int(4), Int(0), Int(0)}));
    body += Drop(Call("tilemap_set_global_mask", {Num(4294967295.0)}));
    body += Drop(Call("tilemap_set", {G("m"), Num(2147483649.0), Int(1), Int(0)}));
    body += Show(Call("tilemap_get", {G("m"), Int(1), Int(0)}));
    body += Show(Call("tilemap_get_cell_x_at_pixel", {G("m"), Num(-0.5), Int(0)}));
    body += Show(Call("tilemap_get_at_pixel", {G("m"), Num(47.99), Int(1)}));
    body += SetGlobal("l", Call("layer_create", {Int(60)}));
    body += SetGlobal("t", Call("layer_tilemap_create", {G("l"), Int(0), Int(0), Int(0), Int(3), Int(2)}));
    body += Show(Call("layer_tilemap_get_id", {G("l")}));
    body += Drop(Call("tilemap_clear", {G("t"), Int(3)}));
    body += Show(Call("tilemap_get", {G("t"), Int(2), Int(1)}));
    body += SetGlobal("s", Call("layer_sprite_create", {G("l"), Int(0), Int(0), Int(0)}));
    body += Drop(Call("layer_tilemap_destroy", {G("s")}));
    body += Show(Call("layer_tile_exists", {G("s")}));
    const std::string rooms = "ROOM\n room r0 record-version 2\n  instance 0 0 oCtl id 100001\n"
                              "  layer Ground tiles 200 tileset 0 cells 3 1 1 2 3\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(CameraGame("r0", body, "") + rooms), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "805306380", "805830657", "1", "524287",
                                 "tilemap_set() - tile index outside tile set size", "0",  // refused
                                 "1",                                                       // mask 0: any index
                                 "2147483649", "-1",
                                 "3",   // the last column's word
                                 "-1",  // a script's tilemap has no name
                                 "3",   // every cell cleared
                                 "0",   // the sprite was removed
                             }))
        << r.Describe();
}

TEST_F(LayerBuiltins, ElementSettingsDefaultsAndDestruction) {
    std::string body;
    body += SetGlobal("b", Call("layer_background_create", {Str("Back"), Int(0)}));
    body += SetGlobal("s", Call("layer_sprite_create", {Str("Back"), Int(1), Int(2), Int(0)}));
    body += SetGlobal("t", Call("layer_tile_create", {Str("Back"), Int(0), Int(0), Int(0), Int(0), Int(0), Int(16),
                                                      Int(16)}));
    body += Show(Call("layer_sprite_x", {G("s"), Int(9)}));
    body += Show(Call("layer_background_get_blend", {G("b")}));
    body += Show(Call("layer_background_get_visible", {G("s")}));
    body += Show(Call("layer_sprite_get_xscale", {Int(99999)}));
    body += Show(Call("layer_tile_get_region", {Int(99999)}));
    body += Show(Call("layer_tile_get_region", {G("t")}));
    body += Drop(Call("layer_tile_visible", {G("t"), Num(0.3)}));
    body += Drop(Call("layer_background_visible", {G("b"), Num(0.3)}));
    body += Show(Call("layer_tile_get_visible", {G("t")}));
    body += Show(Call("layer_background_get_visible", {G("b")}));
    body += Drop(Call("layer_tile_blend", {G("t"), Num(255.9)}));
    body += Show(Call("layer_tile_get_blend", {G("t")}));
    body += Show(Call("layer_tile_exists", {G("s")}));
    body += Show(Call("layer_tile_exists", {Str("Back"), G("s")}));
    body += Show(Call("layer_background_get_id", {Str("SKY")}));
    body += Drop(Call("layer_sprite_destroy", {G("b")}));
    body += Show(Call("layer_background_exists", {Str("Back"), G("b")}));
    body += Show(Call("layer_sprite_create", {Int(999), Int(0), Int(0), Int(0)}));  // no such layer
    const std::string rooms = "ROOM\n room r0 record-version 2\n  instance 0 0 oCtl id 100001\n"
                              "  layer Back assets 100\n"
                              "  layer Sky background 300 colour 0xFF000000\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(CameraGame("r0", body, "") + rooms), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "-1",                // a setter's answer
                                 "-1",                // colour 0xFFFFFFFF read as a signed integer
                                 "1", "1", "-1",      // the getters' defaults
                                 "{ { 0,0,16,16 },  }",
                                 "1", "0",            // any value but 0 shows a tile; a background needs > 0.5
                                 "255",
                                 "1", "0",            // any element of the id; a tile of that layer
                                 "1",                 // the package's background element, by the layer's name
                                 "0",                 // destroyed through the sprite member
                                 "layer_sprite_create() - could not find specified layer in current room", "-1",
                             }))
        << r.Describe();
}

// Activating an instance re-sorts its element whether or not it was deactivated: an active one
// goes to the front of its layer, so it is drawn below the others there. The layer's elements
// 1 and 2 carry instances 100001 and 100002; the second activates itself in its create event.
TEST_F(LayerBuiltins, ActivatingAnActiveInstanceMovesItsElementToTheFront) {
    const std::string elements = Show(Call("layer_get_all_elements", {Str("Inst")}));
    const std::string objects = " object oFirst\n" + Event("create", elements) + " end\n"
                                " object oSecond\n" +
                                Event("create", Drop(Call("instance_activate_object", {Int(-1)})) + elements) +
                                " end\n";
    const std::string rooms = "ROOM\n room r0 record-version 2\n"
                              "  instance 0 0 oFirst id 100001\n  instance 0 0 oSecond id 100002\n"
                              "  instance 0 0 oCtl id 100003\n"
                              "  layer Inst instances 100 ids 100001 100002\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(CameraGame("r0", elements, objects) + rooms), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"{ { 1,2 },  }", "{ { 2,1 },  }", "{ { 2,1 },  }"}))
        << r.Describe();
}

// layer_destroy_instances walks the layer's elements while each destroy event makes a new oV on
// that layer, in front of the rest: the walk passes over the instances made after it began, so it
// ends, and the two new ones are all that oV has left.
TEST_F(LayerBuiltins, DestroyingALayersInstancesLeavesThoseTheirEventsMake) {
    const std::string objects =
        " object oV\n" + Event("destroy", Drop(Call("instance_create_layer", {Int(0), Int(0), Str("Inst"), Int(1)}))) +
        " end\n";
    const std::string step =
        Event("step", Drop(Call("layer_destroy_instances", {Str("Inst")})) + Show(Call("instance_number", {Int(1)})) +
                          Show(Call("layer_get_all_elements", {Str("Inst")})) + Drop(Call("game_end")));
    const std::string rooms =
        "ROOM\n room r0 record-version 2\n"
        "  instance 0 0 oV id 100001\n  instance 0 0 oV id 100002\n"
        "  instance 0 0 oCtl id 100003\n"
        "  layer Inst instances 100 ids 100001 100002\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(CameraGame("r0", "", objects, step) + rooms), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"2", "{ { 5,4 },  }"})) << r.Describe();
}

// An older-format game: the running room's free-standing tiles.
TEST_F(LayerBuiltins, LegacyTilesOfAnOlderGame) {
    std::string body;
    body += Show(Call("tile_get_ids"));
    body += SetGlobal("a", Call("tile_add", {Int(0), Int(0), Int(0), Int(16), Int(16), Int(0), Int(0), Int(10)}));
    body += SetGlobal("b", Call("tile_add", {Int(0), Int(0), Int(0), Int(16), Int(16), Int(32), Int(0), Int(10)}));
    body += Show(G("a")) + Show(G("b"));
    body += Show(Call("tile_get_id", {Call("tile_get_count")}));
    body += Drop(Call("tile_delete", {G("a")}));
    body += Show(Call("tile_get_id", {Int(0)}));
    body += Show(Call("tile_add", {Int(0), Int(0), Int(0), Int(16), Int(16), Int(0), Int(0), Int(10)}));
    body += Drop(Call("tile_set_background", {G("b"), Int(42)}));
    body += Show(Call("tile_get_background", {G("b")}));
    body += Show(Call("tile_get_ids_at_depth", {Int(3)}));
    const std::string game = MiniPackage("OldTiles").Rooms("r0").Text() +
                             "BGND\n background bgTiles size 64 64\nend\n"
                             "OBJT\n object oCtl\n" + Event("create", body) + kEnd + " end\nend\n"
                             "ROOM\n room r0\n  instance 0 0 oCtl id 100001\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(game), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "0",  // no tiles: a number, not an array
                                 "10000001", "10000002", "-1",
                                 "10000002",  // the former second tile
                                 "10000003",  // ids are never reused
                                 "42",        // no such background, stored anyway
                                 "{ {  },  }",
                             }))
        << r.Describe();
}

}  // namespace
