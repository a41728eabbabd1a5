// The debug overlay on an offscreen device: its text drawing, the hidden click sequences with the
// information box's switches (mouse releases injected into the input state), and what the switch
// word draws.
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "BatchRecorder.h"
#include "Files/Context/RunState.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Font/BuiltinFonts.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Display.h"
#include "Files/IO/Input.h"
#include "Files/Room/Room.h"
#include "Files/Runner/Package.h"
#include "WindowFixture.h"

namespace {

constexpr int kSize = 200;  // cells of the click grid are 20 pixels

class DebugOverlayTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        OpenDevice(kSize, kSize);
        BuiltinImages_Register();  // the overlay font is built-in image 15
        IO_Clear();
        Run_CurrentRoom = nullptr;
        g_CommandLine.debugOverlayFlags = 0;
    }
    void TearDown() override {
        VertexBuilderM_SetDevice(nullptr);
        IO_Clear();
        g_CommandLine.debugOverlayFlags = 0;
        DebugOverlay_Free();
        OffscreenWindowTest::TearDown();
    }

    // A release of the left button at window pixel (x, y), then a frame that draws the overlay.
    static void Click(int32_t x, int32_t y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(kMouseLeft, x, y);
        IO_Update();
        IO_OnMouseUp(kMouseLeft, x, y);
        IO_Update();
        Frame();
        IO_Update();  // the release is seen once
    }
    static void Frame() {
        ASSERT_TRUE(Start_Frame());
        End_Frame(false);
    }
    // The centre of a step's cell.
    static void ClickStep(const OverlayClickStep& step) { Click(step.column * 20 + 10, step.row * 20 + 10); }
    static void ClickSequence(std::span<const OverlayClickStep> steps) {
        for (const OverlayClickStep& step : steps) ClickStep(step);
    }
    static int32_t Flags() { return g_CommandLine.debugOverlayFlags; }

    // The colour vertices of the overlay's draw in one frame.
    static std::vector<RecordedDraw> RecordFrame() {
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
        Frame();
        VertexBuilderM_SetDevice(nullptr);
        return g_RecordedDraws;
    }
    static bool DrewBox(const std::vector<RecordedDraw>& draws) {
        for (const RecordedDraw& d : draws) {
            if (d.kind != kPrimTriangleStrip || d.stride != sizeof(ColourVertex)) continue;
            const auto* v = reinterpret_cast<const ColourVertex*>(d.bytes.data());
            if (v[0].colour == 0xC0000000u) return true;
        }
        return false;
    }
};

TEST_F(DebugOverlayTest, TextSkipsTabsSpacesAndUnknownCharactersAndGivesBackTheirVertices) {
    const auto width = [](char c) { return static_cast<float>(g_DebugFontGlyphs[static_cast<unsigned char>(c) - 32][2]); };
    const struct {
        const char* text;
        int32_t n;
        int quads;
        float advance;  // from x 10
    } cases[] = {
        {"ab", 2, 2, width('a') + width('b')},
        {"ab", 1, 1, width('a')},
        {"a\tb", 3, 2, 64.0f - 10.0f + width('b')},           // a tab rounds up to the next 64
        {"\tb", 2, 1, 64.0f - 10.0f + width('b')},
        {"a b", 3, 2, width('a') + width(' ') + width('b')},  // a space advances without a quad
        {"a\xC3\xA9", 3, 1, width('a') + 2 * width(' ')},    // bytes past 136 likewise
        {"", 5, 0, 0.0f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Start_Frame());
        ASSERT_TRUE(DebugOverlay_BeginDraw());
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
        const float advance = DebugOverlay_DrawText(10.7f, 20.0f, 1.0f, 1.0f, 0xFFFFFFFF, c.text, c.n);
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
        DebugOverlay_EndDraw();
        End_Frame(false);
        EXPECT_FLOAT_EQ(advance, c.advance) << c.text;
        int vertices = 0;
        for (const RecordedDraw& d : g_RecordedDraws) vertices += d.count;
        EXPECT_EQ(vertices, 6 * c.quads) << c.text << ": no vertices are left for what drew nothing";
    }
    // A tab at a multiple of 64 stays there.
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(DebugOverlay_BeginDraw());
    EXPECT_FLOAT_EQ(DebugOverlay_DrawText(64.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF, "\t", 1), 0.0f);
    EXPECT_FLOAT_EQ(DebugOverlay_DrawText(0.0f, 0.0f, 2.0f, 1.0f, 0xFFFFFFFF, "a", 1), 2 * width('a'));
    DebugOverlay_EndDraw();
    End_Frame(false);
}

