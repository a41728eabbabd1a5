// The comparison epsilon: numbers whose difference lies within plus or minus it compare equal in
// the typed comparisons of the set instruction.
#pragma once
#include <cstdint>

constexpr double kCompareEpsilonDefault = 0.00001;
constexpr double kCompareEpsilonZero = 1e-11;  // what an epsilon of 0 is stored as

extern double g_CompareEpsilon;

// math_set_epsilon: a value from 0 up to but excluding 1 becomes the epsilon (0 as 1e-11); any
// other value (negative, 1 and above, NaN) is ignored. True when the epsilon was set.
bool VM_SetCompareEpsilon(double epsilon);

// The comparison kinds of set (bits 8-15 of its word): six typed ones with the epsilon, then the
// script forms.
enum VMCompareKind : uint32_t {
    CMP_LT = 1, CMP_LE = 2, CMP_EQ = 3, CMP_NE = 4, CMP_GE = 5, CMP_GT = 6,
    CMP_JS_LT = 7, CMP_JS_GT = 8, CMP_JS_LE = 9, CMP_JS_GE = 10, CMP_JS_IN = 11,
    CMP_JS_EQ = 12, CMP_JS_NE = 13, CMP_JS_STRICT_EQ = 14, CMP_JS_STRICT_NE = 15,
};

// Whether the difference d (left - right) satisfies a typed kind with tolerance eps.
inline bool VM_CompareDecide(uint32_t kind, double d, double eps) {
    switch (kind) {
        case CMP_LT: return d < -eps;
        case CMP_LE: return d <= eps;
        case CMP_EQ: return d >= -eps && d <= eps;
        case CMP_NE: return d < -eps || d > eps;
        case CMP_GE: return d >= -eps;
        case CMP_GT: return d > eps;
        default: return false;
    }
}
