// The room-drawing benchmark: a room of 10,000 instances of an object without a draw event whose
// 32 x 32 sprite frame lies on one texture page, run by the runner's own start-up and stepped by
// the real frame (the frame step with its room drawing into the application surface and the copy
// of that surface onto the back buffer), beside the same quads through the vertex batcher alone
// and the raw-GL floor of the batcher benchmark, drawn to the back buffer of the same offscreen
// context; the pictures of all paths, the batcher's into the application surface too, must agree
// with the real frame's. A frame with drawing switched off shows what the step costs around the
// drawing. Each frame ends with glFinish; the paths take turns frame by frame, so that other work
// on the machine slows them alike. The thread column is the CPU time of the thread that draws:
// the runner's work and the driver's, without the rasteriser's threads.
//
//   draw [--frames N] [--instances N] [--layers]
//   LP_NUM_THREADS=2 draw       llvmpipe on two threads
//   draw --layers               a newer game's room: the instances on a layer of their depth,
//                               drawn by the layer pass
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Surface.h"
#include "Files/IO/LoadSave.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "SDL/Window.h"
#include "packwriter/PackageText.h"
#include "QuadBench.h"

using namespace quad_bench;

namespace {

// Below the offscreen video driver's cap on window heights, so that the back buffer is the room.
constexpr Area kArea{960, 720};
constexpr uint32_t kRoomColour = 0x403020;  // blue-green-red, as rooms keep it
// What a sprite drawn with the default blend and alpha gives its vertices.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A "RAW " texture blob (tag, width, height, format 0 = RGBA, then the pixels) as hex lines.
std::string TextureHex() {
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' '};
    for (const uint32_t word : {uint32_t(kQuadSize), uint32_t(kQuadSize), 0u})
        for (int shift = 0; shift < 32; shift += 8) blob.push_back(uint8_t(word >> shift));
    const std::vector<uint8_t> pixels = QuadPixels();
    blob.insert(blob.end(), pixels.begin(), pixels.end());
    std::string text;
    char digits[3];
    for (size_t i = 0; i < blob.size(); ++i) {
        if (i % 64 == 0) text += i == 0 ? "        hex " : "\n        hex ";
        std::snprintf(digits, sizeof digits, "%02x", blob[i]);
        text += digits;
    }
    return text + "\n";
}

// One room of instances at the quads' places; the object has a sprite and no events. A newer game's
// room puts them on a layer of their depth.
std::string PackageText(const std::vector<Quad>& quads, bool layers) {
    const std::string size = std::to_string(kArea.width) + " " + std::to_string(kArea.height);
    std::string text = R"(
GEN8
    name "DrawBench"
    size )" + size + (layers ? "\n    major 2" : "") + R"(
    rooms r0
end
OPTN
end
STRG
end
TPAG
    page quad 0 0 32 32 0 0 32 32 32 32 0
end
SPRT
    sprite sprQuad size 32 32 origin 0 0 pages quad
end
TXTR
    texture 0
)" + TextureHex() + R"(end
OBJT
    object oQuad sprite 0
    end
end
ROOM
    room r0 size )" + size + " speed 60 colour " + std::to_string(kRoomColour) + "\n";
    for (const Quad& q : quads)
        text += "        instance " + std::to_string(int(q.x)) + " " + std::to_string(int(q.y)) + " oQuad\n";
    return text + "    end\nend\n";
}

// Starts the runner on the package as its entry point does; false when the room did not start.
bool StartRunner(const std::string& path, int instances) {
    Runner_ParseArguments({"draw", "-game", path, "-noaudio"});
    LoadSave_SetGameFile(path.c_str());
    Runner_PreInit();
    Runner_Start(path);
    return Run_Running && Run_CurrentRoom != nullptr && Run_CurrentRoom->active.count == instances &&
           DisplayM_HasDevice();
}

void StopRunner() {
    Run_EndGame();
    Runner_End();
    Runner_Shutdown();
    Run_FreeState();
}

// The real frame as the main loop runs it, without presenting.
void RealFrame(bool drawing) {
    g_RunScalars.drawingOn = drawing;
    Start_Frame();
    Run_FrameStep();
    End_Frame(false);
}

// The back buffer cleared to the room's colour, as the real frame's room starts.
void ClearToRoomColour() {
    GR_D3D_SetViewport(0, 0, kArea.width, kArea.height);
    GraphicsM_Clear(kRoomColour | 0xFF000000u, 1.0f, 0, kClearColour);
}

void BatcherAloneFrame(const std::vector<Quad>& quads, GPUTexture* texture) {
    Start_Frame();
    ClearToRoomColour();
    SetPixelMatrices(kArea);
    BatcherFrame(quads, texture, kWhite);
    End_Frame(false);
}

// The same quads through the batcher alone into the application surface, copied onto the back
// buffer as the real frame copies it: drawing into a surface after a real frame must give the
// same picture.
void BatcherIntoSurfaceFrame(const std::vector<Quad>& quads, GPUTexture* texture) {
    Start_Frame();
    ClearToRoomColour();
    if (GR_Surface_SetTarget(0, AppSurface_Id())) {
        ClearToRoomColour();
        SetPixelMatrices(kArea);
        BatcherFrame(quads, texture, kWhite);
        GR_Surface_ResetTarget();
        AppSurface_Draw(AppSurface_Id(), 0.0f, 0.0f, float(kArea.width), float(kArea.height), false, true);
    }
    End_Frame(false);
}

