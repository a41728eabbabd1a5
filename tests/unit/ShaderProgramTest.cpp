// Game shaders on a real device (offscreen window, software rasteriser), translated in this
// process: programs from translated bytecode at each GLSL version, where the pixel position's
// origin lies, the uniform layout rules, the built-in uniforms, device resets, and frozen vertex
// buffers drawn with a program.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/ShaderM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "ShaderTranslate/ShaderTranslate.h"
#include "WindowFixture.h"
#include "packwriter/Dxbc.h"

namespace {

// The tests choose their sample points from this size: x 12 lies outside an 8-pixel viewport, and
// kWidth - 2 lies in the right half.
constexpr int32_t kWidth = 32, kHeight = 16;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Splits the text into lines of words, drops blank lines and hands the rest to the assembler. An
// assembly error is recorded as a test failure, but the empty result is still returned, so the
// caller carries on.
std::vector<uint8_t> Assemble(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (!tokens.empty()) lines.push_back(tokens);
    }
    std::string error;
    std::vector<uint8_t> bytes = packwriter::Dxbc_Assemble(lines, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

// Position by cv_Matrices[4] (vertex cb0 registers 16..19), colour passed on.
const char* const kMoveVertex = R"(vs_4_0
isgn POSITION 0 0 7
isgn COLOR 0 1 15
osgn SV_Position 0 0 15 1
osgn COLOR 0 1 15
dcl_constantbuffer cb0[20]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw 1
dcl_output o1.xyzw
dcl_temps 1
mul r0.xyzw v0.yyyy cb0[17].xyzw
mad r0.xyzw v0.xxxx cb0[16].xyzw r0.xyzw
mad r0.xyzw v0.zzzz cb0[18].xyzw r0.xyzw
add o0.xyzw r0.xyzw cb0[19].xyzw
mov o1.xyzw v1.xyzw
ret)";
// The pixel cb0's first register.
const char* const kUniformPixel = R"(ps_4_0
isgn SV_Position 0 0 15 1
isgn COLOR 0 1 15
osgn SV_Target 0 0 15
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw cb0[0].xyzw
ret)";
// Red is a tenth of the pixel position's y.
const char* const kPositionPixel = R"(ps_4_0
isgn SV_Position 0 0 15 1
osgn SV_Target 0 0 15
dcl_input_ps_siv linear_noperspective v0.xyzw 1
dcl_output o0.xyzw
mul o0.xyz v0.yyyy l(0.1,0,0,0)
mov o0.w l(1.0)
ret)";
// Shader-model-5 operations GLSL 3.30 lacks.
const char* const kModel5Pixel = R"(ps_5_0
isgn SV_Position 0 0 15 1
osgn SV_Target 0 0 15
dcl_output o0.xyzw
dcl_temps 1
ubfe r0.x l(4) l(8) l(0x3c00)
countbits r0.y l(7)
f16tof32 r0.z l(0x3c00)
utof o0.xyzw r0.xyzz
ret)";

ShaderDescription MoveDescription() {
    ShaderDescription d;
    // The buffer holds five 4 x 4 float matrices: 5 times 64 is 320 bytes, or the 20 registers
    // declared as cb0[20]. The fifth matrix starts at byte 256, which is register 16, where
    // kMoveVertex begins to read.
    d.constantBuffers = {{"$Globals", 0, 320}};
    d.uniforms = {{"cv_Matrices", 0, 0, 320, 3, 4, 4, 5}};
    // The order matters: Stage gives input i register i, so POSITION has to come first to land in
    // v0 and COLOR second to land in v1.
    d.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    return d;
}

