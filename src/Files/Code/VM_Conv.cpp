// The conversion instruction "conv": replaces the top entry by an entry of another data type.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Javascript/JSOperators.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {

// Bits 8-11 of the word: ToBoolean wins over ToNumber; anything else is the typed conversion.
constexpr uint32_t kSelectToBoolean = 1;
constexpr uint32_t kSelectToNumber = 2;

// The type a source is converted from.
enum Source : uint8_t { SRC_DOUBLE, SRC_FLOAT, SRC_INT32, SRC_INT64, SRC_BOOL, SRC_STRING, SRC_NONE };

struct SourceValue {
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        RValueString* s;
        uint64_t bits;
    };
    uint8_t type;
    bool unset;  // a variable that was never set: the instruction stops
};

[[gnu::cold]] void SourceError(VMExecFrame* frame, const char* text) { VM_Error(frame, "%s", text); }

// An object source. Object-mode games hold instances as values where a legacy game holds ids: a
// conversion to a number, a bool or a text reads an instance value as its instance's id and the
// null object of a search's miss as noone, so `if (m)` is false for a miss and true for a hit (or
// a destroyed instance's value), as with ids. A conversion to a variable keeps no such reading
// (the value would lose its instance), and other objects take none: both are malformed.
[[gnu::noinline]] void ObjectSource(const uint8_t* entry, uint32_t destination, VMExecFrame* frame, SourceValue& v) {
    const RValue value = VM_Load<RValue>(entry);
    int32_t target = 0;
    if (destination != VM_TYPE_VARIABLE && g_GameHeader.objectMode && Variable_InstanceValueTarget(&value, &target)) {
        v.d = target;
        v.type = SRC_DOUBLE;
        return;
    }
    SourceError(frame, "DoConv :1: Malformed variable");
}

inline SourceValue ResolveSource(uint32_t type, uint32_t destination, const uint8_t* entry, VMExecFrame* frame) {
    SourceValue v;
    v.bits = 0;
    v.type = SRC_NONE;
    v.unset = false;
    switch (type) {
        case VM_TYPE_DOUBLE: v.d = VM_Load<double>(entry); v.type = SRC_DOUBLE; break;
        case VM_TYPE_FLOAT: v.f = VM_Load<float>(entry); v.type = SRC_FLOAT; break;
        case VM_TYPE_INT32: v.i = VM_Load<int32_t>(entry); v.type = SRC_INT32; break;
        case VM_TYPE_INT64: v.l = VM_Load<int64_t>(entry); v.type = SRC_INT64; break;
        case VM_TYPE_BOOL: v.i = VM_Load<int32_t>(entry); v.type = SRC_BOOL; break;
        case VM_TYPE_STRING: v.s = VM_Load<RValueString*>(entry); v.type = SRC_STRING; break;
        case VM_TYPE_VARIABLE: {
            const uint32_t kindWord = VM_Load<uint32_t>(entry + kEntryKind);
            // A kind word with bits above the kind is malformed, whatever its low bits say.
            switch (kindWord) {
                case VALUE_REAL:
                case VALUE_BOOL: v.d = VM_Load<double>(entry); v.type = SRC_DOUBLE; break;
                case VALUE_STRING: v.s = VM_Load<RValueString*>(entry); v.type = SRC_STRING; break;
                case VALUE_INT32: v.i = VM_Load<int32_t>(entry); v.type = SRC_INT32; break;
                case VALUE_INT64: v.l = VM_Load<int64_t>(entry); v.type = SRC_INT64; break;
                case VALUE_UNDEFINED:
                case VALUE_NULL: v.i = VM_Load<int32_t>(entry); v.type = SRC_BOOL; break;
                case VALUE_UNSET: v.unset = true; break;
                case VALUE_ARRAY: SourceError(frame, "DoConv :1: illegal array use"); break;
                case VALUE_PTR: SourceError(frame, "DoConv :1: illegal pointer use"); break;
                case VALUE_OBJECT: ObjectSource(entry, destination, frame, v); break;
                default: SourceError(frame, "DoConv :1: Malformed variable"); break;
            }
            break;
        }
        default: break;  // constants convert to nothing
    }
    return v;
}

