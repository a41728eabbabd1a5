/*
 * Replies are built in place in the connection's buffer: the typed writes end in Bytes, which
 * grows the buffer before it copies. Debug_BeginReply must come first, since it rewinds the buffer
 * and lays down the header, and Debug_FinishReply last, since it takes the final position as the
 * length.
 */
#include "Files/Debug/DebugWire.h"

#include <algorithm>

#include "Files/Buffer/Buffer.h"

int32_t DebugWriter::Position() const { return m_buffer->position; }

void DebugWriter::Bytes(const void* bytes, int32_t count) {
    if (count <= 0) return;
    // Added in 64 bits, so a position near the int32_t limit cannot wrap and slip past the size
    // test.
    const int64_t end = static_cast<int64_t>(m_buffer->position) + count;
    // Doubling: a reply of many small writes (the game's structure, pages) grows a few times only.
    if (end > m_buffer->size && end <= IBuffer::kLargestSize)
        m_buffer->Resize(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(end, int64_t{m_buffer->size} * 2),
                                                                  IBuffer::kLargestSize)));
    m_buffer->WriteBytes(bytes, 1, count);
}

void DebugWriter::Zeros(int32_t count) {
    static const uint8_t kZeros[16] = {};
    while (count > 0) {
        const int32_t n = std::min<int32_t>(count, sizeof kZeros);
        Bytes(kZeros, n);
        count -= n;
    }
}

// The count includes the closing zero: "abc" goes out as 4, the three letters and a 0, eight bytes
// in all.
void DebugWriter::CountedBytes(const char* text, size_t length) {
    U32(static_cast<uint32_t>(length + 1));
    Bytes(text, static_cast<int32_t>(length));
    Zeros(1);
}

void DebugWriter::String(const char* text) {
    if (text == nullptr) text = "<null>";
    CountedBytes(text, std::strlen(text));
}

void DebugWriter::Patch(int32_t at, uint32_t value) {
    if (at >= 0 && at + 4 <= m_buffer->size) Wire_PutU32(m_buffer->data + at, value);
}

void Debug_BeginReply(DebugWriter& out, uint32_t command) {
    out.Buffer()->Seek(0, 0);
    out.U32(kDebuggerTag);
    out.U32(0);
    out.U32(command);
}

int32_t Debug_FinishReply(DebugWriter& out) {
    const int32_t length = out.Position();
    // Offset 4 is the zero word after the tag; the length counts the 12 header bytes too.
    out.Patch(4, static_cast<uint32_t>(length));
    return length;
}
