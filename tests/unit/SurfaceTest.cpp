// Surfaces on a real offscreen device: ids, drawing into and with them, the nested targets and
// their save stack, freeing and grabbing, read back as pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room.h"
#include "GraphicsWorldFixture.h"
#include "OpenGL/Graphics_DisplayM.h"

namespace {

// RGBA as read back, red in the top byte.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlack = 0x000000FF;
// Colour words (0xAABBGGRR) for clears.
constexpr uint32_t kClearGreen = 0xFF00FF00, kClearBlack = 0xFF000000;
// The tests compare the whole of s_errors with this text, so a changed wording or one extra report
// fails them.
const std::string kStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

// Gives each test an open 64 x 64 world, a frame cleared to black and no surfaces, so literal ids
// and screen coordinates can be checked directly.
class SurfaceTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 1\nend\nSTRG\nend\n"));
        // Tests expect exact ids such as 0, 1 and 2, and freeing a surface does not lower the
        // counter, so it has to be put back here.
        GR_Surface_Shutdown();  // ids from 0
        BeginClearedFrame(kClearBlack);
    }
    void TearDown() override {
        EndDrawnFrame();
        // Some tests name one of their surfaces as the application surface. As ids start from 0
        // again, a leftover id would match an ordinary surface of the next test, which a free
        // without force would then leave alone.
        g_ApplicationSurface = ApplicationSurfaceState{};
        GR_Surface_Shutdown();
        GraphicsWorldTest::TearDown();
    }

    // A surface of the size cleared to a colour word, drawing back on the screen afterwards.
    static int32_t Filled(int32_t width, int32_t height, uint32_t clear) {
        // The -1 asks for the next new id. The checks here are EXPECT and not ASSERT because a
        // fatal gtest assertion can only stand in a function returning void.
        const int32_t id = GR_Surface_Create(width, height, -1);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_Clear(clear);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }

    // The pixel at (x, y) of what drawing goes to now.
    static uint32_t At(int x, int y) {
        // ReadScreen sets the size of the current target, so a row's length follows whatever is
        // bound: pixel (3, 3) of a 16 wide surface starts at byte (3 * 16 + 3) * 4 = 204. Nothing
        // checks x and y, so they must lie inside that target.
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = ReadScreen(width, height);
        const uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

TEST_F(SurfaceTest, IdsOnlyRiseAndARectangleDrawnIntoASurfaceShowsWhereTheSurfaceIsDrawn) {
    EXPECT_EQ(GR_Surface_Create(16, 16, -1), 0);
    EXPECT_EQ(GR_Surface_Create(16, 16, -1), 1);
    GR_Surface_Free(0, false);
    EXPECT_FALSE(GR_Surface_Exists(0));
    // Id 0 is free by now, yet the next surface gets 2: an old id kept by a script never comes to
    // name another surface.
    const int32_t id = GR_Surface_Create(16, 16, -1);
    EXPECT_EQ(id, 2) << "the counter only moves up";
    EXPECT_EQ(GR_Surface_GetWidth(7), -1) << "never created";
    EXPECT_EQ(GR_Surface_GetHeight(7), -1);
    EXPECT_EQ(GR_Surface_GetTexture(7), -1);
    EXPECT_EQ(GR_Surface_Create(8, 8, 7), -1) << "an explicit id needs a record";
    EXPECT_FALSE(GR_Surface_Resize(7, 8, 8));

    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 16) << "the view is the surface's";
    GR_Draw_Clear(kClearGreen);
    // Drawing colours are 0xBBGGRR without an alpha byte, so this is red, while the words given to
    // GR_Draw_Clear carry alpha on top.
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Rectangle(2, 2, 5, 5, false);
    EXPECT_EQ(At(3, 3), kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 64) << "the screen's view is back";
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);

    // The surface covers 20 to 35 on both axes. Screen (23, 23) is its (3, 3), inside the
    // rectangle; (21, 21) is its (1, 1), just before the rectangle starts at 2; (35, 35) is its
    // last pixel.
    GR_Surface_Draw(id, 20, 20);
    EXPECT_EQ(At(23, 23), kRed);
    EXPECT_EQ(At(21, 21), kGreen);
    EXPECT_EQ(At(35, 35), kGreen);
    EXPECT_EQ(At(37, 37), kBlack) << "past the surface";

    ASSERT_TRUE(GR_Surface_Resize(id, 8, 4));
    EXPECT_EQ(GR_Surface_GetWidth(id), 8);
    EXPECT_EQ(GR_Surface_GetHeight(id), 4);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(SurfaceTest, NestedTargetsPastTheBackEndStackAreRefusedAndLeaveNoFrameBehind) {
    const int32_t id = GR_Surface_Create(8, 8, -1);
    // The back end holds eight levels with the screen's at the base: seven targets nest.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, id)) << i;
    EXPECT_TRUE(s_errors.empty());
    // With the screen at the base and seven targets above it the eight levels are used up. Asking
    // twice shows that a refusal changes nothing for the next call and that each one is reported.
    EXPECT_FALSE(GR_Surface_SetTarget(0, id));
    EXPECT_FALSE(GR_Surface_SetTarget(0, id));
    EXPECT_EQ(s_errors, (std::vector<std::string>{kStackFull, kStackFull}));
    // The saved frames and the back end's levels have to stay in step. A frame kept for a refused
    // target would make the first reset undo a target that was never set.
    EXPECT_EQ(GR_Surface_SavedFrames(), 7) << "a refused target keeps no frame";

    for (int i = 0; i < 7; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 64) << "the last reset restored the screen's view";
    // The view width comes from the saved frame, this from the back end, so the two lines together
    // show that both stacks were unwound.
    EXPECT_EQ(TexturesM_GetRenderTarget(0), TexturesM_GetScreenTexture());
    EXPECT_FALSE(GR_Surface_ResetTarget()) << "nothing left to reset";
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);
}

