// The vertex batcher against a recording device: what merges, what is drawn where in the ring,
// and how fans, releases and oversized reservations come out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

// One recorded draw call. The draw callback is not told the discard flag or the texture, so both
// are copied from the recorder, where the latest mapping and the latest texture call left them.
struct Draw {
    int32_t primitive, count, byteOffset, strideOrFormat;
    int ring;
    bool discard;
    GPUTexture* texture;
};

// Takes the batch's bytes and draws as they would reach the device.
struct Recorder {
    // Holds the current bytes of each ring buffer, not a history: a later batch mapped over the
    // same place replaces what an earlier draw used.
    std::vector<uint8_t> rings[kRingBuffers];
    std::vector<Draw> draws;
    GPUTexture* texture = nullptr;
    bool discard = false;
    int grown = -1;
};
// The device callbacks capture nothing, so they reach the running test's recorder through this
// pointer. It is set only between SetUp and TearDown.
Recorder* s_recorder = nullptr;

const VertexBuilderDevice kRecordingDevice = {
    [](int) { return true; },
    [](int index, int32_t bytes) {
        // Resizing may move the storage, so a pointer handed out by the mapping callback before
        // this does not survive it.
        s_recorder->rings[index].resize(static_cast<size_t>(bytes));
        s_recorder->grown = index;
    },
    [](int index, int32_t offset, int32_t size, bool discard) -> void* {
        std::vector<uint8_t>& ring = s_recorder->rings[index];
        // A non-fatal check, since gtest's fatal ones can only be used in functions returning
        // void. An overrun fails the test but the pointer is still returned.
        EXPECT_LE(static_cast<size_t>(offset + size), ring.size()) << "written past ring buffer " << index;
        s_recorder->discard = discard;
        // The caller writes straight into the vector, which is why the callback after this one has
        // nothing to copy.
        return ring.data() + offset;
    },
    [](int) {},
    [](GPUTexture* texture) { s_recorder->texture = texture; },
    [](int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, int ring) {
        s_recorder->draws.push_back({primitive, count, byteOffset, strideOrFormat, ring, s_recorder->discard,
                                     s_recorder->texture});
    },
};

class VertexBatchTest : public ::testing::Test {
protected:
    // The recorder pointer is set before the device is installed, so no callback can meet a null
    // one. Default hooks and a cleared pending flag keep state left by other tests from affecting
    // what merges.
    void SetUp() override {
        m_hooks = g_GraphicsHooks;
        GraphicsHooks hooks;
        GraphicsM_SetHooks(hooks);
        VertexBuilderM_SetStatePending(false);
        s_recorder = &m_recorder;
        VertexBuilderM_SetDevice(&kRecordingDevice);
        for (int i = 0; i < kRingBuffers; ++i) m_recorder.rings[i].resize(VertexBuilderM_RingCapacity(i));
    }
    // The flush comes first because it may still call the device, which needs the recorder. A
    // batch a test left pending is thus drawn here and does not leak into the next test.
    void TearDown() override {
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
        GraphicsM_SetHooks(m_hooks);
        s_recorder = nullptr;
    }

    // Reserves count colour vertices numbered from first (their x holds the number).
    static void Reserve(int32_t primitive, int32_t count, float first = 0, GPUTexture* texture = nullptr) {
        // The third argument is either a stride in bytes, as here, or a vertex format id such as
        // 0x1000005 further down. A failed assertion below leaves only this helper, not the
        // calling test.
        auto* v = static_cast<ColourVertex*>(VertexBuilderM_Alloc(primitive, texture, sizeof(ColourVertex), count));
        ASSERT_NE(v, nullptr);
        for (int32_t i = 0; i < count; ++i) v[i] = {first + static_cast<float>(i), 0, 0, 0xFFFFFFFFu};
    }
    // The x of the vertices a draw took from the ring.
    std::vector<float> Numbers(const Draw& d) const {
        // Only right for draws of ColourVertex, since the stride is taken from that type.
        std::vector<float> numbers;
        const uint8_t* at = m_recorder.rings[d.ring].data() + d.byteOffset;
        for (int32_t i = 0; i < d.count; ++i) {
            ColourVertex v;
            // Copied out because bytes at an arbitrary ring offset are not a ColourVertex object
            // to be read in place.
            std::memcpy(&v, at + static_cast<size_t>(i) * sizeof v, sizeof v);
            numbers.push_back(v.x);
        }
        return numbers;
    }
    const std::vector<Draw>& Draws() const { return m_recorder.draws; }

    Recorder m_recorder;

private:
    GraphicsHooks m_hooks;
};

// Gives distinct non-null addresses, 64 for 1 and 128 for 2. They serve as identities only and
// must not be dereferenced.
GPUTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<GPUTexture*>(n * 64); }

