// SPDX-License-Identifier: MIT
// The import check: every record's ADIF values, formed as the export writes them, tested
// against the rules that loggers and QSL services apply when they import a file.
#include "AdifCheck.h"

#include "AdifEnumerations.h"
#include "AdifExport.h"
#include "AdifFormat.h"
#include "Calendar.h"
#include "TDataSet.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

namespace adif {

namespace {

/// The classic record's items by what the check calls them: each item's index.
constexpr auto kCheckedItems = [] {
    // The table's size is never a valid item index, so it marks a field that no item claims.
    constexpr std::size_t kNone = std::size(classic::kItems);
    // One slot per CheckedField value from 0 through Name, each holding the index of the item that
    // writes it.
    std::array<std::size_t, static_cast<std::size_t>(CheckedField::Name) + 1> items{};
    items.fill(kNone);
    // If two items name the same field, the later one overwrites the slot.
    for (std::size_t i = 0; i < std::size(classic::kItems); ++i)
        if (classic::kItems[i].checked)
            items[static_cast<std::size_t>(*classic::kItems[i].checked)] = i;
    // A throw reached during constant evaluation is not a constant expression, so a field missing
    // from the table fails the build here instead of indexing past the table at run time.
    for (const std::size_t item : items)
        if (item == kNone)
            throw "a checked field without its item";  // stops the build
    return items;
}();

/// ADIF's first date: no contact before it is accepted.
constexpr std::int32_t kFirstDate = 19300101;
// ASCII digits only, whatever the locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII letters only: bytes above 0x7F are never letters.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True for empty text, so each caller tests the length first.
bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Takes no sign and has no overflow check; every call here passes at most eight digits, so the
// largest result, 99999999, fits an int.
int number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// tm_year counts from 1900 and tm_mon from 0; both are shifted so the packed number compares like
// the dates it stands for.
std::int32_t asNumber(const std::tm& day)
{
    return (day.tm_year + 1900) * 10000 + (day.tm_mon + 1) * 100 + day.tm_mday;
}

/// Feeds a finding to the sink; false when there was none.
bool report(ICheckSink& sink, std::int32_t record, CheckedField field, int part, const std::optional<Finding>& finding,
            std::string_view value)
{
    // No finding means nothing goes to the sink.
    if (!finding)
        return false;
    CheckProblem problem;
    problem.record = record;
    problem.field = field;
    problem.kind = finding->kind;
    // part is 0 except for joined items, where it stays below the item's source count.
    problem.part = static_cast<std::uint8_t>(part);
    problem.byte = finding->byte;
    problem.submode = finding->submode;
    sink.Problem(problem, value);
    return true;
}

/// A value with a rule of its own: the rule, and when the rule finds it good, the
/// printable-ASCII warning (a value already in error needs no second word).
void checkValue(ICheckSink& sink, std::int32_t record, CheckedField field, const std::optional<Finding>& finding,
                std::string_view value)
{
    // Short-circuiting makes finding dereferenced only when report sent it. A good value still
    // gets the printable test. An error stops there, while a warning may be followed by a second,
    // printable warning.
    if (!report(sink, record, field, 0, finding, value) || severityOf(finding->kind) == Severity::Warning)
        report(sink, record, field, 0, checkPrintable(value), value);
}

}  // namespace

const classic::Item& classicItemOf(CheckedField field)
{
    return classic::kItems[kCheckedItems[static_cast<std::size_t>(field)]];
}

std::string_view tagOf(CheckedField field)
{
    return classicItemOf(field).tag;
}

std::string_view sourceFieldOf(CheckedField field, int part)
{
    const classic::Item& item = classicItemOf(field);
    // An out-of-range part falls back to the first source instead of reading past sources.
    const bool inRange = part >= 0 && static_cast<std::size_t>(part) < item.sourceCount;
    return item.sources[inRange ? static_cast<std::size_t>(part) : 0].field;
}

Severity severityOf(ProblemKind kind)
{
    // Only these three kinds are warnings; any other kind, including one added later without a
    // case here, counts as an error.
    switch (kind) {
    case ProblemKind::ModeSubmode:
    case ProblemKind::IotaForm:
    case ProblemKind::NotPrintable:
        return Severity::Warning;
    default:
        return Severity::Error;
    }
}

std::optional<Finding> checkCall(std::string_view call)
{
    if (call.empty())
        return Finding{ProblemKind::CallEmpty};
    // Stops at the first bad byte and reports it. Lower-case letters pass, so "dl1abc" is
    // accepted.
    for (const char c : call)
        if (!isLetter(c) && !isDigit(c) && c != '/')
            return Finding{ProblemKind::CallCharacter, static_cast<std::uint8_t>(c)};
    return std::nullopt;
}

std::optional<Finding> checkQsoDate(std::string_view date, std::int32_t today)
{
    if (date.size() != 8 || !allDigits(date))
        return Finding{ProblemKind::DateForm};
    // Fixed positions: YYYY at 0, MM at 4, DD at 6. Each piece is all digits, since the whole was
    // tested just above.
    const int year = number(date.substr(0, 4)), month = number(date.substr(4, 2)), day = number(date.substr(6, 2));
    // DaysInMonth bounds the day, so day 31 in month 4 or day 00 gives DateNoDay before any range
    // test.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return Finding{ProblemKind::DateNoDay};
    // The eight digits read as one YYYYMMDD number, which orders like the calendar, so two integer
    // comparisons bound the range.
    const std::int32_t value = number(date);
    if (value < kFirstDate)
        return Finding{ProblemKind::DateTooEarly};
    // today itself is accepted; only later dates fail.
    if (value > today)
        return Finding{ProblemKind::DateFuture};
    return std::nullopt;
}

std::optional<Finding> checkTimeOn(std::string_view time)
{
    if ((time.size() != 4 && time.size() != 6) || !allDigits(time))
        return Finding{ProblemKind::TimeForm};
    // Hours 24 fail, so "2400" gives TimeHours; minutes are tested only once hours pass.
    if (number(time.substr(0, 2)) > 23)
        return Finding{ProblemKind::TimeHours};
    if (number(time.substr(2, 2)) > 59)
        return Finding{ProblemKind::TimeMinutes};
    // Seconds exist only in the six-digit form.
    if (time.size() == 6 && number(time.substr(4, 2)) > 59)
        return Finding{ProblemKind::TimeSeconds};
    return std::nullopt;
}

std::optional<Finding> checkBand(std::string_view band)
{
    if (band.empty())
        return Finding{ProblemKind::BandEmpty};
    // isBandName upper-cases before its lookup, so "20m" and "20M" both pass.
    if (!isBandName(band))
        return Finding{ProblemKind::BandUnknown};
    return std::nullopt;
}

std::optional<Finding> checkMode(std::string_view mode)
{
    if (mode.empty())
        return Finding{ProblemKind::ModeEmpty};
    const Submode* submode = nullptr;
    // findMode returns true only for a mode name, and sets submode when the name is a submode
    // instead.
    if (findMode(mode, submode))
        return std::nullopt;
    if (submode)
        return Finding{ProblemKind::ModeSubmode, 0, static_cast<std::uint16_t>(submode - submodes().data())};
    return Finding{ProblemKind::ModeUnknown};
}

std::optional<Finding> checkIota(std::string_view iota)
{
    static constexpr std::array<std::string_view, 7> kContinents{"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
    // CC-NNN: six bytes, a dash at 2 and three digits after it.
    if (iota.size() == 6 && iota[2] == '-' && allDigits(iota.substr(3))) {
        // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, so "eu-005" matches
        // like "EU-005".
        const char upper[2] = {static_cast<char>(iota[0] & ~0x20), static_cast<char>(iota[1] & ~0x20)};
        for (const std::string_view continent : kContinents)
            if (continent == std::string_view(upper, 2) && isLetter(iota[0]) && isLetter(iota[1]))
                return std::nullopt;
    }
    // Every failing form, including a wrong continent, ends here as the one warning kind.
    return Finding{ProblemKind::IotaForm};
}

std::optional<Finding> checkPrintable(std::string_view value)
{
    for (const char c : value) {
        // Unsigned, so UTF-8 bytes above 0x7F compare as large values instead of negative ones.
        const auto byte = static_cast<std::uint8_t>(c);
        // Control bytes such as tab (0x09) fail as well as bytes above 0x7E.
        if (byte < 0x20 || byte > 0x7E)
            return Finding{ProblemKind::NotPrintable, byte};
    }
    return std::nullopt;
}

std::int32_t todayForCheck()
{
    const std::time_t now = std::time(nullptr);
    // Both calendar dates at the same instant: each packs to YYYYMMDD, and the larger number is
    // the later date, so a QSO logged in either time zone's today is never counted as future.
    std::tm local {}, utc {};
    ::localtime_r(&now, &local);
    ::gmtime_r(&now, &utc);
    return std::max(asNumber(local), asNumber(utc));
}

std::string describeProblem(const CheckProblem& problem, std::string_view shownValue)
{
    std::string text;
    appendProblemText(text, problem, shownValue);
    return text;
}

void appendProblemText(std::string& text, const CheckProblem& problem, std::string_view shownValue)
{
    // TAG "value" and what is wrong with it; an empty value is named by its tag alone.
    const auto value = [&] {
        text += tagOf(problem.field);
        text += " \"";
        text += shownValue;
        text += '"';
    };
    // Two upper-case hex digits, high nibble first: byte 9 gives "0x09", byte 0xE9 gives "0xE9".
    const auto byte = [&] {
        static constexpr char kHex[] = "0123456789ABCDEF";
        text += "0x";
        text += kHex[problem.byte >> 4];
        text += kHex[problem.byte & 0xF];
    };
    // Each case returns; a kind without a case appends nothing.
    switch (problem.kind) {
    case ProblemKind::CallEmpty:
        text += "CALL is empty";
        return;
    case ProblemKind::CallCharacter:
        value();
        // A printable byte is quoted as itself; any other byte is shown in hex, since it could not
        // be read in the text.
        if (problem.byte >= 0x20 && problem.byte <= 0x7E) {
            text += " holds \"";
            text += static_cast<char>(problem.byte);
            text += '"';
        } else {
            text += " holds the byte ";
            byte();
        }
        text += "; a call has letters, digits and \"/\" only";
        return;
    case ProblemKind::DateForm:
        value();
        text += " is not eight digits (YYYYMMDD)";
        return;
    case ProblemKind::DateNoDay:
        value();
        text += " is not a calendar date";
        return;
    case ProblemKind::DateTooEarly:
        value();
        text += " is before 19300101, the earliest date ADIF allows";
        return;
    case ProblemKind::DateFuture:
        value();
        text += " is after today";
        return;
    case ProblemKind::TimeForm:
        value();
        text += " is not four or six digits (HHMM or HHMMSS)";
        return;
    case ProblemKind::TimeHours:
        value();
        text += " has hours above 23";
        return;
    case ProblemKind::TimeMinutes:
        value();
        text += " has minutes above 59";
        return;
    case ProblemKind::TimeSeconds:
        value();
        text += " has seconds above 59";
        return;
    case ProblemKind::BandEmpty:
        text += "BAND is empty: the frequency gives no band";
        return;
    case ProblemKind::BandUnknown:
        value();
        text += " is not an ADIF band";
        return;
    case ProblemKind::ModeEmpty:
        text += "MODE is empty";
        return;
    case ProblemKind::ModeUnknown:
        value();
        text += " is neither an ADIF mode nor an ADIF submode";
        return;
    case ProblemKind::ModeSubmode: {
        // problem.submode was set by checkMode as an index into this same span.
        const Submode& submode = submodes()[problem.submode];
        value();
        text += " is an ADIF submode: importers expect MODE ";
        text += submode.mode;
        text += ", SUBMODE ";
        text += submode.name;
        return;
    }
    case ProblemKind::IotaForm:
        value();
        text += " is not of the form CC-NNN (CC one of AF, AN, AS, EU, NA, OC, SA)";
        return;
    case ProblemKind::NotPrintable:
        value();
        text += " holds the byte ";
        byte();
        text += ", outside printable ASCII";
        return;
    }
}

namespace {

// Printable has no rule of its own: nullopt here leaves checkValue to apply only the printable
// test.
std::optional<Finding> findingOf(Rule rule, std::string_view value, std::int32_t today)
{
    switch (rule) {
    case Rule::QsoDate:
        return checkQsoDate(value, today);
    case Rule::TimeOn:
        return checkTimeOn(value);
    case Rule::Call:
        return checkCall(value);
    case Rule::Band:
        return checkBand(value);
    case Rule::Mode:
        return checkMode(value);
    case Rule::Iota:
        return checkIota(value);
    case Rule::Printable:
        break;
    }
    return std::nullopt;
}

}  // namespace

namespace {

/// Checks the classic record's item I: formed at compile time from the table, as the
/// export's line is.
template <std::size_t I>
[[gnu::always_inline]] inline void checkItem(const RecordValues& values, std::int32_t record, std::int32_t today,
                                             ICheckSink& sink)
{
    constexpr const classic::Item& item = classic::kItems[I];
    if constexpr (item.checked.has_value()) {
        constexpr CheckedField field = *item.checked;
        // All of these branches are chosen at compile time from the table entry, so an item
        // without a checked field generates no code.
        if constexpr (item.writing == Writing::Joined) {
            // Each part on its own, so that the problem names the field to mend.
            for (std::size_t part = 0; part < item.sourceCount; ++part) {
                // Member pointers pick each joined source's value out of the record.
                const std::string_view text = values.*(item.sources[part].value);
                // Joined parts get only the printable test, and part tells which source field to
                // fix.
                report(sink, record, field, static_cast<int>(part), checkPrintable(text), text);
            }
        } else {
            const std::string_view value = values.*(item.sources[0].value);
            // An UnlessEmpty item that is empty is not written, so it has nothing to check. Other
            // items are checked even when empty, which is how CallEmpty or ModeEmpty arise.
            if (item.writing == Writing::UnlessEmpty && value.empty())
                return;  // no item in the line
            checkValue(sink, record, field, findingOf(item.rule, value, today), value);
        }
    }
}

template <std::size_t... I>
[[gnu::always_inline]] inline void checkItems(const RecordValues& values, std::int32_t record, std::int32_t today,
                                              ICheckSink& sink, std::index_sequence<I...>)
{
    (checkItem<I>(values, record, today, sink), ...);
}

}  // namespace

void checkRecord(const RecordValues& values, std::int32_t record, std::int32_t today, ICheckSink& sink)
{
    // One inlined checkItem per table entry, in table order.
    checkItems(values, record, today, sink, std::make_index_sequence<std::size(classic::kItems)>());
}

CheckSummary CheckLog(TDataSet& dataSet, ICheckSink& sink, IProgressSink& progress, const TCancelToken& cancel,
                      std::int32_t today)
{
    // Counts what passes on to the caller's sink.
    class CountingSink : public ICheckSink {
    public:
        CountingSink(ICheckSink& target, CheckSummary& summary) : m_target(target), m_summary(summary) {}
        void Problem(const CheckProblem& problem, std::string_view value) override
        {
            // recordsWithErrors counts changes of record among errors. This is correct only
            // because checkRecord sends all of a record's problems together. The initial 0 never
            // matches a record number, since numbers start at 1.
            if (severityOf(problem.kind) == Severity::Error) {
                ++m_summary.errors;
                if (problem.record != m_lastRecordWithError)
                    ++m_summary.recordsWithErrors;
                m_lastRecordWithError = problem.record;
            } else {
                ++m_summary.warnings;
            }
            // Counting happens first, then the problem is forwarded unchanged.
            m_target.Problem(problem, value);
        }

    private:
        ICheckSink& m_target;
        CheckSummary& m_summary;
        std::int32_t m_lastRecordWithError = 0;
    };

    CheckSummary summary;
    CountingSink counting(sink, summary);
    TAdifRecordValues reader(dataSet);
    // WalkRecords moves the cursor and calls this once per record, so RecNo() names the record
    // whose values reader just formed.
    const TWalkResult walk = WalkRecords(dataSet, progress, cancel, [&] {
        checkRecord(reader.Current(), dataSet.RecNo(), today, counting);
    });
    // Records reached before a cancel are still counted, and stopped tells the caller the summary
    // is partial.
    summary.records = walk.Records;
    summary.stopped = walk.Cancelled;
    return summary;
}

}  // namespace adif
