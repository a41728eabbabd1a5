// The vertex batcher's benchmark: 10,000 alpha-blended 32 x 32 textured quads a frame through
// VertexBuilderM_Alloc and the flush, beside the raw-GL floor: the same vertices written into one
// mapped buffer and drawn with one glDrawElements on the same context. Each frame ends with
// glFinish, so the figures include the rasteriser's work.
//
//   batch [--frames N] [--quads N]
//   LP_NUM_THREADS=2 batch     llvmpipe on two threads
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics.h"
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
}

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
    const std::vector<uint8_t> pixels = QuadPixels();
    GPUTexture* texture = TexturesM_CreateFromPixels(pixels.data(), kQuadSize, kQuadSize);
    const std::vector<Quad> quads = Layout(quadCount, {kWidth, kHeight});
    const uint32_t colour = 0xC0FFFFFFu;  // white at three quarters alpha

    DisplayM_BeginScene();
    SetPixelMatrices({kWidth, kHeight});

    RawPath raw;
    if (!raw.Create(quadCount, {kWidth, kHeight})) {
        std::fprintf(stderr, "batch: the raw program did not link\n");
        return 1;
    }
    // The two paths take turns, frame by frame, so that a machine shared with other work slows
    // both alike.
    Timings batcher, floor;
    for (int i = -3; i < frames; ++i) {
        const FrameTime b = TimeFrame([&] { BatcherFrame(quads, texture, colour); });
        const FrameTime r = TimeFrame([&] { raw.Frame(quads, texture, colour); });
        if (i < 0) continue;  // warm-up
        batcher.Add(b), floor.Add(r);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d quads a frame, %d frames, llvmpipe threads: %s\n", quadCount, frames,
                threads != nullptr ? threads : "all cores");
    std::printf("           wall ms/frame   cpu ms/frame (medians)\n");
    std::printf("  batcher  %13.2f   %12.2f\n", batcher.Wall(), batcher.Cpu());
    std::printf("  raw GL   %13.2f   %12.2f\n", floor.Wall(), floor.Cpu());
    std::printf("  ratio    %13.2f   %12.2f\n", batcher.Wall() / floor.Wall(), batcher.Cpu() / floor.Cpu());

    DisplayM_EndScene();
    TexturesM_Free(texture);
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
