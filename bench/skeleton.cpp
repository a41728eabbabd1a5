// The skeleton benchmark: 500 instances of one skeleton (10 bones, 8 region attachments on one
// atlas page, two animations that each instance switches between with a mix every second) posed
// and drawn each frame, beside the batcher drawing the same triangles from vertices computed once,
// on the same context. Posing and drawing should stay within 1.3 times the batcher alone: nothing
// per instance may read the data again, allocate or break the batch. Each frame ends with glFinish.
//
//   skeleton [--frames N] [--instances N]
//   LP_NUM_THREADS=2 skeleton     llvmpipe on two threads
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Runner/Startup.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "QuadBench.h"
#include "SDL/Window.h"

using namespace quad_bench;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kPageWidth = 64, kPageHeight = 32;
constexpr int kSwitchEvery = 60;  // frames between an instance's changes of animation

// Eight 16 x 16 regions on a 64 x 32 page.
constexpr char kAtlas[] =
    "page figure.png 64 32\n"
    "region torso 0 0 16 16\nregion head 16 0 16 16\nregion upperL 32 0 16 16\nregion lowerL 48 0 16 16\n"
    "region upperR 0 16 16 16\nregion lowerR 16 16 16 16\nregion legL 32 16 16 16\nregion legR 48 16 16 16\n";

// A figure of 10 bones; "walk" swings the limbs, "wave" the right arm and the head.
constexpr char kJson[] = R"({
  "bones": [
    {"name": "root"}, {"name": "hip", "parent": "root", "y": 20},
    {"name": "torso", "parent": "hip", "y": 8, "rotation": 90, "length": 14},
    {"name": "head", "parent": "torso", "x": 16},
    {"name": "shoulderL", "parent": "torso", "x": 12, "y": 6, "rotation": 120},
    {"name": "elbowL", "parent": "shoulderL", "x": 12},
    {"name": "shoulderR", "parent": "torso", "x": 12, "y": -6, "rotation": -120},
    {"name": "elbowR", "parent": "shoulderR", "x": 12},
    {"name": "legL", "parent": "hip", "x": -4, "rotation": -95},
    {"name": "legR", "parent": "hip", "x": 4, "rotation": -85}
  ],
  "slots": [
    {"name": "legL", "bone": "legL", "attachment": "legL"}, {"name": "legR", "bone": "legR", "attachment": "legR"},
    {"name": "torso", "bone": "torso", "attachment": "torso"}, {"name": "head", "bone": "head", "attachment": "head"},
    {"name": "upperL", "bone": "shoulderL", "attachment": "upperL"},
    {"name": "lowerL", "bone": "elbowL", "attachment": "lowerL"},
    {"name": "upperR", "bone": "shoulderR", "attachment": "upperR"},
    {"name": "lowerR", "bone": "elbowR", "attachment": "lowerR"}
  ],
  "skins": [{"name": "default", "attachments": [
    {"slot": "legL", "name": "legL", "x": 8}, {"slot": "legR", "name": "legR", "x": 8},
    {"slot": "torso", "name": "torso", "x": 8}, {"slot": "head", "name": "head", "x": 8},
    {"slot": "upperL", "name": "upperL", "x": 6}, {"slot": "lowerL", "name": "lowerL", "x": 6},
    {"slot": "upperR", "name": "upperR", "x": 6}, {"slot": "lowerR", "name": "lowerR", "x": 6}
  ]}],
  "animations": [
    {"name": "walk", "bones": [
      {"bone": "legL", "rotate": [{"time": 0, "angle": -20}, {"time": 0.5, "angle": 20}, {"time": 1, "angle": -20}]},
      {"bone": "legR", "rotate": [{"time": 0, "angle": 20}, {"time": 0.5, "angle": -20}, {"time": 1, "angle": 20}]},
      {"bone": "shoulderL", "rotate": [{"time": 0, "angle": 15}, {"time": 0.5, "angle": -15}, {"time": 1, "angle": 15}]},
      {"bone": "shoulderR", "rotate": [{"time": 0, "angle": -15}, {"time": 0.5, "angle": 15}, {"time": 1, "angle": -15}]},
      {"bone": "hip", "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.25, "x": 0, "y": 2}, {"time": 0.5, "x": 0, "y": 0},
                                    {"time": 0.75, "x": 0, "y": 2}, {"time": 1, "x": 0, "y": 0}]}]},
    {"name": "wave", "bones": [
      {"bone": "shoulderR", "rotate": [{"time": 0, "angle": 0}, {"time": 0.4, "angle": 60}, {"time": 0.8, "angle": 0}]},
      {"bone": "elbowR", "rotate": [{"time": 0, "angle": 0}, {"time": 0.4, "angle": 40}, {"time": 0.8, "angle": 0}]},
      {"bone": "head", "rotate": [{"time": 0, "angle": -10}, {"time": 0.4, "angle": 10}, {"time": 0.8, "angle": -10}]}]}
  ]
})";

int32_t s_pageTexture = -1;

// The page's texture is made before the atlas is read; the hook hands it over.
void PageTexture(skel::AtlasPage* page, const char*) {
    page->rendererObject = s_pageTexture;
    page->width = kPageWidth;
    page->height = kPageHeight;
}

// A gradient with varying alpha, so blending does work.
std::vector<uint8_t> PagePixels() {
    std::vector<uint8_t> pixels(size_t(kPageWidth) * kPageHeight * 4);
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kPageWidth + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 8), p[2] = 200, p[3] = uint8_t(128 + (x ^ y) * 2);
        }
    return pixels;
}

