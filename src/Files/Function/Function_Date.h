// Date values: reals counting days since 30 December 1899 00:00, the fraction being the time of
// day. A date always stands for an instant; the timezone setting only decides whether its
// broken-down fields are read and made in local time or in UTC.
#pragma once
#include <time.h>

#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/BuiltinVariables.h"

constexpr double kDateOfUnixEpoch = 25569.0;  // 1 January 1970 00:00
constexpr double kSecondsPerDay = 86400.0;

// The current broken-down time, local or UTC by the timezone setting (the current-date built-in
// variables read it).
tm Date_GetNowTm();
bool Date_IsLeapYear(int32_t year);
// False for a negative year; else whether the year is 1970 or later, month 1-12 and day within
// the month.
bool Date_IsValid(int32_t day, int32_t month, int32_t year);
// Seconds from the start of the year to the given fields (month 1-12); 0 for a negative year.
int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Registers the date built-ins with the built-in function table, in the family's order.
void Date_RegisterFunctions();
// current_year .. current_second, in their index order: now broken down as the timezone setting
// asks, the month counted from 1 and the year in full (the runner hands them to the built-in
// variable table, BuiltinVariableRuns).
std::span<const BuiltinVariableRow> Date_VariableRows();
