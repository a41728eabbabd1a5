// The model benchmark: 1,000 draws a frame of one recorded model (a closed 24-step cylinder with
// one texture, in 3D mode with a perspective projection and the depth test), beside raw GL drawing
// the same recorded vertices from one static buffer with one glDrawArrays a draw on the same
// context (a program of its own, the translation as a uniform); the engine's draws run with the
// game's texture repeat off and on (d3d_set_texture_repeat), beside each other. Each drawn frame
// clears colour and depth and ends with glFinish.
//
//   model [--frames N] [--draws N]
//   LP_NUM_THREADS=2 model     llvmpipe on two threads
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Startup.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "SDL/Window.h"
#include "QuadBench.h"

using namespace quad_bench;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

struct Place {
    float x, y;
};

// A grid of 40 columns in front of the eye, 20 units apart.
std::vector<Place> Places(int count) {
    std::vector<Place> places;
    for (int i = 0; i < count; ++i) places.push_back({float(i % 40 - 20) * 20.0f, float(i / 40 - 12) * 20.0f});
    return places;
}

// A closed cylinder 16 across and 16 high, 24 steps, its texture once around.
int32_t MakeModel() {
    const int32_t model = GR_3D_ModelCreate();
    ModelCommand c;
    c.kind = kModelCylinder;
    const float corners[6] = {-8, -8, 0, 8, 8, 16};
    for (int i = 0; i < 6; ++i) std::memcpy(&c.slots[i], &corners[i], sizeof(float));
    const float one = 1.0f;
    std::memcpy(&c.slots[6], &one, sizeof(float));
    std::memcpy(&c.slots[7], &one, sizeof(float));
    c.slots[8] = 1;   // closed
    c.slots[9] = 24;  // steps
    GR_3D_ModelAddCommand(model, c);
    return model;
}

// The raw path: the model's vertices in one static buffer, the view and projection fixed, the
// translation in the plane a uniform; the engine's depth 0..w moved to OpenGL's -w..w as the
// built-in shaders do.
struct RawModel {
    GLuint program = 0, vertexArray = 0, vertices = 0, sampler = 0;
    GLint viewProjection = -1, offset = -1;
    GLsizei count = 0;

    bool Create(const NormalVertex* data, int32_t vertexCount) {
        const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 texcoord;
uniform mat4 viewProjection;
uniform vec2 offset;
out vec4 vColour;
out vec2 vTexcoord;
void main() {
    vec4 clip = viewProjection * vec4(position.xy + offset, position.z, 1.0);
    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);
    vColour = colour;
    vTexcoord = texcoord;
})";
        program = LinkProgram(vertex, kRawPixelStage);
        if (program == 0) return false;
        viewProjection = g_GL.GetUniformLocation(program, "viewProjection");
        offset = g_GL.GetUniformLocation(program, "offset");
        g_GL.GenVertexArrays(1, &vertexArray);
        g_GL.BindVertexArray(vertexArray);
        g_GL.GenBuffers(1, &vertices);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, vertices);
        g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * GLsizeiptr(sizeof(NormalVertex)), data,
                        GL_STATIC_DRAW);
        RawAttributes<NormalVertex>();
        g_GL.BindVertexArray(0);
        // Repeating, as models are drawn, and filtered as the device's default sampler filters.
        g_GL.GenSamplers(1, &sampler);
        g_GL.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        g_GL.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        count = vertexCount;
        return true;
    }

    void Frame(const std::vector<Place>& places, GPUTexture* texture) {
        Matrix4 view, projection, both;
        GR_3D_GetMatrix(kMatrixView, view);
        GR_3D_GetMatrix(kMatrixProjection, projection);
        Matrix4_Multiply(both, view, projection);
        g_GL.UseProgram(program);
        g_GL.UniformMatrix4fv(viewProjection, 1, GL_FALSE, both.m);
        g_GL.BindVertexArray(vertexArray);
        RawTextureAndBlend(texture);
        g_GL.BindSampler(0, sampler);
        g_GL.Enable(GL_DEPTH_TEST);
        g_GL.DepthFunc(GL_LEQUAL);
        g_GL.DepthMask(GL_TRUE);
        g_GL.Disable(GL_CULL_FACE);
        for (const Place& p : places) {
            g_GL.Uniform2f(offset, p.x, p.y);
            g_GL.DrawArrays(GL_TRIANGLES, 0, count);
        }
        g_GL.BindVertexArray(0);
        g_GL.BindSampler(0, 0);
        // The engine's state is the device's no longer.
        StateManager_MarkDirty(kDirtyAll);
    }
};

