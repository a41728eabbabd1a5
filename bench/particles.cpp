// The particle benchmark: 10,000 live particles of four shape types stepped and drawn each frame,
// beside the floor: the very quads the particles' drawing makes, caught from the batcher once per
// frame before the timing, put straight into the batcher on the same context (as bench/batch's
// floor puts its quads). Both sides hand llvmpipe the same triangles, textures and colours, so
// the difference is the particles' own work per particle; a check shows both draw the same pixels.
// The particles are 0.05 of a 64-pixel shape, about 3 x 3 pixels, so that llvmpipe's fill rate
// does not hide the work done per particle. Each drawn frame ends with glFinish.
//
//   particles [--frames N] [--particles N]
//   LP_NUM_THREADS=2 particles     llvmpipe on two threads
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Startup.h"
#include "Files/Support/Random.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "SDL/Window.h"
#include "QuadBench.h"

using namespace quad_bench;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr float kSize = 0.05f;
constexpr int32_t kShapes[4] = {1, 2, 4, 5};  // disk, square, star, circle

// Four types at rest-ish (slow, turning, wiggling) that outlive the run; each type's particles are
// made together, as a burst of one emitter would make them, so that each shape is one batch.
int32_t MakeParticles(int count) {
    const int32_t system = ParticleSystem_Create(-1, true);
    const std::vector<Quad> places = Layout(count, {kWidth, kHeight});
    for (int k = 0; k < 4; ++k) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, kShapes[k]);
        ParticleType_SetSize(t, kSize, kSize, 0, 0);
        ParticleType_SetLife(t, 100000000, 100000000);
        ParticleType_SetSpeed(t, 0.1f, 0.3f, 0, 0.05f);
        ParticleType_SetDirection(t, 0, 360, 0.5f, 5);
        ParticleType_SetAlpha3(t, 1, 0.9f, 0.8f);
        for (int i = k; i < count; i += 4) ParticleSystem_CreateParticles(system, places[i].x, places[i].y, t, 1);
    }
    return system;
}

// The batches the particles' drawing flushes, caught on their way to the device instead of drawn.
struct CaughtBatch {
    GPUTexture* texture;
    std::vector<TexturedVertex> vertices;
};

struct Catcher {
    std::vector<uint8_t> rings[kRingBuffers];
    GPUTexture* texture = nullptr;
    std::vector<CaughtBatch> batches;
};
Catcher s_catcher;

const VertexBuilderDevice kCatchingDevice = {
    [](int) { return true; },
    [](int, int32_t) {},
    [](int index, int32_t offset, int32_t size, bool) -> void* {
        std::vector<uint8_t>& ring = s_catcher.rings[index];
        if (ring.size() < size_t(offset) + size_t(size)) ring.resize(size_t(offset) + size_t(size));
        return ring.data() + offset;
    },
    [](int) {},
    [](GPUTexture* texture) { s_catcher.texture = texture; },
    [](int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, int index) {
        if (primitive != kPrimTriangleList || strideOrFormat != int32_t(sizeof(TexturedVertex))) return;
        const auto* first = reinterpret_cast<const TexturedVertex*>(s_catcher.rings[index].data() + byteOffset);
        s_catcher.batches.push_back({s_catcher.texture, std::vector<TexturedVertex>(first, first + count)});
    },
};

// The quads the system draws now, as the batcher would send them to OpenGL.
std::vector<CaughtBatch> CatchDrawing(int32_t system) {
    s_catcher.batches.clear();
    VertexBuilderM_SetDevice(&kCatchingDevice);
    ParticleSystem_Draw(system);
    VertexBuilderM_Flush();
    VertexBuilderM_SetDevice(nullptr);
    return s_catcher.batches;
}

// The floor: the caught quads put into the batcher six vertices at a time, as the particles are.
void FloorFrame(const std::vector<CaughtBatch>& batches) {
    for (const CaughtBatch& batch : batches)
        for (size_t i = 0; i + 6 <= batch.vertices.size(); i += 6) {
            auto* v = static_cast<TexturedVertex*>(
                VertexBuilderM_Alloc(kPrimTriangleList, batch.texture, sizeof(TexturedVertex), 6));
            std::copy_n(&batch.vertices[i], 6, v);
        }
    VertexBuilderM_Flush();
}

void ClearBackBuffer() {
    GraphicsM_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    StateManager_MarkDirty(kDirtyAll);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40, count = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--particles") == 0) count = std::atoi(argv[i + 1]);
    }
    Runner_InstallHooks();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    g_CommandLine.headless = false;
    g_GameHeader.displayName = "ParticleBench";
    BuiltinImages_Register();
    if (!Window_InitEvents() || !MainWindow_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0) ||
        !DisplayM_HasDevice()) {
        std::fprintf(stderr, "particles: no OpenGL 3.3 core context\n");
        return 1;
    }
    Particle_Init();
    Particle_CreateDefaultTexture();
    Random_SetSeed(1);
    const int32_t system = MakeParticles(count);

    DisplayM_BeginScene();
    SetPixelMatrices({kWidth, kHeight});

    // The pictures first: the floor must draw what the particles draw.
    std::vector<CaughtBatch> caught = CatchDrawing(system);
    ClearBackBuffer();
    ParticleSystem_Draw(system);
    VertexBuilderM_Flush();
    const std::vector<uint8_t> drawn = Picture();
    ClearBackBuffer();
    FloorFrame(caught);
    const std::vector<uint8_t> floorDrawn = Picture();

    // The paths take turns, frame by frame, so that a machine shared with other work slows them
    // alike.
    Timings update, draw, floor;
    for (int i = -3; i < frames; ++i) {
        const FrameTime u = TimeFrame([&] { ParticleSystem_Update(system); });
        caught = CatchDrawing(system);
        const FrameTime d = TimeFrame([&] {
            ParticleSystem_Draw(system);
            VertexBuilderM_Flush();
        });
        const FrameTime f = TimeFrame([&] { FloorFrame(caught); });
        if (i < 0) continue;  // warm-up
        update.Add(u), draw.Add(d), floor.Add(f);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    const int live = ParticleSystem_GetParticleCount(system);
    std::printf("%d live particles of 4 shapes at size %.2f, %d frames, llvmpipe threads: %s\n", live, kSize, frames,
                threads != nullptr ? threads : "all cores");
    // Thread CPU is the runner's own work (and the driver's), without llvmpipe's rasteriser threads.
    std::printf("             wall ms/frame   cpu ms/frame   thread ms/frame   us/particle (wall, medians)\n");
    const auto row = [live](const char* name, const Timings& t) {
        std::printf("  %-10s %13.2f   %12.2f   %15.2f   %11.3f\n", name, t.Wall(), t.Cpu(), t.Thread(),
                    t.Wall() * 1e3 / live);
    };
    row("update", update);
    row("draw", draw);
    row("floor", floor);
    std::printf("  draw/floor %13.2f   %12.2f   %15.2f   (wall: at most 1.3)\n", draw.Wall() / floor.Wall(),
                draw.Cpu() / floor.Cpu(), draw.Thread() / floor.Thread());
    size_t caughtQuads = 0;
    for (const CaughtBatch& batch : caught) caughtQuads += batch.vertices.size() / 6;
    std::printf("  the floor's quads: %zu in %zu batches; pixels unlike the particles' (of %d): %d\n", caughtQuads,
                caught.size(), kWidth * kHeight, DifferingPixels(drawn, floorDrawn));

    DisplayM_EndScene();
    Particle_FreeAll();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
