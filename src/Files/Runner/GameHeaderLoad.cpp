// The two reads of the header chunk: the early one before the window exists, and the main walk's.
#include "Files/Runner/GameHeader.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

#include "Files/Context/FrameTimer.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Package.h"
#include "Files/Variable/Instance.h"

namespace {

// Body offsets of the header fields.
enum : uint32_t {
    // Counted from the start of the chunk body, not of the package. The name fields hold a 4-byte
    // offset into the package rather than the text itself.
    kAtDebuggerDisabled = 0,
    kAtFormatVersion = 1,
    kAtConfigName = 8,
    kAtFirstFreeInstanceId = 12,
    kAtFirstFreeTileId = 16,
    kAtGameId = 20,
    kAtGameIdExtra = 24,
    kAtGameName = 40,
    kAtMajorVersion = 44,
    kAtWindowWidth = 60,
    kAtWindowHeight = 64,
    kAtInfoFlags = 68,
    kAtReserved72 = 72,
    kAtReserved76 = 76,
    kAtReserved92 = 92,
    kAtReserved96 = 96,
    kAtDisplayName = 100,
    kAtReserved104 = 104,
    kAtFeatureBits = 112,
    kAtSteamAppId = 120,
    kAtDebuggerPort = 124,
};

// The format version from which each optional field is present.
enum : int32_t {
    kSinceWindow = 8,
    kSinceDisplayName = 10,
    kSinceReserved104 = 11,
    kSinceFeatureBits = 12,
    kSinceSteamAppId = 13,
    kSinceDebuggerPort = 14,
    kSinceGameSpeed = 14,
};

// Where the room order's count lies, by format version (the indices follow the count).
struct RoomOrderPlace {
    int32_t sinceVersion;
    uint32_t countAt;
};
// Newest first, because the lookup takes the first row whose version is not above the header's.
// Each row lies past the fields its version added: the 4-byte Steam app id of version 13 moves the
// count from 120 to 124. Version 9 falls through to the row for 8 and gets 100; version 7 reaches
// the INT32_MIN row and gets 36. A new row must keep this descending order.
constexpr RoomOrderPlace kRoomOrderPlaces[] = {
    {14, 128}, {13, 124}, {12, 120}, {11, 112}, {10, 104}, {8, 100}, {INT32_MIN, 36},
};

// Reserved bytes between the end of the room order and the game speed.
constexpr uint32_t kGameSpeedGap = 40;

uint32_t RoomOrderCountAt(int32_t version) {
    for (const RoomOrderPlace& place : kRoomOrderPlaces) {
        if (version >= place.sinceVersion) return place.countAt;
    }
    // The INT32_MIN row matches every version, so the loop has already returned; this line only
    // gives the function a value on every path.
    return kRoomOrderPlaces[std::size(kRoomOrderPlaces) - 1].countAt;
}

// Width, height and flags, which both reads take; -inawindow never lets the game go fullscreen.
void ReadWindowFields(ChunkReader& r, GameHeader& h) {
    h.windowWidth = r.S32(kAtWindowWidth);
    h.windowHeight = r.S32(kAtWindowHeight);
    h.infoFlags = r.U32(kAtInfoFlags);
    if (g_CommandLine.neverFullscreen) h.infoFlags &= ~static_cast<uint32_t>(kInfoFullscreen);
}

// Follows the offset stored at a body position to the text it names in the package. The reader's
// state is tested first, so an offset that could not be read is not looked up.
bool ReadString(const uint8_t* base, uint32_t size, ChunkReader& r, uint32_t at,
                std::string& out) {
    const uint32_t offset = r.U32(at);
    return r.ok && Package_ReadString(base, size, offset, out);
}

}  // namespace

