/*
 * Converts text between UTF-8 and UTF-16, and builds up C strings in a growing buffer. A cursor
 * decodes UTF-8 one code point at a time, and C_UTF16String uses it to hold the text as 16-bit
 * units, so searches and substrings count positions the way scripts do. Substring joins surrogate
 * pairs and encodes them back to UTF-8. JSTextBuffer keeps its text NUL-terminated and grows
 * through Reserve, whose pointer is good only until the buffer next grows or is freed.
 */
#include "Files/Javascript/JSString.h"

#include <cstring>
#include <string>

#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

Utf8Cursor JS_Utf8Cursor(const char* text) {
    // Null text is treated as empty, so the first decode returns 0.
    if (text == nullptr) text = "";
    return {text, text, static_cast<int32_t>(std::strlen(text))};
}

// Lead bytes are classified by their leading one bits; a continuation byte missing at the end of
// the text ends the code point there, so the cursor never passes the NUL.
uint32_t JS_Utf8NextCodePoint(Utf8Cursor& cursor) {
    const auto* p = reinterpret_cast<const uint8_t*>(cursor.current);
    const uint8_t lead = *p;
    // The cursor does not move at the NUL, so further calls keep returning 0.
    if (lead == 0) return 0;
    int32_t more = 0;
    uint32_t cp = lead;
    if ((lead & 0xE0) == 0xC0) more = 1, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) more = 2, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) more = 3, cp = lead & 0x07;
    ++p;
    // Each further byte adds six bits. For E2 82 AC the lead gives 2, then 2 * 64 + 2 = 130, then
    // 130 * 64 + 44 = 8364, which is U+20AC.
    for (; more > 0 && *p != 0; --more, ++p) cp = (cp << 6) | (*p & 0x3F);
    cursor.current = reinterpret_cast<const char*>(p);
    return cp;
}

// out needs room for four bytes. No NUL is written, so the caller must use the returned length.
int32_t JS_Utf8Encode(uint32_t cp, char* out) {
    auto* o = reinterpret_cast<uint8_t*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        o[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        o[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<uint8_t>(0xF0 | ((cp >> 18) & 0x07));
    o[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

C_UTF16String::C_UTF16String(const char* utf8) {
    Utf8Cursor counting = JS_Utf8Cursor(utf8);
    // The first pass only counts: a code point above 0xFFFF takes two units. Empty text returns
    // without allocating and leaves units null.
    for (uint32_t cp; (cp = JS_Utf8NextCodePoint(counting)) != 0;) count += cp > 0xFFFF ? 2 : 1;
    if (count == 0) return;
    units = static_cast<uint16_t*>(MemoryManager::Alloc(static_cast<uint32_t>(count) * 2, __FILE__, __LINE__, true));
    if (units == nullptr) {
        // A failed allocation leaves an empty string, so count never promises units that are not
        // there.
        count = 0;
        return;
    }
    Utf8Cursor filling = JS_Utf8Cursor(utf8);
    int32_t at = 0;
    for (uint32_t cp; (cp = JS_Utf8NextCodePoint(filling)) != 0 && at < count;) {
        if (cp > 0xFFFF) {
            // The 20 bits left after subtracting 0x10000 are split in halves. U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            const uint32_t v = cp - 0x10000;
            units[at++] = static_cast<uint16_t>(0xD800 | ((v >> 10) & 0x3FF));
            if (at < count) units[at++] = static_cast<uint16_t>(0xDC00 | (v & 0x3FF));
        } else {
            units[at++] = static_cast<uint16_t>(cp);
        }
    }
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units); }

int32_t C_UTF16String::IndexOf(const C_UTF16String& pattern, int32_t start) const {
    if (start < 0) start = 0;
    // An empty pattern matches at start, or at the end of the text when start lies beyond it.
    if (pattern.count == 0) return start < count ? start : count;
    if (start >= count) return -1;
    const size_t bytes = static_cast<size_t>(pattern.count) * 2;
    // Comparing the first unit spares most positions the memcmp. Searching "banana" for "an" from
    // 2 finds 3.
    for (int32_t at = start; at + pattern.count <= count; ++at)
        if (units[at] == pattern.units[0] && std::memcmp(units + at, pattern.units, bytes) == 0) return at;
    return -1;
}

void C_UTF16String::Substring(RValue* result, int32_t start, int32_t n) const {
    if (start < 0) start = 0;
    if (n < 0 || start >= count) n = 0;
    // Subtracting avoids the overflow that start + n could cause for a huge n. With 5 units, start
    // 3 and n 10, two units remain.
    if (n > count - start) n = count - start;
    std::string text;
    // Three bytes per unit is enough: a single unit encodes to at most three, and a pair to four.
    text.reserve(static_cast<size_t>(n) * 3);
    char bytes[4];
    for (int32_t i = start; i < start + n; ++i) {
        uint32_t cp = units[i];
        // A high half that is the last unit of the range has no partner to join and is encoded
        // alone.
        if (IsHighSurrogate(cp) && i + 1 < start + n) {
            const uint32_t next = units[i + 1];
            if (!IsLowSurrogate(next)) continue;  // a broken pair's high half is dropped
            cp = (((cp - 0xD800) << 10) | (next - 0xDC00)) + 0x10000;
            ++i;
        }
        text.append(bytes, static_cast<size_t>(JS_Utf8Encode(cp, bytes)));
    }
    RValue_SetString(result, text.c_str());
}

// Returns where the next n bytes go without advancing length, which is the caller's job. Null
// means a negative n, a size beyond int32 or a failed allocation, and the old contents then stay
// valid.
char* JSTextBuffer::Reserve(int32_t n) {
    if (n < 0) return nullptr;
    if (capacity - length - 1 < n) {
        int64_t grown = capacity == 0 ? int64_t(n) * 3 / 2 : int64_t(capacity) * 3 / 2;
        // Makes sure one growth step is enough. An empty buffer asked for 10 bytes computes 15 and
        // 16, and takes 16.
        const int64_t least = (int64_t(n) + length) * 3 / 2 + 1;
        if (grown < least) grown = least;
        if (grown > INT32_MAX) return nullptr;
        auto* block = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(grown), __FILE__, __LINE__, true));
        if (block == nullptr) return nullptr;
        if (data != nullptr) std::memcpy(block, data, static_cast<size_t>(capacity));
        MemoryManager::Free(data);
        data = block;
        capacity = static_cast<int32_t>(grown);
    }
    return data + length;
}

void JSTextBuffer::Append(const char* text) {
    if (text == nullptr) return;
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    // The request includes the NUL, but length grows by n alone, so the next append overwrites it.
    // text must not point into this buffer, because growing frees the old block before the copy.
    char* at = Reserve(n + 1);
    if (at == nullptr) return;
    std::memcpy(at, text, static_cast<size_t>(n) + 1);
    length += n;
}

// Resets to the empty state, so the buffer can be filled again afterwards.
void JSTextBuffer::Free() {
    MemoryManager::Free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}

// destination must be terminated and have room for the addition. The returned count includes the
// NUL, so appending "abc" gives 4.
int32_t JS_AppendCString(char* destination, const char* text) {
    if (destination == nullptr || text == nullptr) return 0;
    const size_t n = std::strlen(text) + 1;
    std::memcpy(destination + std::strlen(destination), text, n);
    return static_cast<int32_t>(n);
}
