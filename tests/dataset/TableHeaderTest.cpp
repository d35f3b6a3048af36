// SPDX-License-Identifier: MIT
// The table header as the user meets it through the dataset: a header that counts too few
// records, and the date of last update that a close takes from the real clock.
#include "TDbf.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <ctime>

using testimage::Bytes;

namespace {

/// K0 to K9, with K3 and K8 deleted.
testimage::Table TenContacts()
{
    testimage::Table t;
    t.fields = {{"call", 'C', 8}, {"QSO_DATE", 'D', 8}};
    for (int i = 0; i < 10; ++i)
        t.records.push_back(t.Record({"K" + std::to_string(i), "20241231"}, i == 3 || i == 8 ? '*' : ' '));
    return t;
}

std::string StoredRecord(const Bytes& file, const testimage::Table& t, int n)
{
    const auto at = static_cast<std::ptrdiff_t>(t.HeaderSize() + n * t.RecordSize());
    return std::string(file.begin() + at, file.begin() + at + t.RecordSize());
}

}  // namespace

TEST(TableHeader, HeaderCountingTooFewRecordsHidesNoneAndGetsTheTrueCountAtClose)
{
    testimage::TempDir dir;
    const testimage::Table t = TenContacts();
    Bytes image = t.Build();
    image[4] = 6;  // an old program crashed before counting the last four
    const std::string path = dir.Write("LOG.DBF", image);
    testimage::MessageRecorder messages;
    testimage::FixedDate today(2024, 3, 7);

    TDbf dbf;
    dbf.SetFileName(path);
    dbf.Open();
    EXPECT_EQ(messages.messages,
              std::vector<std::string>{"Invalid Record Count,\rRecordCount in Hdr : 6\rexpected : 10"});
    EXPECT_EQ(dbf.RecordCount(), 10);
    std::string seen;
    for (; !dbf.Eof(); dbf.Next())
        seen += dbf.FieldByName("call").AsString() + " ";
    EXPECT_EQ(seen, "K0 K1 K2 K4 K5 K6 K7 K9 ");
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW");
    dbf.Post();
    EXPECT_EQ(dbf.RecNo(), 11);
    dbf.Close();

    const Bytes file = testimage::ReadFile(path);
    EXPECT_EQ(file[4], 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(StoredRecord(file, t, i), t.records[static_cast<std::size_t>(i)]) << "record " << i;
    EXPECT_EQ(StoredRecord(file, t, 10).substr(0, 4), " NEW");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(t.HeaderSize() + 11 * t.RecordSize() + 1));
    EXPECT_EQ(file.back(), 0x1A);
}

TEST(TableHeader, CloseStampsTodaysLocalDate)
{
    // No date is injected: the close reads the system clock.
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return std::vector<int>{local.tm_year % 256, local.tm_mon + 1, local.tm_mday};
    };
    testimage::TempDir dir;
    Bytes image = TenContacts().Build();
    image[1] = 99, image[2] = 12, image[3] = 31;
    const std::string path = dir.Write("LOG.DBF", image);
    const std::vector<int> before = today();
    TDbf dbf;
    dbf.SetFileName(path);
    dbf.Open();
    dbf.Close();
    const std::vector<int> after = today();
    const Bytes file = testimage::ReadFile(path);
    const std::vector<int> stored = {file[1], file[2], file[3]};
    EXPECT_TRUE(stored == before || stored == after)  // midnight may pass in between
        << "stored " << stored[0] << "/" << stored[1] << "/" << stored[2] << ", today " << before[0] << "/"
        << before[1] << "/" << before[2];
}
