// SPDX-License-Identifier: MIT
// The pieces of one ADIF record line: positional cuts, months, bands, QSL codes and NAME.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace adif {

/// The text from its first character that is not a blank (0x20); only blanks are
/// removed, and a text of blanks only comes back unchanged.
std::string_view stripLeadingBlanks(std::string_view text);

/// Characters first to last (1-based, inclusive) of text, or as many of them as it has.
inline std::string_view chars(std::string_view text, std::size_t first, std::size_t last)
{
    if (text.size() < first)
        return {};
    return text.substr(first - 1, last - first + 1);
}

/// "01".."12" for an English month abbreviation ("Jan".."Dec", exact case and length);
/// any other text comes back unchanged.
std::string_view monthNumber(std::string_view monthText);

/// Reads text as a frequency in MHz: digits with at most one "." or "," between or
/// around them (at least one digit), optionally followed by blanks.  False otherwise.
bool parseMegahertz(std::string_view text, double& megahertz);

/// The upper-case ADIF band name of a frequency in MHz (band edges inclusive), or
/// an empty text when no band holds it.
std::string_view bandName(double megahertz);

/// The BAND value of a frequency text: the band of the number it reads as, else the
/// text with its leading blanks removed.
std::string_view bandValue(std::string_view freqText);

/// A value cut from fixed character positions: a few bytes, kept without the heap.
class ShortValue {
public:
    static constexpr std::size_t kCapacity = 16;
    /// Appends as much of text as still fits.
    void append(std::string_view text)
    {
        const std::size_t count = text.size() < kCapacity - m_size ? text.size() : kCapacity - m_size;
        // A few bytes each time: two overlapping moves of a fixed size, no loop, no call.
        char* out = m_bytes + m_size;
        const char* from = text.data();
        if (count >= 8) {
            std::memcpy(out, from, 8);
            std::memcpy(out + count - 8, from + count - 8, 8);
        } else if (count >= 4) {
            std::memcpy(out, from, 4);
            std::memcpy(out + count - 4, from + count - 4, 4);
        } else if (count >= 2) {
            std::memcpy(out, from, 2);
            std::memcpy(out + count - 2, from + count - 2, 2);
        } else if (count == 1) {
            *out = *from;
        }
        m_size += count;
    }
    void clear() { m_size = 0; }
    std::string_view view() const { return {m_bytes, m_size}; }
    operator std::string_view() const { return view(); }

private:
    char m_bytes[kCapacity] = {};
    std::size_t m_size = 0;
};

// The values cut from a record's texts are formed inline, straight into the value the
// reader keeps: a value handed back through memory piece by piece and then copied whole
// stalls the processor, once per record.  Each empties value first.

/// The QSO_DATE value of a date text of the form 19-Nov-2000: characters 8 to 11,
/// the month number of characters 4 to 6, characters 1 and 2.
inline void qsoDateFromText(std::string_view dateText, ShortValue& value)
{
    value.clear();
    value.append(chars(dateText, 8, 11));
    value.append(monthNumber(chars(dateText, 4, 6)));
    value.append(chars(dateText, 1, 2));
}
/// The QSO_DATE value of a stored date (day number, 1 January 0001 = 1) as YYYYMMDD;
/// empty for a day number that is no date (0 or below, the codec's impossible date).
void qsoDateFromDay(std::int32_t dayNumber, ShortValue& value);
/// The TIME_ON value: characters 1 and 2, then 4 and 5 of the time text.
inline void timeOnFromText(std::string_view timeText, ShortValue& value)
{
    value.clear();
    value.append(chars(timeText, 1, 2));
    value.append(chars(timeText, 4, 5));
}
/// The IOTA value: characters 1 and 2, "-", characters 3 to 5 of the island reference;
/// empty for an empty reference.
inline void iotaFromText(std::string_view iotaText, ShortValue& value)
{
    value.clear();
    if (iotaText.empty())
        return;
    value.append(chars(iotaText, 1, 2));
    value.append("-");
    value.append(chars(iotaText, 3, 5));
}

/// A card was sent: the qsl text is exactly "B", "M", "D" or "X".  Inline and without
/// branches: asked of every record, whose letters follow no pattern.
inline bool qslSent(std::string_view qsl)
{
    const char c = qsl.empty() ? 0 : qsl[0];
    return (qsl.size() == 1) & ((c == 'B') | (c == 'M') | (c == 'D') | (c == 'X'));
}
/// A card was sent and received: the qsl text is exactly "X".
inline bool qslReceived(std::string_view qsl)
{
    return qsl.size() == 1 && qsl[0] == 'X';
}

/// The values of one record line, each as it is written (the QSO_DATE, TIME_ON, BAND
/// and IOTA values already formed by the functions above).
struct RecordValues {
    std::string_view qsoDate, timeOn, call, band, mode, sent, rcvd, state, iota, qsl;
    std::string_view qmgr, name, note;
};

/// An upper bound of the record line's length for these values.
std::size_t recordLineBound(const RecordValues& values);
/// Writes the record line (without its line end) at out, which has room for
/// recordLineBound(values) bytes; returns the end of what it wrote.
char* writeRecordLine(char* out, const RecordValues& values);
/// Appends the record line (without its line end) to line.  Every length is the value's
/// real byte count; STATE and IOTA only when not empty; NAME joins the non-empty texts
/// of qmgr, name and note with " - ".
void appendRecordLine(std::string& line, const RecordValues& values);

}  // namespace adif
