// SPDX-License-Identifier: MIT
// QSO_DATE of a date-typed Date field on the edges of months and leap years, against an
// independent calendar.
#include "../dbf/CalendarEdges.h"
#include "AdifExport.h"
#include "ExportTable.h"
#include "LogTable.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// Each edge day becomes one copy of the worked example that differs only in Date. The Date field
// is redefined as an eight-byte date field holding day.text.
TEST(QsoDateCalendar, DateFieldOnMonthAndLeapYearEdgesGivesTheCalendarsDay)
{
    const fs::path dir = testlog::makeScratchFolder("test_export");
    const std::string table = (dir / "log.dbf").string();

    const std::vector<calendar::Day> days = calendar::Edges();
    std::vector<testlog::Record> records;
    for (const calendar::Day& day : days) {
        testlog::Record r = testlog::workedExample();
        r.values["Date"] = day.text;
        records.push_back(r);
    }
    testlog::writeTable(table, testlog::withField(testlog::logFields(), "Date", {"Date", 'D', 8}), records);
    testlog::exportBeside(table);
    const std::string adif = testlog::readFile(dir / "log.adi");
    // The folder is removed before any assertion runs, so a failure still leaves no scratch files.
    fs::remove_all(dir);

    std::vector<std::string> dates;
    // Takes 21 characters from each tag: 12 for "<QSO_DATE:8>", 8 digits and the following space.
    // The dates must come out in table order.
    for (auto at = adif.find("<QSO_DATE:"); at != std::string::npos; at = adif.find("<QSO_DATE:", at + 1))
        dates.push_back(adif.substr(at, 21));
    ASSERT_EQ(dates.size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i)
        EXPECT_EQ(dates[i], "<QSO_DATE:8>" + days[i].text + " ");
}
