// The display device on a real (software) OpenGL context in an offscreen window.
#include <string>
#include <vector>

#include "Files/Graphics/Graphics.h"
#include "Files/Runner/Console.h"
#include "Files/Support/Common.h"
#include "Files/Graphics/WindowState.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/DisplayHost.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "WindowFixture.h"

namespace {

class GraphicsDeviceTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        OpenDevice(kWidth, kHeight);
        if (HasFatalFailure()) return;
    }
    static constexpr int kWidth = 64, kHeight = 48;
};

// The bytes of a colour word (0xAABBGGRR) in memory order: red, green, blue, alpha.
std::vector<uint8_t> Rgba(uint32_t colour) {
    return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16),
            static_cast<uint8_t>(colour >> 24)};
}

TEST_F(GraphicsDeviceTest, ClearedFrameReadsBackItsColourAndPresents) {
    EXPECT_EQ(DisplayM_GetWindowWidth(), kWidth);
    EXPECT_EQ(DisplayM_GetBackBufferHeight(), kHeight);
    EXPECT_GE(DisplayM_GetMaxTextureSize(), 2048);

    ASSERT_TRUE(Start_Frame());
    const int32_t frame = GR_GetFrameNumber();
    EXPECT_TRUE(Start_Frame()) << "a device exists";
    EXPECT_EQ(GR_GetFrameNumber(), frame) << "the open scene goes on";
    GR_Draw_Clear(0xFF336699);
    // A part of the screen, cut to the image, rows from the top.
    EXPECT_EQ(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, kWidth - 1, 0, 5, 1), Rgba(0xFF336699));

    // A clear inside a smaller viewport leaves the rest alone: the top-left pixel only.
    DisplayM_SetViewport(0, 0, 1, 1);
    GR_Draw_Clear(0x80FF0000);
    DisplayM_SetViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, 0, 0, 1, 1), Rgba(0x80FF0000));
    EXPECT_EQ(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, 0, 1, 1, 1), Rgba(0xFF336699));
    EXPECT_EQ(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, kWidth - 1, kHeight - 1, 1, 1), Rgba(0xFF336699));
    // A corner far outside a small room scales past the int range: nothing to read, no wrap.
    EXPECT_TRUE(DisplayM_ReadScreenPixels(1, 1, kWidth, kHeight, INT32_MAX, 0, 1, 1).empty());

    EXPECT_TRUE(End_Frame(true));
    EXPECT_TRUE(DisplayM_CheckError("present", __FILE__, __LINE__));
    // The next frame begins on the same image.
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, 5, 5, 1, 1), Rgba(0xFF336699));
    EXPECT_TRUE(End_Frame(false));
}

TEST_F(GraphicsDeviceTest, PresentComposesTheScreenOntoTheBackBuffer) {
    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0xFF00FF00);
    // With a display reset due next frame the swap is held back, so the back buffer stays readable.
    Window_SetResetCountdown(1);
    EXPECT_TRUE(End_Frame(true));
    const std::vector<uint8_t> back = DisplayM_ReadBackBuffer();
    ASSERT_EQ(back.size(), size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 4), Rgba(0xFF00FF00));
    EXPECT_EQ(std::vector<uint8_t>(back.end() - 4, back.end()), Rgba(0xFF00FF00));
    Window_SetResetCountdown(0);
}

