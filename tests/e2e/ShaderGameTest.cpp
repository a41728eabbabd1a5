// Game shaders in a running game: the real translator process turns the package's bytecode into
// GL programs, scripts select them and set uniforms, and the frames show the result. Only the
// whole runner has the translator beside it, the capture hook and the start-up order that loads
// shaders after the device exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameShaders.h"
#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

using game_shaders::kMoveVertex;

// A pixel stage returning the uniform u_col (pixel cb0, offset 0).
const char* const kColourPixel = R"(
  pixel
   cbuffer $Globals 0 16
   uniform u_col 0 0 16 3 4 1 0
   dxbc
    ps_4_0
    isgn SV_Position 0 0 15 1
    isgn COLOR 0 1 15
    osgn SV_Target 0 0 15
    dcl_constantbuffer cb0[1]
    dcl_output o0.xyzw
    mov o0.xyzw cb0[0].xyzw
    ret
   end
  end
)";

// A pixel stage of the given program lines (after its signatures and output).
std::string PixelWith(const std::string& lines, const std::string& head = "ps_4_0") {
    return "  pixel\n   dxbc\n    " + head +
           "\n    isgn SV_Position 0 0 15 1\n    isgn COLOR 0 1 15\n    osgn SV_Target 0 0 15\n"
           "    dcl_output o0.xyzw\n" + lines + "\n   end\n  end\n";
}

// A vertex stage lighting each vertex by its normal: red = normal . cv_Lights_Direction[0] (a
// face turned from the light goes below 0, which the target clamps to 0), green and blue the
// ambient colour's green and alpha.
const std::string kLitVertex = R"(
  vertex
   cbuffer $Globals 0 464
   uniform cv_Matrices 0 0 320 3 4 4 5
   uniform cv_Lights_Direction 0 320 128 3 4 1 8
   uniform cv_AmbientColour 0 448 16 3 4 1 0
   input POSITION 0
   input NORMAL 0
   dxbc
    vs_4_0
    isgn POSITION 0 0 7
    isgn NORMAL 0 1 7
    osgn SV_Position 0 0 15 1
    osgn COLOR 0 1 15
    dcl_constantbuffer cb0[29]
    dcl_input v0.xyz
    dcl_input v1.xyz
    dcl_output_siv o0.xyzw 1
    dcl_output o1.xyzw
    dcl_temps 2
)" + game_shaders::kPositionByMatrices + R"(    mul r1.xyzw v1.xyzx l(1.0,1.0,1.0,0.0)
    dp4 o1.x r1.xyzw cb0[20].xyzw
    mov o1.yz cb0[28].xyww
    mov o1.w l(1.0,1.0,1.0,1.0)
    ret
   end
  end
)";

class ShaderGame : public E2ETest {
protected:
    // A game with these shaders whose oDraw object draws with drawCode for a few frames, capturing
    // frame 3; step counts and ends the game.
    RunResult Run(const std::string& shaders, const std::string& create, const std::string& draw,
                  const std::vector<std::string>& env = {}) {
        return RunCapturing(WritePackage(GameText(shaders, create, draw)), env);
    }
    static std::string GameText(const std::string& shaders, const std::string& create, const std::string& draw) {
        return MiniPackage("ShaderGame").Rooms("r0").Text() + "SHDR\n" + shaders + "end\n" + "OBJT\n object oDraw\n" +
               Event("create", create + SetGlobal("t", Int(0))) + Event("draw", draw) +
               Event("step", Increment("t") + When("t", 5, "finish", Do("game_end"))) +
               " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oDraw\n end\nend\n";
    }
    RunResult RunCapturing(const std::filesystem::path& package, const std::vector<std::string>& env = {},
                           int frame = 3) {
        std::vector<std::string> environment = env;
        environment.push_back("CORVANE_TEST_CAPTURE=" + std::to_string(frame) + ":" + (dir() / "frame.pam").string());
        return RunWindowed(package, {}, environment);
    }
};

