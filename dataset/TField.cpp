// SPDX-License-Identifier: MIT
// Field objects: typed values and text forms of one column of the active record.
#include "TField.h"

#include "FormatSettings.h"
#include "TDataSet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void convertError(std::string_view text, const char* what)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Empty text stands for 0: the grid clears a cell by committing nothing.
std::int64_t parseInteger(std::string_view original)
{
    // Blanks around the number are allowed, but the error message quotes the untrimmed original,
    // so ' 12x' is reported with its leading space.
    std::string_view text = trimBlanks(original);
    if (text.empty())
        return 0;
    // from_chars takes a leading minus but not a plus, so a plus is dropped here; a lone "+" is
    // left empty and fails below.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    // The whole text must be consumed and fit in 64 bits: "12a" stops at 'a' and
    // "99999999999999999999" gives result_out_of_range, and both throw EConvertError.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        convertError(original, "integer value");
    return value;
}

double parseFloat(std::string_view original)
{
    // The text is copied into a std::string because its separators are rewritten in place below.
    std::string text(trimBlanks(original));
    if (text.empty())
        return 0.0;
    // The settings' separator, the point and the comma are all taken as the decimal point
    // (number text has no digit grouping, so a comma can be nothing else).
    const char separator = FormatSettings().DecimalSeparator;
    // With a comma as the settings' separator, "1,5" and "1.5" both become "1.5"; with any other
    // setting, that setting's separator also turns into a point.
    for (char& c : text)
        if (c == separator || c == ',')
            c = '.';
    // start skips a sign, so the check below looks at the first character after it.
    std::size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // from_chars also takes "inf" and "nan", which are no field values.
    if (start >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.'))
        convertError(original, "floating point value");
    // from_chars takes a minus but no plus, so only the plus is erased; "-.5" stays as it is and
    // parses to -0.5.
    if (text[0] == '+')
        text.erase(0, 1);
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and the value must be finite: "1.5.2" stops at the second
    // point and throws.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        convertError(original, "floating point value");
    return value;
}

bool parseBoolean(std::string_view original)
{
    std::string_view text = trimBlanks(original);
    // Empty text reads as false, just as empty text reads as 0 for numbers.
    if (text.empty())
        return false;
    // Each accepted word is compared through SameText; any text not in either list, "1" included,
    // throws.
    for (const char* word : {"true", "t", "y", "yes"})
        if (SameText(text, word))
            return true;
    for (const char* word : {"false", "f", "n", "no"})
        if (SameText(text, word))
            return false;
    convertError(original, "boolean value");
}

/// Writes the general format of value into text (emptied first), reusing its storage: a
/// reader of a number column over many records makes no new string per record.
void formatFloatInto(double value, std::string& text)
{
    // Clearing keeps text's capacity, so the string's storage is reused from call to call.
    text.clear();
    // Negative zero compares equal to 0.0, so it also prints as plain 0.
    if (value == 0.0) {
        text += '0';
        return;
    }
    // NaN and the infinities are spelt out here in capitals rather than left to to_chars.
    if (std::isnan(value)) {
        text += "NAN";
        return;
    }
    if (std::isinf(value)) {
        text += value < 0 ? "-INF" : "INF";
        return;
    }
    std::array<char, 64> buffer{};
    // General format with 15 significant digits writes 0.1 as "0.1", 123456.789 as "123456.789"
    // and 1e20 as "1e+20".
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::general, 15);
    (void)ec;
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // The mantissa is copied with its point replaced by the settings' separator, so with a comma
    // setting "2.5" becomes "2,5".
    const std::size_t e = digits.find('e');
    const char separator = FormatSettings().DecimalSeparator;
    for (const char c : digits.substr(0, e))
        text += c == '.' ? separator : c;
    // The exponent is rewritten: "1e+20" becomes "1E20" and "1.5e-07" becomes "1.5E-7", because
    // the plus is dropped and reparsing the power as an int drops its leading zero.
    if (e != std::string_view::npos) {
        int power = 0;
        std::string_view rest = digits.substr(e + 1);
        if (!rest.empty() && rest.front() == '+')
            rest.remove_prefix(1);
        std::from_chars(rest.data(), rest.data() + rest.size(), power);
        std::array<char, 16> exponent{};
        const auto [powerEnd, powerEc] = std::to_chars(exponent.data(), exponent.data() + exponent.size(), power);
        (void)powerEc;
        text += 'E';
        text.append(exponent.data(), powerEnd);
    }
}

