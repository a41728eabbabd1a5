// The asset built-ins as a game sees them: sprites cut from PNG files beside the package, the
// older and newer argument forms, PNG files written into the save area, run-time backgrounds and
// the world assets built while the game runs.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../support/ImageFixtures.h"
#include "FileGameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;

constexpr char kGame[] = "Assets";

// One room whose instance runs body at its creation and ends the game at its first step; header
// lines choose the format ("major 2": newer).
std::string AssetGame(const std::string& body, const std::string& header = "major 2") {
    return MiniPackage(kGame).Header(header).Rooms("r0").Text() + "OBJT\n object oMain\n" + Event("create", body) +
           Event("step", Drop(Call("game_end"))) + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

// A w x h opaque PNG of one colour.
void WritePng(const fs::path& file, int w, int h) {
    image_fixtures::PngSpec spec;
    spec.width = w, spec.height = h;
    spec.samples.assign(size_t(w) * size_t(h) * 4, 0xFF);
    const std::vector<uint8_t> bytes = image_fixtures::EncodePng(spec);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Width and height from a PNG file's header; {0, 0} when it is not one.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
    const std::string bytes = Harness_ReadFile(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

// Calls name with a file name first, then numbers; leaves the result.
std::string FileCall(const std::string& name, const std::string& file, const std::vector<int>& numbers,
                     const std::string& before = "") {
    std::vector<std::string> args;
    if (!before.empty()) args.push_back(before);
    args.push_back(Str(file));
    for (int n : numbers) args.push_back(Int(n));
    return Call(name, args);
}

class AssetBuiltins : public E2ETest {
protected:
    RunResult Run(const std::string& game) {
        RunResult r = RunWindowed(WritePackage(game));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
    fs::path Save() const { return saveRoot() / kGame; }
};

TEST_F(AssetBuiltins, SpritesAreCutFromStripsAndSavedAsPng) {
    WritePng(dir() / "strip.png", 96, 32);
    const std::string s = Global("s");
    const std::string body =
        // Newer six-argument form: (file, frames, remove background, smooth, x origin, y origin).
        SetGlobal("s", FileCall("sprite_add", "strip.png", {3, 0, 0, 4, 5})) +
        Show(Join({s, Call("sprite_get_number", {s}), Call("sprite_get_width", {s}), Call("sprite_get_height", {s}),
                   Call("sprite_get_xoffset", {s}), Call("sprite_get_precise", {s}), Call("sprite_get_preload", {s})})) +
        // Older eight-argument form: (file, frames, precise, transparent, smooth, preload, x, y).
        SetGlobal("t", FileCall("sprite_add", "strip.png", {5, 1, 0, 0, 1, 0, 0})) +
        Show(Join({Global("t"), Call("sprite_get_width", {Global("t")}), Call("sprite_get_precise", {Global("t")})})) +
        // Nowhere: -1, and the next sprite takes the next index.
        Show(FileCall("sprite_add", "missing.png", {1, 0, 0, 0, 0})) +
        Show(FileCall("sprite_add", "strip.png", {2, 0, 0, 0, 0})) +
        // Replacing: seven arguments are precise and preloaded; nine give both.
        Show(FileCall("sprite_replace", "strip.png", {4, 0, 0, 0, 0}, Global("t"))) +
        Show(Join({Call("sprite_get_number", {Global("t")}), Call("sprite_get_precise", {Global("t")})})) +
        Show(FileCall("sprite_replace", "strip.png", {6, 0, 0, 0, 0, 0, 0}, Global("t"))) +
        Show(Join({Call("sprite_get_number", {Global("t")}), Call("sprite_get_precise", {Global("t")})})) +
        // Saving a frame and the strip into the save area.
        Drop(Call("sprite_save", {s, Int(1), Str("frame.png")})) + Drop(Call("sprite_save_strip", {s, Str("strip_out.png")})) +
        // Bad indices and surfaces.
        Show(Join({Call("sprite_get_transparent", {Int(99)}), Call("sprite_prefetch", {Int(99)})})) +
        SetGlobal("u", Call("sprite_create_from_surface",
                            {Int(77), Int(0), Int(0), Int(8), Int(8), Int(0), Int(0), Int(0), Int(0)})) +
        Show(Join({Call("sprite_exists", {Global("u")}), Call("sprite_get_number", {Global("u")})}));
    const RunResult r = Run(AssetGame(body));
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"0 3 32 32 4 0 1", "1 19 1", "-1", "2", "1", "4 1", "1", "6 0",
                                        "sprite_prefetch: Sprite id 99 not found", "-1 0", "1 0"}))
        << r.Describe();
    EXPECT_EQ(PngSize(Save() / "frame.png"), (std::pair<uint32_t, uint32_t>{32, 32}));
    EXPECT_EQ(PngSize(Save() / "strip_out.png"), (std::pair<uint32_t, uint32_t>{96, 32}));
}

TEST_F(AssetBuiltins, OlderGamesDoNotKnowSpriteSpeeds) {
    const RunResult r = RunGame(WritePackage(AssetGame(Drop(Call("sprite_set_speed", {Int(0), Int(1), Int(0)})), "")));
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    const std::vector<std::string>& lines = r.outputLines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to find function sprite_set_speed"), lines.end())
        << r.Describe();
}

TEST_F(AssetBuiltins, BackgroundsAreMadeFromGradientsAndTheScreen) {
    const std::string body =
        SetGlobal("g", Call("background_create_gradient", {Int(16), Int(8), Int(0xFF), Int(0xFF00), Int(0)})) +
        Show(Join({Global("g"), Call("background_exists", {Global("g")}), Call("background_get_width", {Global("g")})})) +
        Show(Call("background_flush", {Int(40)})) +
        SetGlobal("a", Call("background_create_from_screen", {Int(0), Int(0), Int(8), Int(8), Int(0), Int(0)})) +
        Show(Join({Global("a"), Call("background_get_width", {Global("a")}),
                   Call("background_get_preload", {Global("a")})}));
    const RunResult r = Run(AssetGame(body));
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"0 1 16", "background_flush: Background id 40 not found", "0", "1 8 0"}))
        << r.Describe();
}

