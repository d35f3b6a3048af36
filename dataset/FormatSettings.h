// SPDX-License-Identifier: MIT
// The text forms of float and date fields (decimal separator, short date format) and the
// code pages of character field text.
#pragma once

#include <array>
#include <string>

/// The code pages of character field text: the one a table stores it in (a DOS page as a
/// rule, hence the name) and the Windows page it is delivered in.
struct TCodePagePair {
    int Oem = 437;
    int Ansi = 1252;
    friend bool operator==(const TCodePagePair&, const TCodePagePair&) = default;
};

/// Filled by the application from the user's locale; the defaults (used by the
/// command line and the tests) are "." and "dd-mmm-yyyy" (19-Nov-2000).
/// ShortDateFormat tokens: d, dd, m, mm, mmm, mmmm, yy, yyyy; any other character
/// is a literal separator.  CodePages defaults to 437 / 1252; the window and the
/// converter set the user's pair at start-up.
struct TFormatSettings {
    char DecimalSeparator = '.';
    std::string ShortDateFormat = "dd-mmm-yyyy";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    TCodePagePair CodePages;
};

/// The process's format settings (one GUI thread; set at start-up).
TFormatSettings& FormatSettings();
