// The game's options as loaded: the package's options chunk, options.ini beside the package, and
// the user-defined constants that the options chunk carries. The readers are the runner's
// (Runner/Options.h).
//
// Settings that the command line also sets live in g_CommandLine and are written there: the
// show-errors flag, the sleep margin, the vertex-buffer method, the manual-sync flag, debug mode
// (with its debug-overlay flags) and the trace flag.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The graphics default draw colour word: black, opaque; in games of the newer format white,
// opaque, which the 3D family's registration sets before the package is read.
constexpr uint32_t kDefaultDrawColour = 0xFF000000u;
constexpr uint32_t kNewFormatDrawColour = 0xFFFFFFFFu;

struct UserConstant {
    std::string name;
    std::string value;
};

struct GameOptions {
    // --- Reset by Options_SetDefaults, then set by the options chunk.
    bool startFullscreen = false;  // stored only; false under -inawindow
    bool newAudio = false;         // off: the legacy sound system
    bool showCursor = true;
    int32_t windowColour = 0xFFFFFF;  // 0xBBGGRR
    bool changeDisplayMode = false;
    int32_t colourDepth = 0;
    int32_t resolution = 0;
    int32_t frequency = 0;
    bool altEnterFullscreen = true;
    bool freezeOnLostFocus = false;
    bool errorsFatal = false;
    bool missingVariableMarker = false;  // never-set variables read as the missing-variable marker
    uint32_t drawColour = kDefaultDrawColour;
    uint64_t flagBits = 0;  // the new layout's flag bits as stored
    std::vector<UserConstant> constants;
    // The options body last read; the fields nothing uses stay readable there.
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;

    // --- Not reset by the defaults (0 at process start).
    bool fastCollision = false;
    bool fastCollisionBoundingBox = false;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;

    // --- From options.ini "DEFAULT" (absent keys keep their values).
    int32_t orientLandscape = 0;
    int32_t orientLandscapeFlipped = 0;
    int32_t orientPortrait = 0;
    int32_t orientPortraitFlipped = 0;
    bool newDebugger = false;
    std::string debugIP;  // the debugger's host ("debugIP" up to its colon)
    int32_t debugPort = 0;
};

extern GameOptions g_Options;

// Names of the options chunk's constants that are settings rather than constants.
constexpr const char kConstantSleepMargin[] = "@@SleepMargin";
constexpr const char kConstantDrawColour[] = "@@DrawColour";
