// What the drawing benchmarks share: a fixed field of 32 x 32 quads, their texture's pixels, the
// quads through the vertex batcher alone, the raw-GL floor (one mapped buffer, one indexed draw on
// the same context), the back buffer's picture to compare paths by, and the per-frame timing (wall
// and process CPU, glFinish included).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "Files/Graphics/Graphics.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

namespace quad_bench {

constexpr int32_t kQuadSize = 32;

// The area the quads are drawn on: the back buffer, pixels to clip space with y down.
struct Area {
    int32_t width, height;
};

struct Quad {
    float x, y;
};

// Quads spread over the screen by a fixed sequence, so every path draws the same picture. Whole
// pixels, so that instances placed at them cover the very same pixels.
inline std::vector<Quad> Layout(int count, Area area) {
    std::vector<Quad> quads;
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < count; ++i)
        quads.push_back({static_cast<float>(next() % uint32_t(area.width - kQuadSize)),
                         static_cast<float>(next() % uint32_t(area.height - kQuadSize))});
    return quads;
}

// The quad's image, RGBA rows top first: a gradient with varying alpha, so blending does work.
inline std::vector<uint8_t> QuadPixels() {
    std::vector<uint8_t> pixels(kQuadSize * kQuadSize * 4);
    for (int y = 0; y < kQuadSize; ++y)
        for (int x = 0; x < kQuadSize; ++x) {
            uint8_t* p = &pixels[(y * kQuadSize + x) * 4];
            p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 200, p[3] = uint8_t(128 + (x ^ y) * 4);
        }
    return pixels;
}

// The corners of a quad (size pixels square) as TexturedVertex, in the order top-left, top-right,
// bottom-left, bottom-right.
inline void Corners(const Quad& q, uint32_t colour, TexturedVertex out[4], float size = kQuadSize) {
    out[0] = {0, 0, colour, q.x, q.y, 0};
    out[1] = {1, 0, colour, q.x + size, q.y, 0};
    out[2] = {0, 1, colour, q.x, q.y + size, 0};
    out[3] = {1, 1, colour, q.x + size, q.y + size, 0};
}

// Pixels straight to clip space, y down, for the batcher's matrices.
inline void SetPixelMatrices(Area area) {
    const float w = float(area.width), h = float(area.height);
    const float pixelsToClip[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0.5f, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GraphicsM_SetMatrix(kMatrixView, identity);
    GraphicsM_SetMatrix(kMatrixWorld, identity);
    GraphicsM_SetMatrix(kMatrixProjection, pixelsToClip);
    GraphicsM_SetRenderState(kRsCullMode, 0);
}

// The batcher: two triangles a quad through the immediate-mode path.
inline void BatcherFrame(const std::vector<Quad>& quads, GPUTexture* texture, uint32_t colour,
                         float size = kQuadSize) {
    TexturedVertex c[4];
    for (const Quad& q : quads) {
        auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(TexturedVertex), 6));
        Corners(q, colour, c, size);
        v[0] = c[0], v[1] = c[1], v[2] = c[2];
        v[3] = c[1], v[4] = c[3], v[5] = c[2];
    }
    VertexBuilderM_Flush();
}

// A program of the raw paths' own from its two stages' texts; 0 when it does not link.
inline GLuint LinkProgram(const char* vertex, const char* pixel) {
    const GLuint vs = g_GL.CreateShader(GL_VERTEX_SHADER), fs = g_GL.CreateShader(GL_FRAGMENT_SHADER);
    g_GL.ShaderSource(vs, 1, &vertex, nullptr);
    g_GL.ShaderSource(fs, 1, &pixel, nullptr);
    g_GL.CompileShader(vs);
    g_GL.CompileShader(fs);
    const GLuint program = g_GL.CreateProgram();
    g_GL.AttachShader(program, vs);
    g_GL.AttachShader(program, fs);
    g_GL.LinkProgram(program);
    g_GL.DeleteShader(vs);
    g_GL.DeleteShader(fs);
    GLint linked = 0;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    g_GL.DeleteProgram(program);
    return 0;
}

// The raw paths' pixel stage: the texture times the vertex colour.
inline const char* const kRawPixelStage = R"(#version 330 core
uniform sampler2D image;
in vec4 vColour;
in vec2 vTexcoord;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = texture(image, vTexcoord) * vColour; })";

