// The vertex_* built-ins on user vertex buffers: both writer sets, the builder's state and its
// reports, growth, creation from binary buffers, freezing and submitting's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Calls the vertex_* built-ins by name, then reads the CVertexBuffer behind the returned index, so
// that both the script's results and the stored bytes are checked. SetUp leaves one small format,
// Begin opens a buffer that builds in it, and Vertex appends whole vertices. Reports collect in
// m_errors, which tests clear between steps so that ReportedOnce speaks for the latest step. The
// choice of writer set is shared by the tests, so one that selects the release writers relies on
// TearDown to put the validating ones back.
class VertexBufferBuiltinsTest : public MiscBuiltinTest {
protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        InitVertexFormatFunctions();
        InitBufferFunctions();
        InitVertexBufferFunctions();
        // Formats and buffers outlive a test. Tests below expect the first buffer to take slot 0,
        // so the tables are emptied before anything is created.
        VertexFormat_DeleteAll();
        VertexBuffer_FreeAll();
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        Call("vertex_format_add_colour");
        // The id stays a double, as a script would hold it; tests cast it to int32_t to compare it
        // with a buffer's fields.
        m_format = Call("vertex_format_end").Real();  // 12 bytes: x, y, colour
    }
    void TearDown() override {
        // Runs even when a test stopped at a failed ASSERT, so release mode cannot leak into the
        // next test.
        VertexBuffer_SelectWriters(true);
        VertexBuffer_FreeAll();
        VertexFormat_DeleteAll();
        MiscBuiltinTest::TearDown();
    }
    // The buffer comes back still building: a test that needs a finished one must call vertex_end
    // itself.
    double Begin(double size = 256) {
        const double vb = Number("vertex_create_buffer_ext", {size});
        Number("vertex_begin", {vb, m_format});
        return vb;
    }
    // The colour has alpha in its top byte, and vertex_colour wants it apart as a number from 0 to
    // 1: 0xFF000002 is passed as colour 2 and alpha 255 / 255.0 = 1. Position goes before colour,
    // the format's own order, which the release writers depend on.
    static void Vertex(double vb, float x, float y, uint32_t colour) {
        Number("vertex_position", {vb, x, y});
        Number("vertex_colour", {vb, double(colour & 0xFFFFFF), double(colour >> 24) / 255.0});
    }
    double m_format = 0;
    ScriptErrorCatcher m_errors;
};

TEST_F(VertexBufferBuiltinsTest, TheValidatingWritersFillEachElementOnceInAnyOrder) {
    const double vb = Begin();
    Number("vertex_colour", {vb, 0x0000FF, 1});
    // The colour of this vertex is already filled, so the second call is reported and its value
    // dropped; the vertex still lacks a position and does not count yet.
    Number("vertex_colour", {vb, 0x00FF00, 1});
    EXPECT_TRUE(m_errors.ReportedOnce("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"))
        << m_errors.Only();
    EXPECT_EQ(Number("vertex_get_number", {vb}), 0);
    m_errors.Clear();
    Number("vertex_position", {vb, 3, 4});
    EXPECT_EQ(Number("vertex_get_number", {vb}), 1) << "colour then position completes the vertex";
    Number("vertex_texcoord", {vb, 0, 0});
    EXPECT_TRUE(m_errors.ReportedOnce("VERTEX BUILDER: Vertex format does not contain selected type.\n\n"));
    const CVertexBuffer* buffer = VertexBuffer_Get(int32_t(vb));
    float xy[2];
    uint32_t colour;
    // Position lies at bytes 0 to 7 and colour at 8 to 11, although colour was written first: the
    // validating writers place an element by the format, not by call order.
    std::memcpy(xy, buffer->bytes, 8);
    std::memcpy(&colour, buffer->bytes + 8, 4);
    EXPECT_EQ(xy[0], 3);
    EXPECT_EQ(xy[1], 4);
    EXPECT_EQ(colour, 0xFF0000FFu) << "the first colour, alpha 1";

    Number("vertex_colour", {vb, 0x00FF00, std::nan("")});
    Number("vertex_position", {vb, 5, 6});
    // The second vertex starts at byte 12, so its colour is at 12 + 8 = 20. The buffer is looked
    // up again rather than read through the earlier pointer.
    std::memcpy(&colour, VertexBuffer_Get(int32_t(vb))->bytes + 12 + 8, 4);
    EXPECT_EQ(colour, 0x0000FF00u) << "an alpha that is no number counts as 0";
}

