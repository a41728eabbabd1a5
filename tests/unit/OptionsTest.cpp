/*
 * Checks how the options chunk, the constants inside it, the command line and options.ini end up
 * in the global option state. The tests build a chunk body by hand in one of two layouts, with
 * constant strings going into a separate pool, then load both and look at g_Options and
 * g_CommandLine. Those globals and g_GameHeader are shared by the tests, so the fixture puts them
 * back to fresh values before and after each one. Order matters within a test: the header's format
 * version and the command-line overrides have to be in place before the load or the ini read that
 * consults them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Support/IniFile.h"

namespace {

// A growable byte buffer that serves both as a chunk body and as the string pool. Words go in at
// fixed offsets, while strings are appended at the end.
struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t n = 0) : b(n, 0) {}
    void Put32(size_t at, uint32_t v) {
        // Writing past the end grows the buffer with zeros and keeps what is already there, so
        // words can be put in without regard to order.
        if (b.size() < at + 4) b.resize(at + 4, 0);
        // Low byte first: 0x123456 is stored as 56 34 12 00.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Put64(size_t at, uint64_t v) {
        Put32(at, static_cast<uint32_t>(v));
        Put32(at + 4, static_cast<uint32_t>(v >> 32));
    }
    // Returns the offset the string starts at, which is the size before the append. The
    // terminating NUL is copied too, because the loader has to find where the string ends.
    uint32_t Str(const char* s) {
        const auto at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    const uint8_t* data() const { return b.data(); }
    uint32_t size() const { return static_cast<uint32_t>(b.size()); }
};

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Offsets of the constant count in the old and the new layout. The name and value pairs follow the
// count word directly, 8 bytes for a pair, so they begin at 144 and 64.
constexpr uint32_t kOldCountAt = 140;
constexpr uint32_t kNewCountAt = 60;

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Tests that loop over cases also call this between cases. It leaves the fixture's string pool
    // alone, and the format version of 15 is only a start value that a test may lower afterwards.
    static void Reset() {
        g_Options = GameOptions{};
        g_CommandLine = RunnerCommandLine{};
        g_GameHeader = GameHeader{};
        g_GameHeader.formatVersion = 15;
    }

    // Writes the constants at countAt, their strings going into the package pool.
    void PutConstants(Bytes& body, uint32_t countAt, const Pairs& pairs) {
        body.Put32(countAt, static_cast<uint32_t>(pairs.size()));
        // A pair is two pool offsets, name then value. With the count at 140, pair 0 lies at 144
        // and 148 and pair 1 at 152 and 156.
        for (size_t i = 0; i < pairs.size(); ++i) {
            body.Put32(countAt + 4 + 8 * i, pool.Str(pairs[i].first));
            body.Put32(countAt + 8 + 8 * i, pool.Str(pairs[i].second));
        }
    }
    Bytes OldBody(const Pairs& pairs = {}) {
        Bytes body(kOldCountAt + 4);
        PutConstants(body, kOldCountAt, pairs);
        return body;
    }
    Bytes NewBody(uint64_t flags, const Pairs& pairs = {}) {
        Bytes body(kNewCountAt + 4);
        // The top bit of the first word marks the new layout. The word after it is the layout
        // version, and 2 is the one the loader reads.
        body.Put32(0, 0x80000000u);
        body.Put32(4, 2);
        body.Put64(8, flags);
        PutConstants(body, kNewCountAt, pairs);
        return body;
    }
    // The pool's address is taken here and not earlier, because building a body appends strings
    // and may move the pool's storage. In Load(OldBody(pairs)) the body is complete before this
    // line runs.
    OptionsLoadResult Load(const Bytes& body) {
        return Options_Load(body.data(), body.size(), pool.data(), pool.size());
    }

    // Starts with one zero byte so that no string ever gets offset 0, which stands for no string.
    // The first string added lands at offset 1.
    Bytes pool{1};
};

TEST_F(OptionsTest, OldLayoutWords) {
    Bytes body = OldBody();
    // The words at 36 and 128 hold 7 and 2 rather than 1, which shows that a switch is on for
    // nonzero values other than 1. The zeros at 16 and 60 back the two switches expected to be
    // off.
    struct Word {
        uint32_t at;
        uint32_t value;
    } words[] = {{8, 1}, {16, 0}, {32, 0x123456}, {36, 7}, {40, 32}, {44, 5}, {48, 60},
                 {60, 0}, {88, 1}, {128, 2}, {132, 1}};
    for (const Word& w : words) body.Put32(w.at, w.value);
    ASSERT_EQ(Load(body), OptionsLoadResult::Loaded);
    const GameOptions& o = g_Options;
    EXPECT_TRUE(o.newAudio);
    EXPECT_FALSE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0x123456);
    EXPECT_TRUE(o.changeDisplayMode);
    EXPECT_EQ(o.colourDepth, 32);
    EXPECT_EQ(o.resolution, 5);
    EXPECT_EQ(o.frequency, 60);
    EXPECT_FALSE(o.altEnterFullscreen);
    EXPECT_TRUE(o.freezeOnLostFocus);
    EXPECT_TRUE(o.errorsFatal);
    EXPECT_TRUE(o.missingVariableMarker);
    // None of the words above belongs to this option, so it has to stay off after an old-layout
    // load.
    EXPECT_FALSE(o.fastCollision);
}

TEST_F(OptionsTest, NewLayoutFlagBits) {
    struct Bit {
        int bit;
        bool GameOptions::*field;
    } bits[] = {
        {0, &GameOptions::startFullscreen},    {2, &GameOptions::newAudio},
        {4, &GameOptions::showCursor},         {7, &GameOptions::changeDisplayMode},
        {9, &GameOptions::altEnterFullscreen}, {15, &GameOptions::freezeOnLostFocus},
        {21, &GameOptions::errorsFatal},       {22, &GameOptions::missingVariableMarker},
        {26, &GameOptions::fastCollision},     {27, &GameOptions::fastCollisionBoundingBox},
    };
    // Clears one bit at a time and leaves the others set. For bit 2 the flags are
    // 0xFFFFFFFFFFFFFFFB: newAudio must be false and the nine other fields true, so two swapped
    // bits cannot go unnoticed.
    for (const Bit& b : bits) {
        SCOPED_TRACE(testing::Message() << "bit " << b.bit);
        Reset();
        // Switched off first, so that finding them on after the load is not just the start value
        // showing through.
        g_Options.showCursor = false;
        g_Options.altEnterFullscreen = false;
        // Every other bit set, and the high word too, which nothing tests.
        ASSERT_EQ(Load(NewBody(~(1ULL << b.bit))), OptionsLoadResult::Loaded);
        for (const Bit& other : bits) EXPECT_EQ(g_Options.*other.field, other.bit != b.bit);
    }
    // The second half checks the plain number words of the new layout. With all flags zero the
    // cursor must also be off, since bit 4 is clear.
    Reset();
    Bytes body = NewBody(0);
    body.Put32(20, 0xABCDEF);
    body.Put32(24, 16);
    body.Put32(28, 3);
    body.Put32(32, 75);
    ASSERT_EQ(Load(body), OptionsLoadResult::Loaded);
    EXPECT_EQ(g_Options.windowColour, 0xABCDEF);
    EXPECT_EQ(g_Options.colourDepth, 16);
    EXPECT_EQ(g_Options.resolution, 3);
    EXPECT_EQ(g_Options.frequency, 75);
    EXPECT_FALSE(g_Options.showCursor);
}

// Below format version 5 the loader drops bit 23 and keeps its neighbour: 0x1800000 is stored as
// 0x1000000. From version 5 on the bit survives.
TEST_F(OptionsTest, NewLayoutBit23OnlyFromFormatVersion5) {
    g_GameHeader.formatVersion = 4;
    ASSERT_EQ(Load(NewBody(1ULL << 23 | 1ULL << 24)), OptionsLoadResult::Loaded);
    EXPECT_EQ(g_Options.flagBits, 1ULL << 24);
    g_GameHeader.formatVersion = 5;
    ASSERT_EQ(Load(NewBody(1ULL << 23)), OptionsLoadResult::Loaded);
    EXPECT_EQ(g_Options.flagBits, 1ULL << 23);
}

// The command line beats a package that asks for full screen. The request is word 0 in the old
// layout and flag bit 0 in the new one. A word 0 of 1 has its top bit clear, so it still reads as
// the old layout.
TEST_F(OptionsTest, InAWindowNeverStartsFullscreen) {
    g_CommandLine.neverFullscreen = true;
    Bytes old = OldBody();
    old.Put32(0, 1);
    ASSERT_EQ(Load(old), OptionsLoadResult::Loaded);
    EXPECT_FALSE(g_Options.startFullscreen);
    ASSERT_EQ(Load(NewBody(1)), OptionsLoadResult::Loaded);
    EXPECT_FALSE(g_Options.startFullscreen);
}

// Names beginning with @@ set something and are left out of the constant list. The two version
// names set a number and stay in the list as well, so five pairs leave three constants, in their
// original order.
TEST_F(OptionsTest, SpecialConstantsAreSettingsInBothLayouts) {
    const Pairs pairs = {{"@@DrawColour", "0xFF0000"},
                         {"VersionMajor", "3"},
                         {"@@SleepMargin", "7"},
                         {"VersionMinor", "12"},
                         {"MY_CONST", "42"}};
    for (bool isNew : {false, true}) {
        SCOPED_TRACE(isNew ? "new layout" : "old layout");
        Reset();
        g_CommandLine.sleepMargin = 4;
        g_CommandLine.sleepMarginSet = true;  // the package's margin still wins
        ASSERT_EQ(Load(isNew ? NewBody(0, pairs) : OldBody(pairs)), OptionsLoadResult::Loaded);
        EXPECT_EQ(g_Options.drawColour, 0xFF0000u);
        EXPECT_EQ(g_CommandLine.sleepMargin, 7);
        EXPECT_EQ(g_Options.versionMajor, 3);
        EXPECT_EQ(g_Options.versionMinor, 12);
        ASSERT_EQ(g_Options.constants.size(), 3u);
        EXPECT_EQ(g_Options.constants[0].name, "VersionMajor");
        EXPECT_EQ(g_Options.constants[1].name, "VersionMinor");
        EXPECT_EQ(g_Options.constants[2].name, "MY_CONST");
        EXPECT_EQ(g_Options.constants[2].value, "42");
    }
}

TEST_F(OptionsTest, DrawColourInCNotation) {
    // The text is read as a C literal: a leading 0x means hexadecimal and a leading 0 octal, so
    // "010" gives 8. Text that is no number gives 0.
    struct Case {
        const char* text;
        uint32_t colour;
    } cases[] = {{"255", 255}, {"0x00FF00", 0xFF00}, {"010", 8}, {"junk", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(Load(OldBody({{"@@DrawColour", c.text}})), OptionsLoadResult::Loaded);
        EXPECT_EQ(g_Options.drawColour, c.colour) << c.text;
        EXPECT_TRUE(g_Options.constants.empty());
    }
}

// With a layout version of 3 in place of 2 the loader stops before the flags and the constants.
// The sleep margin therefore keeps its default of 10 although the body carries a value of 1.
TEST_F(OptionsTest, OtherNewLayoutVersionReadsNothing) {
    Bytes body = NewBody(1ULL << 2, {{"A", "1"}, {"@@SleepMargin", "1"}});
    body.Put32(4, 3);
    EXPECT_EQ(Load(body), OptionsLoadResult::OtherLayoutVersion);
    EXPECT_FALSE(g_Options.newAudio);
    EXPECT_TRUE(g_Options.constants.empty());
    EXPECT_EQ(g_CommandLine.sleepMargin, 10);
}

TEST_F(OptionsTest, ShortOrDamagedBodiesChangeNothing) {
    const Pairs two = {{"A", "1"}, {"@@SleepMargin", "3"}};
    // The lengths sit just short of the boundaries. In the old layout the count ends at 144 and
    // the two pairs at 160, so 143 and 159 are each one byte too few. In the new layout the
    // matching ends are 64 and 80.
    struct Case {
        const char* what;
        Bytes body;
        std::vector<uint32_t> lengths;
    } cases[] = {
        {"old, no count", OldBody(two), {0, 3, 4, 139, 143}},
        {"old, pairs cut", OldBody(two), {144, 151, 152, 159}},
        {"new, header cut", NewBody(4, two), {0, 4, 7, 8, 15, 35, 63}},
        {"new, pairs cut", NewBody(4, two), {64, 71, 79}},
    };
    for (const Case& c : cases) {
        for (uint32_t len : c.lengths) {
            SCOPED_TRACE(testing::Message() << c.what << ", length " << len);
            Reset();
            // An entry put there beforehand shows whether a refused load has already cleared or
            // replaced the list.
            g_Options.constants = {{"kept", "1"}};
            // Only the length is cut, and the bytes after it are still in the buffer. A loader
            // that ignored the length would find good data and report Loaded.
            EXPECT_EQ(Options_Load(c.body.data(), len, pool.data(), pool.size()),
                      OptionsLoadResult::Damaged);
            EXPECT_EQ(g_Options.constants.size(), 1u);
            EXPECT_FALSE(g_Options.newAudio);
            EXPECT_EQ(g_CommandLine.sleepMargin, 10);
        }
        // The same body loads at full length, so the refusals above come from the length alone.
        EXPECT_EQ(Options_Load(c.body.data(), c.body.size(), pool.data(), pool.size()),
                  OptionsLoadResult::Loaded);
    }

    // Constant strings outside the package, or running off its end.
    Bytes body = OldBody({{"A", "1"}});
    // This is the value offset of the first pair. The pool's size is the first offset that lies
    // outside the pool.
    body.Put32(kOldCountAt + 8, pool.size());
    EXPECT_EQ(Load(body), OptionsLoadResult::Damaged);
    body.Put32(kOldCountAt + 8, 0);  // none: an empty value
    EXPECT_EQ(Load(body), OptionsLoadResult::Loaded);
    // The last pool byte now has no NUL after it, so a name that starts there runs off the end.
    pool.b.push_back('z');
    body.Put32(kOldCountAt + 4, pool.size() - 1);
    EXPECT_EQ(Load(body), OptionsLoadResult::Damaged);
    // 0x20000001 * 8 is 0x100000008, whose low 32 bits are 8. That is one pair, which this body
    // does hold, so the size has to be worked out in more than 32 bits.
    body.Put32(kOldCountAt, 0x20000001u);  // count * 8 wraps a 32-bit sum
    EXPECT_EQ(Load(body), OptionsLoadResult::Damaged);
}

TEST_F(OptionsTest, DefaultsResetOnlyTheChunkValues) {
    // Loads with all flags set so that the switches stand away from their off state before the
    // defaults are applied.
    ASSERT_EQ(Load(NewBody(~0ULL, {{"VersionMajor", "2"}, {"@@DrawColour", "5"}})),
              OptionsLoadResult::Loaded);
    g_CommandLine.showErrors = false;
    g_CommandLine.sleepMargin = 3;
    g_Options.orientPortrait = 1;
    Options_SetDefaults();

    const GameOptions fresh;
    const GameOptions& o = g_Options;
    EXPECT_EQ(o.startFullscreen, fresh.startFullscreen);
    EXPECT_EQ(o.newAudio, fresh.newAudio);
    EXPECT_TRUE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0xFFFFFF);
    EXPECT_FALSE(o.changeDisplayMode);
    EXPECT_EQ(o.colourDepth, 0);
    EXPECT_TRUE(o.altEnterFullscreen);
    EXPECT_FALSE(o.freezeOnLostFocus);
    EXPECT_FALSE(o.errorsFatal);
    EXPECT_FALSE(o.missingVariableMarker);
    EXPECT_EQ(o.drawColour, kDefaultDrawColour);
    EXPECT_TRUE(o.constants.empty());
    EXPECT_TRUE(g_CommandLine.showErrors);
    // Kept: the fast-collision pair, the version numbers, the margin and options.ini values.
    EXPECT_TRUE(o.fastCollision);
    EXPECT_TRUE(o.fastCollisionBoundingBox);
    EXPECT_EQ(o.versionMajor, 2);
    EXPECT_EQ(g_CommandLine.sleepMargin, 3);
    EXPECT_EQ(o.orientPortrait, 1);
}

// --- options.ini ----------------------------------------------------------------------------

struct Ini {
    CIniFile file;
    // Parses from memory, so the ini tests need no file on disk.
    explicit Ini(const char* text) { file.ParseText(text); }
};

TEST_F(OptionsTest, IniValuesReachTheOptions) {
    Ini ini(
        "[Windows]\n"
        "VertexBufferMethod=2\n"
        "AlternateSyncMethod=1\n"
        "SleepMargin=25\n"
        "[DEFAULT]\n"
        "OrientLandscape=True\n"
        "OrientLandscapeFlipped=False\n"
        "OrientPortrait=yes\n"
        "OrientPortraitFlipped=3\n"
        "Debug=1\n"
        "Trace=1\n"
        "NewDebugger=0\n"
        "debugIP=host.example:6502\n");
    // Starts at 1 so that "False" is seen to write a 0 and not merely to leave the field alone.
    g_Options.orientLandscapeFlipped = 1;
    Runner_ReadOptionsIni(&ini.file);
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, 2);
    EXPECT_TRUE(g_CommandLine.manualSync);
    EXPECT_EQ(g_CommandLine.sleepMargin, 25);
    EXPECT_EQ(g_Options.orientLandscape, 1);
    EXPECT_EQ(g_Options.orientLandscapeFlipped, 0);
    // "yes" does not count as true. A nonzero number does, and is stored as 1, as the 3 for the
    // next key shows.
    EXPECT_EQ(g_Options.orientPortrait, 0);
    EXPECT_EQ(g_Options.orientPortraitFlipped, 1);
    EXPECT_TRUE(g_CommandLine.debugMode);
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 2);
    EXPECT_TRUE(g_CommandLine.trace);
    // The colon in debugIP switches the new debugger on after "NewDebugger" was read.
    EXPECT_TRUE(g_Options.newDebugger);
    EXPECT_EQ(g_Options.debugIP, "host.example");
    EXPECT_EQ(g_Options.debugPort, 6502);
}

// The vertex buffer method and the sleep margin each have a flag saying the command line set them.
// Manual sync has none: once it is on, a 0 in the ini does not switch it off.
TEST_F(OptionsTest, CommandLineOverridesWinOverTheIni) {
    Ini ini(
        "[Windows]\n"
        "VertexBufferMethod=0\n"
        "AlternateSyncMethod=0\n"
        "SleepMargin=25\n");
    g_CommandLine.vertexBufferOverride = true;
    g_CommandLine.vertexBufferMethod = 1;
    g_CommandLine.manualSync = true;
    g_CommandLine.sleepMargin = 4;
    g_CommandLine.sleepMarginSet = true;
    Runner_ReadOptionsIni(&ini.file);
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, 1);
    EXPECT_TRUE(g_CommandLine.manualSync);
    EXPECT_EQ(g_CommandLine.sleepMargin, 4);
}

TEST_F(OptionsTest, IniEdgeValues) {
    // The checks capture nothing and look only at globals, which lets the lambdas convert to plain
    // function pointers. A negative margin becomes 0, an empty one keeps 10, a method of 3 ends as
    // 0, and an address without a colon leaves the port at 0 and the debugger off.
    struct Case {
        const char* text;
        void (*check)();
    } cases[] = {
        {"[Windows]\nSleepMargin=-5\n", [] { EXPECT_EQ(g_CommandLine.sleepMargin, 0); }},
        {"[Windows]\nSleepMargin=\n", [] { EXPECT_EQ(g_CommandLine.sleepMargin, 10); }},
        {"[Windows]\nVertexBufferMethod=3\n",
         [] { EXPECT_EQ(g_CommandLine.vertexBufferMethod, 0); }},
        {"[DEFAULT]\ndebugIP=10.0.0.2\n",
         [] {
             EXPECT_EQ(g_Options.debugIP, "10.0.0.2");
             EXPECT_EQ(g_Options.debugPort, 0);
             EXPECT_FALSE(g_Options.newDebugger);
         }},
        {"[DEFAULT]\nNewDebugger=1\n", [] { EXPECT_TRUE(g_Options.newDebugger); }},
        {"", [] { EXPECT_EQ(g_Options.orientLandscape, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        Ini ini(c.text);
        Runner_ReadOptionsIni(&ini.file);
        c.check();
    }

    // "Debug" of zero turns a command-line debug mode off.
    Reset();
    g_CommandLine.debugMode = true;
    Ini off("[DEFAULT]\nDebug=0\n");
    Runner_ReadOptionsIni(&off.file);
    EXPECT_FALSE(g_CommandLine.debugMode);
}

}  // namespace
