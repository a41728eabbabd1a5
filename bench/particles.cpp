// The particle benchmark: 10,000 live particles of four shape types stepped and drawn each frame,
// beside the same number of 6-vertex quads of the same size put straight into the batcher on the
// same context (the floor of bench/batch). The particles are 0.05 of a 64-pixel shape, about
// 3 x 3 pixels, so that llvmpipe's fill rate does not hide the work done per particle. Each drawn
// frame ends with glFinish.
//
//   particles [--frames N] [--particles N]
//   LP_NUM_THREADS=2 particles     llvmpipe on two threads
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
    const std::vector<Quad> quads = Layout(count, {kWidth, kHeight});
    // The floor draws the square shape's image at the particles' size.
    GPUTexture* texture = BuiltinImages_CreateTexture(1 + 2);
    const float quadSize = 64.0f * kSize;

    DisplayM_BeginScene();
    SetPixelMatrices({kWidth, kHeight});

    // The paths take turns, frame by frame, so that a machine shared with other work slows them
    // alike.
    Timings update, draw, floor;
    for (int i = -3; i < frames; ++i) {
        const FrameTime u = TimeFrame([&] { ParticleSystem_Update(system); });
        const FrameTime d = TimeFrame([&] {
            ParticleSystem_Draw(system);
            VertexBuilderM_Flush();
        });
        const FrameTime f = TimeFrame([&] { BatcherFrame(quads, texture, 0xFFFFFFFFu, quadSize); });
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

    DisplayM_EndScene();
    TexturesM_Free(texture);
    Particle_FreeAll();
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
