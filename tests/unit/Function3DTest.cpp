// The 3D family's names by game format, and the matrix, light and gpu_ state built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "ReportedArguments.h"
#include "ScriptErrorCatcher.h"

namespace {

// Each test starts with the 3D built-ins of the older format registered, and TearDown puts back
// the global state the calls alter. Tests of the matrix_stack_, gpu_ and draw_light_ names first
// call Register(true), since the older format does not have them. The static helpers turn plain
// numbers into script values and back, so an expectation can compare whole vectors.
class Function3DTest : public ::testing::Test {
protected:
    void SetUp() override { Register(false); }
    void TearDown() override {
        Code_Function_Free();
        g_GameHeader = m_header;
        g_RenderStateCache.SetDefaults();
        g_GraphicsSettings = GraphicsSettings{};
        g_DrawState = DrawState{};
    }
    // The old table is dropped first, so that counts and indices refer to one format alone. The
    // header flag has to be set before Init3DFunctions, which picks the names to register by it.
    void Register(bool newer) {
        Code_Function_Free();
        g_GameHeader.isVersion2 = newer;
        Init3DFunctions();
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) names.emplace_back(Code_GetFunction(i)->name);
        return names;
    }
    // A one-row array of numbers.
    static OwnedValue Array(const std::vector<double>& numbers) {
        OwnedValue value;
        RValue* v = value.get();
        v->kind = VALUE_ARRAY;
        v->flags = 0;
        v->arr = RValueArray_Create(v);
        // The row has to exist before it can be given a length. An empty list leaves row 0 as
        // GrowRows made it.
        RValueArray_GrowRows(v->arr, 1);
        if (!numbers.empty()) RValueArray_GrowRow(v->arr, 0, int32_t(numbers.size()));
        for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&v->arr->rows[0].items[i], numbers[i]);
        return value;
    }
    static std::vector<double> Elements(const OwnedValue& value) {
        std::vector<double> out;
        const RValue* v = value.get();
        if (v->kind != VALUE_ARRAY || v->arr == nullptr || v->arr->rowCount < 1) return out;
        for (int32_t i = 0; i < v->arr->rows[0].length; ++i) out.push_back(RValue_ToReal(&v->arr->rows[0].items[i]));
        return out;
    }
    static OwnedValue N(double n) { return OwnedValue(n); }
    // The one report a call made ("" when none or several).
    template <typename Call>
    static std::string ReportOf(Call call) {
        ScriptErrorCatcher catcher;
        call();
        return ScriptErrorCatcher::Only();
    }

private:
    // Copied when the fixture is constructed, which googletest does afresh for each test and
    // before SetUp, so it holds the header from before Register changed isVersion2.
    GameHeader m_header = g_GameHeader;
};

// First in the suite: the frustum's planes live for the process, and nothing has built them yet.
TEST_F(Function3DTest, FrustumBeforeBuildTestsOnlyTheRadius) {
    // The centre (100, -50, 3) has no effect without planes: radius 0 passes and, below, radius -1
    // fails.
    EXPECT_EQ(Builtin_Number("frustum_test_sphere", {100, -50, 3, 0}), 1.0);
    EXPECT_EQ(Builtin_Number("frustum_test_sphere", {0, 0, 0, -1}), 0.0);
}

