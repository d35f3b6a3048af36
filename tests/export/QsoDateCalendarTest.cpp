// SPDX-License-Identifier: MIT
// QSO_DATE of a date-typed Date field on the edges of months and leap years, against an
// independent calendar.
#include "../dbf/CalendarEdges.h"
#include "AdifExport.h"
#include "LogTable.h"
#include "TDbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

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
    {
        TDbf dbf;
        dbf.SetFileName(table);
        dbf.SetReadOnly(true);
        dbf.Open();
        TNullProgress progress;
        ExportAdif(dbf, progress);
    }
    std::ifstream in(dir / "log.adi", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string adif = bytes.str();
    fs::remove_all(dir);

    std::vector<std::string> dates;
    for (auto at = adif.find("<QSO_DATE:"); at != std::string::npos; at = adif.find("<QSO_DATE:", at + 1))
        dates.push_back(adif.substr(at, 21));
    ASSERT_EQ(dates.size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i)
        EXPECT_EQ(dates[i], "<QSO_DATE:8>" + days[i].text + " ");
}