// The room drawing's own targets (the application surface, a view's surface inside it) take levels
// of their own: a game nests seven targets inside them as outside, and every reset undoes one.
TEST_F(SurfaceTest, TheRoomsOwnTargetsLeaveTheGameItsSevenLevels) {
    // The three widths differ (32, 16 and 8), so the view width alone tells which target's view is
    // in force.
    const int32_t app = GR_Surface_Create(32, 32, -1), view = GR_Surface_Create(16, 16, -1);
    const int32_t id = GR_Surface_Create(8, 8, -1);
    // Two room targets and seven of the game's make nine nested targets, more than the plain limit
    // of seven. Only the game's eighth is refused.
    ASSERT_TRUE(GR_Surface_SetRoomTarget(app));
    ASSERT_TRUE(GR_Surface_SetRoomTarget(view));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, id)) << i;
    EXPECT_TRUE(s_errors.empty());
    EXPECT_FALSE(GR_Surface_SetTarget(0, id));
    EXPECT_EQ(s_errors, (std::vector<std::string>{kStackFull}));
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
    // The game's seven resets must stop exactly here. One too many would take away the view's
    // surface while the room is still drawing into it.
    EXPECT_EQ(GR_Surface_GetTarget(0), view);
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 16) << "the view surface's view is back";
    // Room targets are undone by the same call as the game's, innermost first: the view's surface,
    // then the application surface, then the screen.
    EXPECT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(0), app);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(TexturesM_GetRenderTarget(0), TexturesM_GetScreenTexture());
    EXPECT_EQ(TexturesM_RenderTargetDepth(), 0);
}