TEST_F(VertexBufferBuiltinsTest, ABufferStartsAt256BytesAndGrowsByHalfPlusAVertex) {
    const double vb = Begin(10);
    EXPECT_EQ(Number("vertex_get_buffer_size", {vb}), 256);
    // 21 vertices take 252 of the 256 bytes. The 4 left cannot hold another 12, so the 22nd vertex
    // forces growth to 256 + 128 + 12 = 396.
    for (int i = 0; i < 21; ++i) Vertex(vb, float(i), 0, 0xFFFFFFFF);
    EXPECT_EQ(Number("vertex_get_buffer_size", {vb}), 256) << "21 vertices of 12 bytes fit";
    Vertex(vb, 21, 0, 0xFFFFFFFF);
    EXPECT_EQ(Number("vertex_get_buffer_size", {vb}), 256 + 128 + 12);
    EXPECT_EQ(Number("vertex_get_number", {vb}), 22);
    // Begin took slot 0, so this one is 1; with no size given it gets 32768 bytes.
    EXPECT_EQ(Number("vertex_create_buffer"), 1);
    EXPECT_EQ(Number("vertex_get_buffer_size", {1}), 32768);
    EXPECT_EQ(Number("vertex_get_buffer_size", {7}), -1);
    EXPECT_TRUE(m_errors.ReportedOnce("Vertex Buffer index is out of range"));
}

TEST_F(VertexBufferBuiltinsTest, EndingInsideAVertexFailsAndKeepsTheBuildingState) {
    const double vb = Begin();
    Number("vertex_position", {vb, 1, 2});
    // The colour is still owed, so the end is refused. The half-written vertex survives, and the
    // colour written below completes it.
    Number("vertex_end", {vb});
    EXPECT_TRUE(m_errors.ReportedOnce("vertex_end: Must finish writing vertex before end."));
    const CVertexBuffer* buffer = VertexBuffer_Get(int32_t(vb));
    EXPECT_EQ(buffer->buildingFormat, int32_t(m_format));
    // submitFormat stays -1 until an end succeeds, and only then takes the format's id.
    EXPECT_EQ(buffer->submitFormat, -1);
    m_errors.Clear();
    Number("vertex_colour", {vb, 0, 1});
    Number("vertex_end", {vb});
    EXPECT_TRUE(m_errors.Reports().empty()) << m_errors.Only();
    EXPECT_EQ(buffer->submitFormat, int32_t(m_format));
    EXPECT_EQ(buffer->vertexCount, 1);
}

TEST_F(VertexBufferBuiltinsTest, ADeletedSlotIsTakenAgainFirst) {
    EXPECT_EQ(Number("vertex_create_buffer"), 0);
    EXPECT_EQ(Number("vertex_create_buffer"), 1);
    // Slot 1 is still in use, so this leaves a hole at 0, which the next create fills instead of
    // taking slot 2.
    EXPECT_EQ(Number("vertex_delete_buffer", {0}), -1);
    EXPECT_EQ(Number("vertex_create_buffer"), 0);
    Number("vertex_delete_buffer", {5});
    EXPECT_TRUE(m_errors.ReportedOnce("vertex_delete_buffer: Invalid vertex buffer specified"));
}