TEST_F(ShaderGame, AUniformColoursTheFirstRectangleAndTheResetOneTakesTheDrawColour) {
    const std::string shaders = std::string(" shader shGreen\n") + kMoveVertex + kColourPixel + " end\n";
    const std::string create = Show(Call("shader_is_compiled", {Int(0)})) + Show(Call("shader_current"));
    const std::string draw = Do("draw_set_colour", {Int(255)}) + Do("shader_set", {Int(0)}) +
                             Show(Call("shader_current")) +
                             Do("shader_set_uniform_f", {Call("shader_get_uniform", {Int(0), Str("u_col")}), Int(0),
                                                         Int(1), Int(0), Int(1)}) +
                             Do("draw_rectangle", {Int(10), Int(10), Int(50), Int(50), Int(0)}) +
                             Do("shader_reset") + Show(Call("shader_current")) +
                             Do("draw_rectangle", {Int(100), Int(10), Int(140), Int(50), Int(0)});
    const RunResult r = Run(shaders, create, draw);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_GE(lines.size(), 4u) << r.Describe();
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "-1");
    EXPECT_EQ(lines[2], "0") << "shader_current follows shader_set";
    EXPECT_EQ(lines[3], "-1") << "and shader_reset";
    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(30, 30), 0xFF00FF00u) << "the shader's uniform colour";
    EXPECT_EQ(image.At(120, 30), 0xFF0000FFu) << "the built-in shaders with the draw colour";
}

// shader_reset is registered with one argument but takes none: the pack tool follows the runner's
// own facts, so a game maker's package calling it as the runner runs it packs and draws.
// Two blocks seen from the front (their front faces' normal is (0, 0, -1)) through a shader that
// shows normal . cv_Lights_Direction[0] in red and the ambient colour's green and alpha in green
// and blue. The left block is lit by a light travelling into the screen, towards its front face;
// the right one by a light travelling out of it, after an ambient colour with alpha 0 was
// defined. The uniforms are the light built-ins' own values: the direction towards the light
// (negated and normalised), the ambient colour white until defined and its alpha as given.
TEST_F(ShaderGame, BuiltInLightUniformsLightTheFacesTurnedToTheLight) {
    const std::string pixel = PixelWith("    dcl_input_ps linear v1.xyzw\n    mov o0.xyzw v1.xyzw\n    ret");
    const std::string shaders = std::string(" shader shLit\n") + kLitVertex + pixel + " end\n";
    const auto block = [](int x1, int x2) {
        return Do("d3d_draw_block", {Int(x1), Int(-40), Int(0), Int(x2), Int(40), Int(50), Int(-1), Int(1), Int(1)});
    };
    const auto light = [](int dz) {
        return Do("d3d_light_define_direction", {Int(0), Int(0), Int(0), Int(dz), Int(0xFFFFFF)});
    };
    const std::string draw =
        Do("d3d_start") +
        Do("d3d_set_projection_ext", {Int(0), Int(0), Int(-200), Int(0), Int(0), Int(0), Int(0), Int(1), Int(0),
                                      Int(60), Num(640.0 / 480.0), Int(1), Int(1000)}) +
        Do("draw_set_colour", {Int(0xFF0000)}) + Do("d3d_light_enable", {Int(0), Int(1)}) + light(3) +
        Do("shader_set", {Int(0)}) + block(-90, -10) + Do("shader_reset") + light(-3) +
        Do("d3d_light_define_ambient", {Int(0x204080)}) + Do("shader_set", {Int(0)}) + block(10, 90) +
        Do("shader_reset") + Do("d3d_end");
    // The first frame: the ambient colour is white only until the first draw event defines it.
    const RunResult r = RunCapturing(WritePackage(GameText(shaders, "", draw)), {}, 1);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok) << r.Describe();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    // Each block's front face covers x 50 .. 90 from its centre, at 2.08 pixels a unit.
    EXPECT_EQ(image.At(216, 240), 0xFFFFFFFFu) << "facing the light, in the white ambient colour";
    EXPECT_EQ(image.At(424, 240), 0xFF004000u) << "turned from the light; the ambient green and its alpha 0";
}

TEST_F(ShaderGame, TheShaderResetOfThePackToolTakesNoArgumentAndDrawsUnshaded) {
    const std::string shaders = std::string(" shader shGreen\n") + kMoveVertex + kColourPixel + " end\n";
    const std::string draw = Do("draw_set_colour", {Int(255)}) + Do("shader_set", {Int(0)}) +
                             Do("shader_set_uniform_f",
                                {Call("shader_get_uniform", {Int(0), Str("u_col")}), Int(0), Int(1), Int(0), Int(1)}) +
                             Do("draw_rectangle", {Int(10), Int(10), Int(50), Int(50), Int(0)}) + Do("shader_reset") +
                             Do("draw_rectangle", {Int(100), Int(10), Int(140), Int(50), Int(0)});
    const std::string text = GameText(shaders, "", draw);
    ASSERT_NE(text.find("call.i shader_reset 0"), std::string::npos);
    std::ofstream(dir() / "game.cvp", std::ios::binary) << text;
    RunOptions options;
    options.workDir = dir();
    const RunResult packed =
        Harness_Run(CORVANE_PACK_BINARY, {(dir() / "game.cvp").string(), (dir() / "game.win").string()}, options);
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    EXPECT_EQ(packed.stderrText, "");

    const RunResult r = RunCapturing(dir() / "game.win");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(30, 30), 0xFF00FF00u) << "drawn through the shader";
    EXPECT_EQ(image.At(120, 30), 0xFF0000FFu) << "drawn unshaded after the reset, in the draw colour";

    std::ofstream(dir() / "game.cvp", std::ios::binary) << GameText(shaders, "", Do("shader_reset", {Int(1)}));
    const RunResult refused =
        Harness_Run(CORVANE_PACK_BINARY, {(dir() / "game.cvp").string(), (dir() / "other.win").string()}, options);
    EXPECT_TRUE(refused.ExitedWith(1)) << refused.Describe();
    EXPECT_NE(refused.stderrText.find("'shader_reset' takes no argument, not 1"), std::string::npos)
        << refused.stderrText;
}

