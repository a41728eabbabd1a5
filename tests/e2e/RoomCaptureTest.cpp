// Frames of the real runner read back pixel by pixel: the application surface letter-boxed onto a
// wider window, tile cells mirrored and turned, a plain-colour background layer replacing its
// viewport, a layer walk that stops at a deactivated instance, a view that keeps the instance it
// follows at its centre and one that follows only an object's own instances.
#include <gtest/gtest.h>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// Captured pixels are 0xAABBGGRR; the page fixture takes 0xRRGGBBAA.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlack = 0xFF000000;
constexpr uint32_t kTileFlag[] = {0, 0x10000000, 0x40000000};  // plain, mirrored (bit 28), turned (bit 30)

// Tile 3's texel (x, y) as 0xRRGGBBAA: every texel of the 8 x 8 tile differs from the others.
constexpr uint32_t TileTexel(int x, int y) {
    return uint32_t(0x10 + 0x20 * x) << 24 | uint32_t(0x10 + 0x20 * y) << 16 | 0xC0FF;
}
constexpr uint32_t Captured(uint32_t rgba) { return __builtin_bswap32(rgba); }

// A 48 x 16 page: a solid red 16 x 16 sprite at its left, then a row of four 8 x 8 tiles, the
// last of which is TileTexel's pattern (the others blue).
std::string Assets() {
    const std::string page = image_fixtures::RgbaPngHex(48, 16, [](int x, int y) -> uint32_t {
        if (x < 16) return 0xFF0000FF;
        if (y >= 8) return 0;
        return x >= 40 ? TileTexel(x - 40, y) : 0x0000FFFF;
    });
    return "TPAG\n page red 0 0 16 16 0 0 16 16 16 16 0\n page tiles 16 0 32 8 0 0 32 8 32 8 0\nend\n"
           "SPRT\n sprite sprBox size 16 16 origin 8 8 pages red\nend\n"
           "BGND v2\n background tsFour page tiles version 2 tileset 8 8 0 0 4 1 4 0 tiles 0 1 2 3\nend\n"
           "TXTR\n texture 0\n hex " + page + "\nend\n";
}

// A game of one room whose oBox instances (the red sprite) end the game on step endStep. header
// holds extra header lines, create more of oBox's create event, events further events of oBox,
// roomKeys the room line's keys and roomBody its lines.
struct Game {
    std::vector<std::string> header;
    std::string options;  // OPTN lines
    std::string create, events, roomKeys, roomBody;
    std::string boxKeys;  // more keys of oBox's object line
    std::vector<std::string> variables = {"alarm"};
    int endStep = 6;

    std::string Text() const {
        MiniPackage package("Capture");
        package.Rooms("r0").Variables(variables).Options(options);
        for (const std::string& line : header) package.Header(line);
        return package.Text() + Assets() + "OBJT\n object oBox sprite 0" + boxKeys + "\n" +
               Event("create", "pushi.e 0\npush.i " + std::to_string(endStep) + "\npop.i.i self.alarm[]\n" + create) +
               Event("alarm 0", Drop(Call("game_end"))) + events + " end\n object oOther sprite 0\n end\nend\n" +
               "ROOM\n room r0 " + roomKeys + "\n" + roomBody + " end\nend\n";
    }
};

class RoomCaptureRun : public E2ETest {
protected:
    // Runs the game windowed and reads back its presented frame of that number.
    PamImage Capture(const Game& game, int frameNumber = 4, RunResult* run = nullptr) {
        const fs::path frame = dir() / "frame.pam";
        RunResult r = RunWindowed(WritePackage(game.Text()), {},
                                        {"CORVANE_TEST_CAPTURE=" + std::to_string(frameNumber) + ":" + frame.string()});
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        PamImage image = Harness_ReadPam(frame);
        EXPECT_TRUE(image.ok) << r.Describe();
        if (run != nullptr) *run = std::move(r);
        return image;
    }
};

