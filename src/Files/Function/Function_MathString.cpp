// The maths family's text built-ins: conversions between values and text, characters and code
// points, and the string_ built-ins. Positions are 1-based characters (UTF-8 forms of 16-bit code
// points); every walk stops at the terminator, so cut-short forms never read past the text.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Math.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "Platform/Utf8.h"

namespace {

// The longest text these built-ins build: a string value's length is a 32-bit count.
constexpr int64_t kTextLimit = 0x7FFFFFF0;

// A growable text on the memory manager. Once an append cannot be had the text is given up:
// Text() is then empty.
class TextOut {
public:
    TextOut() = default;
    ~TextOut() { MemoryManager::Free(m_data); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void Append(const char* bytes, int64_t count) {
        if (m_failed || count <= 0) return;
        if (!Reserve(m_length + count)) return;
        std::memcpy(m_data + m_length, bytes, static_cast<size_t>(count));
        m_length += count;
        m_data[m_length] = '\0';
    }
    void Append(const char* text) { Append(text, static_cast<int64_t>(std::strlen(text))); }
    void Append(const char* first, const char* last) { Append(first, last - first); }
    void AppendByte(char byte) { Append(&byte, 1); }
    void AppendCodePoint(uint16_t cp) {
        char form[3];
        char* cursor = form;
        Utf8Put(cursor, cp);
        Append(form, cursor);
    }
    // Room for the whole text at once, when its size is known; false when it cannot be had.
    bool Reserve(int64_t length) {
        if (m_failed) return false;
        if (length < m_capacity) return true;
        int64_t capacity = m_capacity == 0 ? kStartBytes : m_capacity;
        while (capacity <= length) capacity *= 2;
        if (capacity > kTextLimit) capacity = length + 1;
        void* block = length < kTextLimit
                          ? MemoryManager::ReAlloc(m_data, static_cast<uint32_t>(capacity), __FILE__, __LINE__)
                          : nullptr;
        if (block == nullptr) {
            m_failed = true;
            return false;
        }
        m_data = static_cast<char*>(block);
        m_capacity = capacity;
        return true;
    }

    const char* Text() const { return m_failed || m_data == nullptr ? "" : m_data; }

private:
    static constexpr int64_t kStartBytes = 64;
    char* m_data = nullptr;
    int64_t m_length = 0;
    int64_t m_capacity = 0;
    bool m_failed = false;
};

// A string argument's text; no text (an object) counts as empty.
const char* TextArg(const RValue* args, int32_t index) {
    const char* text = ZVGetString(args, index);
    return text != nullptr ? text : "";
}

// The cursor after n characters, or at the terminator when the text ends first.
const char* SkipChars(const char* p, int64_t n) {
    for (; n > 0 && *p != '\0'; --n) Utf8Next(p);
    return p;
}

// A character's text: its bytes as they stand in the string.
void SetCharacter(RValue* result, const char* p) {
    const char* end = p;
    Utf8Next(end);
    char form[4] = {};
    std::memcpy(form, p, static_cast<size_t>(end - p));
    RValue_SetString(result, form);
}

void SetSlice(RValue* result, const char* first, const char* last) {
    TextOut out;
    out.Append(first, last);
    RValue_SetString(result, out.Text());
}

// The text form of a value, built from a first block of startBytes.
char* ValueText(const RValue* value, int32_t startBytes) {
    int32_t capacity = startBytes;
    char* start = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(capacity), true));
    if (start == nullptr) capacity = 0;
    char* cursor = start;
    RValue_AppendText(cursor, start, capacity, value);
    return start;
}

constexpr int32_t kStringStartBytes = 256;
constexpr int32_t kHashTextStartBytes = 1024;

// chr's forms: the low 7 bits, or two or three bytes from the low 11 or 16 bits. A code above
// 65535 counts by its low 16 bits, written in the form those bits take: 65536 + 66 is "B", not an
// overlong three-byte form that no text compares equal to.
constexpr int32_t kOneByteLimit = 0x7F;
constexpr int32_t kTwoByteLimit = 0x7FF;
constexpr int32_t kSixteenBits = 0xFFFF;

