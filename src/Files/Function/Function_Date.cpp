// The date built-ins: creating, taking apart, stepping, comparing and printing date values.
#include "Files/Function/Function_Date.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "Files/Code/Code_Error.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// True: broken-down fields are local time (the start value); false: UTC.
bool DateTimezoneLocal = true;

// The calendar conversions refuse instants before noon UTC on 31 December 1969, and the inverse
// ones years outside 1969 .. 3001 (as years since 1900).
constexpr int64_t kEarliestCalendar = -43200;
constexpr int32_t kEarliestTmYear = 69;
constexpr int32_t kLatestTmYear = 1101;
constexpr int32_t kTmYearBase = 1900;
constexpr int64_t kInvalidCalendar = -1;

constexpr int64_t kWholeDaySeconds = 86400;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kHoursPerDay = 24;
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kDaysPerWeek = 7;
constexpr int32_t kMonthsPerYear = 12;
constexpr int32_t kFirstValidYear = 1970;
constexpr int32_t kDateTextBytes = 1024;

constexpr int32_t kMonthDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kFebruary = 2;

constexpr char kInvalidTime[] = "invalid time";
constexpr char kInvalidConversion[] = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Month 1-12; February has 29 days in a leap year.
int32_t MonthLength(int32_t year, int32_t month) {
    if (month < 1 || month > kMonthsPerYear) return 0;
    return month == kFebruary && Date_IsLeapYear(year) ? kMonthDays[month - 1] + 1 : kMonthDays[month - 1];
}

// -------------------------------------------------------------------------------------------------
// Dates, calendar seconds and broken-down time.

// Whole seconds since 1970, truncated toward zero; NaN and dates beyond the 64-bit range give the
// smallest value, which every conversion refuses.
int64_t DateToCalendar(double date) { return Number_Trunc64((date - kDateOfUnixEpoch) * kSecondsPerDay); }
// Half a second is added so that truncating the date back lands inside the same second.
double CalendarToDate(int64_t seconds) {
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kDateOfUnixEpoch;
}

bool BreakDown(int64_t seconds, bool local, tm& fields) {
    if (seconds < kEarliestCalendar) return false;
    const time_t t = static_cast<time_t>(seconds);
    return (local ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)) != nullptr;
}
bool BreakDownDate(double date, tm& fields) { return BreakDown(DateToCalendar(date), DateTimezoneLocal, fields); }

// The local offset from UTC in force at an instant, in seconds.
int64_t LocalOffset(time_t t) {
    tm fields{};
    return localtime_r(&t, &fields) != nullptr ? static_cast<int64_t>(fields.tm_gmtoff) : 0;
}

// The instant whose local clock reads `wall` (the local fields counted as if they were UTC).
// The library's own inverse starts from the offset its previous call found, so a local time that
// occurs twice (clocks going back) or never (clocks going forward) came out differently depending
// on what was converted before. Here the rule is fixed: of two instants the earlier, and a time
// the clocks skip is read with the offset before the change, which puts it as far past the change
// as it lay past the skipped hour's start (02:30 on the night of 02:00 -> 03:00 is 03:30).
time_t LocalWallToCalendar(time_t wall) {
    // The instant lies within a day of the wall time (no offset reaches 24 hours): the offsets a
    // day either side are those before and after any change near it, and each candidate's own
    // offset catches a second change in between.
    const int64_t before = LocalOffset(wall - kWholeDaySeconds), after = LocalOffset(wall + kWholeDaySeconds);
    const int64_t tried[] = {before, after, LocalOffset(wall - before), LocalOffset(wall - after)};
    bool found = false;
    time_t best = 0;
    for (const int64_t offset : tried) {
        const time_t t = wall - static_cast<time_t>(offset);
        if (LocalOffset(t) != offset) continue;
        if (!found || t < best) best = t;
        found = true;
    }
    return found ? best : wall - static_cast<time_t>(before);
}

// Normalises out-of-range fields (month 13 is January of the next year, day 0 the last day of the
// month before) and gives the calendar seconds, or -1 when refused. The daylight-saving flag is
// not read: the local offset in force decides.
int64_t MakeCalendar(tm& fields, bool local) {
    if (fields.tm_year < kEarliestTmYear || fields.tm_year > kLatestTmYear) return kInvalidCalendar;
    errno = 0;
    time_t t = timegm(&fields);
    if (t == -1 && errno != 0) return kInvalidCalendar;
    if (local) t = LocalWallToCalendar(t);
    return t < kEarliestCalendar || t == -1 ? kInvalidCalendar : static_cast<int64_t>(t);
}

