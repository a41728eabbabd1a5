// The buffer built-ins as a game sees them: results printed through -output, files in the save
// area byte for byte.
#include <algorithm>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

std::string Int(int v) { return "        push.i " + std::to_string(v) + "\n        conv.i.v\n"; }
std::string Str(const std::string& s) { return "        push.s \"" + s + "\"\n        conv.s.v\n"; }
std::string Buffer() { return "        pushglb.v b\n"; }
std::string Call(const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + "        call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show(const std::string& call) { return call + "        call.i show_debug_message 1\n        popz.v\n"; }
std::string Drop(const std::string& call) { return call + "        popz.v\n"; }

std::string Game(const std::string& body) {
    return R"(
GEN8
    name "BufTest"
    rooms 0
end
OPTN
end
STRG
end
SCPT
end
CODE
    entry zv_GlobalInit_init
)" + body + R"(        exit.i
    end
end
VARI
end
FUNC
end
GLOB
    init zv_GlobalInit_init
end
RAW ROOM
    u32 0
end
)";
}

class BufferBuiltins : public E2ETest {
protected:
    RunResult Run(const std::string& body) {
        const fs::path game = WritePackage(Game(body));
        RunOptions options;
        options.signalAfterMs = 1500;
        RunResult r = RunRaw({"-game", game.string(), "-headless", "-output", (dir() / "out.txt").string(),
                              "-debugoutput", (dir() / "debug.txt").string()},
                             options);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
};

TEST_F(BufferBuiltins, LoadSaveAndLayouts) {
    std::string body = Show(Call("buffer_load", {Str("missing.bin")}));
    body += Call("buffer_create", {Int(8), Int(0), Int(4)}) + "        pop.v.v global.b\n";
    body += Drop(Call("buffer_write", {Buffer(), Int(1), Int(1)}));
    body += Drop(Call("buffer_write", {Buffer(), Int(5), Int(16909060)}));
    body += Show(Call("buffer_tell", {Buffer()}));
    body += Drop(Call("buffer_save", {Buffer(), Str("out/data.bin")}));
    body += Show(Call("buffer_base64_encode", {Buffer(), Int(0), Int(-1)}));
    body += Drop(Call("buffer_seek", {Buffer(), Int(0), Int(4)}));
    body += Show(Call("buffer_read", {Buffer(), Int(5)}));
    body += Show(Call("buffer_read", {Buffer(), Int(5)}));
    body += Show(Call("buffer_load", {Str("out/data.bin")}));

    const RunResult r = Run(body);
    const std::string out = Harness_ReadFile(dir() / "out.txt");
    EXPECT_NE(out.find("\nCannot load buffer file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Attempting to read from outside the buffer, returning 0"), std::string::npos) << out;
    const std::vector<std::string> expected = {"-1", "8", "AQAAAAQDAgE=", "16909060", "0", "1"};
    std::vector<std::string> shown;
    for (const std::string& line : r.outputLines)
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) shown.push_back(line);
    EXPECT_EQ(shown, expected) << out;
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "BufTest" / "out" / "data.bin"),
              std::string("\x01\x00\x00\x00\x04\x03\x02\x01", 8));
}

}  // namespace
