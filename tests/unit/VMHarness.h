// Runs bytecode in process: a package from the writer's text is loaded through the real chunk walks
// and script preparation, then one named code entry runs through VM_Execute. A run hands back the
// value the code left, the lines printed on OutputConsole and the error reports, which are caught
// instead of ending the process.
//
//   class MyTest : public VMHarness {};
//   TEST_F(MyTest, Adds) {
//       AddBuiltin("probe", Probe, -1);  // optional, before Load: wins over a runner built-in
//       ASSERT_TRUE(Load(kPackageText));
//       VMRun run = Run("main");          // predecoded loop
//       VMRun both = RunBoth("main");     // also runs the general loop and expects the same
//       EXPECT_EQ(run.real, 3);
//   }
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/DebugSymbols.h"
#include "Files/Code/VM.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Startup.h"
#include "Files/Script/Script.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"
#include "ScratchRun.h"
#include "packwriter/PackageText.h"

// What one run left behind.
struct VMRun {
    bool ran = false;        // the entry was found and VM_Execute was called
    bool gotResult = false;  // the code left a value (the caller's result was overwritten)
    uint32_t kind = VALUE_UNSET;
    double real = 0;         // numbers and bools
    int64_t integer = 0;     // int32 and int64 kinds
    std::string text;        // strings
    std::vector<std::string> lines;   // OutputConsole lines, without their line ends
    std::vector<std::string> errors;  // caught error reports, in order

    bool Reported(const std::string& part) const {
        for (const std::string& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }
    bool operator==(const VMRun& o) const {
        return ran == o.ran && gotResult == o.gotResult && kind == o.kind &&
               (real == o.real || (real != real && o.real != o.real)) && integer == o.integer &&
               text == o.text && lines == o.lines && errors == o.errors;
    }
};

inline std::ostream& operator<<(std::ostream& out, const VMRun& r) {
    out << "{ran " << r.ran << " result " << r.gotResult << " kind " << r.kind << " real " << r.real << " int "
        << r.integer << " text \"" << r.text << "\" lines [";
    for (const std::string& l : r.lines) out << "\"" << l << "\" ";
    out << "] errors [";
    for (const std::string& e : r.errors) out << "\"" << e << "\" ";
    return out << "]}";
}

class VMHarness : public ::testing::Test {
public:
    void SetUp() override {
        s_errors.clear();
        m_savedCatcher = Error_SetCatcher(CatchReport);
        g_GameHeader = GameHeader{};
        g_Package = LoadedPackage{};
        g_PackageLists = PackageLists{};
        Code_Function_Free();
        Variable_BuiltIn_Init();
        VM_ClearBreakpoints();
        VM_UsePredecoded = true;
        g_ErrorFlag = false;
        g_FatalErrorShown = false;
    }

    void TearDown() override {
        m_entries.clear();
        if (m_loaded) Runner_Shutdown();  // frees the tables, the package and the built-ins
        else {
            Code_Function_Free();
            Variable_BuiltIn_Clear();
        }
        DebugSymbols_Clear();
        g_Package = LoadedPackage{};
        g_PackageLists = PackageLists{};
        g_GameHeader = GameHeader{};
        VM_UsePredecoded = true;
        g_ErrorFlag = false;
        g_FatalErrorShown = false;
        Error_SetCatcher(m_savedCatcher);
    }

    // A built-in registered before the runner's own: the name resolves to it.
    void AddBuiltin(const char* name, TRoutine handler, int32_t argc = -1) { Code_AddFunction(name, handler, argc); }

