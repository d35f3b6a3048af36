// SPDX-License-Identifier: MIT
// The table file's field codec: stored field text to native values and back, through the
// character-text (CharacterText) and number-text (NumberText) codecs.
//
// A field is FieldSize bytes of text at FieldOffset in the record image:
//   KIND       STORED TEXT
//   String     OEM text, left-aligned, blank-padded; delivered as ANSI (the pages of
//              the table's own pair, TDbfFile::CodePages())
//   Smallint,  decimal, right-aligned with blanks ("   42"); "$1F", "0x1F" also read
//   Integer,
//   Largeint
//   Float      fixed point with FieldDecimals digits after ".", right-aligned;
//              scientific ("1E11") when the integer part is wider than the field
//   Boolean    "T" or "F" in the first byte; T, t, Y, y read as true
//   Date       YYYYMMDD, zero-padded; eight blanks for no date
//   Memo       the first block number in the memo file, as an integer
// Number text always uses "." and no grouping, whatever the process locale.
#include "TDbfFile.h"

#include "Calendar.h"
#include "CharacterText.h"
#include "CodePages.h"
#include "DbfErrors.h"
#include "NumberText.h"
#include "ShortCopy.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using character_text::CharacterSpan;
using character_text::kBlank;
using character_text::Locate;
using number_text::kNumberTextSize;
using number_text::ParseIntegerText;
constexpr int kDefaultYear = 1900;

/// YYYYMMDD to a day number.  Each part is read by the integer rule on its own
/// characters (so "2003 5 1" is 1 May 2003); a missing or bad day or month is 1,
/// a missing year is 1900; any year from 1 to 9999 is kept as stored (old logs hold
/// contacts from before 1900).  An impossible date is day number 0.
std::int32_t DecodeDateText(std::string_view text)
{
    const auto part = [text](std::size_t from, std::size_t length, std::int32_t fallback) {
        if (from >= text.size())
            return fallback;
        std::int32_t value = 0;
        return ParseIntegerText(text.substr(from, length), value) ? value : fallback;
    };
    std::int32_t year = part(0, 4, 0);
    std::int32_t month = part(4, 2, 1);
    std::int32_t day = part(6, 2, 1);
    if (day == 0)
        day = 1;
    if (month == 0)
        month = 1;
    if (year == 0)
        year = kDefaultYear;
    std::int32_t dayNumber = 0;
    return TryEncodeDate(year, month, day, dayNumber) ? dayNumber : 0;
}

/// Writes the zero-padded YYYYMMDD text of a day number; no text for day 0 or below.
std::size_t EncodeDateText(std::int32_t dayNumber, char* out)
{
    if (dayNumber <= 0)
        return 0;
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(dayNumber, year, month, day);
    char* p = out;
    char digits[24];
    const auto yearEnd = std::to_chars(digits, digits + sizeof digits, year).ptr;
    for (auto width = yearEnd - digits; width < 4; ++width)
        *p++ = '0';
    p = std::copy(digits, yearEnd, p);
    *p++ = static_cast<char>('0' + month / 10);
    *p++ = static_cast<char>('0' + month % 10);
    *p++ = static_cast<char>('0' + day / 10);
    *p++ = static_cast<char>('0' + day % 10);
    return static_cast<std::size_t>(p - out);
}

/// The character field at place into out as ANSI text with a NUL.  out receives the
/// text and its NUL, nothing more.  Returns the length of the text.
[[gnu::always_inline]] inline std::size_t DecodeCharacterText(const std::uint8_t* record, const TTextPlace& place,
                                                              char* out, const std::uint8_t* toAnsi)
{
    const CharacterSpan span = Locate(record, place);
    CopyShort(out, record + span.start, span.length);
    out[span.length] = '\0';
    if (span.high)
        ConvertUpperHalf(toAnsi, out, span.length);
    return span.length;
}

/// The bytes of field index inside a record of recordSize bytes: [first, last).  A field
/// that reaches past the record (the header's record size is smaller than the descriptors
/// say) reads as the part of it inside the record.
inline void FieldBytes(const std::vector<TMyFieldInfo>& infos, std::int32_t recordSize, const std::string& fileName,
                       int index, std::size_t& first, std::size_t& last)
{
    if (static_cast<std::size_t>(index) >= infos.size())  // a negative index too
        character_text::RaiseIndexOutOfRange(index, fileName, infos.size());
    const TMyFieldInfo& info = infos[static_cast<std::size_t>(index)];
    const std::int32_t inside = std::clamp(recordSize - info.FieldOffset, 0, info.FieldSize);
    first = inside > 0 ? static_cast<std::size_t>(info.FieldOffset) : 0;
    last = first + static_cast<std::size_t>(inside);
}

inline const TTextPlace& TextPlaceOf(const std::vector<TTextPlace>& places, const std::string& fileName, int index)
{
    if (static_cast<std::size_t>(index) >= places.size())  // a negative index too
        character_text::RaiseIndexOutOfRange(index, fileName, places.size());
    return places[static_cast<std::size_t>(index)];
}

/// Decimal text of the native integer of type Int at value, into number; returns its length.
template <typename Int, std::size_t N>
std::size_t IntegerText(const void* value, char (&number)[N])
{
    Int v = 0;
    std::memcpy(&v, value, sizeof v);
    return static_cast<std::size_t>(std::to_chars(number, number + N, v).ptr - number);
}

}  // namespace

