// Vector sprites through the real runner, captured from its window: a package sprite drawn plain
// and scaled and turned, ".zvs" files added from the save area and the game folder drawn like it,
// missing and damaged files refused, and an instance of a file sprite colliding by its run-length
// mask. In process the device is the test's own; only the runner's start-up shows the package,
// the file resolver and the instance's collision working together.
#include <filesystem>
#include <fstream>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"
#include "packwriter/VectorWriter.h"

namespace fs = std::filesystem;

namespace {

using VectorSpriteGame = E2ETest;
using namespace game_text;
namespace vw = vector_writer;

constexpr char kGame[] = "VecGame";
constexpr float kTwips = 20.0f;

// One item placing a solid square of side pixels; with masks, side x side, the left half solid.
vw::Data Square(uint32_t colour, float side, float tx, float ty, bool masks) {
    vw::Data d;
    d.shapes.push_back(vw::SolidRectangle(1, colour, 0, 0, side * kTwips, side * kTwips));
    d.bounds = {0, side * kTwips, 0, side * kTwips};
    vw::Frame frame;
    vw::Item item;
    item.matrix = {1, 0, tx * kTwips, 0, 1, ty * kTwips};
    frame.items.push_back(item);
    d.frames.push_back(frame);
    if (masks) {
        const int n = int(side);
        std::vector<uint8_t> cells;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) cells.push_back(x < n / 2 ? 1 : 0);
        d.maskWidth = d.maskHeight = n;
        d.masks.push_back(vw::EncodeMask(cells));
    }
    return d;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

std::string Add(const std::string& file) {
    return Call("sprite_add", {Str(file), Int(0), Int(0), Int(0), Int(0), Int(0)});
}

vw::Shape Rect(int32_t id, uint32_t colour, float left, float top, float right, float bottom) {
    return vw::SolidRectangle(id, colour, left * kTwips, top * kTwips, right * kTwips, bottom * kTwips);
}

// 20 x 20: a mask over the left half (clip depth 5), red over all of it (depth 3), a blue square
// across the middle (depth 7).
vw::Data Clipped() {
    vw::Data d;
    d.shapes = {Rect(1, 0xFF00FF00, 0, 0, 10, 20), Rect(2, 0xFF0000FF, 0, 0, 20, 20), Rect(3, 0xFFFF0000, 8, 8, 12, 12)};
    d.bounds = {0, 20 * kTwips, 0, 20 * kTwips};
    vw::Frame frame;
    frame.items.resize(3);
    frame.items[0].shape = 0, frame.items[0].depth = 1, frame.items[0].clipDepth = 5;
    frame.items[1].shape = 1, frame.items[1].depth = 3;
    frame.items[2].shape = 2, frame.items[2].depth = 7;
    d.frames.push_back(frame);
    return d;
}

// A 20 x 20 square whose only fill is fill, mapped from the square's twips by the fill's matrix.
vw::Data Filled(const vw::Fill& fill, std::vector<vw::Shape> before, const std::vector<uint8_t>& tables) {
    vw::Data d;
    d.shapes = std::move(before);
    vw::Shape square = Rect(2, 0, 0, 0, 20, 20);
    square.subShapes[0].fills[0] = fill;
    d.shapes.push_back(square);
    d.jpegTables = tables;
    d.bounds = {0, 20 * kTwips, 0, 20 * kTwips};
    vw::Frame frame;
    frame.items.resize(1);
    frame.items[0].shape = uint32_t(d.shapes.size() - 1);
    d.frames.push_back(frame);
    return d;
}

// Red at the centre, blue at the corners.
vw::Data Radial() {
    vw::Fill f;
    f.kind = 2, f.form = 1, f.records = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    const float k = 32768.0f / (20 * kTwips);
    f.matrix = {k, 0, -16384, 0, k, -16384};
    return Filled(f, {}, {});
}

// A 16 x 16 JPEG kept as tables and an abbreviated image, left half red and right half blue,
// stretched over the square.
vw::Data SharedTablesBitmap() {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) rgb.insert(rgb.end(), {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255)});
    const image_fixtures::SharedTablesJpeg jpeg = image_fixtures::EncodeJpegSharedTables(16, 16, rgb);
    vw::Shape bitmap;
    bitmap.kind = 2, bitmap.id = 1, bitmap.format = 0, bitmap.width = 16, bitmap.height = 16, bitmap.image = jpeg.image;
    vw::Fill f;
    f.kind = 3, f.bitmapId = 1, f.flags = 1;
    f.matrix = {16 / (20 * kTwips), 0, 0, 0, 16 / (20 * kTwips), 0};
    return Filled(f, {bitmap}, jpeg.tables);
}

std::string VectorSprite(const char* name, const vw::Data& data, int origin = 0) {
    return " sprite " + std::string(name) + " extended 1 origin " + std::to_string(origin) + " " +
           std::to_string(origin) + " vector " + vw::Hex(vw::Write(data)) + "\n";
}

