// A script value a test holds: it releases what it holds when it goes.
#pragma once
#include <string>

#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueString.h"

// Ties one RValue to a scope: the constructors fill it, get() lends it to calls that read it or
// write a result into it, and the destructor releases whatever it holds by then.
class OwnedValue {
public:
    OwnedValue() { m_value = RValue{}; }
    explicit OwnedValue(double number) : OwnedValue() { RValue_SetReal(&m_value, number); }
    explicit OwnedValue(const char* text) : OwnedValue() { RValue_SetString(&m_value, text); }
    // Returning or moving an OwnedValue also lands here, as declaring this suppresses the implicit
    // move constructor.
    OwnedValue(const OwnedValue& other) : OwnedValue() { RValue_Copy(&m_value, &other.m_value); }
    OwnedValue& operator=(const OwnedValue&) = delete;
    ~OwnedValue() { RValue_Release(&m_value); }

    RValue* get() { return &m_value; }
    const RValue* get() const { return &m_value; }
    uint32_t Kind() const { return m_value.Kind(); }
    // Reads the field without checking Kind(), so callers must know the value is a number.
    double Real() const { return m_value.real; }
    // A null text pointer becomes "", so the result alone can't tell it from an empty string.
    std::string Text() const {
        const char* text = RValue_GetStringText(&m_value);
        return text ? text : "";
    }

private:
    RValue m_value;
};
