// The maths family's chance and plane geometry: draws from the game's one generator, seeding,
// choosing among arguments, distances, directions, vector components and dot products.
#include <cmath>

#include "Files/Context/Clock.h"
#include "Files/Function/Function_Math.h"
#include "Files/Support/Random.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Handlers here read script arguments through the ZVGet calls, compute, and write one number into
// result; with too few arguments they return and leave result as it was. The chance handlers share
// one generator behind the Random_ calls, so the order and number of draws decide what later draws
// give, and seeding affects the handlers that draw after it. The geometry handlers mostly work in
// float and hand the arithmetic to small helpers. Nine of them also have a number form that
// computes the same answer from plain doubles, and Math_AddGeometryNumberForms registers these
// pairs.
constexpr uint32_t kLow31Bits = 0x7FFFFFFFu;
constexpr int kHalfBits = 32;
constexpr uint32_t kLow16Bits = 0xFFFFu;

// A 63-bit draw (two outputs) modulo magnitude; a magnitude of 0 stands for 2^64, which no
// 63-bit number reaches.
uint64_t DrawBelow(uint64_t magnitude) {
    // The first output fills the low 32 bits and the second, cut to 31 bits, fills bits 32 to 62.
    // Two outputs are consumed even when magnitude is 1, so swapping or skipping a call would
    // change what a given seed produces.
    const uint64_t r1 = Random_Next();
    const uint64_t r2 = Random_Next() & kLow31Bits;
    const uint64_t draw = r2 << kHalfBits | r1;
    return magnitude == 0 ? draw : draw % magnitude;
}

// The magnitude of a 64-bit number, exact for INT64_MIN.
uint64_t Magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

float ReadF(const RValue* args, int32_t index) { return ZVGetFloat(args, index); }

// The float is widened only after the arithmetic is done, so the script sees the single-precision
// rounding.
void SetFloat(RValue* result, float x) { RValue_SetReal(result, static_cast<double>(x)); }

// A vector component: a small excess beyond an integer (below the float nearest 1e-4) is dropped,
// so that exact angles give exact components.
constexpr float kComponentSnap = 1e-4f;

float SnapComponent(float v) {
    float whole;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < kComponentSnap ? whole : v;
}

float DegreesToRadiansF(float degrees) { return degrees * kMathPiF / 180.0f; }

float LengthF2(float x, float y) { return std::sqrt(x * x + y * y); }
float LengthF3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The computations of the geometry built-ins, shared by each handler (which reads its arguments)
// and its number form (which gets the arguments' numbers).
float DistanceF(float dx, float dy) { return std::sqrt(dy * dy + dx * dx); }
float LengthdirXF(float length, float degrees) {
    // The angle is rounded to float radians, the cosine is taken in double and rounded back to
    // float. Snapping follows the multiplication, so the tolerance applies to the scaled component
    // and not to the cosine.
    const float c = static_cast<float>(std::cos(static_cast<double>(DegreesToRadiansF(degrees))));
    return SnapComponent(c * length);
}
float LengthdirYF(float length, float degrees) {
    const float s = static_cast<float>(std::sin(static_cast<double>(DegreesToRadiansF(degrees))));
    // The sign is flipped because y grows downwards here while angles turn anticlockwise: length
    // 10 at 90 degrees gives -10, which is up. Math_PointDirection follows the same convention.
    return SnapComponent(-(s * length));
}
double Dot(double x1, double y1, double x2, double y2) { return x1 * x2 + y1 * y2; }
double Dot3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return x1 * x2 + y1 * y2 + z1 * z2;
}
// A zero-length vector gives infinity or NaN, as IEEE division does.
float DotNormalisedF(float x1, float y1, float x2, float y2) {
    // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4,
    // 3) give 24 / (5 * 5) = 0.96.
    return (x1 * x2 + y1 * y2) / (LengthF2(x2, y2) * LengthF2(x1, y1));
}
float Dot3NormalisedF(float x1, float y1, float z1, float x2, float y2, float z2) {
    return (x1 * x2 + y1 * y2 + z1 * z2) / (LengthF3(x2, y2, z2) * LengthF3(x1, y1, z1));
}

}  // namespace

int64_t Math_RandomDraw64(int64_t bound) {
    // A bound of 0 returns before drawing, so the generator does not advance.
    if (bound == 0) return 0;
    const uint64_t draw = DrawBelow(Magnitude(bound));
    // The bound itself is excluded and its sign carries over: 5 gives 0 to 4, and -5 gives -4 to
    // 0. The draw is below 2^63, so neither the cast nor the negation can overflow.
    return bound < 0 ? -static_cast<int64_t>(draw) : static_cast<int64_t>(draw);
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical lines get exact answers without going through atan2, and two equal points give 0.
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    a = a * 180.0f / kMathPiF;
    // atan2 gives -180 to 180 with positive angles pointing down, so the sign is turned and the
    // result brought into 0 to 360. From (0, 0) to (1, -1) the angle -45 becomes 45; to (1, 1) the
    // angle 45 becomes 315.
    return a <= 0.0f ? -a : 360.0f - a;
}

