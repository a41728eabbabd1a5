// The game-shader benchmark: a frozen vertex buffer of 60,000 vertices (tiny triangles over the
// window) submitted 100 times a frame with a game shader current, beside raw GL drawing the same
// device buffer with the same program on the same context (one glDrawArrays a submit, the
// constant buffers bound once). Then the load cost of a shader pair: both stages through the
// translator process and the program linked, over 100 shaders.
//
//   shaders [--frames N] [--submits N] [--shaders N]
//   LP_NUM_THREADS=2 shaders     llvmpipe on two threads
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/ShaderTranslator.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Startup.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/ShaderM.h"
#include "QuadBench.h"
#include "SDL/Window.h"
#include "packwriter/Dxbc.h"

using namespace quad_bench;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
// Keep this a multiple of three: MakeBuffer builds kVertices / 3 whole triangles, yet passes
// kVertices itself as the count to read from them.
constexpr int32_t kVertices = 60000;

// Splits the listing into lines and each line into words at white space, dropping blank lines, and
// hands the word lists to the assembler. Indentation and spacing in the listings below therefore
// carry no meaning.
std::vector<uint8_t> Assemble(const char* text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (!tokens.empty()) lines.push_back(tokens);
    }
    std::string error;
    return packwriter::Dxbc_Assemble(lines, &error);
}

// Multiplies the position by the matrix in registers 16 to 19 of cb0, one register per component.
// Register 19 is added unscaled, which treats the position's w as 1, so v0.w is never read. The
// colour passes through unchanged.
const char* const kVertex = R"(vs_4_0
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
// Multiplies the interpolated vertex colour by the one constant register, which MakeProgram
// describes as u_col.
const char* const kPixel = R"(ps_4_0
isgn SV_Position 0 0 15 1
isgn COLOR 0 1 15
osgn SV_Target 0 0 15
dcl_constantbuffer cb0[1]
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mul o0.xyzw v1.xyzw cb0[0].xyzw
ret)";

// Translates one stage to GLSL and pairs it with its description. A failed translation is only
// printed here; the callers judge success by the program number that MakeProgram returns.
ShaderStageSource Stage(DxbcStage stage, const std::vector<uint8_t>& bytes, ShaderDescription d) {
    ShaderStageSource s;
    const ShaderTranslatorResult t =
        ShaderTranslator_Translate(stage, bytes.data(), uint32_t(bytes.size()), DisplayM_GlslVersion());
    if (!t.ok) std::fprintf(stderr, "shaders: translation failed: %s\n", t.cause.c_str());
    s.glsl = t.glsl;
    s.description = std::move(d);
    // Input i of the description is read from register vi, so the order of the inputs must follow
    // the dcl_input lines of the listing: POSITION is v0 and COLOR is v1.
    for (size_t i = 0; i < s.description.inputs.size(); ++i) s.inputRegisters.push_back(int32_t(i));
    return s;
}

int32_t MakeProgram(const std::vector<uint8_t>& vertex, const std::vector<uint8_t>& pixel) {
    ShaderDescription v, p;
    // The sizes follow the listings at 16 bytes a register: cb0[20] is 320 bytes here, and the
    // pixel stage's cb0[1] is 16. Change a listing's declaration and its size here together.
    v.constantBuffers = {{"$Globals", 0, 320}};
    v.uniforms = {{"cv_Matrices", 0, 0, 320, 3, 4, 4, 5}};
    v.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    p.constantBuffers = {{"$Globals", 0, 16}};
    p.uniforms = {{"u_col", 0, 0, 16, 3, 4, 1, 0}};
    return ShaderM_CreateGPUShader(Stage(DxbcStage::Vertex, vertex, v), Stage(DxbcStage::Pixel, pixel, p), 4);
}

