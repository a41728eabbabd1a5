// What the benchmark programs share: loading a package written in the writer's text form through
// the real chunk walks, timing by CPU time, and running a Lua twin on Lua 5.4 or LuaJIT.
#pragma once
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine.h"
#include "packwriter/PackageText.h"

// Builds the package into bytes (which the loaded tables point into) and prepares its world.
inline bool Bench_LoadWorld(std::vector<uint8_t>& bytes, const std::string& text) {
    std::string error;
    bytes = Pack_FromText(text, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "package text: %s\n", error.c_str());
        return false;
    }
    g_Package.data = bytes.data();
    g_Package.size = static_cast<uint32_t>(bytes.size());
    const auto size = static_cast<uint32_t>(bytes.size());
    return Chunk_PrePass(bytes.data(), size) && Chunk_Process(bytes.data(), size) && Script_Prepare() &&
           TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
}

// Keeps this process, and the Lua processes it starts (they inherit it), on the CPU it runs on now:
// on a shared machine one core can run the same code half again as slow as another, and a ratio
// is only fair when both sides ran on the same one. Answers the CPU, or -1 when it stays unpinned.
inline int Bench_PinToOneCore() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// CPU time of this process in seconds: what both sides are timed by (Lua's os.clock is the same
// clock), so that time the machine gives to other processes counts for neither.
inline double Bench_CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The middle of some timings (the mean of the middle two for an even count); -1 for none, or when
// any of them is -1 (that side could not run).
inline double Bench_Median(std::vector<double> times) {
    if (times.empty() || std::find(times.begin(), times.end(), -1.0) != times.end()) return -1;
    std::sort(times.begin(), times.end());
    const size_t half = times.size() / 2;
    return times.size() % 2 != 0 ? times[half] : (times[half - 1] + times[half]) / 2;
}

// The interpreters the twins run on: Lua 5.4, and LuaJIT with its compiler off (the fastest
// interpreter written by hand; its numbers are always doubles).
inline const char* const kBenchLua = "lua5.4";
inline const char* const kBenchLuaJit = "luajit -joff";

// Runs a Lua script that prints "seconds result" with the interpreter's command; the seconds, or
// -1 when it could not run it.
inline double Bench_RunLuaWith(const char* interpreter, const std::string& script, double* result) {
    const std::string command = std::string(interpreter) + " '" + script + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    double seconds = -1;
    if (!read || status != 0 || std::sscanf(line, "%lf %lf", &seconds, result) != 2) return -1;
    return seconds;
}
inline double Bench_RunLua(const std::string& script, double* result) {
    return Bench_RunLuaWith(kBenchLua, script, result);
}
