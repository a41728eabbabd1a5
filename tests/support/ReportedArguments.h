// Telling the order a built-in reads its arguments in from the wrong-kind reports it makes while
// a catcher keeps it running.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "BuiltinCall.h"

// The built-in on the numbers given, then undefined up to count arguments; the result released.
inline void Builtin_CallWithUndefined(const char* name, int32_t count, const std::vector<double>& numbers = {},
                                      CInstance* self = nullptr) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_MakeReal(n));
    while (static_cast<int32_t>(args.size()) < count) args.push_back(RValue_MakeUndefined());
    RValue result = RValue_MakeReal(0.0);
    Builtin_CallByName(name, &result, args, self);
    RValue_Release(&result);
}

// The argument numbers (counted from 1) the wrong-kind reports name, in the order made; other
// reports are passed over. A handler that reads in argument order gives them ascending.
inline std::vector<int> ReportedArguments(const std::vector<std::string>& reports) {
    static const std::string kMark = " argument ";
    std::vector<int> numbers;
    for (const std::string& report : reports) {
        const size_t at = report.find(kMark);
        if (at != std::string::npos && report.find(" incorrect type (", at) != std::string::npos)
            numbers.push_back(std::atoi(report.c_str() + at + kMark.size()));
    }
    return numbers;
}

// first, first + 1, ... last.
inline std::vector<int> ArgumentRange(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}