// A 320 x 240 surface keeping its aspect on a 480 x 240 window: the image fills columns 80..399
// (the room's green with the sprite at x 92..107 of the image) between bars in the options' window
// colour, which window_get_colour reads back. Only a real frame shows what fills the bars.
TEST_F(RoomCaptureRun, TheSurfaceIsLetterBoxedOntoAWiderWindowBetweenBarsInTheWindowColour) {
    constexpr uint32_t kYellow = 0xFF00FFFF;
    Game game;
    game.header = {"size 320 240", "flags 16"};  // 16: keep the aspect ratio
    game.options = " window-colour 0x00FFFF\n";  // 0xBBGGRR
    game.roomKeys = "size 320 240 colour 0x00FF00";
    game.roomBody = "  instance 100 50 oBox\n";
    // The window takes its new size some frames after the call; the game ends on step 20.
    game.endStep = 20;
    game.create = Show(Call("window_get_colour")) + Drop(Call("window_set_size", {Int(480), Int(240)}));
    RunResult r;
    const PamImage image = Capture(game, 18, &r);
    ASSERT_TRUE(image.ok);
    ASSERT_FALSE(GameLines(r.outputLines).empty()) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines).front(), "65535") << r.Describe();
    ASSERT_EQ(image.width, 480);
    ASSERT_EQ(image.height, 240);
    for (int y = 0; y < 240; y += 1)
        for (int x = 0; x < 480; x += 1) {
            const int ix = x - 80;
            const bool bar = ix < 0 || ix >= 320;
            const bool sprite = ix >= 92 && ix <= 107 && y >= 42 && y <= 57;
            ASSERT_EQ(image.At(x, y), bar ? kYellow : sprite ? kRed : kGreen) << x << ", " << y;
        }
}

// In a camera-mode room, one tile layer shows tile 3 three times: as it is, with bit 28 (its
// columns reversed) and with bit 30 (a quarter turn clockwise).
TEST_F(RoomCaptureRun, TileBitsMirrorAndTurnTheCell) {
    Game game;
    game.header = {"major 2", "size 64 32"};
    game.roomKeys = "size 64 32 colour 0 record-version 2";
    game.roomBody = "  instance 200 200 oBox\n  layer Ground tiles 200 tileset 0 cells 3 1";
    for (uint32_t flag : kTileFlag) game.roomBody += " " + std::to_string(3u | flag);
    game.roomBody += "\n";
    const PamImage image = Capture(game);
    ASSERT_TRUE(image.ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(image.At(x, y), Captured(TileTexel(x, y))) << "plain " << x << ", " << y;
            EXPECT_EQ(image.At(8 + x, y), Captured(TileTexel(7 - x, y))) << "mirrored " << x << ", " << y;
            EXPECT_EQ(image.At(16 + x, y), Captured(TileTexel(y, 7 - x))) << "turned " << x << ", " << y;
        }
    EXPECT_EQ(image.At(24, 0), kBlack) << "three cells only";
    EXPECT_EQ(image.At(0, 8), kBlack);
}

// A background layer without a sprite puts its colour and alpha over the whole port of a view,
// wherever the view looks, replacing the opaque red layer behind it rather than blending with it.
TEST_F(RoomCaptureRun, APlainBackgroundLayerReplacesItsViewport) {
    Game game;
    game.header = {"major 2", "size 120 90"};
    game.roomKeys = "size 640 480 colour 0x00FF00 record-version 2 views 1";
    game.roomBody = "  view 0 visible 1 view 300 200 80 60 port 0 0 120 90\n  instance 10 10 oBox\n"
                    "  layer Back background 300 colour 0xFF0000FF\n"
                    "  layer Front background 100 colour 0x80FF0000\n";
    const PamImage image = Capture(game);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 120);
    ASSERT_EQ(image.height, 90);
    constexpr uint32_t kHalfBlue = 0x80FF0000;
    for (int y = 0; y < 90; y += 1)
        for (int x = 0; x < 120; x += 1) ASSERT_EQ(image.At(x, y), kHalfBlue) << x << ", " << y;
}