// A wrapper that returns a fresh string, for callers such as SetAsFloat and error messages that
// keep no buffer.
std::string formatFloat(double value)
{
    std::string text;
    formatFloatInto(value, text);
    return text;
}

// Pads one digit to two, so 7 gives "07" and 12 stays "12".
std::string twoDigits(int value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Builds the text token by token from the current settings' short date format, the same format
// parseDateWithFormat reads back.
std::string formatDate(std::int32_t dayNumber)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(dayNumber, year, month, day);
    const TFormatSettings& settings = FormatSettings();
    std::string text;
    for (const DateFormatToken& token : ReadShortDateFormat(settings.ShortDateFormat)) {
        switch (token.kind) {
        case 'd':
            // A width-1 day token writes 5 for the fifth, and any wider one writes 05.
            text += token.width == 1 ? std::to_string(day) : twoDigits(day);
            break;
        case 'm':
            // Widths 1 and 2 write the month number, width 3 the short name and anything wider the
            // long name; the names are indexed from month - 1.
            if (token.width == 1)
                text += std::to_string(month);
            else if (token.width == 2)
                text += twoDigits(month);
            else if (token.width == 3)
                text += settings.ShortMonthNames[static_cast<std::size_t>(month - 1)];
            else
                text += settings.LongMonthNames[static_cast<std::size_t>(month - 1)];
            break;
        case 'y':
            // A two-digit year keeps its last two digits, so 1987 writes 87; any other width pads
            // to at least four digits, so year 987 writes 0987.
            if (token.width == 2) {
                text += twoDigits(year % 100);
            } else {
                std::string digits = std::to_string(year);
                text += std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
            }
            break;
        default:
            // Any other token is a literal, such as a separator, and is copied as is.
            text += token.literal;
            break;
        }
    }
    return text;
}

// Reads at most maxDigits decimal digits starting at pos and advances pos past them; it succeeds
// only with at least one digit, so "1234" with maxDigits 2 reads 12 and leaves pos on the 3.
bool readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value, std::size_t& digits)
{
    digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

int expandYear(int year, std::size_t digits)
{
    // Two-digit years: 00-49 are this century's, 50-99 the last one's.
    if (digits <= 2)
        return year < 50 ? 2000 + year : 1900 + year;
    // Years typed with three or four digits stand as typed, so "0049" is year 49.
    return year;
}

// Every token of the short date format must match in order, and the whole text must be consumed.
bool parseDateWithFormat(std::string_view text, std::int32_t& dayNumber)
{
    const TFormatSettings& settings = FormatSettings();
    // -1 marks a part the format did not fill; it is passed on to TryEncodeDate as it is.
    int year = -1, month = -1, day = -1;
    std::size_t pos = 0;
    for (const DateFormatToken& token : ReadShortDateFormat(settings.ShortDateFormat)) {
        std::size_t digits = 0;
        int value = 0;
        switch (token.kind) {
        case 'd':
            // A day reads one or two digits whatever the token's width, so both "5" and "05" are
            // accepted.
            if (!readNumber(text, pos, 2, day, digits))
                return false;
            break;
        case 'm':
            // The month is read as a number when the token is numeric or the text has a digit at
            // this point; otherwise the run of letters is matched against both the short and the
            // long names.
            if (token.width <= 2 || (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))) {
                if (!readNumber(text, pos, 2, month, digits))
                    return false;
            } else {
                std::size_t end = pos;
                while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
                    ++end;
                std::string_view name = text.substr(pos, end - pos);
                // The loop stops at the first month whose short or long name matches.
                for (int i = 0; i < 12 && month < 0; ++i)
                    if (SameText(name, settings.ShortMonthNames[static_cast<std::size_t>(i)]) ||
                        SameText(name, settings.LongMonthNames[static_cast<std::size_t>(i)]))
                        month = i + 1;
                if (month < 0)
                    return false;
                pos = end;
            }
            break;
        case 'y':
            // Up to four year digits are read, and how many were typed decides the century through
            // expandYear: "24" gives 2024, while "0024" stays 24.
            if (!readNumber(text, pos, 4, value, digits))
                return false;
            year = expandYear(value, digits);
            break;
        default:
            // A literal must appear exactly once at this point, compared with letter case ignored.
            if (pos >= text.size() || std::tolower(static_cast<unsigned char>(text[pos])) !=
                                          std::tolower(static_cast<unsigned char>(token.literal)))
                return false;
            ++pos;
            break;
        }
    }
    // Leftover text makes the match fail, and the parts must also form a valid date.
    return pos == text.size() && TryEncodeDate(year, month, day, dayNumber);
}

