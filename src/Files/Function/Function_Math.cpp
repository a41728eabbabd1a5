// The maths family: kind tests, arrays and numbers, and the family's registration. Strings live
// in Function_MathString.cpp, chance and geometry in Function_MathRandom.cpp.
#include "Files/Function/Function_Math.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Function/Function_Families.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Kinds

// The kind tests compare the whole kind word: a value carrying bits above the kind is no kind.
void SetKindTest(RValue* result, int32_t argc, const RValue* args, uint32_t kind) {
    // Without an argument the result is left exactly as the caller set it up. Most handlers in
    // this family treat a short argument list this way.
    if (argc < 1) return;
    // This reads the raw kind field, whereas the array built-ins go through Kind(). The answer is
    // a real 1 or 0 and not a boolean value.
    RValue_SetReal(result, args[0].kind == kind ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Arrays

// The record of an array value, or null for any other value.
RValueArray* ArrayOf(const RValue* value) { return value->Kind() == VALUE_ARRAY ? value->arr : nullptr; }

// Packs (row, column) into one index; false when the packed number does not fit or would mean
// "no index".
bool PackIndex(int64_t row, int64_t column, int32_t& index) {
    // The sum is made in 64 bits so that it cannot overflow before the range test. With the stride
    // of 32000, row 2 and column 5 pack to 64005; a column past the stride runs into the next row,
    // so row 0 with column 32001 equals row 1 with column 1.
    const int64_t packed = row * kArrayRowStride + column;
    // INT32_MIN is shut out along with the numbers below it, since that one value is reserved to
    // mean "no index". The largest pair that fits is row 67108 with column 27647.
    if (packed <= INT32_MIN || packed > INT32_MAX) return false;
    index = static_cast<int32_t>(packed);
    return true;
}

// Arrays have no negative cells: a store there is refused without a write.
bool StorableIndex(int32_t index) { return ArrayIndex_Row(index) >= 0 && ArrayIndex_Column(index) >= 0; }

// Copies the element at the packed index into result; false, with result 0 and the bounds
// record filled, when there is none. A value that is no array is the core's fatal error.
// The packed "no index" (an index of NaN or beyond int32 truncates to it) reads the whole array,
// as every indexed read does; on a value that is no array it still counts as an element index.
bool ReadElement(RValue* result, RValue* array, int32_t index) {
    // On a value that is no array, the reserved index is swapped for -1, an ordinary element
    // index, so the core reports the value instead of handing it over whole.
    if (index == kArrayNoIndex && array->Kind() != VALUE_ARRAY) index = -1;
    return RValue_GetIndexed(result, array, index);
}

// The bounds record is the reader's to report; these built-ins report their own or none.
bool ReadElementQuietly(RValue* result, RValue* array, int32_t index) {
    // A miss fills the shared bounds record, and clearing pending keeps it from being raised later
    // as an error. The other fields stay as they were, and F_ArrayGet reads them right after this
    // call.
    const bool found = ReadElement(result, array, index);
    ArrayBoundsError.pending = false;
    return found;
}

// The one store used by the set and copy built-ins. A negative row or column is dropped without a
// report, so callers cannot learn from here whether anything was written.
void StoreElement(RValue* array, const RValue* value, int32_t index) {
    if (StorableIndex(index)) Array_SetValue(array, value, index);
}

// The shared checks of the storing built-ins; false after the fatal report.
bool CheckStoreArguments(int32_t argc, const RValue* args, int32_t wanted, const char* name) {
    // The count has to be tested first, because the checks below read args[0].
    if (argc != wanted) {
        ScriptError("%s :: takes %d arguments", name, wanted);
        return false;
    }
    // Stricter than ArrayOf: the whole kind word must match, so a value with extra bits above the
    // kind is refused here although Kind() would call it an array.
    if (args[0].kind != VALUE_ARRAY) {
        ScriptError("%s :: argument 0 is not an array", name);
        return false;
    }
    // An array value without a record gets the argument-count text. After this test callers may
    // rely on args[0].arr not being null.
    if (args[0].arr == nullptr) {
        ScriptError("%s :: takes %d arguments", name, wanted);
        return false;
    }
    return true;
}

// The pre variant of array_set and the pre and post variants of the 2D setter report under these
// base names too.
constexpr const char kArraySet[] = "array_set";
constexpr const char kArraySet2D[] = "array_set_2d";

// The packed index of (row, column) arguments at first; false when it cannot be packed.
bool PackedArgument(const RValue* args, int32_t first, int32_t& index) {
    // Reading into locals fixes the order: the row argument is converted, and any report it causes
    // made, before the column argument.
    const int32_t row = ZVGetInt32(args, first);
    const int32_t column = ZVGetInt32(args, first + 1);
    return PackIndex(row, column, index);
}

bool ArraysEqual(const RValueArray* a, const RValueArray* b) {
    // A missing record counts as no rows, so two empty arrays are equal whether or not they have
    // records. With zero rows on both sides the loop never runs and neither pointer is followed.
    const int32_t rowsA = a ? a->rowCount : 0;
    const int32_t rowsB = b ? b->rowCount : 0;
    if (rowsA != rowsB) return false;
    for (int32_t r = 0; r < rowsA; ++r) {
        const RValueArrayRow& rowA = a->rows[r];
        const RValueArrayRow& rowB = b->rows[r];
        // Lengths are compared before elements: a row of two against a row of three is unequal
        // without a single element being looked at.
        if (rowA.length != rowB.length) return false;
        // Numbers count as equal within the script-settable tolerance, not bit for bit, and the
        // first element that differs ends the whole comparison.
        for (int32_t c = 0; c < rowA.length; ++c)
            if (Value_Compare(&rowA.items[c], &rowB.items[c], g_CompareEpsilon) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Numbers

// Single-precision results below the float nearest 1e-5 are returned as exactly 0.
constexpr float kZeroSnap = 1e-5f;

// Rounding residue disappears here: the sine of a single-precision pi is about -0.00000009 and
// becomes 0. Negative zero turns into plain zero, while NaN fails the comparison and passes
// through unchanged.
float Snap(float x) { return std::fabs(x) < kZeroSnap ? 0.0f : x; }

// The multiplication comes before the division, in single precision. Rearranging the expression
// can change the last bit of the result, and with it the values scripts get.
float FloatRadians(float degrees) { return degrees * kMathPiF / 180.0f; }
float FloatDegrees(float radians) { return radians * 180.0f / kMathPiF; }

// A C library function of one double, applied to a float argument and rounded back to float.
float ApplyF(double (*fn)(double), float x) { return static_cast<float>(fn(static_cast<double>(x))); }

// Widening to double is exact, so scripts see the rounded single-precision number: 0.1 comes back
// as about 0.1000000015.
void SetFloat(RValue* result, float x) { RValue_SetReal(result, static_cast<double>(x)); }

// Reads the one double argument; false (result 0) when there is none.
bool ReadReal(int32_t argc, const RValue* args, double& x) {
    // When this returns false, x has not been written, so callers must leave without using it.
    if (argc < 1) return false;
    x = ZVGetReal(args, 0);
    return true;
}

// The common path of the double-precision functions, with no rounding to float and no snapping to
// zero. The parameter type also selects the double overload when a handler passes an overloaded
// name such as std::fabs.
void SetUnaryReal(RValue* result, int32_t argc, const RValue* args, double (*fn)(double)) {
    double x;
    if (ReadReal(argc, args, x)) RValue_SetReal(result, fn(x));
}

// sin, cos, tan and arctan of a float argument (in degrees when degreesIn), the result in degrees
// when degreesOut.
float Trig(double (*fn)(double), float x, bool degreesIn, bool degreesOut) {
    // The order is fixed: convert the input, apply the function, convert the output, snap last.
    // For dsin(180) the angle becomes a single-precision pi, its sine a tiny negative number, and
    // the snap makes it 0.
    if (degreesIn) x = FloatRadians(x);
    float y = ApplyF(fn, x);
    if (degreesOut) y = FloatDegrees(y);
    // The limit applies to the output unit. An angle of 0.000005 radians is returned as 0 by
    // arctan, but darctan first turns it into about 0.00029 degrees, which is above the limit and
    // is kept.
    return Snap(y);
}

// The argument is narrowed to float before the function sees it, so these results differ slightly
// from a pure double computation.
void SetTrig(RValue* result, int32_t argc, const RValue* args, double (*fn)(double), bool degreesIn, bool degreesOut) {
    if (argc < 1) return;
    SetFloat(result, Trig(fn, ZVGetFloat(args, 0), degreesIn, degreesOut));
}

// The inverse sine and cosine test their float argument before anything else.
bool InverseTrigTakes(float x) { return x >= -1.0f && x <= 1.0f; }

void SetInverseTrig(RValue* result, int32_t argc, const RValue* args, double (*fn)(double), const char* message,
                    bool degreesOut) {
    if (argc < 1) return;
    // The range test is made on the narrowed value: 1.00000001 rounds to exactly 1 and is
    // accepted. NaN fails both comparisons and is reported like any number out of range.
    const float x = ZVGetFloat(args, 0);
    if (!InverseTrigTakes(x)) {
        // After the report the result is left untouched, so the caller's preset value is what the
        // script gets.
        ErrorReport(message, false);
        return;
    }
    // The input is a ratio and not an angle, so only the output can be in degrees.
    SetFloat(result, Trig(fn, x, false, degreesOut));
}

// Taking y and x separately keeps the quadrant: y 1 with x -1 gives 135 degrees, where the arctan
// of their quotient would give -45. The result is snapped after the conversion, as in Trig.
float Arctan2(float y, float x, bool degreesOut) {
    float a = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    if (degreesOut) a = FloatDegrees(a);
    return Snap(a);
}

void SetArctan2(RValue* result, int32_t argc, const RValue* args, bool degreesOut) {
    // The script passes y first, in the order atan2 itself uses.
    if (argc < 2) return;
    const float y = ZVGetFloat(args, 0);
    const float x = ZVGetFloat(args, 1);
    SetFloat(result, Arctan2(y, x, degreesOut));
}

// The degree versions reuse these texts, so a bad argument to darcsin is reported as arcsin.
constexpr const char kArcsinError[] = "Error in function arcsin().";
constexpr const char kArccosError[] = "Error in function arccos().";

// Pi in the double-precision conversions is still the single-precision constant.
constexpr double kPiAsDouble = static_cast<double>(kMathPiF);

// The computations of the number built-ins, shared by each handler (which reads its arguments and
// reports) and its number form (which gets the arguments' numbers).
double RoundToInt32(double x) {
    // Nearest integer in the current rounding mode (ties to even); 0 when that is no 32-bit integer.
    const double r = std::nearbyint(x);
    // The range test must come before the cast, as casting a double that does not fit is
    // undefined. For example 2.5 gives 2, 3.5 gives 4, and 3000000000 gives 0; NaN fails the test
    // and gives 0 as well. Going through int32_t also turns a negative zero, as from -0.4, into 0.
    return r >= INT32_MIN && r <= INT32_MAX ? static_cast<int32_t>(r) : 0;
}
double Sign(double x) { return x > 0.0 ? 1.0 : x == 0.0 ? 0.0 : -1.0; }
// The fraction keeps the sign of its input, because trunc rounds towards zero: 2.75 gives 0.75 and
// -2.75 gives -0.75.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
// A quotient of two natural logarithms, so the result can land a rounding step beside a whole
// number where one is expected.
double Log2(double x) { return std::log(x) / std::log(2.0); }
// The base is the first parameter, matching the script's argument order: a base of 10 with 1000
// gives about 3.
double Logn(double base, double x) { return std::log(x) / std::log(base); }
double DegToRad(double x) { return x * kPiAsDouble / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kPiAsDouble; }
double Clamp(double value, double low, double high) {
    // The upper limit is applied last and so wins when the limits are swapped: value 5 with low 10
    // and high 0 is first raised to 10 and then cut to 0.
    const double m = value < low ? low : value;
    return m > high ? high : m;
}
double Lerp(double a, double b, double t) { return (b - a) * t + a; }

// min and max: the result is the first argument itself; a later one replaces it only when
// strictly better, so the earliest of equals wins and NaN never takes part.
void SetExtreme(RValue* result, int32_t argc, RValue* args, bool wantLarger) {
    if (argc < 1) return;
    // The value is copied whole instead of being rebuilt from its number, so the winner keeps its
    // own kind.
    RValue_Copy(result, &args[0]);
    // For min(3, 1, 1) the best goes from 3 to the first 1, and the second 1 is not less, so it
    // changes nothing. If the first argument is NaN, every later comparison is false and that
    // argument stays the result.
    double best = ZVGetReal(args, 0);
    for (int32_t i = 1; i < argc; ++i) {
        const double v = ZVGetReal(args, i);
        if (wantLarger ? v > best : v < best) {
            best = v;
            RValue_Copy(result, &args[i]);
        }
    }
}

// Ascending with NaN after every number: a total order, which sorting needs.
bool LessNaNLast(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

// -------------------------------------------------------------------------------------------------
// Kinds

void F_IsBool(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The kinds are told apart strictly: a boolean value is not a real here, even though is_array
    // and its siblings themselves answer with reals.
    SetKindTest(result, argc, args, VALUE_BOOL);
}
void F_IsReal(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Integers held as int32 or int64 answer 0 here; they have their own tests below.
    SetKindTest(result, argc, args, VALUE_REAL);
}
void F_IsString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_STRING);
}
void F_IsArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_ARRAY);
}
void F_IsUndefined(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_UNDEFINED);
}
void F_IsInt32(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_INT32);
}
void F_IsInt64(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_INT64);
}
void F_IsPtr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_PTR);
}
void F_IsVec3(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_VEC3);
}
void F_IsVec4(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_VEC4);
}
void F_IsMatrix(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetKindTest(result, argc, args, VALUE_VEC44);
}