TEST_F(DebugOverlayTest, TheHiddenSequencesOpenTheBoxAndItsSwitches) {
    const auto open = DebugOverlay_OpenBoxSequence();
    const auto switches = DebugOverlay_SwitchesSequence();
    ASSERT_EQ(open.size(), 7u);
    ASSERT_EQ(switches.size(), 8u);

    // A click off the current step's cell starts the sequence again.
    for (size_t i = 0; i + 1 < open.size(); ++i) ClickStep(open[i]);
    const OverlayClickStep& last = open.back();
    Click(((last.column + 5) % 10) * 20 + 10, ((last.row + 5) % 10) * 20 + 10);
    EXPECT_EQ(Flags() & kOverlayInfoBox, 0);
    ClickStep(open.back());
    EXPECT_EQ(Flags() & kOverlayInfoBox, 0) << "the last step alone completes nothing";
    ClickSequence(open);
    EXPECT_EQ(Flags(), kOverlayInfoBox);
    EXPECT_TRUE(DrewBox(RecordFrame()));

    // Within the tolerance of one cell: the neighbouring cells count.
    ClickStep(switches[0]);
    for (size_t i = 1; i < switches.size(); ++i) {
        const OverlayClickStep& s = switches[i];
        Click((s.column == 9 ? 8 : s.column + 1) * 20 + 10, s.row * 20 + 10);
    }
    EXPECT_EQ(Flags(), kOverlayInfoBox | kOverlaySwitches);

    Click(30, 15);  // "FPS : ..."
    EXPECT_EQ(Flags(), kOverlayInfoBox | kOverlaySwitches | kOverlayShown);
    Click(30, 38);  // "AUDIO : ..."
    EXPECT_EQ(Flags(), kOverlayInfoBox | kOverlaySwitches | kOverlayShown | kOverlayAudio);
    Click(30, 15);
    EXPECT_EQ(Flags(), kOverlayInfoBox | kOverlaySwitches | kOverlayAudio);
    Click(kSize - 50, 88);  // CLOSE
    EXPECT_EQ(Flags(), kOverlayAudio);
}

TEST_F(DebugOverlayTest, HidingTheBarsKeepsAnOpenBox) {
    g_CommandLine.debugOverlayFlags = kOverlayShown;
    std::vector<RecordedDraw> draws = RecordFrame();
    bool bars = false;
    for (const RecordedDraw& d : draws) bars = bars || d.kind == kPrimLineList;
    EXPECT_TRUE(bars) << "the quarter ticks of the bars";
    EXPECT_FALSE(DrewBox(draws));

    g_CommandLine.debugOverlayFlags = kOverlayShown | kOverlayInfoBox;
    g_CommandLine.debugOverlayFlags &= ~kOverlayShown;  // show_debug_overlay(false)
    draws = RecordFrame();
    EXPECT_TRUE(DrewBox(draws));
    for (const RecordedDraw& d : draws) EXPECT_NE(d.kind, kPrimLineList) << "no bars";
}

TEST_F(DebugOverlayTest, TheBarsStayOffWhileTheDebuggerHoldsTheGameButTheFrameRateLineStays) {
    g_CommandLine.debugOverlayFlags = kOverlayShown;
    Run_Paused = true;  // what the debugger's pause sets
    std::vector<RecordedDraw> draws = RecordFrame();
    Run_Paused = false;
    bool text = false;
    for (const RecordedDraw& d : draws) {
        EXPECT_NE(d.kind, kPrimLineList) << "no bars while held";
        text = text || d.stride == sizeof(TexturedVertex);
    }
    EXPECT_TRUE(text) << "the frame-rate line stays";
    draws = RecordFrame();
    bool bars = false;
    for (const RecordedDraw& d : draws) bars = bars || d.kind == kPrimLineList;
    EXPECT_TRUE(bars) << "the bars again once the game runs";
}

// The box's first line ends in '*' for a package whose objects carry the loader's marker, in a
// space (which draws nothing) otherwise.
TEST_F(DebugOverlayTest, TheInfoBoxLineEndsInAStarForAMarkedPackage) {
    g_CommandLine.debugOverlayFlags = kOverlayInfoBox;
    const auto quadsOnTheFirstLine = [] {
        int quads = 0;
        for (const RecordedDraw& d : RecordFrame()) {
            if (d.stride != sizeof(TexturedVertex)) continue;
            for (int32_t i = 0; i < d.count; i += 6) quads += d.Textured()[i].y == 40.0f;  // a glyph's top left
        }
        return quads;
    };
    g_PackageLists.objectsMarked = false;
    const int plain = quadsOnTheFirstLine();
    g_PackageLists.objectsMarked = true;
    const int marked = quadsOnTheFirstLine();
    g_PackageLists.objectsMarked = false;
    EXPECT_GT(plain, 0);
    EXPECT_EQ(marked, plain + 1) << "one more glyph: the '*'";
}

// A game of 100 x 100 in a window twice that size: the pointer is taken into room units, and the
// click cells, the box and the bars are laid out against the game's own size, so the sequences
// still open the box from the window's corners, and the box spans the game's width.
TEST_F(DebugOverlayTest, ClicksAndTheBoxFollowTheGameSizeInALargerWindow) {
    CRoom room;
    room.width = 100, room.height = 100;
    Run_CurrentRoom = &room;
    Window_SetGameSize(100, 100);
    ClickSequence(DebugOverlay_OpenBoxSequence());
    EXPECT_EQ(Flags(), kOverlayInfoBox) << "cells of the whole window, not of its top-left quarter";
    float boxRight = 0.0f;
    for (const RecordedDraw& d : RecordFrame())
        if (d.kind == kPrimTriangleStrip && d.stride == sizeof(ColourVertex) &&
            reinterpret_cast<const ColourVertex*>(d.bytes.data())[0].colour == 0xC0000000u)
            boxRight = reinterpret_cast<const ColourVertex*>(d.bytes.data())[2].x;
    EXPECT_FLOAT_EQ(boxRight, 100.0f);
    // CLOSE lies at the game's right edge less 80 to 16, in room units: window pixels 2 x 50.
    Click(100, 176);
    EXPECT_EQ(Flags(), 0);
    Window_SetGameSize(kSize, kSize);
    Run_CurrentRoom = nullptr;
}

}  // namespace
