// The graphics family: its registration, the shared result arrays, and the drawing, surface and
// texture built-ins on a real offscreen device, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Path/Path.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "OpenGL/DisplayHost.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueArray.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"
#include "Image/ImageDecode.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Registration: the names in the family's order with the argument count each reads. The text
// rows join between the sprite drawing and the surfaces, the legacy tile rows after the display
// and window rows: each segment is checked where it starts, so joined segments slot in.

struct NameCount {
    // One expected row of the function table. The order of rows matters as much as their content,
    // since the registration test compares them by position.
    const char* name;
    int32_t argc;
};

// Both spellings of a name have rows of their own, because each is a separate entry in the table
// even where the handler is shared.
const NameCount kColourState[] = {
    {"make_colour", 3}, {"make_color", 3}, {"make_colour_rgb", 3}, {"make_color_rgb", 3}, {"make_colour_hsv", 3},
    {"make_color_hsv", 3}, {"colour_get_red", 1}, {"color_get_red", 1}, {"colour_get_green", 1},
    {"color_get_green", 1}, {"colour_get_blue", 1}, {"color_get_blue", 1}, {"colour_get_hue", 1},
    {"color_get_hue", 1}, {"colour_get_saturation", 1}, {"color_get_saturation", 1}, {"colour_get_value", 1},
    {"color_get_value", 1}, {"merge_colour", 3}, {"merge_color", 3}, {"draw_set_colour", 1}, {"draw_set_color", 1},
    {"draw_get_colour", 0}, {"draw_get_color", 0}, {"draw_set_alpha", 1}, {"draw_get_alpha", 0},
    {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2}, {"draw_set_colour_write_enable", 4},
    {"draw_set_color_write_enable", 4}, {"draw_set_alpha_test", 1}, {"draw_set_alpha_test_ref_value", 1},
    {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0}, {"draw_set_circle_precision", 1},
    {"draw_enable_drawevent", 1}, {"shader_enable_corner_id", 1}, {"draw_enable_swf_aa", 1},
    {"draw_set_swf_aa_level", 1}, {"draw_get_swf_aa_level", 0},
};
// The counts include the outline flag where a shape has one: draw_rectangle takes four coordinates
// and the flag, 5 in all, and draw_rectangle_colour adds four corner colours for 9.
const NameCount kShapes[] = {
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_point_colour", 3}, {"draw_point_color", 3},
    {"draw_line", 4}, {"draw_line_colour", 6}, {"draw_line_color", 6}, {"draw_line_width", 5},
    {"draw_line_width_colour", 7}, {"draw_line_width_color", 7}, {"draw_rectangle", 5}, {"draw_rectangle_colour", 9},
    {"draw_rectangle_color", 9}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_roundrect_colour", 7},
    {"draw_roundrect_color", 7}, {"draw_roundrect_colour_ext", 9}, {"draw_roundrect_color_ext", 9},
    {"draw_triangle", 7}, {"draw_triangle_colour", 10}, {"draw_triangle_color", 10}, {"draw_circle", 4},
    {"draw_circle_colour", 6}, {"draw_circle_color", 6}, {"draw_ellipse", 5}, {"draw_ellipse_colour", 7},
    {"draw_ellipse_color", 7}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11}, {"draw_path", 4},
    {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2},
    {"draw_vertex_colour", 4}, {"draw_vertex_color", 4}, {"draw_vertex_texture", 4},
    {"draw_vertex_texture_colour", 6}, {"draw_vertex_texture_color", 6}, {"draw_getpixel", 2},
    {"draw_getpixel_ext", 2},
};
// A background call has one argument fewer than its sprite counterpart, having no frame:
// draw_sprite_ext takes 9, draw_background_ext 8. These rows also feed
// ArgumentsAreReadFirstToLast, which passes exactly argc values.
const NameCount kSpriteDraw[] = {
    {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_stretched", 6},
    {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12},
    {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8}, {"draw_sprite_pos", 11},
    {"draw_background", 3}, {"draw_background_ext", 8}, {"draw_background_stretched", 5},
    {"draw_background_stretched_ext", 7}, {"draw_background_part", 7}, {"draw_background_part_ext", 11},
    {"draw_background_general", 15}, {"draw_background_tiled", 3}, {"draw_background_tiled_ext", 7},
};
const NameCount kSurfaces[] = {
    {"surface_create", 2}, {"surface_create_ext", 3}, {"surface_create_special", 3}, {"surface_resize", 3},
    {"surface_free", 1}, {"surface_exists", 1}, {"surface_get_width", 1}, {"surface_get_height", 1},
    {"surface_get_texture", 1}, {"surface_set_target", 1}, {"surface_set_target_ext", 2},
    {"surface_reset_target", 0}, {"surface_getpixel_ext", 3}, {"surface_getpixel", 3}, {"surface_save", 2},
    {"surface_save_part", 6}, {"surface_copy", 4}, {"surface_copy_part", 8}, {"draw_surface", 3},
    {"draw_surface_ext", 8}, {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7},
    {"draw_surface_part", 7}, {"draw_surface_part_ext", 11}, {"draw_surface_general", 15}, {"draw_surface_tiled", 3},
    {"draw_surface_tiled_ext", 7}, {"screen_save", 1}, {"screen_save_part", 5},
};
// Unlike the sprite queries, which take a sprite and a frame, the background and font queries take
// an id alone.
const NameCount kTextures[] = {
    {"sprite_get_texture", 2}, {"sprite_get_uvs", 2}, {"background_get_texture", 1}, {"background_get_uvs", 1},
    {"font_get_texture", 1}, {"font_get_uvs", 1}, {"texture_get_uvs", 1}, {"texture_exists", 1},
    {"texture_get_width", 1}, {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
    {"texture_set_interpolation", 1}, {"texture_set_interpolation_ext", 2}, {"texture_set_repeat", 1},
    {"texture_set_repeat_ext", 2}, {"texture_set_blending", 1}, {"texture_global_scale", 1},
};
// This table is checked for registration only; the argument order test samples a few of these
// names in its own list instead of walking all of them.
const NameCount kDisplayWindow[] = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_set_size", 2}, {"display_set_colordepth", 1},
    {"display_set_frequency", 1}, {"display_set_all", 4}, {"display_test_all", 4}, {"display_reset", 2},
    {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0}, {"display_mouse_set", 2},
    {"display_set_ui_visibility", 1}, {"display_get_windows_vertex_buffer_method", 0},
    {"display_get_windows_alternate_sync", 0}, {"display_set_windows_vertex_buffer_method", 1},
    {"display_set_windows_alternate_sync", 1}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
    {"window_center", 0}, {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_colour", 1},
    {"window_set_color", 1}, {"window_get_colour", 0}, {"window_get_color", 0}, {"window_set_cursor", 1},
    {"window_get_cursor", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0}, {"window_get_visible", 0},
    {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
    {"window_set_max_height", 1}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
    {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1}, {"window_views_mouse_get_x", 0},
    {"window_views_mouse_get_y", 0}, {"window_get_visible_rects", 4}, {"window_get_showborder", 0},
    {"window_get_showicons", 0}, {"window_get_sizeable", 0}, {"window_get_stayontop", 0},
    {"window_set_showborder", 1}, {"window_set_showicons", 1}, {"window_set_sizeable", 1},
    {"window_set_stayontop", 1}, {"window_set_visible", 1}, {"window_default", 0}, {"window_view_mouse_set", 3},
    {"window_views_mouse_set", 2},
};

// In registration order this segment comes before kSurfaces, although it is written after it here.
// The segments array in the test decides the order, not the position in this file.
const NameCount kText[] = {
    {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"draw_text", 3}, {"draw_text_ext", 5},
    {"draw_text_colour", 8}, {"draw_text_color", 8}, {"draw_text_ext_colour", 10}, {"draw_text_ext_color", 10},
    {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8}, {"draw_text_transformed_colour", 11},
    {"draw_text_transformed_color", 11}, {"draw_text_ext_transformed_colour", 13},
    {"draw_text_ext_transformed_color", 13}, {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3},
    {"string_height_ext", 3},
};

const NameCount kLegacyTiles[] = {
    {"tile_add", 8}, {"tile_delete", 1}, {"tile_exists", 1}, {"tile_get_count", 0}, {"tile_get_id", 1},
    {"tile_get_ids", 0}, {"tile_get_ids_at_depth", 1}, {"tile_get_x", 1}, {"tile_get_y", 1},
    {"tile_get_left", 1}, {"tile_get_top", 1}, {"tile_get_width", 1}, {"tile_get_height", 1},
    {"tile_get_depth", 1}, {"tile_get_xscale", 1}, {"tile_get_yscale", 1}, {"tile_get_blend", 1},
    {"tile_get_alpha", 1}, {"tile_get_background", 1}, {"tile_get_visible", 1}, {"tile_set_position", 3},
    {"tile_set_region", 5}, {"tile_set_scale", 3}, {"tile_set_depth", 2}, {"tile_set_blend", 2},
    {"tile_set_alpha", 2}, {"tile_set_visible", 2}, {"tile_set_background", 2}, {"tile_layer_hide", 1},
    {"tile_layer_show", 1}, {"tile_layer_delete", 1}, {"tile_layer_delete_at", 3}, {"tile_layer_find", 3},
    {"tile_layer_shift", 3}, {"tile_layer_depth", 2},
};
// The four skeleton tables follow one another in the registration test as instance, bounds, lists,
// draws, which differs from the order they are declared in.
const NameCount kSkeletonInstance[] = {
    {"skeleton_animation_set", 1}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get", 0},
    {"skeleton_animation_get_ext", 1}, {"skeleton_animation_clear", 1}, {"skeleton_animation_mix", 3},
    {"skeleton_animation_get_frame", 1}, {"skeleton_animation_set_frame", 2},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1}, {"skeleton_skin_set", 1},
    {"skeleton_skin_get", 0}, {"skeleton_attachment_get", 1}, {"skeleton_attachment_set", 2},
    {"skeleton_attachment_create", 8}, {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2},
    {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2}, {"skeleton_bone_state_set", 2},
};
const NameCount kSkeletonLists[] = {
    {"skeleton_animation_list", 2}, {"skeleton_skin_list", 2}, {"skeleton_slot_data", 2},
};

// The skeleton rows: the state built-ins end with the bounds, the sprite built-ins with the draws.
const NameCount kSkeletonBounds[] = {
    {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0}, {"skeleton_get_bounds", 1},
};
const NameCount kSkeletonDraws[] = {
    {"draw_skeleton", 11}, {"draw_skeleton_time", 11}, {"draw_skeleton_instance", 11},
    {"draw_skeleton_collision", 9},
};

// A view of one table that drops its length from the type, so tables of different sizes can stand
// in one array. It does not own the rows, which must outlive it.
struct Segment {
    const NameCount* rows;
    size_t count;
};
// N is deduced from the array itself, so a row added to a table is counted without touching the
// tests.
template <size_t N>
Segment Of(const NameCount (&rows)[N]) {
    return {rows, N};
}

struct Entry {
    std::string name;
    TRoutine handler = nullptr;
    int32_t argc = 0;
};
// Reads one table entry by position. A bad index is recorded as a test failure and yields an entry
// with an empty name and a null handler, so the caller can go on comparing instead of stopping.
Entry At(int32_t index) {
    Entry e;
    const char* name = nullptr;
    EXPECT_TRUE(Code_GetFunctionEntry(index, name, e.handler, e.argc)) << index;
    e.name = name != nullptr ? name : "";
    return e;
}
// Returns -1 after recording a failure if the name is unknown; handing that to At then adds a
// second failure rather than ending the test.
int32_t IndexOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Code_FindFunction(name, index)) << name;
    return index;
}

