// Values of the package's header chunk that the rest of the runner reads, and the two readers of
// that chunk (GameHeaderLoad.cpp). The values themselves (GameHeader.cpp) depend on nothing above
// the floor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Runner/Package.h"  // ChunkReader, Chunk_Tag: every reader of package bytes shares them

// Header kinds, as the resource built-ins see them.
enum : int32_t {
    kHeaderKindGen8 = 800,
    kHeaderKindGen7 = 700,  // "GEN7" and "GENL"
};

// Bits of the header's info flags.
enum : uint32_t {
    kInfoFullscreen = 0x1,
    kInfoKeepAspectRatio = 0x10,  // keep the aspect ratio when the window must shrink
    kInfoShowCursor = 0x20,
    kInfoSizeable = 0x40,
    kInfoSteam = 0x1000,
    kInfoRoamingSaveArea = 0x2000,  // save area under the roaming application-data folder
    kInfoBorderless = 0x4000,
    kInfoObjectMode = 0x8000,  // named properties on every object, and the garbage collector
};

// Feature bit that lets the gamepad code scan and poll XInput pads.
constexpr uint64_t kFeatureXInput = 0x4;
constexpr uint64_t kFeatureAll = ~0ULL;
constexpr int32_t kDefaultDebuggerPort = 6502;
constexpr const char kDefaultDisplayName[] = "Made with Corvane: Vellum";
// Packages of this format version or later carry the new bytecode layout.
constexpr int32_t kNewBytecodeFormatVersion = 15;

struct GameHeader {
    bool isVersion2 = false;  // major version 2 or more: the newer behaviour throughout

    // The header body last read (it lies inside the package block).
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;

    uint8_t debuggerDisabled = 0;  // the debug server starts only when this is 0
    int32_t formatVersion = 0;     // byte 1 of the body
    bool newBytecode = false;      // formatVersion >= 15
    int32_t headerKind = 0;        // kHeaderKindGen8 or kHeaderKindGen7

    std::string configName;
    std::string gameName;  // also the save-area folder name
    std::string displayName = kDefaultDisplayName;
    int32_t gameId = 0;
    uint8_t gameIdExtra[16] = {};  // the 16 bytes kept with the game id
    int32_t majorVersion = 0;

    int32_t firstFreeInstanceId = 0;
    int32_t firstFreeTileId = 0;

    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    uint32_t infoFlags = 0;  // kInfo* bits; kInfoFullscreen is cleared under -inawindow
    bool objectMode = false;
    bool steam = false;  // the command line's -steam, or the header's or the launcher's request

    uint32_t reserved72 = 0;
    uint8_t reserved76[16] = {};
    uint32_t reserved92 = 0;
    uint32_t reserved96 = 0;
    uint64_t reserved104 = 0;

    uint64_t featureBits = kFeatureAll;
    uint32_t steamAppId = 0;
    int32_t debuggerPort = kDefaultDebuggerPort;

    std::vector<int32_t> roomOrder;
    bool hasGameSpeed = false;  // false: the frame timer keeps no target
    double gameSpeed = 0.0;     // frames per second
};

extern GameHeader g_GameHeader;

// Set while the running game was started by another game; such a game counts as a Steam game.
// The restart code sets and clears it.
extern bool g_StartedByAnotherGame;

// The header kind of a header chunk tag: 800 for "GEN8", 700 for "GEN7" and "GENL", 0 otherwise.
int32_t Header_KindForTag(uint32_t tag);

// The early read of the header chunk, before the window exists: names, ids, window size and flags,
// feature bits, Steam, debugger port, the version-2 and new-bytecode flags; sets header kind 800.
// String offsets are resolved against the package block [packageBase, packageBase+packageSize).
// False, with g_GameHeader unchanged, when the body is shorter than the fields its version holds
// or a string lies outside the package.
bool Header_PrePass(const uint8_t* body, uint32_t length, const uint8_t* packageBase,
                    uint32_t packageSize);

// The main walk's read: instance and tile id counters, window size and flags again, reserved
// fields, room order and game speed. The header kind is the caller's to set first. False, with
// g_GameHeader unchanged, when the body is shorter than the fields its version holds.
bool Header_Apply(const uint8_t* body, uint32_t length);