int32_t FullYear(const tm& fields) { return fields.tm_year + kTmYearBase; }
int32_t Month(const tm& fields) { return fields.tm_mon + 1; }

// -------------------------------------------------------------------------------------------------
// Current date and creation.

void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, CalendarToDate(static_cast<int64_t>(time(nullptr))));
}

void CreateFromFields(RValue* result, tm& fields) {
    const int64_t seconds = MakeCalendar(fields, DateTimezoneLocal);
    if (seconds == kInvalidCalendar) {
        ScriptError("%s", kInvalidConversion);
        return;
    }
    RValue_SetReal(result, CalendarToDate(seconds));
}

void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 6) return;
    tm fields{};
    fields.tm_year = std::max(0, ClampToInt32(int64_t{ZVGetInt32(args, 0)} - kTmYearBase));
    fields.tm_mon = ClampToInt32(int64_t{ZVGetInt32(args, 1)} - 1);
    fields.tm_mday = ZVGetInt32(args, 2);
    fields.tm_hour = ZVGetInt32(args, 3);
    fields.tm_min = ZVGetInt32(args, 4);
    fields.tm_sec = ZVGetInt32(args, 5);
    CreateFromFields(result, fields);
}

void F_DateCreateDate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    tm fields{};
    fields.tm_year = ClampToInt32(int64_t{ZVGetInt32(args, 0)} - kTmYearBase);
    fields.tm_mon = ClampToInt32(int64_t{ZVGetInt32(args, 1)} - 1);
    fields.tm_mday = ZVGetInt32(args, 2);
    CreateFromFields(result, fields);
}

// A time with no date: the fraction of a day that date_time_of gives for any date at that time
// (out-of-range fields carry over, so 25:00 is a day and an hour).
void F_DateCreateTime(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const int32_t hour = ZVGetInt32(args, 0), minute = ZVGetInt32(args, 1), second = ZVGetInt32(args, 2);
    const int64_t seconds = int64_t{hour} * kSecondsPerHour + int64_t{minute} * kSecondsPerMinute + second;
    RValue_SetReal(result, (static_cast<double>(seconds) + 0.5) / kSecondsPerDay);
}

// -------------------------------------------------------------------------------------------------
// Validity.

bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour < kHoursPerDay && minute >= 0 && minute < kMinutesPerHour && second >= 0 &&
           second < kSecondsPerMinute;
}

// The date of arguments 0 to 2 (year, month, day) and the time of first to first + 2 (hour,
// minute, second), each read in argument order.
bool ValidDateArguments(const RValue* args) {
    const int32_t year = ZVGetInt32(args, 0), month = ZVGetInt32(args, 1), day = ZVGetInt32(args, 2);
    return Date_IsValid(day, month, year);
}

bool ValidTimeArguments(const RValue* args, int32_t first) {
    const int32_t hour = ZVGetInt32(args, first), minute = ZVGetInt32(args, first + 1),
                  second = ZVGetInt32(args, first + 2);
    return ValidTime(hour, minute, second);
}

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 6) return;
    const bool valid = ValidDateArguments(args) && ValidTimeArguments(args, 3);
    RValue_SetReal(result, valid ? 1.0 : 0.0);
}

void F_DateValidDate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    RValue_SetReal(result, ValidDateArguments(args) ? 1.0 : 0.0);
}

void F_DateValidTime(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    RValue_SetReal(result, ValidTimeArguments(args, 0) ? 1.0 : 0.0);
}

// -------------------------------------------------------------------------------------------------
// Stepping. The calendar fields (years, months, days, weeks) step in the timezone setting's
// fields, so a month after the 1st is the 1st and a day after noon is noon in local time, across
// daylight saving too; a local time that the clocks skip or show twice is read as MakeCalendar
// reads it. The clock fields (hours, minutes, seconds) step elapsed time, which is the same in
// both settings.