// The table is emptied before the graphics family is entered, so its first name has index 0 and
// the positions in the tables above can be compared directly. It is emptied again afterwards for
// tests that register other families.
class GraphicsRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        InitGraphicFunctions();
    }
    void TearDown() override { Code_Function_Free(); }
};

TEST_F(GraphicsRegistration, EveryNameInTheFamilysOrderWithItsArgumentCount) {
    const Segment segments[] = {Of(kColourState),      Of(kShapes),          Of(kSpriteDraw),    Of(kText),
                                Of(kSurfaces),         Of(kTextures),        Of(kDisplayWindow), Of(kLegacyTiles),
                                Of(kSkeletonInstance), Of(kSkeletonBounds), Of(kSkeletonLists), Of(kSkeletonDraws)};
    // The index runs on across segments and is not reset: the first row of kShapes is expected
    // right after the last row of kColourState. A single missing or extra name therefore shifts
    // every later comparison, and the first failure reported is the one to look at.
    int32_t index = 0;
    for (const Segment& segment : segments) {
        for (size_t i = 0; i < segment.count; ++i, ++index) {
            const Entry e = At(index);
            EXPECT_EQ(e.name, segment.rows[i].name) << index;
            EXPECT_EQ(e.argc, segment.rows[i].argc) << segment.rows[i].name;
            EXPECT_NE(e.handler, nullptr) << segment.rows[i].name;
        }
    }
    // By now index is the sum of all segment lengths, so this catches names registered after the
    // last expected row, which the loop would not visit.
    EXPECT_EQ(Code_FunctionCount(), index);
}

