// The asset built-ins: the family's registration in both package formats, the world-asset built-ins
// over the path, object, room and asset tables, and the run-time sprite operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Background/Background.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/RValueArray.h"
#include "ScriptErrorCatcher.h"
#include "VMHarness.h"

namespace {

// --- Registration ------------------------------------------------------------------------------

enum Only { kBoth, kNewer, kOlder, kFont };
// One expected row of the function table. An argc of -1 stands for any number of arguments, and
// only limits the row to one package format or, for kFont, to builds where the font functions are
// registered.
struct Registered {
    const char* name;
    int32_t argc;
    Only only;
};

// Every asset name in its registered place, with its argument count.
const Registered kAssetNames[] = {
    {"sprite_name", 1, kBoth}, {"sprite_exists", 1, kBoth}, {"sprite_get_name", 1, kBoth},
    {"sprite_get_number", 1, kBoth}, {"sprite_get_width", 1, kBoth}, {"sprite_get_height", 1, kBoth},
    {"sprite_get_xoffset", 1, kBoth}, {"sprite_get_yoffset", 1, kBoth}, {"sprite_get_bbox_mode", 1, kBoth},
    {"sprite_get_bbox_left", 1, kBoth}, {"sprite_get_bbox_top", 1, kBoth}, {"sprite_get_bbox_right", 1, kBoth},
    {"sprite_get_bbox_bottom", 1, kBoth}, {"sprite_get_transparent", 1, kBoth}, {"sprite_get_smooth", 1, kBoth},
    {"sprite_get_preload", 1, kBoth}, {"sprite_get_precise", 1, kBoth}, {"sprite_get_tpe", 2, kBoth},
    {"sprite_set_cache_size", 2, kBoth}, {"sprite_set_cache_size_ext", 3, kBoth}, {"font_set_cache_size", 2, kBoth},
    {"sprite_set_offset", 3, kBoth}, {"sprite_set_bbox_mode", 2, kBoth}, {"sprite_set_bbox", 5, kBoth},
    {"sprite_set_precise", 2, kBoth}, {"sprite_collision_mask", 9, kBoth}, {"sprite_set_alpha_from_sprite", 2, kBoth},
    {"sprite_add", 6, kBoth}, {"sprite_create_from_screen", 8, kBoth}, {"sprite_add_from_screen", 7, kBoth},
    {"sprite_create_from_surface", 9, kBoth}, {"sprite_add_from_surface", 8, kBoth}, {"sprite_replace", 7, kBoth},
    {"sprite_add_sprite", 1, kBoth}, {"sprite_replace_sprite", 2, kBoth}, {"sprite_save_strip", 2, kBoth},
    {"sprite_delete", 1, kBoth}, {"sprite_duplicate", 1, kBoth}, {"sprite_assign", 2, kBoth},
    {"sprite_merge", 2, kBoth}, {"sprite_save", 3, kBoth}, {"sprite_prefetch", 1, kBoth},
    {"sprite_prefetch_multi", 1, kBoth}, {"sprite_flush", 1, kBoth}, {"sprite_flush_multi", 1, kBoth},
    {"sprite_set_speed", 3, kNewer}, {"sprite_get_speed_type", 1, kNewer}, {"sprite_get_speed", 1, kNewer},

    {"background_name", 1, kBoth}, {"background_exists", 1, kBoth}, {"background_get_name", 1, kBoth},
    {"background_get_width", 1, kBoth}, {"background_get_height", 1, kBoth},
    {"background_get_transparent", 1, kBoth}, {"background_get_smooth", 1, kBoth},
    {"background_get_preload", 1, kBoth}, {"background_set_alpha_from_background", 2, kBoth},
    {"background_create_color", 3, kBoth}, {"background_create_colour", 3, kBoth}, {"background_replace", 4, kBoth},
    {"background_create_from_screen", 6, kBoth}, {"background_create_from_surface", 7, kBoth},
    {"background_create_gradient", 5, kBoth}, {"background_add", 3, kBoth}, {"background_add_background", 1, kBoth},
    {"background_replace_background", 2, kBoth}, {"background_delete", 1, kBoth},
    {"background_duplicate", 1, kBoth}, {"background_assign", 2, kBoth}, {"background_save", 2, kBoth},
    {"background_prefetch", 1, kBoth}, {"background_prefetch_multi", 1, kBoth}, {"background_flush", 1, kBoth},
    {"background_flush_multi", 1, kBoth},

    {"sound_name", 1, kBoth}, {"sound_get_name", 1, kBoth}, {"sound_exists", 1, kBoth},
    {"sound_get_kind", 1, kBoth}, {"sound_get_preload", 1, kBoth}, {"sound_discard", 1, kBoth},
    {"sound_restore", 1, kBoth}, {"sound_add", 3, kBoth}, {"sound_replace", 4, kBoth}, {"sound_delete", 1, kBoth},
    {"audio_delete", 1, kBoth},

    {"font_name", 1, kFont}, {"font_get_name", 1, kFont}, {"font_exists", 1, kFont},
    {"font_get_fontname", 1, kFont}, {"font_get_size", 1, kFont}, {"font_get_bold", 1, kFont},
    {"font_get_italic", 1, kFont}, {"font_get_first", 1, kFont}, {"font_get_last", 1, kFont},
    {"font_add", 6, kFont}, {"font_add_sprite", 4, kFont}, {"font_add_sprite_ext", 4, kFont},
    {"font_replace_sprite", 5, kFont}, {"font_replace_sprite_ext", 5, kFont}, {"font_delete", 1, kFont},
    {"font_set_dynamic_texture_size", 1, kFont}, {"font_get_dynamic_texture_size", 0, kFont},

    {"script_exists", 1, kBoth}, {"script_name", 1, kBoth}, {"script_get_name", 1, kBoth},
    {"script_get_text", 1, kBoth}, {"script_execute", -1, kBoth},

    {"path_exists", 1, kBoth}, {"path_name", 1, kBoth}, {"path_get_name", 1, kBoth},
    {"path_get_length", 1, kBoth}, {"path_get_time", 2, kBoth}, {"path_get_kind", 1, kBoth},
    {"path_get_closed", 1, kBoth}, {"path_get_precision", 1, kBoth}, {"path_get_number", 1, kBoth},
    {"path_get_point_x", 2, kBoth}, {"path_get_point_y", 2, kBoth}, {"path_get_point_speed", 2, kBoth},
    {"path_get_x", 2, kBoth}, {"path_get_y", 2, kBoth}, {"path_get_speed", 2, kBoth}, {"path_set_kind", 2, kBoth},
    {"path_set_closed", 2, kBoth}, {"path_set_precision", 2, kBoth}, {"path_add", 0, kBoth},
    {"path_duplicate", 1, kBoth}, {"path_assign", 2, kBoth}, {"path_append", 2, kBoth}, {"path_delete", 1, kBoth},
    {"path_add_point", 4, kBoth}, {"path_insert_point", 5, kBoth}, {"path_change_point", 5, kBoth},
    {"path_delete_point", 2, kBoth}, {"path_clear_points", 1, kBoth}, {"path_reverse", 1, kBoth},
    {"path_mirror", 1, kBoth}, {"path_flip", 1, kBoth}, {"path_rotate", 2, kBoth}, {"path_rescale", 3, kBoth},
    {"path_shift", 3, kBoth},

    {"timeline_name", 1, kBoth}, {"timeline_get_name", 1, kBoth}, {"timeline_exists", 1, kBoth},
    {"timeline_add", 0, kBoth}, {"timeline_delete", 1, kBoth}, {"timeline_clear", 1, kBoth},
    {"timeline_moment_clear", 2, kBoth}, {"timeline_moment_add", 3, kBoth},
    {"timeline_moment_add_script", 3, kBoth}, {"timeline_size", 1, kBoth}, {"timeline_max_moment", 1, kBoth},

    {"object_name", 1, kBoth}, {"object_get_name", 1, kBoth}, {"object_exists", 1, kBoth},
    {"object_get_sprite", 1, kBoth}, {"object_get_mask", 1, kBoth}, {"object_get_parent", 1, kBoth},
    {"object_get_depth", 1, kOlder}, {"object_get_solid", 1, kBoth}, {"object_get_visible", 1, kBoth},
    {"object_get_persistent", 1, kBoth}, {"object_get_physics", 1, kBoth}, {"object_is_ancestor", 2, kBoth},
    {"object_set_sprite", 2, kBoth}, {"object_set_mask", 2, kBoth}, {"object_set_depth", 2, kOlder},
    {"object_set_solid", 2, kBoth}, {"object_set_visible", 2, kBoth}, {"object_set_persistent", 2, kBoth},
    {"object_set_collisions", 2, kBoth}, {"object_set_parent", 2, kBoth}, {"object_add", 0, kBoth},
    {"object_delete", 1, kBoth}, {"object_event_clear", 3, kBoth}, {"object_event_add", 4, kBoth},

    {"room_name", 1, kBoth}, {"room_get_name", 1, kBoth}, {"room_exists", 1, kBoth}, {"room_add", 0, kBoth},
    {"room_duplicate", 1, kBoth}, {"room_assign", 2, kBoth}, {"room_set_width", 2, kBoth},
    {"room_set_height", 2, kBoth}, {"room_set_persistent", 2, kBoth}, {"room_set_caption", 2, kBoth},
    {"room_set_code", 2, kBoth}, {"room_set_background_color", 3, kBoth}, {"room_set_background_colour", 3, kBoth},
    {"room_set_background", 12, kBoth}, {"room_set_view_enabled", 2, kBoth}, {"room_set_view", 16, kOlder},
    {"room_set_viewport", 7, kNewer}, {"room_get_viewport", 2, kNewer}, {"room_get_camera", 2, kNewer},
    {"room_set_camera", 3, kNewer}, {"room_instance_add", 4, kBoth}, {"room_instance_clear", 1, kBoth},
    {"room_tile_add", 9, kBoth}, {"room_tile_add_ext", 12, kBoth}, {"room_tile_clear", 1, kBoth},

    {"asset_get_index", 1, kBoth}, {"asset_get_type", 1, kBoth},
};

// What is compared: the name is held as a string so that equality looks at the text and not at the
// pointer, and the defaulted operator lets whole vectors be compared, order included.
struct Entry {
    std::string name;
    int32_t argc;
    bool operator==(const Entry&) const = default;
};
// Lets a failed comparison print its rows as name/argc instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << e.name << "/" << e.argc; }

// Reads the live function table by index, so the result keeps the order of registration. Slots for
// which the table gives no entry are left out.
std::vector<Entry> RegisteredEntries() {
    std::vector<Entry> entries;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, handler, argc)) entries.push_back({name, argc});
    }
    return entries;
}

