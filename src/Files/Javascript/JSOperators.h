// The JavaScript runtime's operators over script values: strict and abstract equality, the
// abstract relational comparison, and the small conversion steps the interpreter's ECMAScript
// forms share.
#pragma once
#include <cstdint>

#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/RValue.h"

// A ToPrimitive hint that asks for neither form (any value but 0, 1, 7 and 10).
constexpr int32_t kJSHintNone = -1;

// ToNumber of value into result; when the value has no number form, a TypeError with failText is
// raised. Answers as JS_ToNumber.
int32_t JS_NumberOperand(RValue* result, const RValue* value, const char* failText);

// x === y: same kind and same value (NaN equals nothing; +0 and -0 are equal; strings by text;
// objects by identity). Numbers of the three number kinds compare by value.
bool JS_StrictEquals(const RValue* x, const RValue* y);

// x == y. result becomes the bool true or false and the answer is 0; 1 or 2 when a conversion
// failed (a TypeError has been raised) or threw.
int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);

// x < y: result becomes the number 1 or 0, or undefined when a NaN took part. leftFirst says
// which operand goes through ToPrimitive first. Answers 0, or 1 or 2 as above.
int32_t JS_AbstractRelational(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