// ---- Text --------------------------------------------------------------------------------------

const char* TextOf(const RValueString* record) { return record != nullptr ? record->text : nullptr; }

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi and atol: leading white space, a sign, decimal digits; a value past the 64-bit range
// saturates as strtol does, and the result is its low 32 bits. A null text is 0.
int32_t TextToInt32(const char* text) {
    if (text == nullptr) return 0;
    while (IsCSpace(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? 0u - magnitude : magnitude));
}

double TextToDouble(const char* text) { return text != nullptr ? Text_StrtodC(text, nullptr) : 0.0; }

bool TextIsTrue(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }

// A double rounded to float; magnitudes beyond the float range become the infinity they round to.
float RoundToFloat(double d) {
    constexpr double kFloatOverflow = FLT_MAX + 0x1p103;  // half an ulp above the largest float
    if (d >= kFloatOverflow) return HUGE_VALF;
    if (d <= -kFloatOverflow) return -HUGE_VALF;
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// "%g" in the C locale (std::to_chars with precision 6 is printf's %g, without a locale).
RValueString* FormatG(double d) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::general, 6);
    *end = '\0';
    RValue made;
    RValue_CreateString(&made, ec == std::errc() ? text : "");
    return made.str;
}
RValueString* MakeText(const char* text) {
    RValue made;
    RValue_CreateString(&made, text);
    return made.str;
}
RValueString* FormatInteger(int64_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    return MakeText(text);
}

// ---- Conversion table --------------------------------------------------------------------------

// The converted value, by destination.
struct Converted {
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        RValueString* s;
        uint64_t bits;
    };
    uint32_t kind;  // for a variable destination
};

double ToDouble(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return v.d;
        case SRC_FLOAT: return VM_DoubleToInt32(v.f);
        case SRC_INT32: return v.i;
        case SRC_INT64: return static_cast<double>(v.l);
        case SRC_BOOL: return v.i != 0 ? 1.0 : 0.0;
        default: return TextToDouble(TextOf(v.s));
    }
}
float ToFloat(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return RoundToFloat(v.d);
        case SRC_FLOAT: return v.f;
        case SRC_INT32: return static_cast<float>(v.i);
        case SRC_INT64: return static_cast<float>(static_cast<double>(v.l));
        case SRC_BOOL: return v.i != 0 ? 1.0f : 0.0f;
        default: return RoundToFloat(TextToDouble(TextOf(v.s)));
    }
}
int32_t ToInt32(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return VM_DoubleToInt32(v.d);
        case SRC_FLOAT: return VM_DoubleToInt32(v.f);
        case SRC_INT32: return v.i;
        case SRC_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v.l));
        case SRC_BOOL: return v.i != 0 ? 1 : 0;
        default: return TextToInt32(TextOf(v.s));
    }
}
int64_t ToInt64(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return VM_DoubleToInt64(v.d);
        case SRC_FLOAT: return VM_DoubleToInt64(v.f);
        case SRC_INT32: return v.i;
        case SRC_INT64: return v.l;
        case SRC_BOOL: return v.i != 0 ? 1 : 0;
        default: return TextToInt32(TextOf(v.s));
    }
}
bool ToBool(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return v.d > 0.5;
        case SRC_FLOAT: return v.f > 0.5f;
        case SRC_INT32: return v.i > 0;
        case SRC_INT64: return v.l > 0;
        case SRC_BOOL: return v.i != 0;
        default: return TextIsTrue(TextOf(v.s));
    }
}
RValueString* ToText(const SourceValue& v) {
    switch (v.type) {
        case SRC_DOUBLE: return FormatG(v.d);
        case SRC_FLOAT: return FormatG(v.f);
        case SRC_INT32: return FormatInteger(v.i);
        case SRC_INT64: return FormatInteger(v.l);
        case SRC_BOOL: return MakeText(v.i != 0 ? "true" : "false");
        default: return v.s;  // moved: the record changes hands, not its count
    }
}
Converted ToVariable(const SourceValue& v) {
    Converted c;
    c.bits = 0;
    switch (v.type) {
        case SRC_DOUBLE: c.d = v.d; c.kind = VALUE_REAL; break;
        case SRC_FLOAT: c.d = v.f; c.kind = VALUE_REAL; break;
        case SRC_INT32: c.d = v.i; c.kind = VALUE_REAL; break;
        case SRC_INT64: c.l = v.l; c.kind = VALUE_INT64; break;
        case SRC_BOOL: c.d = v.i != 0 ? 1.0 : 0.0; c.kind = VALUE_BOOL; break;
        default: c.s = v.s; c.kind = VALUE_STRING; break;
    }
    return c;
}

