/*
 * Turns tagged script values into C numbers, strings, pointers, hash keys and text, and reads
 * texts back as numbers. The argument readers switch on the kind of the value as it stands, while
 * the value conversions first follow an array down to its first element. The text form recurses:
 * RValue_AppendText counts the conversion, AppendTextOf picks the form, and AppendArray calls
 * RValue_AppendText again for its elements. Output goes to a block the caller owns, described by
 * cursor, start and capacity, which TextBuffer_Append updates together. Hooks held in file statics
 * supply what script objects read as, and further statics carry the cycle guard between nesting
 * levels.
 */
#include "Files/Variable/RValueConvert.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <string>

#include "Files/Support/ErrorReport.h"
#include "Files/Support/UnicodeCharTable.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/RValueTextHook.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"
#include "Platform/Utf8.h"

const char* g_CurrentBuiltinName = "";

namespace {

// ---------------------------------------------------------------------------------------------
// Argument readers

enum ReaderId { kZVGB, kZVGF, kZVGI32, kZVGI64, kZVGU32, kZVGR, kZVGS, kZVGP, kZVGNP };

// Indexed by ReaderId, so the entries must stay in the order of the enumerators. Each takes the
// same three arguments in the same order: built-in name, argument position, kind name.
constexpr const char* kReaderMessages[] = {
    "%s argument %d incorrect type (%s) expecting a Number (ZVGB)",
    "%s argument %d incorrect type (%s) expecting a Number (ZVGF)",
    "%s argument %d incorrect type (%s) expecting a Number (ZVGI32)",
    "%s argument %d incorrect type (%s) expecting a Number",
    "%s argument %d incorrect type (%s) expecting a Number (ZVGU32)",
    "%s argument %d incorrect type (%s) expecting a Number (ZVGR)",
    "%s argument %d incorrect type (%s) expecting a String (ZVGS)",
    "%s argument %d incorrect type (%s) expecting a Pointer",
    "%s argument %d incorrect type (%s) expecting a Number or Pointer",
};

// Out of line and marked cold, so the readers' accepted kinds stay on a short path. Positions are
// printed counting from one: args[0] is reported as argument 1.
[[gnu::cold, gnu::noinline]] void ReportArgument(ReaderId reader, const RValue* args, int32_t index) {
    const char* name = g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "";
    ScriptError(kReaderMessages[reader], name, index + 1, RValue_KindName(&args[index]));
}

double NoObjectNumber(const RValue*) { return 0.0; }
// Points at a callable function from the start, and the setter keeps it so; ScriptNumber can
// therefore call it without a null test.
ObjectNumberHook s_objectNumber = NoObjectNumber;
bool NoObjectTarget(const RValue*, int32_t*) { return false; }
ObjectTargetHook s_objectTarget = NoObjectTarget;

// Strings and objects reach numbers the way the script runtime converts them.
double ScriptNumber(const RValue* value) {
    // Texts follow the strict numeral grammar here: "12abc" gives NaN, whereas RValue_ToReal takes
    // its leading 12. Whatever is not a string goes to the hook, so callers pass only strings and
    // objects.
    if (value->Kind() == VALUE_STRING) return JS_StringToNumber(RValue_GetStringText(value));
    return s_objectNumber(value);
}

// ---------------------------------------------------------------------------------------------
// Value conversions

enum ConversionId { kReal, kI32, kI64, kPtr };

struct ConversionMessages {
    const char* unset;
    const char* wrongKind;
};
// Indexed by ConversionId; the order must match the enumerators.
constexpr ConversionMessages kConversionMessages[] = {
    {"REAL argument is unset", "REAL argument incorrect type %d"},
    {"I32 argument is unset", "I32 argument incorrect type %d"},
    {"I64 argument is unset", "I64 argument incorrect type %d"},
    {"PTR argument is unset", "PTR argument incorrect type %d"},
};

[[gnu::cold, gnu::noinline]] void ReportConversion(ConversionId conversion, const RValue* value) {
    const uint32_t kind = value->Kind();
    // The unset messages hold no conversion of their own and are printed through "%s"; the others
    // expect the kind as an int.
    if (kind == VALUE_UNSET)
        ScriptError("%s", kConversionMessages[conversion].unset);
    else
        ScriptError(kConversionMessages[conversion].wrongKind, static_cast<int>(kind));
}

// The value an array converts through: its element (0, 0), nested arrays followed down. A chain
// that does not end (an array holding itself first) or a failed growth gives null.
RValue* ConvertedValue(RValue* value) {
    // Up to kValueNestingLimit arrays are followed; if the value reached after that many steps is
    // still an array, the chain is given up.
    for (int32_t depth = 0; value->Kind() == VALUE_ARRAY; ++depth) {
        if (depth == kValueNestingLimit) return nullptr;
        // Asks for the element in its writable form, which can grow the array. That is why the
        // conversions built on this take a non-const value.
        value = RValue_ArrayElementForWrite(value, 0);
        if (value == nullptr) return nullptr;
    }
    return value;
}

// Leading blanks are skipped and reading stops at the first character that is no digit of the
// base, so "3.9" gives 3 and "1e3" gives 1 in base 10. A text without digits gives 0, and one
// beyond 64 bits saturates.
int64_t ParseInteger(const char* text, int base) {
    if (text == nullptr) return 0;
    return std::strtoll(text, nullptr, base);
}

// ---------------------------------------------------------------------------------------------
// Text form

// The cycle guard of the text form: a conversion counter, the nesting depth and the counter at
// the start of the outermost conversion. An array whose stamp is at least the start is on the
// path being converted and is not entered again.
uint32_t s_textCounter = 0;
// Unlike the other two hooks this one may be null; AppendTextOf tests it and then appends nothing
// for an object.
ObjectTextHook s_objectText = nullptr;
int32_t s_textDepth = 0;
uint32_t s_textStart = 0;

// TextBuffer_Append measures its text with strlen, so the range is copied and terminated first.
// The range must be shorter than the 400 bytes of piece; the longest caller buffer,
// kNumberTextBytes, fits.
void AppendChars(char*& cursor, char*& start, int32_t& capacity, const char* first, const char* last) {
    char piece[400];
    const size_t n = static_cast<size_t>(last - first);
    std::memcpy(piece, first, n);
    piece[n] = '\0';
    TextBuffer_Append(cursor, start, capacity, piece);
}

// The longest 64-bit value, "-9223372036854775808", takes 20 characters, so to_chars has room for
// each integer type used here and its error code needs no test.
template <class Integer>
void AppendInteger(char*& cursor, char*& start, int32_t& capacity, Integer number) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    AppendChars(cursor, start, capacity, digits, end);
}

