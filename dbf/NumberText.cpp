// SPDX-License-Identifier: MIT
// The number texts of numeric fields: reading a float, writing a fixed-point text.
#include "NumberText.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr char kBlank = ' ';

// The exact path of FieldTextToFloat: an integer of at most 2^53 and a power of ten up to
// 10^22 are both exact doubles.
constexpr std::size_t kMaxMantissaDigits = 19;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr std::array<double, 23> kExactPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

namespace number_text {

/// FloatToFieldText into out (at least kNumberTextSize bytes); returns the length.
std::size_t FormatFieldFloat(double value, int precision, int decimals, char* out)
{
    char* p = out;
    if (std::isnan(value) || std::isinf(value)) {
        const char* text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return length;
    }
    const int maxDigits = 18;
    const int P = std::clamp(precision, 2, maxDigits);
    const int D = std::clamp(decimals, 0, maxDigits);
    const bool negative = std::signbit(value);

    // The magnitude to 18 significant digits: "d.ddddddddddddddddde[+-]x".
    char sci[40];
    const auto sciEnd = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 17).ptr;
    char digit[maxDigits + 1];
    int count = 0;
    const char* s = sci;
    for (; s < sciEnd && *s != 'e'; ++s)
        if (*s != '.' && count <= maxDigits)
            digit[count++] = *s;
    int exponent = 0;
    if (s < sciEnd) {
        ++s;  // 'e'
        const bool negativeExponent = *s == '-';
        if (*s == '-' || *s == '+')
            ++s;
        std::from_chars(s, sciEnd, exponent);
        if (negativeExponent)
            exponent = -exponent;
    }
    int pointPos = exponent + 1;  // digits before the decimal point

    // Round half away from zero on the decimal digits, to at most P significant
    // digits and at most D digits after the point.
    const int keep = std::min(P, pointPos + D);
    if (keep < 0) {
        count = 0;  // even the first dropped digit is a leading zero
    } else if (keep < count) {
        const bool up = digit[keep] >= '5';
        count = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digit[i] == '9') {
                digit[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++digit[i];
            } else {
                digit[0] = '1';
                count = 1;
                ++pointPos;
            }
        }
    }
    while (count > 0 && digit[count - 1] == '0')
        --count;
    if (count == 0)
        pointPos = 1;  // a value that rounds to zero loses its sign
    else if (negative)
        *p++ = '-';

    if (count == 0 || pointPos <= P) {
        if (pointPos <= 0 || count == 0) {
            *p++ = '0';
        } else {
            for (int k = 0; k < pointPos; ++k)
                *p++ = k < count ? digit[k] : '0';
        }
        if (D > 0) {
            *p++ = '.';
            for (int k = 0; k < D; ++k) {
                const int index = pointPos + k;
                *p++ = index >= 0 && index < count ? digit[index] : '0';
            }
        }
    } else {
        *p++ = digit[0];
        if (count > 1) {
            *p++ = '.';
            for (int k = 1; k < count; ++k)
                *p++ = digit[k];
        }
        *p++ = 'E';
        p = std::to_chars(p, out + kNumberTextSize, pointPos - 1).ptr;
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace number_text

using number_text::kNumberTextSize;
using number_text::ParseIntegerText;

std::int32_t FieldTextToInteger(std::string_view text, std::int32_t defaultValue)
{
    std::int32_t value = 0;
    return ParseIntegerText(text, value) ? value : defaultValue;
}

long double FieldTextToFloat(std::string_view text)
{
    // The text ends at its first NUL: no rule below accepts a NUL, so every scan stops
    // there as it would at the end of the text, and the final check accepts either.
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto isDigit = [&text](std::size_t k) { return text[k] >= '0' && text[k] <= '9'; };
    // Numbers stand right-aligned in blanks: skip those four at a time first.
    constexpr std::uint32_t kFourBlanks = 0x01010101U * static_cast<unsigned char>(kBlank);
    while (i + sizeof kFourBlanks <= n) {
        std::uint32_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word != kFourBlanks)
            break;
        i += sizeof word;
    }
    while (i < n && text[i] == kBlank)
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    // The digits as one integer while they fit (19 digits always do), for the exact path below.
    std::uint64_t mantissa = 0;
    std::size_t digits = 0;
    std::size_t decimals = 0;
    while (i < n && isDigit(i)) {
        if (digits < kMaxMantissaDigits)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
        ++digits;
    }
    bool point = false;
    if (i < n && text[i] == '.') {
        point = true;
        ++i;
        while (i < n && isDigit(i)) {
            if (digits < kMaxMantissaDigits)
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++i;
            ++digits;
            ++decimals;
        }
    }
    if (digits == 0 && !point)
        return 0;
    bool exponent = false;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        exponent = true;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i >= n || !isDigit(i))
            return 0;
        while (i < n && isDigit(i))
            ++i;
    }
    const std::size_t numberEnd = i;
    while (i < n && text[i] == kBlank)
        ++i;
    if (i != n && text[i] != '\0')
        return 0;
    if (digits == 0)
        return 0;  // "." alone (or with an exponent) is a number: zero

    double value = 0;
    if (!exponent && digits <= kMaxMantissaDigits && mantissa <= kMaxExactMantissa &&
        decimals < kExactPowersOfTen.size()) {
        // Both operands are exact doubles and the division rounds once, correctly: the
        // same double the full conversion gives, for the usual fixed-point field text.
        value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
    } else {
        const auto result = std::from_chars(text.data() + numberStart, text.data() + numberEnd, value);
        // Overflow reads as 0 like any other text that is not a number; underflow is 0 anyway.
        if (result.ec != std::errc{} || result.ptr != text.data() + numberEnd)
            return 0;
    }
    return negative ? -static_cast<long double>(value) : static_cast<long double>(value);
}

std::string FloatToFieldText(double value, int precision, int digits)
{
    char text[kNumberTextSize];
    return std::string(text, number_text::FormatFieldFloat(value, precision, digits, text));
}