Converted Convert(uint32_t destination, const SourceValue& v) {
    Converted c;
    c.bits = 0;
    c.kind = VALUE_REAL;
    switch (destination) {
        case VM_TYPE_DOUBLE: c.d = ToDouble(v); break;
        case VM_TYPE_FLOAT: c.f = ToFloat(v); break;
        case VM_TYPE_INT32: c.i = ToInt32(v); break;
        case VM_TYPE_INT64: c.l = ToInt64(v); break;
        case VM_TYPE_BOOL: c.i = ToBool(v) ? 1 : 0; break;
        case VM_TYPE_STRING: c.s = ToText(v); break;
        default: return ToVariable(v);
    }
    // A string source that was read rather than moved gives up its record.
    if (v.type == SRC_STRING && destination != VM_TYPE_STRING) RValueString_SafeRelease(v.s);
    return c;
}

void WriteConverted(uint8_t* slot, uint32_t source, uint32_t destination, const Converted& c) {
    switch (destination) {
        case VM_TYPE_FLOAT: VM_Store<float>(slot, c.f); break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: VM_Store<int32_t>(slot, c.i); break;
        case VM_TYPE_STRING: VM_Store<RValueString*>(slot, c.s); break;
        case VM_TYPE_VARIABLE:
            VM_Store<uint64_t>(slot + kEntryPayload, c.bits);
            VM_Store<uint32_t>(slot + kEntryKind, c.kind);
            // A variable source keeps its flags (the conversion normalises the value). From a
            // narrower entry the slot reaches into stack bytes that belong to no value: the new
            // value gets flags 0 there, as the direct int32 conversion gives it, rather than
            // whatever an earlier instruction left.
            if (source != VM_TYPE_VARIABLE) VM_Store<uint32_t>(slot + kEntryFlags, 0);
            break;
        default: VM_Store<uint64_t>(slot, c.bits); break;  // double, int64
    }
}

// A source that was reported (array, pointer, malformed) or that no conversion takes (a constant
// type). A reported variable still converts through the argument readers, or its text form for a
// string; a variable destination, or a source that is no variable, is an execution error and the
// slot gets a neutral value (0, the number 0, a null string).
[[gnu::cold]] uint8_t* ConvertWithoutSource(uint32_t word, uint8_t* sp, uint8_t* slot, VMExecFrame* frame) {
    const uint32_t source = VM_Type1(word);
    const uint32_t destination = VM_Type2(word);
    Converted c;
    c.bits = 0;
    c.kind = VALUE_REAL;
    if (source != VM_TYPE_VARIABLE || destination == VM_TYPE_VARIABLE) {
        VM_Error(frame, "%s", "DoConv :: Execution Error");
        VM_ReleaseEntry(source, sp);
        WriteConverted(slot, source, destination, c);
        return slot;
    }
    RValue value = VM_Load<RValue>(sp);
    switch (destination) {
        case VM_TYPE_DOUBLE: c.d = ZVGetReal(&value, 0); break;
        case VM_TYPE_FLOAT: c.f = ZVGetFloat(&value, 0); break;
        case VM_TYPE_INT32: c.i = ZVGetInt32(&value, 0); break;
        case VM_TYPE_INT64: c.l = ZVGetInt64(&value, 0); break;
        case VM_TYPE_BOOL: c.i = ZVGetBool(&value, 0) ? 1 : 0; break;
        default: {  // string: the value's text form
            char* start = nullptr;
            char* cursor = nullptr;
            int32_t capacity = 0;
            RValue_AppendText(cursor, start, capacity, &value);
            c.s = MakeText(start != nullptr ? start : "");
            MemoryManager::Free(start);
            break;
        }
    }
    VM_ReleaseEntryCopy(&value, sp);
    WriteConverted(slot, source, destination, c);
    return slot;
}

