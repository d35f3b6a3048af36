// SPDX-License-Identifier: MIT
// What the cell editor lets the user type into a cell, by the kind of its field.
#pragma once

#include "DB.h"

#include <QString>
#include <QStringList>
#include <QValidator>

class TField;
struct TFormatSettings;

/// Refuses, key by key, text that the cell's field cannot hold: a character field takes at
/// most its width; an integer field a sign and digits, for a value of its kind that the
/// field can store; a floating field a sign, digits, a decimal point ("." or ",", whatever
/// the settings' separator) and an exponent, for a value that the field can store
/// (TField::CanStoreFloat); a date field the characters of a date in the short date format (or yyyy-mm-dd);
/// a logical field the start of one of its words (T, F, Y, N, true, false, yes, no).  Text
/// the field could hold once complete ("-", "1e") is Intermediate.
class FieldValidator : public QValidator {
public:
    /// For field, which must outlive the validator's use (the grid detaches it from the
    /// editor when the editor closes).
    FieldValidator(const TField& field, const TFormatSettings& settings, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    State validateInteger(const QString& input) const;
    State validateFloat(const QString& input) const;
    bool floatFits(const QString& input) const;
    State validateDate(const QString& input) const;
    State validateBoolean(const QString& input) const;

    const TField& m_field;
    TFieldType m_type;
    int m_width;
    QChar m_decimalSeparator;
    QString m_dateCharacters;  ///< separators of the date format, and '-' of yyyy-mm-dd
    QStringList m_monthNames;  ///< when the format spells months out
    int m_dateLength = 10;     ///< the longest date text the format makes
};
