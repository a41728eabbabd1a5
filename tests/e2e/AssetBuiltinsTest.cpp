// The asset built-ins as a game sees them: sprites cut from PNG files beside the package, the
// older and newer argument forms, PNG files written into the save area, sprites and backgrounds
// downloaded from a loopback server, fonts drawn into a captured frame, run-time backgrounds and
// the world assets built while the game runs.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../support/HttpTestServer.h"
#include "../support/ImageFixtures.h"
#include "AudioGame.h"
#include "FileGameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "packwriter/PackageAudio.h"
#include "packwriter/VectorWriter.h"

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

// A sprite's file is read by its first bytes: bytes of no image kind, and a JPEG or a GIF that does
// not decode, go to the PNG decoder, which refuses them with its two lines. The frame count asked
// for stands past the image's width (97 frames of width 0 from a 96-wide strip, drawn as nothing).
// sprite_replace reads every file as an image, a ".zvs" vector file that sprite_add takes too.
TEST_F(AssetBuiltins, SpriteFilesAreReadByTheirFirstBytesAndKeepTheirFrameCount) {
    WritePng(dir() / "strip.png", 96, 32);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir() / name, std::ios::binary) << bytes;
    };
    write("text.txt", "plain text, no image");
    write("cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12));
    write("cut.gif", std::string("GIF89a\x02\x00\x02\x00\x80\x00", 12));
    namespace vw = vector_writer;
    vw::Data square;
    square.shapes.push_back(vw::SolidRectangle(1, 0xFF0000FF, 0, 0, 160, 160));
    square.bounds = {0, 160, 0, 160};
    square.frames.push_back(vw::Frame{});
    square.frames.back().items.push_back(vw::Item{});
    const std::vector<uint8_t> vector = vw::Write(square);
    write("vec.zvs", std::string(vector.begin(), vector.end()));

    const std::vector<std::string> refused = {"Not a PNG", "ReadPNG :: a PNG error occured"};
    std::string body;
    std::vector<std::string> expected;
    for (const char* name : {"text.txt", "cut.jpg", "cut.gif"}) {
        body += Show(FileCall("sprite_add", name, {1, 0, 0, 0, 0}));
        expected.insert(expected.end(), refused.begin(), refused.end());
        expected.push_back("-1");
    }
    const std::string s = Global("s"), v = Global("v");
    body +=
        SetGlobal("s", FileCall("sprite_add", "strip.png", {97, 0, 0, 0, 0})) +
        Show(Join({s, Call("sprite_get_number", {s}), Call("sprite_get_width", {s}), Call("sprite_get_height", {s})})) +
        Drop(Call("draw_sprite", {s, Int(96), Int(10), Int(10)})) +
        SetGlobal("v", FileCall("sprite_add", "vec.zvs", {1, 0, 0, 0, 0})) +
        Show(Join({v, Call("sprite_get_number", {v})})) +
        Show(FileCall("sprite_replace", "vec.zvs", {1, 0, 0, 0, 0}, v));
    expected.insert(expected.end(), {"0 97 0 32", "1 1"});
    expected.insert(expected.end(), refused.begin(), refused.end());
    expected.push_back("0");
    const RunResult r = Run(AssetGame(body));
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

// A frame made while the game runs is drawn from a texture of its own, the image's size rounded up
// to powers of two, and its texture value is that texture's id: texture_get_width and _height give
// the part of the texture the image fills (100 / 128 and 20 / 32 here), texture_exists knows it,
// and its UVs are the whole texture's. Each run-time maker, one row each: sprite, frame.
TEST_F(AssetBuiltins, RunTimeFramesHandOutTheTextureTheyAreDrawnFrom) {
    WritePng(dir() / "bar.png", 100, 20);
    const std::string s = Global("s");
    const struct {
        const char* maker;
        std::string sprite;
        int frame;
    } rows[] = {
        {"sprite_add", s, 0},
        {"sprite_duplicate", Call("sprite_duplicate", {s}), 0},
        {"sprite_create_from_surface",
         Call("sprite_create_from_surface",
              {Global("surf"), Int(0), Int(0), Int(100), Int(20), Int(0), Int(0), Int(0), Int(0)}),
         0},
        {"sprite_add_from_surface", Global("added"), 1},
        {"sprite_merge", Global("merged"), 1},
    };
    std::string body = SetGlobal("s", FileCall("sprite_add", "bar.png", {1, 0, 0, 0, 0})) +
                       SetGlobal("surf", Call("surface_create", {Int(100), Int(20)})) +
                       SetGlobal("added", Call("sprite_duplicate", {s})) +
                       Drop(Call("sprite_add_from_surface",
                                 {Global("added"), Global("surf"), Int(0), Int(0), Int(100), Int(20), Int(0), Int(0)})) +
                       SetGlobal("merged", Call("sprite_duplicate", {s})) +
                       Drop(Call("sprite_merge", {Global("merged"), s}));
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        const std::string texture = Call("sprite_get_texture", {row.sprite, Int(row.frame)});
        body += Show(Join({Str(row.maker), Call("texture_get_width", {texture}) + Int(128) + "mul.v.v\n",
                           Call("texture_get_height", {texture}) + Int(32) + "mul.v.v\n",
                           Call("texture_exists", {texture}),
                           Call("sprite_get_uvs", {row.sprite, Int(row.frame)})}));
        expected.push_back(std::string(row.maker) + " 100 20 1 { { 0,0,1,1,0,0,1,1 },  }");
    }
    const RunResult r = Run(AssetGame(body));
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

// Every image writer of the family on every name of the save-area table, and an empty name: each
// file lands at its place below the save area, or nowhere.
TEST_F(AssetBuiltins, SavedSpritesAndBackgroundsLandOnlyInTheSaveArea) {
    WritePng(dir() / "tile.png", 8, 8);
    const struct {
        const char* what;
        std::string (*write)(const std::string& name);
    } writers[] = {
        {"sprite_save", [](const std::string& n) { return Drop(Call("sprite_save", {Global("s"), Int(0), Str(n)})); }},
        {"sprite_save_strip", [](const std::string& n) { return Drop(Call("sprite_save_strip", {Global("s"), Str(n)})); }},
        {"background_save", [](const std::string& n) { return Drop(Call("background_save", {Global("b"), Str(n)})); }},
    };
    const fs::path elsewhere = dir() / "elsewhere";
    for (const auto& writer : writers) {
        fs::remove_all(Save());
        fs::remove_all(elsewhere);
        SaveAreaPaths_Prepare(Save(), elsewhere);
        std::string body = SetGlobal("s", FileCall("sprite_add", "tile.png", {1, 0, 0, 0, 0})) +
                           SetGlobal("b", FileCall("background_add", "tile.png", {0, 0})) + writer.write("");
        for (const SaveAreaPathCase& c : kSaveAreaPathCases) body += writer.write(c.name);
        Run(AssetGame(body));
        EXPECT_EQ(SaveAreaProblems(Save(), dir(), elsewhere), std::vector<std::string>{}) << writer.what;
        EXPECT_EQ(SaveAreaPaths_Files(Save()), SaveAreaPaths_Landings())
            << writer.what << ": nothing else, the empty name included";
    }
}

// Images are read from the save area and the game folder only, whatever the name says, and an
// image wider than any texture of the device is refused by its decoder.
TEST_F(AssetBuiltins, ImagesOutsideTheTwoAreasOrTooLargeAreNotLoaded) {
    const fs::path outside = dir().parent_path() / (dir().filename().string() + "-outside.png");
    WritePng(outside, 8, 8);
    WritePng(dir() / "tile.png", 8, 8);
    WritePng(dir() / "wide.png", 70000, 1);
    // Sprite 0 exists, so only the name can make its replacement fail.
    std::string body = Drop(FileCall("sprite_add", "tile.png", {1, 0, 0, 0, 0}));
    for (const std::string& name : {outside.string(), "../" + outside.filename().string(), std::string("wide.png")})
        body += Show(Join({FileCall("sprite_add", name, {1, 0, 0, 0, 0}),
                           Call("background_get_width", {FileCall("background_add", name, {0, 0})}),
                           FileCall("sprite_replace", name, {1, 0, 0, 0, 0}, Int(0))}));
    const RunResult r = Run(AssetGame(body));
    fs::remove(outside);
    std::vector<std::string> lines, refusals;
    for (const std::string& line : GameLines(r.outputLines))
        (line == "ReadPNG :: a PNG error occured" ? refusals : lines).push_back(line);
    // A file that exists but does not decode still gives background_add its (empty) background.
    EXPECT_EQ(lines, (std::vector<std::string>{"-1 -1 0", "-1 -1 0", "-1 0 0"})) << r.Describe();
    EXPECT_EQ(refusals.size(), 3u) << "the wide image, once per load" << r.Describe();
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

// --- Downloads ---------------------------------------------------------------------------------

// Event 60 prints "filename id status http_status" for each download; after the last one the
// state of every downloaded asset is printed and the game ends.
std::string DownloadGame(const std::string& create, int downloads, const std::string& report) {
    const std::string loaded = Show(Join({AsyncValue("filename"), AsyncValue("id"), AsyncValue("status"),
                                          AsyncValue("http_status")})) +
                               Increment("n") + When("n", downloads, "last", report + Drop(Call("game_end")));
    return OneRoomGame(kGame, Event("create", SetGlobal("n", Int(0)) + create) + Event("other 60", loaded));
}

// The 6-argument form of sprite_add for a URL: (url, frames, remove background, smooth, x, y).
std::string AddSpriteFrom(const std::string& url, int frames) {
    return Call("sprite_add", {Str(url), Int(frames), Int(0), Int(0), Int(0), Int(0)});
}

TEST_F(AssetBuiltins, SpritesAndBackgroundsDownloadAndAnswerWithEvent60) {
    const fs::path served = dir() / "served";
    fs::create_directories(served);
    WritePng(served / "strip.png", 96, 32);
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "4", "--root", served.string()}));
    const std::string strip = server.Url("/files/strip.png");
    // User-info and a query string that no log line may show.
    const std::string secretUrl =
        "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/text?token=abc";
    // Nothing listens on port 1: the request fails before any answer (its status word keeps the
    // 200 every request starts with; "status" -1 tells the failure).
    const std::string refused = "http://127.0.0.1:1/refused.png";
    const std::string create =
        SetGlobal("s", AddSpriteFrom(strip, 3)) +
        Show(Join({Str("at once"), Global("s"), Call("sprite_get_number", {Global("s")})})) +
        SetGlobal("b", Call("background_add", {Str(strip + "?as=background"), Int(0), Int(0)})) +
        Show(Join({Str("at once"), Global("b"), Call("background_get_width", {Global("b")})})) +
        SetGlobal("f", AddSpriteFrom(server.Url("/status/404"), 1)) + SetGlobal("d", AddSpriteFrom(secretUrl, 1)) +
        SetGlobal("c", AddSpriteFrom(refused, 1));
    const std::string report =
        Show(Join({Str("sprite"), Call("sprite_get_number", {Global("s")}), Call("sprite_get_width", {Global("s")}),
                   Call("sprite_get_height", {Global("s")})})) +
        Show(Join({Str("background"), Call("background_get_width", {Global("b")}),
                   Call("background_get_height", {Global("b")})})) +
        Show(Join({Str("failed"), Call("sprite_get_number", {Global("f")}), Call("sprite_get_number", {Global("d")}),
                   Call("sprite_get_number", {Global("c")})}));
    const RunResult r = RunWindowed(WritePackage(DownloadGame(create, 5, report)), {}, {"no_proxy=*"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();

    std::vector<std::string> lines, errors;
    for (const std::string& line : GameLines(r.outputLines))
        (line.rfind("HttpError:", 0) == 0 ? errors : lines).push_back(line);
    ASSERT_EQ(lines.size(), 10u) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
              (std::vector<std::string>{"at once 0 0", "at once 0 0"}))
        << "new indices at once, still empty";
    std::vector<std::string> events(lines.begin() + 2, lines.begin() + 7);
    std::sort(events.begin(), events.end());
    // The map keeps the name the script gave, credentials and all.
    std::vector<std::string> expected = {refused + " 3 -1 200", secretUrl + " 2 0 200",
                                         server.Url("/files/strip.png?as=background") + " 0 0 200",
                                         server.Url("/files/strip.png") + " 0 0 200", server.Url("/status/404") + " 1 0 404"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
              (std::vector<std::string>{"sprite 3 32 32", "background 96 32", "failed 0 0 0"}))
        << r.Describe();
    EXPECT_EQ(errors.size(), 1u) << "the refused connection" << r.Describe();

    // The undecodable answer is logged by its address without user-info or query string; only the
    // game's own line of the map shows them.
    std::string log = Harness_ReadFile(dir() / "debug.txt") + r.stdoutText + r.stderrText;
    EXPECT_NE(log.find("Failed to decode data in Sprite_Add " + server.Url("/text") + "\n"), std::string::npos)
        << log;
    for (size_t at = log.find(secretUrl); at != std::string::npos; at = log.find(secretUrl))
        log.erase(at, secretUrl.size());
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("token"), std::string::npos) << log;
}