// "%.2f" of a number that is not integral and below 2^53 in magnitude, as printf rounds it (the
// exact binary value to the nearest hundredth, ties to even): the mantissa times 100 fits 64 bits,
// so the hundredths come out of one shift with the exact remainder. The length, or -1 for any
// other number.
int32_t TwoDecimals(double number, char* out) {
    constexpr int kExponentBias = 1075;  // a double is mantissa * 2^(exponent field - 1075)
    const auto bits = std::bit_cast<uint64_t>(number);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    // From this exponent on the lowest mantissa bit is worth at least 1, so there is no fraction
    // to round. It also keeps the shift below at 1 or more, which the computation of half needs.
    if (exponent >= kExponentBias) return -1;  // integral (or not finite)
    // Normal numbers have an implied top bit that is not stored. Subnormals (exponent field 0)
    // lack it and share the scale of field 1, hence the same test in the shift.
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (exponent != 0 ? uint64_t{1} << 52 : 0);
    const int shift = kExponentBias - (exponent != 0 ? exponent : 1);
    // The mantissa is below 2^53 and 100 is below 2^7, so the product stays below 2^60.
    const uint64_t scaled = mantissa * 100;
    uint64_t hundredths = 0;
    // Shifting a 64-bit value by 64 or more is undefined, so tiny numbers skip this and keep 0
    // hundredths.
    if (shift < 64) {
        hundredths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        // Ties go to the even hundredth: 0.125 scales to 12.5 and stays at 12, giving "0.12",
        // while 0.375 scales to 37.5 and goes up to 38, giving "0.38".
        if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }  // else below 2^-11: 0.00
    char* p = out;
    // Taken from the sign bit rather than the rounded result, so -0.001 gives "-0.00" as printf
    // does.
    if ((bits >> 63) != 0) *p++ = '-';
    p = std::to_chars(p, p + 24, hundredths / 100).ptr;
    // Both digits are written even when the first is zero: 250 hundredths give "2.50" and 205 give
    // "2.05".
    const auto cents = static_cast<int>(hundredths % 100);
    p[0] = '.';
    p[1] = static_cast<char>('0' + cents / 10);
    p[2] = static_cast<char>('0' + cents % 10);
    p[3] = '\0';
    return static_cast<int32_t>(p + 3 - out);
}