std::string Game() {
    // The package's square: 10 pixels, placed at (20, 10) of the sprite, origin (5, 5).
    const vw::Data square = Square(0xFF0000FF, 10, 20, 10, false);
    const std::string create = SetGlobal("s", Add("vec.zvs")) + SetGlobal("g", Add("game.zvs")) +
                               Show(Add("missing.zvs")) + Show(Add("bad.zvs")) + SetGlobal("n", Int(0));
    const std::string step =
        Increment("n") +
        When("n", 2, "probe",
             Show(Call("place_meeting", {Int(141), Int(101), Int(1)})) +
                 Show(Call("place_meeting", {Int(146), Int(101), Int(1)}))) +
        When("n", 4, "finish", Drop(Call("game_end")));
    const std::string white = Int(0xFFFFFF);
    const std::string draw =
        Drop(Call("draw_sprite", {Int(1), Int(0), Int(20), Int(20)})) +
        Drop(Call("draw_sprite_ext", {Int(1), Int(0), Int(80), Int(40), Int(2), Int(2), Int(90), white, Int(1)})) +
        Drop(Call("draw_sprite", {Global("s"), Int(0), Int(20), Int(80)})) +
        Drop(Call("draw_sprite", {Global("g"), Int(0), Int(60), Int(80)})) +
        Drop(Call("draw_sprite", {Int(2), Int(0), Int(160), Int(20)})) +
        Drop(Call("draw_sprite", {Int(3), Int(0), Int(200), Int(20)})) +
        Drop(Call("draw_sprite", {Int(4), Int(0), Int(240), Int(20)}));
    return MiniPackage(kGame).Display(kGame).Header("size 320 120").Header("flags 16384").Rooms("r0")
               .Variables({"sprite_index"}).Text() +
           "SPRT\n sprite sprDot size 1 1 frames 1\n" + VectorSprite("sprSquare", square, 5) +
           VectorSprite("sprClip", Clipped()) + VectorSprite("sprRadial", Radial()) +
           VectorSprite("sprJpeg", SharedTablesBitmap()) + "end\n"
           "OBJT\n object oMain sprite 0\n" +
           Event("create", create) + Event("step", step) + Event("draw", draw) +
           " end\n object oTarget\n" + Event("create", Global("s") + "pop.v.v self.sprite_index\n") +
           " end\nend\n"
           "ROOM\n room r0 size 320 120 colour 0 show-colour on\n  instance 0 0 oMain\n  instance 140 100 oTarget\n end\nend\n";
}

TEST_F(VectorSpriteGame, PackageAndFileSpritesDrawAndCollideByTheirMasks) {
    // The save area's file is green with a mask; the game folder's blue; a damaged one stops short.
    WriteFile(saveRoot() / kGame / "vec.zvs", vw::Write(Square(0xFF00FF00, 8, 0, 0, true)));
    WriteFile(dir() / "game.zvs", vw::Write(Square(0xFFFF0000, 8, 0, 0, false)));
    std::vector<uint8_t> bad = vw::Write(Square(0xFFFF0000, 8, 0, 0, false));
    bad.resize(bad.size() - 12);
    WriteFile(dir() / "bad.zvs", bad);

    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(Game()), {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"-1", "-1", "1", "0"})) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok);
    const auto red = [&](int x, int y) { return (image.At(x, y) & 0xFF) > 0xF0 && ((image.At(x, y) >> 16) & 0xFF) < 0x10; };
    const auto lit = [&](int x, int y) { return (image.At(x, y) & 0xFFFFFF) != 0; };
    // Plain: the square at (20, 10) - (5, 5) + (20, 20) = (35, 25) to (45, 35).
    EXPECT_TRUE(red(40, 30));
    EXPECT_FALSE(lit(33, 30));
    // Scaled 2 and turned 90 degrees at (80, 40): the sprite's (x, y) about the origin goes to
    // (2y, -2x), so the square lies at x 90..110, y -10..10.
    EXPECT_TRUE(red(100, 5));
    EXPECT_FALSE(lit(100, 25));
    // The files' squares: green at (20, 80), blue at (60, 80), 8 pixels each.
    EXPECT_EQ(image.At(24, 84) & 0xFFFFFF, image.At(24, 84) & 0x00FF00u) << std::hex << image.At(24, 84);
    EXPECT_TRUE(lit(24, 84));
    EXPECT_TRUE(lit(64, 84));
    EXPECT_EQ(image.At(64, 84) & 0x00FFFF, 0u) << "blue only";
    // The clipped frame at (160, 20): red only inside the mask's left half, blue above both.
    const auto blue = [&](int x, int y) { return ((image.At(x, y) >> 16) & 0xFF) > 0xF0 && (image.At(x, y) & 0xFF) < 0x10; };
    EXPECT_TRUE(red(163, 25));
    EXPECT_FALSE(lit(175, 25));
    EXPECT_TRUE(blue(171, 30)) << "item 3 outside the mask";
    EXPECT_TRUE(blue(169, 30));
    // The radial gradient at (200, 20): red at the centre, blue in the corner.
    const uint32_t centre = image.At(210, 30);  // nearest texel: a step or two out from the centre
    EXPECT_TRUE((centre & 0xFF) > 0xC0 && ((centre >> 16) & 0xFF) < 0x40) << std::hex << centre;
    EXPECT_TRUE(blue(200, 20)) << std::hex << image.At(200, 20);
    // The JPEG of shared tables at (240, 20): its red and blue halves.
    EXPECT_GT(image.At(243, 30) & 0xFF, 0xE0u) << std::hex << image.At(243, 30);
    EXPECT_GT((image.At(256, 30) >> 16) & 0xFF, 0xE0u) << std::hex << image.At(256, 30);
}

}  // namespace