void F_Typeof(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetString(result, RValue_KindName(&args[0]));
}

// -------------------------------------------------------------------------------------------------
// Arrays

void F_ArrayLength1D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const RValueArray* array = ArrayOf(&args[0]);
    // The 1D length is the length of row 0 alone. An array with no rows, or a value that is no
    // array, leaves the result as it was.
    if (array != nullptr && array->rowCount > 0) RValue_SetReal(result, array->rows[0].length);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const RValueArray* array = ArrayOf(&args[0]);
    if (array == nullptr) return;
    const int32_t row = ZVGetInt32(args, 1);
    // A row outside the array gives no error and leaves the result untouched.
    if (row >= 0 && row < array->rowCount) RValue_SetReal(result, array->rows[row].length);
}

void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 1) return;
    const RValueArray* array = ArrayOf(&args[0]);
    if (array != nullptr) RValue_SetReal(result, array->rowCount);
}

void F_ArrayGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    // An array value without a record also ends here and gives undefined, so the core's fatal
    // error for reading a non-array is not reached from this built-in.
    if (ArrayOf(&args[0]) == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    const int32_t index = ZVGetInt32(args, 1);
    if (ReadElementQuietly(result, &args[0], index)) return;
    // The record still holds the details of the read that just failed. The message names a row and
    // a column because the single index argument is a packed one.
    const ArrayBoundsErrorRecord& e = ArrayBoundsError;
    ScriptError("array_get :: Index [%d,%d] out of range [%d,%d]", e.row, e.column, e.rowCount, e.rowLength);
}

