// SPDX-License-Identifier: MIT
// Character field text: where it lies in a record (trimmed, cut at a NUL) and its
// conversion from the table's stored code page.  The common case is inline in CharacterText.h.
#include "CharacterText.h"

#include "CodePages.h"
#include "DbfErrors.h"
#include "ShortCopy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

using character_text::CharacterSpan;
using character_text::kBlank;

// Character fields are read a machine word (eight bytes) at a time: the export decodes
// twelve of them per record, a million records per log, and most of their bytes are
// blank padding.  The word tricks assume little-endian byte order; elsewhere the plain
// byte loops below do the same work.
constexpr std::uint64_t kLowBits = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kSevenBits = 0x7F7F7F7F7F7F7F7Fu;
constexpr bool kWordTricks = std::endian::native == std::endian::little;

std::uint64_t LoadWord(const std::uint8_t* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

/// The high bit of every byte of word above a blank (0x20): the bytes trimming keeps.
std::uint64_t NonBlankBytes(std::uint64_t word)
{
    // (b & 0x7F) + 0x5F reaches 0x80 exactly when b & 0x7F > 0x20; no carry leaves a byte.
    return (((word & kSevenBits) + 0x5F5F5F5F5F5F5F5Fu) | word) & kHighBits;
}

/// The high bit of every zero byte of word (exact per byte, unlike the borrow trick).
std::uint64_t ZeroBytes(std::uint64_t word)
{
    return ~(((word & kSevenBits) + kSevenBits) | word) & kHighBits;
}

/// The end of the text in record bytes [from, to) without its trailing bytes up to a blank.
[[gnu::always_inline]] inline std::size_t TrimmedEnd(const std::uint8_t* record, std::size_t from, std::size_t to)
{
    std::size_t end = to;
    if constexpr (kWordTricks) {
        // Each step looks at the word that ends at end; it may start before the field (in
        // the record), and those bytes are masked out.
        while (end > from && end >= 8) {
            const std::size_t start = end - 8;
            std::uint64_t kept = NonBlankBytes(LoadWord(record + start));
            if (from > start)
                kept &= ~std::uint64_t{0} << (8 * (from - start));
            if (kept != 0)
                return start + static_cast<std::size_t>(63 - std::countl_zero(kept)) / 8 + 1;
            end = std::max(start, from);
        }
    }
    while (end > from && record[end - 1] <= static_cast<std::uint8_t>(kBlank))
        --end;
    return end;
}


/// The place of the text in record bytes [from, to) of a record of recordSize bytes.  A
/// field of at most 32 bytes whose record holds 16 (or, for a field wider than 16 bytes,
/// 32) bytes ending with the field or starting with it is classified at once: the record
/// bytes around it are read with it and masked out, and nothing is read outside the record.
TTextPlace PlaceTextIn(std::size_t recordSize, std::size_t from, std::size_t to)
{
    TTextPlace place;
    place.from = static_cast<std::uint32_t>(from);
    place.to = static_cast<std::uint32_t>(to);
#if defined(__SSE2__)
    const std::size_t width = to - from;
    const std::size_t lanes = width > 16 ? 32 : 16;
    if (width == 0 || width > 32)
        return place;
    std::size_t shift = 0;  // where the field starts among the classified bytes
    if (to >= lanes) {
        place.base = static_cast<std::uint32_t>(to - lanes);
        shift = lanes - width;
    } else if (from + lanes <= recordSize) {
        place.base = static_cast<std::uint32_t>(from);
    } else {
        return place;
    }
    place.mask = static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << shift);
    place.inLanes = true;
    place.twoLanes = lanes == 32;
#else
    (void)recordSize;
#endif
    return place;
}

[[gnu::noinline]] CharacterSpan LocateCharacterTextByWords(const std::uint8_t* record, std::size_t from,
                                                           std::size_t to)
{
    const std::size_t end = TrimmedEnd(record, from, to);
    std::size_t start = from;
    while (start < end && record[start] <= static_cast<std::uint8_t>(kBlank))
        ++start;
    const std::uint8_t* text = record + start;
    const std::size_t count = end - start;

    if constexpr (kWordTricks) {
        // Look for a NUL and for bytes above 0x7F.
        std::uint64_t zeros = 0;
        std::uint64_t highs = 0;
        std::size_t at = 0;
        for (; at + 8 <= count; at += 8) {
            const std::uint64_t word = LoadWord(text + at);
            zeros |= ZeroBytes(word);
            highs |= word;
        }
        bool scanned = at == count;
        if (!scanned && end >= 8) {
            // The rest through the word that ends with the text; bytes before it are masked out.
            const std::uint64_t word = LoadWord(record + end - 8);
            const std::uint64_t mask = count >= 8 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (8 * (8 - count));
            zeros |= ZeroBytes(word) & mask;
            highs |= word & mask;
            scanned = true;
        }
        if (scanned && zeros == 0)
            return {start, count, (highs & kHighBits) != 0};
    }
    std::size_t length = 0;
    bool high = false;
    for (; length < count && text[length] != 0; ++length)
        high = high || text[length] > 0x7F;
    return {start, length, high};
}

[[gnu::noinline]] std::string_view ConvertedText(const std::uint8_t* text, std::size_t count, char* scratch,
                                                const std::uint8_t* toAnsi)
{
    CopyShort(scratch, text, count);
    scratch[count] = '\0';
    ConvertUpperHalf(toAnsi, scratch, count);
    return {scratch, count};
}

}  // namespace

namespace character_text {

TTextPlace PlaceText(std::size_t recordSize, std::size_t from, std::size_t to)
{
    return PlaceTextIn(recordSize, from, to);
}

#if defined(__SSE2__)
namespace {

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

}  // namespace

/// Locate for a field placed in lanes, whatever its bytes.
CharacterSpan LocateTextInLanesFully(const std::uint8_t* record, const TTextPlace& place)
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

CharacterSpan LocateByWords(const std::uint8_t* record, std::size_t from, std::size_t to)
{
    return LocateCharacterTextByWords(record, from, to);
}

std::string_view Converted(const std::uint8_t* text, std::size_t count, char* scratch, const std::uint8_t* toAnsi)
{
    return ConvertedText(text, count, scratch, toAnsi);
}

void RaiseIndexOutOfRange(int index, const std::string& fileName, std::size_t fieldCount)
{
    throw EBinaryDataSetError("Field index " + std::to_string(index) + " out of range: \"" + fileName + "\" has " +
                              std::to_string(fieldCount) + " fields");
}
}  // namespace character_text
