// The runner's command-line options as parsed for the current pass of the restart loop, and every
// token read. The parser is the runner's (Runner/CommandLine.h); the rest of the engine reads these.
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
};

extern RunnerCommandLine g_CommandLine;

// Every token read (options and their arguments) in order, for the parameter built-ins.
extern std::vector<std::string> g_Parameters;

// True while the running game was started by another game with "-exit" naming the game to go
// back to: ending it (a fatal error, Alt+F4) returns there instead of ending the process.
bool Game_ReturnsToAnotherGame();

// The C library's atoi rule (the command line's numbers, and others read the same way): optional sign, leading digits, 0 when none.
int32_t Runner_ParseDecimal(const std::string& text);
