// SPDX-License-Identifier: MIT
// What the cell editor lets the user type into a cell, by the kind of its field.
#pragma once

#include "DB.h"

#include <QString>
#include <QStringList>
#include <QValidator>

struct TFormatSettings;

/// Refuses, key by key, text that the cell's field cannot hold: a character field takes at
/// most its width; an integer field a sign and digits, for a value of its kind whose text
/// as the table stores it fills at most its width; a floating field a sign, digits, a
/// decimal point ("." or ",", whatever the settings' separator) and an exponent, for a value
/// whose text as the table stores it (with the field's decimals) fills at most its width
/// without losing a digit; a date field the characters of a date in the short date format (or yyyy-mm-dd);
/// a logical field the start of one of its words (T, F, Y, N, true, false, yes, no).  Text
/// the field could hold once complete ("-", "1e") is Intermediate.
class FieldValidator : public QValidator {
public:
    /// width: the field's width in the table (characters), 0 for no limit; decimals: the
    /// digits the table keeps after the decimal point.
    FieldValidator(TFieldType type, int width, int decimals, const TFormatSettings& settings,
                   QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    State validateInteger(const QString& input) const;
    State validateFloat(const QString& input) const;
    bool floatFits(const QString& input) const;
    State validateDate(const QString& input) const;
    State validateBoolean(const QString& input) const;

    TFieldType m_type;
    int m_width;
    int m_decimals;
    QChar m_decimalSeparator;
    QString m_dateCharacters;  ///< separators of the date format, and '-' of yyyy-mm-dd
    QStringList m_monthNames;  ///< when the format spells months out
    int m_dateLength = 10;     ///< the longest date text the format makes
};
