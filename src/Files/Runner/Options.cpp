/*
 * Fills g_Options and parts of g_CommandLine from two sources: an options chunk body and an ini
 * file. For the chunk, the sign of the first word picks a layout, two field tables drive the flag
 * and word reads, and the constants are then looked up as strings in the whole package. All of
 * that lands in a local copy that replaces g_Options only after every read has passed. The ini
 * readers instead write straight into the globals, key by key, and an absent key leaves its
 * setting alone. The defaults and the flag bits depend on g_GameHeader, so the header has to be
 * read first.
 */
#include "Files/Runner/Options.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/IniFile.h"

namespace {

// --- Options chunk layouts ------------------------------------------------------------------

constexpr uint32_t kAbsent = UINT32_MAX;  // the field has no place in that layout

// A flag: a nonzero word of the old layout, a bit of the new layout's flag bits.
struct FlagField {
    // Byte offset into the body. A row with kAbsent is skipped for the old layout, so that option
    // keeps the value it had before the load.
    uint32_t oldOffset;
    // Counted from the least significant bit: flag bits of 0x14 have bits 2 and 4 set, which turns
    // on newAudio and showCursor.
    uint32_t newBit;
    bool GameOptions::*field;
};
constexpr FlagField kFlagFields[] = {
    {0, 0, &GameOptions::startFullscreen},
    {8, 2, &GameOptions::newAudio},
    {16, 4, &GameOptions::showCursor},
    {36, 7, &GameOptions::changeDisplayMode},
    {60, 9, &GameOptions::altEnterFullscreen},
    {88, 15, &GameOptions::freezeOnLostFocus},
    {128, 21, &GameOptions::errorsFatal},
    {132, 22, &GameOptions::missingVariableMarker},
    {kAbsent, 26, &GameOptions::fastCollision},
    {kAbsent, 27, &GameOptions::fastCollisionBoundingBox},
};

// A 32-bit word at the same meaning in both layouts.
struct WordField {
    uint32_t oldOffset;
    uint32_t newOffset;
    int32_t GameOptions::*field;
};
constexpr WordField kWordFields[] = {
    {32, 20, &GameOptions::windowColour},
    {40, 24, &GameOptions::colourDepth},
    {44, 28, &GameOptions::resolution},
    {48, 32, &GameOptions::frequency},
};

struct Layout {
    bool isNew;
    // With the new layout the count sits at byte 60, so the first pair starts at 64 and the second
    // at 72, its value offset at 76.
    uint32_t constantCountAt;  // the pairs {name offset, value offset} follow the count
};
constexpr Layout kOldLayout = {false, 140};
constexpr Layout kNewLayout = {true, 60};

constexpr uint32_t kAtMarker = 0;
constexpr uint32_t kAtLayoutVersion = 4;
constexpr uint32_t kAtFlagBits = 8;
constexpr uint32_t kSupportedLayoutVersion = 2;
// The new layout's bit 23 exists only from this header format version on.
constexpr int32_t kBit23SinceFormatVersion = 5;
constexpr uint64_t kBit23 = 1ULL << 23;

// Does not test r.ok: a read past the body stores 0 or false and clears ok, and Options_Load then
// throws the whole copy away.
void ReadLayoutFields(ChunkReader& r, const Layout& layout, GameOptions& o) {
    if (layout.isNew) {
        o.flagBits = r.U64(kAtFlagBits);
        // Cleared in the stored bits too, so later users of flagBits see it as 0: format version 4
        // loses the bit, 5 keeps it.
        if (g_GameHeader.formatVersion < kBit23SinceFormatVersion) o.flagBits &= ~kBit23;
    }
    // Only the low word of the new layout's flag bits is tested.
    const uint32_t lowBits = static_cast<uint32_t>(o.flagBits);
    for (const FlagField& f : kFlagFields) {
        if (layout.isNew) {
            o.*f.field = (lowBits >> f.newBit & 1) != 0;
        } else if (f.oldOffset != kAbsent) {
            o.*f.field = r.U32(f.oldOffset) != 0;
        }
    }
    for (const WordField& w : kWordFields) {
        o.*w.field = r.S32(layout.isNew ? w.newOffset : w.oldOffset);
    }
}

// The C library's strtoul with base 0: decimal, 0x hexadecimal or 0 octal.
uint32_t ParseCNumber(const std::string& text) {
    // Text that does not start with a number gives 0; "0x1F" gives 31 and "017" gives 15.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// Splits the constants into the two settings and the user constants, in order.
bool ReadConstants(ChunkReader& r, const Layout& layout, const uint8_t* base, uint32_t size,
                   GameOptions& o, int32_t& sleepMargin, bool& sleepMarginGiven) {
    const uint32_t count = r.U32(layout.constantCountAt);
    const uint64_t pairsAt = static_cast<uint64_t>(layout.constantCountAt) + 4;
    // Checked before the loop so that a damaged count cannot drive it. The 64-bit product cannot
    // wrap: a new-layout body of 100 bytes has room for 4 pairs (64 + 32 = 96), and a count of 5
    // needs 104 and is refused.
    if (!r.ok || !r.Has(pairsAt, static_cast<uint64_t>(count) * 8)) return false;

    o.constants.clear();
    for (uint32_t i = 0; i < count; ++i) {
        UserConstant c;
        // The pairs are read relative to the options body, but the offsets they hold count from
        // the start of the package.
        if (!Package_ReadString(base, size, r.U32(pairsAt + 8ULL * i), c.name) ||
            !Package_ReadString(base, size, r.U32(pairsAt + 8ULL * i + 4), c.value)) {
            return false;
        }
        if (c.name == kConstantSleepMargin) {
            // Handed back rather than stored in g_CommandLine, because a later constant can still
            // make the load fail. If the name occurs twice, the last one wins.
            sleepMargin = Runner_ParseDecimal(c.value);
            sleepMarginGiven = true;
        } else if (c.name == kConstantDrawColour) {
            o.drawColour = ParseCNumber(c.value);
        } else {
            // The version numbers are picked out here but also stay in the list as ordinary user
            // constants, unlike the two settings above.
            if (c.name == "VersionMajor") o.versionMajor = Runner_ParseDecimal(c.value);
            if (c.name == "VersionMinor") o.versionMinor = Runner_ParseDecimal(c.value);
            o.constants.push_back(std::move(c));
        }
    }
    return true;
}

// --- options.ini --------------------------------------------------------------------------

constexpr const char kSectionWindows[] = "Windows";
constexpr const char kSectionDefault[] = "DEFAULT";

// The value of a key that is present, else null.
const char* Present(CIniFile* ini, const char* section, const char* key) {
    return ini->ReadString(section, key, nullptr);
}

// Treats a key with an empty value as absent, so a bare "SleepMargin=" keeps the current margin
// instead of being parsed as a number.
const char* PresentNotEmpty(CIniFile* ini, const char* section, const char* key) {
    const char* value = Present(ini, section, key);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

struct OrientationKey {
    const char* key;
    int32_t GameOptions::*field;
};
constexpr OrientationKey kOrientationKeys[] = {
    {"OrientLandscape", &GameOptions::orientLandscape},
    {"OrientLandscapeFlipped", &GameOptions::orientLandscapeFlipped},
    {"OrientPortrait", &GameOptions::orientPortrait},
    {"OrientPortraitFlipped", &GameOptions::orientPortraitFlipped},
};

// The two words match only in this exact case. Other text is parsed as a number and reduced to 0
// or 1, so "2" gives 1.
int32_t OrientationValue(const char* text) {
    if (std::strcmp(text, "True") == 0) return 1;
    if (std::strcmp(text, "False") == 0) return 0;
    return Runner_ParseDecimal(text) != 0 ? 1 : 0;
}

// Turning debug off leaves the overlay flags as they were; only turning it on sets them.
void ApplyIniDebug(bool on) {
    g_CommandLine.debugMode = on;
    if (on) g_CommandLine.debugOverlayFlags = 2;
}

// Splits at the first colon: "devbox:6502" gives host "devbox" and port 6502, and also switches
// the new debugger on. Without a colon the port and that switch keep their values.
void ApplyIniDebugIP(const char* value) {
    std::string host = value;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        g_Options.debugPort = Runner_ParseDecimal(host.substr(colon + 1));
        host.resize(colon);
        g_Options.newDebugger = true;
    }
    g_Options.debugIP = std::move(host);
    RunnerConsole->Output("debugIP=%s Port=%d\n", g_Options.debugIP.c_str(), g_Options.debugPort);
}

}  // namespace

// Copies field by field because assigning a whole GameOptions would also reset the orientation and
// debugger settings that options.ini fills in.
void Options_SetDefaults() {
    GameOptions defaults;
    GameOptions& o = g_Options;
    o.startFullscreen = defaults.startFullscreen;
    o.newAudio = defaults.newAudio;
    o.showCursor = defaults.showCursor;
    o.windowColour = defaults.windowColour;
    o.changeDisplayMode = defaults.changeDisplayMode;
    o.colourDepth = defaults.colourDepth;
    o.resolution = defaults.resolution;
    o.frequency = defaults.frequency;
    o.altEnterFullscreen = defaults.altEnterFullscreen;
    o.freezeOnLostFocus = defaults.freezeOnLostFocus;
    o.errorsFatal = defaults.errorsFatal;
    o.missingVariableMarker = defaults.missingVariableMarker;
    // A package without a draw colour of its own keeps the one its format starts with.
    o.drawColour = g_GameHeader.isVersion2 ? kNewFormatDrawColour : defaults.drawColour;
    o.flagBits = defaults.flagBits;
    o.constants.clear();
    o.body = nullptr;
    o.bodyLength = 0;
    g_CommandLine.showErrors = true;
}

OptionsLoadResult Options_Load(const uint8_t* body, uint32_t length, const uint8_t* packageBase,
                               uint32_t packageSize) {
    ChunkReader r(body, length);
    // The old layout keeps its startFullscreen word at this same offset, so 0 or 1 there means
    // old, while a word with the top bit set, such as 0x80000000, reads as negative and means new.
    const bool isNew = r.S32(kAtMarker) < 0;
    if (isNew && r.U32(kAtLayoutVersion) != kSupportedLayoutVersion) {
        // A body too short to hold the version word reads it as 0, which also differs from 2; ok
        // tells that damage from a real other version.
        if (r.ok) return OptionsLoadResult::OtherLayoutVersion;
        Chunk_Damaged("OPTN", "its body is shorter than its layout's fields");
        return OptionsLoadResult::Damaged;
    }
    const Layout& layout = isNew ? kNewLayout : kOldLayout;

    // Starts from the current values, so options the chunk does not carry survive the move back.
    GameOptions o = g_Options;
    // Kept as a pointer, not a copy, so the caller's block must outlive g_Options.
    o.body = body;
    o.bodyLength = length;
    ReadLayoutFields(r, layout, o);
    // Overrides only the decoded option; bit 0 of flagBits still shows what the package asked for.
    if (g_CommandLine.neverFullscreen) o.startFullscreen = false;

    int32_t sleepMargin = 0;
    bool sleepMarginGiven = false;
    if (!ReadConstants(r, layout, packageBase, packageSize, o, sleepMargin, sleepMarginGiven) ||
        !r.ok) {
        Chunk_Damaged("OPTN", r.ok ? "a constant lies outside the package" : "its body is shorter than its layout's fields");
        return OptionsLoadResult::Damaged;
    }

    g_Options = std::move(o);
    // The package's margin wins over the command line and options.ini.
    if (sleepMarginGiven) g_CommandLine.sleepMargin = sleepMargin;
    return OptionsLoadResult::Loaded;
}

// Each key is read only where the command line has not already decided the setting. For manualSync
// the value itself is the test, so the ini file can turn it on but not off.
void Runner_ReadWindowsIni(CIniFile* ini) {
    if (ini == nullptr) return;
    if (!g_CommandLine.vertexBufferOverride) {
        if (const char* v = PresentNotEmpty(ini, kSectionWindows, "VertexBufferMethod")) {
            const int32_t method = Runner_ParseDecimal(v);
            // A method outside 0 to 2 is ignored and the earlier one stays, whereas a negative
            // sleep margin below is raised to 0.
            if (method >= 0 && method <= 2) g_CommandLine.vertexBufferMethod = method;
        }
    }
    if (!g_CommandLine.manualSync) {
        if (const char* v = PresentNotEmpty(ini, kSectionWindows, "AlternateSyncMethod")) {
            g_CommandLine.manualSync = Runner_ParseDecimal(v) != 0;
        }
    }
    if (!g_CommandLine.sleepMarginSet) {
        if (const char* v = PresentNotEmpty(ini, kSectionWindows, "SleepMargin")) {
            const int32_t margin = Runner_ParseDecimal(v);
            g_CommandLine.sleepMargin = margin < 0 ? 0 : margin;
        }
    }
}

// The "DEFAULT" keys have no command-line guard: Debug and Trace, when present, replace what
// g_CommandLine held.
void Runner_ReadOptionsIni(CIniFile* ini) {
    if (ini == nullptr) return;
    Runner_ReadWindowsIni(ini);

    for (const OrientationKey& k : kOrientationKeys) {
        if (const char* v = Present(ini, kSectionDefault, k.key)) {
            g_Options.*k.field = OrientationValue(v);
        }
    }
    if (const char* v = Present(ini, kSectionDefault, "Debug")) {
        ApplyIniDebug(Runner_ParseDecimal(v) != 0);
    }
    if (const char* v = Present(ini, kSectionDefault, "Trace")) {
        g_CommandLine.trace = Runner_ParseDecimal(v) != 0;
    }
    if (const char* v = Present(ini, kSectionDefault, "NewDebugger")) {
        g_Options.newDebugger = Runner_ParseDecimal(v) != 0;
    }
    // Comes after NewDebugger so that an address with a port switches the new debugger on even if
    // that key said 0.
    if (const char* v = Present(ini, kSectionDefault, "debugIP")) ApplyIniDebugIP(v);
}
