/*
 * Implements three script containers over growable blocks of value slots, a stack, a first-in
 * first-out queue and a priority queue, followed by functions that reach queues through their
 * index in g_DsQueues. The containers share the slot helpers at the top, which keep each allocated
 * count in step with its block. Pop and Dequeue hand out pointers into the block and leave the
 * value in its slot, so a slot outside the live range may still hold a reference, and clearing
 * walks the whole block. Text is a tag, the counts and the values; reading builds new blocks first
 * and replaces the old contents only once everything has been read.
 */
#include "Files/Support/DsQueue.h"

#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValueString.h"

namespace {

// For each container the first tag is the one written. The older one is only accepted when
// reading, where ReadTag passes it to Ds_ModeForTag to choose how the values are decoded.
constexpr int32_t kStackTag = 102;
constexpr int32_t kStackOlderTag = 101;
constexpr int32_t kQueueTag = 202;
constexpr int32_t kQueueOlderTag = 201;
constexpr int32_t kPriorityTag = 502;
constexpr int32_t kPriorityOlderTag = 501;
constexpr int32_t kGrowStep = 16;
// One growth step below the largest int32, so a full block's count plus kGrowStep still fits in 32
// bits.
constexpr int32_t kMaxSlots = 0x7FFFFFFF - kGrowStep;
// Compaction waits until more than this many dequeued slots lie before the head.
constexpr int32_t kCompactAfter = 16;

// Overwrites the slot with the real 0 without releasing anything: whatever it held must already
// have been released or moved elsewhere, or its reference is lost.
void ZeroSlot(RValue* slot) {
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
}

// Grows a block of slots to hold `needed`; `allocated` follows the block. False when it cannot.
bool EnsureSlots(RValue** slots, int32_t& allocated, int64_t needed) {
    // Never shrinks. The size arrives as 64 bits and is checked against kMaxSlots before it is
    // narrowed, and `allocated` changes only after the block has grown, so the pair stays
    // consistent on failure.
    if (needed <= allocated) return true;
    if (needed > kMaxSlots || !DsValue_GrowSlots(slots, needed)) return false;
    allocated = static_cast<int32_t>(needed);
    return true;
}

// Releases slots [from, to) and leaves them holding nothing.
void EmptySlots(RValue* slots, int32_t from, int32_t to) {
    // Releases every slot it passes, so each one must hold a valid value, even where it lies
    // beyond the live entries.
    for (int32_t i = from; i < to; ++i) {
        RValue_Release(&slots[i]);
        ZeroSlot(&slots[i]);
    }
}

// Makes slots [0, count) copies of source's and empties the rest of the block.
void FillSlots(RValue* slots, int32_t allocated, const RValue* source, int32_t count) {
    // The tail goes first: with a block of 32 slots and a source of 16, slots 16 to 31 are
    // emptied, then 0 to 15 receive copies. Nothing of the target's former contents survives.
    EmptySlots(slots, count, allocated);
    for (int32_t i = 0; i < count; ++i) DsValue_Store(&slots[i], &source[i]);
}

// The copy of a container's slot block: a larger block of the target stays in use; false (nothing
// changed) when the block cannot grow.
bool CopySlots(RValue** slots, int32_t& allocated, const RValue* source, int32_t count) {
    if (!EnsureSlots(slots, allocated, count)) return false;
    FillSlots(*slots, allocated, source, count);
    return true;
}

// Reads count values into a new block of count slots; null (nothing kept) on failure. ok tells
// an empty result from a failed one.
RValue* ReadSlots(DsReader& reader, int32_t count, DsReadMode mode, bool& ok) {
    ok = false;
    RValue* slots = DsValue_AllocSlots(count);
    // A count of 0 may come with a null block and is still a success, which is why callers test ok
    // and not the pointer.
    if (count > 0 && slots == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadValue(&slots[i], reader, mode)) {
            // Slot i is included because the failed read may have left something in it.
            DsValue_FreeSlots(slots, i + 1);
            return nullptr;
        }
    }
    ok = true;
    return slots;
}

