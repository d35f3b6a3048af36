// SPDX-License-Identifier: MIT
// The import check: every record's ADIF values, formed as the export writes them, tested
// against the rules that loggers and QSL services apply when they import a file.
#pragma once

#include "AdifRecord.h"
#include "RecordWalk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TDataSet;

namespace adif {

/// The ADIF tag: "QSO_DATE", "TIME_ON", "CALL", ... (the record table's).
std::string_view tagOf(CheckedField field);
/// The table field the value comes from, as the export asks for it ("Date", "call", ...;
/// the record table's).  NAME joins three fields: part 0 is "qmgr", 1 "name", 2 "note".
std::string_view sourceFieldOf(CheckedField field, int part = 0);

enum class Severity : std::uint8_t {
    Error,    ///< importers reject the record
    Warning,  ///< the record imports, but something is lost or changed
};

enum class ProblemKind : std::uint8_t {
    CallEmpty,
    CallCharacter,   ///< byte: the first character that is no letter, digit or "/"
    DateForm,        ///< not eight digits
    DateNoDay,       ///< eight digits that are no calendar date
    DateTooEarly,    ///< before 19300101
    DateFuture,      ///< after today
    TimeForm,        ///< not four or six digits
    TimeHours,
    TimeMinutes,
    TimeSeconds,
    BandEmpty,
    BandUnknown,
    ModeEmpty,
    ModeUnknown,
    ModeSubmode,     ///< submode: its index among adif::submodes()
    IotaForm,
    NotPrintable,    ///< byte: the first byte outside printable ASCII
};

Severity severityOf(ProblemKind kind);

/// What a rule found wrong with one value.
struct Finding {
    ProblemKind kind;
    std::uint8_t byte = 0;
    std::uint16_t submode = 0;
};

/// One problem of the log: small and without the value, so that a list of a million of
/// them stays small.
struct CheckProblem {
    std::int32_t record = 0;  ///< the record's number in the table, from 1 (deleted ones count)
    CheckedField field = CheckedField::Call;
    ProblemKind kind = ProblemKind::CallEmpty;
    std::uint8_t part = 0;     ///< which of NAME's three fields (see sourceFieldOf)
    std::uint8_t byte = 0;
    std::uint16_t submode = 0;
};

/// The rules, one per value; each returns nothing for a good value.
std::optional<Finding> checkCall(std::string_view call);
/// today: the latest date accepted, as the number YYYYMMDD.
std::optional<Finding> checkQsoDate(std::string_view date, std::int32_t today);
std::optional<Finding> checkTimeOn(std::string_view time);
std::optional<Finding> checkBand(std::string_view band);
std::optional<Finding> checkMode(std::string_view mode);
std::optional<Finding> checkIota(std::string_view iota);
std::optional<Finding> checkPrintable(std::string_view value);

/// Today as YYYYMMDD: the later of the local and the UTC date, since a log may keep
/// either and neither may be refused as lying in the future.
std::int32_t todayForCheck();

/// What is wrong, in words, quoting shownValue (the value as the reader is to see it).
std::string describeProblem(const CheckProblem& problem, std::string_view shownValue);
/// describeProblem appended to text, for writers of many lines.
void appendProblemText(std::string& text, const CheckProblem& problem, std::string_view shownValue);

/// Where the check reports.
class ICheckSink {
public:
    virtual ~ICheckSink() = default;
    /// One problem; value (the checked value's bytes) is valid during the call only.
    /// Problems come by record, and within a record in the order of the record line.
    virtual void Problem(const CheckProblem& problem, std::string_view value) = 0;
};

/// Checks one record's values, item by item of the record table; record is its number
/// in the table.
void checkRecord(const RecordValues& values, std::int32_t record, std::int32_t today, ICheckSink& sink);

struct CheckSummary {
    int records = 0;             ///< records checked
    int errors = 0;
    int warnings = 0;
    int recordsWithErrors = 0;
    bool stopped = false;        ///< the token stopped it before the end
};

/// Checks the whole log of the open dataset from its first record, as ExportAdif would
/// export it, writing nothing; progress and stopping as the export's (WalkRecords).
/// Leaves the cursor past the last record checked.  Throws what the export throws for a
/// missing field or a failing read.
CheckSummary CheckLog(TDataSet& dataSet, ICheckSink& sink, IProgressSink& progress, const TCancelToken& cancel,
                      std::int32_t today = todayForCheck());

}  // namespace adif