// Compares the whole table with the expected rows for each format, so a missing, extra, misplaced
// or wrongly counted function fails the test.
TEST(ResourceRegistration, EachFormatRegistersItsNamesInOrder) {
    const bool savedFormat = g_GameHeader.isVersion2;
    for (const bool newer : {true, false}) {
        // The flag has to be set before the registration below, which reads it to choose between
        // the newer and the older rows.
        g_GameHeader.isVersion2 = newer;
        // Empties the table first, so that it holds this family alone and not rows from the
        // previous pass or another test.
        Code_Function_Free();
        InitResourceFunctions();
        int32_t probe = -1;
        // The font rows are another segment's; they join at their place.
        const bool fontsJoined = Code_FindFunction("font_add", probe);
        std::vector<Entry> expected;
        for (const Registered& r : kAssetNames) {
            // Drops the rows of the other format, and the font rows when the probe did not find
            // font_add. The rows that stay keep their order.
            if ((r.only == kNewer && !newer) || (r.only == kOlder && newer) || (r.only == kFont && !fontsJoined))
                continue;
            expected.push_back({r.name, r.argc});
        }
        EXPECT_EQ(RegisteredEntries(), expected) << (newer ? "newer format" : "older format");
        // The newer format has 7 names of its own and the older one 3, so 200 - 7 + 3 = 196. The
        // 17 is the number of font rows.
        const size_t full = newer ? 200 : 196;
        // This counts the expected table itself, so a row lost from both the table and the
        // registration still shows up.
        EXPECT_EQ(expected.size(), fontsJoined ? full : full - 17) << (newer ? "newer format" : "older format");
        // A damaged package may call any of them with nothing: no handler reads what it was not given.
        Path_InitTable(), Object_InitTable(), Room_InitTable(), TimeLine_InitTable();
        // Some of these functions, such as path_add and object_add, take no arguments and really
        // do make assets here, which is why the tables are set up before the call and freed after
        // it in each pass.
        Builtin_CallEveryWithNoArguments();
        TimeLine_FreeAll(), Room_FreeAll(), Object_FreeAll(), Path_FreeAll(), Sprite_ClearTable();
        Background_FreeAll();
    }
    Code_Function_Free();
    g_GameHeader.isVersion2 = savedFormat;
}

