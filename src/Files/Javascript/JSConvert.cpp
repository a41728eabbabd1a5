#include "Files/Javascript/JSConvert.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Utf8.h"

namespace {

// Code points above 0xA0 whose general category (Unicode 14.0) is Mc, Zs, Zl, Zp, Cc, Cf, Cs or
// Co: the categories the runtime counts as white space around numerals. Sorted, inclusive.
struct CodePointRange {
    uint32_t first;
    uint32_t last;
};
constexpr CodePointRange kWhiteSpaceCategories[] = {
    {0xAD, 0xAD}, {0x600, 0x605}, {0x61C, 0x61C}, {0x6DD, 0x6DD}, {0x70F, 0x70F}, {0x890, 0x891},
    {0x8E2, 0x8E2}, {0x903, 0x903}, {0x93B, 0x93B}, {0x93E, 0x940}, {0x949, 0x94C}, {0x94E, 0x94F},
    {0x982, 0x983}, {0x9BE, 0x9C0}, {0x9C7, 0x9C8}, {0x9CB, 0x9CC}, {0x9D7, 0x9D7}, {0xA03, 0xA03},
    {0xA3E, 0xA40}, {0xA83, 0xA83}, {0xABE, 0xAC0}, {0xAC9, 0xAC9}, {0xACB, 0xACC}, {0xB02, 0xB03},
    {0xB3E, 0xB3E}, {0xB40, 0xB40}, {0xB47, 0xB48}, {0xB4B, 0xB4C}, {0xB57, 0xB57}, {0xBBE, 0xBBF},
    {0xBC1, 0xBC2}, {0xBC6, 0xBC8}, {0xBCA, 0xBCC}, {0xBD7, 0xBD7}, {0xC01, 0xC03}, {0xC41, 0xC44},
    {0xC82, 0xC83}, {0xCBE, 0xCBE}, {0xCC0, 0xCC4}, {0xCC7, 0xCC8}, {0xCCA, 0xCCB}, {0xCD5, 0xCD6},
    {0xD02, 0xD03}, {0xD3E, 0xD40}, {0xD46, 0xD48}, {0xD4A, 0xD4C}, {0xD57, 0xD57}, {0xD82, 0xD83},
    {0xDCF, 0xDD1}, {0xDD8, 0xDDF}, {0xDF2, 0xDF3}, {0xF3E, 0xF3F}, {0xF7F, 0xF7F},
    {0x102B, 0x102C}, {0x1031, 0x1031}, {0x1038, 0x1038}, {0x103B, 0x103C}, {0x1056, 0x1057},
    {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1083, 0x1084}, {0x1087, 0x108C}, {0x108F, 0x108F},
    {0x109A, 0x109C}, {0x1680, 0x1680}, {0x1715, 0x1715}, {0x1734, 0x1734}, {0x17B6, 0x17B6},
    {0x17BE, 0x17C5}, {0x17C7, 0x17C8}, {0x180E, 0x180E}, {0x1923, 0x1926}, {0x1929, 0x192B},
    {0x1930, 0x1931}, {0x1933, 0x1938}, {0x1A19, 0x1A1A}, {0x1A55, 0x1A55}, {0x1A57, 0x1A57},
    {0x1A61, 0x1A61}, {0x1A63, 0x1A64}, {0x1A6D, 0x1A72}, {0x1B04, 0x1B04}, {0x1B35, 0x1B35},
    {0x1B3B, 0x1B3B}, {0x1B3D, 0x1B41}, {0x1B43, 0x1B44}, {0x1B82, 0x1B82}, {0x1BA1, 0x1BA1},
    {0x1BA6, 0x1BA7}, {0x1BAA, 0x1BAA}, {0x1BE7, 0x1BE7}, {0x1BEA, 0x1BEC}, {0x1BEE, 0x1BEE},
    {0x1BF2, 0x1BF3}, {0x1C24, 0x1C2B}, {0x1C34, 0x1C35}, {0x1CE1, 0x1CE1}, {0x1CF7, 0x1CF7},
    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000},
    {0x302E, 0x302F}, {0xA823, 0xA824}, {0xA827, 0xA827}, {0xA880, 0xA881}, {0xA8B4, 0xA8C3},
    {0xA952, 0xA953}, {0xA983, 0xA983}, {0xA9B4, 0xA9B5}, {0xA9BA, 0xA9BB}, {0xA9BE, 0xA9C0},
    {0xAA2F, 0xAA30}, {0xAA33, 0xAA34}, {0xAA4D, 0xAA4D}, {0xAA7B, 0xAA7B}, {0xAA7D, 0xAA7D},
    {0xAAEB, 0xAAEB}, {0xAAEE, 0xAAEF}, {0xAAF5, 0xAAF5}, {0xABE3, 0xABE4}, {0xABE6, 0xABE7},
    {0xABE9, 0xABEA}, {0xABEC, 0xABEC}, {0xD800, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0x11000, 0x11000}, {0x11002, 0x11002}, {0x11082, 0x11082}, {0x110B0, 0x110B2},
    {0x110B7, 0x110B8}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x1112C, 0x1112C},
    {0x11145, 0x11146}, {0x11182, 0x11182}, {0x111B3, 0x111B5}, {0x111BF, 0x111C0},
    {0x111CE, 0x111CE}, {0x1122C, 0x1122E}, {0x11232, 0x11233}, {0x11235, 0x11235},
    {0x112E0, 0x112E2}, {0x11302, 0x11303}, {0x1133E, 0x1133F}, {0x11341, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363},
    {0x11435, 0x11437}, {0x11440, 0x11441}, {0x11445, 0x11445}, {0x114B0, 0x114B2},
    {0x114B9, 0x114B9}, {0x114BB, 0x114BE}, {0x114C1, 0x114C1}, {0x115AF, 0x115B1},
    {0x115B8, 0x115BB}, {0x115BE, 0x115BE}, {0x11630, 0x11632}, {0x1163B, 0x1163C},
    {0x1163E, 0x1163E}, {0x116AC, 0x116AC}, {0x116AE, 0x116AF}, {0x116B6, 0x116B6},
    {0x11720, 0x11721}, {0x11726, 0x11726}, {0x1182C, 0x1182E}, {0x11838, 0x11838},
    {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193D, 0x1193D}, {0x11940, 0x11940},
    {0x11942, 0x11942}, {0x119D1, 0x119D3}, {0x119DC, 0x119DF}, {0x119E4, 0x119E4},
    {0x11A39, 0x11A39}, {0x11A57, 0x11A58}, {0x11A97, 0x11A97}, {0x11C2F, 0x11C2F},
    {0x11C3E, 0x11C3E}, {0x11CA9, 0x11CA9}, {0x11CB1, 0x11CB1}, {0x11CB4, 0x11CB4},
    {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94}, {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6},
    {0x13430, 0x13438}, {0x16F51, 0x16F87}, {0x16FF0, 0x16FF1}, {0x1BCA0, 0x1BCA3},
    {0x1D165, 0x1D166}, {0x1D16D, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

bool InWhiteSpaceCategory(uint32_t codePoint) {
    const auto* end = std::end(kWhiteSpaceCategories);
    const auto* it = std::upper_bound(std::begin(kWhiteSpaceCategories), end, codePoint,
                                      [](uint32_t cp, const CodePointRange& r) { return cp < r.first; });
    return it != std::begin(kWhiteSpaceCategories) && codePoint <= (it - 1)->last;
}

const char* SkipWhiteSpace(const char* p) {
    for (;;) {
        const char* next = p;
        const uint16_t cp = Utf8Next(next);
        if (cp == 0 || !JS_IsWhiteSpace(cp)) return p;
        p = next;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end of the longest decimal numeral at p (sign, digits, point, digits, exponent), or p when
// there is none: the extent strtod would read, without its hexadecimal and "inf" forms.
const char* ScanDecimal(const char* p) {
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    bool digits = false;
    while (IsDigit(*q)) ++q, digits = true;
    if (*q == '.') {
        ++q;
        while (IsDigit(*q)) ++q, digits = true;
    }
    if (!digits) return p;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            q = e;
        }
    }
    return q;
}

bool StartsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

void SetNumber(RValue* result, double number) { RValue_SetReal(result, number); }

double PrimitiveNumber(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return value->real;
        case VALUE_INT32: return value->v32;
        case VALUE_INT64: return static_cast<double>(value->v64);
        case VALUE_NULL: return 0.0;
        case VALUE_UNDEFINED: return JS_NaN();
        default: return JS_StringToNumber(RValue_GetStringText(value));
    }
}