// The tag of a container text and the mode of its values; false for a foreign tag.
bool ReadTag(DsReader& reader, int32_t tag, int32_t olderTag, bool legacy, DsReadMode& mode) {
    // Consumes the leading tag, so the reader then stands at the container's counts. The mode is
    // set only when true is returned.
    const int32_t read = reader.Int32();
    if (reader.Failed() || (read != tag && read != olderTag)) return false;
    mode = Ds_ModeForTag(legacy, read, olderTag);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    // The argument may point into this stack's own block, as a pointer from Top or Pop does.
    // Growing can move the block and the store can overwrite that very slot, so a retained copy is
    // taken first and released at the end.
    RValue copy = RValue_Retained(value);
    if (m_count < m_capacity || EnsureSlots(&m_values, m_capacity, int64_t{m_count} + kGrowStep))
        DsValue_Store(&m_values[m_count++], &copy);
    RValue_Release(&copy);
}

// The returned pointer is to a slot now just above the top. The value stays there until a later
// Push reuses the slot or the stack is cleared, so a caller that needs it longer must copy it.
RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    return &m_values[--m_count];
}

RValue* CDS_Stack::Top() const { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
    // Popped slots still hold their values: all of them are released.
    DsValue_FreeSlots(m_values, m_capacity);
    m_values = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // The whole capacity is copied, popped slots included. If the block cannot grow, the target
    // keeps its old contents and count; a larger target block keeps its own capacity.
    if (!CopySlots(&m_values, m_capacity, source->m_values, source->m_capacity)) return;
    m_count = source->m_count;
}

int32_t CDS_Stack::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kStackTag);
    writer.Int32(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(writer, &m_values[i]);
    return writer.Finish(text);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    DsReader reader(text);
    DsReadMode mode;
    if (!ReadTag(reader, kStackTag, kStackOlderTag, legacy, mode)) return false;
    // Everything is parsed into a separate block before Clear runs, so a wrong tag or damaged text
    // leaves the stack as it was. Capacity then equals the count, and the next Push grows the
    // block.
    const int32_t count = reader.Count(DsValue_MinBytes(mode));
    if (reader.Failed()) return false;
    bool ok;
    RValue* values = ReadSlots(reader, count, mode, ok);
    if (!ok) return false;
    Clear();
    m_values = values;
    m_count = count;
    m_capacity = count;
    return true;
}

void CDS_Stack::Mark(DsMarkFn mark, void* context) {
    for (int32_t i = 0; i < m_count; ++i) mark(&m_values[i], false, context);
}

// ---------------------------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue() { DsValue_FreeSlots(m_values, m_allocated); }

// Live entries are the slots from m_head up to, but not including, m_tail. m_capacity is the
// logical size that is copied and written to text, while m_allocated is the real size of the block
// and can be larger.
void CDS_Queue::Enqueue(const RValue* value) {
    RValue copy = RValue_Retained(value);
    if (m_tail >= m_capacity) {
        // After Clear m_capacity is 0 but the block remains: with 48 slots allocated, the next
        // Enqueue sets m_capacity to 16 without allocating.
        const int64_t grown = int64_t{m_tail} + kGrowStep;
        if (EnsureSlots(&m_values, m_allocated, grown)) m_capacity = static_cast<int32_t>(grown);
    }
    if (m_tail < m_capacity) DsValue_Store(&m_values[m_tail++], &copy);
    RValue_Release(&copy);
}

RValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    RValue* taken = &m_values[m_head++];
    // Moves the live values to the front once the dequeued part exceeds half of the tail. With
    // m_tail 40, the 21st Dequeue makes m_head 21, above 20: the 19 values in slots 21 to 39 go to
    // slots 0 to 18, and the returned slot 20 is untouched. A later Enqueue may overwrite or move
    // that slot, so the pointer is short-lived.
    if (m_head > kCompactAfter && m_head > m_tail / 2) {
        // Fewer values move than head counts, so the slot handed out is not overwritten.
        const int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; ++i) DsValue_Store(&m_values[i], &m_values[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return taken;
}

RValue* CDS_Queue::Head() const { return m_head != m_tail ? &m_values[m_head] : nullptr; }

RValue* CDS_Queue::Tail() const { return m_head != m_tail ? &m_values[m_tail - 1] : nullptr; }

void CDS_Queue::Clear() {
    // Empties all allocated slots, not just the live ones, since dequeued values remain in theirs.
    // The block itself is kept for reuse.
    for (int32_t i = 0; i < m_allocated; ++i) DsValue_Empty(&m_values[i]);
    m_head = 0;
    m_tail = 0;
    m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // Positions are copied unchanged, so the slots before the head must come along too.
    if (!CopySlots(&m_values, m_allocated, source->m_values, source->m_capacity)) return;
    m_tail = source->m_tail;
    m_head = source->m_head;
    m_capacity = source->m_capacity;
}

int32_t CDS_Queue::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kQueueTag);
    // The text mirrors the slots, not just the live values: three Enqueues and one Dequeue on a
    // new queue give tail 3, head 1, capacity 16 and then 16 values. ReadFromString relies on this
    // order.
    writer.Int32(m_tail);
    writer.Int32(m_head);
    writer.Int32(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) WriteValue(writer, &m_values[i]);
    return writer.Finish(text);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    DsReader reader(text);
    DsReadMode mode;
    if (!ReadTag(reader, kQueueTag, kQueueOlderTag, legacy, mode)) return false;
    const int32_t tail = reader.Int32();
    const int32_t head = reader.Int32();
    const int32_t capacity = reader.Count(DsValue_MinBytes(mode));
    // Enforces 0 <= head <= tail <= capacity, which Dequeue, Head and Enqueue rely on when they
    // index the block.
    if (reader.Failed() || head < 0 || head > tail || tail > capacity) return false;
    bool ok;
    RValue* values = ReadSlots(reader, capacity, mode, ok);
    if (!ok) return false;
    DsValue_FreeSlots(m_values, m_allocated);
    m_values = values;
    m_allocated = capacity;
    m_capacity = capacity;
    m_tail = tail;
    m_head = head;
    return true;
}

void CDS_Queue::Mark(DsMarkFn mark, void* context) {
    // Goes up to the capacity because dequeued slots still hold values.
    for (int32_t i = 0; i < m_capacity; ++i) mark(&m_values[i], false, context);
}

// ---------------------------------------------------------------------------------------------
// Priority queue

CDS_Priority::~CDS_Priority() { Clear(); }

// Values and priorities lie in two parallel blocks, and position i in both forms one pair. Pairs
// are kept unsorted: adding appends, and the minimum or maximum is searched for when asked.
void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    RValue valueCopy = RValue_Retained(value);
    RValue priorityCopy = RValue_Retained(priority);
    if (m_count >= m_valueCapacity) {
        const int64_t grown = int64_t{m_count} + kGrowStep;
        // The capacities always follow the blocks, also when only one of them could grow.
        if (EnsureSlots(&m_values, m_valueCapacity, grown)) EnsureSlots(&m_priorities, m_priorityCapacity, grown);
    }
    // Both halves are stored or neither is, so a position never has a value without its priority.
    if (m_count < m_valueCapacity && m_count < m_priorityCapacity) {
        DsValue_Store(&m_values[m_count], &valueCopy);
        DsValue_Store(&m_priorities[m_count], &priorityCopy);
        ++m_count;
    }
    RValue_Release(&valueCopy);
    RValue_Release(&priorityCopy);
}

