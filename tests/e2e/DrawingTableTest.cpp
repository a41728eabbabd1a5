// Every drawing family through the real runner, read back from a presented frame: rectangles (one
// colour and four), circles, triangles, wide lines, sprites, text, tiles of an untrimmed and of a
// trimmed tile set, and a surface, in a view turned by 0, 90, 180 and 270 degrees or scaled onto
// its port (through a camera, or view_angle in a game without cameras), drawn onto the screen or
// first into a surface, after texture_global_scale 1, 2 or 4 set before the page is first used or
// followed by sprite_flush and sprite_prefetch. Each shape covers a cell of a grid around the
// view's centre; the test finds where the view puts each cell and reads its colour there.
#include <cmath>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// Captured pixels are 0xAABBGGRR; script colours 0xBBGGRR.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kYellow = 0xFF00FFFF,
                   kMagenta = 0xFFFF00FF, kCyan = 0xFFFFFF00, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000,
                   kGrey = 0xFF808080, kOrange = 0xFF0080FF, kPurple = 0xFFFF0080;
constexpr uint32_t Script(uint32_t captured) { return captured & 0xFFFFFF; }

// A 64 x 16 page: a white 16 x 16 block (the sprite and the glyph), a row of two 8 x 8 tiles of
// which the second is orange and under it the same with purple (the trimmed tile set), then 16 x 16
// of one-pixel stripes, white on even columns. Halving it keeps every block's colour and turns the
// stripes grey.
std::string Assets() {
    const std::string page = image_fixtures::RgbaPngHex(64, 16, [](int x, int y) -> uint32_t {
        if (x < 16) return 0xFFFFFFFF;
        if (x >= 24 && x < 32) return y < 8 ? 0xFF8000FF : 0x8000FFFF;
        if (x >= 32 && x < 48) return x % 2 == 0 ? 0xFFFFFFFF : 0x000000FF;
        return 0;
    });
    return "TPAG\n page blk 0 0 16 16 0 0 16 16 16 16 0\n page stripes 32 0 16 16 0 0 16 16 16 16 0\n"
           " page tilesFast 16 0 16 8 0 0 16 8 16 8 0\n"
           // Its frame is a row taller than the image: a trimmed entry, drawn tile by tile.
           " page tilesTrim 16 8 16 8 0 0 16 8 16 9 0\nend\n"
           "SPRT\n sprite sprBlock size 16 16 origin 8 8 pages blk\n"
           " sprite sprStripes size 16 16 origin 8 8 pages stripes\nend\n"
           "BGND v2\n background tsFast page tilesFast version 2 tileset 8 8 0 0 2 1 2 0 tiles 0 1\n"
           " background tsTrim page tilesTrim version 2 tileset 8 8 0 0 2 1 2 0 tiles 0 1\nend\n"
           "FONT\n font fnt page blk\n  glyph A 0 0 8 10 10 0\nend\n"
           "TXTR\n texture 0\n hex " + page + "\nend\n";
}

// The grid: cells 24 apart around the room point (80, 60), which every view below centres.
enum Family { kRect, kRectColour, kCircle, kTriangle, kLine, kSprite, kText, kStripes, kTile, kTrimmedTile, kSurface, kFamilies };
struct Cell {
    const char* name;
    int dx, dy;
    uint32_t colour;  // kGrey for the stripes stands for "grey when scaled, else black or white"
};
constexpr Cell kCells[kFamilies] = {
    {"draw_rectangle", -36, -28, kRed},  {"draw_rectangle_colour", -12, -28, kGreen},
    {"draw_circle", 12, -28, kBlue},     {"draw_triangle", 36, -28, kYellow},
    {"draw_line_width", -36, 0, kMagenta}, {"draw_sprite_ext", -12, 0, kCyan},
    {"draw_text", 12, 0, kWhite},        {"stripes", 36, 0, kGrey},
    {"draw_tile", -36, 28, kOrange},     {"draw_tile trimmed", -12, 28, kPurple},
    {"draw_surface", 12, 28, kGrey},
};
constexpr int kCentreX = 80, kCentreY = 60;

std::string X(Family f, int d = 0) { return Int(kCentreX + kCells[f].dx + d); }
std::string Y(Family f, int d = 0) { return Int(kCentreY + kCells[f].dy + d); }
std::string Colour(Family f) { return Int(int(Script(kCells[f].colour))); }
std::string SetColour(Family f) { return Drop(Call("draw_set_colour", {Colour(f)})); }