// One instance's triangles as the skeleton draws them, taken once from its pose.
std::vector<TexturedVertex> Triangles(const CSkeletonInstance& instance) {
    static constexpr int kOrder[6] = {1, 2, 3, 3, 0, 1};
    std::vector<TexturedVertex> out;
    for (const skel::Slot* slot : instance.GetSkeleton()->drawOrder) {
        if (slot->attachment == nullptr || slot->attachment->type != skel::AttachmentType::Region) continue;
        const auto* region = static_cast<const skel::RegionAttachment*>(slot->attachment);
        float world[8];
        region->ComputeWorldVertices(*slot->bone, world);
        for (int k : kOrder)
            out.push_back({region->uvs[2 * k], region->uvs[2 * k + 1], 0xFFFFFFFFu, world[2 * k], world[2 * k + 1], 0});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 60, count = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--instances") == 0) count = std::atoi(argv[i + 1]);
    }
    Runner_InstallHooks();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    g_CommandLine.headless = false;
    g_GameHeader.displayName = "SkeletonBench";
    if (!Window_InitEvents() || !MainWindow_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0) ||
        !DisplayM_HasDevice()) {
        std::fprintf(stderr, "skeleton: no OpenGL 3.3 core context\n");
        return 1;
    }
    const std::vector<uint8_t> pixels = PagePixels();
    s_pageTexture = GR_Texture_Create(kPageWidth, kPageHeight, pixels.data(), uint32_t(pixels.size()));
    skel::RuntimeHooks hooks;
    hooks.createTexture = PageTexture;
    skel::Runtime_SetHooks(hooks);
    std::string error;
    std::unique_ptr<skel::Atlas> atlas = skel::Atlas::FromText(kAtlas, std::strlen(kAtlas), "", &error);
    std::unique_ptr<skel::SkeletonData> data;
    if (atlas != nullptr) {
        skel::SkeletonJson reader(atlas.get());
        data = reader.ReadSkeletonData(kJson, std::strlen(kJson));
        error = reader.Error();
    }
    if (data == nullptr) {
        std::fprintf(stderr, "skeleton: %s\n", error.c_str());
        return 1;
    }

    const std::vector<Quad> places = Layout(count, {kWidth, kHeight});
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    std::vector<std::vector<TexturedVertex>> fixed;
    skel::Runtime_SetYDown(true);
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<CSkeletonInstance>(data.get());
        s->SetMix("walk", "wave", 0.4f);
        s->SetMix("wave", "walk", 0.4f);
        s->Pose(i, places[size_t(i)].x + 16, places[size_t(i)].y + 40, 1, 1, 0, nullptr);
        fixed.push_back(Triangles(*s));
        instances.push_back(std::move(s));
    }
    GPUTexture* texture = GR_Texture_GetGPUTexture(s_pageTexture);

    DisplayM_BeginScene();
    SetPixelMatrices({kWidth, kHeight});

    // The paths take turns, frame by frame, so that a machine shared with other work slows them
    // alike.
    Timings posed, floor, poseOnly;
    bool wave[1 << 12] = {};
    for (int f = -3; f < frames; ++f) {
        const FrameTime p = TimeFrame([&] {
            for (int i = 0; i < count; ++i) {
                CSkeletonInstance& s = *instances[size_t(i)];
                // Each instance changes animation once a second, at its own frame: some mix always.
                if ((f + i) % kSwitchEvery == 0) {
                    bool& w = wave[i % (1 << 12)];
                    w = !w;
                    s.SetAnimation(w ? "wave" : "walk");
                }
                s.Pose(2 * (f + 3) + i, places[size_t(i)].x + 16, places[size_t(i)].y + 40, 1, 1, 0, nullptr);
                s.DrawSkeleton(0xFFFFFF, 1.0f);
            }
            VertexBuilderM_Flush();
        });
        const FrameTime b = TimeFrame([&] {
            for (const std::vector<TexturedVertex>& triangles : fixed)
                for (size_t k = 0; k < triangles.size(); k += 6) {
                    auto* v = static_cast<TexturedVertex*>(
                        VertexBuilderM_Alloc(kPrimTriangleList, texture, sizeof(TexturedVertex), 6));
                    std::memcpy(v, &triangles[k], 6 * sizeof(TexturedVertex));
                }
            VertexBuilderM_Flush();
        });
        // Posing alone, at the frame after (the pose changes as in the posed path).
        const FrameTime o = TimeFrame([&] {
            for (int i = 0; i < count; ++i)
                instances[size_t(i)]->Pose(2 * (f + 3) + 1 + i, places[size_t(i)].x + 16, places[size_t(i)].y + 40, 1,
                                           1, 0, nullptr);
        });
        if (f < 0) continue;  // warm-up
        posed.Add(p), floor.Add(b), poseOnly.Add(o);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d skeletons of 10 bones and 8 regions, %d frames, llvmpipe threads: %s\n", count, frames,
                threads != nullptr ? threads : "all cores");
    std::printf("             wall ms/frame   cpu ms/frame   thread ms/frame   us/instance (wall, medians)\n");
    const auto row = [count](const char* name, const Timings& t) {
        std::printf("  %-10s %13.2f   %12.2f   %15.2f   %11.3f\n", name, t.Wall(), t.Cpu(), t.Thread(),
                    t.Wall() * 1e3 / count);
    };
    row("posed", posed);
    row("batcher", floor);
    row("pose only", poseOnly);
    std::printf("  posed/batcher %10.2f   %12.2f   %15.2f   (wall: at most 1.3)\n", posed.Wall() / floor.Wall(),
                posed.Cpu() / floor.Cpu(), posed.Thread() / floor.Thread());

    DisplayM_EndScene();
    instances.clear();
    data.reset();
    atlas.reset();
    GR_Texture_Free(s_pageTexture);
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    Window_ShutdownEvents();
    return 0;
}
