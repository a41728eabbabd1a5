// The interpreter's benchmark: bytecode programs assembled into one package, loaded through the
// real loader and timed through VM_Execute, each beside the equivalent Lua script on Lua 5.4 and on
// LuaJIT with its compiler off. Where our numbers are doubles and Lua 5.4's could be integers, Lua
// 5.4 runs both an integer and a float version (NAME.lua and NAME_float.lua) and both ratios are
// printed; LuaJIT runs the integer twin where there is one, else the float one (a twin that needs a
// form LuaJIT lacks says how it does without in a comment). Every side is timed by CPU time, the
// runs interleaved (ours, Lua, LuaJIT, ours, ...) and the medians compared.
//
//   vm [LUA_DIR] [--runs N] [--only NAME] [--no-lua] [--scale F] [--count] [--objects]
//     --runs N     median of N runs per program and side (default 5)
//     --only NAME  runs one program (repeat the option for several)
//     --no-lua     times ours alone (for profilers such as callgrind)
//     --scale F    divides every iteration count by F (profiling runs; implies --no-lua)
//     --count      prints each chosen program's iteration count and runs nothing
//     --objects    runs the object-mode programs alone: objprops, property reads and writes on a
//                  script object (twin: a table's field), and objinst, the same loop on an
//                  instance variable, with their ratio
//   VMBENCH_VERBOSE=1 vm        also shows the runner's console output (load errors)
//
// Each program reports its iteration count; bench/callgrind.sh divides instruction counts by it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"
#include "packwriter/PackageText.h"