// --- World assets ------------------------------------------------------------------------------

class WorldAssetBuiltins : public ::testing::Test {
protected:
    // The format flag comes before the registration that depends on it. The asset tables then
    // start empty, so tests can rely on indices such as 7 or 99 not existing.
    void SetUp() override {
        m_savedFormat = g_GameHeader.isVersion2;
        g_GameHeader.isVersion2 = true;
        Code_Function_Free();
        InitResourceFunctions();
        Path_InitTable();
        Object_InitTable();
        Room_InitTable();
        Background_ClearTable();
        Sprite_ClearTable();
    }
    // Takes down everything SetUp built and restores the format last, so that later tests see the
    // flag as it was before.
    void TearDown() override {
        Sprite_ClearTable();
        Background_FreeAll();
        Room_FreeAll();
        Object_FreeAll();
        Path_FreeAll();
        Code_Function_Free();
        g_GameHeader.isVersion2 = m_savedFormat;
    }
    // Shorthand for built-ins that take and return only numbers. Calls with strings or arrays go
    // through Builtin_Call directly.
    static double Number(const char* name, const std::vector<double>& numbers = {}) {
        return Builtin_Number(name, numbers);
    }

private:
    bool m_savedFormat = false;
};

TEST_F(WorldAssetBuiltins, PathsReportMissingSourcesAndDuplicateBadIndicesAsZero) {
    ScriptErrorCatcher errors;
    const double path = Number("path_add");
    Number("path_add_point", {path, 10, 20, 100});
    // A result of 0 looks like an ordinary index, so a caller can only tell the failure from the
    // reported error.
    EXPECT_EQ(Number("path_duplicate", {7}), 0) << "not -1";
    EXPECT_TRUE(errors.ReportedOnce("Trying to duplicate non-existing path."));

    errors.Clear();
    Number("path_append", {path, 9});
    EXPECT_TRUE(errors.ReportedOnce("Appending a non-existing path."));
    EXPECT_EQ(Number("path_get_number", {path}), 1) << "nothing appended";

    errors.Clear();
    const double copy = Number("path_duplicate", {path});
    // Path and copy hold one point each, so appending gives two. Point indices start at 0, which
    // makes point 1 the appended one, with the y of 20 from the original.
    Number("path_append", {path, copy});
    EXPECT_EQ(Number("path_get_number", {path}), 2);
    EXPECT_EQ(Number("path_get_point_y", {path, 1}), 20);
    // The getters answer for a missing path without reporting an error, and the neutral value
    // differs: -1 for the length, 0 for the closed flag.
    EXPECT_EQ(Number("path_get_length", {9}), -1);
    EXPECT_EQ(Number("path_get_closed", {9}), 0);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(WorldAssetBuiltins, ParentsRefuseCyclesAndIgnoreThemselves) {
    ScriptErrorCatcher errors;
    const double a = Number("object_add"), b = Number("object_add"), c = Number("object_add");
    // Builds the chain c, b, a, each the child of the next. The ancestor test follows it through
    // more than one level, and only upwards.
    Number("object_set_parent", {b, a});
    Number("object_set_parent", {c, b});
    EXPECT_EQ(Number("object_is_ancestor", {c, a}), 1);
    EXPECT_EQ(Number("object_is_ancestor", {a, c}), 0);

    // Since a is already above c, taking c as its parent would close a loop that walks up the
    // parents could not leave. The call is refused and a keeps its parent of -1, meaning none.
    Number("object_set_parent", {a, c});
    EXPECT_TRUE(errors.ReportedOnce("Creating a cycle in the parent relation."));
    EXPECT_EQ(Number("object_get_parent", {a}), -1);

    errors.Clear();
    // Self-parenting is a silent no-op and not treated as a cycle: no error is reported and b
    // stays under a.
    Number("object_set_parent", {b, b});
    EXPECT_TRUE(errors.Reports().empty());
    EXPECT_EQ(Number("object_get_parent", {b}), a) << "setting itself as parent does nothing";

    Number("object_set_parent", {b, 99});
    EXPECT_TRUE(errors.ReportedOnce("Setting a non-existing parent."));
    // Here -1 is not looked up as an object like the 99 above. It is the value for no parent, so
    // it detaches b from a.
    Number("object_set_parent", {b, -1});
    EXPECT_EQ(Number("object_get_parent", {b}), -1);
}

TEST_F(WorldAssetBuiltins, TilesStoreTheirAlphaInTheBlendWord) {
    ScriptErrorCatcher errors;
    const double room = Number("room_add");
    // A tile can only be added for a background that exists, as the failing call with background 5
    // below shows.
    ASSERT_TRUE(Background_Define(0, 16, 16, "bgTiles"));
    // The alpha is clamped to 0..1, scaled by 255 and truncated into the top byte above the white
    // blend colour: 0.5 gives 127, hence 0x7FFFFFFF.
    const struct {
        double alpha;
        uint32_t blend;
    } cases[] = {{2.0, 0xFFFFFFFF}, {0.5, 0x7FFFFFFF}, {-1.0, 0x00FFFFFF}};
    for (const auto& c : cases) {
        Number("room_tile_add_ext", {room, 0, 0, 0, 16, 16, 4, 8, 100, 2, 3, c.alpha});
        const RoomTileDefinition& tile = Room_Get(int32_t(room))->tileDefinitions.back();
        EXPECT_EQ(tile.colour, c.blend) << "alpha " << c.alpha;
        EXPECT_EQ(tile.xscale, 2);
    }
    // The short form takes neither blend nor alpha and stores an opaque white.
    Number("room_tile_add", {room, 0, 0, 0, 16, 16, 4, 8, 100});
    EXPECT_EQ(Room_Get(int32_t(room))->tileDefinitions.back().colour, 0xFFFFFFFFu);

    // A missing background gives -1 and an error. Duplicating a missing room also gives -1, unlike
    // path_duplicate, which gives 0.
    EXPECT_EQ(Number("room_tile_add", {room, 5, 0, 0, 16, 16, 4, 8, 100}), -1);
    EXPECT_TRUE(errors.ReportedOnce("Background does not exist."));
    EXPECT_EQ(Number("room_duplicate", {42}), -1);
}

TEST_F(WorldAssetBuiltins, ViewportsComeBackAsFiveElementArrays) {
    const double room = Number("room_add");
    // View 2 gets a flag of 1 followed by the rectangle 10, 20, 300, 200. The array read back
    // below holds the same five values in the same order.
    Number("room_set_viewport", {room, 2, 1, 10, 20, 300, 200});
    for (const auto& [view, expected] : std::vector<std::pair<double, std::vector<double>>>{
             {2, {1, 10, 20, 300, 200}}, {8, {0, 0, 0, 0, 0}}}) {
        // View 8 is out of range but still yields an array of five zeros, so a caller can index
        // the result without checking it first.
        const OwnedValue got = Builtin_Call("room_get_viewport", {OwnedValue(room), OwnedValue(view)});
        ASSERT_EQ(got.Kind(), VALUE_ARRAY) << "view " << view;
        for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(RValue_ArrayElement(got.get(), i)->real, expected[size_t(i)]);
    }
    // The camera getter has no array to fall back on and answers -1 for a view out of range.
    EXPECT_EQ(Number("room_get_camera", {room, 9}), -1);
}

TEST_F(WorldAssetBuiltins, LookupsFollowTheirTableOrders) {
    // The object at index 0 and the sprite at index 3 share the name "thing" on purpose, so the
    // results reveal which table each lookup searches first.
    ObjectDefinition object;
    object.name = "thing";
    ASSERT_NE(Object_Define(0, object), nullptr);
    CSprite sprite;
    ASSERT_TRUE(Sprite_Define(3, sprite, "thing"));
    ASSERT_TRUE(Background_Define(0, 4, 4, "bgOnly"));
    // A plain constant is found by asset_get_index, which gives its value 77, but it is no asset,
    // so asset_get_type gives -1.
    Code_Constant_AddReal("just_a_constant", 77);

    const struct {
        const char* name;
        double index, type;
    } cases[] = {
        {"thing", 3, 0},  // the index looks at sprites first, the type at objects first
        {"bgOnly", 0, 4},
        {"just_a_constant", 77, -1},
        {"nothing_at_all", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Builtin_Call("asset_get_index", {OwnedValue(c.name)}).Real(), c.index) << c.name;
        EXPECT_EQ(Builtin_Call("asset_get_type", {OwnedValue(c.name)}).Real(), c.type) << c.name;
    }
    // The fixture does not free the constants, so the test has to remove the one it added.
    Code_Constant_Free();
}

// --- Run-time sprites --------------------------------------------------------------------------

// A w x h RGBA image, opaque, each column's red the column index.
std::vector<uint8_t> Columns(int32_t w, int32_t h) {
    // Starts zeroed, so green and blue stay 0 and only red and alpha are written.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // Red is a single byte and wraps every 256 columns, so it names a column uniquely only
            // in images up to 256 pixels wide.
            p[0] = uint8_t(x), p[3] = 0xFF;
        }
    return rgba;
}