// A linear search for the first match; with duplicate values, ChangePriority, FindPriority and
// DeleteValue act on that one only.
int32_t CDS_Priority::IndexOf(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Value_Compare(&m_values[i], value, g_DsPrecision) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = IndexOf(value);
    if (i >= 0) DsValue_Store(&m_priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
    const int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = IndexOf(value);
    if (i < 0) return;
    // The gap is filled from the end, so positions are not stable: removing B from A, B, C, D
    // leaves A, D, C.
    const int32_t last = m_count - 1;
    if (i == last) {
        EmptySlots(m_values, i, i + 1);
        EmptySlots(m_priorities, i, i + 1);
    } else {
        // The last pair is copied down and also stays where it was, holding its references
        // until a later add or a clear.
        DsValue_Store(&m_values[i], &m_values[last]);
        DsValue_Store(&m_priorities[i], &m_priorities[last]);
    }
    --m_count;
}

// Ties keep the entry at the lower position.
int32_t CDS_Priority::Best(int32_t sign) const {
    // A positive sign looks for the largest priority, any other for the smallest. Priorities 5, 2,
    // 2, 5 give position 1 for the minimum and 0 for the maximum. With no entries the answer is
    // still 0, so callers check m_count first.
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int32_t r = Value_Compare(&m_priorities[i], &m_priorities[best], g_DsPrecision);
        if (sign > 0 ? r > 0 : r < 0) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMin() const { return m_count > 0 ? &m_values[Best(-1)] : nullptr; }

RValue* CDS_Priority::FindMax() const { return m_count > 0 ? &m_values[Best(1)] : nullptr; }

void CDS_Priority::DeleteAt(int32_t index, RValue* out) {
    // The index must be below m_count. The value is copied out before its slot is released, as
    // that slot may hold the last reference to it.
    RValue_Copy(out, &m_values[index]);
    RValue_Release(&m_values[index]);
    RValue_Release(&m_priorities[index]);
    const int32_t last = m_count - 1;
    if (index != last) {
        DsValue_Move(&m_values[index], &m_values[last]);
        DsValue_Move(&m_priorities[index], &m_priorities[last]);
    }
    // The moved references are held once, by their new slots.
    ZeroSlot(&m_values[last]);
    ZeroSlot(&m_priorities[last]);
    --m_count;
}

void CDS_Priority::DeleteMin(RValue* out) {
    // An empty queue therefore answers the real 0.
    RValue_SetReal(out, 0.0);
    if (m_count > 0) DeleteAt(Best(-1), out);
}

void CDS_Priority::DeleteMax(RValue* out) {
    RValue_SetReal(out, 0.0);
    if (m_count > 0) DeleteAt(Best(1), out);
}

void CDS_Priority::Clear() {
    DsValue_FreeSlots(m_values, m_valueCapacity);
    DsValue_FreeSlots(m_priorities, m_priorityCapacity);
    m_values = nullptr;
    m_priorities = nullptr;
    m_count = 0;
    m_valueCapacity = 0;
    m_priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // Both blocks are grown before either is filled, so running out of memory cannot leave new
    // values beside old priorities.
    if (!EnsureSlots(&m_values, m_valueCapacity, source->m_valueCapacity) ||
        !EnsureSlots(&m_priorities, m_priorityCapacity, source->m_priorityCapacity))
        return;
    FillSlots(m_values, m_valueCapacity, source->m_values, source->m_valueCapacity);
    FillSlots(m_priorities, m_priorityCapacity, source->m_priorities, source->m_priorityCapacity);
    m_count = source->m_count;
}

int32_t CDS_Priority::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kPriorityTag);
    writer.Int32(m_count);
    // All priorities come before all values: two pairs are written as p0, p1, v0, v1. Reading must
    // keep that order.
    for (int32_t i = 0; i < m_count; ++i) WriteValue(writer, &m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(writer, &m_values[i]);
    return writer.Finish(text);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    DsReader reader(text);
    DsReadMode mode;
    if (!ReadTag(reader, kPriorityTag, kPriorityOlderTag, legacy, mode)) return false;
    // Each entry takes two values in the text, hence twice the minimum size.
    const int32_t count = reader.Count(2 * DsValue_MinBytes(mode));
    if (reader.Failed()) return false;
    bool ok;
    RValue* priorities = ReadSlots(reader, count, mode, ok);
    if (!ok) return false;
    RValue* values = ReadSlots(reader, count, mode, ok);
    if (!ok) {
        // The failed read has freed its own block, but the priorities are still owned here.
        DsValue_FreeSlots(priorities, count);
        return false;
    }
    Clear();
    m_values = values;
    m_priorities = priorities;
    m_count = count;
    m_valueCapacity = count;
    m_priorityCapacity = count;
    return true;
}

void CDS_Priority::Mark(DsMarkFn mark, void* context) {
    // Runs over the capacities because DeleteValue can leave a pair beyond m_count that still
    // holds references.
    for (int32_t i = 0; i < m_valueCapacity; ++i) mark(&m_values[i], false, context);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) mark(&m_priorities[i], false, context);
}

