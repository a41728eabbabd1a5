// corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]
// corvane-pack --builtins [in.cvp] | --variables [in.cvp] | --constants [in.cvp] | --help
// Builds a game package (and optionally its debug-symbol file) from a text description, and
// catches the authoring mistakes the runner would only find later, or never. What the runner
// knows (its built-ins, built-in variables, code checks and image decoders) is asked of the
// runner's own code, registered for each package's format as the runner registers it.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/Startup.h"
#include "Files/Support/Common.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueString.h"
#include "Image/ImageDecode.h"
#include "packwriter/Assembler.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]\n"
    "       corvane-pack --builtins [in.cvp]   the runner's built-in functions for the header of in.cvp\n"
    "                                          (default: major 1), each as name(arguments) -> result\n"
    "                                          and the argument counts it takes (2; 6,8: six or eight;\n"
    "                                          4-10; 1+: one or more; any). Each argument is a name and\n"
    "                                          a kind: I whole number (also an asset, instance or\n"
    "                                          structure id), F real number, B bool (0 or 1), S string,\n"
    "                                          A array, V any value; [x F] may be left out, ... is any\n"
    "                                          number more. The result is real, bool, id, string, array\n"
    "                                          or value; none is shown where it means nothing:\n"
    "                                            path_start(path I, speed F, end action I, absolute B)  takes 4\n"
    "       corvane-pack --variables [in.cvp]  the runner's built-in variables in the order of its table:\n"
    "                                          name, index, instance or global, and whether a script\n"
    "                                          may write it (writable) or only read it (read-only)\n"
    "       corvane-pack --constants [in.cvp]  the runner's built-in constants with their values\n"
    "                                          (colours are 0xBBGGRR); a push of a number may\n"
    "                                          name one (push.i c_white)\n"
    "       corvane-pack --help\n"
    "The text format is described in docs/package-text.md.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "corvane-pack: %s: %s\n", where.c_str(), message.c_str());
    return 1;
}

std::string Where(const std::string& input, int line) {
    return line > 0 ? input + ":" + std::to_string(line) : input;
}

// The built-in functions and constants as the runner registers them for a header: the camera
// names first, as at the runner's start, then the families, whose rows depend on the format.
// The steam_ names are registered whether Steam starts or not, so the tool keeps Steam off: it
// neither writes the application id file beside itself nor loads a client library found there.
void RegisterFor(const GameHeader& header) {
    g_GameHeader = header;
    g_GameHeader.steamAppId = 0;
    Code_Function_Free();
    InitCameraFunctions();
    Runner_RegisterBuiltins();
    Code_Constant_Init();
}

bool IsBuiltinIndex(int32_t index) { return index >= 0 && index < kFunctionScriptBase; }

// The runner's answers for one package at a time (PackageText.h).
class RunnerFacts : public PackRunnerFacts {
public:
    RunnerFacts() {
        // The table as the runner has it, with the runs its subsystems hand over in their places.
        Runner_HandOverVariableRuns();
        Variable_BuiltIn_Init();
        RegisterFor(GameHeader{});
    }

    bool FindConstant(const std::string& name, uint32_t major, double* value) override {
        const std::map<std::string, double>& table = ConstantsFor(major);
        const auto found = table.find(name);
        if (found == table.end()) return false;
        *value = found->second;
        return true;
    }

    std::vector<std::string> ConstantNames(uint32_t major) override {
        std::vector<std::string> names;
        for (const auto& [name, value] : ConstantsFor(major)) names.push_back(name);
        return names;
    }

