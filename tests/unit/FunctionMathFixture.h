// Calls the maths family's handlers directly, on arguments laid out as the interpreter lays them
// out, and catches the error reports they make with their fatal flag.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "OwnedValue.h"

namespace mathtest {

// A value that releases what it holds when it goes. Arrays remember their owner by address, so a
// value is never moved or copied: arguments are retained copies.
class Value : public OwnedValue {
public:
    Value() : OwnedValue(0.0) {}
    explicit Value(double number) : OwnedValue(number) {}
    explicit Value(const char* text) : OwnedValue(text) {}
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    // An array whose row 0 holds the numbers.
    static void FillRow(Value& array, std::initializer_list<double> numbers) {
        int32_t i = 0;
        for (double n : numbers) {
            RValue cell{};
            RValue_SetReal(&cell, n);
            RValue_SetIndexed(array.get(), &cell, i++);
        }
    }
};

// An argument: a value of its own (released after the call) made by the helpers below.
inline RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
inline RValue Text(const char* text) {
    RValue v{};
    RValue_SetString(&v, text);
    return v;
}
inline RValue OfKind(uint32_t kindWord, int64_t payload = 0) {
    RValue v{};
    v.v64 = payload;
    v.kind = kindWord;
    return v;
}
inline RValue Bool(bool b) {
    RValue v = Real(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}
inline RValue Int32(int32_t n) {
    RValue v = OfKind(VALUE_INT32);
    v.v32 = n;
    return v;
}
// A shared reference to a value the test holds (an array keeps its record).
inline RValue Share(const Value& held) { return RValue_Retained(held.get()); }

// Runs the handler with the arguments (which it takes over); the result starts as the number 0.
inline void Invoke(TRoutine handler, Value& result, std::initializer_list<RValue> arguments) {
    std::vector<RValue> args(arguments);
    handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
}

inline double Number(TRoutine handler, std::initializer_list<RValue> arguments) {
    Value result;
    Invoke(handler, result, arguments);
    EXPECT_TRUE(result.Kind() == VALUE_REAL || result.Kind() == VALUE_BOOL) << RValue_KindName(result.get());
    return result.Real();
}

inline std::string String(TRoutine handler, std::initializer_list<RValue> arguments) {
    Value result;
    Invoke(handler, result, arguments);
    EXPECT_EQ(result.Kind(), VALUE_STRING);
    return result.Text();
}

// Reports in place of the normal error path, with their fatal flag.
class Reports {
public:
    Reports() {
        Caught().clear();
        m_previous = Error_SetCatcher(&Catch);
    }
    ~Reports() { Error_SetCatcher(m_previous); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    static std::vector<std::pair<std::string, bool>>& Caught() {
        static std::vector<std::pair<std::string, bool>> caught;
        return caught;
    }
    // True when exactly one report was made, with this text and this flag.
    static bool Once(const std::string& text, bool fatal) {
        return Caught().size() == 1 && Caught()[0].first == text && Caught()[0].second == fatal;
    }
    static bool None() { return Caught().empty(); }
    static void Clear() { Caught().clear(); }

private:
    static void Catch(const char* text, bool fatal) { Caught().emplace_back(text, fatal); }
    ErrorCatcher m_previous;
};

inline double Bits(float f) { return static_cast<double>(f); }

}  // namespace mathtest