namespace {

// fib(n):   if n < 2 return n; return fib(n - 1) + fib(n - 2)
// loop:     while i < N: acc = (acc + i * 3) mod 7919; i += 1
// concat:   N / 100 times: s = ""; 100 times: s = s + "x"
// array:    a[i] = i for i below N, then sum += a[i]
// builtin:  acc += abs(i - N / 2) for i below N
// inst:     100 steps of 10,000 instances: x += hs; vy += 0.5; if (y > 480) vy = -vy * 0.9;
//           y += vy; score += 1 (instance variables, the step code run once per instance)
// with:     a controller's with (oEnemy) if (hp > 0) { hp -= global.damage; other.total += 1 }
//           over 1,000 enemies, N / 1000 times
// calls:    acc += point_distance(0, 0, x, 50) + point_direction(0, 0, x, 50)
//           + clamp(lerp(x, 50, 0.25), 10, 40) with x = i mod 100, N times
// text:     s = "Score: " + string(i) + " Lives: " + string(3) + " Time: " + string(i mod 60)
// globals:  global.frame += 1; global.total += global.frame mod 7, N times
// Counts are written %NAME% and filled in from kCounts (divided by --scale).
const char kPackage[] = R"(
GEN8
    name "VMBench"
    rooms r0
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
        push.i %FIB%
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
        push.i %LOOP%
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
        push.i %CONCAT%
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
        push.i %ARRAY%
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
        push.i %ARRAY%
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
        push.i %BUILTIN%
        set.i.v lt
        bf done
        pushloc.v acc
        pushloc.v i
        push.i %BUILTIN_HALF%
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
    entry bench_inst_init
        pushi.e 0
        pop.v.i global.seed
        pushi.e 0
        pushenv end_init
    body_init:
        pushi.e 0
        pop.v.i self.x
        pushi.e 2
        pop.v.i self.hs
        pushi.e 0
        pop.v.i self.vy
        pushi.e 0
        pop.v.i self.score
        pushglb.v seed
        pop.v.v self.y
        pushglb.v seed
        pushi.e 37
        add.i.v
        push.i 480
        mod.i.v
        pop.v.v global.seed
    end_init:
        popenv body_init
        exit.i
    end
    entry bench_inst_step
        push.v self.x
        push.v self.hs
        add.v.v
        pop.v.v self.x
        push.v self.vy
        push.d 0.5
        add.d.v
        pop.v.v self.vy
        push.v self.y
        push.i 480
        set.i.v gt
        bf fall
        push.v self.vy
        neg.v
        push.d 0.9
        mul.d.v
        pop.v.v self.vy
    fall:
        push.v self.y
        push.v self.vy
        add.v.v
        pop.v.v self.y
        push.v self.score
        pushi.e 1
        add.i.v
        pop.v.v self.score
        exit.i
    end
    entry bench_inst_sum
        pushi.e 0
        pop.v.i local.sum
        pushi.e 0
        pushenv end_sum
    body_sum:
        pushloc.v sum
        push.v self.y
        add.v.v
        push.v self.score
        add.v.v
        pop.v.v local.sum
    end_sum:
        popenv body_sum
        pushloc.v sum
        ret.v
    end
    entry bench_with_init
        pushi.e 1
        pop.v.i global.damage
        pushi.e 0
        pop.v.i self.total
        pushi.e 1
        pushenv end_winit
    body_winit:
        push.i 1000000000
        pop.v.i self.hp
    end_winit:
        popenv body_winit
        exit.i
    end
    entry bench_with
        pushi.e 0
        pop.v.i local.k
    top:
        pushloc.v k
        push.i %WITH%
        set.i.v lt
        bf done
        pushi.e 1
        pushenv end_w
    body_w:
        push.v self.hp
        pushi.e 0
        set.i.v gt
        bf end_w
        push.v self.hp
        pushglb.v damage
        sub.v.v
        pop.v.v self.hp
        push.v other.total
        pushi.e 1
        add.i.v
        pop.v.v other.total
    end_w:
        popenv body_w
        pushloc.v k
        pushi.e 1
        add.i.v
        pop.v.v local.k
        b top
    done:
        push.v self.total
        ret.v
    end
    entry bench_calls
        pushi.e 0
        pop.v.i local.i
        pushi.e 0
        pop.v.i local.acc
    top:
        pushloc.v i
        push.i %CALLS%
        set.i.v lt
        bf done
        pushloc.v i
        pushi.e 100
        mod.i.v
        pop.v.v local.x
        pushloc.v acc
        pushi.e 50
        conv.i.v
        pushloc.v x
        pushi.e 0
        conv.i.v
        pushi.e 0
        conv.i.v
        call.i point_distance 4
        add.v.v
        pushi.e 50
        conv.i.v
        pushloc.v x
        pushi.e 0
        conv.i.v
        pushi.e 0
        conv.i.v
        call.i point_direction 4
        add.v.v
        pushi.e 40
        conv.i.v
        pushi.e 10
        conv.i.v
        push.d 0.25
        conv.d.v
        pushi.e 50
        conv.i.v
        pushloc.v x
        call.i lerp 3
        call.i clamp 3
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
    entry bench_text
        push.s ""
        pop.v.s local.s
        pushi.e 0
        pop.v.i local.i
    top:
        pushloc.v i
        push.i %TEXT%
        set.i.v lt
        bf done
        push.s "Score: "
        pushloc.v i
        call.i string 1
        add.v.s
        push.s " Lives: "
        add.s.v
        pushi.e 3
        conv.i.v
        call.i string 1
        add.v.v
        push.s " Time: "
        add.s.v
        pushloc.v i
        pushi.e 60
        mod.i.v
        call.i string 1
        add.v.v
        pop.v.v local.s
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v s
        ret.v
    end
    entry bench_globals
        pushi.e 0
        pop.v.i global.frame
        pushi.e 0
        pop.v.i global.total
        pushi.e 0
        pop.v.i local.i
    top:
        pushloc.v i
        push.i %GLOBALS%
        set.i.v lt
        bf done
        pushglb.v frame
        pushi.e 1
        add.i.v
        pop.v.v global.frame
        pushglb.v total
        pushglb.v frame
        pushi.e 7
        mod.i.v
        add.v.v
        pop.v.v global.total
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushglb.v total
        ret.v
    end
end
GLOB
end
OBJT
    object oThing
    end
    object oEnemy
    end
    object oController
    end
end
ROOM
    room r0 size 1000 1000
%INSTANCES%    end
end
)";

