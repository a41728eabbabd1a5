// The collision benchmark: 10,000 instances of two objects that each have a collision event for
// the other, 500 of the pairs overlapping, run through the per-step collision pass in list mode
// and in collision-tree mode, beside a brute-force box test over all pairs of the same boxes; then
// 10,000 place_meeting questions per step in both modes.
//
//   collide [--steps N]
//   COLLIDEBENCH_VERBOSE=1 collide    also shows the runner's console output (load errors)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Object/CollisionPass.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Commands.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/Variables.h"
#include "BenchSupport.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kOverlapping = 500;
constexpr int kCell = 40;  // sprites are 16 x 16 and a pair spans 24: neighbouring cells never touch
constexpr int kColumns = 100;

// Cells 0..499 hold an oA and an oB 8 pixels to its right; the rest one instance each, oA and oB
// in turn.
std::string PackageText(bool tree) {
    std::string text = std::string(R"(
GEN8
    name "CollideBench"
    rooms r0
end
OPTN
)") + (tree ? "    fast-collision on\n" : "") + R"(end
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
SPRT
    sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1
end
OBJT
    object oA sprite 0
        event collision oB
            pushi.e 1
            pop.v.i global.hit
            exit.i
        end
    end
    object oB sprite 0
        event collision oA
            pushi.e 1
            pop.v.i global.hit
            exit.i
        end
    end
end
ROOM
    room r0 size 4000 4000
)";
    const auto place = [&](int cell, int dx, const char* object) {
        text += "        instance " + std::to_string(cell % kColumns * kCell + dx) + " " +
                std::to_string(cell / kColumns * kCell) + " " + object + "\n";
    };
    for (int cell = 0; cell < kOverlapping; ++cell) {
        place(cell, 0, "oA");
        place(cell, 8, "oB");
    }
    for (int n = 2 * kOverlapping; n < kInstances; ++n) place(n - kOverlapping, 0, n % 2 == 0 ? "oA" : "oB");
    return text + "    end\nend\n";
}

// By CPU time, as every side is timed: on a machine shared with other work the wall clock counts
// the time others had as well.
template <typename Work>
double SecondsPerStep(int steps, Work work) {
    for (int i = 0; i < 3; ++i) work();
    const double start = Bench_CpuSeconds();
    for (int i = 0; i < steps; ++i) work();
    return (Bench_CpuSeconds() - start) / steps;
}

struct Figures {
    double pass = 0;
    double placeMeeting = 0;
    int pairsMet = 0;
};

Figures RunMode(bool tree, int steps) {
    std::vector<uint8_t> bytes;
    Variable_BuiltIn_Init();
    if (!Bench_LoadWorld(bytes, PackageText(tree))) {
        std::fprintf(stderr, "the benchmark package did not load\n");
        std::exit(1);
    }
    Run_StartGame();
    if (Run_CurrentRoom == nullptr || Run_CurrentRoom->active.count != kInstances) {
        std::fprintf(stderr, "the room did not start with %d instances\n", kInstances);
        std::exit(1);
    }
    Figures f;
    f.pass = SecondsPerStep(steps, [] { HandleCollision(); });
    // Each instance asks whether it meets an oB where it stands.
    f.placeMeeting = SecondsPerStep(steps, [&] {
        int met = 0;
        for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->i_depthnext)
            met += Command_PlaceMeeting(i, 1, i->i_x, i->i_y) ? 1 : 0;
        f.pairsMet = met;
    });
    Run_FreeRunningRooms();
    Collision_Reset();
    g_Package = LoadedPackage{};
    return f;
}

// The reference: every pair of the same 10,000 boxes tested once, half-open as the instances are.
double BruteForce(int steps, int* overlaps) {
    std::vector<CBoundingBox> boxes;
    for (int cell = 0; cell < kOverlapping; ++cell) {
        const int x = cell % kColumns * kCell, y = cell / kColumns * kCell;
        boxes.push_back({x, y, x + 15, y + 15});
        boxes.push_back({x + 8, y, x + 23, y + 15});
    }
    for (int n = 2 * kOverlapping; n < kInstances; ++n) {
        const int cell = n - kOverlapping;
        const int x = cell % kColumns * kCell, y = cell / kColumns * kCell;
        boxes.push_back({x, y, x + 15, y + 15});
    }
    return SecondsPerStep(steps, [&] {
        int found = 0;
        for (size_t a = 0; a < boxes.size(); ++a)
            for (size_t b = a + 1; b < boxes.size(); ++b)
                found += boxes[a].left <= boxes[b].right && boxes[b].left <= boxes[a].right &&
                         boxes[a].top <= boxes[b].bottom && boxes[b].top <= boxes[a].bottom;
        *overlaps = found;
    });
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--steps") == 0) steps = std::max(1, std::atoi(argv[i + 1]));
    Runner_InstallHooks();
    g_CommandLine.headless = std::getenv("COLLIDEBENCH_VERBOSE") == nullptr;

    const Figures list = RunMode(false, steps);
    const Figures tree = RunMode(true, steps);
    int overlaps = 0;
    const double brute = BruteForce(steps, &overlaps);
    const double pairs = double(kInstances) * (kInstances - 1) / 2;
    std::printf("%d instances, %d overlapping pairs (brute force found %d), %d steps\n", kInstances, kOverlapping,
                overlaps, steps);
    std::printf("brute-force boxes, all pairs %9.3f ms per step  (%6.3f ns per pair)\n", brute * 1e3,
                brute * 1e9 / pairs);
    for (const auto& [name, f] : {std::pair{"list mode", list}, std::pair{"tree mode", tree}}) {
        std::printf("collision pass, %s  %9.3f ms per step  (%6.3f ns per pair)  ratio to brute force %.3fx\n", name,
                    f.pass * 1e3, f.pass * 1e9 / pairs, f.pass / brute);
        std::printf("10,000 place_meeting, %s %9.3f ms per step  (%6.1f ns per call, %d met)  ratio %.3fx\n", name,
                    f.placeMeeting * 1e3, f.placeMeeting * 1e9 / kInstances, f.pairsMet, f.placeMeeting / brute);
    }
    return 0;
}
