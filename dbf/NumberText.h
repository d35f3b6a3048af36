// SPDX-License-Identifier: MIT
// The number texts of numeric and memo fields: "." as decimal point, no grouping, whatever
// the process locale.  The integer rule is inline: the codec reads it for every field.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

/// The table's integer text (leading blanks, a signed decimal or a 32-bit hexadecimal
/// number, then the end or a NUL) as a 32-bit value; defaultValue for any other text.
std::int32_t FieldTextToInteger(std::string_view text, std::int32_t defaultValue);

/// Field text to a number ("." decimal point, no grouping); 0 when not a number. Never throws.
long double FieldTextToFloat(std::string_view text);
/// Fixed-point (or scientific when too wide) text of value for a field of
/// precision characters and digits decimals.
std::string FloatToFieldText(double value, int precision, int digits);

namespace number_text {

// Room for any number text the codec builds: sign, 18 integer digits, ".", 18 decimals.
inline constexpr std::size_t kNumberTextSize = 64;

/// FloatToFieldText into out (at least kNumberTextSize bytes); returns the length.
std::size_t FormatFieldFloat(double value, int precision, int decimals, char* out);

// Fields are short (a dozen bytes, at most 255): a plain loop beats a library call here.
inline std::string_view UpToNul(std::string_view text)
{
    std::size_t length = 0;
    while (length < text.size() && text[length] != '\0')
        ++length;
    return text.substr(0, length);
}

inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The integer text rule: leading blanks, then a signed decimal number or an unsigned
/// hexadecimal one ($, x, X, 0x, 0X), then the end of the text (or a NUL).  Anything else,
/// trailing blanks included, is bad text.  Decimal text must fit T; hexadecimal text is
/// at most 32 bits and read as a signed 32-bit value, also for 64-bit fields, so that a
/// text inside the 32-bit range means the same for every integer kind.
template <typename T>
inline bool ParseIntegerText(std::string_view text, T& out)
{
    static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>);
    text = UpToNul(text);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    if (text.empty())
        return false;

    std::size_t hexStart = 0;
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
        hexStart = 1;
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hexStart = 2;
    if (hexStart > 0) {
        const std::string_view digits = text.substr(hexStart);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return false;
        std::uint32_t value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size())
            return false;
        out = static_cast<T>(static_cast<std::int32_t>(value));
        return true;
    }

    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
        return false;
    using U = std::make_unsigned_t<T>;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (magnitude > limit + (negative ? 1 : 0))
        return false;
    out = negative ? static_cast<T>(U{0} - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
    return true;
}


}  // namespace number_text
