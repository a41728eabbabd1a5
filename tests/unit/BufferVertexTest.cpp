/*
 * Checks the three script builtins that copy vertex bytes into buffers, called by name with plain
 * numbers as a script would, and the table of vertex formats they depend on. The fixture prepares
 * four vertex buffers: one usable, one frozen, one without vertices and one whose format has been
 * deleted. Because each source byte equals its offset, Run(first, count) states the expected
 * content of a range, and Bytes reads the real content back. Script errors are gathered by the
 * catcher and compared as texts, in the order they were raised.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

constexpr int32_t kVertexBytes = 8;  // one float2 position
constexpr int32_t kVertices = 4;
constexpr double kMissing = 99;

// Four vertices whose bytes are 0, 1, 2 .. 31, so a byte's value is its offset in the source.
class BufferVertex : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the tables first, so that entries from tests run earlier in the process cannot
        // shift the indices.
        Reset();
        InitBufferFunctions();
        auto* format = new CVertexFormat();
        format->AddElement(vertex_type_float2, vertex_usage_position);
        // From here the format table holds the object, and VertexFormat_Delete or
        // VertexFormat_DeleteAll disposes of it.
        const int32_t formatId = VertexFormat_File(format);
        std::array<uint8_t, kVertexBytes * kVertices> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);

        full = Filled(formatId, bytes.data());
        frozen = Filled(formatId, bytes.data());
        // Set after filling, so that the frozen flag is the one thing that differs from full.
        VertexBuffer_Get(frozen)->frozen = true;
        // Exists but gets no vertices, which tells the check for an empty buffer from the one for
        // a missing buffer.
        empty = VertexBuffer_Create(256);

        // A separate format, used for filling and then deleted: the vertex buffer keeps its bytes,
        // but the id it names no longer resolves. Sharing the first format would break full and
        // frozen as well.
        auto* doomed = new CVertexFormat();
        doomed->AddElement(vertex_type_float2, vertex_usage_position);
        const int32_t doomedId = VertexFormat_File(doomed);
        orphan = Filled(doomedId, bytes.data());
        VertexFormat_Delete(doomedId);
    }
    void TearDown() override { Reset(); }

    static void Reset() {
        Code_Function_Free();
        Buffer_FreeTable();
        VertexBuffer_FreeAll();
        VertexFormat_DeleteAll();
    }
    static double Filled(int32_t formatId, const uint8_t* bytes) {
        const int32_t index = VertexBuffer_Create(256);
        EXPECT_TRUE(VertexBuffer_SetVertices(index, formatId, bytes, kVertices));
        return index;
    }
    static double Call(const char* name, std::vector<double> numbers) {
        return Builtin_Number(name, numbers);
    }
    static std::vector<uint8_t> Bytes(double index) {
        // An index without a buffer gives an empty vector, so a failed creation shows up as a
        // mismatch instead of a null access.
        const IBuffer* buffer = Buffer_Get(static_cast<int32_t>(index));
        if (buffer == nullptr) return {};
        return std::vector<uint8_t>(buffer->data, buffer->data + buffer->size);
    }
    // The source bytes first .. first + count - 1.
    static std::vector<uint8_t> Run(int first, int count) {
        std::vector<uint8_t> run;
        for (int i = 0; i < count; ++i) run.push_back(static_cast<uint8_t>(first + i));
        return run;
    }

    double full = -1, frozen = -1, empty = -1, orphan = -1;
    ScriptErrorCatcher errors;
};

// Each case fails the check it names and, where possible, later ones too, so the single report
// proves the order: existence, frozen, empty, alignment, vertex count, start vertex, format,
// destination. With {orphan, 1, 0} both the alignment and the format are bad, and the alignment is
// reported; with {orphan, 1, 1} the format is next in line.
TEST_F(BufferVertex, RefusalsReportTheFirstFailedCheck) {
    // Takes an index of its own, so that the slot after it is where a wrongly made buffer would
    // turn up.
    const double destination = Call("buffer_create", {16, buffer_grow, 1});
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* report;
    } cases[] = {
        {"buffer_create_from_vertex_buffer", {kMissing, 1, 0},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {frozen, 1, 0},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer", {empty, 1, 0},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {full, 1, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer", {full, 1, 1025},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer", {orphan, 1, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer", {orphan, 1, 1},
         "buffer_create_from_vertex_buffer: vertex format is invalid."},

        {"buffer_create_from_vertex_buffer_ext", {kMissing, 1, 0, 9, 0},
         "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext", {frozen, 1, 0, 9, 0},
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext", {empty, 1, 0, 9, 0},
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext", {full, 1, 0, 9, 0},
         "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {full, 1, 1, 9, 0},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {full, 1, 1, 0, -1},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {full, 1, 1, -1, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {full, 1, 1, kVertices, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {orphan, 1, 1, 9, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {orphan, 1, 1, 0, 1},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},

        {"buffer_copy_from_vertex_buffer", {kMissing, 9, 0, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {frozen, 9, 0, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {empty, 9, 0, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {full, 9, 0, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer", {full, kVertices, 1, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {orphan, 0, 1, kMissing, 0},
         "buffer_copy_from_vertex_buffer: vertex format is invalid."},
        {"buffer_copy_from_vertex_buffer", {full, 0, 1, kMissing, 0},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const auto& c : cases) {
        // Without this the reports of earlier cases would pile up and the comparison with a single
        // text would fail.
        ScriptErrorCatcher::Clear();
        const bool creates = std::strcmp(c.builtin, "buffer_copy_from_vertex_buffer") != 0;
        EXPECT_EQ(Call(c.builtin, c.args), creates ? -1.0 : 0.0) << c.report;
        EXPECT_EQ(ScriptErrorCatcher::Reports(), std::vector<std::string>{c.report});
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(destination) + 1), nullptr) << c.report << ": no buffer is made";
    }
    EXPECT_EQ(Bytes(destination), std::vector<uint8_t>(16, 0)) << "a refused copy writes nothing";
}

TEST_F(BufferVertex, UnknownKindGivesNoBuffer) {
    // Kind 7 passes the builtin's own checks and fails while the buffer is being made, hence two
    // reports: first the general one, then the builtin's.
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {full, 7, 1}), -1.0);
    ASSERT_EQ(ScriptErrorCatcher::Reports().size(), 2u);
    EXPECT_NE(ScriptErrorCatcher::Reports()[0].find("Unknown buffer type"), std::string::npos);
    EXPECT_EQ(ScriptErrorCatcher::Reports()[1], "buffer_create_from_vertex_buffer: Error occurred created buffer");
}

// Start and count are in vertices of 8 bytes. {full, buffer_wrap, 4, 1, 10} asks for ten from
// vertex 1, but three are left, so bytes 8 to 31 arrive, 24 in all.
TEST_F(BufferVertex, CreateTakesTheVerticesFromStartClippedToTheEnd) {
    const struct {
        const char* builtin;
        std::vector<double> args;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"buffer_create_from_vertex_buffer", {full, buffer_wrap, 4}, Run(0, 32)},
        {"buffer_create_from_vertex_buffer_ext", {full, buffer_wrap, 4, 0, kVertices}, Run(0, 32)},
        {"buffer_create_from_vertex_buffer_ext", {full, buffer_wrap, 4, 1, 10}, Run(8, 24)},
        {"buffer_create_from_vertex_buffer_ext", {full, buffer_wrap, 4, 2, 1}, Run(16, 8)},
        {"buffer_create_from_vertex_buffer_ext", {full, buffer_wrap, 4, 3, 1}, Run(24, 8)},
    };
    for (const auto& c : cases) {
        const double index = Call(c.builtin, c.args);
        EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
        ASSERT_NE(Buffer_Get(static_cast<int32_t>(index)), nullptr);
        EXPECT_EQ(Bytes(index), c.bytes);
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(index))->kind, buffer_wrap);
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(index))->alignment, 4);
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(index))->position, 0);
        Buffer_Delete(static_cast<int32_t>(index));
    }
}

TEST_F(BufferVertex, CopyLandsAtTheOffsetByTheDestinationsKind) {
    // Builds the expected content: base is a copy, and the modulo carries a run past the end back
    // to index 0. Of the cases below, just the wrap one reaches it: 12 + 8 = 20 puts the last four
    // bytes at 0 to 3.
    auto with = [](std::vector<uint8_t> base, size_t at, const std::vector<uint8_t>& run) {
        for (size_t i = 0; i < run.size(); ++i) base[(at + i) % base.size()] = run[i];
        return base;
    };
    // Offsets are in bytes, start and count in vertices. A grow buffer ends at 10 + 2 * 8 = 26; a
    // fixed one of 20 bytes takes 12 of the 32 bytes offered from offset 8 on; -5 counts as 0;
    // offset 20 of 20 leaves no room and nothing is copied.
    const struct {
        const char* what;
        int32_t kind, size;
        double start, count, offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"grow resizes to offset + bytes", buffer_grow, 4, 1, 2, 10, with(std::vector<uint8_t>(26, 0), 10, Run(8, 16))},
        {"grow clips the count", buffer_grow, 4, 3, 9, 0, Run(24, 8)},
        {"fixed clips to the room left", buffer_fixed, 20, 0, 4, 8, with(std::vector<uint8_t>(20, 0), 8, Run(0, 12))},
        {"fixed clamps a negative offset", buffer_fixed, 8, 3, 9, -5, Run(24, 8)},
        {"fixed refuses an offset at its end", buffer_fixed, 20, 0, 4, 20, std::vector<uint8_t>(20, 0)},
        {"wrap continues at 0", buffer_wrap, 16, 0, 1, 12, with(std::vector<uint8_t>(16, 0), 12, Run(0, 8))},
    };
    for (const auto& c : cases) {
        const int32_t destination = Buffer_Create(c.size, c.kind, 1);
        Call("buffer_copy_from_vertex_buffer", {full, c.start, c.count, static_cast<double>(destination), c.offset});
        // Clipping, or copying nothing for lack of room, is no script error.
        EXPECT_TRUE(ScriptErrorCatcher::Reports().empty()) << c.what;
        EXPECT_EQ(Bytes(destination), c.bytes) << c.what;
        EXPECT_EQ(Buffer_Get(destination)->position, 0) << c.what;
        Buffer_Delete(destination);
    }
}

// Runs without the fixture, so it has to empty the format table itself at the end.
TEST(VertexFormat, ElementsFollowEachOtherAndDeletedFormatsAreGone) {
    auto* format = new CVertexFormat();
    ASSERT_TRUE(format->AddElement(vertex_type_float2, vertex_usage_position));
    ASSERT_TRUE(format->AddElement(vertex_type_colour, vertex_usage_colour));
    ASSERT_TRUE(format->AddElement(vertex_type_float2, vertex_usage_texcoord));
    // Neither type 7 nor a usage of 15 is accepted, and a refused element adds nothing to the byte
    // size.
    EXPECT_FALSE(format->AddElement(7, vertex_usage_position));
    EXPECT_FALSE(format->AddElement(vertex_type_float1, 15));
    // The sum is 8 + 4 + 8: two floats, one packed colour, two floats, with no gaps between them.
    EXPECT_EQ(format->byteSize, 20);
    EXPECT_EQ(format->elements[1].offset, 8);
    EXPECT_EQ(format->elements[2].offset, 12);
    // The mask 22 is 2 + 4 + 16, one bit for each of the three usages added.
    EXPECT_EQ(format->usageMask, 22u);

    const int32_t id = VertexFormat_File(format);
    auto* second = new CVertexFormat();
    EXPECT_EQ(VertexFormat_File(second), id + 1);
    EXPECT_EQ(id & 0x1000000, 0x1000000);
    // This lookup also makes the format the remembered one, which the deletion then has to forget;
    // otherwise the next search would return a deleted object.
    EXPECT_EQ(VertexFormat_Find(id), format);
    VertexFormat_Delete(id);
    EXPECT_EQ(VertexFormat_Find(id), nullptr) << "the remembered lookup goes with the format";
    EXPECT_EQ(VertexFormat_Find(id + 1), second);
    VertexFormat_DeleteAll();
    EXPECT_EQ(VertexFormat_Find(id + 1), nullptr);
}

}  // namespace