// Run-time sprites need the same registered functions and emptied tables as the world assets, so
// the fixture adds nothing.
class RuntimeSprites : public WorldAssetBuiltins {};

// A strip is cut into the frames asked for (at least one), each image width / count wide: more
// frames than columns are frames 0 pixels wide; a count above both the width and 1024 is held at
// the larger.
TEST_F(RuntimeSprites, StripsCutTheImageIntoTheFramesAskedFor) {
    // The width is an integer division and the remainder is dropped: 96 / 5 = 19 leaves one column
    // unused. A request for 100000 frames is held at 1024 for an image 4 wide, but at 2000 for one
    // 2000 wide, where each frame is one pixel across.
    const struct {
        int32_t imageWidth, frames, count, width;
    } cases[] = {{96, 3, 3, 32}, {96, 5, 5, 19}, {96, 0, 1, 96}, {96, 97, 97, 0}, {4, 9, 9, 0}, {4, 100000, 1024, 0},
                   {2000, 100000, 2000, 1}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> image = Columns(c.imageWidth, 32);
        const int32_t index = Sprite_AddFromImageData(image.data(), c.imageWidth, 32, c.frames, false, false, 0, 0);
        ASSERT_GE(index, 0) << c.imageWidth << " / " << c.frames;
        const CSprite* sprite = Sprite_Get(index);
        EXPECT_EQ(sprite->frameCount, c.count) << c.imageWidth << " / " << c.frames;
        EXPECT_EQ(sprite->width, c.width) << c.imageWidth << " / " << c.frames;
        EXPECT_EQ(sprite->height, 32);
        // Sprites made at run time are named after the index they were given.
        EXPECT_EQ(std::string(Sprite_GetName(index)), "__newsprite" + std::to_string(index));
        // The second frame starts where the first ends.
        if (c.count > 1 && c.width > 0) {
            // The red of the first pixel is its column in the source image, so frame 1 of the 96 /
            // 3 strip must begin with 32. Frames 0 pixels wide hold no pixel to look at and are
            // skipped above.
            EXPECT_EQ(sprite->GetFrameBitmap(1)->at(0), uint8_t(c.width));
        }
    }
}

