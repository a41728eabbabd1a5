// Source lines from line tables, and the script call stack as debug_get_callstack returns it.
#include <gtest/gtest.h>

#include <string>

#include "FakeCallStack.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Variable/RValueString.h"

namespace {

// Builds an entry marked as found, so the line tests can choose a source position directly without
// a line table.
VMLineEntry At(int32_t position) { return {true, 0, position}; }

TEST(VMDebug, FindLineEntryTakesTheLastEntryAtOrBeforeTheOffset) {
    // The pairs are code offset and source position, in rising order of offset. Offset 19 still
    // belongs to the entry at 8, giving position 5, and 400 falls to the last entry because
    // nothing ends its range.
    FakeCode code("f", "", {{0, 0}, {8, 5}, {20, 9}});
    struct Case {
        int32_t offset;
        bool found;
        int32_t position;
    };
    const Case cases[] = {{0, true, 0}, {4, true, 0}, {8, true, 5}, {19, true, 5}, {20, true, 9}, {400, true, 9}};
    for (const Case& c : cases) {
        const VMLineEntry e = VM_FindLineEntry(code.Table(), c.offset);
        EXPECT_EQ(e.found, c.found) << c.offset;
        EXPECT_EQ(e.sourcePosition, c.position) << c.offset;
    }
    FakeCode late("g", "", {{12, 3}});
    EXPECT_FALSE(VM_FindLineEntry(late.Table(), 4)) << "the first entry already lies beyond";
    EXPECT_FALSE(VM_FindLineEntry(nullptr, 4));
}

TEST(VMDebug, LineNumbersCountLineFeedsBackToTheStartOrAMarker) {
    const std::string plain = "a = 1;\nb = 2;\nc = 3;";
    struct Case {
        const char* what;
        std::string source;
        int32_t position;
        int32_t line;
        std::string name;
    };
    const std::string marked = "x;\n#line Other.zv 10\nfirst;\nsecond;";
    const Case cases[] = {
        {"start of the text", plain, 0, 1, ""},
        {"inside the first line", plain, 3, 1, ""},
        {"on the first line feed", plain, 6, 2, ""},
        {"just after the second line feed", plain, 14, 3, ""},
        {"beyond the end: the last character", plain, 500, 3, ""},
        {"the line right after a marker", marked, static_cast<int32_t>(marked.find("first")), 10, "Other.zv"},
        {"two lines after a marker", marked, static_cast<int32_t>(marked.find("second")), 11, "Other.zv"},
        {"before the marker", marked, 1, 1, ""},
        {"multi-byte characters count as one step back", "\xc3\xa9\xc3\xa9\n\xe2\x82\xac;", 6, 2, ""},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so an empty result shows that no marker was met on the way
        // back.
        std::string name;
        EXPECT_EQ(VM_GetLineNumber(At(c.position), c.source.c_str(), &name), c.line) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
    EXPECT_EQ(VM_GetLineNumber(VMLineEntry{}, plain.c_str()), -1) << "no entry";
    EXPECT_EQ(VM_GetLineNumber(At(-3), plain.c_str()), -1) << "negative position";
    EXPECT_EQ(VM_GetLineNumber(At(4), ""), -1) << "empty source";
    EXPECT_EQ(VM_GetLineNumber(At(4), nullptr), -1) << "no source";
}

TEST(VMDebug, SourceLineTextIsTheWholeLineCutAt255Bytes) {
    const std::string source = "first();\nsecond(1, 2);\nthird();";
    EXPECT_STREQ(VM_GetSourceLineText(At(0), source.c_str()), "first();");
    EXPECT_STREQ(VM_GetSourceLineText(At(12), source.c_str()), "second(1, 2);");
    EXPECT_STREQ(VM_GetSourceLineText(At(9000), source.c_str()), "third();") << "clamped to the last character";
    EXPECT_STREQ(VM_GetSourceLineText(VMLineEntry{}, source.c_str()), "<unknown source line>");
    // Positions count bytes, as the line number does: a count of characters would pass the line
    // feed after "ab" and show the line after it.
    const std::string wide = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\nab\ncd";
    // Four two-byte characters and a line feed come first, so "ab" starts at byte 9, though it is
    // only the sixth character.
    const VMLineEntry second = At(static_cast<int32_t>(wide.find("ab")));
    EXPECT_EQ(VM_GetLineNumber(second, wide.c_str()), 2);
    EXPECT_STREQ(VM_GetSourceLineText(second, wide.c_str()), "ab");

    const std::string longLine = "x;\n" + std::string(300, 'y') + "\nz;";
    // Position 5 lies inside the run of 300 letters, which starts at byte 3, so the text must
    // reach back to the start of the line before it is cut.
    EXPECT_EQ(std::string(VM_GetSourceLineText(At(5), longLine.c_str())), std::string(255, 'y'));
}

// Makes the frame current for the length of the call, since the built-in gets no frame as an
// argument, and copies the returned array into plain strings for comparison.
std::vector<std::string> CallStackOf(VMExecFrame* frame) {
    CurrentFrameScope scope(frame);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    F_DebugGetCallstack(&result, nullptr, nullptr, 0, nullptr);
    std::vector<std::string> out;
    EXPECT_EQ(result.Kind(), VALUE_ARRAY);
    // A failed EXPECT does not stop the function, so the kind is tested again before the array is
    // touched. Any other shape leaves the list empty.
    if (result.Kind() == VALUE_ARRAY && result.arr != nullptr && result.arr->rowCount == 1) {
        const RValueArrayRow& row = result.arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) {
            const char* text = RValue_GetStringText(&row.items[i]);
            out.push_back(text != nullptr ? text : "<not a string>");
        }
    }
    // Must come after the loop, which reads text held by the array's items.
    RValue_Release(&result);
    return out;
}

TEST(VMDebug, CallStackAtTopLevelIsOneString) {
    FakeCode glob("zv_GlobalInit_init", "a();\nb();", {{0, 0}, {12, 5}});
    FakeCallStack stack(glob, 16);
    EXPECT_EQ(CallStackOf(&stack.frame), std::vector<std::string>{"zv_GlobalInit_init:2"});

    FakeCode bare("zv_Script_bare");
    FakeCallStack noTable(bare, 0);
    // Without a line table the place is the bare name, with no colon or number.
    EXPECT_EQ(CallStackOf(&noTable.frame), std::vector<std::string>{"zv_Script_bare"});
}

TEST(VMDebug, CallStackListsTheCallersOutwardAtTheirSavedPc) {
    FakeCode outer("outer", "one;\ntwo;\nthree;", {{0, 0}, {8, 5}, {16, 10}});
    FakeCode middle("middle");  // compiled without a line table
    FakeCode inner("inner", "x;\ny;", {{0, 0}, {4, 3}});
    FakeCallStack stack(outer, 0);
    stack.Call(20, middle, 0);
    stack.Call(12, inner, 4);
    EXPECT_EQ(CallStackOf(&stack.frame), (std::vector<std::string>{"inner:2", "middle", "outer:3"}));

    // Records beyond the frame's call depth belong to no call of this frame.
    stack.frame.callDepth = 1;
    // A depth of 1 allows one caller besides the running code, so outer drops out although its
    // record is still there.
    EXPECT_EQ(CallStackOf(&stack.frame), (std::vector<std::string>{"inner:2", "middle"}));
}

TEST(VMDebug, CallStackWalkStopsAtTheBottomRecordAndOnDamagedLinks) {
    FakeCode code("only");
    FakeCallStack stack(code, 0);
    stack.frame.callDepth = 5;  // more than the records there are
    // The running code is itself a place, so one remains even though no caller can be reached.
    EXPECT_EQ(VM_WalkCallStack(&stack.frame).size(), 1u);

    FakeCode callee("callee");
    stack.frame.callDepth = 0;
    stack.Call(0, callee, 0);
    VMCallRecord record;
    std::memcpy(&record, stack.frame.callRecord, sizeof record);
    record.previousFromEnd = 1 << 30;  // points outside the block
    std::memcpy(stack.frame.callRecord, &record, sizeof record);
    // The depth is set higher than the real number of calls, so the broken link has to end the
    // walk, not the count.
    stack.frame.callDepth = 3;
    // The callee and its direct caller are still listed; the bad link matters only for the step
    // after them.
    EXPECT_EQ(VM_WalkCallStack(&stack.frame).size(), 2u);
    EXPECT_TRUE(VM_WalkCallStack(nullptr).empty());
}

}  // namespace