TEST_F(Function3DTest, EachFormatRegistersItsOwnNamesInOrder) {
    struct Case {
        bool newer;
        size_t count;
        // Pairs of table index and the name expected there, taken mostly at the edges of each
        // family. The names from matrix_get to draw_flush span 14 places in both formats, 89 to
        // 102 in the older and 0 to 13 in the newer.
        std::vector<std::pair<size_t, const char*>> at;
    } cases[] = {
        {false, 103, {{0, "d3d_start"}, {53, "d3d_transform_vertex"}, {54, "d3d_model_create"},
                      {81, "d3d_model_floor"}, {82, "d3d_light_define_ambient"}, {88, "draw_enable_alphablend"},
                      {89, "matrix_get"}, {102, "draw_flush"}}},
        {true, 104, {{0, "matrix_get"}, {13, "draw_flush"}, {14, "matrix_stack_push"}, {20, "gpu_get_blendenable"},
                     {95, "gpu_set_state"}, {96, "draw_light_define_ambient"}, {103, "draw_get_lighting"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newer ? "newer" : "older");
        Register(c.newer);
        const std::vector<std::string> names = Names();
        ASSERT_EQ(names.size(), c.count);
        for (const auto& [index, name] : c.at) EXPECT_EQ(names[index], name) << index;
        for (const char* other : {"d3d_start", "gpu_set_fog", "draw_light_get", "matrix_stack_push", "d3d_model_draw"}) {
            // rfind with start 0 can match at the beginning alone, so this is a prefix test. A
            // d3d_ name must be found in the older format only and the others in the newer only,
            // which is what legacy != c.newer says.
            const bool legacy = std::string(other).rfind("d3d_", 0) == 0;
            int32_t index = -1;
            EXPECT_EQ(Code_FindFunction(other, index), legacy != c.newer) << other;
        }
    }
    EXPECT_EQ(g_DrawState.colour, 0xFFFFFFFFu) << "newer games start drawing in opaque white";
}

// The interpreter does not hold calls to the registered count: a call with none must read none.
TEST_F(Function3DTest, NoBuiltinReadsArgumentsItWasNotGiven) {
    for (const bool newer : {false, true}) {
        Register(newer);
        ScriptErrorCatcher catcher;
        ConsoleCapture output(OutputConsole);
        Builtin_CallEveryWithNoArguments();
    }
}

// A wrong kind is reported for the first bad argument on every compiler: with all of them
// undefined, the catcher sees each named once, in order.
TEST_F(Function3DTest, HandlersReadTheirArgumentsInOrder) {
    const struct {
        const char* name;
        int32_t count;
    } cases[] = {
        {"d3d_set_fog", 4},
        {"d3d_primitive_begin_texture", 2},
        {"d3d_vertex_normal_texture_colour", 10},
        {"d3d_draw_cylinder", 11},
        {"d3d_set_projection_ext", 13},
        {"d3d_set_projection_perspective", 5},
        {"d3d_transform_add_rotation_axis", 4},
        {"d3d_light_define_direction", 5},
        {"d3d_light_define_point", 6},
    };
    for (const auto& c : cases) {
        ScriptErrorCatcher catcher;
        Builtin_CallWithUndefined(c.name, c.count);
        // For d3d_set_fog the list must be 1, 2, 3, 4: a handler that read a later argument first
        // would give another order.
        EXPECT_EQ(ReportedArguments(ScriptErrorCatcher::Reports()), ArgumentRange(1, c.count)) << c.name;
    }
}

TEST_F(Function3DTest, MatrixBuildersAndTheirErrors) {
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Elements(Builtin_Call("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(1)})), identity);
    // A quarter turn about z puts the sine in elements 1 and 4, as -1 and 1, and the cosine in 0
    // and 5, where it is only compared within 1e-7 because 90 degrees has no exact value in
    // radians.
    const std::vector<double> z90 =
        Elements(Builtin_Call("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(90), N(1), N(1), N(1)}));
    ASSERT_EQ(z90.size(), 16u);
    EXPECT_NEAR(z90[0], 0, 1e-7);
    EXPECT_FLOAT_EQ(z90[1], -1);
    EXPECT_FLOAT_EQ(z90[4], 1);
    EXPECT_NEAR(z90[5], 0, 1e-7);

    // Starts at a value other than the expected one, so the 0 checked afterwards is known to come
    // from the call. Eight arguments are one short of the nine matrix_build takes.
    double result = -1;
    EXPECT_EQ(ReportOf([&] { result = Builtin_Number("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1}); }),
              "Illegal argument count or type");
    EXPECT_EQ(result, 0.0);
    for (const double type : {3.0, -1.0}) EXPECT_EQ(ReportOf([&] { Builtin_Call("matrix_get", {N(type)}); }), "Illegal matrix type");

    // A width of 0 gives the identity here, while the perspective builder below reports the same
    // width as an error.
    EXPECT_EQ(Elements(Builtin_Call("matrix_build_projection_ortho", {N(0), N(100), N(1), N(10)})), identity);
    EXPECT_EQ(ReportOf([&] { Builtin_Call("matrix_build_projection_perspective", {N(0), N(100), N(1), N(10)}); }),
              "matrix_build_projection_perspective() - can't have width or height of zero");

    // Fifteen elements are one short of a 4 by 4 matrix. With a single argument the count is
    // reported instead.
    const OwnedValue short15 = Array(std::vector<double>(15, 1.0)), full = Array(identity);
    EXPECT_EQ(ReportOf([&] { Builtin_Call("matrix_multiply", {short15, full}); }), "Illegal matrix");
    EXPECT_EQ(ReportOf([&] { Builtin_Call("matrix_multiply", {full}); }), "Illegal argument count");
    EXPECT_EQ(ReportOf([&] {
                  result = Builtin_Call("matrix_transform_vertex", {Array(std::vector<double>(10, 1.0)), N(1), N(2), N(3)})
                               .Real();
              }),
              "Illegal matrix");
    EXPECT_EQ(result, 0.0);
    std::vector<double> moved = identity;
    // Element 12 is the x translation, so the point (1, 2, 3) moves to (1 + 5, 2, 3).
    moved[12] = 5;
    EXPECT_EQ(Elements(Builtin_Call("matrix_transform_vertex", {Array(moved), N(1), N(2), N(3)})),
              (std::vector<double>{6, 2, 3}));
    EXPECT_EQ(Elements(Builtin_Call("matrix_multiply", {Array(moved), full})), moved);
}

TEST_F(Function3DTest, MatrixStackHoldsFiftyAndPopsToTheIdentity) {
    Register(true);
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<double> scaled = identity;
    scaled[0] = 2;
    Builtin_Call("matrix_stack_set", {Array(scaled)});
    // A push without an argument repeats the top, so after 50 of them and a refused 51st the top
    // is still the scaled matrix.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ReportOf([] { Builtin_Call("matrix_stack_push"); }), "") << i;
    EXPECT_EQ(ReportOf([] { Builtin_Call("matrix_stack_push"); }), "matrix_stack_push() - stack is full");
    EXPECT_EQ(Elements(Builtin_Call("matrix_stack_top")), scaled);
    // A rejected argument changes nothing.
    Builtin_Call("matrix_stack_clear");
    EXPECT_EQ(ReportOf([] { Builtin_Call("matrix_stack_push", {N(3)}); }), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(Builtin_Number("matrix_stack_is_empty"), 1.0);
    // Popping an empty stack is allowed: it stays empty, and its top reads as the identity.
    for (int i = 0; i < 3; ++i) Builtin_Call("matrix_stack_pop");
    EXPECT_EQ(Builtin_Number("matrix_stack_is_empty"), 1.0);
    EXPECT_EQ(Elements(Builtin_Call("matrix_stack_top")), identity);
}

TEST_F(Function3DTest, LightsReadBackAndCheckTheirIndex) {
    Register(true);
    Builtin_Number("draw_light_define_direction", {3, 0, 0, 2, 255});
    // The direction (0, 0, 2) comes back scaled to length 1 and negated, as (-0, -0, -1). Colour
    // 255 comes back with its top byte filled: 0xFF0000FF is 4278190335. The comparison treats
    // -0.0 and 0.0 as equal.
    EXPECT_EQ(Elements(Builtin_Call("draw_light_get", {N(3)})), (std::vector<double>{0, 0, -0.0, -0.0, -1, 1, 4278190335.0}));
    Builtin_Number("draw_light_enable", {3, 1});
    EXPECT_EQ(Elements(Builtin_Call("draw_light_get", {N(3)}))[0], 1.0);
    EXPECT_EQ(ReportOf([] { Builtin_Number("draw_light_enable", {8, 1}); }),
              "Light index out of range - must be between 0 and 7 (inclusive)");
    EXPECT_EQ(ReportOf([] { Builtin_Call("draw_light_get"); }),
              "draw_light_get() - wrong number of arguments - should take light index");
    EXPECT_EQ(Builtin_Number("draw_light_get_ambient"), 4294967295.0);
}

TEST_F(Function3DTest, LegacyFogRoundsItsColourHalvesToEven) {
    // Both halves go to the even neighbour: 255.5 to 256, 254.5 to 254. Rounding halves up would
    // agree on the first and give 255 for the second.
    for (const auto& [given, passed] : {std::pair{255.5, 256u}, {254.5, 254u}}) {
        Builtin_Number("d3d_set_fog", {1, given, 10, 100});
        EXPECT_EQ(g_GraphicsSettings.fogColour, passed | 0xFF000000u) << given;
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Builtin_Number("d3d_transform_stack_push"), 1.0);
    Builtin_Call("d3d_transform_stack_clear");
}

TEST_F(Function3DTest, GpuBlendModesAndMasks) {
    Register(true);
    Builtin_Number("gpu_set_blendmode", {7});
    EXPECT_EQ(Builtin_Number("gpu_get_blendmode"), 0.0);
    Builtin_Number("gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2});
    // Separate factors match no single mode, so the mode reads as -1, while the ext getter gives
    // the colour pair without the alpha pair 2, 2.
    EXPECT_EQ(Builtin_Number("gpu_get_blendmode"), -1.0);
    EXPECT_EQ(Elements(Builtin_Call("gpu_get_blendmode_ext")), (std::vector<double>{5, 6}));
    Builtin_Call("gpu_set_colourwriteenable", {Array({1, 0, 0, 1})});
    // Element i of the array sets bit i: elements 0 and 3 give 1 + 8 = 9.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(24), 9u);
    EXPECT_EQ(Elements(Builtin_Call("gpu_get_colourwriteenable")), (std::vector<double>{1, 0, 0, 1}));

    Builtin_Number("gpu_set_fog", {1, 0x123456, 10, 20});
    // Switching fog off leaves the colour and the range of the earlier call in place; 0xFF, 1 and
    // 2 are dropped.
    Builtin_Number("gpu_set_fog", {0, 0xFF, 1, 2});
    EXPECT_EQ(Elements(Builtin_Call("gpu_get_fog")), (std::vector<double>{0, 0xFF123456u, 10, 20}));

    EXPECT_EQ(Builtin_Number("gpu_set_texfilter_ext", {8, 0}), -1.0);
    EXPECT_EQ(Builtin_Number("gpu_get_texfilter_ext", {0}), 1.0);
    for (const double aniso : {0.0, 17.0}) {
        ConsoleCapture output(OutputConsole);
        Builtin_Number("gpu_set_tex_max_aniso", {aniso});
        EXPECT_EQ(output.console.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16");
    }
    EXPECT_EQ(Builtin_Number("gpu_get_tex_max_aniso"), 16.0);
    // The expected text is split after \x0c because a hex escape goes on for as long as hex digits
    // follow, and would take in the a.
    EXPECT_EQ(ReportOf([] { Builtin_Call("gpu_set_blendenable"); }),
              "gpu_set_blendenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)");
}

TEST_F(Function3DTest, GpuStateMapRestoresEveryState) {
    Register(true);
    // A fog colour word with its alpha lies above the int range, yet comes back whole.
    Builtin_Number("gpu_set_fog", {1, 0x123456, 5, 50});
    Builtin_Number("gpu_set_fog", {0, 0, 0, 0});
    const int32_t map = int32_t(Builtin_Number("gpu_get_state"));
    ASSERT_NE(DsMap_Get(map), nullptr);
    EXPECT_EQ(DsMap_Get(map)->Size(), 98);
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_NE(DsMap_Get(map)->Find(("mipmip" + std::to_string(stage)).c_str()), nullptr) << stage;

    Builtin_Number("gpu_set_fog", {1, 0x00FF00, 5, 50});
    Builtin_Number("gpu_set_tex_min_mip_ext", {3, 2.5});
    Builtin_Number("gpu_set_cullmode", {2});
    // Keys that are no state's are passed over, and the walk over them ends.
    const std::vector<TestValue> others = {TestValue::Real(0.0),          TestValue::Real(-0.0),
                                           TestValue::Real(std::nan("")), TestValue::Real(1),
                                           TestValue::Real(1.000000001),  TestValue::Str("1")};
    // These are hard keys for a walk that goes on from the key it stands at: 0.0 equals -0.0, NaN
    // does not equal itself, and 1.000000001 lies very close to 1.
    for (const TestValue& key : others) DsMap_Get(map)->Add(key, TestValue::Real(7));
    Builtin_Number("gpu_set_state", {double(map)});
    // Taken out again because the loop at the end looks up each key of this map in a fresh one,
    // where a foreign key would not be found.
    for (const TestValue& key : others) DsMap_Get(map)->Delete(key);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(13), 0u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(15), 0xFF123456u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(8), 0u);
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(3, 5), 0u);
    const int32_t again = int32_t(Builtin_Number("gpu_get_state"));
    for (const DsMapEntry* e = DsMap_Get(map)->FindFirst(); e != nullptr; e = DsMap_Get(map)->FindNext(&e->key))
        EXPECT_EQ(DsMap_Get(again)->Find(&e->key)->value.real, e->value.real);
    EXPECT_EQ(ReportOf([] { Builtin_Number("gpu_set_state", {12345}); }), "gpu_set_state() - ds_map index is invalid");
}

}  // namespace
