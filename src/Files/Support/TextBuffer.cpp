#include "Files/Support/TextBuffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Utf8.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Fill = '=';
constexpr int kBitsPerChar = 6;
constexpr int kBitsPerByte = 8;

// The text grows in steps of one and a half.
constexpr int64_t OneAndHalf(int64_t x) { return x * 3 / 2; }

// Formats shorter than these count as this long when room is sized.
constexpr int64_t kFirstRoomFloor = 16;
constexpr int64_t kRetryRoomFloor = 32;

struct Base64Index {
    int8_t of[256];
};

constexpr Base64Index MakeBase64Index() {
    Base64Index index{};
    for (int8_t& v : index.of) v = -1;
    for (int i = 0; i < 64; ++i) index.of[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return index;
}

constexpr Base64Index kBase64Index = MakeBase64Index();

}  // namespace

CTextBuffer::~CTextBuffer() { std::free(m_data); }

char* CTextBuffer::Detach() {
    char* text = m_data;
    m_data = nullptr;
    m_capacity = m_length = 0;
    return text;
}

bool CTextBuffer::Reallocate(int64_t capacity) {
    if (capacity <= m_capacity || capacity > INT32_MAX) return false;
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (block == nullptr) return false;
    if (m_data != nullptr) std::memcpy(block, m_data, static_cast<size_t>(m_capacity));
    else block[0] = '\0';
    std::free(m_data);
    m_data = block;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

bool CTextBuffer::Grow(int32_t n) {
    const int64_t wanted = static_cast<int64_t>(std::max(n, 1)) + m_length;
    int64_t capacity = OneAndHalf(m_data == nullptr ? std::max(n, 1) : m_capacity);
    if (capacity < wanted) capacity = OneAndHalf(wanted);
    return Reallocate(capacity);
}

char* CTextBuffer::AppendFormat(const char* format, ...) {
    if (format == nullptr) return m_data;
    const int64_t formatLength = static_cast<int64_t>(std::strlen(format));
    const int64_t first = std::max(formatLength, kFirstRoomFloor);
    if (m_capacity - m_length - 1 < first && !Grow(static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX))))
        return m_data;
    m_data[m_length] = '\0';
    va_list args;
    va_start(args, format);
    for (;;) {
        const int64_t room = m_capacity - m_length - 1;
        va_list pass;
        va_copy(pass, args);
        const int written = std::vsnprintf(m_data + m_length, static_cast<size_t>(room), format, pass);
        va_end(pass);
        if (written >= 0 && written < room) {
            m_length += written;
            break;
        }
        // A format that cannot be rendered, or room that cannot be had: the text stays as it was.
        const int64_t step = m_capacity + OneAndHalf(std::max(formatLength, kRetryRoomFloor));
        int64_t capacity = OneAndHalf(m_capacity != 0 ? m_capacity : step);
        if (capacity < step + m_length) capacity = OneAndHalf(step + m_length);
        // The formatted length is known: one step is enough, and a text that can never fit fails
        // at once instead of after a run of ever larger blocks.
        const int64_t needed = static_cast<int64_t>(m_length) + written + 2;
        if (written >= 0 && capacity < needed) capacity = needed;
        if (written < 0 || !Reallocate(capacity)) {
            m_data[m_length] = '\0';
            break;
        }
    }
    va_end(args);
    return m_data;
}

void Base64_Encode(const void* bytes, size_t length, char* out) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; i += 3) {
        const size_t have = std::min<size_t>(3, length - i);
        const uint32_t group = uint32_t(in[i]) << 16 | (have > 1 ? uint32_t(in[i + 1]) << 8 : 0) |
                               (have > 2 ? uint32_t(in[i + 2]) : 0);
        for (size_t c = 0; c < 4; ++c)
            *out++ = c <= have ? kBase64Alphabet[(group >> (18 - kBitsPerChar * c)) & 63] : kBase64Fill;
    }
    *out = '\0';
}

int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate) {
    const int64_t limit = static_cast<int64_t>(capacity) - 1;
    int32_t written = 0;
    uint32_t bits = 0;
    int held = 0;
    for (const char* p = text != nullptr ? text : ""; *p != '\0' && written < limit; ++p) {
        const int8_t value = kBase64Index.of[static_cast<uint8_t>(*p)];
        if (value < 0) break;  // "=", a blank, a line break or any other stray character
        bits = (bits << kBitsPerChar) | static_cast<uint32_t>(value);
        held += kBitsPerChar;
        if (held >= kBitsPerByte) {
            held -= kBitsPerByte;
            out[written++] = static_cast<uint8_t>(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    if (terminate && written < limit) out[written] = '\0';
    return written;
}

int32_t Support_ConvertHashNewlines(char* text, bool version2) {
    if (text == nullptr) return 0;
    if (version2) return Utf8Length(text);
    // Writing never outruns reading: every code point is put back in at most as many bytes as
    // its form took, and "\#" shrinks to one byte.
    char* read = text;
    char* write = text;
    int32_t written = 0;
    uint16_t previous = 0;
    while (*read != '\0') {
        const uint16_t cp = Utf8Next(read);
        if (cp == '#' && previous == '\\' && written > 0) {
            write[-1] = '#';
        } else {
            Utf8Put(write, cp == '#' ? uint16_t('\n') : cp);
            ++written;
        }
        previous = cp;
    }
    *write = '\0';
    return written;
}
