// SPDX-License-Identifier: MIT
// The ADIF record as one table of items: each item's tag, the fields it comes from, how
// its value is formed and which check rule applies.  The export writes by it, the check
// checks by it; another file format is another table of the same kind.
#pragma once

#include "AdifFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace adif {

/// The checked items of a record line, in the order the line holds them.
enum class CheckedField : std::uint8_t { QsoDate, TimeOn, Call, Band, Mode, RstSent, RstRcvd, State, Iota, Name };

/// How a source field's value is read into the record's values.
enum class Reading : std::uint8_t {
    Text,     ///< its text, as the field gives it
    QsoDate,  ///< a date text (19-Nov-2000) cut to YYYYMMDD; a date-typed field by its value
    TimeOn,   ///< a time text (14:35) cut to HHMM
    Band,     ///< the band of the frequency (a numeric field by its value), else its text
    Iota,     ///< the island reference (EU005) as CC-NNN
};

/// How an item is written from its sources' values.
enum class Writing : std::uint8_t {
    Always,       ///< the first source's value, empty or not
    UnlessEmpty,  ///< the first source's value; no item when it is empty
    QslSent,      ///< "Y" when the qsl letter says a card went out (qslSent); else no item
    QslReceived,  ///< "Y" when it says a card came back (qslReceived); else no item
    Joined,       ///< the sources' non-empty values joined by " - ", empty or not
};

/// The rule an item's value is checked by.  Every checked value is also checked for
/// printable ASCII, unless its rule found an error already; a joined item is checked
/// for printable ASCII source by source.
enum class Rule : std::uint8_t { Printable, QsoDate, TimeOn, Call, Band, Mode, Iota };

/// A field an item comes from and the place of its value among the record's values.
template <class Values>
struct TItemSource {
    std::string_view field;                        ///< the dataset's field name
    std::string_view Values::*value = nullptr;     ///< where its value is read to
    Reading reading = Reading::Text;
};

/// One item of the record.
template <class Values>
struct TRecordItem {
    using ValuesType = Values;
    static constexpr std::size_t kMaxSources = 3;

    std::string_view tag;
    std::array<TItemSource<Values>, kMaxSources> sources;
    std::size_t sourceCount = 1;
    Writing writing = Writing::Always;
    Rule rule = Rule::Printable;
    /// What the check calls the item; none for an item the check passes over.
    std::optional<CheckedField> checked;
};

namespace classic {

using Item = TRecordItem<RecordValues>;
using V = RecordValues;

/// The classic ADIF file's record, item by item in the order of its line.
inline constexpr Item kItems[] = {
    {"QSO_DATE", {{{"Date", &V::qsoDate, Reading::QsoDate}}}, 1, Writing::Always, Rule::QsoDate, CheckedField::QsoDate},
    {"TIME_ON", {{{"Time", &V::timeOn, Reading::TimeOn}}}, 1, Writing::Always, Rule::TimeOn, CheckedField::TimeOn},
    {"CALL", {{{"call", &V::call}}}, 1, Writing::Always, Rule::Call, CheckedField::Call},
    {"BAND", {{{"freq", &V::band, Reading::Band}}}, 1, Writing::Always, Rule::Band, CheckedField::Band},
    {"MODE", {{{"mode", &V::mode}}}, 1, Writing::Always, Rule::Mode, CheckedField::Mode},
    {"RST_SENT", {{{"sent", &V::sent}}}, 1, Writing::Always, Rule::Printable, CheckedField::RstSent},
    {"RST_RCVD", {{{"rcvd", &V::rcvd}}}, 1, Writing::Always, Rule::Printable, CheckedField::RstRcvd},
    {"STATE", {{{"state", &V::state}}}, 1, Writing::UnlessEmpty, Rule::Printable, CheckedField::State},
    {"IOTA", {{{"iota", &V::iota, Reading::Iota}}}, 1, Writing::UnlessEmpty, Rule::Iota, CheckedField::Iota},
    {"QSL_SENT", {{{"qsl", &V::qsl}}}, 1, Writing::QslSent, Rule::Printable, std::nullopt},
    {"QSL_RCVD", {{{"qsl", &V::qsl}}}, 1, Writing::QslReceived, Rule::Printable, std::nullopt},
    {"NAME", {{{"qmgr", &V::qmgr}, {"name", &V::name}, {"note", &V::note}}}, 3, Writing::Joined, Rule::Printable,
     CheckedField::Name},
};

}  // namespace classic

/// The item the check calls field in the classic record.
const classic::Item& classicItemOf(CheckedField field);

}  // namespace adif
