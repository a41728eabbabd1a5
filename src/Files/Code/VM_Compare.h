// The comparison epsilon: numbers whose difference lies within plus or minus it compare equal in
// the typed comparisons of the set instruction.
#pragma once

constexpr double kCompareEpsilonDefault = 0.00001;
constexpr double kCompareEpsilonZero = 1e-11;  // what an epsilon of 0 is stored as

extern double g_CompareEpsilon;

// math_set_epsilon: a value from 0 up to but excluding 1 becomes the epsilon (0 as 1e-11); any
// other value (negative, 1 and above, NaN) is ignored. True when the epsilon was set.
bool VM_SetCompareEpsilon(double epsilon);
