// Calls the Misc family's built-ins through the built-in function table, as the interpreter does.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "OwnedValue.h"

class MiscBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override { Code_Function_Free(); }

    // Runs the registered handler of name on copies of the arguments; the result starts as the
    // number 0, as the interpreter leaves it.
    static OwnedValue Call(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
        return Builtin_Call(name, arguments);
    }
    // The number a built-in gives for numeric arguments.
    static double Number(const char* name, std::initializer_list<double> numbers = {}) {
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_MakeReal(n));
        OwnedValue result(0.0);
        if (!Builtin_CallByName(name, result.get(), args)) return 0.0;
        EXPECT_TRUE(result.Kind() == VALUE_REAL || result.Kind() == VALUE_BOOL) << name;
        return result.Real();
    }
};
