// SPDX-License-Identifier: MIT
// Day numbers and date texts against an independent calendar: every day of years 1 to
// 9999, and the edges of months and leap years typed into a log, stored, read and shown.
#include "CalendarEdges.h"
#include "FormatSettings.h"
#include "TDbf.h"
#include "TField.h"
#include "TableImage.h"

#include <gtest/gtest.h>

namespace chr = std::chrono;

namespace {

/// The text the default short date format (dd-mmm-yyyy) gives for date.
std::string ShownText(const chr::year_month_day& date)
{
    // Indexed by the month number minus one; a valid year_month_day has months 1 to 12, so the
    // index stays within 0 to 11.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    // The year is padded to four digits and the day to two, so 2024-02-29 gives "29-Feb-2024" and
    // 0001-01-05 gives "05-Jan-0001".
    std::snprintf(text, sizeof text, "%02u-%s-%04d", static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
    return text;
}

}  // namespace

TEST(DateCalendar, EveryDayNumberIsTheCalendarsDay)
{
    const chr::sys_days first = chr::year{1} / chr::January / 1;
    const chr::sys_days last = chr::year{9999} / chr::December / 31;
    int failures = 0;
    // The loop stops after ten failures so that a broken encoder does not report each of the
    // roughly 3.65 million days.
    for (chr::sys_days d = first; d <= last && failures < 10; d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int year = static_cast<int>(ymd.year());
        const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        // The expected number is counted by chrono alone, with 1 January of year 1 as day 1: 2
        // January of year 1 is (1 − 0) + 1 = 2.
        const auto expected = static_cast<std::int32_t>((d - first).count() + 1);
        // It starts at -1 so that a failing TryEncodeDate shows -1 in the message instead of a
        // leftover value.
        std::int32_t encoded = -1;
        int y = 0, m = 0, dd = 0;
        // Decoding starts from the independently counted number, so it is checked even when
        // encoding fails.
        DecodeDate(expected, y, m, dd);
        if (!TryEncodeDate(year, month, day, encoded) || encoded != expected || y != year || m != month ||
            dd != day) {
            ++failures;
            ADD_FAILURE() << year << "-" << month << "-" << day << " (day " << expected << "): encoded as "
                          << encoded << ", day decoded as " << y << "-" << m << "-" << dd;
        }
    }
}

TEST(DateCalendar, EdgeDaysTypedIntoALogAreStoredReadAndShownAsTheCalendarSays)
{
    const std::vector<calendar::Day> days = calendar::Edges();
    testimage::TempDir dir;
    testimage::Table t;
    t.fields = {{"QSO_DATE", 'D', 8}};
    // There is one blank record per edge day, so the record at cursor i is edited with days[i].
    t.records.assign(days.size(), t.Record({""}));
    const std::string path = dir.Write("LOG.DBF", t.Build());
    testimage::MessageRecorder messages;
    testimage::FixedDate today(2024, 3, 7);
    // The global format settings are copied because the test changes ShortDateFormat later; they
    // are restored near the end so later tests see the default again.
    const TFormatSettings saved = FormatSettings();

    TDbf dbf;
    dbf.SetFileName(path);
    dbf.Open();
    // Next sits in the increment so the dataset cursor moves to record i on the same step as the
    // index.
    for (std::size_t i = 0; i < days.size(); ++i, dbf.Next()) {
        const calendar::Day& day = days[i];
        SCOPED_TRACE(day.text);
        TField& field = dbf.FieldByName("QSO_DATE");
        dbf.Edit();
        // The grid's form and the ISO form, by turns.
        const std::string typed = i % 2 == 0 ? ShownText(day.date) : day.text.substr(0, 4) + "-" +
                                                                      day.text.substr(4, 2) + "-" + day.text.substr(6);
        // day.text is the eight-digit stored form (checked against the file below), so "20240229"
        // is typed as "2024-02-29" on odd turns.
        field.SetAsString(typed);
        dbf.Post();
        EXPECT_EQ(field.AsDate(), day.dayNumber);
        EXPECT_EQ(field.AsString(), ShownText(day.date));
    }
    dbf.Close();

    const testimage::Bytes file = testimage::ReadFile(path);
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Offset of record i's date: header, then i whole records, then one byte for the deletion
        // flag, which comes before the first field.
        const auto at = static_cast<std::ptrdiff_t>(t.HeaderSize() + static_cast<int>(i) * t.RecordSize() + 1);
        EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 8), days[i].text);
    }

    // Read back from the file, with another display format.
    FormatSettings().ShortDateFormat = "yyyy/mm/dd";
    // The table is reopened from the same file with the new format, so AsString must follow the
    // format current at read time, not the one used when the record was posted.
    dbf.Open();
    for (const calendar::Day& day : days) {
        EXPECT_EQ(dbf.FieldByName("QSO_DATE").AsDate(), day.dayNumber) << day.text;
        EXPECT_EQ(dbf.FieldByName("QSO_DATE").AsString(),
                  day.text.substr(0, 4) + "/" + day.text.substr(4, 2) + "/" + day.text.substr(6));
        dbf.Next();
    }
    // Eof after exactly days.size() moves shows that the edits added no record.
    EXPECT_TRUE(dbf.Eof());
    dbf.Close();
    FormatSettings() = saved;
    EXPECT_TRUE(messages.messages.empty());
}