// -------------------------------------------------------------------------------------------------
// Chance

void F_Random(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const double x = ZVGetReal(args, 0);
    RValue_SetReal(result, Random_Real(1.0) * x);
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double a = ZVGetReal(args, 0);
    const double b = ZVGetReal(args, 1);
    // The ends may come in either order: for 10 and 4 the draw is scaled by 6 and moved up by 4.
    RValue_SetReal(result, Random_Real(1.0) * std::fabs(b - a) + (a < b ? a : b));
}

// 0 .. n inclusive, or n .. 0 for a negative n.
void F_IRandom(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int64_t n = ZVGetInt64(args, 0);
    // Adding 1 makes n itself reachable: -3 has magnitude 3, so the draw is 0 to 3 and is negated
    // below. The magnitude is at most 2^63, so the addition cannot wrap.
    const uint64_t draw = DrawBelow(Magnitude(n) + 1);
    RValue_SetReal(result, n < 0 ? -static_cast<double>(draw) : static_cast<double>(draw));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const int64_t a = ZVGetInt64(args, 0);
    const int64_t b = ZVGetInt64(args, 1);
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    // Unsigned subtraction gives the true distance even where a signed one would overflow. Over
    // the full 64-bit range span + 1 wraps to 0, the case DrawBelow takes as 2^64.
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    // The sum wraps modulo 2^64 and the cast back to signed restores it. For 5 and -2, low is -2
    // and span is 7; a draw of 3 gives 1.
    const uint64_t value = static_cast<uint64_t>(low) + DrawBelow(span + 1);
    RValue_SetReal(result, static_cast<double>(static_cast<int64_t>(value)));
}

void F_RandomUseOldVersion(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    Random_UseOldVersion(ZVGetInt32(args, 0) > 0);
}

void F_RandomSetSeed(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // The seed is stored as a signed number with the same 32 bits. F_RandomGetSeed casts back to
    // unsigned, so a stored -1 is reported as 4294967295.
    Random_SetSeed(static_cast<int32_t>(ZVGetUint32(args, 0)));
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

// The seed mixes both halves of the microsecond clock plus the raw count it started from, so two
// runs seeded at the same moment after start-up still differ.
void F_Randomize(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const uint64_t t = static_cast<uint64_t>(Timer_Now()) + static_cast<uint64_t>(Timer_StartCount());
    const uint32_t lo = static_cast<uint32_t>(t);
    const uint32_t hi = static_cast<uint32_t>(t >> kHalfBits);
    // The halves are folded with unsigned 32-bit arithmetic, where overflow simply wraps. With lo
    // = 0x00020003 and hi = 1 the terms are 0x2, 0x00020004 and 0x00030000, which combine to
    // 0x00010006.
    const uint32_t seed = ((lo >> 16) & kLow16Bits) ^ (lo + hi) ^ (lo << 16);
    Random_SetSeed(static_cast<int32_t>(seed));
    // The script receives the unsigned form of the seed just set, so passing it to F_RandomSetSeed
    // later can repeat the sequence.
    RValue_SetReal(result, seed);
}

void F_Choose(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    int32_t i = static_cast<int32_t>(Random_Int(argc));
    // Keeps the index inside args should the draw come out equal to argc. A single argument still
    // costs a draw.
    if (i >= argc) i = argc - 1;
    RValue_Copy(result, &args[i]);
}

// -------------------------------------------------------------------------------------------------
// Geometry

void F_PointDistance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 4) return;
    const float x1 = ReadF(args, 0), y1 = ReadF(args, 1), x2 = ReadF(args, 2), y2 = ReadF(args, 3);
    SetFloat(result, DistanceF(x2 - x1, y2 - y1));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 6) return;
    const float x1 = ReadF(args, 0), y1 = ReadF(args, 1), z1 = ReadF(args, 2);
    const float x2 = ReadF(args, 3), y2 = ReadF(args, 4), z2 = ReadF(args, 5);
    SetFloat(result, LengthF3(x2 - x1, y2 - y1, z2 - z1));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 4) return;
    const float x1 = ReadF(args, 0), y1 = ReadF(args, 1), x2 = ReadF(args, 2), y2 = ReadF(args, 3);
    SetFloat(result, Math_PointDirection(x1, y1, x2, y2));
}

void F_LengthdirX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const float length = ReadF(args, 0);
    SetFloat(result, LengthdirXF(length, ReadF(args, 1)));
}

void F_LengthdirY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const float length = ReadF(args, 0);
    SetFloat(result, LengthdirYF(length, ReadF(args, 1)));
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 4) return;
    const double x1 = ZVGetReal(args, 0), y1 = ZVGetReal(args, 1), x2 = ZVGetReal(args, 2), y2 = ZVGetReal(args, 3);
    // Unlike the normalised version, this stays in double throughout. The sum is written out here
    // while DotProductForm goes through Dot, so a change to one must be made in the other; the 3D
    // pair is the same.
    RValue_SetReal(result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 6) return;
    const double x1 = ZVGetReal(args, 0), y1 = ZVGetReal(args, 1), z1 = ZVGetReal(args, 2);
    const double x2 = ZVGetReal(args, 3), y2 = ZVGetReal(args, 4), z2 = ZVGetReal(args, 5);
    RValue_SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}

