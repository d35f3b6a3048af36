// SPDX-License-Identifier: MIT
// Case-insensitive matching of field texts, byte by byte in the fields' code page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// Maps each byte of a text to the byte it compares as when letter case is ignored:
/// both cases of a letter give the same byte (the upper case).  Field texts are bytes
/// of the table's ANSI code page, so the window builds the fold of that code page;
/// cp1252() serves tables in it and the tests.
class CaseFold {
public:
    /// Every byte folds to itself.
    CaseFold();
    /// ASCII letters and the letters of Windows-1252.
    static const CaseFold& cp1252();
    /// Makes lower fold to upper (and upper to itself).
    void setPair(std::uint8_t upper, std::uint8_t lower);
    std::uint8_t operator()(char c) const { return m_map[static_cast<std::uint8_t>(c)]; }
    std::uint8_t operator()(std::uint8_t c) const { return m_map[c]; }

private:
    std::array<std::uint8_t, 256> m_map{};
};

/// A text to look for, case-insensitively: in a field's text (contains) or as the
/// whole of it (equals).  The fold must outlive the matcher.
class TextMatcher {
public:
    TextMatcher(std::string_view needle, const CaseFold& fold);
    bool empty() const { return m_needle.empty(); }
    bool contains(std::string_view text) const;
    bool equals(std::string_view text) const;

private:
    bool matchesAt(const char* at) const;

    const CaseFold& m_fold;
    std::string m_needle;  ///< folded
    /// The bytes that fold to the needle's first byte (at most four are looked for a word
    /// at a time; more, and every byte is tried).
    std::array<std::uint8_t, 4> m_firsts{};
    int m_firstCount = 0;
};
