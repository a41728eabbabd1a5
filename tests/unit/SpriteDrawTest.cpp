// Sprite frames drawn on a real offscreen device through their page entries: placement by the
// origin, frame wrapping, the culling rules, stretching, and frames made in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"

namespace {

constexpr uint32_t kBlack = 0x000000FF;  // RGBA as read back, red in the top byte
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A 32 x 16 page whose 8-pixel columns are red, green, blue and white.
std::string PageHex() {
    return image_fixtures::RgbaPngHex(32, 16, [](int x, int) {
        return x < 8 ? kRed : x < 16 ? kGreen : x < 24 ? kBlue : kWhite;
    });
}

std::string Package() {
    return "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page r 0 0 8 8 0 0 8 8 8 8 0\n"
           "    page g 8 0 8 8 0 0 8 8 8 8 0\n"
           "    page b 16 0 8 8 0 0 8 8 8 8 0\n"
           "    page wide 0 0 32 16 0 0 32 16 32 16 0\n"
           "end\n"
           "SPRT\n"
           "    sprite sprRGB size 8 8 origin 4 4 pages r g b\n"
           "    sprite sprWide size 32 16 origin 5 5 pages wide\n"
           "    sprite sprGap size 8 8 pages r 0\n"
           "end\n"
           "TXTR v2\n"
           "    texture 0\n"
           "    hex " + PageHex() + "\n"
           "end\n";
}

class SpriteDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, Package()));
        m_settings = g_GraphicsSettings;
        ASSERT_TRUE(Start_Frame());
        Clear();
    }
    void TearDown() override {
        End_Frame(false);
        g_GraphicsSettings = m_settings;
        GR_SetCameraServices(CameraServices{});
        GraphicsWorldTest::TearDown();
    }

    void Clear() {
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
    }
    const CSprite* Sprite(const char* name) { return Sprite_Get(Sprite_Find(name)); }

    GraphicsSettings m_settings;
};

