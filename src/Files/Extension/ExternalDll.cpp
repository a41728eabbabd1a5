#include "Files/Extension/ExternalDll.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "Files/Context/CommandLine.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/IO/Posix/PosixLibrary.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

std::vector<std::unique_ptr<CDllFunction>> s_functions;

constexpr char kRegisterCallbacks[] = "RegisterCallbacks";
constexpr char kWindowsSuffix[] = ".dll";
constexpr int32_t kTextArgumentBytes = 4;
constexpr int32_t kRealArgumentBytes = 8;

// --- The callbacks libraries get -------------------------------------------------------------
// Plain C signatures: a library may call them from any thread. The adders answer int, not bool,
// so that a library reading the whole return register sees 0 or 1.

void Library_PostEvent(int32_t map, int32_t eventNumber) {
    // Held across the check and the post: the map cannot go in between.
    CDsScopedLock lock;
    if (DsMap_Get(map) == nullptr) return;
    Async_PostEvent(map, eventNumber);
}
int32_t Library_AddReal(int32_t map, const char* key, double value) { return DsMap_AddReal(map, key, value) ? 1 : 0; }
int32_t Library_AddString(int32_t map, const char* key, const char* value) {
    return DsMap_AddString(map, key, value) ? 1 : 0;
}

using RegisterCallbacksFunction = void (*)(void (*postEvent)(int32_t, int32_t), int32_t (*createFromPairs)(int32_t, ...),
                                           int32_t (*addReal)(int32_t, const char*, double),
                                           int32_t (*addString)(int32_t, const char*, const char*));

void HandOverCallbacks(void* entry) {
    // The pairs entry takes C varargs (key, real, text per pair): its argument kinds cannot be
    // checked, and existing libraries call it as it is.
    reinterpret_cast<RegisterCallbacksFunction>(entry)(Library_PostEvent, DsMap_CreateFromPairs, Library_AddReal,
                                                       Library_AddString);
}

// --- Where a library comes from --------------------------------------------------------------

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool HasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

// "x.dll" is looked for as "x.so", then "libx.so"; any other name as it is.
std::vector<std::string> CandidateNames(const std::string& name) {
    const size_t suffix = sizeof kWindowsSuffix - 1;
    if (name.size() <= suffix || strcasecmp(name.c_str() + name.size() - suffix, kWindowsSuffix) != 0) return {name};
    const std::string stem = name.substr(0, name.size() - suffix);
    const size_t slash = stem.find_last_of("/\\");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return {stem + ".so", stem.substr(0, base) + "lib" + stem.substr(base) + ".so"};
}

std::string Normalised(const char* folder) { return folder[0] != '\0' ? Posix_NormalisePath(folder, "/") : std::string(); }

// The path of name inside the game folder, or empty. The resolver also answers for files the
// player picked in a dialog; a library is taken only from the folder itself, and never from a
// save area that happens to lie inside it.
std::string InGameFolder(const std::string& name) {
    if (!LoadSave_BundleFileExists(name.c_str())) return {};
    const std::string path = LoadSave_ResolveBundlePath(name.c_str());
    const std::string game = Normalised(Win32_GetGameDirectory());
    const std::string save = Normalised(Win32_GetSavePrePend());
    const std::string full = Posix_NormalisePath(path, "/");
    std::string rest;
    if (game.empty() || !Posix_PathBelow(full, game, &rest)) return {};
    if (!save.empty() && Posix_PathBelow(full, save, &rest)) return {};
    return path;
}

struct Location {
    std::string path;       // empty: refused
    bool searched = false;  // a bare name for the system's search
    int32_t refusal = 0;    // the error code of a refused name
};

Location Resolve(const char* dll) {
    if (dll == nullptr || dll[0] == '\0') return {{}, false, ENOENT};
    const std::string name = dll;
    if (HasParentComponent(name)) return {{}, false, EINVAL};
    for (const std::string& candidate : CandidateNames(name)) {
        std::string path = InGameFolder(candidate);
        if (!path.empty()) return {path, false, 0};
    }
    if (!HasSeparator(name)) return {name, true, 0};
    return {{}, false, ENOENT};
}

PosixLibrary* Load(const Location& where, int32_t* errorCode) {
    *errorCode = where.refusal;
    if (where.path.empty()) return nullptr;
    if (!where.searched) return Posix_OpenLibrary(where.path.c_str(), errorCode);
    for (const std::string& candidate : CandidateNames(where.path))
        if (PosixLibrary* library = Posix_OpenSystemLibrary(candidate.c_str(), errorCode)) return library;
    return nullptr;
}

// The module of the last definition of that path (null when none, or when it was freed).
PosixLibrary* LoadedModule(const std::string& path) {
    PosixLibrary* module = nullptr;
    for (const auto& function : s_functions)
        if (function->path == path) module = function->module;
    return module;
}

bool AnyText(int32_t argc, const int32_t* stringFlags) {
    if (stringFlags == nullptr) return false;
    for (int32_t i = 0; i < argc && i < kDllStringFlagSlots; ++i)
        if (stringFlags[i] != 0) return true;
    return false;
}

}  // namespace

int32_t DLL_ArgBytes(int32_t argc, const int32_t* stringFlags) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < argc && i < kDllStringFlagSlots; ++i)
        bytes += stringFlags != nullptr && stringFlags[i] != 0 ? kTextArgumentBytes : kRealArgumentBytes;
    return bytes;
}

