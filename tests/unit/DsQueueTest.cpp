/*
 * Exercises the queue, stack and priority containers directly, and queues also through the calls
 * that take an index. The tests push a container through a run of changes and compare what it
 * hands out as text, which lets a null result be checked like a value. The written hex form
 * doubles as a view of the raw slots, including those that Size no longer counts. The last test
 * works on the shared g_DsQueues table, so it frees its own entry before probing the dead index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Support/DsQueue.h"
#include "ScriptErrorCatcher.h"

namespace {

using V = TestValue;
using Strings = std::vector<std::string>;

// WriteToString allocates the text and TakeText frees it, so each call leaves nothing behind.
std::string Written(const CDS_Queue& queue) {
    char* text = nullptr;
    queue.WriteToString(&text);
    return TakeText(text);
}

TEST(DsQueue, CompactsOnceMoreThanHalfLiesBeforeTheHead) {
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i) queue.Enqueue(V::Real(i));
    EXPECT_EQ(queue.Capacity(), 48);
    // Twenty dequeues put the head at 20 of 40, exactly half, which must not yet trigger a move.
    // The next one makes it 21 of 40, and the 19 values left slide down to position 0.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Describe(queue.Dequeue()), "real " + std::to_string(i));
    EXPECT_EQ(queue.HeadPosition(), 20);
    EXPECT_EQ(queue.TailPosition(), 40);
    EXPECT_EQ(Describe(queue.Dequeue()), "real 20");  // the slot handed out survives the compaction
    EXPECT_EQ(queue.HeadPosition(), 0);
    EXPECT_EQ(queue.TailPosition(), 19);
    EXPECT_EQ(Describe(queue.Head()), "real 21");
    EXPECT_EQ(Describe(queue.Tail()), "real 39");
    EXPECT_EQ(queue.Size(), 19);
}

TEST(DsQueue, TextKeepsDequeuedSlots) {
    CDS_Queue queue;
    queue.Enqueue(V::Str("gone"));
    queue.Enqueue(V::Real(2));
    queue.Dequeue();
    HexText expected;
    // The words after the tag are tail 2, head 1 and capacity 16, followed by one value per slot.
    // Slot 0 still holds the dequeued string, and the 14 slots never used are written as real 0.
    expected.I32(202).I32(2).I32(1).I32(16).StrValue("gone").RealValue(2);
    for (int i = 2; i < 16; ++i) expected.RealValue(0);
    EXPECT_EQ(Written(queue), expected.text);
}

TEST(DsQueue, ClearKeepsStorageAndCopyTakesEverySlot) {
    CDS_Queue full, copy;
    for (int i = 0; i < 16; ++i) full.Enqueue(V::Real(i));
    copy.Enqueue(V::Str("old"));
    // The source is exactly full, 16 values in 16 slots, and the target already holds a value that
    // the copy must replace.
    copy.Copy(&full);
    EXPECT_EQ(copy.Size(), 16);
    EXPECT_EQ(Written(copy), Written(full));
    // After Clear the capacity is 0, a dequeue gives null, and the next Enqueue must allocate a
    // first block of 16 again.
    copy.Clear();
    EXPECT_EQ(copy.Capacity(), 0);
    EXPECT_EQ(copy.Dequeue(), nullptr);
    copy.Enqueue(V::Real(5));
    EXPECT_EQ(copy.Capacity(), 16);
    EXPECT_EQ(Describe(copy.Dequeue()), "real 5");
}

TEST(DsQueue, TextPositionsMustBeOrdered) {
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"head after tail", HexText().I32(202).I32(0).I32(1).I32(1).RealValue(1).text},
        {"tail past capacity", HexText().I32(202).I32(2).I32(0).I32(1).RealValue(1).text},
        {"negative head", HexText().I32(202).I32(0).I32(-1).I32(1).RealValue(1).text},
        {"capacity past the text", HexText().I32(202).I32(0).I32(0).I32(50).RealValue(1).text},
        {"wrong tag", HexText().I32(302).I32(0).I32(0).I32(0).text},
    };
    CDS_Queue queue;
    // One queue serves all refused texts, so a read that changed it before failing would lose this
    // value.
    queue.Enqueue(V::Real(9));
    for (const auto& [name, text] : refused) {
        EXPECT_FALSE(queue.ReadFromString(text.c_str(), false)) << name;
        EXPECT_EQ(Describe(queue.Head()), "real 9") << name;
    }
    // The older tag 201 is accepted too. Tail 2 minus head 1 gives size 1, so the real in slot 0
    // counts as already dequeued.
    ASSERT_TRUE(queue.ReadFromString(HexText().I32(201).I32(2).I32(1).I32(2).RealValue(1).StrValue("b").c_str(), false));
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_EQ(Describe(queue.Dequeue()), "string b");
}

TEST(DsQueue, StackPopsInReverseAndReleasesPoppedValuesOnClear) {
    // The inner scope runs both destructors before the count is taken again. The copy is never
    // cleared by hand, so its destructor has to release its string.
    const int64_t blocks = LiveMemoryBlocks();
    {
        CDS_Stack stack;
        stack.Push(V::Str("first"));
        stack.Push(V::Str("second"));
        EXPECT_EQ(Describe(stack.Top()), "string second");
        EXPECT_EQ(Describe(stack.Pop()), "string second");
        EXPECT_EQ(Describe(stack.Pop()), "string first");
        EXPECT_EQ(stack.Pop(), nullptr);
        EXPECT_EQ(stack.Top(), nullptr);
        stack.Push(V::Str("third"));
        CDS_Stack copy;
        copy.Copy(&stack);
        EXPECT_EQ(Describe(copy.Top()), "string third");
        stack.Clear();
        EXPECT_EQ(stack.Capacity(), 0);
    }
    EXPECT_EQ(LiveMemoryBlocks(), blocks);
}

// Lists entries in storage order, which shows how deletions rearrange them.
std::string Pairs(const CDS_Priority& priority) {
    std::string out;
    for (int32_t i = 0; i < priority.Size(); ++i)
        out += "(" + Describe(priority.ValueAt(i)) + ":" + Describe(priority.PriorityAt(i)) + ")";
    return out;
}

TEST(DsQueue, PriorityTiesKeepTheLowerPosition) {
    CDS_Priority priority;
    priority.Add(V::Str("first five"), V::Real(5));
    priority.Add(V::Str("one"), V::Real(1));
    priority.Add(V::Str("second five"), V::Real(5));
    EXPECT_EQ(Describe(priority.FindMax()), "string first five");
    EXPECT_EQ(Describe(priority.FindMin()), "string one");
    V out;
    priority.DeleteMin(out);
    EXPECT_EQ(Describe(out), "string one");
    EXPECT_EQ(Pairs(priority), "(string first five:real 5)(string second five:real 5)");
    priority.DeleteMax(out);
    EXPECT_EQ(Describe(out), "string first five");
    EXPECT_EQ(Pairs(priority), "(string second five:real 5)");
    // This removes the last entry, so the following call meets an empty container and overwrites
    // out with real 0.
    priority.DeleteMax(out);
    priority.DeleteMax(out);
    EXPECT_EQ(Describe(out), "real 0");  // empty: the real 0
    EXPECT_EQ(priority.FindMin(), nullptr);
}

TEST(DsQueue, PriorityOrdersAcrossKinds) {
    CDS_Priority priority;
    priority.Add(V::Real(1), V::Str("b"));
    priority.Add(V::Real(2), V::Str("a"));
    priority.Add(V::Real(3), V::Real(100));
    EXPECT_EQ(Describe(priority.FindMin()), "real 3");  // a real is below every string
    EXPECT_EQ(Describe(priority.FindMax()), "real 1");
    // The value is looked up by comparison, not by kind, so int32 2 finds the entry stored as real
    // 2.
    priority.ChangePriority(V::Int32(2), V::Str("z"));
    EXPECT_EQ(Describe(priority.FindMax()), "real 2");
    // No entry has the value 9, so the change must not add one.
    priority.ChangePriority(V::Real(9), V::Str("zz"));
    EXPECT_EQ(priority.FindPriority(V::Real(9)), nullptr);
    EXPECT_EQ(Describe(priority.FindPriority(V::Real(3))), "real 100");
    // The last entry fills the gap: deleting position 0 of 1, 2, 3 leaves 3, 2.
    priority.DeleteValue(V::Real(1));
    EXPECT_EQ(Pairs(priority), "(real 3:real 100)(real 2:string z)");
    priority.DeleteValue(V::Real(2));
    EXPECT_EQ(Pairs(priority), "(real 3:real 100)");

    char* text = nullptr;
    priority.WriteToString(&text);
    // The priorities come before the values, hence 100 ahead of 3.
    EXPECT_EQ(TakeText(text), HexText().I32(502).I32(1).RealValue(100).RealValue(3).text);
}

TEST(DsQueue, QueuesByIndex) {
    const int32_t index = DsQueue_Create();
    ASSERT_GE(index, 0);
    // The variable arguments come in pairs of a real and a string, and a null string selects the
    // real. The casts matter because a variadic call does not convert arguments to the expected
    // pointer type.
    DsQueue_EnqueueRealsOrStrings(index, 2, 1.0, (const char*)nullptr, 0.0, "text");
    int marker = 0;
    DsQueue_EnqueueRealsOrPointers(index, 1, 0.0, (void*)&marker);
    EXPECT_EQ(DsQueue_Size(index), 3);
    V out;
    DsQueue_Dequeue(index, out);
    EXPECT_EQ(Describe(out), "real 1");
    DsQueue_Dequeue(index, out);
    EXPECT_EQ(Describe(out), "string text");
    DsQueue_Dequeue(index, out);
    EXPECT_EQ(out.v.Kind(), VALUE_PTR);
    EXPECT_EQ(out.v.ptr, &marker);
    // An empty queue reached by index yields undefined, while CDS_Queue itself returns null.
    DsQueue_Dequeue(index, out);
    EXPECT_EQ(Describe(out), "undefined");
    EXPECT_EQ(DsQueue_Size(-1), 0);
    DsQueue_Clear(index);
    g_DsQueues.Free(index);

    ScriptErrorCatcher catcher;
    EXPECT_EQ(DsQueue_Size(index), 0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Data structure with index does not exist."));
}

}  // namespace