void AppendNumber(char*& cursor, char*& start, int32_t& capacity, double number) {
    char text[kNumberTextBytes];
    AppendChars(cursor, start, capacity, text, text + RValue_NumberText(number, text));
}

// Fills the digits from the right, four bits at a time, so leading zeros are kept and the width is
// fixed: with 64-bit pointers, address 0x1F gives "000000000000001F".
void AppendPointer(char*& cursor, char*& start, int32_t& capacity, const void* pointer) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[2 * sizeof(uintptr_t) + 1];
    uintptr_t bits = reinterpret_cast<uintptr_t>(pointer);
    for (int i = 2 * sizeof(uintptr_t) - 1; i >= 0; --i, bits >>= 4) text[i] = kHex[bits & 0xF];
    text[2 * sizeof(uintptr_t)] = '\0';
    TextBuffer_Append(cursor, start, capacity, text);
}

void AppendArray(char*& cursor, char*& start, int32_t& capacity, RValueArray* array) {
    TextBuffer_Append(cursor, start, capacity, "{ ");
    // A null array, one already on the path and one nested too deeply all print as an empty "{
    // }". An array whose only element is itself therefore gives "{ { {  } },  }".
    if (array != nullptr && array->visitStamp < s_textStart && s_textDepth <= kValueNestingLimit) {
        const uint32_t saved = array->visitStamp;
        // The counter only grows within an outermost conversion, so this stamp is at or above
        // s_textStart and closes the array to its own descendants.
        array->visitStamp = s_textCounter;
        ++array->refCount;  // kept alive should an element's conversion run script code
        // Row count, row table and row length are read again on each pass instead of being cached,
        // since converting an element can run script code that changes the array.
        for (int32_t r = 0; r < array->rowCount; ++r) {
            TextBuffer_Append(cursor, start, capacity, "{ ");
            for (int32_t c = 0; c < array->rows[r].length; ++c) {
                if (c > 0) TextBuffer_Append(cursor, start, capacity, ",");
                RValue_AppendText(cursor, start, capacity, &array->rows[r].items[c]);
            }
            TextBuffer_Append(cursor, start, capacity, " }, ");
        }
        // Restored on the way out: an array shared by two siblings is shown in full at both.
        array->visitStamp = saved;
        // Drops the reference taken above through the general release, which works on a value; the
        // array pointer must not be used after it, as this may have been the last reference.
        RValue holder;
        holder.arr = array;
        holder.flags = 0;
        holder.kind = VALUE_ARRAY;
        RValue_Release(&holder);
    }
    TextBuffer_Append(cursor, start, capacity, " }");
}