// The digits of |value| (no leading or trailing zeros), their count k and the decimal-point
// position n: |value| = 0.d1d2...dk x 10^n. ndigits 0 asks for the shortest round-trip digits.
struct Digits {
    char text[40];
    int32_t k;
    int32_t n;
};

bool GenerateDigits(double magnitude, int32_t ndigits, Digits& out) {
    char scientific[64];
    std::to_chars_result r = ndigits > 0
        ? std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific, ndigits - 1)
        : std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    *r.ptr = '\0';
    const char* p = scientific;
    out.k = 0;
    for (; *p != 'e' && *p != '\0'; ++p)
        if (IsDigit(*p) && out.k < static_cast<int32_t>(sizeof out.text) - 1) out.text[out.k++] = *p;
    while (out.k > 1 && out.text[out.k - 1] == '0') --out.k;
    out.text[out.k] = '\0';
    int32_t exponent = 0;
    if (*p == 'e') std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    out.n = exponent + 1;
    return true;
}

// Appends to a bounded buffer; false once the text would not fit.
struct BoundedText {
    char* cursor;
    char* limit;  // last byte, kept for the NUL
    bool Put(char c) {
        if (cursor >= limit) return false;
        *cursor++ = c;
        return true;
    }
    bool Put(const char* text, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (!Put(text[i])) return false;
        return true;
    }
    bool Repeat(char c, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (!Put(c)) return false;
        return true;
    }
};

