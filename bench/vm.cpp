// The interpreter's benchmark: five bytecode programs assembled into one package, loaded through
// the real loader and timed through VM_Execute, each beside the equivalent Lua 5.4 script.
//
//   vm [LUA_DIR] [--runs N]     best of N runs per program (default 3)
//   VMBENCH_VERBOSE=1 vm        also shows the runner's console output (load errors)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"
#include "packwriter/PackageText.h"

namespace {

// fib(n): if n < 2 return n; return fib(n - 1) + fib(n - 2)
// loop:   while i < 10000000: acc = (acc + i * 3) mod 7919; i += 1
// concat: 10000 times: s = ""; 100 times: s = s + "x"
// array:  a[i] = i for i below 1000000, then sum += a[i]
// builtin: acc += abs(i - 500000) for i below 1000000
const char kPackage[] = R"(
GEN8
    name "VMBench"
    rooms 0
end
OPTN
end
STRG
end
SCPT
    script fib zv_Script_fib
end
VARI
end
FUNC
end
CODE
    entry zv_Script_fib args 1
        pushbltn.v argument0
        pushi.e 2
        set.i.v lt
        bf recurse
        pushbltn.v argument0
        ret.v
    recurse:
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i fib 1
        pushbltn.v argument0
        pushi.e 2
        sub.i.v
        call.i fib 1
        add.v.v
        ret.v
    end
    entry bench_fib
        push.i 27
        conv.i.v
        call.i fib 1
        ret.v
    end
    entry bench_loop
        pushi.e 0
        pop.v.i local.i
        pushi.e 0
        pop.v.i local.acc
    top:
        pushloc.v i
        push.i 10000000
        set.i.v lt
        bf done
        pushloc.v acc
        pushloc.v i
        pushi.e 3
        mul.i.v
        add.v.v
        push.i 7919
        mod.i.v
        pop.v.v local.acc
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v acc
        ret.v
    end
    entry bench_concat
        push.s ""
        pop.v.s local.s
        pushi.e 0
        pop.v.i local.o
    outer:
        pushloc.v o
        push.i 10000
        set.i.v lt
        bf finished
        push.s ""
        pop.v.s local.s
        pushi.e 0
        pop.v.i local.j
    inner:
        pushloc.v j
        pushi.e 100
        set.i.v lt
        bf next
        pushloc.v s
        push.s "x"
        add.s.v
        pop.v.v local.s
        pushloc.v j
        pushi.e 1
        add.i.v
        pop.v.v local.j
        b inner
    next:
        pushloc.v o
        pushi.e 1
        add.i.v
        pop.v.v local.o
        b outer
    finished:
        pushloc.v s
        ret.v
    end
    entry bench_array
        pushi.e 0
        pop.v.i local.i
    fill:
        pushloc.v i
        push.i 1000000
        set.i.v lt
        bf filled
        pushloc.v i
        pushloc.v i
        conv.v.i
        pop.v.v local.a[]
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b fill
    filled:
        pushi.e 0
        pop.v.i local.sum
        pushi.e 0
        pop.v.i local.i
    read:
        pushloc.v i
        push.i 1000000
        set.i.v lt
        bf summed
        pushloc.v sum
        pushloc.v i
        conv.v.i
        push.v local.a[]
        add.v.v
        pop.v.v local.sum
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b read
    summed:
        pushloc.v sum
        ret.v
    end
    entry bench_builtin
        pushi.e 0
        pop.v.i local.i
        pushi.e 0
        pop.v.i local.acc
    top:
        pushloc.v i
        push.i 1000000
        set.i.v lt
        bf done
        pushloc.v acc
        pushloc.v i
        push.i 500000
        sub.i.v
        call.i abs 1
        add.v.v
        pop.v.v local.acc
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v acc
        ret.v
    end
end
GLOB
end
RAW ROOM
    u32 0
end
)";

struct Program {
    const char* name;
    const char* entry;
    const char* what;
};
const Program kPrograms[] = {
    {"fib", "bench_fib", "recursive Fibonacci 27 (script calls)"},
    {"loop", "bench_loop", "10M iterations of arithmetic on locals"},
    {"concat", "bench_concat", "1M string concatenations"},
    {"array", "bench_array", "1M array writes and 1M reads"},
    {"builtin", "bench_builtin", "1M calls of abs"},
};

// abs as the maths family defines it, for runners built before that family is.
void F_Abs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, std::fabs(ZVGetReal(args, 0)));
}

