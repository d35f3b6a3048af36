// SPDX-License-Identifier: MIT
// The import check: every record's ADIF values, formed as the export writes them, tested
// against the rules that loggers and QSL services apply when they import a file.
#include "AdifCheck.h"

#include "Adif3Record.h"
#include "AdifEnumerations.h"
#include "AdifExport.h"
#include "AdifFormat.h"
#include "Calendar.h"
#include "TDataSet.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <memory>
#include <utility>

namespace adif {

namespace {

/// The classic record's items by what the check calls them: each item's index.
constexpr auto kCheckedItems = [] {
    constexpr std::size_t kNone = std::size(classic::kItems);
    std::array<std::size_t, static_cast<std::size_t>(CheckedField::Name) + 1> items{};
    items.fill(kNone);
    for (std::size_t i = 0; i < std::size(classic::kItems); ++i)
        if (classic::kItems[i].checked)
            items[static_cast<std::size_t>(*classic::kItems[i].checked)] = i;
    for (const std::size_t item : items)
        if (item == kNone)
            throw "a checked field without its item";  // stops the build
    return items;
}();

/// ADIF's first date: no contact before it is accepted.
constexpr std::int32_t kFirstDate = 19300101;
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
    problem.other = finding->other;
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

const classic::Item& classicItemOf(CheckedField field)
{
    return classic::kItems[kCheckedItems[std::min(static_cast<std::size_t>(field), kCheckedItems.size() - 1)]];
}

namespace {

/// The ADIF 3 record's item the check calls field: for the fields only that record has.
const Adif3Item& adif3ItemOf(CheckedField field)
{
    for (const Adif3Item& item : adif3Items())
        if (item.rule != Adif3Rule::None && item.checked == field)
            return item;
    return adif3Items().front();
}

bool classicHas(CheckedField field)
{
    return field <= CheckedField::Name;
}

}  // namespace

std::string_view tagOf(CheckedField field)
{
    return classicHas(field) ? classicItemOf(field).tag : adif3ItemOf(field).tag;
}

std::string_view sourceFieldOf(CheckedField field, int part)
{
    if (!classicHas(field))
        return adif3ItemOf(field).source;
    const classic::Item& item = classicItemOf(field);
    const bool inRange = part >= 0 && static_cast<std::size_t>(part) < item.sourceCount;
    return item.sources[inRange ? static_cast<std::size_t>(part) : 0].field;
}

Severity severityOf(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::ModeSubmode:
    case ProblemKind::IotaForm:
    case ProblemKind::NotPrintable:
    case ProblemKind::CallForLotw:
    case ProblemKind::Duplicate:
        return Severity::Warning;
    case ProblemKind::NotAscii:
        return Severity::Note;
    default:
        return Severity::Error;
    }
}

std::optional<Finding> checkCall(std::string_view call)
{
    if (call.empty())
        return Finding{ProblemKind::CallEmpty};
    bool letter = false, digit = false;
    for (const char c : call) {
        if (!isLetter(c) && !isDigit(c) && c != '/')
            return Finding{ProblemKind::CallCharacter, static_cast<std::uint8_t>(c)};
        letter = letter || isLetter(c);
        digit = digit || isDigit(c);
    }
    const auto lotw = [](CallShape shape) { return Finding{ProblemKind::CallForLotw, static_cast<std::uint8_t>(shape)}; };
    if (call.front() == '/' || call.back() == '/')
        return lotw(CallShape::SlashAtEnd);
    if (call.size() < 3)
        return lotw(CallShape::TooShort);
    if (!letter)
        return lotw(CallShape::NoLetter);
    if (!digit)
        return lotw(CallShape::NoDigit);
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

std::optional<Finding> checkMode(std::string_view mode, FileFormat format)
{
    if (mode.empty())
        return Finding{ProblemKind::ModeEmpty};
    const Submode* submode = nullptr;
    if (findMode(mode, submode))
        return std::nullopt;
    if (submode && format != FileFormat::Classic)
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
                return iota.substr(3) == "000" ? std::optional(Finding{ProblemKind::IotaNumberZero}) : std::nullopt;
    }
    return Finding{ProblemKind::IotaForm};
}

std::optional<Finding> checkText(std::string_view value, FileFormat format, bool multiline)
{
    if (format == FileFormat::Classic)
        return checkPrintable(value);
    bool beyondAscii = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(value[i]);
        if (byte >= 0x80) {
            beyondAscii = true;
            continue;
        }
        const bool lineBreak = multiline && ((byte == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ||
                                             (byte == '\n' && i > 0 && value[i - 1] == '\r'));
        if ((byte < 0x20 || byte == 0x7F) && !lineBreak)
            return Finding{ProblemKind::NotPrintable, byte};
    }
    if (beyondAscii && format == FileFormat::Adif3)
        return Finding{ProblemKind::NotAscii};
    return std::nullopt;
}

namespace {

/// Two independent hashes of a contact's five texts, letter case ignored where asked.
struct ContactHash {
    std::uint64_t first = 0xCBF29CE484222325ull;  // FNV-1a
    std::uint64_t second = 0x9E3779B97F4A7C15ull;
    void add(std::string_view text, bool foldCase)
    {
        for (char c : text) {
            if (foldCase && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            const auto byte = static_cast<std::uint8_t>(c);
            first = (first ^ byte) * 0x100000001B3ull;
            second = (second + byte + 1) * 0xC2B2AE3D27D4EB4Full;
            second ^= second >> 29;
        }
        // A separator, so that "AB" + "C" differs from "A" + "BC".
        first = (first ^ 0x1F) * 0x100000001B3ull;
        second = (second ^ (second >> 31)) * 0x94D049BB133111EBull + text.size();
    }
};

}  // namespace

std::int32_t DuplicateContacts::add(std::string_view call, std::string_view band, std::string_view mode,
                                    std::string_view qsoDate, std::string_view timeOn, std::int32_t record)
{
    if (call.empty())
        return 0;
    ContactHash hash;
    hash.add(call, true);
    hash.add(band, true);
    hash.add(mode, true);
    hash.add(qsoDate, false);
    hash.add(timeOn, false);
    const auto second = static_cast<std::uint32_t>(hash.second >> 32);
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash.first) & mask;; at = (at + 1) & mask) {
        Slot& slot = m_slots[at];
        if (slot.record == 0) {
            slot = {hash.first, second, record};
            ++m_used;
            return 0;
        }
        if (slot.first == hash.first && slot.second == second)
            return slot.record;
    }
}

