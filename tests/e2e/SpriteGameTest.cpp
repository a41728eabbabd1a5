// Sprites through the real runner: a package's sprite records reach the instances that use them,
// and a damaged record refuses the package with one message.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "packwriter/PackageReader.h"

namespace fs = std::filesystem;

namespace {

using SpriteGame = E2ETest;
using game_text::Show;

// Slot 0 of the sprite table is left empty, so sprBox has index 1, the number oBox names. The
// size, origin and frame count differ from one another, so a field read from the wrong place shows
// up in the printed values.
std::string Game() {
    return MiniPackage("Sprites").Rooms("r0").Variables({"sprite_width", "sprite_height", "sprite_xoffset", "image_number"}).Text() +
           "SPRT\n"
           " none\n"
           " sprite sprBox size 16 12 origin 8 6 frames 2 masks 2\n"
           "end\n"
           "OBJT\n"
           " object oBox sprite 1\n  event create\n" +
           Show("push.v self.sprite_width\n") + Show("push.v self.sprite_height\n") +
           Show("push.v self.sprite_xoffset\n") + Show("push.v self.image_number\n") + "exit.i\n  end\n end\nend\n" +
           "ROOM\n room r0\n  code\n" + Show(game_text::Str("room code")) + "exit.i\n  end\n"
           "  instance 10 10 oBox\n end\nend\n";
}

TEST_F(SpriteGame, SpriteRecordsReachTheirInstances) {
    const RunResult r = RunGame(WritePackage(Game()));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The four create event lines come before "room code" because the instance's create event runs
    // ahead of the room's own code.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"16", "12", "8", "2", "room code"})) << r.Describe();
}

// Each damage is one word of the sprite's record: {offset in the record, word}.
TEST_F(SpriteGame, DamagedRecordsRefuseThePackage) {
    // The offsets hold for this record only: its two frames put page entries at 60 and 64, which
    // leaves the mask word at 68. Another frame count in Game() would move that last one.
    const struct {
        const char* what;
        size_t at;
        uint32_t word;
    } cases[] = {
        {"name outside the package", 0, 0x7FFFFFF0},
        {"frame count past the chunk", 56, 0x10000000},
        {"page entry outside the package", 60, 0xFFFFFFF0},
        {"masks longer than the data", 68, 0x00100000},
    };
    const fs::path game = WritePackage(Game());
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(game, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    packwriter::ChunkInfo sprt;
    ASSERT_TRUE(packwriter::PackageReader(bytes).Find("SPRT", &sprt));
    uint32_t record;
    // The list starts with its count, then one 4-byte position per slot: slot 0 at +4, slot 1 at
    // +8. The position counts from the start of the package, not of the chunk.
    std::memcpy(&record, bytes.data() + sprt.offset + 8, 4);  // slot 1
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one damage from hiding another.
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + record + c.at, &c.word, 4);
        const fs::path file = dir() / "damaged.win";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the runner opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), damaged.size());
        const RunResult r = RunGame(file);
        EXPECT_TRUE(r.ExitedWith(1)) << c.what << "\n" << r.Describe();
        EXPECT_NE(r.stderrText.find("chunk SPRT could not be loaded"), std::string::npos) << c.what << "\n" << r.Describe();
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << c.what << "\n" << r.Describe();
        // Output may be empty, but if there is any it must open with the load error, not with a
        // line the game printed.
        EXPECT_TRUE(r.outputLines.empty() || r.outputLines.front().find("Error on load") != std::string::npos)
            << c.what << "\n" << r.Describe();
    }
}

}  // namespace
