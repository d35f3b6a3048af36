// SPDX-License-Identifier: MIT
// Day numbers and the Gregorian calendar.
#include "Calendar.h"

#include <algorithm>

namespace {

// Converts between Gregorian dates and day numbers counted from 1 January 0001 as day 1. It uses
// one table of the days before each month, with row 0 for common years and row 1 for leap years.
// Entry 12 of each row is the length of the year, and IsLeapYear picks the row for the other
// functions.
constexpr std::int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    const std::int32_t* table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    return table[month] - table[month - 1];
}

bool TryEncodeDate(int year, int month, int day, std::int32_t& dayNumber)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const std::int32_t* table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    if (day > table[month] - table[month - 1])
        return false;
    int y = year - 1;
    // Adds the days of the y whole years before this one, with a leap day every 4th year, one
    // fewer every 100th and one more every 400th. For 2 January 0002, y is 1, so the result is 365
    // + 0 - 0 + 0 + 0 + 2 = 367.
    dayNumber = y * 365 + y / 4 - y / 100 + y / 400 + table[month - 1] + day;
    return true;
}

void DecodeDate(std::int32_t dayNumber, int& year, int& month, int& day)
{
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    int rest = dayNumber - 1;
    int n400 = rest / 146097;
    rest %= 146097;
    // The cap at 3 handles the last day of a 400-year cycle. There rest is 146096, which would
    // give 4; capped at 3, it then resolves through n4 24 and n1 3 to day 366 of the year 400.
    int n100 = std::min(rest / 36524, 3);
    rest -= n100 * 36524;
    int n4 = rest / 1461;
    rest %= 1461;
    int n1 = std::min(rest / 365, 3);
    rest -= n1 * 365;
    year = n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1;
    const std::int32_t* table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    month = 1;
    while (month < 12 && rest >= table[month])
        ++month;
    day = rest - table[month - 1] + 1;
}