void DuplicateContacts::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.record == 0)
            continue;
        std::size_t at = static_cast<std::size_t>(slot.first) & mask;
        while (m_slots[at].record != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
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

std::string describeProblem(const CheckProblem& problem, std::string_view shownValue, std::string_view asciiForm)
{
    std::string text;
    appendProblemText(text, problem, shownValue, asciiForm);
    return text;
}

void appendProblemText(std::string& text, const CheckProblem& problem, std::string_view shownValue,
                       std::string_view asciiForm)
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
    case ProblemKind::CallForLotw:
        value();
        switch (static_cast<CallShape>(problem.byte)) {
        case CallShape::NoLetter:
            text += " has no letter";
            break;
        case CallShape::NoDigit:
            text += " has no digit";
            break;
        case CallShape::TooShort:
            text += " is shorter than three characters";
            break;
        case CallShape::SlashAtEnd:
            text += " starts or ends with \"/\"";
            break;
        }
        text += ": LoTW refuses a call without a letter and a digit, shorter than three characters or with \"/\" "
                "at either end";
        return;
    case ProblemKind::IotaNumberZero:
        value();
        text += " has the number 000, which no island group has";
        return;
    case ProblemKind::Duplicate: {
        value();
        text += " is the same contact as record ";
        char digits[16];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, problem.other).ptr);
        text += " (call, band, mode, QSO_DATE and TIME_ON)";
        return;
    }
    case ProblemKind::NotAscii:
        value();
        text += " holds letters outside ASCII: the ADIF 3 file writes it as \"";
        text += asciiForm;
        text += '"';
        return;
    }
}