// Each test starts inside an open frame, on a target cleared to opaque black, with identity
// matrices and no game program chosen by the fixture. A test that resets the device must end that
// frame itself and start another before it draws.
class ShaderProgramTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        OpenDevice(kWidth, kHeight);
        // A failed ASSERT leaves only the function it stands in, so a failure inside OpenDevice
        // has to be looked for here before anything uses the device.
        if (HasFatalFailure()) return;
        StateManager_ResetBlock();
        // With identity matrices kMoveVertex passes positions through unchanged, so the tests can
        // give their vertices directly in clip space.
        for (int slot = kMatrixView; slot <= kMatrixWorld; ++slot) GraphicsM_SetMatrix(slot, kIdentity);
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(0xFF000000);
    }
    void TearDown() override {
        // The program is deselected before ShaderM_DeleteAll removes it, and the frame is ended
        // before the buffers and formats it may have drawn with are freed. All of this comes
        // before the base class takes down its own part.
        ShaderM_SetCurrent(-1);
        End_Frame(false);
        VertexBuffer_FreeAll();
        VertexFormat_DeleteAll();
        ShaderM_DeleteAll();
        StateManager_ResetBlock();
        OffscreenWindowTest::TearDown();
    }

    static ShaderStageSource Stage(DxbcStage stage, const char* code, ShaderDescription d, int version) {
        ShaderStageSource s;
        const std::vector<uint8_t> bytes = Assemble(code);
        const ShaderTranslation t = ShaderTranslate_ToGlsl(stage, bytes.data(), bytes.size(), version);
        // A failed translation is recorded but does not stop the test; the caller still checks the
        // program index it gets.
        EXPECT_TRUE(t.ok) << t.error;
        s.glsl = t.glsl;
        s.description = std::move(d);
        for (size_t i = 0; i < s.description.inputs.size(); ++i) s.inputRegisters.push_back(int32_t(i));
        return s;
    }
    // The move vertex stage with a pixel stage; the program index, or -1 / -2.
    static int32_t Program(const char* pixel, ShaderDescription pixelDescription, int version = DisplayM_GlslVersion(),
                           int32_t type = 4) {
        // Default arguments are evaluated at each call, so DisplayM_GlslVersion is asked when the
        // device is already open. Both stages are translated at the same version.
        return ShaderM_CreateGPUShader(Stage(DxbcStage::Vertex, kMoveVertex, MoveDescription(), version),
                                       Stage(DxbcStage::Pixel, pixel, std::move(pixelDescription), version), type);
    }
    // u_col fills the 16 bytes of the first register, the one kUniformPixel copies to its output,
    // so setting it sets the colour of every pixel drawn.
    static ShaderDescription UniformColour() {
        ShaderDescription d;
        d.constantBuffers = {{"$Globals", 0, 16}};
        d.uniforms = {{"u_col", 0, 0, 16, 3, 4, 1, 0}};
        return d;
    }
    // A clip-space quad over the whole target in the built-in colour vertex.
    static void FullQuad(uint32_t colour = 0xFFFFFFFF) {
        // The strip runs top left, top right, bottom left, bottom right; in clip space y = 1 is
        // the top edge.
        auto* v = static_cast<ColourVertex*>(VertexBuilderM_Alloc(kPrimTriangleStrip, nullptr, sizeof(ColourVertex), 4));
        v[0] = {-1, 1, 0, colour};
        v[1] = {1, 1, 0, colour};
        v[2] = {-1, -1, 0, colour};
        v[3] = {1, -1, 0, colour};
        // The batch has to be drawn now, because callers read pixels or change the program right
        // after this.
        VertexBuilderM_Flush();
    }
    // Packs the bytes with red lowest, so opaque red reads as 0xFF0000FF and opaque green as
    // 0xFF00FF00. A read that does not give four bytes answers 0, which no opaque colour can
    // equal. The default texture is looked up at each call, so it is the current one after a
    // device reset too.
    static uint32_t At(int32_t x, int32_t y, GPUTexture* texture = TexturesM_GetScreenTexture()) {
        const std::vector<uint8_t> p = GraphicsM_ReadPixels(texture, x, y, 1, 1);
        return p.size() == 4 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    }
    static void SetColour(int32_t handle, float r, float g, float b, float a) {
        const double values[4] = {r, g, b, a};
        ASSERT_TRUE(ShaderM_SetUniformFloats(handle, 4, values));
    }
};

