// The Date constructor and prototype: Dates from the current time, a number, an ISO-style text or
// UTC components; now, UTC and parse; toISOString. Every other Date method is the unimplemented
// stub. There is no local time.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSString.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// The runtime's NaN (bits 0x7FFFFFFFFFFFFFFF), as scripts see it everywhere.
const double kNaN = JS_NaN();
constexpr double kMsPerDay = 8.64e7;
constexpr double kMaxTime = 8.64e15;
constexpr double kCumulativeDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double TimeFromYear(double y) { return DayFromYear(y) * kMsPerDay; }
int32_t InLeapYear(double y) {
    return std::fmod(y, 4) != 0 || (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) ? 0 : 1;
}

// The year holding t, for times before 1970 too (t finite, its year within 32 bits).
double YearFromTime(double t) {
    double y = 1970 + std::floor(t / (kMsPerDay * 365.2425));
    while (TimeFromYear(y) > t) --y;
    while (TimeFromYear(y + 1) <= t) ++y;
    return y;
}

int32_t DayInYear(double t) { return static_cast<int32_t>(std::floor(t / kMsPerDay) - DayFromYear(YearFromTime(t))); }

int32_t MonthFromTime(double t) {
    const int32_t d = DayInYear(t);
    const int32_t leap = InLeapYear(YearFromTime(t));
    if (d < 0) return -1;
    if (d < 31) return 0;
    for (int32_t m = 2; m < 12; ++m)
        if (d < kCumulativeDays[m] + leap) return m - 1;
    return d < 365 + leap ? 11 : -1;
}

// January and February start before the leap day; only later months move by it.
int32_t DateFromTime(double t) {
    const int32_t d = DayInYear(t);
    const int32_t m = MonthFromTime(t);
    if (m <= 0) return d + 1;
    const int32_t leap = m >= 2 ? InLeapYear(YearFromTime(t)) : 0;
    return d - static_cast<int32_t>(kCumulativeDays[m]) + 1 - leap;
}

double MakeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
    const double m = std::floor(month);
    const double ym = std::floor(year) + std::floor(m / 12);
    double mn = std::fmod(m, 12);
    if (mn < 0) mn += 12;
    double day = std::floor(TimeFromYear(ym) / kMsPerDay) + kCumulativeDays[static_cast<int32_t>(mn)];
    if (mn >= 2 && InLeapYear(ym)) day += 1;
    return day + std::floor(date) - 1;
}

double MakeTime(double h, double min, double s, double ms) {
    if (!std::isfinite(h) || !std::isfinite(min) || !std::isfinite(s) || !std::isfinite(ms)) return kNaN;
    return std::floor(h) * 3600000 + std::floor(min) * 60000 + std::floor(s) * 1000 + std::floor(ms);
}

double MakeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return kNaN;
    return day * kMsPerDay + time;
}

double TimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return kNaN;
    return std::floor(t);
}

double Now() { return static_cast<double>(std::time(nullptr)) * 1000; }

// The time of UTC components: year, month, date (1), hours, minutes, seconds, ms (0); a year from
// 0 up to (not including) 100 is in the 1900s, its fraction kept (99.5 is 1999.5).
double FromComponents(int32_t argc, RValue* args) {
    double c[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < argc && i < 7; ++i) c[i] = ZVGetReal(args, i);
    if (!std::isnan(c[0]) && c[0] >= 0 && c[0] < 100) c[0] += 1900;
    return TimeClip(MakeDate(MakeDay(c[0], c[1], c[2]), MakeTime(c[3], c[4], c[5], c[6])));
}

// A year toISOString writes with a sign: outside 0000-9999, as the sign and at least six digits.
constexpr int32_t kSignedYearDigits = 6;

