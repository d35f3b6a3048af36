// SPDX-License-Identifier: MIT
// The pieces of one ADIF record line: positional cuts, months, bands, QSL codes and NAME.
#include "AdifFormat.h"

#include "AdifEnumerations.h"
#include "AdifRecordLine.h"
#include "TField.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace adif {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthNumbers{"01", "02", "03", "04", "05", "06",
                                                         "07", "08", "09", "10", "11", "12"};

}  // namespace

std::string_view stripLeadingBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? text : text.substr(first);
}

std::string_view monthNumber(std::string_view monthText)
{
    if (monthText.size() != 3)
        return monthText;
    // Each name as one number (the export reads a month per record).  A multiply and a
    // shift send the twelve names to twelve different slots of sixteen, so one compare,
    // with the slot's name, tells the month.
    constexpr auto key = [](std::string_view name) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16;
    };
    constexpr auto slotOf = [](std::uint32_t nameKey) { return static_cast<std::size_t>(nameKey * 26596u >> 28); };
    struct Slot {
        std::uint32_t key = 0xFFFFFFFF;  // no three bytes make this key: a free slot
        std::size_t month = 0;
    };
    static constexpr auto kSlots = [key, slotOf] {
        std::array<Slot, 16> slots{};
        for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
            Slot& slot = slots[slotOf(key(kMonthNames[i]))];
            if (slot.key != 0xFFFFFFFF)
                throw "two month names share a slot";  // stops the build
            slot = {key(kMonthNames[i]), i};
        }
        return slots;
    }();
    const std::uint32_t wanted = key(monthText);
    const Slot& slot = kSlots[slotOf(wanted)];
    return slot.key == wanted ? kMonthNumbers[slot.month] : monthText;
}

bool parseMegahertz(std::string_view text, double& megahertz)
{
    // Normalise to digits with an optional "." so that from_chars (which never looks
    // at the locale) reads it; "14,025" and "14.025" are the same frequency.
    char normal[64];
    std::size_t length = 0;
    bool separatorSeen = false;
    bool digitSeen = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else if ((c == '.' || c == ',') && !separatorSeen) {
            separatorSeen = true;
        } else {
            break;
        }
        if (length + 2 >= sizeof normal)
            return false;
        normal[length++] = c == ',' ? '.' : c;
    }
    for (; i < text.size(); ++i)
        if (text[i] != ' ')
            return false;
    if (!digitSeen)
        return false;
    // from_chars wants a digit before the point: ".5" reads as "0.5".
    if (normal[0] == '.') {
        for (std::size_t k = length; k > 0; --k)
            normal[k] = normal[k - 1];
        normal[0] = '0';
        ++length;
    }
    const auto [ptr, ec] = std::from_chars(normal, normal + length, megahertz, std::chars_format::fixed);
    return ec == std::errc() && ptr == normal + length;
}

std::string_view bandName(double megahertz)
{
    const Band* band = bandOfFrequency(megahertz);
    return band ? band->name : std::string_view();
}

std::string_view bandValue(std::string_view freqText)
{
    const std::string_view stripped = stripLeadingBlanks(freqText);
    double megahertz = 0;
    if (parseMegahertz(stripped, megahertz))
        if (const std::string_view band = bandName(megahertz); !band.empty())
            return band;
    return stripped;
}

void qsoDateFromDay(std::int32_t dayNumber, ShortValue& value)
{
    value.clear();
    if (dayNumber <= 0)
        return;
    int year = 0, month = 0, day = 0;
    DecodeDate(dayNumber, year, month, day);
    char digits[8];
    const int parts[4] = {year / 100, year % 100, month, day};
    for (int i = 0; i < 4; ++i) {
        digits[2 * i] = static_cast<char>('0' + parts[i] / 10 % 10);
        digits[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    value.append(std::string_view(digits, sizeof digits));
}

std::size_t recordLineBound(const RecordValues& values)
{
    return lineBound<classic::kItems>(values);
}

char* writeRecordLine(char* out, const RecordValues& values)
{
    return writeLine<classic::kItems>(out, values);
}

void appendRecordLine(std::string& line, const RecordValues& values)
{
    const std::size_t start = line.size();
    line.resize(start + recordLineBound(values));
    char* const end = writeRecordLine(line.data() + start, values);
    line.resize(static_cast<std::size_t>(end - line.data()));
}

}  // namespace adif