// ---------------------------------------------------------------------------------------------
// Queues by index

namespace {
// Callers drop negative indices silently beforehand, so the error is raised only for an index of 0
// or more that names no queue.
CDS_Queue* QueueOrReport(int32_t index) {
    CDS_Queue* queue = g_DsQueues.Get(index);
    if (queue == nullptr) ErrorReport(kDsNoSuchIndex, false);
    return queue;
}

}  // namespace

int32_t DsQueue_Create() {
    CDS_Queue* queue = MM_New<CDS_Queue>(__FILE__, __LINE__);
    if (queue == nullptr) return -1;
    const int32_t index = g_DsQueues.Add(queue);
    // The table did not take the queue, so nothing else owns it.
    if (index < 0) MM_Delete(queue);
    return index;
}

void DsQueue_Clear(int32_t index) {
    if (index < 0) return;
    if (CDS_Queue* queue = QueueOrReport(index)) queue->Clear();
}

int32_t DsQueue_Size(int32_t index) {
    if (index < 0) return 0;
    CDS_Queue* queue = QueueOrReport(index);
    return queue != nullptr ? queue->Size() : 0;
}

void DsQueue_Dequeue(int32_t index, RValue* out) {
    if (index < 0) return;
    CDS_Queue* queue = QueueOrReport(index);
    if (queue == nullptr) return;
    // The value is copied at once because the slot may be reused by a later Enqueue. An empty
    // queue gives undefined, while a negative or unknown index leaves out untouched.
    RValue* taken = queue->Dequeue();
    if (taken != nullptr)
        RValue_Copy(out, taken);
    else
        RValue_SetUndefined(out);
}

// Expects n pairs of a double and a text pointer, both present in every pair: n = 2 means four
// further arguments. The number must be passed as a double (1.0, not 1), because variadic
// arguments are not converted. A null text selects the number.
void DsQueue_EnqueueRealsOrStrings(int32_t index, int32_t n, ...) {
    if (index < 0 || n < 1) return;
    CDS_Queue* queue = QueueOrReport(index);
    if (queue == nullptr) return;
    va_list items;
    va_start(items, n);
    for (int32_t i = 0; i < n; ++i) {
        const double real = va_arg(items, double);
        const char* text = va_arg(items, const char*);
        RValue value = RValue_MakeReal(real);
        if (text != nullptr) RValue_SetString(&value, text);
        queue->Enqueue(&value);
        // Enqueue has stored its own copy, so the temporary's string reference is given up here.
        RValue_Release(&value);
    }
    va_end(items);
}

// Takes the same pairs with a pointer in place of the text. A null pointer enqueues the number, so
// it cannot itself be stored as a pointer value.
void DsQueue_EnqueueRealsOrPointers(int32_t index, int32_t n, ...) {
    if (index < 0 || n < 1) return;
    CDS_Queue* queue = QueueOrReport(index);
    if (queue == nullptr) return;
    va_list items;
    va_start(items, n);
    for (int32_t i = 0; i < n; ++i) {
        const double real = va_arg(items, double);
        void* pointer = va_arg(items, void*);
        // A pointer is not owned: the queue never deletes it.
        RValue value = pointer != nullptr ? RValue_MakePtr(pointer) : RValue_MakeReal(real);
        queue->Enqueue(&value);
    }
    va_end(items);
}