// The object-mode pair, in a package of its own (object mode is the whole package's): o.x = o.x + 1
// on a script object made by the helper built-ins, and self.x = self.x + 1 on an instance.
const char kObjectPackage[] = R"(
GEN8
    name "VMBenchObjects"
    flags 0x8000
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
    entry bench_objprops
        call.i @@NewObject@@ 0
        pop.v.v local.o
        pushi.e 0
        conv.i.v
        pushloc.v o
        pop.v.v member.x
        pushi.e 0
        pop.v.i local.i
    top:
        pushloc.v i
        push.i %PROPS%
        set.i.v lt
        bf done
        pushloc.v o
        push.v member.x
        pushi.e 1
        add.i.v
        pushloc.v o
        pop.v.v member.x
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v o
        push.v member.x
        ret.v
    end
    entry bench_objinst
        pushi.e 0
        pop.v.i self.x
        pushi.e 0
        pop.v.i local.i
    top:
        pushloc.v i
        push.i %PROPS%
        set.i.v lt
        bf done
        push.v self.x
        pushi.e 1
        add.i.v
        pop.v.v self.x
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        push.v self.x
        ret.v
    end
end
GLOB
end
OBJT
    object oThing
    end
end
ROOM
    room r0 size 100 100
        instance 0 0 oThing
    end
end
)";
constexpr int64_t kObjectIterations = 1000000;

constexpr int kThings = 10000;
constexpr int kEnemies = 1000;
constexpr int kObjectThing = 0, kObjectEnemy = 1, kObjectController = 2;

struct Count {
    const char* name;  // the placeholder
    int64_t full;
};
// Iteration counts at full scale (fib is its argument, not a count).
const Count kCounts[] = {
    {"FIB", 27},       {"LOOP", 10000000}, {"CONCAT", 10000}, {"ARRAY", 1000000}, {"BUILTIN", 1000000},
    {"WITH", 1000},    {"CALLS", 1000000}, {"TEXT", 100000},  {"GLOBALS", 2000000}, {"INST_STEPS", 100},
};

// How a program runs: self is the controller for the with-programs; inst runs its step code once
// per instance and step from here. Lua: none, the integer version only, or both.
enum class Shape { Plain, Instances, Controller };
enum class LuaForms { Int, IntAndFloat, Float };

struct Program {
    const char* name;
    const char* entry;
    const char* what;
    Shape shape;
    LuaForms lua;
    const char* init;    // untimed code run before each run (on the controller), or null
    const char* result;  // untimed code whose value is the result (on the controller), or null
    double tolerance;    // relative difference allowed between our result and Lua's
};
const Program kPrograms[] = {
    {"fib", "bench_fib", "recursive Fibonacci 27 (script calls)", Shape::Plain, LuaForms::IntAndFloat, nullptr,
     nullptr, 0},
    {"loop", "bench_loop", "10M iterations of arithmetic on locals", Shape::Plain, LuaForms::IntAndFloat, nullptr,
     nullptr, 0},
    {"concat", "bench_concat", "1M string concatenations", Shape::Plain, LuaForms::Int, nullptr, nullptr, 0},
    {"array", "bench_array", "1M array writes and 1M reads", Shape::Plain, LuaForms::IntAndFloat, nullptr, nullptr,
     0},
    {"builtin", "bench_builtin", "1M calls of abs", Shape::Plain, LuaForms::IntAndFloat, nullptr, nullptr, 0},
    {"inst", "bench_inst_step", "100 steps of 10,000 instances", Shape::Instances, LuaForms::Float,
     "bench_inst_init", "bench_inst_sum", 1e-9},
    {"with", "bench_with", "1,000 with-statements over 1,000 instances", Shape::Controller, LuaForms::IntAndFloat,
     "bench_with_init", nullptr, 0},
    {"calls", "bench_calls", "1M x 4 geometry built-ins (3-4 arguments)", Shape::Plain, LuaForms::Float, nullptr,
     nullptr, 1e-5},
    {"text", "bench_text", "100,000 HUD strings of six parts", Shape::Plain, LuaForms::Int, nullptr, nullptr, 0},
    {"globals", "bench_globals", "2M updates of two globals", Shape::Plain, LuaForms::IntAndFloat, nullptr, nullptr,
     0},
};