TEST_F(SurfaceTest, ExtraSlotsLeaveTheViewAndTheSaveStackAlone) {
    const int32_t a = GR_Surface_Create(16, 16, -1), b = GR_Surface_Create(8, 8, -1);
    // Only slot 0 decides where the view comes from. Binding slot 2 alone keeps the screen's width
    // of 64 and saves no frame, so there is also nothing to reset for it.
    ASSERT_TRUE(GR_Surface_SetTarget(2, b));
    EXPECT_EQ(GR_Surface_SavedFrames(), 0);
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 64);
    EXPECT_EQ(GR_Surface_GetTarget(2), b);
    EXPECT_FALSE(GR_Surface_SetTarget(4, b)) << "four slots";
    EXPECT_FALSE(GR_Surface_SetTarget(0, 77)) << "an id without a surface is no target";
    EXPECT_EQ(GR_Surface_SavedFrames(), 0);

    // Setting slot 0 saves the bindings of the other slots as well: at this point slot 2 holds b
    // and slot 3 is empty.
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    ASSERT_TRUE(GR_Surface_SetTarget(3, b));
    // The reset puts back what was saved, so slot 2 has b again and the binding of slot 3, made
    // after the save, is dropped.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);
    EXPECT_EQ(GR_Surface_GetTarget(2), b) << "the frame's targets come back";
    EXPECT_EQ(GR_Surface_GetTarget(3), -1);
}

// A surface whose texture the device cannot make is not made: no id, no record, the counter
// where it was; a resize to such a size fails and leaves the surface without a texture.
TEST_F(SurfaceTest, ASurfaceTheDeviceCannotMakeIsNotCreated) {
    // The limit is asked from the device so that the sizes one past it, on either axis, are the
    // first refused ones wherever the test runs.
    const int32_t largest = DisplayM_GetMaxTextureSize();
    const struct {
        int32_t width, height;
    } sizes[] = {{100000, 100000}, {largest + 1, 8}, {8, largest + 1}, {0, 0}, {0, 8}, {-4, 8}};
    for (const auto& size : sizes) {
        EXPECT_EQ(GR_Surface_Create(size.width, size.height, -1), -1) << size.width << " x " << size.height;
        // Both ways of creating are tried with each size, since either could leave a record behind
        // or use up an id.
        EXPECT_EQ(GR_Surface_CreateSpecial(size.width, size.height, -1, 0), -1) << size.width << " x " << size.height;
        EXPECT_TRUE(GR_Surface_Ids().empty()) << size.width << " x " << size.height;
    }
    const int32_t id = GR_Surface_Create(8, 8, -1);
    EXPECT_EQ(id, 0) << "the refusals took no id";
    // After the failure the width reads 0 and not the old 8, and the surface is no target. Its
    // record stays, which is why the later resize to 16 x 16 can succeed; without a record a
    // resize fails.
    EXPECT_FALSE(GR_Surface_Resize(id, 100000, 8));
    EXPECT_EQ(GR_Surface_GetTexture(id), -1);
    EXPECT_EQ(GR_Surface_GetWidth(id), 0);
    EXPECT_FALSE(GR_Surface_SetTarget(0, id));
    EXPECT_TRUE(GR_Surface_Resize(id, 16, 16)) << "and it can be made again";
    EXPECT_EQ(GR_Surface_GetWidth(id), 16);
    EXPECT_TRUE(GR_Surface_SetTarget(0, id));
    EXPECT_TRUE(GR_Surface_ResetTarget());
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetRestoresThePreviousTargetFirst) {
    const int32_t outer = Filled(16, 16, kClearGreen), inner = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
    ASSERT_TRUE(GR_Surface_SetTarget(0, inner));
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 8);
    // Freeing the current target acts as a reset first. If the texture went first, drawing would
    // still point at it and the view would stay 8 wide.
    GR_Surface_Free(inner, false);
    EXPECT_FALSE(GR_Surface_Exists(inner));
    EXPECT_EQ(g_GraphicsSettings.viewWidth, 16) << "the outer surface's view";
    EXPECT_EQ(GR_Surface_GetTarget(0), outer);
    // The surface id is the library's record and the texture is what the back end really draws
    // into, so both are compared.
    EXPECT_EQ(TexturesM_GetRenderTarget(0), GR_Texture_GetGPUTexture(GR_Surface_GetTexture(outer)));
    EXPECT_EQ(At(1, 1), kGreen);
    // One reset is enough for two targets set, as the free above already used up the inner one's
    // frame.
    ASSERT_TRUE(GR_Surface_ResetTarget());

    // A surface bound to an extra slot is unbound before its texture goes.
    const int32_t extra = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(1, extra));
    GR_Surface_Free(extra, false);
    EXPECT_EQ(GR_Surface_GetTarget(1), -1);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(s_errors.empty()) << s_errors.front();
}