    // Builds the package (and its debug-symbol file when the text has a DEBUG block), walks its
    // chunks and prepares the scripts (the global initialisation list runs here).
    bool Load(const std::string& text) {
        PackOutput out;
        PackError error;
        if (!Pack_Build(text, &out, &error)) {
            ADD_FAILURE() << "package text: " << error.ToString();
            return false;
        }
        if (out.hasDebug) {
            m_debug = out.debug;
            DebugSymbols_PrePass(m_debug.data(), static_cast<uint32_t>(m_debug.size()));
        }
        const auto size = static_cast<uint32_t>(out.package.size());
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size ? size : 1, __FILE__, __LINE__, false));
        std::memcpy(block, out.package.data(), size);
        g_Package.data = block;
        g_Package.size = size;
        m_loaded = true;
        if (!Chunk_PrePass(block, size)) return false;
        if (!Chunk_Process(block, size)) return false;
        return Script_Prepare();
    }

    // Runs the code entry of that name with the loop chosen by predecoded; args are the caller's
    // (VM_Execute takes no references of them).
    VMRun Run(const char* entryName, std::vector<RValue> args = {}, bool predecoded = true) {
        VMRun run;
        CCode* code = Entry(entryName);
        if (code == nullptr) {
            ADD_FAILURE() << "no code entry " << entryName;
            return run;
        }
        std::ofstream(m_scratch.Dir() / "out.txt", std::ios::trunc).close();
        s_errors.clear();
        g_ErrorFlag = false;
        g_FatalErrorShown = false;
        VM_UsePredecoded = predecoded;
        RValue result;
        result.v64 = kNoResult;
        result.flags = 0;
        result.kind = VALUE_UNSET;
        run.ran = true;
        VM_Execute(code, nullptr, nullptr, &result, nullptr, static_cast<int32_t>(args.size()),
                   args.empty() ? nullptr : args.data(), 0, nullptr);
        VM_UsePredecoded = true;
        run.gotResult = !(result.Kind() == VALUE_UNSET && result.v64 == kNoResult);
        if (run.gotResult) Describe(result, run);
        RValue_Release(&result);
        run.lines = OutputLines();
        run.errors = s_errors;
        return run;
    }

    // Runs the entry through the predecoded loop and through the general one; the two must agree.
    VMRun RunBoth(const char* entryName, std::vector<RValue> args = {}) {
        VMRun fast = Run(entryName, args, true);
        VMRun general = Run(entryName, args, false);
        EXPECT_EQ(fast, general) << "predecoded and general loops differ on " << entryName;
        return fast;
    }

    // The code entry of that name (built once per test), or null.
    CCode* Entry(const char* name) {
        auto found = m_entries.find(name);
        if (found != m_entries.end()) return found->second.get();
        for (uint32_t i = 0; i < g_PackageLists.codeCount; ++i) {
            auto entry = std::make_unique<CCode>(static_cast<int32_t>(i));
            if (entry->name != nullptr && std::strcmp(entry->name, name) == 0) {
                CCode* raw = entry.get();
                m_entries.emplace(name, std::move(entry));
                return raw;
            }
        }
        return nullptr;
    }

    std::vector<std::string> OutputLines() const {
        std::ifstream in(m_scratch.Dir() / "out.txt", std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    static RValue Real(double d) {
        RValue v;
        v.real = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
        return v;
    }

    static void CatchReport(const char* text, bool) { s_errors.emplace_back(text); }
    static inline std::vector<std::string> s_errors;

private:
    static constexpr int64_t kNoResult = 0x5E5E5E5E;

    static void Describe(const RValue& v, VMRun& run) {
        run.kind = v.Kind();
        switch (run.kind) {
            case VALUE_REAL:
            case VALUE_BOOL: run.real = v.real; break;
            case VALUE_INT32: run.integer = v.v32; break;
            case VALUE_INT64: run.integer = v.v64; break;
            case VALUE_STRING: {
                const char* t = RValue_GetStringText(&v);
                run.text = t != nullptr ? t : "";
                break;
            }
            default: break;
        }
    }

    ScratchRun m_scratch{"vm"};
    ErrorCatcher m_savedCatcher = nullptr;
    std::vector<uint8_t> m_debug;
    std::map<std::string, std::unique_ptr<CCode>> m_entries;
    bool m_loaded = false;
};
