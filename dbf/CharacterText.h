// SPDX-License-Identifier: MIT
// Where a character field's text lies in a record: read for every field of every record
// (the grid, the export), so the common case, a short field placed in lanes, is inline.
#pragma once

#include "TDbfFile.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace character_text {

inline constexpr char kBlank = ' ';

/// Where a character field's text lies in its record: bytes up to a blank trimmed at both
/// ends, then cut at the first NUL.  high tells whether a byte of it is above 0x7F, the
/// only bytes the code page changes; printable that every byte is printable ASCII (0x20 to
/// 0x7E), false where that is not known.
struct CharacterSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool high = false;
    bool printable = false;
};

/// Where the text of a field at record bytes [from, to) lies in a record of recordSize
/// bytes, worked out once when the fields are read (TDbfFile::TextPlaces).
TTextPlace PlaceText(std::size_t recordSize, std::size_t from, std::size_t to);
/// Locate for any field, a word at a time: wide fields, and short ones too near the
/// record's ends to be classified at once.
CharacterSpan LocateByWords(const std::uint8_t* record, std::size_t from, std::size_t to);
/// The stored text of count bytes at text converted through toAnsi (the upper half of a
/// table's map) in scratch.
std::string_view Converted(const std::uint8_t* text, std::size_t count, char* scratch, const std::uint8_t* toAnsi);
[[noreturn]] void RaiseIndexOutOfRange(int index, const std::string& fileName, std::size_t fieldCount);

#if defined(__SSE2__)
/// Locate for a field placed in lanes, whatever its bytes.
CharacterSpan LocateTextInLanesFully(const std::uint8_t* record, const TTextPlace& place);

/// Locate for a field placed in lanes.  The common text, with no NUL and no byte the code
/// page changes, is found from two masks; any other goes the full way.  Told, it is the
/// text of printable ASCII only, which the span says (printable); a text with a control
/// byte goes the full way too.
template <bool Told = false>
[[gnu::always_inline]] inline CharacterSpan LocateTextInLanes(const std::uint8_t* record, const TTextPlace& place)
{
    const auto masks = [](const std::uint8_t* at, std::uint32_t& kept, std::uint32_t& special) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        kept = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(kBlank + 1)), bytes)));
        if constexpr (Told) {
            // A byte that is not printable ASCII: less a blank, it lies above 0x5E.
            const __m128i fromBlank = _mm_sub_epi8(bytes, _mm_set1_epi8(kBlank));
            special = ~static_cast<std::uint32_t>(_mm_movemask_epi8(
                          _mm_cmpeq_epi8(_mm_min_epu8(fromBlank, _mm_set1_epi8(0x7E - kBlank)), fromBlank))) &
                      0xFFFFu;
        } else {
            // The top bit of a byte above 0x7F, or of the all-ones a NUL compares to.
            special = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
        }
    };
    std::uint32_t kept = 0;
    std::uint32_t special = 0;
    masks(record + place.base, kept, special);
    if (place.twoLanes) {
        std::uint32_t upperKept = 0;
        std::uint32_t upperSpecial = 0;
        masks(record + place.base + 16, upperKept, upperSpecial);
        kept |= upperKept << 16;
        special |= upperSpecial << 16;
    }
    if ((special & place.mask) != 0)
        return LocateTextInLanesFully(record, place);
    // The text runs from the first kept byte to the last; with none kept, first is 32 and
    // end 0, an empty text.  The bit counts are taken of numbers that are never zero, so
    // they need no branch: whether a field is empty changes from record to record.
    const std::uint64_t keptHere = kept & place.mask;
    const auto first = static_cast<unsigned>(std::countr_zero(keptHere | std::uint64_t{1} << 32));
    const auto end = static_cast<unsigned>(63 - std::countl_zero(keptHere << 1 | 1));
    const unsigned start = std::min(first, end);
    return {place.base + start, end - start, false, Told};
}
#endif

/// Where the character field at place lies in record; Told, with whether it is known to
/// be printable ASCII.
template <bool Told = false>
[[gnu::always_inline]] inline CharacterSpan Locate(const std::uint8_t* record, const TTextPlace& place)
{
#if defined(__SSE2__)
    if (place.inLanes)
        return LocateTextInLanes<Told>(record, place);
#endif
    return LocateByWords(record, place.from, place.to);
}

}  // namespace character_text

[[gnu::always_inline]] inline std::string_view TDbfFile::CharacterFieldText(int index, const std::uint8_t* record, char* scratch) const
{
    if (static_cast<std::size_t>(index) >= m_textPlaces.size())  // a negative index too
        character_text::RaiseIndexOutOfRange(index, m_fileName, m_textPlaces.size());
    return CharacterFieldText(m_textPlaces[static_cast<std::size_t>(index)], record, scratch, m_codePageMaps.ToAnsi);
}

[[gnu::always_inline]] inline std::string_view TDbfFile::CharacterFieldText(const TTextPlace& place, const std::uint8_t* record,
                                                                            char* scratch, const std::uint8_t* toAnsi)
{
    const character_text::CharacterSpan span = character_text::Locate(record, place);
    // Bytes below 0x80 read the same in every code page: such a text is its stored bytes.
    if (!span.high)
        return {reinterpret_cast<const char*>(record) + span.start, span.length};
    return character_text::Converted(record + span.start, span.length, scratch, toAnsi);
}

[[gnu::always_inline]] inline std::string_view TDbfFile::CharacterFieldText(const TTextPlace& place, const std::uint8_t* record,
                                                                            char* scratch, const std::uint8_t* toAnsi,
                                                                            bool& printable)
{
    const character_text::CharacterSpan span = character_text::Locate<true>(record, place);
    printable = span.printable;
    if (!span.high)
        return {reinterpret_cast<const char*>(record) + span.start, span.length};
    return character_text::Converted(record + span.start, span.length, scratch, toAnsi);
}
