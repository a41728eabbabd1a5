// Command-line options of the runner, read once per pass of the restart loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunnerCommandLine {
    bool debugMode = false;
    int32_t debugOverlayFlags = 0;
    bool trace = false;
    bool noDllCalls = false;  // -ext: external library calls do nothing and answer 0
    bool showErrors = true;
    bool newInterpreter = true;
    bool audioOff = false;
    bool neverFullscreen = false;
    std::string gameFile;      // empty: no game file
    bool gameOptionWithoutFile = false;  // "-game" came last, or with an empty name
    std::string exitFile;
    std::string directory;
    bool record = false;
    bool playback = false;
    std::string recordFile;    // shared by -record and -playback
    bool steam = false;
    bool networkDebug = false;
    bool output = false;
    std::string outputFile;
    bool debugOutput = false;
    std::string debugOutputFile;
    bool headless = false;
    std::string profileDumpFile;
    int32_t profileDumpFrames = 0;
    std::string launchToken;
    int32_t sleepMargin = 10;
    bool sleepMarginSet = false;
    bool vertexBufferOverride = false;
    int32_t vertexBufferMethod = 0;
    bool manualSync = false;
    bool noDirectInput = false;
    // Tokens in option place that begin with '-' and match no option, in order (this pass).
    std::vector<std::string> unknownOptions;
};

extern RunnerCommandLine g_CommandLine;

// Every token read (options and their arguments) in order, for the parameter built-ins.
extern std::vector<std::string> g_Parameters;

// Reads the next token starting at pos into token; appends it to g_Parameters and returns the
// position just after it. At the end of the text returns pos unchanged with token empty.
size_t Runner_NextToken(size_t pos, const char* text, std::string& token);

// Applies a whole command line to g_CommandLine. A null text only performs the per-pass resets.
void Runner_ParseCommandLine(const char* commandLine);

// Joins argv into one command line that Runner_NextToken splits back into the same tokens.
std::string Runner_JoinArguments(int argc, const char* const* argv);

// The C library's atoi rule: optional sign, leading digits, 0 when none.
int32_t Runner_ParseDecimal(const std::string& text);