bool LayOut(BoundedText& out, const Digits& d, bool negative) {
    if (negative && !out.Put('-')) return false;
    if (d.n <= -6 || d.n > d.k + 20) {
        if (!out.Put(d.text[0])) return false;
        if (d.k > 1 && !(out.Put('.') && out.Put(d.text + 1, d.k - 1))) return false;
        const int32_t exponent = d.n - 1;
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, exponent < 0 ? -exponent : exponent);
        return out.Put('e') && out.Put(exponent < 0 ? '-' : '+') && out.Put(digits, static_cast<int32_t>(end - digits));
    }
    if (d.n > 0) {
        if (d.n >= d.k) return out.Put(d.text, d.k) && out.Repeat('0', d.n - d.k);
        return out.Put(d.text, d.n) && out.Put('.') && out.Put(d.text + d.n, d.k - d.n);
    }
    return out.Put("0.", 2) && out.Repeat('0', -d.n) && out.Put(d.text, d.k);
}

}  // namespace

double JS_NaN() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF}); }

bool JS_IsNotFinite(double number) {
    return (std::bit_cast<uint64_t>(number) & 0x7FF0000000000000) == 0x7FF0000000000000;
}

bool JS_IsWhiteSpace(uint32_t codePoint) {
    switch (codePoint) {
        case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
            return true;
        default:
            return codePoint > 0xA0 && codePoint < 0x110000 && InWhiteSpaceCategory(codePoint);
    }
}

double JS_StringToNumber(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return 0.0;
    double value;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return JS_NaN();
        value = 0.0;
        for (; HexDigit(*p) >= 0; ++p) value = value * 16.0 + HexDigit(*p);
    } else if (*p == 'I') {
        if (!StartsWith(p, "Infinity")) return JS_NaN();
        value = HUGE_VAL;
        p += 8;
    } else if ((*p == '-' || *p == '+') && StartsWith(p + 1, "Infinity")) {
        value = *p == '-' ? -HUGE_VAL : HUGE_VAL;
        p += 9;
    } else if (*p == '-' || *p == '+' || *p == '.' || IsDigit(*p)) {
        const char* end = ScanDecimal(p);
        if (end == p) return JS_NaN();
        value = Text_StrtodC(std::string(p, end).c_str(), nullptr);
        p = end;
    } else {
        return JS_NaN();
    }
    p = SkipWhiteSpace(p);
    return *p == '\0' ? value : JS_NaN();
}

int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t /*hint*/) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            RValue_Copy(result, value);
            return kJSDone;
        case VALUE_OBJECT:
            // [[DefaultValue]] ("valueOf", "toString") arrives with the object model; until then
            // no object has a primitive value.
            return kJSFailed;
        default:
            ScriptError("unhandled type for F_JS_ToPrimitive");
            return kJSFailed;
    }
}

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL: return value->real != 0.0 && value->real == value->real;
        case VALUE_INT32: return value->v32 != 0;
        case VALUE_INT64: return value->v64 != 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return false;
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            return text != nullptr && *text != '\0';
        }
        case VALUE_BOOL: return value->real != 0.0;
        case VALUE_OBJECT: return true;
        default:
            ScriptError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
            return false;
    }
}