TEST_F(SurfaceTest, TheApplicationSurfaceIsFreedOnlyWithForceAndReportsItsOwnSize) {
    const int32_t id = GR_Surface_Create(16, 16, -1);
    // Being the application surface is only a matter of this id, so any surface can be made one
    // for a test.
    g_ApplicationSurface.id = id;
    ASSERT_TRUE(GR_Surface_Resize(id, 32, 24));
    EXPECT_EQ(g_ApplicationSurface.width, 32);
    // The texture is 32 wide now, so reading 40 back shows that the width comes from this state
    // and not from the surface's record.
    g_ApplicationSurface.width = 40;  // the room drawing's size is what scripts see
    EXPECT_EQ(GR_Surface_GetWidth(id), 40);
    GR_Surface_Free(id, false);
    EXPECT_TRUE(GR_Surface_Exists(id));
    GR_Surface_Free(id, true);
    EXPECT_FALSE(GR_Surface_Exists(id));
    // An ordinary surface beside the application surface lets FreeAll be checked on both: this one
    // is gone afterwards and the application surface's id is cleared.
    GR_Surface_Create(4, 4, -1);
    GR_Surface_FreeAll();
    EXPECT_EQ(g_ApplicationSurface.id, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(id + 1));
}

// A display change frees every surface, the target too: games test surface_exists and make theirs
// again. A script's display_set_size mid-frame and the main loop's reset both go through it.
TEST_F(SurfaceTest, ADisplayResetFreesEverySurfaceAndTheTargetWithIt) {
    const int32_t kept = Filled(8, 8, kClearGreen);
    const int32_t target = GR_Surface_Create(8, 8, -1);
    // A plain free would leave the application surface alone, so this checks that a display change
    // takes it too.
    g_ApplicationSurface.id = kept;
    ASSERT_TRUE(GR_Surface_SetTarget(0, target));
    testing::internal::CaptureStdout();  // the back end's resize lines
    EXPECT_EQ(Builtin_Number("display_set_size", {64, 64}), 0) << "no mode change on the offscreen driver";
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(GR_Surface_Exists(kept));
    EXPECT_FALSE(GR_Surface_Exists(target));
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);
    EXPECT_EQ(GR_Surface_SavedFrames(), 0) << "the target's frame went with it";
    EXPECT_EQ(g_ApplicationSurface.id, kNoApplicationSurface) << "made again at the next frame's start";
    // The reset keeps the counter where it was, unlike GR_Surface_Shutdown, so a game still
    // holding an old id cannot reach a new surface by it.
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), target + 1) << "ids go on rising";
}

