// The chunk walks over mutated packages: damage may refuse the package, never crash it or read
// outside it (the sanitizers watch every read).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Files/Code/Code_Function.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Startup.h"
#include "Platform/MemoryManager.h"
#include "ScriptErrorCatcher.h"
#include "packwriter/PackageText.h"

namespace {

const char kRichGame[] = R"(
GEN8
    name "Fuzz"
    rooms 0 1
end
OPTN
    constant Answer 42
end
STRG
    "one"
end
VARI
end
FUNC
end
CODE
    entry main
        push.i 1
        pop.v.i global.x
        pushglb.v x
        conv.v.s
        call.i show_debug_message 1
        popz.v
        exit.i
    end
end
SCPT
    script main main
end
GLOB
    init main
end
BGND
    background bSky size 320 240
    background bTiles size 64 64
end
OBJT
    object oBase depth 5
        event create
            exit.i
        end
        event alarm 2 code main
    end
    object oChild parent oBase solid on physics on point 0 0 point 10 0 point 10 10
        event collision oBase code main
        event keypress space code main
    end
    none
end
ROOM
    room r0 caption "First" size 320 240 views on
        background 0 visible on index 0 stretch on
        view 0 visible on view 0 0 160 120 port 0 0 320 240 object oChild
        instance 10 10 oBase
        instance 20 20 oChild scale 2 2 code main
        tile 0 0 1 0 0 16 16 100
    end
    room r1
    end
end
TMLN
    timeline tlIntro
        moment 0 code main
        moment 30 code main
    end
    none
end
LANG
    ids hello bye
    language en US "Hello" "Bye"
    language de "" "Hallo" "Tschuess"
end
)";

void NoOp(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Runs both walks over the bytes as the loaded package. Damaged names make the linker report
// errors: they are caught instead of ending the test.
bool LoadFromBytes(const std::vector<uint8_t>& bytes) {
    g_CommandLine.headless = true;  // the refusals are logged: keep them off standard output
    ScriptErrorCatcher catcher;
    int32_t index;
    if (!Code_FindFunction("show_debug_message", index)) Code_AddFunction("show_debug_message", NoOp, 1);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size ? size : 1, __FILE__, __LINE__, false));
    if (size) std::memcpy(block, bytes.data(), size);
    g_Package.data = block;
    g_Package.size = size;
    bool ok = Chunk_PrePass(block, size) && Chunk_Process(block, size);
    Runner_Shutdown();  // frees every table the walks filled, and the package
    return ok;
}

TEST(LoaderFuzz, TheWriterPackageLoads) {
    std::string error;
    std::vector<uint8_t> good = Pack_FromText(kRichGame, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(LoadFromBytes(good));
}

// 20000 mutated packages in shards of 2500, each shard a test of its own with its own fixed seed
// (a failure reproduces): a shard stays well within a test's time on two slow cores under the
// sanitizers, and the shards run side by side.
constexpr int kShards = 8;
constexpr int kRoundsPerShard = 2500;

class LoaderFuzzShard : public ::testing::TestWithParam<int> {};

TEST_P(LoaderFuzzShard, MutatedPackagesNeverCrash) {
    std::string error;
    const std::vector<uint8_t> good = Pack_FromText(kRichGame, &error);
    ASSERT_TRUE(error.empty()) << error;
    std::mt19937 random(20261214u + static_cast<uint32_t>(GetParam()));
    int refused = 0;
    constexpr int kRounds = kRoundsPerShard;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> bytes = good;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % bytes.size();
            switch (random() % 5) {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 1: bytes[at] = 0xFF; break;
                case 2: bytes[at] = 0; break;
                case 3:  // a word replaced by an offset near or past the end of the file
                    if (at + 4 <= bytes.size()) {
                        uint32_t v = static_cast<uint32_t>(bytes.size() - random() % 8);
                        std::memcpy(&bytes[at], &v, 4);
                    }
                    break;
                case 4: bytes.resize(at); break;  // cut short
            }
            if (bytes.empty()) break;
        }
        if (!LoadFromBytes(bytes)) ++refused;
    }
    EXPECT_GT(refused, 0);  // the mutations do reach the checks
}

INSTANTIATE_TEST_SUITE_P(LoaderFuzz, LoaderFuzzShard, ::testing::Range(0, kShards));

}  // namespace