// 20,000 triangles of two pixels each across the window, in the buffer's format (x, y, z, colour).
int32_t MakeBuffer(int32_t format) {
    // 16 bytes with no padding: three floats, then the colour at offset 12. The vertex format and
    // the raw attribute pointers in main both rely on this layout.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    std::vector<Vertex> vertices;
    for (int32_t i = 0; i < kVertices / 3; ++i) {
        // 500 triangles a row, 2 pixels apart, and rows 18 pixels apart: triangle 501 starts at
        // (2, 18). The 20,000 triangles fill 40 rows, the last at y 702, so they all stay within
        // the 1024 x 768 window.
        const float x = float(i % 500) * 2.0f, y = float(i / 500) * 18.0f;
        vertices.push_back({x, y, 0, 0xFFFFFFFF});
        vertices.push_back({x + 2, y, 0, 0xFFFFFFFF});
        vertices.push_back({x, y + 2, 0, 0xFFFFFFFF});
    }
    const int32_t vb = VertexBuffer_Create(kVertices * int32_t(sizeof(Vertex)));
    VertexBuffer_SetVertices(vb, format, vertices.data(), kVertices);
    // main goes on only with a frozen buffer, since the raw path draws from its device copy.
    VertexBuffer_Freeze(vb);
    return vb;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 20, submits = 100, shaders = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--submits") == 0) submits = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--shaders") == 0) shaders = std::atoi(argv[i + 1]);
    }
    Runner_InstallHooks();
    // The last argument 0 keeps a value that the caller has already set. These come before the
    // window and the context are made, because SDL and Mesa take them from the environment during
    // their own setup.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // With Mesa's disk cache on, repeated links of the same program could be served from it, and
    // the load cost below would come out too low.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("CORVANE_SHADER_TRANSLATOR", CORVANE_SHADERS_BINARY, 0);
    g_CommandLine.headless = false;
    g_GameHeader.displayName = "ShaderBench";
    BuiltinImages_Register();
    if (!Window_InitEvents() || !MainWindow_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0) ||
        !DisplayM_HasDevice()) {
        std::fprintf(stderr, "shaders: no OpenGL 3.3 core context\n");
        return 1;
    }
    const std::vector<uint8_t> vertexCode = Assemble(kVertex), pixelCode = Assemble(kPixel);
    const int32_t program = MakeProgram(vertexCode, pixelCode);
    // The order of the two elements gives the layout of Vertex: position first, colour after it.
    VertexFormat_Begin();
    VertexFormat_AddNamed(vertex_type_float3, vertex_usage_position);
    VertexFormat_AddNamed(vertex_type_colour, vertex_usage_colour);
    const int32_t format = VertexFormat_End();
    const int32_t vb = MakeBuffer(format);
    const CVertexBuffer* buffer = VertexBuffer_Get(vb);
    if (program < 0 || buffer == nullptr || !buffer->frozen) {
        std::fprintf(stderr, "shaders: the program or the frozen buffer could not be made\n");
        return 1;
    }

    DisplayM_BeginScene();
    SetPixelMatrices({kWidth, kHeight});
    ShaderM_SetCurrent(program);
    const double colour[4] = {1, 0.5, 0.25, 1};
    ShaderM_SetUniformFloats(ShaderM_GetUniform(program, "u_col"), 4, colour);
    // The raw path: the frozen buffer's device copy through a vertex array of its own.
    GLuint rawArray = 0;
    g_GL.GenVertexArrays(1, &rawArray);
    g_GL.BindVertexArray(rawArray);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer->deviceCopy->buffer);
    g_GL.EnableVertexAttribArray(0);
    g_GL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
    g_GL.EnableVertexAttribArray(1);
    // GL_TRUE scales the colour bytes from 0..255 to 0..1, so the white vertices reach the shader
    // as 1.0 and the result is u_col itself.
    g_GL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<const void*>(12));
    // Unbound so that later attribute calls elsewhere cannot alter this array.
    g_GL.BindVertexArray(0);

    Timings engine, floor;
    // The three negative rounds run both paths in full but are not recorded. The paths alternate
    // within each round, so a slowdown of the machine tends to touch both.
    for (int i = -3; i < frames; ++i) {
        const FrameTime e = TimeFrame([&] {
            GR_Draw_Clear(0xFF000000);
            for (int s = 0; s < submits; ++s) VertexBuffer_Submit(vb, kPrimTriangleList, -1, true);
        });
        const FrameTime f = TimeFrame([&] {
            GR_Draw_Clear(0xFF000000);
            // Called once before the raw draws, where no engine submit runs to prepare the program
            // and its constants.
            ShaderM_Commit();
            g_GL.BindVertexArray(rawArray);
            for (int s = 0; s < submits; ++s) g_GL.DrawArrays(GL_TRIANGLES, 0, kVertices);
            g_GL.BindVertexArray(0);
            // The raw calls change GL bindings without the state manager knowing; marking
            // everything dirty keeps the next engine frame from relying on stale state.
            StateManager_MarkDirty(kDirtyAll);
        });
        if (i < 0) continue;  // warm-up
        engine.Add(e), floor.Add(f);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d submits a frame of a frozen %d-vertex buffer with a game shader, %d frames, llvmpipe threads: %s\n",
                submits, kVertices, frames, threads != nullptr ? threads : "all cores");
    std::printf("             wall ms/frame   cpu ms/frame   thread ms/frame\n");
    const auto row = [](const char* name, const Timings& t) {
        std::printf("  %-10s %13.2f   %12.2f   %15.2f\n", name, t.Wall(), t.Cpu(), t.Thread());
    };
    row("submit", engine);
    row("raw GL", floor);
    std::printf("  submit/raw %13.2f   %12.2f   %15.2f   (wall: aim within 1.1)\n", engine.Wall() / floor.Wall(),
                engine.Cpu() / floor.Cpu(), engine.Thread() / floor.Thread());
    ShaderM_SetCurrent(-1);
    // The array belongs to the GL context, so it goes while that context still exists.
    g_GL.DeleteVertexArrays(1, &rawArray);
    DisplayM_EndScene();

    // Load cost: both stages through the translator and the link, per shader pair.
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    // The assembled bytecode is reused, so assembly stays out of the time. Failed pairs are
    // missing from the count, but their time is still in the total, which is divided by the number
    // asked for.
    for (int i = 0; i < shaders; ++i) made += MakeProgram(vertexCode, pixelCode) >= 0 ? 1 : 0;
    const double total = Milliseconds(start);
    std::printf("load: %d of %d shader pairs translated (translator process) and linked, %.2f ms a pair\n", made,
                shaders, total / shaders);

    // The translator stops only after the last MakeProgram, and the buffers are freed before the
    // graphics device and then the window go.
    ShaderTranslator_Stop();
    VertexBuffer_FreeAll();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