TEST_F(ShaderGame, ShadersThatCannotRunAreRefusedAndTheGameDrawsOn) {
    const struct {
        const char* name;
        std::string stages;
        const char* debugCause;  // on the debug console, or empty
    } cases[] = {
        {"shOnlyVertex", "  vertex\n   text \"only another target's text\"\n  end\n", ""},
        {"shNeither", "", ""},
        {"shPastTemps", kMoveVertex + PixelWith("    dcl_temps 1\n    mov r5.xyzw l(1.0,0,0,1.0)\n    mov o0.xyzw r5.xyzw\n    ret"),
         "the shader translator stopped"},
        {"shChecksum", kMoveVertex + PixelWith("    mov o0.xyzw l(1.0,0,0,1.0)\n    ret\n    checksum-bad"),
         "invalid container checksum"},
        {"shVertexInPixelSlot", kMoveVertex + PixelWith("    mov o0.xyzw l(1.0,0,0,1.0)\n    ret", "vs_4_0"),
         "not a pixel program"},
        // A constant buffer of 4,200 registers: past the 64 KiB a GL uniform block may hold.
        {"shUnlinked", kMoveVertex + PixelWith("    dcl_constantbuffer cb0[4200]\n    mov o0.xyzw cb0[4199].xyzw\n    ret"),
         "the device did not compile or link the GLSL"},
    };
    std::string shaders, create;
    int index = 0;
    for (const auto& c : cases) {
        shaders += std::string(" shader ") + c.name + "\n" + c.stages + " end\n";
        create += Show(Call("shader_is_compiled", {Int(index++)}));
    }
    // Selecting a broken shader reports its error text; selecting it again while it is current
    // applies nothing, so reports nothing.
    create += Do("shader_set", {Int(0)}) + Do("shader_set", {Int(0)}) + Do("shader_reset");
    const std::string draw = Do("draw_set_colour", {Int(255)}) + Do("shader_set", {Int(4)}) +
                             Do("draw_rectangle", {Int(10), Int(10), Int(50), Int(50), Int(0)}) + Do("shader_reset");
    const RunResult r = Run(shaders, create, draw);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    std::string all;
    for (const std::string& line : r.outputLines) all += line + "\n";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0"), index) << all;
    EXPECT_NE(all.find("Invalid shader (is it marked as incompatible type for this target?) \"shNeither\":"),
              std::string::npos) << all;
    const size_t vertexText = all.find("only another target's text");
    EXPECT_NE(vertexText, std::string::npos) << "the vertex text is the error: " << all;
    EXPECT_EQ(vertexText, all.rfind("only another target's text")) << "reported once: " << all;
    EXPECT_NE(all.find("Pixel shader not compatible with this device"), std::string::npos) << all;
    std::string debug;
    for (const std::string& line : r.debugLines) debug += line + "\n";
    for (const auto& c : cases)
        if (*c.debugCause != '\0') {
            const size_t at = debug.find(std::string("Shader \"") + c.name + "\": Pixel shader not compatible with this device: ");
            ASSERT_NE(at, std::string::npos) << c.name << "\n" << debug;
            EXPECT_NE(debug.find(c.debugCause, at), std::string::npos) << c.name << "\n" << debug;
        }
    // The broken shader draws with the built-in shaders.
    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(30, 30), 0xFF0000FFu);
}