TEST_F(GraphicsRegistration, TheTwoSpellingsShareAHandlerAndNamesOfOtherPlatformsAnswerZero) {
    const std::pair<const char*, const char*> shared[] = {
        {"make_colour", "make_color_rgb"},          {"colour_get_saturation", "color_get_saturation"},
        {"draw_set_colour_write_enable", "draw_set_color_write_enable"},
        {"draw_roundrect_colour_ext", "draw_roundrect_color_ext"},
        {"draw_vertex_texture_colour", "draw_vertex_texture_color"}, {"window_get_colour", "window_get_color"},
    };
    for (const auto& [a, b] : shared) EXPECT_EQ(At(IndexOf(a)).handler, At(IndexOf(b)).handler) << a;
    // Guards the comparisons above: they would also hold if every name had the same handler.
    EXPECT_NE(At(IndexOf("make_colour")).handler, At(IndexOf("make_colour_hsv")).handler);
    for (const char* name : {"display_get_windows_alternate_sync", "window_get_stayontop", "display_set_ui_visibility"})
        EXPECT_EQ(Builtin_Number(name, {1}), 0) << name;
}

// Every family's names, as start-up enters them: none twice, because the first entry of a name
// is the one that runs and a second would never be reached.
class AllFamilies : public VMHarness {};
TEST_F(AllFamilies, NoBuiltinNameIsRegisteredTwice) {
    ASSERT_TRUE(Load("GEN8\n version 15\n major 1\nend\nSTRG\nend\n"));
    // Guards the loop below, which would pass without testing anything if the table were empty or
    // nearly so.
    ASSERT_GT(Code_FunctionCount(), 1000);
    std::map<std::string, int32_t> seen;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const std::string name = At(i).name;
        // emplace leaves the first entry in place when the name is taken, so where->second is the
        // earlier index, and the message gives both positions of the duplicate.
        const auto [where, fresh] = seen.emplace(name, i);
        EXPECT_TRUE(fresh) << '"' << name << "\" at " << i << " is already at " << where->second;
    }
}

// ---------------------------------------------------------------------------------------------
// Result arrays.

TEST(GraphicsResultArrays, OneRowOfExactlyTheCountAndAnEmptyRowForNone) {
    OwnedValue numbers(0.0);
    // The count comes before the values, and the result value, a number until now, must become an
    // array of a single row.
    ReturnRealArray(numbers.get(), 3, 1.5, -2.0, 3.0);
    ASSERT_EQ(numbers.Kind(), VALUE_ARRAY);
    ASSERT_EQ(numbers.get()->arr->rowCount, 1);
    ASSERT_EQ(numbers.get()->arr->rows[0].length, 3);
    EXPECT_EQ(numbers.get()->arr->rows[0].items[1].real, -2.0);

    // Zero and a negative count behave alike. The row still exists with length 0, so code that
    // reads rows[0] needs no special case for an empty result.
    for (int32_t count : {0, -4}) {
        OwnedValue none(7.0);
        ReturnRealArray(none.get(), count);
        ASSERT_EQ(none.Kind(), VALUE_ARRAY) << count;
        EXPECT_EQ(none.get()->arr->rowCount, 1) << count;
        EXPECT_EQ(none.get()->arr->rows[0].length, 0) << count;
    }

    OwnedValue mixed(0.0);
    // The values come in pairs of a number and a text, and the count is of pairs. A null text
    // selects the number, so the first pair gives 4.0; a text that is present wins over its
    // number, so the second gives "bone" and its 0.0 is dropped.
    ReturnValueArray(mixed.get(), 2, 4.0, static_cast<const char*>(nullptr), 0.0, "bone");
    const RValue* items = mixed.get()->arr->rows[0].items;
    EXPECT_EQ(items[0].Kind(), VALUE_REAL);
    EXPECT_EQ(items[0].real, 4.0);
    ASSERT_EQ(items[1].Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetStringText(&items[1]), "bone");
}

TEST(GraphicsValueText, NumbersArraysAndStringsInTheirTextForms) {
    // A whole number is written without decimals and a fractional one with two, so 12.5 becomes
    // 12.50.
    const std::pair<OwnedValue, const char*> cases[] = {
        {OwnedValue(12.0), "12"}, {OwnedValue(12.5), "12.50"}, {OwnedValue("text"), "text"}};
    for (const auto& [value, text] : cases) {
        char* out = nullptr;
        Graphics_ValueToText(value.get(), 1024, &out);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, text);
        // The text is handed over to the caller, who frees it through MemoryManager and not with
        // delete or free.
        MemoryManager::Free(out);
    }
}

// ---------------------------------------------------------------------------------------------
// On the device.

constexpr uint32_t kBlack = 0x000000FF;  // RGBA as read back, red in the top byte
// These are not in the layout scripts use. A script colour keeps red in the low byte, so the red
// written here as 0xFF0000FF is drawn with 0x0000FF, and blue with 0xFF0000. Green is 0x00FF00 in
// a script.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// An 8 x 8 page of four 2-pixel columns: red, green, blue, white; frames of one column each, and a
// frame whose image was trimmed by 3 pixels on the left and 1 on top.
std::string PageHex() {
    // The colour depends on x alone: columns 0 and 1 are red, 2 and 3 green, 4 and 5 blue, 6 and 7
    // white. Any row of a drawn frame can therefore be sampled.
    return image_fixtures::RgbaPngHex(8, 8, [](int x, int) {
        return x < 2 ? kRed : x < 4 ? kGreen : x < 6 ? kBlue : kWhite;
    });
}

