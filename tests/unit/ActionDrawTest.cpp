// The drawing actions on a real offscreen device, each compared pixel for pixel with the built-in
// call it stands for: sprites, backgrounds, shapes with the relative flag on both corners, score
// text, life images and the health bar's colour menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "BuiltinCall.h"
#include "Files/Context/RunState.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Room/Room.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"
#include "ScriptErrorCatcher.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;  // RGBA as read back, red in the top byte
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;
constexpr uint32_t kYellow = 0xFFFF00FF;
constexpr uint32_t kGrey = 0x404040FF;  // the cleared screen

// A 32 x 16 page whose 8-pixel columns are red, green, blue and white.
std::string PageHex() {
    return image_fixtures::RgbaPngHex(32, 16, [](int x, int) {
        return x < 8 ? kRed : x < 16 ? kGreen : x < 24 ? kBlue : kWhite;
    });
}

// A legacy game: sprRGB (three 8 x 8 frames red, green, blue), bgWide (the whole page), fntBlock
// (A, B, 4 and 2 as white blocks of different widths) and one object for self.
std::string Package() {
    return "GEN8\n version 15\n major 1\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page r 0 0 8 8 0 0 8 8 8 8 0\n"
           "    page g 8 0 8 8 0 0 8 8 8 8 0\n"
           "    page b 16 0 8 8 0 0 8 8 8 8 0\n"
           "    page wide 0 0 32 16 0 0 32 16 32 16 0\n"
           "end\n"
           "SPRT\n"
           "    sprite sprRGB size 8 8 pages r g b\n"
           "end\n"
           "BGND\n"
           "    background bgWide page wide\n"
           "end\n"
           "FONT\n"
           "    font fntBlock page wide\n"
           "    glyph A 24 0 4 6 6 0\n"
           "    glyph B 24 0 2 6 4 0\n"
           "    glyph 52 24 0 3 4 5 0\n"
           "    glyph 50 24 0 1 6 3 1\n"
           "end\n"
           "TXTR\n"
           "    texture 0\n"
           "    hex " + PageHex() + "\n"
           "end\n"
           "OBJT\n    object oSelf\n    end\nend\n";
}

OwnedValue N(double number) { return OwnedValue(number); }

class ActionDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, Package()));
        m_room.width = 64;
        m_room.height = 64;
        m_savedRoom = Run_CurrentRoom;
        Run_CurrentRoom = &m_room;
        m_scalars = g_RunScalars;
        g_ArgumentRelative = false;
        m_self = Instance_Create(0, 0, 0);
        GR_Draw_SetCirclePrecision(24);
    }
    void TearDown() override {
        g_ArgumentRelative = false;
        g_RunScalars = m_scalars;
        Run_CurrentRoom = m_savedRoom;
        Instance_DeleteAll();
        GraphicsWorldTest::TearDown();
    }

    // The built-in on self with these arguments.
    void Do(const char* name, const std::vector<OwnedValue>& arguments) {
        std::vector<RValue> args;
        for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
        OwnedValue result(0.0);
        Builtin_CallByName(name, result.get(), args, m_self, m_self);
        for (RValue& a : args) RValue_Release(&a);
    }
    // The screen after drawing on a grey frame with the drawing state at its defaults.
    template <typename Draw>
    std::vector<uint8_t> Drawn(Draw draw) {
        BeginClearedFrame(0xFF404040u);
        draw();
        int32_t w = 0, h = 0;
        std::vector<uint8_t> pixels = ReadScreen(w, h);
        m_last = pixels;
        EndDrawnFrame();
        return pixels;
    }
    // The pixel of the last drawn screen, RGBA with red in the top byte.
    uint32_t Last(int x, int y) const {
        const uint8_t* p = m_last.data() + (size_t(y) * 64 + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    CInstance* m_self = nullptr;
    std::vector<uint8_t> m_last;

private:
    CRoom m_room;
    CRoom* m_savedRoom = nullptr;
    RunScalars m_scalars;
};

struct Pair {
    const char* action;
    std::vector<double> actionArgs;
    const char* builtin;
    std::vector<double> builtinArgs;
};

std::vector<OwnedValue> Values(const std::vector<double>& numbers) {
    std::vector<OwnedValue> values;
    for (double n : numbers) values.push_back(N(n));
    return values;
}

// Relative: self at (3, 4) moves every corner, so the built-in gets the moved coordinates.
TEST_F(ActionDrawTest, ShapesDrawAsTheirBuiltInsWithBothCornersMovedWhenRelative) {
    const Pair pairs[] = {
        {"action_draw_rectangle", {1, 2, 31, 22, 0}, "draw_rectangle", {1, 2, 31, 22, 0}},
        {"action_draw_rectangle", {1, 2, 31, 22, 1}, "draw_rectangle", {1, 2, 31, 22, 1}},
        {"action_draw_gradient_hor", {0, 0, 40, 10, 0xFF, 0xFF00}, "draw_rectangle_colour",
         {0, 0, 40, 10, 0xFF, 0xFF00, 0xFF00, 0xFF, 0}},
        {"action_draw_gradient_vert", {0, 0, 40, 30, 0xFF, 0xFF00}, "draw_rectangle_colour",
         {0, 0, 40, 30, 0xFF, 0xFF, 0xFF00, 0xFF00, 0}},
        {"action_draw_ellipse", {5, 5, 40, 30, 1}, "draw_ellipse", {5, 5, 40, 30, 1}},
        {"action_draw_ellipse_gradient", {5, 5, 40, 30, 0xFF, 0xFF00}, "draw_ellipse_colour",
         {5, 5, 40, 30, 0xFF, 0xFF00, 0}},
        {"action_draw_line", {0, 0, 40, 30}, "draw_line", {0, 0, 40, 30}},
        {"action_draw_arrow", {0, 0, 40, 30, 8}, "draw_arrow", {0, 0, 40, 30, 8}},
    };
    m_self->SetPosition(3, 4);
    for (const Pair& p : pairs) {
        for (const bool relative : {false, true}) {
            g_ArgumentRelative = relative;
            const std::vector<uint8_t> byAction = Drawn([&] { Do(p.action, Values(p.actionArgs)); });
            g_ArgumentRelative = false;
            std::vector<double> moved = p.builtinArgs;
            if (relative)
                for (size_t i = 0; i < 4; ++i) moved[i] += i % 2 == 0 ? 3 : 4;
            const std::vector<uint8_t> byBuiltin = Drawn([&] { Do(p.builtin, Values(moved)); });
            EXPECT_EQ(byAction, byBuiltin) << p.action << (relative ? " relative" : "");
            EXPECT_NE(byBuiltin, Drawn([] {})) << p.builtin << " drew something";
        }
    }
}

TEST_F(ActionDrawTest, SpriteWithSubimageMinusOneDrawsTheCurrentFrame) {
    m_self->i_imageindex = 1.7f;
    const std::vector<uint8_t> byAction = Drawn([&] { Do("action_draw_sprite", {N(0), N(20), N(20), N(-1)}); });
    EXPECT_EQ(Last(24, 24), kGreen);
    EXPECT_EQ(byAction, Drawn([&] { Do("draw_sprite", {N(0), N(1), N(20), N(20)}); }));
    m_self->SetPosition(10, 5);
    g_ArgumentRelative = true;
    EXPECT_EQ(Drawn([&] { Do("action_draw_sprite", {N(0), N(10), N(15), N(2)}); }),
              Drawn([&] { Do("draw_sprite", {N(0), N(2), N(20), N(20)}); }));
    EXPECT_EQ(Last(24, 24), kBlue);
}

TEST_F(ActionDrawTest, BackgroundUntiledDrawsOnceAndTiledCoversTheRoom) {
    EXPECT_EQ(Drawn([&] { Do("action_draw_background", {N(0), N(5), N(6), N(0)}); }),
              Drawn([&] { Do("draw_background", {N(0), N(5), N(6)}); }));
    EXPECT_EQ(Last(5, 6), kRed);
    EXPECT_EQ(Last(40, 30), kGrey) << "once only";
    EXPECT_EQ(Drawn([&] { Do("action_draw_background", {N(0), N(5), N(6), N(1)}); }),
              Drawn([&] { Do("draw_background_tiled", {N(0), N(5), N(6)}); }));
    EXPECT_EQ(Last(40, 30), kRed) << "tiled";
}

TEST_F(ActionDrawTest, MissingSpriteOrBackgroundIsReportedAndNothingDrawn) {
    ScriptErrorCatcher catcher;
    const std::vector<uint8_t> blank = Drawn([] {});
    EXPECT_EQ(Drawn([&] {
                  Do("action_draw_sprite", {N(9), N(0), N(0), N(0)});
                  Do("action_draw_background", {N(9), N(0), N(0), N(0)});
                  Do("action_draw_life_images", {N(0), N(0), N(9)});
              }),
              blank);
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"Trying to draw a non-existing sprite.", "Trying to draw a non-existing background."}));
}