int32_t JS_ToNumber(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_UNDEFINED:
        case VALUE_STRING:
            SetNumber(result, PrimitiveNumber(value));
            return kJSDone;
        case VALUE_OBJECT: {
            RValue primitive;
            RValue_InitUnset(&primitive);
            const int32_t answer = F_JS_ToPrimitive(&primitive, value, kJSHintNumber);
            if (answer == kJSDone) {
                const int32_t converted = JS_ToNumber(result, &primitive);
                RValue_Release(&primitive);
                return converted == kJSDone ? kJSDone : kJSFailed;
            }
            RValue_Release(&primitive);
            return answer;
        }
        default:
            return kJSDone;
    }
}

double JS_ToInteger(const RValue* value) {
    RValue number;
    number.real = 0.0;
    number.flags = 0;
    number.kind = VALUE_REAL;
    JS_ToNumber(&number, value);
    const double x = number.real;
    if (x != x) return 0.0;
    if (x == 0.0 || std::isinf(x)) return x;
    return std::trunc(x);
}

namespace {
// The low 32 bits of ToNumber's value truncated toward zero (0 for NaN, infinities and zeros, and
// for magnitudes of 2^63 and more), or the failure of ToNumber.
int32_t Low32Bits(const RValue* value, uint32_t& bits) {
    RValue number;
    number.real = 0.0;
    number.flags = 0;
    number.kind = VALUE_REAL;
    const int32_t answer = JS_ToNumber(&number, value);
    if (answer != kJSDone) {
        RValue_Release(&number);
        return answer;
    }
    const double x = number.real;
    bits = 0;
    if (!JS_IsNotFinite(x) && x != 0.0 && std::fabs(x) < 9223372036854775808.0)
        bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
    return kJSDone;
}
}  // namespace

int32_t JS_ToInt32(RValue* result, const RValue* value) {
    uint32_t bits;
    const int32_t answer = Low32Bits(value, bits);
    if (answer != kJSDone) return answer;
    SetNumber(result, static_cast<double>(static_cast<int32_t>(bits)));
    return kJSDone;
}

int32_t JS_ToUint32(RValue* result, const RValue* value) {
    uint32_t bits;
    const int32_t answer = Low32Bits(value, bits);
    if (answer != kJSDone) return answer;
    SetNumber(result, static_cast<double>(bits));
    return kJSDone;
}

int32_t JS_ToString(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            const double x = PrimitiveNumber(value);
            char text[256];
            if (x != x)
                RValue_SetString(result, "NaN");
            else if (std::isinf(x))
                RValue_SetString(result, x < 0 ? "-Infinity" : "Infinity");
            else if (x == 0.0)
                RValue_SetString(result, "0");
            else
                RValue_SetString(result, JS_FormatNumber(text, x, 0, sizeof text) != nullptr ? text : "");
            return kJSDone;
        }
        case VALUE_STRING:
            RValue_Copy(result, value);
            return kJSDone;
        case VALUE_UNDEFINED:
            RValue_SetString(result, "undefined");
            return kJSDone;
        case VALUE_NULL:
            RValue_SetString(result, "null");
            return kJSDone;
        case VALUE_BOOL:
            RValue_SetString(result, value->real != 0.0 ? "true" : "false");
            return kJSDone;
        case VALUE_OBJECT: {
            RValue primitive;
            RValue_InitUnset(&primitive);
            int32_t answer = F_JS_ToPrimitive(&primitive, value, kJSHintString);
            if (answer == kJSDone) answer = JS_ToString(result, &primitive);
            RValue_Release(&primitive);
            return answer;
        }
        default:
            RValue_SetString(result, "[[unknown]]");
            return kJSDone;
    }
}

char* JS_FormatNumber(char* buffer, double value, int32_t ndigits, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize < std::max(ndigits, 0) + 10) return nullptr;
    BoundedText out{buffer, buffer + bufferSize - 1};
    bool fits;
    if (JS_IsNotFinite(value)) {
        fits = value != value ? out.Put("NaN", 3) : (value > 0 || out.Put('-')) && out.Put("Infinity", 8);
    } else if (value == 0.0) {
        fits = (!std::signbit(value) || out.Put('-')) && out.Put('0');
    } else {
        Digits digits;
        if (!GenerateDigits(std::fabs(value), ndigits, digits) || bufferSize < digits.k + 6) return nullptr;
        fits = LayOut(out, digits, value < 0);
    }
    if (!fits) return nullptr;
    *out.cursor = '\0';
    return out.cursor;
}
