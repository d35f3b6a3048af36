// SPDX-License-Identifier: MIT
// The import check: every record's ADIF values, formed as the export writes them, tested
// against the rules that loggers and QSL services apply when they import a file.
#include "AdifCheck.h"

#include "AdifEnumerations.h"
#include "AdifExport.h"
#include "AdifFormat.h"
#include "Calendar.h"
#include "TDbf.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace adif {

namespace {

constexpr std::array<std::string_view, 10> kTags{"QSO_DATE", "TIME_ON",  "CALL",  "BAND", "MODE",
                                                 "RST_SENT", "RST_RCVD", "STATE", "IOTA", "NAME"};
constexpr std::array<std::string_view, 10> kSources{"Date", "Time", "call",  "freq", "mode",
                                                    "sent", "rcvd", "state", "iota", "name"};
constexpr std::array<std::string_view, 3> kNameParts{"qmgr", "name", "note"};

/// ADIF's first date: no contact before it is accepted.
constexpr std::int32_t kFirstDate = 19300101;
/// The sink is asked this often (in records) whether to stop.
constexpr int kStopPollRecords = 4096;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

int number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::int32_t asNumber(const std::tm& day)
{
    return (day.tm_year + 1900) * 10000 + (day.tm_mon + 1) * 100 + day.tm_mday;
}

/// Feeds a finding to the sink; false when there was none.
bool report(ICheckSink& sink, std::int32_t record, CheckedField field, int part, const std::optional<Finding>& finding,
            std::string_view value)
{
    if (!finding)
        return false;
    CheckProblem problem;
    problem.record = record;
    problem.field = field;
    problem.kind = finding->kind;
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
    if (!report(sink, record, field, 0, finding, value) || severityOf(finding->kind) == Severity::Warning)
        report(sink, record, field, 0, checkPrintable(value), value);
}

}  // namespace

std::string_view tagOf(CheckedField field)
{
    return kTags[static_cast<std::size_t>(field)];
}

std::string_view sourceFieldOf(CheckedField field, int part)
{
    if (field == CheckedField::Name && part >= 0 && part < static_cast<int>(kNameParts.size()))
        return kNameParts[static_cast<std::size_t>(part)];
    return kSources[static_cast<std::size_t>(field)];
}

Severity severityOf(ProblemKind kind)
{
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
    for (const char c : call)
        if (!isLetter(c) && !isDigit(c) && c != '/')
            return Finding{ProblemKind::CallCharacter, static_cast<std::uint8_t>(c)};
    return std::nullopt;
}

std::optional<Finding> checkQsoDate(std::string_view date, std::int32_t today)
{
    if (date.size() != 8 || !allDigits(date))
        return Finding{ProblemKind::DateForm};
    const int year = number(date.substr(0, 4)), month = number(date.substr(4, 2)), day = number(date.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return Finding{ProblemKind::DateNoDay};
    const std::int32_t value = number(date);
    if (value < kFirstDate)
        return Finding{ProblemKind::DateTooEarly};
    if (value > today)
        return Finding{ProblemKind::DateFuture};
    return std::nullopt;
}

std::optional<Finding> checkTimeOn(std::string_view time)
{
    if ((time.size() != 4 && time.size() != 6) || !allDigits(time))
        return Finding{ProblemKind::TimeForm};
    if (number(time.substr(0, 2)) > 23)
        return Finding{ProblemKind::TimeHours};
    if (number(time.substr(2, 2)) > 59)
        return Finding{ProblemKind::TimeMinutes};
    if (time.size() == 6 && number(time.substr(4, 2)) > 59)
        return Finding{ProblemKind::TimeSeconds};
    return std::nullopt;
}

std::optional<Finding> checkBand(std::string_view band)
{
    if (band.empty())
        return Finding{ProblemKind::BandEmpty};
    if (!isBandName(band))
        return Finding{ProblemKind::BandUnknown};
    return std::nullopt;
}

std::optional<Finding> checkMode(std::string_view mode)
{
    if (mode.empty())
        return Finding{ProblemKind::ModeEmpty};
    const Submode* submode = nullptr;
    if (findMode(mode, submode))
        return std::nullopt;
    if (submode)
        return Finding{ProblemKind::ModeSubmode, 0, static_cast<std::uint16_t>(submode - submodes().data())};
    return Finding{ProblemKind::ModeUnknown};
}

std::optional<Finding> checkIota(std::string_view iota)
{
    static constexpr std::array<std::string_view, 7> kContinents{"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
    if (iota.size() == 6 && iota[2] == '-' && allDigits(iota.substr(3))) {
        const char upper[2] = {static_cast<char>(iota[0] & ~0x20), static_cast<char>(iota[1] & ~0x20)};
        for (const std::string_view continent : kContinents)
            if (continent == std::string_view(upper, 2) && isLetter(iota[0]) && isLetter(iota[1]))
                return std::nullopt;
    }
    return Finding{ProblemKind::IotaForm};
}

std::optional<Finding> checkPrintable(std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte > 0x7E)
            return Finding{ProblemKind::NotPrintable, byte};
    }
    return std::nullopt;
}