void EncodeChr(int32_t code, char out[4]) {
    if (code > kSixteenBits) code &= kSixteenBits;
    const uint32_t c = static_cast<uint32_t>(code);
    if (code <= kOneByteLimit) {
        out[0] = static_cast<char>(c & 0x7F);
        out[1] = '\0';
    } else if (code <= kTwoByteLimit) {
        out[0] = static_cast<char>(0xC0 | ((c >> 6) & 0x1F));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        out[2] = '\0';
    } else {
        out[0] = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        out[3] = '\0';
    }
}

// Keeps the ASCII characters the filter accepts; every other character, multi-byte forms
// included, is dropped whole.
void SetFiltered(RValue* result, int32_t argc, const RValue* args, bool letters, bool digits) {
    if (argc < 1) return;
    TextOut out;
    for (const char* p = TextArg(args, 0); *p != '\0';) {
        const uint16_t cp = Utf8Next(p);
        const bool isLetter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
        const bool isDigit = cp >= '0' && cp <= '9';
        if ((letters && isLetter) || (digits && isDigit)) out.AppendByte(static_cast<char>(cp));
    }
    RValue_SetString(result, out.Text());
}

void SetReplaced(RValue* result, int32_t argc, const RValue* args, bool all) {
    if (argc < 3) return;
    const char* rest = TextArg(args, 0);
    const char* sub = TextArg(args, 1);
    const char* replacement = TextArg(args, 2);
    const int32_t subLength = Utf8Length(sub);
    TextOut out;
    for (int32_t at; (at = String_Find(rest, sub)) >= 0;) {
        const char* found = SkipChars(rest, at);
        out.Append(rest, found);
        out.Append(replacement);
        rest = SkipChars(found, subLength);
        if (!all) break;
    }
    out.Append(rest);
    RValue_SetString(result, out.Text());
}

// The user's default locale for case mapping, made once; the process stays in "C" for numbers.
locale_t UserCaseLocale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        return made != static_cast<locale_t>(0) ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

// Puts this thread in the case-mapping locale for the scope.
class ScopedCaseLocale {
public:
    ScopedCaseLocale() : m_previous(uselocale(UserCaseLocale())) {}
    ~ScopedCaseLocale() { uselocale(m_previous); }
    ScopedCaseLocale(const ScopedCaseLocale&) = delete;
    ScopedCaseLocale& operator=(const ScopedCaseLocale&) = delete;

private:
    locale_t m_previous;
};

void SetCaseMapped(RValue* result, int32_t argc, const RValue* args, bool toLower) {
    if (argc < 1) return;
    const char* text = TextArg(args, 0);
    TextOut out;
    {
        ScopedCaseLocale scope;
        for (const char* p = text; *p != '\0';) {
            const wint_t cp = Utf8Next(p);
            wint_t mapped = cp;
            if (toLower && std::iswupper(cp)) mapped = std::towlower(cp);
            if (!toLower && std::iswlower(cp)) mapped = std::towupper(cp);
            out.AppendCodePoint(static_cast<uint16_t>(mapped));
        }
    }
    RValue_SetString(result, out.Text());
}

// string_format: the width and precision a C format is given, bounded so that the text stays
// a sensible size; a negative width keeps its meaning (left-justified).
constexpr int64_t kFormatLimit = 1000;

int64_t Bounded(int64_t n, int64_t low, int64_t high) { return n < low ? low : n > high ? high : n; }

}  // namespace

// -------------------------------------------------------------------------------------------------
// C-side helpers

int32_t String_Find(const char* text, const char* sub) {
    if (text == nullptr || sub == nullptr || *text == '\0' || *sub == '\0') return -1;
    const int32_t n = Utf8Length(sub);
    int32_t index = 0;
    for (const char* p = text; *p != '\0'; Utf8Next(p), ++index)
        if (Utf8CompareN(sub, p, n) == 0) return index;
    return -1;
}

