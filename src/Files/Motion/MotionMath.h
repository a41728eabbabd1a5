// The number rules that motion, bounding boxes and collisions share with the instance code:
// angles in single precision with double trigonometry, snapping to integers, truncation and
// rounding to int32. Inline, so every user compiles them in place.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

class CInstance;

void Collision_MarkMoved(CInstance* instance);

namespace motion {

constexpr float kDegreesToRadiansPi = 3.1415927f;
constexpr double kSnapDistance = 0.0001;

// A moved instance is queued for the collision tree's box update and the next collision pass
// (in collision-tree mode; otherwise its dirty box is all it needs).
inline void MarkMoved(CInstance* instance) { Collision_MarkMoved(instance); }

// Angles: degrees to radians in single precision, the trigonometry in double, results single.
inline float Radians(float degrees) { return degrees * kDegreesToRadiansPi / 180.0f; }
inline float Cos(float degrees) { return static_cast<float>(std::cos(static_cast<double>(Radians(degrees)))); }
inline float Sin(float degrees) { return static_cast<float>(std::sin(static_cast<double>(Radians(degrees)))); }

// A value within 0.0001 of its nearest integer becomes that integer, so that cos 90 x speed is 0.
inline float Snap(float value) {
    const double nearest = std::nearbyint(static_cast<double>(value));
    return std::fabs(static_cast<double>(value) - nearest) < kSnapDistance ? static_cast<float>(nearest) : value;
}

// Toward zero; NaN and out-of-range values give the smallest int32.
inline int32_t Truncate(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
// Nearest, halves to even.
inline int32_t RoundEven(float value) { return Truncate(std::nearbyint(value)); }

}  // namespace motion
