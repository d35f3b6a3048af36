// SPDX-License-Identifier: MIT
// The process's one set of text-form settings, and the reader of its short date format.
#include "FormatSettings.h"

#include <algorithm>
#include <cctype>

// Holds the single process-wide settings object, created on first use, and splits a short date
// format into tokens. Each run of d, m or y letters becomes one token with a clamped width, and
// every other character becomes a literal.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

std::vector<DateFormatToken> ReadShortDateFormat(std::string_view format)
{
    std::vector<DateFormatToken> tokens;
    for (std::size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c == 'd' || c == 'm' || c == 'y') {
            std::size_t j = i;
            while (j < format.size() && std::tolower(static_cast<unsigned char>(format[j])) == c)
                ++j;
            const int run = static_cast<int>(j - i);
            // For example, "dd-mmm-yyyy" gives d2, '-', m3, '-', y4, while a run "yyy" becomes 4
            // and "ddd" becomes 2.
            const int width = c == 'd' ? std::min(run, 2) : c == 'm' ? std::min(run, 4) : (run <= 2 ? 2 : 4);
            tokens.push_back({c, width, 0});
            i = j;
        } else {
            tokens.push_back({0, 0, format[i]});
            ++i;
        }
    }
    return tokens;
}