// Position, colour and texture coordinates of the bound buffer's Vertex at locations 0, 1 and 2.
template <typename Vertex>
void RawAttributes() {
    const auto attribute = [](GLuint location, GLint size, GLenum type, GLboolean normalised, size_t offset) {
        g_GL.EnableVertexAttribArray(location);
        g_GL.VertexAttribPointer(location, size, type, normalised, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, x));
    attribute(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, colour));
    attribute(2, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u));
}

// The texture on stage 0 and the batcher's default blend.
inline void RawTextureAndBlend(GPUTexture* texture) {
    g_GL.ActiveTexture(GL_TEXTURE0);
    g_GL.BindTexture(GL_TEXTURE_2D, texture->texture);
    g_GL.Enable(GL_BLEND);
    g_GL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The floor: a program of its own with the same blend and texture, vertices written into one
// mapped buffer, one indexed draw.
struct RawPath {
    GLuint program = 0, vertexArray = 0, vertices = 0, indices = 0;
    GLint scale = -1;
    Area area{};

    bool Create(int quads, Area drawArea) {
        area = drawArea;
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
        program = LinkProgram(vertex, kRawPixelStage);
        if (program == 0) return false;
        scale = g_GL.GetUniformLocation(program, "scale");
        g_GL.GenVertexArrays(1, &vertexArray);
        g_GL.BindVertexArray(vertexArray);
        g_GL.GenBuffers(1, &vertices);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, vertices);
        g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads) * 4 * sizeof(TexturedVertex), nullptr, GL_STREAM_DRAW);
        RawAttributes<TexturedVertex>();
        std::vector<uint32_t> index;
        for (uint32_t q = 0; q < uint32_t(quads); ++q)
            for (uint32_t corner : {0u, 1u, 2u, 1u, 3u, 2u}) index.push_back(q * 4 + corner);
        g_GL.GenBuffers(1, &indices);
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        g_GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * sizeof(uint32_t)), index.data(), GL_STATIC_DRAW);
        g_GL.BindVertexArray(0);
        return true;
    }

    void Frame(const std::vector<Quad>& quads, GPUTexture* texture, uint32_t colour) {
        g_GL.UseProgram(program);
        g_GL.Uniform2f(scale, 2.0f / float(area.width), -2.0f / float(area.height));
        g_GL.BindVertexArray(vertexArray);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, vertices);
        const GLsizeiptr bytes = GLsizeiptr(quads.size()) * 4 * sizeof(TexturedVertex);
        auto* out = static_cast<TexturedVertex*>(
            g_GL.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        for (const Quad& q : quads) Corners(q, colour, out), out += 4;
        g_GL.UnmapBuffer(GL_ARRAY_BUFFER);
        RawTextureAndBlend(texture);
        g_GL.DrawElements(GL_TRIANGLES, GLsizei(quads.size() * 6), GL_UNSIGNED_INT, nullptr);
        g_GL.BindVertexArray(0);
        // The batcher's state is the device's no longer.
        StateManager_MarkDirty(kDirtyAll);
    }
};

// The colour channels of the back buffer (alpha depends on how each path blends into it).
inline std::vector<uint8_t> Picture() {
    std::vector<uint8_t> pixels = DisplayM_ReadBackBuffer();
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
    return pixels;
}

// Pixels where two pictures differ; -1 when they cannot be compared.
inline int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4) count += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    return count;
}

inline double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the whole process (every rasteriser thread) in milliseconds: on a machine shared
// with other work it shows the work a frame costs where wall time shows the waiting too.
inline double ProcessCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of the calling thread in milliseconds: the runner's own work and the driver's, without
// the rasteriser threads.
inline double ThreadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct FrameTime {
    double wall, cpu, thread;
};

// One frame, glFinish included.
template <typename DrawFrame>
FrameTime TimeFrame(DrawFrame draw) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuMilliseconds(), thread = ThreadCpuMilliseconds();
    draw();
    g_GL.Finish();
    return {Milliseconds(start), ProcessCpuMilliseconds() - cpu, ThreadCpuMilliseconds() - thread};
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wall and CPU times of one path's frames; the medians leave out the frames a burst of other
// work on the machine fell on.
struct Timings {
    std::vector<double> wall, cpu, thread;
    void Add(const FrameTime& t) { wall.push_back(t.wall), cpu.push_back(t.cpu), thread.push_back(t.thread); }
    double Wall() const { return Median(wall); }
    double Cpu() const { return Median(cpu); }
    double Thread() const { return Median(thread); }
};

}  // namespace quad_bench