[[gnu::cold]] uint8_t* ConvertToNoSlot(uint32_t word, uint8_t* sp, VMExecFrame* frame) {
    VM_Error(frame, "%s", "DoConv :: Execution Error");
    VM_ReleaseEntry(VM_Type1(word), sp);
    return sp + VM_StackEntrySize(VM_Type1(word));
}

// ---- ECMAScript forms -----------------------------------------------------------------------------

[[gnu::noinline]] uint8_t* ScriptConv(uint32_t word, uint8_t* sp, uint32_t selector) {
    RValue value;
    RValue_InitUnset(&value);
    uint8_t* end = VM_ReadStackEntry(&value, VM_Type1(word), sp);
    if (value.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("could not find lhs variable on conv"), sp;
    if (selector & kSelectToBoolean) {
        const bool truth = JS_ToBoolean(&value);
        VM_ReleaseEntryCopy(&value, sp);
        uint8_t* slot = end - sizeof(int32_t);
        VM_Store<int32_t>(slot, truth ? 1 : 0);
        return slot;
    }
    RValue number;
    number.v64 = 0;
    number.flags = 0;
    number.kind = VALUE_REAL;
    if (JS_NumberOperand(&number, &value, "DoConv - could not convert expr to a number") != kJSDone) return sp;
    VM_ReleaseEntryCopy(&value, sp);
    RValue result{};
    result.real = number.Kind() == VALUE_REAL ? number.real : 0.0;
    result.kind = VALUE_REAL;
    uint8_t* slot = end - sizeof(RValue);
    VM_StoreValue(slot, result);
    return slot;
}

}  // namespace

VM_HANDLER(DoConv) {
    (void)operand;
    const uint32_t selector = VM_Selector(word);
    if (selector & (kSelectToBoolean | kSelectToNumber)) [[unlikely]]
        return ScriptConv(word, sp, selector);
    const uint32_t source = VM_Type1(word);
    const uint32_t destination = VM_Type2(word);
    const SourceValue v = ResolveSource(source, destination, sp, frame);
    if (v.unset) [[unlikely]] {
        JS_ThrowReferenceError("DoConv :1: Could not find variable");
        return sp;
    }
    if (destination > VM_TYPE_STRING) [[unlikely]]
        return ConvertToNoSlot(word, sp, frame);
    uint8_t* slot = sp + VM_StackEntrySize(source) - VM_StackEntrySize(destination);
    if (v.type == SRC_NONE) [[unlikely]]
        return ConvertWithoutSource(word, sp, slot, frame);
    WriteConverted(slot, source, destination, Convert(destination, v));
    return slot;
}

VM_HANDLER(VM_ConvInt32ToVariable) {
    (void)word;
    (void)operand;
    (void)frame;
    RValue value{};
    value.real = VM_Load<int32_t>(sp);
    value.kind = VALUE_REAL;
    uint8_t* slot = sp + sizeof(int32_t) - sizeof(RValue);
    VM_StoreValue(slot, value);
    return slot;
}