TEST_F(ActionDrawTest, ScoreAndLivesFollowTheirCaptionAndBreakLinesAtHashes) {
    g_RunScalars.score = 42;
    g_RunScalars.lives = 24;
    const struct {
        const char* action;
        const char* caption;
        const char* text;
    } cases[] = {
        {"action_draw_score", "AB", "AB42"},
        {"action_draw_score", "A#B", "A\nB42"},
        {"action_draw_life", "BA", "BA24"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> byAction = Drawn([&] {
            Do("action_colour", {N(0xFFFFFF)});
            Do("action_font", {N(0), N(0)});
            Do(c.action, {N(10), N(10), OwnedValue(c.caption)});
        });
        const std::vector<uint8_t> byBuiltin = Drawn([&] {
            Do("draw_set_colour", {N(0xFFFFFF)});
            Do("draw_set_font", {N(0)});
            Do("draw_text", {N(10), N(10), OwnedValue(c.text)});
        });
        EXPECT_EQ(byAction, byBuiltin) << c.action << " \"" << c.caption << '"';
        EXPECT_EQ(Last(10, 10), kWhite) << c.action;
    }
}

TEST_F(ActionDrawTest, LifeImagesDrawOneFrameZeroPerLife) {
    for (const int lives : {0, -2}) {
        g_RunScalars.lives = lives;
        EXPECT_EQ(Drawn([&] { Do("action_draw_life_images", {N(4), N(4), N(0)}); }), Drawn([] {})) << lives << " lives";
    }
    g_RunScalars.lives = 3;
    EXPECT_EQ(Drawn([&] { Do("action_draw_life_images", {N(4), N(4), N(0)}); }), Drawn([&] {
                  for (int i = 0; i < 3; ++i) Do("draw_sprite", {N(0), N(0), N(4 + 8 * i), N(4)});
              }));
    EXPECT_EQ(Last(4 + 16, 4), kRed);
}

// Only the copies that start left of the room's right edge are drawn, the last one cut by it: a
// score kept in lives draws the same as those eight. In 3D mode sprites are not culled, so the
// batch shows how many copies were handed to it.
TEST_F(ActionDrawTest, LifeImagesStopAtTheRoomsRightEdge) {
    g_RunScalars.lives = 1000;
    const auto lifeImages = [&] { Do("action_draw_life_images", {N(4), N(4), N(0)}); };
    EXPECT_EQ(Drawn(lifeImages), Drawn([&] {
                  for (int i = 0; i < 8; ++i) Do("draw_sprite", {N(0), N(0), N(4 + 8 * i), N(4)});
              }));
    EXPECT_EQ(Last(63, 4), kRed) << "the copy the edge cuts";
    BeginClearedFrame(0xFF404040u);
    g_GraphicsSettings.mode3D = true;
    const std::vector<RecordedDraw> draws = BatchRecorder_Record(lifeImages);
    g_GraphicsSettings.mode3D = false;
    EndDrawnFrame();
    size_t vertices = 0;
    for (const RecordedDraw& d : draws) vertices += size_t(d.count);
    EXPECT_EQ(vertices, 8u * 6u) << "eight quads of two triangles";
}

// Menu entry 0 of the back colours shows no background, entry 1 a black one; bar menu 3 is one
// grey for all three colours, the colours draw_healthbar takes.
TEST_F(ActionDrawTest, HealthBarBackMenuChoosesNoneOrBlack) {
    g_RunScalars.health = 50;
    const struct {
        double back;
        bool showBack;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Drawn([&] { Do("action_draw_health", {N(4), N(4), N(54), N(14), N(c.back), N(3)}); }),
                  Drawn([&] {
                      Do("draw_healthbar", {N(4), N(4), N(54), N(14), N(50), N(0), N(0x808080), N(0x808080), N(0),
                                            N(c.showBack), N(1)});
                  }))
            << "back " << c.back;
        EXPECT_EQ(Last(45, 9), c.showBack ? kBlack : kGrey) << "back " << c.back;
    }
}

// At 10 % the bar is still nearly red: a fifth of the way to yellow.
TEST_F(ActionDrawTest, HealthBarMenuZeroRunsFromRedThroughYellowToGreen) {
    const struct {
        double health;
        uint32_t colour;
        uint32_t greenTolerance;
    } cases[] = {{10, kRed, 0x40}, {50, kYellow, 0}, {100, kGreen, 0}};
    for (const auto& c : cases) {
        g_RunScalars.health = c.health;
        Drawn([&] { Do("action_draw_health", {N(4), N(4), N(54), N(14), N(0), N(0)}); });
        const uint32_t pixel = Last(6, 9);
        EXPECT_EQ(pixel & 0xFF00FFFFu, c.colour & 0xFF00FFFFu) << c.health << " %: " << std::hex << pixel;
        const uint32_t green = pixel >> 16 & 0xFF, expected = c.colour >> 16 & 0xFF;
        EXPECT_LE(green > expected ? green - expected : expected - green, c.greenTolerance) << c.health << " %";
    }
}

}  // namespace