void F_ArraySet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!CheckStoreArguments(argc, args, 3, kArraySet)) return;
    StoreElement(&args[0], &args[2], ZVGetInt32(args, 1));
}

void F_ArraySetPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!CheckStoreArguments(argc, args, 3, kArraySet)) return;
    StoreElement(&args[0], &args[2], ZVGetInt32(args, 1));
    // The result is the new value, copied even when a negative index made the store above do
    // nothing.
    RValue_Copy(result, &args[2]);
}

// No checks of its own: the read reports a first argument that is no array.
void F_ArraySetPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const int32_t index = ZVGetInt32(args, 1);
    // The old element must be read before the store replaces it. A cell that does not exist yet
    // gives 0, and the store still goes ahead.
    ReadElementQuietly(result, &args[0], index);
    // An array value can lack its record, so the pointer is tested again before the store. The
    // index was read once above and serves both steps.
    if (ArrayOf(&args[0]) != nullptr) StoreElement(&args[0], &args[2], index);
}

void F_ArrayGet2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 3 || ArrayOf(&args[0]) == nullptr) return;
    int32_t index;
    // A cell out of range gives 0 without a report, unlike array_get, which raises a script error.
    // A pair that cannot be packed leaves the result untouched.
    if (PackedArgument(args, 1, index)) ReadElementQuietly(result, &args[0], index);
}