void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 4) return;
    const float x1 = ReadF(args, 0), y1 = ReadF(args, 1), x2 = ReadF(args, 2), y2 = ReadF(args, 3);
    SetFloat(result, DotNormalisedF(x1, y1, x2, y2));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 6) return;
    const float x1 = ReadF(args, 0), y1 = ReadF(args, 1), z1 = ReadF(args, 2);
    const float x2 = ReadF(args, 3), y2 = ReadF(args, 4), z2 = ReadF(args, 5);
    SetFloat(result, Dot3NormalisedF(x1, y1, z1, x2, y2, z2));
}

// Registered with one argument but reads two; a missing second one counts as 0.
void F_AngleDifference(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const float a = ReadF(args, 0);
    const float b = argc >= 2 ? ReadF(args, 1) : 0.0f;
    // The first fmod brings the difference strictly between -360 and 360, so adding 540 makes it
    // positive and the second fmod gives 0 up to but not including 360. Taking off 180 leaves the
    // shortest signed turn from b to a, from -180 up to but not including 180. For 10 and 350:
    // -340, then 200, then 20. Angles exactly opposite give -180 in either order.
    float d = std::fmod(a - b, 360.0f);
    d = std::fmod(d + 540.0f, 360.0f);
    SetFloat(result, d - 180.0f);
}

// -------------------------------------------------------------------------------------------------
// Number forms: the arguments' numbers as the handlers read them (ZVGetReal gives a number's
// double, ZVGetFloat that double as a float).

namespace {

bool PointDistanceForm(const double* x, double& out) {
    // Each number is narrowed to float before the subtraction, as in the handler. Subtracting
    // doubles first would give other answers for large coordinates: 16777217 and 16777216 are the
    // same float, so their difference here is 0.
    out = DistanceF(Math_AsFloat(x[2]) - Math_AsFloat(x[0]), Math_AsFloat(x[3]) - Math_AsFloat(x[1]));
    return true;
}
bool PointDistance3DForm(const double* x, double& out) {
    out = LengthF3(Math_AsFloat(x[3]) - Math_AsFloat(x[0]), Math_AsFloat(x[4]) - Math_AsFloat(x[1]),
                   Math_AsFloat(x[5]) - Math_AsFloat(x[2]));
    return true;
}
bool PointDirectionForm(const double* x, double& out) {
    out = Math_PointDirection(Math_AsFloat(x[0]), Math_AsFloat(x[1]), Math_AsFloat(x[2]), Math_AsFloat(x[3]));
    return true;
}
bool LengthdirXForm(const double* x, double& out) {
    out = LengthdirXF(Math_AsFloat(x[0]), Math_AsFloat(x[1]));
    return true;
}
bool LengthdirYForm(const double* x, double& out) {
    out = LengthdirYF(Math_AsFloat(x[0]), Math_AsFloat(x[1]));
    return true;
}
bool DotProductForm(const double* x, double& out) {
    out = Dot(x[0], x[1], x[2], x[3]);
    return true;
}
bool DotProduct3DForm(const double* x, double& out) {
    out = Dot3(x[0], x[1], x[2], x[3], x[4], x[5]);
    return true;
}
bool DotProductNormalisedForm(const double* x, double& out) {
    out = DotNormalisedF(Math_AsFloat(x[0]), Math_AsFloat(x[1]), Math_AsFloat(x[2]), Math_AsFloat(x[3]));
    return true;
}
bool DotProduct3DNormalisedForm(const double* x, double& out) {
    out = Dot3NormalisedF(Math_AsFloat(x[0]), Math_AsFloat(x[1]), Math_AsFloat(x[2]), Math_AsFloat(x[3]),
                          Math_AsFloat(x[4]), Math_AsFloat(x[5]));
    return true;
}

// Each row ties a handler to its number form and the count of numbers the form reads from x. That
// count must match the handler's own argc check, since the forms index x without checking. A
// change to a handler's arithmetic or argument order has to be made in its form too, or the two
// routes give different results.
constexpr BuiltinNumberRow kGeometryNumberForms[] = {
    {F_PointDistance, PointDistanceForm, 4},
    {F_PointDistance3D, PointDistance3DForm, 6},
    {F_PointDirection, PointDirectionForm, 4},
    {F_LengthdirX, LengthdirXForm, 2},
    {F_LengthdirY, LengthdirYForm, 2},
    {F_DotProduct, DotProductForm, 4},
    {F_DotProduct3D, DotProduct3DForm, 6},
    {F_DotProductNormalised, DotProductNormalisedForm, 4},
    {F_DotProduct3DNormalised, DotProduct3DNormalisedForm, 6},
};

}  // namespace

// The table is local to this code, so its rows have no effect until this is called.
void Math_AddGeometryNumberForms() { Code_AddNumberForms(kGeometryNumberForms); }