// Every family at its cell, in room coordinates.
std::string DrawFamilies() {
    std::string code;
    code += SetColour(kRect) + Drop(Call("draw_rectangle", {X(kRect, -6), Y(kRect, -6), X(kRect, 6), Y(kRect, 6), Int(0)}));
    code += Drop(Call("draw_rectangle_colour", {X(kRectColour, -6), Y(kRectColour, -6), X(kRectColour, 6),
                                                Y(kRectColour, 6), Colour(kRectColour), Colour(kRectColour),
                                                Colour(kRectColour), Colour(kRectColour), Int(0)}));
    code += SetColour(kCircle) + Drop(Call("draw_circle", {X(kCircle, -1), Y(kCircle, -1), Int(8), Int(0)}));
    code += SetColour(kTriangle) + Drop(Call("draw_triangle", {X(kTriangle, -6), Y(kTriangle, -6), X(kTriangle, 14),
                                                               Y(kTriangle, -6), X(kTriangle, -6), Y(kTriangle, 14), Int(0)}));
    code += SetColour(kLine) + Drop(Call("draw_line_width", {X(kLine, -8), Y(kLine, -1), X(kLine, 8), Y(kLine, -1), Int(12)}));
    code += Drop(Call("draw_sprite_ext", {Int(0), Int(0), X(kSprite), Y(kSprite), Int(1), Int(1), Int(0), Colour(kSprite), Int(1)}));
    code += Drop(Call("draw_set_font", {Int(0)})) + SetColour(kText) +
            Drop(Call("draw_text", {X(kText, -4), Y(kText, -5), Str("A")}));
    code += Drop(Call("draw_sprite", {Int(1), Int(0), X(kStripes), Y(kStripes)}));
    code += Drop(Call("draw_tile", {Int(0), Int(1), Int(0), X(kTile, -4), Y(kTile, -4)}));
    code += Drop(Call("draw_tile", {Int(1), Int(1), Int(0), X(kTrimmedTile, -4), Y(kTrimmedTile, -4)}));
    code += Drop(Call("draw_surface", {Global("small"), X(kSurface, -6), Y(kSurface, -6)}));
    return code;
}

// What happens to the texture page.
enum class Texture { Plain, ScaledFirst, ScaledThenFlushed, ScaledFlushedPrefetched };

struct DrawingCase {
    const char* label;
    int angle;
    bool scaledView;     // the view shows 120 x 90 of the room on its 160 x 120 port
    bool intoSurface;    // drawn into a 160 x 120 surface at the room's corner, then that onto the screen
    Texture texture;
    int scale;           // texture_global_scale's argument (1: never called)
    bool legacy = false;  // a game without cameras: the room's view turned through view_angle
};

std::string Game(const DrawingCase& c) {
    // Created for each frame's draw until they exist: a 12 x 12 grey surface and the whole view's.
    std::string draw = Drop(Call("draw_set_alpha", {Int(1)}));
    draw += "push.v global.small\npushi.e -1\nset.i.v eq\nbf made\n" +
            SetGlobal("small", Call("surface_create", {Int(12), Int(12)})) +
            SetGlobal("whole", Call("surface_create", {Int(160), Int(120)})) + "made:\n";
    draw += Drop(Call("surface_set_target", {Global("small")})) +
            Drop(Call("draw_clear", {Int(int(Script(kGrey)))})) + Drop(Call("surface_reset_target"));
    if (c.intoSurface)
        draw += Drop(Call("surface_set_target", {Global("whole")})) + Drop(Call("draw_clear_alpha", {Int(0), Int(0)})) +
                DrawFamilies() + Drop(Call("surface_reset_target")) +
                Drop(Call("draw_surface", {Global("whole"), Int(0), Int(0)}));
    else
        draw += DrawFamilies();

    // A single tile takes its word unmasked: with the global mask 0 both tile sets still draw.
    std::string create = SetGlobal("small", Int(-1)) + SetGlobal("steps", Int(0)) +
                         Drop(Call("tilemap_set_global_mask", {Int(0)})) + "pushi.e 0\npush.i 6\npop.i.i self.alarm[]\n";
    const std::string scale = Drop(Call("texture_global_scale", {Int(c.scale)}));
    if (c.texture == Texture::ScaledFirst) create += scale;
    std::string later = scale + Drop(Call("sprite_flush", {Int(0)}));
    if (c.texture == Texture::ScaledFlushedPrefetched) later += Drop(Call("sprite_prefetch", {Int(0)}));
    const std::string turn = c.legacy ? "pushi.e 0\npush.i " + std::to_string(c.angle) + "\npop.i.i self.view_angle[]\n"
                                      : Drop(Call("camera_set_view_angle", {Call("view_get_camera", {Int(0)}), Int(c.angle)}));
    std::string step = Increment("steps") + turn;
    if (c.texture == Texture::ScaledThenFlushed || c.texture == Texture::ScaledFlushedPrefetched)
        step += When("steps", 2, "rescaled", later);

    const std::string view = c.scaledView ? "view 20 15 120 90" : "view 0 0 160 120";
    MiniPackage package("Drawing");
    if (!c.legacy) package.Header("major 2");
    return package.Header("size 160 120").Rooms("r0").Variables({"alarm", "view_angle"}).Text() +
           Assets() + "OBJT\n object oDraw\n" + Event("create", create) + Event("step", step) +
           Event("draw", draw) + Event("alarm 0", Drop(Call("game_end"))) + " end\nend\n" +
           "ROOM\n room r0 size 320 240 colour 0" + (c.legacy ? "" : " record-version 2") + " views 1\n  view 0 visible 1 " + view +
           " port 0 0 160 120\n  instance 0 0 oDraw\n end\nend\n";
}