// The fallback form: exactly four year digits, then one or two digits each for month and day,
// joined by hyphens, as in yyyy-m-d.
bool parseIsoDate(std::string_view text, std::int32_t& dayNumber)
{
    std::size_t pos = 0, digits = 0;
    int year = 0, month = 0, day = 0;
    // text[pos++] consumes the hyphen only after the bounds check has passed.
    if (!readNumber(text, pos, 4, year, digits) || digits != 4 || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!readNumber(text, pos, 2, month, digits) || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!readNumber(text, pos, 2, day, digits) || pos != text.size())
        return false;
    return TryEncodeDate(year, month, day, dayNumber);
}

std::int32_t parseDate(std::string_view original)
{
    std::string_view text = trimBlanks(original);
    std::int32_t dayNumber = 0;
    // The settings' format is tried first and the ISO form second, so ISO text reads whatever the
    // short format is.
    if (parseDateWithFormat(text, dayNumber) || parseIsoDate(text, dayNumber))
        return dayNumber;
    convertError(original, "date");
}

}  // namespace

// Writes a stored decimal text as the general format would, without going through a double; it
// returns false with text untouched whenever it cannot be sure of the result (text it does not
// read, more than 15 significant digits, or an exponent the general format would show).
bool PlainDecimalFloatText(std::string_view decimal, std::string& text)
{
    // The text ends at a NUL, which no rule below takes but the last.
    std::size_t i = 0;
    const std::size_t n = decimal.size();
    // Leading spaces are skipped, as are the spaces that follow the number further down.
    while (i < n && decimal[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (decimal[i] == '+' || decimal[i] == '-'))
        negative = decimal[i++] == '-';
    // The digits, and how many of them stand before the point.
    std::array<char, 32> digits{};
    // Up to 32 digits are kept; whole counts those that stand before the point.
    std::size_t count = 0;
    std::size_t whole = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = decimal[i];
        if (c >= '0' && c <= '9') {
            if (count == digits.size())
                return false;
            digits[count++] = c;
            whole += point ? 0 : 1;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (i < n && decimal[i] == ' ')
        ++i;
    // After the trailing spaces the text must end or reach a NUL, and it needs at least one digit:
    // "12a" and a lone sign fail.
    if ((i != n && decimal[i] != '\0') || count == 0)
        return false;
    std::size_t first = 0;  // the first and the last digit that is not a zero
    while (first < count && digits[first] == '0')
        ++first;
    // All zeros, as in "-0.00", give "0".
    if (first == count) {
        text.assign(1, '0');  // zero shows as 0, with a sign or not
        return true;
    }
    std::size_t last = count - 1;
    while (digits[last] == '0')
        --last;
    // Up to 15 significant digits a double gives back as written; the general format
    // writes a number of 10^-4 to below 10^15 without an exponent.
    const auto power = static_cast<std::ptrdiff_t>(whole) - 1 - static_cast<std::ptrdiff_t>(first);
    if (last - first + 1 > 15 || power < -4 || power >= 15)
        return false;
    text.clear();
    if (negative)
        text += '-';
    // The integer part starts at the first significant digit, or is 0 when there is none:
    // "0012.50" gives "12" and "0.00012" gives "0".
    if (first < whole)
        text.append(digits.data() + first, whole - first);
    else
        text += '0';
    // A fraction is written only when a nonzero digit lies after the point, and it ends at the
    // last such digit: "0012.50" gives "12.5", "1200.00" gives "1200" and "0.00012" gives
    // "0.00012".
    if (last >= whole) {
        text += FormatSettings().DecimalSeparator;
        text.append(digits.data() + whole, last + 1 - whole);
    }
    return true;
}

// --- TField ------------------------------------------------------------------

TField::TField(TDataSet& dataSet, const TFieldDef& def)
    : m_dataSet(dataSet), m_fieldName(def.Name), m_dataType(def.DataType), m_fieldNo(def.FieldNo), m_size(def.Size),
      m_width(def.Width), m_decimals(def.Decimals)
{
}

bool TField::CanStoreText(std::string_view text) const
{
    // The view is copied so the dataset gets NUL-terminated text, the native form StoreFieldValue
    // takes; any field kind other than a string field refuses.
    const std::string value(text);
    return m_dataType == TFieldType::ftString && m_dataSet.FieldValueFits(*this, value.c_str());
}

bool TField::CanStoreInteger(std::int64_t value) const
{
    // The range check comes first, so the narrowing casts below never lose bits before the dataset
    // judges the native value.
    const TIntegerRange range = IntegerRange(m_dataType);
    if (value < range.Low || value > range.High)
        return false;
    switch (m_dataType) {
    case TFieldType::ftSmallint: {
        const auto native = static_cast<std::int16_t>(value);
        return m_dataSet.FieldValueFits(*this, &native);
    }
    case TFieldType::ftInteger: {
        const auto native = static_cast<std::int32_t>(value);
        return m_dataSet.FieldValueFits(*this, &native);
    }
    case TFieldType::ftLargeint:
        return m_dataSet.FieldValueFits(*this, &value);
    default:
        return false;
    }
}

bool TField::CanStoreFloat(double value) const
{
    // Infinities and NaN are refused before the dataset is asked.
    return m_dataType == TFieldType::ftFloat && std::isfinite(value) && m_dataSet.FieldValueFits(*this, &value);
}

// Decoding never fails, so a field has a value whenever there is a record to read.
bool TField::IsNull() const
{
    return !m_dataSet.Active() || m_dataSet.ActiveBuffer() == nullptr;
}

std::string_view TField::AsStringView() const
{
    // The base form caches AsString in m_text, so the view lasts only until the next call that
    // rewrites m_text.
    m_text = AsString();
    return m_text;
}

void TField::ReadTexts(std::span<const TField* const> fields, std::span<std::string_view> texts,
                       std::uint64_t* printable)
{
    // printable is zeroed first, so an empty field list reports no field as printable.
    if (printable != nullptr)
        *printable = 0;
    if (fields.empty())
        return;
    if (texts.size() < fields.size())
        throw std::length_error("TField::ReadTexts: fewer views than fields");
    // The first field's dataset reads the texts for all the fields.
    fields.front()->m_dataSet.LoadFieldTexts(fields, texts, printable);
}

bool TField::GetData(void* buffer) const
{
    // Returns false when the dataset is closed; the kinds turn that into 0 or empty text.
    if (!m_dataSet.Active())
        return false;
    return m_dataSet.LoadFieldValue(*this, buffer);
}

std::string_view TField::GetText(char* scratch) const
{
    if (!m_dataSet.Active())
        return {};
    return m_dataSet.LoadFieldText(*this, scratch);
}

void TField::SetData(const void* buffer)
{
    // CheckEditing is called first, so nothing reaches StoreFieldValue unless it returns normally.
    m_dataSet.CheckEditing();
    m_dataSet.StoreFieldValue(*this, buffer);
}

// The base conversions go through the text form; the kinds override what they hold natively.
std::int64_t TField::AsLargeInt() const
{
    // Parsing the text form means an empty text reads as 0.
    return parseInteger(AsString());
}

void TField::SetAsLargeInt(std::int64_t value)
{
    SetAsString(std::to_string(value));
}

double TField::AsFloat() const
{
    return parseFloat(AsString());
}

void TField::SetAsFloat(double value)
{
    SetAsString(formatFloat(value));
}

bool TField::AsBoolean() const
{
    return parseBoolean(AsString());
}

void TField::SetAsBoolean(bool value)
{
    // These words read back through parseBoolean as true and false.
    SetAsString(value ? "True" : "False");
}

std::int32_t TField::AsDate() const
{
    return parseDate(AsString());
}

void TField::SetAsDate(std::int32_t dayNumber)
{
    SetAsString(formatDate(dayNumber));
}

// --- TStringField ----------------------------------------------------------------

TStringField::TStringField(TDataSet& dataSet, const TFieldDef& def)
    : TField(dataSet, def),
      m_characters((static_cast<std::size_t>(std::max(def.Size, 0)) + 1 + 2 * sizeof(std::uint64_t) - 1) /
                       sizeof(std::uint64_t) * sizeof(std::uint64_t) + sizeof(std::uint64_t),
                   '\0')
{
    // The initializer sizes the scratch as (Size + 16) / 8 words plus one more word, so Size 10
    // gives 32 bytes and Size 0 (or a negative Size) gives 24. This covers the Size + 1 bytes and
    // the spare word that LoadFieldText is promised.
    m_textScratch = m_characters.data();
}

std::string_view TStringField::AsStringView() const
{
    // However the dataset gave it, the text ends within the field's size.
    return GetText(m_textScratch).substr(0, static_cast<std::size_t>(std::max(m_size, 0)));
}

std::string TStringField::AsString() const
{
    return std::string(AsStringView());
}

void TStringField::SetAsString(std::string_view text)
{
    // Text after an embedded NUL is dropped, since the native value ends there: "ab\0cd" stores
    // "ab".
    std::string value(text.substr(0, text.find('\0')));
    SetData(value.c_str());
}

// --- TLargeintField (also TIntegerField and TSmallintField) -------------------------

std::int64_t TLargeintField::AsLargeInt() const
{
    // Reads into a variable of the field's native width and widens it; with no data the result is
    // 0.
    switch (m_dataType) {
    case TFieldType::ftSmallint: {
        std::int16_t value = 0;
        return GetData(&value) ? value : 0;
    }
    case TFieldType::ftInteger: {
        std::int32_t value = 0;
        return GetData(&value) ? value : 0;
    }
    default: {
        std::int64_t value = 0;
        return GetData(&value) ? value : 0;
    }
    }
}

void TLargeintField::SetAsLargeInt(std::int64_t value)
{
    // A small integer holds 16 bits and an integer 32; a value beyond that is refused
    // rather than cut.  A large integer takes the whole 64-bit range.
    const TIntegerRange range = IntegerRange(m_dataType);
    if (value < range.Low || value > range.High)
        throw EConvertError(std::to_string(value) + " is not a valid value for field '" + m_fieldName +
                            "'. The allowed range is " + std::to_string(range.Low) + " to " +
                            std::to_string(range.High));
    // Each case stores the narrowed copy, which the range check above has shown holds the same
    // value.
    switch (m_dataType) {
    case TFieldType::ftSmallint: {
        auto v = static_cast<std::int16_t>(value);
        SetData(&v);
        break;
    }
    case TFieldType::ftInteger: {
        auto v = static_cast<std::int32_t>(value);
        SetData(&v);
        break;
    }
    default:
        SetData(&value);
        break;
    }
}

std::string TLargeintField::AsString() const
{
    // A null field gives empty text rather than "0".
    if (IsNull())
        return {};
    return std::to_string(AsLargeInt());
}

void TLargeintField::SetAsString(std::string_view text)
{
    SetAsLargeInt(parseInteger(text));
}

// --- TBooleanField -------------------------------------------------------------------

bool TBooleanField::AsBoolean() const
{
    // Stored as a 16-bit word: any nonzero value reads as true, and no data reads as false.
    std::uint16_t value = 0;
    return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value)
{
    std::uint16_t native = value ? 1 : 0;
    SetData(&native);
}

std::string TBooleanField::AsString() const
{
    std::uint16_t value = 0;
    if (!GetData(&value))
        return {};
    return value != 0 ? "True" : "False";
}

void TBooleanField::SetAsString(std::string_view text)
{
    SetAsBoolean(parseBoolean(text));
}

// --- TFloatField ---------------------------------------------------------------------

double TFloatField::AsFloat() const
{
    double value = 0.0;
    return GetData(&value) ? value : 0.0;
}

void TFloatField::SetAsFloat(double value)
{
    // Refused before anything is stored; the message spells the value NAN or INF as
    // formatFloatInto does.
    if (!std::isfinite(value))
        throw EConvertError("'" + formatFloat(value) + "' is not a valid floating point value");
    SetData(&value);
}

std::string TFloatField::AsString() const
{
    return std::string(AsStringView());
}

std::string_view TFloatField::AsStringView() const
{
    // The text is written into the reused m_text, so reading a column over many records makes no
    // new string per record; with no data it is empty.
    double value = 0.0;
    if (!GetData(&value))
        m_text.clear();
    else
        formatFloatInto(value, m_text);
    return m_text;
}

void TFloatField::SetAsString(std::string_view text)
{
    // Empty text stores 0.0, since parseFloat reads it as 0.
    SetAsFloat(parseFloat(text));
}

// --- TDateField ----------------------------------------------------------------------

std::int32_t TDateField::AsDate() const
{
    std::int32_t value = 0;
    return GetData(&value) ? value : 0;
}

void TDateField::SetAsDate(std::int32_t dayNumber)
{
    SetData(&dayNumber);
}

std::string TDateField::AsString() const
{
    std::int32_t value = 0;
    // Day number 0 is the table's impossible date (for instance 20030231): no text.
    if (!GetData(&value) || value <= 0)
        return {};
    return formatDate(value);
}

void TDateField::SetAsString(std::string_view text)
{
    // Empty text clears the date: day number 0, which the table stores as blanks.
    if (text.find_first_not_of(' ') == std::string_view::npos) {
        SetAsDate(0);
        return;
    }
    SetAsDate(parseDate(text));
}

// --- TMemoField ----------------------------------------------------------------------

bool TMemoField::IsNull() const
{
    // Null exactly when the text, pending or stored, is empty.
    return AsString().empty();
}

std::string TMemoField::AsString() const
{
    // A pending edit's text comes before the stored one, so an edited memo reads back before Post
    // writes it.
    if (const std::string* pending = m_dataSet.PendingMemo(*this))
        return *pending;
    std::string text;
    if (m_dataSet.Active() && m_dataSet.ActiveBuffer() != nullptr)
        m_dataSet.LoadMemoText(const_cast<TMemoField&>(*this), text);
    return text;
}

std::string_view TMemoField::AsStringView() const
{
    if (const std::string* pending = m_dataSet.PendingMemo(*this))
        return *pending;
    m_text.clear();
    // The loaded text lives in m_text, and the returned view lasts until this field is next read.
    if (m_dataSet.Active() && m_dataSet.ActiveBuffer() != nullptr)
        m_dataSet.LoadMemoText(const_cast<TMemoField&>(*this), m_text);
    return m_text;
}

void TMemoField::SetAsString(std::string_view text)
{
    // The text is held by the dataset as a pending memo rather than written into the record
    // buffer; Post stores it.
    m_dataSet.SetPendingMemo(*this, std::string(text));
}
