// The layer, tilemap, tile-word and element built-ins through the built-in table, on a running
// room of a camera-mode game: the registration order, the exact report texts, and the behaviours
// whose results scripts rely on.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Background/Background.h"
#include "Files/Function/Function_Families.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Tilemap.h"
#include "Files/Runner/Console.h"
#include "RoomFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Runs the layer built-ins by name, as a script would, and compares results, report texts and the
// room's own layer structures. The fixture registers the family in a fresh function table and
// resets the shared target room and tile mask, after which most tests enter a room and build
// layers and elements through the built-ins themselves. Numbers travel as doubles in both
// directions, so layer and element ids are cast back to int32_t before they are used with the
// engine's lookup functions. Setters commonly answer -1 even when they succeed, so their effect is
// checked through a getter or the structure.
struct Registered {
    std::string_view name;
    int32_t argc;
};

// The family's names in registration order with their argument counts.
constexpr std::array<Registered, 151> kLayerNames{{
    {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
    {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2}, {"layer_has_instance", 2},
    {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2},
    {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2}, {"layer_vspeed", 2}, {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1}, {"layer_script_begin", 2}, {"layer_script_end", 2}, {"layer_shader", 2},
    {"layer_get_script_begin", 1}, {"layer_get_script_end", 1}, {"layer_get_shader", 1},
    {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
    {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
    {"layer_get_element_layer", 1}, {"layer_get_element_type", 1}, {"layer_element_move", 2},
    {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
    {"layer_background_get_id", 1}, {"layer_background_exists", 2}, {"layer_background_create", 2},
    {"layer_background_destroy", 1}, {"layer_background_visible", 2}, {"layer_background_htiled", 2},
    {"layer_background_vtiled", 2}, {"layer_background_xscale", 2}, {"layer_background_yscale", 2},
    {"layer_background_stretch", 2}, {"layer_background_blend", 2}, {"layer_background_alpha", 2},
    {"layer_background_index", 2}, {"layer_background_speed", 2}, {"layer_background_sprite", 2},
    {"layer_background_change", 2}, {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 1},
    {"layer_background_get_htiled", 1}, {"layer_background_get_vtiled", 1}, {"layer_background_get_xscale", 1},
    {"layer_background_get_yscale", 1}, {"layer_background_get_stretch", 1}, {"layer_background_get_blend", 1},
    {"layer_background_get_alpha", 1}, {"layer_background_get_index", 1}, {"layer_background_get_speed", 1},
    {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2}, {"layer_sprite_create", 4},
    {"layer_sprite_destroy", 1}, {"layer_sprite_change", 2}, {"layer_sprite_index", 2}, {"layer_sprite_speed", 2},
    {"layer_sprite_xscale", 2}, {"layer_sprite_yscale", 2}, {"layer_sprite_angle", 2}, {"layer_sprite_blend", 2},
    {"layer_sprite_alpha", 2}, {"layer_sprite_x", 2}, {"layer_sprite_y", 2}, {"layer_sprite_get_sprite", 1},
    {"layer_sprite_get_index", 1}, {"layer_sprite_get_speed", 1}, {"layer_sprite_get_xscale", 1},
    {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 1}, {"layer_sprite_get_blend", 1},
    {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 1}, {"layer_sprite_get_y", 1},
    {"instance_activate_layer", 1}, {"instance_deactivate_layer", 1}, {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1}, {"tilemap_tileset", 2},
    {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_set", 4}, {"tilemap_set_at_pixel", 4}, {"tilemap_get_tileset", 1},
    {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1}, {"tilemap_get_width", 1},
    {"tilemap_get_height", 1}, {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_get", 3},
    {"tilemap_get_at_pixel", 3}, {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3},
    {"tilemap_clear", 2}, {"draw_tilemap", 3}, {"draw_tile", 5}, {"tilemap_set_global_mask", 1},
    {"tilemap_get_global_mask", 0}, {"tilemap_set_mask", 2}, {"tilemap_get_mask", 1}, {"tilemap_get_frame", 1},
    {"tile_set_empty", 1}, {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2},
    {"tile_set_rotate", 2}, {"tile_get_empty", 1}, {"tile_get_index", 1}, {"tile_get_flip", 1},
    {"tile_get_mirror", 1}, {"tile_get_rotate", 1}, {"layer_tile_exists", 2}, {"layer_tile_create", 8},
    {"layer_tile_destroy", 1}, {"layer_tile_change", 2}, {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2},
    {"layer_tile_blend", 2}, {"layer_tile_alpha", 2}, {"layer_tile_x", 2}, {"layer_tile_y", 2},
    {"layer_tile_region", 5}, {"layer_tile_visible", 2}, {"layer_tile_get_sprite", 1},
    {"layer_tile_get_xscale", 1}, {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 1},
    {"layer_tile_get_alpha", 1}, {"layer_tile_get_x", 1}, {"layer_tile_get_y", 1}, {"layer_tile_get_region", 1},
    {"layer_tile_get_visible", 1}, {"layer_instance_get_instance", 1},
}};
static_assert(kLayerNames.size() == 151);

using V = OwnedValue;

// The target room, the global tile mask, the function table and the background table are shared by
// the whole process. They are therefore set before each test, and all but the mask are reset again
// afterwards.
class LayerBuiltins : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        g_GameHeader.isVersion2 = true;
        Layer_InitPools();
        // With -1 no target room is chosen and the layer built-ins act on the running room. A
        // target left over from another test would send new layers elsewhere.
        Layer_SetTargetRoom(-1);
        Tilemap_GlobalMask = 0xFFFFFFFF;
        // The table is emptied before the family is registered, so names registered by an earlier
        // test cannot be found in place of these.
        Code_Function_Free();
        InitLayerFunctions();
        Background_ClearTable();
    }
    void TearDown() override {
        Layer_SetTargetRoom(-1);
        Code_Function_Free();
        Background_ClearTable();
        RoomFixture::TearDown();
    }

    // Shortcut for built-ins whose answer is a number. It drops the kind of the result, so a test
    // that cares whether it got a bool or an array has to use Builtin_Call directly.
    static double N(const char* name, std::initializer_list<V> args = {}) { return Builtin_Call(name, args).Real(); }
    static V R(double d) { return V(d); }
    static V S(const char* text) { return V(text); }

    // A tile set of count 16 x 16 tiles in one row.
    static void DefineTileSet(int32_t index, int32_t count) {
        // The image is exactly as wide as the tiles need: 4 tiles give 64 x 16 pixels. The tile
        // layout is then written straight into the background, and tileCount is what limits the
        // tile indices a tilemap accepts.
        Background_Define(index, 16 * count, 16, "ts");
        CBackground* b = Background_Get(index);
        b->tileWidth = 16, b->tileHeight = 16, b->tileColumns = count, b->tileCount = count, b->framesPerTile = 1;
    }
    // The numbers of a one-row array result.
    static std::vector<double> Row(const V& value) {
        std::vector<double> out;
        // A result that is not an array becomes a marker value no test expects, so it cannot be
        // confused with an empty array, which gives an empty list.
        if (value.Kind() != VALUE_ARRAY) return {-12345};
        const RValueArray* a = value.get()->arr;
        if (a == nullptr || a->rowCount < 1) return out;
        // The real member is read without a conversion, so this suits only arrays that hold reals,
        // such as lists of ids.
        for (int32_t i = 0; i < a->rows[0].length; ++i) out.push_back(a->rows[0].items[i].real);
        return out;
    }
};

TEST_F(LayerBuiltins, AllNamesAreRegisteredInOrderWithTheirCounts) {
    int32_t first = -1;
    ASSERT_TRUE(Code_FindFunction("layer_get_id", first));
    // The rows are read at consecutive indices from the first name, so an entry inserted, dropped
    // or swapped within the family shows up at the row where the order breaks.
    for (size_t i = 0; i < kLayerNames.size(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        // No row of the table expects -2, so a count that was never filled in fails the
        // comparison.
        int32_t argc = -2;
        ASSERT_TRUE(Code_GetFunctionEntry(first + static_cast<int32_t>(i), name, handler, argc)) << i;
        EXPECT_EQ(name, kLayerNames[i].name) << "row " << i;
        EXPECT_EQ(argc, kLayerNames[i].argc) << name;
    }
    // 72 names on 71 handlers: the change member runs the sprite member's handler.
    int32_t sprite = -1, change = -1;
    ASSERT_TRUE(Code_FindFunction("layer_background_sprite", sprite));
    ASSERT_TRUE(Code_FindFunction("layer_background_change", change));
    EXPECT_EQ(Code_GetFunction(sprite)->handler, Code_GetFunction(change)->handler);
    // A call of none, as the interpreter may make, reaches every handler without harm.
    ScriptErrorCatcher errors;
    // The calls without arguments make many handlers complain. The catcher and the console capture
    // take those reports, which are not checked here.
    ConsoleCapture output(OutputConsole);
    Builtin_CallEveryWithNoArguments();
}

TEST_F(LayerBuiltins, WrongCountsReportTheirExactTextsAndGiveTheirDefaults) {
    Enter();
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* text;
        double result;
    };
    // The texts are compared letter for letter, including their irregular forms.
    // layer_background_change reports under the name layer_background_sprite because both share a
    // handler, the tile_get_ rows speak of tilemap_tile_get_, two layer_tile_ names stand in
    // quotes, and tilemap_set ends with a line break. The default result also differs by built-in:
    // the exists checks give 0, while many others give -1.
    const Case cases[] = {
        {"layer_sprite_x", {1}, "layer_sprite_x() - wrong number of arguments", -1},
        {"layer_background_change", {1}, "layer_background_sprite() - wrong number of arguments", -1},
        {"layer_tile_exists", {}, "layer_tile_exists() - takes one or two parameters", 0},
        {"layer_tile_exists", {1, 2, 3}, "layer_tile_exists() - takes one or two parameters", 0},
        {"layer_sprite_exists", {1}, "layer_sprite_exists() - wrong number of arguments", 0},
        {"layer_tile_alpha", {1}, "\"layer_tile_alpha\"() - wrong number of arguments", -1},
        {"layer_tile_get_visible", {}, "\"layer_tile_get_visible\"() - wrong number of arguments", -1},
        {"layer_tile_region", {1}, "layer_tile_region() - wrong number of arguments", -1},
        {"layer_background_get_xscale", {}, "layer_background_get_xscale() - wrong number of arguments", -1},
        {"tile_get_index", {}, "tilemap_tile_get_index() - wrong number of arguments", -1},
        {"tile_get_rotate", {1, 2}, "tilemap_tile_get_rotate() - wrong number of arguments", -1},
        {"tile_set_index", {1}, "tile_set_index() - wrong number of arguments", -1},
        {"tilemap_set", {1}, "tilemap_set() - wrong number of arguments\n", 0},
        {"layer_depth", {1}, "layer_depth() - wrong number of parameters", -1},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID", -1},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments", -1},
        {"layer_exists", {}, "layer_exists() - wrong number of arguments", 0},
        {"layer_get_x", {}, "layer_get_x() - wrong number of arguments", 0},
        {"layer_create", {}, "layer_create() - must have at least 1 argument", -1},
        {"layer_element_move", {1}, "layer_element_move() - takes two parameters", -1},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters", 0},
    };
    for (const Case& c : cases) {
        // A new catcher for each row keeps the report of one call from being counted for the next.
        ScriptErrorCatcher errors;
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(RValue_MakeReal(d));
        // The result starts at 0, so an expected -1 must have been written during the call.
        OwnedValue result(0.0);
        Builtin_CallByName(c.name, result.get(), args);
        EXPECT_EQ(ScriptErrorCatcher::Only(), c.text) << c.name;
        EXPECT_EQ(result.Real(), c.result) << c.name;
    }
}

// Follows two named layers through listing, lookup and a depth change, and checks that the
// instances on a layer take over its depth.
TEST_F(LayerBuiltins, LayersAreListedFoundNamedAndMoved) {
    CRoom& room = Enter();
    Define(0, "oParent");
    Define(1, "oChild", 0);
    const double deep = N("layer_create", {R(300), S("Deep")});
    const double near = N("layer_create", {R(100), S("Near")});
    room.CreateInstanceAtDepth(0, 0, 200, 1);  // joins an auto-created layer
    // The layer at depth 200, made for the instance, is missing from the list. The other two come
    // in order of depth, 100 before 300, although the deeper one was created first.
    EXPECT_EQ(Row(Builtin_Call("layer_get_all")), (std::vector<double>{near, deep}));
    // When no layer has the depth, the answer is still an array, with -1 as its only item, and not
    // a bare number.
    EXPECT_EQ(Row(Builtin_Call("layer_get_id_at_depth", {R(555)})), (std::vector<double>{-1}));
    EXPECT_EQ(Row(Builtin_Call("layer_get_id_at_depth", {R(100)})), (std::vector<double>{near}));
    // A layer created with a depth alone has an empty name.
    EXPECT_EQ(Builtin_Call("layer_get_name", {R(N("layer_create", {R(7)}))}).Text(), "");
    EXPECT_EQ(Builtin_Call("layer_get_name", {R(near)}).Text(), "Near");
    // Layer names are matched without regard to case.
    EXPECT_EQ(N("layer_exists", {S("nEAR")}), 1);
    EXPECT_EQ(N("layer_get_id", {S("DEEP")}), deep);

    // The first instance is of object 1, the child, and the second of object 0, its parent.
    CInstance* a = room.CreateInstanceOnLayer(0, 0, Layer_FindById(&room, static_cast<int32_t>(near)), 1);
    CInstance* b = room.CreateInstanceOnLayer(0, 0, Layer_FindById(&room, static_cast<int32_t>(near)), 0);
    EXPECT_EQ(N("layer_has_instance", {S("Near"), R(0)}), 1);  // a child's instance counts for the parent
    EXPECT_EQ(N("layer_has_instance", {S("Deep"), R(0)}), 0);
    // The second argument may be an instance id as well as an object index.
    EXPECT_EQ(N("layer_has_instance", {S("Near"), R(a->i_id)}), 1);

    // Going from 100 to 400 takes the layer past the one at 300, so it has to become the last in
    // the room's list. It keeps its id and name, and both instances get the new depth. The -1 is
    // the normal answer here.
    EXPECT_EQ(N("layer_depth", {S("Near"), R(400)}), -1);
    const CLayer* moved = Layer_FindById(&room, static_cast<int32_t>(near));
    EXPECT_EQ(moved->depth, 400);
    EXPECT_FALSE(moved->autoCreated);
    EXPECT_STREQ(moved->name, "Near");
    EXPECT_EQ(a->i_depth, 400.0f);
    EXPECT_EQ(b->i_depth, 400.0f);
    EXPECT_EQ(room.layerLast, moved);
    EXPECT_EQ(N("layer_get_depth", {R(near)}), 400);

    // An instance added to another layer takes its depth.
    EXPECT_EQ(N("layer_add_instance", {S("Deep"), R(a->i_id)}), -1);
    EXPECT_EQ(a->i_depth, 300.0f);
    EXPECT_EQ(N("layer_has_instance", {S("Deep"), R(a->i_id)}), 1);
}

TEST_F(LayerBuiltins, DeactivatingThenActivatingALayerRestoresEveryInstance) {
    CRoom& room = Enter();
    Define(0, "oThing");
    CLayer* layer = Layer_Create(&room, 10, "L");
    std::vector<CInstance*> made;
    for (int i = 0; i < 3; ++i) made.push_back(room.CreateInstanceOnLayer(0, 0, layer, 0));
    N("instance_deactivate_layer", {S("L")});
    for (CInstance* i : made) EXPECT_TRUE(i->i_deactivated);
    N("instance_activate_layer", {S("L")});
    for (CInstance* i : made) EXPECT_FALSE(i->i_deactivated);
    // Deactivated instances must not drop off the layer, or activating it could not find them
    // again.
    EXPECT_EQ(layer->count, 3);
}

// Creates one background, one sprite and one tile on the same layer, then reads defaults, changes
// settings and calls built-ins with elements of the wrong kind.
TEST_F(LayerBuiltins, ElementsCreatedThroughTheBuiltinsReadBackTheirDefaultsAndSettings) {
    CRoom& room = Enter();
    {
        // The layer does not exist yet, so creation gives -1 and prints a text without a line
        // break. The same call succeeds once the layer is there.
        ConsoleCapture output(OutputConsole);
        EXPECT_EQ(N("layer_background_create", {S("Back"), R(3)}), -1);
        EXPECT_EQ(output.console.text, "layer_background_create() - could not find specified layer in current room");
    }
    N("layer_create", {R(50), S("Back")});
    const double bg = N("layer_background_create", {S("Back"), R(3)});
    const double sp = N("layer_sprite_create", {S("Back"), R(4), R(5), R(6)});
    // The last four arguments are the region and come back as the array 8, 9, 10, 11 below.
    const double tl = N("layer_tile_create", {S("Back"), R(1), R(2), R(0), R(8), R(9), R(10), R(11)});

    EXPECT_EQ(N("layer_background_get_blend", {R(bg)}), -1);
    EXPECT_EQ(N("layer_background_get_sprite", {R(bg)}), 3);
    EXPECT_EQ(N("layer_background_get_speed", {R(bg)}), 1);
    EXPECT_EQ(N("layer_background_get_visible", {R(sp)}), 1);  // not a background: the default
    EXPECT_EQ(N("layer_sprite_get_xscale", {R(9999)}), 1);
    // For an unknown element the region getter gives the plain number -1 in place of an array.
    EXPECT_EQ(Builtin_Call("layer_tile_get_region", {R(9999)}).Real(), -1);
    EXPECT_EQ(Row(Builtin_Call("layer_tile_get_region", {R(tl)})), (std::vector<double>{8, 9, 10, 11}));
    EXPECT_EQ(N("layer_sprite_get_x", {R(sp)}), 4);

    struct Setting {
        const char* set;
        double value;
        const char* get;
        double id;
        double expected;
    };
    // Conversions differ between the element kinds. A visibility of 0.3 shows a tile but hides a
    // background, so the two cannot share one rule. Blend values lose their fraction toward zero:
    // 255.9 becomes 255 and -1.5 becomes -1.
    const Setting settings[] = {
        {"layer_tile_visible", 0.3, "layer_tile_get_visible", tl, 1},
        {"layer_tile_visible", 0, "layer_tile_get_visible", tl, 0},
        {"layer_background_visible", 0.3, "layer_background_get_visible", bg, 0},
        {"layer_tile_blend", 255.9, "layer_tile_get_blend", tl, 255},
        {"layer_tile_blend", -1.5, "layer_tile_get_blend", tl, -1},
        {"layer_background_change", 12, "layer_background_get_sprite", bg, 12},
        {"layer_sprite_angle", 45.5, "layer_sprite_get_angle", sp, 45.5},
        {"layer_sprite_x", 2.5, "layer_sprite_get_x", bg, 0},  // wrong kind: silent
    };
    // The rows run in order on the same three elements, so a later row sees what an earlier one
    // set. The setter answers -1 whether or not it found an element of its kind.
    for (const Setting& s : settings) {
        EXPECT_EQ(N(s.set, {R(s.id), R(s.value)}), -1) << s.set;
        EXPECT_EQ(N(s.get, {R(s.id)}), s.expected) << s.set << " " << s.value;
    }

    // With the id alone the tile check accepts an element of another kind, here the sprite. With a
    // layer in front the kind has to match, so the same sprite gives 0.
    EXPECT_EQ(N("layer_tile_exists", {R(sp)}), 1);
    EXPECT_EQ(N("layer_tile_exists", {S("Back"), R(sp)}), 0);
    EXPECT_EQ(N("layer_tile_exists", {S("Back"), R(tl)}), 1);
    EXPECT_EQ(N("layer_sprite_exists", {S("Back"), R(sp)}), 1);
    EXPECT_EQ(N("layer_background_exists", {S("Back"), R(sp)}), 0);

    // Destroying takes any kind.
    N("layer_sprite_destroy", {R(bg)});
    EXPECT_EQ(Layer_FindElement(&room, static_cast<int32_t>(bg), nullptr), nullptr);
}

// Covers lookup of an element by its name, and the lifetime of a layer that was created
// automatically.
TEST_F(LayerBuiltins, ElementNamesAndAutoLayersFollowTheirRules) {
    CRoom& room = Enter();
    CLayer* layer = Layer_Create(&room, 5, "Sky");
    // The element is allocated and attached by hand because layer_background_create takes only a
    // layer and a sprite, which leaves no way to give a name.
    auto* named = static_cast<CLayerBackgroundElement*>(Layer_AllocElement(kLayerElementBackground));
    named->background = new LayerBackgroundRecord{};
    named->name = "SKY";
    const int32_t id = Layer_AttachElement(&room, layer, named, true);
    EXPECT_EQ(N("layer_background_get_id", {S("sky")}), id);
    // The lookup compares the name the element has at the time of the call, so the old name stops
    // matching at once.
    named->name = "Cloud";
    EXPECT_EQ(N("layer_background_get_id", {S("sky")}), -1);

    // The last element of an auto-created layer takes the layer with it.
    CLayer* automatic = Layer_CreateAuto(&room, 77);
    // The id is copied first, since the layer is gone by the last check and its pointer must not
    // be read then.
    const int32_t autoId = automatic->id;
    const double sp = N("layer_sprite_create", {R(autoId), R(0), R(0), R(0)});
    EXPECT_EQ(N("layer_exists", {R(autoId)}), 1);
    // A tile built-in removes the sprite here. What empties the layer is the loss of its last
    // element, whatever kind that element has.
    N("layer_tile_destroy", {R(sp)});
    EXPECT_EQ(N("layer_exists", {R(autoId)}), 0);
}

// These built-ins work on plain numbers, so no room is entered.
TEST_F(LayerBuiltins, TileWordsAreTakenApartAndBuilt) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Bit 28 is mirror, bit 29 flip and bit 30 rotate. The getter takes the index from the low 19
    // bits, so -1 gives 524287. The index setter lets one bit more through: 0x80001 goes in as
    // 0x30080001 and reads back as 1. A tile is empty when its index is 0, whatever its flags, and
    // setting it empty keeps the flags. A flag argument of 0.6 sets the bit and 0.5 clears it.
    // Clearing rotate in -1 leaves 0xBFFFFFFF, which is returned as the signed number -1073741825.
    const Case cases[] = {
        {"tile_set_index", {0x30000007, 12}, 0x3000000C},
        {"tile_set_index", {0x30000007, 0x80001}, 0x30080001},
        {"tile_get_index", {0x30080001}, 1},
        {"tile_get_index", {-1}, 524287},
        {"tile_get_empty", {0x10000000}, 1},
        {"tile_get_empty", {5}, 0},
        {"tile_set_empty", {0x30000007}, 0x30000000},
        {"tile_get_mirror", {0x10000000}, 1},
        {"tile_get_flip", {0x20000000}, 1},
        {"tile_get_rotate", {0x40000000}, 1},
        {"tile_get_rotate", {0x20000000}, 0},
        {"tile_set_mirror", {1, 0.6}, 0x10000001},
        {"tile_set_mirror", {0x10000001, 0.5}, 1},
        {"tile_set_flip", {1, 1}, 0x20000001},
        {"tile_set_rotate", {1, 1}, 0x40000001},
        {"tile_set_rotate", {-1, 0}, static_cast<double>(static_cast<int32_t>(0xBFFFFFFF))},
    };
    for (const Case& c : cases) EXPECT_EQ(Builtin_Number(c.name, c.args), c.expected) << c.name;
}

// Uses a map of 3 x 2 cells with 16-pixel tiles and a set of 4 tiles, so the valid columns are 0
// to 2, the rows 0 to 1 and the tile indices 0 to 3.
TEST_F(LayerBuiltins, TilemapCellsAreReadAndWrittenByCellAndPixel) {
    CRoom& room = Enter();
    DefineTileSet(0, 4);
    const double layer = N("layer_create", {R(10), S("Ground")});
    // The layer is moved so that pixel lookups have to add its offset to the map's own.
    Layer_FindById(&room, static_cast<int32_t>(layer))->x = 100;
    const double map = N("layer_tilemap_create", {R(layer), R(8), R(0), R(0), R(3), R(2)});
    ASSERT_GE(map, 0);
    EXPECT_EQ(N("layer_tilemap_get_id", {R(layer)}), -1);  // made by a script: no name
    EXPECT_EQ(N("layer_tilemap_exists", {R(layer), R(map)}), 1);
    EXPECT_EQ(N("tilemap_get_width", {R(map)}), 3);
    EXPECT_EQ(N("tilemap_get_tile_width", {R(map)}), 16);

    {
        ConsoleCapture output(OutputConsole);
        // Index 4 is the first one past a set of 4 tiles. The refusal is a bool, unlike the -1
        // that many other built-ins give.
        const V refused = Builtin_Call("tilemap_set", {R(map), R(4), R(0), R(0)});
        EXPECT_EQ(refused.Kind(), VALUE_BOOL);
        EXPECT_EQ(refused.Real(), 0);
        EXPECT_EQ(output.console.text, "tilemap_set() - tile index outside tile set size\n");
    }
    EXPECT_EQ(N("tilemap_set", {R(map), R(0x80000001), R(2), R(1)}), 1);
    // A cell with its top bit set reads back as a positive number, 2147483649, and not as a
    // negative one.
    EXPECT_EQ(N("tilemap_get", {R(map), R(2), R(1)}), 2147483649.0);
    EXPECT_EQ(N("tilemap_get", {R(map), R(3), R(0)}), -1);
    // The range check looks at the tile after masking. With a mask of 0 even index 0x7FFFF passes
    // in a set of 4 tiles, yet the cell stores the value unmasked.
    N("tilemap_set_global_mask", {R(0)});
    EXPECT_EQ(N("tilemap_set", {R(map), R(0x7FFFF), R(0), R(0)}), 1);
    EXPECT_EQ(N("tilemap_get", {R(map), R(0), R(0)}), 0x7FFFF);
    EXPECT_EQ(N("tilemap_get_global_mask"), 0);
    // Without the full mask the later writes would no longer be checked against the tile set.
    N("tilemap_set_global_mask", {R(0xFFFFFFFF)});

    // The map starts at the layer's x (100) plus its own (8): 108 .. 156 across, 0 .. 32 down.
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {R(map), R(107.9), R(1)}), -1);
    // 140 - 108 is 32, and 32 / 16 gives column 2. Likewise y 20 falls in row 1.
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {R(map), R(140), R(1)}), 2);
    EXPECT_EQ(N("tilemap_get_cell_y_at_pixel", {R(map), R(140), R(20)}), 1);
    // Just inside the right and bottom edges this is column 2, row 1, the cell written earlier
    // with 0x80000001.
    EXPECT_EQ(N("tilemap_get_at_pixel", {R(map), R(155.999), R(31.999)}), 2147483649.0);
    // The tile comes before the pixel position: x 109 is 1 pixel into column 0 and y 17 is 1 pixel
    // into row 1.
    EXPECT_EQ(N("tilemap_set_at_pixel", {R(map), R(3), R(109), R(17)}), 1);
    EXPECT_EQ(N("tilemap_get", {R(map), R(0), R(1)}), 3);

    // Clearing writes the given tile to every cell, so the earlier values, flags included, are all
    // replaced by 2.
    N("tilemap_clear", {R(map), R(2)});
    const auto* tilemap = static_cast<const CLayerTilemapElement*>(Layer_FindElement(&room, static_cast<int32_t>(map), nullptr));
    ASSERT_EQ(Tilemap_CellCount(tilemap), 6);
    for (int64_t i = 0; i < 6; ++i) EXPECT_EQ(tilemap->cells[i], 2u) << i;

    // Destroying takes any element kind.
    const double sprite = N("layer_sprite_create", {R(layer), R(0), R(0), R(0)});
    N("layer_tilemap_destroy", {R(sprite)});
    EXPECT_EQ(Layer_FindElement(&room, static_cast<int32_t>(sprite), nullptr), nullptr);
}

