/*
 * Every read goes the same way: Take checks ok and the bounds and gives an aligned start, the
 * value is copied from there, and Advance stores the position behind it. A read that does not fit
 * leaves the position where it was. With m_moves set, the buffer's own position counts and m_pos
 * is not consulted.
 */
#include "Files/Buffer/BufferCursor.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/Buffer.h"

BufferCursor::BufferCursor(const IBuffer* buffer) : BufferCursor(buffer, nullptr) {}

BufferCursor::BufferCursor(const IBuffer* buffer, IBuffer* moves)
    : m_buffer(buffer), m_moves(moves), m_pos(buffer != nullptr ? buffer->position : 0) {
    // Take tests ok before it touches m_buffer, so this keeps a null buffer from being
    // dereferenced.
    if (buffer == nullptr) ok = false;
}

BufferCursor BufferCursor::Moving(IBuffer* buffer) { return BufferCursor(buffer, buffer); }

int64_t BufferCursor::Position() const { return m_moves != nullptr ? m_moves->position : m_pos; }

int64_t BufferCursor::Left() const {
    if (m_buffer == nullptr || m_buffer->data == nullptr) return 0;
    const int64_t at = Position();
    return at < 0 ? 0 : std::max<int64_t>(int64_t{m_buffer->size} - at, 0);
}

int64_t BufferCursor::Take(int64_t bytes) {
    if (!ok || m_buffer->data == nullptr) {
        ok = false;
        return -1;
    }
    const int64_t at = Position();
    const int64_t start = at < 0 ? -1 : m_buffer->AlignedOffset(at);
    // The sum is made in 64 bits and cannot wrap. At alignment 4, position 5 starts at 8, so a U32
    // needs a size of at least 12.
    if (start < 0 || start + bytes > m_buffer->size) {
        ok = false;
        return -1;
    }
    return start;
}

void BufferCursor::Advance(int64_t to) {
    m_pos = to;
    if (m_moves != nullptr) m_moves->position = static_cast<int32_t>(to);
}

template <class T>
T BufferCursor::Fixed() {
    const int64_t at = Take(sizeof(T));
    if (at < 0) return T{};
    T v;
    std::memcpy(&v, m_buffer->data + at, sizeof(T));
    Advance(at + static_cast<int64_t>(sizeof(T)));
    return v;
}

uint32_t BufferCursor::U32() { return Fixed<uint32_t>(); }

float BufferCursor::F32() { return Fixed<float>(); }

double BufferCursor::F64() { return Fixed<double>(); }

uint64_t BufferCursor::U64() { return Fixed<uint64_t>(); }

std::string BufferCursor::String() {
    const int64_t at = Take(1);
    if (at < 0) return {};
    // A typed read looks for the end of a string only among the written bytes.
    const int64_t end = std::min(m_buffer->usedSize, m_buffer->size);
    const char* start = reinterpret_cast<const char*>(m_buffer->data + at);
    // A start beyond the written bytes would make end - at negative, a huge size_t.
    const void* nul = at < end ? std::memchr(start, 0, static_cast<size_t>(end - at)) : nullptr;
    if (nul == nullptr) {
        ok = false;
        return {};
    }
    std::string text(start, static_cast<const char*>(nul));
    Advance(at + static_cast<int64_t>(text.size()) + 1);
    return text;
}

int32_t BufferCursor::Count(int64_t each) {
    const int32_t count = S32();
    // Dividing avoids an overflowing product: with 10 bytes left and records of 4, a count of 2
    // passes and 3 fails. A zero `each` must not be passed.
    if (ok && (count < 0 || count > Left() / each)) ok = false;
    return ok ? count : 0;
}
