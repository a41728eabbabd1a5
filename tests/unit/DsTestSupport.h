// Small helpers of the data-structure tests: values that release themselves, a console that
// keeps what it prints, and a builder of hex texts.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Runner/Console.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

// One script value owned by the test.
class TestValue {
public:
    TestValue() { Set(VALUE_REAL, 0); }
    TestValue(const TestValue& other) : TestValue() { RValue_Copy(&v, &other.v); }
    TestValue& operator=(const TestValue& other) {
        RValue_Copy(&v, &other.v);
        return *this;
    }
    ~TestValue() { RValue_Release(&v); }

    static TestValue Real(double d) {
        TestValue t;
        t.v.real = d;
        return t;
    }
    static TestValue Int32(int32_t i) {
        TestValue t;
        t.Set(VALUE_INT32, 0);
        t.v.v32 = i;
        return t;
    }
    static TestValue Int64(int64_t i) {
        TestValue t;
        t.Set(VALUE_INT64, i);
        return t;
    }
    static TestValue Bool(bool b) {
        TestValue t;
        t.Set(VALUE_BOOL, 0);
        t.v.real = b ? 1.0 : 0.0;
        return t;
    }
    static TestValue Str(const char* text) {
        TestValue t;
        RValue_SetString(&t.v, text);
        return t;
    }
    static TestValue Undefined() {
        TestValue t;
        t.Set(VALUE_UNDEFINED, 0);
        return t;
    }
    static TestValue Kind(uint32_t kindWord, int64_t payload) {
        TestValue t;
        t.Set(kindWord, payload);
        return t;
    }
    // A real carrying a nested-structure mark.
    static TestValue Marked(double index, uint32_t mark) {
        TestValue t = Real(index);
        t.v.kind |= mark;
        return t;
    }
    // A one-row array of reals.
    static TestValue Array(std::initializer_list<double> items) {
        TestValue t;
        t.Set(VALUE_ARRAY, 0);
        t.v.arr = RValueArray_Create(&t.v);
        RValueArray_GrowRows(t.v.arr, 1);
        RValueArray_GrowRow(t.v.arr, 0, static_cast<int32_t>(items.size()));
        int32_t i = 0;
        for (double d : items) t.v.arr->rows[0].items[i++].real = d;
        return t;
    }

    RValue* get() { return &v; }
    const RValue* get() const { return &v; }
    operator const RValue*() const { return &v; }
    operator RValue*() { return &v; }

    RValue v;

private:
    void Set(uint32_t kind, int64_t payload) {
        v.v64 = payload;
        v.flags = 0;
        v.kind = kind;
    }
};

// "real 3", "string ab", ... for comparing contents in tests.
inline std::string Describe(const RValue* value) {
    if (value == nullptr) return "null";
    char text[128];
    switch (value->Kind()) {
        case VALUE_REAL: std::snprintf(text, sizeof text, "real %g", value->real); break;
        case VALUE_BOOL: std::snprintf(text, sizeof text, "bool %g", value->real); break;
        case VALUE_INT32: std::snprintf(text, sizeof text, "int32 %d", value->v32); break;
        case VALUE_INT64: std::snprintf(text, sizeof text, "int64 %lld", static_cast<long long>(value->v64)); break;
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_STRING: {
            const char* s = RValue_GetStringText(value);
            return s != nullptr ? std::string("string ") + s : "string <none>";
        }
        case VALUE_ARRAY: {
            std::string out = "array[";
            const RValueArray* array = value->arr;
            for (int32_t r = 0; array != nullptr && r < array->rowCount; ++r) {
                out += r > 0 ? "|" : "";
                for (int32_t c = 0; c < array->rows[r].length; ++c)
                    out += (c > 0 ? "," : "") + Describe(&array->rows[r].items[c]);
            }
            return out + "]";
        }
        default: std::snprintf(text, sizeof text, "kind %u", value->kind); break;
    }
    if ((value->kind & 0xC0000000u) != 0) return std::string(text) + " marked";
    return text;
}

// A console that keeps every line it is given.
struct CaptureConsole : tagIConsole {
    std::string text;
    bool IsActive(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
};

// Points one of the runner's consoles at a capture for a scope.
class ConsoleCapture {
public:
    explicit ConsoleCapture(tagIConsole*& slot) : m_slot(slot), m_previous(slot) { m_slot = &console; }
    ~ConsoleCapture() { m_slot = m_previous; }
    CaptureConsole console;

private:
    tagIConsole*& m_slot;
    tagIConsole* m_previous;
};

// Builds the hex text of a container form by hand.
struct HexText {
    std::string text;

    HexText& Bytes(const void* data, size_t count) {
        static const char kDigits[] = "0123456789ABCDEF";
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
        return *this;
    }
    HexText& I32(int32_t v) { return Bytes(&v, 4); }
    HexText& I64(int64_t v) { return Bytes(&v, 8); }
    HexText& Real(double v) { return Bytes(&v, 8); }
    HexText& Str(const char* s) {
        I32(static_cast<int32_t>(std::strlen(s)));
        return Bytes(s, std::strlen(s));
    }
    // Values in the current form.
    HexText& RealValue(double v) { return I32(VALUE_REAL).Real(v); }
    HexText& StrValue(const char* s) { return I32(VALUE_STRING).Str(s); }
    const char* c_str() const { return text.c_str(); }
};

// The data-structure tables as a fresh process has them: whatever earlier tests left is destroyed,
// and the counts, which never fall while a process runs, start again from 0.
inline void DsTables_Empty() {
    CDsScopedLock lock;
    const auto empty = [](auto& table) {
        for (int32_t index = 0; index < table.count; ++index) table.Free(index);
        table.count = 0;
        table.firstFree = 0;
    };
    empty(g_DsMaps), empty(g_DsLists), empty(g_DsStacks), empty(g_DsQueues), empty(g_DsGrids), empty(g_DsPriorities);
}

// Takes a text a container wrote, frees it, and hands it back as a std::string.
inline std::string TakeText(char* text) {
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}
