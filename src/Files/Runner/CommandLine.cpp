#include "Files/Runner/CommandLine.h"

#include <cstring>

#include "Files/Runner/Console.h"

namespace {

// Only control bytes and space separate tokens; bytes 0x80..0xFF belong to UTF-8 text and stay
// inside tokens.
inline bool IsSeparator(unsigned char c) { return c >= 0x01 && c <= 0x20; }

}  // namespace

size_t Runner_NextToken(size_t pos, const char* text, std::string& token) {
    token.clear();
    if (text == nullptr) return pos;
    while (IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
    if (text[pos] == '\0') return pos;
    bool inQuotes = false;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '\0') break;
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (IsSeparator(c) && !inQuotes) {
            break;
        } else {
            token.push_back(static_cast<char>(c));
        }
        ++pos;
    }
    g_Parameters.push_back(token);
    return pos;
}

namespace {

// The tokens come from a command line (text), split by Runner_NextToken, or from the process's
// arguments (args), each of which is one token as it stands: an argument may hold any byte, a
// double quote included, which a command line could not carry.
struct ParseState {
    const char* text;
    size_t pos;
    const std::vector<std::string>* args;
    bool gameFileKnown;  // a game was found before parsing
    bool AtEnd() const { return args != nullptr ? pos >= args->size() : text[pos] == '\0'; }
    // The next token, appended to the parameter list; at the end the empty text, not appended.
    std::string Next() {
        std::string t;
        if (args == nullptr) {
            pos = Runner_NextToken(pos, text, t);
        } else if (pos < args->size()) {
            t = (*args)[pos++];
            g_Parameters.push_back(t);
        }
        return t;
    }
};

using OptionHandler = void (*)(ParseState&);

struct OptionEntry {
    const char* token;
    OptionHandler apply;
};

// Table order is the matching order.
const OptionEntry kOptions[] = {
    {"-debug", [](ParseState& s) {
         if (s.gameFileKnown || !g_CommandLine.gameFile.empty()) return;  // only before any game file is known
         g_CommandLine.debugMode = true;
         g_CommandLine.debugOverlayFlags = 2;
     }},
    {"-trace", [](ParseState&) { g_CommandLine.trace = true; }},
    {"-ext", [](ParseState&) { g_CommandLine.noDllCalls = true; }},
    {"-noerrors", [](ParseState&) { g_CommandLine.showErrors = false; }},
    {"-oldexec", [](ParseState&) { g_CommandLine.newInterpreter = false; }},
    {"-noaudio", [](ParseState&) { g_CommandLine.audioOff = true; }},
    {"-inawindow", [](ParseState&) { g_CommandLine.neverFullscreen = true; }},
    {"-game", [](ParseState& s) {
         g_CommandLine.gameFile = s.Next();
         g_CommandLine.gameOptionWithoutFile = g_CommandLine.gameFile.empty();
     }},
    {"-exit", [](ParseState& s) { g_CommandLine.exitFile = s.Next(); }},
    {"-dir", [](ParseState& s) { g_CommandLine.directory = s.Next(); }},
    {"-record", [](ParseState& s) {
         g_CommandLine.record = true;
         g_CommandLine.recordFile = s.Next();
     }},
    {"-steam", [](ParseState&) { g_CommandLine.steam = true; }},
    {"-software", [](ParseState&) {}},
    {"-intel", [](ParseState&) {}},
    {"-audiodebug", [](ParseState&) { g_CommandLine.debugOverlayFlags |= 0x10; }},
    {"-networkdebug", [](ParseState&) { g_CommandLine.networkDebug = true; }},
    {"-vanillaGFX", [](ParseState&) {}},
    {"-playback", [](ParseState& s) {
         g_CommandLine.playback = true;
         g_CommandLine.recordFile = s.Next();
     }},
    {"-output", [](ParseState& s) {
         g_CommandLine.output = true;
         g_CommandLine.outputFile = s.Next();
     }},
    {"-debugoutput", [](ParseState& s) {
         g_CommandLine.debugOutput = true;
         g_CommandLine.debugOutputFile = s.Next();
         Console_EnableDebugConsole();
     }},
    {"-headless", [](ParseState&) { g_CommandLine.headless = true; }},
    {"-profiledump", [](ParseState& s) {
         g_CommandLine.profileDumpFile = s.Next();
         g_CommandLine.profileDumpFrames = Runner_ParseDecimal(s.Next());
     }},
    {"-sleepmargin", [](ParseState& s) {
         g_CommandLine.sleepMargin = Runner_ParseDecimal(s.Next());
         g_CommandLine.sleepMarginSet = true;
     }},
    {"-multivb", [](ParseState&) {
         g_CommandLine.vertexBufferOverride = true;
         g_CommandLine.vertexBufferMethod = 1;
     }},
    {"-novb", [](ParseState&) {
         g_CommandLine.vertexBufferOverride = true;
         g_CommandLine.vertexBufferMethod = 2;
     }},
    {"-compresstextures", [](ParseState&) {}},
    {"-manualvsync", [](ParseState&) { g_CommandLine.manualSync = true; }},
    {"-nodirectinput", [](ParseState&) { g_CommandLine.noDirectInput = true; }},
};

constexpr const char kLaunchPrefix[] = "vozivira:";
constexpr const char kLaunchPrefixUrl[] = "vozivira://";

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

namespace {

void ResetPerPass() {
    g_CommandLine.debugMode = false;
    g_CommandLine.gameFile.clear();
    g_CommandLine.noDllCalls = false;
    g_CommandLine.record = false;
    g_CommandLine.playback = false;
    g_CommandLine.newInterpreter = true;
    g_CommandLine.audioOff = false;
    g_CommandLine.neverFullscreen = false;
    g_CommandLine.debugOverlayFlags = 0;
    g_CommandLine.gameOptionWithoutFile = false;
}

// An unknown token is only a parameter: there is no message.
void Parse(ParseState& state) {
    g_Parameters.clear();
    while (!state.AtEnd()) {
        std::string token = state.Next();
        if (token.empty()) continue;  // trailing separators, or an empty argument
        bool matched = false;
        for (const OptionEntry& option : kOptions) {
            if (token == option.token) {
                option.apply(state);
                matched = true;
                break;
            }
        }
        // The launch token sits between "-profiledump" and "-sleepmargin" in matching order; no
        // option token begins with its prefix, so testing it after the table is equivalent.
        if (!matched && StartsWith(token, kLaunchPrefix)) {
            std::string rest = token.substr(StartsWith(token, kLaunchPrefixUrl) ? std::strlen(kLaunchPrefixUrl)
                                                                                 : std::strlen(kLaunchPrefix));
            if (!rest.empty() && rest.back() == '/') rest.pop_back();
            g_CommandLine.launchToken = rest;
        }
    }
}

}  // namespace

void Runner_ParseCommandLine(const char* commandLine, const std::string& defaultGameFile) {
    ResetPerPass();
    if (commandLine == nullptr) return;
    ParseState state{commandLine, 0, nullptr, !defaultGameFile.empty()};
    Parse(state);
}

void Runner_ParseArguments(const std::vector<std::string>& arguments, const std::string& defaultGameFile) {
    ResetPerPass();
    ParseState state{nullptr, 0, &arguments, !defaultGameFile.empty()};
    Parse(state);
}
