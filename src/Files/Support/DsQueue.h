// The sequence containers: stacks (last in, first out), queues (first in, first out) and
// priority queues (find or remove the value of the least or greatest priority), and the queue
// functions other subsystems use by index.
//
// Arrays grow 16 slots at a time and never shrink. Popped and dequeued values stay in their slot
// (holding their references) until the slot is written again or the container is cleared, so the
// caller may copy the slot a pop hands out.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "Files/Support/DsTable.h"
#include "Files/Variable/RValue.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // The old top slot (the caller copies it), or null when empty.
    RValue* Pop();
    RValue* Top() const;
    // The value depth entries below the top (0: the top); null outside the stack.
    RValue* FromTop(int32_t depth) const {
        return depth >= 0 && depth < m_count ? &m_values[m_count - 1 - depth] : nullptr;
    }
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // Releases every slot (popped ones too) and frees the storage.
    void Clear();
    void Copy(const CDS_Stack* source);

    // Tag 102, count, the values from the bottom up.
    int32_t WriteToString(char** text) const;
    // Tags 101 and 102; false (stack unchanged) for a wrong tag or a damaged text.
    bool ReadFromString(const char* text, bool legacy);
    // Entries 0 .. count - 1.
    void Mark(DsMarkFn mark, void* context);

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The slot of the old head (the caller copies it), or null when empty. Compacts the array
    // once more than half of the used slots, and more than 16, lie before the head.
    RValue* Dequeue();
    RValue* Head() const;
    RValue* Tail() const;
    // The value behind entries before it (0: the head); null outside the queue.
    RValue* FromHead(int32_t behind) const {
        return behind >= 0 && behind < m_tail - m_head ? &m_values[m_head + behind] : nullptr;
    }
    int32_t Size() const { return m_tail - m_head; }
    bool IsEmpty() const { return m_tail == m_head; }
    int32_t HeadPosition() const { return m_head; }
    int32_t TailPosition() const { return m_tail; }
    int32_t Capacity() const { return m_capacity; }
    // Releases every slot; head, tail and capacity 0 (the storage stays and is reused).
    void Clear();
    void Copy(const CDS_Queue* source);

    // Tag 202, tail, head, capacity, then every slot from 0.
    int32_t WriteToString(char** text) const;
    // Tags 201 and 202; false (queue unchanged) for a wrong tag, positions outside
    // 0 <= head <= tail <= capacity, or a damaged text.
    bool ReadFromString(const char* text, bool legacy);
    // Every slot.
    void Mark(DsMarkFn mark, void* context);

private:
    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    int32_t m_allocated = 0;  // slots in the block, which Clear keeps
    RValue* m_values = nullptr;
};

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The first entry whose value compares equal gets a copy of the priority.
    void ChangePriority(const RValue* value, const RValue* priority);
    // The priority slot of the first entry whose value compares equal, or null.
    RValue* FindPriority(const RValue* value) const;
    // Removes the first entry whose value compares equal; the last entry takes its place.
    void DeleteValue(const RValue* value);
    // The value slot of the entry of least / greatest priority (ties: the lowest position).
    RValue* FindMin() const;
    RValue* FindMax() const;
    // out becomes the real 0; when not empty it receives the chosen value, and the entry goes
    // (the last entry takes its place).
    void DeleteMin(RValue* out);
    void DeleteMax(RValue* out);
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Releases every slot of both arrays and frees them.
    void Clear();
    void Copy(const CDS_Priority* source);

    // Tag 502, count, the priorities, then the values.
    int32_t WriteToString(char** text) const;
    // Tags 501 and 502; false (queue unchanged) for a wrong tag or a damaged text.
    bool ReadFromString(const char* text, bool legacy);
    // Every value slot, then every priority slot, up to the capacities.
    void Mark(DsMarkFn mark, void* context);

    // The pair at a position (no checks; for tests and the debugger).
    const RValue* ValueAt(int32_t i) const { return &m_values[i]; }
    const RValue* PriorityAt(int32_t i) const { return &m_priorities[i]; }

private:
    int32_t Best(int32_t sign) const;
    int32_t IndexOf(const RValue* value) const;
    void DeleteAt(int32_t index, RValue* out);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
};

// Queues by index, for other subsystems (the store's purchase events). A missing queue is
// reported as the built-ins report it.
int32_t DsQueue_Create();
void DsQueue_Clear(int32_t index);
int32_t DsQueue_Size(int32_t index);
// out receives a copy of the dequeued value, or undefined when the queue is empty.
void DsQueue_Dequeue(int32_t index, RValue* out);
// n items, each a double followed by a text (or null): the text as a string when given, else
// the real.
void DsQueue_EnqueueRealsOrStrings(int32_t index, int32_t n, ...);
// n items, each a double followed by a pointer (or null): a pointer value when given, else the
// real.
void DsQueue_EnqueueRealsOrPointers(int32_t index, int32_t n, ...);