TEST_F(ShaderGame, ATranslatorThatDoesNotAnswerRefusesTheShader) {
    const auto sleeper = dir() / "sleeper.sh";
    std::ofstream(sleeper) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(sleeper, std::filesystem::perms::owner_all);
    const std::string shaders = std::string(" shader shGreen\n") + kMoveVertex + kColourPixel + " end\n";
    const RunResult r = Run(shaders, Show(Call("shader_is_compiled", {Int(0)})), "",
                            {"CORVANE_SHADER_TRANSLATOR=" + sleeper.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_FALSE(lines.empty()) << r.Describe();
    EXPECT_EQ(lines[0], "0");
    std::string debug;
    for (const std::string& line : r.debugLines) debug += line + "\n";
    EXPECT_NE(debug.find("did not answer in time"), std::string::npos) << debug;
}

// A shader sampling its base texture (t0 with s0) times the vertex colour, written out with red
// and blue swapped so that its pixels differ from the built-in shader's.
std::string TexturedShader() {
    std::string vertex = kMoveVertex;
    const auto put = [&vertex](const std::string& after, const std::string& text) {
        vertex.insert(vertex.find(after) + after.size(), text);
    };
    put("input COLOR 0\n", "   input TEXCOORD 0\n");
    put("isgn COLOR 0 1 15\n", "    isgn TEXCOORD 0 2 3\n");
    put("osgn COLOR 0 1 15\n", "    osgn TEXCOORD 0 2 3\n");
    put("dcl_input v1.xyzw\n", "    dcl_input v2.xy\n");
    put("dcl_output o1.xyzw\n", "    dcl_output o2.xy\n");
    put("mov o1.xyzw v1.xyzw\n", "    mov o2.xy v2.xyxx\n");
    return " shader shSwap\n" + vertex +
           "  pixel\n   sampler cv_BaseTexture 0\n   texture cv_BaseTexture\n   dxbc\n    ps_4_0\n"
           "    isgn SV_Position 0 0 15 1\n    isgn COLOR 0 1 15\n    isgn TEXCOORD 0 2 3\n    osgn SV_Target 0 0 15\n"
           "    dcl_sampler s0\n    dcl_resource_texture2d t0\n    dcl_input_ps linear v1.xyzw\n"
           "    dcl_input_ps linear v2.xy\n    dcl_output o0.xyzw\n    dcl_temps 1\n"
           "    sample r0.xyzw v2.xyxx t0.xyzw s0\n    mul r0.xyzw r0.xyzw v1.xyzw\n    mov o0.xyzw r0.zyxw\n"
           "    ret\n   end\n  end\n end\n";
}

TEST_F(ShaderGame, ABaseTextureShaderDrawsSpritesAndALayerDrawsThroughItsShader) {
    // A yellow 16 x 16 sprite (origin 8 8).
    const std::string page = image_fixtures::RgbaPngHex(16, 16, [](int, int) -> uint32_t { return 0xFFFF00FF; });
    const std::string assets = "TPAG\n page yellow 0 0 16 16 0 0 16 16 16 16 0\nend\n"
                               "SPRT\n sprite sprYellow size 16 16 origin 8 8 pages yellow\nend\n"
                               "TXTR\n texture 0\n hex " + page + "\nend\n";
    const std::string create = Do("layer_shader", {Call("layer_get_id", {Str("Shaded")}), Int(0)}) + SetGlobal("t", Int(0));
    // Drawn red through the shader: yellow x red is red, shown blue.
    const std::string draw = Do("shader_set", {Int(0)}) +
                             Do("draw_sprite_ext", {Int(0), Int(0), Int(108), Int(28), Int(1), Int(1), Int(0), Int(255), Int(1)}) +
                             Do("shader_reset");
    const std::string text = MiniPackage("ShaderLayers").Header("major 2").Rooms("r0").Text() + assets + "SHDR\n" +
                             TexturedShader() + "end\nOBJT\n object oDraw\n" + Event("create", create) +
                             Event("draw", draw) + Event("step", Increment("t") + When("t", 5, "finish", Do("game_end"))) +
                             " end\nend\nROOM\n room r0 record-version 2 speed 60\n  instance 0 0 oDraw id 100001\n"
                             "  layer Instances instances 10 ids 100001\n"
                             "  layer Shaded assets 100\n  layer-sprite one 0 28 28\n"
                             "  layer Plain assets 50\n  layer-sprite two 0 68 28\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text), {}, {"CORVANE_TEST_CAPTURE=3:" + (dir() / "frame.pam").string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(dir() / "frame.pam");
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(28, 28), 0xFFFFFF00u) << "the shaded layer's sprite: yellow shown as cyan";
    EXPECT_EQ(image.At(68, 28), 0xFF00FFFFu) << "the next layer draws with the built-in shaders: yellow";
    EXPECT_EQ(image.At(108, 28), 0xFFFF0000u) << "texels times the vertex colour, red shown blue";
}

}  // namespace
