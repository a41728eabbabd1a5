// corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]
// corvane-pack --builtins | --help
// Builds a game package (and optionally its debug-symbol file) from a text description, and
// catches the authoring mistakes the runner would only find later, or never.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/Startup.h"
#include "packwriter/PackageText.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]\n"
    "       corvane-pack --builtins   list the runner's built-in functions (name and argument count)\n"
    "       corvane-pack --help\n"
    "The text format is described at the top of tools/packwriter/PackageText.h.\n";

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

// The runner's own function table, filled once by the same registration the runner runs.
void RegisterRunnerBuiltins() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    InitCameraFunctions();  // before the families, as at the runner's start
    Runner_RegisterBuiltins();
}

bool IsRunnerBuiltin(const char* name) {
    RegisterRunnerBuiltins();
    int32_t index = -1;
    return Code_FindFunction(name, index) && index < kFunctionScriptBase;
}

bool RunnerBuiltinArgCount(const char* name, int32_t* argc) {
    RegisterRunnerBuiltins();
    int32_t index = -1;
    const char* found;
    TRoutine handler;
    return Code_FindFunction(name, index) && index < kFunctionScriptBase &&
           Code_GetFunctionEntry(index, found, handler, *argc);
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

int ListBuiltins() {
    RegisterRunnerBuiltins();
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name;
        TRoutine handler;
        int32_t argc;
        if (Code_GetFunctionEntry(i, name, handler, argc)) std::printf("%s %d\n", name, argc);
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
        if (arg == "--builtins") return ListBuiltins();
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

    Pack_SetBuiltinLookup(IsRunnerBuiltin);
    Pack_SetBuiltinArgCount(RunnerBuiltinArgCount);
    PackOutput out;
    PackError error;
    // File paths in the text are read from beside it.
    const size_t slash = input.rfind('/');
    const bool built = Pack_Build(text.str(), &out, &error, slash == std::string::npos ? "" : input.substr(0, slash));
    // A doubled name often explains a later error, so it is reported first.
    for (const PackError& d : out.duplicates) Fail(Where(input, d.line), d.message);
    if (!built) return Fail(Where(input, error.line), error.message);
    // In the order of the text, as each check finds its own kind in turn.
    std::stable_sort(out.refusals.begin(), out.refusals.end(), [](const PackError& a, const PackError& b) { return a.line < b.line; });
    for (const PackError& r : out.refusals) Fail(Where(input, r.line), r.message);
    for (const std::vector<PackError>* list : {&out.unknownCalls, &out.warnings})
        for (const PackError& w : *list)
            std::fprintf(stderr, "corvane-pack: %s: warning: %s\n", Where(input, w.line).c_str(), w.message.c_str());
    if (!out.duplicates.empty() || !out.refusals.empty()) return 1;
    if (!debugOutput.empty() && !out.hasDebug) return Fail(input, "--debug given but the description has no DEBUG block");

    std::string message;
    if (!Pack_WriteFile(output, out.package, &message)) return Fail(output, message);
    if (const int failed = WriteFilesBeside(input, output, out)) return failed;
    if (!debugOutput.empty() && !Pack_WriteFile(debugOutput, out.debug, &message)) return Fail(debugOutput, message);
    return 0;
}
