// Links the floor, the package reader and the context with nothing above them (the build fails on
// any upward call), then uses a little of each with the floor's own defaults in place of the
// runner's hooks.
#include <cstdio>
#include <cstring>

#include "Files/Context/Clock.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Runner/Package.h"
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

    return failures == 0 ? 0 : 1;
}