TEST_F(ShaderProgramTest, TranslatedStagesLinkAtTheContextsVersionAndAt330) {
    // With a context at 330 the last two rows of the table would ask for opposite results from the
    // same build.
    ASSERT_GT(DisplayM_GlslVersion(), 330) << "the shader-model-5 case needs a context above GLSL 3.30";
    const struct {
        const char* label;
        const char* pixel;
        int version;
        bool links;
    } cases[] = {
        {"uniform colour, context", kUniformPixel, DisplayM_GlslVersion(), true},
        {"uniform colour, 330", kUniformPixel, 330, true},
        {"pixel position, 330", kPositionPixel, 330, true},
        {"model 5 operations, context", kModel5Pixel, DisplayM_GlslVersion(), true},
        {"model 5 operations, 330", kModel5Pixel, 330, false},
    };
    for (const auto& c : cases) {
        // Output of the build is kept out of the test log, as one row is meant to fail. The pixel
        // description is left empty because this test only links and never sets u_col.
        testing::internal::CaptureStdout();
        const int32_t program = Program(c.pixel, {}, c.version);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(program >= 0, c.links) << c.label;
        if (!c.links) EXPECT_EQ(program, -2) << c.label << ": the pixel stage is what fails";
    }
}

TEST_F(ShaderProgramTest, TheTopRowsPixelPositionIsHalfAPixelInARenderTarget) {
    const int32_t program = Program(kPositionPixel, {});
    ASSERT_GE(program, 0);
    GPUTexture* target = TexturesM_Create(8, 8, kTextureRenderTarget);
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, target));
    ShaderM_SetCurrent(program);
    FullQuad();
    ShaderM_SetCurrent(-1);
    // Pixel centres lie at half positions: row 0 has y 0.5, giving 0.05 of 255 or about 13, and
    // row 1 has y 1.5, giving about 38. With the origin at the bottom of the 8 rows, row 0 would
    // have y 7.5 and read about 191.
    const uint32_t top = At(0, 0, target) & 0xFF, next = At(0, 1, target) & 0xFF;
    // The screen has to be the target again before the texture is freed, and the second half of
    // the test draws there.
    TexturesM_SetRenderTarget(0, TexturesM_GetScreenTexture());
    TexturesM_Free(target);
    EXPECT_NEAR(int(top), 13, 1) << "0.5 / 10 of 255";
    EXPECT_NEAR(int(next), 38, 1) << "1.5 / 10 of 255";
    // In the window the top row is the window's top too.
    ShaderM_SetCurrent(program);
    FullQuad();
    ShaderM_SetCurrent(-1);
    // The window has 16 rows, so a bottom origin would give y 15.5 here and the red channel would
    // saturate at 255.
    EXPECT_NEAR(int(At(0, 0) & 0xFF), 13, 1);
}

TEST_F(ShaderProgramTest, AUniformColourDrawsAndSurvivesADeviceReset) {
    const int32_t program = Program(kUniformPixel, UniformColour());
    ASSERT_GE(program, 0);
    ShaderM_SetCurrent(program);
    SetColour(ShaderM_GetUniform(program, "u_col"), 0, 1, 0, 1);
    FullQuad();
    EXPECT_EQ(At(4, 4), 0xFF00FF00u);
    // The program is deselected and the frame ended before the reset; both are taken up again once
    // the device is back.
    ShaderM_SetCurrent(-1);
    ASSERT_TRUE(End_Frame(false));
    testing::internal::CaptureStdout();
    DisplayM_ResetDevice();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(DisplayM_HasDevice());
    ASSERT_NE(ShaderM_GLProgram(program), 0u) << "linked again from the kept GLSL";
    ASSERT_TRUE(Start_Frame());
    // Clearing to black makes sure that the green read below comes from the new draw. The colour
    // is not set again, so it can only come from the value kept with the program.
    GR_Draw_Clear(0xFF000000);
    ShaderM_SetCurrent(program);
    FullQuad();
    EXPECT_EQ(At(4, 4), 0xFF00FF00u) << "the value set before the reset";
}