TEST_F(VertexBufferBuiltinsTest, ReleaseWritersStoreInCallOrderAndIgnoreMissingBuffers) {
    VertexBuffer_SelectWriters(false);
    const double vb = Begin();
    // The format's order is position, colour; release mode stores what it is given where it is.
    Number("vertex_colour", {vb, 0x0000FF, 1});
    Number("vertex_position", {vb, 5, 6});
    EXPECT_EQ(Number("vertex_get_number", {vb}), 1);
    const CVertexBuffer* buffer = VertexBuffer_Get(int32_t(vb));
    uint32_t colour;
    float xy[2];
    // The colour came first and so sits at byte 0, with the position at 4, the reverse of the
    // format's layout. In release mode the caller must write in the format's order for the vertex
    // to be read correctly.
    std::memcpy(&colour, buffer->bytes, 4);
    std::memcpy(xy, buffer->bytes + 4, 8);
    EXPECT_EQ(colour, 0xFF0000FFu);
    EXPECT_EQ(xy[0], 5);
    EXPECT_EQ(xy[1], 6);
    // No buffer, a frozen one, a call short of arguments: nothing happens and nothing is reported.
    Number("vertex_position", {42, 1, 1});
    Number("vertex_submit", {42, 4, -1});
    Number("vertex_freeze", {42});
    Number("vertex_position", {vb});
    Number("vertex_end", {vb});
    Number("vertex_freeze", {vb});
    Number("vertex_position", {vb, 1, 1});
    // Still the 12 bytes of the one vertex: neither the call without coordinates nor the write
    // after freezing moved the offset.
    EXPECT_EQ(buffer->writeOffset, 12);
    EXPECT_TRUE(m_errors.Reports().empty()) << m_errors.Only();
    VertexBuffer_SelectWriters(true);
    Number("vertex_position", {42, 1, 1});
    EXPECT_TRUE(m_errors.ReportedOnce("VERTEX BUILDER: Illegal vertex buffer specified.")) << "validating again";
}

TEST_F(VertexBufferBuiltinsTest, SubmittingChecksThePrimitiveByFrozenState) {
    const double vb = Begin();
    for (int i = 0; i < 3; ++i) Vertex(vb, float(i), 0, 0xFFFFFFFF);
    Number("vertex_submit", {vb, 4, -1});
    EXPECT_TRUE(m_errors.ReportedOnce("vertex_submit: Must finish with vertex_end() before submitting."));
    Number("vertex_end", {vb});
    m_errors.Clear();
    // The same call is made before and after freezing: primitive 6 is accepted while the buffer is
    // drawn from its bytes and is a type error once it is frozen.
    Number("vertex_submit", {vb, 6, -1});
    EXPECT_TRUE(m_errors.Reports().empty()) << "a fan from bytes: " << m_errors.Only();
    Number("vertex_freeze", {vb});
    ASSERT_TRUE(VertexBuffer_Get(int32_t(vb))->frozen);
    EXPECT_NE(VertexBuffer_Get(int32_t(vb))->bytes, nullptr) << "the bytes stay for a device reset";
    Number("vertex_submit", {vb, 6, -1});
    EXPECT_TRUE(m_errors.ReportedOnce("vertex_submit: Primitive type error."));
    m_errors.Clear();
    // The validating writers give a frozen buffer the same report as a missing one, where the
    // release writers stay silent.
    Number("vertex_position", {vb, 1, 1});
    EXPECT_TRUE(m_errors.ReportedOnce("VERTEX BUILDER: Illegal vertex buffer specified.")) << "frozen";
}

