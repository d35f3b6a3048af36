// SPDX-License-Identifier: MIT
// Date fields against an independent calendar: every day from 1 January of year 1 to
// 31 December 9999 is read from and written as its YYYYMMDD text.
#include "TDbfFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace testimage;
namespace chr = std::chrono;

TEST(DateFieldCalendar, EveryDayReadsAndWritesAsTheCalendarSays)
{
    TempDir dir;
    Table t;
    t.fields = {{"QSO_DATE", 'D', 8}};
    TDbfFile file(nullptr, dir.Write("t.dbf", t.Build()), fmReadOnlyShared);
    TFieldDefs defs;
    file.ReadFieldDefs(defs);

    // Day 1 is 1 January of year 1 in the proleptic Gregorian calendar.
    const chr::sys_days first = chr::year{1} / chr::January / 1;
    const chr::sys_days last = chr::year{9999} / chr::December / 31;
    int failures = 0;
    for (chr::sys_days d = first; d <= last && failures < 10; d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        const auto dayNumber = static_cast<std::int32_t>((d - first).count() + 1);

        std::uint8_t record[9] = {' '};
        std::memcpy(record + 1, text, 8);
        std::int32_t decoded = -1;
        file.DecodeField(0, TFieldType::ftDate, record, &decoded);

        std::uint8_t written[9];
        std::memset(written, '?', sizeof written);
        std::int32_t value = dayNumber;
        file.EncodeField(0, TFieldType::ftDate, &value, written);
        const std::string stored(reinterpret_cast<const char*>(written + 1), 8);

        if (decoded != dayNumber || stored != text) {
            ++failures;
            ADD_FAILURE() << text << ": read as day " << decoded << ", day " << dayNumber << " written as "
                          << stored;
        }
    }
}