TEST_F(RuntimeSprites, MergeScalesTheSourceFramesToTheDestination) {
    const std::vector<uint8_t> big = Columns(32, 32), small = Columns(16, 16);
    // Both sprites have one frame, so after the merge frame 0 is the destination's own and frame 1
    // is the one taken from the source.
    const int32_t destination = Sprite_AddFromImageData(big.data(), 32, 32, 1, false, false, 0, 0);
    const int32_t source = Sprite_AddFromImageData(small.data(), 16, 16, 1, false, false, 0, 0);
    Sprite_GetMutable(destination)->Merge(*Sprite_Get(source));
    const CSprite* merged = Sprite_Get(destination);
    ASSERT_EQ(merged->frameCount, 2);
    const std::vector<uint8_t>* frame = merged->GetFrameBitmap(1);
    ASSERT_NE(frame, nullptr);
    // The merged frame has the destination's size of 32 x 32 with 4 bytes per pixel, not the 16 x
    // 16 of its source.
    EXPECT_EQ(frame->size(), size_t(32 * 32 * 4));
    // Nearest neighbour: destination column 31 shows source column 15.
    EXPECT_EQ(frame->at(31 * 4), 15);
}

TEST_F(RuntimeSprites, PackageFramesMustBeDuplicatedBeforeMerging) {
    ScriptErrorCatcher errors;
    // A sprite from the package draws its frames from texture page entries and holds no bitmaps of
    // its own. Merging works on bitmaps, so such a sprite can be neither side of a merge.
    TexturePageEntry entry{};
    CSprite package;
    package.width = package.height = 8;
    package.frameCount = 1;
    package.pageEntries = {&entry};
    ASSERT_TRUE(Sprite_Define(0, package, "sprPackage"));
    const std::vector<uint8_t> image = Columns(8, 8);
    const int32_t made = Sprite_AddFromImageData(image.data(), 8, 8, 1, false, false, 0, 0);

    // The made sprite is a valid source here, so the error can only be about the destination. The
    // second call swaps the roles to reach the check on the source.
    Sprite_GetMutable(0)->Merge(*Sprite_Get(made));
    EXPECT_TRUE(errors.ReportedOnce("sprite_merge() requires the destination sprite to have been duplicated"));
    errors.Clear();
    Sprite_GetMutable(made)->Merge(*Sprite_Get(0));
    EXPECT_TRUE(errors.ReportedOnce("sprite_merge() requires the source sprite to have been duplicated"));
    // The refused merge leaves the destination with its single frame.
    EXPECT_EQ(Sprite_Get(made)->frameCount, 1);
}

