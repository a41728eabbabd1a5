// Calls the Misc family's built-ins through the built-in function table, as the interpreter does.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

// A value that releases what it holds when it goes.
class OwnedValue {
public:
    OwnedValue() { m_value = RValue{}; }
    explicit OwnedValue(double number) : OwnedValue() { RValue_SetReal(&m_value, number); }
    explicit OwnedValue(const char* text) : OwnedValue() { RValue_SetString(&m_value, text); }
    OwnedValue(const OwnedValue& other) : OwnedValue() { RValue_Copy(&m_value, &other.m_value); }
    OwnedValue& operator=(const OwnedValue&) = delete;
    ~OwnedValue() { RValue_Release(&m_value); }

    RValue* get() { return &m_value; }
    const RValue* get() const { return &m_value; }
    uint32_t Kind() const { return m_value.Kind(); }
    double Real() const { return m_value.real; }
    std::string Text() const {
        const char* text = RValue_GetStringText(&m_value);
        return text ? text : "";
    }

private:
    RValue m_value;
};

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
        OwnedValue result(0.0);
        int32_t index = -1;
        BuiltinFunction* entry = Code_FindFunction(name, index) ? Code_GetFunction(index) : nullptr;
        EXPECT_NE(entry, nullptr) << name << " is not registered";
        if (entry == nullptr) return result;
        std::vector<RValue> args;
        for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
        g_CurrentBuiltinName = entry->name;
        entry->handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    // The number a built-in gives for numeric arguments.
    static double Number(const char* name, std::initializer_list<double> numbers = {}) {
        std::vector<RValue> args;
        for (double n : numbers) {
            RValue v{};
            RValue_SetReal(&v, n);
            args.push_back(v);
        }
        OwnedValue result(0.0);
        int32_t index = -1;
        if (!Code_FindFunction(name, index)) {
            ADD_FAILURE() << name << " is not registered";
            return 0.0;
        }
        BuiltinFunction* entry = Code_GetFunction(index);
        g_CurrentBuiltinName = entry->name;
        entry->handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        EXPECT_TRUE(result.Kind() == VALUE_REAL || result.Kind() == VALUE_BOOL) << name;
        return result.Real();
    }
};