// Where the view shows room point (x, y): turned about the view's centre by the angle (a positive
// angle turns the room counter-clockwise on the screen) and scaled onto the port.
void ToScreen(const DrawingCase& c, double x, double y, double& sx, double& sy) {
    const double a = c.angle * M_PI / 180.0, zoom = c.scaledView ? 160.0 / 120.0 : 1.0;
    const double dx = x - kCentreX, dy = y - kCentreY;
    sx = 80 + zoom * (dx * std::cos(a) + dy * std::sin(a));
    sy = 60 + zoom * (-dx * std::sin(a) + dy * std::cos(a));
}

bool IsGrey(uint32_t pixel) {
    const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
    return pixel >> 24 == 0xFF && r >= 126 && r <= 129 && g == r && b == r;
}

void PrintTo(const DrawingCase& c, std::ostream* out) { *out << c.label; }

class DrawingTable : public E2ETest, public ::testing::WithParamInterface<DrawingCase> {};

TEST_P(DrawingTable, EveryFamilyLandsWhereTheViewPutsIt) {
    const DrawingCase& c = GetParam();
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(Game(c)), {}, {"CORVANE_TEST_CAPTURE=4:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << r.Describe();
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 120);
    const bool scaledTexture = c.scale > 1;
    for (int f = 0; f < kFamilies; ++f) {
        // Tile sets and draw_tile belong to games with cameras.
        if (c.legacy && (f == kTile || f == kTrimmedTile)) continue;
        const Cell& cell = kCells[f];
        double sx = 0, sy = 0;
        // Shapes cover at least 5 pixels on each side of the cell's centre pixel.
        ToScreen(c, kCentreX + cell.dx + 0.5, kCentreY + cell.dy + 0.5, sx, sy);
        for (const int ox : {-2, 0, 2})
            for (const int oy : {-2, 0, 2}) {
                const int px = int(std::floor(sx)) + ox, py = int(std::floor(sy)) + oy;
                const uint32_t pixel = image.At(px, py);
                if (f == kStripes && scaledTexture)
                    EXPECT_TRUE(IsGrey(pixel)) << cell.name << " at " << px << ", " << py << ": " << std::hex << pixel;
                else if (f == kStripes)
                    EXPECT_TRUE(pixel == kWhite || pixel == kBlack) << cell.name << " at " << px << ", " << py << ": "
                                                                    << std::hex << pixel;
                else
                    EXPECT_EQ(pixel, cell.colour) << cell.name << " at " << px << ", " << py;
            }
    }
    EXPECT_EQ(image.At(2, 2), kBlack) << "the room's colour between the cells";
}

// Each angle and target twice over, each texture scale and path at least once, and quarter turns
// of a game without cameras.
const DrawingCase kDrawingCases[] = {
    {"Angle0Screen", 0, false, false, Texture::Plain, 1},
    {"Angle90ScreenScale2", 90, false, false, Texture::ScaledFirst, 2},
    {"Angle180SurfaceScale4", 180, false, true, Texture::ScaledFirst, 4},
    {"Angle270Surface", 270, false, true, Texture::Plain, 1},
    {"Angle90Surface", 90, false, true, Texture::Plain, 1},
    {"Angle270ScreenScale4", 270, false, false, Texture::ScaledFirst, 4},
    {"Angle0SurfaceScale2Flushed", 0, false, true, Texture::ScaledThenFlushed, 2},
    {"Angle180ScreenScale2Prefetched", 180, false, false, Texture::ScaledFlushedPrefetched, 2},
    {"ScaledView", 0, true, false, Texture::Plain, 1},
    {"ScaledViewAngle90Surface", 90, true, true, Texture::ScaledFlushedPrefetched, 4},
    {"LegacyAngle90Surface", 90, false, true, Texture::Plain, 1, true},
    {"LegacyAngle270ScreenScale2", 270, false, false, Texture::ScaledFirst, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Configurations, DrawingTable, ::testing::ValuesIn(kDrawingCases),
                         [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.label); });

}  // namespace
