// Virtual buttons: options.ini's buttons, the touches that drive their keys and mouse buttons,
// and the saved-game block.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Graphics/GuiView.h"
#include "Files/IO/Input.h"
#include "Files/IO/InputState.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Runner/Timing.h"
#include "Files/Support/IniFile.h"
#include "InputFixture.h"
#include "SDL/Window.h"

namespace {

class VirtualButtonsTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        Code_Constant_Init();
        IO_FreeVirtualButtons();
    }
    void TearDown() override {
        IO_ForgetTouches();
        IO_FreeVirtualButtons();
        Code_Constant_Free();
        std::memset(g_CurrentInputState, 0, sizeof g_CurrentInputState);
        std::memset(g_FrameInputState, 0, sizeof g_FrameInputState);
        InputFixture::TearDown();
    }

    static void LoadIni(const std::string& text) {
        CIniFile ini;
        ini.ParseText(text.c_str());
        IO_LoadVirtualButtonsIni(&ini);
    }
    // n buttons of 10 x 10 side by side from x = 0, each with its own key line.
    static void LoadRow(const std::vector<std::string>& keys) {
        std::string text = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=" + std::to_string(keys.size()) + "\nTEXTURE=x.png\n";
        for (size_t i = 0; i < keys.size(); ++i)
            text += "[IO_BUTTON_" + std::to_string(i) + "]\nX=" + std::to_string(10 * i) + "\nY=0\nW=10\nH=10\n" +
                    keys[i] + "\n";
        LoadIni(text);
    }
    // One step as the main loop makes it: the frame block copied, then the input update.
    static void Frame(const std::function<void()>& input = nullptr) {
        if (input) input();
        Input_CopyFrameState();
        IO_Update();
    }
};

TEST_F(VirtualButtonsTest, KeysAreReadFromTheirTexts) {
    LoadRow({"KEY=A", "KEY=vk_space", "KEY=MB_LEFT", "BUTTON=MB_RIGHT", "KEY=VK_NOSUCH", ""});
    const int32_t keys[] = {'A', 'v', 0, 0, 0, 0};  // "VK_" itself is matched as written
    const int32_t buttons[] = {0, 0, 0, 2, 0, 0};
    for (int32_t i = 0; i < 6; ++i) {
        const VirtualButton* b = IO_GetVirtualButton(i);
        EXPECT_EQ(b->key, keys[i]) << "button " << i;
        EXPECT_EQ(b->button, buttons[i]) << "button " << i;
        EXPECT_EQ(b->flags, kVirtualButtonInUse) << "button " << i;
        EXPECT_EQ(b->right, 10 * i + 10);
    }
    EXPECT_EQ(IO_GetVirtualButton(6)->flags, 0);
    // The constant's name is matched without regard to case once the text begins "VK_".
    LoadRow({"KEY=VK_SPACE", "KEY=VK_Space"});
    EXPECT_EQ(IO_GetVirtualButton(6)->key, 32);
    EXPECT_EQ(IO_GetVirtualButton(7)->key, 32);
}

TEST_F(VirtualButtonsTest, ATouchPressesThenHoldsThenReleasesTheKey) {
    LoadRow({"KEY=A", "KEY=B"});
    Frame([] { IO_OnTouchDown(7, 5, 5); });
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_FALSE(IO_KeyDown('A'));
    Frame();
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_TRUE(IO_KeyDown('A'));
    // Sliding into the next button releases the first and presses the second in one step.
    Frame([] { IO_OnTouchMove(7, 15, 5); });
    EXPECT_TRUE(IO_KeyReleased('A'));
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_TRUE(IO_KeyPressed('B'));
    Frame([] { IO_OnTouchUp(7, 15, 5); });
    EXPECT_TRUE(IO_KeyReleased('B'));
}

TEST_F(VirtualButtonsTest, TwoTouchesOnOneButtonCountOnce) {
    LoadRow({"KEY=A"});
    Frame([] {
        IO_OnTouchDown(1, 2, 2);
        IO_OnTouchDown(2, 8, 8);
    });
    EXPECT_TRUE(IO_KeyPressed('A'));
    Frame([] { IO_OnTouchUp(1, 2, 2); });
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_KeyReleased('A'));
}

TEST_F(VirtualButtonsTest, ButtonsFromThe33rdOnNeverRegister) {
    std::vector<std::string> keys(33, "KEY=Z");
    keys[32] = "KEY=Q";
    LoadRow(keys);
    Frame([] { IO_OnTouchDown(1, 325, 5); });
    Frame();
    EXPECT_FALSE(IO_KeyPressed('Q'));
    EXPECT_FALSE(IO_KeyDown('Q'));
}

TEST_F(VirtualButtonsTest, AMouseButtonIsDrivenWhenThereIsNoKey) {
    LoadRow({"BUTTON=MB_RIGHT"});
    Frame([] { IO_OnTouchDown(3, 5, 5); });
    EXPECT_TRUE(IO_ButtonPressed(kMouseRight, 0));
}