TEST_F(RuntimeSprites, BadIndicesGiveTheirNeutralAnswers) {
    ConsoleCapture output{OutputConsole};
    EXPECT_EQ(Number("sprite_get_transparent", {5}), -1);
    EXPECT_EQ(Number("sprite_get_width", {5}), -1);
    EXPECT_EQ(Number("sprite_prefetch", {5}), 0);
    EXPECT_EQ(Number("sprite_get_speed", {5}), -1);
    // The two plain getters say nothing about the missing sprite. Only the prefetch and the speed
    // lookup write to the console, and just the first puts its own name in front.
    EXPECT_EQ(output.console.text, "sprite_prefetch: Sprite id 5 not found\nSprite id 5 not found\n");
    // A file that cannot be loaded must not leave an empty slot behind, so the table size is
    // compared before and after the call.
    const int32_t before = Sprite_GetCount();
    EXPECT_EQ(Builtin_Call("sprite_add", {OwnedValue("nowhere.png"), OwnedValue(1.0), OwnedValue(0.0),
                                          OwnedValue(0.0), OwnedValue(0.0), OwnedValue(0.0)})
                  .Real(),
              -1);
    EXPECT_EQ(Sprite_GetCount(), before);
}

TEST_F(RuntimeSprites, MultiResidencyWalksNumbersAndSkipsOtherEntries) {
    const std::vector<uint8_t> image = Columns(4, 4);
    const int32_t sprite = Sprite_AddFromImageData(image.data(), 4, 4, 1, false, false, 0, 0);
    // The value starts as a number and becomes an array with the first indexed write below.
    OwnedValue list(0.0);
    const RValue number = RValue_MakeReal(sprite);
    RValue_SetIndexed(list.get(), &number, 0);
    OwnedValue text("spr");
    RValue_SetIndexed(list.get(), text.get(), 1);

    ConsoleCapture output{OutputConsole};
    // The sprite in entry 0 is handled and the text in entry 1 is reported and passed over. One
    // bad entry does not fail the call, so the result is still 0.
    EXPECT_EQ(Builtin_Call("sprite_flush_multi", {list}).Real(), 0);
    EXPECT_EQ(output.console.text, "sprite_flush_multi: array entry 1 has wrong type\n");
    output.console.text.clear();
    // An argument that is no array at all is the case that gives -1, and nothing is walked.
    EXPECT_EQ(Builtin_Call("sprite_prefetch_multi", {OwnedValue(3.0)}).Real(), -1);
    EXPECT_EQ(output.console.text, "sprite_prefetch_multi: parameter should be array of sprite indices\n");
}