namespace {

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
        if constexpr (item.writing == Writing::Joined) {
            // Each part on its own, so that the problem names the field to mend.
            for (std::size_t part = 0; part < item.sourceCount; ++part) {
                const std::string_view text = values.*(item.sources[part].value);
                report(sink, record, field, static_cast<int>(part), checkPrintable(text), text);
            }
        } else {
            const std::string_view value = values.*(item.sources[0].value);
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
    checkItems(values, record, today, sink, std::make_index_sequence<std::size(classic::kItems)>());
}

void checkAdif3Record(const std::vector<Adif3Value>& values, std::span<const std::string_view> raw, std::int32_t record,
                      std::int32_t today, FileFormat format, ICheckSink& sink)
{
    // Item by item, as the ADIF 3 record lists them; the values follow the same order.
    std::size_t next = 0;
    for (const Adif3Item& item : adif3Items()) {
        std::string_view value, text;  // as written, and the log's text
        if (next < values.size() && values[next].item == &item) {
            value = values[next].ascii;
            text = raw[next];
            ++next;
        }
        const Adif3Rule rule = item.rule;
        const bool required = rule == Adif3Rule::QsoDate || rule == Adif3Rule::TimeOn || rule == Adif3Rule::Call ||
                              rule == Adif3Rule::Band || rule == Adif3Rule::Mode;
        if (rule == Adif3Rule::None || (value.empty() && !required))
            continue;
        // NAME is the name alone: the second of the classic NAME's three fields.
        const CheckedField field = item.checked;
        const int part = field == CheckedField::Name ? 1 : 0;
        std::optional<Finding> finding;
        std::string_view shown = value;
        switch (rule) {
        case Adif3Rule::QsoDate:
            finding = checkQsoDate(value, today);
            break;
        case Adif3Rule::TimeOn:
            finding = checkTimeOn(value);
            break;
        case Adif3Rule::Call:
            finding = checkCall(text);
            shown = text;
            break;
        case Adif3Rule::Band:
            finding = checkBand(value);
            break;
        case Adif3Rule::Mode:
            finding = checkMode(text, format);
            shown = text;
            break;
        case Adif3Rule::Iota:
            finding = checkIota(value);
            break;
        case Adif3Rule::None:
        case Adif3Rule::Text:
        case Adif3Rule::Memo:
            shown = text;
            break;
        }
        if (finding && report(sink, record, field, part, finding, shown) && severityOf(finding->kind) == Severity::Error)
            continue;  // a value already in error needs no second word
        report(sink, record, field, part, checkText(text, format, rule == Adif3Rule::Memo), text);
    }
}


CheckSummary CheckLog(TDataSet& dataSet, ICheckSink& sink, IProgressSink& progress, const TCancelToken& cancel,
                      std::int32_t today, FileFormat format, int ansiCodePage)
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
            } else if (severityOf(problem.kind) == Severity::Warning) {
                ++m_summary.warnings;
            } else {
                ++m_summary.notes;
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
    TAdifRecordValues reader(dataSet);
    Adif3Settings settings;
    settings.format = format == FileFormat::Classic ? FileFormat::Adif3 : format;
    settings.ansiCodePage = ansiCodePage;
    std::unique_ptr<Adif3RecordReader> adif3;
    if (format != FileFormat::Classic)
        adif3 = std::make_unique<Adif3RecordReader>(dataSet, settings);
    DuplicateContacts contacts;
    const TWalkResult walk = WalkRecords(dataSet, progress, cancel, [&] {
        const std::int32_t record = dataSet.RecNo();
        const RecordValues& values = reader.Current();
        if (adif3) {
            const std::vector<Adif3Value>& formed = adif3->values();  // before its texts
            checkAdif3Record(formed, adif3->rawTexts(), record, today, format, counting);
        } else {
            checkRecord(values, record, today, counting);
        }
        // The same contact as an earlier record, named on the later one's CALL.
        if (const std::int32_t first =
                contacts.add(values.call, values.band, values.mode, values.qsoDate, values.timeOn, record)) {
            Finding duplicate{ProblemKind::Duplicate};
            duplicate.other = first;
            report(counting, record, CheckedField::Call, 0, duplicate, values.call);
        }
    });
    summary.records = walk.Records;
    summary.stopped = walk.Cancelled;
    return summary;
}

}  // namespace adif
