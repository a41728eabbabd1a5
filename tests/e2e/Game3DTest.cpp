// The 3D family through the real runner: which names each package format knows, a lit and fogged
// block read back from the presented frame, and models saved into the save area and drawn again
// from there. Only a real run shows the format's name set at load, the built-in shaders' light and
// fog on the screen, and where the model files land.
#include <algorithm>
#include <cmath>

#include "FileGameText.h"
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "SaveAreaPaths.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

constexpr char kGame[] = "Solid";

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

std::vector<std::string> Ints(std::initializer_list<int> values) {
    std::vector<std::string> args;
    for (int v : values) args.push_back(Int(v));
    return args;
}

int Colour(int r, int g, int b) { return r | g << 8 | b << 16; }

// A one-room game: create runs once, draw every frame (when given), and the game ends at step 4.
// header "major 2" makes it a newer-format package.
std::string Game(const std::string& header, const std::string& create, const std::string& draw = "") {
    return MiniPackage(kGame).Display(kGame).Header(header).Header("size 320 240").Rooms("r0").Text() +
           "OBJT\n object oMain\n" + Event("create", SetGlobal("n", Int(0)) + create) +
           Event("step", Increment("n") + When("n", 4, "finish", Do("game_end"))) +
           (draw.empty() ? "" : Event("draw", draw)) + " end\nend\nROOM\n room r0 size 320 240 colour 0\n"
           "  instance 0 0 oMain\n end\nend\n";
}

// 3D mode, seen from (0, 0, -200) towards the origin with y up, 60 degrees high.
std::string View() {
    return Do("d3d_start") + Do("d3d_set_projection_ext", {Int(0), Int(0), Int(-200), Int(0), Int(0), Int(0), Int(0),
                                                           Int(1), Int(0), Int(60), Num(320.0 / 240.0), Int(1),
                                                           Int(1000)});
}

