// The frame profiler's call tree, overhead, frames, debugger replies and report, on a clock the
// test moves.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Context/Clock.h"
#include "Files/Debug/ProfilerReport.h"
#include "Files/Services/Profiler.h"

namespace {

// Simulated time: each read costs `perRead` microseconds, and the test adds what work takes.
struct FakeClock {
    // The clock is handed over as plain functions, which carry no object, so its state is static.
    // It outlives a test, and SetUp puts it back.
    static inline int64_t now = 0;
    static inline int64_t perRead = 0;
    static int64_t Now() {
        // Returns the time before the cost is added, so a read's cost shows up only in the next
        // read.
        const int64_t t = now;
        now += perRead;
        return t;
    }
    static void Sleep(int64_t micros) { now += micros; }
    static void Pump() {}
};

// Declared apart from its body because GCC does not take the attribute there on a definition. It
// makes the compiler check the arguments against the format.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The type fills the top 4 bits and the index the lower 28, so Key(1, 17) is 0x10000011. An index
// that is negative or needs more than 28 bits would spill into the type.
constexpr uint32_t Key(int32_t type, int32_t index) { return static_cast<uint32_t>(type) << 28 | static_cast<uint32_t>(index); }

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::now = 1'000'000;
        FakeClock::perRead = 0;
        Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
    }
    void TearDown() override {
        // Shut down while the fake clock is still in place, so no recorded time is compared with
        // the system's clock.
        CProfiler_Shutdown();
        Timer_SetClock(Timer_SystemClock());
    }
    // Sampling mode, switched on as the debugger does.
    static void StartSampling() {
        // A null file name selects sampling mode; a path, as in the report test, selects dump
        // mode.
        CProfiler_Init(nullptr, 0);
        CProfiler_Enable(true);
    }
    static void Zone(int32_t type, int32_t index, int64_t work) {
        CProfiler_BeginZone(type, index);
        FakeClock::now += work;
        CProfiler_EndZone();
    }
    // Walks the parent's children through their sibling links until a negative index, and looks no
    // deeper. Parent 0 is the root. The result points into the profiler's own nodes, so look it up
    // after recording the zones in question.
    static const ProfileNode* Find(uint32_t key, int32_t parent) {
        const auto nodes = CProfiler_GetNodes();
        for (int32_t i = nodes[static_cast<size_t>(parent)].firstChild; i >= 0; i = nodes[static_cast<size_t>(i)].nextSibling)
            if (nodes[static_cast<size_t>(i)].key == key) return &nodes[static_cast<size_t>(i)];
        return nullptr;
    }
    // Measures from the start of the node storage, so the node must come from Find and must not be
    // null.
    static int32_t IndexOf(const ProfileNode* node) { return static_cast<int32_t>(node - CProfiler_GetNodes().data()); }
};