TEST_F(GraphicsDeviceTest, DeviceErrorsAreReportedWithCallLineAndFileAndExecutionGoesOn) {
    testing::internal::CaptureStdout();
    g_GL.Clear(0xFFFFFFFFu);  // no such buffer bits: the device flags an invalid value
    EXPECT_FALSE(DisplayM_CheckError("glClear(mask)", "/src/OpenGL/Graphics_DisplayM.cpp", 42));
    EXPECT_TRUE(DisplayM_CheckError("glClear(mask)", "/src/OpenGL/Graphics_DisplayM.cpp", 43));
    DisplayM_CheckHResult(0, "nothing", "x.cpp", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Win32 function failed: HRESULT: 0x501\n\nCall: glClear(mask) at line 42 in file /Graphics_DisplayM.cpp\n");
}

TEST_F(GraphicsDeviceTest, VsyncFollowsTheHeaderBitAndTheSetter) {
    EXPECT_FALSE(DisplayM_GetVsync());
    DisplayM_SetVsync(true);
    EXPECT_TRUE(DisplayM_GetVsync());
    GR_D3D_Shutdown();
    ASSERT_TRUE(GR_D3D_Init(kWidth, kHeight, kDisplayVsync));
    EXPECT_TRUE(DisplayM_GetVsync());
    // Antialiasing takes only counts the device supports.
    DisplayM_SetAntialiasing(3);
    EXPECT_EQ(DisplayM_GetAntialiasing(), 0);
    if (DisplayM_GetSupportedSamples() & 4u) {
        DisplayM_SetAntialiasing(4);
        EXPECT_EQ(DisplayM_GetAntialiasing(), 4);
    }
}

TEST_F(GraphicsDeviceTest, ShutdownLeavesNoDeviceAndDrawingDoesNothing) {
    GR_D3D_Shutdown();
    EXPECT_FALSE(DisplayM_HasDevice());
    EXPECT_FALSE(Start_Frame());
    GR_Draw_Clear(0xFFFFFFFF);
    EXPECT_TRUE(DisplayM_ReadScreenPixels(-1, -1, kWidth, kHeight, 0, 0, 1, 1).empty());
    EXPECT_FALSE(End_Frame(true));
}

// A game window larger than the screen is cut to fit when it is made; the back buffer and the
// screen texture follow the window's size, so the whole frame reaches it, corner to corner.
using OversizedWindowTest = OffscreenWindowTest;
TEST_F(OversizedWindowTest, TheBackBufferFollowsTheWindowCutToTheScreen) {
    OpenDevice(3000, 2000, kInfoKeepAspectRatio);
    if (HasFatalFailure()) return;
    const int32_t width = MainWindow_Width(), height = MainWindow_Height();
    ASSERT_LT(width, 3000);
    ASSERT_LT(height, 2000);
    int32_t drawableWidth = 0, drawableHeight = 0;
    MainWindow_GetDrawableSize(drawableWidth, drawableHeight);
    EXPECT_EQ(drawableWidth, width);
    EXPECT_EQ(drawableHeight, height);
    EXPECT_EQ(DisplayM_GetBackBufferWidth(), width);
    EXPECT_EQ(DisplayM_GetBackBufferHeight(), height);
    EXPECT_EQ(DisplayM_GetWindowWidth(), width);
    EXPECT_EQ(DisplayM_GetWindowHeight(), height);

    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0xFF00FF00);
    Window_SetResetCountdown(1);  // holds the swap back, so the back buffer stays readable
    EXPECT_TRUE(End_Frame(true));
    const std::vector<uint8_t> back = DisplayM_ReadBackBuffer();
    ASSERT_EQ(back.size(), size_t(width) * size_t(height) * 4);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 4), Rgba(0xFF00FF00));
    EXPECT_EQ(std::vector<uint8_t>(back.end() - 4, back.end()), Rgba(0xFF00FF00));
    Window_SetResetCountdown(0);
}

// The offscreen driver's desktop is 32 bits deep (the fixture's device started on it). With the
// desktop mode faked, 16 and 24 bits (counted as 32) start too; any other depth, or a mode that
// cannot be read, shows the message and starts nothing.
int32_t s_fakedBits = 0;
std::vector<std::string> s_messages;
bool FakedMode(DisplayMode& mode) {
    mode.width = 1024, mode.height = 768, mode.bitsPerPixel = s_fakedBits, mode.frequency = 60;
    return s_fakedBits > 0;
}
int KeepMessage(const char* text) {
    s_messages.push_back(text);
    return 1;
}

TEST_F(GraphicsDeviceTest, StartIsRefusedOnADesktopNeither16Nor32BitsDeep) {
    EXPECT_EQ(DisplayM_GetColourDepth(), 32);
    const DisplayHost real = DisplayM_GetHost();
    DisplayHost faked = real;
    faked.getDisplayMode = FakedMode;
    Common_SetMessageBox(KeepMessage);
    const struct {
        int32_t bits;
        bool starts;
    } cases[] = {{16, true}, {24, true}, {32, true}, {8, false}, {15, false}, {0, false}};
    for (const auto& c : cases) {
        GR_D3D_Shutdown();
        s_fakedBits = c.bits;
        s_messages.clear();
        DisplayM_SetHost(faked);
        const bool started = GR_D3D_Init(kWidth, kHeight, 0);
        DisplayM_SetHost(real);
        EXPECT_EQ(started, c.starts) << c.bits;
        EXPECT_EQ(DisplayM_HasDevice(), c.starts) << c.bits;
        EXPECT_EQ(s_messages, c.starts ? std::vector<std::string>{} : std::vector<std::string>{kUnsupportedColourDepth})
            << c.bits;
    }
    Common_SetMessageBox(Console_ShowMessageBox);
}

}  // namespace