TEST_F(VertexBufferBuiltinsTest, BinaryBuffersRoundTripAndARangeReadsByTheRangeCopyRule) {
    const double vb = Begin();
    // Vertex i holds x = i, y = 2i and i in the colour's low byte, so the four differ and a copy
    // taken from the wrong vertex fails the comparison.
    for (int i = 0; i < 4; ++i) Vertex(vb, float(i), float(2 * i), 0xFF000000u | uint32_t(i));
    Number("vertex_end", {vb});
    const double binary = Number("buffer_create_from_vertex_buffer", {vb, 1, 1});
    const double copy = Number("vertex_create_buffer_from_buffer", {binary, m_format});
    ASSERT_GE(copy, 0) << m_errors.Only();
    const CVertexBuffer* a = VertexBuffer_Get(int32_t(vb));
    const CVertexBuffer* b = VertexBuffer_Get(int32_t(copy));
    EXPECT_EQ(b->vertexCount, 4);
    EXPECT_EQ(b->submitFormat, int32_t(m_format));
    EXPECT_EQ(b->capacity, 256) << "at least 256 bytes";
    EXPECT_EQ(std::memcmp(a->bytes, b->bytes, 48), 0);
    // The offset is in bytes but the count is in vertices: 12 and 2 take bytes 12 to 35, the
    // second and third vertices.
    const double part = Number("vertex_create_buffer_from_buffer_ext", {binary, m_format, 12, 2});
    ASSERT_GE(part, 0);
    EXPECT_EQ(std::memcmp(VertexBuffer_Get(int32_t(part))->bytes, a->bytes + 12, 24), 0);
    EXPECT_TRUE(m_errors.Reports().empty()) << m_errors.Only();

    // The range copy of binary buffers: the offset is held inside the buffer and what lies past its
    // end is not read; the vertex buffer still holds count vertices, the rest of them zero.
    struct RangeCase {
        double offset, count;
        int32_t from, copied;  // bytes of the 48 taken, and how many
    };
    // With 24 and 3, 36 bytes are wanted but only 24 remain, so 12 zeros follow. With 100 the
    // offset is held at 47, the last of the 48 bytes, so 1 byte is copied and 11 are zero.
    const RangeCase ranges[] = {
        {24, 3, 24, 24},   // runs 12 bytes past the end
        {-12, 1, 0, 12},   // before the start: from the start
        {100, 1, 47, 1},   // beyond the end: the last byte only
    };
    // 36 bytes is the largest vertex buffer made below, 3 vertices of 12, so the zeros cover every
    // tail compared.
    const std::vector<uint8_t> zeros(36, 0);
    for (const RangeCase& c : ranges) {
        const double made = Number("vertex_create_buffer_from_buffer_ext", {binary, m_format, c.offset, c.count});
        ASSERT_GE(made, 0) << c.offset << " " << m_errors.Only();
        const CVertexBuffer* v = VertexBuffer_Get(int32_t(made));
        EXPECT_EQ(v->vertexCount, int32_t(c.count)) << c.offset;
        EXPECT_EQ(v->writeOffset, int32_t(c.count) * 12) << c.offset;
        EXPECT_EQ(std::memcmp(v->bytes, a->bytes + c.from, size_t(c.copied)), 0) << c.offset;
        EXPECT_EQ(std::memcmp(v->bytes + c.copied, zeros.data(), size_t(v->writeOffset - c.copied)), 0) << c.offset;
    }
    EXPECT_TRUE(m_errors.Reports().empty()) << m_errors.Only();
}

TEST_F(VertexBufferBuiltinsTest, TheNamesRegisterInOrderAndReadNoArgumentNotGiven) {
    const char* const names[] = {
        "vertex_create_buffer", "vertex_create_buffer_ext", "vertex_create_buffer_from_buffer",
        "vertex_create_buffer_from_buffer_ext", "vertex_delete_buffer", "vertex_begin", "vertex_end",
        "vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color", "vertex_argb", "vertex_texcoord",
        "vertex_normal", "vertex_float1", "vertex_float2", "vertex_float3", "vertex_float4", "vertex_ubyte4",
        "vertex_submit", "vertex_freeze", "vertex_get_number", "vertex_get_buffer_size"};
    int32_t previous = -1;
    for (const char* name : names) {
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(name, index)) << name;
        // An index one above the last means that inserting, dropping or moving a registration
        // fails here. The first name only sets the start, so functions registered earlier do not
        // matter.
        if (previous >= 0) EXPECT_EQ(index, previous + 1) << name;
        previous = index;
    }
    // Both writer sets with no arguments at all (the sanitizers see any read past them).
    for (const bool validate : {true, false}) {
        VertexBuffer_SelectWriters(validate);
        for (const char* name : names) {
            std::vector<RValue> none;
            OwnedValue result(0.0);
            // No result is checked; returning without a bad read is the test. Buffers created on
            // the way are freed in TearDown.
            Builtin_CallByName(name, result.get(), none);
        }
    }
}

}  // namespace