    void ReadPackage(const std::vector<uint8_t>& package) override {
        m_package = package;
        g_Package = {m_package.data(), uint32_t(m_package.size())};
        g_PackageLists = {};
        GameHeader header;
        const packwriter::PackageReader reader(m_package);
        packwriter::ChunkInfo chunk;
        for (const char* tag : {"GEN8", "GEN7", "GENL"})
            if (reader.Find(tag, &chunk)) {
                const GameHeader saved = g_GameHeader;
                g_GameHeader = GameHeader{};
                if (Header_PrePass(m_package.data() + chunk.offset, chunk.length, m_package.data(),
                                   uint32_t(m_package.size())))
                    header = g_GameHeader;
                g_GameHeader = saved;
                break;
            }
        // The strings the code's constants name, as the runner's pre-pass keeps them.
        uint32_t count = 0;
        if (reader.Find("STRG", &chunk) && reader.U32(chunk.offset, &count) && chunk.length >= 4 &&
            count <= (chunk.length - 4) / 4) {
            g_PackageLists.stringCount = count;
            g_PackageLists.stringOffsets = m_package.data() + chunk.offset + 4;
        }
        // The other format's names, for a name of this package that belongs there.
        GameHeader other = header;
        other.isVersion2 = !header.isVersion2;
        other.majorVersion = other.isVersion2 ? 2 : 1;
        RegisterFor(other);
        m_otherNames.clear();
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) m_otherNames.insert(Name(i));
        m_otherFormat = other.isVersion2 ? "2 or more" : "below 2";
        RegisterFor(header);
    }

    bool FindBuiltin(const std::string& name, int32_t* index, uint32_t* takes) override {
        int32_t found = -1;
        if (!Code_FindFunction(name.c_str(), found) || !IsBuiltinIndex(found)) return false;
        *index = found;
        *takes = Code_GetArgCounts(found).bits;
        return true;
    }

    std::string OtherFormatOf(const std::string& name) override {
        return m_otherNames.count(name) != 0 ? m_otherFormat : "";
    }

    std::vector<std::string> BuiltinNames() override {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) names.push_back(Name(i));
        return names;
    }

    bool FindBuiltinVariable(const std::string& name, int32_t* index) override {
        const int32_t found = Variable_BuiltIn_Find(name.c_str());
        if (found < 0) return false;
        *index = found;
        return true;
    }

    bool IsWritableBuiltinVariable(const std::string& name) override {
        const int32_t found = Variable_BuiltIn_Find(name.c_str());
        return found >= 0 && Variable_BuiltIn_Get(found)->settable != 0;
    }

    std::vector<std::string> BuiltinVariableNames() override {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) names.push_back(Variable_BuiltIn_GetName(i));
        return names;
    }

    const char* CheckCode(const std::vector<uint8_t>& bytecode, int32_t start, int32_t* offset) override {
        std::vector<uint8_t> words = bytecode;
        // The old layout's opcodes are renumbered at load, before any check sees them.
        if (!g_GameHeader.newBytecode) Code_RenumberOldBytecode(words.data(), uint32_t(words.size()));
        return VM_CheckWords(words.data(), int32_t(words.size()), start, offset);
    }

    // A texture page is a PNG file (or the runner's own raw pixel block).
    std::string TextureImageProblem(const std::vector<uint8_t>& bytes) override {
        if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RAW ", 4) == 0) return "";
        if (!ImageDecode_IsPNG(bytes.data(), uint32_t(bytes.size())))
            return "it is not a PNG file, and a texture page's image is read only as PNG";
        // The decoder's own complaint goes to the game's output, which has no place here.
        DummyConsole quiet;
        tagIConsole* const output = OutputConsole;
        OutputConsole = &quiet;
        int32_t width = 0, height = 0;
        const bool decoded = !ImageDecode_PNG(bytes.data(), uint32_t(bytes.size()), width, height, false).empty();
        OutputConsole = output;
        return decoded ? "" : "its PNG data does not decode";
    }

private:
    // The number constants registered for a header of that major version, each name with its
    // latest value as code finds it; made once for each format, leaving the registration as it was.
    const std::map<std::string, double>& ConstantsFor(uint32_t major) {
        std::optional<std::map<std::string, double>>& table = m_constants[major >= 2 ? 1 : 0];
        if (table) return *table;
        const GameHeader registered = g_GameHeader;
        GameHeader header;
        header.isVersion2 = major >= 2;
        header.majorVersion = int32_t(major);
        RegisterFor(header);
        table.emplace();
        for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
            const char* name = Code_Constant_GetName(i);
            const RValue* value = Code_Constant_GetValue(i);
            if (name == nullptr || value == nullptr) continue;
            if (value->Kind() == VALUE_REAL) (*table)[name] = value->real;
            else table->erase(name);
        }
        RegisterFor(registered);
        return *table;
    }

    static std::string Name(int32_t index) {
        const char* name = "";
        TRoutine handler;
        int32_t argc;
        Code_GetFunctionEntry(index, name, handler, argc);
        return name;
    }

    std::vector<uint8_t> m_package;  // g_Package points into it while the package is checked
    std::set<std::string> m_otherNames;
    std::string m_otherFormat;
    std::optional<std::map<std::string, double>> m_constants[2];  // older format, newer format
};

// The folder the text's relative file paths are read from: the text's own.
std::string TextFolder(const std::string& input) {
    const size_t slash = input.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : input.substr(0, slash);
}

// The header a description gives (the default one without a description); false after a message.
bool HeaderOf(const std::string& input, RunnerFacts& facts) {
    if (input.empty()) return true;
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        Fail(input, "cannot be read");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    PackOutput out;
    PackError error;
    if (!Pack_Build(text.str(), &out, &error, TextFolder(input))) {
        Fail(Where(input, error.line), error.message);
        return false;
    }
    facts.ReadPackage(out.package);
    return true;
}

