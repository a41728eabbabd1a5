// Asset built-ins that take their pixels from a surface or a texture page on a real offscreen
// device: the background made from a surface holds the surface's pixels, keeps or clears their
// colour key as asked, and draws them; package sprites get frames of their own read back from
// their pages before frames are added or copied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Background/Background.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Sprite/Sprite.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"

namespace {

// Colour words (0xAABBGGRR) for clears; RGBA pixels as the background stores them.
constexpr uint32_t kClearGreen = 0xFF00FF00, kClearBlack = 0xFF000000;
const std::vector<uint8_t> kGreen = {0, 255, 0, 255}, kRed = {255, 0, 0, 255};

// A 16 x 16 red page with two package sprites on it: sprRed (0) drawn from the whole page, and
// sprWide (1), an 8 x 8 sprite whose entry holds its 16 x 16 source drawn at 8 x 8, with a
// recorded box smaller than its pixels.
std::string PagePackage() {
    return "GEN8\n version 15\n major 1\nend\nSTRG\nend\n"
           "TPAG\n page red 0 0 16 16 0 0 16 16 16 16 0\n page wide 0 0 16 16 0 0 8 8 8 8 0\nend\n"
           "SPRT\n sprite sprRed size 16 16 pages red\n sprite sprWide size 8 8 bbox 1 2 5 6 pages wide\nend\n"
           "TXTR\n texture 0\n hex " +
           image_fixtures::RgbaPngHex(16, 16, [](int, int) { return 0xFF0000FFu; }) + "\nend\n";
}

class AssetSurfaceTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, PagePackage()));
        GR_Surface_Shutdown();
        Background_ClearTable();
        InitResourceFunctions();
        BeginClearedFrame(kClearBlack);
    }
    void TearDown() override {
        EndDrawnFrame();
        Background_FreeAll();
        Sprite_ClearTable();
        GR_Surface_Shutdown();
        Code_Function_Free();
        GraphicsWorldTest::TearDown();
    }

    // An 8 x 8 green surface with a red 2 x 2 square at (2, 2), drawing back on the screen.
    static int32_t SurfaceWithSquare() {
        const int32_t id = GR_Surface_Create(8, 8, -1);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_Clear(kClearGreen);
        GR_Draw_SetColour(0x0000FF);
        GR_Draw_Rectangle(2, 2, 3, 3, false);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }

    static std::vector<uint8_t> PixelOf(const std::vector<uint8_t>& rgba, int width, int x, int y) {
        const auto at = rgba.begin() + (ptrdiff_t(y) * width + x) * 4;
        return std::vector<uint8_t>(at, at + 4);
    }
    static std::vector<uint8_t> PixelOf(const CBackground& b, int x, int y) { return PixelOf(b.bitmap, b.width, x, y); }
};

TEST_F(AssetSurfaceTest, ABackgroundFromASurfaceHoldsItsPixelsAndDrawsThem) {
    const double surface = SurfaceWithSquare();
    // The rectangle (1, 1)-(4, 4): the square sits at (1, 1) of the background.
    const double index = Builtin_Number("background_create_from_surface", {surface, 1, 1, 4, 4, 0, 0});
    const CBackground* b = Background_Get(int32_t(index));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, 4);
    ASSERT_EQ(b->height, 4);
    EXPECT_EQ(PixelOf(*b, 0, 0), kGreen);
    EXPECT_EQ(PixelOf(*b, 1, 1), kRed);
    EXPECT_EQ(PixelOf(*b, 2, 2), kRed);
    EXPECT_EQ(PixelOf(*b, 3, 3), kGreen);
    EXPECT_TRUE(b->GetPreload()) << "seven arguments preload";
    EXPECT_FALSE(b->GetTransparent());

    b->Draw(20, 30);
    EXPECT_EQ(At(20, 30), 0x00FF00FFu);
    EXPECT_EQ(At(21, 31), 0xFF0000FFu);
    EXPECT_EQ(At(24, 34), 0x000000FFu) << "nothing past the background";
}

TEST_F(AssetSurfaceTest, RemovingTheBackgroundClearsTheBottomLeftColourAndAnEighthArgumentIsThePreload) {
    const double surface = SurfaceWithSquare();
    const double index = Builtin_Number("background_create_from_surface", {surface, 0, 0, 8, 8, 1, 0, 0});
    const CBackground* b = Background_Get(int32_t(index));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, 8);
    EXPECT_EQ(PixelOf(*b, 0, 7)[3], 0) << "the key colour";
    EXPECT_EQ(PixelOf(*b, 5, 5)[3], 0);
    EXPECT_EQ(PixelOf(*b, 2, 2), kRed);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_FALSE(b->GetPreload());
}