TEST_F(SpriteDrawTest, FramesArePlacedByTheOriginAndWrap) {
    const CSprite* rgb = Sprite("sprRGB");
    ASSERT_NE(rgb, nullptr);
    SpriteDraw(rgb, 0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(At(16, 16), kRed);
    EXPECT_EQ(At(23, 23), kRed);
    EXPECT_EQ(At(15, 16), kBlack);
    EXPECT_EQ(At(24, 23), kBlack);

    // Frame -1 is the last frame, 4 the second, in both forms.
    Clear();
    SpriteDraw(rgb, -1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    SpriteDrawSimple(rgb, 4, 40, 20);
    EXPECT_EQ(At(20, 20), kBlue);
    EXPECT_EQ(At(36, 16), kGreen);
    EXPECT_EQ(At(43, 23), kGreen);
    EXPECT_EQ(At(44, 23), kBlack);
}

// The culling rectangle is put left of x 30; the frame's circle (radius 6 around x 20) misses it
// unless scaled, mirrored or not, to reach it, or a rule turns culling off.
TEST_F(SpriteDrawTest, CullingFollowsTheBoundingCircle) {
    const CSprite* rgb = Sprite("sprRGB");
    ASSERT_EQ(rgb->cullRadius, 6);
    static bool s_non2D = false;
    CameraServices services;
    services.activeIs2D = [] { return !s_non2D; };
    GR_SetCameraServices(services);
    const struct Case {
        const char* what;
        float xscale;
        bool mode3D, custom, newer, non2DCamera;
        bool drawn, simpleDrawn;
    } cases[] = {
        {"left of the rectangle", 1, false, false, false, false, false, false},
        {"scaled to reach it", 2, false, false, false, false, true, false},
        {"mirrored and scaled to reach it", -2, false, false, false, false, true, false},
        {"mirrored only", -1, false, false, false, false, false, false},
        {"3D mode", 1, true, false, false, false, true, false},
        {"custom projection", 1, false, true, false, false, true, true},
        {"newer game, a non-2D camera", 1, false, false, true, true, true, true},
        {"newer game, a 2D camera", 1, false, false, true, false, false, false},
        {"older game, a non-2D camera", 1, false, false, false, true, false, false},
    };
    const bool newer = g_GameHeader.isVersion2;
    for (const Case& c : cases) {
        g_GraphicsSettings.cullStale = false;
        g_GraphicsSettings.cullMinX = 30, g_GraphicsSettings.cullMaxX = 63;
        g_GraphicsSettings.cullMinY = 0, g_GraphicsSettings.cullMaxY = 63;
        g_GraphicsSettings.mode3D = c.mode3D;
        g_GraphicsSettings.customProjection = c.custom;
        g_GameHeader.isVersion2 = c.newer;
        s_non2D = c.non2DCamera;
        Clear();
        SpriteDraw(rgb, 0, 20, 20, c.xscale, 1, 0, 0xFFFFFF, 1);
        SpriteDrawSimple(rgb, 0, 20, 50);
        EXPECT_EQ(At(20, 20) == kRed, c.drawn) << c.what;
        EXPECT_EQ(At(20, 50) == kRed, c.simpleDrawn) << c.what;
    }
    g_GameHeader.isVersion2 = newer;
}

TEST_F(SpriteDrawTest, StretchedFramesTakeTheTargetSizeFromTheirCorner) {
    const CSprite* wide = Sprite("sprWide");
    // 32 x 16 to 64 x 64: x scale 2, y scale 4, the origin not applied.
    wide->DrawStretched(0, 0, 0, 64, 64, 0xFFFFFF, 1);
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(15, 63), kRed);
    EXPECT_EQ(At(16, 0), kGreen);
    EXPECT_EQ(At(63, 63), kWhite);

    Clear();
    wide->DrawStretched(0, 0, 0, 0, 64, 0xFFFFFF, 1);
    wide->DrawStretched(0, 0, 0, 64, -1, 0xFFFFFF, 1);
    EXPECT_EQ(At(0, 0), kBlack) << "a target side of 0 or less draws nothing";

    // A part of the frame, from its own left and top.
    Clear();
    wide->DrawPart(0, 8, 0, 8, 8, 10, 10, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(At(10, 10), kGreen);
    EXPECT_EQ(At(18, 10), kBlack);
}

TEST_F(SpriteDrawTest, AFrameWithoutAnEntryIsReported) {
    const CSprite* gap = Sprite("sprGap");
    const std::string line = "Error attempting to draw sprite sprGap\n";
    ConsoleCapture runner{RunnerConsole};
    SpriteDraw(gap, 0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(runner.console.text, "");
    SpriteDraw(gap, 1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(runner.console.text, line);
    gap->DrawPos(1, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1);
    EXPECT_EQ(runner.console.text, line + line) << "DrawPos too";
}

// A sprite made in code draws from textures of its own, made from its frame pixels.
TEST_F(SpriteDrawTest, FramesMadeInCodeDrawFromTheirOwnTextures) {
    CSprite made;
    made.width = 4, made.height = 2;
    made.frameCount = 2;
    made.bitmaps.assign(2, std::vector<uint8_t>(4 * 2 * 4, 0xFF));
    for (size_t i = 0; i < made.bitmaps[1].size(); i += 4) made.bitmaps[1][i + 1] = 0, made.bitmaps[1][i + 2] = 0;
    ASSERT_TRUE(Sprite_Define(10, made, "sprMade"));
    const CSprite* sprite = Sprite_Get(10);
    ASSERT_GE(sprite->GetTexture(1), 0);
    ASSERT_NE(sprite->GetPageEntry(1), nullptr);
    SpriteDraw(sprite, 1, 30, 30, 2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(At(37, 33), kRed);
    EXPECT_EQ(At(38, 33), kBlack);
    Sprite_InitTextures();  // made again, still drawable
    Clear();
    SpriteDrawSimple(Sprite_Get(10), 0, 30, 30);
    EXPECT_EQ(At(33, 31), kWhite);
    int32_t bounds[4];
    sprite->GetFrameBounds(0, bounds);
    EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{0, 0, 4, 2}));
}

// New frames (a replaced image) keep the speed the sprite plays at; everything else is cleared.
TEST_F(SpriteDrawTest, NewFramesKeepThePlaybackSpeed) {
    CSprite sprite;
    sprite.playbackSpeed = 12.0f;
    sprite.playbackSpeedType = kSpriteSpeedPerFrame;
    sprite.xOrigin = 3;
    const std::vector<uint8_t> strip(8 * 2 * 4, 0xFF);
    ASSERT_TRUE(sprite.LoadFromImageData(strip.data(), 8, 2, 2, false, false, false, 1, 0, true));
    EXPECT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(sprite.width, 4);
    EXPECT_EQ(sprite.xOrigin, 1);
    EXPECT_EQ(sprite.playbackSpeed, 12.0f);
    EXPECT_EQ(sprite.playbackSpeedType, kSpriteSpeedPerFrame);
    sprite.Clear();
    EXPECT_EQ(sprite.frameCount, 0);
    EXPECT_EQ(sprite.playbackSpeed, 12.0f);
}

}  // namespace
