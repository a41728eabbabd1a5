/*
 * Checks the date built-ins, whose dates are numbers of days since 30 December 1899 with the time
 * as the fraction. A setting decides whether fields are read and made in UTC or in local time; the
 * fixture puts it to UTC for each test and back to local afterwards, so that results do not depend
 * on the machine's zone. Tests of local time first set TZ through a scoped object, then switch to
 * local mode, and only then make local dates, because the fields are converted at that moment.
 * Later tests cover refused dates, error reports, text and the current time.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Function/Function_Date.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Half a second as a part of a day. Created dates carry it on top of their whole second, so a
// small rounding error in the fraction does not tip them into the second before.
constexpr double kHalfSecond = 0.5 / 86400.0;

// Sets TZ for the lifetime of the object.
class ScopedTimezone {
public:
    explicit ScopedTimezone(const char* tz) {
        // The old value is copied into a string, since setenv may overwrite what getenv points to.
        // m_had tells a TZ that was unset from one that was empty.
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts the old zone back, or removes TZ if there was none, so zones do not carry over into the
    // next table row or test.
    ~ScopedTimezone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

class DateTest : public MiscBuiltinTest {
protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        UseUtc();
    }
    void TearDown() override {
        Number("date_set_timezone", {0});
        MiscBuiltinTest::TearDown();
    }
    static void UseUtc() { Number("date_set_timezone", {1}); }
    static void UseLocal() { Number("date_set_timezone", {0}); }
    // The fields are taken in the mode that is current at the call, so the same arguments can name
    // different instants under UseUtc and UseLocal.
    static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return Number("date_create_datetime", {double(y), double(mo), double(d), double(h), double(mi), double(s)});
    }
    static double Get(const char* name, double date) { return Number(name, {date}); }
};

TEST_F(DateTest, CreatedDatesCountDaysSince1899AndBreakDownInUtc) {
    const double newYear2001 = Make(2001, 1, 1);
    // 25569 days lead to 1 January 1970 and 11323 more to 2001, which makes 36892.
    EXPECT_DOUBLE_EQ(newYear2001, 36892.0 + kHalfSecond);
    EXPECT_EQ(Get("date_get_hour", newYear2001), 0);
    EXPECT_EQ(Get("date_get_weekday", newYear2001), 1);
    EXPECT_DOUBLE_EQ(Number("date_create_date", {2001, 1, 1}), newYear2001);

    // 14 March is day 31 + 29 + 14 = 74 of a leap year, so 73 full days have passed: week 73 / 7 =
    // 10, hour 73 * 24 + 15 = 1767, minute 1767 * 60 + 9 = 106029, second 106029 * 60 + 26 =
    // 6361766.
    const double d = Make(2016, 3, 14, 15, 9, 26);
    const struct {
        const char* name;
        double expected;
    } fields[] = {
        {"date_get_year", 2016},        {"date_get_month", 3},           {"date_get_day", 14},
        {"date_get_hour", 15},          {"date_get_minute", 9},          {"date_get_second", 26},
        {"date_get_weekday", 1},        {"date_get_week", 10},           {"date_get_day_of_year", 74},
        {"date_get_hour_of_year", 1767}, {"date_get_minute_of_year", 106029},
        {"date_get_second_of_year", 6361766},
    };
    for (const auto& f : fields) EXPECT_EQ(Get(f.name, d), f.expected) << f.name;
}

TEST_F(DateTest, OutOfRangeFieldsNormalise) {
    const double d = Number("date_create_date", {2016, 2, 30});
    EXPECT_EQ(Get("date_get_month", d), 3);
    EXPECT_EQ(Get("date_get_day", d), 1);
    // Month 13 of 2015 is January 2016, and day 0 of that is the day before the 1st: 31 December
    // 2015.
    const double thirteenth = Number("date_create_date", {2015, 13, 0});
    EXPECT_EQ(Get("date_get_year", thirteenth), 2015);
    EXPECT_EQ(Get("date_get_month", thirteenth), 12);
    EXPECT_EQ(Get("date_get_day", thirteenth), 31);
}

TEST_F(DateTest, WeeksAndDaysOfTheYearCountFromTheFirstOfJanuary) {
    // Weeks are whole sevens of days since 1 January, whatever the weekday: 6 / 7 = 0 on the 7th
    // and 7 / 7 = 1 on the 8th.
    EXPECT_EQ(Get("date_get_week", Number("date_create_date", {2017, 1, 7})), 0);
    EXPECT_EQ(Get("date_get_week", Number("date_create_date", {2017, 1, 8})), 1);
    EXPECT_EQ(Get("date_get_day_of_year", Number("date_create_date", {2017, 1, 1})), 1);
    EXPECT_EQ(Get("date_get_day_of_year", Number("date_create_date", {2016, 12, 31})), 366);
}

TEST_F(DateTest, ValidityAndLeapYears) {
    // 31 December 1969 is a real day but is refused as lying before 1970. 2000 is a leap year as a
    // multiple of 400; 2100 is none, as a multiple of 100 only.
    const struct {
        double y, m, d, expected;
    } dates[] = {{1969, 12, 31, 0}, {2000, 2, 29, 1}, {1900, 2, 29, 0}, {2100, 2, 29, 0},
                 {2015, 4, 31, 0},  {2015, 0, 1, 0},  {2015, 12, 31, 1}};
    for (const auto& c : dates)
        EXPECT_EQ(Number("date_valid_date", {c.y, c.m, c.d}), c.expected) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(Number("date_valid_datetime", {2000, 2, 29, 23, 59, 59}), 1);
    EXPECT_EQ(Number("date_valid_datetime", {2000, 2, 29, 24, 0, 0}), 0);
    EXPECT_EQ(Number("date_valid_time", {0, 60, 0}), 0);
    EXPECT_EQ(Number("date_valid_time", {23, 0, 59}), 1);

    EXPECT_EQ(Get("date_days_in_month", Number("date_create_date", {2000, 2, 10})), 29);
    EXPECT_EQ(Get("date_days_in_month", Number("date_create_date", {2100, 2, 10})), 28);
    EXPECT_EQ(Get("date_days_in_year", Number("date_create_date", {2000, 7, 1})), 366);
    EXPECT_EQ(Get("date_leap_year", Number("date_create_date", {2100, 7, 1})), 0);
    EXPECT_FALSE(Date_IsValid(1, 1, -4));
    EXPECT_EQ(Date_SecondsOfYear(-1, 3, 1, 0, 0, 0), 0);
}

TEST_F(DateTest, StepsOfMonthsNormaliseTheDay) {
    // The day is kept and then normalised, not cut to the end of the month: 31 February is 3 March
    // with 28 days and 2 March with 29.
    EXPECT_DOUBLE_EQ(Number("date_inc_month", {Number("date_create_date", {2015, 1, 31}), 1}),
                     Number("date_create_date", {2015, 3, 3}));
    EXPECT_DOUBLE_EQ(Number("date_inc_month", {Number("date_create_date", {2016, 1, 31}), 1}),
                     Number("date_create_date", {2016, 3, 2}));
}

// In local mode the calendar steps move local fields: east of UTC a local midnight is the day
// before in UTC, and a step of UTC fields would land on another local day. A day stays a local
// day across daylight saving; hours, minutes and seconds step elapsed time.
TEST_F(DateTest, LocalModeStepsLocalFields) {
    // In these rule strings the offset counts west as positive, so CET-1 is one hour east of UTC.
    // M3.5.0 is the last Sunday of March, M3.2.0 the second, and /3 moves the change to 03:00 from
    // the usual 02:00.
    const char* const kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    const char* const kNewYork = "EST5EDT,M3.2.0,M11.1.0";
    const struct {
        const char* zone;
        const char* step;
        int from[4];  // year, month, day, hour: local
        double by;
        int to[4];
    } cases[] = {
        {"IST-5:30", "date_inc_month", {2023, 3, 1, 0}, 1, {2023, 4, 1, 0}},
        {"IST-5:30", "date_inc_year", {2023, 3, 1, 0}, 1, {2024, 3, 1, 0}},
        {"JST-9", "date_inc_month", {2023, 3, 1, 0}, 1, {2023, 4, 1, 0}},
        {"JST-9", "date_inc_year", {2023, 3, 1, 0}, 1, {2024, 3, 1, 0}},
        {"JST-9", "date_inc_month", {2023, 1, 31, 0}, 1, {2023, 3, 3, 0}},
        {"JST-9", "date_inc_day", {2023, 12, 31, 0}, 1, {2024, 1, 1, 0}},
        {kBerlin, "date_inc_month", {2023, 3, 1, 0}, 1, {2023, 4, 1, 0}},
        {kBerlin, "date_inc_day", {2023, 3, 25, 12}, 1, {2023, 3, 26, 12}},
        {kBerlin, "date_inc_week", {2023, 10, 25, 0}, 1, {2023, 11, 1, 0}},
        {kBerlin, "date_inc_year", {2024, 2, 29, 0}, 1, {2025, 3, 1, 0}},
        {kNewYork, "date_inc_month", {2023, 3, 1, 0}, 1, {2023, 4, 1, 0}},
        {kNewYork, "date_inc_month", {2023, 11, 1, 0}, -1, {2023, 10, 1, 0}},
        {kNewYork, "date_inc_day", {2016, 3, 12, 12}, 1, {2016, 3, 13, 12}},
        {kNewYork, "date_inc_day", {2023, 11, 4, 0}, 2, {2023, 11, 6, 0}},
        {kNewYork, "date_inc_hour", {2023, 3, 12, 1}, 1, {2023, 3, 12, 3}},  // 02:00 never happens
        {kNewYork, "date_inc_hour", {2016, 3, 12, 12}, 36, {2016, 3, 14, 1}},
        {kNewYork, "date_inc_minute", {2016, 3, 12, 12}, 1440, {2016, 3, 13, 13}},
    };
    // Elapsed steps differ from calendar steps where an hour is skipped: from noon on 12 March
    // 2016 in New York, 1440 minutes lead to 13:00 on the 13th, while a step of one day keeps
    // 12:00.
    for (const auto& c : cases) {
        ScopedTimezone tz(c.zone);
        UseLocal();
        const double from = Make(c.from[0], c.from[1], c.from[2], c.from[3]);
        const double to = Number(c.step, {from, c.by});
        const int got[4] = {int(Get("date_get_year", to)), int(Get("date_get_month", to)), int(Get("date_get_day", to)),
                            int(Get("date_get_hour", to))};
        EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(c.to, c.to + 4))
            << c.zone << " " << c.step << " by " << c.by;
        // The fields alone can stand for two instants when clocks go back, so the number itself is
        // compared as well.
        EXPECT_DOUBLE_EQ(to, Make(c.to[0], c.to[1], c.to[2], c.to[3])) << c.zone << " " << c.step << " by " << c.by;
    }

    // UTC mode steps the UTC fields of the same instant, in any zone.
    ScopedTimezone tz("JST-9");
    UseUtc();
    const double march = Make(2023, 2, 28, 15);  // 1 March 00:00 in Tokyo
    // A local step would go from 1 March to 1 April 00:00 in Tokyo, which is 31 March 15:00 in
    // UTC, three days later than this.
    EXPECT_DOUBLE_EQ(Number("date_inc_month", {march, 1}), Make(2023, 3, 28, 15));
}

// The zones a player's system names (its zone data, not rule strings), every field stepped across
// daylight-saving changes, month ends and leap days. A local time the clocks skip is read past the
// change by as much as it lay past the skipped stretch's start; one they show twice is the earlier
// of the two instants. Either reading is the same whatever was converted before.
TEST_F(DateTest, NamedZonesStepEveryFieldAsTheLocalClockReads) {
    // Lord Howe moves its clocks by half an hour: 02:00 becomes 02:30, so 02:15, a quarter of an
    // hour into the gap, is read as 02:45. In April 02:00 goes back to 01:30, so 15 minutes after
    // 01:45 the clock shows 01:30.
    const struct {
        const char* zone;
        const char* step;
        int from[6];  // local year, month, day, hour, minute, second
        double by;
        int to[6];
    } cases[] = {
        {"Asia/Kolkata", "date_inc_year", {2023, 3, 1, 0, 0, 0}, 1, {2024, 3, 1, 0, 0, 0}},
        {"Asia/Kolkata", "date_inc_month", {2023, 3, 1, 0, 0, 0}, 12, {2024, 3, 1, 0, 0, 0}},
        {"Asia/Kolkata", "date_inc_year", {2024, 2, 29, 23, 59, 59}, -1, {2023, 3, 1, 23, 59, 59}},
        {"America/New_York", "date_inc_year", {2023, 3, 1, 0, 0, 0}, 1, {2024, 3, 1, 0, 0, 0}},
        {"America/New_York", "date_inc_year", {2023, 3, 12, 12, 0, 0}, 1, {2024, 3, 12, 12, 0, 0}},
        {"America/New_York", "date_inc_month", {2023, 1, 31, 8, 0, 0}, 1, {2023, 3, 3, 8, 0, 0}},
        {"America/New_York", "date_inc_month", {2023, 10, 5, 1, 30, 0}, 1, {2023, 11, 5, 1, 30, 0}},
        {"America/New_York", "date_inc_week", {2023, 3, 5, 2, 30, 0}, 1, {2023, 3, 12, 3, 30, 0}},  // skipped
        {"America/New_York", "date_inc_day", {2023, 3, 11, 12, 0, 0}, 1, {2023, 3, 12, 12, 0, 0}},
        {"America/New_York", "date_inc_day", {2023, 11, 6, 1, 30, 0}, -1, {2023, 11, 5, 1, 30, 0}},
        {"America/New_York", "date_inc_hour", {2023, 3, 12, 1, 0, 0}, 1, {2023, 3, 12, 3, 0, 0}},
        {"America/New_York", "date_inc_hour", {2023, 11, 5, 0, 30, 0}, 2, {2023, 11, 5, 1, 30, 0}},
        {"America/New_York", "date_inc_minute", {2023, 3, 12, 1, 59, 0}, 1, {2023, 3, 12, 3, 0, 0}},
        {"America/New_York", "date_inc_second", {2023, 12, 31, 23, 59, 59}, 1, {2024, 1, 1, 0, 0, 0}},
        {"Europe/Berlin", "date_inc_day", {2023, 3, 25, 2, 30, 0}, 1, {2023, 3, 26, 3, 30, 0}},  // skipped
        {"Europe/Berlin", "date_inc_week", {2023, 10, 22, 2, 30, 0}, 1, {2023, 10, 29, 2, 30, 0}},
        {"Europe/Berlin", "date_inc_month", {2024, 3, 31, 12, 0, 0}, -1, {2024, 3, 2, 12, 0, 0}},
        {"Europe/Dublin", "date_inc_week", {2023, 4, 2, 1, 45, 0}, -1, {2023, 3, 26, 2, 45, 0}},  // skipped
        {"Europe/Dublin", "date_inc_month", {2023, 9, 29, 1, 30, 0}, 1, {2023, 10, 29, 1, 30, 0}},
        {"Australia/Lord_Howe", "date_inc_year", {2022, 10, 1, 2, 15, 0}, 1, {2023, 10, 1, 2, 45, 0}},  // skipped
        {"Australia/Lord_Howe", "date_inc_day", {2023, 9, 30, 2, 15, 0}, 1, {2023, 10, 1, 2, 45, 0}},   // skipped
        {"Australia/Lord_Howe", "date_inc_minute", {2023, 4, 2, 1, 45, 0}, 15, {2023, 4, 2, 1, 30, 0}},
        {"Asia/Tokyo", "date_inc_year", {2023, 3, 1, 0, 0, 0}, 1, {2024, 3, 1, 0, 0, 0}},
        {"UTC", "date_inc_year", {2024, 2, 29, 0, 0, 0}, 1, {2025, 3, 1, 0, 0, 0}},
    };
    const char* const kFields[] = {"date_get_year", "date_get_month",  "date_get_day",
                                   "date_get_hour", "date_get_minute", "date_get_second"};
    const auto fieldsOf = [&](double date) {
        std::vector<int> fields;
        for (const char* field : kFields) fields.push_back(int(Get(field, date)));
        return fields;
    };
    for (const auto& c : cases) {
        ScopedTimezone tz(c.zone);
        UseLocal();
        const double from = Make(c.from[0], c.from[1], c.from[2], c.from[3], c.from[4], c.from[5]);
        const double to = Number(c.step, {from, c.by});
        EXPECT_EQ(fieldsOf(to), std::vector<int>(c.to, c.to + 6)) << c.zone << " " << c.step << " by " << c.by;
    }

    // Shown twice: the earlier instant (the hour after it shows the same clock time), from any
    // history of conversions.
    ScopedTimezone tz("America/New_York");
    UseLocal();
    const double summer = Make(2023, 7, 1), winter = Make(2023, 12, 1);
    const double twice = Make(2023, 11, 5, 1, 30, 0);
    EXPECT_EQ(fieldsOf(Number("date_inc_hour", {twice, 1})), (std::vector<int>{2023, 11, 5, 1, 30, 0}));
    for (const double before : {summer, winter, twice}) {
        // The result does not matter; the call is there for the conversions it makes.
        Number("date_inc_day", {before, 1});
        EXPECT_DOUBLE_EQ(Make(2023, 11, 5, 1, 30, 0), twice) << before;
        EXPECT_DOUBLE_EQ(Make(2023, 3, 12, 2, 30, 0), Make(2023, 3, 12, 3, 30, 0)) << before;
    }
}

TEST_F(DateTest, TheTimezoneSettingDecidesTheFieldsNotTheInstant) {
    // XST-5 is five hours east, with no daylight saving. utcMidnight is made in the UTC mode from
    // SetUp, and 05:00 local must give the same number.
    ScopedTimezone tz("XST-5");
    const double utcMidnight = Make(2001, 1, 1);
    UseLocal();
    EXPECT_EQ(Number("date_get_timezone"), 0);
    EXPECT_DOUBLE_EQ(Make(2001, 1, 1, 5, 0, 0), utcMidnight);
    EXPECT_EQ(Get("date_get_hour", utcMidnight), 5);
    UseUtc();
    EXPECT_EQ(Number("date_get_timezone"), 1);
    EXPECT_EQ(Get("date_get_hour", utcMidnight), 0);
    Number("date_set_timezone", {7});
    EXPECT_EQ(Number("date_get_timezone"), 1);
}

TEST_F(DateTest, SpansComparisonsAndParts) {
    // A month counts as 365.25 / 12 = 30.4375 days and a year as 365.25. A span has no sign:
    // 465.25 to 100 gives 1, not -1.
    EXPECT_DOUBLE_EQ(Number("date_month_span", {100.0, 130.4375}), 1.0);
    EXPECT_DOUBLE_EQ(Number("date_year_span", {465.25, 100.0}), 1.0);
    EXPECT_DOUBLE_EQ(Number("date_week_span", {100.0, 86.0}), 2.0);
    EXPECT_DOUBLE_EQ(Number("date_day_span", {10.0, 12.5}), 2.5);
    EXPECT_DOUBLE_EQ(Number("date_hour_span", {10.5, 10.0}), 12.0);
    EXPECT_DOUBLE_EQ(Number("date_minute_span", {10.0, 10.5}), 720.0);
    EXPECT_DOUBLE_EQ(Number("date_second_span", {10.0, 11.0}), 86400.0);

    // Only whole days count here, so 10.9 and 10.1 are equal; the next line compares only the
    // fractions, 0.9 and 0.1.
    EXPECT_EQ(Number("date_compare_date", {10.9, 10.1}), 0);
    EXPECT_EQ(Number("date_compare_time", {10.9, 10.1}), 1);
    EXPECT_EQ(Number("date_compare_datetime", {10.1, 10.9}), -1);
    EXPECT_EQ(Number("date_compare_datetime", {10.5, 10.5}), 0);
    EXPECT_DOUBLE_EQ(Number("date_date_of", {36892.75}), 36892.0);
    EXPECT_DOUBLE_EQ(Number("date_time_of", {36892.75}), 0.75);
    // The fraction keeps the sign of the date; rounding down first would give 0.75.
    EXPECT_DOUBLE_EQ(Number("date_time_of", {-2.25}), -0.25);
}

TEST_F(DateTest, ATimeWithoutADateIsTheFractionOfItsDay) {
    const double time = Number("date_create_time", {10, 30, 0});
    // The tolerance is below a ten-thousandth of a second, much less than half a second, so both
    // sides must carry the same half second.
    EXPECT_NEAR(time, Number("date_time_of", {Make(2001, 1, 1, 10, 30, 0)}), 1e-9);
    // Added to a day, it gives that time of the day.
    const double atTime = Number("date_date_of", {Make(2019, 6, 1)}) + time;
    EXPECT_EQ(Get("date_get_hour", atTime), 10);
    EXPECT_EQ(Get("date_get_minute", atTime), 30);
    EXPECT_EQ(Get("date_get_second", atTime), 0);
}

TEST_F(DateTest, DatesTheCalendarRefusesGiveTheFailureResults) {
    // 25567 is 30 December 1969, below the earliest date taken; the next two are far out of range
    // and NaN is no number. Year and second give -1, but day of the year and days in the month
    // give 0 and days in the year 365.
    const double refused[] = {0.0, 25567.0, -1e300, 1e300, std::nan("")};
    for (double date : refused) {
        EXPECT_EQ(Get("date_get_year", date), -1) << date;
        EXPECT_EQ(Get("date_get_second", date), -1) << date;
        EXPECT_EQ(Get("date_get_day_of_year", date), 0) << date;
        EXPECT_EQ(Get("date_days_in_month", date), 0) << date;
        EXPECT_EQ(Get("date_days_in_year", date), 365) << date;
        EXPECT_EQ(Get("date_is_today", date), 0) << date;
        EXPECT_EQ(Number("date_inc_day", {date, 1}), -1) << date;
        EXPECT_EQ(Call("date_datetime_string", {OwnedValue(date)}).Text(), "invalid time") << date;
    }
    // Noon on the last day of 1969 is the earliest instant the calendar takes.
    EXPECT_EQ(Get("date_get_hour", 25568.5 + kHalfSecond), 12);
    // Steps that would leave the 32-bit fields give the failure result, not an overflow.
    EXPECT_EQ(Number("date_inc_year", {Make(2001, 1, 1), 2147483647.0}), -1);
    EXPECT_EQ(Number("date_inc_second", {Make(2001, 1, 1), -2147483648.0}), -1);
    // Steps to an instant the calendar refuses (past 3001, before noon on 31 December 1969, or
    // one second before 1970, which the conversion cannot tell from its refusal) give -1 too,
    // not the date of that refusal's -1 seconds.
    const struct {
        const char* step;
        double from, by, result;
    } steps[] = {
        {"date_inc_year", Make(2001, 1, 1), 1001, -1},
        {"date_inc_week", Make(1970, 1, 5), -1, -1},
        {"date_inc_day", Make(1970, 1, 1), -1, -1},
        {"date_inc_second", Make(1970, 1, 1), -1, -1},
        {"date_inc_hour", Make(1970, 1, 1), -12, 25568.5 + kHalfSecond},
        {"date_inc_year", Make(2001, 1, 1), 1000, Make(3001, 1, 1)},
    };
    // From 1 January 1970 twelve hours back is the noon still accepted, but one second back gives
    // -1. From 2001, 1000 years lead to 3001, which is accepted, and 1001 to 3002, which is not.
    for (const auto& s : steps) EXPECT_DOUBLE_EQ(Number(s.step, {s.from, s.by}), s.result) << s.step << " by " << s.by;
}

TEST_F(DateTest, CreatingADateBefore1970IsAFatalError) {
    ScriptErrorCatcher catcher;
    const char kMessage[] = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
    Make(1969, 6, 1);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(kMessage));
    ScriptErrorCatcher::Clear();
    Number("date_create_date", {3002, 1, 1});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(kMessage));
    ScriptErrorCatcher::Clear();
    Number("date_create_time", {1, 2, 3});
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

TEST_F(DateTest, TextUsesTheUserLocaleOnlyForTheCall) {
    // The calls take the locale from the environment; fixing it keeps the expected texts from
    // depending on the user's own settings.
    setenv("LC_ALL", "C", 1);
    const OwnedValue date(Make(2001, 1, 1, 13, 4, 5));
    EXPECT_EQ(Call("date_datetime_string", {date}).Text(), "Mon Jan  1 13:04:05 2001");
    EXPECT_EQ(Call("date_date_string", {date}).Text(), "01/01/01");
    EXPECT_EQ(Call("date_time_string", {date}).Text(), "13:04:05");
    // A null locale only asks for the current one, which must be C after the calls.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(DateTest, NowIsTheCurrentCalendarTime) {
    // Built the way created dates are: seconds since 1970 plus half a second, in days, plus the
    // 25569 days up to 1970. A call within the same second gives the same number, hence a
    // comparison that allows equality.
    const double before = (static_cast<double>(time(nullptr)) + 0.5) / 86400.0 + 25569.0;
    const double now = Number("date_current_datetime");
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 5.0 / 86400.0);
    EXPECT_DOUBLE_EQ(Number("date_current_date"), Number("date_current_time"));
    EXPECT_EQ(Get("date_is_today", now), 1);
    EXPECT_EQ(Get("date_is_today", now - 1.0), 0);
    const tm fields = Date_GetNowTm();
    EXPECT_EQ(fields.tm_year + 1900, Get("date_get_year", now));
}

}  // namespace
