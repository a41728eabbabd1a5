// Links the floor, the package reader, the context and the services with nothing above them (the
// build fails on any upward call), then uses a little of each with the floor's own defaults in
// place of the runner's hooks.
#include <cstdio>
#include <cstring>

#include "Files/Context/Clock.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Runner/Package.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Services/Profiler.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "layer_check: %s\n", what);
            ++failures;
        }
    };

    RValue text = RValue_MakeString(" 0x1F ");
    check(ZVGetReal(&text, 0) == 31.0, "a string argument reads as its number");
    RValue_Release(&text);

    const uint8_t block[] = {'G', 'E', 'N', '8', 0x2A, 0, 0, 0};
    ChunkReader reader(block, sizeof block);
    check(reader.U32(0) == Chunk_Tag("GEN8") && reader.U32(4) == 42 && reader.ok, "chunk reads");
    reader.U32(6);
    check(!reader.ok, "a read past the block clears ok");

    char* narrow = Common_WideToChar(u"floor");
    check(narrow != nullptr && std::strcmp(narrow, "floor") == 0, "narrowing");
    MemoryManager::Free(narrow);

    // The clock waits without a message pump until the runner installs one.
    Timer_RestartClock();
    Timer_Sleep(2000);
    check(Timer_Now() >= 2000, "the clock's wait");
    FrameTimer timer;
    timer.SetFPS(50.0);
    timer.Tick();
    check(timer.Total() == 20000, "a frame timer with a target steps by its period");

    // A zone recorded and an event posted, with no reader and no frame step above them.
    CProfiler_Init(nullptr, 0);
    CProfiler_Enable(true);
    CProfiler_BeginFrame();
    { const CProfilerZone zone(kZoneDrawRoom); }
    CProfiler_EndFrame();
    check(CProfiler_GetNodes().size() == 2 && CProfiler_FrameCount() == 1, "a profiled frame with one zone");
    CProfiler_Shutdown();
    Async_PostEvent(-1, kAsyncSystem);
    check(Async_PendingCount() == 1, "a posted event waits for the pass");
    Async_DiscardPending();

    return failures == 0 ? 0 : 1;
}
