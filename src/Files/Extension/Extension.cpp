#include "Files/Extension/Extension.h"

#include <cstdio>
#include <unordered_map>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Extension/ExternalDll.h"
#include "Files/Support/Common.h"
#include "Files/Runner/Package.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Instance.h"

namespace {

std::vector<std::unique_ptr<CExtensionPackage>> s_packages;

// Packages of this exact name are the maker's own and never run in a game.
constexpr char kReservedPackage[] = "ZarvoGames";
// Bound by the maker's tools to call type 12; any other value is stored and means nothing more.
constexpr int32_t kCallTypeDefault = 12;
constexpr uint32_t kWord = 4;
constexpr uint32_t kPackageRecordBytes = 16;
constexpr uint32_t kFileRecordBytes = 20;
constexpr uint32_t kFunctionRecordBytes = 24;

// How an id is answered.
enum CallKind : int32_t {
    kCallLibrary = 0,      // through its external library function (none: the real 0)
    kCallPlaceholder = 2,  // nothing runs; the caller's result stays
};
struct Binding {
    int32_t kind = kCallLibrary;
    int32_t dllIndex = -1;
};
// Ids 0 .. s_largestId answer; an id without an entry holds the defaults. A map, not an array of
// largest id + 1 entries: a package's id is any 32-bit number.
std::unordered_map<int32_t, Binding> s_bindings;
int32_t s_largestId = 0;

bool Damaged(const char* why) {
    Extension_Clear();
    return Chunk_Damaged("EXTN", "%s", why);
}

// Reads records at absolute offsets of the package, every read checked against its extent.
struct RecordReader {
    const uint8_t* base;
    uint32_t size;
    ChunkReader words;

    RecordReader(const uint8_t* b, uint32_t n) : base(b), size(n), words(b, n) {}
    bool Text(uint32_t offset, std::string& out) { return Package_ReadString(base, size, offset, out); }
    // The record and the count words after it lie in the package.
    bool Fits(uint32_t record, uint32_t fixed, int64_t count) {
        return words.Has(record, fixed) && (count <= 0 || words.Has(uint64_t(record) + fixed, uint64_t(count) * kWord));
    }
};

bool ReadFunction(RecordReader& r, uint32_t at, CExtensionFunction& f) {
    if (!r.Fits(at, kFunctionRecordBytes, 0)) return false;
    const int32_t count = r.words.S32(uint64_t(at) + 20);
    if (!r.Fits(at, kFunctionRecordBytes, count)) return false;
    if (!r.Text(r.words.U32(at), f.name) || !r.Text(r.words.U32(uint64_t(at) + 16), f.externalName)) return false;
    f.id = r.words.S32(uint64_t(at) + 4);
    f.callType = r.words.S32(uint64_t(at) + 8);
    f.returnType = r.words.S32(uint64_t(at) + 12);
    f.argCount = count;
    // Types past the 16th are read past and dropped; the count stays as given.
    for (int32_t i = 0; i < count && i < kExtensionArgumentSlots; ++i)
        f.argTypes[i] = r.words.S32(uint64_t(at) + kFunctionRecordBytes + uint64_t(i) * kWord);
    return true;
}

bool ReadFile(RecordReader& r, uint32_t at, CExtensionFile& file) {
    if (!r.Fits(at, kFileRecordBytes, 0)) return false;
    const uint32_t count = r.words.U32(uint64_t(at) + 16);
    if (!r.Fits(at, kFileRecordBytes, count)) return false;
    if (!r.Text(r.words.U32(at), file.fileName) || !r.Text(r.words.U32(uint64_t(at) + 4), file.finalFunction) ||
        !r.Text(r.words.U32(uint64_t(at) + 8), file.initFunction))
        return false;
    file.kind = r.words.S32(uint64_t(at) + 12);
    file.functions.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = r.words.U32(uint64_t(at) + kFileRecordBytes + uint64_t(i) * kWord);
        file.functions[i] = std::make_unique<CExtensionFunction>();
        if (record == 0 || !ReadFunction(r, record, *file.functions[i])) return false;
    }
    return true;
}

bool ReadPackage(RecordReader& r, uint32_t at, CExtensionPackage& package) {
    if (!r.Fits(at, kPackageRecordBytes, 0)) return false;
    const uint32_t count = r.words.U32(uint64_t(at) + 12);
    if (!r.Fits(at, kPackageRecordBytes, count)) return false;
    if (!r.Text(r.words.U32(at), package.name) || !r.Text(r.words.U32(uint64_t(at) + 4), package.secondText) ||
        !r.Text(r.words.U32(uint64_t(at) + 8), package.thirdText))
        return false;
    package.files.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = r.words.U32(uint64_t(at) + kPackageRecordBytes + uint64_t(i) * kWord);
        package.files[i] = std::make_unique<CExtensionFile>();
        if (record != 0 && !ReadFile(r, record, *package.files[i])) return false;
    }
    return true;
}

// The first function of the package (files in order) that visit accepts; null when none.
template <typename Visit>
const CExtensionFunction* FindInPackage(const CExtensionPackage& package, Visit visit) {
    for (const auto& file : package.files)
        for (const auto& function : file->functions)
            if (visit(*function)) return function.get();
    return nullptr;
}