// With 7-pixel tiles the single-precision product for a pixel a hair inside the right edge rounds up
// to the next column: the cell-at-pixel built-ins give it as it is, the cell readers stay inside.
TEST_F(LayerBuiltins, CellAtPixelIsNotClampedIntoTheGrid) {
    Enter();
    Background_Define(0, 7, 7, "ts");
    CBackground* b = Background_Get(0);
    b->tileWidth = 7, b->tileHeight = 7, b->tileColumns = 1, b->tileCount = 1, b->framesPerTile = 1;
    const double layer = N("layer_create", {R(10)});
    const double map = N("layer_tilemap_create", {R(layer), R(0), R(0), R(0), R(1), R(1)});
    // The float nearest 1/7 is slightly too large. Multiplied by this value it gives about
    // 0.99999998, which rounds to 1 in single precision.
    const double edge = 6.999999523162842;  // the float just below 7
    // The map has only column 0, so the 1 lies outside the grid. A script that passes it on to
    // tilemap_get asks for a cell that is not there.
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {R(map), R(edge), R(0)}), 1);
    EXPECT_EQ(N("tilemap_get_cell_y_at_pixel", {R(map), R(0), R(edge)}), 1);
    // Index 0 is the only tile of the set, and the mirror bit makes the cell differ from a cleared
    // one and from the -1 of a failed read.
    N("tilemap_set", {R(map), R(0x10000000), R(0), R(0)});
    EXPECT_EQ(N("tilemap_get_at_pixel", {R(map), R(edge), R(edge)}), 0x10000000);
}