// Instances and a sprite on one layer: the deactivated instance is not drawn, the others are.
TEST_F(RoomCaptureRun, ADeactivatedInstanceOnALayerIsNotDrawn) {
    Game game;
    game.header = {"major 2", "size 96 32"};
    game.roomKeys = "size 96 32 colour 0 record-version 2";
    game.roomBody = "  code\n" + Drop(Call("layer_sprite_create", {Str("Things"), Int(72), Int(16), Int(0)})) +
                    Drop(Call("instance_deactivate_object", {Int(1)})) + "exit.i\n  end\n"
                    "  instance 16 16 oBox id 100001\n  instance 48 16 oOther id 100002\n"
                    "  layer Things instances 100 ids 100001 100002\n";
    const PamImage image = Capture(game);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.At(16, 16), kRed) << "the active instance";
    EXPECT_EQ(image.At(48, 16), kBlack) << "the deactivated instance";
    EXPECT_EQ(image.At(72, 16), kRed) << "the sprite";
}

// A view 160 x 120 whose borders are half its size follows a moving instance: in the legacy and in
// the camera-mode room the instance's 16 x 16 sprite sits at the frame's centre, x 72..87 and y
// 52..67. The view follows an object: its instances made before and after the moving one are
// deactivated, so whichever comes first in the object's list is passed over.
TEST_F(RoomCaptureRun, AViewWithHalfWidthBordersCentresItsInstance) {
    for (const bool cameras : {false, true}) {
        Game game;
        game.header = {"size 160 120"};
        if (cameras) game.header.push_back("major 2");
        game.variables.push_back("x");
        game.events = Event("step", "push.v self.x\n" + Int(3) + "add.v.v\npop.v.v self.x\n");
        game.roomKeys = std::string("size 640 480 colour 0x00FF00 views 1") + (cameras ? " record-version 2" : "");
        game.roomBody = "  view 0 visible 1 view 0 0 160 120 port 0 0 160 120 border 80 60 speed -1 -1 object oBox\n"
                        "  instance 500 400 oBox id 100001\n  instance 300 200 oBox id 100002\n"
                        "  instance 100 100 oBox id 100003\n  code\n" +
                        Drop(Call("instance_deactivate_object", {Int(100001)})) +
                        Drop(Call("instance_deactivate_object", {Int(100003)})) + "exit.i\n  end\n";
        const PamImage image = Capture(game);
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, 160);
        for (int y = 0; y < 120; y += 1)
            for (int x = 0; x < 160; x += 1) {
                const bool sprite = x >= 72 && x <= 87 && y >= 52 && y <= 67;
                ASSERT_EQ(image.At(x, y), sprite ? kRed : kGreen) << (cameras ? "cameras " : "legacy ") << x << ", " << y;
            }
    }
}

// A view that follows oOther, whose only instance is its child oBox's: a legacy view follows the
// object's own instances and stays at the room's corner, a camera takes a descendant's too.
TEST_F(RoomCaptureRun, ALegacyViewFollowsOnlyTheObjectsOwnInstances) {
    for (const bool cameras : {false, true}) {
        Game game;
        game.header = {"size 160 120"};
        if (cameras) game.header.push_back("major 2");
        game.boxKeys = " parent oOther";
        game.roomKeys = std::string("size 640 480 colour 0x00FF00 views 1") + (cameras ? " record-version 2" : "");
        game.roomBody = "  view 0 visible 1 view 0 0 160 120 port 0 0 160 120 border 80 60 speed -1 -1 object oOther\n"
                        "  instance 300 200 oBox id 100001\n";
        const PamImage image = Capture(game);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.At(80, 60), cameras ? kRed : kGreen) << (cameras ? "cameras" : "legacy");
    }
}

}  // namespace