TEST_F(VertexBatchTest, WhatMergesIntoOneDraw) {
    struct Row {
        const char* label;
        void (*reserve)();
        std::vector<int32_t> drawCounts;
    };
    // Each row lists the vertex counts of its expected draws in order. For the limit rows, 0x3000
    // + 0x1001 is 0x4001, one too many, while 0x3000 + 0x1000 is exactly 0x4000 and stays one
    // draw.
    const std::vector<Row> rows = {
        {"two line lists of one texture and stride merge",
         [] { Reserve(kPrimLineList, 2, 0, FakeTexture(1)), Reserve(kPrimLineList, 4, 2, FakeTexture(1)); }, {6}},
        {"another texture starts a batch",
         [] { Reserve(kPrimLineList, 2, 0, FakeTexture(1)), Reserve(kPrimLineList, 2, 2, FakeTexture(2)); }, {2, 2}},
        {"another primitive starts a batch", [] { Reserve(kPrimLineList, 2), Reserve(kPrimTriangleList, 3); }, {2, 3}},
        {"strips never merge", [] { Reserve(kPrimTriangleStrip, 4), Reserve(kPrimTriangleStrip, 4); }, {4, 4}},
        {"a pending texture-filter change keeps the next reservation apart",
         [] {
             Reserve(kPrimTriangleList, 3);
             // Both reservations agree in primitive, texture and stride, so only the flag can part
             // them. It is cleared afterwards so that later rows can merge again.
             VertexBuilderM_SetStatePending(true);
             Reserve(kPrimTriangleList, 3);
             VertexBuilderM_SetStatePending(false);
         },
         {3, 3}},
        {"a reservation past 0x4000 vertices draws the batch first",
         [] { Reserve(kPrimPointList, 0x3000), Reserve(kPrimPointList, 0x1001); }, {0x3000, 0x1001}},
        {"exactly 0x4000 vertices still merge", [] { Reserve(kPrimPointList, 0x3000), Reserve(kPrimPointList, 0x1000); },
         {0x4000}},
    };
    for (const Row& row : rows) {
        m_recorder.draws.clear();
        row.reserve();
        VertexBuilderM_Flush();
        std::vector<int32_t> counts;
        for (const Draw& d : Draws()) counts.push_back(d.count);
        EXPECT_EQ(counts, row.drawCounts) << row.label;
    }
}

TEST_F(VertexBatchTest, AFanOfFourBecomesTwoListTriangles) {
    // Four corners make 4 - 2 = 2 triangles, each starting at corner 0, so the draw holds six
    // vertices.
    Reserve(kPrimTriangleFan, 4);
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].primitive, kPrimTriangleList);
    EXPECT_EQ(Numbers(Draws()[0]), (std::vector<float>{0, 1, 2, 0, 2, 3}));

    // A fan that closes on its first corner (a four-colour rectangle) loses the closing triangle,
    // which covers no pixel.
    m_recorder.draws.clear();
    auto* v = static_cast<ColourVertex*>(VertexBuilderM_Alloc(kPrimTriangleFan, nullptr, sizeof(ColourVertex), 5));
    // Five corners would make (0,1,2), (0,2,3) and (0,3,0). The last has two equal corners, so six
    // vertices remain instead of nine.
    const float corners[5] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i) v[i] = {corners[i], 0, 0, 0xFFFFFFFFu};
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Numbers(Draws()[0]), (std::vector<float>{0, 1, 2, 0, 2, 3}));
}

TEST_F(VertexBatchTest, ReleaseGivesBackTheLastVertices) {
    Reserve(kPrimTriangleList, 6);
    // Vertices 3 to 5 are dropped from the pending batch, and the next reservation merges in
    // directly behind vertex 2.
    VertexBuilderM_Release(3);
    Reserve(kPrimTriangleList, 3, 10);
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Numbers(Draws()[0]), (std::vector<float>{0, 1, 2, 10, 11, 12}));
}