TEST_F(ShaderProgramTest, UniformsAreFoundByNameAndPackedByTheirLayout) {
    ShaderDescription d;
    d.constantBuffers = {{"$Globals", 0, 256}};
    // After the name and the next number come byte offset and size. Elements of an array start 16
    // bytes apart and the last one is not padded: three pairs take 16 + 16 + 8 = 40 bytes, and two
    // pairs take 16 + 8 = 24.
    d.uniforms = {
        {"_u_under", 0, 0, 16, 3, 4, 1, 0},     {"u_pairs3", 0, 16, 40, 3, 2, 1, 3},
        {"u_pairs2", 0, 64, 24, 3, 2, 1, 2},    {"u_matrix", 0, 96, 64, 5, 4, 4, 0},
        {"u_col", 0, 160, 16, 3, 4, 1, 0},
    };
    d.samplers = {{"sampler__tex", 2}};
    const int32_t program = Program(kUniformPixel, d);
    ASSERT_GE(program, 0);
    EXPECT_EQ(ShaderM_GetUniform(program, "u_under"), 1) << "\"_\" + name, after the vertex stage's cv_Matrices";
    EXPECT_EQ(ShaderM_GetSamplerIndex(program, "tex"), 2) << "\"sampler__\" + name";
    EXPECT_EQ(ShaderM_GetUniform(program, "missing"), -1);
    // The setters take a handle but no program, so the program must be current before any of them
    // is called.
    ShaderM_SetCurrent(program);
    const int32_t pairs3 = ShaderM_GetUniform(program, "u_pairs3");
    const int32_t pairs2 = ShaderM_GetUniform(program, "u_pairs2");
    // Gives the stored bytes of a uniform as floats, so index i is byte 4 * i and the gaps between
    // array elements show up as well.
    const auto floats = [&](int32_t handle) {
        const std::vector<uint8_t> bytes = ShaderM_UniformBytes(program, handle);
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    };
    const float six[6] = {1, 2, 3, 4, 5, 6};
    // The six packed values are spread out as (1, 2) at floats 0 and 1, (3, 4) at 4 and 5, and (5,
    // 6) at 8 and 9.
    ASSERT_TRUE(ShaderM_SetUniformFloatArray(pairs3, 6, six));
    std::vector<float> got = floats(pairs3);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[4], 3) << "element 1 at byte 16";
    EXPECT_EQ(got[8], 5) << "element 2 at byte 32";
    EXPECT_EQ(got[9], 6);

    {
        // The runner's warning, on its own console and not among the game's output.
        ConsoleCapture runner{RunnerConsole};
        ConsoleCapture output{OutputConsole};
        // Six floats make three pairs, but u_pairs2 holds two. The whole write is turned down
        // rather than cut to the four floats that would fit.
        ShaderM_SetUniformFloatArray(pairs2, 6, six);
        EXPECT_EQ(runner.console.text, "Trying to set too much data for shader uniform u_pairs2...\n");
        EXPECT_EQ(output.console.text, "");
    }
    EXPECT_EQ(floats(pairs2)[0], 0) << "nothing written";

    // Five floats are two full pairs and half of a third. The check on got[9] relies on the 6 left
    // there by the earlier write of six values.
    const float seven[5] = {7, 7, 7, 7, 9};
    ShaderM_SetUniformFloatArray(pairs3, 5, seven);
    got = floats(pairs3);
    EXPECT_EQ(got[4], 7);
    EXPECT_EQ(got[5], 7);
    EXPECT_EQ(got[8], 9) << "the partial element's first component";
    EXPECT_EQ(got[9], 6) << "the rest of element 2 stays";

    float m[16];
    // Each entry holds its own index, so a moved entry can be recognised: after a transpose,
    // position 1 holds 4 and position 4 holds 1.
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    ASSERT_TRUE(ShaderM_SetUniformMatrices(ShaderM_GetUniform(program, "u_matrix"), 1, m));
    EXPECT_EQ(floats(ShaderM_GetUniform(program, "u_matrix"))[1], 1) << "type 4 keeps the order";
    ShaderM_SetCurrent(-1);
    // The same stages and description are built again with type 1, so the type alone accounts for
    // the different matrix order.
    const int32_t typeOne = Program(kUniformPixel, d, DisplayM_GlslVersion(), 1);
    ShaderM_SetCurrent(typeOne);
    ASSERT_TRUE(ShaderM_SetUniformMatrices(ShaderM_GetUniform(typeOne, "u_matrix"), 1, m));
    const std::vector<uint8_t> bytes = ShaderM_UniformBytes(typeOne, ShaderM_GetUniform(typeOne, "u_matrix"));
    float stored[16];
    std::memcpy(stored, bytes.data(), 64);
    EXPECT_EQ(stored[1], 4) << "a type-1 shader's 4 x 4 is transposed";
    EXPECT_EQ(stored[4], 1);
}

