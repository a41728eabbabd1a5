// The interpreter engine through whole packages: straight code, branches, calls into built-ins and
// scripts, returns, stack growth, nesting, refused code, and breakpoints.
#include "VMHarness.h"

#include <string>

#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Built-ins the programs call.
std::vector<std::string> s_seen;  // one line per probe call: its name and what it was given

// test_arg(i): a copy of the running function's argument i; test_argc(): their count.
void TestArg(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t i = ZVGetInt32(args, 0);
    if (i >= 0 && i < VM_ArgCount) RValue_Copy(result, &VM_Args[i]);
}
void TestArgc(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, VM_ArgCount); }
// probe(a, b, ...): records its name and arguments, answers 100 + the sum of the numbers.
void Probe(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string line = std::string(VM_CurrentBuiltin != nullptr ? VM_CurrentBuiltin->name : "?") + "/" +
                       g_CurrentBuiltinName + ":";
    double sum = 100;
    for (int32_t i = 0; i < argc; ++i) {
        sum += args[i].real;
        line += " " + std::to_string(static_cast<int>(args[i].real));
    }
    s_seen.push_back(line);
    RValue_SetReal(result, sum);
}

// where(): records the script call stack as the debugger walks it: each place's name and offset.
void Where(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string line = "where:";
    for (const VMStackPlace& place : VM_WalkCallStack(VM_CurrentFrame))
        line += std::string(" ") + (place.name != nullptr ? place.name : "?") + "@" + std::to_string(place.offset);
    s_seen.push_back(line);
    RValue_SetReal(result, 0);
}

class VMEngine : public VMHarness {
public:
    void SetUp() override {
        VMHarness::SetUp();
        s_seen.clear();
        AddBuiltin("test_arg", TestArg, 1);
        AddBuiltin("test_argc", TestArgc, 0);
        AddBuiltin("probe", Probe, -1);
        AddBuiltin("where", Where, 0);
    }

    // Runs entry twice (the first run keeps the called built-in's entry, and its form, for the call
    // record): each run reports nothing and meets check; answers whether the second one ran the
    // handler (which leaves a line).
    template <class Check>
    bool HandlerRanInSecondRun(const std::string& entry, const Check& check) {
        for (int run = 0; run < 2; ++run) {
            s_seen.clear();
            const VMRun fast = Run(entry.c_str());
            check(fast);
            EXPECT_TRUE(fast.errors.empty()) << entry << " " << fast;
        }
        return !s_seen.empty();
    }
};

// A package around code entries (and optional scripts).
std::string Package(const std::string& code, const std::string& scripts = "", const std::string& header = "") {
    // The script chunk comes before the function chunk so that calls of script names resolve.
    return "GEN8\n" + header + "end\nSTRG\nend\nVARI\nend\nCODE\n" + code + "end\nSCPT\n" + scripts +
           "end\nFUNC\nend\n";
}

