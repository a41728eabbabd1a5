// Shown virtual buttons drawn over the game: white rectangles in window pixels, button 32 and
// beyond included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Constant.h"
#include "Files/Graphics/Primitives.h"
#include "Files/IO/Input.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Support/IniFile.h"
#include "GraphicsWorldFixture.h"

namespace {

// Loads buttons from ini text, draws them over a black 64 x 64 frame and reads the pixels back to
// see which rectangles came out white. The button table outlives a test, so it is freed on both
// sides. Drawing and reading back both happen between Start_Frame and End_Frame.
class VirtualButtonsDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"));
        IO_FreeVirtualButtons();
    }
    void TearDown() override {
        IO_FreeVirtualButtons();
        GraphicsWorldTest::TearDown();
    }
    bool White(const std::vector<uint8_t>& pixels, int32_t width, int x, int y) {
        // Four bytes a pixel, row after row: (10, 10) at width 64 starts at byte (10 * 64 + 10) *
        // 4 = 2600. Alpha is not compared.
        const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
};

TEST_F(VirtualButtonsDrawTest, ShownButtonsAreWhiteRectanglesHiddenOnesAreNot) {
    // 34 buttons; only 0, 32 and 33 have a size.
    std::string text = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=34\n";
    for (int i = 0; i < 34; ++i) {
        text += "[IO_BUTTON_" + std::to_string(i) + "]\nKEY=A\n";
        if (i == 0) text += "X=8\nY=8\nW=16\nH=16\n";
        if (i == 32) text += "X=40\nY=40\nW=10\nH=10\n";
        if (i == 33) text += "X=40\nY=8\nW=10\nH=10\n";
    }
    CIniFile ini;
    ini.ParseText(text.c_str());
    IO_LoadVirtualButtonsIni(&ini);
    IO_ShowVirtualButton(0, true);
    IO_ShowVirtualButton(32, true);  // 33 stays hidden

    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0xFF000000u);
    IO_DrawVirtualButtons();
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> pixels = ReadScreen(w, h);
    End_Frame(false);
    ASSERT_EQ(w, 64);
    // Button 0 covers 8 up to 24 both ways, so 10 and 22 are inside while 4 and 26 are outside.
    // (44, 12) lies within button 33, which was never shown.
    EXPECT_TRUE(White(pixels, w, 10, 10));
    EXPECT_TRUE(White(pixels, w, 22, 22));
    EXPECT_FALSE(White(pixels, w, 4, 4));
    EXPECT_FALSE(White(pixels, w, 26, 26));
    EXPECT_TRUE(White(pixels, w, 44, 44));
    EXPECT_FALSE(White(pixels, w, 44, 12));
}

}  // namespace