void RawFrame(RawPath& raw, const std::vector<Quad>& quads, GPUTexture* texture) {
    Start_Frame();
    ClearToRoomColour();
    raw.Frame(quads, texture, kWhite);
    End_Frame(false);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 40, instances = 10000;
    bool layers = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--layers") == 0) layers = true;
        if (i + 1 >= argc) continue;
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--instances") == 0) instances = std::max(1, std::atoi(argv[i + 1]));
    }
    Runner_InstallHooks();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const std::vector<Quad> quads = Layout(instances, kArea);

    std::string error;
    const std::vector<uint8_t> bytes = Pack_FromText(PackageText(quads, layers), &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "draw: package text: %s\n", error.c_str());
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-drawbench-" +
                             std::to_string(getpid()) + ".win";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    Window_InitEvents();
    const bool started = StartRunner(path, instances);
    std::remove(path.c_str());
    if (!started) {
        std::fprintf(stderr, "draw: the room did not start with %d instances on an OpenGL device\n", instances);
        return 1;
    }
    const TextureEntry* page = GR_Texture_Get(TXTR_TextureId(0));
    RawPath raw;
    if (page == nullptr || page->texture == nullptr || !raw.Create(instances, kArea)) {
        std::fprintf(stderr, "draw: no texture page, or the raw program did not link\n");
        return 1;
    }
    GPUTexture* texture = page->texture;

    // The pictures first: every path must draw the same thing.
    RealFrame(true);
    const std::vector<uint8_t> real = Picture();
    BatcherIntoSurfaceFrame(quads, texture);
    const std::vector<uint8_t> batchedIntoSurface = Picture();
    BatcherAloneFrame(quads, texture);
    const std::vector<uint8_t> batched = Picture();
    RawFrame(raw, quads, texture);
    const std::vector<uint8_t> floor = Picture();

    Timings realTimes, stepTimes, batcherTimes, rawTimes, directTimes;
    for (int i = -3; i < frames; ++i) {
        const FrameTime r = TimeFrame([] { RealFrame(true); });
        const FrameTime s = TimeFrame([] { RealFrame(false); });
        const FrameTime b = TimeFrame([&] { BatcherAloneFrame(quads, texture); });
        const FrameTime f = TimeFrame([&] { RawFrame(raw, quads, texture); });
        if (i < 0) continue;  // warm-up
        realTimes.Add(r), stepTimes.Add(s), batcherTimes.Add(b), rawTimes.Add(f);
    }
    // The same room drawn straight into the back buffer, where the batcher and raw GL draw: the
    // surface goes at the next frame's start, so this runs apart, beside raw GL again.
    AppSurface_SetEnabled(false);
    RealFrame(true);
    const std::vector<uint8_t> direct = Picture();
    Timings rawAgain;
    for (int i = -3; i < frames; ++i) {
        const FrameTime d = TimeFrame([] { RealFrame(true); });
        const FrameTime f = TimeFrame([&] { RawFrame(raw, quads, texture); });
        if (i < 0) continue;
        directTimes.Add(d), rawAgain.Add(f);
    }
    g_RunScalars.drawingOn = true;

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d instances of one 32 x 32 sprite frame on a %d x %d room%s, %d frames, llvmpipe threads: %s\n",
                instances, kArea.width, kArea.height, layers ? " (on a layer)" : "", frames,
                threads != nullptr ? threads : "all cores");
    std::printf("ms per frame (medians): wall; CPU of the process; CPU of the drawing thread alone\n");
    std::printf("                                             wall      process       thread\n");
    const auto row = [](const char* name, const Timings& t) {
        std::printf("  %-36s %10.2f %12.2f %12.2f\n", name, t.Wall(), t.Cpu(), t.Thread());
    };
    row("real frame, application surface", realTimes);
    row("real frame, straight to back buffer", directTimes);
    row("frame step, drawing off", stepTimes);
    row("batcher alone (back buffer)", batcherTimes);
    row("raw GL (back buffer)", rawTimes);
    const auto ratio = [](const char* name, const Timings& a, const Timings& b) {
        std::printf("  %-36s %10.2f %12.2f %12.2f\n", name, a.Wall() / b.Wall(), a.Cpu() / b.Cpu(),
                    a.Thread() / b.Thread());
    };
    ratio("real (surface) / batcher", realTimes, batcherTimes);
    ratio("real (surface) / raw GL", realTimes, rawTimes);
    ratio("real (back buffer) / batcher", directTimes, batcherTimes);
    ratio("real (back buffer) / raw GL", directTimes, rawAgain);
    ratio("batcher / raw GL", batcherTimes, rawTimes);
    std::printf("  pixels unlike the real frame's (of %d): back-buffer real frame %d, batcher %d, batcher into the "
                "application surface %d, raw GL %d\n",
                kArea.width * kArea.height, DifferingPixels(real, direct), DifferingPixels(real, batched),
                DifferingPixels(real, batchedIntoSurface), DifferingPixels(real, floor));

    StopRunner();
    Window_ShutdownEvents();
    return 0;
}