std::string DLL_DecoratedName(const char* name, int32_t argc, const int32_t* stringFlags) {
    char decorated[1024];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", name != nullptr ? name : "",
                  static_cast<int>(DLL_ArgBytes(argc, stringFlags)));
    return decorated;
}

int32_t DLL_Define(const char* dll, const char* name, int32_t callType, int32_t argc, const int32_t* stringFlags,
                   bool returnsString) {
    const char* shown = name != nullptr ? name : "";
    if (argc > kDllMaxArguments) {
        RunnerConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", shown,
                              static_cast<int>(argc));
        return -1;
    }
    if (argc > kDllMixedMaxArguments && AnyText(argc, stringFlags)) {
        RunnerConsole->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                              shown);
        return -1;
    }

    const Location where = Resolve(dll);
    PosixLibrary* module = where.path.empty() ? nullptr : LoadedModule(where.path);
    const bool loadedHere = module == nullptr;
    if (loadedHere) {
        int32_t errorCode = 0;
        module = Load(where, &errorCode);
        if (module == nullptr) {
            OutputConsole->Output("LoadLibraryA failed with error code %d\n", static_cast<int>(errorCode));
            return -1;
        }
    }

    int32_t decorated = 0;
    void* entry = name != nullptr ? Posix_FindSymbol(module, name, nullptr) : nullptr;
    if (entry == nullptr && name != nullptr) {
        entry = Posix_FindSymbol(module, DLL_DecoratedName(name, argc, stringFlags).c_str(), nullptr);
        decorated = 1;
    }
    if (entry == nullptr) {
        // No definition holds a library loaded only for this one.
        if (loadedHere) Posix_CloseLibrary(module);
        return -1;
    }

    auto function = std::make_unique<CDllFunction>();
    function->path = where.path;
    function->module = module;
    function->name = name;
    function->entry = entry;
    function->decorated = decorated;
    function->argc = argc;
    for (int32_t i = 0; i < argc && stringFlags != nullptr; ++i) function->stringFlags[i] = stringFlags[i];
    function->returnsString = returnsString ? 1 : 0;
    function->callType = callType;
    s_functions.push_back(std::move(function));

    if (std::strstr(name, kRegisterCallbacks) != nullptr) HandOverCallbacks(entry);
    return static_cast<int32_t>(s_functions.size()) - 1;
}

void External_Call(int32_t index, int32_t argc, const RValue* args, RValue* result) {
    RValue_SetReal(result, 0.0);
    const CDllFunction* function = DLL_Get(index);
    if (function == nullptr || argc != function->argc || function->module == nullptr) return;

    // Every argument in both forms; the definition picks the one that is passed. Texts are the
    // values' own, valid for the call only.
    double reals[kDllStringFlagSlots] = {};
    const char* texts[kDllStringFlagSlots] = {};
    uint32_t textMask = 0;
    for (int32_t i = 0; i < argc; ++i) {
        switch (args[i].Kind()) {
            case VALUE_REAL:
            case VALUE_STRING:
            case VALUE_OBJECT:
            case VALUE_INT32:
            case VALUE_INT64:
            case VALUE_BOOL: reals[i] = ZVGetReal(args, i); break;
            default: break;
        }
        if (args[i].Kind() == VALUE_PTR) texts[i] = static_cast<const char*>(args[i].ptr);
        else if (args[i].Kind() == VALUE_STRING) texts[i] = RValue_GetStringText(&args[i]);
        if (function->stringFlags[i] != 0) textMask |= 1u << i;
    }
    if (g_CommandLine.noDllCalls) return;

    const bool returnsText = function->returnsString != 0;
    DllCallResult answer;
    const bool called = argc <= kDllMixedMaxArguments
                            ? DLL_CallMixed(function->entry, argc, textMask, returnsText, reals, texts, &answer)
                            : DLL_CallReals(function->entry, argc, returnsText, reals, &answer);
    if (!called) return;
    // A returned text belongs to the library: copied at once, never freed.
    if (returnsText)
        RValue_SetString(result, answer.text);
    else
        RValue_SetReal(result, answer.real);
}

void DLL_Free(const char* path) {
    if (path == nullptr) return;
    // A game frees a library by the path it knows, "x.dll" in its folder; the library was
    // loaded from the name that one was looked for as.
    std::vector<std::string> names = CandidateNames(path);
    names.emplace_back(path);
    const auto named = [&names](const std::string& loaded) {
        for (const std::string& name : names)
            if (name == loaded) return true;
        return false;
    };
    std::vector<PosixLibrary*> closed;
    for (const auto& function : s_functions) {
        if (!named(function->path) || function->module == nullptr) continue;
        bool already = false;
        for (PosixLibrary* module : closed) already = already || module == function->module;
        if (!already) {
            Posix_CloseLibrary(function->module);
            closed.push_back(function->module);
        }
        function->module = nullptr;
    }
}

void DLL_FreeAll() {
    for (const auto& function : s_functions)
        if (function->module != nullptr) DLL_Free(function->path.c_str());
}

int32_t DLL_Count() { return static_cast<int32_t>(s_functions.size()); }

const CDllFunction* DLL_Get(int32_t index) {
    return index >= 0 && index < DLL_Count() ? s_functions[static_cast<size_t>(index)].get() : nullptr;
}

void DLL_ForgetAll() { s_functions.clear(); }