// argument0 as the built-in variable reads it, for runners built before the argument variables.
bool GV_Argument0(CInstance*, int32_t, RValue* out) {
    if (VM_ArgCount < 1 || VM_Args == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue_Copy(out, &VM_Args[0]);
    return true;
}

bool Load(std::vector<uint8_t>& bytes) {
    std::string error;
    bytes = Pack_FromText(kPackage, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "package text: %s\n", error.c_str());
        return false;
    }
    g_Package.data = bytes.data();
    g_Package.size = static_cast<uint32_t>(bytes.size());
    const auto size = static_cast<uint32_t>(bytes.size());
    return Chunk_PrePass(bytes.data(), size) && Chunk_Process(bytes.data(), size) && Script_Prepare();
}

CCode* FindEntry(const char* name, std::vector<std::unique_ptr<CCode>>& keep) {
    for (uint32_t i = 0; i < g_PackageLists.codeCount; ++i) {
        auto entry = std::make_unique<CCode>(static_cast<int32_t>(i));
        if (entry->name != nullptr && std::strcmp(entry->name, name) == 0) {
            keep.push_back(std::move(entry));
            return keep.back().get();
        }
    }
    return nullptr;
}

// A result as the programs compare it: numbers as integers, strings by their length.
std::string Describe(const RValue& v) {
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return std::to_string(static_cast<long long>(v.real));
        case VALUE_INT32: return std::to_string(v.v32);
        case VALUE_INT64: return std::to_string(v.v64);
        case VALUE_STRING: {
            const char* t = RValue_GetStringText(&v);
            return std::to_string(t != nullptr ? std::strlen(t) : 0);
        }
        default: return "(kind " + std::to_string(v.Kind()) + ")";
    }
}

double RunOurs(CCode* code, std::string& result) {
    RValue value{};
    value.kind = VALUE_UNSET;
    const auto start = std::chrono::steady_clock::now();
    VM_Execute(code, nullptr, nullptr, &value, nullptr, 0, nullptr, 0, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    result = Describe(value);
    RValue_Release(&value);
    return std::chrono::duration<double>(stop - start).count();
}

// The script prints "seconds result"; a negative time when Lua could not run it.
double RunLua(const std::string& script, std::string& result) {
    const std::string command = "lua5.4 '" + script + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0) return -1;
    double seconds = -1;
    char text[128] = {};
    if (std::sscanf(line, "%lf %127s", &seconds, text) != 2) return -1;
    result = text;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string luaDir = CORVANE_BENCH_LUA_DIR;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            luaDir = argv[i];
        }
    }

    Runner_InstallHooks();
    g_CommandLine.headless = getenv("VMBENCH_VERBOSE") == nullptr;
    Variable_BuiltIn_Init();
    int32_t index = -1;
    if (!Code_FindFunction("abs", index)) Code_AddFunction("abs", F_Abs, 1);
    if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);

    std::vector<uint8_t> bytes;
    if (!Load(bytes)) {
        std::fprintf(stderr, "the benchmark package did not load\n");
        return 1;
    }

    std::printf("%-8s %-40s %10s %10s %8s  %s\n", "program", "", "ours (s)", "lua (s)", "ratio", "results");
    std::vector<std::unique_ptr<CCode>> entries;
    bool agree = true;
    for (const Program& p : kPrograms) {
        CCode* code = FindEntry(p.entry, entries);
        if (code == nullptr) {
            std::fprintf(stderr, "no code entry %s\n", p.entry);
            return 1;
        }
        std::string ours, theirs;
        double best = 1e300, bestLua = 1e300;
        for (int r = 0; r < runs; ++r) {
            best = std::min(best, RunOurs(code, ours));
            const double lua = RunLua(luaDir + "/" + p.name + ".lua", theirs);
            bestLua = lua < 0 ? -1 : std::min(bestLua, lua);
        }
        if (bestLua < 0) {
            std::printf("%-8s %-40s %10.4f %10s %8s  %s\n", p.name, p.what, best, "-", "-", ours.c_str());
        } else {
            std::printf("%-8s %-40s %10.4f %10.4f %7.2fx  %s / %s\n", p.name, p.what, best, bestLua, best / bestLua,
                        ours.c_str(), theirs.c_str());
            agree = agree && ours == theirs;
        }
        std::fflush(stdout);
    }
    if (!agree) std::printf("results differ between the two\n");
    return agree ? 0 : 1;
}