// Each page row gives the source rectangle, the place and size within the full image, the full
// size and the texture. The trimmed entry takes 2 x 4 pixels at (6, 0) and puts them at (3, 1) in
// an 8 x 8 image. Ids follow the listed order, and tests use them as bare numbers: sprite 0 is
// sprRGB, sprite 3 sprBlue, background 2 bgBlue, background 3 bgWhite. Reordering the rows breaks
// those tests.
std::string Package(int major) {
    return "GEN8\n version 15\n major " + std::to_string(major) + "\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page r 0 0 2 8 0 0 2 8 2 8 0\n"
           "    page g 2 0 2 8 0 0 2 8 2 8 0\n"
           "    page b 4 0 2 8 0 0 2 8 2 8 0\n"
           "    page trimmed 6 0 2 4 3 1 2 4 8 8 0\n"
           "end\n"
           "SPRT\n"
           "    sprite sprRGB size 2 8 pages r g b\n"
           "    sprite sprTrim size 8 8 pages trimmed\n"
           "    sprite sprPad size 2 8 pages r\n"
           "    sprite sprBlue size 2 8 pages b\n"
           "end\n"
           "BGND\n"
           "    background bgRed page r\n"
           "    background bgGreen page g\n"
           "    background bgBlue page b\n"
           "    background bgWhite page trimmed\n"
           "end\n"
           // Texture records are longer in newer-format games.
           "TXTR" + std::string(major >= 2 ? " v2" : "") + "\n"
           "    texture 0\n"
           "    hex " + PageHex() + "\n"
           "end\n";
}

// Opens a 64 x 64 world with the package above and keeps a frame started for the whole test, so
// built-ins draw at once and At reads the pixels back. Drawing state, surfaces and settings are
// global, which is why both SetUp and TearDown put them back.
class GraphicsBuiltins : public GraphicsWorldTest {
protected:
    // Decides the format of the package. SetUp calls it on the finished object, so a derived class
    // can override it to run the same set-up for a newer game.
    virtual int Major() const { return 1; }
    void Open(int major) {
        ASSERT_TRUE(OpenWorld(64, 64, Package(major)));
        // Copied only once the world is open, so what TearDown puts back is the settings as they
        // were after loading.
        m_settings = g_GraphicsSettings;
        GR_Draw_SetCirclePrecision(24);  // the start-up circle table, which a test alone has not built
        // Starts from no surfaces, whatever ran before; tests that create surfaces or set targets
        // then begin from the same state.
        GR_Surface_Shutdown();
        ASSERT_TRUE(Start_Frame());
        // Colour, alpha and the rest of the drawing state go back to their defaults before the
        // first clear.
        g_DrawState = DrawState{};
        Clear();
    }
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        Open(Major());
    }
    void TearDown() override {
        // The frame is ended first, before the state it draws with is reset and before the base
        // class takes the world down.
        End_Frame(false);
        g_GraphicsSettings = m_settings;
        g_DrawState = DrawState{};
        g_ApplicationSurface = ApplicationSurfaceState{};
        g_AppSurface = AppSurfaceSettings{};
        GR_Draw_SetCirclePrecision(24);
        GR_Surface_Shutdown();
        // Undoes texture_global_scale, which would otherwise go on affecting images decoded in
        // later tests.
        ImageDecode_SetTextureScale(1);
        GraphicsWorldTest::TearDown();
    }
    // Makes the target opaque black. Going through GR_Draw_Clear instead of a built-in keeps the
    // set-up independent of the functions under test. ForgetScreen goes with it because At may
    // already have read the pixels; a test that checks, draws more and checks again in the same
    // frame has to do the same.
    void Clear() {
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
    }
    static OwnedValue Call(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
        return Builtin_Call(name, arguments);
    }
    static double Number(const char* name, const std::vector<double>& numbers = {}) {
        return Builtin_Number(name, numbers);
    }
    // Hands over the errors collected so far and empties the list. Each comparison therefore
    // covers only the calls since the previous one, and a test that skips a check carries its
    // errors into the next.
    std::vector<std::string> Errors() {
        std::vector<std::string> errors = s_errors;
        s_errors.clear();
        return errors;
    }
    GraphicsSettings m_settings;

    // Takes the first row of an array result as plain numbers. Anything that is not an array gives
    // an empty vector, so a comparison fails with a readable difference instead of reading through
    // a wrong pointer. It reads items as numbers without checking their kind.
    static std::vector<double> Row(const OwnedValue& value) {
        std::vector<double> row;
        if (value.Kind() != VALUE_ARRAY || value.get()->arr->rowCount < 1) return row;
        const RValueArrayRow& r = value.get()->arr->rows[0];
        for (int32_t i = 0; i < r.length; ++i) row.push_back(r.items[i].real);
        return row;
    }
};

