// SPDX-License-Identifier: MIT
// The cell editor's key-by-key check of a field's text.
#include "FieldValidator.h"

#include "AnsiText.h"
#include "FormatSettings.h"
#include "TField.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

FieldValidator::FieldValidator(const TField& field, const TFormatSettings& settings, QObject* parent)
    : QValidator(parent), m_field(field), m_type(field.DataType()), m_width(field.Width()),
      m_decimalSeparator(QChar::fromLatin1(settings.DecimalSeparator))
{
    if (m_type != TFieldType::ftDate)
        return;
    // The longest text the short date format makes, and the characters it is made of.
    m_dateCharacters = QStringLiteral("-");
    int length = 0;
    for (const DateFormatToken& token : ReadShortDateFormat(settings.ShortDateFormat)) {
        if (token.kind == 'd') {
            length += 2;
        } else if (token.kind == 'y') {
            length += 4;
        } else if (token.kind == 'm') {
            if (token.width <= 2) {
                length += 2;
                continue;
            }
            int longest = 0;
            for (std::size_t month = 0; month < 12; ++month) {
                const QString name =
                    FromAnsi(token.width == 3 ? settings.ShortMonthNames[month] : settings.LongMonthNames[month]);
                m_monthNames.append(name);
                longest = std::max(longest, static_cast<int>(name.size()));
            }
            length += longest;
        } else {
            length += 1;
            m_dateCharacters.append(QChar::fromLatin1(token.literal));
        }
    }
    m_dateLength = std::max(length, 10);  // yyyy-mm-dd is always taken
}

QValidator::State FieldValidator::validate(QString& input, int&) const
{
    switch (m_type) {
    case TFieldType::ftString:
        return m_width > 0 && input.size() > m_width ? Invalid : Acceptable;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return validateInteger(input);
    case TFieldType::ftFloat:
        return validateFloat(input);
    case TFieldType::ftDate:
        return validateDate(input);
    case TFieldType::ftBoolean:
        return validateBoolean(input);
    default:
        return Acceptable;
    }
}

QValidator::State FieldValidator::validateInteger(const QString& input) const
{
    // A sign, then digits, for a value of the field's kind (16, 32 or 64 bits) that the field
    // stores (as a table does: a minus sign, no plus sign, no leading zeros, within its width).
    const bool sign = !input.isEmpty() && (input[0] == u'-' || input[0] == u'+');
    const QStringView digits = QStringView(input).mid(sign ? 1 : 0);
    if (!std::all_of(digits.begin(), digits.end(), IsDigit))
        return Invalid;
    if (digits.isEmpty())
        return sign ? Intermediate : Acceptable;
    const std::string text = QStringView(input).mid(input[0] == u'+' ? 1 : 0).toLatin1().toStdString();
    std::int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        return Invalid;
    return m_field.CanStoreInteger(value) ? Acceptable : Invalid;
}

QValidator::State FieldValidator::validateFloat(const QString& input) const
{
    // [sign] digits [separator digits] [e|E [sign] digits], with a digit before the exponent.
    qsizetype i = 0;
    const qsizetype n = input.size();
    if (i < n && (input[i] == u'-' || input[i] == u'+'))
        ++i;
    int mantissaDigits = 0;
    while (i < n && IsDigit(input[i]))
        ++i, ++mantissaDigits;
    // "." and "," both are the decimal point, whatever the settings' separator: a user
    // typing 7.074 MHz in a German locale means the same number as one typing 7,074.
    if (i < n && (input[i] == m_decimalSeparator || input[i] == u'.' || input[i] == u',')) {
        ++i;
        while (i < n && IsDigit(input[i]))
            ++i, ++mantissaDigits;
    }
    if (i == n) {
        if (n == 0)
            return Acceptable;
        if (mantissaDigits == 0)
            return Intermediate;
        return floatFits(input) ? Acceptable : Invalid;
    }
    if (mantissaDigits == 0 || (input[i] != u'e' && input[i] != u'E'))
        return Invalid;
    ++i;
    if (i < n && (input[i] == u'-' || input[i] == u'+'))
        ++i;
    int exponentDigits = 0;
    while (i < n && IsDigit(input[i]))
        ++i, ++exponentDigits;
    if (i != n)
        return Invalid;
    if (exponentDigits == 0)
        return Intermediate;
    return floatFits(input) ? Acceptable : Invalid;
}

bool FieldValidator::floatFits(const QString& input) const
{
    // The value as the field will take it (a double); the field says whether it stores it
    // whole (a table: its text within the width, an exponent rounding away no digit).
    std::string text = input.mid(input.startsWith(u'+') ? 1 : 0).toLatin1().toStdString();
    std::replace(text.begin(), text.end(), m_decimalSeparator.toLatin1(), '.');
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    return m_field.CanStoreFloat(value);
}

QValidator::State FieldValidator::validateDate(const QString& input) const
{
    if (input.size() > m_dateLength)
        return Invalid;
    // Digits, the format's separators, and letters while they begin a month name.
    for (qsizetype i = 0; i < input.size();) {
        const QChar c = input[i];
        if (IsDigit(c) || c == u' ' || m_dateCharacters.contains(c)) {
            ++i;
            continue;
        }
        if (!c.isLetter() || m_monthNames.isEmpty())
            return Invalid;
        qsizetype end = i;
        while (end < input.size() && input[end].isLetter())
            ++end;
        const QStringView word = QStringView(input).mid(i, end - i);
        const bool begins = std::any_of(m_monthNames.begin(), m_monthNames.end(), [word](const QString& name) {
            return name.startsWith(word, Qt::CaseInsensitive);
        });
        if (!begins)
            return Invalid;
        i = end;
    }
    return Acceptable;
}

QValidator::State FieldValidator::validateBoolean(const QString& input) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return Acceptable;
    // The field's words; T, F, Y and N stand for theirs by themselves.
    bool begun = false;
    for (const char* word : {"true", "false", "yes", "no"}) {
        const QString whole = QString::fromLatin1(word);
        if (!whole.startsWith(text, Qt::CaseInsensitive))
            continue;
        if (text.size() == 1 || text.size() == whole.size())
            return Acceptable;
        begun = true;
    }
    return begun ? Intermediate : Invalid;
}
