// Damaged packages that still load are started, stepped and ended: the world built from them
// (objects, parents, events, rooms, instances, time lines) may misbehave, never crash or read
// outside what it holds (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Platform/MemoryManager.h"
#include "ScriptErrorCatcher.h"
#include "packwriter/PackageText.h"

namespace {

const char kWorld[] = R"(
GEN8
    name "WorldFuzz"
    rooms r0 r1
end
OPTN
end
STRG
end
VARI
    var alarm builtin
end
FUNC
end
CODE
    entry tick
        push.v self.n
        push.i 1
        conv.i.v
        add.v.v
        pop.v.v self.n
        exit.i
    end
end
SCPT
end
GLOB
end
OBJT
    object oBase depth 5
        event create
            pushi.e 0
            push.i 2
            pop.i.i self.alarm[]
            push.i 0
            conv.i.v
            pop.v.v self.n
            exit.i
        end
        event alarm 0 code tick
        event step code tick
        event other 4 code tick
    end
    object oChild parent oBase
        event step_end code tick
        event collision oBase code tick
    end
end
ROOM
    room r0 size 320 240
        instance 10 10 oBase
        instance 20 20 oChild code tick
        instance 30 30 oChild
        tile 0 0 0 0 0 16 16 100
    end
    room r1
        instance 0 0 oBase
    end
end
TMLN
    timeline tl
        moment 0 code tick
        moment 3 code tick
    end
end
)";

bool StartAndStep(const std::vector<uint8_t>& bytes) {
    // What pre-initialisation gives every run; shutdown takes it away again.
    g_GameHeader = GameHeader{};
    g_PackageLists = PackageLists{};
    Variable_BuiltIn_Init();
    const auto size = static_cast<uint32_t>(bytes.size());
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size ? size : 1, __FILE__, __LINE__, false));
    if (size) std::memcpy(block, bytes.data(), size);
    g_Package.data = block;
    g_Package.size = size;
    const bool loaded = Chunk_PrePass(block, size) && Chunk_Process(block, size) && Script_Prepare() &&
                        TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
    if (loaded) {
        Run_InitState();
        Run_StartGame();
        for (int step = 0; step < 4 && Run_NewRoom == kRoomNone; ++step) Run_FrameStep();
        Run_EndGame();
    }
    Run_FreeRunningRooms();
    Run_FreePersistentCopies();
    Runner_Shutdown();
    g_ErrorFlag = false;
    g_FatalErrorShown = false;
    return loaded;
}

// A thousand damaged worlds in four shards of their own seeds, so that each test stays well
// inside its time limit on a slow machine and the shards run side by side.
class WorldFuzz : public ::testing::TestWithParam<int> {};

TEST_P(WorldFuzz, DamagedWorldsStartStepAndEndWithoutHarm) {
    const RunnerCommandLine saved = g_CommandLine;
    g_CommandLine.headless = false;  // a headless start would end the process after the first room
    ScriptErrorCatcher catcher;
    std::string error;
    const std::vector<uint8_t> good = Pack_FromText(kWorld, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(StartAndStep(good));
    std::mt19937 random(1214 + GetParam());  // fixed seed per shard: a failure reproduces
    int started = 0;
    for (int round = 0; round < 250; ++round) {
        std::vector<uint8_t> bytes = good;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 1: bytes[at] = 0xFF; break;
                case 2: bytes[at] = 0; break;
            }
        }
        if (StartAndStep(bytes)) ++started;
    }
    EXPECT_GT(started, 0);  // some damaged worlds do get to run
    g_CommandLine = saved;
}

INSTANTIATE_TEST_SUITE_P(Shards, WorldFuzz, ::testing::Range(0, 4));

}  // namespace