TEST_F(GraphicsBuiltins, DrawingStateSettersClampAndRoundAsScriptsExpect) {
    // 0.5 * 255 is 127.5, stored as 127, so the value read back is 127 / 255, about 0.498, and not
    // the 0.5 that was set.
    Number("draw_set_alpha", {0.5});
    EXPECT_EQ(Number("draw_get_alpha"), double(127.0f / 255.0f)) << "truncated to the byte, in single precision";
    Number("draw_set_alpha", {std::nan("")});
    EXPECT_EQ(Number("draw_get_alpha"), 0);

    // Mode 1 is set first so that the states checked next must have been changed by the call with
    // 7, and are not simply left over from the default.
    Number("draw_set_blend_mode", {1});
    Number("draw_set_blend_mode", {7});
    EXPECT_EQ(g_RenderStateCache.GetRenderState(6), 5u) << "7 acts as bm_normal";
    EXPECT_EQ(g_RenderStateCache.GetRenderState(7), 6u);
    // The two-argument form passes its factors on unchanged, 2 for the source and 9 for the
    // destination.
    Number("draw_set_blend_mode_ext", {2, 9});
    EXPECT_EQ(g_RenderStateCache.GetRenderState(34), 2u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(35), 9u);
    Number("draw_set_blend_mode", {0});

    // The precision is kept a multiple of 4 from 4 to 64: 3 is raised to the minimum, 30 drops to
    // 7 * 4 = 28, and 100 is cut to 64.
    for (const auto& [asked, kept] : {std::pair{3, 4}, {30, 28}, {100, 64}}) {
        Number("draw_set_circle_precision", {double(asked)});
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), kept) << asked;
    }
    // -1 is kept as a 32-bit pattern and read as unsigned, which gives 2^32 - 1.
    Number("draw_set_alpha_test_ref_value", {-1});
    EXPECT_EQ(Number("draw_get_alpha_test_ref_value"), 4294967295.0) << "read back unsigned";
    Number("draw_set_alpha_test_ref_value", {0});
}

TEST_F(GraphicsBuiltins, ADisplayResetStoresOnlySupportedLevelsAndAsksForAFullReset) {
    const int32_t saved = Window_GetResetCountdown();
    // 3 + 256 is 259, whose low byte is 3. Neither 259 nor 3 is accepted as a level, so the stored
    // one is 0. The second argument, 0, turns vsync off.
    Number("display_reset", {3 + 256, 0});
    EXPECT_EQ(DisplayM_GetAntialiasing(), 0) << "3 samples is no level a device offers";
    EXPECT_EQ(Window_GetResetCountdown(), kFullscreenCountdownFrames);
    EXPECT_FALSE(DisplayM_GetVsync());
    // The countdown is global and now running, so the old value goes back before another test
    // renders frames.
    Window_SetResetCountdown(saved);
}

TEST_F(GraphicsBuiltins, TheTwoOutlineReadingsOfShapes) {
    Number("draw_set_colour", {0xFFFFFF});
    // 0.3 is not true as a boolean, but is above 0.
    Number("draw_rectangle", {4, 4, 20, 20, 0.3});
    // Corners (30, 4), (60, 4) and (30, 34). The slanted side runs along x + y = 64, so (36, 10),
    // with a sum of 46, lies well inside and stays black only if the shape is an outline.
    Number("draw_triangle", {30, 4, 60, 4, 30, 34, 0.3});
    EXPECT_EQ(At(12, 12), kWhite) << "the rectangle is filled";
    EXPECT_EQ(At(36, 10), kBlack) << "the triangle is an outline";
    // Either row will do, because which one a line on a pixel boundary falls in is up to the
    // rasteriser.
    EXPECT_TRUE(At(45, 4) == kWhite || At(45, 5) == kWhite) << "its top edge";
    Clear();
    // (22, 22) is the middle of the 4 to 40 square, far from any edge, so it tells a filled shape
    // from an outline.
    Number("draw_roundrect_ext", {4, 4, 40, 40, 10, 10, 0.3});
    EXPECT_EQ(At(22, 22), kBlack) << "draw_roundrect_ext reads its outline as above 0";
    Clear();
    Number("draw_roundrect", {4, 4, 40, 40, 0.3});
    EXPECT_EQ(At(22, 22), kWhite);
    // Radii of 10: the corner pixel stays clear, a pixel 10 in along the edge is drawn.
    EXPECT_EQ(At(5, 5), kBlack);
    // The corner arc is centred on (14, 14), and (5, 5) is about 12.7 from it, beyond the radius
    // of 10. At x = 15 the arc has ended and the straight edge begins.
    EXPECT_EQ(At(15, 5), kWhite);
}

TEST_F(GraphicsBuiltins, ClearIgnoresTheDrawAlphaAndPixelReadsKeepAlphaOutOfTheLowBits) {
    // An alpha that would show if draw_clear used it: the green would not come back fully opaque.
    Number("draw_set_alpha", {0.25});
    Number("draw_clear", {0x00FF00});
    EXPECT_EQ(At(3, 3), kGreen) << "cleared opaque";
    const double pixel = Number("draw_getpixel", {3, 3});
    const double full = Number("draw_getpixel_ext", {3, 3});
    EXPECT_EQ(pixel, 0x00FF00);
    EXPECT_EQ(full, double(0xFF00FF00u)) << "alpha in bits 24..31";
    // 0.5 becomes 127, or 0x7F, in the top byte, with red in the low byte: 0x7F0000FF. The plain
    // read is bounded by 16777215, which is 0xFFFFFF, so no alpha bit may show in it.
    Number("draw_clear_alpha", {0x0000FF, 0.5});
    EXPECT_EQ(Number("draw_getpixel_ext", {3, 3}), double(0x7F0000FFu));
    EXPECT_LE(Number("draw_getpixel", {3, 3}), 16777215);
}

