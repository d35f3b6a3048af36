// SPDX-License-Identifier: MIT
// Case-insensitive replacement in ANSI field text.
#include "TextReplace.h"

#include "CodePages.h"

namespace {

/// The lower-case letter of a Unicode letter the Windows pages hold (Latin, Greek,
/// Cyrillic); any other code point unchanged.
std::uint32_t lowerCodePoint(std::uint32_t c)
{
    // ASCII capitals and the Latin-1 capitals from 0xC0 to 0xDE lower by adding 32 ('A' 0x41 gives
    // 0x61); 0xD7 is the multiplication sign, not a letter.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    // In these Latin Extended-A runs the capital is the even code point and the small letter the
    // next one (0x100 gives 0x101); an odd one is already small.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // These runs pair the other way round: the capital is odd (0x139 gives 0x13A).
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    // The Greek capitals lie 32 below their small letters; 0x3A2 holds no letter.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // The Cyrillic capitals 0x400 to 0x40F lie 80 below their small letters (0x401 gives 0x451).
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c == 0x490)
        return 0x491;
    return c;
}

}  // namespace

// Each byte starts as itself, so a byte the page leaves undefined, or whose lower-case letter the
// page cannot hold, compares only as itself.
LetterCase::LetterCase(int ansiCodePage)
{
    for (int b = 0; b < 256; ++b) {
        m_lower[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        const int code = AnsiToUnicode(ansiCodePage, static_cast<std::uint8_t>(b));
        if (code < 0)
            continue;
        const int lower = UnicodeToAnsi(ansiCodePage, lowerCodePoint(static_cast<std::uint32_t>(code)));
        if (lower >= 0)
            m_lower[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(lower);
    }
}

// Sizes are compared first: every letter is one byte in an ANSI page, so texts of different
// lengths never match.
bool LetterCase::Equal(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::optional<std::string> ReplaceText(std::string_view value, const ReplaceRequest& request,
                                       const LetterCase& letters)
{
    // An empty find matches only an empty value here, and the replacement is returned exactly as
    // given.
    if (request.wholeValue) {
        if (!letters.Equal(value, request.find))
            return std::nullopt;
        return request.replacement;
    }
    const std::string_view find = request.find;
    // An empty find is refused, since it would match at every position.
    if (find.empty() || value.size() < find.size())
        return std::nullopt;
    std::string result;
    bool matched = false;
    std::size_t copied = 0;
    // Matches do not overlap: after one, i skips past it, so "aaa" with find "aa" gives one
    // replacement and the last "a" is copied.
    for (std::size_t i = 0; i + find.size() <= value.size();) {
        // The first bytes are compared before the whole window, so most positions cost a single
        // comparison.
        if (letters.Lower(value[i]) == letters.Lower(find[0]) && letters.Equal(value.substr(i, find.size()), find)) {
            if (!matched)
                result.reserve(value.size() + request.replacement.size());
            matched = true;
            result.append(value.substr(copied, i - copied));
            result.append(request.replacement);
            i += find.size();
            copied = i;
        } else {
            ++i;
        }
    }
    // No match gives nothing, even when the replacement equals the find text, so the caller can
    // tell an unchanged value.
    if (!matched)
        return std::nullopt;
    result.append(value.substr(copied));
    return result;
}