class Game3D : public E2ETest {
protected:
    // Runs the game windowed; the third presented frame is read back.
    PamImage RunCaptured(const fs::path& package, RunResult& r) {
        const fs::path frame = dir() / "frame.pam";
        fs::remove(frame);
        r = RunWindowed(package, {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return Harness_ReadPam(frame);
    }
    fs::path Save() const { return saveRoot() / kGame; }
};

// Older packages know the d3d_ names and not the gpu_ and draw_light_ ones; newer ones the reverse.
// An unknown name refuses the package at load.
TEST_F(Game3D, EachFormatKnowsOnlyItsOwnNames) {
    const std::string older = "", newer = "major 2";
    const std::string newerCalls =
        Do("gpu_set_fog", Ints({1, 255, 10, 20})) +
        Show(Call("array_length_1d", {Call("draw_light_get", {Int(0)})}));
    struct Case {
        const std::string& header;
        std::string create;
        const char* missing;  // the name the load refuses, or null: the game runs
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {older, Show(Call("d3d_start")) + Show(Call("d3d_end")), nullptr, {"1", "1"}},
        {older, Do("gpu_set_fog", Ints({1, 255, 10, 20})), "gpu_set_fog", {}},
        {older, Show(Call("draw_light_get", {Int(0)})), "draw_light_get", {}},
        {newer, newerCalls, nullptr, {"7"}},
        {newer, Do("d3d_start"), "d3d_start", {}},
    };
    for (const Case& c : cases) {
        fs::remove(dir() / "out.txt");  // each run's lines alone
        const RunResult r = RunGame(WritePackage(Game(c.header, c.create)));
        if (c.missing == nullptr) {
            EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
            EXPECT_EQ(r.outputLines, c.lines) << r.Describe();
            continue;
        }
        EXPECT_TRUE(r.ExitedWith(1)) << c.missing << "\n" << r.Describe();
        const std::string refusal = std::string("Unable to find function ") + c.missing;
        EXPECT_NE(std::find(r.outputLines.begin(), r.outputLines.end(), refusal), r.outputLines.end())
            << r.Describe();
    }
}

// The GPU state stack holds 32 snapshots. Pushing past them and popping below the bottom are the
// stack's own reports: each goes once to the debug console, none to the game's output, and the
// game runs on with the snapshots it kept (the bottom one restored by both last pops).
TEST_F(Game3D, TheGpuStateStackReportsItsBoundsOnTheDebugConsole) {
    std::string create = Do("gpu_set_alphatestref", {Int(5)});
    for (int i = 0; i < 33; ++i) create += Do("gpu_push_state");
    create += Do("gpu_set_alphatestref", {Int(99)});
    for (int i = 0; i < 32; ++i) create += Do("gpu_pop_state");
    create += Show(Call("gpu_get_alphatestref")) + Do("gpu_set_alphatestref", {Int(99)}) + Do("gpu_pop_state") +
              Show(Call("gpu_get_alphatestref"));
    const RunResult r = RunGame(WritePackage(Game("major 2", create)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"5", "5"})) << r.Describe();
    for (const char* line :
         {"GPU state stack has run out of space", "Attempting to drop below bottom of GPU state stack"})
        EXPECT_EQ(std::count(r.debugLines.begin(), r.debugLines.end(), line), 1) << line << "\n" << r.Describe();
}

// Two blocks in the draw colour under one directional light and linear fog: the near block's front
// face is 200 away (a third into the fog), the far one's 300 (two thirds). Each face is flat and
// square to the view, so every pixel inside it is the shaders' formula: the light's share
// max(0, -n . d) of the vertex colour plus the ambient colour, capped at 1, then moved towards the
// fog colour by (distance - start) / (end - start).
TEST_F(Game3D, ALitBlockInLinearFogHasTheShadersColours) {
    constexpr int kDraw[3] = {200, 150, 100}, kAmbient[3] = {20, 30, 40}, kFog[3] = {0, 64, 128};
    constexpr double kFogStart = 100, kFogEnd = 400;
    const std::string draw =
        View() + Do("d3d_set_lighting", {Int(1)}) +
        Do("d3d_light_define_ambient", {Int(Colour(kAmbient[0], kAmbient[1], kAmbient[2]))}) +
        Do("d3d_light_define_direction", Ints({0, 0, 3, 4, 0xFFFFFF})) + Do("d3d_light_enable", Ints({0, 1})) +
        Do("d3d_set_fog", Ints({1, Colour(kFog[0], kFog[1], kFog[2]), int(kFogStart), int(kFogEnd)})) +
        Do("draw_set_colour", {Int(Colour(kDraw[0], kDraw[1], kDraw[2]))}) +
        Do("d3d_draw_block", Ints({-90, -40, 0, -10, 40, 50, -1, 1, 1})) +
        Do("d3d_draw_block", Ints({10, -40, 100, 90, 40, 150, -1, 1, 1})) + Do("d3d_set_fog", Ints({0, 0, 0, 0})) +
        Do("d3d_set_lighting", {Int(0)}) + Do("d3d_end");
    RunResult r;
    const PamImage image = RunCaptured(WritePackage(Game("", "", draw)), r);
    ASSERT_TRUE(image.ok) << r.Describe();

    // The front faces' normal is (0, 0, -1); the light travels along (0, 0.6, 0.8).
    const double lightShare = 0.8;
    const auto expected = [&](double distance, int channel) {
        const double lit = std::min(1.0, lightShare * kDraw[channel] / 255.0 + kAmbient[channel] / 255.0);
        const double fog = std::clamp((distance - kFogStart) / (kFogEnd - kFogStart), 0.0, 1.0);
        return 255.0 * (lit + fog * (kFog[channel] / 255.0 - lit));
    };
    // Near block: x 67..149, y 79..161 on the screen; far block: x 167..222, y 93..147.
    const struct {
        int x, y;
        double distance;
    } points[] = {{80, 90, 200}, {120, 120, 200}, {140, 150, 200}, {175, 100, 300}, {195, 120, 300}, {215, 140, 300}};
    for (const auto& p : points) {
        const uint32_t pixel = image.At(p.x, p.y);
        for (int channel = 0; channel < 3; ++channel) {
            const int got = int((pixel >> (8 * channel)) & 0xFFu);
            EXPECT_NEAR(got, expected(p.distance, channel), 1.0)
                << "at (" << p.x << ", " << p.y << ") channel " << channel << "\n" << r.Describe();
        }
        EXPECT_EQ(pixel >> 24, 0xFFu);
    }
    EXPECT_EQ(image.At(160, 20), 0xFF000000u) << "above both blocks";
}

// The world transform as d3d_transform_vertex applies it: each set form replaces the world matrix,
// each add form applies its transform after the existing one, the axis rotation turns against the
// sense of the axis builder (so it agrees with the z rotation), and the stack keeps 51 matrices.
// Only a run with a device keeps matrices at all.
TEST_F(Game3D, WorldTransformsAndTheirStackMoveVerticesAsScriptsSeeThem) {
    const auto vertex = [](int x, int y, int z) { return Show(Call("d3d_transform_vertex", Ints({x, y, z}))); };
    const struct {
        std::string code;
        const char* printed;
    } cases[] = {
        {Do("d3d_transform_set_translation", Ints({5, 6, 7})) + vertex(1, 1, 1), "{ { 6,7,8 },  }"},
        {Do("d3d_transform_set_rotation_z", Ints({90})) + Do("d3d_transform_add_translation", Ints({10, 0, 0})) +
             vertex(1, 0, 0),
         "{ { 10,-1,0 },  }"},
        {Do("d3d_transform_set_rotation_axis", Ints({0, 0, 2, 90})) + vertex(1, 0, 0), "{ { -0.00,-1,0 },  }"},
        {Do("d3d_transform_add_rotation_axis", Ints({0, 0, 2, 90})) + vertex(1, 0, 0), "{ { -1,0.00,0 },  }"},
        {Do("d3d_transform_set_rotation_x", Ints({90})) + vertex(0, 1, 0), "{ { 0,-0.00,-1 },  }"},
        {Do("d3d_transform_set_rotation_y", Ints({90})) + vertex(1, 0, 0), "{ { -0.00,0,1 },  }"},
        {Do("d3d_transform_set_scaling", Ints({2, 3, 4})) + Do("d3d_transform_add_scaling", Ints({2, 1, 1})) +
             vertex(1, 1, 1),
         "{ { 4,3,4 },  }"},
        {Do("d3d_transform_set_identity") + vertex(1, 2, 3), "{ { 1,2,3 },  }"},
        // The stack: top and pop bring a pushed world back, discard only drops it.
        {Do("d3d_transform_set_translation", Ints({5, 6, 7})) + Do("d3d_transform_stack_push") +
             Do("d3d_transform_set_identity") + Do("d3d_transform_stack_top") + vertex(0, 0, 0),
         "{ { 5,6,7 },  }"},
        {Do("d3d_transform_set_identity") + Do("d3d_transform_stack_discard") + vertex(0, 0, 0) +
             Show(Call("d3d_transform_stack_empty")),
         "{ { 0,0,0 },  }\n1"},
        {Show(Call("d3d_transform_stack_pop")) + Show(Call("d3d_transform_stack_top")) +
             Show(Call("d3d_transform_stack_discard")),
         "0\n0\n0"},
    };
    std::string create;
    std::string expected;
    for (const auto& c : cases) create += c.code, expected += std::string(c.printed) + "\n";
    for (int i = 0; i < 51; ++i) create += Do("d3d_transform_stack_push");
    create += Show(Call("d3d_transform_stack_push")) + Do("d3d_transform_stack_clear") +
              Show(Call("d3d_transform_stack_empty"));
    expected += "0\n1\n";
    const RunResult r = RunWindowed(WritePackage(Game("", create)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::string printed;
    for (const std::string& line : GameLines(r.outputLines)) printed += line + "\n";
    EXPECT_EQ(printed, expected) << r.Describe();
}

// The matrix family as a newer-format game meets it: the builders, the product (its left matrix
// applied first), the world matrix read back through the device, the script-side stack (a pushed
// matrix applied before the top), the frustum before it is built, and the checks that end the game.
TEST_F(Game3D, MatricesTheirStackAndTheFrustumAsScriptsSeeThem) {
    const auto vertex = [](const std::string& matrix, int x, int y, int z) {
        return Show(Call("matrix_transform_vertex", {matrix, Int(x), Int(y), Int(z)}));
    };
    const auto build = [](std::initializer_list<int> nine) { return Call("matrix_build", Ints(nine)); };
    const struct {
        std::string code;
        const char* printed;
    } cases[] = {
        {Show(Call("matrix_build_identity")), "{ { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 },  }"},
        {vertex(build({10, 20, 30, 0, 0, 0, 2, 3, 4}), 1, 1, 1), "{ { 12,23,34 },  }"},
        {vertex(build({0, 0, 0, 0, 0, 90, 1, 1, 1}), 1, 0, 0), "{ { -0.00,-1,0 },  }"},
        {vertex(Call("matrix_multiply", {build({1, 0, 0, 0, 0, 0, 1, 1, 1}), build({0, 0, 0, 0, 0, 0, 2, 2, 2})}), 1, 1,
                1),
         "{ { 4,2,2 },  }"},
        {Show(Call("matrix_build_projection_ortho", Ints({0, 100, 1, 10}))), "{ { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 },  }"},
        {Show(Call("matrix_build_projection_perspective", Ints({2, 4, 1, 3}))),
         "{ { 1,0,0,0,0,0.50,0,0,0,0,1.50,1,0,0,-1.50,0 },  }"},
        {Do("matrix_set", {Int(2), build({3, 4, 5, 0, 0, 0, 1, 1, 1})}) + vertex(Call("matrix_get", {Int(2)}), 0, 0, 0) +
             Do("matrix_set", {Int(2), Call("matrix_build_identity")}),
         "{ { 3,4,5 },  }"},
        {Show(Call("frustum_test_sphere", Ints({0, 0, 0, 1}))) + Show(Call("frustum_test_sphere", Ints({0, 0, 0, -1}))),
         "1\n0"},
        {Show(Call("matrix_stack_is_empty")) + Do("matrix_stack_push", {build({5, 0, 0, 0, 0, 0, 1, 1, 1})}) +
             Do("matrix_stack_push", {build({0, 0, 0, 0, 0, 0, 2, 2, 2})}) + vertex(Call("matrix_stack_top"), 1, 1, 1) +
             Do("matrix_stack_push") + Show(Call("matrix_stack_is_empty")),
         "1\n{ { 7,2,2 },  }\n0"},
        {Do("matrix_stack_pop") + Do("matrix_stack_pop") + vertex(Call("matrix_stack_top"), 1, 1, 1) +
             Do("matrix_stack_set", {build({0, 9, 0, 0, 0, 0, 1, 1, 1})}) + vertex(Call("matrix_stack_top"), 0, 0, 0) +
             Do("matrix_stack_pop") + Do("matrix_stack_pop") + Show(Call("matrix_stack_is_empty")) +
             vertex(Call("matrix_stack_top"), 1, 1, 1),
         "{ { 6,1,1 },  }\n{ { 0,9,0 },  }\n1\n{ { 1,1,1 },  }"},
        // Under a 2D view of the whole room the frustum holds what the view shows and nothing beside it.
        {Do("camera_apply", {Call("camera_create_view", Ints({0, 0, 320, 240}))}) + Do("frustum_build") +
             Show(Call("frustum_test_sphere", Ints({160, 120, 0, 1}))) +
             Show(Call("frustum_test_sphere", Ints({310, 230, 0, 1}))) +
             Show(Call("frustum_test_sphere", Ints({-20, 120, 0, 1}))) +
             Show(Call("frustum_test_sphere", Ints({160, 300, 0, 1}))),
         "1\n1\n0\n0"},
    };
    std::string create;
    std::string expected;
    for (const auto& c : cases) create += c.code, expected += std::string(c.printed) + "\n";
    create += Do("game_end");
    const RunResult r = RunWindowed(WritePackage(Game("major 2", create)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::string printed;
    for (const std::string& line : GameLines(r.outputLines)) printed += line + "\n";
    EXPECT_EQ(printed, expected) << r.Describe();

    // Rejected arguments that let the game go on change nothing.
    fs::remove(dir() / "out.txt");
    const RunResult rejected = RunGame(WritePackage(
        Game("major 2", Do("matrix_stack_push", {Str("m")}) + Do("matrix_stack_set", {Str("m")}) +
                            Show(Str("depth")) + Show(Call("matrix_stack_is_empty")) + Do("game_end"))));
    ASSERT_TRUE(rejected.ExitedWith(0)) << rejected.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t push = out.find("matrix_stack_push() - argument must be matrix");
    const size_t set = out.find("matrix_stack_set() - expects matrix");
    EXPECT_NE(push, std::string::npos) << out;
    EXPECT_NE(set, std::string::npos) << out;
    EXPECT_NE(out.find("depth\n1\n"), std::string::npos) << out;

    // Each of these is fatal: the game ends with its report.
    std::string fullStack;
    for (int i = 0; i < 51; ++i) fullStack += Do("matrix_stack_push");
    const struct {
        std::string code;
        const char* report;
    } fatal[] = {
        {Do("matrix_get", {Int(3)}), "Illegal matrix type"},
        {Do("matrix_get", {Int(-1)}), "Illegal matrix type"},
        {Do("matrix_multiply", {Call("array_create", {Int(15)}), Call("matrix_build_identity")}), "Illegal matrix"},
        {Do("matrix_transform_vertex", {Int(1), Int(0), Int(0), Int(0)}), "Illegal argument type"},
        {Do("matrix_build_projection_perspective", Ints({0, 100, 1, 10})),
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {Do("matrix_build_projection_perspective_fov", Ints({60, 0, 1, 10})),
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {fullStack, "matrix_stack_push() - stack is full"},
    };
    for (const auto& c : fatal) {
        fs::remove(dir() / "out.txt");
        const RunResult f = RunGame(WritePackage(Game("major 2", c.code)));
        EXPECT_TRUE(f.ExitedWith(1)) << c.report << "\n" << f.Describe();
        const std::string text = Harness_ReadOutputFile(dir() / "out.txt");
        EXPECT_NE(text.find(std::string("\n") + c.report + "\n"), std::string::npos) << text;
    }
}

// A model of a block in the draw colour, a closed 24-step cylinder and a triangle of vertex
// colours is drawn and saved; a second run of the same game finds the file, loads it into a new
// model and draws exactly the same frame.
TEST_F(Game3D, ASavedModelLoadsIntoANewModelAndDrawsTheSame) {
    const std::string build =
        Do("d3d_model_block", {Global("m"), Int(-100), Int(-60), Int(0), Int(-20), Int(20), Int(40), Int(1), Int(1)}) +
        Do("d3d_model_cylinder",
           {Global("m"), Int(20), Int(-30), Int(20), Int(80), Int(30), Int(80), Int(1), Int(1), Int(1), Int(24)}) +
        Do("d3d_model_primitive_begin", {Global("m"), Int(4)}) +
        Do("d3d_model_vertex_colour", {Global("m"), Int(-90), Int(30), Int(0), Int(0x0000FF), Int(1)}) +
        Do("d3d_model_vertex_colour", {Global("m"), Int(-10), Int(30), Int(0), Int(0x00FF00), Int(1)}) +
        Do("d3d_model_vertex_colour", {Global("m"), Int(-50), Int(90), Int(0), Int(0xFF0000), Int(1)}) +
        Do("d3d_model_primitive_end", {Global("m")}) + Do("d3d_model_save", {Global("m"), Str("models/solid.d3d")}) +
        SetGlobal("shown", Global("m"));
    // The first run finds no file (and says so); the second loads it into the second model.
    const std::string create =
        SetGlobal("m", Call("d3d_model_create")) + SetGlobal("again", Call("d3d_model_create")) +
        SetGlobal("loaded", Call("d3d_model_load", {Global("again"), Str("models/solid.d3d")})) +
        Show(Global("loaded")) + When("loaded", 0, "build", build) +
        When("loaded", 1, "use", SetGlobal("shown", Global("again")));
    const std::string draw = View() + Do("draw_set_colour", {Int(0x3399CC)}) +
                             Do("d3d_model_draw", {Global("shown"), Int(0), Int(0), Int(0), Int(-1)}) + Do("d3d_end");
    const fs::path package = WritePackage(Game("", create, draw));

    RunResult first, second;
    const PamImage drawn = RunCaptured(package, first);
    ASSERT_TRUE(drawn.ok) << first.Describe();
    EXPECT_EQ(GameLines(first.outputLines), (std::vector<std::string>{"d3d_model_load - unable to find file models/solid.d3d", "0"}))
        << first.Describe();
    const std::string text = Harness_ReadFile(Save() / "models" / "solid.d3d");
    EXPECT_EQ(text.substr(0, 5), "100\r\n") << text;

    const PamImage loaded = RunCaptured(package, second);
    ASSERT_TRUE(loaded.ok) << second.Describe();
    EXPECT_EQ(GameLines(second.outputLines), std::vector<std::string>{"1"}) << second.Describe();
    EXPECT_TRUE(loaded.pixels == drawn.pixels) << "the loaded model draws another frame";
    // The frame shows all three pieces: the block, the cylinder and the triangle's own colours.
    constexpr uint32_t kDrawPixel = 0xFF3399CC;  // 0xAABBGGRR
    EXPECT_EQ(drawn.At(100, 110), kDrawPixel) << "the block in the draw colour";
    EXPECT_EQ(drawn.At(207, 120), kDrawPixel) << "the cylinder in the draw colour";
    const uint32_t inside = drawn.At(108, 70);
    EXPECT_NE(inside, 0xFF000000u);
    EXPECT_NE(inside, kDrawPixel) << "the triangle's vertex colours";
}

// d3d_model_save on every name of the save-area table, and an empty name: each file lands at its
// place below the save area, or nowhere.
TEST_F(Game3D, SavedModelsLandOnlyInTheSaveArea) {
    const fs::path elsewhere = dir() / "elsewhere";
    SaveAreaPaths_Prepare(Save(), elsewhere);
    std::string saves = Do("d3d_model_save", {Global("m"), Str("")});
    for (const SaveAreaPathCase& c : kSaveAreaPathCases) saves += Do("d3d_model_save", {Global("m"), Str(c.name)});
    const std::string create = SetGlobal("m", Call("d3d_model_create")) +
                               Do("d3d_model_block", {Global("m"), Int(0), Int(0), Int(0), Int(1), Int(1), Int(1),
                                                      Int(1), Int(1)}) +
                               saves;
    const RunResult r = RunGame(WritePackage(Game("", create)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(file_text::SaveAreaProblems(Save(), dir(), elsewhere), std::vector<std::string>{});
    EXPECT_EQ(SaveAreaPaths_Files(Save()), SaveAreaPaths_Landings()) << "nothing else, the empty name included";
}

}  // namespace