// Little-endian words of a reply.
struct Reply {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    // Copies instead of casting, since the bytes are not typed as words. There is no bounds check:
    // reading past the end is up to the caller.
    uint32_t U32() {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    float F32() {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
};

TEST_F(ProfilerTest, CallsOfOneBuiltinFromOneScriptShareANodeAndTwoScriptsMakeTwo) {
    StartSampling();
    CProfiler_BeginFrame();
    constexpr int32_t kScriptA = 3, kScriptB = 4, kBuiltin = 17;
    CProfiler_BeginZone(kZoneCode, kScriptA);
    Zone(kZoneBuiltin, kBuiltin, 100);
    Zone(kZoneBuiltin, kBuiltin, 50);
    CProfiler_EndZone();
    CProfiler_BeginZone(kZoneCode, kScriptB);
    Zone(kZoneBuiltin, kBuiltin, 30);
    CProfiler_EndZone();
    CProfiler_EndFrame();

    const ProfileNode* a = Find(Key(kZoneCode, kScriptA), 0);
    const ProfileNode* b = Find(Key(kZoneCode, kScriptB), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const ProfileNode* underA = Find(Key(kZoneBuiltin, kBuiltin), IndexOf(a));
    const ProfileNode* underB = Find(Key(kZoneBuiltin, kBuiltin), IndexOf(b));
    ASSERT_NE(underA, nullptr);
    ASSERT_NE(underB, nullptr);
    EXPECT_EQ(underA->calls, 2u);
    EXPECT_EQ(underA->totalTime, 150u);
    EXPECT_EQ(underB->calls, 1u);
    EXPECT_EQ(underB->totalTime, 30u);
    // The script does no work of its own here: its 150 is the 100 and 50 of the two calls inside
    // it.
    EXPECT_EQ(a->totalTime, 150u) << "the parent's time holds its children's";
    // The root, two scripts and one built-in node under each script.
    EXPECT_EQ(CProfiler_GetNodes().size(), 5u);
}

// Every clock read costs 1 ms: the reads inside BeginZone (finding the node) are the profiler's
// own time, taken out of every open zone, so only the reads that close zones remain.
TEST_F(ProfilerTest, TimeInsideBeginZoneIsTakenOutOfEveryZone) {
    StartSampling();
    CProfiler_BeginFrame();
    // Set only after BeginFrame, so the reads that open the frame cost nothing.
    FakeClock::perRead = 1000;
    CProfiler_BeginZone(kZoneInternal, kZoneHandleStep);
    CProfiler_BeginZone(kZoneInternal, kZoneHandleAlarm);
    CProfiler_EndZone();
    CProfiler_EndZone();
    const ProfileNode* outer = Find(Key(kZoneInternal, kZoneHandleStep), 0);
    ASSERT_NE(outer, nullptr);
    const ProfileNode* inner = Find(Key(kZoneInternal, kZoneHandleAlarm), IndexOf(outer));
    ASSERT_NE(inner, nullptr);
    // Counted from the first read, the begins read at 0, 1000, 2000 and 3000 and the ends at 4000
    // and 5000. The inner zone gets 4000 - 3000 = 1000. The outer gets 5000 - 1000 = 4000, less
    // the 1000 between the inner begin's two reads.
    EXPECT_EQ(inner->totalTime, 1000u) << "its own begin's second read is not its time";
    EXPECT_EQ(outer->totalTime, 3000u) << "the inner begin's 2 ms are out of the outer zone";
    // Still 0 while the frame runs: the sum shows up only once this frame has ended and the next
    // has begun.
    EXPECT_EQ(CProfiler_LastFrameOverhead(), 0);
    CProfiler_EndFrame();
    CProfiler_BeginFrame();
    EXPECT_EQ(CProfiler_LastFrameOverhead(), 2000) << "two begins of 1 ms each, handed to the pacing";
}

TEST_F(ProfilerTest, StrayEndsAndFrameBoundariesKeepTheStackSound) {
    StartSampling();
    CProfiler_BeginFrame();
    CProfiler_EndZone();  // none open: nothing happens
    EXPECT_EQ(CProfiler_Depth(), 0);
    EXPECT_EQ(CProfiler_GetNodes().size(), 1u);
    // Both zones are left open on purpose when the frame ends.
    CProfiler_BeginZone(kZoneInternal, kZoneDrawRoom);
    CProfiler_BeginZone(kZoneInternal, kZoneDrawTheRoom);
    CProfiler_EndFrame();
    CProfiler_BeginFrame();
    EXPECT_EQ(CProfiler_Depth(), 0) << "zones straddling a frame are cut off";
    Zone(kZoneInternal, kZoneSoundTick, 5);
    EXPECT_NE(Find(Key(kZoneInternal, kZoneSoundTick), 0), nullptr) << "the next zone starts from the root";

    CProfiler_SetPaused(true);
    EXPECT_FALSE(g_ProfilerActive);
    CProfiler_BeginFrame();
    Zone(kZoneInternal, kZoneHandleOther, 5);
    EXPECT_EQ(Find(Key(kZoneInternal, kZoneHandleOther), 0), nullptr) << "paused: nothing is recorded";
}

TEST_F(ProfilerTest, NodesAndStackGrowPastTheirFirstSizes) {
    StartSampling();
    CProfiler_BeginFrame();
    // Each index makes a node of its own under the root, which is the 301st.
    for (int32_t i = 0; i < 300; ++i) Zone(kZoneBuiltin, i, 1);
    EXPECT_EQ(CProfiler_GetNodes().size(), 301u);
    for (int32_t depth = 0; depth < 25; ++depth) CProfiler_BeginZone(kZoneCode, depth);
    EXPECT_EQ(CProfiler_Depth(), 25);
    for (int32_t depth = 0; depth < 25; ++depth) CProfiler_EndZone();
    EXPECT_EQ(CProfiler_Depth(), 0);
    const ProfileNode* node = Find(Key(kZoneCode, 0), 0);
    // The null test ends the walk at the first missing level, so the assertion below reports it
    // and IndexOf never sees a null.
    for (int32_t depth = 1; node != nullptr && depth < 25; ++depth) node = Find(Key(kZoneCode, depth), IndexOf(node));
    ASSERT_NE(node, nullptr) << "one path 25 deep";
    EXPECT_EQ(node->calls, 1u);
    // Looks up the first nodes again after 25 more were added, to show that growth lost neither
    // links nor counts.
    for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(Find(Key(kZoneBuiltin, i), 0)->calls, 1u) << i;
}

TEST_F(ProfilerTest, SendWritesTheProfileThenStartsAfresh) {
    // Both modes record the same frames and share the reply's first part; only sampling mode adds
    // a record per frame.
    for (const bool sampling : {true, false}) {
        SCOPED_TRACE(sampling ? "sampling mode" : "dump mode");
        if (sampling)
            StartSampling();
        else
            CProfiler_Init("/nonexistent-folder/prof.txt", 0);
        Reply empty;
        CProfiler_Send(empty.bytes);
        EXPECT_EQ(empty.bytes, std::vector<uint8_t>(4, 0)) << "no frame yet";

        // A frame takes 1000 + 2000 + 1000 = 4000 microseconds, 2000 of them in the step. Two
        // frames make the 8 ms and 4 ms expected below.
        for (int frame = 0; frame < 2; ++frame) {
            CProfiler_BeginFrame();
            FakeClock::now += 1000;
            CProfiler_BeginStep();
            Zone(kZoneBuiltin, 7, 2000);
            CProfiler_EndStep();
            FakeClock::now += 1000;
            CProfiler_EndFrame();
        }
        Reply r;
        CProfiler_Send(r.bytes);
        EXPECT_EQ(r.U32(), 2u);
        EXPECT_FLOAT_EQ(r.F32(), 8.0f) << "frame time";
        EXPECT_FLOAT_EQ(r.F32(), 4.0f) << "step time";
        EXPECT_FLOAT_EQ(r.F32(), 4.0f) << "wall time: from the first frame's start to the second's";
        ASSERT_EQ(r.U32(), 3u) << "root, [DoAStep], the built-in";
        // Five words a node: id, calls, total time, first child and next sibling, with 0xFFFFFFFF
        // for no link. Internal zones have 600000 added to their number, while a built-in keeps
        // its plain index.
        const uint32_t expected[3][5] = {{0, 0, 0, 1, 0xFFFFFFFF},
                                         {600000 + kZoneDoAStep, 2, 4000, 2, 0xFFFFFFFF},
                                         {7, 2, 4000, 0xFFFFFFFF, 0xFFFFFFFF}};
        for (const auto& node : expected)
            for (uint32_t word : node) EXPECT_EQ(r.U32(), word);
        // The word after the nodes tells whether frame records follow; in dump mode it is 0 and
        // the reply ends there.
        if (sampling) {
            EXPECT_EQ(r.U32(), 1u);
            // Each frame: its time, its step, the node count, then (id, frame time, links) per node.
            const uint32_t frame[3 + 3 * 3] = {4000, 2000, 3, 0, 0, 0xFFFF0001, 600021, 2000, 0xFFFF0002, 7, 2000, 0xFFFFFFFF};
            for (int f = 0; f < 2; ++f)
                for (uint32_t word : frame) EXPECT_EQ(r.U32(), word);
        } else {
            EXPECT_EQ(r.U32(), 0u);
        }
        // Every byte must have been read, so an extra word at the end fails too.
        EXPECT_EQ(r.at, r.bytes.size());

        Reply again;
        CProfiler_Send(again.bytes);
        EXPECT_EQ(again.bytes.size(), 4u) << "the reply reset the counts";
        EXPECT_EQ(CProfiler_GetNodes().size(), 1u);
        // Ends this mode before the next round calls Init for the other one.
        CProfiler_Shutdown();
    }
}

TEST_F(ProfilerTest, TheReportMergesNodesByZoneAndSortsByTime) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "profiler-report.txt";
    // A report left by an earlier run must not pass for this one's.
    std::filesystem::remove(file);
    CProfiler_Init(file.c_str(), 0);
    for (int frame = 0; frame < 2; ++frame) {
        CProfiler_BeginFrame();
        // The same zone under two parents: two nodes, one row.
        CProfiler_BeginZone(kZoneInternal, kZoneDrawRoom);
        Zone(kZoneInternal, kZoneSpriteDraw, 300);
        CProfiler_EndZone();
        CProfiler_BeginZone(kZoneInternal, kZoneHandleStep);
        Zone(kZoneInternal, kZoneSpriteDraw, 100);
        CProfiler_EndZone();
        Zone(kZoneInternal, 999, 10);
        CProfiler_EndFrame();
    }
    // Writes the report, so it has to come before the file is opened for reading.
    CProfiler_DumpAtExit();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Seven heading lines and four rows. This must hold before the lines are read by index.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(lines[0].ends_with(" (Win32)")) << lines[0];
    EXPECT_EQ(lines[1], Line("%-30s %d", "Frame Count:", 2));
    // 300 + 100 + 10 = 410 microseconds a frame, which is 0.41 ms.
    EXPECT_EQ(lines[3], Line("%-30s %.2f", "Average frame time(ms):", 0.41));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], Line("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"));
    // Both nodes together: 300 + 100 microseconds a frame is 0.4 ms over 2 calls, so 0.2 ms a
    // call. It sorts above its own parents, whose rows still include the time of their children.
    EXPECT_EQ(lines[7], Line("%-50s %-12.3f %-12.3f %.3f", "[SpriteDraw]", 0.4, 0.2, 2.0));
    EXPECT_EQ(lines[8], Line("%-50s %-12.3f %-12.3f %.3f", "[DrawRoom]", 0.3, 0.3, 1.0));
    EXPECT_EQ(lines[9], Line("%-50s %-12.3f %-12.3f %.3f", "[HandleStep]", 0.1, 0.1, 1.0));
    EXPECT_EQ(lines[10], Line("%-50s %-12.3f %-12.3f %.3f", "<?>", 0.01, 0.01, 1.0))
        << "an internal number outside the table";
}

}  // namespace
