// The debugger's wire: requests read through a bounded reader, replies written into the
// connection's reply buffer. Every word is little-endian.
//
//   request:        | u32 0xBE11C0DE | u32 44 | u32 total length | u32 command | arguments ...
//   reply:          | u32 0xBE11C0DE | u32 total length | u32 command | payload ...
//   counted string: | u32 bytes including the closing zero | bytes | 0 |
//
// A request comes from the peer: no read goes past its length. A read that would fails, and so
// does every read after it; callers test ok() (or the result) before trusting what they read.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Networking/NetProtocol.h"

class IBuffer;

// The header words and the smallest request: the stream reassembly hands on frames from 12
// bytes, but a request without its command word names nothing.
constexpr int32_t kDebugRequestHeaderBytes = 16;
constexpr int32_t kDebugReplyHeaderBytes = 12;

class DebugReader {
public:
    DebugReader(const uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length > 0 ? length : 0) {}

    bool ok() const { return m_ok; }
    int32_t Position() const { return m_at; }
    int32_t Remaining() const { return m_ok ? m_length - m_at : 0; }

    bool Skip(int64_t count) {
        if (!Fits(count)) return Fail();
        m_at += static_cast<int32_t>(count);
        return true;
    }
    bool U32(uint32_t& out) {
        out = 0;
        if (!Fits(4)) return Fail();
        out = Wire_GetU32(m_bytes + m_at);
        m_at += 4;
        return true;
    }
    bool S32(int32_t& out) {
        uint32_t word = 0;
        const bool read = U32(word);
        out = static_cast<int32_t>(word);
        return read;
    }
    bool U64(uint64_t& out) {
        uint32_t low = 0, high = 0;
        const bool read = U32(low) && U32(high);
        out = read ? (uint64_t{high} << 32 | low) : 0;
        return read;
    }
    bool F64(double& out) {
        uint64_t bits = 0;
        const bool read = U64(bits);
        std::memcpy(&out, &bits, sizeof out);
        return read;
    }
    // count bytes in place (they stay the request's).
    bool Bytes(int64_t count, const uint8_t*& out) {
        out = nullptr;
        if (count < 0 || !Fits(count)) return Fail();
        out = m_bytes + m_at;
        m_at += static_cast<int32_t>(count);
        return true;
    }
    // A counted string: its text up to the count (a missing closing zero is tolerated, a text
    // running past the request is not).
    bool String(std::string& out) {
        out.clear();
        uint32_t count = 0;
        const uint8_t* text = nullptr;
        if (!U32(count) || !Bytes(count, text)) return false;
        size_t length = count;
        if (const void* zero = std::memchr(text, 0, count)) length = static_cast<const uint8_t*>(zero) - text;
        out.assign(reinterpret_cast<const char*>(text), length);
        return true;
    }
    // Whether n entries of entryBytes each can still follow: a count beyond the payload is refused
    // before anything is read or allocated for it.
    bool CountFits(uint64_t n, uint64_t entryBytes) const {
        return m_ok && entryBytes != 0 && n <= static_cast<uint64_t>(m_length - m_at) / entryBytes;
    }

private:
    bool Fits(int64_t count) const { return m_ok && count >= 0 && count <= m_length - m_at; }
    bool Fail() {
        m_ok = false;
        return false;
    }

    const uint8_t* m_bytes;
    int32_t m_length;
    int32_t m_at = 0;
    bool m_ok = true;
};

// Writes at the buffer's position, growing it (doubling) as needed.
class DebugWriter {
public:
    explicit DebugWriter(IBuffer* buffer) : m_buffer(buffer) {}

    IBuffer* Buffer() const { return m_buffer; }
    int32_t Position() const;

    void Bytes(const void* bytes, int32_t count);
    void Zeros(int32_t count);
    void U32(uint32_t value) {
        uint8_t at[4];
        Wire_PutU32(at, value);
        Bytes(at, 4);
    }
    void S32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void U64(uint64_t value) {
        U32(static_cast<uint32_t>(value));
        U32(static_cast<uint32_t>(value >> 32));
    }
    void F64(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U64(bits);
    }
    void F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    // A counted string; null is written as "<null>".
    void String(const char* text);
    void String(const std::string& text) { CountedBytes(text.data(), text.size()); }
    // A count written first as 0 and overwritten once its entries are written.
    int32_t CountPlaceholder() {
        const int32_t at = Position();
        U32(0);
        return at;
    }
    void Patch(int32_t at, uint32_t value);

private:
    void CountedBytes(const char* text, size_t length);
    IBuffer* m_buffer;
};

// Begins a reply at the start of the buffer: magic, a length placeholder, the command.
void Debug_BeginReply(DebugWriter& out, uint32_t command);
// Writes the reply's length over its placeholder; the length.
int32_t Debug_FinishReply(DebugWriter& out);