// --- Fonts --------------------------------------------------------------------------------------

// A 320 x 240 game that draws "Hi" in white at (10, 10) with the font font_add makes of name, and
// prints the text's width once; the third frame is captured.
std::string FontGame(const std::string& name) {
    const std::string create =
        SetGlobal("n", Int(0)) +
        SetGlobal("f", Call("font_add", {Str(name), Int(24), Int(0), Int(0), Int(32), Int(127)}));
    const std::string draw = Drop(Call("draw_set_font", {Global("f")})) +
                             Drop(Call("draw_set_colour", {Int(0xFFFFFF)})) +
                             Drop(Call("draw_text", {Int(10), Int(10), Str("Hi")})) +
                             When("n", 1, "measure",
                                  Show(Join({Global("f"), Call("string_width", {Str("Hi")}),
                                             Call("string_height", {Str("Hi")})})));
    return MiniPackage(kGame).Display(kGame).Header("size 320 240").Header("flags 16384").Rooms("r0").Text() +
           "OBJT\n object oText\n" + Event("create", create) +
           Event("step", Increment("n") + When("n", 4, "finish", Drop(Call("game_end")))) + Event("draw", draw) +
           " end\nend\nROOM\n room r0 size 320 240 colour 0 show-colour on\n  instance 0 0 oText\n end\nend\n";
}