char* String_OfValue(const RValue* value) { return ValueText(value, kStringStartBytes); }

// -------------------------------------------------------------------------------------------------
// Conversions

void F_Real(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, RValue_ToReal(&args[0]));
}

void F_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_REAL) {
        // A number's text is made straight into its record, without the growable buffer.
        if (RValueString* record = RValue_NumberRecord(args[0].real)) {
            RValue_TakeString(result, record);
            return;
        }
    }
    char* text = String_OfValue(&args[0]);
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

void F_Int64(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int64_t n = RValue_ToInt64(&args[0]);
    RValue_Release(result);
    result->v64 = n;
    result->flags = 0;
    result->kind = VALUE_INT64;
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    void* p = RValue_ToPtr(&args[0]);
    RValue_Release(result);
    result->ptr = p;
    result->flags = 0;
    result->kind = VALUE_PTR;
}

void F_StringFormat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    if (args[0].kind == VALUE_STRING) {
        RValue_SetString(result, RValue_GetStringText(&args[0]));
        return;
    }
    const double value = ZVGetReal(args, 0);
    const int64_t total = ZVGetInt32(args, 1);
    const int64_t decimals = ZVGetInt32(args, 2);
    const int width = static_cast<int>(Bounded(total + decimals, -kFormatLimit, kFormatLimit));
    const int precision = static_cast<int>(Bounded(decimals, 0, kFormatLimit));
    const int length = std::snprintf(nullptr, 0, "%*.*f", width, precision, value);
    if (length < 0) return;
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(length) + 1, false));
    if (text == nullptr) return;
    std::snprintf(text, static_cast<size_t>(length) + 1, "%*.*f", width, precision, value);
    RValue_SetString(result, text);
    MemoryManager::Free(text);
}

// -------------------------------------------------------------------------------------------------
// Characters

// Only the low 16 bits of a large code count; a negative code gives its low 7 bits.
void F_Chr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    char form[4];
    EncodeChr(ZVGetInt32(args, 0), form);
    RValue_SetString(result, form);
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char text[2] = {static_cast<char>(ZVGetInt32(args, 0) & 0xFF), '\0'};
    RValue_SetString(result, text);
}

void F_Ord(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char* p = TextArg(args, 0);
    RValue_SetReal(result, Utf8Next(p));
}

// -------------------------------------------------------------------------------------------------
// Measuring and searching

void F_StringLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, Utf8Length(TextArg(args, 0)));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, static_cast<double>(std::strlen(TextArg(args, 0))));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* sub = TextArg(args, 0);
    RValue_SetReal(result, String_Find(TextArg(args, 1), sub) + 1);
}

// Every character position where the substring starts counts, so occurrences may overlap and an
// empty substring counts once per character.
void F_StringCount(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* sub = TextArg(args, 0);
    const int32_t n = Utf8Length(sub);
    int32_t count = 0;
    for (const char* p = TextArg(args, 1); *p != '\0'; Utf8Next(p))
        if (Utf8CompareN(sub, p, n) == 0) ++count;
    RValue_SetReal(result, count);
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* text = TextArg(args, 0);
    const int32_t position = ZVGetInt32(args, 1);
    const char* p = SkipChars(text, static_cast<int64_t>(position < 1 ? 1 : position) - 1);
    SetCharacter(result, p);
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* text = TextArg(args, 0);
    const int32_t position = ZVGetInt32(args, 1);
    const char* p = SkipChars(text, static_cast<int64_t>(position < 1 ? 1 : position) - 1);
    RValue_SetReal(result, *p == '\0' ? -1.0 : Utf8Next(p));
}