TEST_F(SurfaceTest, DrawsOfTheWholeSurface) {
    const int32_t id = Filled(16, 16, kClearGreen);
    GR_Surface_DrawStretched(id, 0, 0, 0, 32, 0xFFFFFF, 1);
    EXPECT_EQ(At(5, 5), kBlack) << "width 0 draws nothing";
    // Stretched from 16 to 32, so (30, 30) is covered only if the scaling works and (34, 34) lies
    // past the edge.
    GR_Surface_DrawStretched(id, 0, 0, 32, 32, 0xFFFFFF, 1);
    EXPECT_EQ(At(30, 30), kGreen);
    EXPECT_EQ(At(34, 34), kBlack);
    // A quarter turn counter-clockwise about the top-left corner: x 40..56, y 44..60.
    GR_Surface_DrawExt(id, 40, 60, 1, 1, 90, 0xFFFFFF, 1);
    EXPECT_EQ(At(48, 50), kGreen);
    EXPECT_EQ(At(45, 62), kBlack) << "unturned it would cover this";
    // The 4 x 4 part covers x 40 to 43. Column 45 would be green if the whole 16 wide surface were
    // drawn.
    GR_Surface_DrawPart(id, 0, 0, 4, 4, 40, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(At(42, 2), kGreen);
    EXPECT_EQ(At(45, 2), kBlack);

    // Drawing a part of a missing surface is reported and returns false; the plain draw below is
    // silent, so the error count stays at one.
    EXPECT_FALSE(GR_Surface_DrawPart(9, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
    EXPECT_EQ(s_errors, (std::vector<std::string>{"Trying to use non-existing surface."}));
    GR_Surface_Draw(9, 0, 0);  // other draws ignore it
    EXPECT_EQ(s_errors.size(), 1u);
}

// The red surface is drawn into the green one, then the green one onto itself: the stage cannot
// sample the target, so it keeps the red texture bound before.
TEST_F(SurfaceTest, ASurfaceDrawnOntoItselfSamplesTheStagesPreviousTexture) {
    const int32_t green = Filled(16, 16, kClearGreen);
    const int32_t red = Filled(4, 4, 0xFF0000FF);
    ASSERT_TRUE(GR_Surface_SetTarget(0, green));
    // This draw has to come first: it leaves the red texture bound to the stage, and that is what
    // the next draw samples.
    GR_Surface_Draw(red, 0, 0);
    GR_Surface_Draw(green, 8, 8);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_Surface_Draw(green, 0, 0);
    EXPECT_EQ(At(1, 1), kRed);
    // Lies between the red 4 x 4 corner and the second draw's start at 8, so it shows the rest of
    // the surface was not touched.
    EXPECT_EQ(At(5, 5), kGreen);
    // Had the surface sampled itself, only the first 4 x 4 of this square would be red and the
    // rest green.
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) ASSERT_EQ(At(x, y), kRed) << x << ", " << y;
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(SurfaceTest, GrabbingARectangleGivesA32BitBitmapOfItsRows) {
    const int32_t id = Filled(8, 8, kClearGreen);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_Draw_SetColour(0x0000FF);
    // Both corners belong to the rectangle, so equal y values give a single row: pixels 0 and 1 of
    // row 1.
    GR_Draw_Rectangle(0, 1, 1, 1, false);  // one red row
    ASSERT_TRUE(GR_Surface_ResetTarget());
    std::unique_ptr<TBitmap> bitmap(GR_Surface_GrabRect(id, 0, 0, 3, 2));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), kBitmap32Bit);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    // Three pixels of four bytes with no padding, so row 1 starts at byte 12, where the red pixel
    // is looked for below.
    EXPECT_EQ(bitmap->GetStride(), 12);
    const uint8_t* p = bitmap->GetPixels();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 16), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(GR_Surface_GrabRect(id + 1, 0, 0, 3, 2), nullptr);
    EXPECT_EQ(GR_Surface_GrabRect(id, 0, 0, 0, 2), nullptr);
}

