// The buffer built-ins as a game sees them: results printed through -output, files in the save
// area byte for byte.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

std::string Buffer() { return Global("b"); }
std::string Game(const std::string& body) { return GlobalInitGame("BufTest", body); }

class BufferBuiltins : public E2ETest {
protected:
    // A bad exit is recorded with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that
    // returns a value; the caller's checks still run.
    RunResult Run(const std::string& body) {
        RunResult r = RunUntilQuit(WritePackage(Game(body)));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
};

TEST_F(BufferBuiltins, LoadSaveAndLayouts) {
    std::string body = Show(Call("buffer_load", {Str("missing.bin")}));
    body += Call("buffer_create", {Int(8), Int(0), Int(4)}) + "        pop.v.v global.b\n";
    body += Drop(Call("buffer_write", {Buffer(), Int(1), Int(1)}));
    // 16909060 is 0x01020304. The byte written before it ends at offset 1, so the alignment of 4
    // moves this value to offset 4 and the position ends at 8.
    body += Drop(Call("buffer_write", {Buffer(), Int(5), Int(16909060)}));
    body += Show(Call("buffer_tell", {Buffer()}));
    body += Drop(Call("buffer_save", {Buffer(), Str("out/data.bin")}));
    body += Show(Call("buffer_base64_encode", {Buffer(), Int(0), Int(-1)}));
    body += Drop(Call("buffer_seek", {Buffer(), Int(0), Int(4)}));
    body += Show(Call("buffer_read", {Buffer(), Int(5)}));
    // The first read took bytes 4 to 7, so this one starts at the end, prints the out-of-bounds
    // message and gives 0.
    body += Show(Call("buffer_read", {Buffer(), Int(5)}));
    body += Show(Call("buffer_load", {Str("out/data.bin")}));

    const RunResult r = Run(body);
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("\nCannot load buffer file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Attempting to read from outside the buffer, returning 0"), std::string::npos) << out;
    const std::vector<std::string> expected = {"-1", "8", "AQAAAAQDAgE=", "16909060", "0", "1"};
    std::vector<std::string> shown;
    // Messages share the output with the results, so only lines equal to an expected value are
    // kept. A wrong result shows up as a missing entry.
    for (const std::string& line : r.outputLines)
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) shown.push_back(line);
    EXPECT_EQ(shown, expected) << out;
    // The length 8 is needed because the bytes contain zeros, at which a plain C string would end.
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "BufTest" / "out" / "data.bin"),
              std::string("\x01\x00\x00\x00\x04\x03\x02\x01", 8));
}

}  // namespace