// A skeleton sprite counts 2^31 - 1 frames and holds none: the built-ins that walk a sprite's
// frames finish at once with their missing-frame answers instead of walking (or sizing a strip for)
// every counted frame.
TEST_F(RuntimeSprites, SkeletonSpritesGiveFrameWalksNothingToWalk) {
    CSprite skeleton;
    skeleton.kind = kSpriteKindSkeleton;
    // The count is set without any frame data behind it, so code that trusts frameCount alone
    // would loop about two billion times or try to size a strip for that many frames.
    skeleton.frameCount = kSkeletonFrameCount;
    skeleton.width = skeleton.height = 64;
    ASSERT_TRUE(Sprite_Define(0, skeleton, "sprSkeleton"));
    // A one-element array holding sprite index 0, the skeleton, for the two multi functions.
    OwnedValue list(0.0);
    const RValue zero = RValue_MakeReal(0);
    RValue_SetIndexed(list.get(), &zero, 0);

    const struct {
        const char* name;
        std::vector<OwnedValue> args;
        double result;
        const char* console;
    } cases[] = {
        {"sprite_save_strip",
         {OwnedValue(0.0), OwnedValue("strip.png")},
         0,
         "sprite_save_strip() failed - Missing bitmap data\n"},
        {"sprite_save",
         {OwnedValue(0.0), OwnedValue(5.0), OwnedValue("frame.png")},
         0,
         "sprite_save() failed - no bitmap data available\n"},
        {"sprite_prefetch", {OwnedValue(0.0)}, 0, ""},
        {"sprite_flush", {OwnedValue(0.0)}, 0, ""},
        {"sprite_prefetch_multi", {list}, 0, ""},
        {"sprite_flush_multi", {list}, 0, ""},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps one function's message out of the next comparison.
        // Every case returns 0, so for the two save functions the message is what shows the
        // failure.
        ConsoleCapture output{OutputConsole};
        EXPECT_EQ(Builtin_Call(c.name, c.args).Real(), c.result) << c.name;
        EXPECT_EQ(output.console.text, c.console) << c.name;
    }
}

TEST_F(RuntimeSprites, DuplicatesAndAssignmentsOwnTheirFrames) {
    const std::vector<uint8_t> image = Columns(12, 6);
    // Two frames, each 12 / 2 = 6 pixels wide, with the origin at 3, 2.
    const int32_t source = Sprite_AddFromImageData(image.data(), 12, 6, 2, true, false, 3, 2);
    const int32_t copy = Sprite_Duplicate(source);
    ASSERT_GE(copy, 0);
    const CSprite* made = Sprite_Get(copy);
    EXPECT_EQ(made->frameCount, 2);
    EXPECT_EQ(made->xOrigin, 3);
    EXPECT_TRUE(made->masks.empty()) << "precise frames get masks only with their background removed";
    // The copy must hold bitmaps of its own. If the two shared them, changing or deleting one
    // sprite would reach into the other.
    EXPECT_NE(made->GetFrameBitmap(0), Sprite_Get(source)->GetFrameBitmap(0));
    EXPECT_EQ(std::string(Sprite_GetName(copy)), "__newsprite" + std::to_string(copy));

    // A missing source is refused with false, where duplicating a missing sprite gives -1.
    EXPECT_FALSE(Sprite_Assign(copy, 40));
    EXPECT_TRUE(Sprite_Assign(copy, source));
    // The assignment replaces the contents but not the identity: looking up the target's name
    // still leads to the target's index.
    EXPECT_EQ(Sprite_Find(Sprite_GetName(copy)), copy) << "the target keeps its name";
    EXPECT_EQ(Sprite_Duplicate(40), -1);
}

