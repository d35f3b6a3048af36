// SPDX-License-Identifier: MIT
// The import check: every record's ADIF values, formed as the export writes them, tested
// against the rules that loggers and QSL services apply when they import a file.
#pragma once

#include "AdifRecord.h"
#include "FileFormat.h"
#include "RecordWalk.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;

namespace adif {

/// The ADIF tag: "QSO_DATE", "TIME_ON", "CALL", ... (the record table's).
std::string_view tagOf(CheckedField field);
/// The table field the value comes from, as the export asks for it ("Date", "call", ...;
/// the record table's).  NAME joins three fields: part 0 is "qmgr", 1 "name", 2 "note".
/// NOTES comes from the log's memo field, whatever its name: an empty text.
std::string_view sourceFieldOf(CheckedField field, int part = 0);

enum class Severity : std::uint8_t {
    Error,    ///< importers reject the record
    Warning,  ///< the record imports, but something is lost or changed
    Note,     ///< the file writes the value in another form, as the format requires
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
    CallForLotw,     ///< byte: a CallShape, what LoTW refuses in the call
    IotaNumberZero,  ///< the number 000
    Duplicate,       ///< other: the earlier record of the same contact
    NotAscii,        ///< letters outside ASCII, which the ADIF 3 file writes in ASCII
};

/// What a call lacks for LoTW (the byte of a CallForLotw finding).
enum class CallShape : std::uint8_t { NoLetter = 1, NoDigit, TooShort, SlashAtEnd };

Severity severityOf(ProblemKind kind);

/// What a rule found wrong with one value.
struct Finding {
    ProblemKind kind;
    std::uint8_t byte = 0;
    std::uint16_t submode = 0;
    std::int32_t other = 0;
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
    std::int32_t other = 0;    ///< Duplicate: the earlier record's number
};

/// The rules, one per value; each returns nothing for a good value.
/// The call: an error for an empty one or a character other than letters, digits and "/";
/// a warning (CallForLotw) for one without a letter or a digit, shorter than three
/// characters, or with "/" at either end.
std::optional<Finding> checkCall(std::string_view call);
/// today: the latest date accepted, as the number YYYYMMDD.
std::optional<Finding> checkQsoDate(std::string_view date, std::int32_t today);
std::optional<Finding> checkTimeOn(std::string_view time);
std::optional<Finding> checkBand(std::string_view band);
/// The mode as the format writes it: a submode (or an import-only mode) is a warning in the
/// classic file, which writes it as MODE, and fine in the ADIF 3 files, which write its
/// MODE and SUBMODE.
std::optional<Finding> checkMode(std::string_view mode, FileFormat format = FileFormat::Classic);
/// CC-NNN with a continent code; NNN 000 is an error of its own.
std::optional<Finding> checkIota(std::string_view iota);
std::optional<Finding> checkPrintable(std::string_view value);
/// A text value as the format writes it: the classic file warns about any byte outside
/// printable ASCII; the ADIF 3 file notes letters outside ASCII (NotAscii, it writes their
/// ASCII form) and warns about control bytes; the ADX file warns about control bytes only.
/// multiline: a memo, whose CR LF line breaks are no control bytes in the ADIF 3 files.
std::optional<Finding> checkText(std::string_view value, FileFormat format, bool multiline = false);

/// The contacts seen so far, to find one logged twice: the same call, band, mode, QSO_DATE
/// and TIME_ON (call, band and mode in any letter case).  Keeps a fingerprint of each
/// contact, not its texts, so that a log of millions of records stays a few tens of MB.
class DuplicateContacts {
public:
    /// Adds the contact of record; returns the number of the first record that held the
    /// same contact, or 0.
    std::int32_t add(std::string_view call, std::string_view band, std::string_view mode, std::string_view qsoDate,
                     std::string_view timeOn, std::int32_t record);

private:
    struct Slot {
        std::uint64_t first = 0;
        std::uint32_t second = 0;
        std::int32_t record = 0;  ///< 0: an empty slot
    };
    void grow();
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

/// Today as YYYYMMDD: the later of the local and the UTC date, since a log may keep
/// either and neither may be refused as lying in the future.
std::int32_t todayForCheck();

/// What is wrong, in words, quoting shownValue (the value as the reader is to see it);
/// a NotAscii note quotes asciiForm, the value as the ADIF 3 file writes it.
std::string describeProblem(const CheckProblem& problem, std::string_view shownValue, std::string_view asciiForm = {});
/// describeProblem appended to text, for writers of many lines.
void appendProblemText(std::string& text, const CheckProblem& problem, std::string_view shownValue,
                       std::string_view asciiForm = {});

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

struct Adif3Value;
/// Checks one record's values as an ADIF 3 or ADX file writes them (see Adif3RecordReader:
/// raw[i] is the log's text of values[i]).
void checkAdif3Record(const std::vector<Adif3Value>& values, std::span<const std::string_view> raw, std::int32_t record,
                      std::int32_t today, FileFormat format, ICheckSink& sink);

struct CheckSummary {
    int records = 0;             ///< records checked
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int recordsWithErrors = 0;
    bool stopped = false;        ///< the token stopped it before the end
};

/// Checks the whole log of the open dataset from its first record, as ExportAdif would
/// export it (in format: the classic file, the ADIF 3 or the ADX file; ansiCodePage: the
/// page the log's text comes in), writing nothing; progress and stopping as the export's
/// (WalkRecords).  Leaves the cursor past the last record checked.  Throws what the export
/// throws for a missing field or a failing read.
CheckSummary CheckLog(TDataSet& dataSet, ICheckSink& sink, IProgressSink& progress, const TCancelToken& cancel,
                      std::int32_t today = todayForCheck(), FileFormat format = FileFormat::Classic,
                      int ansiCodePage = 1252);

}  // namespace adif