void F_ArraySet2D(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!CheckStoreArguments(argc, args, 4, kArraySet2D)) return;
    int32_t index;
    if (PackedArgument(args, 1, index)) StoreElement(&args[0], &args[3], index);
}

void F_ArraySet2DPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!CheckStoreArguments(argc, args, 4, kArraySet2D)) return;
    int32_t index;
    if (PackedArgument(args, 1, index)) StoreElement(&args[0], &args[3], index);
    // The value is returned even when the row and column could not be packed and nothing was
    // stored.
    RValue_Copy(result, &args[3]);
}

void F_ArraySet2DPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!CheckStoreArguments(argc, args, 4, kArraySet2D)) return;
    int32_t index;
    // Unlike the pre variant, an index that cannot be packed ends the call with the result
    // untouched, because there is no old element to return.
    if (!PackedArgument(args, 1, index)) return;
    ReadElementQuietly(result, &args[0], index);
    StoreElement(&args[0], &args[3], index);
}

// A kind-2 value without a record counts as an array with no rows.
void F_ArrayEquals(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 2) {
        ScriptError("array_equals :: takes 2 arguments");
        return;
    }
    // The arguments are checked in order and the first one that is no array is named in the
    // report, so one call gives at most one error.
    for (int32_t i = 0; i < 2; ++i) {
        if (args[i].Kind() != VALUE_ARRAY) {
            ScriptError("array_equals :: argument %d is not an array", i);
            return;
        }
    }
    RValue_SetReal(result, ArraysEqual(args[0].arr, args[1].arr) ? 1.0 : 0.0);
    // The number is stored as a real first and then only relabelled, so the payload remains the
    // double 1.0 or 0.0 under the boolean kind.
    result->kind = VALUE_BOOL;
}

void F_ArrayCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t size = ZVGetInt32(args, 0);
    // Whatever the result held is released before its kind and pointer are overwritten, since
    // afterwards nothing would refer to the old content. The size has already been read by then.
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    // A size below 1 gives an array with no rows, not an error. If the record could not be
    // created, the result is an array value with a null record, a state the array built-ins here
    // test for.
    if (result->arr == nullptr || size < 1) return;
    if (argc == 1) {
        RValue zero = RValue_MakeReal(0.0);
        // A single store at the last index is enough to give the row its length: for size 5 it
        // goes to index 4.
        Array_SetValue(result, &zero, size - 1);
        return;
    }
    // From the last index down, so the row grows once.
    for (int32_t i = size - 1; i >= 0; --i) Array_SetValue(result, &args[1], i);
}

