// SPDX-License-Identifier: MIT
// Days at the edges of months and of leap and common years, with their day numbers
// (1 January of year 1 is day 1) taken from the standard library's calendar.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace calendar {

struct Day {
    std::chrono::year_month_day date;
    std::int32_t dayNumber;
    std::string text;  ///< YYYYMMDD, as a date field stores it
};

inline Day DayOf(std::chrono::year_month_day date)
{
    namespace chr = std::chrono;
    const chr::sys_days first = chr::year{1} / chr::January / 1;
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return {date, static_cast<std::int32_t>((chr::sys_days{date} - first).count() + 1), text};
}

/// The first, the last but one and the last day of every month of common and leap
/// years (2000 and 2024 leap, 1900 and 2100 not), and the first and last day of all.
inline std::vector<Day> Edges()
{
    namespace chr = std::chrono;
    std::vector<Day> days{DayOf(chr::year{1} / chr::January / 1)};
    for (const int y : {1900, 1999, 2000, 2023, 2024, 2100}) {
        for (unsigned m = 1; m <= 12; ++m) {
            const chr::year_month_day_last last{chr::year{y}, chr::month_day_last{chr::month{m}}};
            const chr::year_month_day end{last};
            days.push_back(DayOf(chr::year{y} / chr::month{m} / 1));
            days.push_back(DayOf(chr::sys_days{end} - chr::days{1}));
            days.push_back(DayOf(end));
        }
    }
    days.push_back(DayOf(chr::year{9999} / chr::December / 31));
    return days;
}

}  // namespace calendar