TEST_F(AssetSurfaceTest, ABadSurfaceOrRectangleLeavesOneEmptyBackground) {
    const double surface = SurfaceWithSquare();
    const struct {
        const char* what;
        std::vector<double> args;
    } cases[] = {
        {"no such surface", {surface + 5, 0, 0, 4, 4, 0, 0}},
        {"no width", {surface, 0, 0, 0, 4, 0, 0}},
        {"the arguments of neither form", {surface, 0, 0, 4, 4}},
        {"a rectangle of the whole 32-bit range", {surface, 0, 0, 2147483647, 2147483647, 0, 0}},
    };
    for (const auto& c : cases) {
        const int32_t before = Background_GetCount();
        const double index = Builtin_Number("background_create_from_surface", c.args);
        EXPECT_EQ(index, before) << c.what;
        EXPECT_EQ(Background_GetCount(), before + 1) << c.what;
        EXPECT_EQ(Builtin_Number("background_get_width", {index}), 0) << c.what;
    }
}

// Sizes no texture takes: the colour background is the limit's stand-in, made without first making
// the pixels asked for; the gradient, whose pixel count passes any block, stays empty.
TEST_F(AssetSurfaceTest, ColourAndGradientBackgroundsBeyondEveryTextureAreMadeWithoutFault) {
    const double colour = Builtin_Number("background_create_colour", {2147483647, 1, 0xFF});
    const CBackground* b = Background_Get(int32_t(colour));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, DisplayM_GetMaxTextureSize());
    EXPECT_EQ(b->height, 1);
    const double gradient = Builtin_Number("background_create_gradient", {2147483647, 2147483647, 0, 0xFF, 0});
    EXPECT_EQ(Builtin_Number("background_get_width", {gradient}), 0);
}

// The new sprite is the result before anything is read of the image: a call with the arguments of
// neither form still appends one, empty.
TEST_F(AssetSurfaceTest, ASpriteCreatedWithTheArgumentsOfNeitherFormStaysEmpty) {
    const double surface = SurfaceWithSquare();
    const std::vector<double> calls[] = {{surface, 0, 0, 4, 4}, {surface, 0, 0, 4, 4, 0, 0, 0, 0, 0}};
    for (const std::vector<double>& args : calls) {
        const int32_t before = Sprite_GetCount();
        EXPECT_EQ(Builtin_Number("sprite_create_from_surface", args), before) << args.size() << " arguments";
        ASSERT_EQ(Sprite_GetCount(), before + 1);
        EXPECT_EQ(Sprite_Get(before)->frameCount, 0) << args.size() << " arguments";
    }
    const int32_t before = Sprite_GetCount();
    EXPECT_EQ(Builtin_Number("sprite_create_from_surface", {surface, 0, 0, 4, 4, 0, 0, 0, 0}), before);
    EXPECT_EQ(Sprite_Get(before)->frameCount, 1) << "the registered form";
}

TEST_F(AssetSurfaceTest, AFrameAddedToAPackageSpriteFollowsItsFramesReadBackFromThePage) {
    const double surface = SurfaceWithSquare();
    // (sprite, surface, x, y, w, h, remove background, smooth)
    Builtin_Number("sprite_add_from_surface", {0, surface, 0, 0, 8, 8, 0, 0});
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->HasPackageEntries()) << "the frames are the sprite's own now";
    ASSERT_EQ(sprite->frameCount, 2);
    ASSERT_NE(sprite->GetFrameBitmap(0), nullptr);
    EXPECT_EQ(PixelOf(*sprite->GetFrameBitmap(0), 16, 9, 9), kRed) << "the package frame, read back";
    const std::vector<uint8_t>* added = sprite->GetFrameBitmap(1);
    ASSERT_NE(added, nullptr);
    // The 8 x 8 grab scaled to the sprite's 16 x 16.
    EXPECT_EQ(PixelOf(*added, 16, 0, 0), kGreen);
    EXPECT_EQ(PixelOf(*added, 16, 5, 5), kRed);
    EXPECT_EQ(PixelOf(*added, 16, 15, 15), kGreen);
}

TEST_F(AssetSurfaceTest, ADuplicateOfASpriteDrawnSmallerThanItsPageGetsFramesOfItsSize) {
    // sprWide's entry is narrower than its source: the ratio of the two truncates to 0.
    const int32_t copy = Sprite_Duplicate(1);
    const CSprite* made = Sprite_Get(copy);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->frameCount, 1);
    EXPECT_EQ(made->width, 8);
    const std::vector<uint8_t>* frame = made->GetFrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PixelOf(*frame, 8, 7, 7), kRed);
    // The box is the record's, not its pixels' bounds.
    EXPECT_EQ((std::vector<int32_t>{made->bboxLeft, made->bboxTop, made->bboxRight, made->bboxBottom}),
              (std::vector<int32_t>{1, 2, 5, 6}));
}

}  // namespace