void BindFunction(CExtensionPackage& package, const CExtensionFile& file, CExtensionFunction& function) {
    function.package = &package;
    // A negative id would index below the bindings: such a function is never bound.
    if (function.id < 0) return;
    if (file.kind == kExtensionFileLibrary) {
        int32_t flags[kDllStringFlagSlots] = {};
        for (int32_t i = 0; i < kExtensionArgumentSlots; ++i) flags[i] = function.argTypes[i] == kExtensionTypeString;
        const int32_t index =
            DLL_Define(file.fileName.c_str(), function.externalName.c_str(), function.callType != kCallTypeDefault,
                       function.argCount, flags, function.returnType == kExtensionTypeString);
        s_bindings[function.id] = Binding{kCallLibrary, index};
    } else if (file.kind == kExtensionFilePlaceholder) {
        function.implementation.clear();
        s_bindings[function.id] = Binding{kCallPlaceholder, -1};
    }
}

// The walk shared by the initialization and finalization runs.
bool RunFileFunctions(std::string CExtensionFile::*which, const char* missingFormat) {
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            const std::string& name = (*file).*which;
            if (name.empty()) continue;
            // The function runs with a stand-in instance as self and other.
            auto* standIn = new CInstance(0.0f, 0.0f, 0, 0, false);
            RValue result = RValue_MakeReal(0.0);
            bool ran = true;
            const int32_t script = Script_Find(name.c_str());
            if (script >= 0) {
                if (!Script_Execute(script, standIn, standIn, 0, &result, nullptr)) {
                    const char* text = g_LastErrorText != nullptr ? g_LastErrorText->text : nullptr;
                    ShowError(text != nullptr ? text : "", true);
                    ran = false;
                }
            } else if (const CExtensionFunction* function = FindInPackage(
                           *package, [&](const CExtensionFunction& f) { return f.name == name; })) {
                // A function that takes arguments is not called: no call has a count of 0 for it.
                Extension_Call(function->id, 0, nullptr, &result);
            } else {
                char message[1024];
                std::snprintf(message, sizeof message, missingFormat, name.c_str());
                ShowError(message, true);
                ran = false;
            }
            RValue_Release(&result);
            delete standIn;
            if (!ran) return false;
        }
    }
    return true;
}

}  // namespace

bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Extension_Clear();
    // Offsets are absolute into the loaded package; any other base has no known extent.
    const uint32_t size = base != nullptr && base == g_Package.data ? g_Package.size : 0;
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(kWord, uint64_t(count) * kWord)) return Damaged("the package count does not fit the chunk");
    RecordReader records(base, size);
    s_packages.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(kWord + uint64_t(i) * kWord);
        if (record == 0) continue;
        auto package = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(records, record, *package)) return Damaged("a record, list or text lies outside the package");
        // Dropped here, not when the table is bound: the function chunk, read before that, must
        // not find the reserved package's functions either.
        if (package->name != kReservedPackage) s_packages[i] = std::move(package);
    }
    return true;
}

bool Extension_Prepare() {
    s_bindings.clear();
    s_largestId = 0;
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            for (const auto& constant : file->constants)
                Code_Constant_Define(constant->name.c_str(), constant->value.c_str());
            for (const auto& function : file->functions)
                if (function->id > s_largestId) s_largestId = function->id;
        }
    }
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files)
            for (const auto& function : file->functions) BindFunction(*package, *file, *function);
    }
    return true;
}

bool Extension_RunInitFunctions() {
    return RunFileFunctions(&CExtensionFile::initFunction, "Could not locate initialization function %s");
}

bool Extension_RunFinalFunctions() {
    return RunFileFunctions(&CExtensionFile::finalFunction, "Could not locate finalization function %s");
}

bool Extension_Call(int32_t id, int32_t argc, const RValue* args, RValue* result) {
    if (id < 0 || id > s_largestId) return false;
    const auto found = s_bindings.find(id);
    const Binding binding = found != s_bindings.end() ? found->second : Binding{};
    switch (binding.kind) {
        case kCallLibrary: External_Call(binding.dllIndex, argc, args, result); return true;
        case kCallPlaceholder: return true;
        default: return false;
    }
}

bool Extension_CallByFunctionIndex(int32_t functionIndex, int32_t argc, const RValue* args, RValue* result) {
    return Extension_Call(functionIndex - kFunctionExtensionBase, argc, args, result);
}

int32_t Extension_FindFunction(const char* name) {
    if (name == nullptr) return -1;
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        const CExtensionFunction* found =
            FindInPackage(*package, [&](const CExtensionFunction& f) { return f.id >= 0 && f.name == name; });
        if (found != nullptr) return found->id;
    }
    return -1;
}

int32_t Extension_GetArgCount(int32_t id) {
    int32_t count = -100;
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        const CExtensionFunction* found = FindInPackage(*package, [&](const CExtensionFunction& f) { return f.id == id; });
        if (found == nullptr) continue;
        count = found->argCount;
        if (count >= 0) break;
    }
    return count;
}

int32_t Extension_Count() { return static_cast<int32_t>(s_packages.size()); }

const CExtensionPackage* Extension_GetPackage(int32_t slot) {
    return slot >= 0 && slot < Extension_Count() ? s_packages[static_cast<size_t>(slot)].get() : nullptr;
}

void Extension_Clear() {
    s_packages.clear();
    s_bindings.clear();
    s_largestId = 0;
}
