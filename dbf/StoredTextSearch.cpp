// SPDX-License-Identifier: MIT
// Looking through stored records for the places where a text may lie.
#include "StoredTextSearch.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// At most this many bytes a place accepts are compared sixteen at a time (a letter's two
/// cases and a few stored bytes that show as one of them).
constexpr std::size_t kWideBytes = 4;

}  // namespace

StoredTextSearch::StoredTextSearch(const TextPattern& pattern, const std::array<std::uint8_t, 256>& shownAs)
{
    m_places.reserve(pattern.places.size());
    std::vector<std::size_t> counts;
    for (const std::array<bool, 256>& shown : pattern.places) {
        std::array<bool, 256> stored{};
        std::size_t count = 0;
        for (std::size_t b = 0; b < stored.size(); ++b) {
            stored[b] = shown[shownAs[b]];
            count += stored[b] ? 1 : 0;
        }
        m_never = m_never || count == 0;
        m_places.push_back(stored);
        counts.push_back(count);
    }
    if (m_places.empty() || m_never)
        return;
    // The rarest place, and the rarest other one (the last of equals: the two far apart
    // seldom agree by chance).
    m_first = static_cast<std::size_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    m_second = m_first;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (i != m_first && (m_second == m_first || counts[i] <= counts[m_second]))
            m_second = i;
    if (counts[m_first] > kWideBytes)
        return;
    if (counts[m_second] > kWideBytes)
        m_second = m_first;
    const auto bytesOf = [&](std::size_t place, std::array<std::uint8_t, 4>& bytes) {
        std::size_t n = 0;
        for (std::size_t b = 0; b < 256; ++b)
            if (m_places[place][b])
                bytes[n++] = static_cast<std::uint8_t>(b);
        for (; n < bytes.size(); ++n)
            bytes[n] = bytes[0];
    };
    bytesOf(m_first, m_firstBytes);
    bytesOf(m_second, m_secondBytes);
    m_wide = true;
}

bool StoredTextSearch::matchesAt(const std::uint8_t* at) const
{
    for (std::size_t i = 0; i < m_places.size(); ++i)
        if (!m_places[i][at[i]])
            return false;
    return true;
}

std::size_t StoredTextSearch::find(const std::uint8_t* bytes, std::size_t size, std::size_t from) const
{
    const std::size_t length = m_places.size();
    if (m_never || length == 0 || size < length)
        return npos;
    const std::size_t last = size - length;  // the last offset a run can start at
    std::size_t at = from;
#if defined(__SSE2__)
    if (m_wide) {
        const std::size_t reach = std::max(m_first, m_second) + 16;
        const auto any = [](const std::uint8_t* p, const std::array<std::uint8_t, 4>& accepted) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(accepted[0])));
            for (std::size_t i = 1; i < accepted.size(); ++i)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(accepted[i]))));
            return hit;
        };
        // Sixteen starts at a time: where both chosen places accept their bytes.
        for (; at + reach <= size; at += 16) {
            auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_and_si128(any(bytes + at + m_first, m_firstBytes), any(bytes + at + m_second, m_secondBytes))));
            while (mask != 0) {
                const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(mask));
                if (start > last)
                    return npos;
                if (matchesAt(bytes + start))
                    return start;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; at <= last; ++at)
        if (m_places[m_first][bytes[at + m_first]] && matchesAt(bytes + at))
            return at;
    return npos;
}
