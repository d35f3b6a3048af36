// SPDX-License-Identifier: MIT
// The import check: each rule at its edges, the shared enumerations, and whole logs read as the export reads them.
#include "AdifCheck.h"
#include "AdifEnumerations.h"
#include "AdifExport.h"
#include "AdifFormat.h"
#include "LogTable.h"
#include "TDbf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using adif::CheckedField;
using adif::ProblemKind;
using testlog::Record;

namespace {

// A fixed "today" for every date rule and log check, so the future-date edge does not depend on
// the clock; "20261212" itself passes and only "20261213" is reported as DateFuture.
constexpr std::int32_t kToday = 20261212;

// One input for one rule: `rule` selects the check function in applyRule, and an empty `expected`
// means the rule must report nothing.
struct RuleCase {
    const char* rule;
    std::string value;
    std::optional<ProblemKind> expected;
};

// Dispatches on the rule name. Any name not matched below, such as "ASCII", falls through to
// checkPrintable.
std::optional<adif::Finding> applyRule(const RuleCase& c)
{
    const std::string_view rule = c.rule;
    if (rule == "CALL")
        return adif::checkCall(c.value);
    if (rule == "QSO_DATE")
        return adif::checkQsoDate(c.value, kToday);
    if (rule == "TIME_ON")
        return adif::checkTimeOn(c.value);
    if (rule == "BAND")
        return adif::checkBand(c.value);
    if (rule == "MODE")
        return adif::checkMode(c.value);
    if (rule == "IOTA")
        return adif::checkIota(c.value);
    return adif::checkPrintable(c.value);
}

class CheckRule : public testing::TestWithParam<RuleCase> {};

// Compares only whether a finding exists and its kind, never its other members.
TEST_P(CheckRule, FindsExactlyTheExpectedProblem)
{
    const RuleCase& c = GetParam();
    const std::optional<adif::Finding> found = applyRule(c);
    // This assertion returns before `*c.expected` is read, so an expected-empty case that does
    // report a finding never dereferences the empty optional.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.rule << " \"" << c.value << "\"";
    if (found) {
        // Both kinds are compared as ints, so a mismatch prints as two numbers.
        EXPECT_EQ(static_cast<int>(found->kind), static_cast<int>(*c.expected)) << c.rule << " \"" << c.value << "\"";
    }
}

// Edge cases traced through the rules. "00000000" is DateNoDay, not DateTooEarly, so the calendar
// check runs before the 1930 lower bound. "2460" is TimeHours, not TimeMinutes, so hours are
// checked first. "20000229" passes because 2000 is a leap year, and "20010229" does not. "PSK31 "
// with a trailing space is ModeUnknown while "PSK31" is ModeSubmode, so submodes match only
// exactly. TIME_ON accepts four or six digits, and five digits are TimeForm.
INSTANTIATE_TEST_SUITE_P(
    Edges, CheckRule,
    testing::Values(
        RuleCase{"CALL", "N0CALL", {}}, RuleCase{"CALL", "dl/n0call/p", {}},
        RuleCase{"CALL", "", ProblemKind::CallEmpty}, RuleCase{"CALL", "N0 CALL", ProblemKind::CallCharacter},
        RuleCase{"CALL", "N0CALL-1", ProblemKind::CallCharacter},
        RuleCase{"CALL", "\xD6Z1AB", ProblemKind::CallCharacter},
        RuleCase{"QSO_DATE", "19291231", ProblemKind::DateTooEarly}, RuleCase{"QSO_DATE", "19300101", {}},
        RuleCase{"QSO_DATE", "20261212", {}}, RuleCase{"QSO_DATE", "20261213", ProblemKind::DateFuture},
        RuleCase{"QSO_DATE", "20000229", {}}, RuleCase{"QSO_DATE", "20010229", ProblemKind::DateNoDay},
        RuleCase{"QSO_DATE", "20001131", ProblemKind::DateNoDay},
        RuleCase{"QSO_DATE", "20001301", ProblemKind::DateNoDay},
        RuleCase{"QSO_DATE", "00000000", ProblemKind::DateNoDay},
        RuleCase{"QSO_DATE", "00011.19", ProblemKind::DateForm}, RuleCase{"QSO_DATE", "2000111", ProblemKind::DateForm},
        RuleCase{"QSO_DATE", "", ProblemKind::DateForm},
        RuleCase{"TIME_ON", "0000", {}}, RuleCase{"TIME_ON", "2359", {}}, RuleCase{"TIME_ON", "235959", {}},
        RuleCase{"TIME_ON", "2400", ProblemKind::TimeHours}, RuleCase{"TIME_ON", "2460", ProblemKind::TimeHours},
        RuleCase{"TIME_ON", "1460", ProblemKind::TimeMinutes},
        RuleCase{"TIME_ON", "235960", ProblemKind::TimeSeconds}, RuleCase{"TIME_ON", "145", ProblemKind::TimeForm},
        RuleCase{"TIME_ON", "14355", ProblemKind::TimeForm}, RuleCase{"TIME_ON", "14:3", ProblemKind::TimeForm},
        RuleCase{"BAND", "20M", {}}, RuleCase{"BAND", "70cm", {}}, RuleCase{"BAND", "", ProblemKind::BandEmpty},
        RuleCase{"BAND", "29.800", ProblemKind::BandUnknown}, RuleCase{"BAND", "20 M", ProblemKind::BandUnknown},
        RuleCase{"BAND", "11M", ProblemKind::BandUnknown},
        RuleCase{"MODE", "CW", {}}, RuleCase{"MODE", "ssb", {}}, RuleCase{"MODE", "FT8", {}},
        RuleCase{"MODE", "", ProblemKind::ModeEmpty}, RuleCase{"MODE", "PSK31", ProblemKind::ModeSubmode},
        RuleCase{"MODE", "usb", ProblemKind::ModeSubmode}, RuleCase{"MODE", "FT4", ProblemKind::ModeSubmode},
        RuleCase{"MODE", "SSTV2", ProblemKind::ModeUnknown}, RuleCase{"MODE", "PSK31 ", ProblemKind::ModeUnknown},
        RuleCase{"IOTA", "EU-005", {}}, RuleCase{"IOTA", "oc-123", {}},
        RuleCase{"IOTA", "EU--00", ProblemKind::IotaForm}, RuleCase{"IOTA", "XX-001", ProblemKind::IotaForm},
        RuleCase{"IOTA", "EU-05", ProblemKind::IotaForm}, RuleCase{"IOTA", "EU-0A5", ProblemKind::IotaForm},
        RuleCase{"ASCII", " ~ printable", {}}, RuleCase{"ASCII", "a\tb", ProblemKind::NotPrintable},
        RuleCase{"ASCII", "Jos\xE9", ProblemKind::NotPrintable}, RuleCase{"ASCII", "\x7F", ProblemKind::NotPrintable}));

// Today from the real clock is the later of the local and the UTC date: a zone ahead of
// UTC gives its own date, a zone behind it UTC's; compared with an independent calendar.
TEST(CheckToday, LaterOfTheLocalAndTheUtcDate)
{
    using namespace std::chrono;
    // Turns a time point into a yyyymmdd number of its UTC calendar day. For example, 2026-12-12
    // gives 2026*10000 + 12*100 + 12 = 20261212.
    const auto number = [](system_clock::time_point at) {
        const year_month_day day{floor<days>(at)};
        return static_cast<std::int32_t>(int(day.year()) * 10000 + unsigned(day.month()) * 100 + unsigned(day.day()));
    };
    // The zone is copied into a string at once because a later setenv may invalidate the pointer
    // getenv returned.
    const char* const savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    // POSIX zones count west positive: UTC-14 is fourteen hours ahead of UTC.
    for (const auto& [zone, offset] : {std::pair{"UTC-14", hours(14)}, std::pair{"UTC+12", hours(-12)}}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Bracketing the call with two clock readings keeps the test valid if midnight passes
        // during the call. Either bracket's expectation is accepted.
        const auto before = system_clock::now();
        const std::int32_t today = adif::todayForCheck();
        const auto after = system_clock::now();
        // The later of the UTC date and the date shifted by the zone's offset. For UTC+12 the
        // shifted date is never later, so this is UTC's date. For UTC-14 it is the zone's own date
        // whenever that has already turned over.
        const std::int32_t early = std::max(number(before), number(before + offset));
        const std::int32_t late = std::max(number(after), number(after + offset));
        EXPECT_TRUE(today == early || today == late) << zone << ": " << today << ", expected " << early;
    }
    // Restores TZ exactly as it was, unsetting it if it was unset, so later tests see the original
    // zone.
    if (savedZone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(CheckEnumerations, EveryBandModeAndSubmodeIsKnownInAnyCase)
{
    // Each band must pass the check both as listed and in lower case.
    for (const adif::Band& band : adif::bands()) {
        std::string lower(band.name);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_FALSE(adif::checkBand(band.name)) << band.name;
        EXPECT_FALSE(adif::checkBand(lower)) << lower;
        // The export's lookup and the check read the same table: both edges are in the band.
        EXPECT_EQ(adif::bandName(band.lowest), band.name);
        EXPECT_EQ(adif::bandName(band.highest), band.name);
    }
    for (const std::string_view mode : adif::modes())
        EXPECT_FALSE(adif::checkMode(mode)) << mode;
    for (const adif::Submode& submode : adif::submodes()) {
        // A submode is never accepted as a mode. It is reported as ModeSubmode, with an index into
        // submodes() that leads back to the same entry.
        const auto found = adif::checkMode(submode.name);
        ASSERT_TRUE(found) << submode.name;
        EXPECT_EQ(found->kind, ProblemKind::ModeSubmode);
        EXPECT_EQ(adif::submodes()[found->submode].name, submode.name);
        // Each submode's parent must itself be a known mode, so the reported fix names a valid
        // MODE.
        EXPECT_TRUE(adif::isMode(submode.mode)) << submode.name << " belongs to no mode";
    }
}

// The band lookup agrees with a plain scan of the band table: at and just beside every band
// edge, across every megahertz and its quarters up to beyond the bands' fast range, and for
// frequencies no band holds (negative, not a number, infinite).
TEST(CheckEnumerations, BandLookupAgreesWithAScanOfTheBands)
{
    // Reference lookup: the first band whose closed range holds the value. NaN fails both
    // comparisons and so yields nullptr.
    const auto scan = [](double megahertz) -> const adif::Band* {
        for (const adif::Band& band : adif::bands())
            if (band.lowest <= megahertz && megahertz <= band.highest)
                return &band;
        return nullptr;
    };
    // Values no band holds or that sit at floating-point extremes: both zeros, a tiny positive,
    // NaN, both infinities and a very large finite number.
    std::vector<double> frequencies{-1.0, -0.0, 0.0, 1e-9, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e12};
    // Each band edge plus the adjacent representable doubles on either side, so an off-by-one
    // between < and <= shows up.
    for (const adif::Band& band : adif::bands())
        for (const double edge : {band.lowest, band.highest})
            frequencies.insert(frequencies.end(), {edge, std::nextafter(edge, -HUGE_VAL), std::nextafter(edge, HUGE_VAL)});
    // 4400 values from 0.0 to 1099.75 in steps of 0.25.
    for (int quarter = 0; quarter < 4 * 1100; ++quarter)
        frequencies.push_back(quarter / 4.0);
    for (const double megahertz : frequencies)
        EXPECT_EQ(adif::bandOfFrequency(megahertz), scan(megahertz)) << megahertz;
}

// The messages quote the value exactly as passed and name the offending byte or the ADIF fix.
TEST(CheckText, SaysWhatIsWrongAndQuotesTheValue)
{
    adif::CheckProblem problem;
    problem.field = CheckedField::Mode;
    problem.kind = ProblemKind::ModeSubmode;
    // The submode index comes from checkMode itself, so the message can name the parent mode SSB.
    problem.submode = adif::checkMode("USB")->submode;
    EXPECT_EQ(adif::describeProblem(problem, "USB"), "MODE \"USB\" is an ADIF submode: importers expect MODE SSB, SUBMODE USB");
    problem.field = CheckedField::Call;
    problem.kind = ProblemKind::CallCharacter;
    problem.byte = '@';
    EXPECT_EQ(adif::describeProblem(problem, "N0@"), "CALL \"N0@\" holds \"@\"; a call has letters, digits and \"/\" only");
    problem.field = CheckedField::Name;
    problem.kind = ProblemKind::NotPrintable;
    problem.byte = 0xE9;
    // The value is passed already escaped and is quoted unchanged, while the byte itself is
    // printed as 0xE9.
    EXPECT_EQ(adif::describeProblem(problem, "Jos\\xE9"),
              "NAME \"Jos\\xE9\" holds the byte 0xE9, outside printable ASCII");
    // NAME is built from more than one source column, and part 2 selects "note". Fields with one
    // source need no part.
    EXPECT_EQ(adif::sourceFieldOf(CheckedField::Name, 2), "note");
    EXPECT_EQ(adif::sourceFieldOf(CheckedField::QsoDate), "Date");
}

// One reported problem flattened into comparable values. The defaulted == and the stream operator
// let EXPECT_EQ compare whole vectors and print any mismatch.
struct Seen {
    std::int32_t record;
    std::string tag;
    ProblemKind kind;
    std::string value;
    std::string source;
    bool operator==(const Seen&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& s)
    {
        return out << s.record << ":" << s.tag << ":" << static_cast<int>(s.kind) << ":\"" << s.value << "\":" << s.source;
    }
};

// Records every problem in order, with the source column resolved through the problem's part. The
// cancel token lives here so a derived sink can stop the walk from within Problem.
class CollectingSink : public adif::ICheckSink {
public:
    void Problem(const adif::CheckProblem& problem, std::string_view value) override
    {
        seen.push_back({problem.record, std::string(adif::tagOf(problem.field)), problem.kind, std::string(value),
                        std::string(adif::sourceFieldOf(problem.field, problem.part))});
    }
    std::vector<Seen> seen;
    TCancelToken cancel;
};

class CheckLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder, which TearDown removes with everything in it.
        m_dir = testlog::makeScratchFolder("test_check");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the table from the given fields and records, then opens it read-only in m_dbf.
    void open(const std::vector<testlog::Field>& fields, const std::vector<Record>& records)
    {
        const std::string table = (m_dir / "log.dbf").string();
        testlog::writeTable(table, fields, records);
        m_dbf.SetFileName(table);
        m_dbf.SetReadOnly(true);
        m_dbf.Open();
    }

    // A copy of the worked example with the named values replaced. Names not in the example are
    // added to its values.
    static Record with(std::map<std::string, std::string> changes, bool deleted = false)
    {
        Record r = testlog::workedExample();
        for (auto& [name, value] : changes)
            r.values[name] = value;
        r.deleted = deleted;
        return r;
    }

    fs::path m_dir;
    TDbf m_dbf;
    TNullProgress m_progress;
};

// Record numbers count the deleted fourth record, so findings after it keep the table's numbering.
// Values are reported as the export writes them: "31-Feb-2000" becomes 20000231, "24:00" becomes
// 2400, "XX123" becomes XX-123, OEM 0x82 becomes 0xE9, and "19.11.2000" becomes 00011.19.
TEST_F(CheckLogTest, ChecksTheValuesTheExportWritesNumberedAsTheTableNumbersThem)
{
    open(testlog::logFields(),
         {
             testlog::workedExample(),                                           // 1: clean
             with({{"call", ""}, {"mode", "PSK31"}}),                           // 2
             with({{"Date", "31-Feb-2000"}, {"Time", "24:00"}}),                // 3
             with({{"call", "BAD"}}, true),                                     // 4: deleted, not checked
             with({{"freq", "144.300"}, {"iota", "XX123"}, {"note", "caf\x82"}}),  // 5: 2M is a band; OEM 0x82 is é
             with({{"freq", "29.800"}, {"mode", ""}, {"Date", "19-Nov-1929"}}),  // 6
             with({{"Date", "19.11.2000"}, {"mode", "usb"}}),                   // 7
         });
    CollectingSink sink;
    const adif::CheckSummary summary = adif::CheckLog(m_dbf, sink, m_progress, sink.cancel, kToday);
    // Within a record, findings come in the order QSO_DATE, TIME_ON, CALL, BAND, MODE, IOTA, NAME,
    // as record 6 shows.
    const std::vector<Seen> expected{
        {2, "CALL", ProblemKind::CallEmpty, "", "call"},
        {2, "MODE", ProblemKind::ModeSubmode, "PSK31", "mode"},
        {3, "QSO_DATE", ProblemKind::DateNoDay, "20000231", "Date"},
        {3, "TIME_ON", ProblemKind::TimeHours, "2400", "Time"},
        {5, "IOTA", ProblemKind::IotaForm, "XX-123", "iota"},
        {5, "NAME", ProblemKind::NotPrintable, "caf\xE9", "note"},
        {6, "QSO_DATE", ProblemKind::DateTooEarly, "19291119", "Date"},
        {6, "BAND", ProblemKind::BandUnknown, "29.800", "freq"},
        {6, "MODE", ProblemKind::ModeEmpty, "", "mode"},
        {7, "QSO_DATE", ProblemKind::DateForm, "00011.19", "Date"},
        {7, "MODE", ProblemKind::ModeSubmode, "usb", "mode"},
    };
    EXPECT_EQ(sink.seen, expected);
    // Six records are checked: seven in the table, minus the deleted one.
    EXPECT_EQ(summary.records, 6);
    // The 11 findings split into 7 errors and 4 warnings.
    EXPECT_EQ(summary.errors, 7);
    EXPECT_EQ(summary.warnings, 4);
    // Five records have findings but only four have errors, so at least one record's findings are
    // all warnings.
    EXPECT_EQ(summary.recordsWithErrors, 4);
    EXPECT_FALSE(summary.stopped);
    // A completed check leaves the progress bar at its maximum.
    EXPECT_EQ(m_progress.Position(), m_progress.Max());
}

TEST_F(CheckLogTest, MissingFieldFailsAsTheExportFails)
{
    std::vector<testlog::Field> fields = testlog::logFields();
    // Index 8 in logFields() is "iota". With it gone, the check must throw the same error text the
    // export throws.
    fields.erase(fields.begin() + 8);  // iota
    open(fields, {testlog::workedExample()});
    CollectingSink sink;
    try {
        adif::CheckLog(m_dbf, sink, m_progress, sink.cancel, kToday);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Dbf1: Field 'iota' not found");
    }
}

TEST_F(CheckLogTest, StopsWhenAsked)
{
    // Ten thousand records, each with an empty call, give exactly one finding each.
    open(testlog::logFields(), std::vector<Record>(10000, with({{"call", ""}})));
    // Stop is pressed while the check runs.
    struct StoppingSink : CollectingSink {
        void Problem(const adif::CheckProblem& problem, std::string_view value) override
        {
            CollectingSink::Problem(problem, value);
            // Cancels from inside the sink on the hundredth finding, while the walk is still
            // running.
            if (seen.size() == 100)
                cancel.Cancel();
        }
    } sink;
    const adif::CheckSummary summary = adif::CheckLog(m_dbf, sink, m_progress, sink.cancel, kToday);
    EXPECT_TRUE(summary.stopped);
    EXPECT_GT(summary.records, 0);
    // Fewer than all records were checked, so the walk did stop on the token.
    EXPECT_LT(summary.records, 10000);
    // With one finding per record, the number of findings equals the number of records checked.
    EXPECT_EQ(static_cast<int>(sink.seen.size()), summary.records);
}

}  // namespace
