// The debug overlay's timing marks: the frame's own mark, nesting, the pool's bound and closes
// that have no mark to close.
#include <gtest/gtest.h>

#include "Files/Debug/DebugOverlay.h"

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

    DebugOverlay_EndFrame();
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

}  // namespace