// The year of the text: four digits, or a sign and six digits or more (as many as a 32-bit year
// has). False, the cursor where it was, when the text starts otherwise.
bool ReadYear(Utf8Cursor& cursor, double* year) {
    Utf8Cursor at = cursor;
    const uint32_t first = JS_Utf8NextCodePoint(at);
    const bool signedYear = first == '+' || first == '-';
    if (!signedYear) at = cursor;
    double value = 0;
    int32_t digits = 0;
    for (Utf8Cursor next = at;; at = next) {
        const uint32_t cp = JS_Utf8NextCodePoint(next);
        if (cp < '0' || cp > '9' || digits == (signedYear ? 10 : 4)) break;
        value = value * 10 + (cp - '0');
        ++digits;
    }
    if (digits < (signedYear ? kSignedYearDigits : 4)) return false;
    cursor = at;
    *year = first == '-' ? -value : value;
    return true;
}

// The ISO form toISOString writes, with an optional "+hh:mm" or "-hh:mm" offset; the first
// character that does not fit ends it, keeping what was read.
double Parse(const char* text) {
    if (text == nullptr) return kNaN;
    // After the year: month, day, hours, minutes, seconds and milliseconds, each after its
    // separator.
    double year = 1970;
    int32_t field[6] = {1, 1, 0, 0, 0, 0};
    const int32_t widths[6] = {2, 2, 2, 2, 2, 3};
    const char separators[6] = {'-', '-', 'T', ':', ':', '.'};
    int32_t offset[2] = {0, 0};
    int32_t sign = 0;
    Utf8Cursor cursor = JS_Utf8Cursor(text);
    auto digits = [&](int32_t width, int32_t* out) {
        int32_t value = 0;
        for (int32_t i = 0; i < width; ++i) {
            const uint32_t cp = JS_Utf8NextCodePoint(cursor);
            if (cp < '0' || cp > '9') return false;
            value = value * 10 + static_cast<int32_t>(cp - '0');
        }
        *out = value;
        return true;
    };
    bool reading = ReadYear(cursor, &year);
    for (int32_t f = 0; f < 6 && reading; ++f) {
        reading = JS_Utf8NextCodePoint(cursor) == static_cast<uint32_t>(separators[f]) && digits(widths[f], &field[f]);
    }
    if (reading) {
        const uint32_t cp = JS_Utf8NextCodePoint(cursor);
        if (cp == '+' || cp == '-') {
            sign = cp == '+' ? 1 : -1;
            if (digits(2, &offset[0]) && JS_Utf8NextCodePoint(cursor) == ':') digits(2, &offset[1]);
        }
    }
    double t = MakeDate(MakeDay(year, field[0] - 1, field[1]), MakeTime(field[2], field[3], field[4], field[5]));
    if (sign != 0) t -= sign * MakeTime(offset[0], offset[1], 0, 0);
    return t;
}

void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

void NewDate(RValue* result, double t) {
    RValue made;
    RValue_InitUnset(&made);
    ZVObjectBase* date = JS_NewObjectValue(&made);
    date->AddObject(kJSPrototype, JS_NamedPrototype("Date"), 0);
    date->AddString(kJSClass, "Date", 0);
    date->AddReal(kJSExtensible, 1.0, 0);
    date->AddReal(kJSPrimitiveValue, t, 0);
    RValue_Release(result);
    *result = made;
}

double ConstructedTime(int32_t argc, RValue* args) {
    if (argc == 0) return Now();
    if (argc == 1) return args[0].Kind() == VALUE_STRING ? Parse(RValue_GetStringText(&args[0])) : ZVGetReal(args, 0);
    const double t = FromComponents(argc, args);
    return JS_IsThrowing() ? 0 : t;
}

JS_METHOD(DateCall) {
    RValue date;
    RValue_InitUnset(&date);
    NewDate(&date, ConstructedTime(argc, args));
    JS_ToString(result, &date);
    RValue_Release(&date);
}

