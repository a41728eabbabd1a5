// The debug overlay's timing marks and frame-rate statistics (no device: nothing is drawn): the
// frame's own mark, nesting, the pool's bound, closes that have no mark to close, and what the
// draw closes and counts.
#include <gtest/gtest.h>

#include <climits>

#include "Files/Context/Clock.h"
#include "Files/Context/RunState.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/RenderStateCache.h"

namespace {

class DebugOverlayMarksTest : public ::testing::Test {
protected:
    void SetUp() override { DebugOverlay_Init(); }
    void TearDown() override { DebugOverlay_Free(); }
};

TEST_F(DebugOverlayMarksTest, AMarkOutsideAFrameBeginsOneAndMarksNest) {
    DebugOverlay_BeginMark(0xFF0000FF, "Update");
    {
        const DebugOverlayMark inner(0x00FFFF00, "Text");
        EXPECT_EQ(DebugOverlay_OpenMarks(), 3);
    }
    EXPECT_EQ(DebugOverlay_OpenMarks(), 2) << "the scope closed its own mark only";
    DebugOverlay_EndMark();
    const auto marks = DebugOverlay_GetMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_STREQ(marks[0].name, "Total");
    EXPECT_EQ(marks[0].colour, 0xFF000080u);
    EXPECT_STREQ(marks[1].name, "Update");
    EXPECT_STREQ(marks[2].name, "Text");
    EXPECT_GE(marks[1].end, marks[2].end);

    DebugOverlay_Draw();
    EXPECT_EQ(DebugOverlay_OpenMarks(), 0);
    DebugOverlay_EndMark();  // nothing open: ignored
    EXPECT_EQ(DebugOverlay_OpenMarks(), 0);
    DebugOverlay_BeginFrame();
    EXPECT_EQ(DebugOverlay_GetMarks().size(), 1u) << "a new frame starts from its own mark";
}

// Marks past the pool's bound are dropped, and so are their closes: the marks still open keep
// their places on the stack.
TEST_F(DebugOverlayMarksTest, MarksPastTheBoundAreDroppedWithTheirCloses) {
    DebugOverlay_BeginFrame();
    DebugOverlay_BeginMark(0xFF00FF00, "Outer");
    for (int i = 0; i < kOverlayMarkCapacity + 10; ++i) DebugOverlay_BeginMark(0xFFFFFFFF, "Inner");
    EXPECT_EQ(DebugOverlay_GetMarks().size(), size_t(kOverlayMarkCapacity));
    for (int i = 0; i < kOverlayMarkCapacity + 10; ++i) DebugOverlay_EndMark();
    EXPECT_EQ(DebugOverlay_OpenMarks(), 2) << "Total and Outer are still open";
    DebugOverlay_EndMark();
    EXPECT_GT(DebugOverlay_GetMarks()[1].end, 0) << "Outer closed by its own close";
}

TEST_F(DebugOverlayMarksTest, TheDrawClosesOnlyTheInnermostOpenMark) {
    DebugOverlay_BeginFrame();
    DebugOverlay_BeginMark(0xFF0000FF, "Update");  // a step that stopped early leaves both open
    DebugOverlay_BeginMark(0xFF00FF00, "Inner");
    DebugOverlay_Draw();
    const auto marks = DebugOverlay_GetMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_GT(marks[2].end, 0) << "the innermost closes at the draw";
    EXPECT_EQ(marks[1].end, 0) << "an outer one stays unclosed";
    EXPECT_EQ(marks[0].end, 0);
    EXPECT_EQ(DebugOverlay_OpenMarks(), 0) << "the stack empties";
}

// Frames of a fixed work time on a simulated clock: the first 101 leave the figures as they start,
// later ones move them, the mean as (mean + rate) / 2 in integers.
struct SteppedClock {
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) { now += micros; }
    static void Pump() {}
};

TEST_F(DebugOverlayMarksTest, FrameRatesCountOnlyAfterTheFirst101Frames) {
    Timer_SetClock({SteppedClock::Now, SteppedClock::Sleep, SteppedClock::Pump});
    const int64_t savedPresent = g_GraphicsSettings.presentMicros;
    g_GraphicsSettings.presentMicros = 0;
    auto frame = [](int64_t micros) {
        DebugOverlay_BeginFrame();
        SteppedClock::now += micros;
        DebugOverlay_Draw();
    };
    for (int i = 0; i < 101; ++i) frame(10000);
    OverlayFpsStats stats = DebugOverlay_GetFpsStats();
    EXPECT_EQ(stats.minimum, INT_MAX);
    EXPECT_EQ(stats.maximum, INT_MIN);
    EXPECT_EQ(stats.average, 30);
    EXPECT_FLOAT_EQ(stats.realRate, 100.0f);

    const struct {
        int64_t work;
        int32_t minimum, maximum, average;
    } later[] = {{10000, 100, 100, 65}, {20000, 50, 100, 57}, {4000, 50, 250, 153}};
    for (const auto& f : later) {
        frame(f.work);
        stats = DebugOverlay_GetFpsStats();
        EXPECT_EQ(stats.minimum, f.minimum) << f.work;
        EXPECT_EQ(stats.maximum, f.maximum) << f.work;
        EXPECT_EQ(stats.average, f.average) << f.work;
    }
    g_GraphicsSettings.presentMicros = 2000;
    frame(8000);
    EXPECT_EQ(DebugOverlay_GetFpsStats().average, 126) << "the rate counts the present: (153 + 100) / 2";
    EXPECT_FLOAT_EQ(DebugOverlay_GetFpsStats().realRate, 125.0f) << "the real rate is the work alone";
    EXPECT_FLOAT_EQ(Run_FpsReal, 125.0f) << "fps_real reads the real rate, without the present";
    g_GraphicsSettings.presentMicros = savedPresent;
    Timer_SetClock(Timer_SystemClock());
}

}  // namespace