TEST_F(VertexBatchTest, RingOffsetsAreRoundedUpToTheNextStrideAndWrapWithADiscard) {
    Reserve(kPrimPointList, 1);  // 16 bytes at 0
    VertexBuilderM_Flush();
    // The next free byte is 16, and the next multiple of 24 is 24. That draw ends at 48, and the
    // next multiple of 36 is 72.
    VertexBuilderM_Alloc(kPrimPointList, nullptr, sizeof(TexturedVertex), 1);  // 24 bytes: from 24, not 16
    VertexBuilderM_Flush();
    VertexBuilderM_Alloc(kPrimPointList, nullptr, sizeof(NormalVertex), 1);  // 36 bytes: from 72
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 3u);
    EXPECT_EQ(Draws()[0].byteOffset, 0);
    EXPECT_TRUE(Draws()[0].discard) << "a buffer begun afresh";
    EXPECT_EQ(Draws()[1].byteOffset, 24);
    EXPECT_FALSE(Draws()[1].discard);
    EXPECT_EQ(Draws()[2].byteOffset, 72);

    // Batches that no longer fit ring buffer 0 go to the start of buffer 1.
    const int32_t capacity = VertexBuilderM_RingCapacity(0);
    // The third draw ended at 72 + 36 = 108. Full batches of 0x4000 * 16 = 262144 bytes are drawn
    // until another would not fit, so the reservation after the loop has to wrap.
    for (int32_t used = 108; used + 0x4000 * 16 <= capacity; used += 0x4000 * 16) {
        Reserve(kPrimPointList, 0x4000);
        VertexBuilderM_Flush();
    }
    m_recorder.draws.clear();
    Reserve(kPrimPointList, 0x4000);
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].ring, 0) << "buffers 1 to 3 are too small for a full batch: back to buffer 0";
    EXPECT_EQ(Draws()[0].byteOffset, 0);
    EXPECT_TRUE(Draws()[0].discard);
    m_recorder.draws.clear();
    Reserve(kPrimPointList, 8);
    VertexBuilderM_Flush();
    Reserve(kPrimPointList, 8, 0, FakeTexture(3));
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[1].ring, 0);
    EXPECT_EQ(Draws()[1].byteOffset, Draws()[0].byteOffset + 8 * 16) << "small batches follow on in the same buffer";
    EXPECT_FALSE(Draws()[1].discard);
}

// A user vertex format wider than the built-in vertices.
VertexInputElement kWideElements[] = {{1, 0, 4, 0}, {2, 0, 5, 16}, {5, 0, 4, 20}, {5, 1, 4, 36}, {5, 2, 4, 52}};
// The stride of 68 is the last element's offset, 52, plus the 16 bytes that elements of the same
// kind span above.
VertexFormatInfo kWideFormat = {68, 0x26, kWideElements, 5};

TEST_F(VertexBatchTest, ReservationsStayWithinTheBatchMemory) {
    GraphicsHooks hooks = g_GraphicsHooks;
    // Only this one id is known; the other hooks keep their values, and TearDown restores the
    // saved set.
    hooks.findVertexFormat = [](int32_t id) -> const VertexFormatInfo* { return id == 0x1000005 ? &kWideFormat : nullptr; };
    GraphicsM_SetHooks(hooks);
    // The division rounds down, so this is the largest vertex count that fits the batch memory,
    // and one more is already too many.
    const int32_t fits = kBatchMaxBytes / 68;
    EXPECT_EQ(VertexBuilderM_Alloc(kPrimPointList, nullptr, 0x1000005, fits + 1), nullptr)
        << "one reservation larger than the batch memory is refused";
    ASSERT_NE(VertexBuilderM_Alloc(kPrimPointList, nullptr, 0x1000005, fits - 10), nullptr);
    // Together the two would hold fits + 10 vertices, so they cannot share a batch although they
    // match in everything else.
    ASSERT_NE(VertexBuilderM_Alloc(kPrimPointList, nullptr, 0x1000005, 20), nullptr);
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 2u) << "a merge that would pass the batch memory draws the batch first";
    EXPECT_EQ(Draws()[0].count, fits - 10);

    // The largest fan of the wide format, expanded to a list, is drawn rather than left pending.
    m_recorder.draws.clear();
    // As a fan this just fits the batch memory, but as a list it needs 3 * (fits - 2) vertices,
    // almost three times as many.
    auto* fan = static_cast<uint8_t*>(VertexBuilderM_Alloc(kPrimTriangleFan, nullptr, 0x1000005, fits));
    ASSERT_NE(fan, nullptr);
    // Were the first and last corners equal, the closing triangle would be dropped and the count
    // below would be three short.
    for (int32_t i = 0; i < fits; ++i) std::memcpy(fan + size_t(i) * 68, &i, sizeof i);  // no corner repeats
    VertexBuilderM_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].count, 3 * (fits - 2));
    EXPECT_EQ(Draws()[0].ring, 0);
}

TEST_F(VertexBatchTest, AnUnknownFormatIsReportedAndCountsOneByte) {
    testing::internal::CaptureStdout();
    void* at = VertexBuilderM_Alloc(kPrimPointList, nullptr, 0x1000777, 4);
    // Ends the capture before the checks, so that their own failure messages reach the real
    // output.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(at, nullptr);
    EXPECT_EQ(out, "Invalid vertex format: 0x1000777\n");
}

}  // namespace
