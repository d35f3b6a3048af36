// SPDX-License-Identifier: MIT
// The header rewrite as a user meets it: a header that counts too few records (a program
// that crashed before updating it), and the date of last update from the real clock.
#include "TDbfFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace testimage;

namespace {

/// Ten records, the last three of them deleted.
Table TenRecords()
{
    Table t;
    t.fields = {{"CALL", 'C', 10}, {"QSO_DATE", 'D', 8}};
    for (int i = 0; i < 10; ++i)
        t.records.push_back(t.Record({"K" + std::to_string(i), "20240229"}, i >= 7 ? '*' : ' '));
    return t;
}

std::string RecordBytes(const Bytes& file, const Table& t, int n)
{
    const auto at = static_cast<std::ptrdiff_t>(t.HeaderSize() + n * t.RecordSize());
    return std::string(file.begin() + at, file.begin() + at + t.RecordSize());
}

}  // namespace

TEST(HeaderRewrite, HeaderCountingTooFewRecordsIsRaisedToTheRecordsInTheFile)
{
    TempDir dir;
    for (const std::int32_t stated : {0, 7, 9, -1}) {
        SCOPED_TRACE("header says " + std::to_string(stated));
        const Table t = TenRecords();
        Bytes image = t.Build();
        Table::PutLE(image, 4, static_cast<std::uint32_t>(stated), 4);
        const std::string path = dir.Write("t.dbf", image);
        MessageRecorder messages;
        FixedDate date(2024, 3, 7);
        const std::string added = t.Record({"ADDED", "20241231"});
        {
            TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
            EXPECT_EQ(messages.messages,
                      std::vector<std::string>{"Invalid Record Count,\rRecordCount in Hdr : " + std::to_string(stated) +
                                               "\rexpected : 10"});
            EXPECT_EQ(file.RecordCount(), 10);
            std::string last(static_cast<std::size_t>(t.RecordSize()), '?');
            EXPECT_EQ(file.ReadRecord(9, last.data()), t.RecordSize());
            EXPECT_EQ(last, t.records[9]);
            // An append goes behind the last record in the file, not over the first one
            // the header left out.
            file.AppendRecord(added.data());
            file.WriteHeader();
        }
        const Bytes after = ReadFile(path);
        EXPECT_EQ(after[4] | after[5] << 8 | after[6] << 16 | after[7] << 24, 11);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(RecordBytes(after, t, i), t.records[static_cast<std::size_t>(i)]) << "record " << i;
        EXPECT_EQ(RecordBytes(after, t, 10), added);
        ASSERT_EQ(after.size(), static_cast<std::size_t>(t.HeaderSize() + 11 * t.RecordSize() + 1));
        EXPECT_EQ(after.back(), 0x1A);
    }
}

TEST(HeaderRewrite, OneByteRecordsStayAsManyThroughRewrites)
{
    // Records of one byte (a field of no width): the end-of-file byte is not a record, so
    // opening and closing such a table neither warns nor adds one.
    Table t;
    t.fields = {{"EMPTY", 'C', 0}};
    t.records = {" ", "*"};
    const Bytes image = t.Build();
    TempDir dir;
    const std::string path = dir.Write("t.dbf", image);
    MessageRecorder messages;
    FixedDate date(2024, 3, 7);  // the image's date of last update
    for (int round = 0; round < 2; ++round) {
        TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
        EXPECT_EQ(file.RecordCount(), 2);
        file.WriteHeader();
    }
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(ReadFile(path), image);
}

TEST(HeaderRewrite, DateOfLastUpdateIsTodayOnTheLocalClock)
{
    // No date is injected here: the bytes must be the local calendar date, year from 1900.
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return std::vector<int>{local.tm_year % 256, local.tm_mon + 1, local.tm_mday};
    };
    TempDir dir;
    const Table t = TenRecords();
    Bytes image = t.Build();
    image[1] = image[2] = image[3] = 0;
    const std::string path = dir.Write("t.dbf", image);
    const std::vector<int> before = today();
    {
        TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
        file.WriteHeader();
    }
    const std::vector<int> after = today();
    const Bytes written = ReadFile(path);
    const std::vector<int> stored = {written[1], written[2], written[3]};
    // Midnight may pass between the two looks at the clock.
    EXPECT_TRUE(stored == before || stored == after)
        << "stored " << stored[0] << "/" << stored[1] << "/" << stored[2] << ", today " << before[0] << "/"
        << before[1] << "/" << before[2];
}
