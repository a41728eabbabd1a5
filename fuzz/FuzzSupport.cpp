#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "Files/Code/Code_Error.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/Startup.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"

namespace {

DummyConsole s_quiet;

// Errors a reader reports become nothing: the target goes on to its next input.
void IgnoreError(const char*, bool) {}
int IgnoreMessage(const char*) { return 1; }

}  // namespace

void Fuzz_Start(bool registerBuiltins) {
    static bool started = false;
    if (started) return;
    started = true;
    // Its own save and temp area, removed at exit, never the user's: in memory where the machine
    // has /dev/shm (file targets write their input once per run, and opening a file for writing
    // on a disk-backed /tmp costs milliseconds), else under TMPDIR.
    const char* parent = std::getenv("TMPDIR");
    static std::string folder =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : parent != nullptr && parent[0] != '\0' ? parent : "/tmp") +
        "/corvane-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    const std::string data = std::string(folder) + "/data";
    const std::string temp = std::string(folder) + "/tmp";
    mkdir(data.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The translator process is never run: shader loading stops after the blob checks.
    setenv("CORVANE_SHADER_TRANSLATOR", "/nonexistent/corvane-shaders", 1);

    Runner_InstallHooks();
    DebugConsole = &s_quiet;
    RunnerConsole = &s_quiet;
    OutputConsole = &s_quiet;
    Common_SetMessageBox(IgnoreMessage);
    Error_SetCatcher(IgnoreError);
    g_CommandLine.headless = true;
    LoadSave_SetGameName("fuzz", false);
    Win32_GetSavePrePend();
    if (registerBuiltins) Runner_RegisterBuiltins();
}

const char* Fuzz_PutSaveFile(const char* name, const uint8_t* data, size_t size) {
    if (!LoadSave_WriteSaveFile(name, data, size)) {
        std::fprintf(stderr, "fuzz: cannot write the save file %s\n", name);
        std::abort();
    }
    return name;
}

void Fuzz_Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: broken: %s\n", what);
    std::abort();
}

std::string Fuzz_Text(const uint8_t* data, size_t size) {
    const void* zero = std::memchr(data, 0, size);
    return std::string(reinterpret_cast<const char*>(data),
                       zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size);
}

RValue Fuzz_Call(const char* name, std::initializer_list<RValue> args) {
    // Looked up once per name: the table's search compares names one by one, and every compare
    // goes through the fuzzer's hooks. Targets pass literals and never free the table.
    static std::unordered_map<const char*, BuiltinFunction*> s_entries;
    BuiltinFunction*& entry = s_entries[name];
    int32_t index = -1;
    if (entry == nullptr && Code_FindFunction(name, index)) entry = Code_GetFunction(index);
    if (entry == nullptr) {
        std::fprintf(stderr, "fuzz: %s is not registered\n", name);
        std::abort();
    }
    std::vector<RValue> copies(args);
    RValue result = RValue_MakeReal(0.0);
    const char* const savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry->name;
    entry->handler(&result, nullptr, nullptr, static_cast<int32_t>(copies.size()), copies.data());
    g_CurrentBuiltinName = savedName;
    return result;
}

void Fuzz_CallAndRelease(const char* name, std::initializer_list<RValue> args) {
    RValue result = Fuzz_Call(name, args);
    RValue_Release(&result);
}

double Fuzz_TakeReal(RValue result) {
    const double real = (result.kind & kKindMask) == VALUE_REAL ? result.real : 0.0;
    RValue_Release(&result);
    return real;
}

void Fuzz_HoldPackage(const uint8_t* data, size_t size) {
    const uint32_t bytes = static_cast<uint32_t>(size);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes ? bytes : 1, __FILE__, __LINE__, false));
    if (bytes) std::memcpy(block, data, bytes);
    g_Package.data = block;
    g_Package.size = bytes;
}

void Fuzz_DefineWorld() {
    Code_Variable_Free();
    Code_Variable_SetCounts(4, 4, 0);
    Code_Variable_Register("hp", kVariableKindSelf, 0);
    Code_Variable_Register("ammo", kVariableKindSelf, 1);
    Code_Variable_Register("score", kVariableKindGlobal, 0);
    Code_Variable_Register("title", kVariableKindGlobal, 1);
    Object_InitTable();
    for (int32_t index : {0, 1}) {
        ObjectDefinition d;
        d.name = index == 0 ? "obj_a" : "obj_b";
        d.parentIndex = -1;
        d.flags = kObjectFlagVisible;
        Object_Define(index, d);
    }
    GlobalObject_Create(Code_Variable_GlobalSlotCount());
}