// Picks the written form by kind. Kinds that have none, and strings without text, leave the buffer
// as it was, so a caller cannot count on start being allocated afterwards.
void AppendTextOf(char*& cursor, char*& start, int32_t& capacity, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_UNSET:
            ScriptError("STRING argument is unset");
            break;
        case VALUE_REAL:
            AppendNumber(cursor, start, capacity, value->real);
            break;
        case VALUE_STRING:
            if (const char* text = RValue_GetStringText(value)) TextBuffer_Append(cursor, start, capacity, text);
            break;
        case VALUE_ARRAY:
            AppendArray(cursor, start, capacity, value->arr);
            break;
        case VALUE_PTR:
            AppendPointer(cursor, start, capacity, value->ptr);
            break;
        case VALUE_UNDEFINED:
            TextBuffer_Append(cursor, start, capacity, "undefined");
            break;
        case VALUE_OBJECT:
            if (value->obj == nullptr) {
                TextBuffer_Append(cursor, start, capacity, "null");
            } else if (s_objectText != nullptr) {
                RValue text;
                // Set before the hook runs, so that the release below finds a valid value even
                // when the hook leaves it alone.
                RValue_InitUnset(&text);
                // Only a string result is written; any other kind the hook may hand back is
                // dropped, and the release below covers both outcomes.
                if (s_objectText(value, &text) && text.Kind() == VALUE_STRING)
                    if (const char* chars = RValue_GetStringText(&text)) TextBuffer_Append(cursor, start, capacity, chars);
                RValue_Release(&text);
            }
            break;
        case VALUE_INT32:
            AppendInteger(cursor, start, capacity, value->v32);
            break;
        case VALUE_INT64:
            AppendInteger(cursor, start, capacity, value->v64);
            break;
        case VALUE_BOOL:
            // Booleans keep their state in the real field, so they print as digits and not as
            // words.
            TextBuffer_Append(cursor, start, capacity, value->real == 0.0 ? "0" : "1");
            break;
        default:  // vec3, vec4, vec44, accessor, null, iterator
            break;
    }
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Argument readers

bool ZVGetBool(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        // The threshold is 0.5, not 0: 0.5 itself reads as false and 0.7 as true. Negative numbers
        // and NaN are false.
        case VALUE_REAL: return v.real > 0.5;
        case VALUE_BOOL: return v.real != 0.0;
        case VALUE_INT32: return v.v32 > 0;
        case VALUE_INT64: return v.v64 > 0;
        default: ReportArgument(kZVGB, args, index); return false;
    }
}

float ZVGetFloat(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return static_cast<float>(v.real);
        case VALUE_INT32: return static_cast<float>(v.v32);
        // Passing through double gives the same rounding as the same number held as a real.
        case VALUE_INT64: return static_cast<float>(static_cast<double>(v.v64));
        default: ReportArgument(kZVGF, args, index); return 0.0f;
    }
}

// Reals and int64 values differ outside the 32-bit range: 4294967301.0 gives INT32_MIN, while the
// int64 4294967301 keeps its low 32 bits and gives 5. Strings and objects become a double first
// and follow the rule for reals, so a text that is no numeral gives INT32_MIN through its NaN.
int32_t ZVGetInt32(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Number_Trunc32(v.real);
        case VALUE_STRING:
        case VALUE_OBJECT: return Number_Trunc32(ScriptNumber(&v));
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<int32_t>(v.v64);
        default: ReportArgument(kZVGI32, args, index); return 0;
    }
}

int64_t ZVGetInt64(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Number_Trunc64(v.real);
        case VALUE_STRING:
        // Going through double means that a text beyond 2^53 can lose its last digits;
        // RValue_ToInt64 parses the integer directly and keeps them.
        case VALUE_OBJECT: return Number_Trunc64(ScriptNumber(&v));
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return v.v64;
        default: ReportArgument(kZVGI64, args, index); return 0;
    }
}

uint32_t ZVGetUint32(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        // Negative numbers wrap around modulo 2^32 by way of int64: -1.0 gives 4294967295, the
        // same as the int32 value -1 below.
        case VALUE_BOOL: return Number_TruncU32(v.real);
        case VALUE_STRING:
        case VALUE_OBJECT: return Number_TruncU32(ScriptNumber(&v));
        case VALUE_INT32: return static_cast<uint32_t>(v.v32);
        case VALUE_INT64: return static_cast<uint32_t>(v.v64);
        default: ReportArgument(kZVGU32, args, index); return 0;
    }
}

double ZVGetReal(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.real;
        case VALUE_STRING:
        case VALUE_OBJECT: return ScriptNumber(&v);
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: ReportArgument(kZVGR, args, index); return 0.0;
    }
}

const char* ZVGetString(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        // Null is also possible for a string value that has no record or no text, so a null result
        // does not prove that the kind was wrong.
        case VALUE_STRING: return RValue_GetStringText(&v);
        case VALUE_OBJECT: return nullptr;
        default: ReportArgument(kZVGS, args, index); return nullptr;
    }
}

void* ZVGetPtr(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    if (v.Kind() == VALUE_PTR) return v.ptr;
    ReportArgument(kZVGP, args, index);
    return nullptr;
}