TEST_F(ShaderProgramTest, CvMatricesFollowsTheWorldAndNoBaseTextureBindsNoBatchTexture) {
    const int32_t program = Program(kUniformPixel, UniformColour());
    ASSERT_GE(program, 0);
    ShaderM_SetCurrent(program);
    // The description lists no samplers, so the program has no stage for a base texture.
    EXPECT_EQ(ShaderM_BaseTextureStage(), -1);
    float world[16];
    std::memcpy(world, kIdentity, sizeof world);
    // Entry 12 is the x translation. View and projection are still identity, so the combined
    // matrix must show the same 5 as the world matrix, and it must do so without a draw in
    // between.
    world[12] = 5;
    GraphicsM_SetMatrix(kMatrixWorld, world);
    const std::vector<uint8_t> bytes = ShaderM_UniformBytes(program, ShaderM_GetUniform(program, "cv_Matrices"));
    float matrices[5][16];
    std::memcpy(matrices, bytes.data(), sizeof matrices);
    EXPECT_EQ(matrices[kMatrixWorld][12], 5);
    EXPECT_EQ(matrices[kMatrixWorldViewProjection][12], 5);
    // A textured batch with this program leaves stage 0 alone.
    GPUTexture* texture = TexturesM_Create(2, 2, 0);
    // Stage 0 is emptied first, so a texture found there after the flush could only have come from
    // the batch.
    TexturesM_SetTexture(0, nullptr);
    auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(TexturedVertex), 3));
    // In this vertex the texture coordinates come first, then the colour, then the position,
    // unlike ColourVertex, which starts with the position.
    v[0] = {0, 0, 0xFFFFFFFF, -1, 1, 0};
    v[1] = {1, 0, 0xFFFFFFFF, 1, 1, 0};
    v[2] = {0, 1, 0xFFFFFFFF, -1, -1, 0};
    testing::internal::CaptureStdout();
    VertexBuilderM_Flush();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TexturesM_GetStageTexture(0), nullptr);
    ShaderM_SetCurrent(-1);
    TexturesM_Free(texture);
}

// A clear inside a viewport smaller than the target is a quad the engine draws itself: not through
// the game's program (whose layout may not even take its vertices), which stays current after it.
TEST_F(ShaderProgramTest, AClearInsideASmallerViewportDrawsWithoutTheProgramAndKeepsIt) {
    const int32_t program = Program(kUniformPixel, UniformColour());
    ASSERT_GE(program, 0);
    ShaderM_SetCurrent(program);
    SetColour(ShaderM_GetUniform(program, "u_col"), 0, 1, 0, 1);
    DisplayM_SetViewport(0, 0, 8, 8);
    testing::internal::CaptureStdout();
    // The clear is red while the program would paint green, so the pixel at (2, 2) tells which of
    // the two drew the quad.
    GraphicsM_Clear(0xFF0000FF, 1.0f, 0, kClearColour);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The full viewport is needed again for the last quad, which has to reach x 12.
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(At(2, 2), 0xFF0000FFu) << "the clear's own colour";
    EXPECT_EQ(At(12, 2), 0xFF000000u) << "outside the viewport";
    EXPECT_EQ(ShaderM_GetCurrent(), program);
    FullQuad();
    EXPECT_EQ(At(12, 2), 0xFF00FF00u) << "the program draws again";
}

