// Drawing paths and motion-planning grids on a real device, and saving the screen as a PNG.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/IO/LoadSave.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/Commands.h"
#include "Files/Path/Path.h"
#include "Files/Graphics/WindowState.h"
#include "GraphicsWorldFixture.h"
#include "ScriptErrorCatcher.h"

namespace fs = std::filesystem;

namespace {

class MotionDrawTest : public GraphicsWorldTest {
protected:
    // Opens a 64 x 64 world, begins a frame and clears it to opaque black, so a pixel nothing has
    // drawn on reads back through At as 0x000000FF. A failed ASSERT_TRUE leaves SetUp at once and
    // the test body is not run.
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"));
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(0xFF000000u);
        // The draw state is global, so it is reset here and again in TearDown to keep one test's
        // settings out of the next.
        g_DrawState = DrawState{};
    }
    void TearDown() override {
        VertexBuilderM_SetDevice(nullptr);
        End_Frame(false);
        g_DrawState = DrawState{};
        MPGrid_FreeAll();
        GraphicsWorldTest::TearDown();
    }
    // The line strips drawn by draw, as their vertices' positions.
    template <typename Draw>
    static std::vector<std::vector<std::pair<float, float>>> Strips(Draw draw) {
        BatchRecorder_Record(draw);
        std::vector<std::vector<std::pair<float, float>>> strips;
        for (const RecordedDraw& d : g_RecordedDraws) {
            // Other kinds of primitive are skipped, so an empty result means no line strip was
            // drawn, not that nothing was. A strip of n segments yields n + 1 positions.
            if (d.kind != kPrimLineStrip) continue;
            strips.emplace_back();
            for (int32_t i = 0; i < d.count; ++i) strips.back().emplace_back(d.Textured()[i].x, d.Textured()[i].y);
        }
        return strips;
    }
    // RGBA of a pixel, red in the top byte.
    static uint32_t At(int x, int y) {
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = ReadScreen(w, h);
        // Four bytes to a pixel, row after row: at a width of 64, pixel (12, 20) starts at byte
        // (20 * 64 + 12) * 4 = 5168.
        const uint8_t* p = pixels.data() + (size_t(y) * w + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

TEST_F(MotionDrawTest, APathIsAStripOfOneSegmentPerFourUnitsAtItsOffset) {
    CPath path;
    path.SetClosed(false);
    path.AddPoint(10, 10, 100);
    path.AddPoint(50, 10, 100);  // length 40: 10 segments
    // Relative drawing moves the path's first point to the given position: (10, 10) lands on (0,
    // 30), and each vertex follows 40 / 10 = 4 units after the last.
    const auto relative = Strips([&] { path.Draw(0, 30, false); });
    ASSERT_EQ(relative.size(), 1u);
    ASSERT_EQ(relative[0].size(), 11u);
    EXPECT_EQ(relative[0][0], (std::pair<float, float>{0, 30}));
    EXPECT_EQ(relative[0][1], (std::pair<float, float>{4, 30}));
    EXPECT_EQ(relative[0][10], (std::pair<float, float>{40, 30}));
    // Absolute drawing keeps the path's own coordinates, so the strip starts at (10, 10).
    const auto absolute = Strips([&] { path.Draw(0, 0, true); });
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_EQ(absolute[0][0], (std::pair<float, float>{10, 10}));

    CPath tiny;
    tiny.SetClosed(false);
    tiny.AddPoint(0, 0, 100);
    tiny.AddPoint(1.5f, 0, 100);  // 0.375 segments round to none
    EXPECT_TRUE(Strips([&] { tiny.Draw(5, 5, false); }).empty());
}

TEST_F(MotionDrawTest, AGridDrawsItsCellsRedWhenBlockedAndGreenWhenFree) {
    // Left 8, top 16, two by two cells of 16 x 8: the columns start at x 8 and 24, the rows at y
    // 16 and 24, and the grid ends at x 40, y 32.
    const int32_t grid = MPGrid_Create(8, 16, 2, 2, 16, 8);
    MPGrid_AddCell(grid, 1, 0);
    MPGrid_Draw(grid);
    const uint32_t kRed = 0xFF0000FFu, kGreen = 0x008000FFu, kBlack = 0x000000FFu;
    const struct {
        int x, y;
        uint32_t rgba;
    } cells[] = {{12, 20, kGreen}, {30, 20, kRed}, {12, 28, kGreen}, {30, 28, kGreen}, {4, 20, kBlack}, {12, 40, kBlack}};
    // Pixel (30, 20) is in column (30 - 8) / 16 = 1 and row (20 - 16) / 8 = 0, the blocked cell.
    // The last two probes lie left of the grid and below it, where the black of SetUp must remain.
    for (const auto& c : cells) EXPECT_EQ(At(c.x, c.y), c.rgba) << c.x << ", " << c.y;
}

TEST_F(MotionDrawTest, TheScreenSaveWritesAPngOfTheWindowIntoTheSaveArea) {
    {
        ScriptErrorCatcher catcher;
        Command_ScreenSave("");
        EXPECT_EQ(ScriptErrorCatcher::Only(), "Trying to save screen to empty image file name.");
    }
    const char* oldXdg = getenv("XDG_DATA_HOME");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    const std::optional<std::string> saved = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const fs::path xdg = fs::temp_directory_path() / ("corvane-shot-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    // The variable is set before the run state is reset and the game named, so that the save area
    // is looked for under the temporary folder.
    LoadSave_ResetRunState();
    LoadSave_SetGameName("Shots", false);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Rectangle(0, 0, 10, 10, false);
    Command_ScreenSave("shots/one.png");
    std::ifstream in(xdg / "Shots" / "shots" / "one.png", std::ios::binary);
    // A PNG opens with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each;
    // width follows at byte 16 and height at byte 20, so 24 bytes are enough. A missing or shorter
    // file fails the read.
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_TRUE(in.good()) << "no PNG written";
    // PNG stores its numbers with the high byte first: 0, 0, 1, 44 gives 300.
    auto word = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(word(16), Window_GetWidth());
    EXPECT_EQ(word(20), Window_GetHeight());
    if (saved) setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    LoadSave_ResetRunState();
    fs::remove_all(xdg);
}

}  // namespace