JS_METHOD(DateNow) { SetNumber(result, Now()); }
JS_METHOD(DateUTC) { SetNumber(result, FromComponents(argc, args)); }
// The argument is read as text, so anything else (a missing one too, read as undefined) is
// reported by the reader; what gives no text parses as NaN.
JS_METHOD(DateParse) {
    const RValue missing = RValue_MakeUndefined();
    SetNumber(result, Parse(ZVGetString(argc >= 1 ? args : &missing, 0)));
}

// Whether t's year fits the text's 32-bit year field. Beyond it the year is no integer the text can
// hold, and far beyond it (1e300) the years no longer differ in a double, so no search for one
// would end.
bool YearIsPrintable(double t) {
    static const double first = TimeFromYear(-2147483648.0);
    static const double end = TimeFromYear(2147483648.0);
    return t >= first && t < end;
}

// Fields by floored division, so times before 1970 read as the calendar does. A year outside
// 0000-9999 is written with its sign and at least six digits, which parse reads back; a time
// beyond the valid range still prints its fields (8.64e15 + 1 is +275760-09-13T00:00:00.001Z).
// NaN, the infinities and years that do not fit the text are a RangeError.
JS_METHOD(ToISOString) {
    const RValue* value = thisObject != nullptr ? JS_OwnPropertySlot(thisObject, kJSPrimitiveValue) : nullptr;
    if (value == nullptr || value->Kind() == VALUE_UNSET) return JS_ThrowRangeError("NoMessage");
    const double t = value->Kind() == VALUE_REAL ? value->real : kNaN;
    if (!std::isfinite(t) || !YearIsPrintable(t)) return JS_ThrowRangeError("NoMessage");
    auto floorMod = [](double a, double b) { return a - std::floor(a / b) * b; };
    const int32_t ms = static_cast<int32_t>(floorMod(std::floor(t), 1000));
    const int32_t seconds = static_cast<int32_t>(floorMod(std::floor(t / 1000), 60));
    const int32_t minutes = static_cast<int32_t>(floorMod(std::floor(t / 60000), 60));
    const int32_t hours = static_cast<int32_t>(floorMod(std::floor(t / 3600000), 24));
    const int32_t year = static_cast<int32_t>(YearFromTime(t));
    const bool fourDigits = year >= 0 && year <= 9999;
    char text[64];
    std::snprintf(text, sizeof text,
                  fourDigits ? "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ" : "%+07d-%02d-%02dT%02d:%02d:%02d.%03dZ", year,
                  MonthFromTime(t) + 1, DateFromTime(t), hours, minutes, seconds, ms);
    RValue_SetString(result, text);
}

constexpr const char* kStubMethods[] = {
    "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
    "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
    "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds", "getUTCSeconds",
    "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds", "setUTCMilliseconds",
    "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours", "setUTCHours", "setDate", "setUTCDate",
    "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear", "toUTCString",
};

}  // namespace

BUILTIN(JS_DateConstruct) { NewDate(result, ConstructedTime(argc, args)); }

void JS_InitDate() {
    ZVObjectBase* prototype = JS_NamedPrototype("Date");
    prototype->AddString(kJSClass, "Date", 0);
    prototype->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    for (const char* name : kStubMethods) prototype->AddObject(name, JS_NewMethod(JS_Unimplemented, 0), kJSAttributesMethod);
    prototype->AddObject("toISOString", JS_NewMethod(ToISOString, 0), kJSAttributesMethod);
    prototype->AddObject("toJSON", JS_NewMethod(JS_Unimplemented, 0), kJSAttributesMethod);
    ZVObjectBase* constructor = JS_NewMethod(DateCall, 7);
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&JS_DateConstruct), 0);
    constructor->AddObject("now", JS_NewMethod(DateNow, 0), 0);
    constructor->AddObject("UTC", JS_NewMethod(DateUTC, 7), 0);
    constructor->AddObject("parse", JS_NewMethod(DateParse, 0), 0);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    JS_DefineGlobalObject("Date", constructor, 0);
}