// Corners and sizes at the ends of the number range, from options.ini or a script, and a GUI
// scale that puts touches beyond any int: nothing overflows, and no far-off touch is a hit.
TEST_F(VirtualButtonsTest, NumbersAtTheEndsOfTheRangeNeitherOverflowNorHit) {
    LoadIni("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=2147483647\nY=-2147483648\nW=10\nH=-1\nKEY=A\n");
    const VirtualButton* b = IO_GetVirtualButton(0);
    EXPECT_EQ(b->right, -2147483639);
    EXPECT_EQ(b->bottom, 2147483647);
    LoadRow({"KEY=B"});
    float inverse[16] = {};
    inverse[0] = inverse[5] = 1e30f;
    inverse[10] = inverse[15] = 1.0f;
    GUI_SetInverseMatrix(inverse);
    Frame([] { IO_OnTouchDown(4, 5, 5); });
    GUI_ResetView();
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_FALSE(IO_KeyPressed('B'));
    // The largest count fills the table and skips the rest at once.
    LoadIni("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2147483647\n");
    EXPECT_EQ(IO_FindFreeVirtualButton(), nullptr);
    EXPECT_EQ(IO_GetVirtualButton(127)->flags, kVirtualButtonInUse);
}

TEST_F(VirtualButtonsTest, FingersFromTheWindowSystemAreTouchDevices) {
    ASSERT_TRUE(Window_InitEvents());
    LoadRow({"KEY=A"});
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 42;
    e.tfinger.x = 0.0f;
    e.tfinger.y = 0.0f;
    SDL_PushEvent(&e);
    Frame([] { Win32_ProcessMessages(); });
    EXPECT_TRUE(IO_ButtonDown(kMouseLeft, 1));
    EXPECT_FALSE(IO_ButtonDown(kMouseLeft, 0));
    EXPECT_TRUE(IO_KeyPressed('A'));
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
    Frame([] { Win32_ProcessMessages(); });
    EXPECT_TRUE(IO_ButtonReleased(kMouseLeft, 1));
    Window_ShutdownEvents();
}

TEST_F(VirtualButtonsTest, TheSavedBlockRoundTripsAndRefusesAnotherTag) {
    LoadRow({"KEY=A\nU=3\nV=4", "BUTTON=MB_LEFT"});
    IO_ShowVirtualButton(1, true);
    IBuffer saved(0, buffer_grow, 1);
    IO_SaveVirtualButtons(&saved);
    EXPECT_EQ(saved.usedSize, 8 + 44 * 128);
    IO_ClearVirtualButtons();
    saved.Seek(0, 0);
    ASSERT_TRUE(IO_LoadVirtualButtons(&saved));
    EXPECT_EQ(IO_GetVirtualButton(0)->key, 'A');
    EXPECT_EQ(IO_GetVirtualButton(0)->u, 3);
    EXPECT_EQ(IO_GetVirtualButton(1)->flags, kVirtualButtonInUse | kVirtualButtonShown);

    IBuffer other(0, buffer_grow, 1);
    other.WriteS32(850);
    other.Seek(0, 0);
    EXPECT_FALSE(IO_LoadVirtualButtons(&other));
}

TEST_F(VirtualButtonsTest, ABlockClaimingMoreRecordsKeepsAtMost128) {
    IBuffer block(0, buffer_grow, 1);
    block.WriteS32(kVirtualButtonBlockTag);
    block.WriteS32(200);
    for (int32_t i = 0; i < 200; ++i) {
        block.WriteNumber(buffer_s16, 1);
        block.WriteNumber(buffer_s16, i);
        for (int32_t f = 0; f < 10; ++f) block.WriteS32(i);
    }
    block.WriteS32(777);  // whatever follows the block
    block.Seek(0, 0);
    ASSERT_TRUE(IO_LoadVirtualButtons(&block));
    EXPECT_EQ(IO_VirtualButtonCount(), 128);
    EXPECT_EQ(IO_GetVirtualButton(127)->left, 127);
    EXPECT_EQ(IO_GetVirtualButton(128), nullptr);
    EXPECT_EQ(block.ReadS32(), 777);

    // A count whose kept records the bytes cannot hold is refused, and the table stays.
    IBuffer huge(0, buffer_grow, 1);
    huge.WriteS32(kVirtualButtonBlockTag);
    huge.WriteS32(0x7FFFFFFF);
    huge.Seek(0, 0);
    EXPECT_FALSE(IO_LoadVirtualButtons(&huge));
    EXPECT_EQ(IO_VirtualButtonCount(), 128);
    EXPECT_EQ(IO_GetVirtualButton(127)->left, 127);
    EXPECT_EQ(huge.position, 0);
}

}  // namespace
