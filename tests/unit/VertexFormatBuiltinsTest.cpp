// The vertex_format_* built-ins: formats built element by element, their byte layout and input
// elements, and the reports of misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Families.h"

#include "Files/Graphics/VertexFormat.h"
#include "OpenGL/GraphicsHooks.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// The built-ins are called through the function table as the interpreter calls them.
class VertexFormatBuiltinsTest : public MiscBuiltinTest {
protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        InitVertexFormatFunctions();
        // Formats outlive a test, and the misuse test stops with one still being built, so
        // clearing on both sides keeps the tests independent of their order.
        VertexFormat_DeleteAll();
    }
    void TearDown() override {
        VertexFormat_DeleteAll();
        MiscBuiltinTest::TearDown();
    }
    // Builds a format from the named adds and returns its id.
    static int32_t Build(const std::vector<const char*>& adds) {
        Call("vertex_format_begin");
        // The order of the names is the order of the elements, and so decides their byte offsets.
        for (const char* add : adds) Call(add);
        return static_cast<int32_t>(Call("vertex_format_end").Real());
    }
};

TEST_F(VertexFormatBuiltinsTest, PositionColourAndTexcoordMakeTheTexturedLayout) {
    const int32_t first = Build({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    const int32_t second = Build({"vertex_format_add_colour", "vertex_format_add_color", "vertex_format_add_normal"});
    EXPECT_EQ(first & 0x1000000, 0x1000000);
    EXPECT_EQ(second, first + 1) << "ids count up";
    const CVertexFormat* format = VertexFormat_Find(first);
    ASSERT_NE(format, nullptr);
    // Two floats, a packed colour and two more floats: 8 + 4 + 8 = 20, which puts the elements at
    // 0, 8 and 12.
    EXPECT_EQ(format->byteSize, 20);
    // 22 is 2 + 4 + 16, one bit for each of the three usages.
    EXPECT_EQ(format->usageMask, 22u);
    std::vector<int32_t> offsets;
    for (const VertexElement& e : format->elements) offsets.push_back(e.offset);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 8, 12}));
    // The input elements are looked up apart from the format but by the same id, and must agree
    // with it on size and offsets.
    const VertexFormatInfo* info = VertexFormat_FindInfo(first);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->byteSize, 20);
    ASSERT_EQ(info->elementCount, 3);
    EXPECT_EQ(info->elements[2].usage, vertex_usage_texcoord);
    EXPECT_EQ(info->elements[2].offset, 12);

    const VertexFormatInfo* colours = VertexFormat_FindInfo(second);
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->elementCount, 3);
    // The semantic index counts within one usage: the two colours get 0 and 1, and the normal
    // starts again at 0.
    EXPECT_EQ(colours->elements[0].semanticIndex, 0);
    EXPECT_EQ(colours->elements[1].semanticIndex, 1) << "the second colour element";
    EXPECT_EQ(colours->elements[2].semanticIndex, 0);
    EXPECT_STREQ(VertexFormat_UsageName(colours->elements[1].usage), "COLOR");

    Call("vertex_format_delete", {OwnedValue(double(first))});
    EXPECT_EQ(VertexFormat_Find(first), nullptr);
}

TEST_F(VertexFormatBuiltinsTest, MisuseIsReportedAndChangesNothing) {
    ScriptErrorCatcher errors;
    struct Row {
        const char* label;
        void (*act)();
        const char* report;
    };
    // A report names one fixed spelling whichever alias was called: add_color reports as
    // add_colour, and add_texcoord as add_textcoord.
    const std::vector<Row> rows = {
        {"end without begin", [] { Call("vertex_format_end"); },
         "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"a named add without begin", [] { Call("vertex_format_add_color"); },
         "vertex_format_add_colour(): haven't started a new format."},
        {"a texcoord add without begin", [] { Call("vertex_format_add_texcoord"); },
         "vertex_format_add_textcoord(): haven't started a new format."},
        {"a custom add without begin", [] { Call("vertex_format_add_custom", {OwnedValue(1.0), OwnedValue(1.0)}); },
         "vertex_format_add_custom(): haven't started a new format."},
        {"begin with arguments", [] { Call("vertex_format_begin", {OwnedValue(1.0)}); },
         "vertex_format_begin(): Illegal argument count"},
    };
    for (const Row& row : rows) {
        // Only must see this row's report alone, so whatever the previous row left is dropped
        // first.
        ScriptErrorCatcher::Clear();
        row.act();
        EXPECT_EQ(ScriptErrorCatcher::Only(), row.report) << row.label;
    }
    // A begin that is refused for its arguments must not open a format either, or the valid begin
    // that follows would fail.
    EXPECT_EQ(VertexFormat_Building(), nullptr) << "nothing was begun";

    Call("vertex_format_begin");
    ScriptErrorCatcher::Clear();
    // The refused begin returns -1 and leaves the open format in place; the custom adds below go
    // into it.
    EXPECT_EQ(Call("vertex_format_begin").Real(), -1);
    EXPECT_EQ(ScriptErrorCatcher::Only(), "vertex_format_begin(): Can't start a new format, still creating another one.");
    // Types run from 1 to 6 and usages from 1 to 14. Each pair puts one argument just outside its
    // range and keeps the other valid, so the report shows which check fired.
    const std::vector<std::pair<std::vector<double>, const char*>> custom = {
        {{0, 1}, "vertex_format_add_custom(): illegal types"},
        {{7, 1}, "vertex_format_add_custom(): illegal types"},
        {{1, 0}, "vertex_format_add_custom(): illegal usage"},
        {{1, 15}, "vertex_format_add_custom(): illegal usage"},
    };
    for (const auto& [args, report] : custom) {
        ScriptErrorCatcher::Clear();
        Call("vertex_format_add_custom", {OwnedValue(args[0]), OwnedValue(args[1])});
        EXPECT_EQ(ScriptErrorCatcher::Only(), report) << args[0] << ", " << args[1];
    }
    // The refused adds must leave no element behind, since the count up to 32 below starts from
    // here.
    EXPECT_TRUE(VertexFormat_Building()->elements.empty());
    // The highest type and usage allowed, and the first of the format's 32 elements.
    Call("vertex_format_add_custom", {OwnedValue(6.0), OwnedValue(14.0)});
    EXPECT_EQ(VertexFormat_Building()->byteSize, 4);

    // A format holds 32 elements; named adds past them report, custom adds add nothing.
    ScriptErrorCatcher::Clear();
    // Starts at 1 because the custom element is already there: 31 normals bring the format to 32.
    for (int i = 1; i < 32; ++i) Call("vertex_format_add_normal");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    Call("vertex_format_add_position_3d");
    EXPECT_EQ(ScriptErrorCatcher::Only(), "vertex_format_add_position_3d(): Too many elements");
    Call("vertex_format_add_custom", {OwnedValue(1.0), OwnedValue(1.0)});
    EXPECT_EQ(VertexFormat_Building()->elements.size(), 32u);
    Call("vertex_format_end");
    // The first format mixed in a custom element; this one is filled by named adds alone, which is
    // what brings the element bit to 0.
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_position");
    EXPECT_EQ(VertexFormat_ElementBit(), 0u) << "32 named adds use up the element bit";
    ScriptErrorCatcher::Clear();
    Call("vertex_format_add_colour");
    EXPECT_EQ(ScriptErrorCatcher::Only(), "vertex_format_add_colour(): Too many elements");
}

}  // namespace