template <int tm::*kField, int32_t kUnitsPerStep, bool kCalendarField>
void F_DateInc(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double date = ZVGetReal(args, 0);
    const int64_t steps = ZVGetInt32(args, 1);
    RValue_SetReal(result, -1.0);
    const bool local = kCalendarField && DateTimezoneLocal;
    tm fields{};
    if (!BreakDown(DateToCalendar(date), local, fields)) return;
    const int64_t value = int64_t{fields.*kField} + steps * kUnitsPerStep;
    if (value != ClampToInt32(value)) return;
    fields.*kField = static_cast<int>(value);
    // A step to an instant the calendar refuses gives -1 as a refused date does: the refusal's -1
    // seconds is no instant to turn into a date.
    const int64_t seconds = MakeCalendar(fields, local);
    if (seconds != kInvalidCalendar) RValue_SetReal(result, CalendarToDate(seconds));
}

// -------------------------------------------------------------------------------------------------
// Fields of a date.

int64_t ReadYear(const tm& f) { return FullYear(f); }
int64_t ReadMonth(const tm& f) { return Month(f); }
int64_t ReadWeek(const tm& f) { return f.tm_yday / kDaysPerWeek; }
int64_t ReadDay(const tm& f) { return f.tm_mday; }
int64_t ReadHour(const tm& f) { return f.tm_hour; }
int64_t ReadMinute(const tm& f) { return f.tm_min; }
int64_t ReadSecond(const tm& f) { return f.tm_sec; }
int64_t ReadWeekday(const tm& f) { return f.tm_wday; }
// One day more than the day of month counts 1 January as day 1.
int64_t ReadDayOfYear(const tm& f) {
    return Date_SecondsOfYear(FullYear(f), Month(f), f.tm_mday + 1, 0, 0, 0) / static_cast<int64_t>(kSecondsPerDay);
}
int64_t ReadSecondOfYear(const tm& f) {
    return Date_SecondsOfYear(FullYear(f), Month(f), f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}
int64_t ReadHourOfYear(const tm& f) { return ReadSecondOfYear(f) / kSecondsPerHour; }
int64_t ReadMinuteOfYear(const tm& f) { return ReadSecondOfYear(f) / kSecondsPerMinute; }
int64_t ReadDaysInMonth(const tm& f) { return MonthLength(FullYear(f), Month(f)); }
int64_t ReadDaysInYear(const tm& f) { return Date_IsLeapYear(FullYear(f)) ? 366 : 365; }
int64_t ReadLeapYear(const tm& f) { return Date_IsLeapYear(FullYear(f)) ? 1 : 0; }
int64_t ReadIsToday(const tm& f) {
    const tm now = Date_GetNowTm();
    return f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
}

// A field of the broken-down date, or the failure result when the date cannot be broken down.
template <int64_t (*kRead)(const tm&), int32_t kFailure>
void F_DateGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    tm fields{};
    const bool ok = BreakDownDate(ZVGetReal(args, 0), fields);
    RValue_SetReal(result, ok ? static_cast<double>(kRead(fields)) : kFailure);
}

// -------------------------------------------------------------------------------------------------
// Spans, comparisons and parts.

// Days into each unit. Functions rather than floating-point template arguments, which not every
// compiler takes; each rounds exactly once, as the span's one multiply or divide.
double DaysInYears(double days) { return days / 365.25; }
double DaysInMonths(double days) { return days / 30.4375; }
double DaysInWeeks(double days) { return days / 7.0; }
double DaysInDays(double days) { return days; }
double DaysInHours(double days) { return days * 24.0; }
double DaysInMinutes(double days) { return days * 1440.0; }
double DaysInSeconds(double days) { return days * 86400.0; }

template <double (*kInUnits)(double)>
void F_DateSpan(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double date1 = ZVGetReal(args, 0), date2 = ZVGetReal(args, 1);
    RValue_SetReal(result, kInUnits(std::fabs(date1 - date2)));
}

double WholePart(double d) { return std::trunc(d); }
double FractionPart(double d) { return d - std::trunc(d); }
double Unchanged(double d) { return d; }

template <double (*kPart)(double)>
void F_DateCompare(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double a = kPart(ZVGetReal(args, 0));
    const double b = kPart(ZVGetReal(args, 1));
    RValue_SetReal(result, a == b ? 0.0 : a > b ? 1.0 : -1.0);
}

