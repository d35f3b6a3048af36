// SPDX-License-Identifier: MIT
// Where a character field's text lies in a record: read for every field of every record
// (the grid, the export), so the common case, a short field placed in lanes, is inline.
#pragma once

#include "TDbfFile.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace character_text {

inline constexpr char kBlank = ' ';

/// Where a character field's text lies in its record: bytes up to a blank trimmed at both
/// ends, then cut at the first NUL.  high tells whether a byte of it is above 0x7F, the
/// only bytes the code page changes.
struct CharacterSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool high = false;
};

/// Locate for any field, a word at a time: wide fields, and short ones too near the
/// record's ends to be classified at once.
CharacterSpan LocateByWords(const std::uint8_t* record, std::size_t from, std::size_t to);
/// The stored text of count bytes at text converted to ANSI in scratch.
std::string_view Converted(const std::uint8_t* text, std::size_t count, char* scratch);
[[noreturn]] void RaiseIndexOutOfRange(int index, const std::string& fileName, std::size_t fieldCount);

#if defined(__SSE2__)
/// Bit i set for each byte i of the 16 bytes at at: above a blank (kept by trimming), a
/// NUL, above 0x7F (changed by the code page).
struct LaneBytes {
    std::uint32_t kept, zero, high;
};

[[gnu::always_inline]] inline LaneBytes ClassifyLane(const std::uint8_t* at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i aboveBlank = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(kBlank + 1)), bytes);
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(aboveBlank)),
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))),
            static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))};
}

#endif

#if defined(__SSE2__)
/// Locate for a field placed in lanes.
[[gnu::always_inline]] inline CharacterSpan LocateTextInLanes(const std::uint8_t* record, const TTextPlace& place)
{
    LaneBytes bytes = ClassifyLane(record + place.base);
    if (place.twoLanes) {
        const LaneBytes upper = ClassifyLane(record + place.base + 16);
        bytes = {bytes.kept | upper.kept << 16, bytes.zero | upper.zero << 16, bytes.high | upper.high << 16};
    }
    // Without branches on the bytes: which fields are empty, or hold a NUL, changes from
    // record to record.  With no byte kept, first is 32 and last 0: an empty text.  The
    // bit counts are taken of numbers that are never zero, which need no branch either.
    const std::uint64_t kept = bytes.kept & place.mask;
    const auto first = static_cast<unsigned>(std::countr_zero(kept | std::uint64_t{1} << 32));
    const auto last = static_cast<unsigned>(63 - std::countl_zero(kept << 1 | 1));
    // The text stops at its first NUL; the trimmed ends are no NULs.
    const std::uint64_t zeros = bytes.zero & place.mask & (std::uint64_t{0xFFFFFFFF} << first);
    const auto end = std::min(last, static_cast<unsigned>(std::countr_zero(zeros | std::uint64_t{1} << 32)));
    // An empty text starts where it ends.
    const unsigned start = std::min(first, end);
    CharacterSpan span;
    span.length = end - start;
    span.start = place.base + start;
    span.high = (bytes.high & static_cast<std::uint32_t>(((std::uint64_t{1} << span.length) - 1) << start)) != 0;
    return span;
}
#endif

/// Where the character field at place lies in record.
[[gnu::always_inline]] inline CharacterSpan Locate(const std::uint8_t* record, const TTextPlace& place)
{
#if defined(__SSE2__)
    if (place.inLanes)
        return LocateTextInLanes(record, place);
#endif
    return LocateByWords(record, place.from, place.to);
}

}  // namespace character_text

[[gnu::always_inline]] inline std::string_view TDbfFile::CharacterFieldText(int index, const std::uint8_t* record, char* scratch) const
{
    if (static_cast<std::size_t>(index) >= m_textPlaces.size())  // a negative index too
        character_text::RaiseIndexOutOfRange(index, m_fileName, m_textPlaces.size());
    const character_text::CharacterSpan span =
        character_text::Locate(record, m_textPlaces[static_cast<std::size_t>(index)]);
    // Bytes below 0x80 read the same in every code page: such a text is its stored bytes.
    if (!span.high)
        return {reinterpret_cast<const char*>(record) + span.start, span.length};
    return character_text::Converted(record + span.start, span.length, scratch);
}

[[gnu::always_inline]] inline std::string_view TDbfFile::ClassifiedFieldText(int index, const std::uint8_t* record, char* scratch) const
{
    if (static_cast<std::size_t>(index) >= m_textPlaces.size())  // a negative index too
        character_text::RaiseIndexOutOfRange(index, m_fileName, m_textPlaces.size());
    const TTextPlace& place = m_textPlaces[static_cast<std::size_t>(index)];
    if (place.bits != 0) {
        // The field's bits, from the word that starts with the byte holding its first bit.
        std::uint64_t kept = 0;
        std::uint64_t special = 0;
        std::memcpy(&kept, m_keptBits.data() + place.from / 8, sizeof kept);
        std::memcpy(&special, m_specialBits.data() + place.from / 8, sizeof special);
        kept = kept >> (place.from % 8) & place.bits;
        special = special >> (place.from % 8) & place.bits;
        // With no NUL and no byte to convert anywhere in the field, the text is the bytes
        // from its first kept byte to its last.  With none kept, first is 63 and end 0.
        if (special == 0) {
            const auto first = static_cast<unsigned>(std::countr_zero(kept | std::uint64_t{1} << 63));
            const auto end = static_cast<unsigned>(64 - std::countl_zero(kept));
            const unsigned start = std::min(first, end);
            return {reinterpret_cast<const char*>(record) + place.from + start, end - start};
        }
    }
    return CharacterFieldText(index, record, scratch);
}