TEST_F(VMEngine, StraightLineCodeLeavesItsValue) {
    ASSERT_TRUE(Load(Package(R"(
    entry main
        push.i 7
        ret.i
    end
)")));
    VMRun run = RunBoth("main");
    EXPECT_TRUE(run.gotResult);
    EXPECT_EQ(run.kind, VALUE_REAL);
    EXPECT_EQ(run.real, 7);
    EXPECT_TRUE(run.errors.empty()) << run;
}

// Results of small programs; each runs through both loops, which must agree.
struct ResultCase {
    const char* name;
    const char* code;
    bool gotResult;
    uint32_t kind;
    double real;
};

const ResultCase kResults[] = {
    {"exit at depth 0 with nothing on the stack", "exit.i", false, 0, 0},
    {"ret of a 16-bit constant gives undefined", "ret.e", true, VALUE_UNDEFINED, 0},
    {"ret of a double", "push.d 2.5\n ret.d", true, VALUE_REAL, 2.5},
    {"b jumps forward", "b over\n push.i 1\n ret.i\n over: push.i 2\n ret.i", true, VALUE_REAL, 2},
    {"bf on 0 branches", "push.b 0\n bf yes\n push.i 1\n ret.i\n yes: push.i 2\n ret.i", true, VALUE_REAL, 2},
    {"bt on 0 falls through and pops", "push.i 9\n push.b 0\n bt no\n ret.i\n no: push.i 1\n ret.i", true, VALUE_REAL, 9},
    {"bt on 1 branches", "push.b 1\n bt yes\n push.i 1\n ret.i\n yes: push.i 2\n ret.i", true, VALUE_REAL, 2},
    {"a branch to the very end ends the code", "push.i 4\n conv.i.v\n b end\n push.i 1\n ret.i\n end:", true, VALUE_REAL, 4},
    {"a built-in's result replaces its arguments", "push.i 3\n conv.i.v\n push.i 2\n conv.i.v\n push.i 1\n conv.i.v\n call.i probe 3\n ret.v",
     true, VALUE_REAL, 106},
    {"a call without arguments pushes its result", "call.i probe 0\n ret.v", true, VALUE_REAL, 100},
    {"entries under unaligned arguments survive the call",
     "push.i 9\n push.i 1\n conv.i.v\n call.i probe 1\n popz.v\n ret.i", true, VALUE_REAL, 9},
    {"a loop of locals counts to 2048",
     "pushi.e 0\n pop.v.i local.n\n top: pushloc.v n\n pushi.e 2048\n set.i.v lt\n bf done\n pushloc.v n\n "
     "pushi.e 1\n add.i.v\n pop.v.v local.n\n b top\n done: pushloc.v n\n ret.v",
     true, VALUE_REAL, 2048},
};

TEST_F(VMEngine, ProgramsLeaveTheirValues) {
    std::string code;
    for (size_t i = 0; i < std::size(kResults); ++i)
        code += "entry c" + std::to_string(i) + "\n" + kResults[i].code + "\nend\n";
    ASSERT_TRUE(Load(Package(code)));
    for (size_t i = 0; i < std::size(kResults); ++i) {
        const ResultCase& c = kResults[i];
        VMRun run = RunBoth(("c" + std::to_string(i)).c_str());
        EXPECT_EQ(run.gotResult, c.gotResult) << c.name << " " << run;
        if (c.gotResult) {
            EXPECT_EQ(run.kind, c.kind) << c.name;
            EXPECT_EQ(run.real, c.real) << c.name;
        }
        EXPECT_TRUE(run.errors.empty()) << c.name << " " << run;
    }
}

TEST_F(VMEngine, BuiltinCallsNameTheBuiltinAndRestoreIt) {
    ASSERT_TRUE(Load(Package("entry main\n push.i 2\n conv.i.v\n push.i 1\n conv.i.v\n call.i probe 2\n ret.v\nend\n")));
    g_CurrentBuiltinName = "before";
    VMRun run = Run("main");
    EXPECT_EQ(run.real, 103);
    EXPECT_EQ(s_seen, std::vector<std::string>{"probe/probe: 1 2"});
    EXPECT_STREQ(g_CurrentBuiltinName, "before");
    EXPECT_EQ(VM_CurrentBuiltin, nullptr);
    EXPECT_EQ(VM_CurrentFrame, nullptr);
}

// given(): records the self and other the call hands it.
struct Given {
    const void* self;
    const void* other;
};
Given s_given;
void RecordGiven(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) { s_given = {self, other}; }

// Built-in handlers reach instance fields through self and other: a call hands them only the
// instances among them, so code running for a script object (the global object of the global
// initialisation code) gives none, in both loops.
TEST_F(VMEngine, BuiltinsAreGivenSelfAndOtherOnlyAsInstances) {
    AddBuiltin("given", RecordGiven, 0);
    ASSERT_TRUE(Load(Package("entry main\n call.i given 0\n popz.v\n exit.i\nend\n")));
    ZVObjectBase* plain = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    ZVObjectBase* instance = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    instance->objectKind = kObjectKindInstance;  // an instance as far as the call can tell
    for (const bool predecoded : {true, false}) {
        s_given = {plain, plain};
        VM_UsePredecoded = predecoded;
        VM_Execute(Entry("main"), plain, instance, nullptr, nullptr, 0, nullptr, 0, nullptr);
        EXPECT_EQ(s_given.self, nullptr) << "predecoded " << predecoded;
        EXPECT_EQ(s_given.other, instance) << "predecoded " << predecoded;
    }
    VM_UsePredecoded = true;
    instance->objectKind = kObjectKindPlain;
    ZVObjectBase::Free(instance);
    ZVObjectBase::Free(plain);
}

void Answer7(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 7); }

// A call keeps its built-in's entry between runs: a replaced handler, and a table that grew (and
// so moved), must still be seen by the next run of the same code.
TEST_F(VMEngine, ACallSeesAReplacedHandlerAndAMovedTable) {
    ASSERT_TRUE(Load(Package("entry main\n call.i probe 0\n ret.v\nend\n")));
    EXPECT_EQ(Run("main").real, 100);
    Code_ReplaceFunction("probe", Answer7);
    EXPECT_EQ(Run("main").real, 7);
    Code_ReplaceFunction("probe", Probe);
    for (int32_t i = 0; i <= kFunctionTableGrowth; ++i) Code_AddFunction("filler", Answer7, 0);
    VMRun run = Run("main");
    EXPECT_EQ(run.real, 100);
    EXPECT_EQ(s_seen, (std::vector<std::string>{"probe/probe:", "probe/probe:"}));
    // No handler: the call leaves the result it started with.
    Code_ReplaceFunction("probe", nullptr);
    run = RunBoth("main");
    EXPECT_EQ(run.kind, VALUE_REAL);
    EXPECT_EQ(run.real, 0);
    EXPECT_TRUE(run.errors.empty()) << run;
}

// half(x): x / 2. Its number form computes the same for numbers that are not negative, and counts
// its runs; the handler leaves a line.
int s_formRuns = 0;
void Half(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    s_seen.push_back("half");
    if (argc >= 1) RValue_SetReal(result, ZVGetReal(args, 0) / 2);
}
bool HalfForm(const double* x, double& out) {
    ++s_formRuns;
    if (x[0] < 0) return false;
    out = x[0] / 2;
    return true;
}
constexpr BuiltinNumberRow kHalfForm[] = {{Half, HalfForm, 1}};

// A call runs a built-in's number form when every argument is a number and the count is the
// registered one; anything else, and a form that refuses, runs the handler.
TEST_F(VMEngine, NumberFormsRunOnlyForCallsOfNumbers) {
    AddBuiltin("half", Half, 1);
    Code_AddNumberForms(kHalfForm);
    struct Case {
        const char* name;
        const char* arguments;
        int32_t count;
        double result;
        bool handler;  // the handler ran (in the predecoded loop)
    };
    const Case cases[] = {
        {"a number", "push.d 5\n conv.d.v", 1, 2.5, false},
        {"a bool", "push.b 1\n conv.b.v", 1, 0.5, false},
        {"a string", "push.s \"8\"\n conv.s.v", 1, 4, true},
        {"a number the form refuses", "push.d -4\n conv.d.v", 1, -2, true},
        {"another count", "push.d 4\n conv.d.v\n push.d 6\n conv.d.v", 2, 3, true},
    };
    std::string code;
    for (size_t i = 0; i < std::size(cases); ++i)
        code += "entry c" + std::to_string(i) + "\n" + cases[i].arguments + "\n call.i half " +
                std::to_string(cases[i].count) + "\n ret.v\nend\n";
    ASSERT_TRUE(Load(Package(code)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string entry = "c" + std::to_string(i);
        const bool handler = HandlerRanInSecondRun(entry, [&c](const VMRun& fast) {
            EXPECT_EQ(fast.kind, VALUE_REAL) << c.name;
            EXPECT_EQ(fast.real, c.result) << c.name;
        });
        EXPECT_EQ(handler, c.handler) << c.name;
        EXPECT_EQ(RunBoth(entry.c_str()).real, c.result) << c.name;
    }
    // A replaced handler takes the form away with the old one.
    s_formRuns = 0;
    Code_ReplaceFunction("half", Answer7);
    EXPECT_EQ(Run("c0").real, 7);
    EXPECT_EQ(s_formRuns, 0);
}

// label(x): "#" and x's text. Its text form makes the same for numbers that are not negative, and
// counts its runs; the handler leaves a line.
int s_textFormRuns = 0;
void Label(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    s_seen.push_back("label");
    if (argc >= 1) RValue_SetString(result, ("#" + std::to_string(static_cast<int>(RValue_ToReal(&args[0])))).c_str());
}
RValueString* LabelForm(double x) {
    ++s_textFormRuns;
    if (x < 0) return nullptr;
    const std::string text = "#" + std::to_string(static_cast<int>(x));
    RValueString* record = RValueString_Alloc(static_cast<int64_t>(text.size()));
    std::memcpy(record->text, text.data(), text.size());
    return record;
}
constexpr BuiltinTextRow kLabelForm[] = {{Label, LabelForm}};

// A call of one argument runs a built-in's text form when the argument is a number value;
// anything else (a bool, whose text is not its number's), and a form that refuses, runs the
// handler.
TEST_F(VMEngine, TextFormsRunOnlyForCallsOfANumber) {
    AddBuiltin("label", Label, 1);
    Code_AddTextForms(kLabelForm);
    struct Case {
        const char* name;
        const char* argument;
        const char* result;
        bool handler;  // the handler ran (in the predecoded loop)
    };
    const Case cases[] = {
        {"a number", "push.d 5\n conv.d.v", "#5", false},
        {"a bool", "push.b 1\n conv.b.v", "#1", true},
        {"a string", "push.s \"8\"\n conv.s.v", "#8", true},
        {"a number the form refuses", "push.d -4\n conv.d.v", "#-4", true},
    };
    std::string code;
    for (size_t i = 0; i < std::size(cases); ++i)
        code += "entry c" + std::to_string(i) + "\n" + cases[i].argument + "\n call.i label 1\n ret.v\nend\n";
    ASSERT_TRUE(Load(Package(code)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string entry = "c" + std::to_string(i);
        const bool handler = HandlerRanInSecondRun(entry, [&c](const VMRun& fast) {
            EXPECT_EQ(fast.kind, VALUE_STRING) << c.name;
            EXPECT_EQ(fast.text, c.result) << c.name;
        });
        EXPECT_EQ(handler, c.handler) << c.name;
        EXPECT_EQ(RunBoth(entry.c_str()).text, c.result) << c.name;
    }
    // A replaced handler takes the form away with the old one.
    s_textFormRuns = 0;
    Code_ReplaceFunction("label", Answer7);
    EXPECT_EQ(Run("c0").real, 7);
    EXPECT_EQ(s_textFormRuns, 0);
}

// The queue is drained after every 4096th branch, in both loops at the same instruction, with the
// frame showing it: the loop's back jump when the count starts at 0, its exit test when it starts
// one further on (also just below a wrap of the count).
TEST_F(VMEngine, ALoopOf4096BranchesDrainsTheQueueOnce) {
    ASSERT_TRUE(Load(Package(R"(
    entry main
        pushi.e 0
        pop.v.i local.n
    top:                 ; offset 12
        pushloc.v n
        pushi.e 2048
        set.i.v lt
        bf done          ; offset 28, 2049 times
        pushloc.v n
        pushi.e 1
        add.i.v
        pop.v.v local.n
        b top            ; offset 56, 2048 times
    done:
        exit.i
    end
)")));
    static int pumps;
    static int32_t pumpedAt;
    const struct {
        uint32_t startCount;
        int32_t offset;
    } kCases[] = {{0, 56}, {1, 28}, {0xFFFFF001u, 28}};  // the last wraps past 2^32 as a uint32 count does
    for (const auto& c : kCases) {
        for (bool predecoded : {true, false}) {
            pumps = 0;
            pumpedAt = -1;
            VM_SetBranchCount(c.startCount);
            void (*saved)() = VM_MessagePump;
            VM_MessagePump = [] {
                ++pumps;
                pumpedAt = VM_CurrentFrame->currentOffset;
            };
            Run("main", {}, predecoded);
            VM_MessagePump = saved;
            EXPECT_EQ(VM_BranchCount(), 4097u + c.startCount);
            EXPECT_EQ(pumps, 1) << predecoded;
            EXPECT_EQ(pumpedAt, c.offset) << "count from " << c.startCount << (predecoded ? ", predecoded" : ", general");
        }
    }
}

// A loop that leaves a value on the stack each time round grows the stack block at its jumps (the
// loop's end, its step and its test are one record in the predecoded loop): both loops the same.
TEST_F(VMEngine, ALoopThatPilesValuesGrowsTheStackAtItsJumps) {
    ASSERT_TRUE(Load(Package(R"(
    entry pile
        push.i 20000
        pop.v.i local.left
    again:
        pushloc.v left
        pushi.e 0
        set.i.v gt
        bf piled
        push.d 1.5       ; left on the stack: 160,000 bytes in all
        pushloc.v left
        pushi.e 1
        sub.i.v
        pop.v.v local.left
        b again
    piled:
        push.d 0.25
        pushloc.v left
        add.v.d
        ret.v
    end
)")));
    VMRun run = RunBoth("pile");
    EXPECT_EQ(run.real, 0.25);
    EXPECT_TRUE(run.errors.empty()) << run;
}

// Scripts: add(a, b) through test_arg, and callers that pass, return and exit.
const char kScripts[] = R"(
    entry add
        pushi.e 1
        conv.i.v
        call.i test_arg 1
        pushi.e 0
        conv.i.v
        call.i test_arg 1
        add.v.v
        ret.v
    end
    entry quits
        push.i 5
        conv.i.v
        exit.i
    end
    entry runs_off
        push.i 5
        popz.i
    end
    entry sum          ; sum(n) = n + sum(n - 1), sum(0) = 0
        pushi.e 0
        conv.i.v
        call.i test_arg 1
        pushi.e 0
        set.i.v le
        bf deeper
        pushi.e 0
        conv.i.v
        ret.v
    deeper:
        pushi.e 0
        conv.i.v
        call.i test_arg 1
        pushi.e 1
        sub.i.v
        call.i sum 1
        pushi.e 0
        conv.i.v
        call.i test_arg 1
        add.v.v
        ret.v
    end
    entry forever
        call.i forever 0
        ret.v
    end
    entry call_add
        push.i 20
        conv.i.v
        push.i 10
        conv.i.v
        call.i add 2
        pushi.e 0
        conv.i.v
        call.i test_arg 1      ; the caller's own argument 0 after the call
        add.v.v
        call.i test_argc 0
        add.v.v
        ret.v
    end
    entry via_script_execute
        push.i 20
        conv.i.v
        push.i 2
        conv.i.v
        push.i 0
        conv.i.v
        call.i script_execute 3
        ret.v
    end
    entry call_quits
        call.i quits 0
        ret.v
    end
    entry call_runs_off
        call.i runs_off 0
        ret.v
    end
    entry call_sum
        push.i 3000
        conv.i.v
        call.i sum 1
        ret.v
    end
    entry call_forever
        call.i forever 0
        ret.v
    end
    entry call_unaligned       ; 9 (an int32 entry) stays under arguments that are moved to align them
        push.i 9
        push.i 20
        conv.i.v
        push.i 10
        conv.i.v
        call.i add 2
        pushi.e 0
        conv.i.v
        call.i test_arg 1      ; the caller's own argument 0 after the call
        add.v.v
        add.v.i
        ret.v
    end
    entry inner_where
        call.i where 0
        ret.v
    end
    entry middle_where
        push.i 1
        conv.i.v
        call.i inner_where 1
        ret.v
    end
    entry call_where
        call.i middle_where 0
        ret.v
    end
)";
const char kScriptTable[] = R"(
    script add
    script quits
    script runs_off
    script sum
    script forever
    script inner_where
    script middle_where
)";

TEST_F(VMEngine, ScriptCallsPassArgumentsAndReturn) {
    ASSERT_TRUE(Load(Package(kScripts, kScriptTable)));
    // 20 + 10 from add, the caller's argument 1000, and its argument count 1.
    EXPECT_EQ(RunBoth("call_add", {Real(1000)}).real, 1031);
    // script_execute(0 = add, 2, 20).
    EXPECT_EQ(RunBoth("via_script_execute").real, 22);
    for (const char* entry : {"call_quits", "call_runs_off"}) {
        VMRun run = RunBoth(entry);
        EXPECT_TRUE(run.gotResult) << entry;
        EXPECT_EQ(run.kind, VALUE_REAL) << entry;
        EXPECT_EQ(run.real, 0) << entry;
        EXPECT_TRUE(run.errors.empty()) << run;
    }
}

TEST_F(VMEngine, ArgumentsMovedToAlignThemLeaveTheEntriesUnderThem) {
    ASSERT_TRUE(Load(Package(kScripts, kScriptTable)));
    // 9 under the call, 20 + 10 from add, the caller's argument 1000.
    VMRun run = RunBoth("call_unaligned", {Real(1000)});
    EXPECT_EQ(run.real, 1039);
    EXPECT_TRUE(run.errors.empty()) << run;
}

TEST_F(VMEngine, TheCallStackWalkSeesEachCallerAtItsReturnOffset) {
    ASSERT_TRUE(Load(Package(kScripts, kScriptTable)));
    for (bool predecoded : {true, false}) {
        s_seen.clear();
        Run("call_where", {}, predecoded);
        // where's own call is at 0; middle_where calls from 12 (returns to 20), call_where from 0 (to 8).
        EXPECT_EQ(s_seen, std::vector<std::string>{"where: inner_where@0 middle_where@20 call_where@8"}) << predecoded;
    }
}

TEST_F(VMEngine, DeepRecursionGrowsTheStackAndKeepsArguments) {
    ASSERT_TRUE(Load(Package(kScripts, kScriptTable)));
    VMRun run = RunBoth("call_sum");
    EXPECT_EQ(run.real, 3000.0 * 3001 / 2);
    EXPECT_TRUE(run.errors.empty()) << run;
}

TEST_F(VMEngine, EndlessRecursionReportsAStackOverflowAndEnds) {
    ASSERT_TRUE(Load(Package(kScripts, kScriptTable)));
    VMRun run = Run("call_forever");
    EXPECT_FALSE(run.gotResult);
    ASSERT_EQ(run.errors.size(), 1u) << run;
    EXPECT_EQ(run.errors[0], "Stack overflow...");
    EXPECT_EQ(VM_CurrentFrame, nullptr);
}

// nest(): runs the code entry s_inner from inside a built-in and checks the engine state after it.
CCode* s_inner = nullptr;
std::string s_nestProblem;
void Nest(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    VMExecFrame* frame = VM_CurrentFrame;
    const int32_t count = VM_ArgCount;
    RValue* args = VM_Args;
    Code_Execute(nullptr, nullptr, s_inner, result);
    if (VM_CurrentFrame != frame || frame->inner != nullptr || VM_ArgCount != count || VM_Args != args)
        s_nestProblem = "engine state not restored";
}

TEST_F(VMEngine, NestedExecuteRestoresTheOuterState) {
    AddBuiltin("nest", Nest, 0);
    ASSERT_TRUE(Load(Package(R"(
    entry inner
        push.i 40
        conv.i.v
        ret.v
    end
    entry outer
        call.i nest 0
        pushi.e 0
        conv.i.v
        call.i test_arg 1
        add.v.v
        ret.v
    end
    entry endless
        call.i nest 0
        ret.v
    end
)")));
    s_inner = Entry("inner");
    s_nestProblem.clear();
    EXPECT_EQ(RunBoth("outer", {Real(2)}).real, 42);
    EXPECT_EQ(s_nestProblem, "");

    // Code entered from a built-in of itself, without end: the nesting bound stops it once.
    s_inner = Entry("endless");
    VMRun run = Run("endless");
    EXPECT_EQ(run.errors, std::vector<std::string>{"Stack overflow..."});
    EXPECT_EQ(VM_NestingDepth(), 0);
    EXPECT_EQ(VM_CurrentFrame, nullptr);
}

// Code that predecoding refuses: an interpreter error, and nothing runs. Every entry begins with a
// probe call (12 bytes) that must not run.
struct DamageCase {
    const char* name;
    const char* code;
    const char* why;
};
const DamageCase kDamage[] = {
    {"unknown opcode", "push.i 1\n .word 0x01000000", "unknown instruction at byte 20"},
    // Bytes outside the opcode table are refused, not run by the handler of their low five bits.
    {"opcode 0x16 (a branch's low bits)", ".word 0x16000001", "unknown instruction at byte 12"},
    {"opcode 0xFE (popz's low bits)", ".word 0xFE050000", "unknown instruction at byte 12"},
    {"operand past the end", ".word 0xC0020000", "instruction runs past the end of the code"},
    {"branch into an operand", "push.i 5\n b -1\n", "branch to no instruction at byte 20"},
    {"branch past the end", "b 2", "branch to no instruction"},
    {"branch before the start", "b -4", "branch to no instruction"},
    {"call of an unknown built-in", ".word 0xD9020000\n .word 99999", "call of an unknown built-in"},
    {"call.i without its index", ".word 0x99020000", "call without its function index"},
    {"string outside the table", ".word 0xC0060000\n .word 5000", "string constant outside the string table"},
    {"local without a slot", "pushloc.v 5", "local variable without a slot"},
    // pushglb of type 8, which has no operand bytes: its reference would lie past the code.
    {"variable reference past the end", ".word 0xC2080000", "variable instruction without its reference"},
};

TEST_F(VMEngine, DamagedCodeIsRefusedBeforeItRuns) {
    std::string code;
    for (size_t i = 0; i < std::size(kDamage); ++i)
        code += "entry d" + std::to_string(i) + "\n call.i probe 0\n popz.v\n" + kDamage[i].code + "\nend\n";
    code += "entry calls_damaged\n call.i d0 0\n ret.v\nend\n";
    ASSERT_TRUE(Load(Package(code, "script d0\n")));
    for (size_t i = 0; i < std::size(kDamage); ++i) {
        s_seen.clear();
        VMRun run = RunBoth(("d" + std::to_string(i)).c_str());
        EXPECT_FALSE(run.gotResult) << kDamage[i].name;
        EXPECT_TRUE(s_seen.empty()) << kDamage[i].name << ": nothing of the code runs";
        ASSERT_EQ(run.errors.size(), 1u) << kDamage[i].name << " " << run;
        EXPECT_NE(run.errors[0].find("Damaged code in d" + std::to_string(i) + ": "), std::string::npos) << run;
        EXPECT_NE(run.errors[0].find(kDamage[i].why), std::string::npos) << kDamage[i].name << " " << run;
    }
    // A damaged script called from sound code reports and gives 0.
    VMRun run = RunBoth("calls_damaged");
    EXPECT_EQ(run.real, 0);
    EXPECT_EQ(run.errors.size(), 1u) << run;
}

// An entry that shares another's words runs them from its label: the check follows the code from
// there, so a damaged body reached only that way is refused before anything of it runs.
TEST_F(VMEngine, SharedEntriesAreCheckedFromTheirStart) {
    ASSERT_TRUE(Load(Package(R"(
    entry lib
        pushi.e 1
        conv.i.v
        ret.v
    sound:
        call.i probe 0
        ret.v
    damaged:
        call.i probe 0
        popz.v
        popz.v
        exit.i
    end
    entry sound shares lib at sound
    entry damaged shares lib at damaged
)")));
    EXPECT_EQ(RunBoth("lib").real, 1);
    EXPECT_EQ(RunBoth("sound").real, 100);
    s_seen.clear();
    const VMRun run = RunBoth("damaged");
    EXPECT_TRUE(s_seen.empty()) << "nothing of the body runs";
    EXPECT_EQ(run.errors, std::vector<std::string>{"Damaged code in damaged: instruction pops more than the stack holds at byte 36"})
        << run;
}

TEST_F(VMEngine, IndexCheckReportsOutOfRangeIndices) {
    const struct {
        int32_t index;
        const char* error;
    } kChecks[] = {{-1, "Array index must be positive"}, {0, nullptr}, {31999, nullptr}, {32000, "Array index must be < 32000"}};
    std::string code;
    for (size_t i = 0; i < std::size(kChecks); ++i)
        code += "entry k" + std::to_string(i) + "\n push.i " + std::to_string(kChecks[i].index) +
                "\n break.e chkindex\n ret.i\nend\n";
    ASSERT_TRUE(Load(Package(code)));
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        VMRun run = RunBoth(("k" + std::to_string(i)).c_str());
        EXPECT_EQ(run.real, kChecks[i].index) << "the index stays on the stack";
        if (kChecks[i].error == nullptr) EXPECT_TRUE(run.errors.empty()) << run;
        else EXPECT_EQ(run.errors, std::vector<std::string>{kChecks[i].error});
    }
}

TEST_F(VMEngine, BreakpointTableKeepsFirstWordsAndLeavesTheLastSlot) {
    uint32_t words[kBreakpointSlots + 1];
    for (uint32_t i = 0; i <= kBreakpointSlots; ++i) words[i] = 0x1000 + i;
    auto at = [&](int i) { return reinterpret_cast<uint8_t*>(&words[i]); };
    VM_AddBreakpoint(at(0));
    words[0] = 0x2222;
    VM_AddBreakpoint(at(0));
    uint32_t saved = 0;
    ASSERT_TRUE(VM_BreakpointSavedWord(at(0), &saved));
    EXPECT_EQ(saved, 0x1000u) << "the second add of an address keeps the first word";
    for (int i = 1; i <= kBreakpointSlots; ++i) VM_AddBreakpoint(at(i));
    EXPECT_TRUE(VM_BreakpointSavedWord(at(kBreakpointAddable - 1), &saved));
    EXPECT_FALSE(VM_BreakpointSavedWord(at(kBreakpointAddable), &saved)) << "slot 256 is never filled by add";
    VM_RemoveBreakpoint(at(3));
    EXPECT_FALSE(VM_BreakpointSavedWord(at(3), &saved));
    VM_InsertBreakpointWords();
    EXPECT_EQ(words[1], kBreakpointWord);
    EXPECT_EQ(words[3], 0x1003u);
    VM_RestoreBreakpointWords();
    EXPECT_EQ(words[0], 0x1000u);
    EXPECT_EQ(words[1], 0x1001u);
    VM_ClearBreakpoints();
}

TEST_F(VMEngine, BreakpointPausesThenRunsTheReplacedInstruction) {
    ASSERT_TRUE(Load(Package("entry main\n push.i 5\n push.i 7\n ret.i\nend\n")));
    CCode* code = Entry("main");
    EXPECT_EQ(Run("main", {}, true).real, 7);  // predecoded before the breakpoint, as a game that already ran
    auto* second = const_cast<uint8_t*>(code->code->words) + 8;  // push.i 7: a word and an operand
    VM_AddBreakpoint(second);
    VM_InsertBreakpointWords();
    static int pauses;
    pauses = 0;
    // The debugger's paused loop serves its requests between taking the break words out and
    // putting them back, as its service does every time.
    VM_PausedLoop = [] {
        ++pauses;
        VM_RestoreBreakpointWords();
        VM_InsertBreakpointWords();
    };
    VMRun general = Run("main", {}, false);
    EXPECT_EQ(general.real, 7);
    EXPECT_EQ(pauses, 1);
    uint32_t word;
    std::memcpy(&word, second, 4);
    EXPECT_EQ(word, kBreakpointWord) << "the break word is back after the pause";

    // A stop request breaks at the next instruction of the general loop, once.
    VM_RestoreBreakpointWords();
    VM_ClearBreakpoints();
    VM_Step.stopRequest = true;
    EXPECT_EQ(Run("main", {}, false).real, 7);
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(VM_Step.stopRequest);

    // The instruction a pause stands on may be an index check: it still checks after the pause.
    ASSERT_TRUE(Load(Package("entry check\n push.i 32000\n break.e chkindex\n ret.i\nend\n")));
    VM_Step.stopRequest = false;
    auto* check = const_cast<uint8_t*>(Entry("check")->code->words) + 8;
    VM_AddBreakpoint(check);
    VM_InsertBreakpointWords();
    const VMRun checked = Run("check", {}, false);
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(checked.errors, std::vector<std::string>{"Array index must be < 32000"}) << checked;
    VM_RestoreBreakpointWords();
    VM_ClearBreakpoints();
    VM_PausedLoop = nullptr;
}

// The break instruction's whole 16-bit field selects what it does: 0 pauses, -1 checks the index
// on top, and every other value does nothing (no pause, no check, the stack as it was).
TEST_F(VMEngine, BreakSubOperationsOtherThanPauseAndCheckDoNothing) {
    const struct {
        const char* field;
        int pauses;
        const char* error;
    } kBreaks[] = {
        {"0", 1, nullptr},   {"-1", 0, "Array index must be < 32000"},
        {"1", 0, nullptr},   {"15", 0, nullptr},
        {"255", 0, nullptr}, {"256", 0, nullptr},
        {"-2", 0, nullptr},  {"-256", 0, nullptr},
        {"-257", 0, nullptr}, {"32767", 0, nullptr},
        {"-32768", 0, nullptr},
    };
    std::string code;
    for (size_t i = 0; i < std::size(kBreaks); ++i)
        code += "entry b" + std::to_string(i) + "\n push.i 32000\n break.e " + kBreaks[i].field + "\n ret.i\nend\n";
    ASSERT_TRUE(Load(Package(code)));
    static int pauses;
    VM_PausedLoop = [] { ++pauses; };
    for (const bool predecoded : {false, true}) {
        for (size_t i = 0; i < std::size(kBreaks); ++i) {
            pauses = 0;
            const VMRun run = Run(("b" + std::to_string(i)).c_str(), {}, predecoded);
            const std::string what = "break.e " + std::string(kBreaks[i].field) + (predecoded ? " predecoded" : "");
            EXPECT_EQ(run.real, 32000) << what << " " << run;
            EXPECT_EQ(pauses, kBreaks[i].pauses) << what;
            if (kBreaks[i].error == nullptr) EXPECT_TRUE(run.errors.empty()) << what << " " << run;
            else EXPECT_EQ(run.errors, std::vector<std::string>{kBreaks[i].error}) << what;
        }
    }
    VM_PausedLoop = nullptr;
}

}  // namespace