bool Header_PrePass(const uint8_t* body, uint32_t length, const uint8_t* packageBase,
                    uint32_t packageSize) {
    ChunkReader r(body, length);
    // Fills a copy, so that a failed return leaves g_GameHeader as it was. Fields this read does
    // not take, such as the room order, keep their present values.
    GameHeader h = g_GameHeader;
    h.body = body;
    h.bodyLength = length;
    h.debuggerDisabled = r.U8(kAtDebuggerDisabled);
    h.formatVersion = r.U8(kAtFormatVersion);
    const int32_t v = h.formatVersion;

    if (!ReadString(packageBase, packageSize, r, kAtConfigName, h.configName))
        return Chunk_Damaged(nullptr, "its configuration name is cut short or lies outside the package");
    if (!ReadString(packageBase, packageSize, r, kAtGameName, h.gameName))
        return Chunk_Damaged(nullptr, "its game name is cut short or lies outside the package");
    h.gameId = r.S32(kAtGameId);
    h.majorVersion = r.S32(kAtMajorVersion);

    // Only versions from 8 on have a flags word. For older ones the Steam choice rests on the
    // command line and on having been started by another game.
    const uint32_t flagsInBody = v >= kSinceWindow ? r.U32(kAtInfoFlags) : 0;
    h.steam = g_CommandLine.steam || (flagsInBody & kInfoSteam) != 0 || g_StartedByAnotherGame;

    if (v >= kSinceDisplayName &&
        !ReadString(packageBase, packageSize, r, kAtDisplayName, h.displayName)) {
        return Chunk_Damaged(nullptr, "its display name is cut short or lies outside the package");
    }
    // A field absent from this version keeps the value it had in the copy; only the feature bits
    // below are put back to a fixed default.
    if (v >= kSinceReserved104) h.reserved104 = r.U64(kAtReserved104);
    h.featureBits = v >= kSinceFeatureBits ? r.U64(kAtFeatureBits) : kFeatureAll;
    if (v >= kSinceSteamAppId) h.steamAppId = r.U32(kAtSteamAppId);
    if (v >= kSinceDebuggerPort) h.debuggerPort = r.S32(kAtDebuggerPort);

    if (v >= kSinceWindow) {
        ReadWindowFields(r, h);
        h.objectMode = (h.infoFlags & kInfoObjectMode) != 0;
    }

    h.headerKind = kHeaderKindGen8;
    h.newBytecode = v >= kNewBytecodeFormatVersion;
    h.isVersion2 = h.majorVersion >= 2;

    // The number reads above are not checked one by one; a read past the body shows in r.ok, which
    // has to be tested before the copy is published.
    if (!r.ok) return Chunk_Damaged(nullptr, "its body is shorter than the fields of format version %d", v);
    g_GameHeader = std::move(h);
    return true;
}

bool Header_Apply(const uint8_t* body, uint32_t length) {
    ChunkReader r(body, length);
    // Starts from what the early read stored: isVersion2, objectMode, the names and the header
    // kind are not read again here and must already be right.
    GameHeader h = g_GameHeader;
    h.body = body;
    h.bodyLength = length;
    h.formatVersion = r.U8(kAtFormatVersion);
    const int32_t v = h.formatVersion;

    h.gameId = r.S32(kAtGameId);
    r.Bytes(kAtGameIdExtra, h.gameIdExtra, sizeof h.gameIdExtra);
    h.firstFreeInstanceId = r.S32(kAtFirstFreeInstanceId);
    h.firstFreeTileId = r.S32(kAtFirstFreeTileId);

    // Before format version 8 these places hold the room order, not header fields.
    if (v >= kSinceWindow) {
        ReadWindowFields(r, h);
        h.reserved72 = r.U32(kAtReserved72);
        r.Bytes(kAtReserved76, h.reserved76, sizeof h.reserved76);
        h.reserved92 = r.U32(kAtReserved92);
        h.reserved96 = r.U32(kAtReserved96);
    }

    const uint32_t countAt = RoomOrderCountAt(v);
    const uint32_t count = r.U32(countAt);
    const uint64_t indicesAt = static_cast<uint64_t>(countAt) + 4;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. The test also comes before the resize, so a damaged count cannot ask for a huge
    // list.
    if (!r.ok || !r.Has(indicesAt, static_cast<uint64_t>(count) * 4))
        return Chunk_Damaged(nullptr, "its room order runs past the chunk");
    h.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) h.roomOrder[i] = r.S32(indicesAt + 4ULL * i);

    h.hasGameSpeed = v >= kSinceGameSpeed && h.isVersion2;
    // The speed follows the last room index and the gap. With version 14 and 3 rooms the indices
    // start at 132 and take 12 bytes, so the speed is read at 132 + 12 + 40 = 184.
    h.gameSpeed = h.hasGameSpeed
                      ? r.F32(indicesAt + 4ULL * count + kGameSpeedGap)
                      : 0.0;

    if (!r.ok) return Chunk_Damaged(nullptr, "its body is shorter than the fields of format version %d", v);
    // The values are published only now, and the timer, id counters and built-in objects are
    // touched only after that, so a refused header changes none of them. From here on the code
    // reads g_GameHeader, as h has been moved from.
    g_GameHeader = std::move(h);
    // Newer games pace by the frame timer: their speed, or no waiting at all without one.
    g_GameFrameTimer.SetFPS(g_GameHeader.hasGameSpeed ? g_GameHeader.gameSpeed : 0.0);
    Instance_SetLastId(g_GameHeader.firstFreeInstanceId);
    Room_SetLastTileId(g_GameHeader.firstFreeTileId);
    if (g_GameHeader.objectMode) JS_InitBuiltinObjects();
    return true;
}