double s_scale = 1;

int64_t Scaled(const char* name) {
    for (const Count& c : kCounts)
        if (std::strcmp(c.name, name) == 0) {
            if (std::strcmp(name, "FIB") == 0) {
                // Each step down in n costs about 1.618 times fewer calls.
                const int64_t down = static_cast<int64_t>(std::lround(std::log(s_scale) / std::log(1.618)));
                return std::max<int64_t>(10, c.full - down);
            }
            return std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(c.full) / s_scale));
        }
    return 0;
}

// The unit a program's instruction count is divided by.
int64_t Iterations(const Program& p) {
    const std::string name = p.name;
    if (name == "fib") {
        int64_t a = 0, b = 1;  // calls of fib(n) = 2 * F(n + 1) - 1
        for (int64_t i = 0; i < Scaled("FIB") + 1; ++i) {
            const int64_t next = a + b;
            a = b;
            b = next;
        }
        return 2 * a - 1;
    }
    if (name == "loop") return Scaled("LOOP");
    if (name == "concat") return Scaled("CONCAT") * 100;
    if (name == "array") return Scaled("ARRAY") * 2;
    if (name == "builtin") return Scaled("BUILTIN");
    if (name == "inst") return Scaled("INST_STEPS") * kThings;
    if (name == "with") return Scaled("WITH") * kEnemies;
    if (name == "calls") return Scaled("CALLS");
    if (name == "text") return Scaled("TEXT");
    if (name == "globals") return Scaled("GLOBALS");
    return 1;
}

std::string PackageText() {
    std::string text = kPackage;
    for (const Count& c : kCounts) {
        const std::string key = std::string("%") + c.name + "%";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), std::to_string(Scaled(c.name)));
    }
    const int64_t builtinHalf = Scaled("BUILTIN") / 2;
    const std::string half = "%BUILTIN_HALF%";
    text.replace(text.find(half), half.size(), std::to_string(builtinHalf));
    std::string instances;
    for (int i = 0; i < kThings; ++i) instances += "        instance " + std::to_string(i % 1000) + " 0 oThing\n";
    for (int i = 0; i < kEnemies; ++i) instances += "        instance " + std::to_string(i) + " 10 oEnemy\n";
    instances += "        instance 0 20 oController\n";
    const std::string slot = "%INSTANCES%";
    text.replace(text.find(slot), slot.size(), instances);
    return text;
}

// abs as the maths family defines it, registered first so the name resolves to it: the program
// measures the call, not one family's reader.
void F_Abs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, std::fabs(ZVGetReal(args, 0)));
}
// And its number form, which calls whose argument is a number run (worked out in place, as the
// family's is).
bool AbsForm(const double* x, double& out) {
    out = std::fabs(x[0]);
    return true;
}
constexpr BuiltinNumberRow kAbsForm[] = {{F_Abs, AbsForm, 1, kNumberAbs}};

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
    if (!Bench_LoadWorld(bytes, PackageText())) return false;
    Run_StartGame();
    return Run_CurrentRoom != nullptr && Run_CurrentRoom->active.count == kThings + kEnemies + 1;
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

// A result as the programs compare it: numbers as numbers, strings by their length.
double Describe(const RValue& v) {
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.real;
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        case VALUE_STRING: {
            const char* t = RValue_GetStringText(&v);
            return t != nullptr ? static_cast<double>(std::strlen(t)) : 0;
        }
        default: return NAN;
    }
}

struct World {
    std::vector<CInstance*> things;
    CInstance* controller = nullptr;
};

World FindWorld() {
    World world;
    for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->i_depthnext) {
        if (i->i_objindex == kObjectThing) world.things.push_back(i);
        if (i->i_objindex == kObjectController) world.controller = i;
    }
    return world;
}