TEST_F(AssetBuiltins, WorldAssetsAreBuiltWhileTheGameRuns) {
    const std::string body =
        Show(Join({Call("path_duplicate", {Int(9)}), Call("room_duplicate", {Int(9)})})) +
        SetGlobal("p", Call("path_add")) + Drop(Call("path_append", {Global("p"), Int(9)})) +
        SetGlobal("o", Call("object_add")) + SetGlobal("c", Call("object_add")) +
        Drop(Call("object_set_parent", {Global("c"), Global("o")})) +
        Drop(Call("object_set_parent", {Global("o"), Global("c")})) +
        Drop(Call("object_set_parent", {Global("o"), Global("o")})) +
        Show(Join({Str("parents"), Call("object_get_parent", {Global("c")}), Call("object_get_parent", {Global("o")})})) +
        Show(Join({Call("asset_get_type", {Str("oMain")}), Call("asset_get_index", {Str("r0")}),
                   Call("asset_get_index", {Str("c_red")})}));
    const RunResult r = Run(AssetGame(body));
    const std::string out = Harness_ReadFile(dir() / "out.txt");
    EXPECT_NE(out.find("Appending a non-existing path."), std::string::npos) << out;
    EXPECT_NE(out.find("Creating a cycle in the parent relation."), std::string::npos) << out;
    const std::vector<std::string> lines = GameLines(r.outputLines);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("0 -1")) << r.Describe();
    EXPECT_TRUE(has("parents 1 -1")) << "object 0 is oMain" << r.Describe();
    EXPECT_TRUE(has("0 0 255")) << r.Describe();
}

}  // namespace