template <double (*kPart)(double)>
void F_DatePart(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, kPart(ZVGetReal(args, 0)));
}

// -------------------------------------------------------------------------------------------------
// Text, in the user's locale for this call only: numbers elsewhere stay in the "C" locale.

void FormatDate(RValue* result, int32_t argc, RValue* args, const char* format) {
    if (argc < 1) return;
    tm fields{};
    if (!BreakDownDate(ZVGetReal(args, 0), fields)) {
        RValue_SetString(result, kInvalidTime);
        return;
    }
    char text[kDateTextBytes] = "";
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    locale_t previous = user != static_cast<locale_t>(0) ? uselocale(user) : static_cast<locale_t>(0);
    if (strftime(text, sizeof text, format, &fields) == 0) text[0] = '\0';
    if (user != static_cast<locale_t>(0)) {
        uselocale(previous);
        freelocale(user);
    }
    RValue_SetString(result, text);
}

void F_DateDatetimeString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FormatDate(result, argc, args, "%c");
}
void F_DateDateString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FormatDate(result, argc, args, "%x");
}
void F_DateTimeString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FormatDate(result, argc, args, "%X");
}

// -------------------------------------------------------------------------------------------------
// Timezone.

void F_DateSetTimezone(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    DateTimezoneLocal = ZVGetInt32(args, 0) == 0;
}
void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, DateTimezoneLocal ? 0.0 : 1.0);
}

const BuiltinRow kDateFunctions[] = {
    {"date_current_datetime", "-> real", F_DateCurrentDatetime, 0},
    {"date_current_date", "-> real", F_DateCurrentDatetime, 0},
    {"date_current_time", "-> real", F_DateCurrentDatetime, 0},
    {"date_create_datetime", "year I, month I, day I, hour I, minute I, second I -> real", F_DateCreateDatetime, 6},
    {"date_create_date", "year I, month I, day I -> real", F_DateCreateDate, 3},
    {"date_create_time", "hour I, minute I, second I -> real", F_DateCreateTime, 3},
    {"date_valid_datetime", "year I, month I, day I, hour I, minute I, second I -> bool", F_DateValidDatetime, 6},
    {"date_valid_date", "year I, month I, day I -> bool", F_DateValidDate, 3},
    {"date_valid_time", "hour I, minute I, second I -> bool", F_DateValidTime, 3},
    {"date_inc_year", "date F, n I -> real", F_DateInc<&tm::tm_year, 1, true>, 2},
    {"date_inc_month", "date F, n I -> real", F_DateInc<&tm::tm_mon, 1, true>, 2},
    {"date_inc_week", "date F, n I -> real", F_DateInc<&tm::tm_mday, kDaysPerWeek, true>, 2},
    {"date_inc_day", "date F, n I -> real", F_DateInc<&tm::tm_mday, 1, true>, 2},
    {"date_inc_hour", "date F, n I -> real", F_DateInc<&tm::tm_hour, 1, false>, 2},
    {"date_inc_minute", "date F, n I -> real", F_DateInc<&tm::tm_min, 1, false>, 2},
    {"date_inc_second", "date F, n I -> real", F_DateInc<&tm::tm_sec, 1, false>, 2},
    {"date_get_year", "date F -> real", F_DateGet<ReadYear, -1>, 1},
    {"date_get_month", "date F -> real", F_DateGet<ReadMonth, -1>, 1},
    {"date_get_week", "date F -> real", F_DateGet<ReadWeek, -1>, 1},
    {"date_get_day", "date F -> real", F_DateGet<ReadDay, -1>, 1},
    {"date_get_hour", "date F -> real", F_DateGet<ReadHour, -1>, 1},
    {"date_get_minute", "date F -> real", F_DateGet<ReadMinute, -1>, 1},
    {"date_get_second", "date F -> real", F_DateGet<ReadSecond, -1>, 1},
    {"date_get_weekday", "date F -> real", F_DateGet<ReadWeekday, -1>, 1},
    {"date_get_day_of_year", "date F -> real", F_DateGet<ReadDayOfYear, 0>, 1},
    {"date_get_hour_of_year", "date F -> real", F_DateGet<ReadHourOfYear, 0>, 1},
    {"date_get_minute_of_year", "date F -> real", F_DateGet<ReadMinuteOfYear, 0>, 1},
    {"date_get_second_of_year", "date F -> real", F_DateGet<ReadSecondOfYear, 0>, 1},
    {"date_year_span", "date a F, date b F -> real", F_DateSpan<DaysInYears>, 2},
    {"date_month_span", "date a F, date b F -> real", F_DateSpan<DaysInMonths>, 2},
    {"date_week_span", "date a F, date b F -> real", F_DateSpan<DaysInWeeks>, 2},
    {"date_day_span", "date a F, date b F -> real", F_DateSpan<DaysInDays>, 2},
    {"date_hour_span", "date a F, date b F -> real", F_DateSpan<DaysInHours>, 2},
    {"date_minute_span", "date a F, date b F -> real", F_DateSpan<DaysInMinutes>, 2},
    {"date_second_span", "date a F, date b F -> real", F_DateSpan<DaysInSeconds>, 2},
    {"date_compare_datetime", "date a F, date b F -> real", F_DateCompare<Unchanged>, 2},
    {"date_compare_date", "date a F, date b F -> real", F_DateCompare<WholePart>, 2},
    {"date_compare_time", "date a F, date b F -> real", F_DateCompare<FractionPart>, 2},
    {"date_date_of", "date F -> real", F_DatePart<WholePart>, 1},
    {"date_time_of", "date F -> real", F_DatePart<FractionPart>, 1},
    {"date_datetime_string", "date F -> string", F_DateDatetimeString, 1},
    {"date_date_string", "date F -> string", F_DateDateString, 1},
    {"date_time_string", "date F -> string", F_DateTimeString, 1},
    {"date_days_in_month", "date F -> real", F_DateGet<ReadDaysInMonth, 0>, 1},
    {"date_days_in_year", "date F -> real", F_DateGet<ReadDaysInYear, 365>, 1},
    {"date_leap_year", "date F -> bool", F_DateGet<ReadLeapYear, 0>, 1},
    {"date_is_today", "date F -> bool", F_DateGet<ReadIsToday, 0>, 1},
    {"date_set_timezone", "timezone I", F_DateSetTimezone, 1},
    {"date_get_timezone", "-> real", F_DateGetTimezone, 0},
};