int ListBuiltins(const std::string& input) {
    RunnerFacts facts;
    if (!HeaderOf(input, facts)) return 1;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name;
        TRoutine handler;
        int32_t argc;
        if (!Code_GetFunctionEntry(i, name, handler, argc)) continue;
        // "args -> return" becomes "name(args) -> return".
        const std::string signature = Code_GetSignature(i) != nullptr ? Code_GetSignature(i) : "";
        const size_t arrow = signature.find("->");
        std::string args = signature.substr(0, arrow), returns;
        while (!args.empty() && args.back() == ' ') args.pop_back();
        if (arrow != std::string::npos) returns.append(" ").append(signature, arrow, std::string::npos);
        std::printf("%s(%s)%s  takes %s\n", name, args.c_str(), returns.c_str(),
                    Pack_ArgCountsShort(Code_GetArgCounts(i).bits).c_str());
    }
    return 0;
}

// Each built-in variable at its index: the instance variables first, then the globals.
int ListVariables(const std::string& input) {
    RunnerFacts facts;
    if (!HeaderOf(input, facts)) return 1;
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const BuiltinVariable* variable = Variable_BuiltIn_Get(i);
        std::printf("%s %d %s %s\n", variable->name, i, i < Variable_BuiltIn_FirstGlobal ? "instance" : "global",
                    variable->settable != 0 ? "writable" : "read-only");
    }
    return 0;
}

// Whole numbers as such, colours (c_) also as 0xBBGGRR, texts quoted.
int ListConstants(const std::string& input) {
    RunnerFacts facts;
    if (!HeaderOf(input, facts)) return 1;
    for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
        const char* name = Code_Constant_GetName(i);
        const RValue* value = Code_Constant_GetValue(i);
        if (name == nullptr || value == nullptr) continue;
        if (value->Kind() == VALUE_STRING) {
            const char* text = RValue_GetStringText(value);
            std::printf("%s \"%s\"\n", name, text != nullptr ? text : "");
            continue;
        }
        const double x = value->real;
        const std::string text = packwriter::ConstantText(x);
        if (std::strncmp(name, "c_", 2) == 0 && x >= 0 && text.find_first_not_of("0123456789") == std::string::npos)
            std::printf("%s %s 0x%06llX\n", name, text.c_str(), static_cast<unsigned long long>(x));
        else
            std::printf("%s %s\n", name, text.c_str());
    }
    return 0;
}

// The files the text puts beside the package (audio groups, "beside"), written into the
// package's folder; one that would replace the package itself is refused.
int WriteFilesBeside(const std::string& input, const std::string& output, const PackOutput& out) {
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string packageName = output.substr(folder.size());
    for (const auto& [name, bytes] : out.files) {
        if (name == packageName) return Fail(input, "the file '" + name + "' beside the package is the package itself: give it another name");
        std::string message;
        if (!Pack_WriteFile(folder + name, bytes, &message)) return Fail(folder + name, message);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, debugOutput;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--builtins" || arg == "--variables" || arg == "--constants") {
            if (argc > i + 2) return Usage();
            const std::string text = i + 1 < argc ? argv[i + 1] : "";
            return arg == "--builtins"    ? ListBuiltins(text)
                   : arg == "--variables" ? ListVariables(text)
                                          : ListConstants(text);
        }
        if (arg == "--debug") {
            if (++i >= argc) return Usage();
            debugOutput = argv[i];
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty()) return Usage();

    struct stat st {};
    if (stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(input, "is a directory");
    std::ifstream in(input, std::ios::binary);
    if (!in) return Fail(input, "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().compare(0, 4, "FORM") == 0)
        return Fail(input,
                    "is a game package, not package text: corvane-pack makes packages from the text that "
                    "describes them (docs/package-text.md)");

    RunnerFacts facts;
    Pack_SetRunnerFacts(&facts);
    PackOutput out;
    PackError error;
    const bool built = Pack_Build(text.str(), &out, &error, TextFolder(input));
    Pack_SetRunnerFacts(nullptr);
    // A doubled name often explains a later error, so it is reported first.
    for (const PackError& d : out.duplicates) Fail(Where(input, d.line), d.message);
    if (!built) return Fail(Where(input, error.line), error.message);
    // In the order of the text, as each check finds its own kind in turn.
    std::stable_sort(out.refusals.begin(), out.refusals.end(), [](const PackError& a, const PackError& b) { return a.line < b.line; });
    for (const PackError& r : out.refusals) Fail(Where(input, r.line), r.message);
    for (const PackError& w : out.warnings)
        std::fprintf(stderr, "corvane-pack: %s: warning: %s\n", Where(input, w.line).c_str(), w.message.c_str());
    if (!out.duplicates.empty() || !out.refusals.empty()) return 1;
    if (!debugOutput.empty() && !out.hasDebug) return Fail(input, "--debug given but the description has no DEBUG block");

    std::string message;
    if (!Pack_WriteFile(output, out.package, &message)) return Fail(output, message);
    if (const int failed = WriteFilesBeside(input, output, out)) return failed;
    if (!debugOutput.empty() && !Pack_WriteFile(debugOutput, out.debug, &message)) return Fail(debugOutput, message);
    return 0;
}