// A script's shader that did not compile stays selected and draws with the colour shaders: vertex
// colours, no texture; its uniforms take nothing.
TEST_F(ShaderProgramTest, AShaderWithoutAProgramDrawsWithTheColourShaders) {
    // Four opaque red texels. With white vertices a textured draw comes out red and an untextured
    // one white, so one pixel shows which shaders ran.
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    GPUTexture* texture = TexturesM_CreateFromPixels(red.data(), 2, 2);
    const auto texturedQuad = [&] {
        auto* v =
            static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleStrip, texture, sizeof(TexturedVertex), 4));
        v[0] = {0, 0, 0xFFFFFFFF, -1, 1, 0};
        v[1] = {1, 0, 0xFFFFFFFF, 1, 1, 0};
        v[2] = {0, 1, 0xFFFFFFFF, -1, -1, 0};
        v[3] = {1, 1, 0xFFFFFFFF, 1, -1, 0};
        VertexBuilderM_Flush();
    };
    texturedQuad();
    ASSERT_EQ(At(4, 4), 0xFF0000FFu) << "the built-in shaders sample the texture";
    // This is a selection of its own, different from -1: ShaderM_GetCurrent keeps reporting it
    // while the colour shaders do the drawing.
    ShaderM_SetCurrent(kShaderNoProgram);
    EXPECT_EQ(ShaderM_GetCurrent(), kShaderNoProgram);
    texturedQuad();
    EXPECT_EQ(At(4, 4), 0xFFFFFFFFu) << "the colour shaders draw the vertex colour";
    const double values[4] = {1, 1, 1, 1};
    EXPECT_FALSE(ShaderM_SetUniformFloats(0, 4, values));
    ShaderM_SetCurrent(-1);
    TexturesM_Free(texture);
}

TEST_F(ShaderProgramTest, AFrozenBufferDrawsAsItDidUnfrozenAlsoAfterADeviceReset) {
    const int32_t program = Program(kUniformPixel, UniformColour());
    ASSERT_GE(program, 0);
    ASSERT_TRUE(VertexFormat_Begin());
    // The writes below must follow this order: 12 bytes of position, then 4 bytes of colour. That
    // makes 16 bytes a vertex and 64 for the four corners, well within the 256 asked for.
    VertexFormat_AddNamed(vertex_type_float3, vertex_usage_position);
    VertexFormat_AddNamed(vertex_type_colour, vertex_usage_colour);
    const int32_t format = VertexFormat_End();
    const int32_t vb = VertexBuffer_Create(256);
    ASSERT_EQ(VertexBuffer_Begin(vb, format), nullptr);
    const float corners[4][2] = {{-1, 1}, {0, 1}, {-1, -1}, {0, -1}};  // the left half
    for (const auto& c : corners) {
        const float xyz[3] = {c[0], c[1], 0};
        const uint32_t colour = 0xFFFFFFFF;
        ASSERT_EQ(VertexBuffer_WriteChecked(vb, {3, 1, 12}, xyz), nullptr);
        ASSERT_EQ(VertexBuffer_WriteChecked(vb, {5, 2, 4}, &colour), nullptr);
    }
    ASSERT_EQ(VertexBuffer_End(vb), nullptr);
    ShaderM_SetCurrent(program);
    // The vertices are white, so red pixels prove that the program drew them. The value is set
    // once and has to last through freezing and the reset.
    SetColour(ShaderM_GetUniform(program, "u_col"), 1, 0, 0, 1);
    ASSERT_EQ(VertexBuffer_Submit(vb, kPrimTriangleStrip, -1, true), nullptr);
    // The unfrozen buffer needs this flush before its pixels are read; the frozen draws below are
    // read with no flush.
    VertexBuilderM_Flush();
    EXPECT_EQ(At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(At(kWidth - 2, 2), 0xFF000000u);
    // The left half is red already, so without this clear the frozen draw could fail and still
    // seem to pass.
    GR_Draw_Clear(0xFF000000);
    VertexBuffer_Freeze(vb);
    ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
    ASSERT_EQ(VertexBuffer_Submit(vb, kPrimTriangleStrip, -1, true), nullptr);
    EXPECT_EQ(At(2, 2), 0xFF0000FFu) << "frozen";
    EXPECT_EQ(At(kWidth - 2, 2), 0xFF000000u);
    ShaderM_SetCurrent(-1);
    ASSERT_TRUE(End_Frame(false));
    testing::internal::CaptureStdout();
    DisplayM_ResetDevice();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0xFF000000);
    ShaderM_SetCurrent(program);
    ASSERT_EQ(VertexBuffer_Submit(vb, kPrimTriangleStrip, -1, true), nullptr);
    // The buffer was neither filled nor frozen again after the reset, and the program was not
    // rebuilt by the test either.
    EXPECT_EQ(At(2, 2), 0xFF0000FFu) << "the device copy made again from the kept bytes";
}

}  // namespace