// The broken-down time of now, one field per variable; the month counts from 1, the year in full.
template <int tm::*Field, int Offset>
bool GV_CurrentDate(CInstance*, int32_t, RValue* out) {
    const tm now = Date_GetNowTm();
    RValue_SetReal(out, now.*Field + Offset);
    return true;
}

const BuiltinVariableRow kDateVariables[] = {
    {"current_year", GV_CurrentDate<&tm::tm_year, 1900>, nullptr},
    {"current_month", GV_CurrentDate<&tm::tm_mon, 1>, nullptr},
    {"current_day", GV_CurrentDate<&tm::tm_mday, 0>, nullptr},
    {"current_weekday", GV_CurrentDate<&tm::tm_wday, 0>, nullptr},
    {"current_hour", GV_CurrentDate<&tm::tm_hour, 0>, nullptr},
    {"current_minute", GV_CurrentDate<&tm::tm_min, 0>, nullptr},
    {"current_second", GV_CurrentDate<&tm::tm_sec, 0>, nullptr},
};

}  // namespace

tm Date_GetNowTm() {
    tm fields{};
    BreakDown(static_cast<int64_t>(time(nullptr)), DateTimezoneLocal, fields);
    return fields;
}

bool Date_IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Date_IsValid(int32_t day, int32_t month, int32_t year) {
    if (year < kFirstValidYear) return false;
    return month >= 1 && month <= kMonthsPerYear && day >= 1 && day <= MonthLength(year, month);
}

int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (year < 0) return 0;
    int64_t days = 0;
    for (int32_t m = 1; m < month && m <= kMonthsPerYear; ++m) days += MonthLength(year, m);
    days += int64_t{day} - 1;
    return days * static_cast<int64_t>(kSecondsPerDay) + int64_t{hour} * kSecondsPerHour +
           int64_t{minute} * kSecondsPerMinute + second;
}

void Date_RegisterFunctions() {
    Code_AddFunctions(kDateFunctions);
}

std::span<const BuiltinVariableRow> Date_VariableRows() { return kDateVariables; }
