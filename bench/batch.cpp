// The vertex batcher's benchmark: 10,000 alpha-blended 32 x 32 textured quads a frame through
// VertexBuilderM_Alloc and the flush, beside the raw-GL floor: the same vertices written into one
// mapped buffer and drawn with one glDrawElements on the same context. Each frame ends with
// glFinish, so the figures include the rasteriser's work.
//
//   batch [--frames N] [--quads N]
//   LP_NUM_THREADS=2 batch     llvmpipe on two threads
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Startup.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "SDL/Window.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr float kQuadSize = 32;

struct Quad {
    float x, y;
};

// Quads spread over the screen by a fixed sequence, so both paths draw the same picture.
std::vector<Quad> Layout(int count) {
    std::vector<Quad> quads;
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < count; ++i)
        quads.push_back({static_cast<float>(next() % (kWidth - 32)), static_cast<float>(next() % (kHeight - 32))});
    return quads;
}

// The corners of a quad as TexturedVertex, in the order top-left, top-right, bottom-left,
// bottom-right.
void Corners(const Quad& q, TexturedVertex out[4]) {
    const uint32_t colour = 0xC0FFFFFFu;  // white at three quarters alpha
    out[0] = {0, 0, colour, q.x, q.y, 0};
    out[1] = {1, 0, colour, q.x + kQuadSize, q.y, 0};
    out[2] = {0, 1, colour, q.x, q.y + kQuadSize, 0};
    out[3] = {1, 1, colour, q.x + kQuadSize, q.y + kQuadSize, 0};
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The batcher: two triangles a quad through the immediate-mode path.
void BatcherFrame(const std::vector<Quad>& quads, GPUTexture* texture) {
    TexturedVertex c[4];
    for (const Quad& q : quads) {
        auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(TexturedVertex), 6));
        Corners(q, c);
        v[0] = c[0], v[1] = c[1], v[2] = c[2];
        v[3] = c[1], v[4] = c[3], v[5] = c[2];
    }
    VertexBuilderM_Flush();
}

// The floor: a program of its own with the same blend and texture, vertices written into one
// mapped buffer, one indexed draw.
struct RawPath {
    GLuint program = 0, vertexArray = 0, vertices = 0, indices = 0;
    GLint scale = -1;

    bool Create(int quads) {
        const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 texcoord;
uniform vec2 scale;
out vec4 vColour;
out vec2 vTexcoord;
void main() {
    gl_Position = vec4(position.x * scale.x - 1.0, position.y * scale.y + 1.0, 0.5, 1.0);
    vColour = colour;
    vTexcoord = texcoord;
})";
        const char* pixel = R"(#version 330 core
uniform sampler2D image;
in vec4 vColour;
in vec2 vTexcoord;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = texture(image, vTexcoord) * vColour; })";
        const GLuint vs = g_GL.CreateShader(GL_VERTEX_SHADER), fs = g_GL.CreateShader(GL_FRAGMENT_SHADER);
        g_GL.ShaderSource(vs, 1, &vertex, nullptr);
        g_GL.ShaderSource(fs, 1, &pixel, nullptr);
        g_GL.CompileShader(vs);
        g_GL.CompileShader(fs);
        program = g_GL.CreateProgram();
        g_GL.AttachShader(program, vs);
        g_GL.AttachShader(program, fs);
        g_GL.LinkProgram(program);
        g_GL.DeleteShader(vs);
        g_GL.DeleteShader(fs);
        GLint linked = 0;
        g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        scale = g_GL.GetUniformLocation(program, "scale");
        g_GL.GenVertexArrays(1, &vertexArray);
        g_GL.BindVertexArray(vertexArray);
        g_GL.GenBuffers(1, &vertices);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, vertices);
        g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads) * 4 * sizeof(TexturedVertex), nullptr, GL_STREAM_DRAW);
        const auto attribute = [](GLuint location, GLint size, GLenum type, GLboolean normalised, size_t offset) {
            g_GL.EnableVertexAttribArray(location);
            g_GL.VertexAttribPointer(location, size, type, normalised, sizeof(TexturedVertex),
                                     reinterpret_cast<const void*>(offset));
        };
        attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(TexturedVertex, x));
        attribute(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(TexturedVertex, colour));
        attribute(2, 2, GL_FLOAT, GL_FALSE, offsetof(TexturedVertex, u));
        std::vector<uint32_t> index;
        for (uint32_t q = 0; q < uint32_t(quads); ++q)
            for (uint32_t corner : {0u, 1u, 2u, 1u, 3u, 2u}) index.push_back(q * 4 + corner);
        g_GL.GenBuffers(1, &indices);
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        g_GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * sizeof(uint32_t)), index.data(), GL_STATIC_DRAW);
        g_GL.BindVertexArray(0);
        return true;
    }

    void Frame(const std::vector<Quad>& quads, GPUTexture* texture) {
        g_GL.UseProgram(program);
        g_GL.Uniform2f(scale, 2.0f / kWidth, -2.0f / kHeight);
        g_GL.BindVertexArray(vertexArray);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, vertices);
        const GLsizeiptr bytes = GLsizeiptr(quads.size()) * 4 * sizeof(TexturedVertex);
        auto* out = static_cast<TexturedVertex*>(
            g_GL.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        for (const Quad& q : quads) Corners(q, out), out += 4;
        g_GL.UnmapBuffer(GL_ARRAY_BUFFER);
        g_GL.ActiveTexture(GL_TEXTURE0);
        g_GL.BindTexture(GL_TEXTURE_2D, texture->texture);
        g_GL.Enable(GL_BLEND);
        g_GL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        g_GL.DrawElements(GL_TRIANGLES, GLsizei(quads.size() * 6), GL_UNSIGNED_INT, nullptr);
        g_GL.BindVertexArray(0);
        // The batcher's state is the device's no longer.
        StateManager_MarkDirty(kDirtyAll);
    }
};

