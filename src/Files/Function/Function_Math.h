// The maths family of built-ins: kind tests and arrays, numbers, strings, chance and plane
// geometry; and the C-side helpers that other families share.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValue.h"

// ---------------------------------------------------------------------------------------------
// Kinds and arrays (Function_Math.cpp)

BUILTIN(F_IsBool);
BUILTIN(F_IsReal);
BUILTIN(F_IsString);
BUILTIN(F_IsArray);
BUILTIN(F_IsUndefined);
BUILTIN(F_IsInt32);
BUILTIN(F_IsInt64);
BUILTIN(F_IsPtr);
BUILTIN(F_IsVec3);
BUILTIN(F_IsVec4);
BUILTIN(F_IsMatrix);
BUILTIN(F_Typeof);
BUILTIN(F_ArrayLength1D);
BUILTIN(F_ArrayLength2D);
BUILTIN(F_ArrayHeight2D);
BUILTIN(F_ArrayGet);
BUILTIN(F_ArraySet);
BUILTIN(F_ArraySetPre);
BUILTIN(F_ArraySetPost);
BUILTIN(F_ArrayGet2D);
BUILTIN(F_ArraySet2D);
BUILTIN(F_ArraySet2DPre);
BUILTIN(F_ArraySet2DPost);
BUILTIN(F_ArrayEquals);
BUILTIN(F_ArrayCreate);
BUILTIN(F_ArrayCopy);

// ---------------------------------------------------------------------------------------------
// Numbers (Function_Math.cpp)

BUILTIN(F_Abs);
BUILTIN(F_Round);
BUILTIN(F_Floor);
BUILTIN(F_Ceil);
BUILTIN(F_Sign);
BUILTIN(F_Frac);
BUILTIN(F_Sqrt);
BUILTIN(F_Sqr);
BUILTIN(F_Exp);
BUILTIN(F_Ln);
BUILTIN(F_Log2);
BUILTIN(F_Log10);
BUILTIN(F_Power);
BUILTIN(F_Logn);
BUILTIN(F_Sin);
BUILTIN(F_Cos);
BUILTIN(F_Tan);
BUILTIN(F_Arcsin);
BUILTIN(F_Arccos);
BUILTIN(F_Arctan);
BUILTIN(F_Arctan2);
BUILTIN(F_DSin);
BUILTIN(F_DCos);
BUILTIN(F_DTan);
BUILTIN(F_DArcsin);
BUILTIN(F_DArccos);
BUILTIN(F_DArctan);
BUILTIN(F_DArctan2);
BUILTIN(F_DegToRad);
BUILTIN(F_RadToDeg);
BUILTIN(F_Min);
BUILTIN(F_Max);
BUILTIN(F_Mean);
BUILTIN(F_Median);
BUILTIN(F_Clamp);
BUILTIN(F_Lerp);
BUILTIN(F_MathSetEpsilon);
BUILTIN(F_MathGetEpsilon);

// ---------------------------------------------------------------------------------------------
// Chance and geometry (Function_MathRandom.cpp)

BUILTIN(F_Random);
BUILTIN(F_RandomRange);
BUILTIN(F_IRandom);
BUILTIN(F_IRandomRange);
BUILTIN(F_RandomUseOldVersion);
BUILTIN(F_RandomSetSeed);
BUILTIN(F_RandomGetSeed);
BUILTIN(F_Randomize);
BUILTIN(F_Choose);
BUILTIN(F_PointDistance);
BUILTIN(F_PointDistance3D);
BUILTIN(F_PointDirection);
BUILTIN(F_LengthdirX);
BUILTIN(F_LengthdirY);
BUILTIN(F_DotProduct);
BUILTIN(F_DotProduct3D);
BUILTIN(F_DotProductNormalised);
BUILTIN(F_DotProduct3DNormalised);
BUILTIN(F_AngleDifference);

// ---------------------------------------------------------------------------------------------
// Text (Function_MathString.cpp)

BUILTIN(F_Real);
BUILTIN(F_String);
BUILTIN(F_Int64);
BUILTIN(F_Ptr);
BUILTIN(F_StringFormat);
BUILTIN(F_Chr);
BUILTIN(F_AnsiChar);
BUILTIN(F_Ord);
BUILTIN(F_StringLength);
BUILTIN(F_StringByteLength);
BUILTIN(F_StringPos);
BUILTIN(F_StringCount);
BUILTIN(F_StringCharAt);
BUILTIN(F_StringOrdAt);
BUILTIN(F_StringByteAt);
BUILTIN(F_StringSetByteAt);
BUILTIN(F_StringCopy);
BUILTIN(F_StringDelete);
BUILTIN(F_StringInsert);
BUILTIN(F_StringReplace);
BUILTIN(F_StringReplaceAll);
BUILTIN(F_StringLower);
BUILTIN(F_StringUpper);
BUILTIN(F_StringRepeat);
BUILTIN(F_StringLetters);
BUILTIN(F_StringDigits);
BUILTIN(F_StringLettersDigits);
BUILTIN(F_StringHashToNewline);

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
// A number argument's double as ZVGetFloat reads it, for number forms.
inline float Math_AsFloat(double x) { return static_cast<float>(x); }
// Gives the geometry built-ins their number forms (Code_AddNumberForms); after their rows were added.
void Math_AddGeometryNumberForms();