void TDbfFile::PlaceTexts()
{
    m_textPlaces.clear();
    m_textPlaces.reserve(m_fieldInfos.size());
    for (std::size_t index = 0; index < m_fieldInfos.size(); ++index) {
        std::size_t first = 0;
        std::size_t last = 0;
        FieldBytes(m_fieldInfos, RecordSize, m_fileName, static_cast<int>(index), first, last);
        m_textPlaces.push_back(character_text::PlaceText(static_cast<std::size_t>(RecordSize), first, last));
    }
}

std::size_t TDbfFile::DecodeCharacterField(int index, const std::uint8_t* record, char* value) const
{
    return DecodeCharacterText(record, TextPlaceOf(m_textPlaces, m_fileName, index), value, m_codePageMaps.ToAnsi);
}

bool TDbfFile::DecodeField(int index, TFieldType type, const std::uint8_t* record, void* value) const
{
    std::size_t first = 0;
    std::size_t last = 0;
    FieldBytes(m_fieldInfos, RecordSize, m_fileName, index, first, last);
    const std::string_view text(reinterpret_cast<const char*>(record) + first, last - first);

    switch (type) {
    case TFieldType::ftString:
        DecodeCharacterText(record, TextPlaceOf(m_textPlaces, m_fileName, index), static_cast<char*>(value),
                            m_codePageMaps.ToAnsi);
        break;
    case TFieldType::ftSmallint: {
        std::int32_t number = 0;
        ParseIntegerText(text, number);
        const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
        std::memcpy(value, &low, sizeof low);
        break;
    }
    case TFieldType::ftInteger: {
        std::int32_t number = 0;
        ParseIntegerText(text, number);
        std::memcpy(value, &number, sizeof number);
        break;
    }
    case TFieldType::ftLargeint: {
        std::int64_t number = 0;
        ParseIntegerText(text, number);
        std::memcpy(value, &number, sizeof number);
        break;
    }
    case TFieldType::ftBoolean: {
        const char letter = text.empty() ? '\0' : text[0];
        const std::uint16_t flag = (letter == 'T' || letter == 't' || letter == 'Y' || letter == 'y') ? 1 : 0;
        std::memcpy(value, &flag, sizeof flag);
        break;
    }
    case TFieldType::ftFloat: {
        const auto number = static_cast<double>(FieldTextToFloat(text));
        std::memcpy(value, &number, sizeof number);
        break;
    }
    case TFieldType::ftDate: {
        const std::int32_t day = DecodeDateText(text);
        std::memcpy(value, &day, sizeof day);
        break;
    }
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown: break;
    }
    return true;
}

void TDbfFile::EncodeField(int index, TFieldType type, void* value, std::uint8_t* record)
{
    if (index < 0 || index >= static_cast<int>(m_fieldInfos.size()))
        throw EBinaryDataSetError("Field index " + std::to_string(index) + " out of range: \"" + m_fileName +
                                  "\" has " + std::to_string(m_fieldInfos.size()) + " fields");
    const TMyFieldInfo& info = m_fieldInfos[static_cast<std::size_t>(index)];
    if (info.FieldOffset + info.FieldSize > RecordSize)
        throw EBinaryDataSetError("Field '" + info.FieldName + "' cannot be stored: it ends at byte " +
                                  std::to_string(info.FieldOffset + info.FieldSize) + " of a " +
                                  std::to_string(RecordSize) + "-byte record");

    char number[kNumberTextSize];
    const char* text = number;
    std::size_t length = 0;
    bool rightAligned = false;
    switch (type) {
    case TFieldType::ftBoolean: {
        std::uint16_t flag = 0;
        std::memcpy(&flag, value, sizeof flag);
        number[0] = flag == 1 ? 'T' : 'F';
        length = 1;
        break;
    }
    case TFieldType::ftSmallint:
        length = IntegerText<std::int16_t>(value, number);
        rightAligned = true;
        break;
    case TFieldType::ftInteger:
        length = IntegerText<std::int32_t>(value, number);
        rightAligned = true;
        break;
    case TFieldType::ftLargeint:
        length = IntegerText<std::int64_t>(value, number);
        rightAligned = true;
        break;
    case TFieldType::ftFloat: {
        double v = 0;
        std::memcpy(&v, value, sizeof v);
        length = number_text::FormatFieldFloat(v, info.FieldSize, info.FieldDecimals, number);
        rightAligned = true;
        break;
    }
    case TFieldType::ftDate: {
        std::int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        length = EncodeDateText(v, number);  // no text for no date: the field becomes blanks
        break;
    }
    case TFieldType::ftString: {
        auto* ansi = static_cast<char*>(value);
        length = std::strlen(ansi);
        ConvertUpperHalf(m_codePageMaps.FromAnsi, ansi, length);
        text = ansi;
        break;
    }
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown: break;
    }

    const auto size = static_cast<std::size_t>(info.FieldSize);
    if (length > size)
        throw EFieldToLongError("Field too long :" + std::to_string(length) + " (must be between 1 and " +
                                std::to_string(info.FieldSize) + ").");
    std::uint8_t* field = record + info.FieldOffset;
    const std::size_t pad = size - length;
    if (rightAligned) {
        std::memset(field, kBlank, pad);
        std::memcpy(field + pad, text, length);
    } else {
        std::memcpy(field, text, length);
        std::memset(field + length, kBlank, pad);
    }
}