// CPU time of the whole process (every rasteriser thread) in milliseconds: on a machine shared
// with other work it shows the work a frame costs where wall time shows the waiting too.
double ProcessCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct FrameTime {
    double wall, cpu;
};

// One frame, glFinish included.
template <typename DrawFrame>
FrameTime TimeFrame(DrawFrame draw) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuMilliseconds();
    draw();
    g_GL.Finish();
    return {Milliseconds(start), ProcessCpuMilliseconds() - cpu};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40, quadCount = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--quads") == 0) quadCount = std::atoi(argv[i + 1]);
    }
    Runner_InstallHooks();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    g_CommandLine.headless = false;
    g_GameHeader.displayName = "BatchBench";
    if (!Window_InitEvents() || !MainWindow_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0) ||
        !DisplayM_HasDevice()) {
        std::fprintf(stderr, "batch: no OpenGL 3.3 core context\n");
        return 1;
    }
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &pixels[(y * 32 + x) * 4];
            p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 200, p[3] = uint8_t(128 + (x ^ y) * 4);
        }
    GPUTexture* texture = TexturesM_CreateFromPixels(pixels.data(), 32, 32);
    const std::vector<Quad> quads = Layout(quadCount);

    // Pixels straight to clip space, y down, for the batcher's matrices.
    const float pixelsToClip[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0.5f, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DisplayM_BeginScene();
    GraphicsM_SetMatrix(kMatrixView, identity);
    GraphicsM_SetMatrix(kMatrixWorld, identity);
    GraphicsM_SetMatrix(kMatrixProjection, pixelsToClip);
    GraphicsM_SetRenderState(kRsCullMode, 0);

    RawPath raw;
    if (!raw.Create(quadCount)) {
        std::fprintf(stderr, "batch: the raw program did not link\n");
        return 1;
    }
    // The two paths take turns, frame by frame, so that a machine shared with other work slows
    // both alike; the medians leave out the frames a burst of that work fell on.
    std::vector<double> batcherWall, rawWall, batcherCpu, rawCpu;
    for (int i = -3; i < frames; ++i) {
        const FrameTime b = TimeFrame([&] { BatcherFrame(quads, texture); });
        const FrameTime r = TimeFrame([&] { raw.Frame(quads, texture); });
        if (i < 0) continue;  // warm-up
        batcherWall.push_back(b.wall), batcherCpu.push_back(b.cpu);
        rawWall.push_back(r.wall), rawCpu.push_back(r.cpu);
    }
    const double batcher = Median(batcherWall), floor = Median(rawWall);
    const double batcherWork = Median(batcherCpu), floorWork = Median(rawCpu);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d quads a frame, %d frames, llvmpipe threads: %s\n", quadCount, frames,
                threads != nullptr ? threads : "all cores");
    std::printf("           wall ms/frame   cpu ms/frame (medians)\n");
    std::printf("  batcher  %13.2f   %12.2f\n", batcher, batcherWork);
    std::printf("  raw GL   %13.2f   %12.2f\n", floor, floorWork);
    std::printf("  ratio    %13.2f   %12.2f\n", batcher / floor, batcherWork / floorWork);

    DisplayM_EndScene();
    TexturesM_Free(texture);
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
