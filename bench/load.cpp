// The load benchmark: a package of 20,000 code entries and 200 objects (each with a create and a
// step event, every tenth the parent of the next nine) read from a file and taken to its first
// room through the real chunk walks, beside a plain read of the same file. Each run is a fresh
// process of its own, started as a game is (a loaded package stays for the process); the median of the runs is printed, in CPU
// time and in user time (the kernel's page faults on a loaded machine swell the first).
//
//   load [--entries N] [--objects N] [--runs N]
//   LOADBENCH_VERBOSE=1 load     also shows the runner's console output (load errors)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Variables.h"
#include "packwriter/PackageText.h"

namespace {

std::string PackageText(int entries, int objects) {
    std::string text = R"(
GEN8
    name "LoadBench"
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
SCPT
end
CODE
)";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        text += "    entry code_" + n + "\n        push.i " + n + "\n        pop.v.i self.v" + std::to_string(i % 50) +
                "\n        pushloc.v l\n        pushi.e 1\n        add.i.v\n        pop.v.v local.l\n        exit.i\n    end\n";
    }
    text += "end\nOBJT\n";
    for (int i = 0; i < objects; ++i) {
        text += "    object o" + std::to_string(i);
        if (i % 10 != 0) text += " parent o" + std::to_string(i - i % 10);
        text += "\n        event create\n            pushi.e 0\n            pop.v.i self.a\n            exit.i\n        end\n";
        text += "        event step\n            push.v self.a\n            pushi.e 1\n            add.i.v\n"
                "            pop.v.v self.a\n            exit.i\n        end\n    end\n";
    }
    text += "end\nROOM\n    room r0 size 100 100\n        instance 0 0 o0\n    end\nend\n";
    return text;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    return bytes;
}

// User CPU seconds of this process: the kernel's share of CPU time (page faults of fresh memory,
// mostly) grows with the machine's load, ours does not.
double UserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

// What one run measures: CPU and user seconds of the plain read and of read, load and room start.
struct Times {
    double read = -1, load = -1, userRead = -1, userLoad = -1;
};

// One run in this process (its name is what a profiler collects).
[[gnu::noinline]] bool RunOnce(const std::string& path, Times& t) {
    const double readStart = Bench_CpuSeconds(), userReadStart = UserSeconds();
    const std::vector<uint8_t> plain = ReadFile(path);
    t.read = Bench_CpuSeconds() - readStart;
    t.userRead = UserSeconds() - userReadStart;
    if (plain.empty()) return false;

    const double loadStart = Bench_CpuSeconds(), userLoadStart = UserSeconds();
    std::vector<uint8_t> bytes = ReadFile(path);
    g_Package.data = bytes.data();
    g_Package.size = static_cast<uint32_t>(bytes.size());
    const auto size = static_cast<uint32_t>(bytes.size());
    const bool loaded = Chunk_PrePass(bytes.data(), size) && Chunk_Process(bytes.data(), size) && Script_Prepare() &&
                        TimeLine_Prepare() && Object_Prepare() && Room_Prepare() && Run_StartGame();
    t.load = Bench_CpuSeconds() - loadStart;
    t.userLoad = UserSeconds() - userLoadStart;
    return loaded && Run_CurrentRoom != nullptr;
}


constexpr const char* kChildFlag = "--child";

// One measured run in this (fresh) process: the times go down the pipe the parent gave.
int RunChild(const char* path, int fd) {
    Runner_InstallHooks();
    g_CommandLine.headless = std::getenv("LOADBENCH_VERBOSE") == nullptr;
    Variable_BuiltIn_Init();
    Times times;
    if (!RunOnce(path, times)) times.load = -1;
    _exit(write(fd, &times, sizeof times) == sizeof times ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) return RunChild(argv[2], std::atoi(argv[3]));
    // This program again, by the name it was started with (a tool running it, a profiler say,
    // answers /proc/self/exe with its own).
    const char* self = std::strchr(argv[0], '/') != nullptr ? argv[0] : "/proc/self/exe";
    int entries = 20000, objects = 200, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--objects") == 0) objects = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string error;
    const std::vector<uint8_t> package = Pack_FromText(PackageText(entries, objects), &error);
    if (package.empty()) {
        std::fprintf(stderr, "package text: %s\n", error.c_str());
        return 1;
    }
    char path[] = "/tmp/loadbenchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, package.data(), package.size()) != static_cast<ssize_t>(package.size())) return 1;
    close(fd);

    const int cpu = Bench_PinToOneCore();
    std::vector<double> reads, loads, userReads, userLoads;
    for (int r = 0; r < runs; ++r) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            // A fresh image, as a game starts: a forked copy of this process would pay for copying
            // the package writer's pages on every write instead of the load's own first touches.
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            execl(self, self, kChildFlag, path, fd.c_str(), static_cast<char*>(nullptr));
            _exit(1);
        }
        close(pipeEnds[1]);
        Times times;
        const bool got = read(pipeEnds[0], &times, sizeof times) == sizeof times;
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!got || times.load < 0) {
            std::fprintf(stderr, "the package did not load\n");
            unlink(path);
            return 1;
        }
        reads.push_back(times.read);
        loads.push_back(times.load);
        userReads.push_back(times.userRead);
        userLoads.push_back(times.userLoad);
    }
    unlink(path);
    const double read = Bench_Median(reads), load = Bench_Median(loads);
    const double userRead = Bench_Median(userReads), userLoad = Bench_Median(userLoads);
    std::printf("%d code entries, %d objects, %zu bytes", entries, objects, package.size());
    if (cpu >= 0) std::printf(", cpu %d", cpu);
    std::printf("; median of %d runs, CPU time (user time)\n", runs);
    std::printf("plain read                 %9.3f ms (%9.3f ms)\n", read * 1e3, userRead * 1e3);
    std::printf("read, load and first room  %9.3f ms (%9.3f ms)\n", load * 1e3, userLoad * 1e3);
    std::printf("beyond the read            %9.3f ms (%9.3f ms)  per 1,000 entries %.3f ms (%.3f ms)\n",
                (load - read) * 1e3, (userLoad - userRead) * 1e3, (load - read) * 1e3 / (entries / 1000.0),
                (userLoad - userRead) * 1e3 / (entries / 1000.0));
    return 0;
}