TEST_F(AssetBuiltins, FontsFromAFileOrAFaceNameDrawTheirGlyphs) {
    const fs::path system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(system)) GTEST_SKIP() << "the DejaVu fonts are not installed";
    fs::copy_file(system, dir() / "DejaVuSans.ttf");

    struct Drawn {
        std::vector<std::string> lines;
        PamImage frame;
    };
    auto draw = [&](const std::string& name) {
        const fs::path frame = dir() / "frame.pam";
        fs::remove(frame);
        const RunResult r = RunWindowed(WritePackage(FontGame(name)), {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
        EXPECT_TRUE(r.ExitedWith(0)) << name << "\n" << r.Describe();
        return Drawn{GameLines(r.outputLines), Harness_ReadPam(frame)};
    };
    const Drawn file = draw("DejaVuSans.ttf"), face = draw("DejaVu Sans");
    ASSERT_TRUE(file.frame.ok && face.frame.ok);

    // The box of the lit pixels: only around (10, 10), and as tall as 24-point capitals.
    int left = 320, right = -1, top = 240, bottom = -1, lit = 0;
    for (int y = 0; y < file.frame.height; ++y)
        for (int x = 0; x < file.frame.width; ++x) {
            if ((file.frame.At(x, y) & 0xFF) < 0x80) continue;
            ++lit;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GT(lit, 60);
    EXPECT_GE(left, 10);
    EXPECT_GE(top, 10);
    EXPECT_LT(right, 80);
    EXPECT_GE(bottom - top + 1, 16) << "taller than the built-in font";
    ASSERT_EQ(file.lines.size(), 1u);
    const int width = std::stoi(file.lines[0].substr(file.lines[0].find(' ') + 1));
    EXPECT_LE(right - left + 1, width) << file.lines[0];

    // The face name finds the same file among the system fonts: the same glyphs in the same places.
    EXPECT_EQ(face.lines, file.lines);
    EXPECT_EQ(face.frame.pixels, file.frame.pixels);

    // A file name is looked for in the save area and the game folder only: the system's own file
    // named by its path is not opened, and the font draws nothing.
    const Drawn path = draw(system.string());
    ASSERT_TRUE(path.frame.ok);
    ASSERT_EQ(path.lines.size(), 1u);
    EXPECT_EQ(std::stoi(path.lines[0].substr(path.lines[0].find(' ') + 1)), 0) << path.lines[0];
    bool anyLit = false;
    for (int y = 0; y < path.frame.height && !anyLit; ++y)
        for (int x = 0; x < path.frame.width && !anyLit; ++x) anyLit = (path.frame.At(x, y) & 0xFF) >= 0x80;
    EXPECT_FALSE(anyLit);
}

// --- Sound assets --------------------------------------------------------------------------------

// The sound-asset rows in a game with one package sound "beep", with the audio system on (the
// legacy rows stand aside and load nothing) and off (they work on the legacy table).
TEST_F(AssetBuiltins, SoundAssetRowsFollowTheSoundSystemThePackageChose) {
    const std::vector<uint8_t> wav = packwriter::MakeToneWav(440, 0.1, 8000, 1, 8);
    std::ofstream(dir() / "tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    const struct {
        const char* what;
        std::string code;
        const char *withAudio, *legacy;
    } rows[] = {
        {"sound_add", Call("sound_add", {Str("tone.wav"), Int(1), Int(0)}), "0", "1"},
        {"the added sound by name", Call("asset_get_index", {Str("tone")}), "-1", "1"},
        {"its kind", Call("sound_get_kind", {Int(1)}), "-1", "1"},
        {"sound_name", Call("sound_name", {Int(0)}), "beep", "beep"},
        {"sound_exists", Call("sound_exists", {Int(0)}), "1", "1"},
        {"sound_get_kind", Call("sound_get_kind", {Int(0)}), "-1", "0"},
        {"sound_replace", Call("sound_replace", {Int(0), Str("tone.wav"), Int(0), Int(1)}), "0", "1"},
        {"sound_get_preload", Call("sound_get_preload", {Int(0)}), "0", "1"},
        {"sound_delete", Call("sound_delete", {Int(0)}), "0", "1"},
        {"deleted", Call("sound_exists", {Int(0)}), "1", "0"},
    };
    std::string body;
    for (const auto& row : rows) body += Show(row.code);
    // Reported (the error block follows the rows) only where the legacy rows work.
    body += Drop(Call("audio_delete", {Int(9)}));
    for (const bool newAudio : {true, false}) {
        const std::string game = audio_game::AudioGame("SOND\n sound beep kind 0\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n", "",
                                                       Event("create", body + Drop(Call("game_end"))), newAudio);
        const RunResult r = RunWithAudio(WritePackage(game), {"-noerrors"});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        const std::vector<std::string> lines = GameLines(r.outputLines);
        ASSERT_GE(lines.size(), std::size(rows)) << r.Describe();
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(lines[i], newAudio ? rows[i].withAudio : rows[i].legacy)
                << rows[i].what << (newAudio ? " with the audio system" : " with legacy sounds");
        const bool reported = std::find(lines.begin(), lines.end(), "Trying to delete non-existing sound.") != lines.end();
        EXPECT_EQ(reported, !newAudio) << r.Describe();
    }
}

}  // namespace