// --- script_execute ----------------------------------------------------------------------------

std::vector<double> s_seenArguments;
// A handler has no place for test data, so it records into a file-level vector. It reads the
// arguments of the running script from VM_Args, not those passed to itself, and clears the vector
// so only the latest call is kept.
void SeeArguments(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    s_seenArguments.clear();
    for (int32_t i = 0; i < VM_ArgCount; ++i) s_seenArguments.push_back(VM_Args[i].real);
}

// asset_get_type finds a package's assets through the one asset-kind registry, each kind with its
// type number: a font's name too, which the lookup once missed.
class AssetKindsOfAPackage : public VMHarness {};

TEST_F(AssetKindsOfAPackage, AssetGetTypeNamesTheKindOfEachAsset) {
    InitResourceFunctions();
    // A small package with one asset of each kind the cases below look up.
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
SPRT
    sprite sprHero size 8 8
end
SOND
    sound sndBeep kind 0 preload 0
end
AUDO
    tone 440 0.1 8000 1 8
end
FONT
    font fntMain
    glyph A 0 0 8 10 10 0
end
ROOM
    room rmStart
    end
end
)"));
    // The lookup is case-sensitive: "fntMain" is found as type 7, while "fntmain" gives -1 just
    // like a name that does not exist.
    const struct {
        const char* name;
        double type;
    } cases[] = {
        {"sprHero", 1}, {"sndBeep", 2}, {"fntMain", 7}, {"rmStart", 3}, {"fntmain", -1}, {"nothing", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Builtin_Call("asset_get_type", {OwnedValue(c.name)}).Real(), c.type) << c.name;
    // The font is the first in its table, so its index is 0.
    EXPECT_EQ(Builtin_Call("asset_get_index", {OwnedValue("fntMain")}).Real(), 0) << "the constant lookup finds fonts too";
}

class ScriptExecuteBuiltin : public VMHarness {};

// Bytecode reaches the interpreter's own script_execute; this is the registered handler that
// other callers (extensions, the script runtime) reach through the table.
TEST_F(ScriptExecuteBuiltin, RunsTheScriptWithAtMostFifteenArguments) {
    // Registered under the name that the bytecode below calls, with -1 so that any number of
    // arguments is accepted.
    AddBuiltin("see_arguments", SeeArguments, -1);
    InitResourceFunctions();
    // The script calls see_arguments with no arguments of its own, so whatever gets recorded must
    // have been handed to the script by script_execute.
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
end
CODE
    entry seer
        call.i see_arguments 0
        popz.v
        exit.i
    end
end
SCPT
    script seer
end
FUNC
end
)"));
    // Fetches the handler from the function table by name so that it can be called directly with a
    // raw argument list, as a caller outside the bytecode would.
    TRoutine handler = nullptr;
    for (int32_t i = 0; i < Code_FunctionCount() && handler == nullptr; ++i) {
        const char* name = nullptr;
        TRoutine h = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, h, argc) && std::strcmp(name, "script_execute") == 0) handler = h;
    }
    ASSERT_NE(handler, nullptr);
    std::vector<RValue> args;
    // The first argument is the index of the script and the values 1 to 19 follow it, 20 in all.
    args.push_back(RValue_MakeReal(Script_Find("seer")));
    for (int i = 1; i < 20; ++i) args.push_back(RValue_MakeReal(i));
    RValue result = RValue_MakeReal(0.0);
    s_seenArguments.clear();
    handler(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    // The script index is not passed on, and of the 19 values only the first 15 arrive; 16 to 19
    // are dropped.
    EXPECT_EQ(s_seenArguments, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(args[1].real, 1) << "the caller's arguments stay the caller's";

    // Script 42 does not exist. Exactly one recorded error also shows that the successful run
    // before it reported none.
    args[0] = RValue_MakeReal(42);
    handler(&result, nullptr, nullptr, 1, args.data());
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("Trying to execute non-existing script."), std::string::npos);
}

}  // namespace