void Clear() {
    g_GL.DepthMask(GL_TRUE);
    g_GL.ClearColor(0, 0, 0, 1);
    g_GL.ClearDepth(1.0);
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    StateManager_MarkDirty(kDirtyAll);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40, draws = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--draws") == 0) draws = std::atoi(argv[i + 1]);
    }
    Runner_InstallHooks();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    g_CommandLine.headless = false;
    g_GameHeader.displayName = "ModelBench";
    BuiltinImages_Register();
    if (!Window_InitEvents() || !MainWindow_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0) ||
        !DisplayM_HasDevice()) {
        std::fprintf(stderr, "model: no OpenGL 3.3 core context\n");
        return 1;
    }
    const std::vector<uint8_t> pixels = QuadPixels();
    const int32_t texture = GR_Texture_Create(kQuadSize, kQuadSize, pixels.data(), uint32_t(pixels.size()));
    GPUTexture* gpuTexture = GR_Texture_GetGPUTexture(texture);
    const int32_t model = MakeModel();
    const std::vector<Place> places = Places(draws);

    DisplayM_BeginScene();
    GR_3D_SetEnabled(true);
    GR_3D_SetProjectionExt(0, 0, -600, 0, 0, 0, 0, 1, 0, 60, float(kWidth) / float(kHeight), 1, 2000);
    // The first draw records the model and uploads its buffers.
    GR_3D_ModelDraw(model, 0, 0, 0, texture);
    VertexBuilderM_Flush();
    ModelBatchInfo batch{};
    RawModel raw;
    if (GR_3D_ModelBatchCount(model) != 1 || !GR_3D_ModelBatch(model, 0, batch) ||
        !raw.Create(batch.triangles, batch.triangleCount)) {
        std::fprintf(stderr, "model: the model did not record one batch, or the raw program failed\n");
        return 1;
    }

    // The paths take turns, frame by frame, so that a machine shared with other work slows them
    // alike.
    Timings engine, repeating, floor;
    const auto engineFrame = [&](bool repeat) {
        return TimeFrame([&] {
            Clear();
            GR_D3D_SetTextureRepeat(repeat);
            for (const Place& p : places) GR_3D_ModelDraw(model, p.x, p.y, 0, texture);
            VertexBuilderM_Flush();
            GR_D3D_SetTextureRepeat(false);
        });
    };
    for (int i = -3; i < frames; ++i) {
        const FrameTime e = engineFrame(false);
        const FrameTime r = engineFrame(true);
        const FrameTime f = TimeFrame([&] {
            Clear();
            raw.Frame(places, gpuTexture);
        });
        if (i < 0) continue;  // warm-up
        engine.Add(e), repeating.Add(r), floor.Add(f);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d draws a frame of a closed 24-step cylinder model (%d vertices), %d frames, llvmpipe threads: %s\n",
                draws, batch.triangleCount, frames, threads != nullptr ? threads : "all cores");
    // Thread CPU is the runner's own work (and the driver's), without llvmpipe's rasteriser threads.
    std::printf("             wall ms/frame   cpu ms/frame   thread ms/frame   us/draw (wall, medians)\n");
    const auto row = [draws](const char* name, const Timings& t) {
        std::printf("  %-10s %13.2f   %12.2f   %15.2f   %7.2f\n", name, t.Wall(), t.Cpu(), t.Thread(),
                    t.Wall() * 1e3 / draws);
    };
    row("model", engine);
    row("repeat on", repeating);
    row("raw GL", floor);
    const auto ratio = [](const char* name, const Timings& a, const Timings& b, const char* aim) {
        std::printf("  %-10s %13.2f   %12.2f   %15.2f   %s\n", name, a.Wall() / b.Wall(), a.Cpu() / b.Cpu(),
                    a.Thread() / b.Thread(), aim);
    };
    ratio("model/raw", engine, floor, "(wall: aim within 1.2)");
    ratio("on/off", repeating, engine, "(texture repeat on beside off)");

    DisplayM_EndScene();
    GR_3D_SetEnabled(false);
    GR_3D_ModelFreeAll();
    GR_Texture_FreeAll();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
