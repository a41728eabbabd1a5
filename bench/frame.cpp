// The frame step's benchmark: a room of instances whose step events each update a few variables,
// stepped for a fixed number of frames without pacing. A second room of instances without events
// shows what the step costs around the events; the same work on Lua tables runs beside it on Lua
// 5.4 and on LuaJIT with its compiler off (CPU time on all sides; Lua's the median of 5 runs).
// The room with events runs again inside the main loop's profiler brackets, with the profiler off
// and on (dump mode: every event's code entry and every pass is a zone), for the cost of profiling.
//
//   frame [--frames N] [--instances N] [--lua FILE]   (Lua: 10,000 tables, 200 frames, its own counts)
//   FRAMEBENCH_VERBOSE=1 frame     also shows the runner's console output (load errors)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Files/Services/Profiler.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Variables.h"
#include "packwriter/PackageText.h"

namespace {

// oWork: a = a + 1; b = a * 2; c = c + b in every step. oIdle: no events at all.
std::string PackageText(int instances, bool withEvents) {
    std::string text = R"(
GEN8
    name "FrameBench"
    rooms r0
end
OPTN
end
STRG
end
VARI
end
FUNC
end
CODE
end
SCPT
end
OBJT
    object oWork
        event create
            pushi.e 0
            pop.v.i self.a
            pushi.e 0
            pop.v.i self.b
            pushi.e 0
            pop.v.i self.c
            exit.i
        end
        event step
            push.v self.a
            pushi.e 1
            add.i.v
            pop.v.v self.a
            push.v self.a
            pushi.e 2
            mul.i.v
            pop.v.v self.b
            push.v self.c
            push.v self.b
            add.v.v
            pop.v.v self.c
            exit.i
        end
    end
    object oIdle
    end
end
ROOM
    room r0 size 1000 1000
)";
    const char* object = withEvents ? "oWork" : "oIdle";
    for (int i = 0; i < instances; ++i)
        text += "        instance " + std::to_string(i % 1000) + " " + std::to_string(i / 10) + " " + object + "\n";
    return text + "    end\nend\n";
}

// Seconds per frame over frames steps, after a few steps of warm-up.
double TimeFrames(int frames) {
    for (int i = 0; i < 10; ++i) Run_FrameStep();
    const double start = Bench_CpuSeconds();
    for (int i = 0; i < frames; ++i) Run_FrameStep();
    return (Bench_CpuSeconds() - start) / frames;
}

// Frames as the main loop brackets them for the profiler; profiled: the profiler in dump mode.
double TimeProfiledFrames(int frames, bool profiled) {
    if (profiled) CProfiler_Init("/dev/null", 0);
    auto frame = [] {
        CProfiler_BeginFrame();
        const bool active = g_ProfilerActive;
        if (active) CProfiler_BeginStep();
        Run_FrameStep();
        if (active) CProfiler_EndStep();
        CProfiler_EndFrame();
    };
    for (int i = 0; i < 10; ++i) frame();
    const double start = Bench_CpuSeconds();
    for (int i = 0; i < frames; ++i) frame();
    const double spent = Bench_CpuSeconds() - start;
    CProfiler_Shutdown();
    return spent / frames;
}

struct ProfiledTimes {
    double off = 0, on = 0;
};

double RunRoom(int instances, int frames, bool withEvents, ProfiledTimes* profiled = nullptr) {
    std::vector<uint8_t> bytes;
    Variable_BuiltIn_Init();
    if (!Bench_LoadWorld(bytes, PackageText(instances, withEvents))) {
        std::fprintf(stderr, "the benchmark package did not load\n");
        std::exit(1);
    }
    Run_StartGame();
    FrameStep_ResetClock();
    if (Run_CurrentRoom == nullptr || Run_CurrentRoom->active.count != instances) {
        std::fprintf(stderr, "the room did not start with %d instances\n", instances);
        std::exit(1);
    }
    const double perFrame = TimeFrames(frames);
    if (profiled != nullptr) {
        profiled->off = TimeProfiledFrames(frames, false);
        profiled->on = TimeProfiledFrames(frames, true);
    }
    Run_FreeRunningRooms();
    g_Package = LoadedPackage{};
    return perFrame;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 200;
    int instances = 10000;
    std::string lua = CORVANE_BENCH_LUA_DIR "/frame.lua";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--instances") == 0) instances = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--lua") == 0) lua = argv[i + 1];
    }
    Runner_InstallHooks();
    g_CommandLine.headless = std::getenv("FRAMEBENCH_VERBOSE") == nullptr;

    const int cpu = Bench_PinToOneCore();
    const double idle = RunRoom(instances, frames, false);
    ProfiledTimes profiled;
    const double work = RunRoom(instances, frames, true, &profiled);
    std::printf("%d instances, %d frames", instances, frames);
    if (cpu >= 0) std::printf(", ours and Lua on cpu %d", cpu);
    std::printf("\n");
    std::printf("frame without events   %9.3f ms  (%6.1f ns per instance)\n", idle * 1e3, idle * 1e9 / instances);
    std::printf("frame with step events %9.3f ms  (%6.1f ns per instance-event)\n", work * 1e3,
                work * 1e9 / instances);
    std::printf("events alone           %9.3f ms  (%6.1f ns per instance-event)\n", (work - idle) * 1e3,
                (work - idle) * 1e9 / instances);
    std::printf("profiler off            %9.3f ms per frame\n", profiled.off * 1e3);
    std::printf("profiler on (dump mode) %9.3f ms per frame  ratio on/off %.2fx\n", profiled.on * 1e3,
                profiled.on / profiled.off);
    const double event = (work - idle) / instances;
    for (const char* interpreter : {kBenchLua, kBenchLuaJit}) {
        std::vector<double> times;
        double firstC = 0;
        for (int r = 0; r < 5; ++r) times.push_back(Bench_RunLuaWith(interpreter, lua, &firstC));
        const double luaFrame = Bench_Median(times);
        if (luaFrame > 0)
            std::printf("%-13s same work %9.3f ms  (%6.1f ns per instance, 10000 tables)  ratio %.2fx\n", interpreter,
                        luaFrame * 1e3, luaFrame * 1e9 / 10000, event / (luaFrame / 10000));
    }
    return 0;
}