intptr_t ZVGetNumberOrPtr(const RValue* args, int32_t index) {
    const RValue& v = args[index];
    switch (v.Kind()) {
        // Reals pass through 32 bits even though the result is wider: anything outside int32 gives
        // INT32_MIN. Larger numbers have to arrive as int64.
        case VALUE_REAL: return Number_Trunc32(v.real);
        case VALUE_INT32: return v.v32;
        // Pointer-sized on this build: int64 values and pointers keep all 64 bits.
        case VALUE_INT64: return static_cast<intptr_t>(v.v64);
        case VALUE_PTR: return reinterpret_cast<intptr_t>(v.ptr);
        // The error result -1 is also a legitimate number, so it cannot tell a caller that the
        // kind was wrong. Booleans land here too.
        default: ReportArgument(kZVGNP, args, index); return -1;
    }
}

// -------------------------------------------------------------------------------------------------
// Value conversions

double RValue_ToReal(RValue* value) {
    // Null means the array chain did not end or could not be grown; the result is then 0 without a
    // report.
    const RValue* v = ConvertedValue(value);
    if (v == nullptr) return 0.0;
    switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->real;
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(v);
            // Reads the longest leading number and ignores the rest: "12abc" gives 12 and "abc"
            // gives 0. The argument reader ZVGetReal gives NaN for both.
            return text != nullptr ? Text_StrtodC(text, nullptr) : 0.0;
        }
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<double>(v->v64);
        case VALUE_UNDEFINED: return 0.0;
        // Pointers and objects end here; this conversion does not consult the object number hook.
        default: ReportConversion(kReal, v); return 0.0;
    }
}

int32_t RValue_ToInt32(RValue* value) {
    const RValue* v = ConvertedValue(value);
    if (v == nullptr) return 0;
    switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Number_Trunc32(v->real);
        case VALUE_STRING: {
            // strtol with a 32-bit long: out-of-range texts saturate.
            const int64_t n = ParseInteger(RValue_GetStringText(v), 10);
            // Only texts saturate: "3000000000" gives 2147483647, while the int64 3000000000 keeps
            // its low 32 bits and gives -1294967296.
            return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
        }
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<int32_t>(v->v64);
        case VALUE_PTR: return static_cast<int32_t>(reinterpret_cast<intptr_t>(v->ptr));
        case VALUE_UNDEFINED: return 0;
        default: ReportConversion(kI32, v); return 0;
    }
}

int64_t RValue_ToInt64(RValue* value) {
    const RValue* v = ConvertedValue(value);
    if (v == nullptr) return 0;
    switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Number_Trunc64(v->real);
        // Parsed as an integer and not through double, so all 64 bits of a long numeral survive.
        case VALUE_STRING: return ParseInteger(RValue_GetStringText(v), 10);
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return v->v64;
        case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr);
        case VALUE_UNDEFINED: return 0;
        default: ReportConversion(kI64, v); return 0;
    }
}

void* RValue_ToPtr(RValue* value) {
    const RValue* v = ConvertedValue(value);
    if (v == nullptr) return nullptr;
    switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return reinterpret_cast<void*>(static_cast<intptr_t>(Number_Trunc64(v->real)));
        // Texts are read as hexadecimal, the base AppendPointer writes, with or without "0x": "1F"
        // gives address 31.
        case VALUE_STRING: return reinterpret_cast<void*>(static_cast<intptr_t>(ParseInteger(RValue_GetStringText(v), 16)));
        case VALUE_INT32: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v32));
        case VALUE_INT64: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v64));
        case VALUE_PTR: return v->ptr;
        case VALUE_UNDEFINED: return nullptr;
        default: ReportConversion(kPtr, v); return nullptr;
    }
}

// Truncates before comparing, so 0.7 becomes 0 and is false, where ZVGetBool calls it true. A text
// counts by its leading integer: "1" is true, "true" is false.
bool RValue_ToBool(RValue* value) { return RValue_ToInt32(value) > 0; }

