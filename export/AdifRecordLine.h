// SPDX-License-Identifier: MIT
// Writing a record line by a table of items (AdifRecord.h), and reading its values from a
// dataset: the export's per-record work, formed at compile time from the table.
#pragma once

#include "AdifRecord.h"
#include "ShortCopy.h"
#include "TDataSet.h"
#include "TField.h"

#include <array>
#include <charconv>
#include <cstring>
#include <span>
#include <utility>

namespace adif {

/// Writes a record line into memory sized by lineBound: no capacity checks per piece,
/// since the export writes a million of these lines.
class LineCursor {
public:
    explicit LineCursor(char* at) : m_at(at) {}
    char* at() const { return m_at; }

    template <std::size_t N>
    void literal(const char (&text)[N])
    {
        std::memcpy(m_at, text, N - 1);
        m_at += N - 1;
    }
    /// A text whose length the compiler knows (a tag of the item table).
    [[gnu::always_inline]] void fixed(std::string_view text)
    {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
    }
    void text(std::string_view value)
    {
        const std::size_t n = value.size();
        CopyShort(m_at, value.data(), n);
        m_at += n;
    }
    void character(char c) { *m_at++ = c; }
    [[gnu::always_inline]] void decimal(std::size_t number)
    {
        if (number < 10) {
            *m_at++ = static_cast<char>('0' + number);
        } else if (number < 100) {
            *m_at++ = static_cast<char>('0' + number / 10);
            *m_at++ = static_cast<char>('0' + number % 10);
        } else {
            m_at = std::to_chars(m_at, m_at + kMaxDigits, number).ptr;
        }
    }
    /// opening ("<TAG:") length ">"
    [[gnu::always_inline]] void opening(std::string_view opening, std::size_t length)
    {
        fixed(opening);
        decimal(length);
        character('>');
    }

    static constexpr std::size_t kMaxDigits = 20;

private:
    char* m_at;
};

/// "<TAG:" of the table's item I, as one piece of fixed size.
template <const auto& Items, std::size_t I>
constexpr auto kOpening = [] {
    constexpr std::string_view tag = Items[I].tag;
    std::array<char, tag.size() + 2> opening{};
    opening[0] = '<';
    for (std::size_t i = 0; i < tag.size(); ++i)
        opening[i + 1] = tag[i];
    opening[tag.size() + 1] = ':';
    return opening;
}();

/// The table's item I written as "<TAG:length>value " (or not at all, as its Writing says).
template <const auto& Items, std::size_t I, class Values>
[[gnu::always_inline]] inline void writeItem(LineCursor& line, const Values& values)
{
    constexpr const auto& item = Items[I];
    constexpr std::string_view tag{kOpening<Items, I>.data(), kOpening<Items, I>.size()};
    const std::string_view value = values.*(item.sources[0].value);
    if constexpr (item.writing == Writing::Always) {
        line.opening(tag, value.size());
        line.text(value);
    } else if constexpr (item.writing == Writing::UnlessEmpty) {
        if (value.empty())
            return;
        line.opening(tag, value.size());
        line.text(value);
    } else if constexpr (item.writing == Writing::QslSent || item.writing == Writing::QslReceived) {
        if (!(item.writing == Writing::QslSent ? qslSent(value) : qslReceived(value)))
            return;
        line.opening(tag, 1);
        line.character('Y');
    } else {
        static_assert(item.writing == Writing::Joined);
        std::array<std::string_view, item.sourceCount> parts;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((parts[K] = values.*(item.sources[K].value)), ...);
        }(std::make_index_sequence<item.sourceCount>());
        std::size_t length = 0;
        for (const std::string_view part : parts)
            if (!part.empty())
                length += (length ? 3 : 0) + part.size();
        line.opening(tag, length);
        bool first = true;
        for (const std::string_view part : parts) {
            if (part.empty())
                continue;
            if (!first)
                line.literal(" - ");
            line.text(part);
            first = false;
        }
    }
    line.character(' ');
}

/// The table's source fields, each once (QSL_SENT and QSL_RCVD share "qsl").
template <const auto& Items>
constexpr auto distinctSources()
{
    using Source = std::remove_cvref_t<decltype(Items[0].sources[0])>;
    struct List {
        std::array<Source, std::size(Items) * std::remove_cvref_t<decltype(Items[0])>::kMaxSources> sources{};
        std::size_t count = 0;
    } list;
    for (const auto& item : Items)
        for (std::size_t k = 0; k < item.sourceCount; ++k) {
            bool seen = false;
            for (std::size_t i = 0; i < list.count; ++i)
                seen = seen || list.sources[i].field == item.sources[k].field;
            if (!seen)
                list.sources[list.count++] = item.sources[k];
        }
    return list;
}

/// The record line of values by the table Items, without its line end: every item, then
/// "<EOR>".  out has room for lineBound<Items>(values) bytes; returns the end written.
template <const auto& Items, class Values, std::size_t... I>
[[gnu::always_inline]] inline char* writeItems(char* out, const Values& values, std::index_sequence<I...>)
{
    // The cursor stays in this frame, where nothing else can see it: its position then
    // lives in a register and not in memory that every byte written might alias.
    LineCursor line(out);
    (writeItem<Items, I>(line, values), ...);
    line.literal("<EOR>");
    return line.at();
}

