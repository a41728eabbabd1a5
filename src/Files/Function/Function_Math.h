// The maths family of built-ins: kind tests and arrays, numbers, strings, chance and plane
// geometry; and the C-side helpers that other families share.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

#define MATH_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// ---------------------------------------------------------------------------------------------
// Kinds and arrays (Function_Math.cpp)

MATH_BUILTIN(F_IsBool);
MATH_BUILTIN(F_IsReal);
MATH_BUILTIN(F_IsString);
MATH_BUILTIN(F_IsArray);
MATH_BUILTIN(F_IsUndefined);
MATH_BUILTIN(F_IsInt32);
MATH_BUILTIN(F_IsInt64);
MATH_BUILTIN(F_IsPtr);
MATH_BUILTIN(F_IsVec3);
MATH_BUILTIN(F_IsVec4);
MATH_BUILTIN(F_IsMatrix);
MATH_BUILTIN(F_Typeof);
MATH_BUILTIN(F_ArrayLength1D);
MATH_BUILTIN(F_ArrayLength2D);
MATH_BUILTIN(F_ArrayHeight2D);
MATH_BUILTIN(F_ArrayGet);
MATH_BUILTIN(F_ArraySet);
MATH_BUILTIN(F_ArraySetPre);
MATH_BUILTIN(F_ArraySetPost);
MATH_BUILTIN(F_ArrayGet2D);
MATH_BUILTIN(F_ArraySet2D);
MATH_BUILTIN(F_ArraySet2DPre);
MATH_BUILTIN(F_ArraySet2DPost);
MATH_BUILTIN(F_ArrayEquals);
MATH_BUILTIN(F_ArrayCreate);
MATH_BUILTIN(F_ArrayCopy);

// ---------------------------------------------------------------------------------------------
// Numbers (Function_Math.cpp)

MATH_BUILTIN(F_Abs);
MATH_BUILTIN(F_Round);
MATH_BUILTIN(F_Floor);
MATH_BUILTIN(F_Ceil);
MATH_BUILTIN(F_Sign);
MATH_BUILTIN(F_Frac);
MATH_BUILTIN(F_Sqrt);
MATH_BUILTIN(F_Sqr);
MATH_BUILTIN(F_Exp);
MATH_BUILTIN(F_Ln);
MATH_BUILTIN(F_Log2);
MATH_BUILTIN(F_Log10);
MATH_BUILTIN(F_Power);
MATH_BUILTIN(F_Logn);
MATH_BUILTIN(F_Sin);
MATH_BUILTIN(F_Cos);
MATH_BUILTIN(F_Tan);
MATH_BUILTIN(F_Arcsin);
MATH_BUILTIN(F_Arccos);
MATH_BUILTIN(F_Arctan);
MATH_BUILTIN(F_Arctan2);
MATH_BUILTIN(F_DSin);
MATH_BUILTIN(F_DCos);
MATH_BUILTIN(F_DTan);
MATH_BUILTIN(F_DArcsin);
MATH_BUILTIN(F_DArccos);
MATH_BUILTIN(F_DArctan);
MATH_BUILTIN(F_DArctan2);
MATH_BUILTIN(F_DegToRad);
MATH_BUILTIN(F_RadToDeg);
MATH_BUILTIN(F_Min);
MATH_BUILTIN(F_Max);
MATH_BUILTIN(F_Mean);
MATH_BUILTIN(F_Median);
MATH_BUILTIN(F_Clamp);
MATH_BUILTIN(F_Lerp);
MATH_BUILTIN(F_MathSetEpsilon);
MATH_BUILTIN(F_MathGetEpsilon);

// ---------------------------------------------------------------------------------------------
// Chance and geometry (Function_MathRandom.cpp)

MATH_BUILTIN(F_Random);
MATH_BUILTIN(F_RandomRange);
MATH_BUILTIN(F_IRandom);
MATH_BUILTIN(F_IRandomRange);
MATH_BUILTIN(F_RandomUseOldVersion);
MATH_BUILTIN(F_RandomSetSeed);
MATH_BUILTIN(F_RandomGetSeed);
MATH_BUILTIN(F_Randomize);
MATH_BUILTIN(F_Choose);
MATH_BUILTIN(F_PointDistance);
MATH_BUILTIN(F_PointDistance3D);
MATH_BUILTIN(F_PointDirection);
MATH_BUILTIN(F_LengthdirX);
MATH_BUILTIN(F_LengthdirY);
MATH_BUILTIN(F_DotProduct);
MATH_BUILTIN(F_DotProduct3D);
MATH_BUILTIN(F_DotProductNormalised);
MATH_BUILTIN(F_DotProduct3DNormalised);
MATH_BUILTIN(F_AngleDifference);

// ---------------------------------------------------------------------------------------------
// Text (Function_MathString.cpp)

MATH_BUILTIN(F_Real);
MATH_BUILTIN(F_String);
MATH_BUILTIN(F_Int64);
MATH_BUILTIN(F_Ptr);
MATH_BUILTIN(F_StringFormat);
MATH_BUILTIN(F_Chr);
MATH_BUILTIN(F_AnsiChar);
MATH_BUILTIN(F_Ord);
MATH_BUILTIN(F_StringLength);
MATH_BUILTIN(F_StringByteLength);
MATH_BUILTIN(F_StringPos);
MATH_BUILTIN(F_StringCount);
MATH_BUILTIN(F_StringCharAt);
MATH_BUILTIN(F_StringOrdAt);
MATH_BUILTIN(F_StringByteAt);
MATH_BUILTIN(F_StringSetByteAt);
MATH_BUILTIN(F_StringCopy);
MATH_BUILTIN(F_StringDelete);
MATH_BUILTIN(F_StringInsert);
MATH_BUILTIN(F_StringReplace);
MATH_BUILTIN(F_StringReplaceAll);
MATH_BUILTIN(F_StringLower);
MATH_BUILTIN(F_StringUpper);
MATH_BUILTIN(F_StringRepeat);
MATH_BUILTIN(F_StringLetters);
MATH_BUILTIN(F_StringDigits);
MATH_BUILTIN(F_StringLettersDigits);
MATH_BUILTIN(F_StringHashToNewline);

#undef MATH_BUILTIN

// ---------------------------------------------------------------------------------------------
// Shared helpers

// Pi as the single-precision number every angle conversion of the engine uses.
constexpr float kMathPiF = 3.1415927f;

// The 0-based character index of the first occurrence of sub in text; -1 when it does not occur
// or either text is empty (null counts as empty).
int32_t String_Find(const char* text, const char* sub);
// The text form of a value as `string` makes it: a new memory-manager block the caller frees.
char* String_OfValue(const RValue* value);

// A draw of the game's generator below the bound: 0 .. |bound| - 1, negated for a negative bound;
// 0 for a bound of 0. Uses two 32-bit outputs.
int64_t Math_RandomDraw64(int64_t bound);
// The direction from (x1, y1) to (x2, y2) in degrees, 0 .. 360, counter-clockwise on the screen.
float Math_PointDirection(float x1, float y1, float x2, float y2);