TEST_F(LayerBuiltins, TilemapSizesThatDisagreeWithTheirCellsAreRefused) {
    Enter();
    const double layer = N("layer_create", {R(10)});
    // 4 x -1 gives a negative count. -65536 x -65536 is 2 to the power of 32, which wraps to 0 in
    // 32 bits, so the product alone cannot show that both sides are negative. 8192 x 4096 asks for
    // 33,554,432 cells.
    for (const auto& [w, h] : std::vector<std::pair<double, double>>{{4, -1}, {-65536, -65536}, {8192, 4096}}) {
        ConsoleCapture output(OutputConsole);
        EXPECT_EQ(N("layer_tilemap_create", {R(layer), R(0), R(0), R(0), R(w), R(h)}), -1) << w << " x " << h;
        EXPECT_EQ(output.console.text, "layer_tilemap_create() - invalid tilemap size\n");
    }
    // 16,777,216 cells are still accepted, so a size limit must not be set below that.
    EXPECT_GE(N("layer_tilemap_create", {R(layer), R(0), R(0), R(0), R(4096), R(4096)}), 0);
}

// A width or height of 0 makes a tilemap without cells: it exists, and the cell built-ins say so.
TEST_F(LayerBuiltins, ATilemapWithoutCellsIsMadeAndReportedAsZeroByZero) {
    Enter();
    const double layer = N("layer_create", {R(10)});
    // With 0 x 4 and 3 x 0 one side is not zero, and the map has to remember it although it holds
    // no cells.
    for (const auto& [w, h] : std::vector<std::pair<double, double>>{{0, 0}, {0, 4}, {3, 0}}) {
        ConsoleCapture output(OutputConsole);
        const double map = N("layer_tilemap_create", {R(layer), R(0), R(0), R(0), R(w), R(h)});
        ASSERT_GE(map, 0) << w << " x " << h;
        // Creation has to be silent. The same capture goes on collecting, so the text checked
        // further down comes from tilemap_set alone.
        EXPECT_EQ(output.console.text, "");
        EXPECT_EQ(N("layer_tilemap_exists", {R(layer), R(map)}), 1);
        EXPECT_EQ(N("tilemap_get_width", {R(map)}), w);
        EXPECT_EQ(N("tilemap_get_height", {R(map)}), h);
        EXPECT_EQ(N("tilemap_set", {R(map), R(1), R(0), R(0)}), 0);
        // The text says 0 by 0 for all three sizes, even where the width or height getter gives 3
        // or 4.
        EXPECT_EQ(output.console.text, "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    }
}

// While a target room is set, layers are created and looked up in that stored room, and the
// running room stays untouched.
TEST_F(LayerBuiltins, AStoredTargetRoomTakesNewLayersAndInstanceIds) {
    Enter();
    const int32_t stored = Room_Add();
    N("layer_set_target_room", {R(stored)});
    EXPECT_EQ(N("layer_get_target_room"), stored);
    const double made = N("layer_create", {R(20), S("Made")});
    EXPECT_NE(Layer_FindById(Room_Get(stored), static_cast<int32_t>(made)), nullptr);
    EXPECT_EQ(Layer_FindById(Run_CurrentRoom, static_cast<int32_t>(made)), nullptr);
    // No instance with this id was created here. In a stored room the layer takes the bare id, so
    // the call works without a live instance.
    N("layer_add_instance", {S("Made"), R(100123)});
    N("layer_add_instance", {S("Made"), R(100123)});  // moved, not doubled
    EXPECT_EQ(Layer_FindByName(Room_Get(stored), "Made")->count, 1);
    N("layer_reset_target_room");
    EXPECT_EQ(N("layer_get_target_room"), -1);
    // After the reset, names are looked up in the running room again, which never had this layer.
    EXPECT_EQ(N("layer_exists", {S("Made")}), 0);
}

}  // namespace