// Different values can share a key, so a match still needs a comparison: 1.2 and 1.9 both give 1.
// Arrays are not followed to their first element as in the conversions above.
int32_t RValue_ToHash(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL: return Number_Trunc32(value->real);
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            return text != nullptr ? static_cast<int32_t>(Crc32_String(text)) : 0;
        }
        case VALUE_INT32:
        // An int32 is read through the 64-bit field; its low half holds the number on a
        // little-endian machine, so int32 5, int64 5 and real 5.0 share the key 5.
        case VALUE_INT64: return static_cast<int32_t>(value->v64 & 0xFFFFFFFF);
        case VALUE_ARRAY:
        case VALUE_UNDEFINED: {
            // The array's identity: the address of its row table.
            const RValueArray* array = value->Kind() == VALUE_ARRAY ? value->arr : nullptr;
            return array != nullptr ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(array->rows)) : 0;
        }
        case VALUE_UNSET:
            ScriptError("HASH argument is unset");
            return static_cast<int32_t>(value->v64 & 0xFFFFFFFF);
        default: return static_cast<int32_t>(value->v64 & 0xFFFFFFFF);
    }
}

double Text_StrtodC(const char* text, char** end) {
    // Created once, on the first call, and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point and read "1.5" as 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, cLocale);
}

// -------------------------------------------------------------------------------------------------
// Text form

void TextBuffer_Append(char*& cursor, char*& start, int32_t& capacity, const char* text) {
    if (text == nullptr) return;
    const int64_t used = start != nullptr ? cursor - start : 0;
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // Counts the terminator as well, which the next append overwrites.
    const int64_t needed = used + length + 1;
    if (start == nullptr || capacity < needed) {
        // Doubling keeps the number of reallocations low over many small appends. A null start
        // with capacity 0 and the text "abc" needs 4 bytes and gets 5; adding "def" then needs 7
        // and gets 10.
        int64_t grown = 2 * static_cast<int64_t>(capacity);
        if (grown < needed + 1) grown = needed + 1;
        // Text longer than a 32-bit capacity is dropped rather than overflowing the count.
        if (grown > INT32_MAX) return;
        void* block = MemoryManager::ReAlloc(start, static_cast<uint32_t>(grown), __FILE__, __LINE__);
        if (block == nullptr) return;
        start = static_cast<char*>(block);
        capacity = static_cast<int32_t>(grown);
        // The block may have moved, so the cursor is rebuilt from its offset.
        cursor = start + used;
    }
    std::memcpy(cursor, text, static_cast<size_t>(length) + 1);
    cursor += length;
}

int32_t RValue_NumberText(double number, char* out) {
    // Only NaN differs from itself. It is handled first because no later comparison would
    // recognise it.
    if (number != number) {
        std::memcpy(out, "NaN", 4);
        return 3;
    }
    const int64_t integral = Number_Trunc64(number);
    char* end;
    // True only for whole numbers within int64, since Number_Trunc64 gives INT64_MIN for the rest.
    // Negative zero compares equal to 0 and prints as "0".
    if (static_cast<double>(integral) == number) {
        end = std::to_chars(out, out + 24, integral).ptr;
    } else {
        const int32_t length = TwoDecimals(number, out);
        if (length >= 0) return length;
        // Reached by infinities and by whole numbers too large for int64, which therefore end in
        // ".00": 2^63 gives "9223372036854775808.00". One byte is held back for the terminator.
        end = std::to_chars(out, out + kNumberTextBytes - 1, number, std::chars_format::fixed, 2).ptr;
    }
    *end = '\0';
    return static_cast<int32_t>(end - out);
}

RValueString* RValue_NumberRecord(double number) {
    char text[kNumberTextBytes];
    const int32_t length = RValue_NumberText(number, text);
    RValueString* record = RValueString_Alloc(length);
    // The terminator is not copied because RValueString_Alloc has already written it at this
    // length.
    if (record != nullptr) std::memcpy(record->text, text, static_cast<size_t>(length));
    return record;
}