double RunEntry(CCode* code, ZVObjectBase* self) {
    RValue value{};
    value.kind = VALUE_UNSET;
    VM_Execute(code, self, self, &value, nullptr, 0, nullptr, 0, nullptr);
    const double described = Describe(value);
    RValue_Release(&value);
    return described;
}

// The timed part of one run; its name is what bench/callgrind.sh collects.
[[gnu::noinline]] double RunTimed(const Program& p, CCode* code, const World& world, double* result) {
    const double start = Bench_CpuSeconds();
    if (p.shape == Shape::Instances) {
        for (int64_t step = 0; step < Scaled("INST_STEPS"); ++step)
            for (CInstance* thing : world.things) VM_Execute(code, thing, thing, nullptr, nullptr, 0, nullptr, 0, nullptr);
    } else {
        *result = RunEntry(code, p.shape == Shape::Controller ? world.controller : nullptr);
    }
    return Bench_CpuSeconds() - start;
}

// Predecodes a program's blob and every script's before the first timed run, as LuaJIT turns its
// script into bytecode before running it: the counts and times are of running code, not of the
// once-per-blob work of its first run (records, fusion, the memory pool's first blocks).
void PrepareBlobs(CCode* code) {
    if (code != nullptr) VM_Prepare(code->code);
    for (int32_t i = 0; i < Script_Count(); ++i)
        if (const CScript* script = Script_Get(i); script != nullptr && script->code != nullptr)
            VM_Prepare(script->code->code);
}

double RunOurs(const Program& p, CCode* code, CCode* init, CCode* summary, const World& world, double* result) {
    if (init != nullptr) RunEntry(init, world.controller);
    const double seconds = RunTimed(p, code, world, result);
    if (summary != nullptr) *result = RunEntry(summary, world.controller);
    return seconds;
}

bool Agrees(double ours, double theirs, double tolerance) {
    if (ours == theirs) return true;
    return std::fabs(ours - theirs) <= tolerance * std::max(std::fabs(ours), std::fabs(theirs));
}

std::string Ratio(double ours, double lua) {
    if (lua <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ours / lua);
    return text;
}