void F_ArrayCopy(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 5) {
        ScriptError("array_copy :: takes 5 arguments");
        return;
    }
    // The destination needs a record, as cells are stored into it. The source check below tests
    // only the kind: a source without a record is accepted and copies nothing.
    if (ArrayOf(&args[0]) == nullptr) {
        ScriptError("array_copy :: argument 0 is not an array");
        return;
    }
    if (args[2].Kind() != VALUE_ARRAY) {
        ScriptError("array_copy :: argument 2 is not an array");
        return;
    }
    // Held in 64 bits so that adding the running offset cannot overflow; PackIndex brings each sum
    // back to 32 bits or refuses it.
    const int64_t destination = ZVGetInt32(args, 1);
    const int64_t source = ZVGetInt32(args, 3);
    const int32_t length = ZVGetInt32(args, 4);
    // Only packed indices 0 .. rows * 32000 - 1 can name a source cell: the walk skips the rest
    // without visiting it, so a huge length costs nothing.
    const RValueArray* from = args[2].arr;
    const int64_t sourceEnd = from != nullptr ? static_cast<int64_t>(from->rowCount) * kArrayRowStride : 0;
    // The smaller of the two ends wins. With one source row, source index 31990 and length 100,
    // the limits are 99 and 9, so ten offsets are visited. A length of 0 or less gives a last
    // below first, and the loop does not run.
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(length) - 1, sourceEnd - 1 - source);
    // A negative source index starts late: from -3 the first offset is 3, which reads source cell
    // 0, and the destination is shifted by the same 3.
    const int64_t first = std::max<int64_t>(0, -source);
    // Backwards: an overlapping copy within one array is right when the destination lies after.
    for (int64_t k = last; k >= first; --k) {
        int32_t at, to;
        if (!PackIndex(0, source + k, at) || !PackIndex(0, destination + k, to)) continue;
        // A cell past the end of its row has no element. It is skipped, and the destination cell
        // opposite keeps its old value instead of being cleared.
        const RValue* cell = RValue_ArrayElement(&args[2], at);
        // Copying two cells from index 0 to index 1 within 1, 2, 3 first moves the 2 to index 2
        // and then the 1 to index 1, giving 1, 1, 2. A negative destination is dropped by
        // StoreElement.
        if (cell != nullptr) StoreElement(&args[0], cell, to);
    }
}

// -------------------------------------------------------------------------------------------------
// Numbers

void F_Abs(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::fabs);
}
void F_Floor(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::floor);
}
void F_Ceil(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::ceil);
}
void F_Exp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::exp);
}
void F_Ln(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::log);
}
void F_Log10(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, std::log10);
}

// Nearest integer in the current rounding mode (ties to even); 0 when that is no 32-bit integer.
void F_Round(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, RoundToInt32);
}

void F_Sign(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, Sign);
}

void F_Frac(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, Frac);
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double x;
    if (!ReadReal(argc, args, x)) return;
    // Negative zero and NaN are not below zero, so both go on to std::sqrt, which returns them as
    // they are.
    if (x < 0.0) {
        ErrorReport("Cannot apply sqrt to negative number.", false);
        return;
    }
    RValue_SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, Sqr);
}

void F_Log2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, Log2);
}

void F_Power(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    // Both numbers are read into locals to convert the base before the exponent.
    const double base = ZVGetReal(args, 0), exponent = ZVGetReal(args, 1);
    RValue_SetReal(result, std::pow(base, exponent));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double base = ZVGetReal(args, 0);
    // The base is converted first, in its own statement, because the order of conversions inside
    // the call would otherwise be open.
    RValue_SetReal(result, Logn(base, ZVGetReal(args, 1)));
}

void F_Sin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::sin, false, false);
}
void F_Cos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::cos, false, false);
}
void F_Tan(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::tan, false, false);
}
void F_Arctan(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::atan, false, false);
}
void F_DSin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::sin, true, false);
}
void F_DCos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::cos, true, false);
}
void F_DTan(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetTrig(result, argc, args, std::tan, true, false);
}
void F_DArctan(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The argument is a slope and not an angle, so the input flag stays false and only the output
    // is turned into degrees.
    SetTrig(result, argc, args, std::atan, false, true);
}

void F_Arcsin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetInverseTrig(result, argc, args, std::asin, kArcsinError, false);
}
void F_Arccos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetInverseTrig(result, argc, args, std::acos, kArccosError, false);
}
void F_DArcsin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetInverseTrig(result, argc, args, std::asin, kArcsinError, true);
}
void F_DArccos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetInverseTrig(result, argc, args, std::acos, kArccosError, true);
}
void F_Arctan2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetArctan2(result, argc, args, false);
}
void F_DArctan2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetArctan2(result, argc, args, true);
}

void F_DegToRad(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, DegToRad);
}

void F_RadToDeg(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUnaryReal(result, argc, args, RadToDeg);
}

void F_Min(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetExtreme(result, argc, args, false);
}
void F_Max(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { SetExtreme(result, argc, args, true); }

void F_Mean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    double sum = 0.0;
    for (int32_t i = 0; i < argc; ++i) sum += ZVGetReal(args, i);
    // The early return above guarantees at least one argument, so the division is never by zero.
    RValue_SetReal(result, sum / argc);
}

// With an even count the upper of the two middle values, not their average.
void F_Median(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // A scratch copy of the numbers, so that sorting leaves the script's arguments in their order.
    // It must be freed before each return that follows a successful allocation.
    double* values = static_cast<double*>(MM_ALLOC(static_cast<uint32_t>(argc) * sizeof(double), false));
    if (values == nullptr) return;
    for (int32_t i = 0; i < argc; ++i) values[i] = ZVGetReal(args, i);
    // With the plain less-than a NaN would compare as equivalent to every number, which breaks the
    // ordering std::sort relies on.
    std::sort(values, values + argc, LessNaNLast);
    // For 1, 2, 3, 4 the index is 2 and the answer 3; for 5, 1, 3 the index is 1 and the answer is
    // again 3. NaNs sort to the end, so they move the middle upwards.
    RValue_SetReal(result, values[argc / 2]);
    MemoryManager::Free(values);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const double value = ZVGetReal(args, 0);
    const double low = ZVGetReal(args, 1);
    const double high = ZVGetReal(args, 2);
    RValue_SetReal(result, Clamp(value, low, high));
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const double a = ZVGetReal(args, 0);
    const double b = ZVGetReal(args, 1);
    const double t = ZVGetReal(args, 2);
    RValue_SetReal(result, Lerp(a, b, t));
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double e;
    if (ReadReal(argc, args, e)) VM_SetCompareEpsilon(e);
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The same tolerance that ArraysEqual hands to Value_Compare, so it also decides what
    // array_equals takes as equal.
    RValue_SetReal(result, g_CompareEpsilon);
}

