// Calling a registered built-in by name, as the call instruction does.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValueConvert.h"
#include "OwnedValue.h"

// Runs the handler registered under name on args (which stay the caller's): g_CurrentBuiltinName
// names the built-in during the call and is put back after it, because fixtures free the table the
// name lives in. False, with a test failure naming it, when no built-in has that name.
inline bool Builtin_CallByName(const char* name, RValue* result, std::vector<RValue>& args, CInstance* self = nullptr,
                               CInstance* other = nullptr) {
    int32_t index = -1;
    BuiltinFunction* entry = Code_FindFunction(name, index) ? Code_GetFunction(index) : nullptr;
    if (entry == nullptr) {
        ADD_FAILURE() << name << " is not registered";
        return false;
    }
    const char* const savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry->name;
    entry->handler(result, self, other, static_cast<int32_t>(args.size()), args.data());
    g_CurrentBuiltinName = savedName;
    return true;
}

// The built-in on copies of the arguments; the result starts as start (the number 0, as the
// interpreter leaves it, unless given).
inline OwnedValue Builtin_Call(const char* name, const std::vector<OwnedValue>& arguments,
                               const OwnedValue& start = OwnedValue(0.0)) {
    OwnedValue result(start);
    std::vector<RValue> args;
    for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
    Builtin_CallByName(name, result.get(), args);
    for (RValue& a : args) RValue_Release(&a);
    return result;
}
inline OwnedValue Builtin_Call(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
    return Builtin_Call(name, std::vector<OwnedValue>(arguments));
}

// The number the built-in gives for numeric arguments.
inline double Builtin_Number(const char* name, const std::vector<double>& numbers = {}) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_MakeReal(n));
    OwnedValue result(0.0);
    Builtin_CallByName(name, result.get(), args);
    return result.Real();
}

// Every registered built-in once with no arguments, as a call of none reaches it (the interpreter
// does not hold calls to the registered count); each result is released.
inline void Builtin_CallEveryWithNoArguments() {
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        RValue result = RValue_MakeReal(0.0);
        Code_GetFunction(i)->handler(&result, nullptr, nullptr, 0, nullptr);
        RValue_Release(&result);
    }
}

// The entry's handler on n arguments as the interpreter calls it, the current built-in named; the
// result released.
inline void Builtin_CallEntry(BuiltinFunction* entry, int32_t n, RValue* args, CInstance* self = nullptr,
                              CInstance* other = nullptr) {
    RValue result = RValue_MakeReal(0.0);
    const char* const savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry->name;
    entry->handler(&result, self, other, n, args);
    g_CurrentBuiltinName = savedName;
    RValue_Release(&result);
}

// Every registered built-in once for each argument count below the fewest its handler takes, the
// arguments an array of exactly that many copies of the number filler (a block of no bytes for
// none): a handler that reads past the arguments it was given reads past the block, which ASan
// reports. Each result is released.
inline void Builtin_CallEveryWithFewerArguments(double filler) {
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        BuiltinFunction* entry = Code_GetFunction(i);
        for (int32_t n = 0; n < BuiltinArgCounts::kTop && !entry->takes.Holds(n); ++n) {
            std::unique_ptr<RValue[]> args(new RValue[static_cast<size_t>(n)]);
            for (int32_t k = 0; k < n; ++k) args[k] = RValue_MakeReal(filler);
            Builtin_CallEntry(entry, n, args.get());
            for (int32_t k = 0; k < n; ++k) RValue_Release(&args[k]);
        }
    }
}

// Every registered built-in's name and argument count, in registration order.
inline std::vector<std::pair<std::string, int32_t>> Builtin_Registered() {
    std::vector<std::pair<std::string, int32_t>> registered;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, handler, argc)) registered.emplace_back(name, argc);
    }
    return registered;
}
