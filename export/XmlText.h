// SPDX-License-Identifier: MIT
// Text in the ADX file: UTF-8 escaped for XML 1.0 so that a parser reads it back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace adif {

/// The bytes of word (eight) that are "&", "<" or ">", each as its high bit; false alarms
/// only above a true one.
[[gnu::always_inline]] inline std::uint64_t markupBytes(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    const auto zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    // "<" and ">" differ in one bit: one look finds both.
    return zero(word ^ ('&' * kOnes)) | zero((word | 0x02 * kOnes) ^ ('>' * kOnes));
}

/// Appends utf8 as XML character data (or, with attribute, as a value in double quotes):
/// "&", "<", ">" (and '"') as entities; a CR as the reference "&#13;", so that a parser
/// keeps the CR of a CR LF line break (it turns a bare CR LF into LF); and "?" for each
/// control byte that XML 1.0 forbids in a document (all below 0x20 but TAB, LF and CR).
void appendXmlText(std::string& out, std::string_view utf8, bool attribute = false);
/// The most bytes appendXmlText writes for a byte of text.
inline constexpr std::size_t kXmlTextGrowth = 6;
/// The room writeXmlText may write over past what it writes.
inline constexpr std::size_t kXmlTextSlack = 8;
/// appendXmlText at out, which has room for kXmlTextGrowth bytes per byte of utf8 and
/// kXmlTextSlack more; returns the end of what it wrote.
char* writeXmlText(char* out, std::string_view utf8, bool attribute = false);

}  // namespace adif