void RValue_AppendText(char*& cursor, char*& start, int32_t& capacity, const RValue* value) {
    // Incrementing the maximum would wrap to 0, and since no stamp is below a start of 0, no array
    // would be entered; after the reset the count goes to 1.
    if (s_textDepth == 0 && s_textCounter == UINT32_MAX) s_textCounter = 0;  // nothing is on the path now
    ++s_textCounter;
    // Only the outermost call sets the start. A conversion begun by the object hook while another
    // is running counts as nested, so arrays on the path stay closed to it as well.
    if (s_textDepth == 0) s_textStart = s_textCounter;
    ++s_textDepth;
    AppendTextOf(cursor, start, capacity, value);
    --s_textDepth;
}

// ---------------------------------------------------------------------------------------------
// Texts to numbers, as the script runtime reads a numeral

namespace {

// The general categories that count as white space above 0xA0: Mc, Zs, Zl, Zp, Cc, Cf, Cs, Co.
bool InWhiteSpaceCategory(uint32_t codePoint) {
    const uint16_t category = Unicode_Category(codePoint);
    // The range test relies on the constants from kUcZs to kUcCo being consecutive in the order
    // listed above.
    return category == kUcMc || (category >= kUcZs && category <= kUcCo);
}

const char* SkipWhiteSpace(const char* p) {
    for (;;) {
        // Decoding advances a copy, so p still points at the first byte of the character that
        // turns out not to be blank.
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
    // A lone sign or point is no numeral, while "5." and ".5" both are.
    if (!digits) return p;
    if (*q == 'e' || *q == 'E') {
        // The exponent is taken only when a digit follows: in "1e+" the numeral ends after the 1,
        // and JS_StringToNumber then gives NaN for the rest.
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

}  // namespace

double JS_NaN() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF}); }

bool JS_IsWhiteSpace(uint32_t codePoint) {
    switch (codePoint) {
        case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
            return true;
        default:
            // The bounds come before the category lookup and keep numbers beyond the Unicode range
            // out of it. Control characters not listed above, such as 0x85, are not blank, since
            // categories count only above 0xA0.
            return codePoint > 0xA0 && codePoint < 0x110000 && InWhiteSpaceCategory(codePoint);
    }
}

double JS_StringToNumber(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return 0.0;
    double value;
    // Hexadecimal takes no sign: "-0x10" goes to the decimal branch, which reads "-0" and leaves
    // "x10", so the result is NaN.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return JS_NaN();
        value = 0.0;
        // Accumulates in a double, so long numerals lose precision instead of overflowing: "0x1F"
        // gives 1 * 16 + 15 = 31.
        for (; HexDigit(*p) >= 0; ++p) value = value * 16.0 + HexDigit(*p);
    } else if (*p == 'I') {
        if (!StartsWith(p, "Infinity")) return JS_NaN();
        value = HUGE_VAL;
        // Steps over the 8 letters; the signed form below steps over 9 characters.
        p += 8;
    } else if ((*p == '-' || *p == '+') && StartsWith(p + 1, "Infinity")) {
        value = *p == '-' ? -HUGE_VAL : HUGE_VAL;
        p += 9;
    } else if (*p == '-' || *p == '+' || *p == '.' || IsDigit(*p)) {
        const char* end = ScanDecimal(p);
        if (end == p) return JS_NaN();
        // Copies the numeral out so that strtod sees just the characters ScanDecimal accepted.
        value = Text_StrtodC(std::string(p, end).c_str(), nullptr);
        p = end;
    } else {
        return JS_NaN();
    }
    p = SkipWhiteSpace(p);
    // Only blanks may follow the numeral: "12 " gives 12, "12 px" gives NaN.
    return *p == '\0' ? value : JS_NaN();
}

void RValue_SetObjectTextHook(ObjectTextHook hook) { s_objectText = hook; }

// Null restores the default, under which objects read as 0, and keeps the pointer callable.
void RValue_SetObjectNumberHook(ObjectNumberHook hook) { s_objectNumber = hook != nullptr ? hook : NoObjectNumber; }

void RValue_SetObjectTargetHook(ObjectTargetHook hook) { s_objectTarget = hook != nullptr ? hook : NoObjectTarget; }

bool RValue_ObjectTarget(const RValue* value, int32_t* target) {
    // The kind is tested first, so the hook sees objects only. The target is meaningful only when
    // the result is true; for other kinds it is left untouched.
    return value->Kind() == VALUE_OBJECT && s_objectTarget(value, target);
}
