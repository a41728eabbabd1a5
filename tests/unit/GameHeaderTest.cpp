/*
 * Builds package headers byte by byte and checks what the two reads of them leave in the global
 * g_GameHeader. MakeHeader lays out a body for a chosen format version, with its name fields
 * holding offsets into the string bytes of a Package. Header_PrePass takes body and strings and
 * fills most fields; Header_Apply then reads the same body for the room order and the game speed,
 * and depends on the version-2 flag the first read stored. The fixture resets the globals both
 * reads use, and table-driven tests call SetUp again wherever a case needs a fresh start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/Instance.h"

namespace {

// Little-endian bytes, written at fixed places.
struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t n = 0) : b(n, 0) {}
    // Grows the buffer when the field ends past it and otherwise overwrites in place, so a test
    // can patch one field of a finished header. The low byte goes first: 4242, which is 0x1092, is
    // stored as 92 10 00 00.
    void Put32(size_t at, uint32_t v) {
        if (b.size() < at + 4) b.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The low half comes first: 0x1122334455667788 at 104 puts 0x55667788 at 104 and 0x11223344 at
    // 108.
    void Put64(size_t at, uint64_t v) {
        Put32(at, static_cast<uint32_t>(v));
        Put32(at + 4, static_cast<uint32_t>(v >> 32));
    }
    // Copies the float's bit pattern instead of converting its value, so 50.0f is stored as
    // 0x42480000.
    void PutF32(size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(at, v);
    }
    // Appends a NUL-terminated string and returns its offset.
    uint32_t Str(const char* s) {
        // The offset has to be taken before the insert, while the size still marks where the
        // string will start.
        const auto at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    const uint8_t* data() const { return b.data(); }
    uint32_t size() const { return static_cast<uint32_t>(b.size()); }
};

// Where the room order's count lies for a format version.
uint32_t CountAt(int v) {
    // The count moves by the size of each field added before it: the display name at 100 pushes it
    // from 100 to 104, the 64-bit field at 104 pushes it on to 112, and so on to 128. Versions
    // above 14 keep the place of 14.
    if (v >= 14) return 128;
    if (v >= 13) return 124;
    if (v >= 12) return 120;
    if (v >= 11) return 112;
    if (v >= 10) return 104;
    if (v >= 8) return 100;
    return 36;
}

// The strings a header refers to. Members are initialised in declaration order, so strings must
// stay first. The three names then start at 1, 9 and 16, and the block is 25 bytes long.
struct Package {
    Bytes strings{1};  // offset 0 means "none", so no string starts there
    uint32_t config = strings.Str("Release");
    uint32_t game = strings.Str("MyGame");
    uint32_t display = strings.Str("My Game!");
};

// A header body of format version v holding every field that version has, and nothing past them.
Bytes MakeHeader(const Package& p, int v, int major, std::vector<uint32_t> rooms,
                 float speed = 30.0f) {
    Bytes h;
    const uint32_t countAt = CountAt(v);
    // Sized to end exactly after the room list, so version 14 with no rooms gives 132 bytes. A
    // version 7 body with fewer than two rooms is stretched to 48 bytes by the major version
    // written at 44.
    h.b.resize(countAt + 4 + 4 * rooms.size(), 0);
    h.b[0] = 0;
    h.b[1] = static_cast<uint8_t>(v);
    h.Put32(8, p.config);
    h.Put32(12, 100001);  // first free instance id
    h.Put32(16, 10000001);  // first free tile id
    h.Put32(20, 4242);      // game id
    if (v >= 8) {
        for (int i = 0; i < 16; ++i) h.b[24 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    h.Put32(40, p.game);
    h.Put32(44, static_cast<uint32_t>(major));
    if (v >= 8) {
        h.Put32(60, 640);
        h.Put32(64, 480);
        h.Put32(68, kInfoFullscreen | kInfoSizeable | kInfoObjectMode);
        h.Put32(72, 0x72);
        for (int i = 0; i < 16; ++i) h.b[76 + i] = static_cast<uint8_t>(i + 1);
        h.Put32(92, 0x92);
        h.Put32(96, 0x96);
    }
    if (v >= 10) h.Put32(100, p.display);
    if (v >= 11) h.Put64(104, 0x1122334455667788ULL);
    if (v >= 12) h.Put64(112, 0x5ULL);
    if (v >= 13) h.Put32(120, 765);
    if (v >= 14) h.Put32(124, 7000);
    // The rooms are written after the fixed fields because before version 8 the list starts at 40
    // and overwrites the game name and the major version. A version 7 caller must therefore pass
    // values that also work as those two fields.
    h.Put32(countAt, static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) h.Put32(countAt + 4 + 4 * i, rooms[i]);
    if (v >= 14 && major >= 2) {
        // The speed lies 40 bytes past the end of the room list: at 172 with no rooms, which makes
        // the body 176 bytes long.
        const size_t speedAt = countAt + 4 + 4 * rooms.size() + 40;
        h.PutF32(speedAt, speed);
    }
    return h;
}

class GameHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_GameHeader = GameHeader{};
        g_CommandLine = RunnerCommandLine{};
        g_StartedByAnotherGame = false;
    }
    void TearDown() override {
        // Reading a header moves the global instance-id counter, so it is put back to the value
        // before the first id for the tests that follow.
        Instance_SetLastId(kFirstInstanceId - 1);
        g_GameHeader = GameHeader{};
        g_CommandLine = RunnerCommandLine{};
        g_StartedByAnotherGame = false;
    }
    bool PrePass(const Bytes& h) {
        return Header_PrePass(h.data(), h.size(), pkg.strings.data(), pkg.strings.size());
    }
    // The order matters: Header_Apply gets no strings and relies on the flag the early read
    // stored. A refused early read skips it.
    bool Both(const Bytes& h) { return PrePass(h) && Header_Apply(h.data(), h.size()); }
    Package pkg;
};

TEST_F(GameHeaderTest, EachFormatVersionReadsItsFields) {
    struct Case {
        int version;
        int major;
    } cases[] = {{7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 2}, {14, 1}, {14, 2},
                 {15, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "V=" << c.version << " major=" << c.major);
        SetUp();
        // Before V8 the room order shares its place with the game name and the major version,
        // and ten rooms cover where later versions keep the window fields.
        std::vector<uint32_t> rooms = {pkg.game, static_cast<uint32_t>(c.major), 4, 1, 5, 9,
                                       2, 6, 5, 3};
        Bytes h = MakeHeader(pkg, c.version, c.major, rooms, 50.0f);
        ASSERT_TRUE(Both(h));
        const GameHeader& g = g_GameHeader;
        const int v = c.version;

        EXPECT_EQ(g.formatVersion, v);
        EXPECT_EQ(g.configName, "Release");
        EXPECT_EQ(g.gameName, "MyGame");
        EXPECT_EQ(g.gameId, 4242);
        EXPECT_EQ(g.majorVersion, c.major);
        EXPECT_EQ(g.isVersion2, c.major >= 2);
        EXPECT_EQ(g.newBytecode, v >= 15);
        EXPECT_EQ(g.headerKind, kHeaderKindGen8);
        EXPECT_EQ(g.firstFreeInstanceId, 100001);
        // The field fills the instance-id counter, which holds the last id handed out: the next
        // instance made takes 100002, never an id the package's rooms already use.
        EXPECT_EQ(Instance_LastId(), 100001);
        EXPECT_EQ(g.firstFreeTileId, 10000001);
        // The header points into the caller's bytes and holds no copy, so the buffer must live as
        // long as body is used.
        EXPECT_EQ(g.body, h.data());

        EXPECT_EQ(g.windowWidth, v >= 8 ? 640 : 0);
        EXPECT_EQ(g.windowHeight, v >= 8 ? 480 : 0);
        EXPECT_EQ(g.infoFlags, v >= 8 ? kInfoFullscreen | kInfoSizeable | kInfoObjectMode : 0u);
        EXPECT_EQ(g.objectMode, v >= 8);
        EXPECT_EQ(g.reserved72, v >= 8 ? 0x72u : 0u);
        EXPECT_EQ(g.reserved76[15], v >= 8 ? 16 : 0);
        EXPECT_EQ(g.reserved96, v >= 8 ? 0x96u : 0u);
        EXPECT_EQ(g.gameIdExtra[0], v >= 8 ? 0xA0 : 0);

        EXPECT_EQ(g.displayName, v >= 10 ? "My Game!" : kDefaultDisplayName);
        EXPECT_EQ(g.reserved104, v >= 11 ? 0x1122334455667788ULL : 0u);
        // Feature bits an older package lacks count as all set, unlike the other missing numbers
        // here, which read as 0.
        EXPECT_EQ(g.featureBits, v >= 12 ? 0x5ULL : kFeatureAll);
        EXPECT_EQ(g.steamAppId, v >= 13 ? 765u : 0u);
        EXPECT_EQ(g.debuggerPort, v >= 14 ? 7000 : kDefaultDebuggerPort);

        EXPECT_EQ(g.roomOrder, std::vector<int32_t>(rooms.begin(), rooms.end()));
        const bool speed = v >= 14 && c.major >= 2;
        EXPECT_EQ(g.hasGameSpeed, speed);
        EXPECT_EQ(g.gameSpeed, speed ? 50.0 : 0.0);
    }
}

TEST_F(GameHeaderTest, ShortBodiesAreRefusedAndChangeNothing) {
    // The shortest body each version accepts, for the early read and for the main walk's read.
    struct Case {
        int version;
        int major;
        uint32_t rooms;
        // Runs to the end of the last field the early read needs: 72 for version 8, whose flags
        // lie at 68, and 128 for version 14, whose port lies at 124.
        uint32_t prePassMin;
        // Runs to the end of the room list, plus 44 bytes when a game speed follows: 128 + 4 + 44
        // = 176 with no rooms, and 188 with three.
        uint32_t applyMin;
    } cases[] = {
        {7, 1, 0, 48, 40},     {7, 1, 2, 48, 48},    {8, 1, 0, 72, 104},
        {10, 1, 0, 104, 108},  {11, 1, 0, 112, 116}, {12, 1, 0, 120, 124},
        {13, 2, 0, 124, 128},  {14, 1, 0, 128, 132}, {14, 2, 0, 128, 176},
        {15, 2, 3, 128, 188},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "V=" << c.version << " rooms=" << c.rooms);
        // Each room is 7, which in version 7 also serves as the name offset. It points at the last
        // letter of "Release", so the early read still finds a terminated string.
        Bytes full = MakeHeader(pkg, c.version, c.major, std::vector<uint32_t>(c.rooms, 7));
        ASSERT_GE(full.size(), c.applyMin);
        for (uint32_t len = 0; len <= c.applyMin && len <= full.size(); ++len) {
            SCOPED_TRACE(testing::Message() << "length " << len);
            SetUp();
            // Marker values that a refused read must leave standing.
            g_GameHeader.gameName = "before";
            g_GameHeader.roomOrder = {99};
            const bool pre = Header_PrePass(full.data(), len, pkg.strings.data(),
                                            pkg.strings.size());
            EXPECT_EQ(pre, len >= c.prePassMin);
            if (!pre) {
                EXPECT_EQ(g_GameHeader.gameName, "before");
            }
            // Tried even when the early read refused: version 7 with no rooms is accepted here
            // from 40 bytes, though the early read wants 48.
            const bool apply = Header_Apply(full.data(), len);
            EXPECT_EQ(apply, len >= c.applyMin);
            if (!apply) {
                EXPECT_EQ(g_GameHeader.roomOrder, std::vector<int32_t>{99});
            }
        }
    }
}

TEST_F(GameHeaderTest, RoomCountPastTheBodyIsRefused) {
    Bytes h = MakeHeader(pkg, 15, 2, {1, 2});
    ASSERT_TRUE(PrePass(h));  // the version-2 flag decides whether a game speed follows
    // A wrapped product would be 4, the size of a one-room list, and would pass a careless length
    // check.
    h.Put32(128, 0x40000001u);  // count * 4 wraps a 32-bit sum
    EXPECT_FALSE(Header_Apply(h.data(), h.size()));
    // Three rooms end at 144 and would fit, but the speed would then end at 188 in a body of 184
    // bytes.
    h.Put32(128, 3);
    EXPECT_FALSE(Header_Apply(h.data(), h.size()));  // the speed now lies past the end
}

TEST_F(GameHeaderTest, StringOffsetsMustLieInThePackageWithTheirTerminator) {
    struct Case {
        uint32_t at;  // the field holding the string offset
        int version;
    } fields[] = {{8, 15}, {40, 15}, {100, 15}};
    for (const Case& f : fields) {
        SCOPED_TRACE(testing::Message() << "field at " << f.at);
        Bytes h = MakeHeader(pkg, f.version, 2, {});
        h.Put32(f.at, pkg.strings.size());  // just past the end
        EXPECT_FALSE(PrePass(h));
        h.Put32(f.at, 0xFFFFFFFFu);
        EXPECT_FALSE(PrePass(h));

        // An unterminated string at the very end of the package.
        Package unterminated;
        // The added letter sits at offset 25, inside the package but with no NUL after it.
        unterminated.strings.b.push_back('x');
        h.Put32(f.at, unterminated.strings.size() - 1);
        EXPECT_FALSE(Header_PrePass(h.data(), h.size(), unterminated.strings.data(),
                                    unterminated.strings.size()));

        h.Put32(f.at, 0);  // none: an empty name
        EXPECT_TRUE(PrePass(h));
    }
    // Each round starts from a new header, so only the last field's zero shows here. An offset of
    // 0 gives an empty display name, not the default one.
    EXPECT_EQ(g_GameHeader.configName, "Release");
    EXPECT_EQ(g_GameHeader.gameName, "MyGame");
    EXPECT_EQ(g_GameHeader.displayName, "");
}

TEST_F(GameHeaderTest, InAWindowClearsFullscreenInBothReads) {
    g_CommandLine.neverFullscreen = true;
    Bytes h = MakeHeader(pkg, 15, 2, {0});
    ASSERT_TRUE(PrePass(h));
    EXPECT_EQ(g_GameHeader.infoFlags & kInfoFullscreen, 0u);
    // Set again by hand to show that the second read takes the flags from the body anew and clears
    // fullscreen itself.
    g_GameHeader.infoFlags = kInfoFullscreen;
    ASSERT_TRUE(Header_Apply(h.data(), h.size()));
    EXPECT_EQ(g_GameHeader.infoFlags, kInfoSizeable | kInfoObjectMode);
}

TEST_F(GameHeaderTest, SteamFromHeaderCommandLineOrLauncher) {
    struct Case {
        bool commandLine;
        bool launcher;
        uint32_t flags;
        bool steam;
    } cases[] = {
        {false, false, 0, false},
        {true, false, 0, true},
        {false, true, 0, true},
        {false, false, kInfoSteam, true},
    };
    for (const Case& c : cases) {
        SetUp();
        g_CommandLine.steam = c.commandLine;
        g_StartedByAnotherGame = c.launcher;
        Bytes h = MakeHeader(pkg, 14, 2, {});
        // Replaces the flags MakeHeader wrote, so that any one of the three sources is seen to be
        // enough on its own.
        h.Put32(68, c.flags);
        ASSERT_TRUE(PrePass(h));
        EXPECT_EQ(g_GameHeader.steam, c.steam);
    }
}

TEST_F(GameHeaderTest, DebuggerPortKeptWhenThePackageHasNone) {
    // Version 13 has no port field, so a port set earlier must survive the read.
    g_GameHeader.debuggerPort = 6510;
    ASSERT_TRUE(PrePass(MakeHeader(pkg, 13, 2, {})));
    EXPECT_EQ(g_GameHeader.debuggerPort, 6510);
}

TEST(GameHeaderKind, ByTag) {
    EXPECT_EQ(Header_KindForTag(Chunk_Tag("GEN8")), 800);
    EXPECT_EQ(Header_KindForTag(Chunk_Tag("GEN7")), 700);
    EXPECT_EQ(Header_KindForTag(Chunk_Tag("GENL")), 700);
    EXPECT_EQ(Header_KindForTag(Chunk_Tag("OPTN")), 0);
    // The letters as they lie in a file, read as one 32-bit number, must equal Chunk_Tag's value,
    // or tags from a package could not be compared with it.
    const uint8_t fileOrder[] = {'G', 'E', 'N', '8'};
    ChunkReader r(fileOrder, 4);
    EXPECT_EQ(r.U32(0), Chunk_Tag("GEN8"));
}

}  // namespace