// Clamped to the text's bytes; the empty string has none and gives 0.
void F_StringByteAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* text = TextArg(args, 0);
    const int64_t position = ZVGetInt32(args, 1);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    if (length == 0) return;
    const int64_t i = Bounded(position, 1, length) - 1;
    RValue_SetReal(result, static_cast<int8_t>(text[i]));
}

// A zero byte cuts the result there.
void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const char* text = TextArg(args, 0);
    const int64_t position = ZVGetInt32(args, 1);
    const int32_t byte = ZVGetInt32(args, 2);
    char* copy = VM_StrDup(text);
    if (copy == nullptr) return;
    if (position < 1 || position > static_cast<int64_t>(std::strlen(copy)))
        ErrorReport("string_set_byte_at : index beyond end of string", false);
    else
        copy[position - 1] = static_cast<char>(byte & 0xFF);
    RValue_SetString(result, copy);
    VM_Free(copy);
}

// -------------------------------------------------------------------------------------------------
// Cutting and joining

void F_StringCopy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const char* text = TextArg(args, 0);
    const int64_t position = ZVGetInt32(args, 1);
    const int64_t count = ZVGetInt32(args, 2);
    const char* first = SkipChars(text, (position < 1 ? 1 : position) - 1);
    SetSlice(result, first, SkipChars(first, count < 0 ? 0 : count));
}

// The characters after the cut are re-encoded from their code points.
void F_StringDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const char* text = TextArg(args, 0);
    const int64_t start = static_cast<int64_t>(ZVGetInt32(args, 1)) - 1;
    int64_t count = ZVGetInt32(args, 2);
    const int64_t length = Utf8Length(text);
    if (start < 0 || start >= length || count < 1) {
        RValue_SetString(result, text);
        return;
    }
    if (count > length - start) count = length - start;
    const char* cut = SkipChars(text, start);
    TextOut out;
    out.Append(text, cut);
    for (const char* p = SkipChars(cut, count); *p != '\0';) out.AppendCodePoint(Utf8Next(p));
    RValue_SetString(result, out.Text());
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const char* sub = TextArg(args, 0);
    const char* text = TextArg(args, 1);
    const int64_t before = Bounded(static_cast<int64_t>(ZVGetInt32(args, 2)) - 1, 0, Utf8Length(text));
    const char* split = SkipChars(text, before);
    TextOut out;
    out.Append(text, split);
    out.Append(sub);
    out.Append(split);
    RValue_SetString(result, out.Text());
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetReplaced(result, argc, args, false);
}

// The search goes on after each replacement, so the replacement itself is never searched.
void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetReplaced(result, argc, args, true);
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetCaseMapped(result, argc, args, true);
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetCaseMapped(result, argc, args, false);
}

// A text too long to be a string value gives the empty string.
void F_StringRepeat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* text = TextArg(args, 0);
    const int64_t count = ZVGetInt32(args, 1);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    TextOut out;
    if (count > 0 && length > 0 && length * count < kTextLimit && out.Reserve(length * count))
        for (int64_t i = 0; i < count; ++i) out.Append(text, length);
    RValue_SetString(result, out.Text());
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetFiltered(result, argc, args, true, false);
}

void F_StringDigits(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetFiltered(result, argc, args, false, true);
}

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetFiltered(result, argc, args, true, true);
}

// A backslash escapes the number sign after it: both are kept.
void F_StringHashToNewline(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    char* converted = nullptr;
    const char* text;
    if (args[0].Kind() == VALUE_STRING) {
        text = RValue_GetStringText(&args[0]);
    } else {
        Graphics_ValueToText(&args[0], kHashTextStartBytes, &converted);
        text = converted;
    }
    TextOut out;
    bool escaped = false;
    for (const char* p = text != nullptr ? text : ""; *p != '\0';) {
        const char* first = p;
        const uint16_t cp = Utf8Next(p);
        if (cp == '#' && !escaped)
            out.Append("\r\n");
        else
            out.Append(first, p);
        escaped = cp == '\\';
    }
    MemoryManager::Free(converted);
    RValue_SetString(result, out.Text());
}