TEST_F(SurfaceTest, ScreenGrabsAreCutToTheViewRectangle) {
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Rectangle(2, 2, 2, 2, false);
    // The left edge moves to 0 but the width stays 10; it is not shortened by the 5 columns cut
    // off.
    std::unique_ptr<TBitmap> grab(GR_D3D_GrabScreenRect(-5, 0, 10, 10));
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->GetWidth(), 10) << "x below 0 becomes 0";
    const uint8_t* red = grab->GetPixels() + 2 * grab->GetStride() + 2 * 4;
    EXPECT_EQ(std::vector<uint8_t>(red, red + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // From x 60 and y 62 the 64 x 64 view has 4 columns and 2 rows left.
    std::unique_ptr<TBitmap> corner(GR_D3D_GrabScreenRect(60, 62, 10, 10));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->GetWidth(), 4);
    EXPECT_EQ(corner->GetHeight(), 2);
    EXPECT_EQ(GR_D3D_GrabScreenRect(70, 0, 4, 4), nullptr) << "x past the view's width";
    // The right edge is -3e9 + 6e9 = 3e9, and both edges are outside the int range. Converting
    // such a float directly is undefined in C++, so they have to be clamped for the grab to
    // succeed.
    GR_D3D_SetView(-3e9f, 0, 6e9f, 64, 0);  // edges saturate at the ends of the int range
    std::unique_ptr<TBitmap> wide(GR_D3D_GrabScreenRect(0, 0, 4, 4));
    EXPECT_NE(wide, nullptr);
    GR_D3D_SetView(0, 0, 64, 64, 0);

    // The corner is in room units: a 32 x 32 room in the 64 x 64 window puts room (1, 1) at (2, 2).
    CRoom room;
    room.width = room.height = 32;
    CRoom* const running = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    std::unique_ptr<TBitmap> scaled(GR_D3D_GrabScreenRect(1, 1, 2, 2));
    // Put back before the assertion, which returns from the test when it fails and would leave the
    // global pointing at a destroyed local room.
    Run_CurrentRoom = running;
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(scaled->GetPixels(), scaled->GetPixels() + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(SurfaceTest, BuffersTakeASurfacesPixelsAndGiveThemToAnother) {
    const int32_t red = Filled(4, 2, 0xFF0000FF), other = Filled(4, 2, kClearGreen);
    // A 4 x 2 surface takes 32 bytes. The 4 bytes to spare leave exactly enough for one gap
    // between the two rows.
    const double index = Builtin_Number("buffer_create", {36, buffer_grow, 1});
    IBuffer* buffer = Buffer_Get(int32_t(index));
    ASSERT_NE(buffer, nullptr);
    // Reads data and size afresh at each call, and comparing with 36 bytes also catches a buffer
    // that grew.
    const auto bytes = [&] { return std::vector<uint8_t>(buffer->data, buffer->data + buffer->size); };

    // Refused ranges leave every byte alone: {offset, modulo}.
    std::memset(buffer->data, 0x55, 36);
    // In order: before the start; 5 + 32 = 37 bytes; 16 + 5 + 16 = 37 bytes; a second row at 16 +
    // 16 - 40 = -8; and two sums past the 32-bit range. The buffer may grow, yet these are
    // refused.
    const int32_t refused[][2] = {{-4, 0}, {5, 0}, {0, 5}, {16, -40}, {0, 0x7FFFFFF0}, {0x7FFFFFF0, 0}};
    for (const auto& r : refused) {
        Builtin_Number("buffer_get_surface", {index, double(red), 0, double(r[0]), double(r[1])});
        ASSERT_EQ(bytes(), std::vector<uint8_t>(36, 0x55)) << "offset " << r[0] << " modulo " << r[1];
    }

    // With a modulo of 4, row 0 fills bytes 0 to 15, bytes 16 to 19 keep the 0x55 from before, and
    // row 1 fills 20 to 35.
    Builtin_Number("buffer_get_surface", {index, double(red), 0, 0, 4});
    const std::vector<uint8_t> pixel = {255, 0, 0, 255}, gap = {0x55, 0x55, 0x55, 0x55};
    const std::vector<uint8_t> all = bytes();
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 12, all.begin() + 16), pixel);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 16, all.begin() + 20), gap) << "the modulo's bytes stay";
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 20, all.begin() + 24), pixel);

    // Packs the rows without a gap, as the writes to the other surface below read them with modulo
    // 0.
    Builtin_Number("buffer_get_surface", {index, double(red), 0, 0, 0});
    Builtin_Number("buffer_set_surface", {index, double(other), 0, -1, 0});  // refused
    // At reads the current target, so a surface has to be bound before its pixels can be checked.
    ASSERT_TRUE(GR_Surface_SetTarget(0, other));
    EXPECT_EQ(At(3, 1), kGreen);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    Builtin_Number("buffer_set_surface", {index, double(other), 0, 0, 0});
    ASSERT_TRUE(GR_Surface_SetTarget(0, other));
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(3, 1), kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(s_errors.empty());

    Builtin_Number("buffer_get_surface", {index + 1, double(red), 0, 0, 0});
    Builtin_Number("buffer_set_surface", {index, 99, 0, 0, 0});
    EXPECT_EQ(s_errors, (std::vector<std::string>{"Error in buffer_get_surface(): Illegal Buffer Index",
                                                  "Error in buffer_set_surface(): surface does not exist"}));
    Builtin_Number("buffer_delete", {index});
}

}  // namespace
