// corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]
// Builds a game package (and optionally its debug-symbol file) from a text description.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "packwriter/PackageText.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: corvane-pack <in.cvp> <out.win> [--debug <out.zvdebug>]\n");
    return 2;
}

int Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "corvane-pack: %s: %s\n", where.c_str(), message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, debugOutput;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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

    std::ifstream in(input, std::ios::binary);
    if (!in) return Fail(input, "cannot be read");
    std::stringstream text;
    text << in.rdbuf();

    PackOutput out;
    PackError error;
    if (!Pack_Build(text.str(), &out, &error))
        return Fail(error.line > 0 ? input + ":" + std::to_string(error.line) : input, error.message);
    if (!debugOutput.empty() && !out.hasDebug) return Fail(input, "--debug given but the description has no DEBUG block");

    std::string message;
    if (!Pack_WriteFile(output, out.package, &message)) return Fail(output, message);
    if (!debugOutput.empty() && !Pack_WriteFile(debugOutput, out.debug, &message)) return Fail(debugOutput, message);
    return 0;
}