std::int32_t todayForCheck()
{
    const std::time_t now = std::time(nullptr);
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
    const auto byte = [&] {
        static constexpr char kHex[] = "0123456789ABCDEF";
        text += "0x";
        text += kHex[problem.byte >> 4];
        text += kHex[problem.byte & 0xF];
    };
    switch (problem.kind) {
    case ProblemKind::CallEmpty:
        text += "CALL is empty";
        return;
    case ProblemKind::CallCharacter:
        value();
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

void checkRecord(const RecordValues& v, std::int32_t record, std::int32_t today, ICheckSink& sink)
{
    checkValue(sink, record, CheckedField::QsoDate, checkQsoDate(v.qsoDate, today), v.qsoDate);
    checkValue(sink, record, CheckedField::TimeOn, checkTimeOn(v.timeOn), v.timeOn);
    checkValue(sink, record, CheckedField::Call, checkCall(v.call), v.call);
    checkValue(sink, record, CheckedField::Band, checkBand(v.band), v.band);
    checkValue(sink, record, CheckedField::Mode, checkMode(v.mode), v.mode);
    checkValue(sink, record, CheckedField::RstSent, std::nullopt, v.sent);
    checkValue(sink, record, CheckedField::RstRcvd, std::nullopt, v.rcvd);
    if (!v.state.empty())
        checkValue(sink, record, CheckedField::State, std::nullopt, v.state);
    if (!v.iota.empty())
        checkValue(sink, record, CheckedField::Iota, checkIota(v.iota), v.iota);
    int part = 0;
    for (const std::string_view text : {v.qmgr, v.name, v.note})
        report(sink, record, CheckedField::Name, part++, checkPrintable(text), text);
}

CheckSummary CheckLog(TDbf& dbf, ICheckSink& sink, IProgressSink& progress, std::int32_t today)
{
    // Counts what passes on to the caller's sink.
    class CountingSink : public ICheckSink {
    public:
        CountingSink(ICheckSink& target, CheckSummary& summary) : m_target(target), m_summary(summary) {}
        void Problem(const CheckProblem& problem, std::string_view value) override
        {
            if (severityOf(problem.kind) == Severity::Error) {
                ++m_summary.errors;
                if (problem.record != m_lastRecordWithError)
                    ++m_summary.recordsWithErrors;
                m_lastRecordWithError = problem.record;
            } else {
                ++m_summary.warnings;
            }
            m_target.Problem(problem, value);
        }

    private:
        ICheckSink& m_target;
        CheckSummary& m_summary;
        std::int32_t m_lastRecordWithError = 0;
    };

    CheckSummary summary;
    CountingSink counting(sink, summary);
    progress.SetMin(0);
    progress.SetMax(dbf.RecordCount());
    dbf.First();
    TAdifRecordValues reader(dbf);
    int counter = 0;
    while (!dbf.Eof()) {
        if (counter % kStopPollRecords == 0 && counter > 0 && sink.StopRequested()) {
            summary.stopped = true;
            break;
        }
        // The record number, not the count: the bar then covers deleted records too.
        const std::int32_t record = dbf.RecNo();
        progress.SetPosition(record - 1);
        checkRecord(reader.Current(), record, today, counting);
        ++counter;
        dbf.Next();
    }
    summary.records = counter;
    if (!summary.stopped)
        progress.SetPosition(progress.Max());
    return summary;
}

}  // namespace adif
