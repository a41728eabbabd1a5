/*
 * Reads and writes UTF-8 text as 16-bit code points, and counts, compares and searches it. One
 * table of three forms serves both directions: the lead byte picks the row for reading, the value
 * picks it for writing. Decode does the reading for the cursor functions, and the length,
 * comparison and search loops build on it, relying on the cursor to stay put at a terminator or
 * end.
 */
#include "Platform/Utf8.h"

#include <cstring>

namespace {

constexpr uint8_t kTopBit = 0x80;
constexpr uint8_t kThreeByteBit = 0x20;
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationTag = 0x80;
constexpr uint8_t kPayloadBits = 6;
constexpr uint8_t kPayloadMask = 0x3F;

struct Form {
    int32_t length;   // bytes, lead included
    uint8_t leadMask;  // bits of the lead byte that belong to the code point
    uint8_t leadTag;   // high bits that Utf8Put writes into the lead byte
    uint32_t limit;    // code points below this fit the form
};

// Rows must stay in ascending order of limit, since FormOfCodePoint takes the first that fits:
// 0x7FF gets two bytes, 0x800 three.
constexpr Form kForms[] = {
    {1, 0x7F, 0x00, 0x80},
    {2, 0x1F, 0xC0, 0x800},
    {3, 0x0F, 0xE0, 0x10000},
};

const Form& FormOfLead(uint8_t lead) {
    if ((lead & kTopBit) == 0) return kForms[0];
    return (lead & kThreeByteBit) ? kForms[2] : kForms[1];
}

const Form& FormOfCodePoint(uint16_t cp) {
    for (const Form& form : kForms)
        if (cp < form.limit) return form;
    return kForms[2];
}

bool IsContinuation(uint8_t byte) { return (byte & kContinuationMask) == kContinuationTag; }

// Decodes the form at p, stopping at a NUL or at end (null: no bound). consumed is 0 at a stop.
uint16_t Decode(const uint8_t* p, const uint8_t* end, int32_t& consumed) {
    if (p == end || *p == 0) {
        consumed = 0;
        return 0;
    }
    const Form& form = FormOfLead(*p);
    uint32_t cp = *p & form.leadMask;
    int32_t n = 1;
    for (; n < form.length; ++n) {
        if (p + n == end || p[n] == 0) break;  // cut short: the cursor stops on the terminator
        cp = cp << kPayloadBits | (p[n] & kPayloadMask);
    }
    // Shifts in zeros for the missing bytes so the bits already read keep their place: E2 82
    // before a NUL leaves 0x82 with n = 2, which becomes 0x2080.
    cp <<= kPayloadBits * (form.length - n);
    consumed = n;
    return static_cast<uint16_t>(cp);
}

const uint8_t* Bytes(const char* p) { return reinterpret_cast<const uint8_t*>(p); }

uint16_t FoldAscii(uint16_t cp) { return (cp >= 'A' && cp <= 'Z') ? static_cast<uint16_t>(cp - 'A' + 'a') : cp; }

// The comparison walk shared by the three compares; limit < 0 means no limit.
int32_t CompareWalk(const char* a, const char* b, int32_t limit, bool foldCase) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int32_t i = 0; limit < 0 || i < limit; ++i) {
        uint16_t ca = Utf8Next(a);
        uint16_t cb = Utf8Next(b);
        bool same = foldCase ? FoldAscii(ca) == FoldAscii(cb) : ca == cb;
        if (!same) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        // Utf8Next stays on a terminator, so without this return two equal texts compared with no
        // limit would never finish.
        if (ca == 0) return 0;
    }
    return 0;
}

}  // namespace

uint16_t Utf8Next(const char*& cursor) { return Utf8Next(cursor, nullptr); }

uint16_t Utf8Next(char*& cursor) {
    const char* c = cursor;
    uint16_t cp = Utf8Next(c, nullptr);
    cursor += c - cursor;
    return cp;
}

uint16_t Utf8Next(const char*& cursor, const char* end) {
    int32_t consumed;
    uint16_t cp = Decode(Bytes(cursor), Bytes(end), consumed);
    cursor += consumed;
    return cp;
}

uint16_t Utf8At(const char* p) {
    int32_t consumed;
    return Decode(Bytes(p), nullptr, consumed);
}

void Utf8Put(char*& cursor, uint16_t cp) {
    const Form& form = FormOfCodePoint(cp);
    auto* out = reinterpret_cast<uint8_t*>(cursor);
    // Fills the form from the back, taking the low six bits each time: 0x20AC gives AC, then 82,
    // and the remaining 2 goes into the lead byte as E2.
    for (int32_t i = form.length - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(kContinuationTag | (cp & kPayloadMask));
        cp = static_cast<uint16_t>(cp >> kPayloadBits);
    }
    out[0] = static_cast<uint8_t>(form.leadTag | (cp & form.leadMask));
    cursor += form.length;
}

int32_t Utf8CharLength(uint16_t cp) { return FormOfCodePoint(cp).length; }

int32_t Utf8Length(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    // Tests the byte, not the decoded value, because C0 80 decodes to 0 yet moves the cursor and
    // counts as one.
    while (*text != 0) {
        Utf8Next(text);
        ++count;
    }
    return count;
}

int32_t Utf8Length(const char* text, int32_t bytes) {
    if (text == nullptr || bytes <= 0) return 0;
    const char* end = text + bytes;
    int32_t count = 0;
    while (text != end && *text != 0) {
        // Passing end keeps a form cut off by the byte count from carrying the cursor beyond it,
        // which the inequality test above would miss.
        Utf8Next(text, end);
        ++count;
    }
    return count;
}

int32_t Utf8Compare(const char* a, const char* b) { return CompareWalk(a, b, -1, false); }

int32_t Utf8CompareNoCase(const char* a, const char* b) { return CompareWalk(a, b, -1, true); }

// A negative n has to be caught here, because CompareWalk takes a negative limit as no limit.
int32_t Utf8CompareN(const char* a, const char* b, int32_t n) { return n <= 0 ? 0 : CompareWalk(a, b, n, false); }

const char* Utf8FindLastOf(const char* text, uint16_t c1, uint16_t c2) {
    if (text == nullptr) return nullptr;
    const uint8_t* start = Bytes(text);
    const uint8_t* p = start + std::strlen(text);
    // Step back a whole code point at a time: one byte, then over continuation bytes.
    while (p > start) {
        --p;
        while (p > start && IsContinuation(*p)) --p;
        int32_t consumed;
        uint16_t cp = Decode(p, nullptr, consumed);
        // The walk runs backwards from the terminator, so the first match is the last occurrence.
        if (cp == c1 || cp == c2) return reinterpret_cast<const char*>(p);
    }
    return nullptr;
}

char* Utf8FindLastOf(char* text, uint16_t c1, uint16_t c2) {
    return const_cast<char*>(Utf8FindLastOf(static_cast<const char*>(text), c1, c2));
}
