// SPDX-License-Identifier: MIT
// Looking through stored records for the places where a text may lie, before any text is read.
#pragma once

#include "TDataSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/// Where a TextPattern may lie in stored bytes whose text shows each byte through a byte map
/// (a character field's text is its stored bytes mapped so, trimmed and cut).  A place of
/// the pattern accepts the stored bytes that show as a byte it accepts; every run of stored
/// bytes whose text holds the pattern is found, and only such runs.
class StoredTextSearch {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    /// shownAs[b]: the byte the stored byte b shows as.
    StoredTextSearch(const TextPattern& pattern, const std::array<std::uint8_t, 256>& shownAs);

    std::size_t length() const { return m_places.size(); }
    /// The first offset at from or after it at which every place of the pattern accepts
    /// its byte of bytes[0, size), or npos.
    std::size_t find(const std::uint8_t* bytes, std::size_t size, std::size_t from) const;

private:
    bool matchesAt(const std::uint8_t* at) const;

    std::vector<std::array<bool, 256>> m_places;  ///< by stored byte
    /// Two places that accept few bytes, looked for sixteen bytes at a time: their offsets
    /// in the pattern and the bytes they accept (the first repeated to fill four).
    std::size_t m_first = 0, m_second = 0;
    std::array<std::uint8_t, 4> m_firstBytes{}, m_secondBytes{};
    bool m_wide = false;   ///< both are found sixteen bytes at a time
    bool m_never = false;  ///< a place accepts no byte
};