std::string Seconds(double s) {
    if (s < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", s);
    return text;
}

// The script LuaJIT runs for a program: the integer twin, else the float one (LuaJIT's numbers
// are doubles either way).
std::string JitTwin(const Program& p, const std::string& luaDir) {
    return luaDir + "/" + p.name + (p.lua == LuaForms::Float ? "_float.lua" : ".lua");
}

struct Options {
    std::string luaDir = CORVANE_BENCH_LUA_DIR;
    int runs = 5;
    bool lua = true;
    bool count = false;  // prints the iteration counts and runs nothing
    std::vector<std::string> only;

    bool Wants(const char* name) const {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
};

void PrintHeader() {
    std::printf("%-8s %-44s %9s %9s %7s %9s %7s %9s %7s %12s  %s\n", "program", "", "ours (s)", "lua int", "ratio",
                "lua float", "ratio", "luajit", "ratio", "iterations", "results");
    std::fflush(stdout);
}

// Runs ours and the twins in turn, runs times (so each pair met the same machine), and prints the
// medians of the CPU times with their ratios. False when a twin's result differs from ours.
bool MeasureAndPrint(const Program& p, const std::function<double(double*)>& runOurs, int64_t iterations,
                     const Options& options) {
    std::vector<double> ours, luaInt, luaFloat, jit;
    double result = NAN, resultInt = NAN, resultFloat = NAN, resultJit = NAN;
    const std::string base = options.luaDir + "/" + p.name;
    for (int r = 0; r < options.runs; ++r) {
        ours.push_back(runOurs(&result));
        if (!options.lua) continue;
        if (p.lua != LuaForms::Float) luaInt.push_back(Bench_RunLua(base + ".lua", &resultInt));
        if (p.lua != LuaForms::Int) luaFloat.push_back(Bench_RunLua(base + "_float.lua", &resultFloat));
        jit.push_back(Bench_RunLuaWith(kBenchLuaJit, JitTwin(p, options.luaDir), &resultJit));
    }
    const double median = Bench_Median(ours), medianInt = Bench_Median(luaInt),
                 medianFloat = Bench_Median(luaFloat), medianJit = Bench_Median(jit);
    bool agree = true;
    std::string results = std::to_string(static_cast<long long>(std::llround(result)));
    for (const auto& [seconds, theirs] :
         {std::pair{medianInt, resultInt}, std::pair{medianFloat, resultFloat}, std::pair{medianJit, resultJit}}) {
        if (seconds <= 0) continue;
        results += " / " + std::to_string(static_cast<long long>(std::llround(theirs)));
        agree = agree && Agrees(result, theirs, p.tolerance);
    }
    std::printf("%-8s %-44s %9.4f %9s %7s %9s %7s %9s %7s %12lld  %s\n", p.name, p.what, median,
                Seconds(medianInt).c_str(), Ratio(median, medianInt).c_str(), Seconds(medianFloat).c_str(),
                Ratio(median, medianFloat).c_str(), Seconds(medianJit).c_str(), Ratio(median, medianJit).c_str(),
                static_cast<long long>(iterations), results.c_str());
    std::fflush(stdout);
    return agree;
}

// What both kinds of run need before their package loads.
void SetUp(bool objectMode) {
    Runner_InstallHooks();
    g_CommandLine.headless = getenv("VMBENCH_VERBOSE") == nullptr;
    Variable_BuiltIn_Init();
    // The object-mode programs call the helper built-ins of compiled script code.
    if (objectMode) Runner_RegisterBuiltins();
    int32_t index = -1;
    if (!Code_FindFunction("abs", index)) {
        Code_AddFunction("abs", F_Abs, 1);
        Code_AddNumberForms(kAbsForm);
    }
    if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);
}

int64_t ObjectIterations() {
    return std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(kObjectIterations) / s_scale));
}

// The object-mode programs, in a package of their own: o.x = o.x + 1 on a script object beside
// its Lua twin on a table, and the same loop on an instance variable (no twin), with how much
// slower the script object is.
int RunObjectPrograms(const Options& options) {
    SetUp(true);
    std::string text = kObjectPackage;
    const int64_t count = ObjectIterations();
    for (size_t at = text.find("%PROPS%"); at != std::string::npos; at = text.find("%PROPS%"))
        text.replace(at, 7, std::to_string(count));
    std::vector<uint8_t> bytes;
    if (!Bench_LoadWorld(bytes, text)) {
        std::fprintf(stderr, "the object-mode benchmark package did not load\n");
        return 1;
    }
    Run_StartGame();
    CInstance* instance = Run_CurrentRoom != nullptr ? Run_CurrentRoom->active.first : nullptr;
    std::vector<std::unique_ptr<CCode>> entries;
    CCode* props = FindEntry("bench_objprops", entries);
    CCode* inst = FindEntry("bench_objinst", entries);
    PrepareBlobs(props);
    PrepareBlobs(inst);
    if (instance == nullptr || props == nullptr || inst == nullptr) {
        std::fprintf(stderr, "the object-mode benchmark room or code is missing\n");
        return 1;
    }
    const Program programs[] = {
        {"objprops", "bench_objprops", "1M member reads and writes, script object", Shape::Plain, LuaForms::Int,
         nullptr, nullptr, 0},
        {"objinst", "bench_objinst", "1M reads and writes of an instance variable", Shape::Controller, LuaForms::Int,
         nullptr, nullptr, 0},
    };
    const World world{{}, instance};
    bool agree = true;
    double medians[2] = {-1, -1};
    for (int p = 0; p < 2; ++p) {
        if (!options.Wants(programs[p].name)) continue;
        CCode* code = p == 0 ? props : inst;
        std::vector<double> times;
        double result = NAN;
        Options own = options;
        own.lua = options.lua && p == 0;
        agree = MeasureAndPrint(
                    programs[p],
                    [&](double* out) {
                        times.push_back(RunTimed(programs[p], code, world, out));
                        result = *out;
                        return times.back();
                    },
                    count, own) &&
                agree && result == static_cast<double>(count);
        medians[p] = Bench_Median(times);
    }
    if (medians[0] > 0 && medians[1] > 0)
        std::printf("script object / instance variable: %s\n", Ratio(medians[0], medians[1]).c_str());
    Run_FreeRunningRooms();
    return agree ? 0 : 1;
}