template <const auto& Items, class Values>
char* writeLine(char* out, const Values& values)
{
    return writeItems<Items>(out, values, std::make_index_sequence<std::size(Items)>());
}

/// An upper bound of the length of the record line of values by the table Items.
template <const auto& Items, class Values>
std::size_t lineBound(const Values& values)
{
    // Every tag, length and separator of a line fits in this; the values come on top.
    constexpr std::size_t kFixedPart = 512;
    constexpr std::size_t kWorstFixedPart = [] {
        std::size_t size = sizeof "<EOR>";
        for (const auto& item : Items)  // "<TAG:length>" and " ", and " - " between parts
            size += item.tag.size() + 4 + LineCursor::kMaxDigits + 3 * item.sourceCount;
        return size;
    }();
    static_assert(kWorstFixedPart <= kFixedPart);
    // Each source's value once: an item that repeats a source (QSL_RCVD) writes one letter.
    constexpr auto kSources = distinctSources<Items>();
    return [&]<std::size_t... S>(std::index_sequence<S...>) {
        return (kFixedPart + ... + (values.*(kSources.sources[S].value)).size());
    }(std::make_index_sequence<kSources.count>());
}

/// Reads each record's values by the table Items from a dataset, through its field
/// objects, as the grid reads them.  The fields are looked up on the first record: the
/// missing-field error comes there, and a log with no record needs no field.  The field
/// objects must live as long as the reader (the dataset stays open).
template <const auto& Items>
class TRecordReader {
public:
    using Values = typename std::remove_cvref_t<decltype(Items[0])>::ValuesType;

    explicit TRecordReader(TDataSet& dataSet) : m_dataSet(dataSet) {}

    /// The current record's values; valid until the next call or a move of the cursor
    /// (they may lie in the record itself).
    const Values& values()
    {
        if (!m_resolved)
            resolve();
        // The texts of all the fields read as text, in one call to the dataset.
        TField::ReadTexts({m_textFields.data(), m_textCount}, {m_texts.data(), m_textCount});
        [&]<std::size_t... S>(std::index_sequence<S...>) {
            (readSource<S>(), ...);
        }(std::make_index_sequence<kSources.count>());
        return m_values;
    }

private:
    static constexpr auto kSources = distinctSources<Items>();
    static constexpr std::size_t kCount = kSources.count;

    static bool isNumeric(TFieldType type)
    {
        return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
               type == TFieldType::ftFloat;
    }

    void resolve()
    {
        for (std::size_t i = 0; i < kCount; ++i) {
            const auto& source = kSources.sources[i];
            m_fields[i] = &m_dataSet.FieldByName(source.field);
            const TFieldType type = m_fields[i]->DataType();
            m_byValue[i] = (source.reading == Reading::QsoDate && type == TFieldType::ftDate) ||
                           (source.reading == Reading::Band && isNumeric(type));
            if (m_byValue[i]) {
                m_slot[i] = kCount;  // an empty text, never read
            } else {
                m_slot[i] = m_textCount;
                m_textFields[m_textCount++] = m_fields[i];
            }
        }
        m_resolved = true;
    }

    template <std::size_t S>
    [[gnu::always_inline]] void readSource()
    {
        constexpr const auto& source = kSources.sources[S];
        const std::string_view text = m_texts[m_slot[S]];
        std::string_view& value = m_values.*(source.value);
        if constexpr (source.reading == Reading::Text) {
            value = text;
        } else if constexpr (source.reading == Reading::QsoDate) {
            if (m_byValue[S])
                qsoDateFromDay(m_fields[S]->AsDate(), m_short[S]);
            else
                qsoDateFromText(text, m_short[S]);
            value = m_short[S];
        } else if constexpr (source.reading == Reading::TimeOn) {
            timeOnFromText(text, m_short[S]);
            value = m_short[S];
        } else if constexpr (source.reading == Reading::Iota) {
            iotaFromText(text, m_short[S]);
            value = m_short[S];
        } else {
            static_assert(source.reading == Reading::Band);
            value = m_byValue[S] ? bandOfNumber(*m_fields[S]) : bandValue(text);
        }
    }

    /// A numeric frequency field is read as its value, whatever decimal separator its
    /// text form uses.
    static std::string_view bandOfNumber(const TField& freq)
    {
        const double megahertz = freq.DataType() == TFieldType::ftFloat ? freq.AsFloat()
                                                                        : static_cast<double>(freq.AsLargeInt());
        if (const std::string_view band = bandName(megahertz); !band.empty())
            return band;
        return stripLeadingBlanks(freq.AsStringView());
    }

    TDataSet& m_dataSet;
    bool m_resolved = false;
    std::array<const TField*, kCount> m_fields{};
    std::array<bool, kCount> m_byValue{};
    // The fields read as text, in one list for TField::ReadTexts, and where each
    // source's text lands among their texts.
    std::array<const TField*, kCount> m_textFields{};
    std::array<std::string_view, kCount + 1> m_texts{};
    std::array<std::size_t, kCount> m_slot{};
    std::size_t m_textCount = 0;
    std::array<ShortValue, kCount> m_short;
    Values m_values;
};

}  // namespace adif
