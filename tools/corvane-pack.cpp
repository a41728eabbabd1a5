// corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]
// corvane-pack --builtins | --help
// Builds a game package (and optionally its debug-symbol file) from a text description, and
// catches the authoring mistakes the runner would only find later, or never.

#include <sys/stat.h>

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
    PackOutput out;
    PackError error;
    const bool built = Pack_Build(text.str(), &out, &error);
    // A doubled name often explains a later error, so it is reported first.
    for (const PackError& d : out.duplicates) Fail(Where(input, d.line), d.message);
    if (!built) return Fail(Where(input, error.line), error.message);
    for (const PackError& w : out.unknownCalls)
        std::fprintf(stderr, "corvane-pack: %s: warning: %s\n", Where(input, w.line).c_str(), w.message.c_str());
    if (!out.duplicates.empty()) return 1;
    if (!debugOutput.empty() && !out.hasDebug) return Fail(input, "--debug given but the description has no DEBUG block");

    std::string message;
    if (!Pack_WriteFile(output, out.package, &message)) return Fail(output, message);
    if (!debugOutput.empty() && !Pack_WriteFile(debugOutput, out.debug, &message)) return Fail(debugOutput, message);
    return 0;
}