// The programs of the main package.
int RunMainPrograms(const Options& options) {
    SetUp(false);
    std::vector<uint8_t> bytes;
    if (!Load(bytes)) {
        std::fprintf(stderr, "the benchmark package did not load\n");
        return 1;
    }
    const World world = FindWorld();
    if (world.controller == nullptr || world.things.size() != size_t(kThings)) {
        std::fprintf(stderr, "the benchmark room did not start with its instances\n");
        return 1;
    }
    std::vector<std::unique_ptr<CCode>> entries;
    bool agree = true;
    for (const Program& p : kPrograms) {
        if (!options.Wants(p.name)) continue;
        CCode* code = FindEntry(p.entry, entries);
        CCode* init = p.init != nullptr ? FindEntry(p.init, entries) : nullptr;
        CCode* summary = p.result != nullptr ? FindEntry(p.result, entries) : nullptr;
        if (code == nullptr || (p.init != nullptr && init == nullptr) || (p.result != nullptr && summary == nullptr)) {
            std::fprintf(stderr, "no code entry for %s\n", p.name);
            return 1;
        }
        PrepareBlobs(code);
        agree = MeasureAndPrint(
                    p, [&](double* result) { return RunOurs(p, code, init, summary, world, result); },
                    Iterations(p), options) &&
                agree;
    }
    Run_FreeRunningRooms();
    if (!agree) std::printf("results differ between the two\n");
    return agree ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool objectsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            options.only.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--objects") == 0) {
            objectsOnly = true;
        } else if (std::strcmp(argv[i], "--no-lua") == 0) {
            options.lua = false;
        } else if (std::strcmp(argv[i], "--count") == 0) {
            options.count = true;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            s_scale = std::max(1.0, std::atof(argv[++i]));
            options.lua = false;
        } else {
            options.luaDir = argv[i];
        }
    }
    if (objectsOnly && options.only.empty()) options.only = {"objprops", "objinst"};

    bool wantMain = false;
    for (const Program& p : kPrograms) {
        if (!options.Wants(p.name)) continue;
        wantMain = true;
        if (options.count) std::printf("%s %lld\n", p.name, static_cast<long long>(Iterations(p)));
    }
    const bool wantObjects = options.Wants("objprops") || options.Wants("objinst");
    if (options.count) {
        if (options.Wants("objprops")) std::printf("objprops %lld\n", static_cast<long long>(ObjectIterations()));
        if (options.Wants("objinst")) std::printf("objinst %lld\n", static_cast<long long>(ObjectIterations()));
        return 0;
    }

    if (options.lua) {
        const int cpu = Bench_PinToOneCore();
        if (cpu >= 0) std::printf("ours, Lua 5.4 and LuaJIT -joff on cpu %d; CPU seconds, median of %d runs\n", cpu, options.runs);
    }
    PrintHeader();
    // Object mode is the whole package's, so its programs run in a process of their own after the
    // others (the tables that a loaded package fills are not made to be emptied).
    int status = 0;
    if (wantMain && wantObjects) {
        const pid_t child = fork();
        if (child == 0) {
            const int code = RunMainPrograms(options);
            std::fflush(stdout);
            _exit(code);
        }
        int childStatus = 1;
        if (child < 0 || waitpid(child, &childStatus, 0) != child || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0)
            status = 1;
    } else if (wantMain) {
        status = RunMainPrograms(options);
    }
    if (wantObjects && RunObjectPrograms(options) != 0) status = 1;
    return status;
}