TEST_F(GraphicsBuiltins, APathThatIsGoneIsReportedAndNothingIsDrawn) {
    Number("draw_set_colour", {0xFFFFFF});
    // The package defines no paths, so any path id is missing. The white colour makes a stray
    // pixel visible against the black.
    Number("draw_path", {5, 0, 0, 1});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Trying to drawn non-existing path."});
    EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(GraphicsBuiltins, SpriteFramesFollowTheCurrentFrameAndWrap) {
    const int32_t rgb = Sprite_Find("sprRGB");
    CInstance self(0, 0, 1, -1, false);
    // The fraction is dropped, not rounded: 1.7 selects frame 1, the green one.
    self.i_imageindex = 1.7f;
    // Goes through Builtin_CallByName because frame -1 depends on the calling instance, which the
    // Call and Number helpers have no parameter for.
    const auto drawSprite = [&](double frame, double x) {
        std::vector<RValue> args = {RValue_MakeReal(rgb), RValue_MakeReal(frame), RValue_MakeReal(x),
                                    RValue_MakeReal(0)};
        RValue result = RValue_MakeReal(0);
        Builtin_CallByName("draw_sprite", &result, args, &self);
    };
    drawSprite(-1, 0);  // the instance's frame 1
    // sprRGB has three frames, so 3 wraps to 3 - 3 = 0, the red one. It is drawn at x = 4, clear
    // of the 2-pixel frame at 0, so both can be checked in one read.
    drawSprite(3, 4);   // the frame count wraps to 0
    EXPECT_EQ(At(0, 4), kGreen);
    EXPECT_EQ(At(4, 4), kRed);
    // An index no 32-bit frame number holds is the smallest one, wrapped like any other (to 1).
    for (float index : {1e30f, std::nanf("")}) {
        ForgetScreen();
        // The smallest 32-bit number is -2147483648; its remainder by 3 is -2, and adding 3 makes
        // it 1, so green is expected for both the huge index and NaN.
        self.i_imageindex = index;
        drawSprite(-1, 20);
        EXPECT_EQ(At(20, 4), kGreen) << index;
    }

    ForgetScreen();
    // The eight numbers after the frame are the corners, clockwise from the top left: (10, 0),
    // (14, 0), (14, 8), (10, 8). Here -1 wraps to frame 2, unlike in draw_sprite, where it stands
    // for the instance's own frame.
    Number("draw_sprite_pos", {double(rgb), -1, 10, 0, 14, 0, 14, 8, 10, 8, 1});
    EXPECT_EQ(At(12, 4), kBlue) << "-1 is the last frame";

    Number("draw_sprite", {99, 0, 0, 0});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Trying to draw non-existing sprite."});
}

TEST_F(GraphicsBuiltins, TiledSpritesCoverWhatTheViewShowsWhereverItIs) {
    // The view lies far from the tiling's origin and its top cuts a tile in two: 2005 - 1 is 250 *
    // 8 + 4. Tiling that began at the room's origin, or at the first whole tile, would leave the
    // corners checked below black.
    GR_D3D_SetView(1003, 2005, 64, 64, 0);
    Number("draw_sprite_tiled", {double(Sprite_Find("sprBlue")), 0, 1, 1});
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
        EXPECT_EQ(At(x, y), kBlue) << x << "," << y;
}

TEST_F(GraphicsBuiltins, BackgroundsAreBackgroundsInOlderGamesAndSpritesInNewerOnes) {
    // In this format the number is an index into the backgrounds, and 2 is bgBlue. Sprite 2 is the
    // red sprPad, so a mix-up of the two kinds would show as a wrong colour.
    Number("draw_background", {2, 0, 0});
    EXPECT_EQ(At(1, 1), kBlue) << "background 2";
    Number("draw_background", {9, 0, 0});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Trying to draw non-existing background."});
}

class GraphicsBuiltinsNewFormat : public GraphicsBuiltins {
protected:
    // Also makes Package write the longer texture records that go with major version 2.
    int Major() const override { return 2; }
};
TEST_F(GraphicsBuiltinsNewFormat, BackgroundsAreSpriteFrames) {
    // Number 3 is chosen to tell the two readings apart: sprite 3 is blue, background 3 is the
    // white trimmed entry.
    Number("draw_background", {3, 0, 0});
    EXPECT_EQ(At(1, 1), kBlue) << "frame 0 of sprite 3";
    ForgetScreen();
    // The frame is 2 pixels wide, so drawn unstretched at x = 8 it would end before x = 10. Red at
    // 11 shows it was widened to 4.
    Number("draw_background_stretched", {0, 8, 0, 4, 8});
    EXPECT_EQ(At(11, 4), kRed) << "sprite 0 stretched to 4 pixels";
}

TEST_F(GraphicsBuiltins, SurfacesReportMissingIdsAndTheApplicationSurfaceResizesLater) {
    // No surface has id 42. The two calls report a missing surface in different words, and both
    // texts are checked as they stand.
    EXPECT_EQ(Number("surface_getpixel", {42, 0, 0}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Trying to use non-existing surface."});
    EXPECT_EQ(Number("surface_resize", {42, 8, 8}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Surface does not exist"});

    const double id = Number("surface_create", {16, 16});
    ASSERT_GE(id, 0);
    // A zero in either dimension, a negative size and a width of 8193 are all refused with the
    // same report, and the surface is still a valid target afterwards.
    for (const auto& [w, h] : {std::pair{0, 8}, {8, 0}, {8193, 8}, {-1, -1}}) {
        EXPECT_EQ(Number("surface_resize", {id, double(w), double(h)}), 0) << w << "x" << h;
        EXPECT_EQ(Errors(), std::vector<std::string>{"Invalid surface dimensions"});
    }
    EXPECT_EQ(Number("surface_set_target_ext", {4, id}), 0);
    EXPECT_EQ(GR_Surface_GetTarget(0), -1) << "slot 4 changes nothing";

    const int32_t application = GR_Surface_Create(32, 32, -1);
    // The built-ins recognise the application surface by this id; from here on the same calls take
    // a different path for it than for the surface made above.
    g_ApplicationSurface = {application, 32, 32};
    // The answer is 1 although nothing has changed size yet: the request is only stored, since the
    // surface may be in use during the current frame.
    EXPECT_EQ(Number("surface_resize", {double(g_ApplicationSurface.id), 100, 50}), 1);
    EXPECT_TRUE(g_AppSurface.resizePending);
    EXPECT_EQ(g_AppSurface.pendingWidth, 100);
    EXPECT_EQ(g_AppSurface.pendingHeight, 50);
    EXPECT_EQ(Number("surface_get_width", {double(g_ApplicationSurface.id)}), 32) << "until the frame code makes it";
    // Carries out the stored request. The id stays the same, so scripts holding it go on working
    // with the new 100 x 50 surface.
    AppSurface_Prepare();
    EXPECT_EQ(Number("surface_get_width", {double(application)}), 100) << "made again as the next frame starts";
    EXPECT_EQ(Number("surface_get_height", {double(application)}), 50);
    // The free is ignored for the application surface, which the next line shows by finding it
    // still there.
    Number("surface_free", {double(g_ApplicationSurface.id)});
    EXPECT_EQ(Number("surface_exists", {double(g_ApplicationSurface.id)}), 1);
    EXPECT_EQ(Number("surface_create_ext", {0, 8, 8}), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"surface_create_ext() not supported"});
}

TEST_F(GraphicsBuiltins, ACopyReplacesTheDestinationWhateverItsId) {
    // Surfaces 0 and 1 are made and freed so that the destination's id is not 0.
    Number("surface_free", {Number("surface_create", {8, 8})});
    const double source = Number("surface_create", {8, 8});
    const double destination = Number("surface_create", {8, 8});
    ASSERT_NE(destination, 0);
    ASSERT_EQ(Number("surface_set_target", {source}), 1);
    // Red with alpha 0 is the telling source: blended over opaque blue it would leave the blue as
    // it was, so only a true replacement can bring the red through.
    Number("draw_clear_alpha", {0x0000FF, 0});  // clear red
    Number("surface_reset_target");
    ASSERT_EQ(Number("surface_set_target", {destination}), 1);
    Number("draw_clear", {0xFF0000});  // blue
    Number("surface_reset_target");
    Number("surface_copy", {destination, 0, 0, source});
    // In the script's layout the alpha byte is 0 and the low byte is full red.
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 2, 2}), double(0x000000FFu))
        << "the clear red pixels, not blended over the blue";
    // A copy has to switch blending off to replace pixels; if it stayed off, later draws would
    // lose their transparency.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(12), 1u) << "blending is back on after the copy";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBuiltins, UVsOfPageEntriesAndTextureIds) {
    const double id = Number("surface_create", {16, 16});
    const OwnedValue texture = Call("surface_get_texture", {OwnedValue(id)});
    EXPECT_EQ(texture.Kind(), VALUE_PTR);
    // A plain texture id covers its whole texture: left, top, right and bottom are 0, 0, 1, 1,
    // followed by a trim of 0, 0 and a kept share of 1, 1.
    EXPECT_EQ(Row(Call("texture_get_uvs", {texture})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    const OwnedValue sprite(double(Sprite_Find("sprTrim")));
    const OwnedValue trimmed = Call("sprite_get_texture", {sprite, OwnedValue(0.0)});
    ASSERT_EQ(trimmed.Kind(), VALUE_PTR);
    const std::vector<double> uvs = Row(Call("texture_get_uvs", {trimmed}));
    ASSERT_EQ(uvs.size(), 8u);
    // The trimmed entry starts at x = 6 of an 8-pixel page, so its left is 6 / 8. The right is (6
    // + 2) / 8 = 1, and the bottom 4 / 8 = 0.5.
    EXPECT_EQ(uvs[0], 0.75);
    EXPECT_EQ(uvs[2], 1.0);
    EXPECT_EQ(uvs[3], 0.5);
    EXPECT_EQ(uvs[4], 3) << "the 3 pixels trimmed on the left";
    EXPECT_EQ(uvs[5], 1);
    EXPECT_EQ(uvs[6], 0.25) << "2 of 8 pixels";
    EXPECT_EQ(Row(Call("sprite_get_uvs", {sprite, OwnedValue(0.0)})), uvs);
    // Background 3 is built on the same page entry as sprTrim, so the two must agree in all eight
    // numbers.
    EXPECT_EQ(Row(Call("background_get_uvs", {OwnedValue(3.0)})), uvs);

    // An unknown id gives a width of 1, not 0, and raises no error; texture_exists is the call
    // that tells it apart from a real texture.
    EXPECT_EQ(Number("texture_get_width", {123456}), 1) << "an unknown id";
    EXPECT_EQ(Number("texture_exists", {123456}), 0);
    // Three failing queries in a row are compared as one list, which checks the order of the
    // reports as well as their text. The package has no fonts, so font 0 is missing too.
    Number("sprite_get_texture", {77, 0});
    Number("background_get_texture", {77});
    Number("font_get_texture", {0});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Trying to get texture from non-existing sprite.",
                                                  "Trying to get texture from non-existing background.",
                                                  "trying to get texture from non-existing font"}));

    // A page-entry handle the primitive list takes as its texture.
    Call("draw_primitive_begin_texture", {OwnedValue(4.0), trimmed});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBuiltins, TextureValuesOfDeletedRunTimeAssetsAreNoLongerFollowed) {
    // Both assets are made while the game runs because these are the ones a script can delete,
    // leaving a texture value in a variable after the asset is gone.
    const OwnedValue surface(Number("surface_create", {16, 16}));
    const OwnedValue sprite(Number("sprite_create_from_surface", {surface.get()->real, 0, 0, 16, 16, 0, 0, 0, 0}));
    const OwnedValue spriteTexture = Call("sprite_get_texture", {sprite, OwnedValue(0.0)});
    const OwnedValue background(Number("background_create_color", {8, 8, 255}));
    const OwnedValue backgroundTexture = Call("background_get_texture", {background});
    ASSERT_EQ(spriteTexture.Kind(), VALUE_PTR);
    ASSERT_EQ(backgroundTexture.Kind(), VALUE_PTR);
    EXPECT_EQ(Call("texture_exists", {spriteTexture}).get()->real, 1) << "a frame made in code hands out its texture id";

    // A list begun with the sprite's texture draws on while the sprite goes (its id then names a
    // free slot, which binds nothing); one begun with the background's entry keeps its own copy.
    Call("draw_primitive_begin_texture", {OwnedValue(4.0), spriteTexture});
    // Deleted between the begin and the end of the list on purpose: the vertex and the end that
    // follow must cope with a texture that went away in the meantime.
    Call("sprite_delete", {sprite});
    Number("draw_vertex_texture", {0, 0, 1, 1});
    Call("draw_primitive_end");
    Call("background_delete", {background});
    EXPECT_TRUE(Errors().empty());

    // Both values are still pointers in the script's hands. The query falls back to the answer for
    // a whole texture, without an error, while starting a primitive with one is refused and
    // reported.
    for (const OwnedValue* texture : {&spriteTexture, &backgroundTexture}) {
        EXPECT_EQ(Row(Call("texture_get_uvs", {*texture})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
        Call("draw_primitive_begin_texture", {OwnedValue(4.0), *texture});
        EXPECT_EQ(Errors(), std::vector<std::string>{"Illegal texture supplied."});
    }
}

TEST_F(GraphicsBuiltins, TheGlobalTextureScaleTakesPowersOfTwoOnly) {
    // One value of each refused sort: not a power of two, zero and negative. Each must give
    // exactly one error, and reading the list also empties it for the next.
    for (double scale : {3.0, 0.0, -2.0}) {
        Number("texture_global_scale", {scale});
        ASSERT_EQ(Errors().size(), 1u) << scale;
    }
    Number("texture_global_scale", {4});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ImageDecode_GetTextureScale(), 4);
}

// Values a script can reach (NaN from 0 / 0, infinities, the ends of the 32-bit range) are taken
// without a fault: NaN alpha counts as 0, endless tiling draws nothing.
TEST_F(GraphicsBuiltinsNewFormat, NaNAlphasAndEndlessScalesDrawWithoutFault) {
    // 1e300 is finite as a double but beyond the range of both a float and a 32-bit integer, so it
    // reaches the conversions as a value neither type can hold.
    const double nan = std::nan(""), huge = 1e300;
    const int32_t sprite = Sprite_Find("sprBlue");
    Number("draw_set_alpha", {nan});
    EXPECT_EQ(Number("draw_get_alpha"), 0.0);
    Number("draw_clear_alpha", {0xFF, nan});
    Number("draw_text_colour", {0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF, nan});
    Number("draw_sprite_general", {double(sprite), 0, 0, 0, 2, 8, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, nan});
    // First huge scales, where a tile dwarfs the view, then huge offsets at a normal scale, where
    // stepping tile by tile from the offset to the view would hardly end.
    Number("draw_sprite_tiled_ext", {double(sprite), 0, 0, 0, huge, huge, 0xFFFFFF, 1});
    Number("draw_sprite_tiled_ext", {double(sprite), 0, huge, -huge, 1, 1, 0xFFFFFF, 1});
    EXPECT_TRUE(Errors().empty());
}

// Of several bad arguments the first is the one a game is told about, whichever compiler built the
// runner: every argument here is undefined, which no number or string reader takes, so the argument
// numbers reported only go up. The sprite draws and texture queries check the frame (reported as
// argument 2) before the sprite, and then go on in order. Other families are sampled by built-ins
// that read several arguments.
TEST_F(GraphicsBuiltins, ArgumentsAreReadFirstToLast) {
    // These names go through the frame check described above; their first two argument numbers are
    // expected as 2, 1 and are swapped back before the general order check.
    const std::set<std::string> frameFirst = {
        "draw_sprite",           "draw_sprite_ext",      "draw_sprite_stretched", "draw_sprite_stretched_ext",
        "draw_sprite_part",      "draw_sprite_part_ext", "draw_sprite_general",   "draw_sprite_tiled",
        "draw_sprite_tiled_ext", "sprite_get_texture",   "sprite_get_uvs"};
    const NameCount otherFamilies[] = {{"display_test_all", 4},
                                       {"window_set_rectangle", 4},
                                       {"window_mouse_set", 2},
                                       {"display_mouse_set", 2},
                                       {"matrix_build_projection_ortho", 4},
                                       {"d3d_model_draw", 5},
                                       {"d3d_model_vertex_colour", 6},
                                       {"d3d_model_save_buffer", 2},
                                       {"vertex_submit", 3},
                                       {"vertex_begin", 2},
                                       {"vertex_colour", 3},
                                       {"shader_set_uniform_f", 3},
                                       {"texture_set_stage", 2}};
    for (const Segment& segment :
         {Of(kColourState), Of(kShapes), Of(kSpriteDraw), Of(kText), Of(kSurfaces), Of(kTextures), Of(otherFamilies)}) {
        for (size_t i = 0; i < segment.count; ++i) {
            const NameCount& call = segment.rows[i];
            // Exactly as many arguments as the table declares, so each reader finds a value and
            // complains of its kind, not of its absence.
            std::vector<RValue> args(size_t(call.argc), RValue_MakeUndefined());
            RValue result = RValue_MakeReal(0);
            Builtin_CallByName(call.name, &result, args);
            RValue_Release(&result);
            const std::string prefix = std::string(call.name) + " argument ";
            std::vector<int> named;
            // Only messages that begin with this built-in's name and the word argument count;
            // others, such as a report of a missing sprite, are left out. atoi then reads the
            // number that follows the prefix and stops at the first character that is not a digit.
            for (const std::string& error : Errors())
                if (error.compare(0, prefix.size(), prefix) == 0)
                    named.push_back(std::atoi(error.c_str() + prefix.size()));
            // With fewer than two numbers there is no order to check, and named[1] does not exist.
            if (frameFirst.count(call.name) != 0 && named.size() >= 2) {
                EXPECT_TRUE(named[0] == 2 && named[1] == 1) << call.name << " reads the frame first";
                std::swap(named[0], named[1]);
            }
            // Looks for a neighbour that is not larger than the one before. With greater_equal a
            // repeated number fails as well, so 1, 2, 2 is refused just like 1, 3, 2; an empty
            // list passes.
            EXPECT_TRUE(std::adjacent_find(named.begin(), named.end(), std::greater_equal<int>()) == named.end())
                << call.name << " named " << ::testing::PrintToString(named);
        }
    }
}

TEST_F(GraphicsBuiltins, AWindowAskedLargerThanTheDeviceTakesStopsAtItsLargestTexture) {
    // Kept so that the window can be given its old size at the end; it is shared with the tests
    // that follow.
    const int32_t width = Window_GetWidth(), height = Window_GetHeight();
    DisplayState state;
    int32_t w = 0, h = 0;
    // Only the width is out of range, so the height of 40 coming back unchanged shows that each
    // dimension is limited by itself.
    DisplayM_SetPendingWindowSize(INT32_MAX, 40);
    ASSERT_TRUE(DisplayM_ApplyPendingWindowSize(state, w, h));
    EXPECT_EQ(w, DisplayM_GetMaxTextureSize());
    EXPECT_EQ(h, 40);
    // Setting a size only stores it; the apply call that follows is what takes the window back to
    // the width and height saved above.
    DisplayM_SetPendingWindowSize(width, height);
    ASSERT_TRUE(DisplayM_ApplyPendingWindowSize(state, w, h));
    DisplayM_SetPendingWindowSize(-1, -1);
}

}  // namespace
