// SPDX-License-Identifier: MIT
// The text forms of float and date fields: decimal separator, short date format, month names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// Filled by the application from the user's locale; the defaults (used by the
/// command line and the tests) are "." and "dd-mmm-yyyy" (19-Nov-2000).
/// ShortDateFormat tokens: d, dd, m, mm, mmm, mmmm, yy, yyyy; any other character
/// is a literal separator.  The code pages of character text are each table's own.
struct TFormatSettings {
    char DecimalSeparator = '.';
    std::string ShortDateFormat = "dd-mmm-yyyy";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
};

/// One token of a short date format: a day (width 1 or 2), a month (1 to 4: number, two
/// digits, short name, long name) or a year (2 or 4), or one literal character (kind 0).
struct DateFormatToken {
    char kind;  ///< 'd', 'm', 'y', or 0 for a literal
    int width;
    char literal;
};
/// The tokens of a short date format, letters in any case: the one reader of the format
/// for the field objects' text forms and the cell editor.
std::vector<DateFormatToken> ReadShortDateFormat(std::string_view format);

/// The process's format settings (one GUI thread; set at start-up).
TFormatSettings& FormatSettings();
