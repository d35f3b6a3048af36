// SPDX-License-Identifier: MIT
// Case-insensitive matching of field texts.
#include "TextMatch.h"

#include <cstring>

CaseFold::CaseFold()
{
    for (std::size_t i = 0; i < m_map.size(); ++i)
        m_map[i] = static_cast<std::uint8_t>(i);
}

void CaseFold::setPair(std::uint8_t upper, std::uint8_t lower)
{
    m_map[upper] = upper;
    m_map[lower] = upper;
}

const CaseFold& CaseFold::cp1252()
{
    static const CaseFold fold = [] {
        CaseFold f;
        for (int c = 'A'; c <= 'Z'; ++c)
            f.setPair(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c + 0x20));
        // Š š, Œ œ, Ž ž, Ÿ ÿ, then À..Þ and à..þ but for × and ÷.
        f.setPair(0x8A, 0x9A);
        f.setPair(0x8C, 0x9C);
        f.setPair(0x8E, 0x9E);
        f.setPair(0x9F, 0xFF);
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                f.setPair(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c + 0x20));
        return f;
    }();
    return fold;
}

TextMatcher::TextMatcher(std::string_view needle, const CaseFold& fold) : m_fold(fold), m_needle(needle)
{
    for (char& c : m_needle)
        c = static_cast<char>(fold(c));
    if (m_needle.empty())
        return;
    const std::uint8_t first = static_cast<std::uint8_t>(m_needle.front());
    for (int b = 0; b < 256; ++b) {
        if (fold(static_cast<std::uint8_t>(b)) != first)
            continue;
        if (m_firstCount < static_cast<int>(m_firsts.size()))
            m_firsts[static_cast<std::size_t>(m_firstCount)] = static_cast<std::uint8_t>(b);
        ++m_firstCount;
    }
}

bool TextMatcher::matchesAt(const char* at) const
{
    for (std::size_t i = 1; i < m_needle.size(); ++i)
        if (m_fold(at[i]) != static_cast<std::uint8_t>(m_needle[i]))
            return false;
    return true;
}

bool TextMatcher::equals(std::string_view text) const
{
    return text.size() == m_needle.size() && (m_needle.empty() || (m_fold(text.front()) ==
                                                                    static_cast<std::uint8_t>(m_needle.front()) &&
                                                                    matchesAt(text.data())));
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

/// Non-zero when some byte of word is zero (the classic test; it may also flag a byte
/// right after a zero one, so every flagged word is checked byte by byte).
inline std::uint64_t hasZeroByte(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

}  // namespace

bool TextMatcher::contains(std::string_view text) const
{
    const std::size_t length = m_needle.size();
    if (length == 0 || text.size() < length)
        return length == 0;
    const std::size_t last = text.size() - length;  // the last place a match can start
    const char* data = text.data();
    const std::uint8_t first = static_cast<std::uint8_t>(m_needle.front());
    std::size_t at = 0;
    if (m_firstCount <= static_cast<int>(m_firsts.size())) {
        // Field texts are short and most hold no byte of the needle: eight bytes a step
        // tell where one could start.
        for (; at + 8 <= last + 1; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + at, sizeof word);
            std::uint64_t hits = 0;
            for (int i = 0; i < m_firstCount; ++i)
                hits |= hasZeroByte(word ^ (kOnes * m_firsts[static_cast<std::size_t>(i)]));
            if (hits == 0)
                continue;
            for (std::size_t k = 0; k < 8; ++k)
                if (m_fold(data[at + k]) == first && matchesAt(data + at + k))
                    return true;
        }
    }
    for (; at <= last; ++at)
        if (m_fold(data[at]) == first && matchesAt(data + at))
            return true;
    return false;
}