// -------------------------------------------------------------------------------------------------
// Registration: the family's names in their fixed order, with the counts the table records.

namespace {

// Rows must keep their order. A count of -1 marks a variable argument list, with the accepted
// counts given by ArgCounts or ArgCountRange. For the 2D array names the plain count is one below
// what the handlers demand, and ArgCounts holds the demanded number. Several names may share one
// handler, as min3 does with min.
constexpr BuiltinRow kMathBuiltins[] = {
    // kinds and arrays
    {"is_bool", "any value V -> bool", F_IsBool, 1},
    {"is_real", "any value V -> bool", F_IsReal, 1},
    {"is_string", "any value V -> bool", F_IsString, 1},
    {"is_array", "any value V -> bool", F_IsArray, 1},
    {"is_undefined", "any value V -> bool", F_IsUndefined, 1},
    {"is_int32", "any value V -> bool", F_IsInt32, 1},
    {"is_int64", "any value V -> bool", F_IsInt64, 1},
    {"is_ptr", "any value V -> bool", F_IsPtr, 1},
    {"is_vec3", "any value V -> bool", F_IsVec3, 1},
    {"is_vec4", "any value V -> bool", F_IsVec4, 1},
    {"is_matrix", "any value V -> bool", F_IsMatrix, 1},
    {"typeof", "any value V -> string", F_Typeof, 1},
    {"array_length_1d", "array A -> real", F_ArrayLength1D, 1},
    {"array_length_2d", "array A, row I -> real", F_ArrayLength2D, 2},
    {"array_height_2d", "array A -> real", F_ArrayHeight2D, 1},
    {"array_get", "array A, index I -> value", F_ArrayGet, 2},
    {"array_set", "array A, index I, value V", F_ArraySet, 3},
    {"array_set_pre", "array A, index I, value V -> value", F_ArraySetPre, 3},
    {"array_set_post", "array A, index I, value V -> value", F_ArraySetPost, 3},
    {"array_get_2D", "array A, row I, column I -> value", F_ArrayGet2D, 2, ArgCounts({3})},
    {"array_set_2D", "array A, row I, column I, value V", F_ArraySet2D, 3, ArgCounts({4})},
    {"array_set_2D_pre", "array A, row I, column I, value V -> value", F_ArraySet2DPre, 3, ArgCounts({4})},
    {"array_set_2D_post", "array A, row I, column I, value V -> value", F_ArraySet2DPost, 3, ArgCounts({4})},
    {"array_equals", "array A, array A -> bool", F_ArrayEquals, 2},
    {"array_create", "size I, [value V] -> array", F_ArrayCreate, -1, ArgCounts({1, 2})},
    {"array_copy", "destination array A, destination index I, source array A, source index I, length I", F_ArrayCopy, 5},
    // numbers
    {"abs", "x F -> real", F_Abs, 1},
    {"round", "x F -> real", F_Round, 1},
    {"floor", "x F -> real", F_Floor, 1},
    {"ceil", "x F -> real", F_Ceil, 1},
    {"sign", "x F -> real", F_Sign, 1},
    {"frac", "x F -> real", F_Frac, 1},
    {"sqrt", "x F -> real", F_Sqrt, 1},
    {"sqr", "x F -> real", F_Sqr, 1},
    {"exp", "x F -> real", F_Exp, 1},
    {"ln", "x F -> real", F_Ln, 1},
    {"log2", "x F -> real", F_Log2, 1},
    {"log10", "x F -> real", F_Log10, 1},
    {"power", "x F, n F -> real", F_Power, 2},
    {"logn", "n F, x F -> real", F_Logn, 2},
    {"sin", "x in radians F -> real", F_Sin, 1},
    {"cos", "x in radians F -> real", F_Cos, 1},
    {"tan", "x in radians F -> real", F_Tan, 1},
    {"arcsin", "x F -> real", F_Arcsin, 1},
    {"arccos", "x F -> real", F_Arccos, 1},
    {"arctan", "x F -> real", F_Arctan, 1},
    {"arctan2", "y F, x F -> real", F_Arctan2, 2},
    {"dsin", "x in degrees F -> real", F_DSin, 1},
    {"dcos", "x in degrees F -> real", F_DCos, 1},
    {"dtan", "x in degrees F -> real", F_DTan, 1},
    {"darcsin", "x F -> real", F_DArcsin, 1},
    {"darccos", "x F -> real", F_DArccos, 1},
    {"darctan", "x F -> real", F_DArctan, 1},
    {"darctan2", "y F, x F -> real", F_DArctan2, 2},
    {"degtorad", "x F -> real", F_DegToRad, 1},
    {"radtodeg", "x F -> real", F_RadToDeg, 1},
    {"min", "value F, ... -> value", F_Min, -1, ArgCountRange(1)},
    {"max", "value F, ... -> value", F_Max, -1, ArgCountRange(1)},
    {"min3", "a F, b F, c F -> value", F_Min, 3},
    {"max3", "a F, b F, c F -> value", F_Max, 3},
    {"mean", "value F, ... -> real", F_Mean, -1, ArgCountRange(1)},
    {"median", "value F, ... -> real", F_Median, -1, ArgCountRange(1)},
    {"clamp", "value F, low F, high F -> real", F_Clamp, 3},
    {"lerp", "a F, b F, t F -> real", F_Lerp, 3},
    {"math_set_epsilon", "e F", F_MathSetEpsilon, 1},
    {"math_get_epsilon", "-> real", F_MathGetEpsilon, 0},
    // chance and geometry
    {"random", "x F -> real", F_Random, 1},
    {"random_range", "a F, b F -> real", F_RandomRange, 2},
    {"irandom", "n I -> real", F_IRandom, 1},
    {"irandom_range", "a I, b I -> real", F_IRandomRange, 2},
    {"random_use_old_version", "flag I", F_RandomUseOldVersion, 1},
    {"random_set_seed", "seed I", F_RandomSetSeed, 1},
    {"random_get_seed", "-> real", F_RandomGetSeed, 0},
    {"randomize", "-> real", F_Randomize, 0},
    {"randomise", "-> real", F_Randomize, 0},
    {"choose", "value V, ... -> value", F_Choose, -1, ArgCountRange(1)},
    {"point_distance", "x1 F, y1 F, x2 F, y2 F -> real", F_PointDistance, 4},
    {"point_distance_3d", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F -> real", F_PointDistance3D, 6},
    {"point_direction", "x1 F, y1 F, x2 F, y2 F -> real", F_PointDirection, 4},
    {"lengthdir_x", "length F, direction F -> real", F_LengthdirX, 2},
    {"lengthdir_y", "length F, direction F -> real", F_LengthdirY, 2},
    {"dot_product", "x1 F, y1 F, x2 F, y2 F -> real", F_DotProduct, 4},
    {"dot_product_3d", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F -> real", F_DotProduct3D, 6},
    {"dot_product_normalised", "x1 F, y1 F, x2 F, y2 F -> real", F_DotProductNormalised, 4},
    {"dot_product_normalized", "x1 F, y1 F, x2 F, y2 F -> real", F_DotProductNormalised, 4},
    {"dot_product_3d_normalised", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F -> real", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F -> real", F_DotProduct3DNormalised, 6},
    {"angle_difference", "a F, [b F] -> real", F_AngleDifference, 1, ArgCounts({1, 2})},
    // text
    {"real", "value V -> real", F_Real, 1},
    {"string", "any value V -> string", F_String, 1},
    {"int64", "any value V -> value", F_Int64, 1},
    {"ptr", "any value V -> value", F_Ptr, 1},
    {"string_format", "value V, total I, decimals I -> string", F_StringFormat, 3},
    {"chr", "code I -> string", F_Chr, 1},
    {"ansi_char", "byte I -> string", F_AnsiChar, 1},
    {"ord", "text S -> real", F_Ord, 1},
    {"string_length", "text S -> real", F_StringLength, 1},
    {"string_byte_length", "text S -> real", F_StringByteLength, 1},
    {"string_pos", "substring S, text S -> real", F_StringPos, 2},
    {"string_count", "substring S, text S -> real", F_StringCount, 2},
    {"string_char_at", "text S, position I -> string", F_StringCharAt, 2},
    {"string_ord_at", "text S, position I -> real", F_StringOrdAt, 2},
    {"string_byte_at", "text S, position I -> real", F_StringByteAt, 2},
    {"string_set_byte_at", "text S, position I, byte I -> string", F_StringSetByteAt, 3},
    {"string_copy", "text S, position I, count I -> string", F_StringCopy, 3},
    {"string_delete", "text S, position I, count I -> string", F_StringDelete, 3},
    {"string_insert", "substring S, text S, position I -> string", F_StringInsert, 3},
    {"string_replace", "text S, substring S, replacement S -> string", F_StringReplace, 3},
    {"string_replace_all", "text S, substring S, replacement S -> string", F_StringReplaceAll, 3},
    {"string_lower", "text S -> string", F_StringLower, 1},
    {"string_upper", "text S -> string", F_StringUpper, 1},
    {"string_repeat", "text S, count I -> string", F_StringRepeat, 2},
    {"string_letters", "text S -> string", F_StringLetters, 1},
    {"string_digits", "text S -> string", F_StringDigits, 1},
    {"string_lettersdigits", "text S -> string", F_StringLettersDigits, 1},
    {"string_hash_to_newline", "any value V -> string", F_StringHashToNewline, 1},
};

// Adding or dropping a row stops the build until this number is changed too, which guards against
// losing a name by accident.
static_assert(sizeof kMathBuiltins / sizeof kMathBuiltins[0] == 116, "the maths family registers 116 names");

// Number forms: each gets its arguments' numbers as the handler reads them (ZVGetReal gives a
// number's double, ZVGetFloat that double as a float) and computes what the handler does; the ones
// whose handler reports refuse what it reports.
template <double (*Fn)(double)>
bool UnaryForm(const double* x, double& out) {
    // There is nothing to refuse, so this form always succeeds. It uses the same function as the
    // handler, which keeps both paths giving identical numbers.
    out = Fn(x[0]);
    return true;
}
template <double (*Fn)(double), bool DegreesIn, bool DegreesOut>
bool TrigForm(const double* x, double& out) {
    // The narrowing to float has to happen here as it does in the handler; computing on the double
    // would give slightly different digits on the two paths.
    out = Trig(Fn, Math_AsFloat(x[0]), DegreesIn, DegreesOut);
    return true;
}
template <double (*Fn)(double), bool DegreesOut>
bool InverseTrigForm(const double* x, double& out) {
    const float v = Math_AsFloat(x[0]);
    // False means that no number was produced and out was not written. The range test is the
    // handler's own, so the two paths refuse the same inputs, NaN included.
    if (!InverseTrigTakes(v)) return false;
    out = Trig(Fn, v, false, DegreesOut);
    return true;
}
template <bool DegreesOut>
bool Arctan2Form(const double* x, double& out) {
    // The first number is y and the second x, as in the handler's arguments.
    out = Arctan2(Math_AsFloat(x[0]), Math_AsFloat(x[1]), DegreesOut);
    return true;
}
bool SqrtForm(const double* x, double& out) {
    // Mirrors the handler's test exactly, so only the inputs it reports are refused; NaN and
    // negative zero are computed.
    if (x[0] < 0.0) return false;
    out = std::sqrt(x[0]);
    return true;
}
bool PowerForm(const double* x, double& out) {
    out = std::pow(x[0], x[1]);
    return true;
}
bool LognForm(const double* x, double& out) {
    // The first number is the base, as in the script call.
    out = Logn(x[0], x[1]);
    return true;
}
bool ClampForm(const double* x, double& out) {
    out = Clamp(x[0], x[1], x[2]);
    return true;
}
bool LerpForm(const double* x, double& out) {
    out = Lerp(x[0], x[1], x[2]);
    return true;
}

// Each row ties a handler to the form that computes the same result from plain numbers. The count
// must cover the numbers the form indexes, such as 3 for ClampForm, which reads x[0] to x[2]. When
// a handler's computation changes, its form has to change with it; shared helpers such as Trig and
// Clamp do that by themselves.
constexpr BuiltinNumberRow kMathNumberForms[] = {
    {F_Abs, UnaryForm<std::fabs>, 1, kNumberAbs},
    {F_Round, UnaryForm<RoundToInt32>, 1},
    {F_Floor, UnaryForm<std::floor>, 1},
    {F_Ceil, UnaryForm<std::ceil>, 1},
    {F_Sign, UnaryForm<Sign>, 1},
    {F_Frac, UnaryForm<Frac>, 1},
    {F_Sqrt, SqrtForm, 1},
    {F_Sqr, UnaryForm<Sqr>, 1, kNumberSqr},
    {F_Exp, UnaryForm<std::exp>, 1},
    {F_Ln, UnaryForm<std::log>, 1},
    {F_Log2, UnaryForm<Log2>, 1},
    {F_Log10, UnaryForm<std::log10>, 1},
    {F_Power, PowerForm, 2},
    {F_Logn, LognForm, 2},
    {F_Sin, TrigForm<std::sin, false, false>, 1},
    {F_Cos, TrigForm<std::cos, false, false>, 1},
    {F_Tan, TrigForm<std::tan, false, false>, 1},
    {F_Arctan, TrigForm<std::atan, false, false>, 1},
    {F_DSin, TrigForm<std::sin, true, false>, 1},
    {F_DCos, TrigForm<std::cos, true, false>, 1},
    {F_DTan, TrigForm<std::tan, true, false>, 1},
    {F_DArctan, TrigForm<std::atan, false, true>, 1},
    {F_Arcsin, InverseTrigForm<std::asin, false>, 1},
    {F_Arccos, InverseTrigForm<std::acos, false>, 1},
    {F_DArcsin, InverseTrigForm<std::asin, true>, 1},
    {F_DArccos, InverseTrigForm<std::acos, true>, 1},
    {F_Arctan2, Arctan2Form<false>, 2},
    {F_DArctan2, Arctan2Form<true>, 2},
    {F_DegToRad, UnaryForm<DegToRad>, 1},
    {F_RadToDeg, UnaryForm<RadToDeg>, 1},
    {F_Clamp, ClampForm, 3},
    {F_Lerp, LerpForm, 3},
};

// string of a number is the number's text form.
constexpr BuiltinTextRow kMathTextForms[] = {
    {F_String, RValue_NumberRecord},
};

}  // namespace

// The names are registered first, then the number and text forms that refer to the same handlers.
// The geometry functions appear in the name table above, but their number forms are added by the
// last call.
void InitMathFunctions() {
    Code_AddFunctions(kMathBuiltins);
    Code_AddNumberForms(kMathNumberForms);
    Code_AddTextForms(kMathTextForms);
    Math_AddGeometryNumberForms();
}
